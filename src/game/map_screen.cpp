/*
 * Runs a place choice as a small state machine: Operation sets a phase, Update advances it by one
 * step per call, and Draw hands the marker and label groups to the layers. Both maps share one set
 * of elements; Open selects a run of them through first_ and count_, and cursor_ counts within
 * that run, so an element number is first_ + cursor_. Refresh derives the normal cells and the
 * visible label from cursor_, which is why it follows cursor changes. A choice and a fade-out both
 * start from the idle phase, so one cannot interrupt the other.
 */
#include "game/map_screen.h"

#include <algorithm>

#include "graphics/layer_list.h"
#include "media/input_manager.h"
#include "media/input_record.h"
#include "script/system_variables.h"

#include "game/screen_keys.h"

namespace {

const char16_t* const kSheets[] = {u"gd/sys/w_map1.spd", u"gd/sys/w_map2.spd", nullptr};
constexpr int32_t kLabelSheet = 0;
constexpr int32_t kMarkerSheet = 1;

constexpr int32_t kPhaseFadeIn = 1;
constexpr int32_t kPhaseFadeOut = 2;
constexpr int32_t kPhaseEnd = 3;
constexpr int32_t kPhaseChoice = 4;

// Choice phase arguments.
constexpr int32_t kArgRead = 10;
// Each pair is a set step and a wait step: 20 or 30 sets a cell, 21 or 31 waits until its
// animation stops, and both paths meet at 40.
constexpr int32_t kArgClosePressed = 20;
constexpr int32_t kArgCloseWait = 21;
constexpr int32_t kArgPlaceChosen = 30;
constexpr int32_t kArgPlaceWait = 31;
constexpr int32_t kArgResult = 40;

// Markers and close button take their cells from the same sheet, so these two sets of numbers must
// stay apart.
constexpr int32_t kMarkerCell = 3, kMarkerCursorCell = 4, kMarkerChosenCell = 5;
constexpr int32_t kCloseCell = 0, kCloseCursorCell = 1, kClosePressedCell = 2;
// The second map's places 4 and 5 and the mode bits that switch them on.
constexpr int32_t kOptionalPlaces[2][2] = {{4, 0x2}, {5, 0x4}};

// Neither number has to equal the element's index: element 2 has label cell 5 and result 5.
// Results repeat between the maps, as elements 0 and 11 both give 0.
struct Place {
    float x, y;
    int32_t labelCell;
    int32_t result;
};
constexpr Place kPlaceTable[TMapScreen::kPlaces] = {
    {439, 170, 0, 0},   {369, 225, 1, 1},  {219, 180, 5, 5},  {163, 133, 4, 4},  {96, 210, 7, 7},
    {160, 220, 6, 6},   {163, 332, 3, 3},  {279, 279, 8, 8},  {295, 368, 9, 9},  {409, 276, 2, 2},
    {463, 340, 10, 10}, {384, 203, 11, 0}, {501, 223, 12, 1}, {390, 284, 16, 5}, {270, 260, 13, 2},
    {174, 344, 14, 3},  {352, 409, 15, 4},
};
constexpr float kCloseX = 558, kCloseY = 404;
constexpr int32_t kCloseResult = -1;

// Markers 0-16 and the close button; labels 0-16 at their marker's x, 46 pixels above it.
struct Layouts {
    // One row more than the elements for the end row, and in the markers another for the close
    // button: 17 + 2 = 19.
    TLayoutRecordB markers[TMapScreen::kPlaces + 2];
    TLayoutRecordB labels[TMapScreen::kPlaces + 1];
};
constexpr Layouts MakeLayouts() {
    Layouts l{};
    for (int32_t i = 0; i < TMapScreen::kPlaces; ++i) {
        const Place& p = kPlaceTable[i];
        l.markers[i] = {kMarkerSheet, kMarkerCell, p.x, p.y};
        // The label takes the marker's x, so element 0 with its marker at y 170 gets its label at
        // 170 - 46 = 124.
        l.labels[i] = {kLabelSheet, p.labelCell, p.x, p.y - TMapScreen::kLabelRise};
    }
    l.markers[TMapScreen::kPlaces] = {kMarkerSheet, kCloseCell, kCloseX, kCloseY};
    l.markers[TMapScreen::kPlaces + 1] = {-1, 0, 0, 0};
    l.labels[TMapScreen::kPlaces] = {-1, 0, 0, 0};
    return l;
}
constexpr Layouts kLayouts = MakeLayouts();
// LayoutRows leaves out the end row, so 18 markers and 17 labels are expected. The build stops if
// an element number no longer matches its row.
static_assert(TMapScreen::kCloseElement + 1 == LayoutRows(kLayouts.markers));
static_assert(TMapScreen::kPlaces == LayoutRows(kLayouts.labels));

}  // namespace

