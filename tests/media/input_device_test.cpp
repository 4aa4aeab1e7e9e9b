/*
 * Drives TInputDevice with injected keys, focus changes and a virtual controller, and checks the
 * button word and TInputState it builds. ReadKeyboard takes the key snapshot and BuildState merges
 * it with the selected controller, so the tests call them in that order. The first read after a
 * start or a focus loss may only acquire the device, which is why many calls come in pairs. The
 * controller table is shared between device objects, and its count tells an unopened table (-1)
 * from an open one without controllers (0).
 */
#include "input_test_util.h"

namespace {

using InputDevices = InputTest;

// A device on a fresh map with K -> up and Space -> 0x10, reading controller 1.
std::unique_ptr<TInputDevice> MakeDevice(bool selectPad = true) {
    // The -1 picks no built-in map, so the entries set below are the ones in effect.
    auto d = std::make_unique<TInputDevice>(nullptr, plat::WindowId::None, -1);
    // Each button bit owns four key slots, so the index is bit * 4 plus the slot: 0 * 4 feeds bit
    // 0 (up), 4 * 4 feeds bit 4 (0x10).
    EXPECT_TRUE(d->SetKeyMapEntry(0 * 4, DIK_K));
    EXPECT_TRUE(d->SetKeyMapEntry(4 * 4, DIK_SPACE));
    if (selectPad) {
        // Selecting controller 1 fails unless one is plugged in, so tests call Plug before this
        // helper.
        EXPECT_TRUE(d->SelectJoystick(1));
    }
    return d;
}

// The limit is exclusive: 768 of 1024 gives no direction and 769 does. The two sides are not exact
// mirrors: raw 28688 already reads 769, while -28688 still reads -768 and it takes -28689 to set
// left.
TEST_F(InputDevices, StickTravelBeyond768AddsADirection) {
    plat::VirtualJoystick& pad = Plug();
    auto d = MakeDevice();
    struct Case {
        int16_t rawX, rawY;
        int32_t x, y;
        uint32_t bits;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0},
        {28672, 0, 768, 0, 0},
        {28688, 0, 769, 0, kButtonRight},
        {-28688, 0, -768, 0, 0},
        {-28689, 0, -769, 0, kButtonLeft},
        {0, 28672, 0, 768, 0},
        {0, 28688, 0, 769, kButtonDown},
        {0, -28689, 0, -769, kButtonUp},
        {16000, -16000, 0, 0, 0},  // inside the dead zone
        {32767, -32768, 1024, -1024, kButtonRight | kButtonUp},
    };
    for (const Case& c : cases) {
        pad.SetAxis(0, c.rawX);
        pad.SetAxis(1, c.rawY);
        TInputState s;
        d->ReadKeyboard(nullptr);
        d->BuildState(&s);  // the first read only acquires
        // The same bits come back as the return value and in the buttons field, so both are
        // checked.
        EXPECT_EQ(d->BuildState(&s), c.bits) << c.rawX << "," << c.rawY;
        EXPECT_EQ(s.buttons, c.bits);
        EXPECT_EQ(s.x, c.x);
        EXPECT_EQ(s.y, c.y);
        EXPECT_EQ(s.xRange, kAxisRange);
        EXPECT_EQ(s.sliderRange, kAxisRange);
    }
}

// Controller button n sets 0x10 << n, above the four direction bits: button 0 gives 0x10 and
// button 11 gives 0x8000. Buttons 12 and 13 are held too but must leave no trace.
TEST_F(InputDevices, OnlyTheFirstTwelveButtonsReachTheWord) {
    plat::VirtualJoystick& pad = Plug();
    auto d = MakeDevice();
    pad.SetButton(0, true);
    pad.SetButton(11, true);
    pad.SetButton(12, true);
    pad.SetButton(13, true);
    pad.SetAxis(2, -32768);
    pad.SetAxis(3, 32767);
    pad.SetHat(0, plat::kHatRight);
    TInputState s;
    d->BuildState(&s);
    // The full z axis and the hat pushed right add no direction bits; they show up in their own
    // fields.
    EXPECT_EQ(d->BuildState(&s), 0x10u | 0x8000u);
    EXPECT_EQ(s.z, -1024);
    EXPECT_EQ(s.slider, 0);  // the fourth axis is Rx, not a slider
    // The hat is given in hundredths of a degree clockwise from up, so right is 9000; -1 means
    // centred.
    EXPECT_EQ(s.pov, 9000);
    pad.SetHat(0, plat::kHatCentred);
    d->BuildState(&s);
    EXPECT_EQ(s.pov, -1);
}

TEST_F(InputDevices, KeysAndPadCombineAndTheKeyboardReadsAsLostInTheBackground) {
    plat::VirtualJoystick& pad = Plug();
    auto d = MakeDevice();
    Key(DIK_K, true);
    pad.SetButton(1, true);
    uint8_t keys[kKeyboardBytes];
    d->ReadKeyboard(keys);  // acquires on the way
    // This call acquires the pad, so that the checked BuildState further down can read it.
    d->BuildState(nullptr);
    ASSERT_TRUE(d->ReadKeyboard(keys));
    EXPECT_EQ(keys[DIK_K], 0x80);
    EXPECT_TRUE(d->IsKeyDown(DIK_K));
    EXPECT_EQ(d->BuildState(nullptr), kButtonUp | 0x20u);

    plat::InjectFocus(false);
    // A stale pressed byte is planted here to prove that the failed read overwrites the caller's
    // buffer.
    keys[DIK_K] = 0x80;
    EXPECT_FALSE(d->ReadKeyboard(keys));
    EXPECT_EQ(keys[DIK_K], 0);  // the copy is cleared
    TInputState s;
    EXPECT_EQ(d->BuildState(&s), 0u);  // no key bits, and the pad cannot be read either
    // A range of 1 instead of kAxisRange marks axes made from keys after a failed pad read.
    EXPECT_EQ(s.xRange, 1);

    plat::InjectFocus(true);
    Key(DIK_SPACE, true);
    // The first read after the focus returns takes the keyboard back; the next one must succeed.
    d->ReadKeyboard(keys);
    EXPECT_TRUE(d->ReadKeyboard(keys));
    d->BuildState(nullptr);
    EXPECT_EQ(d->BuildState(nullptr), 0x10u | 0x20u);  // K was released with the focus
    Key(DIK_SPACE, false);
}

