// Top-level windows and the main thread's message queue: window classes with one procedure each,
// creation and destruction with their messages, placement, posting, sending and peeking, the
// quit message, timers and paint requests. Over SDL2, or with no window at all when headless.
//
// Any message sent to a window runs its procedure, which may destroy that window or any other.
// So after a call that sends one (SendMessage, DispatchMessage, DefaultWindowProc, CreateWindow,
// DestroyWindow, ShowWindow, MoveWindow, UpdateWindow, PeekMessage's pump) a window may be gone:
// reach it again only through its id, which then finds nothing, never through state kept from
// before the call, and re-check what the next step needs (IsWindow) when that step matters.
#pragma once
#include <cstdint>
#include <string>

#include "platform/messages.h"

namespace plat {

// A window's identity; ids are never reused, so a stale id simply finds no window.
enum class WindowId : uint32_t { None = 0 };

struct Point {
    int32_t x = 0;
    int32_t y = 0;
};

struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
};

struct Message {
    WindowId window = WindowId::None;
    uint32_t message = 0;
    WParam wParam = 0;
    LParam lParam = 0;
    uint32_t time = 0;
    Point pt;
};

using WindowProc = LResult (*)(WindowId window, uint32_t message, WParam wParam, LParam lParam);

// Opaque drawing context handed to paint handlers; there is no drawing through it here.
struct DeviceContextTag;
using DeviceContext = DeviceContextTag*;

// --- Window classes ---------------------------------------------------------------------------
// Registers a class name with its procedure and class style; false when the name is taken.
bool RegisterWindowClass(const std::u16string& className, WindowProc proc, uint32_t classStyle);
// True when the class name is registered.
bool IsWindowClassRegistered(const std::u16string& className);

// --- Windows ----------------------------------------------------------------------------------
struct CreateWindowParams {
    std::u16string className;
    std::u16string title;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    int32_t x = kUseDefault;  // outer rectangle, screen coordinates
    int32_t y = kUseDefault;
    int32_t width = kUseDefault;
    int32_t height = kUseDefault;
    WindowId parent = WindowId::None;
    void* createParam = nullptr;
};

// Creates a hidden window of a registered class. The procedure receives the create message
// (lParam points at the params) before this returns; a result of -1 refuses the window, which
// then gets the destroy messages and None is returned. None also when the class is unknown or
// the real window cannot be made.
WindowId CreateWindow(const CreateWindowParams& params);
// Sends the destroy message and then the final one, drops the window's timers and queued
// messages, and forgets the window. False for an unknown window.
bool DestroyWindow(WindowId window);
bool IsWindow(WindowId window);

// One pointer-sized slot per window for the owner's use, 0 until set.
void SetWindowUserData(WindowId window, void* data);
void* GetWindowUserData(WindowId window);

// First show sends the show, size and move messages; a headless window also becomes the active
// one at once (activate-app, then activate). Returns whether it was visible before.
bool ShowWindow(WindowId window, int command);
bool IsWindowVisible(WindowId window);
bool SetWindowTitle(WindowId window, const std::u16string& title);
std::u16string GetWindowTitle(WindowId window);

