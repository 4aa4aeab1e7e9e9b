#include "media/widget_input.h"

#include "media/input_manager.h"

// Widgets sit below the input manager and name the mouse bits themselves.
static_assert(TWidgetInput::kLeftButton == kMouseButtonLeft);
static_assert(TWidgetInput::kRightButton == kMouseButtonRight);

TWidgetInput WidgetInputFrom(const TMouseInput& input) {
    constexpr uint32_t kMouseBits = TWidgetInput::kLeftButton | TWidgetInput::kRightButton;
    TWidgetInput out;
    out.cursorX = input.cursorX;
    out.cursorY = input.cursorY;
    out.cursorMoved = input.cursorMoved;
    out.wheelNotches = input.wheelNotches;
    if (!input.records.empty()) {
        // Mouse bits live in record 0 only.
        const TInputRecord& r = input.records[0];
        out.buttons = r.state.buttons & kMouseBits;
        out.pressed = r.pressed.buttons & kMouseBits;
        out.released = r.released.buttons & kMouseBits;
    }
    return out;
}
