/*
 * Turns source text into tokens, and values into file bytes or back into source text. Tokenize
 * cuts the text into numbered lines and hands quoted strings to ReadString, which fills a UTF-16
 * form and a byte form side by side, since the file kinds need different ones. The Parse functions
 * then check single tokens, and faults surface as SourceError with the line number the caller
 * passes along. In the other direction the Quote functions must emit only escapes that ReadString
 * understands, so a change to the escapes on one side needs the matching change on the other.
 */
#include "support/q8_text.h"

#include <cstdio>

namespace q8_writer {

namespace {

// Tokenize splits at '\n' only, so counting '\r' as space is what makes CRLF sources work.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes one UTF-8 character at text[pos]; returns its length, 0 when malformed.
size_t DecodeUtf8(std::string_view text, size_t pos, uint32_t* cp) {
    // Reads through uint8_t because char may be signed, which would upset the comparisons and
    // shifts below. The caller must pass a pos inside the text.
    const auto b = [&](size_t i) { return static_cast<uint8_t>(text[pos + i]); };
    const uint8_t lead = b(0);
    size_t len = 0;
    uint32_t value = 0;
    // The smallest value that needs this length; it rejects overlong forms such as C0 80, which
    // decodes to 0 where two bytes must give at least 0x80.
    uint32_t least = 0;
    if (lead < 0x80) {
        *cp = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        len = 2, value = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        len = 3, value = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        len = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (pos + len > text.size())
        return 0;
    for (size_t i = 1; i < len; ++i) {
        if ((b(i) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (b(i) & 0x3F);
    }
    // Surrogate values are refused here although PutUtf8 can write them, so their three-byte forms
    // count as malformed and QuoteBytes shows them as \x escapes.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *cp = value;
    return len;
}

// Any value up to 0x10FFFF, surrogates included (as three bytes).
void PutUtf8(Bytes& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<uint8_t>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<uint8_t>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<uint8_t>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<uint8_t>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
    }
}

// Values from 0x10000 up become a surrogate pair: 0x1F600 leaves 0xF600, whose upper ten bits give
// D83D and lower ten DE00.
void PutUtf16(std::u16string& out, uint32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// Reads a quoted string starting after its opening quote; returns the position after the closing one.
size_t ReadString(std::string_view text, size_t pos, int line, Token& token) {
    token.quoted = true;
    uint32_t pendingHigh = 0;  // a \u high surrogate waiting for its low half (byte form)
    const auto flushHigh = [&] {
        if (pendingHigh != 0)
            PutUtf8(token.bytes, pendingHigh);
        pendingHigh = 0;
    };
    while (true) {
        if (pos >= text.size())
            throw SourceError(line, "string without its closing quote");
        const char c = text[pos];
        if (c == '"') {
            // A high surrogate at the very end of the string would otherwise be missing from the
            // byte form.
            flushHigh();
            return pos + 1;
        }
        if (c != '\\') {
            uint32_t cp = 0;
            const size_t len = DecodeUtf8(text, pos, &cp);
            if (len == 0)
                throw SourceError(line, "malformed UTF-8 in a string");
            flushHigh();
            PutUtf16(token.wide, cp);
            token.bytes.insert(token.bytes.end(), text.begin() + pos, text.begin() + pos + len);
            pos += len;
            continue;
        }
        if (pos + 1 >= text.size())
            throw SourceError(line, "string without its closing quote");
        const char e = text[pos + 1];
        pos += 2;
        if (e == 'u' || e == 'x') {
            // Exactly this many digits are taken, so a hex letter right after a complete escape is
            // ordinary text: \x41B is the byte 41 and then B.
            const size_t digits = e == 'u' ? 4 : 2;
            uint32_t value = 0;
            for (size_t i = 0; i < digits; ++i) {
                const int d = pos + i < text.size() ? HexDigit(text[pos + i]) : -1;
                if (d < 0)
                    throw SourceError(line, std::string("\\") + e + " needs " + std::to_string(digits) +
                                                " hex digits");
                value = value * 16 + static_cast<uint32_t>(d);
            }
            pos += digits;
            token.wide.push_back(static_cast<char16_t>(value));
            if (e == 'x') {
                flushHigh();
                token.bytes.push_back(static_cast<uint8_t>(value));
            } else if (value >= 0xDC00 && value <= 0xDFFF && pendingHigh != 0) {
                // Joins the halves: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
                PutUtf8(token.bytes, 0x10000 + ((pendingHigh - 0xD800) << 10) + (value - 0xDC00));
                pendingHigh = 0;
            } else {
                // Also covers a second high surrogate in a row: the first is written alone before
                // the new one starts waiting.
                flushHigh();
                if (value >= 0xD800 && value <= 0xDBFF)
                    pendingHigh = value;
                else
                    PutUtf8(token.bytes, value);
            }
            continue;
        }
        char plain = 0;
        switch (e) {
            case '"': plain = '"'; break;
            case '\\': plain = '\\'; break;
            case 'n': plain = '\n'; break;
            case 't': plain = '\t'; break;
            default: throw SourceError(line, std::string("unknown escape \\") + e);
        }
        flushHigh();
        token.wide.push_back(static_cast<char16_t>(plain));
        token.bytes.push_back(static_cast<uint8_t>(plain));
    }
}

std::string Hex4(uint32_t unit) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04X", unit & 0xFFFF);
    return buf;
}

// Escapes for the characters a quoted string cannot hold as they are.
bool PutEscape(std::string& out, uint32_t cp) {
    switch (cp) {
        case '"': out += "\\\""; return true;
        case '\\': out += "\\\\"; return true;
        case '\n': out += "\\n"; return true;
        case '\t': out += "\\t"; return true;
        default: break;
    }
    if (cp < 0x20 || cp == 0x7F) {
        out += Hex4(cp);
        return true;
    }
    return false;
}

}  // namespace

// what() carries the line prefix, while reason() keeps the bare message.
SourceError::SourceError(int line, const std::string& message)
    : std::runtime_error("line " + std::to_string(line) + ": " + message), line_(line), reason_(message) {}

std::vector<SourceLine> Tokenize(std::string_view source) {
    // A leading UTF-8 byte order mark would otherwise become part of the first word.
    if (source.substr(0, 3) == "\xEF\xBB\xBF")
        source.remove_prefix(3);
    std::vector<SourceLine> lines;
    int number = 0;
    size_t start = 0;
    // The start may equal the size, which covers an empty source and the empty line after a final
    // newline; the step to end + 1 then passes the size and ends the loop.
    while (start <= source.size()) {
        size_t end = source.find('\n', start);
        if (end == std::string_view::npos)
            end = source.size();
        const std::string_view text = source.substr(start, end - start);
        // Counted for blank and comment lines too, so that reported numbers match the source text.
        ++number;
        SourceLine line;
        line.number = number;
        size_t pos = 0;
        while (pos < text.size()) {
            if (IsSpace(text[pos])) {
                ++pos;
                continue;
            }
            // A semicolon starts a comment up to the end of the line. One inside a quoted string
            // never gets here, because ReadString has already consumed it.
            if (text[pos] == ';')
                break;
            Token token;
            if (text[pos] == '"') {
                pos = ReadString(text, pos + 1, number, token);
                if (pos < text.size() && text[pos] == ':') {
                    token.colon = true;
                    ++pos;
                }
            } else {
                const size_t begin = pos;
                while (pos < text.size() && !IsSpace(text[pos]) && text[pos] != ';' && text[pos] != '"')
                    ++pos;
                token.word = std::string(text.substr(begin, pos - begin));
                // Strips one colon only, and leaves a lone ":" as a word so that no token ends up
                // with an empty name.
                if (token.word.size() > 1 && token.word.back() == ':') {
                    token.word.pop_back();
                    token.colon = true;
                }
            }
            // Refuses tokens that touch, such as abc"x" or "a"b; only a space, a comment or the
            // line end may follow.
            if (pos < text.size() && !IsSpace(text[pos]) && text[pos] != ';')
                throw SourceError(number, "tokens must be separated by spaces");
            line.tokens.push_back(std::move(token));
        }
        if (!line.tokens.empty())
            lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// Judges by the first characters alone, so 12ab and -x pass and ParseInteger then reports them as
// bad numbers. A lone "-" does not pass.
bool LooksLikeInteger(const Token& token) {
    if (token.quoted || token.colon || token.word.empty())
        return false;
    const char c = token.word[0];
    return (c >= '0' && c <= '9') || (c == '-' && token.word.size() > 1);
}

int64_t ParseInteger(const Token& token, int64_t min, int64_t max, int line, const char* what) {
    const std::string& w = token.word;
    bool ok = !token.quoted && !token.colon && !w.empty();
    size_t pos = 0;
    const bool negative = ok && w[0] == '-';
    if (negative)
        ++pos;
    int base = 10;
    // Needs at least one character after the prefix; a bare "0x" stays decimal and fails at the x.
    if (w.size() > pos + 2 && w[pos] == '0' && (w[pos + 1] == 'x' || w[pos + 1] == 'X')) {
        base = 16;
        pos += 2;
    }
    ok = ok && pos < w.size();
    int64_t value = 0;
    for (; ok && pos < w.size(); ++pos) {
        const int d = HexDigit(w[pos]);
        // The cap is tested before multiplying, so value stays below 2^45 and cannot overflow
        // however long the word is. Digits past it make the number "not an integer" instead of out
        // of range.
        if (d < 0 || d >= base || value > (int64_t{1} << 40))
            ok = false;
        else
            value = value * base + d;
    }
    // The sign is applied after the digits, so it works for both bases: -0x10 is -16.
    if (negative)
        value = -value;
    if (!ok)
        throw SourceError(line, std::string(what) + ": not an integer: " + (token.quoted ? "a string" : w));
    if (value < min || value > max)
        throw SourceError(line, std::string(what) + " out of range: " + w);
    return value;
}

int ParseArea(const Token& token, int line) {
    return static_cast<int>(ParseInteger(token, 0, 2, line, "area"));
}

// Type names are tried before numbers. A quoted "int" matches neither way and gets the error, and
// a number such as 3 gets the range error from ParseInteger.
int ParseType(const Token& token, int line) {
    if (!token.quoted) {
        for (int t = 0; t < 3; ++t) {
            if (token.word == TypeName(t))
                return t;
        }
    }
    if (LooksLikeInteger(token))
        return static_cast<int>(ParseInteger(token, 0, 2, line, "type"));
    throw SourceError(line, "type must be int, bool or str");
}

// The same table serves reading in ParseType and printing; an index outside 0..2 gives "?" instead
// of reading past it.
const char* TypeName(int type) {
    static const char* const kNames[] = {"int", "bool", "str"};
    return type >= 0 && type < 3 ? kNames[type] : "?";
}

// Compares ASCII ranges directly, so the locale has no influence and accented letters are refused.
// Digits are accepted from the second character on.
bool IsIdentifier(std::string_view text) {
    if (text.empty())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (!letter && !(i > 0 && c >= '0' && c <= '9'))
            return false;
    }
    return true;
}

void PutInt32(Bytes& out, int64_t value) {
    // Conversion to unsigned wraps modulo 2^32, so -1 and 0xFFFFFFFF both give FF FF FF FF; 258
    // gives 02 01 00 00.
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutScrambled(Bytes& out, std::u16string_view text) {
    const uint32_t n = static_cast<uint32_t>(text.size());
    PutInt32(out, n);
    // Counts bytes over the whole string, not within a unit, and each unit goes low byte first.
    // For "A", n is 1 and the bytes 41 00 become 43 (41 + 0 + 2) and 03 (0 + 1 + 2) after the
    // count. An empty string is just the count 0.
    uint32_t i = 0;
    for (char16_t unit : text) {
        for (int half = 0; half < 2; ++half, ++i) {
            const uint32_t b = half == 0 ? (unit & 0xFF) : (unit >> 8);
            out.push_back(static_cast<uint8_t>(b + i + 2 * n));
        }
    }
}

std::string Utf16ToUtf8(std::u16string_view text) {
    Bytes out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            // Skips the low half just used, which would otherwise be seen again as a lone
            // surrogate.
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        PutUtf8(out, cp);
    }
    return std::string(out.begin(), out.end());
}

// Widens each char by itself without decoding, so the input must be plain ASCII; Utf8ToUtf16
// handles the rest.
std::u16string AsciiToUtf16(std::string_view text) { return std::u16string(text.begin(), text.end()); }

// Empties the output first; on failure it holds the characters decoded before the bad byte, so the
// result must be checked before it is used.
bool Utf8ToUtf16(std::string_view text, std::u16string* out) {
    out->clear();
    size_t pos = 0;
    while (pos < text.size()) {
        uint32_t cp = 0;
        const size_t len = DecodeUtf8(text, pos, &cp);
        if (len == 0)
            return false;
        PutUtf16(*out, cp);
        pos += len;
    }
    return true;
}

std::string QuoteWide(std::u16string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const uint32_t unit = text[i];
        if (PutEscape(out, unit))
            continue;
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            if (unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                out += Utf16ToUtf8(text.substr(i, 2));
                ++i;
            } else {
                out += Hex4(unit);
            }
            continue;
        }
        out += Utf16ToUtf8(text.substr(i, 1));
    }
    return out + "\"";
}

std::string QuoteBytes(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string out = "\"";
    size_t pos = 0;
    while (pos < size) {
        uint32_t cp = 0;
        const size_t len = DecodeUtf8(text, pos, &cp);
        // Only one byte is escaped before decoding is tried again, so valid text after a stray
        // byte stays readable: C3 28 becomes \xC3 followed by a plain parenthesis.
        if (len == 0) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", data[pos]);
            out += buf;
            ++pos;
            continue;
        }
        // Well-formed characters are copied as their original bytes, which ReadString puts back
        // unchanged.
        if (!PutEscape(out, cp))
            out += text.substr(pos, len);
        pos += len;
    }
    return out + "\"";
}

}  // namespace q8_writer
