// TApplication: the outcomes of Run, the message loop and its idle turn, the main window's
// end, the single-instance guard and the module path rules.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/application.h"
#include "core/error.h"
#include "core/window.h"
#include "platform/instance_lock.h"
#include "platform/message_box.h"
#include "platform/platform.h"

namespace {

// What the app did to its game. It is kept outside the game because the app deletes the game, so a
// log must be declared before the app and outlive it.
struct GameLog {
    int inits = 0;
    int frames = 0;
    int shutdowns = 0;
    bool deleted = false;
};

// A game that records each call and lets a test script its frames. It is made with new and handed
// to the app, whose destructor deletes it; a test must not delete it as well.
class FakeGame : public THostedGame {
public:
    explicit FakeGame(GameLog& log) : log_(log) {}
    ~FakeGame() override { log_.deleted = true; }
    bool Init(TInstanceHandle, TWindow* window) override {
        ++log_.inits;
        EXPECT_NE(window, nullptr);
        return initResult;
    }
    bool FrameStep() override {
        ++log_.frames;
        // The count goes up before the call, so the first frame is number 1. Without onFrame each
        // step succeeds and something else has to end the loop.
        return onFrame ? onFrame(log_.frames) : true;
    }
    void Shutdown() override { ++log_.shutdowns; }

    bool initResult = true;
    std::function<bool(int)> onFrame;

private:
    GameLog& log_;
};

// The stage at which starting the main window goes wrong: no window object, no window class,
// creation refused from inside, or refused by the hook that runs after it.
enum class WindowFault { None, NoWindow, Register, Create, Created };

// A window that fails at the chosen stage. An empty class name makes the registration fail, -1
// from OnCreate refuses the creation, and false from OnCreated rejects a window that has already
// been made.
class FaultWindow : public TWindow {
public:
    explicit FaultWindow(WindowFault fault)
        : TWindow(fault == WindowFault::Register ? u"" : u"ApplicationTestClass"), fault_(fault) {}
    plat::LResult OnCreate() override { return fault_ == WindowFault::Create ? -1 : 0; }
    bool OnCreated() override { return fault_ != WindowFault::Created; }

private:
    WindowFault fault_;
};

// The application under test, with a main window that fails on demand and a module path the test
// can choose. While modulePath is empty the real path is used.
class TestApp : public TApplication {
public:
    TestApp(const std::u16string& title, FakeGame* game, WindowFault fault)
        : TApplication(title, game, u"Maker", u"Product"), fault_(fault) {}
    TWindow* CreateMainWindow() override {
        return fault_ == WindowFault::NoWindow ? nullptr : new FaultWindow(fault_);
    }
    uint32_t GetModuleFileName(char16_t* buffer, uint32_t size) override {
        if (modulePath.empty())
            return TApplication::GetModuleFileName(buffer, size);
        // At most size - 1 units are copied so that the terminator fits, and the returned length
        // leaves the terminator out. The size must be at least 1.
        size_t n = std::min<size_t>(modulePath.size(), size - 1);
        modulePath.copy(buffer, n);
        buffer[n] = 0;
        return static_cast<uint32_t>(n);
    }
    std::u16string modulePath;
    using TAppBase::exitCode;

private:
    WindowFault fault_;
};

// Runs each test without a display, under its own lock folder, and answers message boxes in code,
// so that no test waits for a person or meets another run's instance lock.
class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::SetHeadless(true);
        // Each test process gets its own lock folder, so parallel runs never meet.
        lockDir_ = std::filesystem::temp_directory_path() / ("ksb-app-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(lockDir_);
        ::setenv("KSB_LOCK_DIR", lockDir_.c_str(), 1);
        // The answerer holds a pointer to this fixture, which is why TearDown has to take it out
        // again.
        plat::SetMessageBoxAnswerer(
            [this](plat::WindowId, const std::u16string& text, const std::u16string& caption, uint32_t type) {
                boxes.push_back(text);
                captions.push_back(caption);
                types.push_back(type);
                return plat::id::Ok;
            });
        // Whatever an earlier test left in the message queue is dispatched now, before it can
        // reach this test's loop.
        Drain();
    }
    void TearDown() override {
        plat::SetMessageBoxAnswerer(nullptr);
        Drain();
        ::unsetenv("KSB_LOCK_DIR");
        std::filesystem::remove_all(lockDir_);
    }
    static void Drain() {
        plat::Message m;
        while (plat::PeekMessage(m))
            plat::DispatchMessage(m);
    }
    // The fixture's answerer adds one entry to each of the three lists for every box shown.
    std::vector<std::u16string> boxes, captions;
    std::vector<uint32_t> types;
    std::filesystem::path lockDir_;
};

