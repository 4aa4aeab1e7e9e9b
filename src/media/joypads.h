// The table of opened input devices under the input devices: slot 0 the keyboard, slots 1 to 9
// the game controllers in enumeration order, opened once per process and shared by all users.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/input_device.h"
#include "platform/joystick.h"
#include "platform/window.h"

// One filled place of the device table.
struct TJoypadSlot {
    int32_t present = 0;  // 1 once the slot was filled; stays 1 after the device is released
    std::unique_ptr<plat::InputDevice> device;
    std::u16string instanceName;
    std::u16string productName;
    uint32_t axes = 0;
    uint32_t buttons = 0;
    uint32_t povs = 0;
};

class TJoypads {
public:
    static constexpr int kSlotCount = 10;

    // The first object clears the table; every object works on the same process-wide table.
    TJoypads();
    virtual ~TJoypads();
    TJoypads(const TJoypads&) = delete;
    TJoypads& operator=(const TJoypads&) = delete;

    // Opens the keyboard (false when it cannot be opened) and then every attached controller.
    bool Create(void* instance, plat::WindowId window);
    bool Acquire(int n);
    // Reads slot 0 into 256 bytes; true without a keyboard (buffer untouched), false when the
    // read failed or the focus was lost (the keyboard is then acquired again for the next read).
    bool PollKeyboard(uint8_t* buffer);
    // Polls and reads controller n; false when there is none or the read failed.
    bool ReadState(int n, plat::JoystickState* state);
    void ReleaseAll();
    void AddDevice(std::unique_ptr<plat::InputDevice> device);
    bool SetupKeyboard();
    // The enumeration's answer for one controller.
    int SetupDevice(int index);

    int DeviceCount() const;
    // Slot n, or null outside 0 to 9.
    const TJoypadSlot* Slot(int n) const;

    static constexpr int kEnumContinue = 1;
    static constexpr int kEnumStop = 0;
};
