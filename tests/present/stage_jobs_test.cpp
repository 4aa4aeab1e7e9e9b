/*
 * Runs the stage's zoom, blend and split jobs on a small stage and checks where pictures land, how
 * they fade and who holds them afterwards. A typical test starts a job on a sprite or the centre,
 * sets the clock by hand and calls Step, which returns false once the job has ended. Results are
 * read from the picture's placement, the link from sprite to running job, bank reference counts
 * and pixels. The tests with CoreJobs go through the registry and a real core instead, which owns
 * the jobs in its task list and reads a clock of its own.
 */
#include "present/stage_jobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/buffer_stream.h"
#include "core/serializer.h"
#include "engine/core.h"
#include "engine/settings.h"
#include "engine/system.h"
#include "graphics/argb_image.h"
#include "present/effect_env.h"
#include "present/stage_fixture.h"
#include "present/stage_setup.h"

namespace {

// Alpha is part of these values, so opaque black differs from the 0 that CentreAt returns when
// there is no picture.
constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kBlack = 0xFF000000;

// With "small.bmp", 16 x 12.
struct Stage : effect_test::Stage {
    Stage() { Write("small.bmp", stagefile::Bmp24(16, 12, 0xFF0000)); }

    // Right and bottom are exclusive, being position plus size: a 16 x 12 picture at (10, 20)
    // gives {10, 20, 26, 32}. The sprite must hold an object.
    TRect RectOf(int32_t no) {
        const TLayoutItem& item = g.Sprite(no).Object()->Item();
        return {item.GetX(), item.GetY(), item.GetX() + item.GetWidth(), item.GetY() + item.GetHeight()};
    }
    // The centre's flattened picture.
    uint32_t CentreAt(int32_t x, int32_t y) {
        // The cast gives null both for an empty centre and for an object that is not a plain
        // picture. The index below is not checked, so x and y must lie inside the picture.
        auto* picture = dynamic_cast<SprObjEx*>(g.Centre().Object());
        TArgbImageBase* image = picture ? picture->Surface() : nullptr;
        return image ? image->Bits()[y * image->Width() + x] : 0;
    }
};

bool SameRect(const TRect& a, const TRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(GrZomeDwarf, LandsAtOnceWithoutTime) {
    // A zero and a negative duration must behave alike: both are stored as 0 and the first step
    // ends the job.
    for (int32_t time : {0, -1}) {
        SCOPED_TRACE(time);
        Stage s;
        s.g.Sprite(s.n).Show(s.g.Factory(), u"small.bmp", 0, 0, 0);
        GrZomeDwarf job(s.MakeEnv());
        job.Start(s.g.Sprite(s.n), 10, 20, 2.0, 2.0, time);
        EXPECT_EQ(job.Time, 0);
        // Nothing moves before the first step.
        EXPECT_TRUE(SameRect(s.RectOf(s.n), {0, 0, 16, 12}));
        EXPECT_FALSE(job.Step());
        EXPECT_TRUE(job.IsEnded());
        // Scale 2 turns 16 x 12 into 32 x 24, so from (10, 20) the far corner is (42, 44).
        EXPECT_TRUE(SameRect(s.RectOf(s.n), {10, 20, 42, 44}));
        EXPECT_EQ(s.g.Sprite(s.n).Effect(), nullptr);
        EXPECT_EQ(s.env->started, 1);
    }
}

TEST(GrZomeDwarf, MovesAtScaleOneToTheNewPlace) {
    Stage s;
    s.g.Sprite(s.n).Show(s.g.Factory(), u"small.bmp", 0, 0, 0);
    // A start other than 0 shows that progress is measured from the job's own beginning and not
    // from the clock's zero.
    s.host.now = 100;
    GrZomeDwarf job(s.MakeEnv());
    job.Start(s.g.Sprite(s.n), 40, 30, 1.0, 1.0, 1000);
    EXPECT_EQ(s.g.Sprite(s.n).Effect(), &job);
    EXPECT_TRUE(job.Step());
    s.host.now = 600;
    EXPECT_TRUE(job.Step());
    // Progress runs to 8192: 500 of 1000 elapsed gives 4096. The way from (0, 0) to (40, 30) is
    // then half done, at (20, 15).
    EXPECT_EQ(job.Progress(), 4096);
    EXPECT_TRUE(SameRect(s.RectOf(s.n), {20, 15, 36, 27}));
    // The sprite draws itself while the job runs.
    auto px = s.Render();
    EXPECT_EQ(s.At(px, 20, 15), kRed);
    // The black pixel just left of the red one pins the picture's left edge to column 20.
    EXPECT_EQ(s.At(px, 19, 15), kBlack);
    s.host.now = 1100;
    EXPECT_FALSE(job.Step());
    EXPECT_TRUE(SameRect(s.RectOf(s.n), {40, 30, 56, 42}));
    px = s.Render();
    EXPECT_EQ(s.At(px, 40, 30), kRed);
    EXPECT_EQ(s.At(px, 39, 30), kBlack);
}

// The target is the screen position of (x, y) with the placement offset, at the zoomed size
// (32 x 24) on the 64 x 48 screen: a code in the coordinate is placed on the screen, one in the
// offset aligns the picture on its own size, else the offset is taken off.
TEST(GrZomeDwarf, TargetIsTheScriptPositionAtTheZoomedSize) {
    using namespace align_code;
    // Worked rows: the centre code gives (64 - 32) / 2 = 16 and (48 - 24) / 2 = 12, and the offset
    // {5, 7} plays no part. A plain 40 with offset 5 gives 35. In the last row the codes stand in
    // the offset, so 10 goes back by 8, a quarter of 32, and 20 goes forward by 6, a quarter of
    // 24.
    struct Case {
        int32_t x, y;
        TPoint offset;
        int32_t toX, toY;
    } cases[] = {
        {kCentre, kCentre, {5, 7}, 16, 12}, {kStart, kEnd, {5, 7}, 0, 24},
        {kEnd, kStart, {5, 7}, 32, 0},      {kFirstQuarter, kThirdQuarter, {5, 7}, 0, 24},
        {40, kCentre, {5, 7}, 35, 12},      {10, 20, {kFirstQuarter, kThirdQuarter}, 2, 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.x << " " << c.y);
        Stage s;
        s.g.Sprite(s.n).Show(s.g.Factory(), u"small.bmp", 0, 0, 0);
        GrZomeDwarf job(s.MakeEnv());
        // Duration 0 puts the picture on its target with a single step, so no clock is needed.
        job.Start(s.g.Sprite(s.n), c.x, c.y, 2.0, 2.0, 0, c.offset);
        EXPECT_FALSE(job.Step());
        EXPECT_TRUE(SameRect(s.RectOf(s.n), {c.toX, c.toY, c.toX + 32, c.toY + 24}));
    }
}

TEST(GrZomeDwarf, SavedAndLoadedMidway) {
    Stage s;
    s.g.Sprite(s.n).Show(s.g.Factory(), u"small.bmp", 0, 0, 0);
    GrZomeDwarf job(s.MakeEnv());
    job.Start(s.g.Sprite(s.n), 40, 20, 2.0, 1.5, 1000);
    job.Step();
    s.host.now = 300;
    job.Step();
    TMemoryStream bytes;
    stage_test::SaveWithJob(bytes, s.g, job);
    Stage t;
    // The loading side has an unrelated clock, so the job has to carry its elapsed time and not a
    // clock value. Here 7000 stands for 300 on the saving side, which makes 7350 match 650 and
    // 7700 the end of the 1000.
    t.host.now = 7000;
    GrZomeDwarf loaded(t.MakeEnv());
    stage_test::LoadWithJob(bytes, t.g, loaded);
    // The link between sprite and job is restored to the newly loaded job; the saved one belongs
    // to the other stage.
    EXPECT_EQ(t.g.Sprite(t.n).Effect(), &loaded);
    EXPECT_EQ(loaded.ToX, 40);
    EXPECT_EQ(loaded.ToW, 32);
    // The two scales are independent: 16 * 2.0 is 32 and 12 * 1.5 is 18.
    EXPECT_EQ(loaded.ToH, 18);
    s.host.now = 650;
    t.host.now = 7350;
    EXPECT_TRUE(job.Step());
    EXPECT_TRUE(loaded.Step());
    EXPECT_EQ(loaded.Progress(), job.Progress());
    EXPECT_TRUE(SameRect(t.RectOf(t.n), s.RectOf(s.n)));
    EXPECT_EQ(t.Render(), s.Render());
    t.host.now = 7700;
    EXPECT_FALSE(loaded.Step());
    EXPECT_TRUE(SameRect(t.RectOf(t.n), {40, 20, 72, 38}));
}

TEST(BlendDwarf, FromFullToNothingOverASecond) {
    // The expected values fit a loss that is rounded down: at 500 of 1000 it is 127 out of 127.5,
    // leaving 128, and at 999 it is 254, leaving 1, so 0 is reached only at the end. The long rows
    // guard the arithmetic, since 270000 * 8192 no longer fits a signed 32-bit integer.
    struct Case {
        int32_t time;
        uint32_t at;
        int32_t blend;
        bool ended;
    } cases[] = {
        {1000, 0, 255, false}, {1000, 500, 128, false},     {1000, 999, 1, false},     {1000, 1000, 0, true},
        {0, 0, 0, true},       {300000, 270000, 26, false}, {300000, 300000, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.time << " " << c.at);
        Stage s;
        gSprite& sprite = s.g.Sprite(s.n);
        sprite.Show(s.g.Factory(), u"red.bmp", 0, 0, 0);
        s.host.now = 50;
        BlendDwarf job(s.MakeEnv());
        job.Start(sprite, 0, c.time);
        EXPECT_EQ(job.From, 255);
        bool going = job.Step();
        // With duration 0 the first step has already ended the job, so it is not stepped again.
        if (going) {
            s.host.now = 50 + c.at;
            going = job.Step();
        }
        EXPECT_EQ(going, !c.ended);
        EXPECT_EQ(sprite.Blend, c.blend);
        // The sprite's own value and the one its picture is drawn with have to move together.
        EXPECT_EQ(sprite.Object()->Item().GetBlend(), c.blend);
        EXPECT_EQ(sprite.Effect() == nullptr, c.ended);
    }
}

TEST(SpriteJobs, OptionsComeFromTheSpritesFlag) {
    Stage s;
    gSprite& sprite = s.g.Sprite(s.n);
    sprite.Show(s.g.Factory(), u"red.bmp", 0, 0, 0x0B);  // bit 3 is the zoom's own
    BlendDwarf job(s.MakeEnv());
    job.Start(sprite, 0, 100);
    EXPECT_FALSE(job.IsBlocking());
    EXPECT_TRUE(job.IsPaused());
    EXPECT_EQ(s.env->resumed, 0);
    // Flag 0 turns both answers round: the job started from it blocks and is not paused, and its
    // start is what raises the resumed count from 0 to 1.
    sprite.Flag = 0;
    BlendDwarf other(s.MakeEnv());
    other.Start(sprite, 0, 100);
    EXPECT_TRUE(other.IsBlocking());
    EXPECT_FALSE(other.IsPaused());
    EXPECT_EQ(s.env->resumed, 1);
    // The second took the link; the first was finished.
    EXPECT_TRUE(job.IsEnded());
    EXPECT_EQ(sprite.Effect(), &other);
}

// Through the registry and a real core's task list.
struct CoreJobs {
    // The body runs after the members are built, so the core already exists when the jobs are
    // registered. Registration still comes before a test asks for one. The registry is declared
    // first because system and core are both constructed from it.
    CoreJobs() { RegisterPresent(registry); }
    TJobRegistry registry;
    TSystem system{&registry};
    uint32_t now = 0;
    // The clock captures this, so the struct has to stay where it was built.
    gCore core{system, registry, [this] { return now; }};
};

TEST(SpriteJobs, AnEffectResumesAPausedZoom) {
    CoreJobs c;
    Stage s;
    s.g.Sprite(1).Show(s.g.Factory(), u"small.bmp", 0, 0, GrDwarfEffect::kOptPaused);
    s.g.Sprite(s.n).Show(s.g.Factory(), u"red.bmp", 0, 0, 0);
    std::unique_ptr<Dwarf> made(CreateJob(c.core, kJobZoom));
    auto* zoom = dynamic_cast<GrZomeDwarf*>(made.get());
    ASSERT_NE(zoom, nullptr);
    zoom->Start(s.g.Sprite(1), 10, 10, 1.0, 1.0, 100);
    EXPECT_TRUE(zoom->IsPaused());
    // The core owns the zoom from here on, and the raw pointer stays usable until the Reset below.
    // The zoom must be in the task list before the effect starts, since the effect finds it
    // through the core.
    c.core.AddTask(made.release());
    std::unique_ptr<Dwarf> effect(CreateGraphicJob(c.core, 0x01));
    static_cast<GrDwarfEffect&>(*effect).Start(s.g.Sprite(s.n), s.g.Factory().CreateByKind(u"blue.bmp"), 0);
    EXPECT_FALSE(zoom->IsPaused());
    for (int32_t code : {kJobBlend, kJobSplit}) {
        std::unique_ptr<Dwarf> job(CreateJob(c.core, code));
        ASSERT_NE(dynamic_cast<TSpriteJob*>(job.get()), nullptr) << code;
        EXPECT_EQ(job->JobCode(), code);
    }
    // The effect was never added to the task list, so Reset will not delete it; it is finished by
    // hand while the stage still exists.
    effect->Finish();
    c.core.Reset();
}

// The core deletes its listed jobs before the stage lets its pictures go: nothing drawn
// afterwards may reach a deleted job (checked under ASan).
TEST(SpriteJobs, CoreResetDuringJobsThenDraw) {
    CoreJobs c;
    Stage s;
    for (int32_t no : {1, 2, 3})
        s.g.Sprite(no).Show(s.g.Factory(), u"small.bmp", 0, 0, 0);
    std::unique_ptr<Dwarf> zoom(CreateJob(c.core, kJobZoom));
    static_cast<GrZomeDwarf&>(*zoom).Start(s.g.Sprite(1), 30, 30, 2.0, 2.0, 1000);
    std::unique_ptr<Dwarf> blend(CreateJob(c.core, kJobBlend));
    static_cast<BlendDwarf&>(*blend).Start(s.g.Sprite(2), 0, 1000);
    std::unique_ptr<Dwarf> effect(CreateGraphicJob(c.core, 0x04));
    static_cast<GrDwarfEffect&>(*effect).Start(s.g.Sprite(3), s.g.Factory().CreateByKind(u"blue.bmp"), 0);
    std::unique_ptr<Dwarf> split(CreateJob(c.core, kJobSplit));
    static_cast<BgsSplitDwarf&>(*split).Start(s.g.Centre(), 1000);
    // Ownership passes to the core here, and a first step at time 0 gets the jobs going before the
    // clock moves.
    for (auto* job : {zoom.release(), blend.release(), effect.release(), split.release()}) {
        c.core.AddTask(job);
        job->Step();
    }
    // This is the core's clock, not the stage host's. At 300 the zoom, the blend and the split,
    // which last 1000, are still under way when the stage is drawn.
    c.now = 300;
    for (Dwarf* job : c.core.Tasks())
        job->Step();
    s.Render();
    c.core.Reset();
    for (int32_t no : {1, 2, 3})
        EXPECT_EQ(s.g.Sprite(no).Effect(), nullptr) << no;
    EXPECT_EQ(s.g.Centre().Effect(), nullptr);
    s.Render();
    s.g.Reset();
    s.Render();
    EXPECT_EQ(s.Refs(u"blue.bmp"), 0);
    EXPECT_EQ(s.Refs(u"small.bmp"), 0);
}

TEST(BgsSplit, InBetweenPictures) {
    Stage s;
    // Pair 0: hidden first part, a second part of blend 200 (fades in). Pair 1: one object
    // in both parts, drawn unchanged. Pair 2: Depth 300, which no layer has.
    gBgSprite& in = s.g.BgSprite(0);
    in.Show(s.g.Factory(), u"small.bmp", 0, 0, 0);
    in.first.Visible = 0;
    in.SetSecond(s.g.Factory().CreateByKind(u"blue.bmp"));
    in.second.Blend = 200;
    gBgSprite& same = s.g.BgSprite(1);
    same.Show(s.g.Factory(), u"small.bmp", 40, 30, 0);
    gBgSprite& deep = s.g.BgSprite(2);
    deep.Show(s.g.Factory(), u"red.bmp", 0, 0, 0);
    deep.first.Depth = 300;
    for (int32_t p : {0, 4096, 8192}) {
        SCOPED_TRACE(p);
        auto picture = DrawSplit(s.g.Centre(), nullptr, p);
        auto* plain = dynamic_cast<SprObjEx*>(picture.get());
        ASSERT_NE(plain, nullptr);
        const TArgbImageBase& image = *plain->Surface();
        const uint32_t fade = image.Bits()[0];
        // The second part fades in to its own blend of 200, not to 255: half of 200 is 100, or
        // 0x64, and the full 200 is 0xC8. At 0 the pixel is black because the hidden first part
        // may not show its red.
        EXPECT_EQ(fade, p == 0 ? kBlack : p == 4096 ? 0xFF000064u : 0xFF0000C8u);
        EXPECT_EQ(image.Bits()[30 * 64 + 40], kRed);
        // Column 39 lies just outside the unchanged picture at (40, 30) and shows the fading one
        // beneath it. Red here would mean that the pair with Depth 300 had been drawn.
        EXPECT_EQ(image.Bits()[30 * 64 + 39], fade);
        // Settled values come back.
        EXPECT_EQ(in.second.Object()->Item().GetBlend(), 255);
    }
}

TEST(BgsSplit, PairsTakeTheirPreparedPictures) {
    Stage s;
    gBgSprite& pair = s.g.BgSprite(5);
    pair.Show(s.g.Factory(), u"red.bmp", 0, 0, 0);
    pair.SetSecond(s.g.Factory().CreateByKind(u"small.bmp"));
    pair.second.X = 8;
    // The pair's X and the object's position are separate values, so both are set to agree.
    pair.second.Object()->PlaceAt(8, 0);
    s.g.Centre().Rebuild();
    EXPECT_EQ(s.CentreAt(0, 0), kRed);
    BgsSplitDwarf job(s.MakeEnv());
    job.Start(s.g.Centre(), 512);
    EXPECT_EQ(s.g.Centre().Effect(), &job);
    EXPECT_TRUE(job.Step());
    s.host.now = 256;
    EXPECT_TRUE(job.Step());
    // Different plain pictures: mixed halfway, both moved to (4, 0). Red mixed with the small
    // red picture stays red where both cover; elsewhere only the first shows, half mixed out.
    EXPECT_EQ(s.CentreAt(5, 5), kRed);
    EXPECT_NE(s.CentreAt(40, 30), kRed);
    s.host.now = 512;
    EXPECT_FALSE(job.Step());
    EXPECT_EQ(s.g.Centre().Effect(), nullptr);
    // The end moves the second part into the first: both point at one object, which the first
    // owns. That is why small.bmp counts one reference and red.bmp none.
    EXPECT_EQ(pair.first.X, 8);
    EXPECT_EQ(pair.first.Object(), pair.second.Object());
    EXPECT_TRUE(pair.first.OwnsObject());
    EXPECT_EQ(s.Refs(u"red.bmp"), 0);
    EXPECT_EQ(s.Refs(u"small.bmp"), 1);
    EXPECT_EQ(s.CentreAt(8, 0), kRed);
    EXPECT_EQ(s.CentreAt(7, 0), kBlack);
    // The picture is 16 wide from column 8, so 24 is the first column past it.
    EXPECT_EQ(s.CentreAt(24, 0), kBlack);
    s.g.Reset();
    EXPECT_EQ(s.Refs(u"small.bmp"), 0);
}

TEST(BgsSplit, SkippingMakesItACut) {
    Stage s;
    gBgSprite& pair = s.g.BgSprite(0);
    pair.Show(s.g.Factory(), u"red.bmp", 0, 0, 0);
    pair.SetSecond(s.g.Factory().CreateByKind(u"blue.bmp"));
    s.g.Centre().Rebuild();
    BgsSplitDwarf job(s.MakeEnv());
    job.Start(s.g.Centre(), 1000);
    // Set before the first step, so that step ends the job though none of the 1000 has passed, and
    // the centre shows the second picture at once.
    s.env->cut = true;
    EXPECT_FALSE(job.Step());
    EXPECT_EQ(s.CentreAt(10, 10), kBlue);
    EXPECT_EQ(s.Refs(u"red.bmp"), 0);
}

}  // namespace
