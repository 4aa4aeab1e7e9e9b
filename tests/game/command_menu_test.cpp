// The command menu on the sample game's sheet, driven frame by frame as the task list drives it,
// against a stand-in for the game object. KSB_UPDATE_REFERENCES=1 writes the pictures anew.
#include "game/command_menu.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/path.h"
#include "core/task.h"
#include "game/game_filters.h"
#include "graphics/argb_image.h"
#include "graphics/screen_canvas.h"
#include "graphics/value_holder.h"
#include "media/input_manager.h"
#include "media/input_record.h"
#include "media/media_factory.h"
#include "platform/png_writer.h"

namespace {

constexpr int32_t kWidth = 640, kHeight = 480;
constexpr uint32_t kUp = 0x1, kDown = 0x2, kLeft = 0x4, kRight = 0x8;
const std::string kRefDir = std::string(KSB_TEST_DATA) + "/menu/";

// Records what the menu asks of the game object and feeds it the input that a test sets between
// frames.
class FakeHost : public TScreenHost {
public:
    void PlaySystemSE(int32_t number, int32_t flag) override {
        sounds.push_back(number);
        // The menu must pass 0 as the flag with each sound; any other value fails the running test
        // from in here.
        EXPECT_EQ(flag, 0);
    }
    void ResetMouseCapture() override {
        movedMark = true;
        // Counted so that a test can tell that starting the menu resets the mouse exactly once.
        ++resets;
    }
    bool PointerActive() override {
        // The mask covers the three bits 28 to 30 of the pressed word, the mouse buttons among
        // them, so a click counts as pointer activity without any movement. As the mark is cleared
        // on asking, a reset counts for one call only.
        const bool active = mouse.cursorMoved || (input.pressed.buttons & 0x70000000) != 0 || movedMark;
        movedMark = false;
        return active;
    }
    const TInputRecord& FirstInput() const override { return input; }
    const TMouseInput& Mouse() const override { return mouse; }
    TLayerList* ScreenLayers() override { return &canvas; }

    TScreenCanvas canvas;
    TInputRecord input;
    TMouseInput mouse;
    std::vector<int32_t> sounds;
    bool movedMark = false;
    int resets = 0;
};

class CommandMenu : public testing::Test {
protected:
    // The base path and the filters must be set before the menu is made, because making it already
    // loads its sheet.
    CommandMenu() {
        files.SetBasePath(FromHostPath(std::string(KSB_BINARY_DIR) + "/sample-game"));
        AddGameFilters(files);
        host.canvas.SetLayout(kWidth, kHeight, 256);
        background.Create(kWidth, kHeight);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                background.Row(y)[x] = (x / 32 + y / 32) % 2 ? 0xFF283040u : 0xFF202830u;
        stage.SetImage(&background);
        host.canvas.AddToLayer(0, &stage);
        // The list owns the menu from here on; the member pointer is looked up again by its id and
        // is valid until the task leaves the list.
        tasks.AddTaskStarted(kCommandMenuScreenId, MakeCommandMenuScreen(host), 0);
        menu = static_cast<TCommandMenuScreen*>(tasks.Find(kCommandMenuScreenId));
    }

