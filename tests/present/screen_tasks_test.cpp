/*
 * Drives the tasks that shake the screen, wait for a movie and wait for a fade, using a fake
 * environment in place of the screen, input and movie player. Fixture owns the clock, and both the
 * task and the fader read it through the environment, so setting now moves them together. A test
 * starts the task, changes the clock or the environment's fields, calls Step, and reads the result
 * from the counters and offsets. Step returns true while the task is still waiting and false once
 * it has ended.
 */
#include "present/screen_tasks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/buffer_stream.h"
#include "core/serializer.h"
#include "engine/core.h"
#include "engine/system.h"
#include "graphics/screen_fader.h"
#include "present/stage_setup.h"

namespace {

// Answers the task from plain fields and counts its calls. StopMovie also clears playing, so the
// movie counts as over afterwards.
struct Env : TScreenTaskEnv {
    uint32_t Now() override { return *now; }
    bool AnyPaused() override { return paused; }
    bool Skipping() override { return skipping; }
    uint32_t HeldButtons() override { return held; }
    void ClearInput() override { ++cleared; }
    void Leave() override { ++leaves; }
    void SetOffset(int32_t x, int32_t y) override {
        offsetX = x;
        offsetY = y;
    }
    bool MoviePlaying() override { return playing; }
    void StopMovie() override {
        playing = false;
        ++stops;
    }
    TScreenFader* Fader() override { return &fader; }

