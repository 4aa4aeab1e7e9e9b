// Game controllers read through SDL's raw joystick API: axes and buttons in the device's own
// order, scaled to a range and dead zone the caller sets, hats as point-of-view angles.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/input_device.h"

namespace plat {

// One reading of a controller, laid out as the system's joystick record (80 bytes).
struct JoystickState {
    int32_t x, y, z;      // SDL axes 0, 1, 2
    int32_t rx, ry, rz;   // SDL axes 3, 4, 5
    int32_t slider[2];    // SDL axes 6, 7
    uint32_t pov[4];      // hundredths of a degree clockwise from up; 0xFFFFFFFF centred or absent
    uint8_t buttons[32];  // 0x80 = down
};
static_assert(sizeof(JoystickState) == 80);

enum JoystickAxis {
    kAxisX,
    kAxisY,
    kAxisZ,
    kAxisRx,
    kAxisRy,
    kAxisRz,
    kAxisSlider0,
    kAxisSlider1,
    kJoystickAxisCount
};

constexpr uint32_t kPovCentred = 0xFFFFFFFFu;
constexpr uint32_t kDeadZoneFull = 10000;  // dead zones are given in ten-thousandths

struct AxisScale {
    int32_t min = 0;  // an axis nobody set reports 0 to 65535
    int32_t max = 65535;
    uint32_t deadZone = 0;
};

// Maps a raw SDL axis value (-32768..32767) into the scale: the centre part of the travel given
// by the dead zone reads as the centre, the rest runs linearly out to min and max.
int32_t ScaleJoystickAxis(int raw, const AxisScale& scale);
// SDL hat bits to a point-of-view angle.
uint32_t PovFromHat(uint8_t sdlHat);

// Starts SDL's joystick subsystem (one reference; SDL_QuitSubSystem gives it back).
bool StartJoysticks();

class Joystick : public InputDevice {
public:
    // Controllers attached now, in SDL's order. Headless, only virtual ones count, so that a
    // pad plugged into a test machine cannot change what tests see.
    static int Count();
    // Null when index is out of range or the device cannot be opened.
    static std::unique_ptr<Joystick> Open(int index);
    ~Joystick() override;

    bool Acquire() override;

    // False when the device has no such axis (or the values are unusable); nothing changes then.
    bool SetRange(int axis, int32_t min, int32_t max);
    bool SetDeadZone(int axis, uint32_t tenThousandths);

    // Asks the device for fresh values.
    DeviceRead Poll();
    // The values as of the last poll.
    DeviceRead Read(JoystickState& state);

private:
    explicit Joystick(int32_t instanceId) : instanceId_(instanceId) {}
    bool Attached() const;

    int32_t instanceId_;
    int axisCount_ = 0;
    AxisScale scales_[kJoystickAxisCount];
};

}  // namespace plat