// Outer rectangle (with the frame) in screen coordinates.
bool GetWindowRect(WindowId window, Rect& out);
// Client rectangle: always starts at 0,0.
bool GetClientRect(WindowId window, Rect& out);
// Places the outer rectangle; sends move and size messages when they changed.
bool MoveWindow(WindowId window, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint);
bool ScreenToClient(WindowId window, Point& point);
bool ClientToScreen(WindowId window, Point& point);
// The client size a full-screen window would get on the work area (work area less the caption).
void GetFullScreenClientSize(int32_t& width, int32_t& height);
// The work area (the display less its task bars) of the display that holds the window's centre;
// the first display's for no window or one off every display. Headless: a 1920x1080 display
// with a 40-pixel task bar at the bottom.
Rect GetDisplayWorkArea(WindowId window);
// True when the rectangle (screen coordinates) overlaps some display.
bool IsOnSomeDisplay(const Rect& rect);
// Window that holds the keyboard focus (None when none of ours does). Any thread may ask.
WindowId GetForegroundWindow();
// Cursor position in screen coordinates.
bool GetCursorPos(Point& out);
// Shows or hides the system's cursor while the mouse is over the window's client area; outside
// it the system's cursor always shows. Headless only the choice is kept. False for an unknown
// window.
bool ShowSystemCursor(WindowId window, bool show);
// The choice above; true for a new window and for an unknown one.
bool IsSystemCursorShown(WindowId window);
// Whether the pointer is over the window: from the system's enter and leave, and true after
// every move over it. A real window starts without it, a headless one with it; true for an
// unknown window.
bool IsPointerInWindow(WindowId window);
// Finds a live top-level window by exact title.
WindowId FindWindowByTitle(const std::u16string& title);

// --- Mouse capture ----------------------------------------------------------------------------
// While a window holds the capture, the mouse keeps talking to it outside its client area, so a
// button pressed inside and released outside still reaches it. Headless (or where the system
// refuses) the holder is only recorded. SetCapture returns the previous holder; an unknown window
// changes nothing and gives None. Destroying the holder releases the capture.
WindowId SetCapture(WindowId window);
void ReleaseCapture();
WindowId GetCapture();

// --- Messages ---------------------------------------------------------------------------------
// Appends to the queue; any thread may post. A message whose window is gone by the time it is
// taken goes nowhere.
bool PostMessage(WindowId window, uint32_t message, WParam wParam, LParam lParam);
// Calls the window's procedure at once and returns its result (0 for an unknown window).
LResult SendMessage(WindowId window, uint32_t message, WParam wParam, LParam lParam);
// Asks the loop to end: the quit message (window None, wParam = exitCode) is handed out once
// the posted messages before it are gone.
void PostQuitMessage(int exitCode);
// Takes the next message without waiting: posted and input messages in order, then the quit
// message, then a paint for a window that needs one, then a due timer. False when none.
bool PeekMessage(Message& out, bool remove = true);
// Character messages from text input come from the input-method layer; nothing to do here.
void TranslateMessage(const Message& message);
// Hands a peeked message to its window's procedure; messages without a live window go nowhere.
LResult DispatchMessage(const Message& message);
// What a window does with a message nobody handled: close destroys, system commands close,
// minimise and restore, Alt+F4 closes, paint validates.
LResult DefaultWindowProc(WindowId window, uint32_t message, WParam wParam, LParam lParam);

// --- Paint and timers -------------------------------------------------------------------------
// Marks the window as needing a paint message.
bool InvalidateWindow(WindowId window);
// Begins and ends a paint; ending clears the request.
DeviceContext BeginPaint(WindowId window);
void EndPaint(WindowId window, DeviceContext dc);
DeviceContext GetWindowDC(WindowId window);
void ReleaseWindowDC(WindowId window, DeviceContext dc);
// Sends a waiting paint message at once.
bool UpdateWindow(WindowId window);
// Palette realisation: true-colour surfaces have no palette, so nothing is ever realised.
int RealizePalette(DeviceContext dc);
// Timer messages (wParam = id) come when due and nothing else waits; setting an id again
// restarts it.
bool SetTimer(WindowId window, uintptr_t id, uint32_t milliseconds);
bool KillTimer(WindowId window, uintptr_t id);

// Fills the client area with one colour and shows it at once (through the window's renderer
// when it has one). Headless there is nothing to show; true for a live window.
bool FillClientArea(WindowId window, uint8_t red, uint8_t green, uint8_t blue);

// --- Text input -------------------------------------------------------------------------------
// Detaches the window's input context: returns a token for the context that was attached
// (0 when none) and stops text input. Attaching a non-zero token starts it again.
uintptr_t DetachTextInput(WindowId window);
void AttachTextInput(WindowId window, uintptr_t context);

}  // namespace plat
