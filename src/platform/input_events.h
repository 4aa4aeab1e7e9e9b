// What the input devices learn from the window's SDL events: which keys and mouse buttons are
// held and whether our window has the input focus. Real devices and the injected events of
// tests take the same road, so the devices cannot tell them apart.
#pragma once
#include <cstdint>
#include <string>

#include "platform/window.h"

namespace plat {

constexpr int kKeyCodeCount = 256;  // one byte per key code, 0x80 = down
constexpr uint8_t kKeyDown = 0x80;

// Mouse buttons as MouseButtonsDown reports them.
constexpr uint32_t kMouseLeft = 1;
constexpr uint32_t kMouseRight = 2;
constexpr uint32_t kMouseMiddle = 4;

// Starts watching SDL events (again after SDL was shut down and restarted); idempotent.
void WatchInputEvents();

// True while a window of ours holds the keyboard focus; devices opened for the foreground
// read as lost without it.
bool HasInputFocus();
// Raised on every loss of focus, so a device acquired before the loss reads as lost once.
uint32_t InputFocusEpoch();

// Copies the key table (256 bytes, indexed by key code): a key is down when held now or
// pressed since the last call, so a tap that goes down and up between two frames still counts
// for one read; a press after a release that no read saw reads as up once, then down, so it is
// never taken for the key held on. A key that goes down while Alt is held reads as up until it
// is let go: Alt+Enter belongs to the window, and the game must not also take its Enter. Keys
// are released on focus loss.
void CopyKeyTable(uint8_t* keys);
// Mouse buttons held now or pressed since the last call (kMouseLeft | kMouseRight |
// kMouseMiddle), as an asynchronous button read reports them: a click that goes down and up
// between two frames still counts once, and a second click after it is not taken for a hold.
// Never swapped. Released, like the keys, when the focus goes.
uint32_t MouseButtonsDown();

// Hit-test code of a click inside the client area, as the mouse-activate message carries it.
constexpr int kHitClient = 1;
// From now on, a click that brings one of our windows to the front is first sent to that window
// as a mouse-activate message (wParam the window, lParam: low word the hit-test code, high word
// the button message), like the click-to-activate of the system the engine was written for.
// Main thread; idempotent.
void WatchMouseActivation();

// Synthetic input for tests and tools: pushed as SDL events, so they pass the same watch and
// reach the window's message pump like real ones. Without a window they go to the active one.
bool InjectKey(int sdlScancode, bool down, WindowId window = WindowId::None);
bool InjectFocus(bool gained, WindowId window = WindowId::None);
// button: 1 left, 2 middle, 3 right (SDL's numbering); x, y in window coordinates.
bool InjectMouseButton(int button, bool down, int x, int y, WindowId window = WindowId::None);
bool InjectMouseMotion(int x, int y, WindowId window = WindowId::None);
// The pointer leaves the window (entered false) or comes back over it.
bool InjectPointerCrossing(bool entered, WindowId window = WindowId::None);
// notches may be fractional (a high-resolution wheel); 1 is one notch away from the user.
bool InjectMouseWheel(float notches, WindowId window = WindowId::None);
// The SDL scancode of a key name as SDL spells it ("Return", "Left", "A"), with "_" for a space
// ("Left_Alt"); 0 when unknown. An injected key carries the injected modifier keys held.
int ScancodeFromName(const std::string& name);
// The virtual-key code the key table gives the key of that name (0 for none).
uint32_t VirtualKeyFromName(const std::string& name);

}  // namespace plat
