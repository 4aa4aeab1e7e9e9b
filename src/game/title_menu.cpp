/*
 * Runs the title menu as a small state machine: Update takes one step per call, chosen by the
 * phase and, inside a phase, by its argument. Open fades the entries in and leaves the screen
 * idle, Start then lets the player choose and returns to idle with a result, and Close fades out
 * and finishes. Keys and mouse move one shared cursor, where -1 means no entry is selected, and
 * both affect the same idle countdown.
 */
#include "game/title_menu.h"

#include <algorithm>

#include "graphics/layer_list.h"
#include "media/input_manager.h"
#include "media/input_record.h"

#include "game/screen_keys.h"

namespace {

constexpr const char16_t* kSheet = u"gd/sys/tmenu2.spd";

constexpr int32_t kPhaseFadeIn = 1;
constexpr int32_t kPhaseChoice = 2;
constexpr int32_t kPhaseFadeOut = 3;
constexpr int32_t kPhaseEnd = 4;

constexpr int32_t kSeStart = 0;

constexpr int32_t kAlbumOnCell = 7;
constexpr int32_t kAlbumOffCell = 11;

constexpr float kEntryX = 320.0f;
constexpr float kEntryY[TTitleMenuScreen::kEntries] = {266.0f, 293.0f, 320.0f, 347.0f};

// Target entry per entry, for (up, down); -1 where the entry cannot hold the cursor.
constexpr int32_t kAlbumOff[TTitleMenuScreen::kEntries][2] = {{2, 1}, {0, 2}, {1, 0}, {-1, -1}};
// Up from entry 0 wraps to 3 here but to 2 in the table above, which keeps the keys off the
// disabled album entry.
constexpr int32_t kAlbumOn[TTitleMenuScreen::kEntries][2] = {{3, 1}, {0, 2}, {1, 3}, {2, 0}};

}  // namespace

TTitleMenuScreen::TTitleMenuScreen(TScreenHost& host) : TGameScreen(host, kPhaseFadeOut, kPhaseEnd) {
    albumEnabled_ = ReadFlag(u"@AlbumEnable");
    sheets_.AddByName(kSheet);
    entries_.Resize(kEntries);
    for (int32_t i = 0; i < kEntries; ++i) {
        TFloatSprite& e = entries_.ElementAt(i);
        e.SetSheet(sheets_.IdAt(0));
        e.SetCell(NormalCell(i));
        e.SetPosition(kEntryX + offsetX_, kEntryY[i] + offsetY_);
    }
    entries_.SetLevel(kLevel);
    entries_.SetOpacity(alpha_);
}

TTitleMenuScreen::~TTitleMenuScreen() = default;

bool TTitleMenuScreen::Operation(int32_t command, int32_t param) {
    switch (command) {
        case screen_cmd::kTitleOpen: return Open(param);
        case screen_cmd::kTitleStart: return Start();
        case screen_cmd::kTitleClose: return Close(true);
        default: return true;
    }
}

bool TTitleMenuScreen::Open(int32_t timeoutMs) {
    // Whole frames only: 5000 ms gives 312, and anything from 0 to 15 ms gives 0, which times out
    // on the first frame that would read input.
    timeout_ = countdown_ = timeoutMs / kFrameMs;
    shown_ = true;
    SetPhase(kPhaseFadeIn, 0);
    return true;
}

bool TTitleMenuScreen::Start() { return StartChoosing(kPhaseChoice); }

bool TTitleMenuScreen::Close(bool endTask) { return BeginClose(endTask); }

void TTitleMenuScreen::Update() {
    switch (GetPhase()) {
        case kPhaseFadeIn: FadeIn(); break;
        case kPhaseChoice: Choice(); break;
        case kPhaseFadeOut: FadeOut(); break;
        case kPhaseEnd: EndSelf(); break;
        default: break;
    }
}

void TTitleMenuScreen::Draw() {
    TLayerList* layers = Host().ScreenLayers();
    if (!shown_ || !layers) {
        entries_.Withdraw();
        return;
    }
    entries_.Draw(*layers);
}

// Entry 1 rests on cell 5 and shows cell 1 under the cursor; the album entry rests on 7 or, when
// disabled, on 11.
int32_t TTitleMenuScreen::NormalCell(int32_t entry) const {
    if (entry == kAlbumEntry)
        return albumEnabled_ ? kAlbumOnCell : kAlbumOffCell;
    return entry + 4;
}

void TTitleMenuScreen::ShowCell(int32_t entry, bool underCursor) {
    // Choice passes the cursor straight in, and it may be -1.
    if (entry < 0 || entry >= kEntries)
        return;
    const int32_t cell = underCursor ? entry : NormalCell(entry);
    TFloatSprite& e = entries_.ElementAt(entry);
    if (e.Cell() != cell)
        e.SetCell(cell);
}

