/*
 * Supplies lookup tables that map destination columns and rows to source ones, for stretched and
 * for tiled drawing, and shrinks images with a box filter. The tables live in two shared buffers,
 * one for columns and one for rows, so a returned pointer holds only until the next request for
 * the same buffer. SmoothScale uses neither: it shrinks horizontally into a temporary image, then
 * vertically into the target, weighting source pixels by how much of each a box covers, in 1/256
 * steps.
 */
#include "graphics/stretch.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <vector>

#include "graphics/argb_image.h"

namespace {

struct IndexTable {
    std::unique_ptr<int32_t[]> entries;
    size_t capacity = 0;

    int32_t* Reserve(int32_t n) {
        const size_t wanted = n > 0 ? static_cast<size_t>(n) : 0;
        // Growing drops the old array, so earlier pointers and contents are lost. Because an equal
        // size also allocates, a request for 0 on a new table still yields a real array.
        if (wanted >= capacity) {
            entries.reset(new int32_t[wanted ? wanted : 1]);
            capacity = wanted;
        }
        return entries.get();
    }
};

// Stretched drawing runs on the main thread only, so the tables need no lock.
IndexTable gColumnTable;
// Kept apart from the column table so that a caller can hold one of each at the same time.
IndexTable gRowTable;

// floor(i * sourceSize / n) by an error accumulator, times `scale`.
void FillFloorSteps(int32_t* out, int32_t n, int32_t sourceSize, int32_t scale) {
    int64_t index = 0;
    int64_t acc = 0;
    for (int32_t i = 0; i < n; ++i) {
        out[i] = static_cast<int32_t>(index * scale);
        acc += sourceSize;
        // Shrinking may advance several source pixels per entry, enlarging often none. For n = 4
        // and sourceSize = 10 the indices are 0, 2, 5 and 7.
        while (acc >= n) {
            acc -= n;
            ++index;
        }
    }
}

using stretch_detail::TExactDivider;

// The largest channel sum of one box: the weights of a box add up to at most span + 256.
uint32_t SumLimit(uint32_t span) { return span < (1u << 23) ? 255 * (span + 256) : 0xFFFFFFFFu; }

// One pass of the box filter along a line of `count` source pixels into `outCount` pixels;
// bounds holds the 1/256-pixel boundaries, divide divides by their spacing.
void BoxLine(const uint32_t* in, ptrdiff_t inStride, uint32_t* out, ptrdiff_t outStride, int32_t outCount,
             const std::vector<uint32_t>& bounds, const TExactDivider& divide) {
    // Shrinking 3 pixels to 2 gives the boundaries 0, 384 and 768: the first box weighs pixels 0
    // and 1 by 256 and 128, the second weighs pixels 1 and 2 by 128 and 256. A box must be at
    // least one source pixel wide, so that its two boundaries never fall inside the same pixel.
    for (int32_t i = 0; i < outCount; ++i) {
        const uint32_t p0 = bounds[i] >> 8, f0 = bounds[i] & 255;
        const uint32_t p1 = bounds[i + 1] >> 8, f1 = bounds[i + 1] & 255;
        // One total a channel, named so that they stay in registers.
        uint32_t b = 0, g = 0, r = 0, a = 0;
        auto add = [&](uint32_t pixel, uint32_t weight) {
            b += (pixel & 0xff) * weight;
            g += ((pixel >> 8) & 0xff) * weight;
            r += ((pixel >> 16) & 0xff) * weight;
            a += (pixel >> 24) * weight;
        };
        add(in[p0 * inStride], 256 - f0);
        for (uint32_t k = p0 + 1; k < p1; ++k)
            add(in[k * inStride], 256);
        // The last boundary lies exactly at the end of the line, where p1 is one past the last
        // pixel; the zero fraction keeps it from being read.
        if (f1 != 0)
            add(in[p1 * inStride], f1);
        out[i * outStride] = (divide(a) & 0xff) << 24 | (divide(r) & 0xff) << 16 | (divide(g) & 0xff) << 8 |
                             (divide(b) & 0xff);
    }
}

// Rounding down makes boxes differ by at most one unit: 5 pixels to 3 gives 0, 426, 853 and 1280.
// The last boundary is exactly sourceSize * 256, which has to fit 32 bits.
std::vector<uint32_t> Boundaries(int32_t sourceSize, int32_t destSize) {
    std::vector<uint32_t> b(static_cast<size_t>(destSize) + 1);
    const uint64_t total = static_cast<uint64_t>(sourceSize) * 256;
    for (int32_t i = 0; i <= destSize; ++i)
        b[i] = static_cast<uint32_t>(i * total / destSize);
    return b;
}

}  // namespace

const int32_t* ColumnIndexTable(int32_t n, int32_t sourceSize) {
    int32_t* t = gColumnTable.Reserve(n);
    FillFloorSteps(t, n, sourceSize, 1);
    return t;
}

