// The options screen: music, sound effects and voice on or off, three message speeds and the
// display mode, in five rows and a close button, fading in piece by piece. A confirmed choice
// takes effect at once: the option variables are written and applied, the display switched.
#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "game/game_screen.h"
#include "game/screen_blocks.h"
#include "game/screen_commands.h"

class TOptionScreen : public TGameScreen {
public:
    static constexpr int32_t kSprites = 34;
    static constexpr int32_t kOptionRows = 5;
    static constexpr int32_t kCloseRow = 5;
    static constexpr int32_t kRows = 6;
    static constexpr int32_t kFades = 7;
    static constexpr int32_t kLevel = 20;
    static constexpr float kFadeStep = 0.05f;
    // Sprites: the row labels, the close button, the title, the choices from 7.
    static constexpr int32_t kCloseSprite = 5;
    static constexpr int32_t kTitleSprite = 6;

    // Reads the options (the four variables and the display mode).
    explicit TOptionScreen(TScreenHost& host);
    ~TOptionScreen() override;

    // kOptionOpen Open, kOptionStart Start, kOptionClose Close(1).
    bool Operation(int32_t command, int32_t param) override;

    bool Open();
    // Only while idle; the cursors stay where they were.
    bool Start();
    // From any phase.
    bool Close(bool endTask);

    void Update() override;
    void Draw() override;

    void ReadOptions();
    // The four option variables from the values, the display switched when its mode differs,
    // then the game applies the variables.
    void WriteOptions();

    int32_t Row() const { return row_; }
    int32_t ChoiceCursor() const { return choice_; }
    int32_t Value(int32_t row) const { return value_[static_cast<size_t>(row)]; }
    float FadeValue(int32_t k) const { return fade_[static_cast<size_t>(k)]; }
    bool Shown() const { return shown_; }
    TFloatSprite& Sprite(int32_t i) { return sprites_.ElementAt(i); }

private:
    void RefreshChoices();
    void FollowDisplayMode();
    void ShowCursorCell();
    void ShowLabel(int32_t row, bool highlighted);
    void SetCell(int32_t sprite, int32_t cell);
    void ApplyAlpha();
    void FadeIn();
    void FadeOut();
    void Choice();
    void ReadRow(const TInputRecord& input, bool pointer);
    void ReadChoice(uint32_t repeat, bool pointer);
    void EnterRow(int32_t row);
    bool RowHolds(int32_t row, int32_t x, int32_t y);

    TNameList sheets_;
    TSpriteGroup sprites_;
    std::array<int32_t, kOptionRows> value_{};
    int32_t row_ = -1;
    int32_t choice_ = -1;
    std::array<float, kFades> fade_{};
    std::array<int32_t, kFades> delay_{};
    int32_t rowSound_ = 1;
    float offsetX_ = 0.0f;
    float offsetY_ = 0.0f;
    bool shown_ = false;
};

std::unique_ptr<TGameScreen> MakeOptionScreen(TScreenHost& host);
