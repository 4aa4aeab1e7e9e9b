// TMainWindow: the game's main window, of the class "TOVRAN KSB CLASS". It hands every message
// to the game core's routing function while routing is on, answers the full-screen question
// for the game core, and lets the game core step aside from the display around message boxes.
#pragma once
#include <cstdint>

#include "core/window.h"

class TGameCoreBase;

inline constexpr char16_t kGameWindowClass[] = u"TOVRAN KSB CLASS";

// (window, message, wParam, lParam, the game core); the result is the message's answer.
using TWindowRoute = plat::LResult (*)(TWindow* window, uint32_t message, plat::WParam wParam,
                                       plat::LParam lParam, void* user);

class TMainWindow : public TWindow {
public:
    explicit TMainWindow(TGameCoreBase* game);

    // Routing on (a null route turns it off).
    void SetRoute(TWindowRoute route, void* user);
    bool IsRouted() const { return route_ != nullptr; }
    TGameCoreBase* Game() const { return game_; }

    // The game core's answer; false without one.
    bool IsFullScreen() const;
    // The cursor the class shows at a point: none while the game draws its own, unless the
    // point lies left of the client area.
    uintptr_t GetClassCursor(bool leftOfClient) const;

    // The game core releases the display first and restores it afterwards, so the box shows
    // in full screen too.
    int MessageBoxOwned(const char16_t* text, const char16_t* caption, uint32_t type) override;
    plat::LResult Dispatch() override;

private:
    TGameCoreBase* game_;
    TWindowRoute route_ = nullptr;
    void* routeUser_ = nullptr;
};
