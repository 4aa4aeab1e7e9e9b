#include "game/standin_game.h"

#include <cstdio>

#include "core/error.h"
#include "core/path.h"
#include "core/profile.h"
#include "engine/core.h"
#include "game/standin_managers.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/png_writer.h"
#include "platform/program_folder.h"
#include "platform/window.h"

namespace {

constexpr uint32_t kFrameMs = 16;
constexpr uint32_t kBackground = 0xFF101830;
constexpr uint32_t kFrameColour = 0xFFE0E0E0;
// The moving bar crosses the screen in this many frames.
constexpr uint32_t kBarPeriod = 120;
constexpr int32_t kRoomTaskId = 0;
// A script that never yields would hold the frame for ever; this many passes end it.
constexpr uint32_t kPassLimit = 100000;

void DrawTestCard(TDDrawCanvas& c, uint32_t frame) {
    const int32_t w = c.Width(), h = c.Height();
    c.Fill(kBackground);
    // Colour bars: opaque, then the same colours blended at half alpha over a white strip.
    const uint32_t bars[] = {0xFFFFFFFF, 0xFFFFFF00, 0xFF00FFFF, 0xFF00FF00,
                             0xFFFF00FF, 0xFFFF0000, 0xFF0000FF};
    const int32_t barWidth = w / 8;
    for (int32_t i = 0; i < 7; ++i) {
        const int32_t left = w / 16 + i * barWidth;
        c.FillRect(left, h / 8, left + barWidth, h * 3 / 8, bars[i]);
        c.FillRect(left, h * 3 / 8, left + barWidth, h / 2, 0xFFFFFFFF);
        c.BlendColourRect(left, h * 3 / 8, left + barWidth, h / 2, (bars[i] & 0x00FFFFFF) | 0x80000000);
    }
    // A grey ramp through the saturating add.
    for (int32_t i = 0; i < 16; ++i)
        c.AddColourRect(w / 16 + i * w * 7 / 128, h * 9 / 16, w / 16 + (i + 1) * w * 7 / 128, h * 5 / 8,
                        0xFF000000 | (i * 17) * 0x010101u);
    c.DrawFrame(8, 8, w - 9, h - 9, kFrameColour);
    c.DrawCircle(w / 4, h * 13 / 16, h / 10, 0xFFFFC040);
    c.FillTriangle(w / 2 - h / 10, h * 9 / 10, w / 2 + h / 10, h * 9 / 10, w / 2, h * 7 / 10, 0xFF40C0FF);
    c.BlendColourRect(w * 5 / 8, h * 11 / 16, w * 7 / 8, h * 15 / 16, 0x8040FF40);
    // A bar that moves, so a live picture is told from a frozen one.
    const int32_t x = static_cast<int32_t>(frame % kBarPeriod) * (w - 16) / static_cast<int32_t>(kBarPeriod);
    c.FillRect(x, h - 24, x + 16, h - 12, 0xFFFF8000);
}

// The room's stand-in: starts the script, runs the core's frames each frame and draws the
// test card; it ends itself when the core asks to quit or the script cannot start.
class TStandinRoom : public TTask {
public:
    explicit TStandinRoom(TStandinGame& game) : game_(game) {}

    void Update() override {
        TSystem& system = game_.System();
        if (!started_) {
            started_ = true;
            if (gCore* core = system.Core())
                core->SetPassLimit(kPassLimit);
            try {
                if (!system.StartScript(u"", u"")) {
                    EndSelf();
                    return;
                }
            } catch (TError& error) {
                system.ShowBox(ErrorCodeText(error), plat::mb::Ok | plat::mb::IconError);
                EndSelf();
                return;
            }
        }
        // Nothing of the stand-in managers changes the canvas, so a pending redraw of one pixel
        // tells the core's loop to hand the frame back; it is dropped before the card shows.
        TScreenCanvas& canvas = game_.Canvas();
        canvas.InvalidateRect(TRect{0, 0, 1, 1});
        system.RunCoreFrames(game_.GetTime());
        gCore* core = system.Core();
        if (!core || core->IsQuitRequested()) {
            EndSelf();
            return;
        }
        DrawTestCard(canvas, frame_++);
        canvas.ClearDirty();
    }

private:
    TStandinGame& game_;
    bool started_ = false;
    uint32_t frame_ = 0;
};

std::u16string GameIniPath() { return ExtractFolder(plat::ModuleFileName()) + u"\\game.ini"; }

}  // namespace

