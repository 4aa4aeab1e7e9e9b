// The sound and clock waits on a whole engine (task_game.h). No sound plays here: a channel
// without an entry, the voice and the music are silent, so their waits end at once.
#include "present/wait_tasks.h"

#include <gtest/gtest.h>

#include "task_game.h"

namespace {

using task_test::TextGame;

// A game whose message is out after the first pass, with the thread free again.
struct WaitGame : TextGame {
    WaitGame() {
        Start("a");
        Settings().text_interval = 0;
        Pass(1000);
    }
    Code4Dwarf& Wait() { return Standing<Code4Dwarf>(kJobCode4); }
    Code5Dwarf& Until() { return Standing<Code5Dwarf>(kJobCode5); }
    // Steps 10 ms a pass from `from`; the clock reading at which the task ended, or 0.
    uint32_t RunUntilEnded(Dwarf& task, uint32_t from, uint32_t to) {
        for (uint32_t now = from; now <= to; now += 10) {
            Pass(now);
            if (task.IsEnded())
                return now;
        }
        return 0;
    }
};

TEST(Code4Dwarf, EndsByKindClickOrSilence) {
    struct Case {
        const char* name;
        int32_t kind;
        int32_t value;
        bool click;       // pressed in the first pass
        uint32_t endsAt;  // 0: still waiting at 3000
    };
    const Case cases[] = {
        {"0 ms", 0, 0, false, 1010},
        {"100 ms", 0, 100, false, 1110},
        {"a channel without an entry", 1, 5, false, 1010},
        {"channel 300", 1, 300, false, 1010},
        {"channel 255, the voice", 1, 255, false, 1010},
        {"the voice", 2, 0, false, 1010},
        {"the music", 3, 0, false, 1010},
        {"another kind", 9, 0, false, 0},
        {"another kind, a click", 9, 0, true, 1010},
        {"a time span, a click", 0, 100000, true, 1010},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaitGame g;
        g.Wait().Start(&g.MainThread(), c.kind, c.value);
        g.core->AddTask(&g.Wait());
        if (c.click)
            g.Press(0x10000000);
        EXPECT_EQ(g.RunUntilEnded(g.Wait(), 1010, 3000), c.endsAt);
        if (c.endsAt) {
            EXPECT_FALSE(g.MainThread().Hold());
            EXPECT_EQ(g.game.input.records[0].pressed.buttons, 0u);
            EXPECT_FALSE(g.core->IsListed(&g.Wait()));
        }
    }
}

TEST(Code4Dwarf, PauseFlagStopsTheWait) {
    WaitGame g;
    g.Wait().Start(&g.MainThread(), 0, 100);
    g.core->AddTask(&g.Wait());
    g.Pass(1010);
    g.core->PauseClock(kPauseScript);
    g.Press(0x10);
    EXPECT_EQ(g.RunUntilEnded(g.Wait(), 1020, 2000), 0u);
    g.core->ResumeClock(kPauseScript);
    EXPECT_NE(g.RunUntilEnded(g.Wait(), 2010, 2200), 0u);
}

TEST(Code5Dwarf, WaitsInGameTimeAcrossAPause) {
    WaitGame g;
    g.Pass(1010);
    const uint32_t target = g.core->GetGameTime() + 100;
    g.Until().Start(&g.MainThread(), target);
    g.core->AddTask(&g.Until());
    EXPECT_EQ(g.RunUntilEnded(g.Until(), 1020, 1050), 0u);
    g.core->PauseClock(kPauseAll);
    EXPECT_EQ(g.RunUntilEnded(g.Until(), 1060, 3000), 0u);
    g.core->ResumeClock(kPauseAll);
    // 40 ms of game time passed before the pause, 60 are left.
    const uint32_t ended = g.RunUntilEnded(g.Until(), 3010, 4000);
    EXPECT_GE(ended, 3060u);
    EXPECT_LE(ended, 3080u);
    EXPECT_GE(g.core->GetGameTime(), target);
    EXPECT_FALSE(g.MainThread().Hold());
}

TEST(WaitTasks, ResetKeepsThemOffTheDeleteList) {
    WaitGame g;
    g.Wait().Start(&g.MainThread(), 0, 5);
    g.Wait().Reset();
    g.Until().Reset();
    EXPECT_FALSE(g.Wait().IsAutoDelete());
    EXPECT_FALSE(g.Until().IsAutoDelete());
    EXPECT_EQ(g.Wait().GetThread(), nullptr);
    EXPECT_EQ(g.Until().Target(), 0u);
}

// Skipping cuts every wait short, but only once the wait mask lets it.
TEST(WaitTasks, SkipStateEndsTheWaitsOnlyWithTheMaskClear) {
    for (uint32_t mask : {0u, 2u}) {
        SCOPED_TRACE(mask);
        WaitGame g;
        g.core->wait_mask = mask;
        g.Settings().skip_mode = true;
        g.Wait().Start(&g.MainThread(), 0, 100000);
        g.core->AddTask(&g.Wait());
        g.Click().Start(&g.MainThread(), 1, 0);
        g.core->AddTask(&g.Click());
        g.Pass(1010);
        EXPECT_EQ(g.Wait().IsEnded(), mask == 0);
        // The click wait never ends on its first pass.
        EXPECT_FALSE(g.Click().IsEnded());
        g.Pass(1020);
        EXPECT_EQ(g.Click().IsEnded(), mask == 0);
    }
}

}  // namespace
