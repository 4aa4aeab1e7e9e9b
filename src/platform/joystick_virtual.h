// Software controllers for tests and tools: they enumerate, open and read like real pads, so
// everything above the platform layer runs unchanged against them.
#pragma once
#include <cstdint>
#include <memory>

namespace plat {

// Hat directions for SetHat; combine two for the diagonals.
constexpr uint8_t kHatCentred = 0;
constexpr uint8_t kHatUp = 1;
constexpr uint8_t kHatRight = 2;
constexpr uint8_t kHatDown = 4;
constexpr uint8_t kHatLeft = 8;

class VirtualJoystick {
public:
    // Plugs in a controller (appended after those already attached); null on failure.
    static std::unique_ptr<VirtualJoystick> Attach(const char* name, int axes, int buttons, int hats);
    // Unplugs it.
    ~VirtualJoystick();
    VirtualJoystick(const VirtualJoystick&) = delete;
    VirtualJoystick& operator=(const VirtualJoystick&) = delete;

    // Raw values as the device would report them; readers see them after their next poll.
    bool SetAxis(int axis, int16_t value);
    bool SetButton(int button, bool down);
    bool SetHat(int hat, uint8_t directions);

private:
    struct Handle;
    explicit VirtualJoystick(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};

}  // namespace plat
