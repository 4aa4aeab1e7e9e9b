// Input devices: the keyboard through a key map, and one selected game controller, turned into
// the engine's button word and a state record. All devices share one keyboard state and one
// table of opened devices; each has its own eight key maps.
#pragma once
#include <cstdint>
#include <string>

#include "media/key_map.h"
#include "platform/window.h"

// What a device produces each frame, and what input records keep.
struct TInputState {
    uint32_t buttons;
    int32_t x, y, z, slider;  // -1024 to 1024 from a controller
    int32_t xRange, yRange, zRange, sliderRange;
    int32_t pov;  // hundredths of a degree, -1 centred
};

constexpr int kKeyboardBytes = 256;
constexpr int kMaxControllers = 8;       // controllers an input device can select
constexpr int kControllerButtons = 12;   // controller buttons that reach the button word
constexpr int32_t kAxisThreshold = 768;  // stick travel beyond which a direction counts
constexpr int32_t kAxisRange = 1024;

class TInputDevice {
public:
    // mapNumber 0 to 7 starts on that built-in map; -1 takes a fresh, empty one.
    TInputDevice(void* instance, plat::WindowId window, int mapNumber);
    virtual ~TInputDevice();
    TInputDevice(const TInputDevice&) = delete;
    TInputDevice& operator=(const TInputDevice&) = delete;

    // Opens the shared devices once; true when at least one controller is there.
    virtual bool OpenJoysticks();
    virtual void Close();
    // Refreshes the shared keyboard state and copies its 256 bytes (zeros on failure).
    virtual bool ReadKeyboard(uint8_t* buffer);
    virtual uint32_t BuildState(TInputState* state);
    virtual bool IsKeyDown(int code);
    // Button count and product name of device slot n (0 keyboard, k controller k).
    virtual uint32_t GetButtonCount(int n);
    virtual std::u16string GetProductName(int n);

    // index = button bit number * 4 + slot; code 0 removes.
    bool SetKeyMapEntry(int index, int code);
    int FindEntry(uint32_t bits, int n);
    bool SelectJoystick(int n);

    // The map in use, or null when none was left.
    const TKeyMap* CurrentKeyMap() const { return currentMap_; }
    // The controllers opened for all devices: -1 not opened, else 0 to 8.
    static int ControllerCount();

private:
    void* instance_;
    plat::WindowId window_;
    int nextFreeMap_ = kFirstFreeKeyMap;
    TKeyMap maps_[kKeyMapCount];
    int currentMapNumber_ = -1;
    TKeyMap* currentMap_ = nullptr;
};
