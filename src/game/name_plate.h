// The name plate: the heroine's two names, her age and the money on a plate that slides in from
// the right edge. It takes no input; the dispatcher hands it "$Gold" and "$Age".
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "game/game_screen.h"
#include "game/screen_blocks.h"
#include "game/screen_commands.h"
#include "game/screen_label.h"

class TNamePlateScreen : public TGameScreen {
public:
    static constexpr float kOutsideX = 640.0f;
    static constexpr float kInPlaceX = 419.0f;
    static constexpr float kPlateY = 19.0f;
    static constexpr int32_t kDigits = 8;
    static constexpr size_t kNameLength = 12;
    static constexpr int32_t kPlateLevel = 20;
    static constexpr int32_t kDigitLevel = 21;
    // The names take the game's text style 0.
    static constexpr int32_t kNameSize = 20;
    static constexpr uint32_t kNameColour = 0xFF000000;

    // Loads the sheets, makes the sprites and copies "$Name1" and "$Name2".
    explicit TNamePlateScreen(TScreenHost& host);
    ~TNamePlateScreen() override;

    // kPlateOpen Open, kPlateClose Close(0), kPlateCloseEnd Close(1), kPlateIdle idle.
    bool Operation(int32_t command, int32_t param) override;
    // "$Gold", "$Age".
    void SetValues(const std::vector<int32_t>& values) override;

    void SetAgeAndMoney(int32_t age, int32_t money);
    bool Open();
    // Only while idle.
    bool Close(bool endTask);

    void Update() override;
    void Draw() override;

    float PlateX() const { return x_; }
    bool Shown() const { return shown_; }
    // Age tens, age ones, then the money from its highest place to the ones; -1 blank.
    const std::array<int32_t, kDigits>& DigitCells() const { return cells_; }
    TFloatSprite& Sprite(int32_t i) { return sprites_.ElementAt(i); }
    TScreenLabel& NameLabel(int32_t i) { return i == 0 ? name1Label_ : name2Label_; }

private:
    void FormatValues();
    void Place();
    void SlideIn();
    void SlideOut();

    TNameList sheets_;
    // The plate, then the eight digits.
    TSpriteGroup sprites_;
    TScreenLabel name1Label_{kNameSize, 0};
    TScreenLabel name2Label_{kNameSize, 0};
    std::array<int32_t, kDigits> cells_{};
    std::u16string name1_;
    std::u16string name2_;
    float x_ = kOutsideX;
    float y_ = kPlateY;
    int32_t age_ = 0;
    int32_t money_ = 0;
    bool shown_ = false;
};

std::unique_ptr<TGameScreen> MakeNamePlateScreen(TScreenHost& host);
