/*
 * Runs the two battle panels as a set of phases: Operation turns commands into phases, Update
 * carries the current phase one step on, and Draw puts the result into the host's layers.
 * ReadValues loads the script's variables into target_, while Redraw paints digits and bar from
 * shown_, so a refreshed number changes on screen as Animate walks shown_ toward target_.
 * Refreshing and closing are accepted only in the idle phase, so neither cuts into a slide or a
 * count. Open clears shown_ before reading, because ReadValues fills a negative shown value at
 * once instead of letting it count.
 */
#include "game/battle_status.h"

#include <algorithm>

#include "graphics/layer_list.h"


namespace {


// kPhaseIdle comes from the base class, which is told in the constructor which of these numbers
// mean sliding out and ending; they must stay distinct from it and from each other.
constexpr int32_t kPhaseSlideIn = 1;
constexpr int32_t kPhaseSlideOut = 2;
constexpr int32_t kPhaseEnd = 3;
constexpr int32_t kPhaseAnimate = 4;

constexpr int32_t kValueStep = 3;

const char16_t* const kSheets[] = {u"gd/har/hb3.spd", u"gd/sys/num1.spd", nullptr};
// Panel, HP bar, HP digits (ones first), then two digits each for AT, DF, MAT and MDF.
const TLayoutRecordB kLayout[] = {
    {0, 0, 0, 0},     {0, 1, 103, 44},  {1, 30, 84, 41},  {1, 30, 71, 41}, {1, 30, 58, 41},
    {1, 20, 56, 67},  {1, 20, 43, 67},  {1, 20, 108, 67}, {1, 20, 95, 67}, {1, 20, 160, 67},
    {1, 20, 147, 67}, {1, 20, 212, 67}, {1, 20, 199, 67}, {-1, 0, 0, 0},
};
constexpr int32_t kBarElement = 1;
constexpr int32_t kHpElement = 2;
constexpr int32_t kHpCell = 30;
constexpr int32_t kStatCell = 20;
// The first element of each digit pair, in the order of kValueNames without $HP, so value v uses
// entry v - 1: MAT is v = 3 and starts at element 9.
constexpr int32_t kStatElements[4] = {5, 7, 9, 11};
// Three HP digits after the bar, two digits for each value after them.
static_assert(kHpElement == kBarElement + 1 && kStatElements[0] == kHpElement + 3);
static_assert(kStatElements[3] + 2 == LayoutRows(kLayout));

constexpr float kPanelX[TBattleStatusScreen::kPanels] = {15, 381};
const char16_t* const kValueNames[TBattleStatusScreen::kValues] = {u"$HP", u"$AT", u"$DF", u"$MAT", u"$MDF"};

// The names stand centred on the panel, 20 pixels a character.
constexpr float kNameCentre = 118, kNameY = 29, kNameCharWidth = 20;
constexpr uint8_t kNameRed = 253, kNameGreen = 220, kNameBlue = 233;
constexpr int32_t kNameFont = 20;

}  // namespace

TBattleStatusScreen::TBattleStatusScreen(TScreenHost& host) : TGameScreen(host, kPhaseSlideOut, kPhaseEnd) {
    sheets_.RegisterNames(kSheets);
    for (int32_t p = 0; p < kPanels; ++p) {
        panels_[static_cast<size_t>(p)].BuildB(kLayout, sheets_);
        panels_[static_cast<size_t>(p)].SetLevel(kPanelLevel);
        auto label = std::make_unique<TScreenLabel>(kNameFont, kNameFont);
        label->Style().SetColor(kNameRed, kNameGreen, kNameBlue);
        label->Style().SetLayer(kNameLevel);
        names_[static_cast<size_t>(p)] = std::move(label);
    }
    // -1 means not read yet: Redraw hides the bar for it, and the first ReadValues replaces it
    // without counting. Place needs the labels made above, since it measures their text.
    shown_.fill(-1);
    target_.fill(-1);
    maximum_.fill(1);
    Redraw();
    Place();
}

TBattleStatusScreen::~TBattleStatusScreen() = default;

bool TBattleStatusScreen::Operation(int32_t command, int32_t param) {
    (void)param;
    switch (command) {
        case screen_cmd::kBattleStatusOpen: return Open();
        case screen_cmd::kBattleStatusRefresh: return Refresh(0);
        case screen_cmd::kBattleStatusClose: return Close(false);
        case screen_cmd::kBattleStatusCloseEnd: return Close(true);
        case screen_cmd::kBattleStatusIdle: return GetPhase() == kPhaseIdle;
        default: return true;
    }
}

// A new fight: its opening read sets the maxima afresh.
bool TBattleStatusScreen::Open() {
    shown_.fill(-1);
    maximum_.fill(1);
    ReadValues();
    SetPhase(kPhaseSlideIn, 0);
    return true;
}

bool TBattleStatusScreen::Refresh(int32_t mode) {
    if (GetPhase() != kPhaseIdle)
        return false;
    // Must be set before ReadValues, which checks it to decide whether shown values jump to the
    // new ones.
    mode_ = mode;
    ReadValues();
    SetPhase(kPhaseAnimate, 0);
    return true;
}

bool TBattleStatusScreen::Close(bool endTask) { return CloseWhenIdle(endTask); }

void TBattleStatusScreen::Update() {
    switch (GetPhase()) {
        case kPhaseSlideIn: SlideIn(); break;
        case kPhaseSlideOut: SlideOut(); break;
        case kPhaseEnd: EndSelf(); break;
        case kPhaseAnimate: Animate(); break;
        default: break;
    }
}

