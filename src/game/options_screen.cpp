#include "game/options_screen.h"

#include <algorithm>

#include "graphics/layer_list.h"
#include "media/input_manager.h"
#include "media/input_record.h"
#include "script/variable_store.h"

#include "game/screen_keys.h"

namespace {

constexpr const char16_t* kSheet = u"gd/sys/w_opt.spd";

constexpr int32_t kPhaseFadeIn = 1;
constexpr int32_t kPhaseChoice = 2;
constexpr int32_t kPhaseFadeOut = 3;
constexpr int32_t kPhaseEnd = 4;

constexpr const char16_t* kOptionNames[4] = {u"@OptionBGM", u"@OptionSFX", u"@OptionVoice",
                                             u"@OptionMessage"};
constexpr int32_t kDisplayRow = 4;
constexpr int32_t kSpeedRow = 3;

constexpr int32_t kTitleCell = 11;
constexpr int32_t kCloseCell = 8, kCloseCursorCell = 9, kClosePressedCell = 10;

// Per row: label cell (the highlighted one follows), first choice sprite, highest choice and the
// chosen cell of choice 0 (not chosen and under the cursor follow; each choice three further).
constexpr int32_t kLabelCell[TOptionScreen::kOptionRows] = {0, 2, 4, 6, 33};
constexpr int32_t kFirstChoice[TOptionScreen::kOptionRows] = {7, 9, 11, 13, 16};
constexpr int32_t kHighest[TOptionScreen::kRows] = {1, 1, 1, 2, 1, 0};
constexpr int32_t kChosenCell[TOptionScreen::kOptionRows] = {12, 12, 12, 18, 27};

// The placed sprites: position and fade value.
struct Placed {
    float x, y;
    int32_t fade;
};
constexpr int32_t kPlaced = 18;
constexpr Placed kPlacedSprites[kPlaced] = {
    {101, 87, 1},  {101, 147, 2}, {101, 207, 3}, {101, 267, 4}, {102, 327, 6}, {471, 389, 5},
    {21, 15, 0},   {338, 98, 1},  {401, 98, 1},  {338, 158, 2}, {401, 158, 2}, {338, 218, 3},
    {401, 218, 3}, {299, 278, 4}, {369, 278, 4}, {439, 278, 4}, {302, 338, 6}, {394, 338, 6},
};
constexpr int32_t kDrawOrder[kPlaced] = {0, 1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 6, 5};
// Each row's choices follow the row before's, after the labels, the close button and the title;
// the last row's end the placed sprites.
constexpr bool ChoicesFollowEachOther() {
    int32_t next = TOptionScreen::kTitleSprite + 1;
    for (int32_t row = 0; row < TOptionScreen::kOptionRows; ++row) {
        if (kFirstChoice[row] != next)
            return false;
        next += kHighest[row] + 1;
    }
    return next == kPlaced && TOptionScreen::kCloseSprite == TOptionScreen::kOptionRows;
}
static_assert(ChoicesFollowEachOther());
// Title, rows 0-3, close button, row 4.
constexpr int32_t kFadeDelays[TOptionScreen::kFades] = {0, 2, 4, 6, 8, 11, 10};

bool IsOptionRow(int32_t row) { return row >= 0 && row < TOptionScreen::kOptionRows; }

int32_t ChoiceCell(int32_t row, int32_t choice, int32_t form) { return kChosenCell[row] + 3 * choice + form; }

}  // namespace

TOptionScreen::TOptionScreen(TScreenHost& host) : TGameScreen(host, kPhaseFadeOut, kPhaseEnd) {
    ReadOptions();
    std::copy(std::begin(kFadeDelays), std::end(kFadeDelays), delay_.begin());
    sheets_.AddByName(kSheet);
    // Only the first 18 are ever placed and drawn.
    sprites_.Resize(kSprites);
    for (int32_t i = 0; i < kSprites; ++i)
        Sprite(i).Show(i < kPlaced);
    for (int32_t i = 0; i < kPlaced; ++i) {
        TFloatSprite& s = Sprite(i);
        s.SetSheet(sheets_.IdAt(0));
        s.SetPosition(kPlacedSprites[i].x + offsetX_, kPlacedSprites[i].y + offsetY_);
    }
    sprites_.SetLevel(kLevel);
    SetCell(kTitleSprite, kTitleCell);
    for (int32_t r = 0; r < kOptionRows; ++r)
        ShowLabel(r, false);
    RefreshChoices();
    ApplyAlpha();
}

TOptionScreen::~TOptionScreen() = default;

bool TOptionScreen::Operation(int32_t command, int32_t param) {
    (void)param;
    switch (command) {
        case screen_cmd::kOptionOpen: return Open();
        case screen_cmd::kOptionStart: return Start();
        case screen_cmd::kOptionClose: return Close(true);
        default: return true;
    }
}

