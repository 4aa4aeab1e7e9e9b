// The profile entry at the start of a new game: the daughter's two names (typed in the name
// box), her birthday and blood type, the father's age and birthday, and a final confirmation
// that writes them all into the script's variables.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "game/game_screen.h"
#include "game/name_entry_cells.h"
#include "game/screen_blocks.h"
#include "game/screen_commands.h"
#include "game/screen_label.h"

// The sprites of the entry pages: sheet (0-6 entry1 .. entry6 as in name_entry_cells.h, 7 num3),
// cell, position; a sheet of -2 is a spare element that shows nothing.
// Groups: 0 names, 1 daughter, 2 father, 3 final page, 4 confirmation box (moved as a whole).
struct TNameEntryCell {
    int32_t group;
    int32_t sheet;
    int32_t cell;
    float x, y;
};
// clang-format off
inline constexpr TNameEntryCell kNameEntryCells[] = {
    // names: page, twelve character marks (x set at redraw), two highlights
    {0, 0, 0, 100, 50},
    {0, 0, 8, 0, 72}, {0, 0, 8, 0, 72}, {0, 0, 8, 0, 72}, {0, 0, 8, 0, 72}, {0, 0, 8, 0, 72}, {0, 0, 8, 0, 72},
    {0, 0, 8, 0, 72}, {0, 0, 8, 0, 72}, {0, 0, 8, 0, 72}, {0, 0, 8, 0, 72}, {0, 0, 8, 0, 72}, {0, 0, 8, 0, 72},
    {0, 0, 9, 232, 244}, {0, 0, 10, 336, 244},
    // daughter: page (cell 2 dates, 3 blood type), field and blood highlights, year, month, day, arrow
    {1, 1, 2, 140, 110}, {1, 1, 11, 316, 131}, {1, 1, 12, 206, 321},
    {1, 7, 0, 292, 135}, {1, 7, 0, 278, 135}, {1, 7, 0, 264, 135}, {1, 7, 0, 250, 135},
    {1, 7, 0, 360, 135}, {1, 7, 0, 346, 135}, {1, 7, 0, 471, 135}, {1, 7, 0, 457, 135},
    {1, 2, 13, 0, 100},
    // father: page, highlight, arrow, age ones and tens, three spares, year, month, day
    {2, 3, 0, 140, 110}, {2, 3, 11, 293, 131}, {2, 3, 13, 0, 100},
    {2, 7, 0, 325, 135}, {2, 7, 0, 297, 135}, {2, -2, 0, 0, 0}, {2, -2, 0, 0, 0}, {2, -2, 0, 0, 0},
    {2, 7, 0, 292, 205}, {2, 7, 0, 278, 205}, {2, 7, 0, 264, 205}, {2, 7, 0, 250, 205},
    {2, 7, 0, 332, 282}, {2, 7, 0, 318, 282}, {2, 7, 0, 443, 282}, {2, 7, 0, 429, 282},
    // final page: page and its two choices
    {3, 5, 0, 140, 80}, {3, 5, 3, 232, 400}, {3, 5, 5, 336, 400},
    // confirmation box around x 0: frame and two choices
    {4, 4, 1, -180, 0}, {4, 4, 3, -88, 76}, {4, 4, 5, 16, 76},
};
// clang-format on

class TNameEntryScreen : public TGameScreen {
public:
    static constexpr int32_t kGroups = 5;
    static constexpr int32_t kLevel = 30;
    static constexpr int32_t kSummaryLabels = 6;

    explicit TNameEntryScreen(TScreenHost& host);
    ~TNameEntryScreen() override;

    // kNameEntryOpen opens, kNameEntryStart starts input, kNameEntryClose closes and ends.
    bool Operation(int32_t command, int32_t param) override;
    bool Open();
    bool StartInput();
    bool Close(bool endTask);
    void StoreProfile();

    void Update() override;
    void Draw() override;

    int32_t Page() const { return page_; }
    int32_t SubField() const { return field_; }
    int32_t Cursor() const { return cursor_; }
    bool Confirming() const { return confirming_; }
    float Opacity() const { return opacity_; }
    const std::u16string& Name(int32_t i) const { return i == 0 ? name1_ : name2_; }
    int32_t BirthYear() const { return birthY_; }
    int32_t BirthMonth() const { return birthM_; }
    int32_t BirthDay() const { return birthD_; }
    int32_t Blood() const { return blood_; }
    int32_t FatherAge() const { return fatherAge_; }
    int32_t FatherYear() const { return fatherY_; }
    int32_t FatherMonth() const { return fatherM_; }
    int32_t FatherDay() const { return fatherD_; }
    TSpriteGroup& Group(int32_t g) { return groups_[size_t(g)]; }
    // The prompt, then the summary's six texts.
    TScreenLabel& Label(int32_t i) { return i == 0 ? prompt_ : *summary_[size_t(i - 1)]; }

private:
    void TakeTexts();
    void Redraw();
    void Names();
    void Daughter();
    void Father();
    void Final();
    // The two-choice toggle of the box and the final page; true when OK or cancel was read.
    int32_t ChoiceInput(TSpriteGroup& group, int32_t first);
    // The arrow under the pointer: 1 upper half (add), 2 lower half (subtract), else 0.
    int32_t ArrowCursor(TSpriteGroup& group, int32_t element);
    // The first frame of a field of a date page: the page shown with the cursor on the field's
    // value, the argument one on.
    void OpenField(int32_t page, int32_t field, int32_t arg);
    // Up and down as a step (+1, -1 or 0); with the pointer active the cursor follows it over
    // the arrows (0 without arrows), changed telling whether it moved.
    int32_t StepInput(const TInputRecord& input, TSpriteGroup* arrows, int32_t element, bool& changed);
    void FatherYearFromAge();
    void Summary();

    TNameList sheets_;
    std::array<TSpriteGroup, kGroups> groups_;
    TScreenLabel prompt_{24, 0};
    std::array<std::unique_ptr<TScreenLabel>, kSummaryLabels> summary_;
    std::array<std::u16string, 9> texts_;
    std::u16string name1_;
    std::u16string name2_;
    int32_t birthY_ = 1430;
    int32_t birthM_ = 4;
    int32_t birthD_ = 1;
    int32_t blood_ = 0;
    int32_t fatherAge_ = 20;
    int32_t fatherY_ = 1420;
    int32_t fatherM_ = 1;
    int32_t fatherD_ = 1;
    int32_t page_ = 4;
    int32_t field_ = 0;
    int32_t cursor_ = -1;
    bool confirming_ = false;
    float opacity_ = 0.0f;
    bool shown_ = false;
};

std::unique_ptr<TGameScreen> MakeNameEntryScreen(TScreenHost& host);
