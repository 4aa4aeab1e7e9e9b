/*
 * Exercises an ARGB image buffer: its creation and release, pixel access, clipping, copying, and
 * the drawing of lines, frames, circles, triangles and colour rectangles. Each test builds its own
 * small images, draws with known coordinates, then compares pixels with literal values, character
 * maps or results computed through the blend functions. Whole rows are compared through a copying
 * helper, so a stray write beside the shape also shows up. Triangle filling gets the heaviest
 * treatment: random triangles are filled twice, by the image and by a slow reference walk in this
 * code, and the rows must match.
 */
#include "graphics/argb_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "graphics/pixel_ops.h"

namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000;
constexpr uint32_t kRed = 0xFFFF0000;

// Pixels of one row, for comparing whole rows at once.
std::vector<uint32_t> RowOf(const TArgbImageBase& image, int32_t y) {
    // Row() points at 32-bit pixels, so adding Width() steps over pixels, not bytes. The result is
    // a copy and stays unchanged when the image is drawn on later.
    return std::vector<uint32_t>(image.Row(y), image.Row(y) + image.Width());
}

TEST(ArgbImage, CreateFailsOnExistingBufferAndKeepsIt) {
    TArgbImageBase image;
    ASSERT_TRUE(image.CreateFilled(3, 2, kRed));
    EXPECT_EQ(image.Pitch(), 12u);
    EXPECT_EQ(image.Size(), 24u);
    EXPECT_EQ(image.ClipRect(), (TRect{0, 0, 3, 2}));
    EXPECT_FALSE(image.HasAlphaChannel());
    // A held buffer makes Create fail and leaves size and pixels as they were. Free() has to come
    // first, after which the same 5 x 5 request succeeds.
    EXPECT_FALSE(image.Create(5, 5));
    EXPECT_EQ(image.Width(), 3);
    EXPECT_EQ(image.GetPixel(2, 1), kRed);
    EXPECT_FALSE(image.Create(0, 4));
    image.Free();
    EXPECT_EQ(image.Bits(), nullptr);
    EXPECT_TRUE(image.Create(5, 5));

    TArgbImageBase canvas;
    ASSERT_TRUE(canvas.CreateFilled(4, 4, 0));
    // Filling with alpha 0 marks the image as having an alpha channel, while the opaque red fill
    // above did not.
    EXPECT_TRUE(canvas.HasAlphaChannel());
    EXPECT_EQ(canvas.GetPixel(3, 3), 0u);
}

TEST(ArgbImage, PixelAccessOutsideTheImage) {
    TArgbImageBase image;
    ASSERT_TRUE(image.CreateFilled(2, 2, kOpaqueBlack));
    EXPECT_EQ(image.GetPixel(-1, 0), 0u);
    EXPECT_EQ(image.GetPixel(0, 2), 0u);
    // With rows stored back to back, (2, 0) would land on (0, 1) and (-1, 1) on (1, 0). Checking
    // both rows in full therefore catches a write that misses the bounds test yet stays inside the
    // buffer.
    image.SetPixel(2, 0, kRed);
    image.SetPixel(-1, 1, kRed);
    for (int y = 0; y < 2; ++y)
        EXPECT_EQ(RowOf(image, y), (std::vector<uint32_t>{kOpaqueBlack, kOpaqueBlack}));
    image.SetPixel(1, 1, 0x80FFFFFF);
    // SetPixel blends a translucent colour over the pixel instead of storing it, the same as a
    // blend at full opacity 255.
    EXPECT_EQ(image.GetPixel(1, 1), BlendArgbOpacity(kOpaqueBlack, 0x80FFFFFF, 255));
}

