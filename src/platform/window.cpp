// What every window does whatever stands behind it: classes, the window table, creation and
// destruction, placement, the message queue and its dispatch, paint, timers and capture. What
// differs between an SDL window and a headless one is asked of the window's backend.
#include "platform/window.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/window_internal.h"

namespace plat {

namespace detail {

// Built on first use and shared by the whole process. Unlike the queue it is used here without a
// lock.
WindowTable& Table() {
    static WindowTable table;
    return table;
}

// Has a mutex of its own; the functions here that touch the queue hold it while they do.
PostedQueue& Queue() {
    static PostedQueue queue;
    return queue;
}

WindowBackend& Backend() { return IsHeadless() ? HeadlessBackend() : SdlBackend(); }

// The table owns the state, and the pointer dies when DestroyWindow erases the entry. Any
// SendMessage may run a handler that destroys the window, so callers must look the id up again
// afterwards instead of keeping the pointer.
WindowState* Find(WindowId id) {
    auto& windows = Table().windows;
    auto it = windows.find(static_cast<uint32_t>(id));
    return it == windows.end() ? nullptr : it->second.get();
}

void PushMessage(const Message& m) {
    auto& q = Queue();
    std::lock_guard lock(q.mutex);
    q.messages.push_back(m);
}

// Stamps the current time and cursor position. PeekMessage uses it for paint and timer messages,
// which are made on demand and never stand in the queue.
Message MakeMessage(WindowId window, uint32_t message, WParam wParam, LParam lParam) {
    Message m;
    m.window = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = TimeMs();
    GetCursorPos(m.pt);
    return m;
}

// Compares the client area and show state with those last reported and sends Size, then Move, only
// for what differs. The first report sends both.
void ReportGeometry(WindowId id) {
    WindowState* w = Find(id);
    if (!w)
        return;
    const Rect client = w->native->ClientArea();
    const int32_t x = client.left, y = client.top;
    int32_t cw = client.Width(), ch = client.Height();
    WParam type =
        w->minimized ? size_type::Minimized : (w->maximized ? size_type::Maximized : size_type::Restored);
    // Minimized windows report a size of 0 by 0. Their position is neither compared nor stored
    // once the first report is out, so restoring to the same place sends Size but no Move.
    if (type == size_type::Minimized)
        cw = ch = 0;
    bool first = !w->reported;
    bool sizeChanged = first || cw != w->reportedW || ch != w->reportedH || type != w->reportedType;
    bool moved = first || (type != size_type::Minimized && (x != w->reportedX || y != w->reportedY));
    // Stored before anything is sent: a handler that moves the window or otherwise comes back here
    // compares against the new values and does not get the same report twice.
    w->reported = true;
    w->reportedW = cw, w->reportedH = ch, w->reportedType = type;
    if (type != size_type::Minimized)
        w->reportedX = x, w->reportedY = y;
    if (sizeChanged)
        SendMessage(id, msg::Size, type, MakeLParam(cw, ch));
    // The Size handler may have destroyed the window, and w must not be touched any more.
    if (moved && Find(id))
        SendMessage(id, msg::Move, 0, MakeLParam(x, y));
}

void Activate(WindowId id) {
    auto& t = Table();
    // A window on its way out takes the focus no more (an event pumped while it handles its
    // destroy message): it would stay the foreground after it is gone.
    const WindowState* w = Find(id);
    if (t.foreground == id || (w && w->destroying))
        return;
    WindowId previous = t.foreground;
    // Set ahead of the messages, so a handler that asks for the foreground window already gets the
    // new one.
    t.foreground = id;
    t.lastActive = id;
    // Between two of our windows, the old one is told who takes over. With no living predecessor
    // the application as a whole becomes active, so ActivateApp goes out first.
    if (previous != WindowId::None && Find(previous)) {
        SendMessage(previous, msg::Activate, activate_state::Inactive,
                    static_cast<LParam>(static_cast<uint32_t>(id)));
    } else {
        SendMessage(id, msg::ActivateApp, 1, 0);
    }
    SendMessage(id, msg::Activate, activate_state::Active,
                static_cast<LParam>(static_cast<uint32_t>(previous)));
}

// Mirrors the order of Activate: the window hears first, then the application. lastActive is kept,
// and a window that is not in the foreground gets no messages.
void Deactivate(WindowId id) {
    auto& t = Table();
    if (t.foreground != id)
        return;
    t.foreground = WindowId::None;
    SendMessage(id, msg::Activate, activate_state::Inactive, 0);
    SendMessage(id, msg::ActivateApp, 0, 0);
}

}  // namespace detail

using detail::Find;
using detail::Table;
using detail::WindowState;

namespace {

constexpr int32_t kDefaultPosition = 64;
constexpr int32_t kDefaultClientWidth = 640;
constexpr int32_t kDefaultClientHeight = 480;
// What a window procedure returns from Create to stop the window from being made.
constexpr LResult kCreateRefused = -1;

}  // namespace

// --- Classes ------------------------------------------------------------------------------------

bool RegisterWindowClass(const std::u16string& className, WindowProc proc, uint32_t classStyle) {
    if (!proc || className.empty())
        return false;
    // emplace does not replace: registering a name twice returns false and leaves the first
    // procedure and style in force.
    return Table().classes.emplace(className, detail::WindowClass{proc, classStyle}).second;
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
    detail::WindowBackend& backend = detail::Backend();
    // The caller gives outer sizes while the backend wants the client area, so the frame is taken
    // off. With borders of 8 on each side, a width of 656 leaves 640.
    const detail::Frame frame = backend.CreationFrame(params.style);
    int32_t outerW = params.width, outerH = params.height;
    int32_t clientW = kDefaultClientWidth, clientH = kDefaultClientHeight;
    // A default width makes both sizes default and ignores the given height; a default height
    // alone falls back to 480 client rows.
    if (outerW != kUseDefault) {
        clientW = std::max(0, outerW - frame.left - frame.right);
        clientH =
            outerH == kUseDefault ? kDefaultClientHeight : std::max(0, outerH - frame.top - frame.bottom);
    }
    // A default x makes y default too, whatever y holds. A default y beside a given x only puts y
    // at 64.
    bool defaultPos = params.x == kUseDefault;
    int32_t x = defaultPos ? kDefaultPosition : params.x;
    int32_t y = defaultPos || params.y == kUseDefault ? kDefaultPosition : params.y;

    auto w = std::make_unique<WindowState>();
    w->proc = cls->second.proc;
    w->classStyle = cls->second.style;
    w->title = params.title;
    w->style = params.style;
    w->native = backend.Create(params.title, params.style,
                               {x + frame.left, y + frame.top, clientW, clientH, defaultPos});
    // Nothing has been entered in the table yet, so a backend failure needs no clean-up and uses
    // up no id.
    if (!w->native)
        return WindowId::None;
    // A real window has the pointer once the system says it came in (a window that opens under
    // it hears so at once); a headless one has only the pointer of scripted moves.
    w->pointerInside = w->native->Sdl() == nullptr;
    WindowId id = static_cast<WindowId>(t.nextId++);
    w->id = id;
    // Has to be in the table before Create is sent, because SendMessage finds the procedure
    // through it. w is empty from here on.
    t.windows.emplace(static_cast<uint32_t>(id), std::move(w));

    // The handler gets a copy, so changes it makes do not reach the caller's parameters. The
    // pointer is good only while the message is handled.
    CreateWindowParams copy = params;
    LResult r = SendMessage(id, msg::Create, 0, reinterpret_cast<LParam>(&copy));
    if (r == kCreateRefused) {
        // A refusal takes the normal way out, so the procedure still receives Destroy and
        // NcDestroy.
        DestroyWindow(id);
        return WindowId::None;
    }
    // The Create handler can accept and yet destroy the window itself.
    if (!Find(id))
        return WindowId::None;
    return id;
}

// Runs in a fixed order: messages while the window still works, then observers, then the native
// window, and last whatever else in the table or queue still names the id.
bool DestroyWindow(WindowId id) {
    WindowState* w = Find(id);
    if (!w)
        return false;
    // Reached when a handler calls DestroyWindow again during its own destruction; the outer call
    // finishes the work.
    if (w->destroying)
        return true;
    // Goes up before any message, since Activate and this function both rely on it to turn away
    // re-entry.
    w->destroying = true;
    auto& t = Table();
    if (t.foreground == id)
        detail::Deactivate(id);
    SendMessage(id, msg::Destroy, 0, 0);
    SendMessage(id, msg::NcDestroy, 0, 0);
    // Only this call takes a destroying window out of the table, so it is still there.
    w = Find(id);
    if (!w)
        return true;
    // Walks a copy because an observer may remove itself or others from the list while it runs;
    // the search skips those already removed. They are called before the native window goes, so
    // the SDL handle passed is still usable.
    auto observers = t.observers;
    for (auto* o : observers) {
        if (std::find(t.observers.begin(), t.observers.end(), o) != t.observers.end())
            o->OnWindowDestroying(id, w->native->Sdl());
    }
    // Needs the native window to let go of the mouse, so it precedes the reset.
    if (t.capture == id)
        ReleaseCapture();
    w->native.reset();
    std::erase_if(t.timers, [id](const detail::Timer& tm) { return tm.window == id; });
    {
        auto& q = detail::Queue();
        std::lock_guard lock(q.mutex);
        // Drops messages still waiting for this window. A pending quit is a separate flag and
        // survives.
        std::erase_if(q.messages, [id](const Message& m) { return m.window == id; });
    }
    // GetCursorPos would otherwise go on trusting the last position seen over this window.
    if (t.lastMouseWindow == id)
        t.lastMouseWindow = WindowId::None;
    if (t.lastActive == id)
        t.lastActive = WindowId::None;
    t.windows.erase(static_cast<uint32_t>(id));
    return true;
}

bool IsWindow(WindowId id) { return Find(id) != nullptr; }

// The pointer is only stored; the window never frees it, and the caller keeps ownership.
void SetWindowUserData(WindowId id, void* data) {
    if (WindowState* w = Find(id))
        w->userData = data;
}

void* GetWindowUserData(WindowId id) {
    WindowState* w = Find(id);
    return w ? w->userData : nullptr;
}

// Returns whether the window was visible before, not whether the call worked: an unknown id and a
// window shown for the first time both give false.
bool ShowWindow(WindowId id, int command) {
    WindowState* w = Find(id);
    if (!w)
        return false;
    bool wasVisible = w->visible;
    if (command == show::Hide) {
        w->native->Hide();
        w->visible = false;
        w->shown = false;
        if (wasVisible)
            SendMessage(id, msg::ShowWindow, 0, 0);
        // The handler may have destroyed the window; hiding also gives up the foreground.
        if (Find(id))
            detail::Deactivate(id);
        return wasVisible;
    }
    bool minimise = command == show::ShowMinimized || command == show::Minimize;
    bool maximise = command == show::ShowMaximized;
    // The last argument tells the backend that the window was minimized or maximized until now, so
    // the call must come before those fields are overwritten.
    w->native->Show(minimise, maximise, w->minimized || w->maximized);
    w->visible = true;
    w->shown = true;
    w->minimized = minimise;
    w->maximized = maximise;
    w->needsPaint = true;
    // Worked out before the first message, while w is sure to be valid.
    const bool activates = w->native->ShowActivates() && !minimise && command != show::ShowNoActivate;
    // Sent only on a change from hidden to visible. Activation and geometry follow, each after a
    // fresh lookup.
    if (!wasVisible)
        SendMessage(id, msg::ShowWindow, 1, 0);
    if (activates && Find(id))
        detail::Activate(id);
    if (Find(id))
        detail::ReportGeometry(id);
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
    w->native->SetTitle(title);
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
    const Rect c = w->native->ClientArea();
    const detail::Frame f = w->native->Borders();
    // The outer rectangle is the client area widened by the borders, the reverse of the sum in
    // MoveWindow.
    out = {c.left - f.left, c.top - f.top, c.right + f.right, c.bottom + f.bottom};
    return true;
}

bool GetClientRect(WindowId id, Rect& out) {
    WindowState* w = Find(id);
    if (!w)
        return false;
    const Rect c = w->native->ClientArea();
    out = {0, 0, c.Width(), c.Height()};
    return true;
}

bool MoveWindow(WindowId id, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint) {
    WindowState* w = Find(id);
    if (!w)
        return false;
    const detail::Frame f = w->native->Borders();
    // Sizes smaller than the borders give an empty client area, not a negative one.
    int32_t cw = std::max(0, width - f.left - f.right);
    int32_t ch = std::max(0, height - f.top - f.bottom);
    w->native->PlaceClient(x + f.left, y + f.top, cw, ch);
    // A false `repaint` does not cancel a paint already due.
    if (repaint)
        w->needsPaint = true;
    detail::ReportGeometry(id);
    return true;
}

bool ScreenToClient(WindowId id, Point& p) {
    WindowState* w = Find(id);
    if (!w)
        return false;
    const Rect c = w->native->ClientArea();
    // First to window coordinates, then to those of the picture, which the backend may scale.
    // ClientToScreen undoes the two steps in the opposite order, which must stay so for a point to
    // come back to where it was.
    p.x -= c.left;
    p.y -= c.top;
    w->native->WindowToPicture(p);
    return true;
}

bool ClientToScreen(WindowId id, Point& p) {
    WindowState* w = Find(id);
    if (!w)
        return false;
    w->native->PictureToWindow(p);
    const Rect c = w->native->ClientArea();
    p.x += c.left;
    p.y += c.top;
    return true;
}

void GetFullScreenClientSize(int32_t& width, int32_t& height) {
    detail::Backend().FullScreenClientSize(width, height);
}

namespace {

bool Contains(const Rect& r, int32_t px, int32_t py) {
    // Right and bottom edges are outside, so a point on the border of two adjoining displays
    // belongs to one of them.
    return px >= r.left && px < r.right && py >= r.top && py < r.bottom;
}

}  // namespace

Rect GetDisplayWorkArea(WindowId id) {
    const detail::WindowBackend& backend = detail::Backend();
    // The two lists are matched by index: areas[i] is the usable part of displays[i].
    const std::vector<Rect> areas = backend.DisplayBounds(true);
    const std::vector<Rect> displays = backend.DisplayBounds(false);
    Rect wr;
    if (GetWindowRect(id, wr)) {
        // The window's centre decides, so one lying across two displays gets the one holding its
        // middle. From 100 to 500 the centre is 300.
        const int32_t cx = wr.left + wr.Width() / 2, cy = wr.top + wr.Height() / 2;
        for (size_t i = 0; i < displays.size() && i < areas.size(); ++i)
            if (Contains(displays[i], cx, cy))
                return areas[i];
    }
    // Used for an unknown window or a centre off every display; it relies on the backend naming at
    // least one area.
    return areas.front();
}

bool IsOnSomeDisplay(const Rect& rect) {
    // One shared pixel is enough; rectangles that merely touch edges do not count.
    for (const Rect& d : detail::Backend().DisplayBounds(false))
        if (rect.left < d.right && rect.right > d.left && rect.top < d.bottom && rect.bottom > d.top)
            return true;
    return false;
}

WindowId GetForegroundWindow() { return Table().foreground.load(); }

// Tries the best source first: the stored screen position, then the stored client position
// converted through its window, then the desktop's cursor, and finally the raw client position. It
// returns true in every case.
bool GetCursorPos(Point& out) {
    auto& t = Table();
    if (t.lastMouseWindow != WindowId::None && t.lastScreenMouseKnown) {
        out = t.lastScreenMouse;
        return true;
    }
    Point p = t.lastClientMouse;
    if (t.lastMouseWindow != WindowId::None && ClientToScreen(t.lastMouseWindow, p)) {
        out = p;
        return true;
    }
    if (detail::Backend().DesktopCursor(out))
        return true;
    out = t.lastClientMouse;
    return true;
}

bool ShowSystemCursor(WindowId window, bool show) {
    WindowState* w = Find(window);
    if (!w)
        return false;
    w->cursorShown = show;
    w->native->ShowCursor(show);
    return true;
}

bool IsSystemCursorShown(WindowId window) {
    WindowState* w = Find(window);
    // An unknown window counts as showing the cursor, as IsPointerInWindow counts it as holding
    // the pointer.
    return !w || w->cursorShown;
}

bool IsPointerInWindow(WindowId window) {
    WindowState* w = Find(window);
    return !w || w->pointerInside;
}

WindowId FindWindowByTitle(const std::u16string& title) {
    for (auto& [key, w] : Table().windows) {
        // Windows being destroyed are passed over even though they stay in the table until their
        // teardown ends.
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
    // Handed back so that the caller can tell who held the capture; an unknown window leaves the
    // present capture alone.
    const WindowId previous = t.capture;
    t.capture = window;
    w->native->CaptureMouse(true);
    return previous;
}

void ReleaseCapture() {
    auto& t = Table();
    if (t.capture == WindowId::None)
        return;
    WindowState* w = Find(t.capture);
    // Cleared before the native call, so the table already shows no capture while the backend lets
    // go.
    t.capture = WindowId::None;
    if (w)
        w->native->CaptureMouse(false);
}

WindowId GetCapture() { return Table().capture; }

// --- Messages -----------------------------------------------------------------------------------

bool PostMessage(WindowId window, uint32_t message, WParam wParam, LParam lParam) {
    // The window is not checked: a message for one that is gone stays harmless, as SendMessage
    // returns 0 for it. Unlike MakeMessage, this sets no cursor position.
    Message m;
    m.window = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = TimeMs();
    detail::PushMessage(m);
    return true;
}

LResult SendMessage(WindowId id, uint32_t message, WParam wParam, LParam lParam) {
    WindowState* w = Find(id);
    if (!w)
        return 0;
    // Runs the procedure at once on the calling thread and past the queue. It may destroy the
    // window, so w is not used after the call.
    WindowProc proc = w->proc;
    return proc(id, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
    auto& q = detail::Queue();
    std::lock_guard lock(q.mutex);
    // A flag and not a queue entry, so PeekMessage reports it only once the posted messages are
    // used up. A second call replaces the exit code.
    q.quitPending = true;
    q.quitCode = exitCode;
}

bool PeekMessage(Message& out, bool remove) {
    // Signals and SDL events are taken in first, so that whatever they post is seen by this same
    // call. After that the order is posted messages, quit, paint, timers.
    detail::AnswerSignals();
    detail::PumpSdlEvents();
    {
        auto& q = detail::Queue();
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
            // Goes through uint32_t so that a negative code is not sign-extended: -1 arrives as
            // 0xFFFFFFFF.
            out.wParam = static_cast<WParam>(static_cast<uint32_t>(q.quitCode));
            out.time = TimeMs();
            if (remove)
                q.quitPending = false;
            return true;
        }
    }
    auto& t = Table();
    // `remove` has no effect on paint. The flag stays until BeginPaint or DefaultWindowProc clears
    // it, so a procedure that does neither gets Paint again on each peek, and timers are not
    // reached.
    for (auto& [key, w] : t.windows) {
        if (w->needsPaint && w->visible && !w->destroying) {
            out = detail::MakeMessage(w->id, msg::Paint, 0, 0);
            return true;
        }
    }
    uint32_t now = TimeMs();
    for (auto& tm : t.timers) {
        // The signed difference survives the wrap of the 32-bit clock: with now at 0xFFFFFFF0 and
        // due at 0x10 it is -32, so not due yet, although now is the larger number.
        if (static_cast<int32_t>(now - tm.due) >= 0) {
            out = detail::MakeMessage(tm.window, msg::Timer, tm.id, 0);
            // Counts on from now and not from the old due time, so missed ticks are not made up.
            // Interval 100, due at 1000 and seen at 1250: one message, next due at 1350.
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

// Each step of closing is sent as a message, so a window's own procedure can stop it anywhere:
// Alt+F4 becomes SysCommand, that becomes Close, and only Close destroys.
LResult DefaultWindowProc(WindowId id, uint32_t message, WParam wParam, LParam lParam) {
    switch (message) {
        case msg::Close: DestroyWindow(id); return 0;
        case msg::SysCommand:
            // The low four bits are not part of the command: 0xF012 is matched as 0xF010.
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
    // Only raises a flag, so several calls before the next peek lead to a single Paint.
    w->needsPaint = true;
    return true;
}

DeviceContext BeginPaint(WindowId id) {
    WindowState* w = Find(id);
    if (!w)
        return nullptr;
    // Cleared at the start of painting, so an InvalidateWindow during the paint is kept and brings
    // another one.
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
    // Skips the queue and calls the procedure directly. The flag is left for the handler to clear.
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
    // Setting a timer with the same window and id restarts it with the new interval instead of
    // adding a second.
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
    // Timer messages are made while peeking, so none is left waiting in the queue afterwards.
    auto n =
        std::erase_if(timers, [&](const detail::Timer& tm) { return tm.window == window && tm.id == id; });
    return n != 0;
}

bool FillClientArea(WindowId window, uint8_t red, uint8_t green, uint8_t blue) {
    WindowState* w = Find(window);
    return w && w->native->Fill(red, green, blue);
}

// --- Text input ---------------------------------------------------------------------------------

namespace {
constexpr uintptr_t kTextInputContext = 1;
}  // namespace

uintptr_t DetachTextInput(WindowId window) {
    WindowState* w = Find(window);
    // Zero means there was nothing to detach, so a second call does not give the token again;
    // AttachTextInput ignores zero, so callers must keep the first result.
    if (!w || !w->textInput)
        return 0;
    w->textInput = false;
    w->native->SetTextInput(false);
    return kTextInputContext;
}

void AttachTextInput(WindowId window, uintptr_t context) {
    WindowState* w = Find(window);
    if (!w || context == 0)
        return;
    w->textInput = true;
    w->native->SetTextInput(true);
}

}  // namespace plat
