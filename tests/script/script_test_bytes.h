// Hand-made byte strings for the script machine's file and record tests, written from the
// formats themselves rather than by the code under test.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/buffer_stream.h"

namespace script_test {

using Bytes = std::vector<uint8_t>;

class ByteBuilder {
public:
    ByteBuilder& Raw(std::string_view text) {
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return *this;
    }
    ByteBuilder& U8(uint8_t value) {
        bytes_.push_back(value);
        return *this;
    }
    ByteBuilder& I32(int32_t value) {
        const auto v = static_cast<uint32_t>(value);
        for (int i = 0; i < 4; ++i)
            bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    // The scrambled string: count n, then byte i of the UTF-16LE text as b + i + 2n.
    ByteBuilder& WStr(std::u16string_view text) {
        const auto n = static_cast<int32_t>(text.size());
        I32(n);
        for (int32_t i = 0; i < 2 * n; ++i) {
            const char16_t unit = text[static_cast<size_t>(i / 2)];
            const auto b = static_cast<uint8_t>(i % 2 ? unit >> 8 : unit & 0xFF);
            bytes_.push_back(static_cast<uint8_t>(b + i + 2 * n));
        }
        return *this;
    }
    ByteBuilder& Append(const Bytes& more) {
        bytes_.insert(bytes_.end(), more.begin(), more.end());
        return *this;
    }
    Bytes Build() const { return bytes_; }

private:
    Bytes bytes_;
};

// "53 00 01" -> the bytes; spaces are ignored.
inline Bytes FromHex(std::string_view hex) {
    Bytes out;
    int high = -1;
    for (char c : hex) {
        int v = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (v < 0)
            continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    return out;
}

inline Bytes StreamBytes(TBufferStream& stream) {
    const uint8_t* data = stream.GetData();
    return data ? Bytes(data, data + stream.Size()) : Bytes();
}

}  // namespace script_test
