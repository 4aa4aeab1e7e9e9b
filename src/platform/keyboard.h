// The system keyboard as a table of 256 key bytes, indexed by the key codes of the game's key
// maps (PC set-1 scan codes, extended keys with 0x80 added), read from SDL's scancodes.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/input_device.h"
#include "platform/input_events.h"

namespace plat {

// The key code for an SDL scancode; 0 when the key has none.
uint8_t KeyCodeForScancode(int sdlScancode);
// The SDL scancode of a key code; 0 (unknown) when none maps to it.
int ScancodeForKeyCode(uint8_t code);

class Keyboard : public InputDevice {
public:
    // Null when SDL's event system cannot be started.
    static std::unique_ptr<Keyboard> Open();
    ~Keyboard() override;

    // Fills 256 key bytes (0x80 = down) while acquired and focused; keys is untouched otherwise.
    DeviceRead Read(uint8_t* keys);

private:
    Keyboard() = default;
};

}  // namespace plat
