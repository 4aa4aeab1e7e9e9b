#include "core/serializer.h"

#include <vector>

#include "core/byte_order.h"
#include "core/error.h"
#include "core/stream.h"

namespace {
constexpr uint8_t kCompactEscape = 0x80;
constexpr int32_t kCompactMin = -126;
constexpr int32_t kCompactMax = 127;
}  // namespace

TSerializer::TSerializer(TStream* stream, bool storing, bool owns) { Attach(stream, storing, owns); }

TSerializer::~TSerializer() {
    if (owns_)
        delete stream_;
}

void TSerializer::Attach(TStream* stream, bool storing, bool owns) {
    stream_ = stream;
    storing_ = storing ? 1 : 0;
    owns_ = owns ? 1 : 0;
}

TStream* TSerializer::Detach() {
    TStream* s = stream_;
    stream_ = nullptr;
    owns_ = 0;
    return s;
}

void TSerializer::Close() {
    if (owns_)
        delete stream_;
    stream_ = nullptr;
    owns_ = 0;
}

void TSerializer::WriteByte(const char16_t*, uint8_t value) { stream_->WriteU8(value); }
uint8_t TSerializer::ReadByte(const char16_t*) { return stream_->ReadU8(); }
void TSerializer::WriteInt16(const char16_t*, int32_t value) {
    stream_->WriteU16(static_cast<uint16_t>(value));
}
int32_t TSerializer::ReadInt16(const char16_t*) { return static_cast<int16_t>(stream_->ReadU16()); }
void TSerializer::WriteDword(const char16_t*, uint32_t value) { stream_->WriteU32(value); }
uint32_t TSerializer::ReadDword(const char16_t*) { return stream_->ReadU32(); }

void TSerializer::SerializeByte(const char16_t* name, uint8_t& field) {
    if (IsStoring())
        WriteByte(name, field);
    else
        field = ReadByte(name);
}

void TSerializer::SerializeInt8(const char16_t* name, int32_t& field) {
    if (IsStoring())
        WriteByte(name, static_cast<uint8_t>(field));
    else
        field = static_cast<int8_t>(ReadByte(name));
}

void TSerializer::SerializeInt16(const char16_t* name, int32_t& field) {
    if (IsStoring())
        WriteInt16(name, field);
    else
        field = ReadInt16(name);
}

void TSerializer::SerializeInt16Ref(const char16_t* name, int16_t& field) {
    if (IsStoring())
        WriteInt16(name, field);
    else
        field = static_cast<int16_t>(ReadInt16(name));
}

void TSerializer::SerializeInt32(const char16_t* name, int32_t& field) {
    if (IsStoring())
        WriteDword(name, static_cast<uint32_t>(field));
    else
        field = static_cast<int32_t>(ReadDword(name));
}

void TSerializer::WriteCompactInt(const char16_t* name, int32_t value) {
    if (value >= kCompactMin && value <= kCompactMax) {
        WriteByte(name, static_cast<uint8_t>(value));
    } else {
        WriteByte(name, kCompactEscape);
        WriteDword(name, static_cast<uint32_t>(value));
    }
}

int32_t TSerializer::ReadCompactInt(const char16_t* name) {
    uint8_t b = ReadByte(name);
    if (b == kCompactEscape)
        return static_cast<int32_t>(ReadDword(name));
    return static_cast<int8_t>(b);
}

void TSerializer::SerializeCompactInt(const char16_t* name, int32_t& field) {
    if (IsStoring())
        WriteCompactInt(name, field);
    else
        field = ReadCompactInt(name);
}

void TSerializer::SerializeFlags8(const char16_t* name, uint8_t* b0, uint8_t* b1, uint8_t* b2, uint8_t* b3,
                                  uint8_t* b4, uint8_t* b5, uint8_t* b6, uint8_t* b7) {
    uint8_t* flags[8] = {b0, b1, b2, b3, b4, b5, b6, b7};
    if (IsStoring()) {
        uint8_t packed = 0;
        for (int i = 0; i < 8; ++i)
            if (flags[i] && *flags[i])
                packed |= static_cast<uint8_t>(1u << i);
        WriteByte(name, packed);
    } else {
        uint8_t packed = ReadByte(name);
        for (int i = 0; i < 8; ++i)
            if (flags[i])
                *flags[i] = (packed >> i) & 1;
    }
}

void TSerializer::WriteWString(const char16_t* name, const std::u16string& value) {
    size_t end = value.find(u'\0');
    uint32_t n = static_cast<uint32_t>(end == std::u16string::npos ? value.size() : end);
    WriteDword(name, n);
    std::vector<uint8_t> bytes(2 * size_t(n));
    for (uint32_t i = 0; i < n; ++i)
        PutLe16(&bytes[2 * i], value[i]);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(bytes[i] + i + 2 * n);
    if (!bytes.empty())
        stream_->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

std::u16string TSerializer::ReadWString(const char16_t* name) {
    int32_t n = static_cast<int32_t>(ReadDword(name));
    if (n <= 0)
        return {};
    uint32_t size = stream_->Size(), pos = stream_->Tell();
    uint64_t want = 2 * uint64_t(n);
    if (pos > size || want > size - pos)
        throw TError(kErrorSectionMismatch);
    std::vector<uint8_t> bytes(want);
    if (stream_->Read(bytes.data(), static_cast<uint32_t>(want)) != want)
        throw TError(kErrorSectionMismatch);
    std::u16string out(static_cast<size_t>(n), u'\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(bytes[i] - i - want);
    for (int32_t i = 0; i < n; ++i)
        out[i] = static_cast<char16_t>(Le16(&bytes[2 * size_t(i)]));
    return out;
}

void TSerializer::SerializeWString(const char16_t* name, std::u16string& field) {
    if (IsStoring())
        WriteWString(name, field);
    else
        field = ReadWString(name);
}

void TSerializer::SectionMark(const std::u16string& name) {
    char16_t first = name.empty() ? u'\0' : name[0];
    if (IsStoring()) {
        stream_->WriteU16(first);
    } else if (stream_->ReadU16() != first) {
        throw TError(kErrorSectionMismatch);
    }
}

TSerialSection::TSerialSection(TSerializer& archive, std::u16string name)
    : archive_(&archive), name_(std::move(name)) {
    archive_->SectionMark(name_);
}

void TSerialSection::Close() {
    if (!closed_) {
        closed_ = true;
        archive_->SectionMark(name_);
    }
}

TSerialSection::~TSerialSection() {
    if (!closed_ && archive_->IsStoring())
        archive_->SectionMark(name_);
}
