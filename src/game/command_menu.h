// The command menu: seven buttons (two columns of three and a wide one below) on a panel that
// slides in from the right edge; the player confirms one and its number is the screen's result.
#pragma once
#include <cstdint>
#include <memory>

#include "game/game_screen.h"
#include "game/screen_blocks.h"
#include "game/screen_commands.h"

class TCommandMenuScreen : public TGameScreen {
public:
    static constexpr int32_t kButtons = 7;
    static constexpr float kOutsideX = 640.0f;
    static constexpr float kInPlaceX = 470.0f;
    static constexpr float kPanelY = 206.0f;
    static constexpr int32_t kLevel = 20;

    // Loads the sheet and makes the buttons, so the screen is ready once made.
    explicit TCommandMenuScreen(TScreenHost& host);
    ~TCommandMenuScreen() override;

    // Open, Start, Close(0), Close(1) and the idle test, from kCommandMenuOpen on.
    bool Operation(int32_t command, int32_t param) override;

    bool Open();
    // Only while idle.
    bool Start();
    bool Close(bool endTask);

    void Update() override;
    void Draw() override;

    int32_t Cursor() const { return cursor_; }
    int32_t Column() const { return column_; }
    float PanelX() const { return x_; }
    bool Shown() const { return shown_; }
    TFloatSprite& Button(int32_t i) { return buttons_.ElementAt(i); }

private:
    void PlaceButtons();
    void ShowCell(int32_t button, bool highlighted);
    void MoveCursor(int32_t to);
    void SlideIn();
    void SlideOut();
    void Choice();
    void ReadKeys(uint32_t repeat);
    void ReadPointer();

    TNameList sheets_;
    TSpriteGroup buttons_;
    float x_ = kOutsideX;
    float y_ = kPanelY;
    int32_t cursor_ = 0;
    int32_t column_ = 0;
    bool shown_ = false;
};

std::unique_ptr<TGameScreen> MakeCommandMenuScreen(TScreenHost& host);