TEST_F(InputDevices, AFailedPadReadGivesKeyDirectionsAsAxes) {
    auto pad = plat::VirtualJoystick::Attach("Pad", 2, 4, 0);
    ASSERT_TRUE(pad);
    auto d = std::make_unique<TInputDevice>(nullptr, plat::WindowId::None, 0);  // built-in map 0
    // The table still lists the pad, so BuildState tries to read it, fails and falls back to the
    // keys. Opposite keys cancel out: H and L together give x = 0.
    pad.reset();  // unplugged after the table was opened
    struct Case {
        uint8_t keys[2];
        int32_t x, y;
    };
    const Case cases[] = {
        {{DIK_H, 0}, -1, 0},    {{DIK_L, 0}, 1, 0},     {{DIK_K, 0}, 0, -1},     {{DIK_J, 0}, 0, 1},
        {{DIK_H, DIK_L}, 0, 0}, {{DIK_K, DIK_J}, 0, 0}, {{DIK_H, DIK_J}, -1, 1}, {{0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        for (uint8_t k : c.keys)
            if (k)
                Key(k, true);
        d->ReadKeyboard(nullptr);
        d->ReadKeyboard(nullptr);
        TInputState s;
        d->BuildState(&s);
        EXPECT_EQ(s.x, c.x) << int{c.keys[0]} << "+" << int{c.keys[1]};
        EXPECT_EQ(s.y, c.y);
        EXPECT_EQ(s.xRange, 1);
        EXPECT_EQ(s.yRange, 1);
        EXPECT_EQ(s.zRange, 0);
        // Releasing the keys keeps one row from leaking into the next.
        for (uint8_t k : c.keys)
            if (k)
                Key(k, false);
    }
}

// A controller number beyond the count is not treated as a failed read: the axes and their ranges
// become 0, with no -1 to 1 values made from the keys.
TEST_F(InputDevices, AControllerAboveTheCountGivesKeyboardBitsOnly) {
    Plug();
    auto d = std::make_unique<TInputDevice>(nullptr, plat::WindowId::None, 2);  // built-in map 2 reads pad 2
    EXPECT_EQ(TInputDevice::ControllerCount(), 1);
    EXPECT_EQ(d->CurrentKeyMap()->joystick, 2);
    Key(DIK_E, true);
    d->ReadKeyboard(nullptr);
    d->ReadKeyboard(nullptr);
    TInputState s;
    // A leftover value shows that BuildState resets the state it is given.
    s.x = 77;
    EXPECT_EQ(d->BuildState(&s), kButtonUp);
    EXPECT_EQ(s.buttons, kButtonUp);
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(s.xRange, 0);
    EXPECT_EQ(d->BuildState(nullptr), kButtonUp);  // no state given: nothing written
    Key(DIK_E, false);
}

TEST_F(InputDevices, NoControllerMeansCountZeroAndNoSelection) {
    TInputDevice d(nullptr, plat::WindowId::None, -1);
    EXPECT_EQ(TInputDevice::ControllerCount(), 0);
    EXPECT_FALSE(d.OpenJoysticks());
    EXPECT_FALSE(d.SelectJoystick(1));
    EXPECT_FALSE(d.SelectJoystick(-1));
    // Number 0 stands for the keyboard alone, so it can be selected without a controller once the
    // table is open.
    EXPECT_TRUE(d.SelectJoystick(0));
    EXPECT_EQ(d.GetProductName(0), u"Keyboard");
    EXPECT_EQ(d.GetButtonCount(1), 0u);

    // Close, then open again on demand.
    d.Close();
    EXPECT_EQ(TInputDevice::ControllerCount(), -1);
    EXPECT_FALSE(d.SelectJoystick(0));
    // False here means that no controller was found; the table is open all the same, as the count
    // going from -1 to 0 shows.
    EXPECT_FALSE(d.OpenJoysticks());
    EXPECT_EQ(TInputDevice::ControllerCount(), 0);
}

TEST_F(InputDevices, SharedDevicesCloseWithTheLastObject) {
    Plug("Named pad", 2, 6, 0);
    {
        TInputDevice a(nullptr, plat::WindowId::None, 0);
        {
            TInputDevice b(nullptr, plat::WindowId::None, -1);
            EXPECT_EQ(b.GetProductName(1), u"Named pad");
            EXPECT_EQ(b.GetButtonCount(1), 6u);
        }
        // The inner object is gone, but the outer one still holds the shared table open.
        EXPECT_EQ(TInputDevice::ControllerCount(), 1);
    }
    EXPECT_EQ(TInputDevice::ControllerCount(), -1);
}

}  // namespace
