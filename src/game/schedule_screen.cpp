/*
 * Lets the player fill a month with activities, one period at a time, on a calendar at the left
 * and a tabbed item panel at the right. LoadMonth reads the month, levels and costs from script
 * variables and clears the plan; Open then slides both panels in, and Start begins the planning,
 * which Update advances by one step per call. A choice is copied into days_ day by day, an undo
 * clears it the same way, and the finish writes days_ to $SchBuf. The redraw methods turn this
 * state into sprite cells and home positions, and Place adds the slide offset.
 */
#include "game/schedule_screen.h"

#include <algorithm>
#include <cstdlib>

#include "graphics/layer_list.h"
#include "media/input_manager.h"
#include "media/input_record.h"
#include "script/variable_store.h"

#include "game/screen_keys.h"

namespace {

constexpr const char16_t* kCalendarSheet = u"gd/sys/w_schd1.spd";
constexpr const char16_t* kPanelSheet = u"gd/sys/w_schd2.spd";
constexpr const char16_t* kPictureSheet = u"gd/sys/w_schd3.spd";
constexpr const char16_t* kDigitSheet = u"gd/sys/num1.spd";

constexpr int32_t kPhasePlanning = 1;
constexpr int32_t kPhaseSlideIn = 2;
constexpr int32_t kPhaseSlideOut = 3;
constexpr int32_t kPhaseEnd = 4;

// Steps of the planning phase, kept in the phase argument. Choose and Undo each prepare a run and
// hand over to their Days step, which repeats once per Update until the period is filled or
// cleared and then returns to Input, or goes on to Finish after the last period.
constexpr int32_t kArgBegin = 0;
constexpr int32_t kArgInput = 10;
constexpr int32_t kArgUndo = 20;
constexpr int32_t kArgUndoDays = 21;
constexpr int32_t kArgChoose = 30;
constexpr int32_t kArgChooseDays = 31;
constexpr int32_t kArgFinish = 40;

constexpr int32_t kRowLength = 6;
constexpr int32_t kPeriodDays = 10;
// Added to an activity's picture cell once it is chosen. With study levels 0 to 3 the plain
// pictures take cells 0 to 41, so the chosen ones start right after them, at 42.
constexpr int32_t kChosenPicture = 42;

// Where each tab's codes start in the code numbering, and how many it has.
constexpr int32_t kTabFirst[TScheduleScreen::kTabs] = {0, 6, 20};
// Each kTabFirst entry is the sum of the counts before it: 6, then 6 + 14 = 20. Codes thus run
// from 0 to 23, and the two tables have to change together.
constexpr int32_t kTabCodes[TScheduleScreen::kTabs] = {6, 14, 4};
constexpr const char16_t* kTabFlag[TScheduleScreen::kTabs] = {u"$SchStudyTab", u"$SchJobTab", u"$SchRestTab"};
constexpr const char16_t* kLevelName[TScheduleScreen::kTabs] = {u"$SchStudy", u"$SchJob", u"$SchRest"};
constexpr const char16_t* kCostName[TScheduleScreen::kTabs] = {u"$SchStudyG", u"$SchJobG", u"$SchRestG"};

// Calendar cells: mark = 45 + code, day number = 13 + day index.
constexpr int32_t kMarkCell = 45;
// The cell ranges on the calendar sheet do not meet: day indices 0 to 30 give 13 to 43, the item
// frame is 44, and codes 0 to 23 give marks 45 to 68, below the cursor's 70.
constexpr int32_t kDayNumberCell = 13;
constexpr float kCalendarX = 12, kCalendarY = 4;
// Places run from right to left, 13 pixels apart, so index 0 is the units digit. kCostDigitX has
// the same order.
constexpr float kYearX[4] = {53, 40, 27, 14};
constexpr float kYearY = 23;
constexpr int32_t kYearCell = 40;
// The month's cell has no place given; it stands after the year, on its line.
constexpr float kMonthX = 80, kMonthY = 20;
constexpr float kGridX = 15, kGridY = 60, kGridStep = 41, kDayDx = 12, kDayDy = 4;

// Panel cells and places.
constexpr float kPanelX = 336, kPanelY = 74;
constexpr float kTabX[TScheduleScreen::kTabs] = {44, 112, 180};
constexpr float kTabY = 24;
constexpr float kItemX = 17, kItemY = 81, kItemDx = 43, kItemDy = 42;
constexpr int32_t kFrameCell = 44;
constexpr int32_t kCursorCell = 70, kCursorChosenCell = 71;
constexpr int32_t kCloseCell = 18, kCloseHighCell = 19, kClosePressedCell = 20;
// The close button has no place given either: centred under the item grid, near the bottom.
constexpr float kCloseX = 115, kCloseY = 340;
constexpr float kPictureX = 26, kPictureY = 47;
constexpr float kCostLabelX = 248, kCostLabelY = 50;
constexpr int32_t kCostLabelCell = 23;
constexpr float kCostDigitX[4] = {235, 222, 209, 196};
constexpr float kCostY = 50;
constexpr int32_t kGainDigitCell = 60, kLossDigitCell = 70;
constexpr int32_t kGainSignCell = 21, kLossSignCell = 22;
constexpr float kSignGap = 13;
// Each is the first of three cells, one per tab, and the tab index is added: the job tab (1) is
// cell 4 when current, 7 under the cursor, 10 otherwise and 16 when disabled.
constexpr int32_t kTabDisabledCell = 15, kTabCurrentCell = 3, kTabCursorCell = 6, kTabOtherCell = 9;

}  // namespace

