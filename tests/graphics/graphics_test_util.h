// Small builders shared by the graphics tests: images and UTF-16 text streams.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/buffer_stream.h"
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

// A UTF-16LE stream of the text (no byte-order mark: the caller has read it already).
struct TextStream {
    explicit TextStream(const std::u16string& text) {
        for (char16_t c : text) {
            bytes.push_back(static_cast<uint8_t>(c & 0xFF));
            bytes.push_back(static_cast<uint8_t>(c >> 8));
        }
        stream = std::make_unique<TBufferStream>(bytes.data(), static_cast<uint32_t>(bytes.size()),
                                                 kEncodingUtf16);
    }
    std::vector<uint8_t> bytes;
    std::unique_ptr<TBufferStream> stream;
};

}  // namespace gtest_util
