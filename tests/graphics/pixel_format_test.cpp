/*
 * Checks how a surface's bit count and colour masks become a format code, and how the converters
 * chosen by that code write 32-bit pixels into such a surface. The first two tests cover the
 * description: code, shift, scale and loss for each channel. The rest look up converters by code,
 * run them on buffers prefilled with 0xAB, and compare raw bytes, so an untouched byte is as
 * visible as a wrong one.
 */
#include "graphics/pixel_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(PixelFormat, CodesFromBitCountAndMasks) {
    struct Case {
        uint32_t bits, r, g, b, code;
    };
    // Masks decide the code for 16, 24 and 32 bits; the 4-bit row shows them ignored. Code 255
    // stands for a layout that is not recognised, which includes 15 bits even with the usual 555
    // masks.
    const Case cases[] = {
        {2, 0, 0, 0, 0},
        {4, 1, 2, 3, 1},
        {8, 0, 0, 0, 2},
        {16, 0x7C00, 0x3E0, 0x1F, 3},
        {16, 0xF800, 0x7E0, 0x1F, 4},
        {16, 0x1F, 0x7E0, 0xF800, 5},
        {24, 0xFF0000, 0xFF00, 0xFF, 6},
        {24, 0xFF, 0xFF00, 0xFF0000, 7},
        {24, 0xFF00, 0xFF, 0xFF0000, 8},
        {32, 0xFF0000, 0xFF00, 0xFF, 9},
        {32, 0xFF, 0xFF00, 0xFF0000, 10},
        {32, 0x3FF00000, 0xFFC00, 0x3FF, 11},
        {15, 0x7C00, 0x3E0, 0x1F, 255},
        {1, 0, 0, 0, 255},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PixelFormatCode(c.bits, c.r, c.g, c.b), c.code) << c.bits << " " << c.r;
}

TEST(PixelFormat, ShiftScaleAndLoss) {
    const TPixelFormatInfo f565 = DescribePixelFormat(16, 0xF800, 0x07E0, 0x001F);
    EXPECT_EQ(f565.code, 4u);
    EXPECT_EQ(std::vector<uint32_t>(f565.shift, f565.shift + 3), (std::vector<uint32_t>{11, 5, 0}));
    // A channel of n bits loses 8 - n bits and has scale 2 to that power: 5 bits give loss 3 and
    // scale 8, 6 bits give 2 and 4. The arrays run red, green, blue.
    EXPECT_EQ(std::vector<uint32_t>(f565.scale, f565.scale + 3), (std::vector<uint32_t>{8, 4, 8}));
    EXPECT_EQ(std::vector<uint32_t>(f565.loss, f565.loss + 3), (std::vector<uint32_t>{3, 2, 3}));

    const TPixelFormatInfo bgr = DescribePixelFormat(32, 0xFF, 0xFF00, 0xFF0000);
    EXPECT_EQ(std::vector<uint32_t>(bgr.shift, bgr.shift + 3), (std::vector<uint32_t>{0, 8, 16}));
    EXPECT_EQ(std::vector<uint32_t>(bgr.scale, bgr.scale + 3), (std::vector<uint32_t>{1, 1, 1}));
    EXPECT_EQ(std::vector<uint32_t>(bgr.loss, bgr.loss + 3), (std::vector<uint32_t>{0, 0, 0}));

    const TPixelFormatInfo noBlue = DescribePixelFormat(16, 0xF800, 0x07E0, 0);
    EXPECT_EQ(noBlue.loss[2], 8u);
    // A missing channel loses all 8 bits, and its scale is 0 rather than the 256 the power rule
    // would give.
    EXPECT_EQ(noBlue.scale[2], 0u);
}

// Converts one row of pixels and returns the bytes written into a surface prefilled with 0xAB.
std::vector<uint8_t> Convert(TPixelConverter convert, int bytesPerPixel, const std::vector<uint32_t>& row) {
    const int width = static_cast<int>(row.size());
    // Rounds the row up to four bytes: three pixels of 3 bytes are 9 and become 12.
    const int pitch = (width * bytesPerPixel + 3) & ~3;
    // Eight spare bytes after the two rows catch a converter that runs on too far.
    std::vector<uint8_t> surface(static_cast<size_t>(pitch) * 2 + 8, 0xAB);
    // Two rows, the second one a copy, to check that rows advance by the pitches.
    std::vector<uint32_t> source(row);
    source.insert(source.end(), row.begin(), row.end());
    convert(surface.data(), source.data(), width, 2, pitch, width * 4);
    // Compares pixel bytes only; the padding is returned with the first row, so the expected lists
    // end in 0xAB where it must stay untouched.
    EXPECT_EQ(std::memcmp(surface.data(), surface.data() + pitch, static_cast<size_t>(width) * bytesPerPixel),
              0);
    EXPECT_EQ(surface[static_cast<size_t>(pitch) * 2], 0xAB) << "wrote past the last row";
    return std::vector<uint8_t>(surface.begin(), surface.begin() + pitch);
}

