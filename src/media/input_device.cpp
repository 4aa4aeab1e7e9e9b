/*
 * Merges the keyboard, through a key map, and one game controller into a single set of button
 * bits. The device states, the acquired flags and the controller count are shared by all
 * TInputDevice objects: the first one opens them and the last one closes them. ReadKeyboard
 * refreshes the shared key bytes, and BuildState works from those without polling the keyboard
 * itself, so it should follow ReadKeyboard in each round.
 */
#include "media/input_device.h"

#include <algorithm>
#include <cstring>

#include "media/joypads.h"
#include "platform/joystick.h"

namespace {

constexpr uint32_t kFirstControllerButtonBit = 0x10;

struct SharedInput {
    uint8_t keyboard[kKeyboardBytes] = {};
    bool keyboardValid = false;
    bool keyboardAcquired = false;
    bool joystickAcquired[kMaxControllers + 1] = {};  // 1 to 8 used
    // -1 means not opened, while 0 means opened with no controller found; OpenJoysticks and
    // CloseShared rely on the difference.
    int32_t controllerCount = -1;
    int instances = 0;
    TJoypads joypads;
};

SharedInput& Shared() {
    static SharedInput shared;
    return shared;
}

void ClearAcquired(SharedInput& s) {
    s.keyboardAcquired = false;
    std::fill(std::begin(s.joystickAcquired), std::end(s.joystickAcquired), false);
}

void CloseShared(SharedInput& s) {
    if (s.controllerCount != -1)
        s.joypads.ReleaseAll();
    ClearAcquired(s);
    s.controllerCount = -1;
}

}  // namespace

TInputDevice::TInputDevice(void* instance, plat::WindowId window, int mapNumber)
    : instance_(instance), window_(window) {
    SharedInput& s = Shared();
    // Only the first object resets and opens the shared part, so its instance and window are the
    // ones handed to the joypads.
    if (s.instances++ == 0) {
        std::memset(s.keyboard, 0, sizeof s.keyboard);
        s.keyboardValid = false;
        ClearAcquired(s);
        TInputDevice::OpenJoysticks();
    }
    for (int n = 0; n < kKeyMapCount; ++n)
        maps_[n] = BuiltInKeyMap(n);
    // A valid number selects that built-in map. -1 takes the next free slot and blanks it, which
    // has to come after the loop above or the built-in entries would return.
    if (mapNumber >= 0 && mapNumber < kKeyMapCount) {
        currentMapNumber_ = mapNumber;
    } else if (mapNumber == -1 && nextFreeMap_ < kKeyMapCount) {
        currentMapNumber_ = nextFreeMap_++;
        maps_[currentMapNumber_] = TKeyMap{};
    }
    currentMap_ = currentMapNumber_ >= 0 ? &maps_[currentMapNumber_] : nullptr;
}

TInputDevice::~TInputDevice() {
    SharedInput& s = Shared();
    if (--s.instances == 0)
        CloseShared(s);
}

int TInputDevice::ControllerCount() { return Shared().controllerCount; }

bool TInputDevice::OpenJoysticks() {
    SharedInput& s = Shared();
    // An earlier successful opening is reused. After a failed Create the count stays -1, so a
    // later call tries again.
    if (s.controllerCount >= 0)
        return s.controllerCount > 0;
    if (!s.joypads.Create(instance_, window_))
        return false;
    // Device 0 is the keyboard, so it is taken off the count; controllers are numbered from 1.
    s.controllerCount = std::min(s.joypads.DeviceCount() - 1, kMaxControllers);
    ClearAcquired(s);
    return s.controllerCount > 0;
}

// This closes the devices for every object, not just this one. Until OpenJoysticks succeeds again,
// the count of -1 makes BuildState use the keyboard alone.
void TInputDevice::Close() { CloseShared(Shared()); }

bool TInputDevice::ReadKeyboard(uint8_t* buffer) {
    SharedInput& s = Shared();
    // Cleared first, so that a failed poll leaves the caller with no keys down instead of old
    // contents.
    if (buffer)
        std::memset(buffer, 0, kKeyboardBytes);
    if (!s.keyboardAcquired)
        s.keyboardAcquired = s.joypads.Acquire(0);
    bool ok = s.joypads.PollKeyboard(s.keyboard);
    s.keyboardValid = ok;
    if (ok && buffer)
        std::memcpy(buffer, s.keyboard, kKeyboardBytes);
    return ok;
}

// Only the low 8 bits of the code count: 0x1C8 reads the same entry as 0xC8.
bool TInputDevice::IsKeyDown(int code) { return (Shared().keyboard[static_cast<uint8_t>(code)] & 0x80) != 0; }