void TBattleStatusScreen::Draw() {
    TLayerList* layers = Host().ScreenLayers();
    for (int32_t p = 0; p < kPanels; ++p) {
        TSpriteGroup& panel = panels_[static_cast<size_t>(p)];
        TScreenLabel& name = *names_[static_cast<size_t>(p)];
        if (!visible_ || !layers) {
            panel.Withdraw();
            name.Withdraw();
            continue;
        }
        panel.Draw(*layers);
        name.Draw(*layers);
    }
}

// The reads keep the shown HP within its maximum; the cap only guards the bar's frame.
float TBattleStatusScreen::BarScale(int32_t shown, int32_t maximum) {
    // HP 50 of 200 gives 50 * 116 / 200 = 29 pixels and a scale of 3.625. The division drops
    // fractions, so 1 of 200 gives no bar. The product is 64-bit so that a large HP cannot
    // overflow, and a maximum below 1 counts as 1 to avoid dividing by zero.
    const int64_t pixels = std::min(int64_t{shown} * kBarPixels / std::max(maximum, 1), kBarPixels);
    return static_cast<float>(pixels) * kBarCellScale;
}

void TBattleStatusScreen::ReadValues() {
    names_[0]->SetText(ReadStringVar(u"$EnemyName"));
    names_[1]->SetText(ReadStringVar(u"$Name1"));
    for (int32_t p = 0; p < kPanels; ++p)
        for (int32_t v = 0; v < kValues; ++v) {
            const size_t i = Index(p, v);
            // The panel number is also the variable's index: 0 for the enemy, 1 for the daughter,
            // matching the two names above.
            target_[i] = ReadVar(kValueNames[v], p);
            // If HP was 80 at the opening and a refresh reads 60, shown_ stays 80 for Animate to
            // count down and the maximum stays 80, so the bar ends at 60 * 116 / 80 = 87 pixels.
            if (shown_[i] < 0 || mode_ == 1)
                shown_[i] = target_[i];
            // A later read only raises a maximum: a value taken from the current one would
            // leave the bar full at every HP above 0.
            maximum_[i] = std::max(maximum_[i], target_[i]);
        }
    // This is the resting place. After Open, SlideIn's start callback still sets the offset to
    // kOutside before the panels come down.
    offset_ = 0.0f;
    Redraw();
    Place();
}

void TBattleStatusScreen::Redraw() {
    for (int32_t p = 0; p < kPanels; ++p) {
        TSpriteGroup& panel = panels_[static_cast<size_t>(p)];
        const int32_t hp = shown_[Index(p, 0)];
        DrawNumberSprites(hp, panel, kHpElement, 3, kHpCell, false);
        for (int32_t v = 1; v < kValues; ++v)
            DrawNumberSprites(shown_[Index(p, v)], panel, kStatElements[v - 1], 2, kStatCell, false);
        TFloatSprite& bar = panel.ElementAt(kBarElement);
        bar.Show(hp >= 0);
        if (hp >= 0)
            bar.Inner().Scale(BarScale(hp, maximum_[Index(p, 0)]), 1.0);
    }
}

// Every position is the panel's home and the offset alone.
void TBattleStatusScreen::Place() {
    for (int32_t p = 0; p < kPanels; ++p) {
        TSpriteGroup& panel = panels_[static_cast<size_t>(p)];
        const float x = kPanelX[p];
        const float y = kPanelY + offset_;
        for (int32_t i = 0; i < panel.Count(); ++i)
            panel.ElementAt(i).SetPosition(x + kLayout[i].x, y + kLayout[i].y);
        TScreenLabel& name = *names_[static_cast<size_t>(p)];
        // Half the text's width is taken off the centre: four characters are 80 pixels wide, so on
        // the first panel the name starts at 15 + 118 - 40 = 93.
        name.SetPosition(x + kNameCentre - kNameCharWidth * static_cast<float>(name.Text().size()) / 2,
                         y + kNameY);
    }
}

void TBattleStatusScreen::SlideIn() {
    MovePanelIn(
        offset_, kSlideStep, 0.0f, visible_, [this] { offset_ = kOutside; }, [this] { Place(); });
}

void TBattleStatusScreen::SlideOut() {
    offset_ -= kSlideStep;
    // The test is strict, so an offset of exactly kOutside takes one more update before the panels
    // are hidden and the close is finished.
    if (offset_ < kOutside) {
        offset_ = kOutside;
        visible_ = false;
        FinishClose();
    }
    Place();
}

// Argument 0 means values may still move; 1 means the last pass found nothing to do, and the next
// update goes idle. HP from 100 to 92 shows 97, 94 and 92, then needs one still pass and one more
// update before the idle test answers true.
void TBattleStatusScreen::Animate() {
    if (GetArg() != 0) {
        SetPhase(kPhaseIdle, 0);
        return;
    }
    bool moved = false;
    for (size_t i = 0; i < shown_.size(); ++i) {
        if (shown_[i] < target_[i]) {
            // The step is added in 64 bits so that a value near the integer limit cannot overflow,
            // and is cut at the target so that it cannot overshoot and swing back.
            shown_[i] = static_cast<int32_t>(std::min<int64_t>(int64_t{shown_[i]} + kValueStep, target_[i]));
            moved = true;
        } else if (shown_[i] > target_[i]) {
            shown_[i] = static_cast<int32_t>(std::max<int64_t>(int64_t{shown_[i]} - kValueStep, target_[i]));
            moved = true;
        }
    }
    Redraw();
    if (!moved)
        SetArg(1, 0);
}

std::unique_ptr<TGameScreen> MakeBattleStatusScreen(TScreenHost& host) {
    return std::make_unique<TBattleStatusScreen>(host);
}
