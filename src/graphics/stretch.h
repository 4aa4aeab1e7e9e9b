// Stretching: the 16.16 stepping of nearest-neighbour stretched draws, the shared index tables
// of the table-driven loops (and of mask tiling), and the box-filter smooth shrink.
#pragma once
#include <cstddef>
#include <cstdint>

#include "graphics/rect.h"

class TArgbImageBase;

// (source size * 65536) / destination size, truncated.
constexpr int32_t StretchStep(int32_t sourceSize, int32_t destSize) {
    return static_cast<int32_t>((static_cast<int64_t>(sourceSize) * 65536) / destSize);
}

// Nearest-neighbour walk of the plain loops: destination pixel (i, j) reads source pixel
// (floor(i * stepX / 65536), floor(j * stepY / 65536)), both kept with additions only.
// fn(uint32_t& destination, uint32_t source) applies the draw's pixel rule. Pitches in bytes.
template <class PixelFn>
void StretchPixels(uint32_t* dst, uint32_t dstPitch, const uint32_t* src, uint32_t srcPitch, int32_t sw,
                   int32_t sh, int32_t dw, int32_t dh, PixelFn fn) {
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return;
    const uint32_t stepX = static_cast<uint32_t>(StretchStep(sw, dw));
    const uint32_t stepY = static_cast<uint32_t>(StretchStep(sh, dh));
    auto* dstRow = reinterpret_cast<uint8_t*>(dst);
    const auto* srcRow = reinterpret_cast<const uint8_t*>(src);
    uint64_t accY = 0;
    for (int32_t j = 0; j < dh; ++j, dstRow += dstPitch) {
        const uint32_t* in = reinterpret_cast<const uint32_t*>(srcRow + (accY >> 16) * srcPitch);
        uint32_t* out = reinterpret_cast<uint32_t*>(dstRow);
        uint64_t accX = 0;
        for (int32_t i = 0; i < dw; ++i, accX += stepX)
            fn(out[i], in[accX >> 16]);
        accY += stepY;
    }
}

// Process-wide tables, kept between calls. A table is reallocated when n is not smaller than its
// capacity; the column and tiled-column tables share one array, the two row tables the other.
// Entry i: floor(i * sourceSize / n).
const int32_t* ColumnIndexTable(int32_t n, int32_t sourceSize);
// Entry i: floor(i * sourceSize / n) * pitch.
const int32_t* RowOffsetTable(int32_t n, int32_t sourceSize, int32_t pitch);
// Entry i: (start + i) mod maskWidth.
const int32_t* TiledColumnTable(int32_t start, int32_t n, int32_t maskWidth);
// Entry i: ((start + i) mod maskHeight) * maskPitch.
const int32_t* TiledRowOffsetTable(int32_t start, int32_t n, int32_t maskHeight, int32_t maskPitch);
size_t ColumnTableCapacity();
size_t RowTableCapacity();

namespace stretch_detail {
// floor(x / d) for every x <= limit by one multiply and a shift, the way the smooth shrink
// divides its channel sums. With x below 2^n and k = n + ceil(log2 d), m = ceil(2^k / d) is
// exact because m * d - 2^k < d <= 2^(k - n); x * m stays below 2^(2n + 2), so beyond
// n = 31 the divider keeps the hardware division.
class TExactDivider {
public:
    TExactDivider(uint32_t d, uint32_t limit) : d_(d) {
        const uint32_t n = BitWidth(limit);
        const uint32_t l = d > 1 ? BitWidth(d - 1) : 0;
        if (n > 31 || d == 0)
            return;
        shift_ = n + l;
        multiplier_ = ((uint64_t{1} << shift_) + d - 1) / d;
    }
    uint32_t operator()(uint32_t x) const {
        return multiplier_ != 0 ? static_cast<uint32_t>(x * multiplier_ >> shift_) : x / d_;
    }

private:
    static uint32_t BitWidth(uint32_t v) {
        uint32_t n = 0;
        for (; v != 0; v >>= 1)
            ++n;
        return n;
    }
    uint32_t d_;
    uint32_t shift_ = 0;
    uint64_t multiplier_ = 0;
};
}  // namespace stretch_detail

// Box-filter shrink of the source rectangle into (x, y, dw, dh) of the target, all four channels
// averaged and written without blending. Defined for dw <= source width and dh <= source height;
// the caller keeps the target rectangle inside the target.
void SmoothScale(TArgbImageBase& target, int32_t x, int32_t y, const TArgbImageBase& source,
                 const TRect& sourceRect, int32_t dw, int32_t dh);