TEST(ArgbImage, FillRectClipsToImageAndClipRect) {
    TArgbImageBase image;
    ASSERT_TRUE(image.CreateFilled(4, 3, 0));
    image.SetClipRect(TRect{1, 0, 3, 3});
    // Right and bottom edges are exclusive. The request covers x -5 to 9 and y 1 to 8; the clip
    // leaves columns 1 and 2, and the image height leaves rows 1 and 2.
    image.FillRect(-5, 1, 10, 9, kRed);
    EXPECT_EQ(RowOf(image, 0), (std::vector<uint32_t>{0, 0, 0, 0}));
    EXPECT_EQ(RowOf(image, 1), (std::vector<uint32_t>{0, kRed, kRed, 0}));
    EXPECT_EQ(RowOf(image, 2), (std::vector<uint32_t>{0, kRed, kRed, 0}));
    image.ResetClip();
    EXPECT_EQ(image.ClipRect(), (TRect{0, 0, 4, 3}));
    EXPECT_EQ(image.Flags() & TArgbImageBase::kFlagClipSet, 0u);
}

TEST(ArgbImage, CloneAndCopyRect) {
    TArgbImageBase source;
    ASSERT_TRUE(source.Create(3, 2));
    // Each pixel carries its own running number in the alpha byte, so row 1 holds 3, 4 and 5 and a
    // misplaced copy can be recognised.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            source.Row(y)[x] = 0x01000000u * (y * 3 + x);
    std::unique_ptr<TArgbImageBase> copy = source.Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(RowOf(*copy, 1), RowOf(source, 1));

    TArgbImageBase target;
    ASSERT_TRUE(target.CreateFilled(4, 4, kRed));
    // The source rectangle holds pixels 4 and 5 of row 1, which land at (2, 3) and (3, 3). They
    // replace the opaque red unchanged, low alpha included, so the copy does not blend.
    EXPECT_TRUE(target.CopyRect(2, 3, source, TRect{1, 1, 3, 2}));
    EXPECT_EQ(RowOf(target, 3), (std::vector<uint32_t>{kRed, kRed, 0x04000000, 0x05000000}));
    EXPECT_EQ(RowOf(target, 2), (std::vector<uint32_t>(4, kRed)));
}

TEST(ArgbImage, HorizontalLines) {
    TArgbImageBase a, b;
    ASSERT_TRUE(a.CreateFilled(10, 3, kOpaqueBlack));
    ASSERT_TRUE(b.CreateFilled(10, 3, kOpaqueBlack));
    // The ends may come in either order and both are drawn: 3 to 7 gives five pixels.
    a.DrawHLine(7, 3, 1, kRed);
    b.DrawHLine(3, 7, 1, kRed);
    EXPECT_EQ(RowOf(a, 1), RowOf(b, 1));
    int drawn = 0;
    for (uint32_t p : RowOf(a, 1))
        drawn += p == kRed;
    EXPECT_EQ(drawn, 5);

    a.DrawHLine(4, 4, 2, kRed);  // equal ends draw nothing
    EXPECT_EQ(RowOf(a, 2), (std::vector<uint32_t>(10, kOpaqueBlack)));

    // A left end below zero with the clip starting at 0 stays inside the row.
    TArgbImageBase c;
    ASSERT_TRUE(c.CreateFilled(4, 2, kOpaqueBlack));
    c.DrawHLine(-3, 1, 1, kRed);
    EXPECT_EQ(RowOf(c, 0), (std::vector<uint32_t>(4, kOpaqueBlack)));
    EXPECT_EQ(RowOf(c, 1), (std::vector<uint32_t>{kRed, kRed, kOpaqueBlack, kOpaqueBlack}));
    c.DrawHLine(2, 99, 0, kRed);
    EXPECT_EQ(RowOf(c, 0), (std::vector<uint32_t>{kOpaqueBlack, kOpaqueBlack, kRed, kRed}));
}