TScheduleScreen::TScheduleScreen(TScreenHost& host) : TGameScreen(host, kPhaseSlideOut, kPhaseEnd) {
    TValueHolder* calendarSheet = sheets_.AddByName(kCalendarSheet);
    TValueHolder* panelSheet = sheets_.AddByName(kPanelSheet);
    TValueHolder* pictureSheet = sheets_.AddByName(kPictureSheet);
    TValueHolder* digitSheet = sheets_.AddByName(kDigitSheet);

    // The sprite count comes from the size of the home array, so Place can index both with the
    // same number.
    calendar_.Resize(static_cast<int32_t>(calendarHome_.size()));
    auto calendarAt = [&](int32_t n, TValueHolder* sheet, int32_t cell, float x, float y) {
        calendar_.ElementAt(n).SetSheet(sheet);
        calendar_.ElementAt(n).SetCell(cell);
        calendarHome_[static_cast<size_t>(n)] = {kCalendarX + x, kCalendarY + y};
    };
    calendarAt(kCalendarBack, calendarSheet, 0, 0, 0);
    for (int32_t i = 0; i < 4; ++i)
        calendarAt(kYearDigit + i, digitSheet, kYearCell, kYearX[i], kYearY);
    calendarAt(kMonthCell, calendarSheet, 1, kMonthX, kMonthY);
    for (int32_t d = 0; d < kDays; ++d) {
        // The days get their real homes in RedrawCalendar, since these depend on the weekday the
        // month starts on.
        calendarAt(kDayMark + d, calendarSheet, kMarkCell, 0, 0);
        calendarAt(kDayNumber + d, calendarSheet, kDayNumberCell + d, 0, 0);
    }

    panel_.Resize(static_cast<int32_t>(panelHome_.size()));
    auto panelAt = [&](int32_t n, TValueHolder* sheet, int32_t cell, float x, float y) {
        panel_.ElementAt(n).SetSheet(sheet);
        panel_.ElementAt(n).SetCell(cell);
        panelHome_[static_cast<size_t>(n)] = {kPanelX + x, kPanelY + y};
    };
    panelAt(kPanelBack, panelSheet, 0, 0, 0);
    for (int32_t i = 0; i < kTabs; ++i)
        panelAt(kTabButton + i, panelSheet, kTabOtherCell + i, kTabX[i], kTabY);
    for (int32_t k = 0; k < kSlots; ++k) {
        // Slots fill row by row, six to a row. Slot 8 is column 2, row 1: x = 17 + 43 * 2 = 103
        // and y = 81 + 42 = 123 within the panel.
        const float x = kItemX + kItemDx * static_cast<float>(k % kRowLength);
        const float y = kItemY + kItemDy * static_cast<float>(k / kRowLength);
        panelAt(kItemFrame + k, calendarSheet, kFrameCell, x, y);
        panelAt(kItemIcon + k, calendarSheet, kMarkCell, x, y);
    }
    panelAt(kItemCursor, calendarSheet, kCursorCell, kItemX, kItemY);
    panelAt(kCloseButton, panelSheet, kCloseCell, kCloseX, kCloseY);
    panelAt(kPicture, pictureSheet, 0, kPictureX, kPictureY);
    panelAt(kCostLabel, panelSheet, kCostLabelCell, kCostLabelX, kCostLabelY);
    for (int32_t i = 0; i < 4; ++i)
        panelAt(kCostDigit + i, digitSheet, kGainDigitCell, kCostDigitX[i], kCostY);
    // This home is only a start: RedrawPanel moves the sign to fit the number of digits.
    panelAt(kCostSign, panelSheet, kGainSignCell, kCostDigitX[0], kCostY);

    calendar_.SetLevel(kLevel);
    panel_.SetLevel(kLevel);
    // Has to come last, as it redraws both panels and so needs every sprite and sheet set above.
    LoadMonth();
}

