/*
 * Checks how a TMouseInput is reduced to the TWidgetInput that widgets read. Cursor and wheel
 * values are carried over, while the button masks come from the first record alone, stripped of
 * key bits.
 */
#include "media/widget_input.h"

#include <gtest/gtest.h>

#include "media/input_manager.h"

namespace {

TEST(WidgetInput, CursorWheelAndRecordZerosMouseBits) {
    TMouseInput input;
    EXPECT_EQ(WidgetInputFrom(input).buttons, 0u);  // no records yet
    input.cursorX = 120;
    input.cursorY = 45;
    input.cursorMoved = true;
    input.wheelNotches = -1;
    input.records.resize(2);
    input.records[0].state.buttons = TWidgetInput::kLeftButton | 0x10;  // a key bit does not reach widgets
    input.records[0].pressed.buttons = TWidgetInput::kLeftButton;
    input.records[0].released.buttons = TWidgetInput::kRightButton;
    // The second record holds the right button only, so merging the records would show up in
    // w.buttons.
    input.records[1].state.buttons = TWidgetInput::kRightButton;
    const TWidgetInput w = WidgetInputFrom(input);
    EXPECT_EQ(w.cursorX, 120);
    EXPECT_EQ(w.cursorY, 45);
    EXPECT_TRUE(w.cursorMoved);
    EXPECT_EQ(w.wheelNotches, -1);
    EXPECT_EQ(w.buttons, TWidgetInput::kLeftButton);
    EXPECT_EQ(w.pressed, TWidgetInput::kLeftButton);
    EXPECT_EQ(w.released, TWidgetInput::kRightButton);
}

}  // namespace
