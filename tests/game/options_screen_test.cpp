// The options screen on the sample game's sheet, frame by frame, against a stand-in for the game.
#include "game/options_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu_fixture.h"

namespace {

using namespace menu_test;

class Options : public MenuScreens {
protected:
    // The options as the script left them, then the screen made (it reads them once).
    TOptionScreen* Make(int32_t bgm = 0, int32_t sfx = 0, int32_t voice = 0, int32_t message = 1) {
        Set(u"@OptionBGM", bgm);
        Set(u"@OptionSFX", sfx);
        Set(u"@OptionVoice", voice);
        Set(u"@OptionMessage", message);
        options = Add<TOptionScreen>(kOptionScreenId, MakeOptionScreen(host));
        return options;
    }
    // Opened, faded in and started with the pointer off every row: no row.
    void Ready() {
        ASSERT_TRUE(options->Operation(116, 0));
        Settle(*options);
        ASSERT_TRUE(options->Operation(117, 0));
        MouseTo(620, 10);
        Frame();
        Frame();
        ASSERT_EQ(options->Row(), -1);
        host.sounds.clear();
    }
    // The row by the down key, then the choice by left and right.
    void Go(int32_t row, int32_t choice = -1) {
        for (int i = 0; i < 8 && options->Row() != row; ++i)
            Frame(kDown);
        ASSERT_EQ(options->Row(), row);
        for (int i = 0; i < 4 && choice >= 0 && options->ChoiceCursor() != choice; ++i)
            Frame(options->ChoiceCursor() < choice ? kRight : kLeft);
        if (choice >= 0) {
            ASSERT_EQ(options->ChoiceCursor(), choice);
        }
        host.sounds.clear();
    }
    static constexpr int32_t LabelY(int32_t row) { return 87 + 60 * row + 10; }