TScheduleScreen::~TScheduleScreen() = default;

// Commands other than the three handled here return true, while a Start that comes outside the
// idle phase returns false.
bool TScheduleScreen::Operation(int32_t command, int32_t param) {
    switch (command) {
        case screen_cmd::kScheduleOpen: return Open();
        case screen_cmd::kScheduleStart: return Start();
        case screen_cmd::kScheduleClose: return Close(param != 0);
        default: return true;
    }
}

bool TScheduleScreen::Open() {
    LoadMonth();
    SetPhase(kPhaseSlideIn, 0);
    return true;
}

// Planning starts only from the idle phase, so a slide or a plan under way is not disturbed. The
// month is read again here, which picks up variables changed since Open and drops any earlier
// plan.
bool TScheduleScreen::Start() {
    if (GetPhase() != kPhaseIdle)
        return false;
    LoadMonth();
    SetPhase(kPhasePlanning, kArgBegin);
    return true;
}

bool TScheduleScreen::Close(bool endTask) { return CloseWhenIdle(endTask); }

// One step of the current phase per call. Input is read only in the planning phase, so the idle
// screen stays visible but does not react.
void TScheduleScreen::Update() {
    switch (GetPhase()) {
        case kPhasePlanning: Planning(); break;
        case kPhaseSlideIn: SlideIn(); break;
        case kPhaseSlideOut: SlideOut(); break;
        case kPhaseEnd: EndSelf(); break;
        default: break;
    }
}

void TScheduleScreen::Draw() {
    TLayerList* layers = Host().ScreenLayers();
    if (!shown_ || !layers) {
        calendar_.Withdraw();
        panel_.Withdraw();
        return;
    }
    calendar_.Draw(*layers);
    panel_.Draw(*layers);
}

// Every period but the last is capped at ten days; the last takes all that remain. In a 15 day
// month period 0 has 10 days, period 1 has 15 - 10 = 5, and a later one would have 0, as the
// remainder is kept from going negative.
int32_t TScheduleScreen::PeriodLength(int32_t p) const {
    if (p < 0 || p >= kPeriods)
        return 0;
    const int32_t rest = std::max(0, monthDays_ - kPeriodDays * p);
    return p == kPeriods - 1 ? rest : std::min(rest, kPeriodDays);
}

// Study codes have four pictures each, picked by level: code 2 at level 3 is 14 + 8 + 3 = 25. Job
// codes 6 to 19 map to cells 0 to 13 and rest codes 20 to 23 to cells 38 to 41, whatever their
// level. An invalid code gives 0.
int32_t TScheduleScreen::ActivityPicture(int32_t code) const {
    if (code < 0 || code >= kCodes)
        return 0;
    if (code < kTabFirst[1])
        return 14 + 4 * code + level_[static_cast<size_t>(code)];
    if (code < kTabFirst[2])
        return code - 6;
    return code + 18;
}

