// The money window: "$Gold" in six digits on a window that slides in from the right edge; after
// a change it counts toward the new amount in about 30 frames, in one digit colour while it
// rises and another while it falls.
#pragma once
#include <cstdint>
#include <memory>

#include "game/game_screen.h"
#include "game/screen_blocks.h"
#include "game/screen_commands.h"

class TMoneyScreen : public TGameScreen {
public:
    static constexpr float kHomeX = 425.0f;
    static constexpr float kHomeY = 14.0f;
    static constexpr float kOutside = -340.0f;
    static constexpr int32_t kLevel = 30;
    static constexpr int32_t kSteadyCell = 50;
    static constexpr int32_t kRisingCell = 60;
    static constexpr int32_t kFallingCell = 70;

    // Builds the window and reads the money.
    explicit TMoneyScreen(TScreenHost& host);
    ~TMoneyScreen() override;

    // Open, UpdateAmount(0), Close(0), Close(1) and the idle test, from kMoneyOpen on.
    bool Operation(int32_t command, int32_t param) override;

    bool Open();
    // Only while idle; mode 1 shows the new amount at once.
    bool UpdateAmount(int32_t mode);
    // Only while idle.
    bool Close(bool endTask);

    void Update() override;
    void Draw() override;

    int32_t ShownAmount() const { return shown_; }
    int32_t TargetAmount() const { return target_; }
    int32_t Step() const { return step_; }
    int32_t BaseCell() const { return baseCell_; }
    float Offset() const { return offset_; }
    bool Shown() const { return visible_; }
    TFloatSprite& Sprite(int32_t i) { return group_.ElementAt(i); }

private:
    void ReadGold();
    void Redraw();
    void Place();
    void SlideIn();
    void SlideOut();
    void Count();

    TNameList sheets_;
    TSpriteGroup group_;
    int32_t shown_ = -1;
    int32_t target_ = -1;
    int32_t step_ = 1;
    int32_t baseCell_ = kSteadyCell;
    int32_t mode_ = 0;
    float offset_ = 0.0f;
    bool visible_ = false;
};

std::unique_ptr<TGameScreen> MakeMoneyScreen(TScreenHost& host);
