// The vector twins of the row loops and upload converters against the plain loops, byte for byte.
#include "graphics/pixel_rows.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "graphics/argb_image.h"
#include "graphics/pixel_format.h"

namespace {

using namespace pixel_rows_detail;

// Keeps the vector flag on for the test and restores it after.
class VectorLoops : public ::testing::Test {
protected:
    void SetUp() override {
        if (EnableMmx(1) == 0) GTEST_SKIP() << "no vector loops on this processor";
    }
};

// Random words with the alphas that take the special paths well represented.
std::vector<uint32_t> Pixels(std::mt19937& rng, int count) {
    std::vector<uint32_t> out(count);
    for (auto& p : out) {
        p = rng();
        switch (rng() % 4) {
            case 0: p &= 0x00FFFFFF; break;
            case 1: p |= 0xFF000000; break;
            default: break;
        }
        if (rng() % 16 == 0) p &= 0xFF000000;  // black
    }
    return out;
}

TEST_F(VectorLoops, AlphaCopyIsExhaustivelyExact) {
    // Every (destination, source, alpha) triple: grey rows so each channel sees each value.
    std::vector<uint32_t> src(256), twin(256), plain(256);
    for (uint32_t a = 0; a < 256; ++a) {
        for (uint32_t s = 0; s < 256; ++s) src[s] = a << 24 | s * 0x010101u;
        for (uint32_t d = 0; d < 256; ++d) {
            std::fill(twin.begin(), twin.end(), 0xFF000000u | d * 0x010101u);
            plain = twin;
            AlphaCopyOpaqueRow(twin.data(), src.data(), 256);
            AlphaCopyOpaqueRowPlain(plain.data(), src.data(), 256);
            ASSERT_EQ(twin, plain) << "alpha " << a << " destination " << d;
        }
    }
}

TEST_F(VectorLoops, RowsMatchThePlainLoops) {
    std::mt19937 rng(99);
    for (int round = 0; round < 200; ++round) {
        const int count = static_cast<int>(rng() % 41);  // tails of every length
        const std::vector<uint32_t> src = Pixels(rng, count);
        const std::vector<uint32_t> start = Pixels(rng, count);
        const uint32_t opacity = round % 3 == 0 ? 255 : rng() % 256;
        const uint32_t colour = (rng() % 254 + 1) << 24 | (rng() & 0xFFFFFF);

        std::vector<uint32_t> a = start, b = start;
        AlphaCopyOpaqueRow(a.data(), src.data(), count);
        AlphaCopyOpaqueRowPlain(b.data(), src.data(), count);
        ASSERT_EQ(a, b) << "alpha copy, round " << round;

        a = b = start;
        AddOpaqueRow(a.data(), src.data(), count, opacity);
        AddOpaqueRowPlain(b.data(), src.data(), count, opacity);
        ASSERT_EQ(a, b) << "add at " << opacity << ", round " << round;

        a = b = start;
        BlendColourRow(a.data(), count, colour);
        BlendColourRowPlain(b.data(), count, colour);
        ASSERT_EQ(a, b) << "blend colour, round " << round;
    }
}

TEST_F(VectorLoops, UploadTwinsMatchThePlainRule) {
    std::mt19937 rng(5);
    for (int width : {1, 3, 4, 7, 8, 9, 17, 640}) {
        const std::vector<uint32_t> src = Pixels(rng, width * 2);
        std::vector<uint16_t> out16(width * 2 + 2, 0xABCD);
        UploadConverter(kFormat565)(out16.data(), src.data(), width, 2, (width + 1) * 2, width * 4);
        std::vector<uint32_t> out32(width * 2, 0xABCDEF01);
        UploadConverter(kFormatXrgb32)(out32.data(), src.data(), width, 2, width * 4, width * 4);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < width; ++x) {
                ASSERT_EQ(out16[y * (width + 1) + x], ToPixel565(src[y * width + x])) << width << " " << x;
                ASSERT_EQ(out32[y * width + x], src[y * width + x] & 0xFFFFFF) << width << " " << x;
            }
        EXPECT_EQ(out16[width], 0xABCD) << "row padding untouched";
    }
}

}  // namespace
