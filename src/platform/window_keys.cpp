/*
 * Turns an SDL key event into the message number, wParam and lParam of a key message. TranslateKey
 * drives it: VirtualKeyOf maps the physical key to a virtual key code, IsExtended tells whether
 * the key belongs to the extended group, and the modifiers choose between the plain and the system
 * message. No state is kept between calls, so previous state and release come from the arguments
 * alone.
 */
#include "platform/window_events_internal.h"

namespace plat::detail {

// Goes by the key's position, not by the character the layout gives it, and takes no modifiers, so
// a keypad digit maps to its Numpad code whatever Num Lock says.
uint32_t VirtualKeyOf(SDL_Scancode sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return vk::KeyA + (sc - SDL_SCANCODE_A);
    // SDL numbers the digit row 1 to 9 and then 0, so 0 cannot join the range and has its own case
    // below; the keypad is the same. The 3 key gives Key0 + 1 + 2 = Key0 + 3.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return vk::Key0 + 1 + (sc - SDL_SCANCODE_1);
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
        return vk::F1 + (sc - SDL_SCANCODE_F1);
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9)
        return vk::Numpad0 + 1 + (sc - SDL_SCANCODE_KP_1);
    switch (sc) {
        case SDL_SCANCODE_0: return vk::Key0;
        case SDL_SCANCODE_KP_0: return vk::Numpad0;
        // Both Enter keys share one code here; the extended bit from IsExtended tells them apart.
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: return vk::Return;
        case SDL_SCANCODE_ESCAPE: return vk::Escape;
        case SDL_SCANCODE_BACKSPACE: return vk::Back;
        case SDL_SCANCODE_TAB: return vk::Tab;
        case SDL_SCANCODE_SPACE: return vk::Space;
        case SDL_SCANCODE_MINUS: return vk::OemMinus;
        case SDL_SCANCODE_EQUALS: return vk::OemPlus;
        case SDL_SCANCODE_LEFTBRACKET: return vk::Oem4;
        case SDL_SCANCODE_RIGHTBRACKET: return vk::Oem6;
        case SDL_SCANCODE_BACKSLASH: return vk::Oem5;
        case SDL_SCANCODE_SEMICOLON: return vk::Oem1;
        case SDL_SCANCODE_APOSTROPHE: return vk::Oem7;
        case SDL_SCANCODE_GRAVE: return vk::Oem3;
        case SDL_SCANCODE_COMMA: return vk::OemComma;
        case SDL_SCANCODE_PERIOD: return vk::OemPeriod;
        case SDL_SCANCODE_SLASH: return vk::Oem2;
        case SDL_SCANCODE_CAPSLOCK: return vk::Capital;
        case SDL_SCANCODE_PRINTSCREEN: return vk::Snapshot;
        case SDL_SCANCODE_SCROLLLOCK: return vk::Scroll;
        case SDL_SCANCODE_PAUSE: return vk::Pause;
        case SDL_SCANCODE_INSERT: return vk::Insert;
        case SDL_SCANCODE_HOME: return vk::Home;
        case SDL_SCANCODE_PAGEUP: return vk::Prior;
        case SDL_SCANCODE_DELETE: return vk::Delete;
        case SDL_SCANCODE_END: return vk::End;
        case SDL_SCANCODE_PAGEDOWN: return vk::Next;
        case SDL_SCANCODE_RIGHT: return vk::Right;
        case SDL_SCANCODE_LEFT: return vk::Left;
        case SDL_SCANCODE_DOWN: return vk::Down;
        case SDL_SCANCODE_UP: return vk::Up;
        case SDL_SCANCODE_NUMLOCKCLEAR: return vk::NumLock;
        case SDL_SCANCODE_KP_DIVIDE: return vk::Divide;
        case SDL_SCANCODE_KP_MULTIPLY: return vk::Multiply;
        case SDL_SCANCODE_KP_MINUS: return vk::Subtract;
        case SDL_SCANCODE_KP_PLUS: return vk::Add;
        case SDL_SCANCODE_KP_PERIOD: return vk::Decimal;
        case SDL_SCANCODE_APPLICATION: return vk::Apps;
        // Left and right fold into one code. For Ctrl and Alt the right key is marked extended,
        // but the two Shift keys come out alike.
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL: return vk::Control;
        case SDL_SCANCODE_LSHIFT:
        case SDL_SCANCODE_RSHIFT: return vk::Shift;
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT: return vk::Menu;
        case SDL_SCANCODE_LGUI: return vk::LWin;
        case SDL_SCANCODE_RGUI: return vk::RWin;
        default: return 0;
    }
}

namespace {
// These keys share a code with another key or sit outside the main block; the keypad's own digits
// and period are absent.
bool IsExtended(SDL_Scancode sc) {
    switch (sc) {
        case SDL_SCANCODE_RCTRL:
        case SDL_SCANCODE_RALT:
        case SDL_SCANCODE_KP_ENTER:
        case SDL_SCANCODE_KP_DIVIDE:
        case SDL_SCANCODE_INSERT:
        case SDL_SCANCODE_DELETE:
        case SDL_SCANCODE_HOME:
        case SDL_SCANCODE_END:
        case SDL_SCANCODE_PAGEUP:
        case SDL_SCANCODE_PAGEDOWN:
        case SDL_SCANCODE_LEFT:
        case SDL_SCANCODE_RIGHT:
        case SDL_SCANCODE_UP:
        case SDL_SCANCODE_DOWN:
        case SDL_SCANCODE_NUMLOCKCLEAR:
        case SDL_SCANCODE_PRINTSCREEN:
        case SDL_SCANCODE_LGUI:
        case SDL_SCANCODE_RGUI:
        case SDL_SCANCODE_APPLICATION: return true;
        default: return false;
    }
}
}  // namespace

KeyMessage TranslateKey(SDL_Scancode scancode, uint16_t modifiers, bool down, bool repeat) {
    KeyMessage km;
    uint32_t key = VirtualKeyOf(scancode);
    // The message stays 0, which tells the caller that there is nothing to send.
    if (key == 0)
        return km;
    bool alt = (modifiers & KMOD_ALT) != 0;
    bool ctrl = (modifiers & KMOD_CTRL) != 0;
    // Ctrl with Alt, as AltGr may report, stays an ordinary key, though AltDown is still set
    // below. Alt is tested by key as well, because its own release may come with Alt already gone
    // from the modifiers.
    bool system = (alt && !ctrl) || key == vk::F10 || key == vk::Menu;
    uint32_t bits = 1;  // repeat count: every event is one stroke
    if (IsExtended(scancode))
        bits |= key_flags::Extended;
    if (alt)
        bits |= key_flags::AltDown;
    // A release counts as previously down whatever repeat says; a press does so only when it
    // repeats.
    if (!down)
        bits |= key_flags::WasDown | key_flags::Released;
    else if (repeat)
        bits |= key_flags::WasDown;
    if (down)
        km.message = system ? msg::SysKeyDown : msg::KeyDown;
    else
        km.message = system ? msg::SysKeyUp : msg::KeyUp;
    km.wParam = key;
    km.lParam = static_cast<LParam>(bits);
    return km;
}

}  // namespace plat::detail
