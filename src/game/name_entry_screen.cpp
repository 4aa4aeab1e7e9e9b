/*
 * Leads the user through a profile in four pages: names in a dialog, a birth date with blood type,
 * an age with a birth date, and a summary to accept. Each page is a phase, and its argument tells
 * which step comes next; on the two date pages a multiple of ten opens a field and the number
 * after it reads input. Input steps change the members and call Redraw, which sets the sprites and
 * texts of all pages, while Draw only decides what is visible. The profile reaches the script's
 * variables only when the last page is accepted.
 */
#include "game/name_entry_screen.h"

#include <algorithm>
#include <vector>

#include "core/wide_string.h"
#include "game/calendar.h"
#include "game/choice_cursor.h"
#include "game/screen_keys.h"
#include "game/text_entry_dialog.h"
#include "graphics/layer_list.h"
#include "media/input_manager.h"
#include "media/input_record.h"
#include "script/variable_store.h"

namespace {

constexpr const char16_t* kSheets[] = {u"gd/sys/entry1.spd", u"gd/sys/entry2a.spd", u"gd/sys/entry2b.spd",
                                       u"gd/sys/entry3.spd", u"gd/sys/entry4.spd",  u"gd/sys/entry5.spd",
                                       u"gd/sys/entry6.spd", u"gd/sys/num3.spd",    nullptr};
constexpr char16_t kCaption[] = u"LanternGardenX";

constexpr int32_t kPhaseShow = 1;
constexpr int32_t kPhaseHide = 2;
constexpr int32_t kPhaseEnd = 3;
constexpr int32_t kPhaseNames = 4;
constexpr int32_t kPhaseDaughter = 5;
constexpr int32_t kPhaseFather = 6;
constexpr int32_t kPhaseFinal = 7;

constexpr int32_t kGroupNames = 0, kGroupDaughter = 1, kGroupFather = 2, kGroupFinal = 3, kGroupBox = 4;
constexpr float kBoxX = 320, kBoxY = 168;

// The daughter's days come from the non-leap table whatever her year.
constexpr int32_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Index 0 goes with name1_ and index 1 with name2_.
constexpr float kMarkX[2] = {230, 130};
constexpr float kMarkStep = 30;
constexpr float kPromptX = 164, kPromptY = 238;
constexpr float kSummaryX[2] = {260, 428};
constexpr float kSummaryY = 95, kSummaryStartY = 131, kSummaryStep = 36;
constexpr size_t kSummaryUnits = 48;
// Indexed by blood_; the last name has two characters, so each row needs three units with its
// terminator.
constexpr char16_t kBloodNames[4][3] = {u"\uFF21", u"\uFF22", u"\uFF2F", u"\uFF21\uFF22"};

// Daughter's elements.
constexpr int32_t kDaughterHighlight = 1, kBloodHighlight = 2, kDaughterYear = 3, kDaughterMonth = 7,
                  kDaughterDay = 9, kDaughterArrow = 11;
constexpr float kDaughterFieldX[2] = {316, 427};
constexpr float kBloodX[4] = {206, 282, 358, 434};
constexpr float kBloodArrowX = 510;
// Father's elements.
constexpr int32_t kFatherHighlight = 1, kFatherArrow = 2, kFatherOnes = 3, kFatherTens = 4, kFatherYear = 8,
                  kFatherMonth = 12, kFatherDay = 14;
// Indexed by field_ in the order the page asks: the two digits of the age on the upper row, then
// month and day on the lower.
constexpr float kFatherFieldX[4] = {293, 321, 316, 427};
constexpr float kFatherFieldY[4] = {131, 131, 278, 278};
constexpr float kArrowDx = 100, kArrowDy = 0;

// Going past one end gives the other end, whatever the excess: month 12 with a step of 2 gives 1,
// not 2.
int32_t Wrap(int32_t value, int32_t low, int32_t high) {
    if (value > high)
        return low;
    if (value < low)
        return high;
    return value;
}

// Full-width forms of ASCII and half-width katakana, cut to the summary's length.
std::u16string FullWidth(const std::u16string& text) {
    std::u16string out;
    for (char16_t c : text) {
        if (out.size() >= kSummaryUnits)
            break;
        // Characters outside the two ranges pass unchanged, so text that is already full-width is
        // not converted again.
        out += c <= 126 || (c >= 0xFF61 && c <= 0xFF9F) ? ToFullWidth(c) : c;
    }
    return out;
}

}  // namespace