bool TStandinGame::Init(TInstanceHandle instance, TWindow* mainWindow) {
    due_ = plat::TimeMs();
    if (!TGameCore::Init(instance, mainWindow))
        return false;
    return AddTask(kRoomTaskId, std::make_unique<TStandinRoom>(*this), 0) == kRoomTaskId;
}

bool TStandinGame::FrameStep() {
    // Pace to the due time; a frame more than a period late starts the count afresh.
    const uint32_t now = plat::TimeMs();
    const int32_t wait = static_cast<int32_t>(due_ - now);
    if (wait > 0) {
        plat::Sleep(static_cast<uint32_t>(wait));
        due_ += kFrameMs;
    } else if (static_cast<uint32_t>(-wait) > kFrameMs) {
        due_ = now + kFrameMs;
    } else {
        due_ += kFrameMs;
    }
    Input().Update();
    const bool alive = Step();
    RenderStep();
    ++frames_;
    if (frameLimit_ != 0 && frames_ == frameLimit_)
        plat::PostQuitMessage(0);
    return alive;
}

void TStandinGame::Shutdown() {
    if (!IsShutDown() && !screenshot_.empty())
        SaveScreenshot();
    TGameCore::Shutdown();
}

bool TStandinGame::LoadSettings(ProfileInterface* profile) {
    if (profile)
        return TGameCore::LoadSettings(profile);
    TProfile file;
    return file.Open(GameIniPath(), kWindowSection) && TGameCore::LoadSettings(&file);
}

bool TStandinGame::SaveSettings(ProfileInterface* profile) {
    if (profile)
        return TGameCore::SaveSettings(profile);
    TProfile file;
    return file.Open(GameIniPath(), kWindowSection) && TGameCore::SaveSettings(&file);
}

std::unique_ptr<TGraphicRole> TStandinGame::CreateGraphic() {
    return std::make_unique<TPlaceholderGraphic>();
}

std::unique_ptr<TDocRole> TStandinGame::CreateDoc() { return std::make_unique<TPlaceholderDoc>(); }

plat::LResult TStandinGame::OnWindowMessage(TWindow* window, uint32_t message, plat::WParam wParam,
                                            plat::LParam lParam) {
    if (message == plat::msg::SysKeyUp) {
        if (wParam == plat::vk::Return && (static_cast<uint32_t>(lParam) & plat::key_flags::AltDown))
            ToggleScreenMode();
        return 1;
    }
    return TGameCore::OnWindowMessage(window, message, wParam, lParam);
}

bool TStandinGame::SaveScreenshot() const {
    const plat::TDisplay* display = const_cast<TStandinGame*>(this)->Display().DirectDraw();
    if (!display || !display->LastFrame()) {
        std::fprintf(stderr, "ksb-player: no frame was presented, so there is no screenshot\n");
        return false;
    }
    const plat::TSurface& frame = *display->LastFrame();
    const std::vector<uint32_t> pixels = frame.ToArgb();
    std::string error;
    if (!plat::WritePng(screenshot_, pixels.data(), frame.Width(), frame.Height(), frame.Width() * 4, false,
                        &error)) {
        std::fprintf(stderr, "ksb-player: the screenshot was not written: %s\n", error.c_str());
        return false;
    }
    return true;
}

TStandinApp::TStandinApp(TStandinGame* game)
    : TApplication(u"KSB Player", game, u"TOVRAN", u"KSB Player"), standin_(game) {}

TWindow* TStandinApp::CreateMainWindow() { return new TMainWindow(standin_); }