void TTitleMenuScreen::ShowAlbumCell() { ShowCell(kAlbumEntry, false); }

// The sum is tested before it is held at 1: ten steps of 0.1f come to just above 1, so the
// fade takes ten frames, where a test after the hold would never see it pass.
void TTitleMenuScreen::FadeIn() {
    switch (GetArg()) {
        case 0:
            for (int32_t i = 0; i < kEntries; ++i)
                ShowCell(i, false);
            shown_ = true;
            // Falling through makes the first call take a fade step too, so setting up the cells
            // costs no extra frame.
            SetArg(1, 0);
            [[fallthrough]];
        case 1: {
            const float sum = alpha_ + kFadeInStep;
            alpha_ = std::min(sum, 1.0f);
            if (sum > 1.0f)
                SetArg(2, 0);
            ShowAlbumCell();
            entries_.SetOpacity(alpha_);
            break;
        }
        default: SetPhase(kPhaseIdle, 0); break;
    }
}

// Starts from whatever opacity was reached, so closing during the fade-in takes fewer frames. The
// call after alpha drops below 0 hides the entries and finishes the close.
void TTitleMenuScreen::FadeOut() {
    if (GetArg() == 0) {
        alpha_ -= kFadeOutStep;
        if (alpha_ < 0.0f) {
            alpha_ = 0.0f;
            SetArg(1, 0);
        }
        entries_.SetOpacity(alpha_);
        return;
    }
    shown_ = false;
    FinishClose();
}

void TTitleMenuScreen::Choice() {
    switch (GetArg()) {
        case 0:
            ShowCell(cursor_, true);
            SetArg(1, 0);
            Host().ResetMouseCapture();
            break;
        case 1: {
            // Tested before input is read, so a key pressed on this frame no longer counts. Start
            // does not refill the countdown; Open, a cursor change, an active pointer and OK do.
            if (countdown_ == 0) {
                SetResult(-1);
                SetArg(2, 0);
                break;
            }
            --countdown_;
            const TInputRecord& input = Host().FirstInput();
            previousCursor_ = cursor_;
            ReadKeys(input.repeat.buttons);
            // Read after the keys, so an active pointer overrides a key press of the same frame.
            // The cursor is compared only after both, giving at most one cursor sound a frame.
            ReadPointer();
            if (cursor_ != previousCursor_) {
                countdown_ = timeout_;
                ShowCell(previousCursor_, false);
                if (cursor_ >= 0) {
                    Host().PlaySystemSE(kSeCursor, 0);
                    ShowCell(cursor_, true);
                }
            }
            // Uses the cursor as just moved, so OK confirms the newly selected entry; with the
            // pointer off all entries it does nothing.
            if ((input.pressed.buttons & kButtonOk) != 0 && cursor_ >= 0) {
                countdown_ = timeout_;
                Host().PlaySystemSE(cursor_ <= 1 ? kSeStart : kSeConfirm, 0);
                SetResult(cursor_);
                SetArg(2, 0);
            }
            break;
        }
        default: SetPhase(kPhaseIdle, 0); break;
    }
}

void TTitleMenuScreen::ReadKeys(uint32_t repeat) {
    // Up wins when both keys are held.
    const int32_t key = (repeat & kButtonUp) ? 0 : (repeat & kButtonDown) ? 1 : -1;
    if (key < 0)
        return;
    ShowAlbumCell();
    // With nothing selected the keys move as if from entry 0, so down selects 1 rather than 0.
    const int32_t from = cursor_ < 0 ? 0 : cursor_;
    const int32_t to = (albumEnabled_ ? kAlbumOn : kAlbumOff)[from][key];
    if (to >= 0)
        cursor_ = to;
}

void TTitleMenuScreen::ReadPointer() {
    if (!Host().PointerActive())
        return;
    countdown_ = timeout_;
    const TMouseInput& mouse = Host().Mouse();
    // Cleared first, so an active pointer outside the entries deselects. The loop has no break:
    // where rectangles overlap, the higher entry wins.
    cursor_ = -1;
    for (int32_t i = 0; i < kEntries; ++i) {
        if (i == kAlbumEntry && !albumEnabled_)
            continue;
        if (Holds(entries_.ElementAt(i).ScreenRect(), mouse.cursorX, mouse.cursorY))
            cursor_ = i;
    }
}

std::unique_ptr<TGameScreen> MakeTitleMenuScreen(TScreenHost& host) {
    return std::make_unique<TTitleMenuScreen>(host);
}
