// Options that say which pixels of a decoded picture become transparent when it is built
// into an ARGB image: a key colour, a key palette index or a corner pixel.
#pragma once
#include <cstdint>

class TImageLoadOptions {
public:
    // Key by colour value (`colour`, 0x00BBGGRR; the whole word for 32-bit pictures).
    static constexpr uint16_t kKeyByColour = 0x01;
    // Key by palette index (`index`).
    static constexpr uint16_t kKeyByIndex = 0x02;
    // Any of these bits keys by a corner pixel; 0x10 picks the first column, 0x20 the first row.
    static constexpr uint16_t kKeyByCorner = 0xF0;
    static constexpr uint16_t kCornerFirstColumn = 0x10;
    static constexpr uint16_t kCornerFirstRow = 0x20;

    virtual ~TImageLoadOptions() = default;

    uint16_t flags = 0;
    uint32_t colour = 0;
    int32_t index = -1;
};