bool TOptionScreen::Open() {
    shown_ = true;
    SetPhase(kPhaseFadeIn, 0);
    return true;
}

bool TOptionScreen::Start() { return StartWhenIdle(kPhaseChoice); }

bool TOptionScreen::Close(bool endTask) { return BeginClose(endTask); }

void TOptionScreen::Update() {
    FollowDisplayMode();
    switch (GetPhase()) {
        case kPhaseIdle: RefreshChoices(); break;
        case kPhaseFadeIn: FadeIn(); break;
        case kPhaseChoice: Choice(); break;
        case kPhaseFadeOut: FadeOut(); break;
        case kPhaseEnd: EndSelf(); break;
        default: break;
    }
}

void TOptionScreen::Draw() {
    TLayerList* layers = Host().ScreenLayers();
    if (!shown_ || !layers) {
        sprites_.Withdraw();
        return;
    }
    for (int32_t i : kDrawOrder)
        Sprite(i).Draw(*layers);
}

void TOptionScreen::ReadOptions() {
    for (int32_t r = 0; r < 4; ++r)
        value_[static_cast<size_t>(r)] = ReadVar(kOptionNames[r]);
    value_[kDisplayRow] = Host().IsWindowed() ? 1 : 0;
}

// Alt+Enter switches the mode behind the screen's back; the row shows the mode in force, so a
// confirmation compares with what the player sees.
void TOptionScreen::FollowDisplayMode() {
    const int32_t mode = Host().IsWindowed() ? 1 : 0;
    if (value_[kDisplayRow] == mode)
        return;
    value_[kDisplayRow] = mode;
    RefreshChoices();
}

void TOptionScreen::WriteOptions() {
    if (gMemory* memory = Host().Variables())
        for (int32_t r = 0; r < 4; ++r)
            memory->WriteElement(kOptionNames[r], 0, value_[static_cast<size_t>(r)]);
    const bool fullScreen = value_[kDisplayRow] == 0;
    if (Host().IsWindowed() == fullScreen)
        Host().SetFullScreen(fullScreen);
    Host().ApplyOptionVariables();
}

void TOptionScreen::SetCell(int32_t sprite, int32_t cell) {
    TFloatSprite& s = Sprite(sprite);
    if (s.Cell() != cell)
        s.SetCell(cell);
}

void TOptionScreen::ShowLabel(int32_t row, bool highlighted) {
    if (IsOptionRow(row))
        SetCell(row, kLabelCell[row] + (highlighted ? 1 : 0));
}

// The chosen and not-chosen cells of every choice, then the cursor's cell over them. Each
// sprite gets its final cell once, so an unchanged row is not redrawn every idle frame. A value
// outside its row's choices never picks a sprite: the message speed shows no chosen cell then.
void TOptionScreen::RefreshChoices() {
    std::array<int32_t, kPlaced> cells{};
    for (int32_t r = 0; r < kOptionRows; ++r) {
        const int32_t v = value_[static_cast<size_t>(r)];
        for (int32_t k = 0; k <= kHighest[r]; ++k) {
            const bool chosen = r == kSpeedRow ? v == k : (v == 0) == (k == 0);
            cells[static_cast<size_t>(kFirstChoice[r] + k)] = ChoiceCell(r, k, chosen ? 0 : 1);
        }
    }
    cells[kCloseSprite] = kCloseCell;
    if (row_ == kCloseRow)
        cells[kCloseSprite] = kCloseCursorCell;
    else if (IsOptionRow(row_) && choice_ >= 0 && choice_ <= kHighest[row_])
        cells[static_cast<size_t>(kFirstChoice[row_] + choice_)] = ChoiceCell(row_, choice_, 2);
    SetCell(kCloseSprite, cells[kCloseSprite]);
    for (int32_t i = kFirstChoice[0]; i < kPlaced; ++i)
        SetCell(i, cells[static_cast<size_t>(i)]);
}

// Each sprite takes the alpha of its fade value (value x 255, truncated).
void TOptionScreen::ApplyAlpha() {
    for (int32_t i = 0; i < kPlaced; ++i)
        Sprite(i).SetAlpha(static_cast<int32_t>(fade_[static_cast<size_t>(kPlacedSprites[i].fade)] * 255.0f));
}

// The pieces start one after another; the screen is ready in the frame the last row's value is
// full. The close button starts a frame later than that row and keeps the 0.95 it has by then
// (drawn at 242) until the screen closes.
void TOptionScreen::FadeIn() {
    switch (GetArg()) {
        case 0:
            SetCell(kTitleSprite, kTitleCell);
            for (int32_t r = 0; r < kOptionRows; ++r)
                ShowLabel(r, r == row_);
            RefreshChoices();
            shown_ = true;
            SetArg(1, 0);
            break;
        case 1: {
            int32_t full = 0;
            for (size_t k = 0; k < kFades; ++k) {
                if (delay_[k] > 0)
                    --delay_[k];
                else
                    fade_[k] = std::min(fade_[k] + kFadeStep, 1.0f);
                full += fade_[k] >= 1.0f;
            }
            ApplyAlpha();
            if (full >= kFades - 1)
                SetArg(2, 0);
            break;
        }
        default: SetPhase(kPhaseIdle, 0); break;
    }
}

