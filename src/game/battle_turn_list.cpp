/*
 * Keeps a face and a gauge for each of eight entries and moves them through fade, idle and animate
 * phases. Operation picks the phase, Update runs one step of it, and Draw shows or withdraws the
 * whole group. ReadValues turns the script's states into gauge targets, and Redraw derives every
 * face and gauge cell from the stored arrays. Open only fades the list in with the gauges where
 * they stand; they move after a later Refresh, which is accepted only while idle.
 */
#include "game/battle_turn_list.h"

#include <algorithm>

#include "graphics/layer_list.h"

namespace {

constexpr int32_t kPhaseFadeIn = 1;
constexpr int32_t kPhaseFadeOut = 2;
constexpr int32_t kPhaseEnd = 3;
constexpr int32_t kPhaseAnimate = 4;

constexpr int32_t kGaugeStep = 3;
// Gauge values are tenths of a cell, so a step of 3 changes the picture about every third update:
// 240 and 249 both show cell 24.
constexpr int32_t kGaugeDivisor = 10;
constexpr int32_t kAgeColumns = 3;
constexpr int32_t kWhoRows = 8;

const char16_t* const kSheets[] = {u"gd/har/h_face.spd", u"gd/har/hb2.spd", u"gd/har/hb1.spd", nullptr};
// Entries 0 to 3 run down the left side and 4 to 7 down the right. The gauges all share one
// position, so where a gauge appears depends on its cell alone.
const TLayoutRecordB kLayout[] = {
    {2, 0, 320, 173}, {0, 0, 143, 23},  {0, 0, 143, 96},  {0, 0, 143, 169}, {0, 0, 143, 242},
    {0, 0, 415, 23},  {0, 0, 415, 96},  {0, 0, 415, 169}, {0, 0, 415, 242}, {1, 0, 320, 173},
    {1, 0, 320, 173}, {1, 0, 320, 173}, {1, 0, 320, 173}, {1, 0, 320, 173}, {1, 0, 320, 173},
    {1, 0, 320, 173}, {1, 0, 320, 173}, {-1, 0, 0, 0},
};
// The back, a face for each entry, then a gauge for each.
static_assert(1 + 2 * TBattleListScreen::kEntries == LayoutRows(kLayout));

// Face cell by who and column: the age column, plus 3 for a negative state.
constexpr int32_t kFaceCells[kWhoRows][2 * kAgeColumns] = {
    {0, 1, 2, 16, 17, 18},    {3, 4, 5, 19, 20, 21},    {6, 7, 8, 22, 23, 24},    {9, 10, 11, 25, 26, 27},
    {12, 12, 12, 28, 28, 28}, {13, 13, 13, 29, 29, 29}, {14, 14, 14, 30, 30, 30}, {15, 15, 15, 31, 31, 31},
};
constexpr int32_t kStartGauge[TBattleListScreen::kEntries] = {240, 500, 750, 1010, 1260, 1520, 1770, 2030};
// Columns are states 1 to 5, so state s reads column s - 1. With the start values, each entry
// keeps to its own band of cells: entry 0 uses 24 down to 0, entry 1 uses 50 down to 25. New
// numbers must stay inside the entry's band or its gauge will show another entry's cells.
constexpr int32_t kTargetGauge[TBattleListScreen::kEntries][TBattleListScreen::kStates] = {
    {170, 130, 40, 30, 0},          {420, 380, 290, 280, 250},      {680, 640, 550, 540, 510},
    {930, 890, 800, 790, 760},      {1190, 1150, 1060, 1050, 1020}, {1440, 1400, 1310, 1300, 1270},
    {1700, 1660, 1570, 1560, 1530}, {1950, 1910, 1820, 1810, 1780},
};

}  // namespace

TBattleListScreen::TBattleListScreen(TScreenHost& host) : TGameScreen(host, kPhaseFadeOut, kPhaseEnd) {
    sheets_.RegisterNames(kSheets);
    group_.BuildB(kLayout, sheets_);
    group_.SetLevel(kLevel);
    group_.SetOpacity(opacity_);
    // -1 marks a gauge that has no value yet; ReadValues gives it its start value when its entry
    // first has a positive state.
    shown_.fill(-1);
    target_.fill(-1);
    Redraw();
}

TBattleListScreen::~TBattleListScreen() = default;

bool TBattleListScreen::Operation(int32_t command, int32_t param) {
    (void)param;
    switch (command) {
        case screen_cmd::kBattleListOpen: return Open();
        case screen_cmd::kBattleListRefresh: return Refresh();
        case screen_cmd::kBattleListClose: return Close(false);
        case screen_cmd::kBattleListCloseEnd: return Close(true);
        case screen_cmd::kBattleListIdle: return GetPhase() == kPhaseIdle;
        default: return true;
    }
}

