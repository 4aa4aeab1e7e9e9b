/*
 * Moves typed fields between variables and a byte stream. The Serialize functions choose reading
 * or writing by storing_, so one list of calls serves both directions and must keep the same order
 * in both. Reads check the bytes left first and throw a TError naming the field and offset when
 * there are too few. An observer, if set, is told of a field after it has been moved, with its
 * starting offset. TSerialSection frames a group of fields with a mark before and after. A stream
 * must be attached before any field is moved.
 */
#include "core/serializer.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <exception>

#include "core/buffer_stream.h"
#include "core/error.h"
#include "core/stream.h"
#include "core/wide_string.h"

namespace {
constexpr uint8_t kCompactEscape = 0x80;
// -128 has the escape byte itself as its single byte, so it needs the long form. -127 is written
// long as well, though the reader would accept it as the single byte 0x81.
constexpr int32_t kCompactMin = -126;
constexpr int32_t kCompactMax = 127;
// The string writer scrambles through a stack buffer of this many bytes at a time.
constexpr uint32_t kScrambleChunk = 512;

const char16_t* Named(const char16_t* name) { return name ? name : u"?"; }

[[noreturn]] void ThrowShort(const char16_t* name, uint32_t offset, uint64_t wanted, uint64_t left) {
    throw TError(kErrorSectionMismatch, FormatWString(u"%s at 0x%x: %llu bytes wanted, %llu left",
                                                      Named(name), offset, wanted, left));
}

// Checks before reading: on a file stream a short read gives no defined value, and a count
// from the data must never size an allocation beyond what the data can hold.
void CheckLeft(TStream& stream, const char16_t* name, uint64_t count) {
    const uint32_t size = stream.Size(), pos = stream.Tell();
    // A position past the end counts as nothing left; the plain unsigned difference would wrap to
    // a huge number.
    const uint32_t left = pos < size ? size - pos : 0;
    if (count > left)
        ThrowShort(name, pos, count, left);
}
}  // namespace

const char* SerialKindName(TSerialKind kind) {
    switch (kind) {
        case TSerialKind::kByte: return "u8";
        case TSerialKind::kInt8: return "i8";
        case TSerialKind::kInt16: return "i16";
        case TSerialKind::kWord: return "u16";
        case TSerialKind::kInt32: return "i32";
        case TSerialKind::kDword: return "u32";
        case TSerialKind::kCompact: return "compact";
        case TSerialKind::kDouble: return "double";
        case TSerialKind::kBytes: return "bytes";
        case TSerialKind::kFlags: return "flags";
        case TSerialKind::kColor: return "colour";
        case TSerialKind::kWString: return "wstr";
        case TSerialKind::kSized: return "sized";
        case TSerialKind::kMark: return "mark";
    }
    return "?";
}

// Reads a 32-bit count of units, then two bytes per unit, low byte first. Each byte was stored
// with its own index and the total byte length added, modulo 256, and both are subtracted here.
// For "A" the total is 2, so the bytes are 0x41 + 0 + 2 = 0x43 and 0x00 + 1 + 2 = 0x03. A zero or
// negative count gives an empty string.
std::u16string ReadWStringFrom(TStream& stream, const char16_t* name) {
    CheckLeft(stream, name, 4);
    const int32_t n = static_cast<int32_t>(stream.ReadU32());
    if (n <= 0)
        return {};
    const uint64_t want = 2 * uint64_t(n);  // 2n of a large count overflows 32 bits
    CheckLeft(stream, name, want);
    // The string's own storage receives the scrambled bytes and is then decoded in place, so no
    // second buffer is needed.
    std::u16string out(static_cast<size_t>(n), u'\0');
    auto* raw = reinterpret_cast<uint8_t*>(out.data());
    const uint32_t pos = stream.Tell();
    const uint32_t got = stream.Read(raw, static_cast<uint32_t>(want));
    if (got != want)
        ThrowShort(name, pos, want, got);
    // Both bytes of a unit are taken before the unit is written over them.
    for (int32_t i = 0; i < n; ++i) {
        const auto lo = static_cast<uint8_t>(raw[2 * i] - 2 * i - want);
        const auto hi = static_cast<uint8_t>(raw[2 * i + 1] - (2 * i + 1) - want);
        out[i] = static_cast<char16_t>(lo | hi << 8);
    }
    return out;
}

