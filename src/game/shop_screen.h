// The shop and item screen: a window slides in from the left with the rows the script prepared
// (icon, name, price), five at a time over up to 256 rows; the highlighted item's description
// stands in the current message frame, and the chosen row goes back through $SelectItemNo.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "game/game_screen.h"
#include "game/screen_blocks.h"
#include "game/screen_commands.h"
#include "game/screen_label.h"

class TShopScreen : public TGameScreen {
public:
    static constexpr int32_t kMaxRows = 256;
    static constexpr int32_t kVisibleRows = 5;
    static constexpr int32_t kClose = 100;
    static constexpr int32_t kScrollUp = 101;
    static constexpr int32_t kScrollDown = 102;
    static constexpr float kOutside = -340.0f;
    static constexpr int32_t kLevel = 40;
    static constexpr int32_t kNameLevel = 41;
    static constexpr int32_t kNameSize = 20;
    // Mode 1: a choice is required, no close button, no cancel.
    static constexpr int32_t kModeRequired = 1;

    // Window elements.
    static constexpr int32_t kWindow = 0, kIcon = 1, kPriceDigit = 6, kPriceMark = 26, kUpArrow = 31,
                             kDownArrow = 32, kCloseButton = 33, kHighlight = 34;
    // An icon, four price digits and a price mark a row.
    static_assert(kPriceDigit == kIcon + kVisibleRows && kPriceMark == kPriceDigit + 4 * kVisibleRows &&
                  kUpArrow == kPriceMark + kVisibleRows);

    explicit TShopScreen(TScreenHost& host);
    ~TShopScreen() override;

    // Open(mode), StartWhenIdle, Close(0), Close(1) and the idle test, from kShopOpen on.
    bool Operation(int32_t command, int32_t param) override;

    bool Open(int32_t mode);
    // Only while idle.
    bool Start();
    bool Close(bool endTask);

    void Update() override;
    void Draw() override;

    int32_t RowCount() const { return rowCount_; }
    int32_t Cursor() const { return cursor_; }
    int32_t Top() const { return top_; }
    int32_t SavedCursor() const { return saved_; }
    int32_t Mode() const { return mode_; }
    float Offset() const { return offset_; }
    bool Shown() const { return shown_; }
    int32_t ItemNumber(int32_t row) const { return item_[static_cast<size_t>(row)]; }
    int32_t Kind(int32_t row) const { return kind_[static_cast<size_t>(row)]; }
    // The texts of an item number; empty outside 0..255.
    const std::u16string& ItemName(int32_t item) const;
    const std::u16string& ItemMessage(int32_t item) const;
    TFloatSprite& Element(int32_t n) { return window_.ElementAt(n); }
    TScreenLabel& NameLabel(int32_t r) { return names_[static_cast<size_t>(r)]; }
    // The screen rectangle a visible row answers the pointer in.
    TRect RowRect(int32_t r);

private:
    struct Home {
        float x = 0.0f, y = 0.0f;
    };

    void ReadItemVariables();
    void Refresh();
    void ShowItemText();
    void TakeBackDescription();
    void Place();
    void SlideIn();
    void SlideOut();
    void RunInput();
    void ReadKeys(uint32_t repeat);
    void ReadPointer();
    // The last visible row a key may put the cursor on (0 for an empty list).
    int32_t LastVisibleRow() const;

    TNameList sheets_;
    TSpriteGroup window_;
    std::array<Home, kHighlight + 1> home_{};
    std::array<TScreenLabel, kVisibleRows> names_{TScreenLabel(kNameSize, 0), TScreenLabel(kNameSize, 0),
                                                  TScreenLabel(kNameSize, 0), TScreenLabel(kNameSize, 0),
                                                  TScreenLabel(kNameSize, 0)};
    std::array<std::u16string, kMaxRows> nameText_{};
    std::array<std::u16string, kMaxRows> messageText_{};
    std::array<int32_t, kMaxRows> item_{};
    std::array<int32_t, kMaxRows> price_{};
    std::array<int32_t, kMaxRows> kind_{};
    int32_t rowCount_ = 0;
    int32_t cursor_ = 0;
    int32_t top_ = 0;
    int32_t saved_ = 0;
    int32_t mode_ = 0;
    float offset_ = 0.0f;
    bool shown_ = false;
    // What the shop last put into the message frame, and how it found that frame: the frame it
    // opened for the description closes with the shop.
    std::u16string description_;
    bool describing_ = false;
    int32_t describedFrame_ = 0;
    int32_t blendBefore_ = 0;
};

std::unique_ptr<TGameScreen> MakeShopScreen(TScreenHost& host);