// Only the first Open forgets the gauges: a later one goes on from where they stood.
bool TBattleListScreen::Open() {
    if (!opened_)
        shown_.fill(-1);
    opened_ = true;
    ReadValues();
    SetPhase(kPhaseFadeIn, 0);
    return true;
}

bool TBattleListScreen::Refresh() {
    if (GetPhase() != kPhaseIdle)
        return false;
    ReadValues();
    SetPhase(kPhaseAnimate, 0);
    return true;
}

bool TBattleListScreen::Close(bool endTask) { return CloseWhenIdle(endTask); }

void TBattleListScreen::Update() {
    switch (GetPhase()) {
        case kPhaseFadeIn: FadeIn(); break;
        case kPhaseFadeOut: FadeOut(); break;
        case kPhaseEnd: EndSelf(); break;
        case kPhaseAnimate: Animate(); break;
        default: break;
    }
}

void TBattleListScreen::Draw() { DrawOrWithdraw(group_, visible_, Host().ScreenLayers()); }

// The script's values index the tables: a column outside 0..2 takes column 0, a state above 5 has
// no target (as state 0), and someone outside the eight rows shows no face.
void TBattleListScreen::ReadValues() {
    column_ = ReadVar(u"$ageWidth");
    if (column_ < 0 || column_ >= kAgeColumns)
        column_ = 0;
    for (int32_t i = 0; i < kEntries; ++i) {
        const size_t e = static_cast<size_t>(i);
        who_[e] = ReadVar(u"$BT_TLIST", i);
        const int32_t state = ReadVar(u"$BT_TSTATE", i);
        // Negative states are kept, since they select the second set of faces. Zero and negative
        // states leave target_ and shown_ untouched, so a gauge that returns goes on from its old
        // value.
        state_[e] = state > kStates ? 0 : state;
        if (state_[e] > 0) {
            target_[e] = kTargetGauge[i][state_[e] - 1];
            if (shown_[e] < 0)
                shown_[e] = kStartGauge[i];
        }
    }
    Redraw();
}

void TBattleListScreen::Redraw() {
    for (int32_t i = 0; i < kEntries; ++i) {
        const size_t e = static_cast<size_t>(i);
        TFloatSprite& face = Face(i);
        const bool known = who_[e] >= 0 && who_[e] < kWhoRows;
        face.Show(known);
        if (known) {
            // Someone in row 0 with age column 1 and a negative state reads column 1 + 3 = 4,
            // which is cell 17. Both indexes are in range here because of the row check above and
            // the column check in ReadValues.
            const int32_t cell = kFaceCells[who_[e]][column_ + (state_[e] < 0 ? kAgeColumns : 0)];
            if (cell != face.Cell())
                face.SetCell(cell);
        }
        // The test for a negative value is needed because -1 / 10 is 0, which would pass as a real
        // cell.
        ShowAtCell(Gauge(i), state_[e] > 0 && shown_[e] >= 0, shown_[e] / kGaugeDivisor);
    }
}

void TBattleListScreen::FadeIn() {
    // The first step of a fade in restarts from fully transparent and makes the group visible;
    // later steps only add to the opacity.
    if (GetArg() == 0) {
        opacity_ = 0.0f;
        visible_ = true;
        SetArg(1, 0);
    }
    opacity_ = std::clamp(opacity_ + kFadeStep, 0.0f, 1.0f);
    if (opacity_ >= 1.0f)
        SetPhase(kPhaseIdle, 0);
    group_.SetOpacity(opacity_);
}

void TBattleListScreen::FadeOut() {
    opacity_ = std::clamp(opacity_ - kFadeStep, 0.0f, 1.0f);
    group_.SetOpacity(opacity_);
    // The group stays visible until its opacity reaches 0, so the fade can be seen to its end
    // before the close is finished.
    if (opacity_ <= 0.0f) {
        visible_ = false;
        FinishClose();
    }
}

// From 240 to a target of 170 takes 24 moving updates, the last one by a single unit. One still
// pass then sets the argument, and the update after it goes idle.
void TBattleListScreen::Animate() {
    if (GetArg() != 0) {
        SetPhase(kPhaseIdle, 0);
        return;
    }
    bool moved = false;
    for (size_t e = 0; e < shown_.size(); ++e) {
        // Without a positive state the target may be -1 or left from an earlier read, so moving
        // toward it would spoil the stored gauge.
        if (state_[e] <= 0)
            continue;
        if (shown_[e] < target_[e]) {
            shown_[e] = std::min(shown_[e] + kGaugeStep, target_[e]);
            moved = true;
        } else if (shown_[e] > target_[e]) {
            shown_[e] = std::max(shown_[e] - kGaugeStep, target_[e]);
            moved = true;
        }
    }
    Redraw();
    if (!moved)
        SetArg(1, 0);
}

std::unique_ptr<TGameScreen> MakeBattleListScreen(TScreenHost& host) {
    return std::make_unique<TBattleListScreen>(host);
}
