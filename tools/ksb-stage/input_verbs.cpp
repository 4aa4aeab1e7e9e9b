// Input for the scene's frames: buttons pressed for one frame or held, the mouse and its
// wheel, and running until the driver's thread is free.
//   press HEX | hold HEX | release | mouse X Y | wheel N | run-until-free [MAX]
#include <cstdio>

#include "ksb-stage/stage_tool.h"
#include "media/input_manager.h"
#include "script/thread.h"

namespace stage_tool {
namespace {

struct InputState {
    uint32_t held = 0;
    uint32_t press = 0;  // for the next frame only
    uint32_t previous = 0;
    bool moved = false;
    int32_t wheel = 0;
} input;

bool Verb(Context& c, const Words& w) {
    const std::string& verb = w[0];
    if (verb == "press") {
        Need(w, 2);
        input.press |= uint32_t(Number(w[1], 0, UINT32_MAX, 16));
    } else if (verb == "hold") {
        Need(w, 2);
        input.held |= uint32_t(Number(w[1], 0, UINT32_MAX, 16));
    } else if (verb == "release") {
        Need(w, 1);
        input.held = 0;
    } else if (verb == "mouse") {
        Need(w, 3);
        c.Input().cursorX = Int(w[1]);
        c.Input().cursorY = Int(w[2]);
        input.moved = true;
    } else if (verb == "wheel") {
        Need(w, 2);
        input.wheel += Int(w[1]);
    } else if (verb == "run-until-free") {
        if (w.size() > 2)
            throw LineError{"run-until-free [MAX]"};
        const long long max = w.size() == 2 ? Number(w[1], 0, 1000000) : 1000;
        for (long long n = 0; c.ScriptThread().Hold(); ++n) {
            if (n == max)
                throw LineError{"the thread is still held after " + std::to_string(max) + " frames"};
            c.RunFrame();
        }
    } else {
        return false;
    }
    return true;
}

// The record as the input manager leaves it after its per-frame update.
void BeforeFrame(Context& c) {
    TMouseInput& mouse = c.Input();
    TInputRecord& record = mouse.records[0];
    const uint32_t now = input.held | input.press;
    record.state.buttons = now;
    record.pressed.buttons = now & ~input.previous;
    record.released.buttons = input.previous & ~now;
    // Held buttons repeat every frame here; the scene decides how long they are held.
    record.repeat.buttons = now;
    input.previous = now;
    input.press = 0;
    mouse.cursorMoved = input.moved;
    mouse.wheelNotches = input.wheel;
}

void AfterFrame(Context& c) {
    TMouseInput& mouse = c.Input();
    input.moved = false;
    input.wheel = 0;
    mouse.cursorMoved = false;
    mouse.wheelNotches = 0;
}

const bool registered = AddFamily({"input", Verb, nullptr, BeforeFrame, AfterFrame});

}  // namespace
}  // namespace stage_tool
