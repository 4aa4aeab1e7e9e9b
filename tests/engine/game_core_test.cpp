// The game core over stand-in managers and the headless platform: the start and shutdown
// order and each step failing, "game.ini" in and out, the screen-mode switch, the routed
// messages, activation and the sound device, message boxes, and the render step with the
// own cursor.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/profile.h"
#include "core/temp_dir.h"
#include "engine/game_core.h"
#include "engine/main_window.h"
#include "engine_fixture.h"
#include "media/sound_device.h"
#include "platform/display.h"
#include "platform/input_events.h"
#include "platform/messages.h"
#include "platform/platform.h"
#include "support/bmp_bytes.h"
#include "support/engine_standins.h"
#include "support/q8_map_writer.h"

namespace {

using Lines = std::vector<std::string>;

// A movie that says where it plays and marks what it draws on the display.
class FakeMedia : public TMediaRole {
public:
    bool IsPlaying() const override { return playing; }
    void Pause() override {}
    void Resume() override {}
    TRect ScreenRect() const override { return rect; }
    // Marks a single pixel at the position it is given, so a test can tell both that the movie was
    // drawn and where its origin fell.
    void DrawOnDisplay(plat::TSurface& surface, int32_t x, int32_t y) override {
        const plat::Rect r{x, y, x + 1, y + 1};
        surface.ColourFill(&r, kMediaColour);
    }
    static constexpr uint32_t kMediaColour = 0x00FF00;
    bool playing = false;
    TRect rect;
};

// Hands the core the test's movie in place of a real one. The pointer is borrowed and may be null,
// and the movie must outlive this manager.
class MediaGraphic : public standin::Graphic {
public:
    MediaGraphic(standin::World& world, FakeMedia* media) : standin::Graphic(world), media_(media) {}
    TMediaRole* Media() override { return media_; }

private:
    FakeMedia* media_;
};

// The game core with the stand-in managers, "game.ini" in the test's folder, and every step
// it takes written into the world's log.
class TestCore : public TGameCore {
public:
    TestCore(const TempDir& dir, standin::World& world, const TJobRegistry& registry)
        : TGameCore(&registry), dir_(dir), world_(world) {}

    // Logs before calling the base, so even a failed attempt leaves a line. The base path can be
    // set only after the base has made fileSystem_.
    bool CreateFileSystem() override {
        world_.Add("files");
        if (!TGameCore::CreateFileSystem())
            return false;
        fileSystem_->SetBasePath(dir_.Sys());
        return true;
    }
    // A call without a profile is redirected to "game.ini" in the test's folder; a profile passed
    // in goes to the base unchanged. With noProfile set the null itself reaches the base, which is
    // how a test makes the settings step fail.
    bool LoadSettings(ProfileInterface* profile) override {
        world_.Add("settings.load");
        if (profile || noProfile)
            return TGameCore::LoadSettings(profile);
        TProfile file;
        // Open also succeeds when there is no file: the "no file" case of GameIniCases starts
        // normally and gets the defaults.
        return file.Open(dir_.Sys("game.ini"), kWindowSection) && TGameCore::LoadSettings(&file);
    }
    bool SaveSettings(ProfileInterface* profile) override {
        world_.Add("settings.save");
        if (profile || noProfile)
            return TGameCore::SaveSettings(profile);
        TProfile file;
        return file.Open(dir_.Sys("game.ini"), kWindowSection) && TGameCore::SaveSettings(&file);
    }
    // Reads the media pointer at the moment the core asks for its manager, so the member must be
    // set before Init; setting it later changes nothing.
    std::unique_ptr<TGraphicRole> CreateGraphic() override {
        return std::make_unique<MediaGraphic>(world_, media);
    }
    std::unique_ptr<TDocRole> CreateDoc() override { return std::make_unique<standin::Doc>(world_); }
    void OnMoveOrSize() override {
        world_.Add("on.move-size");
        TGameCore::OnMoveOrSize();
    }
    // The size-move, paint and user handlers only log and do not call the base, unlike
    // OnMoveOrSize and OnActivate, whose base work the tests depend on.
    void OnEnterSizeMove() override { world_.Add("on.enter-size-move"); }
    void OnExitSizeMove() override { world_.Add("on.exit-size-move"); }
    void OnPaint(plat::DeviceContext) override { world_.Add("on.paint"); }
    void OnUser100() override { world_.Add("on.user100"); }
    void OnUser101() override { world_.Add("on.user101"); }
    void OnActivate(bool active) override {
        world_.Add(active ? "on.activate 1" : "on.activate 0");
        TGameCore::OnActivate(active);
    }
    // This pair brackets a message box; the line logged by RestoreDisplay differs from the
    // "display.restore" of RestoreSurfaces, so the log keeps the two kinds of restore apart.
    void ReleaseDisplay() override {
        world_.Add("display.release");
        TGameCore::ReleaseDisplay();
    }
    void RestoreDisplay() override {
        world_.Add("display.restore-after-box");
        TGameCore::RestoreDisplay();
    }

