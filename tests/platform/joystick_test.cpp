/*
 * Checks the joystick layer, first its pure conversions and then whole devices. The conversion
 * tests feed raw axis values and hat bits straight to the scaling functions. The device tests
 * attach virtual pads, open them by index, set ranges and dead zones, and then acquire, poll and
 * read. Acquiring needs the input focus, and a poll is what brings the pad's new values into the
 * state that is read. The fixture therefore injects the focus first and flushes SDL's event queue
 * afterwards.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/input_events.h"
#include "platform/joystick.h"
#include "platform/joystick_virtual.h"
#include "platform/platform.h"

namespace {

// The dead zone counts in ten-thousandths of the travel, so 5000 is half of it. Beyond it the rest
// is stretched over the full range and fractions are cut towards zero: 28672 is 12288 past 16384,
// three quarters of what remains, and gives 768, while 28671 falls just short and gives 767. An
// unset scale runs from 0 to 65535.
TEST(JoystickAxis, ScalesIntoRangeAndDeadZone) {
    const plat::AxisScale pad{-1024, 1024, 5000};  // what the input devices ask for on X and Y
    const plat::AxisScale plain{-1024, 1024, 0};
    const plat::AxisScale unset{};
    struct Case {
        plat::AxisScale scale;
        int raw;
        int32_t expected;
    };
    const Case cases[] = {
        {plain, -32768, -1024},
        {plain, 32767, 1024},
        {plain, 0, 0},
        {plain, -1, 0},
        {plain, 16384, 512},
        // half the travel each side reads as centred, the rest runs on to the ends
        {pad, 0, 0},
        {pad, 16383, 0},
        {pad, -16384, 0},
        {pad, 32767, 1024},
        {pad, -32768, -1024},
        {pad, 28671, 767},
        {pad, 28672, 768},
        {pad, 28688, 769},
        {pad, -28688, -768},
        {pad, -28689, -769},
        {unset, -32768, 0},
        {unset, 32767, 65535},
        {plain, 40000, 1024},  // out-of-range raw values clamp
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::ScaleJoystickAxis(c.raw, c.scale), c.expected)
            << "raw " << c.raw << " dead zone " << c.scale.deadZone;
}

// Angles are hundredths of a degree clockwise from up, and a diagonal is two direction bits
// together: up and right give 4500. Centred needs a value of its own because 0 already means up.
TEST(JoystickAxis, HatsBecomePointOfViewAngles) {
    struct Case {
        uint8_t hat;
        uint32_t pov;
    };
    const Case cases[] = {
        {plat::kHatCentred, plat::kPovCentred},    {plat::kHatUp, 0},
        {plat::kHatUp | plat::kHatRight, 4500},    {plat::kHatRight, 9000},
        {plat::kHatDown | plat::kHatRight, 13500}, {plat::kHatDown, 18000},
        {plat::kHatDown | plat::kHatLeft, 22500},  {plat::kHatLeft, 27000},
        {plat::kHatUp | plat::kHatLeft, 31500},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::PovFromHat(c.hat), c.pov) << int{c.hat};
}

// Headless mode and the focus are process-wide, so TearDown puts headless mode back for the tests
// that follow.
class VirtualPads : public ::testing::Test {
protected:
    void SetUp() override {
        plat::SetHeadless(true);
        ASSERT_TRUE(plat::InjectFocus(true));
    }
    void TearDown() override {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        plat::SetHeadless(false);
    }
};

TEST_F(VirtualPads, EnumerateInAttachOrderAndDescribeThemselves) {
    // Holds only if pads of earlier tests are gone; each pad is detached when its owner goes out
    // of scope.
    EXPECT_EQ(plat::Joystick::Count(), 0);
    auto a = plat::VirtualJoystick::Attach("Pad A", 2, 4, 0);
    auto b = plat::VirtualJoystick::Attach("パッド B", 6, 12, 1);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(plat::Joystick::Count(), 2);
    auto j = plat::Joystick::Open(1);
    ASSERT_TRUE(j);
    EXPECT_EQ(j->ProductName(), u"パッド B");
    EXPECT_EQ(j->Caps().axes, 6u);
    EXPECT_EQ(j->Caps().buttons, 12u);
    EXPECT_EQ(j->Caps().povs, 1u);
    // Indexes start at 0, so with two pads 2 is the first one past the end.
    EXPECT_FALSE(plat::Joystick::Open(2));
    EXPECT_FALSE(plat::Joystick::Open(-1));
}

TEST_F(VirtualPads, RangesAndDeadZonesOnlyForAxesTheDeviceHas) {
    auto v = plat::VirtualJoystick::Attach("One axis", 1, 2, 0);
    ASSERT_TRUE(v);
    auto j = plat::Joystick::Open(0);
    ASSERT_TRUE(j);
    EXPECT_TRUE(j->SetRange(plat::kAxisX, -1024, 1024));
    EXPECT_FALSE(j->SetRange(plat::kAxisY, -1024, 1024));
    // A range needs two different ends; 5 to 5 is refused even though the axis exists.
    EXPECT_FALSE(j->SetRange(plat::kAxisX, 5, 5));
    EXPECT_TRUE(j->SetDeadZone(plat::kAxisX, 5000));
    EXPECT_FALSE(j->SetDeadZone(plat::kAxisX, 10001));
    EXPECT_FALSE(j->SetDeadZone(plat::kAxisY, 5000));
}

// Pad axes 0, 1, 2 and 6 land in x, y, z and the first slider. Controls the pad lacks, such as
// button 14 and the second hat, must read as released and centred.
TEST_F(VirtualPads, ReadsAxesHatAndButtonsAfterAPoll) {
    auto v = plat::VirtualJoystick::Attach("Pad", 7, 14, 1);
    ASSERT_TRUE(v);
    auto j = plat::Joystick::Open(0);
    ASSERT_TRUE(j);
    ASSERT_TRUE(j->SetRange(plat::kAxisX, -1024, 1024));
    ASSERT_TRUE(j->SetRange(plat::kAxisY, -1024, 1024));
    ASSERT_TRUE(j->SetDeadZone(plat::kAxisX, 5000));
    ASSERT_TRUE(j->SetRange(plat::kAxisZ, -1024, 1024));
    ASSERT_TRUE(j->SetRange(plat::kAxisSlider0, -1024, 1024));

    plat::JoystickState s;
    // A poll before Acquire fails without touching the device's settings, so the ranges set above
    // still apply afterwards.
    EXPECT_EQ(j->Poll(), plat::DeviceRead::NotAcquired);
    ASSERT_TRUE(j->Acquire());

    v->SetAxis(0, 16000);  // inside the dead zone
    v->SetAxis(1, 16384);  // Y has no dead zone
    v->SetAxis(2, -32768);
    v->SetAxis(6, 32767);
    v->SetButton(0, true);
    v->SetButton(13, true);
    v->SetHat(0, plat::kHatLeft);
    ASSERT_EQ(j->Poll(), plat::DeviceRead::Ok);
    ASSERT_EQ(j->Read(s), plat::DeviceRead::Ok);
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(s.y, 512);
    EXPECT_EQ(s.z, -1024);
    EXPECT_EQ(s.slider[0], 1024);
    EXPECT_EQ(s.rx, 32767);  // an axis left at its default range reads mid-scale at rest
    EXPECT_EQ(s.buttons[0], 0x80);
    EXPECT_EQ(s.buttons[1], 0);
    EXPECT_EQ(s.buttons[13], 0x80);
    EXPECT_EQ(s.buttons[14], 0);
    EXPECT_EQ(s.pov[0], 27000u);
    EXPECT_EQ(s.pov[1], plat::kPovCentred);

    v->SetHat(0, plat::kHatCentred);
    // Full travel still reaches the end of the range in spite of the dead zone on X.
    v->SetAxis(0, -32768);
    ASSERT_EQ(j->Poll(), plat::DeviceRead::Ok);
    ASSERT_EQ(j->Read(s), plat::DeviceRead::Ok);
    EXPECT_EQ(s.x, -1024);
    EXPECT_EQ(s.pov[0], plat::kPovCentred);
}

// A loss ends the acquisition, and getting the focus back does not restore it: the caller must
// acquire again.
TEST_F(VirtualPads, LosingFocusOrTheDeviceReadsAsLost) {
    auto v = plat::VirtualJoystick::Attach("Pad", 2, 2, 0);
    ASSERT_TRUE(v);
    auto j = plat::Joystick::Open(0);
    ASSERT_TRUE(j);
    ASSERT_TRUE(j->Acquire());

    plat::InjectFocus(false);
    EXPECT_EQ(j->Poll(), plat::DeviceRead::InputLost);
    EXPECT_FALSE(j->Acquire());
    plat::InjectFocus(true);
    ASSERT_TRUE(j->Acquire());
    EXPECT_EQ(j->Poll(), plat::DeviceRead::Ok);

    v.reset();  // unplugged
    // The focus is still held here, so both failures come from the missing pad.
    EXPECT_EQ(j->Poll(), plat::DeviceRead::InputLost);
    EXPECT_FALSE(j->Acquire());
}

}  // namespace
