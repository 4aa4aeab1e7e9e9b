// What the input manager keeps per player and for the keyboard between frames: the latest
// state with its edges (pressed, released) and the auto-repeat word of held buttons.
#pragma once
#include <cstdint>

#include "media/input_device.h"

constexpr int32_t kRepeatDelay = 8;  // frames a button is held before it repeats

class TInputRecord {
public:
    TInputRecord() = default;
    virtual ~TInputRecord() = default;
    TInputRecord(const TInputRecord&) = default;
    TInputRecord& operator=(const TInputRecord&) = default;

    // Sets only the button word; returns the pressed word.
    virtual uint32_t SetButtons(uint32_t bits);
    // Replaces the whole state; returns the pressed block.
    virtual const TInputState& SetState(const TInputState& newState);
    virtual const TInputState& ReadDevice(TInputDevice& device);
    // Everything off, counters back to 0.
    virtual void Reset();
    virtual uint32_t ClearEdges();

    TInputState state{};
    TInputState pressed{};   // only the button word is used
    TInputState released{};  // only the button word is used
    TInputState repeat{};    // only the button word is used
    int32_t holdUp = 0;
    int32_t holdDown = 0;
    int32_t holdLeft = 0;
    int32_t holdRight = 0;
    int32_t holdOther = 0;  // shared by every non-direction bit

private:
    void Advance(uint32_t old);
};

// The 256 key bytes of the keyboard with the edges of the last change (whole-byte bitwise).
class TKeyboardState {
public:
    TKeyboardState() = default;
    virtual ~TKeyboardState() = default;

    virtual void SetState(const uint8_t* bytes);
    virtual void Read(TInputDevice& device);
    virtual void Clear();
    virtual void ComputeEdges(const uint8_t* previous);

    uint8_t current[kKeyboardBytes] = {};
    uint8_t pressed[kKeyboardBytes] = {};
    uint8_t released[kKeyboardBytes] = {};
};
