// The auto, skip and hide buttons on a whole engine (task_game.h), with buttons whose hit test
// the test scripts.
#include "present/text_buttons.h"

#include <gtest/gtest.h>

#include "core/buffer_stream.h"
#include "core/serializer.h"
#include "engine/core.h"
#include "task_game.h"

namespace {

using task_test::DocRole;
using task_test::TextGame;

// Gives the scripted event once, and counts the hit tests.
class FakeButton : public TTaskButton {
public:
    int32_t Width() const override { return 40; }
    int32_t Height() const override { return 20; }
    int32_t HitTest(TMouseInput* /*input*/) override {
        ++tests;
        // The event leaves only through a hit test, after which next is -1 again, the value for no
        // event. An event set on a button that is not being tested therefore stays pending for a
        // later pass.
        const int32_t event = next;
        next = -1;
        return event;
    }
    int32_t next = -1;
    int32_t tests = 0;
};

struct ButtonGame : TextGame {
    explicit ButtonGame(const std::string& message = "a") {
        // Start must come first: it sets core, and the Buttons() calls below reach the standing
        // tasks through that pointer.
        Start(message);
        // Frame 0 has to be visible, because with a blend of 0 the auto and skip tasks show no
        // button at all.
        Doc().GetFrame(0)->SetBlend(255);
        for (int32_t code : {kJobTextAuto, kJobTextSkip}) {
            for (int32_t n = 0; n < 2; ++n) {
                auto button = std::make_unique<FakeButton>();
                // The raw pointer is taken before the move hands ownership to the task. It is only
                // borrowed, so it is good as long as the task keeps that button.
                fakes[code][n] = button.get();
                Buttons(code).SetButton(n, std::move(button));
            }
        }
        // The hide task gets a single button, so fakes[kJobTextOff][1] stays null and must not be
        // dereferenced.
        auto button = std::make_unique<FakeButton>();
        fakes[kJobTextOff][0] = button.get();
        Buttons(kJobTextOff).SetButton(0, std::move(button));
    }
    gDoc& Doc() { return *static_cast<DocRole*>(game.system->Doc())->Document(); }
    TextButtonDwarf& Buttons(int32_t code) { return Standing<TextButtonDwarf>(code); }
    TextOffDwarf& Off() { return Standing<TextOffDwarf>(kJobTextOff); }
    TextSkipDwarf& Skip() { return Standing<TextSkipDwarf>(kJobTextSkip); }
    // A new game leaves the tasks at kNoAlign, where they show nothing, so a test that wants
    // visible buttons has to call this first.
    void PlaceAll() {
        for (int32_t code : {kJobTextAuto, kJobTextSkip, kJobTextOff})
            Buttons(code).SetPosition(0x22, 4, -3);
    }
    void Step() {
        // The clock moves before the pass, so the first pass runs at 1020 and no two passes share
        // a time.
        now += 20;
        Pass(now);
    }
    // Indexed by job code, then by button: 0 is shown while the mode is off, 1 while it is on. A
    // code of 13 or more would run past the array.
    FakeButton* fakes[13][2] = {};
    uint32_t now = 1000;
};

TEST(TextButtons, AreResidentStandingTasksThatNothingDeletes) {
    ButtonGame t;
    for (int32_t code : {kJobTextAuto, kJobTextSkip, kJobTextOff}) {
        SCOPED_TRACE(code);
        TextButtonDwarf& task = t.Buttons(code);
        EXPECT_EQ(task.JobCode(), code);
        EXPECT_TRUE(task.IsResident());
        EXPECT_FALSE(task.IsAutoDelete());
        EXPECT_TRUE(t.core->IsListed(&task));
        EXPECT_EQ(task.Align(), TextButtonDwarf::kNoAlign);
    }
    // Two start-to-end cycles: the same tasks come back listed and never auto-delete.
    TextButtonDwarf* auto_task = &t.Buttons(kJobTextAuto);
    for (int cycle = 0; cycle < 2; ++cycle) {
        t.core->RemoveSavedTasks();
        ASSERT_TRUE(t.core->StartNewGame());
        // The comparison is by address: the standing task survives the cycle as the same object,
        // so a pointer taken earlier still refers to it.
        EXPECT_EQ(&t.Buttons(kJobTextAuto), auto_task);
        EXPECT_TRUE(t.core->IsListed(auto_task));
        EXPECT_FALSE(auto_task->IsAutoDelete());
        t.Step();
    }
}

// Auto and skip hide their buttons in the same cases; the chosen one follows the mode.
TEST(TextButtons, AutoAndSkipShowTheButtonThatFitsTheState) {
    struct Case {
        const char* name;
        int32_t pause;  // -1 none
        bool frame_hidden;
        bool placed;
        bool mode;
        int32_t shown;  // -1 none
    };
    const Case cases[] = {
        {"placed, mode off", -1, false, true, false, 0},
        {"placed, mode on", -1, false, true, true, 1},
        {"no align", -1, false, false, false, -1},
        {"script paused", 0, false, true, false, -1},
        {"log view open", kPauseLogView, false, true, false, -1},
        {"text hidden", kPauseHideText, false, true, true, -1},
        {"frame 0 hidden", -1, true, true, false, -1},
    };
    for (int32_t code : {kJobTextAuto, kJobTextSkip}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (code == kJobTextAuto ? " auto" : " skip"));
            ButtonGame t;
            // With the mask left at its starting value of 2 the skip button would be shown but not
            // hit-tested, and the test count below would fail for skip.
            t.core->wait_mask = 0;
            if (c.placed)
                t.PlaceAll();
            // Flag 0 is a real pause flag, which is why "none" has to be -1 and the check is >= 0.
            if (c.pause >= 0)
                t.core->PauseClock(c.pause);
            if (c.frame_hidden)
                t.Doc().GetFrame(0)->SetBlend(0);
            (code == kJobTextAuto ? t.Settings().auto_mode : t.Settings().skip_mode) = c.mode;
            t.Step();
            for (int32_t n = 0; n < 2; ++n) {
                // With shown at -1 neither index matches, so both buttons must be hidden. The next
                // check ties hit tests to the same condition: a button that is not shown is not
                // tested either.
                EXPECT_EQ(t.fakes[code][n]->Shown(), n == c.shown) << n;
                EXPECT_EQ(t.fakes[code][n]->tests > 0, n == c.shown) << n;
            }
        }
    }
}

