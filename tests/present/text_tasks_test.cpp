// The text tasks on a whole engine (task_game.h).
#include "present/text_tasks.h"

#include <gtest/gtest.h>

#include "core/buffer_stream.h"
#include "core/serializer.h"
#include "present/wait_tasks.h"
#include "task_game.h"

namespace {

using task_test::DocRole;
using task_test::TextGame;

constexpr const char* kTwenty = "abcdefghijklmnopqrst";

TEST(TextOutDwarf, CharactersPerPassFollowTheSpeed) {
    struct Case {
        int32_t textInterval;
        const char* interval;  // the \m code that opens the message
        uint32_t elapsed;
        uint32_t characters;  // after the first pass (which prints only the code) and one more
    };
    const Case cases[] = {
        {50, "\\\\m(20)", 35, 3},                            // 35, 25, 15 ms of credit
        {100, "\\\\m(20)", 35, 1},                           // at 100 one piece a pass
        {100, "\\\\m(20)", 19, 0}, {50, "\\\\m(1)", 0, 20},  // d = 0: all in the first pass
        {150, "\\\\m(20)", 60, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.textInterval << " " << c.interval << " " << c.elapsed);
        TextGame t;
        t.Start(std::string(c.interval) + kTwenty);
        t.Settings().text_interval = c.textInterval;
        t.Pass(1000);
        t.Pass(1000 + c.elapsed);
        EXPECT_EQ(t.Frame().DocNum, c.characters);
    }
}

// A script sets the interval to any 32-bit value (command 0x1025): the longest one, scaled by
// the speed, still holds the text back rather than wrapping round to no delay at all.
TEST(TextOutDwarf, LongestIntervalHoldsTheText) {
    TextGame t;
    t.Start(kTwenty);
    t.Output().SetInterval(INT32_MAX);
    t.Pass(1000);
    t.Pass(1060);
    EXPECT_EQ(t.Frame().DocNum, 1u);
}

TEST(TextOutDwarf, SpeedZeroOrSkippingPrintsAllAtOnce) {
    struct Case {
        const char* name;
        int32_t textInterval;
        bool skip;
        uint32_t waitMask;
        uint32_t characters;
    };
    const Case cases[] = {
        {"speed 0", 0, false, 2, 20},
        {"skipping", 100, true, 0, 20},
        {"skipping refused by the wait mask", 100, true, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextGame t;
        t.Start(std::string("\\\\m(100)") + kTwenty);
        t.Settings().text_interval = c.textInterval;
        t.Settings().skip_mode = c.skip;
        t.core->wait_mask = c.waitMask;
        t.Pass(1000);
        t.Pass(1010);
        EXPECT_EQ(t.Frame().DocNum, c.characters);
        EXPECT_EQ(t.Output().IsEnded(), c.characters == 20);
        EXPECT_EQ(t.core->IsListed(&t.Output()), c.characters != 20);
    }
}

TEST(TextOutDwarf, IntervalCodesBringOutTheRestInTheSamePass) {
    for (int32_t speed : {50, 100}) {
        for (const char* code : {"\\\\q", "\\\\m(0)"}) {
            SCOPED_TRACE(testing::Message() << speed << " " << code);
            TextGame t;
            t.Start(std::string("\\\\m(20)abc") + code + "defgh");
            t.Settings().text_interval = speed;
            uint32_t now = 1000;
            t.Pass(now);
            // Step until the code has been printed: the pass that prints it ends the output.
            for (int i = 0; i < 20 && !t.Output().IsEnded(); ++i) {
                now += 20 * uint32_t(speed) / 100;
                t.Pass(now);
            }
            EXPECT_TRUE(t.Output().IsEnded());
            EXPECT_EQ(t.Frame().DocNum, 8u);
            EXPECT_EQ(t.Output().PendingText(), u"");
        }
    }
}

TEST(TextOutDwarf, ClickPrintsTheRestAndTheClickWaitSeesNoPress) {
    TextGame t;
    t.Start(std::string("\\\\m(100)") + kTwenty);
    t.Pass(1000);
    t.Pass(1100);
    EXPECT_LT(t.Frame().DocNum, 20u);
    t.Press(0x10);
    t.Pass(1110);
    EXPECT_EQ(t.Frame().DocNum, 20u);
    EXPECT_TRUE(t.Output().IsEnded());
    EXPECT_EQ(t.game.input.records[0].pressed.buttons, 0u);
    // A click wait started now does not end for that press.
    t.Click().Start(&t.MainThread(), 0, 0);
    t.core->AddTask(&t.Click());
    t.Pass(1120);
    t.Pass(1130);
    EXPECT_FALSE(t.Click().IsEnded());
}

TEST(TextOutDwarf, PieceIsACodeUnitOrAWholeCode) {
    struct Case {
        std::u16string text;
        size_t length;
    };
    const Case cases[] = {
        {u"ab", 1},     {u"\\nab", 2}, {u"\\m(20)x", 6}, {u"\\v(a)b)", 5},
        {u"\\m(20", 5}, {u"\\", 1},    {u"\\c:ab", 2},   {u"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextOutDwarf::PieceLength(c.text), c.length) << std::string(c.text.begin(), c.text.end());
}

TEST(TextOutDwarf, RecordKeepsTheIntervalNotTheText) {
    TextGame t;
    t.Start(std::string("\\\\q\\\\m(37)") + kTwenty);
    t.Pass(1000);
    TMemoryStream stream;
    {
        TSerializer out(&stream, true, false);
        t.Output().Serialize(out);
    }
    t.Output().Reset();
    EXPECT_EQ(t.Output().Interval(), 1);
    EXPECT_FALSE(t.Output().IsAutoDelete());
    TBufferStream saved(const_cast<uint8_t*>(stream.GetData()), static_cast<uint32_t>(stream.Size()));
    TSerializer in(&saved, false, false);
    t.Output().Serialize(in);
    EXPECT_EQ(t.Output().Interval(), 37);
    EXPECT_FALSE(t.Output().IntervalEnabled());
    EXPECT_EQ(t.Output().PendingText(), u"");
}

TEST(ClickDwarf, WaitsFollowTheCharacterCount) {
    EXPECT_EQ(ClickDwarf::WaitFor(-1, 10), 1100u);
    EXPECT_EQ(ClickDwarf::WaitFor(-2, 0), 600u);
    EXPECT_EQ(ClickDwarf::WaitFor(500, 10), 500u);
}

TEST(ClickDwarf, EndsByClickAutoModeOrOwnTimeout) {
    struct Case {
        const char* name;
        int32_t type;
        bool autoMode;
        int32_t timeout;
        int32_t voiceTimeout;
        int32_t autoVoice;  // AutoTextTimeoutVoice
        uint32_t press;     // pressed at the given pass
        uint32_t endsAtMs;  // 0: does not end within 5000 ms
    };
    // "abc" is 3 characters: the auto wait of -1 is 540 ms. No voice plays: it ends at the first
    // pass (1000).
    const Case cases[] = {
        {"type 0 ignores auto mode", 0, true, -1, 0, 0, 0, 0},
        {"type 1 without auto mode", 1, false, -1, 0, 0, 0, 0},
        {"type 1 in auto mode", 1, true, -1, 0, 0, 0, 1540},
        {"auto mode waits after the voice's end", 1, true, -1, 0, 1000, 0, 2000},
        {"type 2 by its own timeout", 2, false, 200, 0, 0, 0, 1200},
        {"type 2 by its own negative timeout", 2, false, -2, 0, 0, 0, 2080},
        {"type 2 waits VoiceTimeout after the voice's end", 2, false, 0, 300, 0, 0, 1300},
        {"a click", 0, false, -1, 0, 0, 0x10, 1010},
        {"a mouse click", 0, false, -1, 0, 0, 0x10000000, 1010},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextGame t;
        t.Start("abc");
        t.Settings().text_interval = 0;
        t.Settings().auto_mode = c.autoMode;
        t.Settings().auto_text_timeout_voice = c.autoVoice;
        t.Pass(1000);
        ASSERT_EQ(t.Frame().DocNum, 3u);
        t.Click().SetParams(c.type, c.timeout, c.voiceTimeout);
        t.Click().Start(&t.MainThread(), 2, 0);
        t.core->AddTask(&t.Click());
        uint32_t ended = 0;
        for (uint32_t now = 1000; now <= 5000 && !ended; now += 10) {
            if (c.press && now == 1010)
                t.Press(c.press);
            t.Pass(now);
            if (t.Click().IsEnded())
                ended = now;
        }
        EXPECT_EQ(ended, c.endsAtMs);
        if (ended) {
            // The after action made a new page.
            EXPECT_EQ(t.Frame().DocNum, 0u);
            EXPECT_FALSE(t.MainThread().Hold());
        }
    }
}

TEST(ClickDwarf, NeverEndsOnItsFirstPass) {
    TextGame t;
    t.Start("a");
    t.Pass(1000);
    t.Click().Start(&t.MainThread(), 1, 5);
    EXPECT_EQ(t.Click().Icon(), 2);
    t.core->AddTask(&t.Click());
    t.Press(0x10);
    t.Pass(1010);
    EXPECT_FALSE(t.Click().IsEnded());
    t.Press(0x10);
    t.Pass(1020);
    EXPECT_TRUE(t.Click().IsEnded());
}

TEST(ClickDwarf, IconAlignTakesIconZeroOrOneOfTheCurrentFrame) {
    TextGame t;
    t.Start("a");
    static_cast<DocRole*>(t.game.system->Doc())->Document()->SetFrameNo(3);
    t.Click().SetIconAlign(1, 0x33, 4, -5);
    t.Click().SetIconAlign(2, 0x11, 1, 1);
    EXPECT_EQ(t.Click().Place(1 + 2 * 3).align, 0x33);
    EXPECT_EQ(t.Click().Place(1 + 2 * 3).offset_y, -5);
    for (int32_t i = 0; i < ClickDwarf::kIcons; ++i) {
        if (i != 7) {
            EXPECT_EQ(t.Click().Place(i).align, 34) << i;
        }
    }
}

TEST(ClickGotoDwarf, ClickSeeksTheThreadAndFinishesTheOthers) {
    TextGame t;
    t.Start(std::string("\\\\m(100)") + kTwenty);
    // Listed before the message's output, so the click reaches it first.
    t.Goto().Start(&t.MainThread(), 0);
    EXPECT_FALSE(t.Goto().Complete());
    t.core->AddTask(&t.Goto());
    t.Pass(1000);
    EXPECT_FALSE(t.Output().IsEnded());
    t.Pass(1010);
    EXPECT_FALSE(t.Goto().IsEnded());
    t.Press(0x10);
    t.Pass(1020);
    EXPECT_TRUE(t.Goto().IsEnded());
    EXPECT_TRUE(t.Goto().Complete());
    EXPECT_FALSE(t.core->IsListed(&t.Goto()));
    EXPECT_EQ(t.game.input.records[0].pressed.buttons, 0u);
    // The output was finished at once, all its text printed; back at the top, in the passes
    // that followed, the thread shows the message again.
    EXPECT_GE(t.Frame().DocNum, 20u);
    EXPECT_TRUE(t.core->IsListed(&t.Output()));
    EXPECT_FALSE(t.Output().IsEnded());
}

// A one-character message is out in one pass and the thread runs on into "cmd 1", whose 0x06
// yields before its 0x05: the click-jump lands there. The seek drops that call, so the thread
// shows the message again and calls on without a fault.
TEST(ClickGotoDwarf, AJumpBetweenTheTwoHalvesOfACallDropsTheCall) {
    TextGame t;
    t.Start("a");
    t.Goto().Start(&t.MainThread(), 0);
    t.core->AddTask(&t.Goto());
    uint32_t now = 1000;
    t.Pass(now);
    t.Pass(now += 10);
    ASSERT_TRUE(t.Output().IsEnded());
    // Each presented run ends after "cmd 1"'s 0x05; the next pass stops after its 0x06, and
    // the tasks then see the press.
    t.Press(0x10);
    t.Pass(now += 10);
    EXPECT_TRUE(t.Goto().Complete());
    for (int i = 0; i < 6; ++i)
        t.Pass(now += 10);
    EXPECT_TRUE(t.game.boxes.shown.empty());
    EXPECT_FALSE(t.core->IsQuitRequested());
    EXPECT_EQ(t.MainThread().Depth(), 2u + (t.MainThread().DataOnStack() ? 1u : 0u));
    EXPECT_EQ(t.Frame().DocNum, 2u);
}

TEST(ClickGotoDwarf, NegativePositionLeavesItWithoutAThread) {
    TextGame t;
    t.Start("a");
    t.Goto().Start(&t.MainThread(), -1);
    EXPECT_EQ(t.Goto().GetThread(), nullptr);
    EXPECT_EQ(t.Goto().Pos(), -1);
    t.Goto().Reset();
    EXPECT_FALSE(t.Goto().IsAutoDelete());
}

}  // namespace

namespace {

TEST(ClickDwarf, RecordKeepsParametersAndIconPlaces) {
    TextGame t;
    t.Start("a");
    static_cast<DocRole*>(t.game.system->Doc())->Document()->SetFrameNo(7);
    t.Click().SetParams(2, -3, 450);
    t.Click().SetIconAlign(1, 0xFFFF, -7, 9);
    TMemoryStream stream;
    {
        TSerializer out(&stream, true, false);
        t.Click().Serialize(out);
    }
    t.Click().Reset();
    EXPECT_EQ(t.Click().Type(), 1);
    EXPECT_EQ(t.Click().Place(15).align, 34);
    TBufferStream saved(const_cast<uint8_t*>(stream.GetData()), static_cast<uint32_t>(stream.Size()));
    TSerializer in(&saved, false, false);
    t.Click().Serialize(in);
    EXPECT_EQ(t.Click().Type(), 2);
    EXPECT_EQ(t.Click().Timeout(), -3);
    EXPECT_EQ(t.Click().VoiceTimeout(), 450);
    EXPECT_EQ(t.Click().Place(15).align, 0xFFFF);
    EXPECT_EQ(t.Click().Place(15).offset_x, -7);
    EXPECT_EQ(t.Click().Place(15).offset_y, 9);
}

// The core makes the tasks once; a restart resets them and they serve the next message.
TEST(TextOutDwarf, SurvivesRestartsAsTheSameTask) {
    TextGame t;
    t.Start(kTwenty);
    t.Settings().text_interval = 0;
    TextOutDwarf* output = &t.Output();
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        t.Pass(1000 + 100 * uint32_t(cycle));
        EXPECT_TRUE(output->IsEnded());
        EXPECT_EQ(t.Frame().DocNum, 20u);
        output->SetInterval(37);
        t.core->Reset();
        EXPECT_EQ(&t.Output(), output);
        EXPECT_EQ(output->Interval(), 1);
        EXPECT_FALSE(output->IsAutoDelete());
        EXPECT_FALSE(t.core->IsListed(output));
        // The script again from the top: its message comes out through the same task.
        ASSERT_TRUE(t.game.system->StartScript(u"", u""));
        t.Frame().ClearText();
    }
}

// From a new game to the run's end twice, every text task running at the end. The tasks are the
// core's: neither the list nor the run's end may delete them (the sanitizer build catches a
// delete or a use after it), and the next game's message comes out through the same task.
TEST(TextTasks, NewGameToRunEndTwiceWithTextRunning) {
    TextGame t;
    t.Start(std::string("\\\\m(100)") + kTwenty);
    Dwarf* const tasks[] = {&t.Output(), &t.Click(), &t.Goto(), t.core->StandingTask(kJobCode4),
                            t.core->StandingTask(kJobCode5)};
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        const uint32_t now = 1000 + 10000 * uint32_t(cycle);
        t.Pass(now);
        t.Pass(now + 250);
        EXPECT_GT(t.Frame().DocNum, 0u);
        EXPECT_LT(t.Frame().DocNum, 20u);
        Thread* thread = &t.MainThread();
        t.Click().Start(thread, 2, 2);
        t.core->AddTask(&t.Click());
        t.Goto().Start(thread, 0);
        t.core->AddTask(&t.Goto());
        t.Standing<Code4Dwarf>(kJobCode4).Start(thread, Code4Dwarf::kTime, 100000);
        t.core->AddTask(t.core->StandingTask(kJobCode4));
        t.Standing<Code5Dwarf>(kJobCode5).Start(thread, now + 100000);
        t.core->AddTask(t.core->StandingTask(kJobCode5));
        t.Pass(now + 260);
        for (Dwarf* task : tasks) {
            EXPECT_TRUE(t.core->IsListed(task)) << task->JobCode();
            EXPECT_FALSE(task->IsEnded()) << task->JobCode();
        }
        t.core->RemoveSavedTasks();
        for (Dwarf* task : tasks) {
            EXPECT_FALSE(t.core->IsListed(task)) << task->JobCode();
            EXPECT_EQ(task->GetThread(), nullptr) << task->JobCode();
            EXPECT_FALSE(task->IsAutoDelete()) << task->JobCode();
        }
        ASSERT_TRUE(t.core->StartNewGame());
        ASSERT_TRUE(t.game.system->StartScript(u"", u""));
        t.Frame().ClearText();
    }
    t.Settings().text_interval = 0;
    t.Pass(30000);
    EXPECT_EQ(t.Frame().DocNum, 20u);
    EXPECT_EQ(t.core->StandingTask(kJobTextOut), tasks[0]);
}

}  // namespace
