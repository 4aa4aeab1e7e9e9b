/*
 * Shows a date on nine sprites that move as one plate. SetValues passes the date to SetDate, which
 * works out the weekday; Redraw then picks the cells and Place sets every sprite relative to the
 * plate's corner. Open and Close only set a phase, and Update moves the plate a step a frame until
 * it rests or the task ends itself.
 */
#include "game/calendar_screen.h"

#include "game/calendar.h"
#include "graphics/layer_list.h"

namespace {

constexpr int32_t kPhaseSlideIn = 1;
constexpr int32_t kPhaseSlideOut = 2;
constexpr int32_t kPhaseEnd = 3;

constexpr int32_t kMonthElement = 1;
constexpr int32_t kWeekdayElement = 2;
constexpr int32_t kYearOnesElement = 3;
// The year takes elements 3 to 6 from the ones up, so they run from right to left on the plate: x
// 97, 82, 67, 52.
constexpr int32_t kDayOnesElement = 7;
constexpr int32_t kDayTensElement = 8;
// Weekdays 0-6 take cells 1-7 and months 1-12 take cells 8-19 of the same sheet.
constexpr int32_t kMonthCellBase = 7;
constexpr int32_t kWeekdayCellBase = 1;
constexpr float kDayOnesAloneX = 139.0f;
constexpr float kDayOnesWithTensX = 163.0f;

const TLayoutRecordSheet kLayout[] = {
    {u"gd/sys/w_date.spd", 0, 0, 0},   {u"gd/sys/w_date.spd", 0, 87, 45},
    {u"gd/sys/w_date.spd", 0, 36, 45}, {u"gd/sys/num1.spd", 0, 97, 23},
    {u"gd/sys/num1.spd", 0, 82, 23},   {u"gd/sys/num1.spd", 0, 67, 23},
    {u"gd/sys/num1.spd", 0, 52, 23},   {u"gd/sys/num2.spd", 0, 139, 30},
    {u"gd/sys/num2.spd", 0, 133, 30},  {nullptr, 0, 0, 0},
};
static_assert(kDayTensElement + 1 == LayoutRows(kLayout));

}  // namespace

TCalendarScreen::TCalendarScreen(TScreenHost& host) : TGameScreen(host, kPhaseSlideOut, kPhaseEnd) {
    group_.BuildFromSheets(kLayout, sheets_);
    group_.SetLevel(kLevel);
    // Comes after the sprites are built, because SetDate sets their cells and positions at once.
    SetDate(year_, month_, day_);
}

TCalendarScreen::~TCalendarScreen() = default;

bool TCalendarScreen::Operation(int32_t command, int32_t param) {
    (void)param;
    switch (command) {
        case screen_cmd::kCalendarOpen: return Open();
        case screen_cmd::kCalendarClose: return Close(false);
        case screen_cmd::kCalendarCloseEnd: return Close(true);
        case screen_cmd::kCalendarIdle: return GetPhase() == kPhaseIdle;
        default: return true;
    }
}

void TCalendarScreen::SetValues(const std::vector<int32_t>& values) {
    // The values come as day, month, year, the reverse of SetDate's order; a shorter list leaves
    // the date as it was.
    if (values.size() >= 3)
        SetDate(values[2], values[1], values[0]);
}

void TCalendarScreen::SetDate(int32_t year, int32_t month, int32_t day) {
    year_ = year;
    month_ = month;
    day_ = day;
    // Holds the weekday in 0-6 whatever the sign of the remainder, so its cell stays within 1-7.
    weekday_ = ((Weekday(year, month, day) % 7) + 7) % 7;
    Redraw();
}

// The plate keeps its x: a later slide in starts where the last slide out ended.
bool TCalendarScreen::Open() {
    Redraw();
    SetPhase(kPhaseSlideIn, 0);
    return true;
}

bool TCalendarScreen::Close(bool endTask) { return CloseWhenIdle(endTask); }

void TCalendarScreen::Update() {
    switch (GetPhase()) {
        case kPhaseSlideIn: SlideIn(); break;
        case kPhaseSlideOut: SlideOut(); break;
        case kPhaseEnd: EndSelf(); break;
        default: break;
    }
}

void TCalendarScreen::Draw() { DrawOrWithdraw(group_, shown_, Host().ScreenLayers()); }

// A digit outside 0..9 (a year past 9999, a negative date) shows nothing rather than another
// cell of the sheet.
void TCalendarScreen::ShowDigit(int32_t element, int32_t digit) {
    ShowAtCell(group_.ElementAt(element), digit >= 0 && digit <= 9, digit);
}

void TCalendarScreen::Redraw() {
    TFloatSprite& month = group_.ElementAt(kMonthElement);
    month.Show(month_ >= 1 && month_ <= 12);
    month.SetCell(month_ + kMonthCellBase);
    group_.ElementAt(kWeekdayElement).SetCell(weekday_ + kWeekdayCellBase);
    // 1998 splits into 8, 9, 9, 1. The thousands are not reduced, so 12345 gives 12 there, which
    // ShowDigit hides.
    const int32_t year[4] = {year_ % 10, (year_ % 100) / 10, (year_ % 1000) / 100, year_ / 1000};
    for (int32_t i = 0; i < 4; ++i)
        ShowDigit(kYearOnesElement + i, year[i]);
    ShowDigit(kDayOnesElement, day_ % 10);
    // Day 7 stands alone at x 139; day 24 has its 4 at 163 and its 2 at 133.
    if (day_ < 10) {
        dayOnesX_ = kDayOnesAloneX;
        ShowDigit(kDayTensElement, -1);
    } else {
        dayOnesX_ = kDayOnesWithTensX;
        ShowDigit(kDayTensElement, day_ / 10);
    }
    Place();
}

void TCalendarScreen::Place() {
    for (int32_t i = 0; i < kElements; ++i) {
        const float dx = i == kDayOnesElement ? dayOnesX_ : kLayout[i].x;
        group_.ElementAt(i).SetPosition(x_ + dx, y_ + kLayout[i].y);
    }
}

void TCalendarScreen::SlideIn() {
    // From -230 the 15th step would reach 10, so the plate stops at 5 and the task turns idle.
    MovePanelIn(
        x_, kSlideStep, kInPlaceX, shown_, [] {}, [this] { Place(); });
}

void TCalendarScreen::SlideOut() {
    // From 5 the 20th step passes -300 and the plate lands there; it is hidden a frame later.
    MovePanelOut(x_, -kSlideStep, kOutsideX, kOutsideX, shown_, [this] { Place(); });
}

std::unique_ptr<TGameScreen> MakeCalendarScreen(TScreenHost& host) {
    return std::make_unique<TCalendarScreen>(host);
}
