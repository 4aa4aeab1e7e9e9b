/*
 * Runs screen effects that replace a sprite's red picture with a blue one on a 64 by 48 stage,
 * then compares pixels, progress and what is left behind. A test starts an effect through Stage,
 * sets the host clock by hand and calls Step, so the elapsed time is exact. Stage, effect and
 * environment share that clock and the sprite. Progress runs from 0 to 8192: the step that reaches
 * the end still draws it and sets Abort, and the next step returns false and lets go of the before
 * picture. Later tests cover reset, saving, and deletion in mid-run.
 */
#include "present/screen_effect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/buffer_stream.h"
#include "core/serializer.h"
#include "engine/core.h"
#include "engine/settings.h"
#include "engine/system.h"
#include "graphics/argb_image.h"
#include "graphics/grey_mask.h"
#include "graphics/pixel_ops.h"
#include "graphics/screen_canvas.h"
#include "present/effect_env.h"
#include "present/stage_fixture.h"
#include "present/stage_setup.h"

namespace {

constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF;

using namespace effect_kind;
// A job code is the effect kind added to kJobEffect. MakeScreenEffect takes the code, while
// EffectDefaultTime, MakeMaskPattern and CreateGraphicJob take the bare kind, so the two must not
// be mixed.
constexpr int32_t Code(int32_t kind) { return kJobEffect + kind; }

using effect_test::Env;

// Red in sprite n.
struct Stage : effect_test::Stage {
    // Start is handed the sprite and the after picture; the before picture is whatever the sprite
    // holds by then, so red has to be in place first.
    Stage() { g.Sprite(n).Show(g.Factory(), u"red.bmp", 0, 0, 0); }

