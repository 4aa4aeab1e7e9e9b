// TSerializer: the two-way archive over a stream that saved objects serialise through
// (one Serialize operation writes or reads, asking the archive which way it goes), and
// TSerialSection, the marks that frame each object's record.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class TStream;
class TMemoryStream;

// A section mark that does not match while loading, and every other sign of damaged data:
// a read that finds too few bytes, a count beyond the bytes left, a double that is not finite.
constexpr uint32_t kErrorSectionMismatch = 0x100D;

// What a primitive or mark moved; told to a trace observer.
enum class TSerialKind : uint8_t {
    kByte,     // u8
    kInt8,     // i8
    kInt16,    // i16
    kWord,     // u16
    kInt32,    // i32
    kDword,    // u32
    kCompact,  // compact integer
    kDouble,
    kBytes,
    kFlags,    // the packed byte
    kColor,    // ARGB as it lies in memory
    kWString,  // text; integer = the count
    kSized,    // bytes; integer = the length
    kMark,     // integer = the unit; name = the section name
};

// The short name of a kind, as the test driver and the trace printers spell it ("u8", "compact").
const char* SerialKindName(TSerialKind kind);

// One field as the archive moved it: where it started in the stream and its value (when
// loading, the value read). Only the members that belong to the kind are set.
struct TSerialField {
    uint32_t offset = 0;
    TSerialKind kind = TSerialKind::kByte;
    const char16_t* name = u"";
    int64_t integer = 0;
    double real = 0;
    std::u16string_view text;
    std::span<const uint8_t> bytes;
};

class TSerialObserver {
public:
    virtual ~TSerialObserver() = default;
    virtual void OnField(const TSerialField& field) = 0;
};

// The wide-string form on any stream (the compiled code files read their strings with it):
// a 32-bit count of UTF-16 units, then the units scrambled byte by byte. A negative count
// reads as "". A count beyond the bytes left, or a cut count, throws kErrorSectionMismatch
// naming the field before anything is allocated.
std::u16string ReadWStringFrom(TStream& stream, const char16_t* name = u"String");
// Writes the units up to the first NUL.
void WriteWStringTo(TStream& stream, std::u16string_view value);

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
    // Told of every primitive and mark after it moved; null (the default) for none.
    void SetObserver(TSerialObserver* observer) { observer_ = observer; }
    TSerialObserver* Observer() const { return observer_; }

    // Field primitives: storing writes the field, loading reads into it. The name is the
    // record's vocabulary and never reaches the stream. Every read checks the bytes left
    // first: a short one throws TError kErrorSectionMismatch whose detail names the field
    // and the offset ("Name at 0x1f4: 12 bytes wanted, 3 left").
    void SerializeByte(const char16_t* name, uint8_t& field);
    void SerializeInt8(const char16_t* name, int32_t& field);
    void SerializeInt16(const char16_t* name, int32_t& field);
    void SerializeInt16Ref(const char16_t* name, int16_t& field);
    void SerializeInt32(const char16_t* name, int32_t& field);
    void SerializeCompactInt(const char16_t* name, int32_t& field);
    // 8 bytes little-endian. A loaded NaN or infinity is damage (later code turns these
    // values into integers); storing writes whatever it is given.
    void SerializeDouble(const char16_t* name, double& field);
    void SerializeBytes(const char16_t* name, void* data, uint32_t count);
    // Up to eight byte flags in one byte, bit 0 the first; a null pointer counts as 0 when
    // storing and is skipped when loading.
    void SerializeFlags8(const char16_t* name, uint8_t* b0, uint8_t* b1 = nullptr, uint8_t* b2 = nullptr,
                         uint8_t* b3 = nullptr, uint8_t* b4 = nullptr, uint8_t* b5 = nullptr,
                         uint8_t* b6 = nullptr, uint8_t* b7 = nullptr);
    // ARGB in memory; stored as red, green, blue, 0; loaded opaque.
    void SerializeColor(const char16_t* name, uint32_t& argb);
    void SerializeWString(const char16_t* name, std::u16string& field);
    // A 32-bit length, then the stream's bytes. Loading replaces the stream's content with
    // that many bytes of the archive and rewinds it to 0.
    void SerializeSizedObject(const char16_t* name, TMemoryStream& object);

    // One-way forms.
    void WriteByte(const char16_t* name, uint8_t value);
    uint8_t ReadByte(const char16_t* name);
    void WriteInt16(const char16_t* name, int32_t value);
    int32_t ReadInt16(const char16_t* name);
    void WriteWord(const char16_t* name, uint16_t value);
    uint16_t ReadWord(const char16_t* name);
    void WriteDword(const char16_t* name, uint32_t value);
    uint32_t ReadDword(const char16_t* name);
    void WriteCompactInt(const char16_t* name, int32_t value);
    int32_t ReadCompactInt(const char16_t* name);
    void WriteBytes(const char16_t* name, const void* data, uint32_t count);
    void ReadBytes(const char16_t* name, void* data, uint32_t count);
    void WriteColor(const char16_t* name, uint32_t argb);
    uint32_t ReadColor(const char16_t* name);
    void WriteWString(const char16_t* name, const std::u16string& value);
    std::u16string ReadWString(const char16_t* name);

    // Storing writes the name's first unit; loading reads 16 bits and throws TError 0x100D
    // when they differ from it.
    void SectionMark(const std::u16string& name);

private:
    // Throws the short-read error unless count bytes are left at the position.
    void Need(const char16_t* name, uint64_t count);
    // Runs op, telling the observer its integer result when one is set.
    template <typename Op>
    auto Traced(TSerialKind kind, const char16_t* name, Op op);
    uint8_t RawU8(const char16_t* name);
    uint16_t RawU16(const char16_t* name);
    uint32_t RawU32(const char16_t* name);
    int32_t RawCompact(const char16_t* name);

    uint8_t owns_ = 0;
    uint8_t storing_ = 0;
    TStream* stream_ = nullptr;
    TSerialObserver* observer_ = nullptr;
};

class TSerialSection {
public:
    TSerialSection(TSerializer& archive, std::u16string name);
    // Writes or checks the closing mark; a mismatch throws from here, never from the
    // destructor.
    void Close();
    // Writes the closing mark of a storing section that was not closed; never throws. A
    // loading section must be closed unless an exception is unwinding (asserted in debug builds).
    ~TSerialSection();
    TSerialSection(const TSerialSection&) = delete;
    TSerialSection& operator=(const TSerialSection&) = delete;

private:
    TSerializer* archive_;
    std::u16string name_;
    bool closed_ = false;
    int uncaught_ = 0;
};
