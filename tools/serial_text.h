// How the save and serialiser drivers print what they read, so that a value prints the same
// through `ksb-serial decode` and `ksb-save trace`.
#pragma once
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "core/wide_string.h"

// Lower-case hex bytes separated by single spaces.
inline std::string HexBytes(std::span<const uint8_t> bytes) {
    std::string out;
    char b[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(b, sizeof b, i ? " %02x" : "%02x", bytes[i]);
        out += b;
    }
    return out;
}

// UTF-8 in double quotes; quotes and backslashes escaped, control units and lone surrogates
// as \uXXXX (lower case).
inline std::string QuotedText(std::u16string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const bool high = c >= 0xD800 && c <= 0xDBFF;
        const bool low = c >= 0xDC00 && c <= 0xDFFF;
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            out += Utf16ToUtf8(text.substr(i, 2));
            ++i;
        } else if (c < 0x20 || high || low) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        } else if (c == u'"' || c == u'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else {
            out += Utf16ToUtf8(text.substr(i, 1));
        }
    }
    return out + "\"";
}