// Start button on; the stop button (a button of its own) and the second action off.
TEST(TextButtons, AutoAndSkipClicksSwitchTheirMode) {
    // For example {true, 0, false} scripts event 0 on the stop button and expects the mode off,
    // while {false, 1, false} gives event 1 to the start button and the mode stays off. Event 10
    // leaves the mode as it was.
    struct Case {
        bool mode;
        int32_t event;
        bool after;
    };
    const Case cases[] = {
        {false, 0, true}, {true, 0, false}, {true, 1, false}, {false, 1, false}, {true, 10, true}};
    for (int32_t code : {kJobTextAuto, kJobTextSkip}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << code << " mode " << c.mode << " event " << c.event);
            ButtonGame t;
            t.core->wait_mask = 0;
            t.PlaceAll();
            // A reference into the live settings: writing it sets up the case, and reading it
            // after the pass shows what the task did.
            bool& mode = code == kJobTextAuto ? t.Settings().auto_mode : t.Settings().skip_mode;
            mode = c.mode;
            // The event goes to the button that fits the mode, since the other one is not
            // hit-tested and would never deliver it.
            t.fakes[code][c.mode ? 1 : 0]->next = c.event;
            t.Press(0x10000000);
            t.Step();
            EXPECT_EQ(mode, c.after);
            // Events 0 and 1 also use up the press, even when the mode does not change, so that
            // later tasks do not see it.
            if (c.event <= 1) {
                EXPECT_EQ(t.game.input.records[0].pressed.buttons, 0u);
            }
        }
    }
}