// Writes the form that ReadWStringFrom undoes. The text ends at its first null unit, and the count
// written is the length up to there.
void WriteWStringTo(TStream& stream, std::u16string_view value) {
    const size_t end = value.find(u'\0');
    const auto n = static_cast<uint32_t>(end == std::u16string_view::npos ? value.size() : end);
    stream.WriteU32(n);
    const uint64_t total = 2 * uint64_t(n);
    uint8_t chunk[kScrambleChunk];
    for (uint64_t done = 0; done < total;) {
        const auto k = static_cast<uint32_t>(std::min<uint64_t>(kScrambleChunk, total - done));
        for (uint32_t j = 0; j < k; ++j) {
            // The key uses the index within the whole string, not within the chunk: the second
            // chunk starts at i = 512. The reader knows nothing of chunks, so restarting at 0
            // would only work by accident of the chunk size.
            const uint64_t i = done + j;
            const char16_t unit = value[i / 2];
            const auto b = static_cast<uint8_t>(i & 1 ? unit >> 8 : unit & 0xFF);
            chunk[j] = static_cast<uint8_t>(b + i + total);
        }
        stream.Write(chunk, k);
        done += k;
    }
}

TSerializer::TSerializer(TStream* stream, bool storing, bool owns) { Attach(stream, storing, owns); }

TSerializer::~TSerializer() {
    if (owns_)
        delete stream_;
}

// A stream attached earlier is not released here; Close is the call that deletes an owned one.
void TSerializer::Attach(TStream* stream, bool storing, bool owns) {
    stream_ = stream;
    storing_ = storing ? 1 : 0;
    owns_ = owns ? 1 : 0;
}

// Ownership goes with the returned pointer: if the serializer owned the stream, the caller must
// now delete it.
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

// Runs op and reports its result to the observer. The offset is taken before op, because op moves
// the stream. If op throws, the observer hears nothing of the field. The result of op must convert
// to a 64-bit integer, which is why doubles, strings and byte blocks fill in their reports
// themselves.
template <typename Op>
auto TSerializer::Traced(TSerialKind kind, const char16_t* name, Op op) {
    if (!observer_)
        return op();
    TSerialField f;
    f.offset = stream_->Tell();
    f.kind = kind;
    f.name = name;
    auto value = op();
    f.integer = static_cast<int64_t>(value);
    observer_->OnField(f);
    return value;
}

void TSerializer::Need(const char16_t* name, uint64_t count) { CheckLeft(*stream_, name, count); }

uint8_t TSerializer::RawU8(const char16_t* name) {
    Need(name, 1);
    return stream_->ReadU8();
}

uint16_t TSerializer::RawU16(const char16_t* name) {
    Need(name, 2);
    return stream_->ReadU16();
}

uint32_t TSerializer::RawU32(const char16_t* name) {
    Need(name, 4);
    return stream_->ReadU32();
}

// A byte other than the escape is the value itself, sign-extended: 0x05 is 5 and 0xFB is -5. After
// 0x80 the value follows in four bytes.
int32_t TSerializer::RawCompact(const char16_t* name) {
    const uint8_t b = RawU8(name);
    // An escape before a value that would fit one byte is accepted: any writer may have made it.
    if (b == kCompactEscape)
        return static_cast<int32_t>(RawU32(name));
    return static_cast<int8_t>(b);
}

void TSerializer::WriteByte(const char16_t* name, uint8_t value) {
    Traced(TSerialKind::kByte, name, [&] {
        stream_->WriteU8(value);
        return value;
    });
}

uint8_t TSerializer::ReadByte(const char16_t* name) {
    return Traced(TSerialKind::kByte, name, [&] { return RawU8(name); });
}

// Only the low 16 bits are stored, and the observer sees what a reader will get: 70000 becomes
// 4464.
void TSerializer::WriteInt16(const char16_t* name, int32_t value) {
    Traced(TSerialKind::kInt16, name, [&] {
        stream_->WriteU16(static_cast<uint16_t>(value));
        return static_cast<int16_t>(value);
    });
}