TNameEntryScreen::TNameEntryScreen(TScreenHost& host) : TGameScreen(host, kPhaseHide, kPhaseEnd) {
    sheets_.RegisterNames(kSheets);
    // The first pass counts the cells of each group so that the groups can be sized before any
    // element is filled in.
    std::array<int32_t, kGroups> next{};
    for (const TNameEntryCell& c : kNameEntryCells)
        ++next[size_t(c.group)];
    for (int32_t g = 0; g < kGroups; ++g)
        groups_[size_t(g)].Resize(next[size_t(g)]);
    // The counters now serve as fill positions. An element's number is therefore its order within
    // its group in kNameEntryCells, and the element constants above depend on that order.
    next.fill(0);
    for (const TNameEntryCell& c : kNameEntryCells) {
        TFloatSprite& sprite = groups_[size_t(c.group)].ElementAt(next[size_t(c.group)]++);
        // A negative sheet leaves the element without a picture of its own here, but it still
        // takes up its number and position.
        if (c.sheet >= 0) {
            sprite.SetSheet(sheets_.IdAt(c.sheet));
            sprite.SetCell(c.cell);
        }
        sprite.SetPosition(c.x, c.y);
    }
    groups_[kGroupBox].ForEachElement(kBoxX, kBoxY);
    // Groups, summary labels and prompt each get a level of their own, with the prompt's the
    // highest.
    for (int32_t g = 0; g < kGroups; ++g)
        groups_[size_t(g)].SetLevel(kLevel + g);
    prompt_.Style().SetColor(uint8_t(185), uint8_t(160), uint8_t(117));
    prompt_.Style().SetLayer(kLevel + kGroups + 1);
    prompt_.SetPosition(kPromptX, kPromptY);
    for (auto& label : summary_) {
        label = std::make_unique<TScreenLabel>(24, 0);
        label->Style().SetColor(uint8_t(178), uint8_t(158), uint8_t(122));
        label->Style().SetLayer(kLevel + kGroups);
    }
    summary_[0]->SetPosition(kSummaryX[0], kSummaryY);
    summary_[1]->SetPosition(kSummaryX[1], kSummaryY);
    // The four labels below the names stand at y 131, 167, 203 and 239.
    for (int32_t i = 2; i < kSummaryLabels; ++i)
        summary_[size_t(i)]->SetPosition(kSummaryX[0], kSummaryStartY + kSummaryStep * float(i - 2));
    // Must precede Redraw, which uses these texts for the prompt and for the summary's date
    // format.
    TakeTexts();
    Redraw();
    SetPhase(kPhaseIdle, 0);
}

TNameEntryScreen::~TNameEntryScreen() = default;

bool TNameEntryScreen::Operation(int32_t command, int32_t param) {
    switch (command) {
        case screen_cmd::kNameEntryOpen: return Open();
        case screen_cmd::kNameEntryStart: return StartInput();
        case screen_cmd::kNameEntryClose: return Close(param != 0);
        default: return true;
    }
}

void TNameEntryScreen::TakeTexts() {
    // Open and StartInput read the texts again, so a change the script made in between takes
    // effect.
    for (int32_t i = 0; i < int32_t(texts_.size()); ++i)
        texts_[size_t(i)] = ReadStringVar(u"RESOURCE_TEXT", i);
}

bool TNameEntryScreen::Open() {
    TakeTexts();
    SetPhase(kPhaseShow, 0);
    return true;
}