void TOptionScreen::FadeOut() {
    if (GetArg() == 0) {
        bool allBelow = true;
        for (float& f : fade_) {
            f -= kFadeStep;
            if (f < 0.0f)
                f = 0.0f;
            else
                allBelow = false;
        }
        ApplyAlpha();
        if (allBelow)
            SetArg(1, 0);
        return;
    }
    shown_ = false;
    FinishClose();
}

void TOptionScreen::Choice() {
    switch (GetArg()) {
        case 0:
            RefreshChoices();
            SetArg(1, 0);
            Host().ResetMouseCapture();
            break;
        case 1: {
            const TInputRecord& input = Host().FirstInput();
            const bool pointer = Host().PointerActive();
            ReadRow(input, pointer);
            if (IsOptionRow(row_))
                ReadChoice(input.repeat.buttons, pointer);
            if ((input.pressed.buttons & kButtonOk) != 0) {
                if (row_ == kCloseRow) {
                    Host().PlaySystemSE(kSeConfirm, 0);
                    RefreshChoices();
                    SetCell(kCloseSprite, kClosePressedCell);
                    SetArg(2, 0);
                    break;
                }
                if (IsOptionRow(row_) && choice_ >= 0) {
                    Host().PlaySystemSE(kSeConfirm, 0);
                    value_[static_cast<size_t>(row_)] = choice_;
                    WriteOptions();
                }
            }
            RefreshChoices();
            break;
        }
        default: SetPhase(kPhaseIdle, 0); break;
    }
}

// Off the rows the row is -1; the arrows from there go to row 0.
void TOptionScreen::ReadRow(const TInputRecord& input, bool pointer) {
    const int32_t before = row_;
    rowSound_ = kSeCursor;
    if (pointer) {
        const TMouseInput& mouse = Host().Mouse();
        row_ = -1;
        for (int32_t r = 0; r < kRows; ++r)
            if (RowHolds(r, mouse.cursorX, mouse.cursorY))
                row_ = r;
    }
    if ((input.pressed.buttons & kButtonCancel) != 0) {
        row_ = kCloseRow;
        rowSound_ = kSeCancel;
    } else if (input.repeat.buttons & kButtonUp) {
        row_ = row_ < 0 ? 0 : row_ == 0 ? kCloseRow : row_ - 1;
    } else if (input.repeat.buttons & kButtonDown) {
        row_ = row_ < 0 || row_ == kCloseRow ? 0 : row_ + 1;
    }
    if (row_ == before)
        return;
    ShowLabel(before, false);
    ShowLabel(row_, true);
    if (IsOptionRow(row_))
        EnterRow(row_);
    if (row_ >= 0)
        Host().PlaySystemSE(rowSound_, 0);
}

// A row answers the pointer over its label and over each of its choices, so pointing at a
// choice keeps its row.
bool TOptionScreen::RowHolds(int32_t row, int32_t x, int32_t y) {
    if (Holds(Sprite(row).ScreenRect(), x, y))
        return true;
    if (!IsOptionRow(row))
        return false;
    for (int32_t k = 0; k <= kHighest[row]; ++k)
        if (Holds(Sprite(kFirstChoice[row] + k).ScreenRect(), x, y))
            return true;
    return false;
}

// The choice starts on the row's value, held within the row's choices.
void TOptionScreen::EnterRow(int32_t row) {
    choice_ = std::clamp(value_[static_cast<size_t>(row)], 0, kHighest[row]);
}

void TOptionScreen::ReadChoice(uint32_t repeat, bool pointer) {
    const int32_t before = choice_;
    const int32_t highest = kHighest[row_];
    if (pointer) {
        const TMouseInput& mouse = Host().Mouse();
        choice_ = -1;
        for (int32_t k = 0; k <= highest; ++k)
            if (Holds(Sprite(kFirstChoice[row_] + k).ScreenRect(), mouse.cursorX, mouse.cursorY))
                choice_ = k;
    }
    if (repeat & kButtonLeft)
        choice_ = std::max(choice_ - 1, 0);
    if (repeat & kButtonRight)
        choice_ = std::min(choice_ + 1, highest);
    choice_ = std::min(choice_, highest);
    if (choice_ != before && choice_ >= 0)
        Host().PlaySystemSE(rowSound_, 0);
}

std::unique_ptr<TGameScreen> MakeOptionScreen(TScreenHost& host) {
    return std::make_unique<TOptionScreen>(host);
}
