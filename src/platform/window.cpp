#include "platform/window.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/quit_signal.h"
#include "platform/sdl_window_internal.h"
#include "platform/utf8.h"
#include "platform/window_events_internal.h"

namespace plat {

namespace {

// A headless window pretends to have a frame so that outer and client sizes differ as they do on
// a real desktop; placement code that mixes them up shows up in tests.
constexpr int32_t kHeadlessFrameLeft = 4;
constexpr int32_t kHeadlessFrameTop = 30;
constexpr int32_t kHeadlessFrameRight = 4;
constexpr int32_t kHeadlessFrameBottom = 4;
// The headless desktop: a 1920x1080 display with a 40-pixel task bar at the bottom.
constexpr int32_t kHeadlessWorkAreaWidth = 1920;
constexpr int32_t kHeadlessWorkAreaHeight = 1040;
constexpr int32_t kHeadlessTaskBar = 40;
constexpr int32_t kDefaultPosition = 64;
constexpr int32_t kDefaultClientWidth = 640;
constexpr int32_t kDefaultClientHeight = 480;
constexpr LResult kCreateRefused = -1;

struct WindowClass {
    WindowProc proc = nullptr;
    uint32_t style = 0;
};

struct Frame {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct WindowState {
    WindowId id = WindowId::None;
    WindowProc proc = nullptr;
    uint32_t classStyle = 0;
    std::u16string title;
    uint32_t style = 0;
    void* userData = nullptr;
    SDL_Window* sdl = nullptr;
    // Headless geometry (an SDL window answers from SDL).
    int32_t clientX = 0, clientY = 0, clientW = 0, clientH = 0;
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    bool needsPaint = false;
    bool destroying = false;
    bool textInput = true;  // a window starts with its input context attached
    bool cursorShown = true;
    double wheelFraction = 0;  // wheel travel below 1/120 notch not yet sent
    // What the procedure was last told, so repeated SDL events do not repeat messages.
    bool reported = false;
    int32_t reportedX = 0, reportedY = 0, reportedW = 0, reportedH = 0;
    WParam reportedType = size_type::Restored;
};

struct Timer {
    WindowId window;
    uintptr_t id;
    uint32_t interval;
    uint32_t due;
};

struct WindowTable {
    std::map<std::u16string, WindowClass> classes;
    std::map<uint32_t, std::unique_ptr<WindowState>> windows;
    uint32_t nextId = 1;
    std::vector<Timer> timers;
    // Written on the main thread; the input manager's sampling thread reads it.
    std::atomic<WindowId> foreground{WindowId::None};
    WindowId lastActive = WindowId::None;  // headless: where a window-less focus event goes
    std::vector<detail::SdlEventObserver*> observers;
    Point lastClientMouse;
    WindowId lastMouseWindow = WindowId::None;
    WindowId capture = WindowId::None;
    uint32_t mouseButtons = 0;
    bool pumping = false;
};

WindowTable& Table() {
    static WindowTable table;
    return table;
}

// Posting may come from any thread; everything else runs on the main thread.
struct PostedQueue {
    std::mutex mutex;
    std::deque<Message> messages;
    bool quitPending = false;
    int quitCode = 0;
};

PostedQueue& Queue() {
    static PostedQueue queue;
    return queue;
}

WindowState* Find(WindowId id) {
    auto& windows = Table().windows;
    auto it = windows.find(static_cast<uint32_t>(id));
    return it == windows.end() ? nullptr : it->second.get();
}

Frame FrameOf(const WindowState& w) {
    Frame f;
    if (w.sdl) {
        int top = 0, left = 0, bottom = 0, right = 0;
        if (SDL_GetWindowBordersSize(w.sdl, &top, &left, &bottom, &right) == 0)
            f = {left, top, right, bottom};
    } else {
        bool framed = (w.style & style::Caption) != 0 || (w.style & style::Popup) == 0;
        if (framed)
            f = {kHeadlessFrameLeft, kHeadlessFrameTop, kHeadlessFrameRight, kHeadlessFrameBottom};
    }
    return f;
}

void ClientGeometry(const WindowState& w, int32_t& x, int32_t& y, int32_t& cw, int32_t& ch) {
    if (w.sdl) {
        int ix = 0, iy = 0, iw = 0, ih = 0;
        SDL_GetWindowPosition(w.sdl, &ix, &iy);
        SDL_GetWindowSize(w.sdl, &iw, &ih);
        x = ix, y = iy, cw = iw, ch = ih;
    } else {
        x = w.clientX, y = w.clientY, cw = w.clientW, ch = w.clientH;
    }
}

Point CurrentCursor() {
    Point p;
    GetCursorPos(p);
    return p;
}

void PushMessage(const Message& m) {
    auto& q = Queue();
    std::lock_guard lock(q.mutex);
    q.messages.push_back(m);
}

Message MakeMessage(WindowId window, uint32_t message, WParam wParam, LParam lParam) {
    Message m;
    m.window = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = TimeMs();
    m.pt = CurrentCursor();
    return m;
}

// Tells the procedure about a new size and position, as a size message then a move message,
// each only when it changed (or always on the first report).
void ReportGeometry(WindowId id, bool force) {
    WindowState* w = Find(id);
    if (!w)
        return;
    int32_t x, y, cw, ch;
    ClientGeometry(*w, x, y, cw, ch);
    WParam type =
        w->minimized ? size_type::Minimized : (w->maximized ? size_type::Maximized : size_type::Restored);
    if (type == size_type::Minimized)
        cw = ch = 0;
    bool first = force || !w->reported;
    bool sizeChanged = first || cw != w->reportedW || ch != w->reportedH || type != w->reportedType;
    bool moved = first || (type != size_type::Minimized && (x != w->reportedX || y != w->reportedY));
    w->reported = true;
    w->reportedW = cw, w->reportedH = ch, w->reportedType = type;
    if (type != size_type::Minimized)
        w->reportedX = x, w->reportedY = y;
    if (sizeChanged)
        SendMessage(id, msg::Size, type, MakeLParam(cw, ch));
    if (moved && Find(id))
        SendMessage(id, msg::Move, 0, MakeLParam(x, y));
}

void Activate(WindowId id) {
    auto& t = Table();
    if (t.foreground == id)
        return;
    WindowId previous = t.foreground;
    t.foreground = id;
    t.lastActive = id;
    if (previous != WindowId::None && Find(previous)) {
        SendMessage(previous, msg::Activate, activate_state::Inactive,
                    static_cast<LParam>(static_cast<uint32_t>(id)));
    } else {
        SendMessage(id, msg::ActivateApp, 1, 0);
    }
    SendMessage(id, msg::Activate, activate_state::Active,
                static_cast<LParam>(static_cast<uint32_t>(previous)));
}

void Deactivate(WindowId id) {
    auto& t = Table();
    if (t.foreground != id)
        return;
    t.foreground = WindowId::None;
    SendMessage(id, msg::Activate, activate_state::Inactive, 0);
    SendMessage(id, msg::ActivateApp, 0, 0);
}

uint32_t SdlFlagsFor(uint32_t windowStyle) {
    uint32_t flags = SDL_WINDOW_HIDDEN;
    if (windowStyle & style::ThickFrame)
        flags |= SDL_WINDOW_RESIZABLE;
    if ((windowStyle & style::Popup) && (windowStyle & style::Caption) != style::Caption)
        flags |= SDL_WINDOW_BORDERLESS;
    return flags;
}

bool g_sdlVideoUp = false;

}  // namespace

// --- Classes ------------------------------------------------------------------------------------

bool RegisterWindowClass(const std::u16string& className, WindowProc proc, uint32_t classStyle) {
    if (!proc || className.empty())
        return false;
    return Table().classes.emplace(className, WindowClass{proc, classStyle}).second;
}

bool IsWindowClassRegistered(const std::u16string& className) {
    return Table().classes.count(className) != 0;
}

// --- Windows ------------------------------------------------------------------------------------

WindowId CreateWindow(const CreateWindowParams& params) {
    auto& t = Table();
    auto cls = t.classes.find(params.className);
    if (cls == t.classes.end())
        return WindowId::None;
    auto w = std::make_unique<WindowState>();
    w->proc = cls->second.proc;
    w->classStyle = cls->second.style;
    w->title = params.title;
    w->style = params.style;

    // SDL sizes a window by its client area and knows its frame only once shown: the outer size
    // asked for becomes the client size there.
    Frame frame = IsHeadless() ? FrameOf(*w) : Frame{};
    int32_t outerW = params.width, outerH = params.height;
    int32_t clientW = kDefaultClientWidth, clientH = kDefaultClientHeight;
    if (outerW != kUseDefault) {
        clientW = std::max(0, outerW - frame.left - frame.right);
        clientH =
            outerH == kUseDefault ? kDefaultClientHeight : std::max(0, outerH - frame.top - frame.bottom);
    }
    bool defaultPos = params.x == kUseDefault;
    int32_t x = defaultPos ? kDefaultPosition : params.x;
    int32_t y = defaultPos || params.y == kUseDefault ? kDefaultPosition : params.y;

    if (!IsHeadless()) {
        if (!detail::EnsureSdlVideo())
            return WindowId::None;
        int sx = defaultPos ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : x + frame.left;
        int sy = defaultPos ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : y + frame.top;
        w->sdl = SDL_CreateWindow(ToUtf8(params.title).c_str(), sx, sy, std::max(1, clientW),
                                  std::max(1, clientH), SdlFlagsFor(params.style));
        if (!w->sdl) {
            std::fprintf(stderr, "ksb: cannot create a window: %s\n", SDL_GetError());
            return WindowId::None;
        }
    } else {
        w->clientX = x + frame.left;
        w->clientY = y + frame.top;
        w->clientW = clientW;
        w->clientH = clientH;
    }
    WindowId id = static_cast<WindowId>(t.nextId++);
    w->id = id;
    t.windows.emplace(static_cast<uint32_t>(id), std::move(w));

    CreateWindowParams copy = params;
    LResult r = SendMessage(id, msg::Create, 0, reinterpret_cast<LParam>(&copy));
    if (r == kCreateRefused) {
        DestroyWindow(id);
        return WindowId::None;
    }
    if (!Find(id))
        return WindowId::None;
    return id;
}

bool DestroyWindow(WindowId id) {
    WindowState* w = Find(id);
    if (!w)
        return false;
    if (w->destroying)
        return true;
    w->destroying = true;
    auto& t = Table();
    if (t.foreground == id)
        Deactivate(id);
    SendMessage(id, msg::Destroy, 0, 0);
    SendMessage(id, msg::NcDestroy, 0, 0);
    w = Find(id);
    if (!w)
        return true;
    auto observers = t.observers;
    for (auto* o : observers) {
        if (std::find(t.observers.begin(), t.observers.end(), o) != t.observers.end())
            o->OnWindowDestroying(id, w->sdl);
    }
    if (w->sdl)
        SDL_DestroyWindow(w->sdl);
    std::erase_if(t.timers, [id](const Timer& tm) { return tm.window == id; });
    {
        auto& q = Queue();
        std::lock_guard lock(q.mutex);
        std::erase_if(q.messages, [id](const Message& m) { return m.window == id; });
    }
    if (t.capture == id)
        ReleaseCapture();
    if (t.lastMouseWindow == id)
        t.lastMouseWindow = WindowId::None;
    if (t.lastActive == id)
        t.lastActive = WindowId::None;
    t.windows.erase(static_cast<uint32_t>(id));
    return true;
}

bool IsWindow(WindowId id) { return Find(id) != nullptr; }

void SetWindowUserData(WindowId id, void* data) {
    if (WindowState* w = Find(id))
        w->userData = data;
}

void* GetWindowUserData(WindowId id) {
    WindowState* w = Find(id);
    return w ? w->userData : nullptr;
}

bool ShowWindow(WindowId id, int command) {
    WindowState* w = Find(id);
    if (!w)
        return false;
    bool wasVisible = w->visible;
    if (command == show::Hide) {
        if (w->sdl)
            SDL_HideWindow(w->sdl);
        w->visible = false;
        if (wasVisible)
            SendMessage(id, msg::ShowWindow, 0, 0);
        if (Find(id))
            Deactivate(id);
        return wasVisible;
    }
    bool minimise = command == show::ShowMinimized || command == show::Minimize;
    bool maximise = command == show::ShowMaximized;
    if (w->sdl) {
        SDL_ShowWindow(w->sdl);
        if (minimise)
            SDL_MinimizeWindow(w->sdl);
        else if (maximise)
            SDL_MaximizeWindow(w->sdl);
        else if (w->minimized || w->maximized)
            SDL_RestoreWindow(w->sdl);
    }
    w->visible = true;
    w->minimized = minimise;
    w->maximized = maximise;
    w->needsPaint = true;
    if (!wasVisible)
        SendMessage(id, msg::ShowWindow, 1, 0);
    // Headless there is no window manager to hand out the focus: showing activates.
    if (IsHeadless() && !minimise && command != show::ShowNoActivate && Find(id))
        Activate(id);
    if (Find(id))
        ReportGeometry(id, false);
    return wasVisible;
}

bool IsWindowVisible(WindowId id) {
    WindowState* w = Find(id);
    return w && w->visible;
}

bool SetWindowTitle(WindowId id, const std::u16string& title) {
    WindowState* w = Find(id);
    if (!w)
        return false;
    w->title = title;
    if (w->sdl)
        SDL_SetWindowTitle(w->sdl, ToUtf8(title).c_str());
    return true;
}

std::u16string GetWindowTitle(WindowId id) {
    WindowState* w = Find(id);
    return w ? w->title : std::u16string();
}

bool GetWindowRect(WindowId id, Rect& out) {
    WindowState* w = Find(id);
    if (!w)
        return false;
    int32_t x, y, cw, ch;
    ClientGeometry(*w, x, y, cw, ch);
    Frame f = FrameOf(*w);
    out = {x - f.left, y - f.top, x + cw + f.right, y + ch + f.bottom};
    return true;
}

bool GetClientRect(WindowId id, Rect& out) {
    WindowState* w = Find(id);
    if (!w)
        return false;
    int32_t x, y, cw, ch;
    ClientGeometry(*w, x, y, cw, ch);
    out = {0, 0, cw, ch};
    return true;
}

bool MoveWindow(WindowId id, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint) {
    WindowState* w = Find(id);
    if (!w)
        return false;
    Frame f = FrameOf(*w);
    int32_t cw = std::max(0, width - f.left - f.right);
    int32_t ch = std::max(0, height - f.top - f.bottom);
    if (w->sdl) {
        SDL_SetWindowPosition(w->sdl, x + f.left, y + f.top);
        SDL_SetWindowSize(w->sdl, std::max(1, cw), std::max(1, ch));
    } else {
        w->clientX = x + f.left;
        w->clientY = y + f.top;
        w->clientW = cw;
        w->clientH = ch;
    }
    if (repaint)
        w->needsPaint = true;
    ReportGeometry(id, false);
    return true;
}

bool ScreenToClient(WindowId id, Point& p) {
    WindowState* w = Find(id);
    if (!w)
        return false;
    int32_t x, y, cw, ch;
    ClientGeometry(*w, x, y, cw, ch);
    p.x -= x;
    p.y -= y;
    // With a scaled picture the game's coordinates are the renderer's logical ones.
    if (SDL_Renderer* r = w->sdl ? SDL_GetRenderer(w->sdl) : nullptr) {
        int lw = 0, lh = 0;
        SDL_RenderGetLogicalSize(r, &lw, &lh);
        if (lw > 0 && lh > 0) {
            float lx = 0, ly = 0;
            SDL_RenderWindowToLogical(r, p.x, p.y, &lx, &ly);
            p.x = static_cast<int32_t>(lx);
            p.y = static_cast<int32_t>(ly);
        }
    }
    return true;
}

bool ClientToScreen(WindowId id, Point& p) {
    WindowState* w = Find(id);
    if (!w)
        return false;
    if (SDL_Renderer* r = w->sdl ? SDL_GetRenderer(w->sdl) : nullptr) {
        int lw = 0, lh = 0;
        SDL_RenderGetLogicalSize(r, &lw, &lh);
        if (lw > 0 && lh > 0) {
            int wx = 0, wy = 0;
            SDL_RenderLogicalToWindow(r, static_cast<float>(p.x), static_cast<float>(p.y), &wx, &wy);
            p.x = wx;
            p.y = wy;
        }
    }
    int32_t x, y, cw, ch;
    ClientGeometry(*w, x, y, cw, ch);
    p.x += x;
    p.y += y;
    return true;
}

void GetFullScreenClientSize(int32_t& width, int32_t& height) {
    if (!IsHeadless() && g_sdlVideoUp) {
        SDL_Rect r{};
        if (SDL_GetDisplayUsableBounds(0, &r) == 0 && r.w > 0 && r.h > 0) {
            int caption = 0;
            for (auto& [key, w] : Table().windows) {
                int top = 0;
                if (w->sdl && SDL_GetWindowBordersSize(w->sdl, &top, nullptr, nullptr, nullptr) == 0) {
                    caption = top;
                    break;
                }
            }
            width = r.w;
            height = r.h - caption;
            return;
        }
    }
    width = kHeadlessWorkAreaWidth;
    height = kHeadlessWorkAreaHeight - kHeadlessFrameTop;
}

namespace {

std::vector<Rect> DisplayBounds(bool usable) {
    std::vector<Rect> out;
    if (!IsHeadless() && g_sdlVideoUp) {
        const int count = SDL_GetNumVideoDisplays();
        for (int i = 0; i < count; ++i) {
            SDL_Rect r{};
            const int rc = usable ? SDL_GetDisplayUsableBounds(i, &r) : SDL_GetDisplayBounds(i, &r);
            if (rc == 0 && r.w > 0 && r.h > 0)
                out.push_back({r.x, r.y, r.x + r.w, r.y + r.h});
        }
    }
    if (out.empty())
        out.push_back({0, 0, kHeadlessWorkAreaWidth,
                       usable ? kHeadlessWorkAreaHeight : kHeadlessWorkAreaHeight + kHeadlessTaskBar});
    return out;
}

bool Contains(const Rect& r, int32_t px, int32_t py) {
    return px >= r.left && px < r.right && py >= r.top && py < r.bottom;
}

}  // namespace

Rect GetDisplayWorkArea(WindowId id) {
    const std::vector<Rect> areas = DisplayBounds(true);
    const std::vector<Rect> displays = DisplayBounds(false);
    Rect wr;
    if (GetWindowRect(id, wr)) {
        const int32_t cx = wr.left + wr.Width() / 2, cy = wr.top + wr.Height() / 2;
        for (size_t i = 0; i < displays.size() && i < areas.size(); ++i)
            if (Contains(displays[i], cx, cy))
                return areas[i];
    }
    return areas.front();
}

bool IsOnSomeDisplay(const Rect& rect) {
    for (const Rect& d : DisplayBounds(false))
        if (rect.left < d.right && rect.right > d.left && rect.top < d.bottom && rect.bottom > d.top)
            return true;
    return false;
}

namespace detail {

void ResyncMouseToRenderer(WindowId id, SDL_Renderer* renderer) {
    WindowState* w = Find(id);
    SDL_Window* focus = SDL_GetMouseFocus();
    if (!w || !w->sdl || !renderer || (focus && focus != w->sdl))
        return;
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);  // the window's pixels: SDL keeps them unscaled
    float lx = 0, ly = 0;
    SDL_RenderWindowToLogical(renderer, x, y, &lx, &ly);
    auto& t = Table();
    t.lastClientMouse = {static_cast<int32_t>(lx), static_cast<int32_t>(ly)};
    t.lastMouseWindow = id;
}

}  // namespace detail

WindowId GetForegroundWindow() { return Table().foreground.load(); }

bool GetCursorPos(Point& out) {
    auto& t = Table();
    Point p = t.lastClientMouse;
    if (t.lastMouseWindow != WindowId::None && ClientToScreen(t.lastMouseWindow, p)) {
        out = p;
        return true;
    }
    if (!IsHeadless() && g_sdlVideoUp) {
        int x = 0, y = 0;
        SDL_GetGlobalMouseState(&x, &y);
        out = {x, y};
        return true;
    }
    out = t.lastClientMouse;
    return true;
}

WindowId FindWindowByTitle(const std::u16string& title) {
    for (auto& [key, w] : Table().windows) {
        if (w->title == title && !w->destroying)
            return w->id;
    }
    return WindowId::None;
}

// --- Mouse capture ------------------------------------------------------------------------------

WindowId SetCapture(WindowId window) {
    auto& t = Table();
    WindowState* w = Find(window);
    if (!w)
        return WindowId::None;
    const WindowId previous = t.capture;
    t.capture = window;
    // SDL captures for the window that has the mouse; a driver that cannot capture refuses, and
    // the holder is recorded all the same.
    if (w->sdl)
        SDL_CaptureMouse(SDL_TRUE);
    return previous;
}

void ReleaseCapture() {
    auto& t = Table();
    if (t.capture == WindowId::None)
        return;
    const WindowState* w = Find(t.capture);
    t.capture = WindowId::None;
    if (w && w->sdl)
        SDL_CaptureMouse(SDL_FALSE);
}

WindowId GetCapture() { return Table().capture; }

// --- Messages -----------------------------------------------------------------------------------

bool PostMessage(WindowId window, uint32_t message, WParam wParam, LParam lParam) {
    Message m;
    m.window = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = TimeMs();
    PushMessage(m);
    return true;
}

LResult SendMessage(WindowId id, uint32_t message, WParam wParam, LParam lParam) {
    WindowState* w = Find(id);
    if (!w)
        return 0;
    WindowProc proc = w->proc;
    return proc(id, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
    auto& q = Queue();
    std::lock_guard lock(q.mutex);
    q.quitPending = true;
    q.quitCode = exitCode;
}

bool PeekMessage(Message& out, bool remove) {
    detail::AnswerSignals();
    detail::PumpSdlEvents();
    {
        auto& q = Queue();
        std::lock_guard lock(q.mutex);
        if (!q.messages.empty()) {
            out = q.messages.front();
            if (remove)
                q.messages.pop_front();
            return true;
        }
        if (q.quitPending) {
            out = Message{};
            out.message = msg::Quit;
            out.wParam = static_cast<WParam>(static_cast<uint32_t>(q.quitCode));
            out.time = TimeMs();
            if (remove)
                q.quitPending = false;
            return true;
        }
    }
    auto& t = Table();
    for (auto& [key, w] : t.windows) {
        if (w->needsPaint && w->visible && !w->destroying) {
            out = MakeMessage(w->id, msg::Paint, 0, 0);
            return true;
        }
    }
    uint32_t now = TimeMs();
    for (auto& tm : t.timers) {
        if (static_cast<int32_t>(now - tm.due) >= 0) {
            out = MakeMessage(tm.window, msg::Timer, tm.id, 0);
            if (remove)
                tm.due = now + tm.interval;
            return true;
        }
    }
    return false;
}

void TranslateMessage(const Message&) {}

LResult DispatchMessage(const Message& m) {
    if (m.window == WindowId::None)
        return 0;
    return SendMessage(m.window, m.message, m.wParam, m.lParam);
}

LResult DefaultWindowProc(WindowId id, uint32_t message, WParam wParam, LParam lParam) {
    switch (message) {
        case msg::Close: DestroyWindow(id); return 0;
        case msg::SysCommand:
            switch (wParam & 0xFFF0) {
                case sys_command::Close: SendMessage(id, msg::Close, 0, 0); break;
                case sys_command::Minimize: ShowWindow(id, show::Minimize); break;
                case sys_command::Maximize: ShowWindow(id, show::ShowMaximized); break;
                case sys_command::Restore: ShowWindow(id, show::Restore); break;
                default: break;
            }
            return 0;
        case msg::SysKeyDown:
            if (wParam == vk::F4 && (static_cast<uint32_t>(lParam) & key_flags::AltDown))
                SendMessage(id, msg::SysCommand, sys_command::Close, 0);
            return 0;
        case msg::Paint:
            if (WindowState* w = Find(id))
                w->needsPaint = false;
            return 0;
        case msg::EraseBackground: return 1;
        case msg::MouseActivate: return 1;
        default: return 0;
    }
}

// --- Paint and timers ---------------------------------------------------------------------------

namespace {
// Drawing goes through the display, never through these; they only mark paint in progress.
DeviceContextTag* const kPaintContext = reinterpret_cast<DeviceContextTag*>(uintptr_t{1});
}  // namespace

bool InvalidateWindow(WindowId id) {
    WindowState* w = Find(id);
    if (!w)
        return false;
    w->needsPaint = true;
    return true;
}

DeviceContext BeginPaint(WindowId id) {
    WindowState* w = Find(id);
    if (!w)
        return nullptr;
    w->needsPaint = false;
    return kPaintContext;
}

void EndPaint(WindowId, DeviceContext) {}

DeviceContext GetWindowDC(WindowId id) { return Find(id) ? kPaintContext : nullptr; }

void ReleaseWindowDC(WindowId, DeviceContext) {}

bool UpdateWindow(WindowId id) {
    WindowState* w = Find(id);
    if (!w)
        return false;
    if (w->needsPaint && w->visible)
        SendMessage(id, msg::Paint, 0, 0);
    return true;
}

int RealizePalette(DeviceContext) { return 0; }

bool SetTimer(WindowId window, uintptr_t id, uint32_t milliseconds) {
    if (!Find(window))
        return false;
    auto& timers = Table().timers;
    uint32_t due = TimeMs() + milliseconds;
    for (auto& tm : timers) {
        if (tm.window == window && tm.id == id) {
            tm.interval = milliseconds;
            tm.due = due;
            return true;
        }
    }
    timers.push_back({window, id, milliseconds, due});
    return true;
}

bool KillTimer(WindowId window, uintptr_t id) {
    auto& timers = Table().timers;
    auto n = std::erase_if(timers, [&](const Timer& tm) { return tm.window == window && tm.id == id; });
    return n != 0;
}

bool ShowSystemCursor(WindowId window, bool show) {
    WindowState* w = Find(window);
    if (!w)
        return false;
    w->cursorShown = show;
    // The system hides its cursor only while it is over one of our windows.
    if (w->sdl)
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    return true;
}

bool IsSystemCursorShown(WindowId window) {
    WindowState* w = Find(window);
    return !w || w->cursorShown;
}

bool FillClientArea(WindowId window, uint8_t red, uint8_t green, uint8_t blue) {
    WindowState* w = Find(window);
    if (!w)
        return false;
    if (!w->sdl)
        return true;
    if (SDL_Renderer* r = SDL_GetRenderer(w->sdl)) {
        SDL_SetRenderDrawColor(r, red, green, blue, 255);
        SDL_RenderClear(r);
        SDL_RenderPresent(r);
        return true;
    }
    SDL_Surface* surface = SDL_GetWindowSurface(w->sdl);
    if (!surface)
        return false;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, red, green, blue));
    return SDL_UpdateWindowSurface(w->sdl) == 0;
}