// The profile members are not reset, so a second entry starts from the values of the one before.
bool TNameEntryScreen::StartInput() {
    if (GetPhase() != kPhaseIdle)
        return false;
    TakeTexts();
    SetPhase(kPhaseNames, 0);
    return true;
}

bool TNameEntryScreen::Close(bool endTask) { return CloseWhenIdle(endTask); }

void TNameEntryScreen::StoreProfile() {
    gMemory* memory = Host().Variables();
    if (!memory)
        return;
    // Names writes 0 to the same place when the entry is given up, which tells the two endings
    // apart.
    memory->SetSystemInt(0, -1, 1);
    // The first write that fails ends the storing; values written before it stay.
    if (!memory->WriteStringElement(u"$Name1", 0, name1_) ||
        !memory->WriteStringElement(u"$Name2", 0, name2_))
        return;
    const std::pair<const char16_t*, int32_t> values[] = {
        {u"$Blood", blood_},     {u"$BirthY", birthY_},   {u"$BirthM", birthM_},   {u"$BirthD", birthD_},
        {u"$FBirthY", fatherY_}, {u"$FBirthM", fatherM_}, {u"$FBirthD", fatherD_},
    };
    for (const auto& [name, value] : values)
        if (!memory->WriteElement(name, 0, value))
            return;
}

void TNameEntryScreen::Update() {
    switch (GetPhase()) {
        case kPhaseShow:
            shown_ = true;
            // The fade goes on from the current opacity, so opening a half-hidden screen does not
            // start again from 0.
            opacity_ = std::min(opacity_ + 0.1f, 1.0f);
            if (opacity_ >= 1.0f)
                SetPhase(kPhaseIdle, 0);
            break;
        case kPhaseHide:
            opacity_ = std::max(opacity_ - 0.1f, 0.0f);
            if (opacity_ <= 0.0f) {
                shown_ = false;
                FinishClose();
            }
            break;
        case kPhaseEnd: EndSelf(); break;
        case kPhaseNames: Names(); break;
        case kPhaseDaughter: Daughter(); break;
        case kPhaseFather: Father(); break;
        case kPhaseFinal: Final(); break;
        default: break;
    }
}

void TNameEntryScreen::Draw() {
    TLayerList* layers = Host().ScreenLayers();
    // Pages 4 to 7 stand for groups 0 to 3. Groups up to the current one stay visible, so earlier
    // pages remain up behind it.
    const int32_t lastGroup = page_ == 7 ? kGroupFinal : page_ - 4;
    for (int32_t g = 0; g < kGroups; ++g) {
        TSpriteGroup& group = groups_[size_t(g)];
        // The box is not part of the page order and follows confirming_ alone.
        const bool on = shown_ && layers && (g == kGroupBox ? confirming_ : g <= lastGroup);
        if (!on) {
            group.Withdraw();
            continue;
        }
        group.SetOpacity(opacity_);
        group.Draw(*layers);
    }
    auto place = [&](TScreenLabel& label, bool on) {
        // An emptied label leaves its layer: its old picture would still draw there.
        if (!on || !layers || label.Text().empty()) {
            label.Withdraw();
            return;
        }
        label.Style().SetAlpha(opacity_);
        label.Draw(*layers);
    };
    place(prompt_, shown_ && confirming_);
    for (auto& label : summary_)
        place(*label, shown_ && page_ == 7);
}

// An age of 40 gives 1400. Father keeps the age between 20 and 99 when it changes it.
void TNameEntryScreen::FatherYearFromAge() { fatherY_ = 1440 - fatherAge_; }

void TNameEntryScreen::Summary() {
    const std::u16string& format = texts_[1];
    summary_[0]->SetText(name1_);
    summary_[1]->SetText(name2_);
    summary_[2]->SetText(FullWidth(FormatWString(format, birthY_, birthM_, birthD_)));
    // The clamp keeps the index within the four names.
    summary_[3]->SetText(kBloodNames[std::clamp(blood_, 0, 3)]);
    summary_[4]->SetText(FullWidth(FormatWString(format, fatherY_, fatherM_, fatherD_)));
    summary_[5]->SetText(FullWidth(FormatWString(u"%2d", fatherAge_)));
}

