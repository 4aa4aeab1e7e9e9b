// The map screen: place markers over the map the script shows, a cursor moved over them with
// the arrows or the mouse, the name of the place under the cursor above its marker, and the
// chosen place's number (-1 for the close button) written to the selection result.
#pragma once
#include <cstdint>
#include <memory>

#include "game/game_screen.h"
#include "game/screen_blocks.h"
#include "game/screen_commands.h"

class TMapScreen : public TGameScreen {
public:
    static constexpr int32_t kPlaces = 17;
    static constexpr int32_t kCloseElement = 17;
    static constexpr int32_t kTownPlaces = 11;
    static constexpr int32_t kSecondFirst = 11;
    static constexpr int32_t kSecondPlaces = 6;
    static constexpr int32_t kCloseCursor = 100;
    static constexpr int32_t kLevel = 40;
    static constexpr float kFadeStep = 0.1f;
    static constexpr float kLabelRise = 46.0f;

    explicit TMapScreen(TScreenHost& host);
    ~TMapScreen() override;

    // Open(mode), Start, Close(0) and Close(1), from kMapOpen on.
    bool Operation(int32_t command, int32_t param) override;

    // Bit 0 picks the second map; on it bits 1 and 2 switch its places 4 and 5 on.
    bool Open(int32_t mode);
    // Only while idle.
    bool Start();
    // Only while idle.
    bool Close(bool endTask);

    void Update() override;
    void Draw() override;

    int32_t Cursor() const { return cursor_; }
    int32_t FirstPlace() const { return first_; }
    int32_t PlaceCount() const { return count_; }
    float Alpha() const { return alpha_; }
    bool Shown() const { return shown_; }
    TFloatSprite& Marker(int32_t element) { return markers_.ElementAt(element); }
    TFloatSprite& Label(int32_t element) { return labels_.ElementAt(element); }

private:
    // Place i of the open map is switched off by the mode.
    bool SwitchedOff(int32_t i) const;
    void Refresh();
    void SetCell(TFloatSprite& sprite, int32_t cell);
    void Fade(float delta);
    void FadeIn();
    void FadeOut();
    void Choice();
    void ReadKeys(uint32_t repeat);
    void ReadPointer();
    void WriteResult();

    TNameList sheets_;
    TSpriteGroup markers_;
    TSpriteGroup labels_;
    int32_t mode_ = 0;
    int32_t first_ = 0;
    int32_t count_ = 0;
    int32_t cursor_ = -1;
    bool shown_ = false;
    float alpha_ = 0.0f;
};

std::unique_ptr<TGameScreen> MakeMapScreen(TScreenHost& host);
