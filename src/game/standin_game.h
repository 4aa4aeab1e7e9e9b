// A stand-in for the real game object until the game's own screens exist: the engine's game
// core with "game.ini" in the program's folder, placeholder graphic and document managers, and
// one room-like task that runs the script's frames and draws a test card into the screen
// canvas. It can end the run after a set number of frames and save the last frame as PNG
// (for tests and build checks).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "core/application.h"
#include "engine/game_core.h"
#include "engine/main_window.h"

class TStandinGame : public TGameCore {
public:
    // frameLimit 0 runs until the window is closed or the script quits.
    explicit TStandinGame(uint32_t frameLimit) : frameLimit_(frameLimit) {}

    bool Init(TInstanceHandle instance, TWindow* mainWindow) override;
    bool FrameStep() override;
    void Shutdown() override;
    // "game.ini" in the program's folder, section "Status".
    bool LoadSettings(ProfileInterface* profile) override;
    bool SaveSettings(ProfileInterface* profile) override;
    std::unique_ptr<TGraphicRole> CreateGraphic() override;
    std::unique_ptr<TDocRole> CreateDoc() override;
    // Alt+Enter (the Return key released with Alt held) switches the screen mode.
    plat::LResult OnWindowMessage(TWindow* window, uint32_t message, plat::WParam wParam,
                                  plat::LParam lParam) override;

    uint32_t FramesRun() const { return frames_; }
    // Saves the last presented frame as PNG at shutdown (empty: none).
    void SetScreenshotPath(const std::string& path) { screenshot_ = path; }

private:
    bool SaveScreenshot() const;

    uint32_t frameLimit_;
    uint32_t frames_ = 0;
    uint32_t due_ = 0;
    std::string screenshot_;
};

class TStandinApp : public TApplication {
public:
    explicit TStandinApp(TStandinGame* game);
    TWindow* CreateMainWindow() override;

private:
    TStandinGame* standin_;
};
