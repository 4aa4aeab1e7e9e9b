// The battle status: the enemy's and the daughter's panels side by side, each with a name, an HP
// bar and five numbers that move toward new values; the panels slide down from above the screen.
#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "game/game_screen.h"
#include "game/screen_blocks.h"
#include "game/screen_commands.h"
#include "game/screen_label.h"

class TBattleStatusScreen : public TGameScreen {
public:
    static constexpr int32_t kPanels = 2;
    static constexpr int32_t kValues = 5;  // HP, AT, DF, MAT, MDF
    static constexpr float kPanelY = 14.0f;
    static constexpr float kOutside = -240.0f;
    // Over the room's displays (the plate with its text, the money window): the battle
    // covers them. The names stand in the panels' own layer, after their sprites, so that a
    // screen above the panels (the turn list) covers the names as it covers the panels.
    static constexpr int32_t kPanelLevel = 32;
    static constexpr int32_t kNameLevel = kPanelLevel;
    // The full HP bar, in pixels, and the bar cell's own width.
    static constexpr int64_t kBarPixels = 116;
    static constexpr float kBarCellScale = 0.125f;

    explicit TBattleStatusScreen(TScreenHost& host);
    ~TBattleStatusScreen() override;

    // Open, Refresh(0), Close(0), Close(1) and the idle test, from kBattleStatusOpen on.
    bool Operation(int32_t command, int32_t param) override;

    bool Open();
    // Only while idle; mode 1 shows the new values at once.
    bool Refresh(int32_t mode);
    // Only while idle.
    bool Close(bool endTask);

    void Update() override;
    void Draw() override;

    int32_t ShownValue(int32_t panel, int32_t v) const { return shown_[Index(panel, v)]; }
    int32_t TargetValue(int32_t panel, int32_t v) const { return target_[Index(panel, v)]; }
    int32_t Maximum(int32_t panel, int32_t v) const { return maximum_[Index(panel, v)]; }
    // The HP bar's horizontal scale for a shown value and its maximum: capped at the full bar.
    static float BarScale(int32_t shown, int32_t maximum);
    float Offset() const { return offset_; }
    bool Shown() const { return visible_; }
    TFloatSprite& Element(int32_t panel, int32_t i) {
        return panels_[static_cast<size_t>(panel)].ElementAt(i);
    }
    TScreenLabel& NameLabel(int32_t panel) { return *names_[static_cast<size_t>(panel)]; }

private:
    static size_t Index(int32_t panel, int32_t v) { return static_cast<size_t>(panel * kValues + v); }
    void ReadValues();
    void Redraw();
    void Place();
    void SlideIn();
    void SlideOut();
    void Animate();

    TNameList sheets_;
    std::array<TSpriteGroup, kPanels> panels_;
    std::array<std::unique_ptr<TScreenLabel>, kPanels> names_;
    std::array<int32_t, kPanels * kValues> shown_{};
    std::array<int32_t, kPanels * kValues> target_{};
    std::array<int32_t, kPanels * kValues> maximum_{};
    float offset_ = kOutside;
    int32_t mode_ = 0;
    bool visible_ = false;
};

std::unique_ptr<TGameScreen> MakeBattleStatusScreen(TScreenHost& host);
