// The calendar plate in the upper left corner of the room: year, month name, day and weekday
// name, sliding in from the left. The dispatcher hands it "$Day", "$Month" and "$Year".
#pragma once
#include <cstdint>
#include <memory>

#include "game/game_screen.h"
#include "game/screen_blocks.h"
#include "game/screen_commands.h"

class TCalendarScreen : public TGameScreen {
public:
    static constexpr float kFirstX = -230.0f;
    static constexpr float kOutsideX = -300.0f;
    static constexpr float kInPlaceX = 5.0f;
    static constexpr float kPlateY = 6.0f;
    static constexpr int32_t kLevel = 20;
    static constexpr int32_t kElements = 9;

    explicit TCalendarScreen(TScreenHost& host);
    ~TCalendarScreen() override;

    // kCalendarOpen Open, kCalendarClose Close(0), kCalendarCloseEnd Close(1), kCalendarIdle idle.
    bool Operation(int32_t command, int32_t param) override;
    // "$Day", "$Month", "$Year".
    void SetValues(const std::vector<int32_t>& values) override;

    void SetDate(int32_t year, int32_t month, int32_t day);
    bool Open();
    // Only while idle.
    bool Close(bool endTask);

    void Update() override;
    void Draw() override;

    float PlateX() const { return x_; }
    int32_t WeekdayShown() const { return weekday_; }
    bool Shown() const { return shown_; }
    TFloatSprite& Sprite(int32_t i) { return group_.ElementAt(i); }

private:
    void Redraw();
    void ShowDigit(int32_t element, int32_t digit);
    void Place();
    void SlideIn();
    void SlideOut();

    TNameList sheets_;
    TSpriteGroup group_;
    float x_ = kFirstX;
    float y_ = kPlateY;
    // The day's ones stand further right when there are tens.
    float dayOnesX_ = 0.0f;
    int32_t year_ = 0;
    int32_t month_ = 1;
    int32_t day_ = 1;
    int32_t weekday_ = 0;
    bool shown_ = false;
};

std::unique_ptr<TGameScreen> MakeCalendarScreen(TScreenHost& host);
