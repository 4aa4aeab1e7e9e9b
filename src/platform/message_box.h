// Modal message boxes with the button sets, default buttons and results the system's code
// tests. On a display the box is a small window of its own, drawn with the game's gothic face
// and centred on its owner (or the screen); headless (or with no display) it is printed on
// stderr and answers its default button. Its text goes to stderr on a display too, the same way.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/window.h"

namespace plat {

// Box type bits.
namespace mb {
constexpr uint32_t Ok = 0x0;
constexpr uint32_t OkCancel = 0x1;
constexpr uint32_t AbortRetryIgnore = 0x2;
constexpr uint32_t YesNoCancel = 0x3;
constexpr uint32_t YesNo = 0x4;
constexpr uint32_t RetryCancel = 0x5;
constexpr uint32_t ButtonsMask = 0xF;
constexpr uint32_t IconError = 0x10;
constexpr uint32_t IconQuestion = 0x20;
constexpr uint32_t IconWarning = 0x30;
constexpr uint32_t IconInformation = 0x40;
constexpr uint32_t IconMask = 0xF0;
constexpr uint32_t DefaultButton2 = 0x100;
constexpr uint32_t DefaultButton3 = 0x200;
constexpr uint32_t DefaultMask = 0xF00;
}  // namespace mb

// Pressed-button results.
namespace id {
constexpr int Ok = 1;
constexpr int Cancel = 2;
constexpr int Abort = 3;
constexpr int Retry = 4;
constexpr int Ignore = 5;
constexpr int Yes = 6;
constexpr int No = 7;
}  // namespace id

// Shows the box (owned by owner when it is a live window) and returns the pressed button.
// Closing the box answers Cancel when the box has one, OK for a lone OK button, else the default.
int MessageBox(WindowId owner, const std::u16string& text, const std::u16string& caption, uint32_t type);

// The button results of a box type, left to right, and the one its default-button bits select.
struct MessageBoxButtons {
    int ids[3] = {0, 0, 0};
    int count = 0;
    int defaultIndex = 0;
    int escapeId = 0;  // answer when the box is closed without a button
};
MessageBoxButtons ButtonsOf(uint32_t type);

// The box's picture, apart from any window: the text broken into lines that fit, the client
// size, and where the lines and buttons go.
struct MessageBoxPicture {
    MessageBoxButtons buttons;
    std::vector<std::u16string> lines;
    int32_t width = 0;
    int32_t height = 0;
    int32_t textLeft = 0;
    int32_t textTop = 0;
    Rect buttonRects[3];
};
MessageBoxPicture LayOutMessageBox(const std::u16string& text, uint32_t type);
// Draws the box into width x height 0xAARRGGBB words, the button at index focused marked.
void DrawMessageBox(const MessageBoxPicture& box, int focused, uint32_t* pixels, int32_t pitchWords);
// The index of the button under a point of the box, or -1.
int MessageBoxButtonAt(const MessageBoxPicture& box, int32_t x, int32_t y);

// Tests and drivers can answer boxes themselves: while set, every box goes to the answerer
// (which also sees the owner, text, caption and type) instead of the screen or stderr.
using MessageBoxAnswerer = std::function<int(WindowId owner, const std::u16string& text,
                                             const std::u16string& caption, uint32_t type)>;
void SetMessageBoxAnswerer(MessageBoxAnswerer answerer);

}  // namespace plat
