// What the widgets read each frame, taken from the input manager: the cursor, record 0's
// mouse button words and the wheel notches of the frame.
#pragma once
#include "graphics/widget.h"

class TMouseInput;

TWidgetInput WidgetInputFrom(const TMouseInput& input);
