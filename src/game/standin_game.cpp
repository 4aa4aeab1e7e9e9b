#include "game/standin_game.h"

#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/window.h"

namespace {
constexpr uint32_t kFrameMs = 16;
// The clear colour: dark enough to read as empty, not black, so a shown frame is told from none.
constexpr uint8_t kClearRed = 0x10;
constexpr uint8_t kClearGreen = 0x18;
constexpr uint8_t kClearBlue = 0x30;
}  // namespace

TStandinWindow::TStandinWindow() : TWindow(kGameWindowClass) { SetSize(kGameClientWidth, kGameClientHeight); }

plat::LResult TStandinWindow::OnSysKeyUp(plat::WParam wParam, plat::LParam lParam) {
    if (wParam == plat::vk::Return && (static_cast<uint32_t>(lParam) & plat::key_flags::AltDown) &&
        onSwitchScreen)
        onSwitchScreen();
    return 1;
}

bool TStandinGame::Init(TInstanceHandle, TWindow* mainWindow) {
    window_ = mainWindow;
    due_ = plat::TimeMs();
    if (!window_)
        return false;
    // Without a display the window is still cleared each frame, as before.
    display_.Open(window_->GetHandle(), kGameClientWidth, kGameClientHeight);
    if (auto* standin = dynamic_cast<TStandinWindow*>(window_))
        standin->onSwitchScreen = [this] { display_.ToggleFullScreen(); };
    return true;
}

bool TStandinGame::FrameStep() {
    // Pace to the due time; a frame more than a period late starts the count afresh.
    uint32_t now = plat::TimeMs();
    int32_t wait = static_cast<int32_t>(due_ - now);
    if (wait > 0) {
        plat::Sleep(static_cast<uint32_t>(wait));
        due_ += kFrameMs;
    } else if (static_cast<uint32_t>(-wait) > kFrameMs) {
        due_ = now + kFrameMs;
    } else {
        due_ += kFrameMs;
    }
    if (display_.IsOpen())
        display_.Frame(frames_);
    else if (window_ && window_->GetHandle() != plat::WindowId::None)
        plat::FillClientArea(window_->GetHandle(), kClearRed, kClearGreen, kClearBlue);
    ++frames_;
    if (frameLimit_ != 0 && frames_ == frameLimit_)
        plat::PostQuitMessage(0);
    return true;
}

void TStandinGame::Shutdown() {
    if (shutDown_)
        return;
    shutDown_ = true;
    if (!screenshot_.empty())
        display_.SaveScreenshot(screenshot_);
    display_.Close();
    window_ = nullptr;
}

TStandinApp::TStandinApp(TStandinGame* game) : TApplication(u"KSB Player", game, u"TOVRAN", u"KSB Player") {}

TWindow* TStandinApp::CreateMainWindow() { return new TStandinWindow(); }
