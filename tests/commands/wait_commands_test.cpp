// Click, wait and click-jump commands against the stepped clock: when the thread goes on, what a
// click does, and what the click task keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "commands/command_game.h"
#include "present/doc_manager.h"
#include "present/doc_test_host.h"
#include "present/text_tasks.h"

namespace {

using command_test::Game;

constexpr const char* kWaitForever = "\n.w:\ncmd 0x1692\njmp .w\n";

struct WaitGame : Game {
    explicit WaitGame(const std::string& calls) {
        engine.system->fontSource = doc_test::NoFont;
        Start("START:\n" + calls + kWaitForever);
    }
    // Frames (with the buttons in frame `clickAt`) until "$0" is set; the clock then, or -1.
    int64_t ClockWhenDone(int frames, int clickAt = -1) {
        for (int n = 1; n <= frames; ++n) {
            engine.Frame(n == clickAt ? kButtonOk : 0);
            if (Str(0) == u"done")
                return engine.clock.now;
        }
        return -1;
    }
    ClickDwarf& click() { return *dynamic_cast<ClickDwarf*>(core().StandingTask(kJobClick)); }
    ClickGotoDwarf& jump() { return *dynamic_cast<ClickGotoDwarf*>(core().StandingTask(kJobClickGoto)); }
    gDocFrame& frame() { return engine.Doc().CurrentFrame(); }
    int Listed(int32_t code) {
        return int(std::count_if(core().Tasks().begin(), core().Tasks().end(),
                                 [code](const Dwarf* t) { return t->JobCode() == code; }));
    }
};

constexpr const char* kDone = "\ncmd 0x1801 var 0 str 0 \"done\"";

// The call runs in frame 3, at 32 ms, where the game clock reads 16; the thread goes on in the
// frame after the one whose pass ends the wait.
TEST(WaitCommands, WaitsAgainstTheClock) {
    const struct {
        const char* name;
        const char* call;
        int clickAt;
        int64_t done;
    } cases[] = {
        {"100 ms", "cmd 0x1101 100", -1, 160},    {"100 ms cut short by a click", "cmd 0x1101 100", 4, 80},
        {"clock 300", "cmd 0x1102 300", -1, 336}, {"clock already past", "cmd 0x1102 0", -1, 48},
        {"a click", "cmd 0x1103", 6, 112},        {"no click", "cmd 0x1103", -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WaitGame g(std::string(c.call) + kDone);
        EXPECT_EQ(g.ClockWhenDone(40, c.clickAt), c.done);
        EXPECT_EQ(g.ThrownCode(), 0u);
    }
}

// The type is read only when it is the one argument: with two the click carries out nothing.
TEST(WaitCommands, ClickTypeAndSettings) {
    const struct {
        const char* call;
        bool newLine;
    } cases[] = {{"cmd 0x1103 1", true}, {"cmd 0x1103 1 2", false}, {"cmd 0x1103", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        WaitGame g(std::string("cmd 0x1011 0 0 640 480\ncmd 0x100a \"abc\"\n") + c.call + kDone);
        g.ClockWhenDone(10);
        const std::u16string before(g.frame().Doc());
        EXPECT_NE(g.ClockWhenDone(5, 2), -1);
        EXPECT_EQ(std::u16string(g.frame().Doc()) != before, c.newLine)
            << Utf16ToUtf8(before) << " / " << Utf16ToUtf8(std::u16string(g.frame().Doc()));
    }

    WaitGame none("cmd 0x1107\ncmd 0x1108 1 7 3 4 5");
    none.Run(6);
    EXPECT_EQ(none.click().Type(), 1);  // the default
    EXPECT_EQ(none.click().Place(0).align, 0);
    WaitGame set("cmd 0x1107 5 6\ncmd 0x1108 1 7 3 4\ncmd 0x1108 2 9\ncmd 0x1020 2\ncmd 0x1108 0 8");
    set.Run(12);
    EXPECT_EQ(set.click().Type(), 5);
    EXPECT_EQ(set.click().Timeout(), 6);
    EXPECT_EQ(set.click().VoiceTimeout(), 0);
    EXPECT_EQ(set.click().Place(1).align, 7);
    EXPECT_EQ(set.click().Place(1).offset_x, 3);
    EXPECT_EQ(set.click().Place(1).offset_y, 4);
    EXPECT_EQ(set.click().Place(4).align, 8);
    EXPECT_EQ(set.click().Place(4).offset_x, 0);
    EXPECT_EQ(set.click().Place(0).align, 34);

    WaitGame shown("cmd 0x1022\ncmd 0x1104");
    shown.Run(8);
    EXPECT_EQ(shown.frame().Blend, 255);
}

TEST(WaitCommands, ClickJump) {
    // Armed twice it is listed once; a click ends the long wait and jumps to offset 0 (START),
    // which runs again.
    WaitGame twice("cmd 0x1805 var 0 str 1 \"a\"\ncmd 0x1106 0\ncmd 0x1106 0\ncmd 0x1101 100000");
    twice.Run(8);
    EXPECT_EQ(twice.Listed(kJobClickGoto), 1);
    EXPECT_EQ(twice.jump().Pos(), 0);
    EXPECT_EQ(twice.Str(1), u"a");
    twice.engine.Frame(kButtonOk);
    twice.Run(8);
    EXPECT_EQ(twice.Str(1), u"aa");
    EXPECT_EQ(twice.Listed(kJobClickGoto), 1);  // armed again by the second run

    WaitGame idle("cmd 0x1106 -1");
    idle.Run(4);
    EXPECT_EQ(idle.jump().Pos(), -1);
    EXPECT_EQ(idle.Listed(kJobClickGoto), 0);

    // Disarming finishes the running one and never appends it.
    WaitGame disarmed("cmd 0x1106 0\ncmd 0x1109");
    disarmed.Run(5);
    EXPECT_EQ(disarmed.jump().Pos(), -1);
    EXPECT_EQ(disarmed.Listed(kJobClickGoto), 0);
    WaitGame never("cmd 0x1109");
    never.Run(4);
    EXPECT_EQ(never.Listed(kJobClickGoto), 0);

    // A position outside the code is refused by the thread's jump: the script goes on.
    WaitGame outside("cmd 0x1106 100000\n.l:\ncmd 0x1805 var 0 str 1 \"b\"\njmp .l");
    outside.Run(4);
    outside.engine.Frame(kButtonOk);
    const size_t appended = outside.Str(1).size();
    outside.Run(4);
    EXPECT_EQ(outside.ThrownCode(), 0u);
    EXPECT_TRUE(outside.core().Threads().At(0) && !outside.core().Threads().At(0)->Ended());
    EXPECT_GT(outside.Str(1).size(), appended);
}

}  // namespace