TMapScreen::TMapScreen(TScreenHost& host) : TGameScreen(host, kPhaseFadeOut, kPhaseEnd) {
    // The names come first because the layout rows refer to sheets by their index in this list.
    sheets_.RegisterNames(kSheets);
    markers_.BuildB(kLayouts.markers, sheets_);
    labels_.BuildB(kLayouts.labels, sheets_);
    markers_.SetLevel(kLevel);
    labels_.SetLevel(kLevel);
    // A step of zero leaves alpha_ as it is but passes it to both groups, so they start out
    // agreeing with it.
    Fade(0.0f);
    Refresh();
}

TMapScreen::~TMapScreen() = default;

bool TMapScreen::Operation(int32_t command, int32_t param) {
    switch (command) {
        case screen_cmd::kMapOpen: return Open(param);
        case screen_cmd::kMapStart: return Start();
        case screen_cmd::kMapClose: return Close(false);
        case screen_cmd::kMapCloseEnd: return Close(true);
        default: return true;
    }
}

// Does not wait for the idle phase as Start and Close do: it replaces whatever phase is running.
bool TMapScreen::Open(int32_t mode) {
    mode_ = mode;
    const bool second = (mode & 0x1) != 0;
    first_ = second ? kSecondFirst : 0;
    count_ = second ? kSecondPlaces : kTownPlaces;
    // An element is shown when the half it belongs to is the open one: element 12 appears on the
    // second map only.
    for (int32_t e = 0; e < kPlaces; ++e)
        Marker(e).Show(second == (e >= kSecondFirst));
    // Mode 3 has bits 0 and 1 set, so element 11 + 4 = 15 is shown and element 16 stays hidden.
    if (second)
        for (const auto& [place, bit] : kOptionalPlaces)
            Marker(kSecondFirst + place).Show((mode & bit) != 0);
    // Cleared before Refresh, so that no label or lit marker is left from an earlier opening.
    cursor_ = -1;
    Refresh();
    SetPhase(kPhaseFadeIn, 0);
    return true;
}

bool TMapScreen::Start() { return StartWhenIdle(kPhaseChoice); }

bool TMapScreen::Close(bool endTask) { return CloseWhenIdle(endTask); }

void TMapScreen::Update() {
    switch (GetPhase()) {
        case kPhaseFadeIn: FadeIn(); break;
        case kPhaseFadeOut: FadeOut(); break;
        case kPhaseEnd: EndSelf(); break;
        case kPhaseChoice: Choice(); break;
        default: break;
    }
}

void TMapScreen::Draw() {
    TLayerList* layers = Host().ScreenLayers();
    if (!shown_ || !layers) {
        markers_.Withdraw();
        labels_.Withdraw();
        return;
    }
    markers_.Draw(*layers);
    labels_.Draw(*layers);
}

// i counts within the open map, like cursor_. The first map has no optional places, so its places
// 4 and 5 are not affected by the mode bits.
bool TMapScreen::SwitchedOff(int32_t i) const {
    if (first_ != kSecondFirst)
        return false;
    for (const auto& [place, bit] : kOptionalPlaces)
        if (i == place && (mode_ & bit) == 0)
            return true;
    return false;
}

// Setting a cell again would restart its animation and redraw it for nothing.
void TMapScreen::SetCell(TFloatSprite& sprite, int32_t cell) {
    if (sprite.Cell() != cell)
        sprite.SetCell(cell);
}

void TMapScreen::Refresh() {
    for (int32_t i = 0; i < count_; ++i)
        SetCell(Marker(first_ + i), i == cursor_ ? kMarkerCursorCell : kMarkerCell);
    SetCell(Marker(kCloseElement), cursor_ == kCloseCursor ? kCloseCursorCell : kCloseCell);
    // Hiding every label first means the previous cursor need not be known. The close button's
    // cursor value, 100, lies outside count_ and so shows no label.
    for (int32_t e = 0; e < kPlaces; ++e)
        Label(e).Show(false);
    if (cursor_ >= 0 && cursor_ < count_)
        Label(first_ + cursor_).Show(true);
}

void TMapScreen::Fade(float delta) {
    // The clamp absorbs rounding in the repeated steps of 0.1, so the ends are exactly 0 and 1 and
    // the fades' tests are met.
    alpha_ = std::clamp(alpha_ + delta, 0.0f, 1.0f);
    markers_.SetOpacity(alpha_);
    labels_.SetOpacity(alpha_);
}

void TMapScreen::FadeIn() {
    // The first call resets the fade and goes on to take a step too, so the screen first appears
    // at 0.1.
    if (GetArg() == 0) {
        alpha_ = 0.0f;
        shown_ = true;
        SetArg(1, 0);
    }
    Fade(kFadeStep);
    if (alpha_ >= 1.0f)
        SetPhase(kPhaseIdle, 0);
}

