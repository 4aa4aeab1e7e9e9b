// Shared pieces of the test-only writers of compiled code and variable maps: the line tokenizer of
// their source texts, numbers and strings, and the byte forms both file kinds use (little-endian
// int32 and the position-scrambled wide string).
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace q8_writer {

using Bytes = std::vector<uint8_t>;

// A fault in a source text, at its 1-based line.
class SourceError : public std::runtime_error {
public:
    SourceError(int line, const std::string& message);
    int line() const { return line_; }
    const std::string& reason() const { return reason_; }

private:
    int line_;
    std::string reason_;
};

struct Token {
    bool quoted = false;  // a string in double quotes
    std::string word;     // a bare word as written (without a trailing ':')
    std::u16string wide;  // a string as UTF-16 units
    Bytes bytes;          // a string as UTF-8 bytes (\xHH gives a raw byte)
    bool colon = false;   // ':' right after it: a label definition
};

struct SourceLine {
    int number = 0;
    std::vector<Token> tokens;
};

// Splits a source into lines of tokens; lines with no tokens are left out.
std::vector<SourceLine> Tokenize(std::string_view source);

// A decimal or 0x-hex integer, optionally negative, within [min, max].
int64_t ParseInteger(const Token& token, int64_t min, int64_t max, int line, const char* what);
bool LooksLikeInteger(const Token& token);
// Area 0..2 and type int|bool|str (or 0..2).
int ParseArea(const Token& token, int line);
int ParseType(const Token& token, int line);
const char* TypeName(int type);
// [A-Za-z_][A-Za-z0-9_]*
bool IsIdentifier(std::string_view text);

void PutInt32(Bytes& out, int64_t value);  // the low 32 bits, little-endian
// int32 count n of UTF-16 units, then 2n bytes, byte i stored as (b + i + 2n) mod 256.
void PutScrambled(Bytes& out, std::u16string_view text);

std::string Utf16ToUtf8(std::u16string_view text);  // lone surrogates become U+FFFD
std::u16string AsciiToUtf16(std::string_view text);
// False when text is not well-formed UTF-8.
bool Utf8ToUtf16(std::string_view text, std::u16string* out);

// Quoted source forms that read back to exactly the given units or bytes.
std::string QuoteWide(std::u16string_view text);
std::string QuoteBytes(const uint8_t* data, size_t size);

}  // namespace q8_writer