// --- Text input ---------------------------------------------------------------------------------

namespace {
constexpr uintptr_t kTextInputContext = 1;
}  // namespace

uintptr_t DetachTextInput(WindowId window) {
    WindowState* w = Find(window);
    if (!w || !w->textInput)
        return 0;
    w->textInput = false;
    if (w->sdl)
        SDL_StopTextInput();
    return kTextInputContext;
}

void AttachTextInput(WindowId window, uintptr_t context) {
    WindowState* w = Find(window);
    if (!w || context == 0)
        return;
    w->textInput = true;
    if (w->sdl)
        SDL_StartTextInput();
}

// --- SDL side -----------------------------------------------------------------------------------

namespace detail {

void AddSdlEventObserver(SdlEventObserver* observer) {
    auto& o = Table().observers;
    if (observer && std::find(o.begin(), o.end(), observer) == o.end())
        o.push_back(observer);
}

void RemoveSdlEventObserver(SdlEventObserver* observer) { std::erase(Table().observers, observer); }

SDL_Window* SdlWindowOf(WindowId window) {
    WindowState* w = Find(window);
    return w ? w->sdl : nullptr;
}

WindowId WindowOfSdl(uint32_t sdlWindowId) {
    SDL_Window* sdl = SDL_GetWindowFromID(sdlWindowId);
    if (!sdl)
        return WindowId::None;
    for (auto& [key, w] : Table().windows) {
        if (w->sdl == sdl)
            return w->id;
    }
    return WindowId::None;
}

bool EnsureSdlVideo() {
    if (g_sdlVideoUp)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "ksb: cannot open the display: %s (use --headless to run without one)\n",
                     SDL_GetError());
        return false;
    }
    g_sdlVideoUp = true;
    return true;
}

