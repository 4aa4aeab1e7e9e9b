/*
 * Converts text between Shift-JIS and UTF-16 and edits narrow strings by whole characters. The
 * single-byte table is computed at compile time; two 65536-entry indexes are built from the pair
 * list on first use, one for each direction. The string converters cut their input into codes and
 * pass each through the one-character lookups, where a character without a counterpart becomes a
 * white square instead of an error. The narrow-string helpers convert nothing; they keep a lead
 * byte together with its trail.
 */
#include "core/shift_jis.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace {

// Bytes 0xA1 to 0xDF map in order onto the half-width katakana, so 0xB1 gives 0xFF61 + 0x10 =
// U+FF71. Lead bytes end up as kNoSingleByteChar, which sends a lookup on to the double-byte
// index.
constexpr std::array<char16_t, 256> MakeSingleByteTable() {
    std::array<char16_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
        if (b < 0x80)
            t[b] = static_cast<char16_t>(b);
        else if (b == 0x80)
            t[b] = u'?';
        else if (b >= 0xA1 && b <= 0xDF)
            t[b] = static_cast<char16_t>(0xFF61 + (b - 0xA1));
        else
            t[b] = kNoSingleByteChar;
    }
    return t;
}
constexpr std::array<char16_t, 256> kSingle = MakeSingleByteTable();

// UTF-16 -> lowest code, built once so encoding is one lookup. 0 marks "no code".
const std::array<uint16_t, 65536>& ReverseIndex() {
    static const std::unique_ptr<std::array<uint16_t, 65536>> index = [] {
        auto t = std::make_unique<std::array<uint16_t, 65536>>();
        t->fill(0);
        // Pairs from the highest code down, then the single bytes, so the lowest code wins.
        for (size_t i = kShiftJisPairCount; i-- > 0;)
            (*t)[kShiftJisPairs[i].ch] = kShiftJisPairs[i].code;
        // Counting down lets 0x3F overwrite 0x80, since both decode to '?'. Byte 0 is left out
        // because 0 means "no code" here.
        for (int b = 255; b >= 1; --b) {
            char16_t ch = kSingle[b];
            if (ch != kNoSingleByteChar)
                (*t)[ch] = static_cast<uint16_t>(b);  // 0xFFFF entries mark "none"
        }
        return t;
    }();
    return *index;
}

// Double-byte code -> UTF-16 (0 marks "no character"), built once so decoding is one lookup.
const std::array<char16_t, 65536>& ForwardIndex() {
    static const std::unique_ptr<std::array<char16_t, 65536>> index = [] {
        auto t = std::make_unique<std::array<char16_t, 65536>>();
        t->fill(0);
        for (const ShiftJisPair& p : kShiftJisPairs)
            (*t)[p.code] = p.ch;
        return t;
    }();
    return *index;
}

}  // namespace

const char16_t kShiftJisSingleByte[256] = {
#define KSB_ROW(r)                                                                                           \
    kSingle[r + 0], kSingle[r + 1], kSingle[r + 2], kSingle[r + 3], kSingle[r + 4], kSingle[r + 5],          \
        kSingle[r + 6], kSingle[r + 7], kSingle[r + 8], kSingle[r + 9], kSingle[r + 10], kSingle[r + 11],    \
        kSingle[r + 12], kSingle[r + 13], kSingle[r + 14], kSingle[r + 15]
    KSB_ROW(0x00), KSB_ROW(0x10), KSB_ROW(0x20), KSB_ROW(0x30), KSB_ROW(0x40), KSB_ROW(0x50),
    KSB_ROW(0x60), KSB_ROW(0x70), KSB_ROW(0x80), KSB_ROW(0x90), KSB_ROW(0xA0), KSB_ROW(0xB0),
    KSB_ROW(0xC0), KSB_ROW(0xD0), KSB_ROW(0xE0), KSB_ROW(0xF0),
#undef KSB_ROW
};

// Zero is answered first because the index uses 0 for "no character". A byte with no single-byte
// meaning is looked up in the double-byte index like any other code.
char16_t WideCharFromShiftJis(uint16_t code) {
    if (code == 0)
        return 0;
    if (code < 256 && kSingle[code] != kNoSingleByteChar)
        return kSingle[code];
    char16_t ch = ForwardIndex()[code];
    return ch ? ch : kWideWhiteSquare;
}

uint16_t ShiftJisCharFromWide(char16_t ch) {
    if (ch == 0)
        return 0;
    uint16_t code = ReverseIndex()[ch];
    return code ? code : kShiftJisWhiteSquare;
}

std::u16string ShiftJisToWide(const char* text, int count) {
    if (!text)
        return std::u16string();
    size_t n = count < 0 ? std::strlen(text) : static_cast<size_t>(count);
    return ShiftJisToWide(std::string_view(text, n));
}