void TNameEntryScreen::Redraw() {
    // Names page: its marks follow the name the cursor is on (the second highlight is the
    // family name's), and stay as they were laid while later pages are up.
    TSpriteGroup& names = groups_[kGroupNames];
    if (page_ == 4) {
        const bool family = cursor_ == 1;
        const std::u16string& current = family ? name2_ : name1_;
        for (int32_t i = 0; i < 12; ++i) {
            TFloatSprite& mark = names.ElementAt(1 + i);
            mark.SetPosition(kMarkX[family ? 1 : 0] + kMarkStep * float(i), mark.Y());
            // A mark stands for a character still missing: with a name of three units, marks 0 to
            // 2 are hidden and 3 to 11 shown.
            mark.Show(size_t(i) >= current.size());
        }
    }
    names.ElementAt(13).Show(page_ == 4 && cursor_ == 0);
    names.ElementAt(14).Show(page_ == 4 && cursor_ == 1);
    TSpriteGroup& box = groups_[kGroupBox];
    box.ElementAt(1).SetCell(confirming_ && cursor_ == 0 ? 4 : 3);
    box.ElementAt(2).SetCell(confirming_ && cursor_ == 1 ? 6 : 5);
    // An empty text also makes Draw withdraw the prompt.
    prompt_.SetText(confirming_ ? texts_[0] : std::u16string());

    // Daughter's page: her year follows the month on every redraw.
    birthY_ = birthM_ < 4 ? 1431 : 1430;
    TSpriteGroup& d = groups_[kGroupDaughter];
    const bool blood = page_ == 5 && field_ == 2;
    d.ElementAt(0).SetCell(blood ? 3 : 2);
    // The digit cells are chosen by a base: 0 for plain digits, 10 for the field being entered, 20
    // while the blood type is asked.
    DrawNumberSprites(birthY_, d, kDaughterYear, 4, blood ? 20 : 0, false);
    const bool entering = page_ == 5 && !blood;
    DrawNumberSprites(birthM_, d, kDaughterMonth, 2, blood ? 20 : entering && field_ == 0 ? 10 : 0, false);
    DrawNumberSprites(birthD_, d, kDaughterDay, 2, blood ? 20 : entering && field_ == 1 ? 10 : 0, false);
    d.ElementAt(kDaughterHighlight).Show(entering);
    // field_ can be 2 or 3 here, because this page is also set while others are open; testing for
    // 1 keeps the index within the two entries.
    d.ElementAt(kDaughterHighlight).SetPosition(kDaughterFieldX[field_ == 1 ? 1 : 0], 131);
    d.ElementAt(kBloodHighlight).Show(blood);
    d.ElementAt(kBloodHighlight).SetPosition(kBloodX[std::clamp(blood_, 0, 3)], 321);
    // Every field has its arrow: the dates' beside the field, the blood type's after its last
    // choice.
    d.ElementAt(kDaughterArrow).Show(page_ == 5);
    if (blood)
        d.ElementAt(kDaughterArrow).SetPosition(kBloodArrowX, 321);
    else
        d.ElementAt(kDaughterArrow)
            .SetPosition(kDaughterFieldX[field_ == 1 ? 1 : 0] + kArrowDx, 131 + kArrowDy);

    // Father's page: his year follows his age on every redraw.
    FatherYearFromAge();
    TSpriteGroup& f = groups_[kGroupFather];
    // The two digits of the age are separate fields and so are drawn as separate numbers: 47 gives
    // 7 here and 4 below.
    DrawNumberSprites(fatherAge_ % 10, f, kFatherOnes, 1, 0, true);
    DrawNumberSprites(fatherAge_ / 10 % 10, f, kFatherTens, 1, 0, true);
    DrawNumberSprites(fatherY_, f, kFatherYear, 4, 0, false);
    DrawNumberSprites(fatherM_, f, kFatherMonth, 2, 0, false);
    DrawNumberSprites(fatherD_, f, kFatherDay, 2, 0, false);
    // Redraw also runs for pages whose field_ has another meaning, so the index is limited to the
    // four fields.
    const int32_t ff = std::clamp(field_, 0, 3);
    f.ElementAt(kFatherHighlight).Show(page_ == 6);
    f.ElementAt(kFatherHighlight).SetPosition(kFatherFieldX[ff], kFatherFieldY[ff]);
    f.ElementAt(kFatherArrow).Show(page_ == 6);
    f.ElementAt(kFatherArrow).SetPosition(kFatherFieldX[ff] + kArrowDx, kFatherFieldY[ff] + kArrowDy);

    // Final page.
    TSpriteGroup& fin = groups_[kGroupFinal];
    fin.ElementAt(1).SetCell(page_ == 7 && cursor_ == 0 ? 4 : 3);
    fin.ElementAt(2).SetCell(page_ == 7 && cursor_ == 1 ? 6 : 5);
    Summary();
}