int32_t TSerializer::ReadInt16(const char16_t* name) {
    // The step through int16_t restores the sign: 0xFFFE becomes -2, not 65534.
    return Traced(TSerialKind::kInt16, name,
                  [&] { return static_cast<int32_t>(static_cast<int16_t>(RawU16(name))); });
}

void TSerializer::WriteWord(const char16_t* name, uint16_t value) {
    Traced(TSerialKind::kWord, name, [&] {
        stream_->WriteU16(value);
        return value;
    });
}

uint16_t TSerializer::ReadWord(const char16_t* name) {
    return Traced(TSerialKind::kWord, name, [&] { return RawU16(name); });
}

void TSerializer::WriteDword(const char16_t* name, uint32_t value) {
    Traced(TSerialKind::kDword, name, [&] {
        stream_->WriteU32(value);
        return value;
    });
}

uint32_t TSerializer::ReadDword(const char16_t* name) {
    return Traced(TSerialKind::kDword, name, [&] { return RawU32(name); });
}

void TSerializer::WriteCompactInt(const char16_t* name, int32_t value) {
    Traced(TSerialKind::kCompact, name, [&] {
        // 100 takes one byte, while 200 takes five: the escape and the full value.
        if (value >= kCompactMin && value <= kCompactMax) {
            stream_->WriteU8(static_cast<uint8_t>(value));
        } else {
            stream_->WriteU8(kCompactEscape);
            stream_->WriteU32(static_cast<uint32_t>(value));
        }
        return value;
    });
}

int32_t TSerializer::ReadCompactInt(const char16_t* name) {
    return Traced(TSerialKind::kCompact, name, [&] { return RawCompact(name); });
}

void TSerializer::SerializeByte(const char16_t* name, uint8_t& field) {
    if (storing_)
        WriteByte(name, field);
    else
        field = ReadByte(name);
}

// The lambda works in both directions, so when storing, the field is assigned its own value.
// Storing 300 writes the low byte 44, but the field and the observer keep 300.
void TSerializer::SerializeInt8(const char16_t* name, int32_t& field) {
    field = Traced(TSerialKind::kInt8, name, [&] {
        if (!storing_)
            return static_cast<int32_t>(static_cast<int8_t>(RawU8(name)));
        stream_->WriteU8(static_cast<uint8_t>(field));
        return field;
    });
}

void TSerializer::SerializeInt16(const char16_t* name, int32_t& field) {
    if (storing_)
        WriteInt16(name, field);
    else
        field = ReadInt16(name);
}

void TSerializer::SerializeInt16Ref(const char16_t* name, int16_t& field) {
    if (storing_)
        WriteInt16(name, field);
    else
        field = static_cast<int16_t>(ReadInt16(name));
}

void TSerializer::SerializeInt32(const char16_t* name, int32_t& field) {
    // A read that throws leaves the field as it was, since the assignment comes after it.
    field = Traced(TSerialKind::kInt32, name, [&] {
        if (!storing_)
            return static_cast<int32_t>(RawU32(name));
        stream_->WriteU32(static_cast<uint32_t>(field));
        return field;
    });
}

void TSerializer::SerializeCompactInt(const char16_t* name, int32_t& field) {
    if (storing_)
        WriteCompactInt(name, field);
    else
        field = ReadCompactInt(name);
}

void TSerializer::SerializeDouble(const char16_t* name, double& field) {
    const uint32_t at = observer_ ? stream_->Tell() : 0;
    uint8_t b[8];
    if (storing_) {
        uint64_t bits;
        std::memcpy(&bits, &field, sizeof bits);
        // The lowest byte goes first whatever the host's byte order, and the loading branch puts
        // the bits together the same way.
        for (int i = 0; i < 8; ++i)
            b[i] = static_cast<uint8_t>(bits >> (8 * i));
        stream_->Write(b, sizeof b);
    } else {
        Need(name, sizeof b);
        const uint32_t pos = stream_->Tell();
        stream_->Read(b, sizeof b);
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= uint64_t(b[i]) << (8 * i);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        // A saved NaN or infinity would later be turned into an integer, which is undefined.
        if (!std::isfinite(value))
            throw TError(kErrorSectionMismatch,
                         FormatWString(u"%s at 0x%x: not a finite number", Named(name), pos));
        // The field is assigned only after the check, so a rejected number leaves the old value in
        // place.
        field = value;
    }
    if (observer_) {
        TSerialField f;
        f.offset = at;
        f.kind = TSerialKind::kDouble;
        f.name = name;
        f.real = field;
        observer_->OnField(f);
    }
}

