/*
 * Opens the keyboard and the game controllers into one static table and reads them by slot number.
 * Create fills the table with the keyboard first, because PollKeyboard expects it in slot 0. Reads
 * that find a device lost acquire it again but still fail, so the caller gets data from a later
 * call at the earliest.
 */
#include "media/joypads.h"

#include <utility>

#include "platform/keyboard.h"

namespace {

constexpr int32_t kAxisLimit = 1024;       // controllers report -1024 to 1024
constexpr uint32_t kStickDeadZone = 5000;  // half of each side's travel, X and Y only

// count is both the number of filled slots and the index of the next free one; instances counts
// the living TJoypads objects.
struct JoypadTable {
    TJoypadSlot slots[TJoypads::kSlotCount];
    int32_t count = 0;
    plat::WindowId window = plat::WindowId::None;
    int instances = 0;
};

JoypadTable& Table() {
    static JoypadTable table;
    return table;
}

}  // namespace

TJoypads::TJoypads() {
    JoypadTable& t = Table();
    // Only when no other object is alive is the table wiped, which also destroys devices still
    // held in it.
    if (t.instances++ == 0) {
        for (TJoypadSlot& s : t.slots)
            s = TJoypadSlot{};
        t.count = 0;
    }
}

TJoypads::~TJoypads() { --Table().instances; }

// Fails only over the keyboard; having no controller still gives true.
bool TJoypads::Create(void* /*instance*/, plat::WindowId window) {
    Table().window = window;
    if (!SetupKeyboard())
        return false;
    for (int i = 0, n = plat::Joystick::Count(); i < n; ++i) {
        if (SetupDevice(i) == kEnumStop)
            break;
    }
    return true;
}

bool TJoypads::SetupKeyboard() {
    std::unique_ptr<plat::Keyboard> keyboard = plat::Keyboard::Open();
    if (!keyboard)
        return false;
    AddDevice(std::move(keyboard));
    return true;
}

int TJoypads::SetupDevice(int index) {
    std::unique_ptr<plat::Joystick> joy = plat::Joystick::Open(index);
    // A controller that cannot be opened takes no slot: if index 0 fails and index 1 opens, the
    // latter lands in slot 1.
    if (!joy)
        return kEnumContinue;
    // A pad without the two stick axes stops the enumeration, later pads included.
    if (!joy->SetRange(plat::kAxisX, -kAxisLimit, kAxisLimit) ||
        !joy->SetRange(plat::kAxisY, -kAxisLimit, kAxisLimit))
        return kEnumStop;
    // Z and the slider are optional, so their results are ignored.
    joy->SetRange(plat::kAxisZ, -kAxisLimit, kAxisLimit);
    joy->SetRange(plat::kAxisSlider0, -kAxisLimit, kAxisLimit);
    if (!joy->SetDeadZone(plat::kAxisX, kStickDeadZone) || !joy->SetDeadZone(plat::kAxisY, kStickDeadZone))
        return kEnumStop;
    AddDevice(std::move(joy));
    return kEnumContinue;
}

void TJoypads::AddDevice(std::unique_ptr<plat::InputDevice> device) {
    JoypadTable& t = Table();
    // A device that finds the table full is destroyed on return, since the parameter owns it.
    if (t.count >= kSlotCount || !device)
        return;
    TJoypadSlot& s = t.slots[t.count];
    s.present = 1;
    s.instanceName = device->InstanceName();
    s.productName = device->ProductName();
    s.axes = device->Caps().axes;
    s.buttons = device->Caps().buttons;
    s.povs = device->Caps().povs;
    // Moved last, because the lines above still read names and capabilities through the pointer.
    s.device = std::move(device);
    ++t.count;
}

bool TJoypads::Acquire(int n) {
    if (n < 0 || n >= kSlotCount || !Table().slots[n].device)
        return false;
    return Table().slots[n].device->Acquire();
}

// After ReleaseAll the slot has no device, which counts as having no keyboard and not as a failed
// read.
bool TJoypads::PollKeyboard(uint8_t* buffer) {
    TJoypadSlot& s = Table().slots[0];
    if (!s.device || s.present == 0)
        return true;
    auto* keyboard = dynamic_cast<plat::Keyboard*>(s.device.get());
    if (!keyboard)
        return false;
    switch (keyboard->Read(buffer)) {
        case plat::DeviceRead::Ok: return true;
        case plat::DeviceRead::InputLost:
        case plat::DeviceRead::NotAcquired: Acquire(0); return false;
        default: return false;
    }
}

bool TJoypads::ReadState(int n, plat::JoystickState* state) {
    if (n < 0 || n >= kSlotCount || !Table().slots[n].device || !state)
        return false;
    auto* joy = dynamic_cast<plat::Joystick*>(Table().slots[n].device.get());
    if (!joy)
        return false;
    plat::DeviceRead r = joy->Poll();
    // The state is read only after a good poll, so r holds the first failure of either step and
    // one test below covers both. Slot 0 never gets here, as the keyboard fails the cast.
    if (r == plat::DeviceRead::Ok)
        r = joy->Read(*state);
    if (r == plat::DeviceRead::InputLost || r == plat::DeviceRead::NotAcquired)
        joy->Acquire();
    return r == plat::DeviceRead::Ok;
}

// Names, capabilities and the present mark stay behind; with count at 0 the next device added goes
// into slot 0 again.
void TJoypads::ReleaseAll() {
    JoypadTable& t = Table();
    for (int i = 0; i < t.count && i < kSlotCount; ++i) {
        if (t.slots[i].device) {
            t.slots[i].device->Unacquire();
            t.slots[i].device.reset();
        }
    }
    t.count = 0;
}

int TJoypads::DeviceCount() const { return Table().count; }

const TJoypadSlot* TJoypads::Slot(int n) const {
    return n >= 0 && n < kSlotCount ? &Table().slots[n] : nullptr;
}
