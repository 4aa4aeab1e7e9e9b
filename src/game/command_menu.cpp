/*
 * Runs a seven-button menu through its phases: slide in, rest, choice, slide out, end. Operation
 * starts a phase and Update carries it on a frame at a time. During the choice, keys and pointer
 * both move the one cursor through MoveCursor, and the confirmed button number becomes the result.
 * The menu then stays in view until Close.
 */
#include "game/command_menu.h"

#include <cstdio>

#include "core/wide_string.h"
#include "graphics/layer_list.h"
#include "graphics/value_holder.h"
#include "media/input_manager.h"
#include "media/input_record.h"

#include "game/screen_keys.h"

namespace {

constexpr const char16_t* kSheet = u"gd/sys/w_cmd.spd";
// Button i shows cell 4i, or 4i + 1 under the cursor.
constexpr size_t kCellsUsed = 4 * (TCommandMenuScreen::kButtons - 1) + 2;

constexpr int32_t kPhaseSlideIn = 1;
constexpr int32_t kPhaseChoice = 2;
constexpr int32_t kPhaseSlideOut = 3;
constexpr int32_t kPhaseEnd = 4;

// Offsets from the panel's corner, row by row: even buttons are the left column and odd ones the
// right, which lets cursor_ & 1 name the column. Button 6 is centred below.
constexpr float kOffsets[TCommandMenuScreen::kButtons][2] = {{0, 0},  {101, 0},  {0, 33}, {101, 33},
                                                             {0, 66}, {101, 66}, {50, 99}};

// Target button per key (left, right, up, down); -1 keeps the cursor. Button 6's up and down
// targets get the remembered column added.
constexpr int32_t kNavigation[TCommandMenuScreen::kButtons][4] = {
    {-1, 1, 6, 2}, {0, -1, 6, 3}, {-1, 3, 0, 4}, {2, -1, 1, 5}, {-1, 5, 2, 6}, {4, -1, 3, 6}, {-1, -1, 4, 0},
};
// Down from button 5 leads here and remembers column 1; up then gives 4 + 1 = 5, and down gives 0
// + 1 = 1.
constexpr int32_t kWideButton = 6;

}  // namespace

TCommandMenuScreen::TCommandMenuScreen(TScreenHost& host) : TGameScreen(host, kPhaseSlideOut, kPhaseEnd) {
    // Button 6 goes up to cell 25, so 26 cells are needed. A shorter sheet is only reported, and
    // the buttons are still made.
    const TValueHolder* sheet = sheets_.AddByName(kSheet);
    // Without its buttons' cells the menu shows nothing to choose and the game waits in silence.
    if (sheet->characters.size() < kCellsUsed)
        std::fprintf(stderr, "ksb: %s is missing or damaged: the command menu needs %zu cells, it has %zu\n",
                     Utf16ToUtf8(kSheet).c_str(), kCellsUsed, sheet->characters.size());
    buttons_.Resize(kButtons);
    for (int32_t i = 0; i < kButtons; ++i) {
        TFloatSprite& b = buttons_.ElementAt(i);
        b.SetSheet(sheets_.IdAt(0));
        b.SetCell(4 * i);
    }
    buttons_.SetLevel(kLevel);
    PlaceButtons();
}

TCommandMenuScreen::~TCommandMenuScreen() = default;

bool TCommandMenuScreen::Operation(int32_t command, int32_t param) {
    (void)param;
    switch (command) {
        case screen_cmd::kCommandMenuOpen: return Open();
        case screen_cmd::kCommandMenuStart: return Start();
        case screen_cmd::kCommandMenuClose: return Close(false);
        case screen_cmd::kCommandMenuCloseEnd: return Close(true);
        case screen_cmd::kCommandMenuIdle: return GetPhase() == kPhaseIdle;
        default: return true;
    }
}

// Works from any phase and keeps the panel's x, so a reopened panel slides on from where it
// stands.
bool TCommandMenuScreen::Open() {
    shown_ = true;
    SetPhase(kPhaseSlideIn, 0);
    return true;
}

// Refused with false until the slide in is over; once accepted, it clears the last result to -1.
bool TCommandMenuScreen::Start() { return StartChoosing(kPhaseChoice); }

// Also from the choice phase, where the menu stays after a confirmation.
bool TCommandMenuScreen::Close(bool endTask) { return BeginClose(endTask); }

