// TSerializer: the two-way archive over a stream that saved objects serialise through
// (one Serialize operation writes or reads, asking the archive which way it goes), and
// TSerialSection, the marks that frame each object's record.
#pragma once
#include <cstdint>
#include <string>

class TStream;

// A section mark that does not match while loading.
constexpr uint32_t kErrorSectionMismatch = 0x100D;

class TSerializer {
public:
    TSerializer(TStream* stream, bool storing, bool owns);
    virtual ~TSerializer();
    TSerializer(const TSerializer&) = delete;
    TSerializer& operator=(const TSerializer&) = delete;

    virtual void Attach(TStream* stream, bool storing, bool owns);
    virtual TStream* Detach();
    virtual void Close();
    virtual bool IsStoring() const { return storing_ != 0; }
    virtual bool IsLoading() const { return storing_ == 0; }

    TStream* Stream() const { return stream_; }

    // Field primitives: storing writes the field, loading reads into it. The name is the
    // record's vocabulary and never reaches the stream.
    void SerializeByte(const char16_t* name, uint8_t& field);
    void SerializeInt8(const char16_t* name, int32_t& field);
    void SerializeInt16(const char16_t* name, int32_t& field);
    void SerializeInt16Ref(const char16_t* name, int16_t& field);
    void SerializeInt32(const char16_t* name, int32_t& field);
    void SerializeCompactInt(const char16_t* name, int32_t& field);
    // Up to eight byte flags in one byte, bit 0 the first; a null pointer counts as 0 when
    // storing and is skipped when loading.
    void SerializeFlags8(const char16_t* name, uint8_t* b0, uint8_t* b1 = nullptr, uint8_t* b2 = nullptr,
                         uint8_t* b3 = nullptr, uint8_t* b4 = nullptr, uint8_t* b5 = nullptr,
                         uint8_t* b6 = nullptr, uint8_t* b7 = nullptr);
    void SerializeWString(const char16_t* name, std::u16string& field);

    // One-way forms.
    void WriteByte(const char16_t* name, uint8_t value);
    uint8_t ReadByte(const char16_t* name);
    void WriteInt16(const char16_t* name, int32_t value);
    int32_t ReadInt16(const char16_t* name);
    void WriteDword(const char16_t* name, uint32_t value);
    uint32_t ReadDword(const char16_t* name);
    void WriteCompactInt(const char16_t* name, int32_t value);
    int32_t ReadCompactInt(const char16_t* name);
    void WriteWString(const char16_t* name, const std::u16string& value);
    // A count beyond the bytes the stream still holds is damage: it throws the mismatch error
    // rather than allocating for it.
    std::u16string ReadWString(const char16_t* name);

    // Storing writes the name's first unit; loading reads 16 bits and throws TError 0x100D
    // when they differ from it.
    void SectionMark(const std::u16string& name);

private:
    uint8_t owns_ = 0;
    uint8_t storing_ = 0;
    TStream* stream_ = nullptr;
};

class TSerialSection {
public:
    TSerialSection(TSerializer& archive, std::u16string name);
    // The closing mark is an explicit call, so a mismatch is never thrown from a destructor.
    void Close();
    ~TSerialSection();
    TSerialSection(const TSerialSection&) = delete;
    TSerialSection& operator=(const TSerialSection&) = delete;

private:
    TSerializer* archive_;
    std::u16string name_;
    bool closed_ = false;
};