// Each failed start makes Run return 0 without a single frame. Window failures show one box with
// their code, and a refusal inside creation shares its code with one by the later hook. A game
// that fails to start gets no box from the application.
TEST_F(ApplicationTest, RunOutcomes) {
    struct Case {
        const char* what;
        WindowFault fault;
        bool gameInit;
        const char16_t* box;  // null: no box
    } cases[] = {
        {"no main window", WindowFault::NoWindow, true, u"アプリケーションエラー (CODE:0x1000001)"},
        {"class registration fails", WindowFault::Register, true, u"アプリケーションエラー (CODE:0x2002002)"},
        {"window creation refused", WindowFault::Create, true, u"アプリケーションエラー (CODE:0x2002001)"},
        {"creation hook refuses", WindowFault::Created, true, u"アプリケーションエラー (CODE:0x2002001)"},
        {"game start fails", WindowFault::None, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        types.clear();
        GameLog log;
        {
            // The app lives in the inner block only, so that the checks after it see what its
            // destructor did to the game.
            auto* game = new FakeGame(log);
            game->initResult = c.gameInit;
            TestApp app(u"Run outcome test", game, c.fault);
            EXPECT_EQ(app.Run(nullptr, nullptr, u"", plat::show::Default), 0);
            // Run shuts the game down even when there was no window to start it with, and the
            // destructor does so again. A game's Shutdown must therefore bear being called before
            // Init and more than once.
            EXPECT_EQ(log.shutdowns, 1);
            EXPECT_EQ(log.frames, 0);
            if (c.box) {
                ASSERT_EQ(boxes.size(), 1u);
                EXPECT_EQ(boxes[0], c.box);
                EXPECT_EQ(types[0], 0u) << "OK button, no icon";
            } else {
                EXPECT_TRUE(boxes.empty());
            }
        }
        EXPECT_EQ(log.shutdowns, 2) << "the destructor shuts the game down again";
        EXPECT_TRUE(log.deleted);
        Drain();
    }
}

// Two kinds of error leave the loop in the same way, with one box and a result of 0, but with
// different texts: ThrowErrorMessage shows its code in hex and its detail, a TException the
// general application text with its code.
TEST_F(ApplicationTest, ErrorsThrownInsideTheLoopEndItWithABox) {
    {
        GameLog log;
        auto* game = new FakeGame(log);
        // Frame 1 succeeds, so the error of frame 2 comes out of a loop that is already turning.
        game->onFrame = [](int frame) -> bool {
            if (frame == 2)
                ThrowErrorMessage(0x1008, u"main");
            return true;
        };
        TestApp app(u"TError test", game, WindowFault::None);
        EXPECT_EQ(app.Run(nullptr, nullptr, u"", plat::show::Default), 0);
        ASSERT_EQ(boxes.size(), 1u);
        // No error-text table is installed yet, so the detail stands alone.
        EXPECT_EQ(boxes[0], u"error 1008: main");
        EXPECT_EQ(captions[0], u"Product");
        EXPECT_EQ(log.shutdowns, 1);
    }
    // Emptied so that the size check below counts the second app's box alone.
    boxes.clear();
    GameLog log;
    auto* game = new FakeGame(log);
    game->onFrame = [](int) -> bool { throw TException(0x3004101); };
    TestApp app(u"TException test", game, WindowFault::None);
    EXPECT_EQ(app.Run(nullptr, nullptr, u"", plat::show::Default), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], u"アプリケーションエラー (CODE:0x3004101)");
}

// Window hook that counts idle ticks in the int behind data, which must live as long as the hook
// can be called.
plat::LResult CountIdle(TWindow*, uint32_t m, plat::WParam, plat::LParam, void* data) {
    if (m == plat::msg::IdleTick)
        ++*static_cast<int*>(data);
    return 0;
}

// Frame 3 posts the quit but still returns true, so its idle tick goes out before the loop reads
// the queue again. That gives three frames, three ticks and the posted 5 as the result.
TEST_F(ApplicationTest, QuitPostedDuringAnIdleTurnEndsTheLoopAfterTheNextPump) {
    GameLog log;
    int idleTicks = 0;
    auto* game = new FakeGame(log);
    // The app needs the game in its constructor, so the game's callback reaches the app through
    // this pointer, which is filled in before Run.
    TestApp* appPtr = nullptr;
    game->onFrame = [&](int frame) {
        // The main window exists only once Run has made it, so the first frame is the earliest
        // place for the hook. The tick of that same frame is already counted.
        if (frame == 1)
            appPtr->GetMainWindow()->AddHook(CountIdle, &idleTicks);
        if (frame == 3)
            plat::PostQuitMessage(5);
        return true;
    };
    TestApp app(u"Quit test", game, WindowFault::None);
    appPtr = &app;
    EXPECT_EQ(app.Run(nullptr, nullptr, u"", plat::show::Default), 5);
    EXPECT_EQ(log.frames, 3);
    EXPECT_EQ(idleTicks, 3) << "the frame that posted quit still ticks the hooks";
    EXPECT_TRUE(boxes.empty());
}

// Frame 2 returns false, which skips its idle tick: two frames, one tick. The quit carries 0.
TEST_F(ApplicationTest, FailedFrameStepPostsQuitWithoutAnIdleTick) {
    GameLog log;
    int idleTicks = 0;
    auto* game = new FakeGame(log);
    TestApp* appPtr = nullptr;
    game->onFrame = [&](int frame) {
        if (frame == 1)
            appPtr->GetMainWindow()->AddHook(CountIdle, &idleTicks);
        return frame < 2;
    };
    TestApp app(u"Frame fail test", game, WindowFault::None);
    appPtr = &app;
    EXPECT_EQ(app.Run(nullptr, nullptr, u"", plat::show::Default), 0);
    EXPECT_EQ(log.frames, 2);
    EXPECT_EQ(idleTicks, 1);
}

