#include "platform/input_events.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/keyboard.h"
#include "platform/sdl_window_internal.h"
#include "platform/window.h"
#include "platform/window_events_internal.h"

namespace plat {

namespace {

// What one key or button shows to the frame that reads it. A read sees it down when it is held
// or was pressed since the read before, so a tap between two reads counts. A press that comes
// after a release the reads never saw (the game was busy, say switching the screen mode, while
// the key went up and down again) would read as one long hold and be lost: that read shows the
// release, and the press is kept for the next one.
struct PressReads {
    bool shownDown = false;
    bool releasedSinceRead = false;
    bool pressKept = false;

    void Release() { releasedSinceRead = true; }
    // held: down now; pressed: went down since the last read.
    bool Read(bool held, bool pressed) {
        pressed = pressed || pressKept;
        pressKept = false;
        if (shownDown && releasedSinceRead) {
            pressKept = pressed;
            shownDown = false;
        } else {
            shownDown = held || pressed;
        }
        releasedSinceRead = false;
        return shownDown;
    }
};

struct InputTrack {
    std::mutex lock;
    uint8_t keys[kKeyCodeCount] = {};
    uint8_t keysPressed[kKeyCodeCount] = {};  // pressed since the last CopyKeyTable
    PressReads keyReads[kKeyCodeCount];
    PressReads mouseReads[3];
    // Went down with Alt held: a chord for the window (Alt+Enter), not a key for the game,
    // until it is let go, whenever Alt is.
    bool altChord[kKeyCodeCount] = {};
    uint32_t mouse = 0;
    uint32_t mousePressed = 0;  // pressed since the last MouseButtonsDown
    bool focus = false;
    bool focusKnown = false;  // until the first focus event, ask SDL
    uint32_t epoch = 0;
};

InputTrack& Track() {
    static InputTrack track;
    return track;
}

void LoseFocus(InputTrack& t) {
    if (t.focus)
        ++t.epoch;
    t.focus = false;
    t.focusKnown = true;
    // Keys and buttons let go while another window has the focus never reach us.
    std::memset(t.keys, 0, sizeof t.keys);
    std::memset(t.keysPressed, 0, sizeof t.keysPressed);
    std::memset(t.altChord, 0, sizeof t.altChord);
    t.mouse = 0;
    t.mousePressed = 0;
    for (PressReads& r : t.keyReads)
        r = PressReads{};
    for (PressReads& r : t.mouseReads)
        r = PressReads{};
}

constexpr uint32_t kMouseButtonBits[3] = {kMouseLeft, kMouseRight, kMouseMiddle};

bool IsAltScancode(SDL_Scancode sc) { return sc == SDL_SCANCODE_LALT || sc == SDL_SCANCODE_RALT; }

uint32_t MouseBit(uint8_t sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT: return kMouseLeft;
        case SDL_BUTTON_RIGHT: return kMouseRight;
        case SDL_BUTTON_MIDDLE: return kMouseMiddle;
        default: return 0;
    }
}

int SDLCALL OnSdlEvent(void*, SDL_Event* e) {
    InputTrack& t = Track();
    std::lock_guard<std::mutex> guard(t.lock);
    switch (e->type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const SDL_Keysym& key = e->key.keysym;
            const uint8_t code = KeyCodeForScancode(key.scancode);
            if (code == 0)
                break;
            if (e->type == SDL_KEYUP) {
                t.keys[code] = 0;
                t.altChord[code] = false;
                t.keyReads[code].Release();
                break;
            }
            if (!e->key.repeat)
                t.altChord[code] = (key.mod & KMOD_ALT) != 0 && !IsAltScancode(key.scancode);
            if (!t.altChord[code]) {
                t.keys[code] = kKeyDown;
                t.keysPressed[code] = kKeyDown;
            }
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
            t.mouse |= MouseBit(e->button.button);
            t.mousePressed |= MouseBit(e->button.button);
            break;
        case SDL_MOUSEBUTTONUP: {
            const uint32_t bit = MouseBit(e->button.button);
            t.mouse &= ~bit;
            for (int i = 0; i < 3; ++i)
                if (bit == kMouseButtonBits[i])
                    t.mouseReads[i].Release();
            break;
        }
        case SDL_WINDOWEVENT:
            if (e->window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                t.focus = true;
                t.focusKnown = true;
            } else if (e->window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                LoseFocus(t);
            }
            break;
        default: break;
    }
    return 1;
}

// The SDL id of our window; 0 (the active window, or none) when headless or not given.
uint32_t TargetWindow(WindowId window) {
    SDL_Window* sdl = window != WindowId::None ? detail::SdlWindowOf(window) : nullptr;
    return sdl ? SDL_GetWindowID(sdl) : 0;
}

bool Push(SDL_Event& e) {
    // Tests may inject before anything opened SDL's event queue; keep it open from then on.
    static bool started = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
    if (!started)
        return false;
    WatchInputEvents();
    return SDL_PushEvent(&e) == 1;
}

}  // namespace