// Returns 0 or 1 for a confirmed choice, 2 for cancel and -1 while nothing is decided. Callers
// must treat -1 as "ask again on the next update".
int32_t TNameEntryScreen::ChoiceInput(TSpriteGroup& group, int32_t first) {
    const TInputRecord& input = Host().FirstInput();
    const int32_t to = TwoWayCursor(Host(), input, cursor_, group, first);
    if (to != cursor_) {
        cursor_ = to;
        Redraw();
    }
    // Confirm is tested before cancel and wins if both are pressed; with no choice under the
    // cursor it is ignored.
    if ((input.pressed.buttons & kButtonOk) != 0 && cursor_ >= 0) {
        Host().PlaySystemSE(kSeConfirm, 0);
        return cursor_;
    }
    if ((input.pressed.buttons & kButtonCancel) != 0) {
        Host().PlaySystemSE(kSeCancel, 0);
        return 2;
    }
    return -1;
}

// Returns 0 off the arrow, 1 on its upper half and 2 on its lower. For a rectangle from 100 to 128
// the middle is 114, so y 113 gives 1 and 114 gives 2.
int32_t TNameEntryScreen::ArrowCursor(TSpriteGroup& group, int32_t element) {
    const TMouseInput& mouse = Host().Mouse();
    const TRect r = group.ElementAt(element).ScreenRect();
    if (!Holds(r, mouse.cursorX, mouse.cursorY))
        return 0;
    return mouse.cursorY < r.top + (r.bottom - r.top) / 2 ? 1 : 2;
}

void TNameEntryScreen::Names() {
    switch (GetArg()) {
        // Argument 0 is a fresh start and 1 the return from the next page. Both put the page up
        // first, and the dialog follows on a later update.
        case 0:
        case 1:
            page_ = 4;
            Redraw();
            SetArg(GetArg() + 1, 0);
            break;
        case 2: {
            TTextEntryDialog dialog;
            dialog.caption = kCaption;
            dialog.labels[0] = texts_[2];
            dialog.labels[1] = texts_[3];
            dialog.labels[2] = texts_[8];
            dialog.buttons[0] = texts_[4];
            dialog.buttons[1] = texts_[5];
            // The dialog edits copies, so any result other than 1 leaves both names as they were.
            dialog.edits[0] = name1_;
            dialog.edits[1] = name2_;
            if (Host().RunDialog(dialog) == 1) {
                name1_ = dialog.edits[0];
                name2_ = dialog.edits[1];
                Redraw();
                SetArg(70, 0);
            } else {
                SetArg(50, 0);
            }
            break;
        }
        case 50: SetArg(51, 0); break;
        case 51:
            confirming_ = true;
            // The cursor starts on the second choice, so a confirm pressed without moving does not
            // give up the entry.
            cursor_ = 1;
            Redraw();
            Host().ResetMouseCapture();
            SetArg(52, 0);
            break;
        case 52: {
            const int32_t read = ChoiceInput(groups_[kGroupBox], 1);
            if (read < 0)
                break;
            confirming_ = false;
            // Only the first choice ends the entry; the second choice and cancel both lead back to
            // the names dialog.
            SetArg(read == 0 ? 80 : 0, 0);
            Redraw();
            break;
        }
        // Reached only after the dialog was accepted, one update after the names were redrawn.
        case 70: SetPhase(kPhaseDaughter, 0); break;
        case 80:
            if (gMemory* memory = Host().Variables())
                memory->SetSystemInt(0, -1, 0);
            SetPhase(kPhaseIdle, 0);
            Redraw();
            break;
        default: break;
    }
}

