// The save and load screen over the sample game's sheets and texts, saving into and loading
// from the temporary folder of a whole game. KSB_UPDATE_REFERENCES=1 writes the pictures anew.
#include "game/save_load_screen.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "display_fixture.h"
#include "engine/core.h"
#include "game_fixture.h"

namespace {

using namespace display_test;

constexpr uint32_t kUp = 0x1, kDown = 0x2, kLeft = 0x4, kRight = 0x8;
constexpr uint32_t kOk = 0x10, kCancel = 0x20;

// Keeps a pointer of its own: active while `pointer` is set.
class PointerHost : public FakeHost {
public:
    // The fixture steers this flag by hand: keys drive the cursor while it is false, and a test
    // sets it to true to let the mouse position choose the row.
    bool PointerActive() override { return pointer; }
    bool pointer = false;
};

class SaveLoad : public DisplayScreens {
protected:
    SaveLoad() {
        // Saved dates are compared as local time text, so the zone is fixed to UTC before anything
        // is saved; otherwise the expected hour would depend on the machine.
        setenv("TZ", "UTC", 1);
        tzset();
        EXPECT_TRUE(game.Init());
        // Taken after Init, so this is the file system the game itself installed. Make puts it
        // back once the sheets are loaded.
        gameFiles = gFileSystem;
        core = game.game->System().Core();
        // Each reading moves the clock on by 61 seconds, so saves made one after another differ in
        // both minute and second.
        core->SetWallClock([this] { return wall += 61; });
        core->TakeSnapshot();
        pointerHost.canvas.SetLayout(kWidth, kHeight, 256);
        pointerHost.canvas.AddToLayer(0, &stage);
        pointerHost.canvas.Invalidate();
        pointerHost.memory = memory.get();
        SetString(u"$SaveSubject", u"\u6625\u306E\u65E5");
        SetString(u"$SaveComment", u"\u5B66\u6821\u306E\u524D");
    }
    // The sheets come from the sample's folder, the saves go to the game's.
    TSaveLoadScreen* Make() {
        // The global file system is switched only while the screen is built. Left on the sample's
        // folder, it would send the later saves there instead of to the game's temporary folder.
        gFileSystem = &files;
        screen = Add<TSaveLoadScreen>(kSaveLoadScreenId, MakeSaveLoadScreen(pointerHost));
        gFileSystem = gameFiles;
        // The labels past the rows need the pinned font as well, or the pictures would change with
        // the fonts installed on the machine.
        for (int32_t i = 0; i < TSaveLoadScreen::kRows + 3; ++i)
            screen->Label(i).Style().Font().SetSourceFactory(PinnedFont);
        return screen;
    }
    // Runs one frame and then clears the key masks, so a press is seen by exactly one update.
    // Without the clearing, one Down would move the cursor again in the next frame.
    void Step() {
        tasks.UpdateAll();
        pointerHost.canvas.RedrawDirty();
        pointerHost.input.repeat.buttons = 0;
        pointerHost.input.pressed.buttons = 0;
    }
    // Both masks are overwritten, not merged. The arrows go in as repeats and OK and Cancel as
    // fresh presses, hence Press(kDown) but Press(0, kOk).
    void Press(uint32_t repeat, uint32_t pressed = 0) {
        pointerHost.input.repeat.buttons = repeat;
        pointerHost.input.pressed.buttons = pressed;
        Step();
    }
    // Mode, input started, the cursor moved onto the row and OK.
    void Choose(int32_t mode, int32_t row) {
        screen->SetMode(mode);
        Step();
        // A failed ASSERT leaves only this helper; the calling test goes on, so its later checks
        // may fail as a consequence.
        ASSERT_TRUE(screen->RequestInput());
        Step();
        // The cursor starts at row 0 and each column holds five rows. For row 6 this is one Down
        // to row 1, then Right to row 6.
        for (int32_t r = 0; r < row % 5; ++r)
            Press(kDown);
        if (row >= 5)
            Press(kRight);
        ASSERT_EQ(screen->Cursor(), row);
        Press(0, kOk);
        Step();
    }
    // Through the box: "Yes" is the first choice, the box starts on the second.
    int32_t Confirm(int32_t mode, int32_t row) {
        // Goes through the whole exchange and hands back the screen's result, 1 for success and 0
        // for failure. The screen must be back in phase 0 by then, so calls can follow each other.
        Choose(mode, row);
        EXPECT_TRUE(screen->Confirming());
        Press(kLeft);
        Press(0, kOk);
        Step();
        EXPECT_EQ(screen->GetPhase(), 0);
        return screen->Result();
    }
    // File numbers run one ahead of the rows: row 3 is save04.sav. Number 00 is the common file.
    std::string SavePath(const std::string& name) const { return game.dir.host() + "/save/" + name; }