    // The effect of the code over this stage, not started (a loaded one starts from its record).
    Env& Make(int32_t code) {
        effect = MakeScreenEffect(code, MakeEnv());
        return *env;
    }
    // The effect of the code over the sprite, red to blue, not yet stepped.
    GrDwarfEffect& Start(int32_t code, int32_t time, int32_t options = 0) {
        Make(code);
        // The style goes in before Start so that the time is known when the effect begins. A time
        // of -1 picks the kind's default, for instance 2000 for a slice.
        effect->SetStyle(time, nullptr);
        effect->Start(g.Sprite(n), g.Factory().CreateByKind(u"blue.bmp"), options);
        return *effect;
    }
};

// Progress is elapsed x 8192 / time, cut to a whole number and held at 8192; a time of zero or
// less counts as finished. For 270000 of 300000 the product is 2211840000, past the signed 32-bit
// range, so it needs the wider type to give 7372.
TEST(ScreenEffect, ProgressInSixtyFourBits) {
    struct Case {
        int32_t time;
        int64_t elapsed;
        int32_t p;
    } cases[] = {
        {512, 0, 0},
        {512, 256, 4096},
        {512, 511, 8176},
        {512, 512, 8192},
        {512, 9000, 8192},
        {0, 0, 8192},
        {-5, 0, 8192},
        {300000, 270000, 7372},
        {300000, 300000, 8192},
        {INT32_MAX, INT32_MAX, 8192},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EffectProgress(c.elapsed, c.time), c.p) << c.time << " " << c.elapsed;
    EXPECT_EQ(EffectDefaultTime(kCut), 0);
    EXPECT_EQ(EffectDefaultTime(kBlend), 500);
    EXPECT_EQ(EffectDefaultTime(kMaskTent), 500);
    EXPECT_EQ(EffectDefaultTime(kMaskBlocksRight), 2000);
    EXPECT_EQ(EffectDefaultTime(kScrollUp), 2000);
}

// At 256 of 512 ms the edge stands in the middle of the picture, x = 32 or y = 24, and the two
// pixels checked lie directly on either side of it. With flat colours a slice and a scroll in the
// same direction give the same result here.
TEST(ScreenEffect, SlicesAtHalfway) {
    struct Case {
        int32_t code;
        int32_t x0, y0, x1, y1;  // a pixel on each side of the edge
        uint32_t first, second;
    } cases[] = {
        {Code(kSliceLeft), 31, 10, 32, 10, kRed, kBlue},   {Code(kSliceRight), 31, 10, 32, 10, kBlue, kRed},
        {Code(kSliceUp), 10, 23, 10, 24, kRed, kBlue},     {Code(kSliceDown), 10, 23, 10, 24, kBlue, kRed},
        {Code(kScrollRight), 31, 10, 32, 10, kBlue, kRed}, {Code(kScrollLeft), 31, 10, 32, 10, kRed, kBlue},
        {Code(kScrollDown), 10, 23, 10, 24, kBlue, kRed},  {Code(kScrollUp), 10, 23, 10, 24, kRed, kBlue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Stage s;
        // The clock starts away from zero, so an effect that used the raw time instead of the time
        // since its start would miss 4096.
        s.host.now = 1000;
        GrDwarfEffect& e = s.Start(c.code, 512);
        ASSERT_TRUE(e.Step());
        s.host.now = 1256;
        ASSERT_TRUE(e.Step());
        EXPECT_EQ(e.Progress(), 4096);
        auto px = s.Render();
        EXPECT_EQ(s.At(px, c.x0, c.y0), c.first);
        EXPECT_EQ(s.At(px, c.x1, c.y1), c.second);
    }
}

// The end takes two steps: at 512 ms the finished picture is drawn and Step still returns true, so
// the frame loop can show it; the step after that finishes and returns false.
TEST(ScreenEffect, EndsTheFrameAfterItDrawsTheEnd) {
    Stage s;
    GrDwarfEffect& e = s.Start(Code(kScrollRight), 512, GrDwarfEffect::kOptMerge);
    EXPECT_TRUE(e.IsBlocking());
    EXPECT_EQ(s.env->resumed, 1);
    EXPECT_EQ(s.g.Sprite(s.n).Effect(), &e);
    int frame = 0;
    // Frames 0 to 31 reach at most 31 x 16 = 496 ms, short of 512, so Abort has to stay 0 in all
    // of them.
    for (; frame < 32; ++frame) {
        s.host.now = uint32_t(frame * 16);
        ASSERT_TRUE(e.Step()) << frame;
        EXPECT_EQ(e.Abort, 0) << frame;
    }
    s.host.now = 32 * 16;
    EXPECT_TRUE(e.Step());
    EXPECT_EQ(e.Abort, 1);
    EXPECT_EQ(e.Progress(), 8192);
    auto px = s.Render();
    EXPECT_EQ(s.At(px, 0, 0), kBlue);
    EXPECT_EQ(s.At(px, 63, 47), kBlue);
    EXPECT_FALSE(e.IsEnded());
    s.host.now = 33 * 16;
    EXPECT_FALSE(e.Step());
    EXPECT_TRUE(e.IsEnded());
    // The after picture stays on the sprite, back where it started; the before one is gone.
    EXPECT_EQ(s.g.Sprite(s.n).Effect(), nullptr);
    ASSERT_NE(s.g.Sprite(s.n).Object(), nullptr);
    // A scroll moves the pictures while it runs, so the after picture must be put back at its own
    // position or it would stay displaced.
    EXPECT_EQ(s.g.Sprite(s.n).Object()->Item().GetX(), 0);
    EXPECT_EQ(s.Refs(u"red.bmp"), 0);
    // kOptMerge makes the finished effect report its sprite's number to the environment, once.
    EXPECT_EQ(s.env->merged, std::vector<int32_t>{s.n});
    px = s.Render();
    EXPECT_EQ(s.At(px, 10, 10), kBlue);
}

// Two ways to the end differ by one step. A cut, by kind or by the environment's wish, finishes
// within the first Step, while a time of 0 draws the end first and finishes on the second.
TEST(ScreenEffect, CutsAndShortCuts) {
    struct Case {
        const char* what;
        int32_t code;
        int32_t time;
        bool cut;
    } cases[] = {
        {"cut", Code(kCut), -1, false},
        {"no time", Code(kSliceLeft), 0, false},  // the end is drawn, then it ends
        {"skipping", Code(kSliceLeft), 512, true},
        {"skipping a scroll", Code(kScrollLeft), -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Stage s;
        GrDwarfEffect& e = s.Start(c.code, c.time, GrDwarfEffect::kOptNoBlock);
        EXPECT_FALSE(e.IsBlocking());
        // The wish to cut is set after Start, so the effect has to ask for it when it steps.
        s.env->cut = c.cut;
        const bool once = c.code == Code(kCut) || c.cut;
        EXPECT_EQ(e.Step(), !once);
        if (!once) {
            EXPECT_FALSE(e.Step());
        }
        EXPECT_TRUE(e.IsEnded());
        auto px = s.Render();
        EXPECT_EQ(s.At(px, 5, 5), kBlue);
        EXPECT_EQ(s.Refs(u"red.bmp"), 0);
    }
}

TEST(ScreenEffect, DefaultTimeAndPausedStart) {
    Stage s;
    // Starting paused leaves the environment's resumed count at 0, and the time spent paused must
    // not count as progress. After Resume at 5000, the clock at 6000 gives 1000 of 2000 ms, which
    // is 4096.
    GrDwarfEffect& e = s.Start(Code(kSliceRight), -1, GrDwarfEffect::kOptPaused);
    EXPECT_EQ(e.Time, 2000);
    EXPECT_TRUE(e.IsPaused());
    EXPECT_EQ(s.env->resumed, 0);
    s.host.now = 5000;
    e.Step();  // paused: nothing moves
    EXPECT_EQ(e.Progress(), 0);
    e.Resume();
    e.Step();
    s.host.now = 6000;
    e.Step();
    EXPECT_EQ(e.Progress(), 4096);
}

// The screen redraws only invalidated rectangles: each step that changes the picture marks the
// pictures' area, and a step at the same time marks nothing, so the frame loop can end a frame.
TEST(ScreenEffect, ChangedStepsMarkThePicturesForRedraw) {
    for (int32_t code : {Code(kBlend), Code(kBlendMultiply), Code(kSliceLeft)}) {
        SCOPED_TRACE(code);
        // Being declared before the stage, the canvas is destroyed after it, so it is still there
        // while the stage and the effect are torn down.
        TScreenCanvas canvas;
        ASSERT_TRUE(canvas.SetLayout(640, 480, 1));
        Stage s;
        s.host.now = 1000;
        GrDwarfEffect& e = s.Start(code, 512);
        e.Step();
        // The marks of starting and of the first step are dropped, so that the second step, at the
        // same clock, is judged alone.
        canvas.ClearDirty();
        e.Step();
        EXPECT_FALSE(canvas.NeedsRedraw());
        // After 100 of 512 ms the slice's edge has moved about 12 columns, yet the whole 64 by 48
        // area is expected to be marked, as for the blends.
        s.host.now = 1100;
        e.Step();
        ASSERT_FALSE(canvas.DirtyRects().empty());
        for (const TRect& r : canvas.DirtyRects())
            EXPECT_EQ(r, (TRect{0, 0, 64, 48}));
    }
}

TEST(ScreenEffect, BlendThroughTheMixer) {
    struct Case {
        int32_t code;
        uint32_t half;  // red over black, then blue, at value 127
    } cases[] = {
        {Code(kBlend), 0xFF80007F},     // dissolved
        {Code(kBlendAdd), 0xFF80007F},  // before at 128, after added at 127
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Stage s;
        // The cast is unchecked: it holds because both codes in the table are blend kinds, and
        // Value and Mixing exist on GdeBlend.
        auto& e = static_cast<GdeBlend&>(s.Start(c.code, 512));
        EXPECT_TRUE(e.Mixing());
        e.Step();
        s.host.now = 256;
        e.Step();
        // 255 x 256 / 512 is 127.5, cut to 127, which leaves 128 for the before picture. Red
        // therefore shows as 0x80 and blue as 0x7F.
        EXPECT_EQ(e.Value(), 127);
        const uint32_t px = s.At(s.Render(), 20, 20);
        // Blue, green and red are compared separately with a tolerance of 1 for the mixer's
        // rounding; a difference on the packed value would weigh the channels unequally.
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int((px >> shift) & 0xFF), int((c.half >> shift) & 0xFF), 1) << std::hex << px;
        s.host.now = 512;
        e.Step();
        EXPECT_EQ(e.Abort, 1);
        EXPECT_EQ(s.At(s.Render(), 20, 20), kBlue);
        EXPECT_FALSE(e.Step());
        // The after picture draws as its own again.
        auto* after = dynamic_cast<TDrawableImage*>(&s.g.Sprite(s.n).Object()->Item());
        ASSERT_NE(after, nullptr);
        // The operation used for mixing has to be taken off again, since this picture stays on the
        // sprite after the effect has gone.
        EXPECT_EQ(after->GetOp(), 0u);
        EXPECT_EQ(s.Refs(u"red.bmp"), 0);
    }
}

// Here the after picture comes from a definition file instead of a bitmap, and Mixing turns false.
// The blend then falls back to drawing the pictures with separate blend values, raised by a dip
// towards the middle.
TEST(ScreenEffect, BlendWithoutTheMixer) {
    Stage s;
    s.Write("t0.bmp", stagefile::Bmp24(4, 4, 0x00FF00));
    s.Write("t1.bmp", stagefile::Bmp24(2, 2, 0x0000FF));
    s.WriteText("d.spd", stage_test::kDefinition);
    auto e = std::make_unique<Env>();
    // The plain pointer is taken before the environment moves into the effect, which owns it from
    // then on; s.env is valid for as long as that effect lives.
    s.env = e.get();
    s.env->now = &s.host.now;
    s.env->screen = s.host.screen;
    s.effect = MakeScreenEffect(Code(kBlend), std::move(e));
    s.effect->SetStyle(512, nullptr);
    s.effect->Start(s.g.Sprite(s.n), s.g.Factory().CreateByKind(u"d.spd"), 0);
    auto& b = static_cast<GdeBlend&>(*s.effect);
    EXPECT_FALSE(b.Mixing());
    b.Step();
    s.host.now = 256;
    b.Step();
    // Value 127 dips by 85: the before picture alone at min(255 - 127 + 85, 255) = 213, which
    // the blit takes as 255 x 213 >> 8 over black (the after picture's 212 would give 211).
    EXPECT_EQ(s.At(s.Render(), 20, 20), 0xFFD40000u);
    s.host.now = 512;
    b.Step();
    EXPECT_FALSE(b.Step());
    // The sprite ends up holding the object made from the definition, which shows in its kind.
    EXPECT_EQ(s.g.Sprite(s.n).Object()->Kind(), 20);
    EXPECT_EQ(s.Refs(u"red.bmp"), 0);
}

TEST(ScreenEffect, BlendValueInSixtyFourBits) {
    Stage s;
    auto& e = static_cast<GdeBlend&>(s.Start(Code(kBlend), 300000));
    e.Step();
    s.host.now = 270000;
    e.Step();
    // 255 x 270000 / 300000 is 229.5, cut to 229.
    EXPECT_EQ(e.Value(), 229);
    s.host.now = 300000;
    e.Step();
    EXPECT_EQ(e.Value(), 255);
    EXPECT_EQ(e.Abort, 1);
    // The dip of the unmixed blend: nothing at the ends, 85 halfway.
    EXPECT_EQ(SineEntry(0) / 3, 0);
    // 127 x 128 / 255 is 63, one entry short of the table's top. Half a turn is 128 entries and
    // the amplitude is 256, so the entry divided by 3 gives 85.
    EXPECT_EQ(SineEntry(127 * 128 / 255) / 3, 85);
    EXPECT_EQ(SineEntry(128), 0);
    EXPECT_EQ(SineEntry(64 + 64), 0);
    EXPECT_EQ(SineEntry(192), -256);
}

// A column shows the after picture when its pattern entry lies below the current step. In the tent
// the entries climb 0 to 15 and fall back, so at step 8 of 16 columns 0 to 7 and 24 to 31 are
// blue.
TEST(ScreenEffect, MaskWipesAtHalfway) {
    struct Case {
        int32_t code;
        std::vector<int32_t> blue, red;  // columns
    } cases[] = {
        {Code(kMaskUp), {0, 15, 32, 47}, {16, 31, 48}},
        {Code(kMaskDown), {16, 31, 48}, {0, 15, 32}},
        {Code(kMaskTent), {0, 7, 24, 31, 32}, {8, 15, 16, 23}},
        // 16k + j holds k + j; below 10 shows the after picture.
        {Code(kMaskBlocksRight), {0, 9, 16, 24, 32, 39, 48, 54}, {10, 15, 25, 40, 55, 63}},
        {Code(kMaskBlocksLeft), {0, 6, 16, 23, 32, 40, 48, 57}, {7, 15, 24, 31, 41, 47, 58, 63}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Stage s;
        auto& e = static_cast<GdeMask&>(s.Start(c.code, 512));
        e.Step();
        auto px = s.Render();
        // At step 0 not even a column with entry 0 may show the after picture, so the comparison
        // with the step has to be strict.
        EXPECT_EQ(s.At(px, 0, 0), kRed);
        EXPECT_EQ(s.At(px, 63, 47), kRed);
        s.host.now = 256;
        e.Step();
        px = s.Render();
        for (int32_t x : c.blue)
            EXPECT_EQ(s.At(px, x, 7), kBlue) << x;
        for (int32_t x : c.red)
            EXPECT_EQ(s.At(px, x, 7), kRed) << x;
        s.host.now = 512;
        e.Step();
        px = s.Render();
        EXPECT_EQ(std::count(px.begin(), px.end(), kBlue), 64 * 48);
        EXPECT_FALSE(e.Step());
        auto* after = dynamic_cast<TDrawableImage*>(&s.g.Sprite(s.n).Object()->Item());
        ASSERT_NE(after, nullptr);
        // A ramp left on the picture would keep masking it after the effect ended.
        EXPECT_EQ(after->GetMaskRamp(), nullptr);
        EXPECT_EQ(s.Refs(u"red.bmp"), 0);
    }
}

TEST(ScreenEffect, MaskPatterns) {
    EXPECT_EQ(GdeMask(Code(kMaskUp), nullptr).Steps(), 1);  // no pattern before Start
    // At 640 there are 40 whole blocks and b = 56.
    auto wide = MakeMaskPattern(kMaskBlocksRight, 640);
    // The range is the number of whole blocks plus the 16 columns of one block, 40 + 16. The
    // highest entry, 39 + 15 = 54, stays below it, so the last step uncovers the full width.
    EXPECT_EQ(wide.range, 56);
    EXPECT_EQ(wide.entries[639], 39 + 15);
    EXPECT_EQ(MakeMaskPattern(kMaskBlocksLeft, 640).entries[0], 39);
    EXPECT_EQ(MakeMaskPattern(kMaskTent, 640).range, 16);
    // At 170 the ten columns past the last whole block continue it, capped at b - 1 = 25.
    auto left = MakeMaskPattern(kMaskBlocksRight, 170);
    ASSERT_EQ(left.entries.size(), 170u);
    EXPECT_EQ(left.range, 26);
    EXPECT_EQ(left.entries[159], 9 + 15);
    for (size_t i = 160; i < 170; ++i)
        EXPECT_EQ(left.entries[i], 25) << i;
    auto right = MakeMaskPattern(kMaskBlocksLeft, 170);
    EXPECT_EQ(right.entries[0], 9);
    EXPECT_EQ(right.entries[144], 0);
    EXPECT_EQ(right.entries[159], 15);
    // The reversed pattern ends on block 0, so its leftover columns go on from 15 and reach 16 to
    // 25 exactly, without running into the cap.
    EXPECT_EQ(right.entries[160], 16);
    EXPECT_EQ(right.entries[169], 25);
    // Narrower than a block: one block from 0.
    auto narrow = MakeMaskPattern(kMaskBlocksRight, 10);
    EXPECT_EQ(narrow.range, 16);
    EXPECT_EQ(narrow.entries[9], 9);
}

// The mask's grey decides when a pixel changes: dark ones turn first, with a soft edge between.
// Grey is x * 4, so columns 28, 32 and 36 hold 112, 128 and 144, which are the last full, a mixed
// and the first untouched column halfway through.
TEST(ScreenEffect, AlphaMaskWipe) {
    Stage s;
    TDibGreyMask mask;
    ASSERT_TRUE(mask.Create(64, 48));
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x)
            mask.Row(y)[x] = uint8_t(x * 4);
    auto e = std::make_unique<Env>();
    s.env = e.get();
    s.env->now = &s.host.now;
    s.env->screen = s.host.screen;
    s.effect = MakeScreenEffect(Code(kAlphaMaskWipe), std::move(e));
    s.effect->SetStyle(512, &mask);
    s.effect->Start(s.g.Sprite(s.n), s.g.Factory().CreateByKind(u"blue.bmp"), 0);
    auto& a = static_cast<GdeAMask&>(*s.effect);
    a.Step();
    EXPECT_EQ(s.At(s.Render(), 0, 0), kRed);
    s.host.now = 256;
    a.Step();
    // Step 1152 of 2304: the after picture covers fully up to grey 112 and not from 144.
    EXPECT_EQ(a.Current(), 1152);
    auto px = s.Render();
    EXPECT_EQ(s.At(px, 28, 3), kBlue);
    EXPECT_NE(s.At(px, 32, 3), kBlue);
    EXPECT_NE(s.At(px, 32, 3), kRed);
    EXPECT_EQ(s.At(px, 36, 3), kRed);
    s.host.now = 512;
    a.Step();
    EXPECT_EQ(a.Abort, 1);
    px = s.Render();
    EXPECT_EQ(std::count(px.begin(), px.end(), kBlue), 64 * 48);
    EXPECT_FALSE(a.Step());
    EXPECT_EQ(s.Refs(u"red.bmp"), 0);
}

// Past the edge a slice's part that lets the whole picture through shows it, not the stage under.
TEST(ScreenEffect, SliceShowsTheWholePictureThroughAPartThatLetsItThrough) {
    struct Case {
        int32_t code;
        bool halfAfter;  // else the before picture at half blend
        uint32_t before, past;
    } cases[] = {
        {Code(kSliceLeft), true, kRed, BlendRgbOpaque(kRed, 128, kBlue)},
        {Code(kSliceRight), false, kBlue, BlendRgbOpaque(kBlue, 128, kRed)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Stage s;
        // The before picture is still the sprite's own object here, whereas the after picture can
        // be reached through After only once Start has taken it.
        if (!c.halfAfter)
            s.g.Sprite(s.n).Object()->SetBlendValue(128);
        GrDwarfEffect& e = s.Start(c.code, 512);
        if (c.halfAfter)
            e.After()->SetBlendValue(128);
        e.Step();
        s.host.now = 256;
        e.Step();
        auto px = s.Render();
        EXPECT_EQ(s.At(px, 10, 10), c.before);
        EXPECT_EQ(s.At(px, 40, 10), c.past);
    }
}

// The stage skips what an effect covers: every family, over pictures that cover the screen and
// over ones that leave some of it to what lies under, draws as every layer drawn in turn.
TEST(ScreenEffect, DrawsAsEveryLayerDrawnInTurn) {
    TDibGreyMask mask;
    ASSERT_TRUE(mask.Create(64, 48));
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x)
            mask.Row(y)[x] = uint8_t((x + y) * 2);
    enum class Variant { kOpaque, kAfterHalfBlend, kBeforeHalfBlend, kAfterMoved, kAfterSmall };
    const Variant variants[] = {Variant::kOpaque, Variant::kAfterHalfBlend, Variant::kBeforeHalfBlend,
                                Variant::kAfterMoved, Variant::kAfterSmall};
    for (int32_t code :
         {Code(kCut), Code(kBlend), Code(kBlendAdd), Code(kBlendMultiply), Code(kMaskUp),
          Code(kMaskBlocksRight), Code(kAlphaMaskWipe), Code(kSliceLeft), Code(kSliceRight), Code(kSliceUp),
          Code(kSliceDown), Code(kScrollRight), Code(kScrollLeft), Code(kScrollDown), Code(kScrollUp)})
        for (Variant v : variants) {
            Stage s;
            s.Write("small.bmp", stagefile::Bmp24(40, 30, 0x00C000));
            auto e = std::make_unique<Env>();
            e->now = &s.host.now;
            e->screen = s.host.screen;
            e->g = &s.g;
            s.effect = MakeScreenEffect(code, std::move(e));
            s.effect->SetStyle(512, &mask);
            auto after = s.g.Factory().CreateByKind(v == Variant::kAfterSmall ? u"small.bmp" : u"blue.bmp");
            // Moved by 8, the picture leaves the first 8 columns free; the small one leaves
            // everything beyond 40 by 30.
            if (v == Variant::kAfterMoved)
                after->PlaceAt(8, 0);
            if (v == Variant::kAfterHalfBlend)
                after->SetBlendValue(128);
            if (v == Variant::kBeforeHalfBlend)
                s.g.Sprite(s.n).Object()->SetBlendValue(128);
            s.effect->Start(s.g.Sprite(s.n), std::move(after), 0);
            s.effect->Step();
            for (uint32_t now : {0u, 100u, 256u, 400u}) {
                SCOPED_TRACE(testing::Message()
                             << std::hex << code << std::dec << " variant " << int(v) << " at " << now);
                s.host.now = now;
                s.effect->Step();
                // The pass comes before both drawings, so they work from the same layers.
                s.g.DrawingPass(false);
                TArgbImageBase drawn, expected;
                // Both images start in a green that none of the pictures use, so a pixel that
                // nobody painted can be found by counting.
                drawn.CreateFilled(64, 48, 0xFF00FF00);
                expected.CreateFilled(64, 48, 0xFF00FF00);
                s.g.Draw(drawn);
                for (size_t l = 0; l < s.g.LayerCount(); ++l)
                    for (TLayoutItem* item : s.g.GetLayer(l))
                        item->Draw(expected);
                ASSERT_TRUE(std::equal(drawn.Bits(), drawn.Bits() + 64 * 48, expected.Bits()));
                EXPECT_EQ(std::count(drawn.Bits(), drawn.Bits() + 64 * 48, 0xFF00FF00u), 0)
                    << "the black centre lies under everything";
            }
        }
}

// Creates a job for each kind through the registry and checks that it has both the effect and the
// style interface. RegisterPresent has to fill the registry before the core can make these jobs.
TEST(ScreenEffect, RegisteredAsGraphicJobs) {
    TJobRegistry registry;
    RegisterPresent(registry);
    TSystem system(&registry);
    uint32_t now = 0;
    gCore core(system, registry, [&] { return now; });
    for (int32_t kind = 0; kind <= kLastEffectKind; ++kind) {
        std::unique_ptr<Dwarf> job(CreateGraphicJob(core, kind));
        ASSERT_NE(job, nullptr) << kind;
        EXPECT_EQ(job->JobCode(), kJobEffect + kind);
        EXPECT_NE(dynamic_cast<TSpriteEffect*>(job.get()), nullptr);
        EXPECT_NE(dynamic_cast<TStyledJob*>(job.get()), nullptr);
    }
    // With screen effects off a running effect ends on its next frame showing the after picture.
    Stage s;
    std::unique_ptr<Dwarf> job(CreateGraphicJob(core, kScrollRight));
    auto& e = static_cast<GrDwarfEffect&>(*job);
    e.Start(s.g.Sprite(s.n), s.g.Factory().CreateByKind(u"blue.bmp"), 0);
    EXPECT_TRUE(e.Step());
    // The clock stays at 0, so the setting alone ends the effect, and it is read while stepping,
    // not just at the start.
    system.Settings().screen_effect = false;
    EXPECT_FALSE(e.Step());
    EXPECT_TRUE(e.IsEnded());
    EXPECT_EQ(s.At(s.Render(), 5, 5), kBlue);
}

// Resetting the stage ends the effect without the usual finish: both pictures are released and
// nothing is merged, although kOptMerge was given.
TEST(ScreenEffect, StageResetDuringAnEffect) {
    for (int32_t code : {Code(kBlend), Code(kMaskUp), Code(kSliceLeft), Code(kScrollRight)}) {
        SCOPED_TRACE(code);
        Stage s;
        GrDwarfEffect& e = s.Start(code, 512, GrDwarfEffect::kOptMerge);
        e.Step();
        s.host.now = 100;
        e.Step();
        s.Render();
        s.g.Reset();
        EXPECT_TRUE(e.IsEnded());
        EXPECT_TRUE(s.env->merged.empty());
        EXPECT_EQ(s.g.Sprite(s.n).Effect(), nullptr);
        EXPECT_EQ(s.Refs(u"red.bmp"), 0);
        EXPECT_EQ(s.Refs(u"blue.bmp"), 0);
        auto px = s.Render();
        EXPECT_EQ(s.At(px, 5, 5), 0xFF000000u);
        // The effect is deleted after the stage has already dropped it, and one more Render
        // follows to show that neither side still refers to the other.
        s.effect.reset();
        s.Render();
    }
}

// The record must carry the elapsed time, not the clock. Saved at 200 ms and loaded at 5000, the
// copy stands at 300 ms when its clock reads 5100, the same as the original, and reaches 512 at
// 5312.
TEST(ScreenEffect, SavedAndLoadedMidway) {
    for (int32_t code :
         {Code(kBlend), Code(kMaskUp), Code(kSliceRight), Code(kScrollRight), Code(kScrollUp)}) {
        SCOPED_TRACE(code);
        Stage s;
        GrDwarfEffect& e = s.Start(code, 512);
        e.Step();
        s.host.now = 200;
        e.Step();
        TMemoryStream bytes;
        stage_test::SaveWithJob(bytes, s.g, e);
        // Another stage, reset, at a later clock.
        Stage t;
        // Stage puts a red picture in the sprite by itself; it is cleared so that what is drawn
        // later comes from the record.
        t.g.Reset();
        t.host.now = 5000;
        t.Make(code);
        stage_test::LoadWithJob(bytes, t.g, *t.effect);
        EXPECT_EQ(t.g.Sprite(t.n).Effect(), t.effect.get());
        EXPECT_EQ(t.effect->Progress(), e.Progress());
        s.host.now = 300;
        t.host.now = 5100;
        e.Step();
        t.effect->Step();
        EXPECT_EQ(t.effect->Progress(), e.Progress());
        EXPECT_EQ(t.Render(), s.Render());
        t.host.now = 5312;
        t.effect->Step();
        EXPECT_FALSE(t.effect->Step());
        auto px = t.Render();
        EXPECT_EQ(std::count(px.begin(), px.end(), kBlue), 64 * 48);
        EXPECT_EQ(t.Refs(u"red.bmp"), 0);
    }
}

// Destroying a running effect has to undo its hold on the sprite without completing the change, so
// the before picture stays and shows in full.
TEST(ScreenEffect, DeletedWithoutFinishLeavesNoLink) {
    for (int32_t code :
         {Code(kBlend), Code(kMaskUp), Code(kAlphaMaskWipe), Code(kSliceLeft), Code(kScrollRight)}) {
        SCOPED_TRACE(code);
        Stage s;
        // Start passes no mask, so the alpha wipe also has to run with a null one.
        GrDwarfEffect& e = s.Start(code, 512);
        e.Step();
        s.host.now = 256;
        e.Step();
        s.Render();
        s.effect.reset();
        EXPECT_EQ(s.g.Sprite(s.n).Effect(), nullptr);
        // The sprite keeps its picture, unmarked and in place; the after picture went with the
        // effect.
        EXPECT_EQ(s.Refs(u"red.bmp"), 1);
        EXPECT_EQ(s.Refs(u"blue.bmp"), 0);
        auto px = s.Render();  // draws nothing freed (checked under ASan)
        EXPECT_EQ(std::count(px.begin(), px.end(), kRed), 64 * 48);
        s.g.Reset();
        EXPECT_EQ(s.Refs(u"red.bmp"), 0);
    }
}

}  // namespace

namespace {

// The options live in the sprite's Flag, so a loaded effect still merges at its end.
TEST(ScreenEffect, OptionsStayInTheSpritesFlag) {
    Stage s;
    s.g.Sprite(s.n).Flag = 0x18;
    GrDwarfEffect& e = s.Start(Code(kSliceLeft), 512, GrDwarfEffect::kOptMerge | GrDwarfEffect::kOptNoBlock);
    // Start replaces the sprite's flags instead of adding to them: the earlier 0x18 is gone and
    // the two options leave 0x05.
    EXPECT_EQ(s.g.Sprite(s.n).Flag, 0x05);
    e.Step();
    EXPECT_EQ(s.env->started, 1);
    TMemoryStream bytes;
    stage_test::SaveWithJob(bytes, s.g, e);
    Stage t;
    Env& te = t.Make(Code(kSliceLeft));
    stage_test::LoadWithJob(bytes, t.g, *t.effect);
    t.host.now = 600;
    t.effect->Step();
    EXPECT_FALSE(t.effect->Step());
    // Start was not called on this effect, so the wish to merge can have come only from the loaded
    // record.
    EXPECT_EQ(te.merged, std::vector<int32_t>{t.n});
}

}  // namespace