// Expects the argument that opens the field, such as 20, and moves on to 21, so input is first
// read on the next update.
void TNameEntryScreen::OpenField(int32_t page, int32_t field, int32_t arg) {
    page_ = page;
    field_ = field;
    // 0 means the field itself rather than a half of its arrow, so a confirm accepts the value.
    cursor_ = 0;
    Redraw();
    Host().ResetMouseCapture();
    SetArg(arg + 1, 0);
}

int32_t TNameEntryScreen::StepInput(const TInputRecord& input, TSpriteGroup* arrows, int32_t element,
                                    bool& changed) {
    // Up and down together cancel out to 0.
    int32_t delta = 0;
    if (input.repeat.buttons & kButtonUp)
        ++delta;
    if (input.repeat.buttons & kButtonDown)
        --delta;
    // Without an active pointer, cursor_ and changed are left alone, so the caller must set
    // changed to false first. A null arrows counts as the pointer being off the arrow.
    if (Host().PointerActive()) {
        const int32_t to = arrows ? ArrowCursor(*arrows, element) : 0;
        changed = to != cursor_;
        cursor_ = to;
    }
    return delta;
}

void TNameEntryScreen::Daughter() {
    const int32_t arg = GetArg();
    // Argument 0 comes from the names page and starts at the month; 1 comes back from the father's
    // page and starts at the last field, the blood type.
    if (arg == 0 || arg == 1) {
        SetArg(arg == 0 ? 10 : 30, 0);
        return;
    }
    if (arg == 70) {
        SetPhase(kPhaseFather, 0);
        return;
    }
    // Argument 21 gives 21 / 10 - 1 = 1, the day; the remainder 1 means that its input is being
    // read.
    const int32_t field = arg / 10 - 1;  // 0 month, 1 day, 2 blood type
    if (arg % 10 == 0) {
        OpenField(5, field, arg);
        return;
    }
    const TInputRecord& input = Host().FirstInput();
    bool changed = false;
    int32_t delta = StepInput(input, &groups_[kGroupDaughter], kDaughterArrow, changed);
    if (input.pressed.buttons & kButtonOk) {
        if (cursor_ == 0) {
            Host().PlaySystemSE(kSeConfirm, 0);
            SetArg(field == 0 ? 20 : field == 1 ? 30 : 70, 0);
            return;
        }
        // A confirm on the arrow is a step, not an acceptance. It adds to the key's step, so delta
        // can reach 2 or cancel out to 0.
        delta += cursor_ == 1 ? 1 : -1;
    } else if (input.pressed.buttons & kButtonCancel) {
        Host().PlaySystemSE(kSeCancel, 0);
        // Cancel on the month returns to the names page, on the day to the month and on the blood
        // type to the day. Values already entered are kept.
        if (field == 0)
            SetPhase(kPhaseNames, 1);
        else
            SetArg(field == 1 ? 10 : 20, 0);
        return;
    }
    if (delta != 0) {
        if (field == 0) {
            // December plus one is January. Moving from January to February turns a day of 31 into
            // 28.
            birthM_ = Wrap(birthM_ + delta, 1, 12);
            // A day the new month lacks would be stored as it stands.
            birthD_ = std::min(birthD_, kMonthDays[birthM_ - 1]);
        } else if (field == 1) {
            birthD_ = Wrap(birthD_ + delta, 1, kMonthDays[birthM_ - 1]);
        } else {
            blood_ = Wrap(blood_ + delta, 0, 3);
        }
        Host().PlaySystemSE(kSeCursor, 0);
        changed = true;
    }
    // Moving the pointer on or off the arrow also sets changed, without a change of value.
    if (changed)
        Redraw();
}

