// The save and load screen: ten slot rows in two columns and a cancel button; OK on a row asks
// for confirmation in a small box, then the core saves into or loads from that slot and the
// outcome becomes the result word the room hands to the script.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "game/game_screen.h"
#include "game/screen_blocks.h"
#include "game/screen_commands.h"
#include "game/screen_label.h"

class TSaveLoadScreen : public TGameScreen {
public:
    static constexpr int32_t kRows = 10;
    static constexpr int32_t kCancel = 100;
    // Modes.
    static constexpr int32_t kModeClose = 0;
    static constexpr int32_t kModeCommon = 1;
    static constexpr int32_t kModeLoad = 2;
    static constexpr int32_t kModeSave = 3;
    // Canvas layers.
    static constexpr int32_t kSlotLevel = 30;
    static constexpr int32_t kTextLevel = 31;
    static constexpr int32_t kBoxLevel = 32;
    static constexpr int32_t kPromptLevel = 33;

    struct Row {
        std::u16string subject;
        std::u16string comment;
        std::u16string date;
    };

    explicit TSaveLoadScreen(TScreenHost& host);
    ~TSaveLoadScreen() override;

    // kSaveLoadMode SetMode(p), kSaveLoadStart starts input, kSaveLoadClose and kSaveLoadCloseEnd
    // close and end.
    bool Operation(int32_t command, int32_t param) override;

    bool SetMode(int32_t mode);
    // Only while idle.
    bool RequestInput();
    bool RequestClose(bool endTask);

    void Update() override;
    void Draw() override;

    int32_t Mode() const { return mode_; }
    int32_t Cursor() const { return cursor_; }
    int32_t ChosenSlot() const { return chosen_; }
    bool Shown() const { return shown_; }
    bool Confirming() const { return confirming_; }
    const Row& RowAt(int32_t r) const { return rows_[size_t(r)]; }
    TFloatSprite& SlotSprite(int32_t i) { return slots_.ElementAt(i); }
    TFloatSprite& BoxSprite(int32_t i) { return box_.ElementAt(i); }
    // Subject labels 0-9, then comment, date and prompt.
    TScreenLabel& Label(int32_t i);
    // The cursor a key moves to from `from` (up 1, down 2, left 4, right 8).
    static int32_t Navigate(int32_t from, uint32_t key);

private:
    void Refresh();
    void Redraw();
    void Input();
    void SlotChoice();
    void Confirmation();
    void Finish();
    int32_t RowUnderPointer();

    TNameList sheets_;
    TSpriteGroup slots_;
    TSpriteGroup box_;
    std::array<std::unique_ptr<TScreenLabel>, kRows> subjects_;
    TScreenLabel comment_{20, 32};
    TScreenLabel date_{20, 32};
    TScreenLabel prompt_{24, 30};
    std::array<Row, kRows> rows_;
    int32_t mode_ = kModeClose;
    int32_t cursor_ = -1;
    int32_t chosen_ = -1;
    bool shown_ = false;
    bool confirming_ = false;
};

std::unique_ptr<TGameScreen> MakeSaveLoadScreen(TScreenHost& host);
