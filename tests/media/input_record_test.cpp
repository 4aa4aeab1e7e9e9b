/*
 * Drives the input records frame by frame and compares the words they work out: buttons newly
 * down, buttons let go, and buttons due to repeat. One SetButtons call stands for one frame, so
 * the order and number of calls is the timing under test. The keyboard record is checked apart,
 * since it works out its edges byte by byte over a whole key array.
 */
#include <gtest/gtest.h>

#include <vector>

#include "media/input_record.h"

namespace {

// Frames (1-based) in which `bit` appears in the repeat word while `held` is set each frame.
std::vector<int> RepeatFrames(TInputRecord& r, const std::vector<uint32_t>& held, uint32_t bit) {
    // The repeat word is read straight after SetButtons because it describes that call's frame.
    // The counters live in r, so a caller that wants a fresh count has to pass a new record.
    std::vector<int> frames;
    for (size_t f = 0; f < held.size(); ++f) {
        r.SetButtons(held[f]);
        if (r.repeat.buttons & bit)
            frames.push_back(static_cast<int>(f) + 1);
    }
    return frames;
}

TEST(InputRecord, HeldButtonsRepeatOnFrames1_9_11) {
    for (uint32_t bit : {kButtonUp, kButtonDown, kButtonLeft, kButtonRight, 0x10u, 0x10000000u}) {
        TInputRecord r;
        std::vector<uint32_t> held(12, bit);
        EXPECT_EQ(RepeatFrames(r, held, bit), (std::vector<int>{1, 9, 11})) << bit;
    }
    // Let go and hold again: the count starts over.
    TInputRecord r;
    // The gap in frame 4 makes frame 5 a new press, and the delayed repeat follows eight frames
    // on, in frame 13. The one after that would fall in frame 15, past the end of the list.
    std::vector<uint32_t> held = {1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(RepeatFrames(r, held, 1), (std::vector<int>{1, 5, 13}));
}

TEST(InputRecord, DirectionsCountApartOtherButtonsShareACounter) {
    TInputRecord r;
    // Up from frame 1, left from frame 3; 0x10 from frame 1, 0x20 from frame 4.
    std::vector<uint32_t> held;
    for (int f = 1; f <= 11; ++f)
        held.push_back(kButtonUp | 0x10u | (f >= 3 ? kButtonLeft : 0u) | (f >= 4 ? 0x20u : 0u));
    std::vector<uint32_t> repeats;
    std::vector<uint32_t> presses;
    for (uint32_t h : held) {
        presses.push_back(r.SetButtons(h));
        repeats.push_back(r.repeat.buttons);
    }
    EXPECT_EQ(presses[0], kButtonUp | 0x10u);
    EXPECT_EQ(presses[2], kButtonLeft);
    EXPECT_EQ(presses[3], 0x20u);
    EXPECT_EQ(repeats[0], kButtonUp | 0x10u);
    EXPECT_EQ(repeats[2], kButtonLeft);  // left has its own counter
    EXPECT_EQ(repeats[3], 0u);           // 0x20 waits for the shared counter
    EXPECT_EQ(repeats[8], kButtonUp | 0x10u | 0x20u);
    EXPECT_EQ(repeats[10], kButtonUp | kButtonLeft | 0x10u | 0x20u);
    // In frame 11 left is in its ninth held frame and the shared counter in its eleventh, yet both
    // have just repeated and stand at the same value. A counter is therefore set back by a repeat
    // and does not simply count held frames.
    EXPECT_EQ(r.holdLeft, kRepeatDelay - 1);
    EXPECT_EQ(r.holdOther, kRepeatDelay - 1);
}

TEST(InputRecord, EdgesResetAndWholeStates) {
    TInputRecord r;
    r.SetButtons(0x13);
    // Going from 0x13 to 0x31 keeps 0x10 and 0x01 down, adds 0x20 and drops 0x02. Held bits show
    // up in neither edge word.
    EXPECT_EQ(r.SetButtons(0x31), 0x20u);
    EXPECT_EQ(r.released.buttons, 0x02u);
    EXPECT_EQ(r.ClearEdges(), 0u);
    EXPECT_EQ(r.pressed.buttons, 0u);
    EXPECT_EQ(r.released.buttons, 0u);

    TInputState s{};
    s.buttons = 0x31;
    s.x = 500;
    s.pov = 9000;
    // No bit counts as pressed here, because ClearEdges emptied the edge words but kept 0x31 as
    // the held state.
    EXPECT_EQ(r.SetState(s).buttons, 0u);
    EXPECT_EQ(r.state.x, 500);
    r.state.y = 7;
    r.SetButtons(0x30);
    EXPECT_EQ(r.state.y, 7);  // only the button word changes

    r.Reset();
    EXPECT_EQ(r.state.buttons, 0u);
    EXPECT_EQ(r.pressed.buttons, 0u);
    EXPECT_EQ(r.released.buttons, 0u);
    EXPECT_EQ(r.repeat.buttons, 0u);
    EXPECT_EQ(r.holdUp + r.holdOther, 0);
}

TEST(KeyboardState, EdgesAreBitwiseOnWholeBytes) {
    TKeyboardState k;
    uint8_t bytes[kKeyboardBytes] = {};
    bytes[0x25] = 0x80;
    bytes[0x10] = 0x81;
    k.SetState(bytes);
    EXPECT_EQ(k.pressed[0x25], 0x80);
    EXPECT_EQ(k.pressed[0x10], 0x81);
    // Going from 0x81 to 0x80 drops just the low bit, so released holds 0x01 although the byte is
    // still nonzero.
    bytes[0x10] = 0x80;
    bytes[0x25] = 0;
    k.SetState(bytes);
    EXPECT_EQ(k.pressed[0x10], 0);
    EXPECT_EQ(k.released[0x10], 0x01);
    EXPECT_EQ(k.released[0x25], 0x80);
    // Key 0x10 still reads 0x80 at this point. Clearing by way of a SetState with zeros would
    // report it as released.
    k.Clear();
    EXPECT_EQ(k.current[0x10], 0);
    EXPECT_EQ(k.released[0x10], 0);  // clearing leaves no edges
    EXPECT_EQ(k.pressed[0x10], 0);
}

}  // namespace