TEST_F(ApplicationTest, DestroyingTheMainWindowQuitsAndAnotherWindowDoesNot) {
    GameLog log;
    auto* game = new FakeGame(log);
    TestApp* appPtr = nullptr;
    FaultWindow other(WindowFault::None);
    game->onFrame = [&](int frame) {
        if (frame == 1) {
            TWindow* main = appPtr->GetMainWindow();
            EXPECT_NE(main, nullptr);
            EXPECT_EQ(other.Create(plat::WindowId::None, 0, nullptr), 0u);
            EXPECT_EQ(appPtr->GetMainWindow(), main) << "a later window does not become the main one";
            other.Destroy();
            EXPECT_EQ(appPtr->GetMainWindow(), main);
        }
        if (frame == 3)
            appPtr->GetMainWindow()->Destroy();
        // A stop for the failing case: if destroying the window did not end the loop, frame 10
        // would, and the count below would be 10 instead of the test hanging.
        return frame < 10;
    };
    TestApp app(u"Destroy test", game, WindowFault::None);
    appPtr = &app;
    EXPECT_EQ(app.Run(nullptr, nullptr, u"", plat::show::Default), 0);
    EXPECT_EQ(log.frames, 3) << "only the main window's end stops the loop";
}

// Unlike a failed start, a second instance never touches the game: no Init, no Shutdown, no window
// and no box.
TEST_F(ApplicationTest, SecondInstanceReturnsAtOnce) {
    // The lock goes by the application's title, so this name must be the same as the one given to
    // the app below.
    auto held = plat::AcquireInstanceLock(u"Second instance test");
    ASSERT_NE(held, plat::kNoInstanceLock);
    GameLog log;
    {
        TestApp app(u"Second instance test", new FakeGame(log), WindowFault::None);
        EXPECT_EQ(app.Run(nullptr, nullptr, u"", plat::show::Default), 0);
        EXPECT_EQ(log.inits, 0);
        EXPECT_EQ(log.shutdowns, 0);
        EXPECT_EQ(app.GetMainWindow(), nullptr);
        EXPECT_TRUE(boxes.empty());
    }
    plat::ReleaseInstanceLock(held);
}

// The path is split at its last backslash. With no backslash the whole path serves as both name
// and folder, and with the only one in front the folder is empty.
TEST_F(ApplicationTest, ModulePathRules) {
    struct Case {
        const char16_t* path;
        const char16_t* name;
        const char16_t* folder;
    } cases[] = {
        {u"\\home\\me\\game\\ksb-player", u"ksb-player", u"\\home\\me\\game"},
        {u"C:\\Games\\player.exe", u"player.exe", u"C:\\Games"},
        {u"player.exe", u"player.exe", u"player.exe"},
        {u"\\player", u"player", u""},
    };
    for (const auto& c : cases) {
        GameLog log;
        TestApp app(u"Path test", new FakeGame(log), WindowFault::None);
        app.modulePath = c.path;
        EXPECT_TRUE(app.Init(nullptr, u"-x", 1));
        std::u16string name, folder, absolute;
        app.GetExeName(name);
        app.GetFolder(folder);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(folder, c.folder);
    }
    GameLog log;
    TestApp app(u"Path test", new FakeGame(log), WindowFault::None);
    app.modulePath = u"\\home\\me\\game\\ksb-player";
    app.Init(nullptr, u"", 1);
    std::u16string absolute;
    // A relative path is joined to the folder of the executable, not to the current directory.
    app.MakeAbsolutePath(absolute, u"data\\main.q8");
    EXPECT_EQ(absolute, u"\\home\\me\\game\\data\\main.q8");
}

// The app is never run here, so it has no main window. The answer No must come back unchanged as
// the result of both calls, and a caption passed in replaces the product name.
TEST_F(ApplicationTest, BoxWithoutMainWindowHasNoOwnerAndTheProductAsCaption) {
    GameLog log;
    TestApp app(u"Box test", new FakeGame(log), WindowFault::None);
    // Starts as something other than None, so that the check proves the app passed None.
    plat::WindowId owner{123};
    plat::SetMessageBoxAnswerer(
        [&](plat::WindowId o, const std::u16string&, const std::u16string& caption, uint32_t) {
            owner = o;
            captions.push_back(caption);
            return plat::id::No;
        });
    EXPECT_EQ(app.MessageBoxText(u"text", plat::mb::YesNo), plat::id::No);
    EXPECT_EQ(owner, plat::WindowId::None);
    EXPECT_EQ(captions.back(), u"Product");
    EXPECT_EQ(app.MessageBoxCaption(u"text", u"Own caption", 0), plat::id::No);
    EXPECT_EQ(captions.back(), u"Own caption");
}

}  // namespace
