/*
 * Shows an amount as digit sprites on a sliding panel, with each movement run as a phase that
 * Update advances one step per call. ReadGold is the only reader of the script variable: it sets
 * the target, the step and the digit colour together, and Count then moves shown_ by that step
 * until it meets target_. Counting starts only from the idle phase, so it does not overlap a
 * slide.
 */
#include "game/money_window.h"

#include <algorithm>

#include "graphics/layer_list.h"


namespace {


constexpr int32_t kPhaseSlideIn = 1;
constexpr int32_t kPhaseSlideOut = 2;
constexpr int32_t kPhaseEnd = 3;
constexpr int32_t kPhaseCount = 4;

constexpr int64_t kCountFrames = 30;
constexpr int32_t kFirstDigit = 1;
constexpr int32_t kDigitCount = 6;

// The digit rows run from right to left, 13 pixels apart, and must stay together behind the
// window's row, since Redraw addresses them as one run from kFirstDigit.
const TLayoutRecordSheet kLayout[] = {
    {u"gd/sys/w_money.spd", 0, 0, 0},
    {u"gd/sys/num1.spd", TMoneyScreen::kSteadyCell, 156, 15},
    {u"gd/sys/num1.spd", TMoneyScreen::kSteadyCell, 143, 15},
    {u"gd/sys/num1.spd", TMoneyScreen::kSteadyCell, 130, 15},
    {u"gd/sys/num1.spd", TMoneyScreen::kSteadyCell, 117, 15},
    {u"gd/sys/num1.spd", TMoneyScreen::kSteadyCell, 104, 15},
    {u"gd/sys/num1.spd", TMoneyScreen::kSteadyCell, 91, 15},
    {nullptr, 0, 0, 0},
};
static_assert(kFirstDigit + kDigitCount == LayoutRows(kLayout));

}  // namespace

TMoneyScreen::TMoneyScreen(TScreenHost& host) : TGameScreen(host, kPhaseSlideOut, kPhaseEnd) {
    group_.BuildFromSheets(kLayout, sheets_);
    group_.SetLevel(kLevel);
    Place();
    ReadGold();
}

TMoneyScreen::~TMoneyScreen() = default;

bool TMoneyScreen::Operation(int32_t command, int32_t param) {
    (void)param;
    switch (command) {
        case screen_cmd::kMoneyOpen: return Open();
        case screen_cmd::kMoneyUpdate: return UpdateAmount(0);
        case screen_cmd::kMoneyClose: return Close(false);
        case screen_cmd::kMoneyCloseEnd: return Close(true);
        case screen_cmd::kMoneyIdle: return GetPhase() == kPhaseIdle;
        default: return true;
    }
}

bool TMoneyScreen::Open() {
    // A negative amount makes ReadGold take the new one at once, so the window slides in with the
    // current sum instead of counting up to it.
    shown_ = -1;
    ReadGold();
    SetPhase(kPhaseSlideIn, 0);
    return true;
}

bool TMoneyScreen::UpdateAmount(int32_t mode) {
    if (GetPhase() != kPhaseIdle)
        return false;
    // Stored before ReadGold, which tests it to decide whether the amount jumps or counts.
    mode_ = mode;
    ReadGold();
    SetPhase(kPhaseCount, 0);
    return true;
}

bool TMoneyScreen::Close(bool endTask) { return CloseWhenIdle(endTask); }

void TMoneyScreen::Update() {
    switch (GetPhase()) {
        case kPhaseSlideIn: SlideIn(); break;
        case kPhaseSlideOut: SlideOut(); break;
        case kPhaseEnd: EndSelf(); break;
        case kPhaseCount: Count(); break;
        default: break;
    }
}

void TMoneyScreen::Draw() { DrawOrWithdraw(group_, visible_, Host().ScreenLayers()); }

// The step is a thirtieth of the difference, never even (so never 0): the count takes about 30
// frames whatever the amount. The difference may not fit 32 bits.
void TMoneyScreen::ReadGold() {
    if (!HasVar(u"$Gold"))
        return;
    target_ = ReadVar(u"$Gold");
    if (shown_ < 0 || mode_ == 1)
        shown_ = target_;
    // From 1000 to 1900 the quotient is 30, made 31: 29 steps add 899 and the last is cut to 1.
    // From 100 to 80 it is 0, made -1, so the count takes 20 frames.
    int64_t step = (int64_t{target_} - shown_) / kCountFrames;
    if (step % 2 == 0)
        step += shown_ <= target_ ? 1 : -1;
    step_ = static_cast<int32_t>(step);
    baseCell_ = shown_ == target_ ? kSteadyCell : target_ < shown_ ? kFallingCell : kRisingCell;
    if (mode_ == 1)
        baseCell_ = kSteadyCell;
    Redraw();
}

// A negative amount has no digits to show.
void TMoneyScreen::Redraw() { DrawNumberSprites(shown_, group_, kFirstDigit, kDigitCount, baseCell_, false); }

// Where the window stands is its home and the slide offset alone, so a slide that overshoots
// never leaves it off its place.
void TMoneyScreen::Place() {
    // The offset is subtracted, so a negative one moves the window right: kOutside puts it at 425
    // + 340 = 765.
    const float x = kHomeX - offset_;
    for (int32_t i = 0; i < group_.Count(); ++i) {
        TFloatSprite& e = group_.ElementAt(i);
        e.SetPosition(x + kLayout[i].x, kHomeY + kLayout[i].y);
    }
}

void TMoneyScreen::SlideIn() {
    MovePanelIn(
        offset_, kSlideStep, 0.0f, visible_, [this] { offset_ = kOutside; }, [this] { Place(); });
}

void TMoneyScreen::SlideOut() {
    // Out of sight, and then a further window's width.
    MovePanelOut(offset_, -kSlideStep, kOutside, kOutside + kOutside, visible_, [this] { Place(); });
}

void TMoneyScreen::Count() {
    // The update that reaches the target only sets the argument; the phase turns idle on the next
    // one.
    if (GetArg() != 0) {
        SetPhase(kPhaseIdle, 0);
        return;
    }
    // The sum is formed in 64 bits and cut at the target, so it can neither overflow nor pass the
    // amount and swing back.
    if (shown_ < target_)
        shown_ = static_cast<int32_t>(std::min<int64_t>(int64_t{shown_} + step_, target_));
    else if (shown_ > target_)
        shown_ = static_cast<int32_t>(std::max<int64_t>(int64_t{shown_} + step_, target_));
    Redraw();
    if (shown_ == target_)
        SetArg(1, 0);
}

std::unique_ptr<TGameScreen> MakeMoneyScreen(TScreenHost& host) {
    return std::make_unique<TMoneyScreen>(host);
}