    bool noProfile = false;
    // A value other than 0 is returned as the result of opening the sound device, and the real
    // open is skipped.
    uint32_t soundCode = 0;
    FakeMedia* media = nullptr;

protected:
    // The base runs first here because the log line reports the canvas size it has just set.
    bool PrepareScreen() override {
        const bool ok = TGameCore::PrepareScreen();
        world_.Add("canvas " + std::to_string(Canvas().Width()) + "x" + std::to_string(Canvas().Height()));
        return ok;
    }
    // Logged after the base call, since the line carries the outcome: code 0 is "ok", anything
    // else "refused".
    uint32_t OpenDisplay(bool fullScreen, int32_t width, int32_t height, int32_t depth) override {
        const uint32_t code = TGameCore::OpenDisplay(fullScreen, width, height, depth);
        world_.Add(std::string(fullScreen ? "display.open full " : "display.open window ") +
                   (code == 0 ? "ok" : "refused"));
        return code;
    }
    void RestoreSurfaces() override {
        world_.Add("display.restore");
        TGameCore::RestoreSurfaces();
    }
    void RebuildDisplayObjects() override {
        world_.Add("display.rebuild");
        TGameCore::RebuildDisplayObjects();
    }
    void ReleaseDisplayObjects() override {
        world_.Add("display.release-objects");
        TGameCore::ReleaseDisplayObjects();
    }
    uint32_t OpenSoundDevice() override {
        world_.Add("sound.open");
        return soundCode != 0 ? soundCode : TGameCore::OpenSoundDevice();
    }
    void CloseSoundDevice() override {
        world_.Add("sound.close");
        TGameCore::CloseSoundDevice();
    }
    void CloseDisplay() override {
        world_.Add("display.close");
        TGameCore::CloseDisplay();
    }
    void CloseInput() override {
        world_.Add("input.close");
        TGameCore::CloseInput();
    }

private:
    // Both are references to objects of the fixture, which declares them before the core and so
    // destroys them after it.
    const TempDir& dir_;
    standin::World& world_;
};

class GameCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Headless mode and a clean fake display must be in place before MakeCore creates a
        // window.
        plat::SetHeadless(true);
        plat::display_test::Reset();
        standin::RegisterAll(registry, world);
        const q8_writer::Bytes map = q8_writer::WriteMap(engine_test::kMap);
        // The map goes into the "data" folder, while "game.ini" lies beside that folder; the
        // directory has to exist before the file is written.
        std::filesystem::create_directories(dir.host() + "/data");
        dir.WriteFile("data/main.q8m", std::string(map.begin(), map.end()));
        MakeCore();
    }
    void TearDown() override {
        // Many tests have already shut the core down; this call relies on a second Shutdown doing
        // nothing. The core goes before the window because it is routed through it.
        core->Shutdown();
        core.reset();
        window.reset();
        plat::display_test::Reset();
    }
    // A fresh core and window (the window outlives the core, as the application's does).
    void MakeCore() {
        core.reset();
        window.reset();
        window = std::make_unique<TMainWindow>(nullptr);
        core = std::make_unique<TestCore>(dir, world, registry);
        // The window takes the core's address, so it can be made only now that the core exists.
        // The assignment destroys the earlier window after the new one is built.
        window = std::make_unique<TMainWindow>(core.get());
        ASSERT_EQ(window->Create(plat::WindowId::None, 0, nullptr), 0u);
        core->media = &media;
    }
    // The address of kInstance serves as the instance handle; its value is not used by the tests.
    bool Init() { return core->Init(&kInstance, window.get()); }
    // The log lines from `from` on.
    Lines LogFrom(size_t from) const { return Lines(world.log.begin() + long(from), world.log.end()); }
    // Reads the back surface itself, not the canvas, so it sees the movie and the cursor too. The
    // alpha byte is masked off, and pixel 8,17 on a 640-wide surface is element 17 * 640 + 8 =
    // 10888.
    uint32_t BackPixel(int32_t x, int32_t y) {
        plat::TSurface* back = core->Display().BackSurface();
        const std::vector<uint32_t> argb = back->ToArgb();
        return argb[size_t(y) * size_t(back->Width()) + size_t(x)] & 0xFFFFFF;
    }
    std::string Ini() const { return dir.ReadFile("game.ini"); }

    static constexpr int kInstance = 0;
    TempDir dir;
    standin::World world;
    TJobRegistry registry;
    engine_test::Boxes boxes;
    FakeMedia media;
    std::unique_ptr<TMainWindow> window;
    std::unique_ptr<TestCore> core;
};