TEST(ArgbImage, ColourRuleOnTransparentAndOpaquePixels) {
    // Translucent lines and rects write the colour itself onto transparent pixels and blend
    // over the others; alpha 0 draws nothing.
    const uint32_t colour = 0x80FF8040;
    TArgbImageBase image;
    ASSERT_TRUE(image.CreateFilled(4, 4, 0));
    // Rows 0 and 1 stay transparent while rows 2 and 3 become opaque, so each shape below crosses
    // both kinds of pixel.
    image.FillRect(0, 2, 4, 4, 0xFF204060);
    image.DrawVLine(1, 0, 3, colour);
    EXPECT_EQ(image.GetPixel(1, 0), colour);
    EXPECT_EQ(image.GetPixel(1, 2), BlendArgbPixel(0xFF204060, 0x80, colour));
    image.BlendColourRect(2, 0, 4, 4, colour);
    EXPECT_EQ(image.GetPixel(3, 1), colour);
    EXPECT_EQ(image.GetPixel(3, 3), BlendArgbPixel(0xFF204060, 0x80, colour));
    const std::vector<uint32_t> before = RowOf(image, 0);
    image.BlendColourRect(0, 0, 4, 4, 0x00FFFFFF);
    image.DrawVLine(0, 0, 3, 0x00FFFFFF);
    EXPECT_EQ(RowOf(image, 0), before);
}

TEST(ArgbImage, VerticalLinesClipYOnly) {
    TArgbImageBase image;
    ASSERT_TRUE(image.CreateFilled(2, 12, kOpaqueBlack));
    // Both ends count, so 0 to 9 sets ten pixels and row 10 stays black. Equal ends draw nothing,
    // as with horizontal lines.
    image.DrawVLine(0, 0, 9, kRed);
    image.DrawVLine(1, 5, 5, kRed);
    int drawn = 0;
    for (int y = 0; y < 12; ++y)
        drawn += image.GetPixel(0, y) == kRed;
    EXPECT_EQ(drawn, 10);
    EXPECT_EQ(image.GetPixel(0, 10), kOpaqueBlack);
    EXPECT_EQ(image.GetPixel(1, 5), kOpaqueBlack);

    image.SetClipRect(TRect{0, 3, 2, 6});
    // The ends are reversed and far outside the image. The clip's exclusive bottom of 6 leaves
    // rows 3, 4 and 5.
    image.DrawVLine(1, 100, -100, kRed);
    for (int y = 0; y < 12; ++y)
        EXPECT_EQ(image.GetPixel(1, y) == kRed, y >= 3 && y <= 5) << y;
}

TEST(ArgbImage, FrameDrawsFourSides) {
    TArgbImageBase image;
    ASSERT_TRUE(image.CreateFilled(5, 5, 0));
    // The right and bottom coordinates are inclusive here, unlike those of FillRect: 4 is the last
    // column and row of the 5 x 5 image.
    image.DrawFrame(0, 0, 4, 4, kRed);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool edge = x == 0 || y == 0 || x == 4 || y == 4;
            EXPECT_EQ(image.GetPixel(x, y), edge ? kRed : 0u) << x << "," << y;
        }
}

TEST(ArgbImage, AddAndSubColourKeepAlphaAndSkipTransparent) {
    TArgbImageBase image;
    ASSERT_TRUE(image.Create(4, 1));
    uint32_t* p = image.Row(0);
    p[0] = 0xFF102030;
    p[1] = 0x00102030;  // transparent in the middle of the row
    p[2] = 0x40F00000;
    p[3] = 0xFF000000;
    // Red 0xFF at alpha 0x80 scales to 0x80 before it is added: 0x10 becomes 0x90, and 0xF0
    // saturates at 0xFF instead of carrying into alpha.
    image.AddColourRect(0, 0, 4, 1, 0x80FF0000);
    EXPECT_EQ(RowOf(image, 0), (std::vector<uint32_t>{0xFF902030, 0x00102030, 0x40FF0000, 0xFF800000}));

    // Each channel is scaled on its own: red 1 at half alpha adds nothing to green or blue.
    image.AddColourRect(0, 0, 4, 1, 0x80010000);
    EXPECT_EQ(RowOf(image, 0), (std::vector<uint32_t>{0xFF902030, 0x00102030, 0x40FF0000, 0xFF800000}));

    // At full alpha the colour is subtracted unscaled. Red goes from 0x90 to 0x70, while blue 0x30
    // minus 0x40 stops at 0 and does not borrow from green.
    image.SubColourRect(0, 0, 4, 1, 0xFF200040);
    EXPECT_EQ(RowOf(image, 0), (std::vector<uint32_t>{0xFF702000, 0x00102030, 0x40DF0000, 0xFF600000}));
    EXPECT_EQ(ScaleColourByAlpha(0x80FF8001), 0x00804000u);
}

