// The check a benchmark makes once before timing an outside reference: both sides must give the
// same pixels, so the ratio compares the same work.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "graphics/argb_image.h"

// The largest difference of one channel (alpha included) between two pictures of one size; 256
// when the sizes differ.
inline int MaxChannelDifference(const TArgbImageBase& a, const TArgbImageBase& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return 256;
    int worst = 0;
    for (int32_t y = 0; y < a.Height(); ++y)
        for (int32_t x = 0; x < a.Width(); ++x)
            for (int shift = 0; shift < 32; shift += 8)
                worst = std::max(
                    worst, std::abs(int((a.Row(y)[x] >> shift) & 0xFF) - int((b.Row(y)[x] >> shift) & 0xFF)));
    return worst;
}