TEST(TextSkipDwarf, WaitMaskDisablesTheButton) {
    ButtonGame t;
    t.PlaceAll();
    EXPECT_EQ(t.core->wait_mask, 2u);
    // This event is scripted once but serves both passes. The disabled button is not tested in the
    // first, so the event is still pending when clearing mask bit 2 enables the button, and the
    // second pass switches skipping on.
    t.fakes[kJobTextSkip][0]->next = 0;
    t.Step();
    EXPECT_TRUE(t.fakes[kJobTextSkip][0]->Shown());
    EXPECT_FALSE(t.fakes[kJobTextSkip][0]->Enabled());
    EXPECT_EQ(t.fakes[kJobTextSkip][0]->tests, 0);
    EXPECT_FALSE(t.Settings().skip_mode);
    t.core->SetWaitMaskBits(2, false);
    t.Step();
    EXPECT_TRUE(t.fakes[kJobTextSkip][0]->Enabled());
    EXPECT_TRUE(t.Settings().skip_mode);
}

// A click while skipping stops it and is consumed only once the button is let go.
TEST(TextSkipDwarf, HeldAdvanceButtonLatchesTheStop) {
    ButtonGame t;
    t.PlaceAll();
    t.core->wait_mask = 0;
    t.Skip().OnSkipButton();
    EXPECT_FALSE(t.Skip().StopLatched());  // skip mode is off
    t.Settings().skip_mode = true;
    t.Skip().OnSkipButton();
    EXPECT_TRUE(t.Skip().StopLatched());
    // The state holds what is down now, pressed what has just gone down. With the button still
    // held, the pass ends skip mode and eats the press but keeps the latch.
    t.game.input.records[0].state.buttons = 0x10;
    t.Press(0x10);
    t.Step();
    EXPECT_EQ(t.game.input.records[0].pressed.buttons, 0u);
    EXPECT_FALSE(t.Settings().skip_mode);
    EXPECT_TRUE(t.Skip().StopLatched());
    EXPECT_EQ(t.fakes[kJobTextSkip][1]->tests, 0);
    t.game.input.records[0].state.buttons = 0;
    // The previous pass cleared the press, so it is set again to show that the pass which releases
    // the latch consumes a press as well.
    t.Press(0x10);
    t.Step();
    EXPECT_FALSE(t.Skip().StopLatched());
    EXPECT_EQ(t.game.input.records[0].pressed.buttons, 0u);
    t.Skip().Reset();
    EXPECT_FALSE(t.Skip().StopLatched());
}

// StartNewGame took the mask from the settings before its reset: a click does not hide.
TEST(TextOffDwarf, MaskFromTheSettingsSurvivesTheNewGameReset) {
    ButtonGame t;
    EXPECT_EQ(t.Off().HideMask(), 0x200u);
    t.PlaceAll();
    // This press shares no bit with the mask 0x200, so the text stays. The same press brings the
    // text back further down, because showing it again does not depend on the mask.
    t.Press(0x10000000);
    t.Step();
    EXPECT_FALSE(t.Off().IsHidden());
    EXPECT_TRUE(t.fakes[kJobTextOff][0]->Shown());
    t.Press(0x200);
    t.Step();
    // The press is cleared by hand, since a press seen while the text is hidden could show it
    // again on the next pass.
    t.Press(0);
    EXPECT_TRUE(t.Off().IsHidden());
    EXPECT_EQ(t.Off().Cause(), 1);
    EXPECT_TRUE(t.core->IsPaused(kPauseHideText));
    EXPECT_FALSE(t.Doc().IsVisible());
    EXPECT_FALSE(t.fakes[kJobTextOff][0]->Shown());
    // The hide task ignores its own flag; the others keep their buttons hidden.
    t.Step();
    EXPECT_TRUE(t.Off().IsHidden());
    EXPECT_FALSE(t.fakes[kJobTextAuto][0]->Shown());
    t.Press(0x10000000);
    t.Step();
    EXPECT_FALSE(t.Off().IsHidden());
    EXPECT_FALSE(t.core->IsPaused(kPauseHideText));
    EXPECT_TRUE(t.Doc().IsVisible());
    EXPECT_EQ(t.game.input.records[0].pressed.buttons, 0u);

    // A task that never loaded keeps the catch-all mask.
    TextOffDwarf fresh(*t.core);
    fresh.Reset();
    EXPECT_EQ(fresh.HideMask(), TextOffDwarf::kMaskUntilLoaded);
    EXPECT_FALSE(fresh.IsAutoDelete());
}

