// The title menu: four entries under the title picture that fade in, a cursor moved with the
// arrows or the mouse, and an idle time-out. The album entry answers only when the script has
// enabled it; the confirmed entry, or -1 after the time-out, is the screen's result.
#pragma once
#include <cstdint>
#include <memory>

#include "game/game_screen.h"
#include "game/screen_blocks.h"
#include "game/screen_commands.h"

class TTitleMenuScreen : public TGameScreen {
public:
    static constexpr int32_t kEntries = 4;
    static constexpr int32_t kAlbumEntry = 3;
    static constexpr int32_t kLevel = 20;
    // Frames of 16 ms.
    static constexpr int32_t kDefaultTimeout = 240;
    static constexpr int32_t kFrameMs = 16;
    static constexpr float kFadeInStep = 0.1f;
    static constexpr float kFadeOutStep = 0.05f;

    // Reads "@AlbumEnable" once: the script sets it before the menu is opened.
    explicit TTitleMenuScreen(TScreenHost& host);
    ~TTitleMenuScreen() override;

    // kTitleOpen Open(time-out in ms), kTitleStart Start, kTitleClose Close(1).
    bool Operation(int32_t command, int32_t param) override;

    bool Open(int32_t timeoutMs);
    // Only while idle.
    bool Start();
    // From any phase.
    bool Close(bool endTask);

    void Update() override;
    void Draw() override;

    bool AlbumEnabled() const { return albumEnabled_; }
    int32_t Cursor() const { return cursor_; }
    int32_t Timeout() const { return timeout_; }
    int32_t Countdown() const { return countdown_; }
    float Alpha() const { return alpha_; }
    bool Shown() const { return shown_; }
    TFloatSprite& Entry(int32_t i) { return entries_.ElementAt(i); }

private:
    int32_t NormalCell(int32_t entry) const;
    void ShowCell(int32_t entry, bool underCursor);
    void ShowAlbumCell();
    void FadeIn();
    void FadeOut();
    void Choice();
    void ReadKeys(uint32_t repeat);
    void ReadPointer();

    TNameList sheets_;
    TSpriteGroup entries_;
    bool albumEnabled_ = false;
    int32_t cursor_ = 0;
    int32_t previousCursor_ = 0;
    int32_t timeout_ = kDefaultTimeout;
    int32_t countdown_ = kDefaultTimeout;
    float alpha_ = 0.0f;
    float offsetX_ = 0.0f;
    float offsetY_ = 0.0f;
    bool shown_ = false;
};

std::unique_ptr<TGameScreen> MakeTitleMenuScreen(TScreenHost& host);
