// Thread commands: starting a thread refuses what cannot start, freeing one never leaves a
// dangling thread (the one running, or one a task or a running menu holds), switching takes only used slots.
#include <gtest/gtest.h>

#include "commands/command_game.h"
#include "media/input_manager.h"
#include "media/key_map.h"
#include "present/doc_test_host.h"
#include "script/thread_table.h"

namespace {

using command_test::Game;

// SECOND and THIRD keep yielding for ever.
constexpr const char* kOthers = "SECOND:\n.s:\ncmd 0x1692\njmp .s\nTHIRD:\n.t:\ncmd 0x1692\njmp .t\n";

TEST(ThreadCommands, StartRefusesWhatCannotStart) {
    const struct {
        const char* name;
        const char* call;
        uint32_t code;
        int32_t slot;  // used after the call, or -1
    } cases[] = {
        {"success", "cmd 0x1701 3 \"main.q8\" \"SECOND\" 7", 0, 3},
        {"slot taken", "cmd 0x1701 0 \"main.q8\" \"SECOND\" 0", 0x1008, -1},
        {"slot 256", "cmd 0x1701 256 \"main.q8\" \"SECOND\" 0", 0x1008, -1},
        {"slot -1", "cmd 0x1701 -1 \"main.q8\" \"SECOND\" 0", 0x1008, -1},
        {"missing file", "cmd 0x1701 3 \"none.q8\" \"SECOND\" 0", 0x1008, -1},
        {"missing label", "cmd 0x1701 3 \"main.q8\" \"NOWHERE\" 0", 0x1008, -1},
        {"three arguments do nothing", "cmd 0x1701 \"main.q8\" \"SECOND\" 0", 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Game game;
        game.RunScript(std::string("START:\n") + c.call + "\n.w:\ncmd 0x1692\njmp .w\n" + kOthers, 6);
        EXPECT_EQ(game.ThrownCode(), c.code);
        for (int32_t slot = 1; slot < kThreadSlots; ++slot)
            EXPECT_EQ(game.core().Threads().Used(slot), slot == c.slot) << slot;
        if (c.slot >= 0) {
            EXPECT_EQ(game.core().Threads().At(c.slot)->Type(), 7);
            EXPECT_EQ(game.core().Threads().At(c.slot)->GetScriptName(), u"main.q8");
        }
    }
}

// Under ASan these fail on a use after free, if any.
TEST(ThreadCommands, FreeingTheRunningThreadEndsItAfterItsStep) {
    Game game;
    game.RunScript("START:\ncmd 0x1702 0\ncmd 0x1801 var 0 str 0 \"after\"\n", 10);
    EXPECT_FALSE(game.core().Threads().Used(0));
    EXPECT_EQ(game.core().Threads().Count(), 0);
    EXPECT_EQ(game.Str(0), u"");
}

TEST(ThreadCommands, FreeingAHeldThreadUnbindsItsTasks) {
    for (int32_t code : {kJobClick, kJobMenu}) {
        SCOPED_TRACE(code);
        Game game;
        game.Start(std::string("START:\ncmd 0x1701 1 \"main.q8\" \"SECOND\" 0\n.w:\ncmd 0x1692\njmp .w\n") +
                   kOthers);
        game.Run(3);
        Thread* held = game.core().Threads().At(1);
        ASSERT_NE(held, nullptr);
        StandingDwarf* task = game.core().StandingTask(code);
        task->SetThread(held);
        game.core().AddTask(task);
        game.Write("free.q8", "START:\ncmd 0x1702 1\n.w:\ncmd 0x1692\njmp .w\n");
        ASSERT_TRUE(game.core().RegisterObject(2, u"free.q8", u"START", 0));
        game.core().NextUsedSlot(2);
        game.Run(4);
        EXPECT_FALSE(game.core().Threads().Used(1));
        EXPECT_EQ(task->GetThread(), nullptr);
        EXPECT_EQ(game.ThrownCode(), 0u);
    }
}

// The menu a freed thread started runs on without it: a jump unit chosen then acts on no
// thread.
TEST(ThreadCommands, FreeingAThreadThatRunsAMenu) {
    Game game;
    game.engine.system->fontSource = doc_test::NoFont;
    game.Start("START:\ncmd 0x1701 1 \"main.q8\" \"MENU\" 0\ncmd 0x1703 1\n.w:\ncmd 0x1692\njmp .w\n"
               "MENU:\ncmd 0x118f 0 \"jump\"\ncmd 0x1188\nmark 1\n.m:\ncmd 0x1692\njmp .m\n");
    game.Run(12);
    StandingDwarf* menu = game.core().StandingTask(kJobMenu);
    ASSERT_TRUE(game.core().IsListed(menu));
    ASSERT_EQ(menu->GetThread(), game.core().Threads().At(1));
    game.Write("free.q8", "START:\ncmd 0x1702 1\n.w:\ncmd 0x1692\njmp .w\n");
    ASSERT_TRUE(game.core().RegisterObject(2, u"free.q8", u"START", 0));
    game.core().NextUsedSlot(2);
    game.Run(4);
    EXPECT_FALSE(game.core().Threads().Used(1));
    EXPECT_EQ(menu->GetThread(), nullptr);
    // Down puts the cursor on the unit; the action key alone (no mouse button) chooses it.
    for (uint32_t buttons : {kButtonDown, 0u, kButtonOk & ~kMouseButtonLeft, 0u})
        game.engine.Frame(buttons);
    EXPECT_TRUE(menu->IsEnded());
    EXPECT_EQ(game.core().selete, -1);
    EXPECT_EQ(game.ThrownCode(), 0u);
}

TEST(ThreadCommands, SwitchTakesOnlyUsedSlots) {
    const struct {
        const char* name;
        const char* call;
        bool second;  // a thread in slot 2 as well
        int32_t current;
    } cases[] = {
        {"used slot", "cmd 0x1703 2", true, 2},
        {"no argument: the next used", "cmd 0x1703", true, 2},
        {"two arguments: the next used", "cmd 0x1703 0 0", true, 2},
        {"-1 wraps to the next used", "cmd 0x1703 -1", true, 2},
        {"-1 with only the current slot", "cmd 0x1703 -1", false, 0},
        {"300", "cmd 0x1703 300", true, 0},
        {"-5", "cmd 0x1703 -5", true, 0},
        {"an empty slot", "cmd 0x1703 7", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Game game;
        const std::string start = c.second ? "cmd 0x1701 2 \"main.q8\" \"SECOND\" 0\n" : "";
        game.RunScript("START:\n" + start + c.call + "\n.w:\ncmd 0x1692\njmp .w\n" + kOthers, 8);
        EXPECT_EQ(game.ThrownCode(), 0u);
        EXPECT_EQ(game.core().Threads().CurrentSlot(), c.current);
    }
}

}  // namespace
