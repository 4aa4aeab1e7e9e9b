// Key events in the shape of key messages: the virtual key code and the lParam bits (repeat
// count, extended key, Alt held, previous state, release). Shared by the pump and its tests.
#pragma once
#include <SDL.h>

#include "platform/messages.h"

namespace plat::detail {

struct KeyMessage {
    uint32_t message = 0;  // 0 when the key has no virtual key code
    WParam wParam = 0;
    LParam lParam = 0;
};

// Virtual key code of a physical key (0 when it has none).
uint32_t VirtualKeyOf(SDL_Scancode scancode);
// With Alt held (and Ctrl not), and for Alt and F10 themselves, keys are system keys.
KeyMessage TranslateKey(SDL_Scancode scancode, uint16_t modifiers, bool down, bool repeat);

}  // namespace plat::detail
