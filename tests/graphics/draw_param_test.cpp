/*
 * Checks how a requested position, size and opacity become pixels on an image or a screen surface.
 * Alignment codes are resolved to coordinates first, then the drawing parameters clip, scale and
 * key the source, and layout items add moving, tiling and temporary offsets on top. Expected
 * values are worked out by hand from small images whose pixels tell their own column and row.
 * Several tests also check that a draw leaves the item's position, opacity and the target's clip
 * as they were.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/argb_image.h"
#include "graphics/drawable.h"
#include "graphics_test_util.h"

using gtest_util::MakeCoordImage;
using gtest_util::MakeImage;

// With extent 640 and size 100, the centre is (640 - 100) / 2 = 270 and the end is 640 - 100 =
// 540. The quarter codes put the middle of the item on a quarter line: 640 / 4 - 50 = 110 and 480
// - 50 = 430. Other values come back unchanged, including 0x80005.
TEST(ResolveAlign, CodesAndPlainValues) {
    struct Case {
        int32_t code, extent, size, expected;
    };
    const Case cases[] = {
        {0x80000, 640, 100, 270},     {0x80001, 640, 100, 0},
        {0x80002, 640, 100, 540},     {0x80003, 640, 100, 110},
        {0x80004, 640, 100, 430},     {0x80005, 640, 100, 0x80005},
        {0x90000, 640, 100, 0x90000}, {-5, 640, 100, -5},
        {0x80000, 99, 100, 0},  // (-1)/2 rounds toward 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveAlign(c.code, c.extent, c.size), c.expected) << std::hex << c.code;
    EXPECT_TRUE(IsAlignCode(0x80004));
    // Wider than what ResolveAlign converts: a value can count as a code here and still resolve to
    // itself, as 0x80005 does above.
    EXPECT_TRUE(IsAlignCode(0x8000F));
    EXPECT_FALSE(IsAlignCode(0x90000));
}

// In the source each pixel holds its column in the low byte and its row in the next, so one target
// pixel tells which source pixel landed there.
TEST(DrawParam, UnscaledClipAtNegativePositions) {
    auto src = MakeCoordImage(50, 4);
    struct Case {
        int32_t x, y;
        int32_t firstCol, firstRow, landX, landY, lastX;
    };
    const Case cases[] = {
        {-10, 0, 10, 0, 0, 0, 39},  // loses its first 10 columns, lands at 0
        {0, -3, 0, 3, 0, 0, 49},    // loses 3 rows
        {70, 0, 0, 0, 70, 0, 79},   // cut on the right by the target
    };
    for (const Case& c : cases) {
        auto dst = MakeImage(80, 4, 0xFF123456, false);
        TDrawParam p;
        p.SetImage(src.get());
        p.Draw(*dst, c.x, c.y);
        EXPECT_EQ(dst->Row(c.landY)[c.landX], 0xFF000000u | uint32_t(c.firstRow) << 8 | uint32_t(c.firstCol))
            << c.x;
        // At x = -10 the last column drawn is 39 and must show source column 10 + 39 - 0 = 49, the
        // final one. At x = 70 column 79 shows 79 - 70 = 9.
        EXPECT_EQ(dst->Row(c.landY)[c.lastX] & 0xFF, uint32_t(c.firstCol + c.lastX - c.landX));
        // When the picture reaches the target's last column there is no neighbour to check, and
        // reading one would run past the row.
        if (c.lastX + 1 < 80) {
            EXPECT_EQ(dst->Row(c.landY)[c.lastX + 1], 0xFF123456u);
        }
    }
}

// The clip is given in target pixels, so it has to be divided by the scale before it is taken off
// the source. Column x shows source column 5 + x / 2, from 5 at x = 0 to 19 at x = 29, and the
// picture ends at -10 + 40 = 30.
TEST(DrawParam, DoubledWidthClippedByTenLosesFiveSourceColumns) {
    auto src = MakeCoordImage(20, 2);
    auto dst = MakeImage(60, 2, 0, false);
    TDrawParam p;
    p.SetImage(src.get());
    p.Resize(40, 2);
    EXPECT_TRUE(p.GetMode() & draw_mode::kZoom);
    p.Draw(*dst, -10, 0);
    for (int32_t x = 0; x < 30; ++x)
        EXPECT_EQ(dst->Row(0)[x] & 0xFF, uint32_t(5 + x / 2)) << x;
    EXPECT_EQ(dst->Row(0)[30], 0u);
}

// One TDrawParam goes through all the steps, so the order matters: each check builds on the bits
// and sizes left by the calls before it.
TEST(DrawParam, ModeBitsFollowImagesAndRectangles) {
    auto alpha = MakeImage(8, 8, 0x80FFFFFF, true);
    auto keyed = MakeImage(8, 8, 0xFFFFFFFF, false);
    keyed->SetColourKey(true);
    auto plain = MakeImage(4, 4, 0xFFFFFFFF, false);
    TDrawParam p;
    p.SetKey(0x1234);
    p.SetImage(alpha.get());
    EXPECT_EQ(p.GetMode(), draw_mode::kSourceAlpha);
    p.SetImage(plain.get());  // bits from the earlier image stay
    EXPECT_TRUE(p.UsesSourceAlpha());
    EXPECT_EQ(p.GetDrawSize().width, 4);
    p.SetImage(keyed.get());
    EXPECT_TRUE(p.IsKeyed());
    // Taking a keyed image replaces the key 0x1234 set at the start.
    EXPECT_EQ(p.GetKey(), 0u);
    p.SetSourceRect(2, 2, 6, 6);
    EXPECT_TRUE(p.GetMode() & draw_mode::kSourceRectSet);
    EXPECT_EQ(p.GetDrawWidth(), 4);
    // The bit means that the rectangle differs from the whole image, so setting the full 8 x 8
    // clears it again. Zoom works the same way with the draw size.
    p.SetSourceRect(0, 0, 8, 8);
    EXPECT_FALSE(p.GetMode() & draw_mode::kSourceRectSet);
    p.Resize(16, 8);
    EXPECT_TRUE(p.GetMode() & draw_mode::kZoom);
    p.Resize(8, 8);
    EXPECT_FALSE(p.GetMode() & draw_mode::kZoom);
    // Factors apply to the 8 x 8 source: 8 * 1.5 = 12 wide and 8 high.
    p.SetZoom(1.5, 1.0);
    EXPECT_EQ(p.GetDrawWidth(), 12);
    EXPECT_EQ(p.GetDrawHeight(), 8);
    p.SetOp(draw_mode::kOpMultiply);
    EXPECT_EQ(p.GetOp(), draw_mode::kOpMultiply);
    // Removing the image resets the whole state, unlike changing to another image, which keeps the
    // old bits.
    p.SetImage(nullptr);
    EXPECT_EQ(p.GetMode(), 0u);
    EXPECT_EQ(p.GetColour(), 0xFF000000u);
    EXPECT_EQ(p.GetOpacity(), 255);
}

namespace {
// A picture that records the target's clip rectangle and its own position whenever it draws.
class RecordingItem : public TLayoutItem {
public:
    explicit RecordingItem(TSize size) : size_(size) {}
    TSize GetSize() const override { return size_; }
    void Resize(int32_t w, int32_t h) override { size_ = {w, h}; }
    // The clip and position are copied at the moment of the call, because DrawTiled and DrawAt
    // change them for the draw and put them back before returning.
    void Draw(TArgbImageBase& target) override { draws.push_back({target.ClipRect(), GetX(), GetY()}); }
    uint16_t GetKind() const override { return 99; }
    struct DrawCall {
        TRect clip;
        int32_t x, y;
    };
    std::vector<DrawCall> draws;

private:
    TSize size_;
};
}  // namespace

// Tiles start at the area's corner, not at the item's own position: x is 10 and 40, y is 20 and
// 60, so the last draw is at (40, 60). That tile would reach x = 70, and the clip cuts it at 60.
TEST(LayoutItem, DrawTiledCoversTheAreaAndPutsTheClipBack) {
    auto dst = MakeImage(100, 100, 0, false);
    RecordingItem item({30, 40});
    item.MoveTo(7, 9);
    item.DrawTiled(*dst, 10, 20, 50, 50);
    // (50 + 1) / 30 + 1 = 2 columns, (50 + 1) / 40 + 1 = 2 rows
    ASSERT_EQ(item.draws.size(), 4u);
    EXPECT_EQ(item.draws[0].clip, (TRect{10, 20, 60, 70}));
    EXPECT_EQ(item.draws[3].x, 40);
    EXPECT_EQ(item.draws[3].y, 60);
    EXPECT_EQ(item.GetPosition(), (TPoint{7, 9}));
    EXPECT_EQ(dst->ClipRect(), (TRect{0, 0, 100, 100}));
    // The flag has to go back as well as the rectangle, or the image would count as clipped from
    // then on.
    EXPECT_FALSE(dst->Flags() & TArgbImageBase::kFlagClipSet);

    RecordingItem empty({0, 16});  // used to divide by its zero width
    empty.DrawTiled(*dst, 0, 0, 50, 50);
    EXPECT_TRUE(empty.draws.empty());
}

TEST(LayoutItem, DrawAtAndAlignedMoves) {
    auto dst = MakeImage(10, 10, 0, false);
    RecordingItem item({100, 50});
    item.MoveTo(3, 4);
    item.DrawAt(*dst, 10, 20);
    ASSERT_EQ(item.draws.size(), 1u);
    // The offset is added to the item's position for this draw only: 3 + 10 = 13.
    EXPECT_EQ(item.draws[0].x, 13);
    EXPECT_EQ(item.GetPosition(), (TPoint{3, 4}));
    item.SetVisible(false);
    item.DrawAt(*dst, 1, 1);
    EXPECT_EQ(item.draws.size(), 1u);

    // The code centres within the rectangle, 100 + (200 - 100) / 2 = 150. The plain 5 is taken as
    // it is, without the rectangle's top of 200.
    item.MoveToAligned(0x80000, 5, TRect{100, 200, 300, 400});
    EXPECT_EQ(item.GetPosition(), (TPoint{150, 5}));
    // Against extent 0 the end code gives 0 - 100 = -100, and adding 7 makes -93. The earlier
    // position (150, 5) plays no part.
    item.MoveByAligned(0x80002, 0x80001, 7, 8);  // codes against extent 0, then moved
    EXPECT_EQ(item.GetPosition(), (TPoint{-93, 8}));
    item.Scale(1.5, 0.5);
    EXPECT_EQ(item.GetSize().width, 150);
    EXPECT_EQ(item.GetSize().height, 25);
    EXPECT_EQ(item.ResolveX(30, 10), 20);
}

// The screen position of a script position, on a 640 x 480 screen for a 200 x 400 picture:
// each axis on its own, a code in the coordinate first, then a code in the offset, then the
// offset taken off.
TEST(LayoutItem, ScriptPositionRulePerAxis) {
    RecordingItem item({200, 400});
    struct Case {
        const char* name;
        int32_t x, y, offX, offY;
        TPoint expected;
    } cases[] = {
        {"codes centre on the screen", 0x80000, 0x80000, 0, 0, {220, 40}},
        {"end and start", 0x80002, 0x80001, 0, 0, {440, 0}},
        {"quarters", 0x80003, 0x80004, 0, 0, {60, 160}},
        {"a code in the coordinate ignores the offset", 0x80000, 0x80002, 50, 0x80003, {220, 80}},
        {"a code in the offset aligns on the own size", 10, 20, 0x80003, 0x80004, {-40, 120}},
        {"a code in the offset that comes to 0", 10, 20, 0x80000, 0x80002, {10, 20}},
        {"plain: the offset is taken off", 300, 0, 50, -10, {250, 10}},
        {"axes apart", 0x80000, 30, 7, 0x80003, {220, -70}},
        {"0x90000 is a plain coordinate", 0x90000, 5, 0, 0, {0x90000, 5}},
        {"the ends of the range hold", INT32_MIN + 5, 0, 10, INT32_MIN, {INT32_MIN, INT32_MAX}},
    };
    // For a code in the offset, the item is aligned within its own size and the result is added:
    // 0x80003 on 200 gives 200 / 4 - 100 = -50, so x = 10 becomes -40. Centre and end come to 0
    // there, since extent and size are equal. In the last row 0 - INT32_MIN does not fit and stops
    // at INT32_MAX.
    for (const Case& c : cases)
        EXPECT_EQ(item.ResolvePositionOn(TSize{640, 480}, c.x, c.y, c.offX, c.offY), c.expected) << c.name;
}

// A script may place a picture at any 32-bit position: its edges and a drawing offset stop at
// the ends of the range rather than wrapping round to the other side of the screen.
TEST(LayoutItem, FarPositionsSaturate) {
    auto dst = MakeImage(10, 10, 0, false);
    RecordingItem item({120, 80});
    item.MoveTo(INT32_MAX - 10, INT32_MIN + 10);
    // Only the right edge saturates; the bottom, INT32_MIN + 10 + 80, still fits.
    EXPECT_EQ(item.GetRect(), (TRect{INT32_MAX - 10, INT32_MIN + 10, INT32_MAX, INT32_MIN + 90}));
    item.DrawAt(*dst, 2000000000, -2000000000);
    ASSERT_EQ(item.draws.size(), 1u);
    EXPECT_EQ(item.draws[0].x, INT32_MAX);
    EXPECT_EQ(item.draws[0].y, INT32_MIN);
    // After saturation, subtracting the offset could not give the old position back, so it must be
    // restored from a saved copy.
    EXPECT_EQ(item.GetPosition(), (TPoint{INT32_MAX - 10, INT32_MIN + 10}));
}

// The item's blend and the extra opacity are multiplied for a single draw. With 1 and 100 the
// product is 100 / 255, which rounds down to 0, and the target stays black.
TEST(DrawableImage, DrawWithOpacityScalesOnceAndRestores) {
    auto src = MakeImage(2, 1, 0xFFFFFFFF, false);
    struct Case {
        int32_t blend, extra;
        uint32_t expected;
    };
    const Case cases[] = {
        {128, 255, 0xFF7F8080},  // opacity 128; red one lower by the in-place division
        {255, 255, 0xFFFFFFFF},  // a plain draw
        {1, 100, 0xFF000000},    // a = 0: nothing
    };
    for (const Case& c : cases) {
        auto dst = MakeImage(2, 1, 0xFF000000, false);
        TDrawableImage pic;
        pic.SetImage(src.get());
        pic.SetBlend(c.blend);
        pic.DrawWithOpacity(*dst, c.extra);
        EXPECT_EQ(dst->Row(0)[0], c.expected) << c.blend;
        // Back at 255 afterwards, so repeated draws do not fade further each time.
        EXPECT_EQ(pic.GetOpacity(), 255);
    }
    TDrawableImage a, b;
    a.SetImage(src.get());
    b.SetImage(src.get());
    EXPECT_TRUE(a.SameAs(b));
    // Items that share an image still differ when their source rectangles do.
    b.SetSourceRect(0, 0, 1, 1);
    EXPECT_FALSE(a.SameAs(b));
    auto copy = a.Clone();
    EXPECT_TRUE(copy->SameAs(a));
}

#include "graphics/screen_canvas.h"
#include "platform/surface.h"

TEST(DrawParam, DrawToSurfaceConvertsInTheScreenFormatAndSkipsKeys) {
    TScreenCanvas canvas;
    ASSERT_TRUE(canvas.SetLayout(8, 4, 1));
    auto surface = plat::TSurface::Create(8, 4, plat::pixel_formats::Rgb565);
    ASSERT_TRUE(surface);
    // Attaching the surface settles the screen format, and the draws below convert to it, so this
    // comes before them.
    ASSERT_TRUE(canvas.AttachSurface(surface.get()));
    ASSERT_EQ(canvas.FormatCode(), 4u);
    surface->ColourFill(nullptr, 0x1234);
    auto img = MakeImage(3, 1, 0, false);
    img->SetColourKey(true);
    img->Row(0)[0] = 0xFF123456;  // red 18, green 52, blue 86
    img->Row(0)[1] = 0;           // keyed
    img->Row(0)[2] = 0xFFFFFFFF;
    TDrawableImage pic;
    pic.SetImage(img.get());
    pic.MoveTo(5, 1);
    EXPECT_EQ(pic.DrawToSurfaceAt(*surface), 0u);
    // Reads one 16-bit pixel, low byte first, stepping rows by the pitch.
    auto word = [&](int32_t x, int32_t y) {
        const uint8_t* p = surface->Pixels() + y * surface->Pitch() + x * 2;
        return uint32_t(p[0] | p[1] << 8);
    };
    // 18 >> 3 = 2, 52 >> 2 = 13 and 86 >> 3 = 10, so 2 << 11 | 13 << 5 | 10 = 4522.
    EXPECT_EQ(word(5, 1), 4522u);
    EXPECT_EQ(word(6, 1), 0x1234u) << "keyed pixel left alone";
    EXPECT_EQ(word(7, 1), 0xFFFFu);
    EXPECT_EQ(word(4, 1), 0x1234u);
    pic.MoveTo(6, 3);  // clipped to the screen: one column
    pic.DrawToSurfaceAt(*surface);
    EXPECT_EQ(word(6, 3), 4522u);
    // Column 7 receives the keyed middle pixel and keeps its fill; the white one would fall on
    // column 8, outside the surface.
    EXPECT_EQ(word(7, 3), 0x1234u);
    // An unclipped rectangle reaching outside the surface writes nothing.
    EXPECT_NE(pic.DrawToSurface(*surface, 7, 0, TRect{0, 0, 3, 1}), 0u);
    EXPECT_EQ(word(7, 0), 0x1234u);
    pic.SetVisible(false);
    pic.MoveTo(0, 0);
    pic.DrawToSurfaceAt(*surface);
    EXPECT_EQ(word(0, 0), 0x1234u);
}
