#include "graphics/stretch.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/argb_image.h"

namespace {

// Source columns picked by the plain loop for a row of sw pixels stretched to dw.
std::vector<uint32_t> PlainColumns(int32_t sw, int32_t dw) {
    std::vector<uint32_t> src(sw), dst(dw, 0xDEAD);
    for (int32_t i = 0; i < sw; ++i)
        src[i] = static_cast<uint32_t>(i);
    StretchPixels(dst.data(), dw * 4, src.data(), sw * 4, sw, 1, dw, 1,
                  [](uint32_t& d, uint32_t s) { d = s; });
    return dst;
}

TEST(Stretch, NearestColumnsOfThePlainLoop) {
    EXPECT_EQ(PlainColumns(2, 4), (std::vector<uint32_t>{0, 0, 1, 1}));
    EXPECT_EQ(PlainColumns(4, 2), (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(PlainColumns(5, 5), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    // 3 -> 9: the truncated 16.16 step picks one lower where i * 3 / 9 is whole.
    EXPECT_EQ(PlainColumns(3, 9), (std::vector<uint32_t>{0, 0, 0, 0, 1, 1, 1, 2, 2}));
}

TEST(Stretch, RowsFollowTheVerticalStep) {
    const uint32_t src[3][2] = {{1, 2}, {3, 4}, {5, 6}};
    uint32_t dst[6][1] = {};
    StretchPixels(&dst[0][0], 4, &src[0][0], 8, 2, 3, 1, 6, [](uint32_t& d, uint32_t s) { d = s; });
    const uint32_t expected[6] = {1, 1, 3, 3, 5, 5};
    for (int j = 0; j < 6; ++j)
        EXPECT_EQ(dst[j][0], expected[j]) << j;
}

TEST(Stretch, IndexTablesAreExactAndReusedByCapacity) {
    const int32_t* cols = ColumnIndexTable(9, 3);
    EXPECT_EQ(std::vector<int32_t>(cols, cols + 9), (std::vector<int32_t>{0, 0, 0, 1, 1, 1, 2, 2, 2}));
    const int32_t* rows = RowOffsetTable(4, 2, 40);
    EXPECT_EQ(std::vector<int32_t>(rows, rows + 4), (std::vector<int32_t>{0, 0, 40, 40}));
    const int32_t* tiled = TiledColumnTable(6, 5, 4);
    EXPECT_EQ(std::vector<int32_t>(tiled, tiled + 5), (std::vector<int32_t>{2, 3, 0, 1, 2}));
    const int32_t* tiledRows = TiledRowOffsetTable(2, 3, 3, 8);
    EXPECT_EQ(std::vector<int32_t>(tiledRows, tiledRows + 3), (std::vector<int32_t>{16, 0, 8}));

    const int32_t* first = ColumnIndexTable(100, 7);
    EXPECT_EQ(ColumnTableCapacity(), 100u);
    ColumnIndexTable(50, 7);
    EXPECT_EQ(ColumnTableCapacity(), 100u);
    // Capacity is kept until a call asks for as many entries as it holds.
    const int32_t* again = ColumnIndexTable(100, 7);
    EXPECT_EQ(ColumnTableCapacity(), 100u);
    EXPECT_EQ(again[99], 99 * 7 / 100);
    (void)first;
}

uint32_t Grey(uint32_t v) { return v * 0x01010101u; }

TEST(Stretch, SmoothShrinkAveragesAllChannels) {
    TArgbImageBase pair;
    ASSERT_TRUE(pair.Create(2, 1));
    pair.Row(0)[0] = 0x10640000;  // alpha 16, red 100
    pair.Row(0)[1] = 0x30C80000;  // alpha 48, red 200
    TArgbImageBase one;
    ASSERT_TRUE(one.CreateFilled(1, 1, 0xFFFFFFFF));
    SmoothScale(one, 0, 0, pair, pair.Bounds(), 1, 1);
    EXPECT_EQ(one.GetPixel(0, 0), 0x20960000u);

    struct Case {
        std::vector<uint32_t> row;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        // 3 -> 2: span 384; (s0*256 + s1*128) / 384 and (s1*128 + s2*256) / 384.
        {{30, 90, 210}, {(30 * 256 + 90 * 128) / 384, (90 * 128 + 210 * 256) / 384}},
        {{255, 255, 255}, {255, 255}},
        // 5 -> 3: the weights add up to one more than the span; white stays white.
        {{255, 255, 255, 255, 255}, {255, 255, 255}},
        {{0, 255, 0, 255, 0}, {(255 * 170) / 426, (255 * 86 + 255 * 85) / 426, (255 * 171) / 426}},
    };
    for (const auto& c : cases) {
        const int32_t sw = static_cast<int32_t>(c.row.size());
        const int32_t dw = static_cast<int32_t>(c.expected.size());
        TArgbImageBase src, dst;
        ASSERT_TRUE(src.Create(sw, 2));
        for (int32_t i = 0; i < sw; ++i)
            src.Row(0)[i] = src.Row(1)[i] = Grey(c.row[i]);
        ASSERT_TRUE(dst.CreateFilled(dw + 1, 2, 0x12345678));
        SmoothScale(dst, 1, 1, src, src.Bounds(), dw, 1);
        for (int32_t i = 0; i < dw; ++i)
            EXPECT_EQ(dst.GetPixel(1 + i, 1), Grey(c.expected[i])) << sw << "->" << dw << " " << i;
        EXPECT_EQ(dst.GetPixel(0, 1), 0x12345678u);
        EXPECT_EQ(dst.GetPixel(1, 0), 0x12345678u);
    }
}

TEST(Stretch, ExactDividerMatchesDivisionUpToItsLimit) {
    using stretch_detail::TExactDivider;
    // Both sides are non-decreasing in x, so agreeing on each side of every multiple of d up to
    // the limit makes them agree everywhere below it.
    auto check = [](uint32_t d, uint32_t limit) {
        const TExactDivider divide(d, limit);
        for (uint64_t q = 1; q * d <= limit; ++q) {
            const uint32_t x = static_cast<uint32_t>(q * d);
            if (divide(x) != q || divide(x - 1) != q - 1)
                return ::testing::AssertionFailure() << d << " at " << x;
        }
        if (divide(limit) != limit / d)
            return ::testing::AssertionFailure() << d << " at the limit";
        return ::testing::AssertionSuccess();
    };
    // Every span of a shrink up to 256 source pixels into one, at the shrink's own limit, then
    // a spread of larger ones.
    for (uint32_t d = 1; d <= 65536; ++d)
        ASSERT_TRUE(check(d, 255 * (d + 256)));
    for (uint32_t d = 65537; d < (1u << 23); d = d * 9 / 8 + 7)
        ASSERT_TRUE(check(d, 255 * (d + 256)));
    for (uint32_t d : {163840u, 1u << 20, (1u << 23) - 1})
        EXPECT_TRUE(check(d, 255 * (d + 256)));
    // Beyond 31 bits of limit the divider falls back to the division.
    EXPECT_TRUE(check(65537, 0xFFFFFFFFu));
    EXPECT_TRUE(check(1u << 24, 0xFFFFFFFFu));
}

}  // namespace