// Leaves out untouched when the variable is not declared. LoadMonth relies on this: a level or
// cost that was not read keeps its -1.
bool TScheduleScreen::ReadInt(const char16_t* name, int32_t element, int32_t& out) const {
    if (!HasVar(name))
        return false;
    out = ReadVar(name, element);
    return true;
}

bool TScheduleScreen::ReadFlag(const char16_t* name, bool& out) const {
    gMemory* memory = Host().Variables();
    if (!memory)
        return false;
    const TScriptVarRef ref = memory->ResolveNameBool(name);
    if (!ref.Found())
        return false;
    out = memory->GetBool(ref);
    return true;
}

// The read stops at the first variable that is not declared; what was read stays, and the lists
// are built from it all the same.
void TScheduleScreen::LoadMonth() {
    // A level of -1 keeps an activity out of the lists, so after a read that stops early the
    // activities not reached are simply not offered.
    level_.fill(-1);
    cost_.fill(-1);
    // The lambda exists so that a return ends only the reading; the lists and the reset below
    // still run.
    [&] {
        int32_t month = 0, days = 0;
        if (!ReadInt(u"$Year", 0, year_) || !ReadInt(u"$Month", 0, month))
            return;
        // Kept from zero; RedrawCalendar adds the 1 back to get the cell, so months 1 to 12 use
        // cells 1 to 12, between the background at 0 and the day numbers from 13.
        monthIndex_ = month - 1;
        if (!ReadInt(u"$MonthDays", 0, days))
            return;
        // The days index the 31 day entries and sprites: more than 31 would write past them.
        monthDays_ = std::clamp(days, 0, kDays);
        if (!ReadInt(u"$MonthStartWeek", 0, startWeek_))
            return;
        // The column of the first day. At most 6 + 30 = 36 is reached for the last day, which is
        // row 5, so the grid never needs more than six rows.
        startWeek_ = std::clamp(startWeek_, 0, 6);
        for (int32_t t = 0; t < kTabs; ++t) {
            bool on = false;
            if (!ReadFlag(kTabFlag[t], on))
                return;
            tabEnabled_[static_cast<size_t>(t)] = on;
        }
        for (int32_t t = 0; t < kTabs; ++t) {
            for (int32_t i = 0; i < kTabCodes[t]; ++i)
                if (!ReadInt(kLevelName[t], i, level_[static_cast<size_t>(kTabFirst[t] + i)]))
                    return;
            for (int32_t i = 0; i < kTabCodes[t]; ++i)
                if (!ReadInt(kCostName[t], i, cost_[static_cast<size_t>(kTabFirst[t] + i)]))
                    return;
        }
    }();
    // Packs each tab's available codes to the front of its list, in code order. If only jobs 6 and
    // 9 have a level of 0 or more, the job list is 6, 9, then -1 to the end, with a count of 2. A
    // disabled tab gets an empty list.
    for (int32_t t = 0; t < kTabs; ++t) {
        auto& list = list_[static_cast<size_t>(t)];
        list.fill(-1);
        int32_t n = 0;
        if (tabEnabled_[static_cast<size_t>(t)])
            for (int32_t i = 0; i < kTabCodes[t]; ++i)
                if (level_[static_cast<size_t>(kTabFirst[t] + i)] >= 0)
                    list[static_cast<size_t>(n++)] = kTabFirst[t] + i;
        count_[static_cast<size_t>(t)] = n;
    }
    // Planning starts over: no period chosen, no day marked, no cursor anywhere.
    periodCode_.fill(-1);
    days_.fill(-1);
    period_ = 0;
    step_ = 0;
    tabCursor_ = -1;
    item_ = -1;
    // With no tab enabled the panel shows the study tab, disabled and empty.
    tab_ = 0;
    // Counts down so that the lowest enabled tab is the one left in tab_.
    for (int32_t t = kTabs - 1; t >= 0; --t)
        if (tabEnabled_[static_cast<size_t>(t)])
            tab_ = t;
    RedrawCalendar();
    RedrawPanel();
}

