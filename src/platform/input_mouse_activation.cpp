#include <SDL.h>

#include "platform/input_events.h"
#include "platform/messages.h"
#include "platform/sdl_window_internal.h"
#include "platform/window.h"

namespace plat {

namespace {

// A click this soon after the window got the focus, with no key in between, is the click that
// gave it the focus: window managers hand out the focus first and pass the click on afterwards.
constexpr uint32_t kActivationClickMs = 250;

class MouseActivation : public detail::SdlEventObserver {
public:
    void OnSdlEvent(const SDL_Event& e) override {
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            // Seen before the pump turns it into activation, so the foreground is still the old one.
            gainedWindow_ = detail::WindowOfSdl(e.window.windowID);
            gainedAt_ = e.window.timestamp;
            armed_ = gainedWindow_ != GetForegroundWindow();
            return;
        }
        if (e.type == SDL_KEYDOWN)
            armed_ = false;  // the user is already at work in the window
        if (e.type != SDL_MOUSEBUTTONDOWN)
            return;
        uint32_t message = ButtonMessage(e.button.button);
        if (message == 0)
            return;
        WindowId id = e.button.windowID ? detail::WindowOfSdl(e.button.windowID) : WindowId::None;
        if (id == WindowId::None)
            id = GetForegroundWindow();
        bool justGained =
            armed_ && id == gainedWindow_ && e.button.timestamp - gainedAt_ <= kActivationClickMs;
        bool behind = GetForegroundWindow() != id;
        armed_ = false;
        if (id != WindowId::None && (justGained || behind))
            SendMessage(id, msg::MouseActivate, static_cast<WParam>(id),
                        MakeLParam(kHitClient, static_cast<int>(message)));
    }

private:
    static uint32_t ButtonMessage(uint8_t button) {
        switch (button) {
            case SDL_BUTTON_LEFT: return msg::LButtonDown;
            case SDL_BUTTON_RIGHT: return msg::RButtonDown;
            case SDL_BUTTON_MIDDLE: return msg::MButtonDown;
            default: return 0;
        }
    }

    WindowId gainedWindow_ = WindowId::None;
    uint32_t gainedAt_ = 0;
    bool armed_ = false;
};

}  // namespace

void WatchMouseActivation() {
    static MouseActivation observer;
    detail::AddSdlEventObserver(&observer);  // adds once
}

}  // namespace plat