void TMapScreen::FadeOut() {
    // The update that reaches 0 only moves the argument on; the next one hides the screen and
    // finishes the close.
    if (GetArg() == 0) {
        Fade(-kFadeStep);
        if (alpha_ <= 0.0f)
            SetArg(1, 0);
        return;
    }
    shown_ = false;
    FinishClose();
}

void TMapScreen::Choice() {
    switch (GetArg()) {
        case 0:
            Refresh();
            SetArg(kArgRead, 0);
            Host().ResetMouseCapture();
            break;
        case kArgRead: {
            const TInputRecord& input = Host().FirstInput();
            // Keys, pointer and cancel may all move the cursor in one update, and the later one
            // wins. Comparing only afterwards gives at most one sound and one redraw.
            const int32_t before = cursor_;
            ReadKeys(input.repeat.buttons);
            ReadPointer();
            // Cancel only moves the cursor to the close button; leaving still takes a confirm.
            if ((input.pressed.buttons & kButtonCancel) != 0)
                cursor_ = kCloseCursor;
            if (cursor_ != before) {
                if (cursor_ >= 0)
                    Host().PlaySystemSE(kSeCursor, 0);
                Refresh();
            }
            // Without a cursor a confirm does nothing. The close button passes this test because
            // its cursor value is 100.
            if ((input.pressed.buttons & kButtonOk) != 0 && cursor_ >= 0) {
                Host().PlaySystemSE(kSeConfirm, 0);
                SetArg(cursor_ == kCloseCursor ? kArgClosePressed : kArgPlaceChosen, 0);
            }
            break;
        }
        case kArgClosePressed:
            Marker(kCloseElement).SetCell(kClosePressedCell);
            SetArg(kArgCloseWait, 0);
            break;
        case kArgCloseWait:
            if (!Marker(kCloseElement).Inner().IsPlaying()) {
                Marker(kCloseElement).SetCell(kCloseCell);
                SetArg(kArgResult, 0);
            }
            break;
        case kArgPlaceChosen:
            Marker(first_ + cursor_).SetCell(kMarkerChosenCell);
            SetArg(kArgPlaceWait, 0);
            break;
        case kArgPlaceWait:
            // Input is not read while waiting, so cursor_ still names the chosen place here and in
            // WriteResult.
            if (!Marker(first_ + cursor_).Inner().IsPlaying()) {
                Marker(first_ + cursor_).SetCell(kMarkerCell);
                SetArg(kArgResult, 0);
            }
            break;
        case kArgResult:
            // The result is stored before the phase turns idle, so an idle screen after a choice
            // already has its answer in place.
            WriteResult();
            SetPhase(kPhaseIdle, 0);
            Refresh();
            break;
        default: break;
    }
}

// Up from the close button starts below the last place; past either end is the close button.
// Without a cursor, down gives place 0 and up the close button.
void TMapScreen::ReadKeys(uint32_t repeat) {
    if (repeat & kButtonUp) {
        // The close button counts as position count_, so the first step lands on the last place.
        // On the second map with both optional places off, 6 passes 5 and 4 and stops at 3.
        int32_t c = cursor_ == kCloseCursor ? count_ : cursor_;
        do
            --c;
        while (c >= 0 && SwitchedOff(c));
        cursor_ = c < 0 ? kCloseCursor : c;
    } else if (repeat & kButtonDown) {
        if (cursor_ == kCloseCursor) {
            // Place 0 is not an optional place, so it needs no test for being switched off.
            cursor_ = 0;
            return;
        }
        int32_t c = cursor_;
        do
            ++c;
        while (c < count_ && SwitchedOff(c));
        cursor_ = c > count_ - 1 ? kCloseCursor : c;
    }
}

void TMapScreen::ReadPointer() {
    if (!Host().PointerActive())
        return;
    const TMouseInput& mouse = Host().Mouse();
    // An active pointer replaces the cursor the keys set, and one that rests on nothing clears it.
    cursor_ = -1;
    for (int32_t i = 0; i < count_; ++i) {
        TFloatSprite& marker = Marker(first_ + i);
        // Hidden markers are passed over, so a switched-off place cannot be picked. The loop runs
        // on after a hit, so where markers overlap the higher index wins.
        if (marker.IsShown() && Holds(marker.ScreenRect(), mouse.cursorX, mouse.cursorY))
            cursor_ = i;
    }
    if (cursor_ < 0 && Holds(Marker(kCloseElement).ScreenRect(), mouse.cursorX, mouse.cursorY))
        cursor_ = kCloseCursor;
}

void TMapScreen::WriteResult() {
    const bool place = cursor_ >= 0 && cursor_ < count_;
    // Cursor 2 on the second map is element 11 + 2 = 13, whose result is 5.
    Host().SetSystemVariable(kSysSelete, place ? kPlaceTable[first_ + cursor_].result : kCloseResult);
}

std::unique_ptr<TGameScreen> MakeMapScreen(TScreenHost& host) { return std::make_unique<TMapScreen>(host); }
