// Variable maps written by hand for the store's tests, straight from the format: int32
// little-endian, strings scrambled byte by byte, no reader code shared.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "script/variable_store.h"

namespace map_bytes {

// The map format written by hand: int32 little-endian, strings scrambled byte by byte.
class MapBytes {
public:
    MapBytes& Raw(std::string_view s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    MapBytes& Header(std::string_view text = "free text") {
        Raw("Q8MM0461").Raw(text);
        bytes.push_back(0x1B);
        return *this;
    }
    MapBytes& I32(int64_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(uint64_t(v) >> (8 * i)));
        return *this;
    }
    MapBytes& Str(const std::u16string& s) {
        const uint32_t n = static_cast<uint32_t>(s.size());
        I32(n);
        for (uint32_t i = 0; i < 2 * n; ++i) {
            const uint8_t b = i % 2 ? s[i / 2] >> 8 : s[i / 2] & 0xFF;
            bytes.push_back(static_cast<uint8_t>(b + i + 2 * n));
        }
        return *this;
    }
    std::vector<uint8_t> bytes;
};

struct Name {
    int32_t area, type, index;
    std::u16string name;
    int32_t second = 0;
};

// Header, the nine (size, count) pairs in area-major order, the name records, then `runs`
// writes all nine run lists (by default nine empty ones).
inline std::vector<uint8_t> BuildMap(const std::array<int64_t, 9>& sizes, const std::vector<Name>& names,
                                     const std::function<void(MapBytes&)>& runs = nullptr) {
    MapBytes m;
    m.Header();
    for (int list = 0; list < 9; ++list) {
        int count = 0;
        for (const Name& n : names)
            count += n.area * 3 + n.type == list;
        m.I32(sizes[list]).I32(count);
    }
    for (int list = 0; list < 9; ++list)
        for (const Name& n : names)
            if (n.area * 3 + n.type == list)
                m.I32(n.index).Str(n.name).I32(n.second);
    if (runs)
        runs(m);
    else
        for (int list = 0; list < 9; ++list)
            m.I32(0);
    return m.bytes;
}

}  // namespace map_bytes