void TSerializer::WriteBytes(const char16_t* name, const void* data, uint32_t count) {
    const uint32_t at = observer_ ? stream_->Tell() : 0;
    // With a count of 0 the stream is not touched, so data is not read either; the observer still
    // gets its report.
    if (count)
        stream_->Write(data, count);
    if (observer_) {
        TSerialField f;
        f.offset = at;
        f.kind = TSerialKind::kBytes;
        f.name = name;
        f.integer = count;
        f.bytes = {static_cast<const uint8_t*>(data), count};
        observer_->OnField(f);
    }
}

void TSerializer::ReadBytes(const char16_t* name, void* data, uint32_t count) {
    Need(name, count);
    const uint32_t at = stream_->Tell();
    if (count) {
        // The bytes go straight into the caller's memory, so when the stream delivers fewer than
        // asked, data may be partly overwritten before the exception.
        const uint32_t got = stream_->Read(data, count);
        if (got != count)
            ThrowShort(name, at, count, got);
    }
    if (observer_) {
        TSerialField f;
        f.offset = at;
        f.kind = TSerialKind::kBytes;
        f.name = name;
        f.integer = count;
        f.bytes = {static_cast<const uint8_t*>(data), count};
        observer_->OnField(f);
    }
}

void TSerializer::SerializeBytes(const char16_t* name, void* data, uint32_t count) {
    if (storing_)
        WriteBytes(name, data, count);
    else
        ReadBytes(name, data, count);
}