// A lead byte joins the next byte only if that is a valid trail; otherwise it is converted alone
// and the next byte starts a new character. Bytes 83 41 become the single code 0x8341. A zero byte
// ends the text even when the view goes on.
std::u16string ShiftJisToWide(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        uint8_t b = static_cast<uint8_t>(text[i++]);
        uint16_t code = b;
        if (IsShiftJisLeadByte(b) && i < text.size() && IsShiftJisTrailByte(static_cast<uint8_t>(text[i])))
            code = static_cast<uint16_t>(b << 8 | static_cast<uint8_t>(text[i++]));
        if (code == 0)
            break;
        out.push_back(WideCharFromShiftJis(code));
    }
    return out;
}

std::string WideToShiftJis(const char16_t* text, int count) {
    if (!text)
        return std::string();
    size_t n = 0;
    if (count < 0) {
        while (text[n])
            ++n;
    } else {
        n = static_cast<size_t>(count);
    }
    return WideToShiftJis(std::u16string_view(text, n));
}

// Unlike the decoder, this does not stop at a zero unit but writes it as a zero byte. Two bytes
// per unit is the most a code can need.
std::string WideToShiftJis(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char16_t ch : text) {
        uint16_t code = ShiftJisCharFromWide(ch);
        if (code > 0xFF)
            out.push_back(static_cast<char>(code >> 8));
        out.push_back(static_cast<char>(code & 0xFF));
    }
    return out;
}

// One unit is kept for the terminator: with dst_units 4, a five-unit text is cut to three and 3 is
// returned.
size_t ShiftJisToWideBuffer(char16_t* dst, size_t dst_units, const char* src, int count) {
    if (!dst || dst_units == 0)
        return 0;
    std::u16string wide = ShiftJisToWide(src, count);
    size_t n = std::min(wide.size(), dst_units - 1);
    std::copy_n(wide.data(), n, dst);
    dst[n] = 0;
    return n;
}

// The >= test keeps a byte free for the NUL and drops a character that would not fit whole. With
// dst_size 4, bytes 83 41 83 41 copy only the first pair, because 2 + 2 reaches 4.
char* CopyMbcsString(char* dst, size_t dst_size, const char* src) {
    if (!dst || dst_size == 0)
        return dst;
    size_t o = 0;
    for (size_t i = 0; src[i];) {
        uint8_t b = static_cast<uint8_t>(src[i]);
        // A lead byte right before the terminator counts as one byte, so the NUL is never copied
        // as its trail and the loop still sees it.
        size_t len = (IsShiftJisLeadByte(b) && src[i + 1]) ? 2 : 1;
        if (o + len >= dst_size)
            break;
        for (size_t k = 0; k < len; ++k)
            dst[o++] = src[i++];
    }
    dst[o] = 0;
    return dst;
}

char* AppendMbcsChar(char* dst, size_t dst_size, uint16_t code) {
    // A buffer with no NUL within dst_size is left untouched, as there is no end to append to.
    size_t n = strnlen(dst, dst_size);
    if (n >= dst_size)
        return dst;
    uint8_t hi = static_cast<uint8_t>(code >> 8), lo = static_cast<uint8_t>(code);
    if (IsShiftJisLeadByte(hi) && IsShiftJisTrailByte(lo)) {
        if (n + 2 >= dst_size)
            return dst;
        dst[n++] = static_cast<char>(hi);
    } else if (n + 1 >= dst_size) {
        return dst;
    }
    dst[n++] = static_cast<char>(lo);
    dst[n] = 0;
    return dst;
}

std::string& AppendMbcsCharToString(std::string& s, uint16_t code) {
    uint8_t hi = static_cast<uint8_t>(code >> 8), lo = static_cast<uint8_t>(code);
    if (IsShiftJisLeadByte(hi) && IsShiftJisTrailByte(lo))
        s.push_back(static_cast<char>(hi));
    s.push_back(static_cast<char>(lo));
    return s;
}

// Comparing whole codes keeps a search for 0x5C from hitting the second byte of 95 5C. The
// replacement may differ in width, so the result can be longer or shorter than src.
std::string ReplaceMbcsChar(std::string_view src, uint16_t from, uint16_t to) {
    std::string out;
    out.reserve(src.size());
    for (size_t i = 0; i < src.size();) {
        uint8_t b = static_cast<uint8_t>(src[i++]);
        uint16_t code = b;
        if (IsShiftJisLeadByte(b) && i < src.size() && IsShiftJisTrailByte(static_cast<uint8_t>(src[i])))
            code = static_cast<uint16_t>(b << 8 | static_cast<uint8_t>(src[i++]));
        AppendMbcsCharToString(out, code == from ? to : code);
    }
    return out;
}
