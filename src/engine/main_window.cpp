#include "engine/main_window.h"

#include "engine/game_core.h"

TMainWindow::TMainWindow(TGameCoreBase* game) : TWindow(kGameWindowClass), game_(game) {}

void TMainWindow::SetRoute(TWindowRoute route, void* user) {
    route_ = route;
    routeUser_ = route ? user : nullptr;
}

bool TMainWindow::IsFullScreen() const { return game_ && game_->IsFullScreen(); }

uintptr_t TMainWindow::GetClassCursor(bool leftOfClient) const {
    return game_ ? game_->GetClassCursor(leftOfClient) : cursor;
}

int TMainWindow::MessageBoxOwned(const char16_t* text, const char16_t* caption, uint32_t type) {
    if (game_)
        game_->ReleaseDisplay();
    const int button = TWindow::MessageBoxOwned(text, caption, type);
    if (game_)
        game_->RestoreDisplay();
    return button;
}

plat::LResult TMainWindow::Dispatch() {
    // The game sees the message first; the window's own handling (hooks, default handling,
    // closing) still runs, and the game's answer wins when it gave one.
    plat::LResult routed = 0;
    if (route_)
        routed = route_(this, currentMessage, currentWParam, currentLParam, routeUser_);
    const plat::LResult own = TWindow::Dispatch();
    return routed != 0 ? routed : own;
}