namespace {

void OnWindowEvent(const SDL_WindowEvent& e) {
    WindowId id = WindowOfSdl(e.windowID);
    // Headless windows have no SDL window; events injected without one go to the active window.
    if (id == WindowId::None && e.windowID == 0 && IsHeadless()) {
        const WindowId front = Table().foreground;
        id = front != WindowId::None ? front : Table().lastActive;
    }
    WindowState* w = Find(id);
    if (!w)
        return;
    switch (e.event) {
        case SDL_WINDOWEVENT_SHOWN: w->visible = true; break;
        case SDL_WINDOWEVENT_HIDDEN: w->visible = false; break;
        case SDL_WINDOWEVENT_EXPOSED: w->needsPaint = true; break;
        case SDL_WINDOWEVENT_MOVED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED: ReportGeometry(id, false); break;
        case SDL_WINDOWEVENT_MINIMIZED:
            w->minimized = true;
            w->maximized = false;
            ReportGeometry(id, false);
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            w->minimized = false;
            w->maximized = true;
            ReportGeometry(id, false);
            break;
        case SDL_WINDOWEVENT_RESTORED:
            w->minimized = false;
            w->maximized = false;
            w->needsPaint = true;
            ReportGeometry(id, false);
            break;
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
    t.lastClientMouse = {e.x, e.y};
    t.lastMouseWindow = id;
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
    if (!Find(id))
        return;
    auto& t = Table();
    t.lastClientMouse = {e.x, e.y};
    t.lastMouseWindow = id;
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

void OnKey(const SDL_KeyboardEvent& e) {
    WindowId id = TargetOf(e.windowID);
    if (!Find(id))
        return;
    KeyMessage km = TranslateKey(e.keysym.scancode, e.keysym.mod, e.state == SDL_PRESSED, e.repeat != 0);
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
            if (!w->sdl || !w->visible || w->destroying)
                continue;
            if (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_MINIMIZED)
                SDL_RestoreWindow(w->sdl);
            SDL_RaiseWindow(w->sdl);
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

}  // namespace detail

}  // namespace plat