TEST_F(GameCoreTest, StartAndShutdownRunInOrderAndOnce) {
    ASSERT_TRUE(Init());
    const Lines start = {"files",           "settings.load",   "canvas 640x480", "display.open window ok",
                         "display.restore", "display.rebuild", "sound.open",     "graphic.init 640x480",
                         "doc.init"};
    // Compares just the first nine lines, so whatever the managers log after "doc.init" does not
    // matter.
    EXPECT_EQ(Lines(world.log.begin(), world.log.begin() + long(start.size())), start);
    EXPECT_TRUE(window->IsRouted());
    EXPECT_NE(TSoundDevice::Get(), nullptr);
    EXPECT_NE(core->System().Core(), nullptr);
    EXPECT_EQ(gErrorTextTable, kSystemErrorTexts);

    const size_t before = world.log.size();
    core->Shutdown();
    const Lines shutdown = {"display.release-objects", "sound.close", "display.close", "input.close",
                            "settings.save"};
    Lines got = LogFrom(before);
    ASSERT_GE(got.size(), shutdown.size());
    EXPECT_EQ(Lines(got.begin(), got.begin() + long(shutdown.size())), shutdown);
    // The managers go after the devices closed.
    EXPECT_NE(std::find(got.begin() + long(shutdown.size()), got.end(), "graphic.close"), got.end());
    EXPECT_FALSE(window->IsRouted());
    EXPECT_EQ(TSoundDevice::Get(), nullptr);
    EXPECT_EQ(core->System().Core(), nullptr);

    // The second Shutdown must add no line: settings are not saved twice and no device is closed
    // twice.
    const size_t after = world.log.size();
    core->Shutdown();
    EXPECT_EQ(world.log.size(), after);
}

