// The schedule screen: the month's planner. The month is cut into three periods (days 1-10,
// 11-20, 21 to the end); for each the player picks an activity from the study, job and rest
// tabs of a panel, and the calendar fills the period's days with its mark, one day a frame.
// Cancel undoes the previous period backwards; the 31 day entries end in $SchBuf.
#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "game/game_screen.h"
#include "game/screen_blocks.h"
#include "game/screen_commands.h"

class TScheduleScreen : public TGameScreen {
public:
    static constexpr int32_t kCodes = 24;
    static constexpr int32_t kTabs = 3;
    static constexpr int32_t kSlots = 18;
    static constexpr int32_t kDays = 31;
    static constexpr int32_t kPeriods = 3;
    static constexpr int32_t kClose = 100;
    static constexpr float kOutside = -340.0f;
    static constexpr int32_t kLevel = 20;

    // Calendar elements.
    static constexpr int32_t kCalendarBack = 0, kYearDigit = 1, kMonthCell = 5, kDayMark = 6, kDayNumber = 37;
    // Panel elements.
    static constexpr int32_t kPanelBack = 0, kTabButton = 1, kItemFrame = 4, kItemIcon = 22, kItemCursor = 40,
                             kCloseButton = 41, kPicture = 42, kCostLabel = 43, kCostDigit = 44,
                             kCostSign = 48;
    static_assert(kMonthCell == kYearDigit + 4 && kDayMark == kMonthCell + 1 &&
                  kDayNumber == kDayMark + kDays);
    static_assert(kItemFrame == kTabButton + kTabs && kItemIcon == kItemFrame + kSlots &&
                  kItemCursor == kItemIcon + kSlots && kCostSign == kCostDigit + 4);

    explicit TScheduleScreen(TScreenHost& host);
    ~TScheduleScreen() override;

    // kScheduleOpen Open, kScheduleStart Start, kScheduleClose Close(parameter).
    bool Operation(int32_t command, int32_t param) override;

    bool Open();
    // Only while idle: the month again, every choice empty, then planning.
    bool Start();
    // Only while idle.
    bool Close(bool endTask);

    void Update() override;
    void Draw() override;

    // The month's days as the screen uses them: 0..31.
    int32_t MonthDays() const { return monthDays_; }
    // Days in period p: 10, 10 and the rest of the month, each cut to the days there are.
    int32_t PeriodLength(int32_t p) const;
    int32_t Period() const { return period_; }
    int32_t PeriodCode(int32_t p) const { return periodCode_[static_cast<size_t>(p)]; }
    int32_t DayEntry(int32_t d) const { return days_[static_cast<size_t>(d)]; }
    int32_t CurrentTab() const { return tab_; }
    int32_t TabCursor() const { return tabCursor_; }
    int32_t ItemCursor() const { return item_; }
    int32_t ListCount(int32_t tab) const { return count_[static_cast<size_t>(tab)]; }
    int32_t ListCode(int32_t tab, int32_t slot) const {
        return list_[static_cast<size_t>(tab)][static_cast<size_t>(slot)];
    }
    float Offset() const { return offset_; }
    bool Shown() const { return shown_; }
    TFloatSprite& CalendarElement(int32_t n) { return calendar_.ElementAt(n); }
    TFloatSprite& PanelElement(int32_t n) { return panel_.ElementAt(n); }
    // The picture cell of an activity (its normal form; the chosen form is 42 further).
    int32_t ActivityPicture(int32_t code) const;

private:
    struct Home {
        float x = 0.0f, y = 0.0f;
    };

    void LoadMonth();
    bool ReadInt(const char16_t* name, int32_t element, int32_t& out) const;
    bool ReadFlag(const char16_t* name, bool& out) const;
    void RedrawCalendar();
    void RedrawPanel();
    void Place();
    void SlideIn();
    void SlideOut();
    void Planning();
    // One frame of the keys and the pointer; true when a cursor or the tab changed.
    bool Navigate(uint32_t repeat);
    int32_t PointerTarget(int32_t& tab);
    void ChooseStep();
    void UndoStep();
    void WriteResult();
    // The code under the item cursor, -1 for none.
    int32_t CursorCode() const;

    TNameList sheets_;
    TSpriteGroup calendar_;
    TSpriteGroup panel_;
    std::array<Home, kDayNumber + kDays> calendarHome_{};
    std::array<Home, kCostSign + 1> panelHome_{};
    std::array<int32_t, kCodes> level_{};
    std::array<int32_t, kCodes> cost_{};
    std::array<std::array<int32_t, kSlots>, kTabs> list_{};
    std::array<int32_t, kTabs> count_{};
    std::array<bool, kTabs> tabEnabled_{};
    std::array<int32_t, kPeriods> periodCode_{};
    std::array<int32_t, kDays> days_{};
    int32_t year_ = 0;
    int32_t monthIndex_ = 0;
    int32_t monthDays_ = 0;
    int32_t startWeek_ = 0;
    int32_t period_ = 0;
    int32_t step_ = 0;
    int32_t tab_ = 0;
    int32_t tabCursor_ = -1;
    int32_t item_ = -1;
    float offset_ = 0.0f;
    bool shown_ = false;
};

std::unique_ptr<TGameScreen> MakeScheduleScreen(TScreenHost& host);
