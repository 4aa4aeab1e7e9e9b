// The vector twins of the row loops and upload converters against the plain loops, byte for byte.
#include "graphics/pixel_rows.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <vector>

#include "graphics/argb_image.h"
#include "graphics/pixel_format.h"
#include "graphics/pixel_ops.h"

namespace {

using namespace pixel_rows_detail;

TEST(Div255Lane, IsTheInPlaceDivisionForEveryChannelTerm) {
    using namespace pixel_ops_detail;
    for (uint32_t v = 0; v <= 65025; ++v) {
        ASSERT_EQ(Div255Lane(v, true), Div255InPlace(v, 16, kRedMask) >> 16) << v;
        ASSERT_EQ(Div255Lane(v, false), Div255InPlace(v, 8, kGreenMask) >> 8) << v;
        ASSERT_EQ(Div255Lane(v, false), Div255InPlace(v, 0, kBlueMask)) << v;
        // The twins' lanes: the unsigned high half of a 16-bit product, v + 1 still in 16 bits.
        ASSERT_LT(v + 1, 0x10000u);
    }
    EXPECT_EQ(Div255Lane(255, true), 1u);
    EXPECT_EQ(Div255Lane(510, true), 1u);
    EXPECT_EQ(Div255Lane(510, false), 2u);
}

struct TTwins {
    const char* name;
    bool (*alphaCopy)(uint32_t*, const uint32_t*, int32_t);
    bool (*add)(uint32_t*, const uint32_t*, int32_t, uint32_t);
    bool (*blendColour)(uint32_t*, int32_t, uint32_t);
    bool (*alphaCopyArgb)(uint32_t*, const uint32_t*, int32_t, uint32_t);
    bool (*blendArgb)(uint32_t*, const uint32_t*, int32_t, uint32_t);
};

void PrintTo(const TTwins& twins, std::ostream* out) { *out << twins.name; }

const TTwins kTwins[] = {
    {"Sse2", AlphaCopyOpaqueRowSse2, AddOpaqueRowSse2, BlendColourRowSse2, AlphaCopyArgbRowSse2,
     BlendArgbRowSse2},
    {"Avx2", AlphaCopyOpaqueRowAvx2, AddOpaqueRowAvx2, BlendColourRowAvx2, AlphaCopyArgbRowAvx2,
     BlendArgbRowAvx2},
};

// One set of twins against the plain loops; skipped where the build or processor lacks it.
class VectorTwins : public ::testing::TestWithParam<TTwins> {
protected:
    void SetUp() override {
        if (!GetParam().alphaCopy(nullptr, nullptr, 0))
            GTEST_SKIP() << GetParam().name << " not available here";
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
        if (rng() % 16 == 0)
            p &= 0xFF000000;  // black
    }
    return out;
}

TEST_P(VectorTwins, AlphaCopyIsExhaustivelyExact) {
    // Every (destination, source, alpha) triple: grey rows so each channel sees each value.
    std::vector<uint32_t> src(256), twin(256), plain(256);
    for (uint32_t a = 0; a < 256; ++a) {
        for (uint32_t s = 0; s < 256; ++s)
            src[s] = a << 24 | s * 0x010101u;
        for (uint32_t d = 0; d < 256; ++d) {
            std::fill(twin.begin(), twin.end(), 0xFF000000u | d * 0x010101u);
            plain = twin;
            ASSERT_TRUE(GetParam().alphaCopy(twin.data(), src.data(), 256));
            AlphaCopyOpaqueRowPlain(plain.data(), src.data(), 256);
            ASSERT_EQ(twin, plain) << "alpha " << a << " destination " << d;
        }
    }
}

TEST_P(VectorTwins, AlphaCopyOntoAlphaIsExactForEveryAlphaPair) {
    // Every (source alpha, destination alpha) pair at full opacity and at a fade, each source
    // channel value against destination channels that step through theirs; red, green and
    // blue differ so that each channel's own rounding shows.
    std::vector<uint32_t> src(256), twin(256), plain(256);
    for (uint32_t opacity : {255u, 130u}) {
        for (uint32_t a = 0; a < 256; ++a) {
            for (uint32_t s = 0; s < 256; ++s)
                src[s] = a << 24 | s << 16 | (255 - s) << 8 | (s * 7 & 0xFF);
            for (uint32_t dA = 0; dA < 256; ++dA) {
                for (uint32_t k = 0; k < 256; ++k) {
                    const uint32_t d = (k * 37 + dA) & 0xFF;
                    twin[k] = dA << 24 | d << 16 | d << 8 | (255 - d);
                }
                plain = twin;
                ASSERT_TRUE(GetParam().alphaCopyArgb(twin.data(), src.data(), 256, opacity));
                AlphaCopyArgbRowPlain(plain.data(), src.data(), 256, opacity);
                ASSERT_EQ(twin, plain) << "opacity " << opacity << " alpha " << a << " under " << dA;
                if (a == 0 || a == 255)
                    continue;
                // The plain copy at an opacity: coverage a for every pixel, whatever its alpha.
                twin = plain = std::vector<uint32_t>(256, dA << 24 | 0x7F3A11u);
                ASSERT_TRUE(GetParam().blendArgb(twin.data(), src.data(), 256, a));
                BlendArgbRowPlain(plain.data(), src.data(), 256, a);
                ASSERT_EQ(twin, plain) << "copy at " << a << " under " << dA;
            }
        }
    }
}

TEST_P(VectorTwins, AddIsExhaustivelyExact) {
    // Every (destination, source, opacity) triple, black sources included.
    std::vector<uint32_t> src(256), twin(256), plain(256);
    for (uint32_t s = 0; s < 256; ++s)
        src[s] = 0x40000000u | s * 0x010101u;
    for (uint32_t opacity = 0; opacity < 256; ++opacity) {
        for (uint32_t d = 0; d < 256; ++d) {
            std::fill(twin.begin(), twin.end(), 0x7F000000u | d * 0x010101u);
            plain = twin;
            ASSERT_TRUE(GetParam().add(twin.data(), src.data(), 256, opacity));
            AddOpaqueRowPlain(plain.data(), src.data(), 256, opacity);
            ASSERT_EQ(twin, plain) << "opacity " << opacity << " destination " << d;
        }
    }
}

TEST_P(VectorTwins, BlendColourIsExhaustivelyExact) {
    // Every (destination, colour channel, alpha) triple over opaque pixels, then a group of
    // transparent ones and a tail that takes the translucent rule.
    std::vector<uint32_t> start(256 + 8 + 3);
    for (uint32_t d = 0; d < 256; ++d)
        start[d] = 0xFF000000u | d * 0x010101u;
    for (int k = 0; k < 8; ++k)
        start[256 + k] = 0x00123456u * k;
    for (int k = 0; k < 3; ++k)
        start[264 + k] = 0x80000000u | 0x203040u * k;
    for (uint32_t a = 1; a < 255; ++a) {
        for (uint32_t c = 0; c < 256; ++c) {
            const uint32_t colour = a << 24 | c * 0x010101u;
            std::vector<uint32_t> twin = start, plain = start;
            ASSERT_TRUE(GetParam().blendColour(twin.data(), static_cast<int32_t>(twin.size()), colour));
            BlendColourRowPlain(plain.data(), static_cast<int32_t>(plain.size()), colour);
            ASSERT_EQ(twin, plain) << "alpha " << a << " channel " << c;
        }
    }
}

TEST_P(VectorTwins, RowsOfRandomWordsMatchThePlainLoops) {
    std::mt19937 rng(99);
    for (int round = 0; round < 400; ++round) {
        const int count = static_cast<int>(rng() % 41);  // tails of every length
        const std::vector<uint32_t> src = Pixels(rng, count);
        const std::vector<uint32_t> start = Pixels(rng, count);
        const uint32_t opacity = round % 3 == 0 ? 255 : rng() % 256;
        const uint32_t colour = (rng() % 254 + 1) << 24 | (rng() & 0xFFFFFF);

        std::vector<uint32_t> a = start, b = start;
        GetParam().alphaCopy(a.data(), src.data(), count);
        AlphaCopyOpaqueRowPlain(b.data(), src.data(), count);
        ASSERT_EQ(a, b) << "alpha copy, round " << round;

        a = b = start;
        GetParam().add(a.data(), src.data(), count, opacity);
        AddOpaqueRowPlain(b.data(), src.data(), count, opacity);
        ASSERT_EQ(a, b) << "add at " << opacity << ", round " << round;

        a = b = start;
        GetParam().alphaCopyArgb(a.data(), src.data(), count, opacity == 0 ? 1 : opacity);
        AlphaCopyArgbRowPlain(b.data(), src.data(), count, opacity == 0 ? 1 : opacity);
        ASSERT_EQ(a, b) << "alpha copy onto alpha at " << opacity << ", round " << round;

        const uint32_t fade = opacity % 254 + 1;
        a = b = start;
        GetParam().blendArgb(a.data(), src.data(), count, fade);
        BlendArgbRowPlain(b.data(), src.data(), count, fade);
        ASSERT_EQ(a, b) << "copy onto alpha at " << fade << ", round " << round;

        a = b = start;
        GetParam().blendColour(a.data(), count, colour);
        BlendColourRowPlain(b.data(), count, colour);
        ASSERT_EQ(a, b) << "blend colour, round " << round;
    }
}

// The SSE2 twins of the mix and the masked copy.
class Sse2Twins : public ::testing::Test {
protected:
    void SetUp() override {
        if (!MixOpaqueRowSse2(nullptr, nullptr, nullptr, 0, 0))
            GTEST_SKIP() << "no SSE2 here";
    }
};

using MaskCopyTwin = bool (*)(uint32_t*, const uint32_t*, const uint8_t*, int32_t);

// Every (destination, source, coverage) triple on grey rows with a tail of three, then mixed
// coverages within a group: the all-0 and all-255 shortcuts must not swallow them.
void ExpectMaskCopyExact(MaskCopyTwin maskCopy) {
    std::vector<uint32_t> src(259), twin(259), plain(259);
    std::vector<uint8_t> cover(259);
    for (uint32_t s = 0; s < 259; ++s)
        src[s] = 0x80000000u | (s & 0xFF) * 0x010101u;
    for (uint32_t k = 0; k < 256; ++k)
        for (uint32_t d = 0; d < 256; ++d) {
            const std::vector<uint32_t> other(259, 0x7F000000u | d * 0x010101u);
            std::fill(cover.begin(), cover.end(), uint8_t(k));
            twin = plain = other;
            ASSERT_TRUE(maskCopy(twin.data(), src.data(), cover.data(), 259));
            MaskCopyOpaqueRowPlain(plain.data(), src.data(), cover.data(), 259);
            ASSERT_EQ(twin, plain) << "coverage " << k << " destination " << d;
        }
    std::mt19937 rng(7);
    for (int round = 0; round < 400; ++round) {
        const int count = static_cast<int>(rng() % 41);
        const std::vector<uint32_t> s = Pixels(rng, count), start = Pixels(rng, count);
        std::vector<uint8_t> c(static_cast<size_t>(count));
        for (auto& v : c)
            v = uint8_t(rng() % 3 == 0 ? 0 : rng() % 3 == 0 ? 255 : rng());
        std::vector<uint32_t> a = start, b = start;
        maskCopy(a.data(), s.data(), c.data(), count);
        MaskCopyOpaqueRowPlain(b.data(), s.data(), c.data(), count);
        ASSERT_EQ(a, b) << "round " << round;
    }
}

TEST_F(Sse2Twins, MixAndMaskCopyAreExhaustivelyExact) {
    // Every (first, second, ratio) triple on grey rows, with a tail of three.
    std::vector<uint32_t> src(259), twin(259), plain(259);
    for (uint32_t s = 0; s < 259; ++s)
        src[s] = 0x80000000u | (s & 0xFF) * 0x010101u;
    for (uint32_t k = 0; k < 256; ++k)
        for (uint32_t d = 0; d < 256; ++d) {
            const std::vector<uint32_t> other(259, 0x7F000000u | d * 0x010101u);
            ASSERT_TRUE(MixOpaqueRowSse2(twin.data(), src.data(), other.data(), 259, k));
            MixOpaqueRowPlain(plain.data(), src.data(), other.data(), 259, k);
            ASSERT_EQ(twin, plain) << "ratio " << k << " second " << d;
        }
    ExpectMaskCopyExact(MaskCopyOpaqueRowSse2);
}

TEST(MaskCopyAvx2, IsExhaustivelyExact) {
    if (!MaskCopyOpaqueRowAvx2(nullptr, nullptr, nullptr, 0))
        GTEST_SKIP() << "no AVX2 here";
    ExpectMaskCopyExact(MaskCopyOpaqueRowAvx2);
}

TEST(MixOpaqueRowPlain, IsTheExactMixOfEachChannel) {
    const uint32_t a = 0xFF102030u, b = 0x00F0E0D0u;
    for (uint32_t r : {0u, 1u, 128u, 254u, 255u}) {
        uint32_t out = 0;
        MixOpaqueRowPlain(&out, &a, &b, 1, r);
        const uint32_t want = 0xFF000000u | ((0x10 * (255 - r) + 0xF0 * r) / 255) << 16 |
                              ((0x20 * (255 - r) + 0xE0 * r) / 255) << 8 |
                              (0x30 * (255 - r) + 0xD0 * r) / 255;
        EXPECT_EQ(out, want) << r;
    }
}

// The glyph row twin: every (coverage, destination alpha, destination channel) triple under a
// few colours, every colour channel under a few destination alphas, and rows that mix the
// skip, store and blend rules with tails of every length.
class CoverTwin : public ::testing::Test {
protected:
    void SetUp() override {
        if (!BlendCoverRowAvx2(nullptr, nullptr, 0, 0))
            GTEST_SKIP() << "no AVX2 here";
    }
    // One row of 256 destinations (channels d, 255 - d and 7d) at one alpha, one coverage.
    static void ExpectRowExact(uint32_t alpha, uint32_t cover, uint32_t colour) {
        std::vector<uint32_t> twin(256), plain(256);
        const std::vector<uint8_t> c(256, uint8_t(cover));
        for (uint32_t d = 0; d < 256; ++d)
            twin[d] = alpha << 24 | d << 16 | (255 - d) << 8 | ((d * 7) & 0xFF);
        plain = twin;
        BlendCoverRowAvx2(twin.data(), c.data(), 256, colour);
        BlendCoverRowPlain(plain.data(), c.data(), 256, colour);
        ASSERT_EQ(twin, plain) << std::hex << "alpha " << alpha << " coverage " << cover << " colour "
                               << colour;
    }
};

TEST_F(CoverTwin, EveryCoverageOverEveryDestinationIsExact) {
    for (uint32_t colour : {0xFF000000u, 0xFFFFFFFFu, 0xFF1F1F1Fu, 0x80FF7F01u, 0xFF00FE80u, 0x40123456u})
        for (uint32_t alpha = 0; alpha < 256; ++alpha)
            for (uint32_t cover = 0; cover < 256; ++cover)
                ExpectRowExact(alpha, cover, colour);
    for (uint32_t alpha : {1u, 2u, 128u, 254u, 255u})
        for (uint32_t c = 0; c < 256; ++c)
            for (uint32_t cover = 1; cover < 255; ++cover)
                ExpectRowExact(alpha, cover, 0xFF000000u | c << 16 | ((c * 3) & 0xFF) << 8 | (255 - c));
}

TEST_F(CoverTwin, MixedRowsMatchThePlainLoop) {
    std::mt19937 rng(11);
    for (int round = 0; round < 2000; ++round) {
        const int count = static_cast<int>(rng() % 41);
        const std::vector<uint32_t> start = Pixels(rng, count);
        std::vector<uint8_t> c(static_cast<size_t>(count));
        for (auto& v : c)
            v = uint8_t(rng() % 3 == 0 ? 0 : rng() % 3 == 0 ? 255 : rng());
        const uint32_t colour = rng();
        std::vector<uint32_t> a = start, b = start;
        BlendCoverRowAvx2(a.data(), c.data(), count, colour);
        BlendCoverRowPlain(b.data(), c.data(), count, colour);
        ASSERT_EQ(a, b) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Twins, VectorTwins, ::testing::ValuesIn(kTwins),
                         [](const ::testing::TestParamInfo<TTwins>& info) {
                             return std::string(info.param.name);
                         });

// Keeps the vector flag on for the test and restores it after.
class VectorLoops : public ::testing::Test {
protected:
    void SetUp() override {
        if (EnableMmx(1) == 0)
            GTEST_SKIP() << "no vector loops on this processor";
    }
};

TEST_F(VectorLoops, RowDispatchersMatchThePlainLoops) {
    std::mt19937 rng(7);
    const std::vector<uint32_t> src = Pixels(rng, 37), start = Pixels(rng, 37);
    std::vector<uint32_t> a = start, b = start;
    AlphaCopyOpaqueRow(a.data(), src.data(), 37);
    AlphaCopyOpaqueRowPlain(b.data(), src.data(), 37);
    EXPECT_EQ(a, b);
    a = b = start;
    AddOpaqueRow(a.data(), src.data(), 37, 99);
    AddOpaqueRowPlain(b.data(), src.data(), 37, 99);
    EXPECT_EQ(a, b);
    a = b = start;
    AlphaCopyArgbRow(a.data(), src.data(), 37, 200);
    AlphaCopyArgbRowPlain(b.data(), src.data(), 37, 200);
    EXPECT_EQ(a, b);
    a = b = start;
    BlendColourRow(a.data(), 37, 0x80336699);
    BlendColourRowPlain(b.data(), 37, 0x80336699);
    EXPECT_EQ(a, b);
    std::vector<uint8_t> cover(37);
    for (auto& v : cover)
        v = uint8_t(rng());
    a = b = start;
    BlendCoverRow(a.data(), cover.data(), 37, 0xFF336699);
    BlendCoverRowPlain(b.data(), cover.data(), 37, 0xFF336699);
    EXPECT_EQ(a, b);
}

TEST_F(VectorLoops, RectangleDispatchersMatchThePlainLoopRowByRow) {
    // A 13 x 5 rectangle inside wider pictures with different pitches: every row is done, at
    // its own place, and nothing beside the rectangle is touched. The opaque rows under the
    // second half take the vector loop's path for a screen that is filled.
    constexpr int32_t kW = 13, kRows = 5, kSrcWidth = 21, kDstWidth = 40;
    std::mt19937 rng(11);
    const std::vector<uint32_t> src = Pixels(rng, kSrcWidth * kRows);
    std::vector<uint32_t> start = Pixels(rng, kDstWidth * kRows);
    for (int32_t i = kDstWidth * 2; i < kDstWidth * kRows; ++i)
        start[size_t(i)] |= 0xFF000000u;
    const size_t srcPitch = kSrcWidth * sizeof(uint32_t), dstPitch = kDstWidth * sizeof(uint32_t);
    for (uint32_t opacity : {255u, 131u}) {
        SCOPED_TRACE(opacity);
        std::vector<uint32_t> a = start, b = start;
        AlphaCopyArgbRows(a.data() + 3, dstPitch, src.data() + 2, srcPitch, kW, kRows, opacity);
        for (int32_t j = 0; j < kRows; ++j)
            AlphaCopyArgbRowPlain(b.data() + j * kDstWidth + 3, src.data() + j * kSrcWidth + 2, kW, opacity);
        EXPECT_EQ(a, b);
        if (opacity == 255)
            continue;  // the plain copy takes this loop below full opacity only
        a = b = start;
        BlendArgbRows(a.data() + 3, dstPitch, src.data() + 2, srcPitch, kW, kRows, opacity);
        for (int32_t j = 0; j < kRows; ++j)
            BlendArgbRowPlain(b.data() + j * kDstWidth + 3, src.data() + j * kSrcWidth + 2, kW, opacity);
        EXPECT_EQ(a, b);
    }
}

TEST_F(VectorLoops, UploadTwinsMatchThePlainRule) {
    std::mt19937 rng(5);
    for (int width : {1, 3, 4, 7, 8, 9, 15, 16, 17, 33, 640}) {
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

TEST(Upload565Avx2, EveryColourAtAnOddAddress) {
    // All 2^24 colours pass through the row, under alphas that change from word to word.
    std::vector<uint32_t> src(4096);
    std::vector<uint8_t> out(4096 * 2 + 2);
    for (uint32_t base = 0; base < (1u << 24); base += 4096) {
        for (uint32_t k = 0; k < 4096; ++k)
            src[k] = (base + k) | (k * 0x9E3779B9u & 0xFF000000u);
        if (!Upload565RowAvx2(out.data() + 1, src.data(), 4096))
            GTEST_SKIP() << "no AVX2 here";
        for (uint32_t k = 0; k < 4096; ++k) {
            const uint32_t got = out[1 + 2 * k] | out[2 + 2 * k] << 8;
            ASSERT_EQ(got, ToPixel565(src[k])) << std::hex << src[k];
        }
    }
}

}  // namespace
