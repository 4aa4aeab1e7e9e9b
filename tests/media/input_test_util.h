// Shared set-up of the input tests: headless, our window focused, virtual pads plugged in
// before the first input device opens the shared table, everything closed again afterwards.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "media/input_device.h"
#include "media/joypads.h"
#include "platform/input_events.h"
#include "platform/joystick_virtual.h"
#include "platform/keyboard.h"
#include "platform/platform.h"

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::SetHeadless(true);
        ASSERT_TRUE(plat::InjectFocus(true));
    }
    void TearDown() override {
        TJoypads().ReleaseAll();
        pads_.clear();
        plat::SetHeadless(false);
    }
    plat::VirtualJoystick& Plug(const char* name = "Pad", int axes = 4, int buttons = 14, int hats = 1) {
        pads_.push_back(plat::VirtualJoystick::Attach(name, axes, buttons, hats));
        EXPECT_TRUE(pads_.back());
        return *pads_.back();
    }
    static void Key(uint8_t code, bool down) {
        ASSERT_TRUE(plat::InjectKey(plat::ScancodeForKeyCode(code), down));
    }

    std::vector<std::unique_ptr<plat::VirtualJoystick>> pads_;
};
