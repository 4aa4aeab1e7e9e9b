// The standing tasks' pictures on a real stage (ui_game.h): the auto, skip and hide buttons and
// the click icons drawn at depth 255 and hit-tested with the mouse, and all of them still
// drawn after restarts, a load and new-game cycles, although the system's banks were emptied.
#include "present/task_pictures.h"

#include <gtest/gtest.h>

#include "core/buffer_stream.h"
#include "core/serializer.h"
#include "engine/core.h"
#include "present/log_view.h"
#include "present/submenu.h"
#include "present/text_buttons.h"
#include "present/text_tasks.h"
#include "ui_game.h"

namespace {

using ui_test::UiGame;

constexpr uint32_t kAuto[4] = {0x110000, 0x220000, 0x330000, 0x440000};
constexpr uint32_t kAutoStop[4] = {0x001100, 0x002200, 0x003300, 0x004400};
constexpr uint32_t kSkip[4] = {0x000011, 0x000022, 0x000033, 0x000044};
constexpr uint32_t kSkipStop[4] = {0x111100, 0x222200, 0x333300, 0x444400};
constexpr uint32_t kOff[4] = {0x110011, 0x220022, 0x330033, 0x440044};
constexpr uint32_t kLogOpen[4] = {0x101010, 0x202020, 0x303030, 0x404040};
constexpr uint32_t kConfig[4] = {0x050505, 0x060606, 0x070707, 0x080808};
constexpr uint32_t kLine1 = 0x808000, kLine = 0x008080, kPage1 = 0x800080, kPage = 0x808080;

struct PictureGame : UiGame {
    PictureGame() {
        pictures.Button("txauto", 20, 10, kAuto);
        pictures.Button("txauto_stop", 20, 10, kAutoStop);
        pictures.Button("txskip", 20, 10, kSkip);
        pictures.Button("txskip_stop", 20, 10, kSkipStop);
        pictures.Button("txoff", 20, 10, kOff);
        pictures.Button("lgon", 20, 10, kLogOpen);
        pictures.Button("smcfg", 20, 10, kConfig);
        pictures.Picture("line1", 8, 8, kLine1);
        pictures.Picture("line", 8, 8, kLine);
        pictures.Picture("page1", 6, 6, kPage1);
        pictures.Picture("page", 6, 6, kPage);
        Begin();
    }
    // Auto at the area's top left + (5, 6) = (105, 306), skip 30 further right, hide under it.
    void PlaceButtons() {
        Standing<TextButtonDwarf>(kJobTextAuto).SetPosition(0x11, 5, 6);
        Standing<TextButtonDwarf>(kJobTextSkip).SetPosition(0x11, 35, 6);
        Standing<TextButtonDwarf>(kJobTextOff).SetPosition(0x11, 5, 26);
    }
    // Auto, skip, hide.
    std::array<uint32_t, 3> Buttons() { return {PixelAt(110, 310), PixelAt(140, 310), PixelAt(110, 330)}; }
};

TEST(TaskPictures, ButtonsShowTheirStateAndAClickSwitchesTheMode) {
    PictureGame t;
    t.Step();
    // Not placed yet: nothing at depth 255.
    EXPECT_EQ(t.Buttons(), (std::array<uint32_t, 3>{0, 0, 0}));
    t.PlaceButtons();
    t.Step();
    // Skipping is refused after a reset (wait mask 2): the skip button is disabled.
    EXPECT_EQ(t.Buttons(), (std::array<uint32_t, 3>{kAuto[0], kSkip[2], kOff[0]}));
    EXPECT_EQ(t.PixelAt(125, 310), 0u);
    t.core->wait_mask = 0;
    t.Mouse(110, 310);
    t.Step();
    EXPECT_EQ(t.Buttons(), (std::array<uint32_t, 3>{kAuto[3], kSkip[0], kOff[0]}));
    t.Left(true);
    t.Step();
    EXPECT_EQ(t.PixelAt(110, 310), kAuto[1]);
    // The press on the button is the button's.
    EXPECT_EQ(t.lastPressed, 0u);
    EXPECT_FALSE(t.Settings().auto_mode);
    t.Left(false);
    t.Step();
    EXPECT_TRUE(t.Settings().auto_mode);
    t.Step();
    // The stop button under the mouse; its click turns the mode off again.
    EXPECT_EQ(t.PixelAt(110, 310), kAutoStop[3]);
    t.Left(true);
    t.Step();
    t.Left(false);
    t.Step();
    EXPECT_FALSE(t.Settings().auto_mode);
    // Pressed off the button, released on it: no click.
    t.Mouse(300, 200);
    t.Left(true);
    t.Step();
    EXPECT_EQ(t.lastPressed, ui_test::UiGame::kLeft);
    t.Mouse(110, 310);
    t.Left(false);
    t.Step();
    EXPECT_FALSE(t.Settings().auto_mode);
    // The skip button, enabled now, switches skipping on.
    t.Mouse(140, 310);
    t.Step();
    t.Left(true);
    t.Step();
    t.Left(false);
    t.Step();
    EXPECT_TRUE(t.Settings().skip_mode);
}

TEST(TaskPictures, HideButtonHidesTheTextAndHiddenButtonsNeitherDrawNorHit) {
    PictureGame t;
    t.PlaceButtons();
    t.Mouse(110, 330);
    t.Step();
    t.Left(true);
    t.Step();
    t.Left(false);
    t.Step();
    EXPECT_TRUE(t.Standing<TextOffDwarf>(kJobTextOff).IsHidden());
    t.Step();
    // Hidden text: the clock stands (pause flag 3), so the other buttons are gone too.
    EXPECT_EQ(t.Buttons(), (std::array<uint32_t, 3>{0, 0, 0}));
    t.Left(true);
    t.Step();
    EXPECT_FALSE(t.Standing<TextOffDwarf>(kJobTextOff).IsHidden());
    t.Left(false);
    t.Step();
    // Align 0xFFFF: not drawn, and a click where it stood does nothing.
    t.Standing<TextButtonDwarf>(kJobTextAuto).SetPosition(TextButtonDwarf::kNoAlign, 5, 6);
    t.Mouse(110, 310);
    t.Step();
    EXPECT_EQ(t.PixelAt(110, 310), 0u);
    t.Left(true);
    t.Step();
    t.Left(false);
    t.Step();
    EXPECT_FALSE(t.Settings().auto_mode);
}

TEST(TaskPictures, ClickIconsFollowTheFrameTheAlignAndThePen) {
    PictureGame t;
    ClickDwarf& click = t.Click();
    // Frame f loads "line<f+1>.as", else "line.as"; a missing file leaves no icon.
    ASSERT_NE(click.IconObject(0), nullptr);
    EXPECT_EQ(click.IconObject(0)->ScriptName(), u"data\\line1.as");
    EXPECT_EQ(click.IconObject(1)->ScriptName(), u"data\\page1.as");
    EXPECT_EQ(click.IconObject(2)->ScriptName(), u"data\\line.as");
    EXPECT_EQ(click.IconObject(15)->ScriptName(), u"data\\page.as");
    struct Case {
        const char* name;
        int32_t frame, icon, align, dx, dy;
        int32_t x, y;  // a pixel inside the icon
        uint32_t colour;
    };
    t.Doc().GetFrame(1)->SetPenX(20);
    t.Doc().GetFrame(1)->SetPenY(10);
    const Case cases[] = {
        {"line icon, bottom right of the area", 0, 1, 34, 0, 0, 535, 455, kLine1},
        {"page icon, bottom right", 0, 2, 34, 0, 0, 537, 457, kPage1},
        {"frame 1's line icon from line.as", 1, 1, 34, 0, 0, 535, 455, kLine},
        {"frame 7's page icon from page.as too", 7, 2, 34, 0, 0, 537, 457, kPage},
        {"offsets added", 0, 1, 0x11, 3, 4, 104, 305, kLine1},
        {"nibble 3: at the pen (20, 10)", 1, 2, 0x33, 1, 1, 124, 314, kPage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.Doc().SetFrameNo(c.frame);
        t.Doc().GetFrame(c.frame)->SetArea({100, 300, 540, 460});
        t.Doc().GetFrame(c.frame)->SetBlend(255);
        click.SetIconAlign(c.icon - 1, c.align, c.dx, c.dy);
        click.Start(&t.MainThread(), 0, c.icon);
        t.core->AddTask(&click);
        t.Step();
        EXPECT_EQ(click.ShownIcon(), c.icon - 1 + 2 * c.frame);
        EXPECT_EQ(t.PixelAt(c.x, c.y), c.colour);
        t.Press(0x10);
        t.Step();
        EXPECT_TRUE(click.IsEnded());
        EXPECT_EQ(click.ShownIcon(), -1);
        EXPECT_EQ(t.PixelAt(c.x, c.y), 0u);
    }
    // Align 0xFFFF places nothing; icon 0 shows none.
    for (int32_t align : {0xFFFF, 34}) {
        click.SetIconAlign(0, align, 0, 0);
        click.Start(&t.MainThread(), 0, align == 34 ? 0 : 1);
        t.core->AddTask(&click);
        t.Step();
        EXPECT_EQ(click.ShownIcon(), -1);
        EXPECT_EQ(t.PixelAt(535, 455), 0u);
        t.Press(0x10);
        t.Step();
    }
}

// Buttons and icons are loaded once per new game, yet every restart and load empties the
// system's banks: their pictures must not be in them.
TEST(TaskPictures, PicturesOutliveRestartsLoadsAndNewGames) {
    PictureGame t;
    const auto showAll = [&t] {
        // A restart resets the frames: the area first, then the buttons' places in it.
        t.Doc().GetFrame(0)->SetBlend(255);
        t.Doc().GetFrame(0)->SetArea({100, 300, 540, 460});
        t.PlaceButtons();
        t.core->wait_mask = 0;
        t.core->SetSubmenuEnabled(true);
        t.Standing<LogViewDwarf>(kJobLogView).SetPosition(0, 0x11, 5, 46);
        t.Standing<SubmenuDwarf>(kJobSubmenu).SetButton(2, 0x11, 35, 46);
        t.Click().Start(&t.MainThread(), 0, 1);
        t.core->AddTask(&t.Click());
        t.Step();
        EXPECT_EQ(t.Buttons(), (std::array<uint32_t, 3>{kAuto[0], kSkip[0], kOff[0]}));
        EXPECT_EQ(t.PixelAt(535, 455), kLine1);
        // In the log's area (16, 16, ...); the log is empty, so the button is disabled.
        EXPECT_EQ(t.PixelAt(26, 66), kLogOpen[2]);
        EXPECT_EQ(t.PixelAt(140, 350), kConfig[0]);
        t.Press(0x10);
        t.Step();
    };
    showAll();
    for (int restart = 0; restart < 2; ++restart) {
        SCOPED_TRACE(restart);
        t.core->RestartAtTitle(false);
        showAll();
    }
    // A load: the system resets (the banks empty), then the records come back.
    t.PlaceButtons();
    TMemoryStream stream;
    {
        TSerializer store(&stream, true, false);
        t.core->Serialize(store);
    }
    t.game.system->Reset();
    stream.Seek(0, kSeekBegin);
    {
        TSerializer load(&stream, false, false);
        t.core->Serialize(load);
    }
    EXPECT_EQ(t.Standing<TextButtonDwarf>(kJobTextSkip).X(), 35);
    t.core->wait_mask = 0;
    t.Doc().GetFrame(0)->SetBlend(255);
    t.Doc().GetFrame(0)->SetArea({100, 300, 540, 460});
    t.Step();
    EXPECT_EQ(t.Buttons(), (std::array<uint32_t, 3>{kAuto[0], kSkip[0], kOff[0]}));
    // Two start-to-end cycles of the standing tasks: loaded again, drawn again.
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        t.core->RemoveSavedTasks();
        ASSERT_TRUE(t.core->StartNewGame());
        t.core->StartThread({}, {});
        showAll();
    }
    EXPECT_TRUE(t.host.errors.empty());
}

}  // namespace