void WatchInputEvents() {
    // SDL forgets its watches when the event loop stops, so remove and add again.
    SDL_DelEventWatch(OnSdlEvent, nullptr);
    SDL_AddEventWatch(OnSdlEvent, nullptr);
}

bool HasInputFocus() {
    InputTrack& t = Track();
    std::lock_guard<std::mutex> guard(t.lock);
    if (t.focusKnown)
        return t.focus;
    // No focus event seen yet: a headless window is made active by showing it, without one.
    if (GetForegroundWindow() != WindowId::None)
        return true;
    return SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetKeyboardFocus() != nullptr;
}

uint32_t InputFocusEpoch() {
    InputTrack& t = Track();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.epoch;
}

void CopyKeyTable(uint8_t* keys) {
    InputTrack& t = Track();
    std::lock_guard<std::mutex> guard(t.lock);
    for (int i = 0; i < kKeyCodeCount; ++i)
        keys[i] = t.keyReads[i].Read(t.keys[i] != 0, t.keysPressed[i] != 0) ? kKeyDown : 0;
    std::memset(t.keysPressed, 0, sizeof t.keysPressed);
}

uint32_t MouseButtonsDown() {
    InputTrack& t = Track();
    std::lock_guard<std::mutex> guard(t.lock);
    uint32_t buttons = 0;
    for (int i = 0; i < 3; ++i) {
        const uint32_t bit = kMouseButtonBits[i];
        if (t.mouseReads[i].Read((t.mouse & bit) != 0, (t.mousePressed & bit) != 0))
            buttons |= bit;
    }
    t.mousePressed = 0;
    return buttons;
}

namespace {

uint16_t ModifierOf(SDL_Scancode code) {
    switch (code) {
        case SDL_SCANCODE_LSHIFT: return KMOD_LSHIFT;
        case SDL_SCANCODE_RSHIFT: return KMOD_RSHIFT;
        case SDL_SCANCODE_LCTRL: return KMOD_LCTRL;
        case SDL_SCANCODE_RCTRL: return KMOD_RCTRL;
        case SDL_SCANCODE_LALT: return KMOD_LALT;
        case SDL_SCANCODE_RALT: return KMOD_RALT;
        case SDL_SCANCODE_LGUI: return KMOD_LGUI;
        case SDL_SCANCODE_RGUI: return KMOD_RGUI;
        default: return 0;
    }
}

}  // namespace

bool InjectKey(int sdlScancode, bool down, WindowId window) {
    // The modifiers held by earlier injections go with the key, as SDL's own events carry them
    // (Alt+Enter is read from them).
    static std::atomic<uint16_t> modifiers{0};
    if (const uint16_t bit = ModifierOf(static_cast<SDL_Scancode>(sdlScancode)); bit != 0) {
        if (down)
            modifiers |= bit;
        else
            modifiers &= uint16_t(~bit);
    }
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = TargetWindow(window);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(sdlScancode);
    e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
    e.key.keysym.mod = modifiers.load();
    return Push(e);
}

bool InjectFocus(bool gained, WindowId window) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = TargetWindow(window);
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    return Push(e);
}

bool InjectPointerCrossing(bool entered, WindowId window) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = TargetWindow(window);
    e.window.event = entered ? SDL_WINDOWEVENT_ENTER : SDL_WINDOWEVENT_LEAVE;
    return Push(e);
}

bool InjectMouseButton(int button, bool down, int x, int y, WindowId window) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = TargetWindow(window);
    e.button.button = static_cast<uint8_t>(button);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    return Push(e);
}

bool InjectMouseMotion(int x, int y, WindowId window) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = TargetWindow(window);
    e.motion.x = x;
    e.motion.y = y;
    return Push(e);
}

bool InjectMouseWheel(float notches, WindowId window) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = TargetWindow(window);
    e.wheel.y = static_cast<int>(notches);
    e.wheel.preciseY = notches;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    return Push(e);
}

int ScancodeFromName(const std::string& name) {
    // Input lines split at spaces: "Left_Ctrl" is SDL's "Left Ctrl".
    std::string spaced = name;
    std::replace(spaced.begin(), spaced.end(), '_', ' ');
    const SDL_Scancode code = SDL_GetScancodeFromName(spaced.c_str());
    return code == SDL_SCANCODE_UNKNOWN ? 0 : static_cast<int>(code);
}

uint32_t VirtualKeyFromName(const std::string& name) {
    const int code = ScancodeFromName(name);
    return code == 0 ? 0 : detail::VirtualKeyOf(static_cast<SDL_Scancode>(code));
}

}  // namespace plat
