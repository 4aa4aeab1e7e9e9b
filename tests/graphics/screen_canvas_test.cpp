/*
 * Exercises the layered canvas and the fader that covers it, checking which rectangles get redrawn
 * and which pixels result. Objects sit in numbered layers and report dirty rectangles; RedrawDirty
 * then draws the layers from 0 upwards, clipped to each rectangle, to their union or to the whole
 * screen. Most tests build a small blue screen whose background notes the clip of every draw. The
 * fader is never handed a canvas, so a canvas has to exist before a fader is started. Its own
 * order is start, step to a time, then add the cover to its layer.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "graphics/argb_image.h"
#include "graphics/drawable.h"
#include "graphics/screen_canvas.h"
#include "graphics/screen_fader.h"
#include "graphics_test_util.h"

using gtest_util::MakeImage;

namespace {

// Records the clip rectangle of every draw it is asked for, and fills its area inside that clip
// so pixels can be checked as well.
class ClipRecorder : public TLayoutItem {
public:
    // The size stays empty and Resize does nothing, because Draw goes by the clip rectangle of the
    // target and not by any area of its own.
    explicit ClipRecorder(uint32_t colour) : colour_(colour) {}
    TSize GetSize() const override { return {0, 0}; }
    void Resize(int32_t, int32_t) override {}
    void Draw(TArgbImageBase& target) override {
        // The clip is noted even when it is empty, so tests that count draws see those calls too.
        clips.push_back(target.ClipRect());
        const TRect c = target.ClipRect();
        target.FillRect(c.left, c.top, c.right, c.bottom, colour_);
    }
    uint16_t GetKind() const override { return 98; }
    std::vector<TRect> clips;

private:
    uint32_t colour_;
};

// A 100 x 80 canvas with two layers, the lower one holding the recorder in opaque blue.
struct Screen {
    TScreenCanvas canvas;
    ClipRecorder background{0xFF0000FF};
    Screen() {
        EXPECT_TRUE(canvas.SetLayout(100, 80, 2));
        canvas.AddToLayer(0, &background);
        // Drops whatever the set-up left pending, so a test sees just the redraws it asks for
        // itself. Nothing has been drawn yet, and the pixels are still transparent.
        canvas.ClearDirty();
    }
};

}  // namespace

// Both the area and the number of rectangles matter. The overlapping pair adds up to 900 + 900 =
// 1800 pixels against 1600 for its union, and is drawn once as the union. The three far apart add
// up to 75 against 95 x 75 = 7125, and stay separate.
TEST(ScreenCanvas, DirtyRectanglesRedrawOneByOneOrAsTheirUnion) {
    struct Case {
        const char* what;
        std::vector<TRect> dirty;
        std::vector<TRect> expected;
    };
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    // Single pixels along a diagonal, the last at 90,60. They cover 16 pixels of a 91 x 61 union,
    // so it is their number and not their area that brings the union.
    std::vector<TRect> sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen.push_back(TRect{i * 6, i * 4, i * 6 + 1, i * 4 + 1});
    const Case cases[] = {
        {"far apart",
         {{0, 0, 5, 5}, {90, 0, 95, 5}, {0, 70, 5, 75}},
         {{0, 0, 5, 5}, {90, 0, 95, 5}, {0, 70, 5, 75}}},
        {"overlapping", {{10, 10, 40, 40}, {20, 20, 50, 50}}, {{10, 10, 50, 50}}},
        {"sixteen small", sixteen, {{0, 0, 91, 61}}},
        {"partly outside", {{90, 70, 120, 100}}, {{90, 70, 100, 80}}},
        {"wholly outside", {{200, 200, 210, 210}}, {}},
        {"one outside, two small inside",
         {{200, 200, 201, 201}, {0, 0, 2, 2}, {50, 50, 52, 52}},
         {{0, 0, 2, 2}, {50, 50, 52, 52}}},
        // Areas at the coordinate limits are summed exactly, unclipped and signed.
        {"two rows across every column", {{kMin, 0, kMax, 1}, {kMin, 79, kMax, 80}}, {{0, 0, 100, 80}}},
        {"every coordinate, and a small one", {{kMin, kMin, kMax, kMax}, {0, 0, 2, 2}}, {{0, 0, 100, 80}}},
        {"an inverted one takes its area off",
         {{kMax, kMin, kMin, kMax}, {0, 0, 5, 5}, {90, 70, 95, 75}},
         {{0, 0, 5, 5}, {90, 70, 95, 75}}},
    };
    for (const Case& c : cases) {
        Screen s;
        for (const TRect& r : c.dirty)
            s.canvas.InvalidateRect(r);
        // This holds for the rectangle wholly off the screen as well: it counts as pending until a
        // redraw has dealt with it.
        EXPECT_TRUE(s.canvas.NeedsRedraw());
        s.canvas.RedrawDirty();
        std::vector<TRect> drawn;
        // A rectangle off the screen may still lead to a draw with an empty clip, which paints
        // nothing and is left out of the comparison.
        for (const TRect& r : s.background.clips)
            if (!r.IsEmpty())
                drawn.push_back(r);
        EXPECT_EQ(drawn, c.expected) << c.what;
        EXPECT_FALSE(s.canvas.NeedsRedraw()) << c.what;
    }
}

// Canvases may die in any order, so the instance has to fall back to the newest survivor and not
// simply to the one made before.
TEST(ScreenCanvas, InstanceIsTheNewestCanvasStillAlive) {
    // Compared with at the end in place of null, so the test also holds if another canvas is alive
    // already.
    TScreenCanvas* const before = TScreenCanvas::Instance();
    auto a = std::make_unique<TScreenCanvas>();
    auto b = std::make_unique<TScreenCanvas>();
    auto c = std::make_unique<TScreenCanvas>();
    EXPECT_EQ(TScreenCanvas::Instance(), c.get());
    // Out of turn: the middle one, then the newest, then the oldest before the last.
    b.reset();
    EXPECT_EQ(TScreenCanvas::Instance(), c.get());
    c.reset();
    // The canvas made just before c is already gone, so the role passes over it to a.
    EXPECT_EQ(TScreenCanvas::Instance(), a.get());
    auto d = std::make_unique<TScreenCanvas>();
    // Destroying an older canvas must leave the newest one in its role.
    a.reset();
    EXPECT_EQ(TScreenCanvas::Instance(), d.get());
    d.reset();
    EXPECT_EQ(TScreenCanvas::Instance(), before);
}

// A full redraw takes in the pending rectangle, so the background is drawn once with the whole
// screen as its clip and not a second time for the small one.
TEST(ScreenCanvas, FullRedrawIgnoresRectanglesAndClearsThem) {
    Screen s;
    s.canvas.InvalidateRect(TRect{1, 1, 2, 2});
    s.canvas.Invalidate();
    s.canvas.RedrawDirty();
    ASSERT_EQ(s.background.clips.size(), 1u);
    EXPECT_EQ(s.background.clips[0], (TRect{0, 0, 100, 80}));
    EXPECT_FALSE(s.canvas.NeedsRedraw());
    // The target keeps the clip rectangle of the last draw.
    EXPECT_EQ(s.canvas.ClipRect(), (TRect{0, 0, 100, 80}));
    EXPECT_TRUE(s.canvas.Flags() & TArgbImageBase::kFlagClipSet);
    s.canvas.RedrawDirty();  // nothing pending: nothing drawn
    EXPECT_EQ(s.background.clips.size(), 1u);
}

// RedrawDirty on an invisible canvas neither draws nor forgets. The two 4 x 4 corners wait and are
// then drawn separately, in the order they were reported.
TEST(ScreenCanvas, InvisibleListKeepsItsRectanglesForALaterFrame) {
    Screen s;
    s.canvas.SetVisible(false);
    s.canvas.InvalidateRect(TRect{0, 0, 4, 4});
    s.canvas.InvalidateRect(TRect{96, 76, 100, 80});
    s.canvas.RedrawDirty();
    EXPECT_TRUE(s.background.clips.empty());
    EXPECT_TRUE(s.canvas.NeedsRedraw());
    s.canvas.SetVisible(true);
    s.canvas.RedrawDirty();
    EXPECT_EQ(s.background.clips, (std::vector<TRect>{{0, 0, 4, 4}, {96, 76, 100, 80}}));
    EXPECT_EQ(s.canvas.Row(0)[0], 0xFF0000FFu);
    EXPECT_EQ(s.canvas.Row(79)[99], 0xFF0000FFu);
    EXPECT_EQ(s.canvas.Row(40)[50], 0u) << "untouched canvas stays transparent";
}

// Reporting rectangles while nothing is drawn must not let the list grow without end.
TEST(ScreenCanvas, LongInvisibleSpellCollapsesIntoTheUnion) {
    Screen s;
    s.canvas.SetVisible(false);
    for (int frame = 0; frame < 10000; ++frame) {
        s.canvas.InvalidateRect(TRect{frame % 90, frame % 70, frame % 90 + 3, frame % 70 + 3});
        s.canvas.RedrawDirty();
    }
    EXPECT_LE(s.canvas.DirtyRects().size(), TScreenCanvas::kMergeThreshold);
    s.canvas.SetVisible(true);
    s.canvas.RedrawDirty();
    ASSERT_EQ(s.background.clips.size(), 1u);
    // The left edge runs from 0 to 89 and the top from 0 to 69; with 3 added for the size, the
    // union ends at 92 and 72.
    EXPECT_EQ(s.background.clips[0], (TRect{0, 0, 92, 72}));
}

TEST(ScreenCanvas, DrawOrderAndOffset) {
    Screen s;
    auto red = MakeImage(10, 10, 0xFFFF0000, false);
    TDrawableImage top;
    top.SetImage(red.get());
    top.MoveTo(5, 5);
    s.canvas.AddToLayer(1, &top);
    s.canvas.Invalidate();
    s.canvas.RedrawDirty();
    EXPECT_EQ(s.canvas.Row(5)[5], 0xFFFF0000u);
    EXPECT_EQ(s.canvas.Row(4)[4], 0xFF0000FFu);
    // The offset is applied while drawing: the picture shows up at 5 + 20 = 25, yet its own
    // position stays 5. The recorder fills the clip whatever the offset, so blue returns where the
    // picture was.
    s.canvas.MoveTo(20, 0);  // every object drawn moved by the list's offset
    s.canvas.Invalidate();
    s.canvas.RedrawDirty();
    EXPECT_EQ(s.canvas.Row(5)[25], 0xFFFF0000u);
    EXPECT_EQ(s.canvas.Row(5)[5], 0xFF0000FFu);
    EXPECT_EQ(top.GetX(), 5);
    // Clearing takes the objects out but keeps both layers, so 0 and 1 remain valid and layer 2 is
    // refused.
    s.canvas.ClearLayers();
    EXPECT_EQ(s.canvas.LayerCount(), 2u);
    EXPECT_TRUE(s.canvas.GetLayer(0).empty());
    EXPECT_FALSE(s.canvas.AddToLayer(2, &top));
}

TEST(ScreenCanvas, TranslucentPicturesOnTheBareScreenKeepTheirColour) {
    // The screen starts transparent: a translucent picture where nothing was drawn keeps its
    // own colour at its alpha (an opaque black screen would darken it), and one over another
    // takes the rule that keeps alpha. The row is wide enough for the vector loops.
    TScreenCanvas canvas;
    ASSERT_TRUE(canvas.SetLayout(48, 2, 1));
    EXPECT_TRUE(canvas.HasAlphaChannel());
    auto img = MakeImage(41, 1, 0x80FF8040, true);
    TDrawableImage pic;
    pic.SetImage(img.get());
    pic.MoveTo(3, 1);
    canvas.AddToLayer(0, &pic);
    // A redraw does not wipe the canvas first, so the second pass lays the picture over its own
    // first copy. The alpha becomes 128 + 128 x 127 / 255 = 191, or 0xBF, and the colours drop to
    // about three quarters: 0x80 to 0x60, 0x40 to 0x30.
    for (uint32_t expected : {0x80FF8040u, 0xBFBF6030u}) {
        canvas.Invalidate();
        canvas.RedrawDirty();
        // The picture is 41 pixels wide from x = 3, so its last column is 43.
        for (int32_t x = 3; x < 44; ++x)
            ASSERT_EQ(canvas.Row(1)[x], expected) << x;
        EXPECT_EQ(canvas.Row(1)[2], 0u);
        EXPECT_EQ(canvas.Row(0)[10], 0u);
    }
}

TEST(ScreenCanvas, ObjectsReportTheirRectangles) {
    Screen s;
    auto img = MakeImage(10, 6, 0xFFFFFFFF, false);
    TDrawableImage pic;
    pic.SetImage(img.get());
    pic.MoveTo(30, 40);
    pic.Invalidate();
    pic.InvalidateRect(TRect{1, 2, 3, 4});
    // The picture was never added to a layer, and still its reports arrive. InvalidateRect takes
    // coordinates relative to the picture, so 1,2 becomes 31,42. The second rectangle lies inside
    // the first but is kept as its own entry.
    EXPECT_EQ(s.canvas.DirtyRects(), (std::vector<TRect>{{30, 40, 40, 46}, {31, 42, 33, 44}}));
    pic.SetXAligned(0x80000);
    // Half of the 100 - 10 pixels left beside the picture.
    EXPECT_EQ(pic.GetX(), 45);
}

// Begin takes its start time from the clock, here 1000, while Start and Step are given their times
// directly.
TEST(ScreenFader, StatesAndValues) {
    uint32_t now = 1000;
    Screen s;
    TScreenFader fader([&] { return now; });
    fader.Begin(TScreenFader::kCovering, 100, 0xFF000000, TScreenFader::kLastLayer);
    EXPECT_EQ(fader.GetLayer(), 1);
    EXPECT_EQ(fader.GetValue(), 0);
    EXPECT_TRUE(s.canvas.FullRedrawPending());
    s.canvas.ClearDirty();
    // The clock reading, then what Update must return and leave behind. The update that reaches
    // the full value reports 2, and the one after it reports 3 without asking for another redraw.
    struct Step {
        uint32_t at;
        int32_t value, state;
        bool redraw;
    };
    const Step steps[] = {
        {990, 0, 1, false},     // before the start counts as 0
        {1050, 127, 1, true},   // 50 x 255 / 100
        {1050, 127, 1, false},  // unchanged value: no redraw
        {1100, 255, 2, true},  {1200, 255, 3, false},
    };
    for (const Step& st : steps) {
        now = st.at;
        EXPECT_EQ(fader.Update(), st.state) << st.at;
        EXPECT_EQ(fader.GetValue(), st.value) << st.at;
        EXPECT_EQ(s.canvas.FullRedrawPending(), st.redraw) << st.at;
        // Without this, a redraw asked for by one step would still be pending in the next.
        s.canvas.ClearDirty();
    }
    fader.Start(0, TScreenFader::kUncovering, 0, 0xFFFFFFFF, 7);  // duration 0: at once
    EXPECT_EQ(fader.GetValue(), 255);
    // Layer 7 does not exist on this canvas; the fader settles for the last one.
    EXPECT_EQ(fader.GetLayer(), 1);
    // Uncovering starts at full cover, and with no duration the first step ends it, even at the
    // start time itself.
    EXPECT_EQ(fader.Step(0), TScreenFader::kJustFinished);
    EXPECT_EQ(fader.GetValue(), 0);
    fader.Start(0, TScreenFader::kCovering, 1000, 0xFFFFFFFF, 0);
    // Finish jumps to the end value of the running direction and goes straight to idle.
    fader.Finish();
    EXPECT_EQ(fader.GetValue(), 255);
    EXPECT_EQ(fader.GetState(), TScreenFader::kIdle);
    fader.Reset();
    EXPECT_EQ(fader.GetValue(), 0);
}

TEST(ScreenFader, CoversTheScreenThroughItsLayer) {
    struct Case {
        int32_t kind;
        uint32_t colour;
        uint32_t expected;
    };
    const Case cases[] = {
        {TScreenFader::kBlendKind, 0xFF000000, 0xFF00007F},  // 128 of black over blue: 127 x 255 / 255
        {TScreenFader::kAddKind, 0xFFFF0000, 0xFF8000FF},    // half red added
        {1, 0xFFFF0000, 0xFF0000FF},                         // other kinds add nothing
    };
    for (const Case& c : cases) {
        Screen s;
        TScreenFader fader([] { return 0u; });
        fader.SetKind(c.kind);
        fader.Start(0, TScreenFader::kCovering, 255, c.colour, 1);
        fader.Step(128);
        // The expected colours are worked out for a value of 128, so a wrong value stops the test
        // here.
        ASSERT_EQ(fader.GetValue(), 128);
        fader.AddToLayer();
        s.canvas.RedrawDirty();
        // The third kind leaves plain blue and not a transparent pixel, which shows that the
        // redraw took place without a cover.
        EXPECT_EQ(s.canvas.Row(40)[50], c.expected) << c.kind;
    }
}

// Added every frame, the cover stays one object: in the layer of the latest start, with the
// latest value, and gone from the canvas with the fader.
TEST(ScreenFader, AddedEachFrameStaysOneObject) {
    Screen s;
    const size_t top = s.canvas.LayerCount() - 1;
    {
        // The inner block ends the fader while the canvas lives on, so the last check can look at
        // the layer it leaves behind.
        TScreenFader fader([] { return 0u; });
        fader.Start(0, TScreenFader::kCovering, 255, 0xFF000000, 0);
        fader.AddToLayer();
        fader.AddToLayer();
        EXPECT_EQ(s.canvas.GetLayer(0).size(), 2u);  // the background and the cover
        // A new start with another layer moves the cover at the next AddToLayer: layer 0 is back
        // to the background alone. Duration 0 makes Step(0) reach 255, an opaque black.
        fader.Start(0, TScreenFader::kCovering, 0, 0xFF000000, TScreenFader::kLastLayer);
        fader.Step(0);
        fader.AddToLayer();
        EXPECT_EQ(s.canvas.GetLayer(0).size(), 1u);
        ASSERT_EQ(s.canvas.GetLayer(top).size(), 1u);
        EXPECT_EQ(s.canvas.GetLayer(top)[0]->GetBlend(), 255);
        s.canvas.RedrawDirty();
        EXPECT_EQ(s.canvas.Row(40)[50], 0xFF000000u);
    }
    EXPECT_TRUE(s.canvas.GetLayer(top).empty());
}
