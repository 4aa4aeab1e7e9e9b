/*
 * Converts text between UTF-16 and the system code page, and builds the character and line
 * operations of TStream on that and on the Shift-JIS and UTF-8 conversions. Two shared iconv
 * converters, one for each direction, take a whole buffer first; when that fails, the text is
 * converted character by character with replacements. The stream operations choose their path by
 * encoding_: UTF-16 lines are read and written as 16-bit units, while the other encodings pass
 * through a byte string. Line reads drop CR and stop at LF or a zero, and line writes put CR
 * before each LF.
 */
#include "core/text_encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "core/shift_jis.h"
#include "core/stream.h"
#include "core/wide_string.h"

namespace {

constexpr uint8_t kCR = 0x0D;
constexpr uint8_t kLF = 0x0A;
// Holds 1023 bytes and a terminator; the rest of a longer line stays in the stream for the next
// read.
constexpr size_t kNarrowLineBytes = 1024;  // the line buffer of ReadLine for narrow encodings
constexpr char16_t kReplacement = 0xFFFD;
constexpr char kDefaultNarrowChar = '?';

// One iconv conversion of a whole buffer; false when some input could not be converted.
class IconvConverter {
public:
    IconvConverter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~IconvConverter() {
        if (ok())
            iconv_close(cd_);
    }
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    // Converts in_len bytes and replaces the content of out. It stops at the first input iconv
    // rejects, including a character cut off at the end, and out then holds only what came before
    // it. Empty input succeeds with an empty result.
    bool Convert(const void* in, size_t in_len, std::string& out) {
        // The descriptor is shared by all callers and keeps state between iconv calls, so one
        // conversion must finish before another begins.
        std::lock_guard<std::mutex> lock(mutex_);
        out.clear();
        if (!ok())
            return false;
        // Returns the descriptor to its initial state, since an earlier call may have stopped in
        // the middle of its input.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(static_cast<const char*>(in));
        size_t src_left = in_len;
        char buffer[256];
        while (src_left > 0) {
            char* dst = buffer;
            size_t dst_left = sizeof buffer;
            // iconv moves src and lowers src_left itself. E2BIG only means that the 256-byte
            // buffer is full, so the loop saves it and goes on from where src now stands.
            size_t r = iconv(cd_, &src, &src_left, &dst, &dst_left);
            out.append(buffer, dst - buffer);
            if (r == static_cast<size_t>(-1) && errno != E2BIG)
                return false;
        }
        char* dst = buffer;
        size_t dst_left = sizeof buffer;
        // A null input makes iconv write out whatever closing sequence the target encoding needs.
        iconv(cd_, nullptr, nullptr, &dst, &dst_left);
        out.append(buffer, dst - buffer);
        return true;
    }

private:
    iconv_t cd_;
    std::mutex mutex_;
};

// Built on first use and kept until the program exits. Naming the byte order keeps iconv from
// putting a byte-order mark in front of the text.
IconvConverter& ToWide() {
    static IconvConverter c("UTF-16LE", kSystemCodePage);
    return c;
}
IconvConverter& FromWide() {
    static IconvConverter c(kSystemCodePage, "UTF-16LE");
    return c;
}

// Joins byte pairs, low byte first, whatever the byte order of the machine: 42 30 becomes 0x3042.
// An odd last byte is dropped.
std::u16string FromLittleEndianBytes(const std::string& bytes) {
    std::u16string out(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                       static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    return out;
}

std::string ToLittleEndianBytes(std::u16string_view text) {
    std::string out(text.size() * 2, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        out[2 * i] = static_cast<char>(text[i] & 0xFF);
        out[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return out;
}

}  // namespace

bool IsAnsiLeadByte(uint8_t b) { return IsShiftJisLeadByte(b); }
bool IsAnsiTrailByte(uint8_t b) { return IsShiftJisTrailByte(b); }

// Sends a code above 0xFF as two bytes, lead byte first, so 0x82A0 goes in as 82 A0 and comes back
// as U+3042. A code that does not convert gives U+FFFD.
char16_t AnsiCharToWide(uint16_t code) {
    if (code == 0)
        return 0;
    char bytes[2];
    size_t n = 0;
    if (code > 0xFF)
        bytes[n++] = static_cast<char>(code >> 8);
    bytes[n++] = static_cast<char>(code & 0xFF);
    std::string out;
    if (!ToWide().Convert(bytes, n, out) || out.size() < 2)
        return kReplacement;
    return FromLittleEndianBytes(out)[0];
}

// Takes one unit at a time, so half of a surrogate pair has no code and gives the white square.
uint16_t WideCharToAnsiCode(char16_t ch) {
    if (ch == 0)
        return 0;
    std::string in = ToLittleEndianBytes(std::u16string_view(&ch, 1));
    std::string out;
    // More than two bytes could not be packed into the 16-bit result.
    if (!FromWide().Convert(in.data(), in.size(), out) || out.empty() || out.size() > 2)
        return kShiftJisWhiteSquare;
    if (out.size() == 1)
        return static_cast<uint8_t>(out[0]);
    return static_cast<uint16_t>(static_cast<uint8_t>(out[0]) << 8 | static_cast<uint8_t>(out[1]));
}

// The view's length rules, not a terminator, so embedded zeros are converted too.
std::u16string NarrowToWide(std::string_view text) {
    std::string out;
    if (ToWide().Convert(text.data(), text.size(), out))
        return FromLittleEndianBytes(out);
    // Some bytes do not convert: go character by character, replacing those.
    std::u16string wide;
    for (size_t i = 0; i < text.size();) {
        uint8_t b = static_cast<uint8_t>(text[i++]);
        uint16_t code = b;
        // A lead byte is joined only to a valid trail byte. Otherwise it is converted alone and
        // the next byte starts a character of its own: 82 0A gives U+FFFD and then a line feed.
        if (IsAnsiLeadByte(b) && i < text.size() && IsAnsiTrailByte(static_cast<uint8_t>(text[i])))
            code = static_cast<uint16_t>(b << 8 | static_cast<uint8_t>(text[i++]));
        wide.push_back(code == 0 ? u'\0' : AnsiCharToWide(code));
    }
    return wide;
}

std::string WideToNarrow(std::u16string_view text) {
    std::string in = ToLittleEndianBytes(text), out;
    if (FromWide().Convert(in.data(), in.size(), out))
        return out;
    std::string narrow;
    for (char16_t ch : text) {
        uint16_t code = WideCharToAnsiCode(ch);
        // WideCharToAnsiCode also uses the white square to report failure. Only a real U+25A1 may
        // keep that code; every other character that yields it becomes '?'.
        if (code == kShiftJisWhiteSquare && ch != 0x25A1)
            code = static_cast<uint8_t>(kDefaultNarrowChar);
        if (code > 0xFF)
            narrow.push_back(static_cast<char>(code >> 8));
        narrow.push_back(static_cast<char>(code & 0xFF));
    }
    return narrow;
}

// count is in bytes, while dst_units counts UTF-16 units including the terminator. With dst_units
// 4, a ten-unit result is cut to three units and the function returns 3.
size_t AnsiToWideBuffer(char16_t* dst, size_t dst_units, const char* src, int count) {
    if (!dst || dst_units == 0)
        return 0;
    size_t n = count < 0 ? std::strlen(src) : static_cast<size_t>(count);
    std::u16string wide = NarrowToWide(std::string_view(src, n));
    size_t k = std::min(wide.size(), dst_units - 1);
    std::copy_n(wide.data(), k, dst);
    dst[k] = 0;
    return k;
}

// ---- TStream text operations ----

uint16_t TStream::ReadCharShiftJis() {
    uint8_t b = ReadU8();
    if (!IsShiftJisLeadByte(b))
        return b;
    // The byte after a lead byte is taken without a trail test: 82 A0 gives 0x82A0, while a plain
    // 41 gives 0x0041.
    return static_cast<uint16_t>(b << 8 | ReadU8());
}

uint16_t TStream::ReadCharMbcs() {
    uint8_t b = ReadU8();
    if (!IsAnsiLeadByte(b))
        return b;
    return static_cast<uint16_t>(b << 8 | ReadU8());
}

char16_t TStream::ReadCharUtf16() { return ReadU16(); }

char16_t TStream::ReadCharUtf8() {
    uint8_t b = ReadU8();
    if (b < 0x80)
        return b;
    // A stray continuation byte or the lead of a four-byte sequence gives 0 and uses up just that
    // byte. Characters above U+FFFF would not fit in the one unit returned.
    if (b < 0xC0 || b >= 0xF0)
        return 0;
    if (b < 0xE0) {
        uint8_t c = ReadU8();
        return static_cast<char16_t>((b & 0x1F) << 6 | (c & 0x3F));
    }
    uint8_t c1 = ReadU8();
    uint8_t c2 = ReadU8();
    // The lead gives four bits and the other two bytes six each: E3 81 82 becomes 0x3042.
    return static_cast<char16_t>((b & 0x0F) << 12 | (c1 & 0x3F) << 6 | (c2 & 0x3F));
}

char16_t TStream::ReadChar() {
    switch (encoding_) {
        case kEncodingShiftJis: return WideCharFromShiftJis(ReadCharShiftJis());
        case kEncodingUtf16: return ReadCharUtf16();
        case kEncodingUtf8: return ReadCharUtf8();
        case kEncodingAnsi: return AnsiCharToWide(ReadCharMbcs());
        // An unknown encoding reads nothing from the stream.
        default: return 0;
    }
}

uint32_t TStream::WriteCharShiftJis(uint16_t code) {
    uint8_t hi = static_cast<uint8_t>(code >> 8), lo = static_cast<uint8_t>(code);
    // Two bytes go out only when both halves form a valid pair. Otherwise the high half is
    // dropped, so 0x0041 is written as the single byte 41.
    if (IsShiftJisLeadByte(hi) && IsShiftJisTrailByte(lo))
        return WriteU8(hi) + WriteU8(lo);
    return WriteU8(lo);
}

uint32_t TStream::WriteCharMbcs(uint16_t code) {
    uint8_t hi = static_cast<uint8_t>(code >> 8), lo = static_cast<uint8_t>(code);
    if (IsAnsiLeadByte(hi) && IsAnsiTrailByte(lo))
        return WriteU8(hi) + WriteU8(lo);
    return WriteU8(lo);
}

uint32_t TStream::WriteCharUtf16(char16_t ch) { return WriteU16(ch); }

uint32_t TStream::WriteCharUtf8(char16_t ch) {
    if (ch < 0x80)
        return WriteU8(static_cast<uint8_t>(ch));
    if (ch < 0x800)
        return WriteU8(static_cast<uint8_t>(0xC0 | ch >> 6)) +
               WriteU8(static_cast<uint8_t>(0x80 | (ch & 0x3F)));
    // Splits the unit into 4, 6 and 6 bits: U+3042 is written as E3 81 82.
    return WriteU8(static_cast<uint8_t>(0xE0 | ch >> 12)) +
           WriteU8(static_cast<uint8_t>(0x80 | ((ch >> 6) & 0x3F))) +
           WriteU8(static_cast<uint8_t>(0x80 | (ch & 0x3F)));
}

uint32_t TStream::WriteChar(char16_t ch) {
    switch (encoding_) {
        case kEncodingShiftJis: return WriteCharShiftJis(ShiftJisCharFromWide(ch));
        case kEncodingUtf16: return WriteCharUtf16(ch);
        case kEncodingUtf8: return WriteCharUtf8(ch);
        case kEncodingAnsi: return WriteCharMbcs(WideCharToAnsiCode(ch));
        default: return 0;
    }
}

// size includes the terminator, so a size of 1 stores an empty string without reading. An empty
// line and the end of the stream both return 0; the caller must ask AtEnd to tell them apart.
uint32_t TStream::ReadLineA(char* buffer, uint32_t size) {
    if (!buffer || size == 0)
        return 0;
    uint32_t n = 0;
    while (n + 1 < size) {
        uint8_t b = ReadU8();
        // Tested after the read, so the value from a read that found the end is not stored.
        if (AtEnd())
            break;
        if (b == kLF || b == 0)
            break;
        // CR is dropped wherever it stands in the line, and does not count towards the size.
        if (b == kCR)
            continue;
        buffer[n++] = static_cast<char>(b);
    }
    buffer[n] = 0;
    return n;
}

// A negative max means no limit. When max is reached, the rest of the line, with its line end,
// stays in the stream.
std::string& TStream::ReadLineAString(std::string& out, int32_t max) {
    out.clear();
    while (max < 0 || out.size() < static_cast<size_t>(max)) {
        uint8_t b = ReadU8();
        if (AtEnd())
            break;
        if (b == kLF || b == 0)
            break;
        if (b == kCR)
            continue;
        out.push_back(static_cast<char>(b));
    }
    return out;
}

// The size is in bytes and is halved first: 5 bytes give room for one unit and the terminator.
uint32_t TStream::ReadLineW(char16_t* buffer, uint32_t size_in_bytes) {
    uint32_t room = size_in_bytes / 2;
    if (!buffer || room == 0)
        return 0;
    uint32_t n = 0;
    while (n + 1 < room) {
        char16_t c = ReadU16();
        if (AtEnd())
            break;
        if (c == kLF || c == 0)
            break;
        if (c == kCR)
            continue;
        buffer[n++] = c;
    }
    buffer[n] = 0;
    return n;
}

std::u16string& TStream::ReadLineWString(std::u16string& out, int32_t max) {
    out.clear();
    while (max < 0 || out.size() < static_cast<size_t>(max)) {
        char16_t c = ReadU16();
        if (AtEnd())
            break;
        if (c == kLF || c == 0)
            break;
        if (c == kCR)
            continue;
        out.push_back(c);
    }
    return out;
}

// max counts bytes before conversion for the narrow encodings, but 16-bit units for UTF-16.
std::u16string& TStream::ReadTextLine(std::u16string& out, int32_t max) {
    std::string narrow;
    switch (encoding_) {
        case kEncodingShiftJis: out = ShiftJisToWide(ReadLineAString(narrow, max)); break;
        case kEncodingAnsi: out = NarrowToWide(ReadLineAString(narrow, max)); break;
        case kEncodingUtf8: out = Utf8ToUtf16(ReadLineAString(narrow, max)); break;
        case kEncodingUtf16: ReadLineWString(out, max); break;
        default: out.clear(); break;
    }
    return out;
}

uint32_t TStream::ReadLine(char16_t* buffer, uint32_t size_in_bytes) {
    uint32_t room = size_in_bytes / 2;
    if (!buffer || room == 0)
        return 0;
    if (encoding_ == kEncodingUtf16)
        return ReadLineW(buffer, size_in_bytes);
    std::u16string line;
    if (encoding_ == kEncodingShiftJis || encoding_ == kEncodingAnsi || encoding_ == kEncodingUtf8) {
        char narrow[kNarrowLineBytes];
        uint32_t n = ReadLineA(narrow, sizeof narrow);
        std::string_view text(narrow, n);
        line = encoding_ == kEncodingShiftJis ? ShiftJisToWide(text)
               : encoding_ == kEncodingAnsi   ? NarrowToWide(text)
                                              : Utf8ToUtf16(text);
    }
    // The narrow line is already consumed here, so units beyond the room are not returned by a
    // later call.
    uint32_t k = static_cast<uint32_t>(std::min<size_t>(line.size(), room - 1));
    std::copy_n(line.data(), k, buffer);
    buffer[k] = 0;
    return k;
}

// Adds no line end of its own; it only expands the LFs in the text. The result leaves out the
// added CRs: "a\nb" writes four bytes and returns 3.
uint32_t TStream::WriteLineA(std::string_view text) {
    for (char c : text) {
        if (static_cast<uint8_t>(c) == kLF)
            WriteU8(kCR);
        WriteU8(static_cast<uint8_t>(c));
    }
    return static_cast<uint32_t>(text.size());
}

uint32_t TStream::WriteLineW(std::u16string_view text) {
    for (char16_t c : text) {
        if (c == kLF)
            WriteU16(kCR);
        WriteU16(c);
    }
    return static_cast<uint32_t>(text.size());
}

// Writes the converted text as it is; unlike WriteTextLine it does not expand LF.
uint32_t TStream::WriteText(std::u16string_view text) {
    switch (encoding_) {
        case kEncodingUtf16: return WriteWString(text);
        case kEncodingShiftJis: return WriteString(WideToShiftJis(text));
        case kEncodingAnsi: return WriteString(WideToNarrow(text));
        case kEncodingUtf8: return WriteString(Utf16ToUtf8(text));
        default: return 0;
    }
}

// Expanding LF after the conversion works because the byte 0A is never part of a longer character
// in these encodings. The result counts bytes for them and units for UTF-16.
uint32_t TStream::WriteTextLine(std::u16string_view text) {
    switch (encoding_) {
        case kEncodingUtf16: return WriteLineW(text);
        case kEncodingShiftJis: return WriteLineA(WideToShiftJis(text));
        case kEncodingAnsi: return WriteLineA(WideToNarrow(text));
        case kEncodingUtf8: return WriteLineA(Utf16ToUtf8(text));
        default: return 0;
    }
}
