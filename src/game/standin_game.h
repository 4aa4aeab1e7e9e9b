// A stand-in for the real game object until the game subsystem exists: it opens nothing but
// the main window, paces frames at 16 ms and clears the window each frame, and can end the run
// after a set number of frames (for tests and build checks).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "core/application.h"
#include "core/window.h"
#include "game/standin_display.h"

// The main window's class and client size.
inline constexpr char16_t kGameWindowClass[] = u"TOVRAN KSB CLASS";
inline constexpr int32_t kGameClientWidth = 640;
inline constexpr int32_t kGameClientHeight = 480;

class TStandinWindow : public TWindow {
public:
    TStandinWindow();
    // Alt+Enter (the Return key released with Alt held) asks for the other screen mode.
    plat::LResult OnSysKeyUp(plat::WParam wParam, plat::LParam lParam) override;
    std::function<void()> onSwitchScreen;
};

class TStandinGame : public THostedGame {
public:
    // frameLimit 0 runs until the window is closed.
    explicit TStandinGame(uint32_t frameLimit) : frameLimit_(frameLimit) {}
    bool Init(TInstanceHandle instance, TWindow* mainWindow) override;
    bool FrameStep() override;
    void Shutdown() override;
    uint32_t FramesRun() const { return frames_; }
    // Saves the last presented frame as PNG at shutdown (empty: none).
    void SetScreenshotPath(const std::string& path) { screenshot_ = path; }

private:
    uint32_t frameLimit_;
    uint32_t frames_ = 0;
    uint32_t due_ = 0;
    TWindow* window_ = nullptr;
    TStandinDisplay display_;
    std::string screenshot_;
    bool shutDown_ = false;
};

class TStandinApp : public TApplication {
public:
    explicit TStandinApp(TStandinGame* game);
    TWindow* CreateMainWindow() override;
};