    game_test::Game game;
    gCore* core = nullptr;
    TFileSystem* gameFiles = nullptr;
    // This is 2023-11-14 22:13:20 UTC. The first reading adds 61 and gives 22:14:21, the date
    // expected of the first save.
    int64_t wall = 1700000000;
    PointerHost pointerHost;
    // Null until Make runs, so each test calls Make before any of the helpers.
    TSaveLoadScreen* screen = nullptr;
};

TEST(SaveLoadNavigation, KeysMoveRoundTheTwoColumns) {
    struct Case {
        int32_t from;
        uint32_t key;
        int32_t to;
    };
    // Row 100 lies below both columns but is reached only from the right one: 9 goes down to 100,
    // 100 down to 5, while the left column wraps from 4 to 0. Left and Right swap columns by five
    // and do nothing on 100. From -1, no row, Up and Down both land on 0.
    const Case cases[] = {
        {0, kUp, 4},     {5, kUp, 100},     {100, kUp, 9},      {3, kUp, 2},    {7, kUp, 6},   {4, kDown, 0},
        {9, kDown, 100}, {100, kDown, 5},   {2, kDown, 3},      {0, kLeft, 5},  {7, kLeft, 2}, {1, kRight, 6},
        {8, kRight, 3},  {100, kLeft, 100}, {100, kRight, 100}, {-1, kDown, 0}, {-1, kUp, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TSaveLoadScreen::Navigate(c.from, c.key), c.to) << c.from << " key " << c.key;
}

TEST_F(SaveLoad, SavedSlotIsRescannedAndLoadsBack) {
    Make();
    EXPECT_EQ(Confirm(3, 3), 1);
    EXPECT_EQ(core->save_result, 1);
    EXPECT_TRUE(std::filesystem::exists(SavePath("save04.sav")));
    // A second save moves the clock on, so the date checked for row 3 has to be the one stored
    // with that row.
    Confirm(3, 1);
    screen->SetMode(2);
    const TSaveLoadScreen::Row& row = screen->RowAt(3);
    EXPECT_EQ(row.subject, u"\u6625\u306E\u65E5");
    EXPECT_EQ(row.comment, u"\u5B66\u6821\u306E\u524D");
    EXPECT_EQ(row.date, u"2023\uFF0F11\uFF0F14 22:14:21");
    EXPECT_TRUE(screen->RowAt(0).subject.empty());
    EXPECT_TRUE(screen->RowAt(0).date.empty());
    EXPECT_EQ(Confirm(2, 3), 1);
    EXPECT_TRUE(core->last_slot_load);
    EXPECT_EQ(pointerHost.sounds.back(), 2);
}

TEST_F(SaveLoad, FailedSaveOrLoadGivesZeroAndChangesNothing) {
    Make();
    ASSERT_EQ(Confirm(3, 0), 1);
    // Taken after the one good save; every comparison below shows that a failed attempt did not
    // raise it.
    const int32_t count = core->save_count;
    EXPECT_EQ(Confirm(2, 2), 0) << "an empty slot picked by keys";
    // A damaged header: the magic of slot 1's file spoilt.
    std::filesystem::copy_file(SavePath("save01.sav"), SavePath("save05.sav"));
    {
        // Opening for both reading and writing keeps the contents, so put replaces just the first
        // byte and the rest of the file stays valid.
        std::fstream f(SavePath("save05.sav"), std::ios::in | std::ios::out | std::ios::binary);
        f.put('X');
    }
    // The copy was made behind the core's back, so the slots are scanned again before the row is
    // tried.
    core->ScanSaveSlots();
    EXPECT_EQ(Confirm(2, 4), 0) << "a damaged header";
    EXPECT_EQ(core->save_count, count);
    // A folder where the slot's file goes: the file cannot be made.
    std::filesystem::create_directories(SavePath("save07.sav"));
    EXPECT_EQ(Confirm(3, 6), 0);
    // This step has to come last, since it also deletes the earlier saves.
    EXPECT_EQ(core->save_count, count);
    // The save folder is a file: nothing can be written into it.
    std::filesystem::remove_all(game.dir.host() + "/save");
    std::ofstream(game.dir.host() + "/save") << "x";
    EXPECT_EQ(Confirm(3, 2), 0);
    EXPECT_EQ(core->save_result, 0);
}

TEST_F(SaveLoad, CancelAndTheSecondChoiceSaveNothing) {
    Make();
    // Set to 1 beforehand, so the 0 checked at the end must have been written by leaving the
    // screen.
    core->save_result = 1;
    Choose(3, 2);
    Press(0, kOk);  // the box starts on "No"
    Step();
    EXPECT_FALSE(screen->Confirming());
    EXPECT_EQ(screen->Cursor(), 0) << "back to the first row";
    EXPECT_EQ(screen->GetPhase(), 4);
    // In the list, Cancel only moves the cursor to 100; it takes OK there to leave, and two more
    // frames until the phase is 0.
    Press(0, kCancel);
    EXPECT_EQ(screen->Cursor(), 100);
    Press(0, kOk);
    Step();
    Step();
    EXPECT_EQ(screen->GetPhase(), 0);
    EXPECT_EQ(screen->Result(), 0);
    EXPECT_EQ(core->save_result, 0);
    EXPECT_FALSE(std::filesystem::exists(SavePath("save03.sav")));
}

TEST_F(SaveLoad, PointerSkipsEmptyRowsOnlyWhenLoading) {
    Make();
    // Row 1 is filled and row 0 stays empty, giving one row of each kind to point at.
    ASSERT_EQ(Confirm(3, 1), 1);
    for (int32_t mode : {2, 3}) {
        screen->SetMode(mode);
        Step();
        screen->RequestInput();
        Step();
        pointerHost.pointer = true;
        // Slot sprites are numbered from 2, so row 0 is sprite 2. The mouse is placed 20 pixels in
        // from the sprite's corner.
        TFloatSprite& empty = screen->SlotSprite(2 + 0);
        pointerHost.mouse.cursorX = int32_t(empty.X()) + 20;
        pointerHost.mouse.cursorY = int32_t(empty.Y()) + 20;
        Step();
        EXPECT_EQ(screen->Cursor(), mode == 2 ? -1 : 0) << "mode " << mode;
        TFloatSprite& filled = screen->SlotSprite(2 + 1);
        pointerHost.mouse.cursorX = int32_t(filled.X()) + 20;
        pointerHost.mouse.cursorY = int32_t(filled.Y()) + 20;
        Step();
        EXPECT_EQ(screen->Cursor(), 1) << "mode " << mode;
        // The pointer is switched off so that the keys work again, and the screen is left through
        // Cancel and OK. The next mode then starts from a finished screen.
        pointerHost.pointer = false;
        Press(0, kCancel);
        Press(0, kOk);
        Step();
        Step();
    }
}

// Mode 1 saves as soon as input is requested: no key is pressed and no box is confirmed. Mode 0
// stays hidden too and is used here to close the screen.
TEST_F(SaveLoad, CommonModeWritesTheCommonFileUnseen) {
    Make();
    screen->SetMode(1);
    Step();
    EXPECT_FALSE(screen->Shown());
    EXPECT_TRUE(screen->RequestInput());
    Step();
    EXPECT_EQ(screen->GetPhase(), 0);
    EXPECT_TRUE(std::filesystem::exists(SavePath("save00.sav")));
    screen->SetMode(0);
    Step();
    EXPECT_FALSE(screen->Shown());
    EXPECT_TRUE(screen->RequestClose(true));
    Step();
    Step();
    EXPECT_TRUE(screen->IsEnding() || tasks.Find(kSaveLoadScreenId) == nullptr);
}

TEST_F(SaveLoad, Pictures) {
    Make();
    // The dates in the pictures stay the same between runs because the clock is stepped by hand;
    // changing the number or order of these saves changes the pictures.
    Confirm(3, 1);
    Confirm(3, 3);
    Choose(3, 3);
    Press(kLeft);
    CheckShot(pointerHost.canvas, "save_confirm.png");
    Press(0, kCancel);
    Step();
    Press(kDown);
    CheckShot(pointerHost.canvas, "save_list.png");
}

}  // namespace
