// The common face of the keyboard and the raw joysticks: acquiring for the foreground window,
// the device's description and what a read can answer.
#pragma once
#include <cstdint>
#include <string>

namespace plat {

enum class DeviceRead {
    Ok,
    InputLost,    // focus went away (or the device was unplugged) since it was acquired
    NotAcquired,  // never acquired, or released
    Failed,       // the device cannot answer this read at all
};

struct DeviceCaps {
    uint32_t axes = 0;
    uint32_t buttons = 0;
    uint32_t povs = 0;
};

class InputDevice {
public:
    virtual ~InputDevice() = default;
    InputDevice(const InputDevice&) = delete;
    InputDevice& operator=(const InputDevice&) = delete;

    // Claims the device for our window; fails while the window has no input focus.
    virtual bool Acquire();
    virtual void Unacquire();

    const std::u16string& ProductName() const { return product_; }
    const std::u16string& InstanceName() const { return instance_; }
    const DeviceCaps& Caps() const { return caps_; }

protected:
    InputDevice() = default;
    // Ok when acquired and the focus has not been lost since; a loss unacquires.
    DeviceRead CheckAcquired();

    std::u16string product_;
    std::u16string instance_;
    DeviceCaps caps_;

private:
    bool acquired_ = false;
    uint32_t epoch_ = 0;
};

// UTF-8 from SDL into the UTF-16 used inside; bad sequences become U+FFFD.
std::u16string Utf16FromUtf8(const char* text);

}  // namespace plat