void TScheduleScreen::RedrawCalendar() {
    DrawNumberSprites(year_, calendar_, kYearDigit, 4, kYearCell, false);
    calendar_.ElementAt(kMonthCell).SetCell(monthIndex_ + 1);
    for (int32_t d = 0; d < kDays; ++d) {
        TFloatSprite& mark = calendar_.ElementAt(kDayMark + d);
        TFloatSprite& number = calendar_.ElementAt(kDayNumber + d);
        // Days beyond the month's end are hidden, so their stale homes do not matter.
        if (d >= monthDays_) {
            mark.Show(false);
            number.Show(false);
            continue;
        }
        // Position in a grid of seven columns, counted from the first row's first column. With a
        // start column of 3, day index 10 gives 13: column 6, row 1, so x = 12 + 15 + 41 * 6 + 12
        // = 285 and y = 4 + 60 + 41 + 4 = 109.
        const int32_t g = startWeek_ + d;
        const Home home{kCalendarX + kGridX + kGridStep * static_cast<float>(g % 7) + kDayDx,
                        kCalendarY + kGridY + kGridStep * static_cast<float>(g / 7) + kDayDy};
        calendarHome_[static_cast<size_t>(kDayMark + d)] = home;
        calendarHome_[static_cast<size_t>(kDayNumber + d)] = home;
        number.Show(true);
        const int32_t code = days_[static_cast<size_t>(d)];
        ShowAtCell(mark, code >= 0, kMarkCell + code);
    }
    Place();
}

// The code of the activity under the cursor, or -1 when the cursor is on a tab, on the close
// button, on an empty slot or nowhere. Callers use the result as an index only after checking for
// -1.
int32_t TScheduleScreen::CursorCode() const {
    if (item_ < 0 || item_ >= kSlots || item_ >= count_[static_cast<size_t>(tab_)])
        return -1;
    return list_[static_cast<size_t>(tab_)][static_cast<size_t>(item_)];
}

void TScheduleScreen::RedrawPanel() {
    panel_.ElementAt(kPanelBack).SetCell(tab_);
    for (int32_t i = 0; i < kTabs; ++i) {
        // The disabled cell wins over the current one. The cursor cell shows only while planning,
        // so the same tab falls back to its plain current look afterwards.
        int32_t cell = kTabOtherCell + i;
        if (!tabEnabled_[static_cast<size_t>(i)])
            cell = kTabDisabledCell + i;
        else if (i == tab_)
            cell = (GetPhase() == kPhasePlanning && tabCursor_ == i ? kTabCursorCell : kTabCurrentCell) + i;
        if (panel_.ElementAt(kTabButton + i).Cell() != cell)
            panel_.ElementAt(kTabButton + i).SetCell(cell);
    }
    TFloatSprite& cursor = panel_.ElementAt(kItemCursor);
    // The item cursor borrows the home of the icon it stands on; the Place call at the end moves
    // it there.
    const bool onItem = item_ >= 0 && item_ < kSlots;
    cursor.Show(onItem);
    if (onItem)
        panelHome_[static_cast<size_t>(kItemCursor)] = panelHome_[static_cast<size_t>(kItemIcon + item_)];
    const auto& list = list_[static_cast<size_t>(tab_)];
    for (int32_t k = 0; k < kSlots; ++k) {
        const bool filled = k < count_[static_cast<size_t>(tab_)];
        panel_.ElementAt(kItemFrame + k).Show(filled);
        TFloatSprite& icon = panel_.ElementAt(kItemIcon + k);
        icon.Show(filled);
        if (filled && icon.Cell() != kMarkCell + list[static_cast<size_t>(k)])
            icon.SetCell(kMarkCell + list[static_cast<size_t>(k)]);
    }
    const int32_t code = CursorCode();
    TFloatSprite& picture = panel_.ElementAt(kPicture);
    picture.Show(code >= 0);
    // A cost of 0 also means there is nothing to show, so the label, sign and digits are hidden
    // both without an activity and for one that costs nothing.
    const int32_t cost = code >= 0 ? cost_[static_cast<size_t>(code)] : 0;
    if (code >= 0 && picture.Cell() != ActivityPicture(code))
        picture.SetCell(ActivityPicture(code));
    panel_.ElementAt(kCostLabel).Show(cost != 0);
    TFloatSprite& sign = panel_.ElementAt(kCostSign);
    sign.Show(cost != 0);
    if (cost != 0) {
        // The value is widened before its sign is dropped, because the lowest 32-bit number has no
        // positive counterpart in 32 bits. The cap at 9999 fits the four digit sprites; the sign
        // is drawn separately.
        const int32_t shown =
            DrawNumberSprites(static_cast<int32_t>(std::min<int64_t>(std::llabs(cost), 9999)), panel_,
                              kCostDigit, 4, cost > 0 ? kGainDigitCell : kLossDigitCell, false);
        const int32_t sheetCell = cost > 0 ? kGainSignCell : kLossSignCell;
        if (sign.Cell() != sheetCell)
            sign.SetCell(sheetCell);
        // The sign goes with the number: 13 pixels left of its leading digit.
        const float lead = kCostDigitX[std::clamp(shown - 1, 0, 3)];
        // With three digits shown the leading one is at index 2, x 209, so the sign goes to 336 +
        // 209 - 13 = 532.
        panelHome_[static_cast<size_t>(kCostSign)] = {kPanelX + lead - kSignGap, kPanelY + kCostY};
    } else {
        for (int32_t i = 0; i < 4; ++i)
            panel_.ElementAt(kCostDigit + i).Show(false);
    }
    TFloatSprite& close = panel_.ElementAt(kCloseButton);
    const int32_t closeCell = item_ == kClose ? kCloseHighCell : kCloseCell;
    if (close.Cell() != closeCell)
        close.SetCell(closeCell);
    Place();
}

