/*
 * Works on UTF-16 strings: C-style copying, comparing and searching, number parsing, UTF-8
 * conversion, and a printf-like formatter and a scanf-like scanner. Case folding covers only A to
 * Z and does not depend on the locale. The formatter parses each conversion into a Spec, builds
 * the text and sends it through a Sink that enforces the output limit; the scanner walks text and
 * format together and uses WStrToLong for numbers. The pointer functions need terminated strings
 * and enough room in the destination, while the view functions go by length.
 */
#include "core/wide_string.h"

#include <algorithm>
#include <climits>
#include <limits>

size_t WStrLen(const char16_t* s) {
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

// Reads no unit at or beyond max, so s needs no terminator when it is at least max units long.
size_t WStrLenN(const char16_t* s, size_t max) {
    size_t n = 0;
    while (n < max && s[n])
        ++n;
    return n;
}

char16_t* WStrCopy(char16_t* dst, const char16_t* src) {
    char16_t* d = dst;
    while ((*d++ = *src++) != 0) {}
    return dst;
}

// The terminator is written even when src is cut, so dst needs room for n + 1 units. Unlike
// strncpy, it does not fill the rest with zeros.
char16_t* WStrCopyN(char16_t* dst, const char16_t* src, size_t n) {
    size_t i = 0;
    for (; i < n && src[i]; ++i)
        dst[i] = src[i];
    dst[i] = 0;
    return dst;
}

// The buffer needs room for its present length plus two units.
char16_t* WStrAppendChar(char16_t* s, char16_t ch) {
    size_t n = WStrLen(s);
    s[n] = ch;
    s[n + 1] = 0;
    return s;
}

char16_t* WStrCat(char16_t* dst, const char16_t* src) {
    WStrCopy(dst + WStrLen(dst), src);
    return dst;
}

namespace {

template <typename C>
C LowerAscii(C c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<C>(c + ('a' - 'A')) : c;
}

template <typename C, bool kFold>
int CompareN(const C* a, const C* b, size_t n) {
    using U = std::make_unsigned_t<C>;
    for (size_t i = 0; i < n; ++i) {
        // Compared as unsigned values, so char bytes from 0x80 up sort after ASCII even where char
        // is signed.
        U x = static_cast<U>(kFold ? LowerAscii(a[i]) : a[i]);
        U y = static_cast<U>(kFold ? LowerAscii(b[i]) : b[i]);
        if (x != y)
            return x < y ? -1 : 1;
        // Both strings end here, as x equals y. This stop is what keeps the unbounded comparisons
        // inside their strings.
        if (x == 0)
            return 0;
    }
    return 0;
}

constexpr size_t kUnbounded = std::numeric_limits<size_t>::max();

int DigitValue(char16_t c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    // Larger than any base allowed, so the digit loops stop on it with one comparison.
    return 99;
}

bool IsBlank(char16_t c) { return c == ' ' || (c >= 9 && c <= 13); }

}  // namespace

int WStrCmp(const char16_t* a, const char16_t* b) { return CompareN<char16_t, false>(a, b, kUnbounded); }
int WStrNCmp(const char16_t* a, const char16_t* b, size_t n) { return CompareN<char16_t, false>(a, b, n); }
int WStrICmp(const char16_t* a, const char16_t* b) { return CompareN<char16_t, true>(a, b, kUnbounded); }
int WStrNICmp(const char16_t* a, const char16_t* b, size_t n) { return CompareN<char16_t, true>(a, b, n); }
int StrNCmp(const char* a, const char* b, size_t n) { return CompareN<char, false>(a, b, n); }
int StrICmp(const char* a, const char* b) { return CompareN<char, true>(a, b, kUnbounded); }
int StrNICmp(const char* a, const char* b, size_t n) { return CompareN<char, true>(a, b, n); }

size_t StrLenN(const char* s, size_t max) {
    size_t n = 0;
    while (n < max && s[n])
        ++n;
    return n;
}

// Parses like strtol but limits the result to 32 bits: it skips blanks, takes one sign, and stops
// at the first unit that is not a digit of the base. consumed counts everything up to there,
// blanks and sign included, and stays 0 when there are no digits or the base is outside 2 to 36.
int32_t WStrToLong(std::u16string_view text, size_t* consumed, int base) {
    // Past the end reads as a terminator, as it would in a C string.
    auto at = [text](size_t i) -> char16_t { return i < text.size() ? text[i] : u'\0'; };
    if (consumed)
        *consumed = 0;
    size_t i = 0;
    while (IsBlank(at(i)))
        ++i;
    bool negative = false;
    if (at(i) == '+' || at(i) == '-')
        negative = at(i++) == '-';
    // The prefix counts only when a hex digit follows it. For "0xg" just the "0" is converted, and
    // consumed is 1.
    if ((base == 0 || base == 16) && at(i) == '0' && (at(i + 1) == 'x' || at(i + 1) == 'X') &&
        DigitValue(at(i + 2)) < 16) {
        i += 2;
        base = 16;
    } else if (base == 0) {
        // The leading zero is not skipped, so a lone "0" still has a digit to convert.
        base = at(i) == '0' ? 8 : 10;
    }
    if (base < 2 || base > 36)
        return 0;
    const size_t digits = i;
    uint64_t value = 0;
    bool overflow = false;
    for (int d; (d = DigitValue(at(i))) < base; ++i) {
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        // The cap keeps the 64-bit product from overflowing however many digits follow, and the
        // loop still consumes them all. 0x80000000 itself is no overflow yet, because it is the
        // magnitude of INT32_MIN.
        if (value > 0x80000000ull)
            overflow = true, value = 0x80000000ull;
    }
    if (i == digits)  // no digits: nothing was converted
        return 0;
    if (consumed)
        *consumed = i;
    // Negated in 64 bits, so "-2147483648" comes out exactly.
    if (negative)
        return overflow ? INT32_MIN : static_cast<int32_t>(-static_cast<int64_t>(value));
    if (overflow || value > 0x7FFFFFFFull)
        return INT32_MAX;
    return static_cast<int32_t>(value);
}

int32_t WStrToLong(const char16_t* s, const char16_t** end, int base) {
    size_t consumed = 0;
    const int32_t value = WStrToLong(std::u16string_view(s), &consumed, base);
    // With nothing converted, end points at s itself, before any blanks; the scanner tests for
    // this.
    if (end)
        *end = s + consumed;
    return value;
}

// Searching for the terminator gives -1 here, while WStrRFindChar gives its index, the string's
// length.
int WStrFindChar(const char16_t* s, char16_t ch) {
    if (ch == 0)
        return -1;
    for (int i = 0; s[i]; ++i)
        if (s[i] == ch)
            return i;
    return -1;
}

int WStrRFindChar(const char16_t* s, char16_t ch) {
    int found = -1;
    int i = 0;
    for (; s[i]; ++i)
        if (s[i] == ch)
            found = i;
    return ch == 0 ? i : found;
}

// An empty sub is found at index 0.
int WStrFindStr(const char16_t* s, const char16_t* sub) {
    std::u16string_view hay(s);
    size_t at = hay.find(std::u16string_view(sub));
    return at == std::u16string_view::npos ? -1 : static_cast<int>(at);
}

char16_t ToFullWidth(char16_t ch) {
    // Full-width forms of the half-width katakana U+FF61..U+FF9F, one by one.
    static constexpr char16_t kKana[0x3F] = {
        u'。', u'「', u'」', u'、', u'・', u'ヲ', u'ァ', u'ィ', u'ゥ', u'ェ', u'ォ', u'ャ', u'ュ',
        u'ョ', u'ッ', u'ー', u'ア', u'イ', u'ウ', u'エ', u'オ', u'カ', u'キ', u'ク', u'ケ', u'コ',
        u'サ', u'シ', u'ス', u'セ', u'ソ', u'タ', u'チ', u'ツ', u'テ', u'ト', u'ナ', u'ニ', u'ヌ',
        u'ネ', u'ノ', u'ハ', u'ヒ', u'フ', u'ヘ', u'ホ', u'マ', u'ミ', u'ム', u'メ', u'モ', u'ヤ',
        u'ユ', u'ヨ', u'ラ', u'リ', u'ル', u'レ', u'ロ', u'ワ', u'ン', u'゛', u'゜'};
    if (ch >= 0x20 && ch <= 0x7E) {
        // These five do not follow the fixed offset: the backslash becomes the yen sign U+FFE5,
        // where the sum would give U+FF3C. The others move by 0xFEE0, so 'A' (0x41) becomes
        // U+FF21.
        switch (ch) {
            case u' ': return u'\u3000';
            case u'"': return u'\u201D';
            case u'\'': return u'\u2019';
            case u'\\': return u'\uFFE5';
            case u'~': return u'\uFFE3';
            default: return static_cast<char16_t>(ch + 0xFEE0);
        }
    }
    // The table has one entry for each code in this range, 0x3F in all, so the index runs from 0
    // to 0x3E.
    if (ch >= 0xFF61 && ch <= 0xFF9F)
        return kKana[ch - 0xFF61];
    return ch;
}

// Appends ch; the text already in s stays.
std::u16string& AssignWChar(std::u16string& s, char16_t ch) {
    s.push_back(ch);
    return s;
}

// Replaces only the first occurrence. When find does not occur, the result is an empty string and
// not a copy of s. An empty find matches at the start, so the replacement is put in front.
std::u16string WStrReplaceRange(const std::u16string& s, const std::u16string& find,
                                const std::u16string& replacement) {
    size_t at = s.find(find);
    if (at == std::u16string::npos)
        return std::u16string();
    std::u16string out = s;
    out.replace(at, find.size(), replacement);
    return out;
}

std::u16string WStrToLowerAscii(std::u16string_view s) {
    std::u16string out(s);
    for (char16_t& c : out)
        c = LowerAscii(c);
    return out;
}

bool WStrEqualsNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

// ---- UTF-8 ----

std::u16string Utf8ToUtf16(std::string_view text) {
    // Malformed input never stops the conversion; each bad sequence becomes U+FFFD and decoding
    // goes on after it.
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    const size_t n = text.size();
    auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    while (i < n) {
        uint8_t b = byte(i);
        uint32_t cp;
        size_t extra;
        uint32_t min;
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            // min is the smallest code point that needs this length. It later rejects overlong
            // forms such as E0 80 80, which would decode to 0.
            cp = b & 0x1F, extra = 1, min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            cp = b & 0x0F, extra = 2, min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            cp = b & 0x07, extra = 3, min = 0x10000;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // k counts the lead byte and the valid continuation bytes. On an error just those are
        // skipped, so E3 81 41 gives U+FFFD and then 'A'.
        size_t k = 1;
        for (; k <= extra && i + k < n && (byte(i + k) & 0xC0) == 0x80; ++k)
            cp = (cp << 6) | (byte(i + k) & 0x3F);
        // Rejects sequences cut short, overlong forms, values past U+10FFFF and encoded surrogate
        // halves.
        if (k <= extra || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            i += k;
            continue;
        }
        i += k;
        if (cp >= 0x10000) {
            // Splits the remaining 20 bits into two halves: U+1F600 leaves 0xF600, which becomes
            // D83D DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t cp = text[i];
        // A high half followed by a low half is joined into one code point, and the extra
        // increment skips the low half. A half without its partner becomes U+FFFD below.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// ---- formatter ----

int64_t FormatArg::AsSigned() const {
    // An argument that is not a number reads as 0, so a mismatched format cannot misread a text as
    // an integer.
    switch (kind_) {
        case Kind::kSigned: return signed_;
        case Kind::kUnsigned: return static_cast<int64_t>(unsigned_);
        default: return 0;
    }
}

uint64_t FormatArg::AsUnsigned() const {
    switch (kind_) {
        // Keeps the bit pattern: -1 becomes a value with all 64 bits set.
        case Kind::kSigned: return static_cast<uint64_t>(signed_);
        case Kind::kUnsigned: return unsigned_;
        default: return 0;
    }
}

namespace {

// Appends to a string the caller owns and silently drops what goes past the limit. The limit and
// written() cover only what this Sink added, not text already in the string.
class Sink {
public:
    Sink(std::u16string& out, size_t limit) : out_(out), room_(limit) {}
    void Put(char16_t c) {
        if (room_ == 0)
            return;
        out_.push_back(c);
        --room_;
        ++written_;
    }
    void Repeat(char16_t c, size_t n) {
        // Also stops when the room runs out, so a huge width costs no more than the limit.
        for (size_t i = 0; i < n && room_ != 0; ++i)
            Put(c);
    }
    void Put(std::u16string_view s) {
        for (char16_t c : s) {
            if (room_ == 0)
                return;
            Put(c);
        }
    }
    size_t written() const { return written_; }

private:
    std::u16string& out_;
    size_t room_;
    size_t written_ = 0;
};

struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = 0;
    // -1 means that no precision was given, which differs from 0: "%.0d" prints nothing for the
    // value 0.
    int precision = -1;
    bool wide64 = false;
};

// Zeros go between prefix and body, so -5 in width 4 is "-005"; spaces go outside both. The left
// flag wins over the zero flag, and text wider than the width is not cut.
void PutPadded(Sink& sink, const Spec& spec, std::u16string_view prefix, std::u16string_view body,
               bool numeric) {
    size_t len = prefix.size() + body.size();
    size_t pad = spec.width > 0 && static_cast<size_t>(spec.width) > len ? spec.width - len : 0;
    if (spec.left) {
        sink.Put(prefix);
        sink.Put(body);
        sink.Repeat(u' ', pad);
    } else if (spec.zero && numeric) {
        sink.Put(prefix);
        sink.Repeat(u'0', pad);
        sink.Put(body);
    } else {
        sink.Repeat(u' ', pad);
        sink.Put(prefix);
        sink.Put(body);
    }
}

void FormatInteger(Sink& sink, Spec spec, char16_t conv, const FormatArg& arg) {
    uint64_t magnitude;
    bool negative = false;
    if (conv == 'd' || conv == 'i') {
        // Without a 64-bit length prefix only the low 32 bits count, so 0xFFFFFFFF prints as -1
        // with 'd' and as 4294967295 with 'u'.
        int64_t v =
            spec.wide64 ? arg.AsSigned() : static_cast<int32_t>(static_cast<uint32_t>(arg.AsUnsigned()));
        negative = v < 0;
        // The subtraction is unsigned because the most negative 64-bit value has no positive
        // counterpart.
        magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    } else {
        magnitude = spec.wide64 ? arg.AsUnsigned() : static_cast<uint32_t>(arg.AsUnsigned());
    }
    unsigned base = (conv == 'x' || conv == 'X') ? 16 : conv == 'o' ? 8 : 10;
    const char* digits = conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    // Filled from the last digit to the first. The longest case, 64 bits in octal, takes 22
    // places.
    char16_t tmp[32];
    size_t n = 0;
    for (uint64_t v = magnitude; v != 0; v /= base)
        tmp[n++] = static_cast<char16_t>(digits[v % base]);
    std::u16string body;
    // The loop above yields no digits for 0. The default minimum of 1 turns that into "0", while a
    // precision of 0 leaves the body empty.
    size_t min_digits = spec.precision >= 0 ? static_cast<size_t>(spec.precision) : 1;
    if (n < min_digits)
        body.assign(min_digits - n, u'0');
    while (n)
        body.push_back(tmp[--n]);
    std::u16string prefix;
    if (conv == 'd' || conv == 'i') {
        if (negative)
            prefix = u"-";
        else if (spec.plus)
            prefix = u"+";
        else if (spec.space)
            prefix = u" ";
    } else if (spec.alt && magnitude != 0) {
        // A zero value gets no prefix, and octal gets one only when the precision has not already
        // put a 0 in front.
        if (base == 16)
            prefix = conv == 'X' ? u"0X" : u"0x";
        else if (base == 8 && (body.empty() || body[0] != '0'))
            prefix = u"0";
    }
    // A given precision switches zero padding off: "%05.3d" prints 7 as two spaces and "007".
    if (spec.precision >= 0)
        spec.zero = false;
    PutPadded(sink, spec, prefix, body, true);
}

}  // namespace

size_t FormatWStringTo(std::u16string& out, size_t limit, std::u16string_view format,
                       std::span<const FormatArg> args) {
    Sink sink(out, limit);
    size_t next_arg = 0;
    // Arguments are taken strictly in order, including those for '*' in a width or precision. When
    // they run out, a default FormatArg stands in, so args is never read past its end.
    auto take = [&]() -> FormatArg { return next_arg < args.size() ? args[next_arg++] : FormatArg(); };
    size_t i = 0;
    const size_t n = format.size();
    while (i < n) {
        char16_t c = format[i++];
        if (c != '%') {
            sink.Put(c);
            continue;
        }
        if (i >= n)
            break;  // a lone '%' at the end prints nothing
        Spec spec;
        for (; i < n; ++i) {
            char16_t f = format[i];
            if (f == '-')
                spec.left = true;
            else if (f == '+')
                spec.plus = true;
            else if (f == ' ')
                spec.space = true;
            else if (f == '#')
                spec.alt = true;
            else if (f == '0')
                spec.zero = true;
            else
                break;
        }
        if (i < n && format[i] == '*') {
            int64_t w = take().AsSigned();
            // A negative width from an argument means left alignment in the positive width.
            if (w < 0)
                spec.left = true, w = -w;
            spec.width = static_cast<int>(std::min<int64_t>(w, 1 << 20));
            ++i;
        } else {
            while (i < n && format[i] >= '0' && format[i] <= '9')
                spec.width = std::min(spec.width * 10 + (format[i++] - '0'), 1 << 20);
        }
        if (i < n && format[i] == '.') {
            ++i;
            // A '.' without digits means precision 0. A negative precision from an argument counts
            // as none given.
            spec.precision = 0;
            if (i < n && format[i] == '*') {
                int64_t p = take().AsSigned();
                spec.precision = p < 0 ? -1 : static_cast<int>(std::min<int64_t>(p, 1 << 20));
                ++i;
            } else {
                while (i < n && format[i] >= '0' && format[i] <= '9')
                    spec.precision = std::min(spec.precision * 10 + (format[i++] - '0'), 1 << 20);
            }
        }
        // Length prefixes: only ll and I64 widen; h, l, w, z are accepted and ignored.
        while (i < n) {
            // Tested before the single 'l', which would otherwise swallow both letters without
            // widening.
            if (format[i] == 'l' && i + 1 < n && format[i + 1] == 'l')
                spec.wide64 = true, i += 2;
            else if (format.substr(i, 3) == u"I64")
                spec.wide64 = true, i += 3;
            else if (format[i] == 'h' || format[i] == 'l' || format[i] == 'w' || format[i] == 'z')
                ++i;
            else
                break;
        }
        // A format that ends inside a conversion prints nothing for it.
        if (i >= n)
            break;
        char16_t conv = format[i++];
        switch (conv) {
            case 'd':
            case 'i':
            case 'u':
            case 'o':
            case 'x':
            case 'X': FormatInteger(sink, spec, conv, take()); break;
            case 'c': {
                FormatArg a = take();
                char16_t ch = static_cast<char16_t>(a.AsUnsigned());
                spec.zero = false;
                // Anything but a number prints only the padding of the field.
                if (a.kind() == FormatArg::Kind::kSigned || a.kind() == FormatArg::Kind::kUnsigned)
                    PutPadded(sink, spec, u"", std::u16string_view(&ch, 1), false);
                else
                    PutPadded(sink, spec, u"", u"", false);
                break;
            }
            case 's':
            case 'S': {
                FormatArg a = take();
                std::u16string text;
                if (a.kind() == FormatArg::Kind::kText16)
                    text = std::u16string(a.text16());
                else if (a.kind() == FormatArg::Kind::kText8)
                    text = Utf8ToUtf16(a.text8());
                // The precision counts UTF-16 units after the conversion from UTF-8, not bytes.
                if (spec.precision >= 0 && text.size() > static_cast<size_t>(spec.precision))
                    text.resize(spec.precision);
                spec.zero = false;
                PutPadded(sink, spec, u"", text, false);
                break;
            }
            case '%': sink.Put(u'%'); break;
            default:  // unknown conversion: shown as written, no argument taken
                sink.Put(conv);
                break;
        }
    }
    return sink.written();
}

// size counts a terminator as in WSprintfV, so the result has at most size - 1 units.
std::u16string FormatWStringNV(size_t size, std::u16string_view format, std::span<const FormatArg> args) {
    std::u16string out;
    if (size == 0)
        return out;
    FormatWStringTo(out, size - 1, format, args);
    return out;
}

// Returns the units stored after cutting, not the full length: "hello" with size 4 stores "hel"
// and returns 3.
int WSprintfV(char16_t* buffer, size_t size, std::u16string_view format, std::span<const FormatArg> args) {
    if (!buffer || size == 0)
        return 0;
    std::u16string out;
    FormatWStringTo(out, size - 1, format, args);
    // copy writes no terminator; the limit of size - 1 above leaves a place for it.
    out.copy(buffer, out.size());
    buffer[out.size()] = 0;
    return static_cast<int>(out.size());
}

// ---- scanner ----

int WStrScanV(std::u16string_view text, std::u16string_view format, std::span<const ScanTarget> targets) {
    // t and f are the positions in text and format, and next is the target to fill. The scan ends
    // at the first mismatch and returns the count of filled targets, which keep their values.
    // "12,0x1F" with "%d,%x" stores 12 and 31 and returns 2.
    size_t t = 0, f = 0, next = 0;
    int filled = 0;
    while (f < format.size()) {
        char16_t c = format[f];
        // A run of blanks in the format matches any run in the text, even an empty one.
        if (IsBlank(c)) {
            while (f < format.size() && IsBlank(format[f]))
                ++f;
            while (t < text.size() && IsBlank(text[t]))
                ++t;
            continue;
        }
        if (c != '%' || (f + 1 < format.size() && format[f + 1] == '%')) {
            if (c == '%')
                ++f;
            if (t >= text.size() || text[t] != c)
                return filled;
            ++t, ++f;
            continue;
        }
        ++f;
        size_t width = 0;
        while (f < format.size() && format[f] >= '0' && format[f] <= '9')
            width = width * 10 + (format[f++] - '0');
        while (f < format.size() && (format[f] == 'h' || format[f] == 'l'))
            ++f;
        if (f >= format.size() || next >= targets.size())
            return filled;
        char16_t conv = format[f++];
        const ScanTarget& target = targets[next++];
        size_t limit = width ? std::min(text.size(), t + width) : text.size();
        // Takes exactly one unit, a blank included, whatever the width says.
        if (conv == 'c') {
            if (target.kind() != ScanTarget::Kind::kChar || t >= text.size())
                return filled;
            *static_cast<char16_t*>(target.ptr()) = text[t++];
            ++filled;
            continue;
        }
        while (t < text.size() && IsBlank(text[t]))
            ++t;
        // Worked out again because skipped blanks do not count towards the width.
        limit = width ? std::min(text.size(), t + width) : text.size();
        if (conv == 's') {
            if (target.kind() != ScanTarget::Kind::kText)
                return filled;
            size_t start = t;
            while (t < limit && !IsBlank(text[t]))
                ++t;
            // A text field must hold at least one unit; at the end of the text the scan stops.
            if (t == start)
                return filled;
            *static_cast<std::u16string*>(target.ptr()) = std::u16string(text.substr(start, t - start));
            ++filled;
            continue;
        }
        // 'i' leaves the choice of base to the number's own prefix. Any other letter gives -1 and
        // ends the scan.
        int base = (conv == 'x' || conv == 'X')   ? 16
                   : (conv == 'i')                ? 0
                   : (conv == 'd' || conv == 'u') ? 10
                                                  : -1;
        if (base < 0)
            return filled;
        // The copy enforces the width and supplies the terminator that WStrToLong needs: "%2d" on
        // "1234" sees only "12".
        std::u16string field(text.substr(t, limit - t));
        const char16_t* end = nullptr;
        int32_t value = WStrToLong(field.c_str(), &end, base);
        if (end == field.c_str())
            return filled;
        // WStrToLong stops at 0x7FFFFFFF, so the digits are read a second time with a limit of
        // 0xFFFFFFFF. Its end pointer still decides how far the text advances. With 'x',
        // "FFFFFFFF" stores -1 in a signed target.
        if (conv == 'u' || base == 16) {
            // Unsigned conversions keep the whole 32-bit range.
            const char16_t* p = field.c_str();
            bool negative = false;
            // The blanks were skipped before the field was copied, so a sign can only be its first
            // unit.
            if (*p == '+' || *p == '-')
                negative = (*p++ == '-');
            if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
                p += 2;
            uint64_t v = 0;
            for (int d; (d = DigitValue(*p)) < base; ++p)
                v = std::min<uint64_t>(v * base + d, 0xFFFFFFFFull);
            uint32_t u = static_cast<uint32_t>(v);
            // Wraps as in C, so "-1" with 'u' stores 4294967295.
            if (negative)
                u = 0u - u;
            if (target.kind() == ScanTarget::Kind::kUnsigned)
                *static_cast<uint32_t*>(target.ptr()) = u;
            else if (target.kind() == ScanTarget::Kind::kSigned)
                *static_cast<int32_t*>(target.ptr()) = static_cast<int32_t>(u);
            else
                return filled;
        } else {
            if (target.kind() == ScanTarget::Kind::kSigned)
                *static_cast<int32_t*>(target.ptr()) = value;
            else if (target.kind() == ScanTarget::Kind::kUnsigned)
                *static_cast<uint32_t*>(target.ptr()) = static_cast<uint32_t>(value);
            else
                return filled;
        }
        // The distance covers sign, prefix and digits, so the next format item starts right after
        // the number.
        t += static_cast<size_t>(end - field.c_str());
        ++filled;
    }
    return filled;
}