void TCommandMenuScreen::Update() {
    switch (GetPhase()) {
        case kPhaseSlideIn: SlideIn(); break;
        case kPhaseChoice: Choice(); break;
        case kPhaseSlideOut: SlideOut(); break;
        case kPhaseEnd: EndSelf(); break;
        default: break;
    }
}

void TCommandMenuScreen::Draw() { DrawOrWithdraw(buttons_, shown_, Host().ScreenLayers()); }

void TCommandMenuScreen::PlaceButtons() {
    for (int32_t i = 0; i < kButtons; ++i)
        buttons_.ElementAt(i).SetPosition(x_ + kOffsets[i][0], y_ + kOffsets[i][1]);
}

// Ignores the cursor's -1, so MoveCursor can pass the old and the new cursor without a test.
void TCommandMenuScreen::ShowCell(int32_t button, bool highlighted) {
    if (button >= 0 && button < kButtons)
        buttons_.ElementAt(button).SetCell(4 * button + (highlighted ? 1 : 0));
}

void TCommandMenuScreen::SlideIn() {
    // Eleven steps lead from 640 to 464, which is held at 470. All highlights are cleared first;
    // the remembered cursor is marked again when the choice starts.
    MovePanelIn(
        x_, -kSlideStep, kInPlaceX, shown_,
        [this] {
            for (int32_t i = 0; i < kButtons; ++i)
                ShowCell(i, false);
        },
        [this] { PlaceButtons(); });
}

void TCommandMenuScreen::SlideOut() {
    MovePanelOut(x_, kSlideStep, kOutsideX, kOutsideX, shown_, [this] { PlaceButtons(); });
}

void TCommandMenuScreen::Choice() {
    // The task's argument is the step: 0 marks the cursor, 1 reads input, 2 waits.
    switch (GetArg()) {
        case 0:
            ShowCell(cursor_, true);
            SetArg(1, 0);
            // Makes the pointer count as active once, so a mouse resting on a button is noticed
            // without moving.
            Host().ResetMouseCapture();
            break;
        case 1: {
            const TInputRecord& input = Host().FirstInput();
            // Keys come before the pointer, and the confirmation after both, so it takes the
            // button marked this frame. With the pointer active off every button, the cursor is -1
            // and nothing is confirmed.
            ReadKeys(input.repeat.buttons);
            ReadPointer();
            if ((input.pressed.buttons & kButtonOk) != 0 && cursor_ >= 0) {
                Host().PlaySystemSE(kSeConfirm, 0);
                SetResult(cursor_);
                SetArg(2, 0);
            }
            break;
        }
        default: break;  // waits for Close
    }
}

void TCommandMenuScreen::MoveCursor(int32_t to) {
    if (to == cursor_)
        return;
    ShowCell(cursor_, false);
    ShowCell(to, true);
    cursor_ = to;
}

void TCommandMenuScreen::ReadKeys(uint32_t repeat) {
    static constexpr uint32_t kKeys[4] = {kButtonLeft, kButtonRight, kButtonUp, kButtonDown};
    for (int32_t k = 0; k < 4; ++k) {
        if ((repeat & kKeys[k]) == 0)
            continue;
        // Only one key a frame, the first in the order left, right, up, down.
        int32_t to = 0;
        // With no button marked, any direction key marks button 0.
        if (cursor_ >= 0) {
            to = kNavigation[cursor_][k];
            // A key without a target still uses up the frame: left and up together on button 0 do
            // nothing.
            if (to < 0)
                return;
            if (cursor_ == kWideButton)
                to += column_;
            else if (to == kWideButton)
                column_ = cursor_ & 1;
        }
        Host().PlaySystemSE(kSeCursor, 0);
        MoveCursor(to);
        return;
    }
}

void TCommandMenuScreen::ReadPointer() {
    if (!Host().PointerActive())
        return;
    const TMouseInput& mouse = Host().Mouse();
    // Off every button the cursor is -1; the last button holding the pointer wins.
    int32_t under = -1;
    for (int32_t i = 0; i < kButtons; ++i)
        if (Holds(buttons_.ElementAt(i).ScreenRect(), mouse.cursorX, mouse.cursorY))
            under = i;
    if (under == cursor_)
        return;
    // Leaving the buttons clears the highlight without a sound.
    if (under >= 0)
        Host().PlaySystemSE(kSeCursor, 0);
    MoveCursor(under);
}

std::unique_ptr<TGameScreen> MakeCommandMenuScreen(TScreenHost& host) {
    return std::make_unique<TCommandMenuScreen>(host);
}