// Every position is its home and the slide offset alone: the calendar comes from the left, the
// panel from the right.
void TScheduleScreen::Place() {
    for (int32_t n = 0; n < calendar_.Count(); ++n) {
        const Home& h = calendarHome_[static_cast<size_t>(n)];
        calendar_.ElementAt(n).SetPosition(h.x + offset_, h.y);
    }
    for (int32_t n = 0; n < panel_.Count(); ++n) {
        const Home& h = panelHome_[static_cast<size_t>(n)];
        panel_.ElementAt(n).SetPosition(h.x - offset_, h.y);
    }
}

void TScheduleScreen::SlideIn() {
    // Only offset_ is animated. Place adds it for the calendar and subtracts it for the panel, so
    // the two move as mirror images and arrive together.
    MovePanelIn(
        offset_, kSlideStep, 0.0f, shown_, [this] { offset_ = kOutside; }, [this] { Place(); });
}

// Once out of sight the panel moves a further panel's width.
void TScheduleScreen::SlideOut() {
    MovePanelOut(
        offset_, -kSlideStep, kOutside, [](float at) { return at + kOutside; }, shown_, [this] { Place(); });
}

void TScheduleScreen::Planning() {
    switch (GetArg()) {
        case kArgBegin:
            RedrawCalendar();
            RedrawPanel();
            SetArg(kArgInput, 0);
            Host().ResetMouseCapture();
            break;
        case kArgInput: {
            const TInputRecord& input = Host().FirstInput();
            // Called on every input step, even with no key held, because the pointer may have
            // moved the cursor. Movement uses the repeating buttons, while OK and Cancel below
            // react to the pressed ones.
            if (Navigate(input.repeat.buttons)) {
                // No sound when the pointer has just left everything, though the panel is still
                // redrawn.
                if (tabCursor_ >= 0 || item_ >= 0)
                    Host().PlaySystemSE(kSeCursor, 0);
                RedrawPanel();
            }
            const uint32_t pressed = input.pressed.buttons;
            if ((pressed & kButtonOk) != 0) {
                if (item_ == kClose) {
                    Host().PlaySystemSE(kSeConfirm, 0);
                    // The close button and Cancel do the same: they take back the last chosen
                    // period, and finish only when there is none. The Undo step therefore always
                    // has a period before the current one.
                    SetArg(period_ == 0 ? kArgFinish : kArgUndo, 0);
                } else if (CursorCode() >= 0) {
                    Host().PlaySystemSE(kSeConfirm, 0);
                    SetArg(kArgChoose, 0);
                }
            } else if ((pressed & kButtonCancel) != 0) {
                Host().PlaySystemSE(kSeCancel, 0);
                SetArg(period_ == 0 ? kArgFinish : kArgUndo, 0);
            }
            break;
        }
        case kArgUndo: {
            panel_.ElementAt(kCloseButton).SetCell(kClosePressedCell);
            const int32_t previous = period_ - 1;
            periodCode_[static_cast<size_t>(previous)] = -1;
            // Index of the period's last day, or -1 for a period without days, which UndoStep then
            // ends at once.
            step_ = PeriodLength(previous) - 1;
            SetArg(kArgUndoDays, 0);
            break;
        }
        case kArgUndoDays: UndoStep(); break;
        case kArgChoose: {
            // Valid here because Input checked it and the cursor moves only in the Input step.
            const int32_t code = CursorCode();
            panel_.ElementAt(kItemCursor).SetCell(kCursorChosenCell);
            // Stays visible while the days fill, since ChooseStep leaves the panel alone until the
            // period is complete; its RedrawPanel then brings back the plain picture.
            panel_.ElementAt(kPicture).SetCell(ActivityPicture(code) + kChosenPicture);
            periodCode_[static_cast<size_t>(period_)] = code;
            step_ = 0;
            SetArg(kArgChooseDays, 0);
            break;
        }
        case kArgChooseDays: ChooseStep(); break;
        case kArgFinish:
            WriteResult();
            // The phase changes before the redraw because RedrawPanel looks at it to choose the
            // tab's cell.
            SetPhase(kPhaseIdle, 0);
            RedrawCalendar();
            RedrawPanel();
            break;
        default: break;
    }
}

