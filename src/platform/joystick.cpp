#include "platform/joystick.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/input_events.h"
#include "platform/platform.h"

namespace plat {

namespace {

constexpr int64_t kRawHalfSpan = 65535;  // 2 * raw + 1 runs from -65535 to 65535

bool Eligible(int deviceIndex) { return !IsHeadless() || SDL_JoystickIsVirtual(deviceIndex); }

// SDL device index of the index-th eligible controller, or -1.
int DeviceIndex(int index) {
    int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i) {
        if (Eligible(i) && index-- == 0)
            return i;
    }
    return -1;
}

}  // namespace

bool StartJoysticks() {
    // SDL drops pad input while none of its windows has the focus; we keep reading and let
    // acquisition decide, so the focus rule is ours alone (and holds for injected focus too).
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    return SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
}

int32_t ScaleJoystickAxis(int raw, const AxisScale& scale) {
    raw = std::clamp(raw, -32768, 32767);
    int64_t o = 2 * int64_t{raw} + 1;  // symmetric about the centre
    int64_t mag = o < 0 ? -o : o;
    int64_t span = int64_t{scale.max} - scale.min;
    int64_t centre = scale.min + span / 2;
    int64_t dz = std::min<int64_t>(scale.deadZone, kDeadZoneFull);
    // Inside the dead zone when mag / 65535 <= dz / 10000.
    int64_t num = mag * kDeadZoneFull - kRawHalfSpan * dz;
    if (num <= 0 || dz >= kDeadZoneFull)
        return static_cast<int32_t>(centre);
    int64_t den = kRawHalfSpan * (kDeadZoneFull - dz);
    if (num >= den)  // full travel reaches the ends exactly, even for an odd span
        return o < 0 ? scale.min : scale.max;
    int64_t offset = num * span / (2 * den);
    return static_cast<int32_t>(o < 0 ? centre - offset : centre + offset);
}

uint32_t PovFromHat(uint8_t hat) {
    switch (hat) {
        case SDL_HAT_UP: return 0;
        case SDL_HAT_RIGHTUP: return 4500;
        case SDL_HAT_RIGHT: return 9000;
        case SDL_HAT_RIGHTDOWN: return 13500;
        case SDL_HAT_DOWN: return 18000;
        case SDL_HAT_LEFTDOWN: return 22500;
        case SDL_HAT_LEFT: return 27000;
        case SDL_HAT_LEFTUP: return 31500;
        default: return kPovCentred;
    }
}

int Joystick::Count() {
    // Headless, only virtual pads count, and one exists only while the subsystem runs: no need
    // to start it (and scan the machine's devices) to find none.
    if (IsHeadless() && !SDL_WasInit(SDL_INIT_JOYSTICK))
        return 0;
    if (!StartJoysticks())
        return 0;
    int n = 0;
    for (int i = 0, all = SDL_NumJoysticks(); i < all; ++i)
        n += Eligible(i) ? 1 : 0;
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    return n;
}

std::unique_ptr<Joystick> Joystick::Open(int index) {
    if (!StartJoysticks())
        return nullptr;
    int device = DeviceIndex(index);
    SDL_Joystick* j = device >= 0 ? SDL_JoystickOpen(device) : nullptr;
    if (!j) {
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        return nullptr;
    }
    std::unique_ptr<Joystick> joy(new Joystick(SDL_JoystickInstanceID(j)));
    joy->product_ = Utf16FromUtf8(SDL_JoystickName(j));
    joy->instance_ = joy->product_;
    joy->axisCount_ = std::clamp(SDL_JoystickNumAxes(j), 0, int{kJoystickAxisCount});
    joy->caps_.axes = static_cast<uint32_t>(joy->axisCount_);
    joy->caps_.buttons = static_cast<uint32_t>(std::max(SDL_JoystickNumButtons(j), 0));
    joy->caps_.povs = static_cast<uint32_t>(std::max(SDL_JoystickNumHats(j), 0));
    WatchInputEvents();
    return joy;
}

Joystick::~Joystick() {
    // Look the handle up again: it is gone if SDL was shut down under us.
    if (SDL_WasInit(SDL_INIT_JOYSTICK)) {
        if (SDL_Joystick* j = SDL_JoystickFromInstanceID(instanceId_))
            SDL_JoystickClose(j);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
}

bool Joystick::Attached() const {
    if (!SDL_WasInit(SDL_INIT_JOYSTICK))
        return false;
    SDL_Joystick* j = SDL_JoystickFromInstanceID(instanceId_);
    return j && SDL_JoystickGetAttached(j);
}

bool Joystick::Acquire() { return Attached() && InputDevice::Acquire(); }

bool Joystick::SetRange(int axis, int32_t min, int32_t max) {
    if (axis < 0 || axis >= axisCount_ || min >= max)
        return false;
    scales_[axis].min = min;
    scales_[axis].max = max;
    return true;
}

bool Joystick::SetDeadZone(int axis, uint32_t tenThousandths) {
    if (axis < 0 || axis >= axisCount_ || tenThousandths > kDeadZoneFull)
        return false;
    scales_[axis].deadZone = tenThousandths;
    return true;
}

DeviceRead Joystick::Poll() {
    DeviceRead r = CheckAcquired();
    if (r != DeviceRead::Ok)
        return r;
    SDL_JoystickUpdate();
    if (!Attached()) {
        Unacquire();
        return DeviceRead::InputLost;
    }
    return DeviceRead::Ok;
}

DeviceRead Joystick::Read(JoystickState& state) {
    DeviceRead r = CheckAcquired();
    if (r != DeviceRead::Ok)
        return r;
    SDL_Joystick* j = SDL_WasInit(SDL_INIT_JOYSTICK) ? SDL_JoystickFromInstanceID(instanceId_) : nullptr;
    if (!j || !SDL_JoystickGetAttached(j)) {
        Unacquire();
        return DeviceRead::InputLost;
    }
    std::memset(&state, 0, sizeof state);
    int32_t axes[kJoystickAxisCount] = {};
    for (int a = 0; a < axisCount_; ++a)
        axes[a] = ScaleJoystickAxis(SDL_JoystickGetAxis(j, a), scales_[a]);
    state.x = axes[kAxisX];
    state.y = axes[kAxisY];
    state.z = axes[kAxisZ];
    state.rx = axes[kAxisRx];
    state.ry = axes[kAxisRy];
    state.rz = axes[kAxisRz];
    state.slider[0] = axes[kAxisSlider0];
    state.slider[1] = axes[kAxisSlider1];
    int hats = std::min<int>(static_cast<int>(caps_.povs), 4);
    for (int h = 0; h < 4; ++h)
        state.pov[h] = h < hats ? PovFromHat(SDL_JoystickGetHat(j, h)) : kPovCentred;
    int buttons = std::min<int>(static_cast<int>(caps_.buttons), 32);
    for (int b = 0; b < buttons; ++b)
        state.buttons[b] = SDL_JoystickGetButton(j, b) ? 0x80 : 0;
    return DeviceRead::Ok;
}

}  // namespace plat
