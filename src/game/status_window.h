// The status window: the heroine's parameters as three-digit numbers with bars. Type 0 is the
// full profile (13 parameters on the right, the five body sizes and a birthday card on the
// left), type 1 a short list of up to nine chosen parameters. After a change every number
// counts one unit a frame toward its new value; the columns slide in from opposite edges.
#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "game/game_screen.h"
#include "game/screen_blocks.h"
#include "game/screen_commands.h"

class TStatusScreen : public TGameScreen {
public:
    static constexpr int32_t kRows = 18;
    static constexpr int32_t kListSlots = 9;
    static constexpr int32_t kRightRows = 13;
    static constexpr float kOutside = -340.0f;
    static constexpr int32_t kLevel = 40;
    static constexpr int32_t kSteadyCell = 80;
    static constexpr int32_t kRisingCell = 90;
    static constexpr int32_t kFallingCell = 100;

    explicit TStatusScreen(TScreenHost& host);
    ~TStatusScreen() override;

    // Open(p), UpdateValues(0), Close(0), Close(1) and the idle test, from kStatusOpen on.
    bool Operation(int32_t command, int32_t param) override;

    // Type 1 is the short list; any other type shows the full profile.
    bool Open(int32_t type);
    // Only while idle; mode 1 shows the new values at once.
    bool UpdateValues(int32_t mode);
    // Only while idle.
    bool Close(bool endTask);

    void Update() override;
    void Draw() override;

    int32_t Type() const { return type_; }
    int32_t RowCount() const { return rowCount_; }
    int32_t ShownValue(int32_t row) const { return shown_[static_cast<size_t>(row)]; }
    int32_t TargetValue(int32_t row) const { return target_[static_cast<size_t>(row)]; }
    int32_t BaseCell(int32_t row) const { return base_[static_cast<size_t>(row)]; }
    float Offset() const { return offset_; }
    bool Shown() const { return visible_; }
    TFloatSprite& Label(int32_t row) { return labels_.ElementAt(row); }
    TFloatSprite& ListSlot(int32_t slot) { return list_.ElementAt(slot); }
    TFloatSprite& Card(int32_t i) { return card_.ElementAt(i); }
    // Ones, tens, hundreds of a row.
    TFloatSprite& Digit(int32_t row, int32_t place) { return digits_.ElementAt(row * 3 + place); }
    TFloatSprite& Bar(int32_t row) { return bars_.ElementAt(row); }

private:
    struct Home {
        float x = 0.0f, y = 0.0f;
        bool right = true;  // the right column slides from the right edge, the left one from the left
    };

    // Where a type-0 label stands at offset 0.
    static Home LabelHome(int32_t row);
    void ReadProfile();
    bool ReadInto(const char16_t* name, int32_t element, int32_t& out);
    void Layout();
    void DrawRows();
    void Place();
    void PlaceAt(TFloatSprite& sprite, const Home& home, float dx, float dy);
    void SlideIn();
    void SlideOut();
    void AnimateValues();

    TNameList sheets_;
    TSpriteGroup labels_;
    TSpriteGroup card_;
    TSpriteGroup list_;
    TSpriteGroup digits_;
    TSpriteGroup bars_;
    // Where each row's label stands at offset 0 (a list slot for type 1).
    std::array<Home, kRows> rowHome_{};
    std::array<int32_t, kRows> shown_{};
    std::array<int32_t, kRows> target_{};
    std::array<int32_t, kRows> ids_{};
    std::array<int32_t, kRows> base_{};
    int32_t type_ = 0;
    int32_t rowCount_ = kRows;
    int32_t mode_ = 0;
    int32_t birthYear_ = 0, birthMonth_ = 0, birthDay_ = 0, blood_ = 0;
    float offset_ = 0.0f;
    bool visible_ = false;
};

std::unique_ptr<TGameScreen> MakeStatusScreen(TScreenHost& host);