TEST(ArgbImage, CircleOutline) {
    TArgbImageBase image;
    ASSERT_TRUE(image.CreateFilled(7, 7, kOpaqueBlack));
    image.DrawCircle(3, 3, 2, kRed);
    // The error term of this outline reaches the diagonal at r = 2, so the corners are set too.
    const char* expected[] = {".......", ".#####.", ".#...#.", ".#...#.", ".#...#.", ".#####.", "......."};
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(image.GetPixel(x, y) == kRed, expected[y][x] == '#') << x << "," << y;

    // Radius 0 lays the colour on the centre eight times.
    TArgbImageBase dot;
    ASSERT_TRUE(dot.CreateFilled(3, 3, kOpaqueBlack));
    dot.DrawCircle(1, 1, 0, 0x80FFFFFF);
    uint32_t centre = kOpaqueBlack;
    // A translucent colour makes the number of passes visible, since each blend brightens the
    // centre further. An opaque one would look the same after one pass or eight.
    for (int i = 0; i < 8; ++i)
        centre = BlendArgbPixel(centre, 0x80, 0x80FFFFFF);
    EXPECT_EQ(dot.GetPixel(1, 1), centre);
    EXPECT_EQ(dot.GetPixel(0, 1), kOpaqueBlack);
}

TEST(ArgbImage, TriangleClampsToTheImageAndSkipsRowZero) {
    TArgbImageBase image;
    ASSERT_TRUE(image.CreateFilled(8, 6, kOpaqueBlack));
    // Vertices far above, below and left of the image.
    image.FillTriangle(-100, -50, 200, 3, -100, 4000, kRed);
    EXPECT_EQ(RowOf(image, 0), (std::vector<uint32_t>(8, kOpaqueBlack)));
    for (int y = 1; y < 6; ++y)
        EXPECT_EQ(image.GetPixel(0, y), kRed) << y;

    TArgbImageBase small;
    ASSERT_TRUE(small.CreateFilled(6, 6, kOpaqueBlack));
    small.FillTriangle(1, 1, 4, 1, 1, 4, kRed);
    // The slanted edge runs through (4, 1), (3, 2), (2, 3) and (1, 4). Row 4 is a single pixel
    // wide and stays black, because a horizontal line with equal ends draws nothing.
    const char* expected[] = {"......", ".####.", ".###..", ".##...", "......", "......"};
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(small.GetPixel(x, y) == kRed, expected[y][x] == '#') << x << "," << y;
}

// The fill step by step: every pixel of each edge's line walk, rows 1 to height - 1 recorded into
// spans that start as (32767, -32768), then each row drawn as a horizontal line.
void WalkedTriangle(TArgbImageBase& image, const int32_t (&v)[6], uint32_t colour) {
    // The start values are deliberately the wrong way round: the first pixel recorded in a row
    // replaces both, and a row no edge touches keeps its low end above its high end.
    std::vector<std::pair<int64_t, int64_t>> spans(image.Height(), {32767, -32768});
    for (int e = 0; e < 3; ++e) {
        int64_t x = v[2 * e], y = v[2 * e + 1];
        // The remainder closes the outline: for the last edge, indices 6 and 7 wrap to 0 and 1,
        // the first vertex. The 64-bit type keeps the differences below from overflowing.
        const int64_t bx = v[(2 * e + 2) % 6], by = v[(2 * e + 3) % 6];
        const int64_t dx = std::abs(bx - x), dy = -std::abs(by - y);
        const int64_t sx = x < bx ? 1 : -1, sy = y < by ? 1 : -1;
        int64_t err = dx + dy;
        for (;;) {
            // Row 0 is left out on purpose to match the fill under test. Columns outside the image
            // are still recorded, as they decide how far the span reaches.
            if (y >= 1 && y < image.Height()) {
                spans[y].first = std::min(spans[y].first, x);
                spans[y].second = std::max(spans[y].second, x);
            }
            if (x == bx && y == by)
                break;
            // Both tests must use the error from before this step, so one pass can move in x and y
            // together. From (4, 1) to (1, 4), dx is 3, dy is -3 and the error starts at 0; both
            // tests pass and the walk goes to (3, 2).
            const int64_t e2 = 2 * err;
            if (e2 >= dy)
                err += dy, x += sx;
            if (e2 <= dx)
                err += dx, y += sy;
        }
    }
    for (int32_t y = 0; y < image.Height(); ++y) {
        const auto lo = static_cast<int32_t>(std::max<int64_t>(spans[y].first, 0));
        const auto hi = static_cast<int32_t>(std::min<int64_t>(spans[y].second, image.Width() - 1));
        // Besides untouched rows, this drops spans wholly beside the image: one ending at x = -5
        // gives lo 0 and hi -5.
        if (hi >= lo)
            image.DrawHLine(lo, hi, y, colour);
    }
}