    // Read on each request for the time, so it must point to a clock before the task or the fader
    // first asks; Fixture sets it right after construction.
    uint32_t* now = nullptr;
    bool paused = false, skipping = false, playing = false;
    uint32_t held = 0;
    int cleared = 0, leaves = 0, stops = 0;
    int32_t offsetX = 0, offsetY = 0;
    // The lambda keeps the address of this object, so an Env must not be copied or moved; handing
    // over its unique_ptr leaves the address unchanged.
    TScreenFader fader{[this] { return *now; }};
};

template <class Task>
struct Fixture {
    Fixture() {
        auto e = std::make_unique<Env>();
        // The pointer is kept before ownership passes to the task; env is valid for as long as the
        // task lives.
        env = e.get();
        env->now = &now;
        task = std::make_unique<Task>(std::move(e));
    }
    uint32_t now = 1000;
    Env* env;
    std::unique_ptr<Task> task;
};

// Amplitude is passed scaled by 256 so that rounding is visible: at 45 degrees 2048 x 0.7071 gives
// 1448 on both axes. Full turns in either direction must come back to the same values.
TEST(ShakeDwarf, AmplitudesFromTheAngle) {
    struct Case {
        int32_t angle;
        int32_t x, y;  // x 256
    } cases[] = {
        {0, 8 * 256, 0},   {90, 0, 8 * 256},   {-90, 0, -8 * 256}, {180, -8 * 256, 0}, {360, 8 * 256, 0},
        {720, 8 * 256, 0}, {-720, 8 * 256, 0}, {45, 1448, 1448},   {INT32_MAX, 0, 0},  {INT32_MIN, 0, 0},
    };
    for (const Case& c : cases) {
        Fixture<ShakeDwarf> f;
        f.task->Start(nullptr, 2, 100, 8 * 256, c.angle, true);
        if (c.angle == INT32_MAX || c.angle == INT32_MIN) {
            // Far outside the circle: only that it stays inside the table and on the circle.
            const double r = std::hypot(f.task->AmplitudeX, f.task->AmplitudeY);
            // The exact direction is left open, so x and y in the table are unused for these two;
            // the length may differ from 2048 by 16.
            EXPECT_NEAR(r, 8 * 256, 16) << c.angle;
            continue;
        }
        EXPECT_EQ(f.task->AmplitudeX, c.x) << c.angle;
        EXPECT_EQ(f.task->AmplitudeY, c.y) << c.angle;
    }
}

// The arguments after the first are count, period, amplitude, angle and whether the shake is
// steady. It ends at count x period, here 300 ms, and must put the offset back to 0 itself.
TEST(ShakeDwarf, SteadyAndDecaying) {
    // Amplitude 8 pixels at 90 degrees: only y moves. A quarter period is the sine's top.
    Fixture<ShakeDwarf> steady;
    steady.task->Start(nullptr, 3, 100, 8, 90, true);
    EXPECT_TRUE(steady.task->IsBlocking());
    struct Step {
        uint32_t at;
        int32_t y;
    } steps[] = {{25, 8}, {75, -8}, {225, 8}, {275, -8}};
    for (const Step& s : steps) {
        steady.now = 1000 + s.at;
        EXPECT_TRUE(steady.task->Step()) << s.at;
        EXPECT_EQ(steady.env->offsetX, 0) << s.at;
        EXPECT_EQ(steady.env->offsetY, s.y) << s.at;
    }
    steady.now = 1300;
    EXPECT_FALSE(steady.task->Step());
    EXPECT_TRUE(steady.task->IsEnded());
    EXPECT_FALSE(steady.task->IsBlocking());
    EXPECT_EQ(steady.env->offsetY, 0);

    // Decaying: 1.2 times at the start, dying to nothing at count x period. The offsets are
    // shifted, not divided: a small negative one stays -1.
    Fixture<ShakeDwarf> dying;
    dying.task->Start(nullptr, 3, 100, 10, 0, false);
    const struct {
        uint32_t at;
        // The size is 10 x 1.2 x the share of time left: at 225 ms 12 x 75 / 300 = 3, and at 25 ms
        // 12 x 275 / 300 = 11. At 299 the value is a tiny negative fraction, which the shift turns
        // into -1.
        int32_t x;
    } decay[] = {{25, 11}, {225, 3}, {275, -1}, {299, -1}};
    for (const auto& s : decay) {
        dying.now = 1000 + s.at;
        dying.task->Step();
        EXPECT_EQ(dying.env->offsetX, s.x) << s.at;
    }
    dying.now = 1300;
    EXPECT_FALSE(dying.task->Step());
    EXPECT_EQ(dying.env->offsetX, 0);

    // Script values whose product wraps 32 bits.
    Fixture<ShakeDwarf> big;
    // 65536 x 65536 is 2^32, which would become 0 in 32 bits and end the shake at once. A quarter
    // period, 16384, is the sine's top with almost no decay yet.
    big.task->Start(nullptr, 65536, 65536, 256, 0, false);
    big.now = 1000 + 16384;
    EXPECT_TRUE(big.task->Step());
    EXPECT_EQ(big.env->offsetX, 307);  // 256 x 1.2
    // A pause changes nothing.
    big.env->paused = true;
    big.now = 5000;
    EXPECT_TRUE(big.task->Step());
    EXPECT_EQ(big.env->offsetX, 307);  // 256 x 1.2
}

// Bit 1 of the flags makes the wait non-blocking, and bit 2 lets a held button break it off.
// Without bit 2 a held click is ignored until the movie ends by itself.
TEST(MediaDwarf, WaitsForTheMovie) {
    struct Case {
        const char* name;
        int32_t flags;
        uint32_t held;
        bool waits;  // still waiting after a step while the movie plays
    } cases[] = {
        {"plain", 0, 0, true},
        {"plain, held click", 0, 0x10000000, true},
        {"flag 2", 2, 0, true},
        {"flag 2, held click", 2, 0x10000000, false},
        {"flag 2, held skip", 3, 0x10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture<MediaDwarf> f;
        f.env->playing = true;
        f.env->held = c.held;
        f.task->Start(nullptr, c.flags);
        EXPECT_EQ(f.task->IsBlocking(), (c.flags & 1) == 0);
        EXPECT_EQ(f.task->Step(), c.waits);
        EXPECT_EQ(f.task->IsEnded(), !c.waits);
        // StopMovie is called when a button cuts the movie short; a movie that has run out is not
        // stopped again.
        EXPECT_EQ(f.env->stops, c.waits ? 0 : 1);
        if (c.waits) {
            f.env->playing = false;
            EXPECT_FALSE(f.task->Step());
        }
        // Input is cleared once on either way out, so the button that ended the movie does not
        // carry over.
        EXPECT_EQ(f.env->cleared, 1);
        EXPECT_FALSE(f.task->IsBlocking());
    }
}

TEST(MediaDwarf, SavesItsFlag) {
    Fixture<MediaDwarf> f;
    f.task->Start(nullptr, 3);
    TMemoryStream bytes;
    {
        // The block destroys the writer before the stream is rewound and read.
        TSerializer out(&bytes, true, false);
        f.task->Serialize(out);
    }
    Fixture<MediaDwarf> g;
    bytes.Seek(0, kSeekBegin);
    TSerializer in(&bytes, false, false);
    g.task->Serialize(in);
    EXPECT_EQ(g.task->Flag, 3);
    g.task->Reset();
    EXPECT_EQ(g.task->Flag, 0);
}

// The fader does the work and the task just watches it, so Update has to run before Step in each
// round. Zero in endedAt means still waiting, and the upper bound of 120 leaves room for two
// rounds of 10 ms after the fade's 100.
TEST(Code14Dwarf, WaitsForTheFade) {
    Fixture<Code14Dwarf> f;
    f.task->Start(nullptr, 1, 100, 0xFF000000);
    EXPECT_EQ(f.env->fader.GetLayer(), TScreenFader::kLastLayer);
    EXPECT_NE(f.env->fader.GetState(), TScreenFader::kIdle);
    uint32_t endedAt = 0;
    for (uint32_t t = 0; t <= 200 && !endedAt; t += 10) {
        f.now = 1000 + t;
        f.env->fader.Update();
        if (!f.task->Step())
            endedAt = t;
    }
    EXPECT_EQ(f.env->fader.GetState(), TScreenFader::kIdle);
    EXPECT_GE(endedAt, 100u);
    EXPECT_LE(endedAt, 120u);
    EXPECT_EQ(f.env->cleared, 1);

    // Skipping or a held button ends it at once.
    for (bool skipping : {true, false}) {
        Fixture<Code14Dwarf> g;
        g.task->Start(nullptr, 0, 1000, 0xFFFFFFFF);
        g.env->skipping = skipping;
        g.env->held = skipping ? 0 : 0x10;
        // The clock has not moved since Start, so a fade of 1000 ms is nowhere near done and the
        // end comes from skipping or the button alone.
        EXPECT_FALSE(g.task->Step());
        EXPECT_TRUE(g.task->IsEnded());
    }
}

TEST(ScreenTasks, RegisteredAsStandingTasks) {
    TJobRegistry registry;
    RegisterPresent(registry);
    TSystem system(&registry);
    gCore core(system, registry, [] { return 0u; });
    EXPECT_NE(dynamic_cast<ShakeDwarf*>(core.StandingTask(kJobShake)), nullptr);
    EXPECT_NE(dynamic_cast<MediaDwarf*>(core.StandingTask(kJobMedia)), nullptr);
    EXPECT_NE(dynamic_cast<Code14Dwarf*>(core.StandingTask(kJobCode14)), nullptr);
    // Asking for a standing task's code gives back the core's existing object, not a new one, so
    // the caller must not delete it.
    EXPECT_EQ(CreateJob(core, kJobShake), core.StandingTask(kJobShake));
}

}  // namespace