// The previous period's days are cleared from its last to its first, one a frame.
void TScheduleScreen::UndoStep() {
    const int32_t previous = period_ - 1;
    if (step_ >= 0) {
        // With period_ at 2 in a month of 20 days or more, this clears day indices 19 down to 10.
        days_[static_cast<size_t>(previous * kPeriodDays + step_)] = -1;
        --step_;
        RedrawCalendar();
    }
    // Checked in the same call that clears the first day, so ten days take ten calls and not
    // eleven. The redraw also replaces the close button's pressed cell.
    if (step_ < 0) {
        period_ = previous;
        SetArg(kArgInput, 0);
        RedrawPanel();
    }
}

// A period ends when the step reaches its length, so a period of no days ends at once.
void TScheduleScreen::ChooseStep() {
    const int32_t length = PeriodLength(period_);
    if (step_ < length) {
        // The index stays inside the month: PeriodLength never reaches past monthDays_, even for
        // the longer last period.
        days_[static_cast<size_t>(period_ * kPeriodDays + step_)] = periodCode_[static_cast<size_t>(period_)];
        ++step_;
        RedrawCalendar();
    }
    if (step_ < length)
        return;
    ++period_;
    // RedrawPanel does not set this cell, so the cursor's normal look has to be restored here.
    panel_.ElementAt(kItemCursor).SetCell(kCursorCell);
    if (period_ >= kPeriods) {
        // The plan is full, so the cursor is taken away before the finish writes the result.
        item_ = -1;
        RedrawCalendar();
        RedrawPanel();
        SetArg(kArgFinish, 0);
        return;
    }
    RedrawPanel();
    SetArg(kArgInput, 0);
}

// Writes the whole array, with -1 for each day that has no activity, including those past the
// month's end. Leaving before any period is chosen thus stores -1 throughout. Nothing is written
// when the script does not declare $SchBuf.
void TScheduleScreen::WriteResult() {
    if (!HasVar(u"$SchBuf"))
        return;
    gMemory* memory = Host().Variables();
    for (int32_t d = 0; d < kDays; ++d)
        memory->WriteElement(u"$SchBuf", d, days_[static_cast<size_t>(d)]);
}