// Swaps red and blue on the way out: 0xFF112233 is written as 0x00332211. The observer gets the
// colour as passed in, with its alpha.
void TSerializer::WriteColor(const char16_t* name, uint32_t argb) {
    Traced(TSerialKind::kColor, name, [&] {
        // Red in the low byte, blue in the third; alpha is not kept.
        stream_->WriteU32(((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16));
        return argb;
    });
}

uint32_t TSerializer::ReadColor(const char16_t* name) {
    return Traced(TSerialKind::kColor, name, [&] {
        const uint32_t w = RawU32(name);
        // Alpha is set to full, as the stored word has none: 0x80112233, once written, comes back
        // as 0xFF112233.
        return 0xFF000000u | ((w & 0xFF) << 16) | (w & 0xFF00) | ((w >> 16) & 0xFF);
    });
}

void TSerializer::SerializeColor(const char16_t* name, uint32_t& argb) {
    if (storing_)
        WriteColor(name, argb);
    else
        argb = ReadColor(name);
}

// Packs up to eight flags into one byte, b0 in the lowest bit: with only b0 and b3 set the byte is
// 0x09. A null pointer keeps its place, written as 0 and skipped on reading, so the other flags do
// not shift. Any nonzero flag counts as set and comes back as 1.
void TSerializer::SerializeFlags8(const char16_t* name, uint8_t* b0, uint8_t* b1, uint8_t* b2, uint8_t* b3,
                                  uint8_t* b4, uint8_t* b5, uint8_t* b6, uint8_t* b7) {
    uint8_t* flags[8] = {b0, b1, b2, b3, b4, b5, b6, b7};
    Traced(TSerialKind::kFlags, name, [&] {
        uint8_t packed = 0;
        if (storing_) {
            for (int i = 0; i < 8; ++i)
                if (flags[i] && *flags[i])
                    packed |= static_cast<uint8_t>(1u << i);
            stream_->WriteU8(packed);
        } else {
            packed = RawU8(name);
            for (int i = 0; i < 8; ++i)
                if (flags[i])
                    *flags[i] = (packed >> i) & 1;
        }
        return packed;
    });
}

void TSerializer::WriteWString(const char16_t* name, const std::u16string& value) {
    const uint32_t at = observer_ ? stream_->Tell() : 0;
    WriteWStringTo(*stream_, value);
    if (observer_) {
        TSerialField f;
        f.offset = at;
        f.kind = TSerialKind::kWString;
        f.name = name;
        // Going through c_str() cuts the text at its first null unit, so the report matches what
        // WriteWStringTo stored.
        f.text = std::u16string_view(value.c_str());
        f.integer = static_cast<int64_t>(f.text.size());
        observer_->OnField(f);
    }
}

std::u16string TSerializer::ReadWString(const char16_t* name) {
    const uint32_t at = observer_ ? stream_->Tell() : 0;
    std::u16string value = ReadWStringFrom(*stream_, name);
    if (observer_) {
        TSerialField f;
        f.offset = at;
        f.kind = TSerialKind::kWString;
        f.name = name;
        f.text = value;
        f.integer = static_cast<int64_t>(value.size());
        observer_->OnField(f);
    }
    return value;
}

void TSerializer::SerializeWString(const char16_t* name, std::u16string& field) {
    if (storing_)
        WriteWString(name, field);
    else
        field = ReadWString(name);
}

// Stores a 32-bit length followed by that many bytes of the object. On loading, the length is
// checked against what is left before the object is cleared, so an impossible length leaves its
// old content alone.
void TSerializer::SerializeSizedObject(const char16_t* name, TMemoryStream& object) {
    const uint32_t at = observer_ ? stream_->Tell() : 0;
    uint32_t length = 0;
    if (storing_) {
        length = object.Size();
        stream_->WriteU32(length);
        if (length)
            stream_->Write(object.GetData(), length);
    } else {
        length = RawU32(name);
        Need(name, length);
        const uint32_t pos = stream_->Tell();
        object.Clear();
        const uint32_t got = length ? object.ReadFrom(*stream_, length) : 0;
        // Leaves the object at its start, ready to be read by the caller.
        object.Seek(0, kSeekBegin);
        if (got != length)
            ThrowShort(name, pos, length, got);
    }
    if (observer_) {
        TSerialField f;
        f.offset = at;
        f.kind = TSerialKind::kSized;
        f.name = name;
        f.integer = length;
        f.bytes = {object.GetData(), length};
        observer_->OnField(f);
    }
}

// The mark is the first unit of the name, or 0 for an empty name, so "Map" gives 0x004D. Names
// with the same first letter are not told apart.
void TSerializer::SectionMark(const std::u16string& name) {
    const char16_t first = name.empty() ? u'\0' : name[0];
    Traced(TSerialKind::kMark, name.c_str(), [&] {
        if (storing_) {
            stream_->WriteU16(first);
            return first;
        }
        // The mark has been consumed by the time it is compared, hence the two bytes taken off the
        // offset in the message.
        const char16_t found = RawU16(name.c_str());
        if (found != first)
            throw TError(kErrorSectionMismatch, FormatWString(u"%s at 0x%x: mark 0x%04x found, 0x%04x wanted",
                                                              name, stream_->Tell() - 2, found, first));
        return found;
    });
}

// Remembers how many exceptions are in flight now, so that the destructor can later tell whether a
// new one is unwinding the stack. If the opening mark does not match, the constructor throws and
// no destructor runs.
TSerialSection::TSerialSection(TSerializer& archive, std::u16string name)
    : archive_(&archive), name_(std::move(name)), uncaught_(std::uncaught_exceptions()) {
    archive_->SectionMark(name_);
}

void TSerialSection::Close() {
    if (!closed_) {
        // Set before the mark is handled: if that throws, the destructor returns at once and does
        // not handle the mark a second time.
        closed_ = true;
        archive_->SectionMark(name_);
    }
}

TSerialSection::~TSerialSection() {
    if (closed_)
        return;
    if (archive_->IsStoring()) {
        // A storing record still gets its closing mark; nothing may escape a destructor.
        if (archive_->Stream()) {
            try {
                archive_->SectionMark(name_);
            } catch (...) {}
        }
        return;
    }
    // A closing mark cannot be checked here, as a mismatch would throw from a destructor, so
    // loading code must call Close itself. Leaving through an exception is accepted. The count is
    // compared with the one from construction, not with zero, so that a section created during an
    // earlier unwinding is judged correctly. With NDEBUG defined the check vanishes.
    assert(std::uncaught_exceptions() > uncaught_ && "a loading section was left without Close()");
}