    // One frame: the input of the frame, the task pass, the canvas redrawn where it changed.
    void Frame(uint32_t repeat = 0, uint32_t pressed = 0) {
        host.input.repeat.buttons = repeat;
        host.input.pressed.buttons = pressed;
        tasks.UpdateAll();
        host.canvas.RedrawDirty();
        // Cleared after the task pass, so one MouseTo counts as a move in one frame only.
        host.mouse.cursorMoved = false;
    }
    void MouseTo(int32_t x, int32_t y) {
        host.mouse.cursorX = x;
        host.mouse.cursorY = y;
        host.mouse.cursorMoved = true;
    }
    // Opened, in place and started, the pointer over button `over` (-1: over none).
    void Ready(int32_t over) {
        // Opening has to finish first, since operation 212 is refused until the slide has brought
        // the phase back to 0.
        ASSERT_TRUE(menu->Operation(211, 0));
        while (menu->GetPhase() != 0)
            Frame();
        ASSERT_TRUE(menu->Operation(212, 0));
        // Buttons stand in two columns 101 pixels apart and rows 33 apart, with button 6 alone in
        // the last row and 50 further right. The point is 5 pixels inside: button 3 gives 576, 244
        // and button 6 gives 525, 310.
        if (over >= 0)
            MouseTo(470 + (over % 2) * 101 + (over == 6 ? 50 : 0) + 5, 206 + (over / 2) * 33 + 5);
        Frame();  // the cells and the mouse reset
        Frame();  // the pointer counts as active once
        // Drops the sound made when the pointer took its button, so a test counts just its own.
        host.sounds.clear();
    }

