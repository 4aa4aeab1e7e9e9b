// SDL's events become window messages, for both backends: scripted input reaches headless
// windows as SDL events too, only without a window to name.
#include <algorithm>
#include <array>
#include <cmath>

#include "platform/quit_signal.h"
#include "platform/window_events_internal.h"
#include "platform/window_internal.h"

namespace plat::detail {

void AddSdlEventObserver(SdlEventObserver* observer) {
    auto& o = Table().observers;
    if (observer && std::find(o.begin(), o.end(), observer) == o.end())
        o.push_back(observer);
}

void RemoveSdlEventObserver(SdlEventObserver* observer) { std::erase(Table().observers, observer); }

void NoteMousePlace(WindowId id, Point client) {
    auto& t = Table();
    t.lastClientMouse = client;
    t.lastMouseWindow = id;
    t.lastScreenMouse = client;
    t.lastScreenMouseKnown = ClientToScreen(id, t.lastScreenMouse);
}

void NoteKeptMousePlace(WindowId id, Point client) {
    auto& t = Table();
    t.lastClientMouse = client;
    t.lastMouseWindow = id;
    t.lastScreenMouseKnown = false;
}

bool FollowStillPointer(WindowId id) {
    auto& t = Table();
    WindowState* w = Find(id);
    if (!w || t.lastMouseWindow != id || !t.lastScreenMouseKnown)
        return false;
    const Rect c = w->native->ClientArea();
    Point p = t.lastScreenMouse;
    if (p.x < c.left || p.x >= c.right || p.y < c.top || p.y >= c.bottom)
        return false;
    p.x -= c.left;
    p.y -= c.top;
    w->native->WindowToPicture(p);
    t.lastClientMouse = p;
    w->pointerInside = true;
    return true;
}

namespace {

void OnWindowEvent(const SDL_WindowEvent& e) {
    WindowId id = WindowOfSdl(e.windowID);
    if (id == WindowId::None && e.windowID == 0)
        id = Backend().WindowlessEventTarget();
    WindowState* w = Find(id);
    if (!w)
        return;
    switch (e.event) {
        case SDL_WINDOWEVENT_SHOWN: w->visible = true; break;
        case SDL_WINDOWEVENT_HIDDEN: w->visible = false; break;
        case SDL_WINDOWEVENT_EXPOSED: w->needsPaint = true; break;
        case SDL_WINDOWEVENT_MOVED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            FollowStillPointer(id);
            ReportGeometry(id);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            w->minimized = true;
            w->maximized = false;
            ReportGeometry(id);
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            w->minimized = false;
            w->maximized = true;
            ReportGeometry(id);
            break;
        case SDL_WINDOWEVENT_RESTORED:
            w->minimized = false;
            w->maximized = false;
            w->needsPaint = true;
            ReportGeometry(id);
            break;
        // A leave comes after a move to the edge nearest to where the pointer went.
        case SDL_WINDOWEVENT_ENTER: w->pointerInside = true; break;
        case SDL_WINDOWEVENT_LEAVE: w->pointerInside = false; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: Activate(id); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: Deactivate(id); break;
        case SDL_WINDOWEVENT_CLOSE: PushMessage(MakeMessage(id, msg::Close, 0, 0)); break;
        default: break;
    }
}

WindowId TargetOf(uint32_t sdlWindowId) {
    WindowId id = sdlWindowId ? WindowOfSdl(sdlWindowId) : WindowId::None;
    return id != WindowId::None ? id : Table().foreground.load();
}

// Before a mouse message the window is asked to set its cursor (client area hit).
constexpr int kHitClient = 1;

void PushSetCursor(WindowId id, uint32_t mouseMessage) {
    PushMessage(MakeMessage(id, msg::SetCursor, static_cast<WParam>(static_cast<uint32_t>(id)),
                            MakeLParam(kHitClient, static_cast<int>(mouseMessage))));
}

WParam MouseKeyState() {
    auto& t = Table();
    SDL_Keymod mod = SDL_GetModState();
    WParam keys = 0;
    if (t.mouseButtons & SDL_BUTTON_LMASK)
        keys |= mouse_keys::LButton;
    if (t.mouseButtons & SDL_BUTTON_RMASK)
        keys |= mouse_keys::RButton;
    if (t.mouseButtons & SDL_BUTTON_MMASK)
        keys |= mouse_keys::MButton;
    if (t.mouseButtons & SDL_BUTTON_X1MASK)
        keys |= mouse_keys::XButton1;
    if (t.mouseButtons & SDL_BUTTON_X2MASK)
        keys |= mouse_keys::XButton2;
    if (mod & KMOD_SHIFT)
        keys |= mouse_keys::Shift;
    if (mod & KMOD_CTRL)
        keys |= mouse_keys::Control;
    return keys;
}

void OnMouseButton(const SDL_MouseButtonEvent& e) {
    WindowId id = TargetOf(e.windowID);
    WindowState* w = Find(id);
    if (!w)
        return;
    auto& t = Table();
    bool down = e.type == SDL_MOUSEBUTTONDOWN;
    uint32_t mask = SDL_BUTTON(e.button);
    if (down)
        t.mouseButtons |= mask;
    else
        t.mouseButtons &= ~mask;
    NoteMousePlace(id, {e.x, e.y});
    bool doubleClick = down && (w->classStyle & kClassDoubleClicks) && e.clicks >= 2 && e.clicks % 2 == 0;
    uint32_t message = 0;
    switch (e.button) {
        case SDL_BUTTON_LEFT:
            message = down ? (doubleClick ? msg::LButtonDblClk : msg::LButtonDown) : msg::LButtonUp;
            break;
        case SDL_BUTTON_RIGHT:
            message = down ? (doubleClick ? msg::RButtonDblClk : msg::RButtonDown) : msg::RButtonUp;
            break;
        case SDL_BUTTON_MIDDLE:
            message = down ? (doubleClick ? msg::MButtonDblClk : msg::MButtonDown) : msg::MButtonUp;
            break;
        default: return;
    }
    PushSetCursor(id, message);
    PushMessage(MakeMessage(id, message, MouseKeyState(), MakeLParam(e.x, e.y)));
}

void OnMouseMotion(const SDL_MouseMotionEvent& e) {
    WindowId id = TargetOf(e.windowID);
    WindowState* w = Find(id);
    if (!w)
        return;
    w->pointerInside = true;
    NoteMousePlace(id, {e.x, e.y});
    PushSetCursor(id, msg::MouseMove);
    PushMessage(MakeMessage(id, msg::MouseMove, MouseKeyState(), MakeLParam(e.x, e.y)));
}

void OnMouseWheel(const SDL_MouseWheelEvent& e) {
    WindowId id = TargetOf(e.windowID);
    WindowState* w = Find(id);
    if (!w)
        return;
    // A smooth wheel or touchpad moves in fractions of a notch: the window gets them in units of
    // 1/120 notch, and what is left below one unit waits for the next step.
    double notches = e.y;
#if SDL_VERSION_ATLEAST(2, 0, 18)
    if (e.preciseY != 0.0f)
        notches = e.preciseY;
#endif
    if (e.direction == SDL_MOUSEWHEEL_FLIPPED)
        notches = -notches;
    w->wheelFraction += notches * kWheelDelta;
    const double units = std::round(w->wheelFraction);
    w->wheelFraction -= units;
    if (units == 0.0)
        return;
    // The delta travels in 16 bits.
    const int delta = static_cast<int>(std::clamp(units, -32767.0, 32767.0));
    Point p = Table().lastClientMouse;
    ClientToScreen(id, p);  // wheel messages carry screen coordinates
    WParam wParam = MouseKeyState() | (static_cast<WParam>(static_cast<uint16_t>(delta)) << 16);
    PushMessage(MakeMessage(id, msg::MouseWheel, wParam, MakeLParam(p.x, p.y)));
}

// SDL turns SIGINT and SIGTERM (and the desktop's quit request) into SDL_QUIT: every window is
// asked to close, so the program ends the way its close button would end it. SDL also sends it
// right after the close button of its last window, whose close is already queued then.
void OnQuitRequest() {
    std::vector<WindowId> open;
    for (auto& [key, w] : Table().windows) {
        if (!w->destroying)
            open.push_back(w->id);
    }
    if (open.empty()) {
        PostQuitMessage(0);
        return;
    }
    auto& q = Queue();
    std::lock_guard lock(q.mutex);
    for (WindowId id : open) {
        bool queued = std::any_of(q.messages.begin(), q.messages.end(), [id](const Message& m) {
            return m.window == id && m.message == msg::Close;
        });
        if (!queued)
            q.messages.push_back(MakeMessage(id, msg::Close, 0, 0));
    }
}

bool IsAltKey(SDL_Scancode sc) { return sc == SDL_SCANCODE_LALT || sc == SDL_SCANCODE_RALT; }

void OnKey(const SDL_KeyboardEvent& e) {
    WindowId id = TargetOf(e.windowID);
    if (!Find(id))
        return;
    // A stroke keeps the Alt and Ctrl it went down with to its end: a quick Alt+Enter often
    // lets Alt go a moment before Enter and is still Alt+Enter, and an Enter that went down
    // alone was the game's, so Alt pressed while it is held makes no Alt+Enter of its release.
    static std::array<uint16_t, SDL_NUM_SCANCODES> strokeModifiers{};
    constexpr uint16_t kStrokeKeys = KMOD_ALT | KMOD_CTRL;
    const SDL_Scancode sc = e.keysym.scancode;
    const bool down = e.state == SDL_PRESSED;
    uint16_t modifiers = e.keysym.mod;
    if (sc >= 0 && sc < SDL_NUM_SCANCODES && !IsAltKey(sc)) {
        uint16_t& stroke = strokeModifiers[static_cast<size_t>(sc)];
        if (down && !e.repeat)
            stroke = modifiers & kStrokeKeys;
        else
            modifiers = static_cast<uint16_t>((modifiers & ~kStrokeKeys) | stroke);
        if (!down)
            stroke = 0;
    }
    KeyMessage km = TranslateKey(sc, modifiers, down, e.repeat != 0);
    if (km.message == 0)
        return;
    PushMessage(MakeMessage(id, km.message, km.wParam, km.lParam));
}

}  // namespace

void AnswerSignals() {
    // Headless too: the signal stands in for the close request SDL would have sent.
    if (TakeQuitSignal())
        OnQuitRequest();
    if (TakeRaiseRequest()) {
        for (auto& [key, w] : Table().windows) {
            if (w->shown && !w->destroying)
                w->native->Raise();
        }
    }
}

void PumpSdlEvents() {
    auto& t = Table();
    if (t.pumping || SDL_WasInit(SDL_INIT_EVENTS) == 0)
        return;
    t.pumping = true;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        auto observers = t.observers;
        for (auto* o : observers) {
            if (std::find(t.observers.begin(), t.observers.end(), o) != t.observers.end())
                o->OnSdlEvent(e);
        }
        switch (e.type) {
            case SDL_WINDOWEVENT: OnWindowEvent(e.window); break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: OnKey(e.key); break;
            case SDL_MOUSEMOTION: OnMouseMotion(e.motion); break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: OnMouseButton(e.button); break;
            case SDL_MOUSEWHEEL: OnMouseWheel(e.wheel); break;
            case SDL_QUIT: OnQuitRequest(); break;
            default: break;
        }
    }
    t.pumping = false;
}

}  // namespace plat::detail
