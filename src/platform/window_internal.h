// For the window files only: the state every window keeps whatever stands behind it, the table
// and queue they share, and the two backends (an SDL window, or a headless stand-in with no
// window at all) behind the one window interface.
#pragma once
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/sdl_window_internal.h"
#include "platform/window.h"

namespace plat::detail {

// Widths of the frame around a window's client area.
struct Frame {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Where a new window's client area goes, in screen coordinates.
struct ClientPlacement {
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool defaultPosition = false;  // the window system may place it where it likes
};

// What stands behind one plat window. Destroying it destroys the real window.
class NativeWindow {
public:
    virtual ~NativeWindow() = default;
    // The SDL window; null when there is none.
    virtual SDL_Window* Sdl() const { return nullptr; }
    virtual Frame Borders() const = 0;
    // The client area's place on the screen and its size.
    virtual Rect ClientArea() const = 0;
    virtual void PlaceClient(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    // wasResized: the window stood minimised or maximised before.
    virtual void Show(bool minimise, bool maximise, bool wasResized) = 0;
    virtual void Hide() = 0;
    virtual void SetTitle(const std::u16string& title) = 0;
    // Without a window manager nothing hands out the focus: showing a window activates it.
    virtual bool ShowActivates() const = 0;
    // Between the window's pixels and the picture's coordinates when a renderer scales it.
    virtual void WindowToPicture(Point& point) const = 0;
    virtual void PictureToWindow(Point& point) const = 0;
    virtual void ShowCursor(bool show) = 0;
    virtual void CaptureMouse(bool capture) = 0;
    virtual void SetTextInput(bool on) = 0;
    virtual bool Fill(uint8_t red, uint8_t green, uint8_t blue) = 0;
    // A later start asked for the window: bring it up from the task bar and to the front.
    virtual void Raise() = 0;
};

// What stands behind the windows as a whole: how new ones are made, and the desktop.
class WindowBackend {
public:
    virtual ~WindowBackend() = default;
    // The frame a window of this style is sized with when made.
    virtual Frame CreationFrame(uint32_t windowStyle) const = 0;
    // Null (with a message on stderr) when the real window cannot be made.
    virtual std::unique_ptr<NativeWindow> Create(const std::u16string& title, uint32_t windowStyle,
                                                 const ClientPlacement& placement) = 0;
    // Each display's rectangle, or its work area (less the task bars) when usable is set.
    virtual std::vector<Rect> DisplayBounds(bool usable) const = 0;
    virtual void FullScreenClientSize(int32_t& width, int32_t& height) const = 0;
    // The pointer on the desktop; false when there is no desktop to ask.
    virtual bool DesktopCursor(Point& out) const = 0;
    // Where a window event that names no SDL window goes (None: nowhere).
    virtual WindowId WindowlessEventTarget() const = 0;
};

WindowBackend& SdlBackend();
WindowBackend& HeadlessBackend();
// The backend chosen at start-up; a window keeps the one it was made with.
WindowBackend& Backend();

struct WindowState {
    WindowId id = WindowId::None;
    WindowProc proc = nullptr;
    uint32_t classStyle = 0;
    std::u16string title;
    uint32_t style = 0;
    void* userData = nullptr;
    std::unique_ptr<NativeWindow> native;
    bool visible = false;
    // The program showed it and has not hidden it since: a window manager unmaps it while it is
    // minimised, and a later start's request must still bring it back.
    bool shown = false;
    bool minimized = false;
    bool maximized = false;
    bool needsPaint = false;
    bool destroying = false;
    bool textInput = true;  // a window starts with its input context attached
    bool cursorShown = true;
    bool pointerInside = true;  // entered or moved over since the last leave
    double wheelFraction = 0;   // wheel travel below 1/120 notch not yet sent
    // What the procedure was last told, so repeated SDL events do not repeat messages.
    bool reported = false;
    int32_t reportedX = 0, reportedY = 0, reportedW = 0, reportedH = 0;
    WParam reportedType = size_type::Restored;
};

struct WindowClass {
    WindowProc proc = nullptr;
    uint32_t style = 0;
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
    std::vector<SdlEventObserver*> observers;
    Point lastClientMouse;
    // Where that was on the screen when it came: the pointer stays there until it moves, whatever
    // the window does meanwhile.
    Point lastScreenMouse;
    bool lastScreenMouseKnown = false;  // false for a place SDL kept without an event of ours
    WindowId lastMouseWindow = WindowId::None;
    WindowId capture = WindowId::None;
    uint32_t mouseButtons = 0;
    bool pumping = false;
};

WindowTable& Table();

// Posting may come from any thread; everything else runs on the main thread.
struct PostedQueue {
    std::mutex mutex;
    std::deque<Message> messages;
    bool quitPending = false;
    int quitCode = 0;
};

PostedQueue& Queue();

// A window's state is good only until the next message is sent: look it up again after one.
WindowState* Find(WindowId id);
void PushMessage(const Message& message);
// A message stamped with the time and the cursor's place.
Message MakeMessage(WindowId window, uint32_t message, WParam wParam, LParam lParam);
// Tells the procedure about a new size and position, as a size message then a move message,
// each only when it changed (or always on the first report).
void ReportGeometry(WindowId id);
// A mouse event's place in the window (picture coordinates), noted with its place on the screen.
void NoteMousePlace(WindowId id, Point client);
// The window's pointer place that SDL keeps, taken for one: it is where the last motion was in
// the window as it then stood, so no place on the screen is known from it.
void NoteKeptMousePlace(WindowId id, Point client);
// The window moved, changed size or scale under a pointer that stayed put (a mode switch, the
// window manager placing it): no motion event says where the pointer is over it now. The place
// is worked out again from the pointer's last place on the screen; over the client area, the
// pointer counts as inside. False when the pointer was last over another window, or is outside.
bool FollowStillPointer(WindowId id);
void Activate(WindowId id);
void Deactivate(WindowId id);

}  // namespace plat::detail