    TMediaFactory files;
    FakeHost host;
    TArgbImageBase background;
    TDrawableImage stage;
    TKeyedCollection tasks{128, 128};
    TCommandMenuScreen* menu = nullptr;
};

// Any failure returns an empty vector and leaves w and h alone. A caller that starts them at 0
// then sees the failure in its size check.
std::vector<uint32_t> ReadPng(const std::string& path, int32_t& w, int32_t& h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    // Blue, green, red, alpha in memory reads as 0xAARRGGBB in a little-endian word, the layout
    // the canvas pixels use, so the words compare directly.
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> pixels(size_t(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return {};
    w = int32_t(image.width);
    h = int32_t(image.height);
    return pixels;
}

// Copies row by row into one packed array and forces alpha to 0xFF, so pictures are compared by
// colour alone.
std::vector<uint32_t> Pixels(const TArgbImageBase& canvas) {
    std::vector<uint32_t> out(size_t(kWidth) * kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            out[size_t(y) * kWidth + x] = canvas.Row(y)[x] | 0xFF000000u;
    return out;
}

// The picture the dirty rectangles left must be the one a full redraw gives, and the reference.
void CheckShot(TScreenCanvas& canvas, const std::string& name) {
    // The copy must be taken before Invalidate. Afterwards the canvas holds a full redraw, and
    // what the dirty rectangles missed is gone.
    const std::vector<uint32_t> shot = Pixels(canvas);
    canvas.Invalidate();
    canvas.RedrawDirty();
    EXPECT_TRUE(shot == Pixels(canvas)) << name << ": the dirty redraw left stale pixels";
    const std::string path = kRefDir + name;
    // In update mode the picture is written and the comparison skipped, but the stale-pixel check
    // above has still been made.
    if (std::getenv("KSB_UPDATE_REFERENCES")) {
        ASSERT_TRUE(plat::WritePng(path, shot.data(), kWidth, kHeight, kWidth * 4, false));
        return;
    }
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> ref = ReadPng(path, w, h);
    // Equal sizes also guarantee that ref and shot have the same length, which the loop below
    // relies on.
    ASSERT_EQ(w, kWidth) << path;
    ASSERT_EQ(h, kHeight) << path;
    int differing = 0;
    // The match is exact: a single pixel one shade off fails the test.
    for (size_t i = 0; i < ref.size(); ++i)
        differing += ref[i] != shot[i];
    EXPECT_EQ(differing, 0) << name << " differs from its reference";
}

TEST_F(CommandMenu, SlidesInAndOutSixteenPixelsAFrame) {
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->Button(0).Sheet(), nullptr);
    // Four cells for each of the seven buttons.
    ASSERT_EQ(menu->Button(0).Sheet()->characters.size(), 28u);
    // Operation 215 answers whether the menu is idle: true before opening and again once in place,
    // false during the slide.
    EXPECT_TRUE(menu->Operation(215, 0));
    EXPECT_TRUE(menu->Operation(211, 0));
    EXPECT_FALSE(menu->Operation(215, 0));
    EXPECT_FALSE(menu->Operation(212, 0)) << "Start waits for the idle phase";
    // From 640 to 470 is 170 pixels. Ten steps of 16 reach 480, and the eleventh is cut to the
    // last 10 pixels.
    const float in[] = {624, 608, 592, 576, 560, 544, 528, 512, 496, 480, 470};
    for (size_t f = 0; f < std::size(in); ++f) {
        Frame();
        EXPECT_FLOAT_EQ(menu->PanelX(), in[f]) << "frame " << f;
        // The phase turns idle in the very frame that reaches 470, with no extra frame as on the
        // way out.
        EXPECT_EQ(menu->GetPhase(), f + 1 == std::size(in) ? 0 : 1) << "frame " << f;
        // Button 3 is in the right column, so it keeps 101 pixels from the panel's edge throughout
        // the slide; button 6 is in the fourth row, 3 * 33 = 99 down.
        EXPECT_FLOAT_EQ(menu->Button(3).X(), menu->PanelX() + 101) << "frame " << f;
        EXPECT_FLOAT_EQ(menu->Button(6).Y(), 206 + 99) << "frame " << f;
    }
    EXPECT_TRUE(menu->Operation(215, 0));
    EXPECT_EQ(host.canvas.GetLayer(20).size(), 7u);

    // Closing without the end flag leaves the task idle and hidden.
    EXPECT_TRUE(menu->Operation(213, 0));
    // The eleventh step would go from 630 to 646 and is held at 640. The twelfth frame moves
    // nothing; it is the one in which the menu hides and becomes idle.
    const float out[] = {486, 502, 518, 534, 550, 566, 582, 598, 614, 630, 640, 640};
    for (size_t f = 0; f < std::size(out); ++f) {
        Frame();
        EXPECT_FLOAT_EQ(menu->PanelX(), out[f]) << "frame " << f;
    }
    EXPECT_EQ(menu->GetPhase(), 0);
    EXPECT_FALSE(menu->Shown());
    EXPECT_TRUE(host.canvas.GetLayer(20).empty());
    EXPECT_TRUE(host.sounds.empty());
}

TEST_F(CommandMenu, KeysWalkTheTableAndRememberTheColumn) {
    Ready(3);
    ASSERT_EQ(menu->Cursor(), 3);
    // Starting the menu reset the mouse, which is what let the pointer take button 3 without a
    // further move.
    EXPECT_EQ(host.resets, 1);
    struct Step {
        uint32_t key;
        int32_t cursor;
    };
    // Each step starts where the one before ended, so the order matters. Button 6 belongs to
    // neither column, and leaving it returns to the column last used. Of two keys held together,
    // left and right come before up, and up before down. A key with no target still uses up the
    // frame: left with down on button 2 stays on 2.
    const Step steps[] = {
        {kDown, 5},         {kDown, 6},        {kUp, 5},                      // column 1 is remembered
        {kLeft, 4},         {kDown, 6},        {kUp, 4},                      // column 0
        {kRight, 5},        {kRight, 5},       {kUp, 3},         {kUp, 1},    // right of 5 is nothing
        {kUp, 6},           {kDown, 1},        {kLeft, 0},       {kLeft, 0},  // from 1 to 6 and back to 1
        {kUp, 6},           {kLeft, 6},        {kDown, 0},       {kDown, 2},  // from 0 to 6 and back to 0
        {kLeft | kDown, 2}, {kRight | kUp, 3}, {kDown | kUp, 1},              // one key a frame, left first
    };
    int moves = 0;
    int32_t before = menu->Cursor();
    for (const Step& s : steps) {
        Frame(s.key);
        EXPECT_EQ(menu->Cursor(), s.cursor) << "from " << before << " key " << s.key;
        // Steps that stay put are not counted, since a sound is due only when the cursor changes.
        moves += menu->Cursor() != before;
        before = menu->Cursor();
    }
    EXPECT_EQ(host.sounds, std::vector<int32_t>(size_t(moves), 1));
    // Each button owns four cells from 4 * i; the first is its plain look and the next its look
    // under the cursor. The last step ends on button 1, so that one shows cell 5.
    for (int32_t i = 0; i < TCommandMenuScreen::kButtons; ++i)
        EXPECT_EQ(menu->Button(i).Cell(), 4 * i + (i == 1 ? 1 : 0)) << i;
}

// The cursor may be -1, meaning no button. Pointer and keys share it: a key can set it while the
// pointer is off the buttons, and an active pointer can take it away again.
TEST_F(CommandMenu, PointerTakesAndDropsTheCursor) {
    Ready(-1);
    // The reset made the pointer count once: off every button there is no cursor.
    EXPECT_EQ(menu->Cursor(), -1);
    EXPECT_TRUE(host.sounds.empty());
    Frame(kDown);
    EXPECT_EQ(menu->Cursor(), 0) << "an arrow without a cursor goes to button 0";
    EXPECT_EQ(menu->Button(0).Cell(), 1);

    // Moving from button 0 to button 6 must change two cells: the old button goes back to its
    // plain cell and the new one gets 4 * 6 + 1 = 25.
    MouseTo(470 + 50 + 10, 206 + 99 + 10);
    Frame();
    EXPECT_EQ(menu->Cursor(), 6);
    EXPECT_EQ(menu->Button(0).Cell(), 0);
    EXPECT_EQ(menu->Button(6).Cell(), 25);
    MouseTo(470 + 101 + 66, 206 + 33);  // the last column of button 3
    Frame();
    EXPECT_EQ(menu->Cursor(), 3);
    // x is 567 here, short of the right column that starts at 571, so the pointer is on neither
    // button of the row.
    MouseTo(470 + 97, 206 + 10);  // between buttons 0 and 1
    Frame();
    EXPECT_EQ(menu->Cursor(), -1);
    EXPECT_EQ(menu->Button(3).Cell(), 12);
    // One sound each for the moves to 0, 6 and 3. Losing the cursor makes none.
    EXPECT_EQ(host.sounds, (std::vector<int32_t>{1, 1, 1}));

    // Without a cursor OK does nothing; the right button and the cancel keys never do.
    Frame(0, 0x10);
    EXPECT_EQ(menu->Result(), -1);
    // Both bits in one frame: the right mouse button and the cancel key. Neither sets a result nor
    // moves the menu out of phase 2.
    Frame(0, 0x20000020);
    EXPECT_EQ(menu->Result(), -1);
    EXPECT_EQ(menu->GetPhase(), 2);
}

TEST_F(CommandMenu, ConfirmedChoiceWaitsForTheClose) {
    Ready(2);
    EXPECT_EQ(menu->Result(), -1);
    // The click is a pressed bit, like OK, and chooses the button that holds the cursor.
    Frame(0, 0x10000000);  // the left button over button 2
    EXPECT_EQ(menu->Result(), 2);
    // Choosing plays sound 2, where cursor moves play sound 1.
    EXPECT_EQ(host.sounds, (std::vector<int32_t>{2}));
    Frame(kDown, 0x10);
    EXPECT_EQ(menu->Cursor(), 2) << "nothing moves after the choice";
    EXPECT_EQ(menu->Result(), 2);
    EXPECT_EQ(menu->GetPhase(), 2);
    // A choice does not make the menu idle; it keeps its result and waits to be closed.
    EXPECT_FALSE(menu->Operation(215, 0));

    // Closed with the end flag from the choice phase: the task ends once hidden.
    EXPECT_TRUE(menu->Operation(214, 0));
    // The same twelve frames as a plain close, but the phase goes on to 4 rather than back to 0.
    for (int f = 0; f < 12; ++f)
        Frame();
    EXPECT_EQ(menu->GetPhase(), 4);
    EXPECT_TRUE(host.canvas.GetLayer(20).empty());
    // Ending takes two passes: the first marks the task as ending, the second removes it from the
    // list. After that menu points to nothing valid, so the test asks the list by id.
    Frame();
    EXPECT_TRUE(menu->IsEnding());
    Frame();
    EXPECT_EQ(tasks.Find(kCommandMenuScreenId), nullptr);
}

TEST_F(CommandMenu, PicturesInPlaceAndMidSlide) {
    // Paints the background once in full, so that the later frames can rely on dirty redraws
    // alone.
    host.canvas.Invalidate();
    host.canvas.RedrawDirty();
    ASSERT_TRUE(menu->Operation(211, 0));
    for (int f = 0; f < 5; ++f)
        Frame();
    // Five steps of 16 from 640; the menu is then partly past the right edge of the canvas.
    ASSERT_FLOAT_EQ(menu->PanelX(), 560);
    CheckShot(host.canvas, "command_menu_sliding.png");
    while (menu->GetPhase() != 0)
        Frame();
    ASSERT_TRUE(menu->Operation(212, 0));
    MouseTo(470 + 101 + 5, 206 + 33 + 5);
    // Two frames as in Ready: the first start frame resets the mouse, and the next lets the
    // pointer take button 3.
    Frame();
    Frame();
    ASSERT_EQ(menu->Cursor(), 3);
    CheckShot(host.canvas, "command_menu.png");
}

}  // namespace

// A sheet that is missing, not a sprite text, or short of the buttons' cells leaves the menu with
// nothing to choose: stderr names the file. A whole sheet says nothing.
TEST(CommandMenuSheet, MissingOrDamagedSheetIsTold) {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's directory.
    const std::string base =
        (std::filesystem::temp_directory_path() / ("ksb_cmd_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(base + "/gd/sys");
    // Builds the sheet file as UTF-16 with its byte-order mark, low byte first, so the text is
    // written the same on any host.
    auto wsd = [](const std::u16string& text) {
        std::string bytes = "\xFF\xFE";
        for (char16_t c : u"[FileInfo]\r\nkind=WSD\r\n" + text) {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
        return bytes;
    };
    struct Case {
        const char* name;
        std::optional<std::string> file;  // none: no file
        bool told;
    };
    // The limit is 26 cells, although the sample sheet has 28: the highest cell used is that of
    // button 6 under the cursor, 4 * 6 + 1 = 25, counted from 0.
    const Case cases[] = {
        {"missing", std::nullopt, true},
        {"no byte-order mark", std::string("[FileInfo]\r\nkind=WSD\r\nnumCharactor=28\r\n"), true},
        {"cut to its mark", std::string("\xFF\xFE"), true},
        {"three cells", wsd(u"numCharactor=3\r\n"), true},
        {"one cell short", wsd(u"numCharactor=25\r\n"), true},
        {"every cell", wsd(u"numCharactor=26\r\n"), false},
    };
    for (const Case& c : cases) {
        const std::string sheet = base + "/gd/sys/w_cmd.spd";
        // Removed before each case, so a case without a file cannot find the one written by the
        // case before it.
        std::filesystem::remove(sheet);
        if (c.file)
            std::ofstream(sheet, std::ios::binary) << *c.file;
        ForgetHostNames();  // written behind the file system's back
        TMediaFactory files;
        files.SetBasePath(FromHostPath(base));
        AddGameFilters(files);
        FakeHost host;
        testing::internal::CaptureStderr();
        // The sheet is read while the screen is being made, so the screen can be dropped at once;
        // only the text on stderr matters.
        MakeCommandMenuScreen(host).reset();
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(told.find("gd/sys/w_cmd.spd") != std::string::npos, c.told) << c.name << ": " << told;
    }
    std::filesystem::remove_all(base);
}