TEST(ArgbImage, TriangleFillMatchesTheStepByStepWalk) {
    // The fixed seed repeats the same triangles on each run, so a reported failure can be
    // reproduced.
    std::mt19937 rng(77);
    // Near, farther and far vertices: shallow, steep and diagonal edges that enter the image
    // from every side.
    const int32_t ranges[] = {60, 3000, 100000};
    for (int n = 0; n < 500; ++n) {
        // The first 450 triangles alternate between ranges 60 and 3000, and the last 50 use
        // 100000. The reference walk visits every pixel of an edge, so its cost grows with the
        // range.
        const int32_t range = ranges[n < 450 ? n % 2 : 2];
        std::uniform_int_distribution<int32_t> coord(-range, range);
        int32_t v[6];
        for (int32_t& c : v)
            c = 20 + coord(rng);
        if (n % 7 == 0)
            v[3] = v[1] + (v[2] - v[0]);  // a diagonal edge
        TArgbImageBase fast, walked;
        ASSERT_TRUE(fast.CreateFilled(40, 30, kOpaqueBlack));
        ASSERT_TRUE(walked.CreateFilled(40, 30, kOpaqueBlack));
        fast.FillTriangle(v[0], v[1], v[2], v[3], v[4], v[5], kRed);
        WalkedTriangle(walked, v, kRed);
        for (int32_t y = 0; y < 30; ++y)
            ASSERT_EQ(RowOf(fast, y), RowOf(walked, y))
                << "row " << y << " of (" << v[0] << "," << v[1] << ") (" << v[2] << "," << v[3] << ") ("
                << v[4] << "," << v[5] << ")";
    }
}

TEST(ArgbImage, TriangleWithVerticesAtTheCoordinateLimits) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    // Two vertices 2^32 rows apart: the edges from (20, 10) stay in column 20 across the image.
    TArgbImageBase tall;
    ASSERT_TRUE(tall.CreateFilled(32, 32, kOpaqueBlack));
    // The differences between these vertices do not fit in 32 bits. The slanted edges move 15
    // columns over about two thousand million rows, so near row 10 they have not yet left column
    // 20.
    tall.FillTriangle(5, kMin, 5, kMax, 20, 10, kRed);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x)
            ASSERT_EQ(tall.GetPixel(x, y) == kRed, y >= 1 && x >= 5 && x <= 20) << x << "," << y;

    // Two vertices 2^32 columns apart: rows 10 to 20 are filled across the whole image.
    TArgbImageBase wide;
    ASSERT_TRUE(wide.CreateFilled(32, 32, kOpaqueBlack));
    // Each slanted edge drops ten rows over about two thousand million columns, so it crosses the
    // image's columns only in row 20. In rows 10 to 19 the span ends lie far outside on both
    // sides.
    wide.FillTriangle(kMin, 10, kMax, 10, 10, 20, kRed);
    for (int32_t y = 0; y < 32; ++y)
        EXPECT_EQ(RowOf(wide, y), std::vector<uint32_t>(32, y >= 10 && y <= 20 ? kRed : kOpaqueBlack)) << y;
}

}  // namespace
