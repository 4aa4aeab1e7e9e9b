/*
 * Compares each new button word or set of key bytes with the previous one to find what was just
 * pressed or released, and times the auto-repeat of held buttons. The record's setters all end in
 * Advance, which moves the hold counters by one step, so repeat timing counts calls and expects
 * one per frame.
 */
#include "media/input_record.h"

#include <cstring>

namespace {

// One bit with its own counter: fires on the first held frame, then every second frame once
// the delay has passed.
bool StepCounter(bool held, int32_t& counter) {
    if (!held) {
        counter = 0;
        return false;
    }
    ++counter;
    // Held from frame 1, a button fires there, stays quiet while the counter runs to 8, and fires
    // on frame 9, where the counter falls back to 7. It then fires on frames 11, 13 and so on.
    if (counter > kRepeatDelay) {
        counter = kRepeatDelay - 1;
        return true;
    }
    return counter == 1;
}

}  // namespace

uint32_t TInputRecord::SetButtons(uint32_t bits) {
    uint32_t old = state.buttons;
    state.buttons = bits;
    Advance(old);
    return pressed.buttons;
}

const TInputState& TInputRecord::SetState(const TInputState& newState) {
    uint32_t old = state.buttons;
    state = newState;
    Advance(old);
    return pressed;
}

const TInputState& TInputRecord::ReadDevice(TInputDevice& device) {
    uint32_t old = state.buttons;
    device.BuildState(&state);
    Advance(old);
    return pressed;
}

// The first call turns held buttons into released ones; the second compares 0 with 0 and clears
// those edges too.
void TInputRecord::Reset() {
    SetButtons(0);
    SetButtons(0);
}

// The state and counters stay, so a button still held does not become a new press.
uint32_t TInputRecord::ClearEdges() {
    pressed.buttons = 0;
    released.buttons = 0;
    return 0;
}

void TInputRecord::Advance(uint32_t old) {
    uint32_t now = state.buttons;
    // Going from 0x11 to 0x30 gives pressed 0x20 and released 0x01.
    pressed.buttons = ~old & now;
    released.buttons = old & ~now;

    uint32_t fire = 0;
    if (StepCounter(now & kButtonUp, holdUp))
        fire |= kButtonUp;
    if (StepCounter(now & kButtonDown, holdDown))
        fire |= kButtonDown;
    if (StepCounter(now & kButtonLeft, holdLeft))
        fire |= kButtonLeft;
    if (StepCounter(now & kButtonRight, holdRight))
        fire |= kButtonRight;
    // The other buttons share one counter: a second one pressed while another is held waits
    // for the shared counter's next turn.
    uint32_t others = now & ~kDirectionBits;
    if (StepCounter(others != 0, holdOther))
        fire |= others;
    repeat.buttons = fire;
}

void TKeyboardState::SetState(const uint8_t* bytes) {
    uint8_t previous[kKeyboardBytes];
    std::memcpy(previous, current, sizeof previous);
    std::memcpy(current, bytes, sizeof current);
    ComputeEdges(previous);
}

void TKeyboardState::Read(TInputDevice& device) {
    uint8_t previous[kKeyboardBytes];
    std::memcpy(previous, current, sizeof previous);
    device.ReadKeyboard(current);
    ComputeEdges(previous);
}

void TKeyboardState::Clear() {
    const uint8_t zeros[kKeyboardBytes] = {};
    std::memset(current, 0, sizeof current);
    // Compared with zeros rather than the old bytes, so cleared keys are not reported as released.
    ComputeEdges(zeros);
}

void TKeyboardState::ComputeEdges(const uint8_t* previous) {
    for (int i = 0; i < kKeyboardBytes; ++i) {
        pressed[i] = static_cast<uint8_t>(current[i] & ~previous[i]);
        released[i] = static_cast<uint8_t>(previous[i] & ~current[i]);
    }
}
