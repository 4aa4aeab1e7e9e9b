/*
 * Checks the device table behind TJoypads: what gets a slot, how many fit, and how reads behave
 * when a device is lost. The table is shared by all TJoypads objects and by TInputDevice, which is
 * why tests release it before they open it again. Slot 0 is the keyboard and controllers follow
 * from slot 1. Pads must be plugged in before Create, which does the enumeration.
 */
#include <cstring>

#include "input_test_util.h"

namespace {

using Joypads = InputTest;

TEST_F(Joypads, WithoutControllersOnlyTheKeyboardIsThere) {
    TJoypads joypads;
    joypads.ReleaseAll();
    ASSERT_TRUE(joypads.Create(nullptr, plat::WindowId::None));
    EXPECT_EQ(joypads.DeviceCount(), 1);
    EXPECT_EQ(joypads.Slot(0)->productName, u"Keyboard");
    EXPECT_GT(joypads.Slot(0)->buttons, 100u);
    plat::JoystickState s;
    EXPECT_FALSE(joypads.ReadState(0, &s));  // the keyboard is no controller
    EXPECT_FALSE(joypads.ReadState(1, &s));
    EXPECT_FALSE(joypads.ReadState(10, &s));
    EXPECT_EQ(joypads.Slot(10), nullptr);

    joypads.ReleaseAll();
    EXPECT_EQ(joypads.DeviceCount(), 0);
    joypads.ReleaseAll();  // again on the empty table
    EXPECT_EQ(joypads.DeviceCount(), 0);
}

TEST_F(Joypads, TheEleventhDeviceIsIgnored) {
    // Ten pads and the keyboard make eleven devices for ten slots. The pad plugged in last carries
    // another name, so the check on slot 9 shows that it was the one left out.
    for (int i = 0; i < 10; ++i)
        Plug(i == 9 ? "Tenth" : "Pad");
    TJoypads joypads;
    ASSERT_TRUE(joypads.Create(nullptr, plat::WindowId::None));
    EXPECT_EQ(joypads.DeviceCount(), TJoypads::kSlotCount);
    EXPECT_EQ(joypads.Slot(9)->productName, u"Pad");

    // The input devices select at most eight of the nine.
    joypads.ReleaseAll();
    TInputDevice device(nullptr, plat::WindowId::None, -1);
    EXPECT_EQ(TInputDevice::ControllerCount(), kMaxControllers);
    EXPECT_TRUE(device.SelectJoystick(8));
    EXPECT_FALSE(device.SelectJoystick(9));
    // The refused choice of 9 leaves the earlier choice of 8 in place.
    EXPECT_EQ(device.CurrentKeyMap()->joystick, 8);
}

TEST_F(Joypads, APadWithoutStickAxesStopsTheEnumeration) {
    Plug("First", 2, 4, 0);
    Plug("One axis", 1, 4, 0);
    Plug("Third", 2, 4, 0);
    TJoypads joypads;
    ASSERT_TRUE(joypads.Create(nullptr, plat::WindowId::None));
    // The keyboard and "First" are counted. "Third" has enough axes but comes after the pad that
    // ends the enumeration.
    EXPECT_EQ(joypads.DeviceCount(), 2);
    EXPECT_EQ(joypads.Slot(1)->productName, u"First");
}

TEST_F(Joypads, ReadsReportLossAndRecoverOnTheNextRead) {
    plat::VirtualJoystick& pad = Plug();
    TJoypads joypads;
    ASSERT_TRUE(joypads.Create(nullptr, plat::WindowId::None));
    plat::JoystickState s;
    uint8_t keys[kKeyboardBytes];

    // Not acquired yet: the failing read acquires for the next one.
    EXPECT_FALSE(joypads.PollKeyboard(keys));
    EXPECT_TRUE(joypads.PollKeyboard(keys));
    EXPECT_FALSE(joypads.ReadState(1, &s));
    pad.SetAxis(0, 32767);
    ASSERT_TRUE(joypads.ReadState(1, &s));
    // A full deflection of 32767 on the virtual axis arrives scaled to 1024.
    EXPECT_EQ(s.x, 1024);

    plat::InjectFocus(false);
    // Losing focus loses the devices, and Acquire is refused until focus is back. Regaining focus
    // does not acquire by itself, so the next read still fails once.
    EXPECT_FALSE(joypads.PollKeyboard(keys));
    EXPECT_FALSE(joypads.ReadState(1, &s));
    EXPECT_FALSE(joypads.Acquire(0));
    plat::InjectFocus(true);
    EXPECT_FALSE(joypads.PollKeyboard(keys));  // this read acquires again
    EXPECT_TRUE(joypads.PollKeyboard(keys));

    // With the table released there is no keyboard: success, buffer untouched.
    joypads.ReleaseAll();
    std::memset(keys, 0x11, sizeof keys);
    // A true result does not prove that the buffer was filled, so a caller that relies on its
    // contents must set it beforehand.
    EXPECT_TRUE(joypads.PollKeyboard(keys));
    EXPECT_EQ(keys[0], 0x11);
    EXPECT_FALSE(joypads.Acquire(0));
}

}  // namespace
