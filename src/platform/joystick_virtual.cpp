/*
 * Plugs software pads into SDL's virtual joystick driver, where Joystick finds them like hardware.
 * Attach takes one reference on the joystick subsystem, and the finished object holds it, with the
 * opened device, until its destructor gives both back. The setters hand raw values straight to SDL
 * and return true only when SDL accepts them.
 */
#include "platform/joystick_virtual.h"

#include "platform/joystick.h"

#include <SDL.h>

#include <utility>

namespace plat {

// The setters use the pointer; the destructor works from the instance id, which stays the same
// while device indices move.
struct VirtualJoystick::Handle {
    SDL_Joystick* joystick = nullptr;
    SDL_JoystickID id = -1;
};

std::unique_ptr<VirtualJoystick> VirtualJoystick::Attach(const char* name, int axes, int buttons, int hats) {
    if (!StartJoysticks())
        return nullptr;
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = static_cast<Uint16>(axes);
    desc.nbuttons = static_cast<Uint16>(buttons);
    desc.nhats = static_cast<Uint16>(hats);
    desc.name = name;
    int index = SDL_JoystickAttachVirtualEx(&desc);
    SDL_Joystick* j = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    // A negative index means nothing was attached, so only a failed open needs the detach; both
    // failures return the reference StartJoysticks took.
    if (!j) {
        if (index >= 0)
            SDL_JoystickDetachVirtual(index);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        return nullptr;
    }
    auto handle = std::make_unique<Handle>(Handle{j, SDL_JoystickInstanceID(j)});
    return std::unique_ptr<VirtualJoystick>(new VirtualJoystick(std::move(handle)));
}

VirtualJoystick::VirtualJoystick(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

VirtualJoystick::~VirtualJoystick() {
    if (!handle_)
        return;
    // Once the subsystem is down its devices are gone too, so there is nothing left to close,
    // detach or release.
    if (SDL_WasInit(SDL_INIT_JOYSTICK)) {
        if (SDL_Joystick* j = SDL_JoystickFromInstanceID(handle_->id))
            SDL_JoystickClose(j);
        // Device indices shift as pads come and go; find ours by its instance.
        for (int i = 0, n = SDL_NumJoysticks(); i < n; ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == handle_->id) {
                SDL_JoystickDetachVirtual(i);
                break;
            }
        }
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
}

bool VirtualJoystick::SetAxis(int axis, int16_t value) {
    return SDL_JoystickSetVirtualAxis(handle_->joystick, axis, value) == 0;
}

bool VirtualJoystick::SetButton(int button, bool down) {
    return SDL_JoystickSetVirtualButton(handle_->joystick, button, down ? 1 : 0) == 0;
}

bool VirtualJoystick::SetHat(int hat, uint8_t directions) {
    return SDL_JoystickSetVirtualHat(handle_->joystick, hat, directions) == 0;
}

}  // namespace plat