    TOptionScreen* options = nullptr;
};

TEST_F(Options, PiecesFadeInByTheirDelaysAndTheCloseButtonStaysAt242) {
    Make();
    ASSERT_NE(options->Sprite(0).Sheet(), nullptr);
    ASSERT_TRUE(options->Operation(116, 0));
    EXPECT_FALSE(options->Operation(117, 0)) << "Start waits for the idle phase";
    Frame();  // argument 0
    EXPECT_EQ(options->Sprite(TOptionScreen::kTitleSprite).Cell(), 11);
    EXPECT_EQ(options->Sprite(TOptionScreen::kCloseSprite).Cell(), 8);
    // Title, rows 0-3, close button, row 4, with delays 0, 2, 4, 6, 8, 11, 10.
    struct Mark {
        int frame;
        float values[7];
    };
    const Mark marks[] = {
        {1, {0.05f, 0, 0, 0, 0, 0, 0}},
        {11, {0.55f, 0.45f, 0.35f, 0.25f, 0.15f, 0, 0.05f}},
        {12, {0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.05f, 0.1f}},
        {20, {1, 0.9f, 0.8f, 0.7f, 0.6f, 0.45f, 0.5f}},
        {29, {1, 1, 1, 1, 1, 0.9f, 0.95f}},
        {30, {1, 1, 1, 1, 1, 0.95000017f, 1}},
    };
    int frame = 0;
    for (const Mark& m : marks) {
        while (frame < m.frame) {
            EXPECT_EQ(options->GetPhase(), 1) << "frame " << frame;
            Frame();
            ++frame;
        }
        for (int32_t k = 0; k < TOptionScreen::kFades; ++k)
            EXPECT_NEAR(options->FadeValue(k), m.values[k], 1e-6) << "frame " << frame << " value " << k;
    }
    EXPECT_EQ(options->FadeValue(5), 0.95000017f);
    EXPECT_EQ(options->GetArg(), 2) << "the frame row 4 is full";
    Frame();
    EXPECT_EQ(options->GetPhase(), 0);
    for (int f = 0; f < 5; ++f)
        Frame();
    EXPECT_EQ(options->Sprite(TOptionScreen::kCloseSprite).Alpha(), 242);
    EXPECT_EQ(options->Sprite(4).Alpha(), 255);
    EXPECT_EQ(options->Sprite(6).Alpha(), 255);
    EXPECT_EQ(host.canvas.GetLayer(20).size(), 18u);
    EXPECT_TRUE(host.sounds.empty());
}

TEST_F(Options, RowsAndChoicesStayInTheirRanges) {
    struct Case {
        const char* what;
        int32_t message;  // "@OptionMessage"
        int32_t row, choice;
        uint32_t repeat, pressed;
        int32_t pointerRow;  // -2: the pointer does not move; -1: off every row
        int32_t toRow, toChoice;
        std::vector<int32_t> sounds;
    };
    const Case cases[] = {
        {"up from no row", 1, -1, -1, kUp, 0, -2, 0, 0, {1}},
        {"down from no row", 1, -1, -1, kDown, 0, -2, 0, 0, {1}},
        {"up wraps", 1, 0, 1, kUp, 0, -2, 5, 1, {1}},
        {"down wraps", 1, 5, -1, kDown, 0, -2, 0, 0, {1}},
        {"entering a row takes its value", 1, 2, -1, kDown, 0, -2, 3, 1, {1}},
        {"a value above the choices is held", 3, 2, -1, kDown, 0, -2, 3, 2, {1}},
        {"far above too", 25, 4, -1, kUp, 0, -2, 3, 2, {1}},
        {"right", 1, 3, 1, kRight, 0, -2, 3, 2, {1}},
        {"right at the end", 1, 3, 2, kRight, 0, -2, 3, 2, {}},
        {"left at the start", 1, 0, 0, kLeft, 0, -2, 0, 0, {}},
        {"left and right on the close row", 1, 5, -1, kLeft | kRight, 0, -2, 5, 1, {}},
        {"cancel moves to close", 1, 1, 0, 0, kCancelKey, -2, 5, 0, {3}},
        {"cancel wins over the arrows", 1, 1, 0, kDown, kRightButton, -2, 5, 0, {3}},
        {"cancel on the close row", 1, 5, -1, 0, kCancelKey, -2, 5, 1, {}},
        {"pointer off the rows", 1, 2, 1, 0, 0, -1, -1, 1, {}},
        {"pointer on a label", 1, 0, 0, 0, 0, 4, 4, -1, {1}},
        {"pointer on the close button", 1, 3, 1, 0, 0, 5, 5, 1, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tasks.DeleteAll();
        Make(0, 0, 0, c.message);
        Ready();
        if (c.row >= 0)
            Go(c.row, c.choice);
        if (c.pointerRow == -1)
            MouseTo(620, 10);
        else if (c.pointerRow == 5)
            MouseTo(480, 395);
        else if (c.pointerRow >= 0)
            MouseTo(110, LabelY(c.pointerRow));
        Frame(c.repeat, c.pressed);
        EXPECT_EQ(options->Row(), c.toRow);
        EXPECT_EQ(options->ChoiceCursor(), c.toChoice);
        EXPECT_EQ(host.sounds, c.sounds);
        // Exactly the row's label is highlighted; no row has none.
        const int32_t labels[] = {0, 2, 4, 6, 33};
        for (int32_t r = 0; r < 5; ++r)
            EXPECT_EQ(options->Sprite(r).Cell(), labels[r] + (r == c.toRow ? 1 : 0)) << "label " << r;
        EXPECT_EQ(options->Sprite(TOptionScreen::kCloseSprite).Cell(), c.toRow == 5 ? 9 : 8);
    }
}

TEST_F(Options, ConfirmedChoicesAreWrittenAndAppliedAtOnce) {
    Make(0, 1, 0, 2);
    EXPECT_EQ(options->Value(4), 1) << "the display is in a window";
    Ready();
    Set(u"@OptionSFX", 0);  // changed behind the screen's back: the screen writes its own
    Go(0, 1);
    Frame(0, kOkKey);
    EXPECT_EQ(host.sounds, std::vector<int32_t>{2});
    EXPECT_EQ(Get(u"@OptionBGM"), 1);
    EXPECT_EQ(Get(u"@OptionSFX"), 1);
    EXPECT_EQ(Get(u"@OptionMessage"), 2);
    EXPECT_EQ(host.applied, 1);
    EXPECT_TRUE(host.switches.empty()) << "the mode in force is not switched";
    EXPECT_EQ(options->Sprite(7).Cell(), 13) << "choice 0 no longer chosen";
    EXPECT_EQ(options->Sprite(8).Cell(), 17) << "choice 1 chosen, under the cursor";
    EXPECT_EQ(options->GetPhase(), 2) << "the screen stays open";

    // Full screen, again full screen, then back to the window.
    Go(4, 0);
    Frame(0, kOkKey);
    Frame(0, kOkKey);
    Go(4, 1);
    Frame(0, kOkKey);
    EXPECT_EQ(host.switches, (std::vector<bool>{true, false}));
    EXPECT_EQ(host.applied, 4);

    // OK without a choice cursor does nothing; on the close row it presses the button.
    MouseTo(110, LabelY(2));
    Frame(0, kLeftButton);
    EXPECT_EQ(options->Row(), 2);
    EXPECT_EQ(options->ChoiceCursor(), -1);
    EXPECT_EQ(host.applied, 4);
    host.sounds.clear();
    Frame(0, kCancelKey);
    Frame(0, kOkKey);
    EXPECT_EQ(options->Sprite(TOptionScreen::kCloseSprite).Cell(), 10);
    EXPECT_EQ(host.sounds, (std::vector<int32_t>{3, 2}));
    Frame(kDown, kOkKey);
    EXPECT_EQ(options->GetPhase(), 0);
    EXPECT_EQ(options->Row(), 5);
    EXPECT_EQ(host.applied, 4);

    // Started again, the cursors are where they were; closed, the task ends.
    ASSERT_TRUE(options->Operation(117, 0));
    Frame();
    EXPECT_EQ(options->Row(), 5);
    ASSERT_TRUE(options->Operation(118, 0)) << "no idle check";
    int frames = 0;
    while (options->Shown() && frames < 40) {
        Frame();
        ++frames;
    }
    EXPECT_EQ(frames, 21) << "twenty frames to pass 0, then hidden";
    EXPECT_EQ(options->GetPhase(), 4);
    Frame();
    Frame();
    EXPECT_EQ(tasks.Find(kOptionScreenId), nullptr);
}

// Alt+Enter switches the mode while the screen is open: the display row follows it at once,
// with the cursor over it kept, and a confirmation then goes by the mode shown.
TEST_F(Options, TheDisplayRowFollowsAModeSwitchedWhileOpen) {
    Make();
    Ready();
    Go(4, 1);
    struct Step {
        bool windowed;
        int32_t value, fullCell, windowCell;
    } steps[] = {
        {false, 0, 27, 32},  // full screen chosen; the cursor on "window"
        {true, 1, 28, 32},
        {false, 0, 27, 32},
    };
    for (const Step& st : steps) {
        host.windowed = st.windowed;  // as the game's Alt+Enter does
        Frame();
        EXPECT_EQ(options->Value(4), st.value) << st.windowed;
        EXPECT_EQ(options->Sprite(16).Cell(), st.fullCell) << st.windowed;
        EXPECT_EQ(options->Sprite(17).Cell(), st.windowCell) << st.windowed;
    }
    EXPECT_TRUE(host.switches.empty()) << "following the mode is no switch";
    Frame(0, kOkKey);
    EXPECT_EQ(host.switches, std::vector<bool>{false}) << "back to the window, as confirmed";
    EXPECT_EQ(options->Sprite(17).Cell(), 32);
    EXPECT_EQ(options->Sprite(16).Cell(), 28);
}

// Each row answers the pointer over its label and over its choices: pointing at a choice keeps
// the row and puts the choice cursor there, and a click confirms it.
TEST_F(Options, ThePointerPicksAChoiceInItsRow) {
    Make(0, 0, 0, 1);
    Ready();
    struct Case {
        int32_t x, y;  // inside the choice's sprite
        int32_t row, choice;
        const char16_t* variable;
    };
    const Case cases[] = {
        {401 + 10, 98 + 10, 0, 1, u"@OptionBGM"},
        {338 + 10, 158 + 10, 1, 0, u"@OptionSFX"},
        {439 + 10, 278 + 10, 3, 2, u"@OptionMessage"},
        {299 + 10, 278 + 10, 3, 0, u"@OptionMessage"},
    };
    for (const Case& c : cases) {
        MouseTo(c.x, c.y);
        Frame();
        EXPECT_EQ(options->Row(), c.row) << c.x << "," << c.y;
        EXPECT_EQ(options->ChoiceCursor(), c.choice) << c.x << "," << c.y;
        Frame(0, kLeftButton);
        EXPECT_EQ(Get(c.variable), c.choice) << c.x << "," << c.y;
    }
    // The display row: a click on "full screen" switches, and the row stays under the pointer.
    MouseTo(302 + 10, 338 + 10);
    Frame(0, kLeftButton);
    EXPECT_EQ(host.switches, std::vector<bool>{true});
    EXPECT_EQ(options->Row(), 4);
}

TEST_F(Options, MessageSpeedOutsideItsChoicesShowsNoChosenCell) {
    for (int32_t message : {3, 25, -1}) {
        SCOPED_TRACE(message);
        tasks.DeleteAll();
        Make(5, 0, 1, message);
        ASSERT_TRUE(options->Operation(116, 0));
        Settle(*options);
        // Row 3's choices (19, 22, 25 not chosen), row 4's follow the display mode alone.
        const int32_t cells[] = {13, 15, 12, 16, 13, 15, 19, 22, 25, 28, 30};
        for (int32_t i = 0; i < 11; ++i)
            EXPECT_EQ(options->Sprite(7 + i).Cell(), cells[i]) << "sprite " << 7 + i;
        ASSERT_TRUE(options->Operation(117, 0));
        MouseTo(620, 10);
        Frame();
        Frame();
        Go(3);
        EXPECT_EQ(options->ChoiceCursor(), message < 0 ? 0 : 2);
        EXPECT_EQ(options->Sprite(message < 0 ? 13 : 15).Cell(), message < 0 ? 20 : 26);
        EXPECT_EQ(Get(u"@OptionMessage"), message) << "nothing written before a confirmation";
    }
}

TEST_F(Options, Picture) {
    Make(1, 0, 0, 2);
    Repaint();
    ASSERT_TRUE(options->Operation(116, 0));
    Settle(*options);
    ASSERT_TRUE(options->Operation(117, 0));
    MouseTo(620, 10);
    Frame();
    Frame();
    Go(3, 1);
    ASSERT_EQ(options->Sprite(TOptionScreen::kCloseSprite).Alpha(), 242);
    display_test::CheckShot(host.canvas, "options_faded.png");
}

}  // namespace