const int32_t* RowOffsetTable(int32_t n, int32_t sourceSize, int32_t pitch) {
    int32_t* t = gRowTable.Reserve(n);
    FillFloorSteps(t, n, sourceSize, pitch);
    return t;
}

// A start of 6 in a mask 8 wide gives 6, 7, 0, 1. The start must not be negative, since the
// remainder would be too, and maskWidth must not be 0. It overwrites the table that
// ColumnIndexTable returned.
const int32_t* TiledColumnTable(int32_t start, int32_t n, int32_t maskWidth) {
    int32_t* t = gColumnTable.Reserve(n);
    for (int32_t i = 0; i < n; ++i)
        t[i] = static_cast<int32_t>((int64_t{start} + i) % maskWidth);
    return t;
}

const int32_t* TiledRowOffsetTable(int32_t start, int32_t n, int32_t maskHeight, int32_t maskPitch) {
    int32_t* t = gRowTable.Reserve(n);
    for (int32_t i = 0; i < n; ++i)
        t[i] = static_cast<int32_t>((int64_t{start} + i) % maskHeight) * maskPitch;
    return t;
}

// Counted in entries; a smaller request never lowers it.
size_t ColumnTableCapacity() { return gColumnTable.capacity; }
size_t RowTableCapacity() { return gRowTable.capacity; }

// Writes the averaged pixels, alpha included, straight over the target without blending. Each
// channel is averaged on its own.
void SmoothScale(TArgbImageBase& target, int32_t x, int32_t y, const TArgbImageBase& source,
                 const TRect& sourceRect, int32_t dw, int32_t dh) {
    if (dw <= 0 || dh <= 0 || sourceRect.IsEmpty() || !source.Bits() || !target.Bits())
        return;
    const int32_t sw = sourceRect.Width();
    const int32_t sh = sourceRect.Height();
    // Neither side may grow, because the filter needs boxes of at least one source pixel.
    const bool valid = sourceRect.left >= 0 && sourceRect.top >= 0 && sourceRect.right <= source.Width() &&
                       sourceRect.bottom <= source.Height() && x >= 0 && y >= 0 && x + dw <= target.Width() &&
                       y + dh <= target.Height() && dw <= sw && dh <= sh;
    // A shrink inside both images is the callers' side of the bargain.
    assert(valid);
    // Where assert is compiled out, a bad request draws nothing.
    if (!valid)
        return;

    std::vector<uint32_t> temp(static_cast<size_t>(dw) * sh);
    const std::vector<uint32_t> columns = Boundaries(sw, dw);
    const uint32_t spanX = static_cast<uint32_t>(static_cast<uint64_t>(sw) * 256 / dw);
    const TExactDivider divideX(spanX, SumLimit(spanX));
    for (int32_t row = 0; row < sh; ++row)
        BoxLine(source.Row(sourceRect.top + row) + sourceRect.left, 1, &temp[static_cast<size_t>(row) * dw],
                1, dw, columns, divideX);

    // The vertical pass walks whole rows, summing each weighted row into per-channel totals.
    const std::vector<uint32_t> rows = Boundaries(sh, dh);
    const uint32_t spanY = static_cast<uint32_t>(static_cast<uint64_t>(sh) * 256 / dh);
    const TExactDivider divideY(spanY, SumLimit(spanY));
    // Four totals for each destination column, in the order blue, green, red, alpha.
    std::vector<uint32_t> sums(static_cast<size_t>(dw) * 4);
    for (int32_t j = 0; j < dh; ++j) {
        std::fill(sums.begin(), sums.end(), 0u);
        auto addRow = [&](uint32_t row, uint32_t weight) {
            const uint32_t* in = &temp[static_cast<size_t>(row) * dw];
            uint32_t* sum = sums.data();
            for (int32_t i = 0; i < dw; ++i, sum += 4) {
                const uint32_t pixel = in[i];
                sum[0] += (pixel & 0xff) * weight;
                sum[1] += ((pixel >> 8) & 0xff) * weight;
                sum[2] += ((pixel >> 16) & 0xff) * weight;
                sum[3] += (pixel >> 24) * weight;
            }
        };
        const uint32_t p0 = rows[j] >> 8, f0 = rows[j] & 255;
        const uint32_t p1 = rows[j + 1] >> 8, f1 = rows[j + 1] & 255;
        // The weights follow the same rule as in BoxLine, with rows of the temporary image in
        // place of pixels.
        addRow(p0, 256 - f0);
        for (uint32_t k = p0 + 1; k < p1; ++k)
            addRow(k, 256);
        // For the last output row p1 equals sh, one past the temporary image, and the fraction is
        // 0.
        if (f1 != 0)
            addRow(p1, f1);
        uint32_t* out = target.Row(y + j) + x;
        const uint32_t* sum = sums.data();
        for (int32_t i = 0; i < dw; ++i, sum += 4)
            out[i] = (divideY(sum[3]) & 0xff) << 24 | (divideY(sum[2]) & 0xff) << 16 |
                     (divideY(sum[1]) & 0xff) << 8 | (divideY(sum[0]) & 0xff);
    }
}