TEST(PixelFormat, UploadConvertersPlaceBitsAndHandleAnyWidth) {
    const std::vector<uint32_t> row = {0xFF123456, 0x80FFFFFF, 0x00000000};  // odd width on purpose
    struct Case {
        uint32_t code;
        int bytes;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        // 565 of (18,52,86) is 4522 = 0x11AA; white 0xFFFF; the last pixel stands alone.
        {kFormat565, 2, {0xAA, 0x11, 0xFF, 0xFF, 0x00, 0x00, 0xAB, 0xAB}},
        {kFormat555, 2, {0xCA, 0x08, 0xFF, 0x7F, 0x00, 0x00, 0xAB, 0xAB}},
        {kFormatRgb24, 3, {0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xAB, 0xAB, 0xAB}},
        {kFormatBgr24, 3, {0x12, 0x34, 0x56, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xAB, 0xAB, 0xAB}},
        {kFormatXrgb32, 4, {0x56, 0x34, 0x12, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0, 0, 0, 0}},
        {kFormatXbgr32, 4, {0x12, 0x34, 0x56, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        ASSERT_NE(UploadConverter(c.code), nullptr);
        // The upload ignores alpha: 0x80FFFFFF comes out full white, and the spare byte of 32-bit
        // pixels is written as 0. In 555, (18,52,86) reduces to 2, 6, 10, which is 0x08CA, low
        // byte first.
        EXPECT_EQ(Convert(UploadConverter(c.code), c.bytes, row), c.expected) << "code " << c.code;
    }
    EXPECT_EQ(ToPixel565(0xFF123456), 4522u);
    // These codes have no converter of any of the three kinds, so a caller must test for null
    // before the call.
    for (uint32_t code : {0u, 1u, 2u, 5u, 8u, 11u, 255u}) {
        EXPECT_EQ(UploadConverter(code), nullptr);
        EXPECT_EQ(DrawToSurfaceConverter(code), nullptr);
        EXPECT_EQ(KeyedDrawToSurfaceConverter(code), nullptr);
    }
}

TEST(PixelFormat, DrawToSurfaceKeepsAlphaAndKeyedSkipsKey) {
    const std::vector<uint32_t> row = {0x80FFFFFF, 0xFF00FF00, 0x12345678};
    EXPECT_EQ(Convert(DrawToSurfaceConverter(kFormatXrgb32), 4, row),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x80, 0x00, 0xFF, 0x00, 0xFF, 0x78, 0x56, 0x34, 0x12}));

    // The key compares whole words: the same colour with another alpha is drawn.
    const std::vector<uint32_t> keyed = {0xFF00FF00, 0x0000FF00, 0xFF102030};
    std::vector<uint8_t> surface(9, 0xAB);
    // The last argument is the key. The first pixel equals it and keeps its 0xAB bytes; the second
    // differs in alpha alone and is written.
    KeyedDrawToSurfaceConverter(kFormatRgb24)(surface.data(), keyed.data(), 3, 1, 12, 12, 0xFF00FF00);
    EXPECT_EQ(surface, (std::vector<uint8_t>{0xAB, 0xAB, 0xAB, 0x00, 0xFF, 0x00, 0x30, 0x20, 0x10}));
    std::vector<uint8_t> surface16(6, 0xAB);
    KeyedDrawToSurfaceConverter(kFormat565)(surface16.data(), keyed.data(), 3, 1, 8, 12, 0xFF00FF00);
    // Pure green is 63 << 5 = 0x07E0, and (16,32,48) becomes 2, 8, 6, which is 0x1106.
    EXPECT_EQ(surface16, (std::vector<uint8_t>{0xAB, 0xAB, 0xE0, 0x07, 0x06, 0x11}));
}

}  // namespace