TEST(TextOffDwarf, ButtonClickHidesAndOtherPauseFlagsStopIt) {
    ButtonGame t;
    t.PlaceAll();
    t.Step();
    t.fakes[kJobTextOff][0]->next = 0;
    t.Step();
    EXPECT_TRUE(t.Off().IsHidden());
    EXPECT_EQ(t.Off().Cause(), 1);
    t.Press(0x10);
    t.Step();
    EXPECT_FALSE(t.Off().IsHidden());

    // Under a foreign pause flag even a press that matches the mask does not hide the text, and
    // the button is gone too.
    t.core->PauseClock(0);
    t.Press(0x200);
    t.Step();
    EXPECT_FALSE(t.Off().IsHidden());
    EXPECT_FALSE(t.fakes[kJobTextOff][0]->Shown());
}

TEST(TextOffDwarf, BottomRowHidesOnlyFullScreenUntilTheMouseLeaves) {
    ButtonGame t;
    t.PlaceAll();
    // Row 479 is the last of a 480-row screen. It hides nothing until the probe reports full
    // screen.
    t.game.input.cursorY = 479;
    t.Step();
    EXPECT_FALSE(t.Off().IsHidden());
    t.Off().SetFullScreenProbe([] { return true; });
    t.Step();
    EXPECT_TRUE(t.Off().IsHidden());
    EXPECT_EQ(t.Off().Cause(), 0);
    // Text hidden by the mouse position (cause 0) ignores presses, unlike cause 1. Only moving up
    // to row 478 brings it back.
    t.Press(0x10);
    t.Step();
    EXPECT_TRUE(t.Off().IsHidden());
    t.game.input.cursorY = 478;
    t.Step();
    EXPECT_FALSE(t.Off().IsHidden());
}

// A click-jump finishes the listed tasks; the buttons stay and still answer.
TEST(TextButtons, EveryButtonWorksAfterAClickJump) {
    // Still printing when the click comes, as a message is in a real scene.
    ButtonGame t("\\\\m(100)abcdefghijklmnopqrst");
    t.core->wait_mask = 0;
    t.PlaceAll();
    t.Goto().Start(&t.MainThread(), 0);
    t.core->AddTask(&t.Goto());
    t.Step();
    t.Press(0x10);
    t.Step();
    ASSERT_TRUE(t.Goto().Complete());
    for (int32_t code : {kJobTextAuto, kJobTextSkip, kJobTextOff}) {
        EXPECT_TRUE(t.core->IsListed(&t.Buttons(code))) << code;
        EXPECT_FALSE(t.Buttons(code).IsEnded()) << code;
    }
    // Both events are delivered in the same pass: neither task's click keeps the other from
    // getting its own.
    t.fakes[kJobTextAuto][0]->next = 0;
    t.fakes[kJobTextSkip][0]->next = 0;
    t.Step();
    EXPECT_TRUE(t.Settings().auto_mode);
    EXPECT_TRUE(t.Settings().skip_mode);
    t.fakes[kJobTextOff][0]->next = 0;
    t.Step();
    EXPECT_TRUE(t.Off().IsHidden());
}

TEST(TextButtons, RecordKeepsThePlace) {
    ButtonGame t;
    for (int32_t code : {kJobTextAuto, kJobTextSkip, kJobTextOff}) {
        SCOPED_TRACE(code);
        TextButtonDwarf& task = t.Buttons(code);
        // The y value does not fit 16 bits and wraps: 70000 - 65536 = 4464. The record must give
        // back that wrapped value.
        task.SetPosition(0x12, -7, 70000);
        EXPECT_EQ(task.Y(), int16_t(70000));
        TMemoryStream stream;
        {
            TSerializer out(&stream, true, false);
            task.Serialize(out);
        }
        // The reset wipes the place, so the values checked after loading can only have come from
        // the record.
        task.Reset();
        EXPECT_EQ(task.Align(), TextButtonDwarf::kNoAlign);
        // A second stream over the same bytes starts reading at the beginning. It uses the first
        // stream's memory, which must stay alive until the load is done.
        TBufferStream saved(const_cast<uint8_t*>(stream.GetData()), static_cast<uint32_t>(stream.Size()));
        TSerializer in(&saved, false, false);
        task.Serialize(in);
        EXPECT_EQ(task.Align(), 0x12);
        EXPECT_EQ(task.X(), -7);
        EXPECT_EQ(task.Y(), int16_t(70000));
    }
}

}  // namespace
