// Small image builders shared by the drawing tests.
#pragma once
#include <cstdint>
#include <memory>

#include "graphics/argb_image.h"

namespace gtest_util {

inline std::unique_ptr<TArgbImageBase> MakeImage(int32_t w, int32_t h, uint32_t fill, bool alpha) {
    auto img = std::make_unique<TArgbImageBase>();
    img->Create(w, h);
    img->Fill(fill);
    img->SetAlphaChannel(alpha);
    return img;
}

// Each pixel carries its column in blue and its row in green, so a test can tell which source
// pixel landed where.
inline std::unique_ptr<TArgbImageBase> MakeCoordImage(int32_t w, int32_t h) {
    auto img = MakeImage(w, h, 0, false);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            img->Row(y)[x] = 0xFF000000u | (uint32_t(y) << 8) | uint32_t(x);
    return img;
}

}  // namespace gtest_util