uint32_t TInputDevice::BuildState(TInputState* state) {
    SharedInput& s = Shared();
    if (state)
        *state = TInputState{};
    uint32_t bits = 0;
    if (s.keyboardValid && currentMap_) {
        for (const TKeyMapPair& p : currentMap_->pairs) {
            // A pair with no bits ends the map. Several pairs may carry the same bit, and holding
            // any one of their keys sets it.
            if (p.bits == 0)
                break;
            if (IsKeyDown(static_cast<int>(p.code & 0xFF)))
                bits |= p.bits;
        }
    }
    // A device left without a map reads the keyboard bits (none) and no controller.
    int n = currentMap_ ? currentMap_->joystick : 0;
    if (n < 1 || n > s.controllerCount) {
        if (state)
            state->buttons = bits;
        return bits;
    }
    if (!s.joystickAcquired[n])
        s.joystickAcquired[n] = s.joypads.Acquire(n);
    plat::JoystickState joy;
    if (!s.joypads.ReadState(n, &joy)) {
        if (state) {
            // With no controller reading, the direction keys stand in for the stick as -1, 0 or 1
            // in a range of 1. Opposite keys held together match neither side and give 0.
            uint32_t horizontal = bits & (kButtonLeft | kButtonRight);
            uint32_t vertical = bits & (kButtonUp | kButtonDown);
            state->x = horizontal == kButtonLeft ? -1 : horizontal == kButtonRight ? 1 : 0;
            state->y = vertical == kButtonUp ? -1 : vertical == kButtonDown ? 1 : 0;
            state->xRange = 1;
            state->yRange = 1;
            state->buttons = bits;
        }
        return bits;
    }
    // The stick adds to the keyboard bits and does not replace them. A value exactly at the
    // threshold still counts as centred.
    if (joy.x < -kAxisThreshold)
        bits |= kButtonLeft;
    else if (joy.x > kAxisThreshold)
        bits |= kButtonRight;
    if (joy.y < -kAxisThreshold)
        bits |= kButtonUp;
    else if (joy.y > kAxisThreshold)
        bits |= kButtonDown;
    for (int i = 0; i < kControllerButtons; ++i) {
        if (joy.buttons[i] & 0x80)
            bits |= kFirstControllerButtonBit << i;
    }
    if (state) {
        state->buttons = bits;
        state->x = joy.x;
        state->y = joy.y;
        state->z = joy.z;
        state->slider = joy.slider[0];
        state->xRange = state->yRange = state->zRange = state->sliderRange = kAxisRange;
        state->pov = static_cast<int32_t>(joy.pov[0]);
    }
    return bits;
}

uint32_t TInputDevice::GetButtonCount(int n) {
    // A slot without a device (never filled, or released) reads as empty.
    const TJoypadSlot* slot = Shared().joypads.Slot(n);
    return slot && slot->device ? slot->buttons : 0;
}

std::u16string TInputDevice::GetProductName(int n) {
    const TJoypadSlot* slot = Shared().joypads.Slot(n);
    return slot && slot->device ? slot->productName : std::u16string();
}

// Finds the pair with these bits after skipping n earlier matches. With bits 1, 2, 1 and then the
// end pair, n = 1 gives index 2, while n = 3 gives index 3, the end pair, where a new entry can
// go. kPairCount means no map is selected or the table is full without a match.
int TInputDevice::FindEntry(uint32_t bits, int n) {
    if (!currentMap_)
        return TKeyMap::kPairCount;
    for (int i = 0; i < TKeyMap::kPairCount; ++i) {
        const TKeyMapPair& p = currentMap_->pairs[i];
        if (p.bits == 0)
            return i;
        if (p.bits == bits) {
            if (n < 1)
                return i;
            --n;
        }
    }
    return TKeyMap::kPairCount;
}

bool TInputDevice::SetKeyMapEntry(int index, int code) {
    // A negative index would shift by a negative count; it names no button either.
    if (!currentMap_ || index < 0 || index >= TKeyMap::kPairCount)
        return false;
    // Each button owns four consecutive indexes: index 6 means bit 1 << 1 and its third key. If
    // fewer keys are stored, the new one is appended and is later found at the first unused of the
    // four.
    uint32_t bit = 1u << (index / 4);
    int k = FindEntry(bit, index % 4);
    if (k == TKeyMap::kPairCount)
        return false;
    TKeyMapPair* pairs = currentMap_->pairs;
    uint32_t key = static_cast<uint32_t>(code) & 0xFF;
    if (pairs[k].bits == 0) {
        // Appending at the end pair: stored even for code 0.
        pairs[k] = {bit, key};
        if (k < TKeyMap::kPairCount - 1)
            pairs[k + 1] = {0, 0};
    } else if (key == 0) {
        // Removal closes the gap, because a pair with no bits in the middle would hide everything
        // behind it. The button's later keys move down one index, so clearing several of them
        // should start from the highest.
        int end = k + 1;
        while (end < TKeyMap::kPairCount && pairs[end].bits != 0)
            ++end;
        int last = std::min(end, TKeyMap::kPairCount - 1);
        for (int i = k; i < last; ++i)
            pairs[i] = pairs[i + 1];
        pairs[last] = {0, 0};
    } else {
        pairs[k].code = key;
    }
    return true;
}

bool TInputDevice::SelectJoystick(int n) {
    // 0 selects no controller. While the devices are not open the count is -1, and even 0 is
    // refused.
    if (!currentMap_ || n < 0 || n > Shared().controllerCount)
        return false;
    // The choice is stored in the key map, so it belongs to that map and BuildState reads it from
    // there.
    currentMap_->joystick = n;
    return true;
}