TEST_F(GameCoreTest, EachFailingStepStopsTheStartAndLeavesTheRestToShutdown) {
    struct Case {
        const char* what;
        int step;  // 0 display, 1 sound, 2 system
        const char* reached;
        const char* notReached;
    } cases[] = {
        {"display refused", 0, "display.open window refused", "sound.open"},
        {"sound device refused", 1, "sound.open", "graphic.init 640x480"},
        {"graphic manager refused", 2, "graphic.init 640x480", "doc.init"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log, the fake display and the world are shared by the rows, so the old lines and
        // refusals are cleared before the next core is made.
        world.log.clear();
        plat::display_test::Reset();
        MakeCore();
        if (c.step == 0)
            plat::display_test::FailCall(plat::DisplayCall::Create, plat::display_result::Generic);
        // Both switches are written in every round, also with 0, so that a refusal set for one row
        // does not reach the next.
        core->soundCode = c.step == 1 ? kSoundErrorCreate : 0;
        world.failAt = c.step == 2 ? 3 : 0;
        EXPECT_FALSE(Init());
        const auto has = [&](const char* line) {
            return std::find(world.log.begin(), world.log.end(), line) != world.log.end();
        };
        EXPECT_TRUE(has(c.reached));
        EXPECT_FALSE(has(c.notReached));
        // Whichever step failed, no script core may exist. The cleanup is checked only after
        // Shutdown, because a failed Init leaves that work to it.
        EXPECT_EQ(core->System().Core(), nullptr);
        core->Shutdown();
        EXPECT_FALSE(window->IsRouted());
        EXPECT_EQ(TSoundDevice::Get(), nullptr);
        EXPECT_EQ(core->Display().DirectDraw(), nullptr);
        // The settings were read, so they are written back.
        EXPECT_NE(std::find(world.log.begin(), world.log.end(), "settings.save"), world.log.end());
    }
    // The system object's failure was shown in a box.
    ASSERT_FALSE(boxes.shown.empty());
    // The graphic manager row comes last and is the one that gets as far as the system object, so
    // the newest box is the one it caused.
    EXPECT_NE(boxes.shown.back().text.find(u"2001"), std::u16string::npos);
}

TEST_F(GameCoreTest, SettingsThatWereNeverReadAreNeverWritten) {
    // Holds values that differ from the defaults, so a save made from settings that were never
    // loaded would change the text compared below.
    const std::string ini = "[Status]\r\nWindowPos=100,200\r\nWindowed=1\r\n[Q8Status]\r\nTextInterval=5\r\n";
    dir.WriteFile("game.ini", ini);
    core->noProfile = true;  // the base finds no profile: the start stops at the settings
    EXPECT_FALSE(Init());
    core->Shutdown();
    EXPECT_EQ(std::find(world.log.begin(), world.log.end(), "settings.save"), world.log.end());
    // The file must match to the byte, which also rules out a save that rewrites the same values
    // in another layout.
    EXPECT_EQ(Ini(), ini);
}

TEST_F(GameCoreTest, GameIniCases) {
    struct Case {
        const char* what;
        const char* ini;  // null: no file
        bool hasPos;
        int32_t x, y;
        bool windowed;
        // A number that cannot be read becomes 0, yet the position still counts as given: "30,x"
        // is 30,0 and "abc" is 0,0. A missing Windowed key means a window, and a missing
        // ScreenSize means 640x480.
        int32_t width, height;
    } cases[] = {
        {"no file", nullptr, false, 0, 0, true, 640, 480},
        {"no WindowPos", "[Status]\r\nWindowed=1\r\n", false, 0, 0, true, 640, 480},
        {"a position", "[Status]\r\nWindowPos=100,200\r\n", true, 100, 200, true, 640, 480},
        {"half a position", "[Status]\r\nWindowPos=30,x\r\n", true, 30, 0, true, 640, 480},
        {"text that does not parse still counts", "[Status]\r\nWindowPos=abc\r\n", true, 0, 0, true, 640,
         480},
        {"full screen", "[Status]\r\nWindowed=0\r\n", false, 0, 0, false, 640, 480},
        {"screen size", "[Q8Setting]\r\nScreenSize=800,600\r\n", false, 0, 0, true, 800, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The Shutdown of the previous row wrote a "game.ini", so it has to go or the "no file"
        // row would not be one.
        std::filesystem::remove(dir.host() + "/game.ini");
        if (c.ini)
            dir.WriteFile("game.ini", c.ini);
        world.log.clear();
        MakeCore();
        ASSERT_TRUE(Init());
        EXPECT_EQ(core->HasWindowPos(), c.hasPos);
        EXPECT_EQ(core->WindowPosX(), c.x);
        EXPECT_EQ(core->WindowPosY(), c.y);
        EXPECT_EQ(core->IsWindowed(), c.windowed);
        EXPECT_EQ(core->Display().IsFullScreen(), !c.windowed);
        // Canvas, window, display and graphic manager share one size.
        EXPECT_EQ(core->GetScreenWidth(), c.width);
        EXPECT_EQ(core->Canvas().Width(), c.width);
        EXPECT_EQ(core->Canvas().Height(), c.height);
        EXPECT_EQ(int32_t(core->Display().Width()), c.width);
        EXPECT_EQ(int32_t(core->Display().Height()), c.height);
        const std::string graphic =
            "graphic.init " + std::to_string(c.width) + "x" + std::to_string(c.height);
        EXPECT_NE(std::find(world.log.begin(), world.log.end(), graphic), world.log.end());
        // The client size is compared only in a window; in full screen the display size checked
        // above stands for it.
        if (c.windowed) {
            plat::Rect client;
            ASSERT_TRUE(window->GetClientRect(client));
            EXPECT_EQ(client.Width(), c.width);
            EXPECT_EQ(client.Height(), c.height);
        }
        core->Shutdown();
    }
}

TEST_F(GameCoreTest, KeptPositionPlacesTheWindowAndSurvivesARunWithoutASwitch) {
    // The comment line and the key "Other" mean nothing to the core. They are there to show that
    // saving updates single keys and keeps the rest of the file.
    dir.WriteFile("game.ini",
                  "; the player's file\r\n[Status]\r\nWindowPos=40,50\r\nWindowed=1\r\nOther=7\r\n"
                  "[Q8Status]\r\nTextInterval=55\r\n");
    ASSERT_TRUE(Init());
    plat::Rect outer;
    ASSERT_TRUE(window->GetWindowRect(outer));
    EXPECT_EQ(outer.left, 40);
    EXPECT_EQ(outer.top, 50);
    // No screen switch took place, so the position that was read is written back as it was.
    core->Shutdown();
    const std::string ini = Ini();
    EXPECT_NE(ini.find("; the player's file"), std::string::npos);
    EXPECT_NE(ini.find("WindowPos=40,50"), std::string::npos);
    EXPECT_NE(ini.find("Windowed=1"), std::string::npos);
    EXPECT_NE(ini.find("Other=7"), std::string::npos);
    EXPECT_NE(ini.find("TextInterval=55"), std::string::npos);
}

TEST_F(GameCoreTest, AltEnterTwiceReturnsToTheWindowAndClearsTheKeptPosition) {
    dir.WriteFile("game.ini", "[Status]\r\nWindowPos=40,50\r\n");
    ASSERT_TRUE(Init());
    ASSERT_TRUE(core->ToggleScreenMode());
    EXPECT_FALSE(core->IsWindowed());
    EXPECT_TRUE(core->Display().IsFullScreen());
    EXPECT_TRUE(window->IsFullScreen());
    // The first switch already drops the kept position; returning to the window does not bring it
    // back, as the empty WindowPos in the saved file shows.
    EXPECT_FALSE(core->HasWindowPos());
    ASSERT_TRUE(core->ToggleScreenMode());
    EXPECT_TRUE(core->IsWindowed());
    EXPECT_FALSE(core->Display().IsFullScreen());
    // The canvas is bound to the new back surface.
    EXPECT_EQ(core->Canvas().Surface(), core->Display().BackSurface());
    core->Shutdown();
    const std::string ini = Ini();
    EXPECT_NE(ini.find("WindowPos=\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Windowed=1"), std::string::npos);
}

// Where the window first shows: the kept position when it lies on a display; else, as with
// none, centred on the headless display's work area (1920x1040): a 640x480 client in a frame
// of 4, 30, 4, 4 is a 648x514 window at 636,263.
TEST_F(GameCoreTest, TheWindowOpensAtTheKeptPlaceOrCentred) {
    // The numbers for a centred window are (1920 - 648) / 2 = 636 and (1040 - 514) / 2 = 263. The
    // last column tells whether the position from the file is still kept after the start: a
    // position off the displays is dropped, not just ignored.
    struct Case {
        const char* what;
        const char* ini;
        int32_t left, top;
        bool kept;
    } cases[] = {
        {"no WindowPos", "[Status]\r\nWindowed=1\r\n", 636, 263, false},
        {"a position on the display", "[Status]\r\nWindowPos=40,50\r\n", 40, 50, true},
        {"right of every display", "[Status]\r\nWindowPos=5000,50\r\n", 636, 263, false},
        {"above and left of every display", "[Status]\r\nWindowPos=-3000,-3000\r\n", 636, 263, false},
        {"below every display", "[Status]\r\nWindowPos=40,1080\r\n", 636, 263, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.WriteFile("game.ini", c.ini);
        MakeCore();
        ASSERT_TRUE(Init());
        plat::Rect outer;
        ASSERT_TRUE(window->GetWindowRect(outer));
        EXPECT_EQ(outer.left, c.left);
        EXPECT_EQ(outer.top, c.top);
        EXPECT_EQ(outer.Width(), 648);
        EXPECT_EQ(outer.Height(), 514);
        EXPECT_EQ(core->HasWindowPos(), c.kept);
        core->Shutdown();
    }
}

// Full screen and back puts the window where it stood, wherever the player had moved it.
TEST_F(GameCoreTest, BackFromFullScreenTheWindowTakesItsOldPlace) {
    ASSERT_TRUE(Init());
    // Moves the window away from its centred start at 636,263, so returning to the default place
    // would not pass. The size is the outer one, 648x514 for a 640x480 client.
    plat::MoveWindow(window->GetHandle(), 300, 200, 648, 514, true);
    ASSERT_TRUE(core->ToggleScreenMode());
    ASSERT_FALSE(core->IsWindowed());
    ASSERT_TRUE(core->ToggleScreenMode());
    plat::Rect outer;
    ASSERT_TRUE(window->GetWindowRect(outer));
    EXPECT_EQ(outer.left, 300);
    EXPECT_EQ(outer.top, 200);
    EXPECT_EQ(outer.Width(), 648);
    EXPECT_EQ(outer.Height(), 514);
}

TEST_F(GameCoreTest, ApplyWindowModeWithRefusals) {
    ASSERT_TRUE(Init());
    // Full screen refused: back in a window, and true.
    plat::display_test::FailCall(plat::DisplayCall::SetDisplayMode, plat::display_result::UnsupportedMode);
    size_t from = world.log.size();
    // The result says that there is a usable display, not that the wanted mode was reached; a
    // caller has to ask IsWindowed for that.
    EXPECT_TRUE(core->ApplyWindowMode(640, 480, 32, true));
    EXPECT_TRUE(core->IsWindowed());
    EXPECT_NE(core->Display().DirectDraw(), nullptr);
    Lines got = LogFrom(from);
    // The display is closed twice: once to leave the old mode and once more to clear away the
    // refused full-screen attempt before the window is tried. Surfaces are restored and objects
    // rebuilt only after an open that worked.
    const Lines fallback = {"display.release-objects", "display.close",          "display.open full refused",
                            "display.close",           "display.open window ok", "display.restore",
                            "display.rebuild"};
    EXPECT_EQ(got, fallback);
    // A window refused as well: false, and no display is left.
    plat::display_test::FailCall(plat::DisplayCall::Create, plat::display_result::Generic);
    EXPECT_FALSE(core->ApplyWindowMode(640, 480, 32, false));
    EXPECT_EQ(core->Display().DirectDraw(), nullptr);
    EXPECT_EQ(core->Display().BackSurface(), nullptr);
    // Lifting the refusal shows that a core left without a display can recover: a later
    // ApplyWindowMode opens one, and a frame can be drawn again.
    plat::display_test::Reset();
    EXPECT_TRUE(core->ApplyWindowMode(640, 480, 32, false));
    EXPECT_TRUE(core->RenderStep());
}

TEST_F(GameCoreTest, TheSevenMessagesReachTheirHandlers) {
    ASSERT_TRUE(Init());
    namespace msg = plat::msg;
    // Move and Size share one handler, and ActivateApp passes its wParam on as the active flag,
    // hence the two rows for each.
    struct Case {
        uint32_t message;
        plat::WParam wParam;
        const char* handler;
    } cases[] = {
        {msg::ActivateApp, 0, "on.activate 0"},
        {msg::ActivateApp, 1, "on.activate 1"},
        {msg::Move, 0, "on.move-size"},
        {msg::Size, 0, "on.move-size"},
        {msg::Paint, 0, "on.paint"},
        {msg::EnterSizeMove, 0, "on.enter-size-move"},
        {msg::ExitSizeMove, 0, "on.exit-size-move"},
        {msg::MessageBoxOpen, 0, "on.user100"},
        {msg::MessageBoxClose, 0, "on.user101"},
    };
    for (const Case& c : cases) {
        const size_t from = world.log.size();
        window->HandleMessage(c.message, c.wParam, 0);
        // The whole log slice must equal one line, so a message that reached its handler twice, or
        // a second handler as well, would fail.
        EXPECT_EQ(LogFrom(from), Lines{c.handler}) << std::hex << c.message;
    }
    // A key message has no handler among these and is answered with 0.
    EXPECT_EQ(core->OnWindowMessage(window.get(), msg::KeyDown, 0, 0), 0);
    // Once routing stopped nothing reaches the game core.
    core->Shutdown();
    const size_t from = world.log.size();
    window->HandleMessage(msg::EnterSizeMove, 0, 0);
    EXPECT_EQ(world.log.size(), from);
}

TEST_F(GameCoreTest, ActivationSuspendsAndResumesTheSoundDeviceWithNesting) {
    ASSERT_TRUE(Init());
    TSoundDevice* device = TSoundDevice::Get();
    ASSERT_NE(device, nullptr);
    namespace msg = plat::msg;
    // A gain without a loss takes nothing back.
    window->HandleMessage(msg::ActivateApp, 1, 0);
    EXPECT_EQ(device->SuspendCount(), 0);
    device->Suspend();  // someone else holds the device too
    // The core must count its own hold once. Starting from the outside hold of 1, a loss gives 2
    // and a repeated loss stays at 2; a gain gives 1 and a repeated gain stays at 1, because the
    // remaining hold is not the core's to release.
    struct Step {
        plat::WParam active;
        int32_t count;
    } steps[] = {{0, 2}, {0, 2}, {1, 1}, {1, 1}, {0, 2}};
    for (const Step& s : steps) {
        window->HandleMessage(msg::ActivateApp, s.active, 0);
        EXPECT_EQ(device->SuspendCount(), s.count);
    }
}

TEST_F(GameCoreTest, MessageBoxesStepAsideFromTheDisplayOnce) {
    ASSERT_TRUE(Init());
    // Starts from full screen, and takes the log position after the switch so that its display
    // lines do not mix with those of the box.
    ASSERT_TRUE(core->ToggleScreenMode());
    const size_t from = world.log.size();
    boxes.shown.clear();
    core->System().ShowBox(u"hello", plat::mb::Ok);
    EXPECT_EQ(LogFrom(from),
              (Lines{"display.release", "on.user100", "on.user101", "display.restore-after-box"}));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"hello");
}

class RenderTest : public GameCoreTest {
protected:
    // Call this before Init, as the tests here do; MissingCursorImageLeavesTheSystemCursor leaves
    // it out and gets the system cursor.
    void WriteCursor() {
        // 4x4 red, 24-bit bottom-up rows of 12 bytes; the top-left corner is blue, which
        // ";t" makes the key.
        testbmp::Header h;
        h.width = 4;
        h.height = 4;
        std::vector<uint8_t> pixels;
        for (int i = 0; i < 16; ++i) {
            // Rows are stored from the bottom up, so the top row comes last: its first pixel is 3
            // * 4 + 0 = 12. The bytes of a pixel are blue, green, red, which makes FF 00 00 the
            // blue corner and 00 00 FF red.
            const bool corner = i == 12;
            pixels.push_back(corner ? 0xFF : 0x00);
            pixels.push_back(0x00);
            pixels.push_back(corner ? 0x00 : 0xFF);
        }
        const std::vector<uint8_t> file = testbmp::BmpFile(testbmp::InfoBlock(h), pixels);
        dir.WriteFile("data/cursor.bmp", std::string(file.begin(), file.end()));
    }
    // Differs from the black canvas, the green movie mark and the red cursor, so a pixel of this
    // colour was left untouched.
    static constexpr uint32_t kBackground = 0x123456;
};

TEST_F(RenderTest, MovieOverTheWholeScreenIsNotOverdrawn) {
    ASSERT_TRUE(Init());
    struct Case {
        const char* what;
        bool playing;
        TRect rect;
        bool canvasShown;
    } cases[] = {
        {"full screen", true, {0, 0, 640, 480}, false},
        {"in a rectangle", true, {0, 0, 320, 240}, true},
        {"stopped", false, {0, 0, 640, 480}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        media.playing = c.playing;
        media.rect = c.rect;
        core->Display().BackSurface()->ColourFill(nullptr, kBackground);
        // Marks the whole canvas as changed, so that a frame would normally copy all of it and
        // only the movie can be the reason it does not.
        core->Canvas().InvalidateRect({0, 0, 640, 480});
        ASSERT_TRUE(core->RenderStep());
        // The canvas is transparent black; the movie marks its origin.
        EXPECT_EQ(BackPixel(100, 100), c.canvasShown ? 0u : kBackground);
        EXPECT_EQ(BackPixel(0, 0), c.canvasShown ? 0u : FakeMedia::kMediaColour);
        // A canvas held back by the movie stays marked as changed and can be drawn once the movie
        // is over.
        EXPECT_EQ(core->Canvas().NeedsRedraw(), !c.canvasShown);
    }
}

TEST_F(RenderTest, OwnCursorIsDrawnOnTheDisplayAtMouseLessHotSpot) {
    WriteCursor();
    dir.WriteFile("game.ini", "[Q8Setting]\r\nMouseOffset=2,3\r\n");
    ASSERT_TRUE(Init());
    ASSERT_TRUE(core->OwnCursorShown());
    // Over the client area the class gives no cursor; left of it, the arrow.
    EXPECT_EQ(window->GetClassCursor(false), 0u);
    EXPECT_EQ(window->GetClassCursor(true), kArrowCursor);
    // The image starts at 10 - 2 = 8 and 20 - 3 = 17 and covers 8 to 11 by 17 to 20. The checks
    // below take the keyed corner, its red neighbour, the far corner and one pixel beyond either
    // side.
    core->Input().cursorX = 10;
    core->Input().cursorY = 20;
    ASSERT_TRUE(core->RenderStep());
    EXPECT_EQ(BackPixel(8, 17), 0u);  // the keyed corner
    EXPECT_EQ(BackPixel(9, 17), 0xFF0000u);
    EXPECT_EQ(BackPixel(11, 20), 0xFF0000u);
    EXPECT_EQ(BackPixel(7, 17), 0u);
    EXPECT_EQ(BackPixel(12, 17), 0u);
    // Never into the canvas.
    EXPECT_EQ(core->Canvas().Row(17)[8], 0u);
}

// The pointer leaving the window reaches the cursor as the window's leave event: the arrow is
// hidden (its place gets the canvas back) until the pointer enters again or moves over it.
TEST_F(RenderTest, OwnCursorIsHiddenWhileThePointerIsOutside) {
    WriteCursor();
    dir.WriteFile("game.ini", "[Q8Setting]\r\nMouseOffset=2,3\r\n");
    ASSERT_TRUE(Init());
    // Showing the window may queue events of its own; they are pumped out first, so that each step
    // below sees only what it injects.
    window->Show(plat::show::Show);
    const auto pump = [] {
        plat::Message m;
        while (plat::PeekMessage(m, true))
            plat::DispatchMessage(m);
    };
    pump();
    core->Input().cursorX = 10;
    core->Input().cursorY = 20;
    const plat::WindowId w = window->GetHandle();
    struct Step {
        // The empty events matter as well: "still outside" shows that the cursor stays hidden in
        // later frames, and "moved over it" that motion alone brings it back without an enter
        // event.
        const char* what;
        std::function<void()> event;
        bool drawn;
    } steps[] = {
        {"inside", [] {}, true},
        {"left", [w] { plat::InjectPointerCrossing(false, w); }, false},
        {"still outside", [] {}, false},
        {"entered", [w] { plat::InjectPointerCrossing(true, w); }, true},
        {"left again", [w] { plat::InjectPointerCrossing(false, w); }, false},
        {"moved over it", [w] { plat::InjectMouseMotion(10, 20, w); }, true},
    };
    for (const Step& s : steps) {
        s.event();
        pump();
        ASSERT_TRUE(core->RenderStep());
        // Looks at 9,17 because the corner at 8,17 is keyed and would read black with or without
        // the cursor.
        EXPECT_EQ(BackPixel(9, 17), s.drawn ? 0xFF0000u : 0u) << s.what;
    }
}

// A frame with no change converts and draws nothing onto the display; the cursor's old place,
// a back surface someone else drew on and a changed rectangle under the cursor come out right.
TEST_F(RenderTest, AStillFrameLeavesTheDisplayAlone) {
    WriteCursor();
    dir.WriteFile("game.ini", "[Q8Setting]\r\nMouseOffset=2,3\r\n");
    ASSERT_TRUE(Init());
    core->Input().cursorX = 10;
    core->Input().cursorY = 20;
    ASSERT_TRUE(core->RenderStep());
    plat::TSurface* back = core->Display().BackSurface();
    // Screenshots read the back surface itself.
    EXPECT_EQ(core->Display().DirectDraw()->LastFrame().get(), back);
    // The version changes when the surface is written to, so an equal number after a frame proves
    // that nothing was drawn, which comparing pixels could not.
    const uint64_t still = back->Version();
    ASSERT_TRUE(core->RenderStep());
    EXPECT_EQ(back->Version(), still) << "a still frame wrote to the display";

    // With the hot spot 2,3 the image now starts at 98,97, which makes 99,97 its first red pixel
    // in the top row. The old place at 9,17 must get the canvas back though the canvas itself did
    // not change.
    core->Input().cursorX = 100;
    core->Input().cursorY = 100;
    ASSERT_TRUE(core->RenderStep());
    EXPECT_EQ(BackPixel(9, 17), 0u) << "the cursor's old place kept its picture";
    EXPECT_EQ(BackPixel(99, 97), 0xFF0000u);

    // Draws behind the core's back without marking the canvas as changed; the next frame has to
    // notice this by itself and copy everything again.
    back->ColourFill(nullptr, kBackground);
    ASSERT_TRUE(core->RenderStep());
    EXPECT_EQ(BackPixel(300, 300), 0u) << "the canvas did not come back over another's drawing";
    EXPECT_EQ(BackPixel(99, 97), 0xFF0000u);

    // The rectangle encloses the whole cursor, which covers 98 to 101 by 97 to 100. Copying it
    // wipes the cursor, so the cursor has to be drawn again afterwards; 95,95 lies in the
    // rectangle but outside the cursor.
    core->Canvas().InvalidateRect({90, 90, 110, 110});
    const uint64_t before = back->Version();
    ASSERT_TRUE(core->RenderStep());
    EXPECT_NE(back->Version(), before);
    EXPECT_EQ(BackPixel(95, 95), 0u);
    EXPECT_EQ(BackPixel(99, 97), 0xFF0000u) << "the canvas was converted over the cursor";
}

// A frame restores the display only after a surface was lost, so the window hears of a restore
// only then, and the lost picture comes back whole.
TEST_F(RenderTest, OnlyALostSurfaceIsRestored) {
    ASSERT_TRUE(Init());
    // The hook below captures nothing, so its counter has to be static. It is set to 0 again on
    // the next line because a static keeps its value when the test is repeated in one process.
    static int restores = 0;
    restores = 0;
    const TWindowHook hook = [](TWindow*, uint32_t message, plat::WParam, plat::LParam,
                                void*) -> plat::LResult {
        if (message == kMessageDisplayRestored)
            ++restores;
        return 0;
    };
    window->AddHook(hook, nullptr);
    ASSERT_TRUE(core->RenderStep());
    ASSERT_TRUE(core->RenderStep());
    EXPECT_EQ(restores, 0) << "a frame with nothing lost restored the display";

    plat::TSurface* back = core->Display().BackSurface();
    // The fill puts a visible colour on the surface before it is lost, so black at 300,300
    // afterwards must come from the canvas being copied again.
    back->ColourFill(nullptr, kBackground);
    core->Display().DirectDraw()->LoseSurfaces();
    ASSERT_TRUE(back->IsLost());
    ASSERT_TRUE(core->RenderStep());
    EXPECT_EQ(restores, 1);
    EXPECT_FALSE(back->IsLost());
    EXPECT_EQ(BackPixel(300, 300), 0u) << "the canvas did not come back whole";
    // A second frame after the loss shows that the restore is not repeated.
    ASSERT_TRUE(core->RenderStep());
    EXPECT_EQ(restores, 1);
    // Removed with the same function and null argument it was added with.
    window->RemoveHook(hook, nullptr);
}

// A hot spot at the ends of the 32-bit range is brought within a screen side when read, so
// placing the cursor never overflows.
TEST_F(RenderTest, FarHotSpotIsClampedWhenRead) {
    WriteCursor();
    dir.WriteFile("game.ini", "[Q8Setting]\r\nMouseOffset=2147483647,-2147483648\r\n");
    ASSERT_TRUE(Init());
    // Each side is brought into -4096 to 4096 on its own, keeping its sign.
    EXPECT_EQ(core->System().Settings().mouse_offset, (TPoint{4096, -4096}));
    // Unclamped, -10 - 2147483647 would be -2147483657, nine below the smallest 32-bit value.
    // Clamped, the image lands at -10 - 4096 = -4106 and 20 + 4096 = 4116, far off the screen, and
    // the frame must still succeed.
    core->Input().cursorX = -10;
    core->Input().cursorY = 20;
    ASSERT_TRUE(core->RenderStep());
}

TEST_F(RenderTest, MissingCursorImageLeavesTheSystemCursor) {
    // No image was written, and the start must succeed all the same: a missing cursor file is not
    // an error.
    ASSERT_TRUE(Init());
    EXPECT_FALSE(core->OwnCursorShown());
    EXPECT_TRUE(plat::IsSystemCursorShown(window->GetHandle()));
    EXPECT_EQ(window->GetClassCursor(false), kArrowCursor);
}

}  // namespace
