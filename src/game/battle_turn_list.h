// The battle turn list: eight faces with a gauge each on one frame, fading in and out; the
// gauges move toward the places the script's states give them.
#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "game/game_screen.h"
#include "game/screen_blocks.h"
#include "game/screen_commands.h"

class TBattleListScreen : public TGameScreen {
public:
    static constexpr int32_t kEntries = 8;
    static constexpr int32_t kStates = 5;
    // The battle status's level: over the room's displays.
    static constexpr int32_t kLevel = 32;
    static constexpr float kFadeStep = 0.05f;

    explicit TBattleListScreen(TScreenHost& host);
    ~TBattleListScreen() override;

    // Open, Refresh(0), Close(0), Close(1) and the idle test, from kBattleListOpen on.
    bool Operation(int32_t command, int32_t param) override;

    bool Open();
    // Only while idle.
    bool Refresh();
    // Only while idle.
    bool Close(bool endTask);

    void Update() override;
    void Draw() override;

    // The state as the list uses it: one above 5 counts as 0 (no target).
    int32_t State(int32_t entry) const { return state_[static_cast<size_t>(entry)]; }
    int32_t ShownGauge(int32_t entry) const { return shown_[static_cast<size_t>(entry)]; }
    int32_t TargetGauge(int32_t entry) const { return target_[static_cast<size_t>(entry)]; }
    int32_t AgeColumn() const { return column_; }
    float Opacity() const { return opacity_; }
    bool Shown() const { return visible_; }
    TFloatSprite& Face(int32_t entry) { return group_.ElementAt(1 + entry); }
    TFloatSprite& Gauge(int32_t entry) { return group_.ElementAt(1 + kEntries + entry); }
    TFloatSprite& Board() { return group_.ElementAt(0); }

private:
    void ReadValues();
    void Redraw();
    void FadeIn();
    void FadeOut();
    void Animate();

    TNameList sheets_;
    TSpriteGroup group_;
    std::array<int32_t, kEntries> who_{};
    std::array<int32_t, kEntries> state_{};
    std::array<int32_t, kEntries> shown_{};
    std::array<int32_t, kEntries> target_{};
    int32_t column_ = 0;
    float opacity_ = 0.0f;
    bool opened_ = false;
    bool visible_ = false;
};

std::unique_ptr<TGameScreen> MakeBattleListScreen(TScreenHost& host);