void TNameEntryScreen::Father() {
    const int32_t arg = GetArg();
    if (arg == 0 || arg == 1) {
        SetArg(arg == 0 ? 10 : 20, 0);
        return;
    }
    const int32_t field = arg / 10 - 1;  // 0 tens, 1 ones, 2 month, 3 day
    if (arg % 10 == 0) {
        OpenField(6, field, arg);
        return;
    }
    const TInputRecord& input = Host().FirstInput();
    bool changed = false;
    int32_t delta = StepInput(input, &groups_[kGroupFather], kFatherArrow, changed);
    if (input.pressed.buttons & kButtonOk) {
        if (cursor_ == 0) {
            Host().PlaySystemSE(kSeConfirm, 0);
            // The day is the last field. Before it, field 0 leads to argument 20, which opens
            // field 1.
            if (field == 3)
                SetPhase(kPhaseFinal, 0);
            else
                SetArg((field + 2) * 10, 0);
            return;
        }
        delta += cursor_ == 1 ? 1 : -1;
    } else if (input.pressed.buttons & kButtonCancel) {
        Host().PlaySystemSE(kSeCancel, 0);
        if (field == 0)
            SetPhase(kPhaseDaughter, 1);
        else
            SetArg(field * 10, 0);
        return;
    }
    if (delta != 0) {
        // Steps are taken one at a time because the digit rules below handle a single step, while
        // delta can be 2.
        for (int32_t step = delta > 0 ? 1 : -1, n = std::abs(delta); n > 0; --n) {
            if (field == 0) {
                // The tens run from 2 to 9 and leave the ones alone: 95 goes up to 105 and becomes
                // 25, and 25 goes down to 15 and becomes 95.
                fatherAge_ += 10 * step;
                if (fatherAge_ >= 100)
                    fatherAge_ -= 80;
                else if (fatherAge_ < 20)
                    fatherAge_ += 80;
            } else if (field == 1) {
                const int32_t ones = fatherAge_ % 10;
                // The ones turn over without a carry into the tens: 39 goes up to 30, and 30 goes
                // down to 39.
                fatherAge_ += step > 0 ? (ones == 9 ? -9 : 1) : (ones == 0 ? 9 : -1);
            } else if (field == 2) {
                fatherM_ = Wrap(fatherM_ + step, 1, 12);
            } else {
                fatherD_ = Wrap(fatherD_ + step, 1, MonthDays(fatherY_, fatherM_));
            }
        }
        // The year follows the age, and a day the month or year no longer has is pulled back.
        FatherYearFromAge();
        // Needs the year worked out just before, since the length of a month can depend on it.
        fatherD_ = std::min(fatherD_, MonthDays(fatherY_, fatherM_));
        Host().PlaySystemSE(kSeCursor, 0);
        changed = true;
    }
    if (changed)
        Redraw();
}

void TNameEntryScreen::Final() {
    if (GetArg() == 0) {
        page_ = 7;
        // Starts on the second choice, so accepting the profile takes a deliberate move.
        cursor_ = 1;
        Redraw();
        Host().ResetMouseCapture();
        SetArg(1, 0);
        return;
    }
    const int32_t read = ChoiceInput(groups_[kGroupFinal], 1);
    if (read == 0) {
        // Stored before the phase turns idle, so the values are written by the time the screen
        // accepts another command that waits for idle.
        StoreProfile();
        SetPhase(kPhaseIdle, 0);
        Redraw();
    } else if (read > 0) {
        // The second choice and cancel both go back to the father's page with the entered values
        // kept.
        SetPhase(kPhaseFather, 1);
    }
}

std::unique_ptr<TGameScreen> MakeNameEntryScreen(TScreenHost& host) {
    return std::make_unique<TNameEntryScreen>(host);
}