// Moves the cursor and returns whether the tab or the cursor changed. The cursor is either on the
// tab row (tabCursor_) or on an item or the close button (item_), and the one not in use is -1. Of
// several arrows held together, Up is taken first, then Down, then Left and Right.
bool TScheduleScreen::Navigate(uint32_t repeat) {
    const int32_t oldTab = tab_, oldTabCursor = tabCursor_, oldItem = item_;
    const int32_t count = count_[static_cast<size_t>(tab_)];
    const bool none = tabCursor_ < 0 && item_ < 0;
    if ((repeat & (kButtonUp | kButtonDown | kButtonLeft | kButtonRight)) != 0 && none) {
        // With no cursor at all (the pointer left everything) any arrow starts on the tab row.
        tabCursor_ = tab_;
    } else if ((repeat & kButtonUp) != 0) {
        if (item_ == kClose) {
            // Up from the close button goes to the last item, or to the tab row when the count of
            // 0 gives -1.
            item_ = count - 1;
            if (item_ < 0)
                tabCursor_ = tab_;
        } else if (item_ >= kRowLength) {
            item_ -= kRowLength;
        } else if (item_ >= 0) {
            item_ = -1;
            tabCursor_ = tab_;
        }
    } else if ((repeat & kButtonDown) != 0 && item_ != kClose) {
        if (tabCursor_ >= 0) {
            // A tab without items goes on to the close button, so the keys can always leave.
            item_ = count > 0 ? 0 : kClose;
            tabCursor_ = -1;
        } else if (item_ >= 0) {
            // Goes to the close button when there is no item straight below. With 14 items, Down
            // from 9 would be 15, so it skips the short last row with 12 and 13.
            item_ = item_ + kRowLength < count ? item_ + kRowLength : kClose;
        }
    } else if ((repeat & (kButtonLeft | kButtonRight)) != 0 && item_ != kClose) {
        const bool left = (repeat & kButtonLeft) != 0;
        if (tabCursor_ >= 0) {
            // Stops at either end without wrapping. Disabled tabs can be entered too; their lists
            // are empty, so Down leads from them to the close button.
            tabCursor_ = std::clamp(tabCursor_ + (left ? -1 : 1), 0, kTabs - 1);
        } else if (item_ >= 0) {
            // Stays within the row, and Right also stops at the last item of a short row.
            if (left && item_ % kRowLength > 0)
                --item_;
            else if (!left && item_ % kRowLength < kRowLength - 1 && item_ + 1 < count)
                ++item_;
        }
    }
    // An active pointer overrides whatever the keys did above. Off every target both cursors
    // become -1, but tab_ keeps its value, so the panel still shows the same tab.
    if (Host().PointerActive()) {
        int32_t tab = -1;
        item_ = PointerTarget(tab);
        tabCursor_ = tab;
    }
    if (tabCursor_ >= 0)
        tab_ = tabCursor_;
    return tab_ != oldTab || tabCursor_ != oldTabCursor || item_ != oldItem;
}

// Returns the item or close button under the pointer, or -1. A tab is reported through tab, which
// is written only on a hit, so the caller has to set it to -1 first.
int32_t TScheduleScreen::PointerTarget(int32_t& tab) {
    const TMouseInput& mouse = Host().Mouse();
    const int32_t x = mouse.cursorX, y = mouse.cursorY;
    for (int32_t i = 0; i < kTabs; ++i)
        if (Holds(panel_.ElementAt(kTabButton + i).ScreenRect(), x, y)) {
            tab = i;
            return -1;
        }
    for (int32_t k = 0; k < kSlots; ++k) {
        TFloatSprite& icon = panel_.ElementAt(kItemIcon + k);
        // Hidden icons still have a position, so without the shown check the empty slots of a
        // short list could be picked.
        if (icon.IsShown() && Holds(icon.ScreenRect(), x, y))
            return k;
    }
    if (Holds(panel_.ElementAt(kCloseButton).ScreenRect(), x, y))
        return kClose;
    return -1;
}

// The caller owns the screen and handles it through the base type.
std::unique_ptr<TGameScreen> MakeScheduleScreen(TScreenHost& host) {
    return std::make_unique<TScheduleScreen>(host);
}
