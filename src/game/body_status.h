// The body panel: the education policy and the five body measures in three digits each, on a
// panel that slides in from the right edge. The dispatcher hands it "$Hip", "$Waist", "$Bust",
// "$Weight", "$Height" and "$Policy".
#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "game/game_screen.h"
#include "game/screen_blocks.h"
#include "game/screen_commands.h"

class TBodyScreen : public TGameScreen {
public:
    static constexpr float kOutsideX = 640.0f;
    static constexpr float kInPlaceX = 419.0f;
    static constexpr float kPanelY = 104.0f;
    static constexpr int32_t kLevel = 20;
    static constexpr int32_t kDigits = 15;

    explicit TBodyScreen(TScreenHost& host);
    ~TBodyScreen() override;

    // kBodyOpen Open, kBodyClose Close(0), kBodyCloseEnd Close(1), kBodyIdle idle.
    bool Operation(int32_t command, int32_t param) override;
    // "$Hip", "$Waist", "$Bust", "$Weight", "$Height", "$Policy".
    void SetValues(const std::vector<int32_t>& values) override;

    void SetMeasures(int32_t policy, int32_t height, int32_t weight, int32_t bust, int32_t waist,
                     int32_t hip);
    bool Open();
    // Only while idle.
    bool Close(bool endTask);

    void Update() override;
    void Draw() override;

    float PanelX() const { return x_; }
    bool Shown() const { return shown_; }
    // Height, weight, bust, waist, hip, three places each left to right; -1 blank.
    const std::array<int32_t, kDigits>& DigitCells() const { return cells_; }
    // 0 the panel, 1 the policy, then the digits.
    TFloatSprite& Sprite(int32_t i) { return sprites_.ElementAt(i); }

private:
    void FormatValues();
    void Place();
    void SlideIn();
    void SlideOut();

    TNameList sheets_;
    TSpriteGroup sprites_;
    std::array<int32_t, kDigits> cells_{};
    std::array<int32_t, 6> values_{};  // policy, height, weight, bust, waist, hip
    float x_ = kOutsideX;
    float y_ = kPanelY;
    bool shown_ = false;
};

std::unique_ptr<TGameScreen> MakeBodyScreen(TScreenHost& host);
