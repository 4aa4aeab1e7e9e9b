/*
 * Shows ten save slots and a cancel button, asks for a yes or no, and has the engine core save or
 * load the chosen slot. Setting a mode reads the slots and shows the screen; a start request then
 * enters the input phase, whose arg is the step reached. One cursor serves both the slots and the
 * box, and confirming_ tells which it means. The outcome is stored before the phase returns to
 * idle, since idle is what the room waits for.
 */
#include "game/save_load_screen.h"

#include "core/time_helpers.h"
#include "engine/core.h"
#include "engine/save_slots.h"
#include "graphics/layer_list.h"
#include "media/input_manager.h"
#include "media/input_record.h"

#include "game/choice_cursor.h"

namespace {

constexpr const char16_t* kSheets[] = {u"gd/sys/w_save.spd", u"gd/sys/w_dialg.spd", nullptr};


// None of these may be 0: the room takes phase 0 for idle and would end its wait.
constexpr int32_t kPhaseShow = 1;
constexpr int32_t kPhaseHide = 2;
constexpr int32_t kPhaseEnd = 3;
constexpr int32_t kPhaseInput = 4;


constexpr int32_t kSeCursor = 1;
constexpr int32_t kSeConfirm = 2;
constexpr int32_t kSeCancel = 3;

// Window, title, the rows (two columns of five) and the cancel button; the positions are ours.
constexpr TLayoutRecordB kSlotLayout[] = {
    {0, 0, 20, 40},    {0, 1, 40, 50},    {0, 3, 40, 86},    {0, 4, 40, 142},  {0, 5, 40, 198},
    {0, 6, 40, 254},   {0, 7, 40, 310},   {0, 8, 324, 86},   {0, 9, 324, 142}, {0, 10, 324, 198},
    {0, 11, 324, 254}, {0, 12, 324, 310}, {0, 33, 504, 366}, {-1, 0, 0, 0},
};
constexpr int32_t kTitleElement = 1;
constexpr int32_t kFirstRowElement = 2;
constexpr int32_t kCancelElement = 12;
// Ties the indexes to the table: window 0, title 1, rows 2 to 11, cancel 12, so 13 records before
// the closing one. A record added in the middle shifts the elements reached by number.
static_assert(kFirstRowElement + TSaveLoadScreen::kRows == kCancelElement &&
              kCancelElement + 1 == LayoutRows(kSlotLayout));

// The confirmation box around x 0, moved to its place as a whole.
constexpr TLayoutRecordB kBoxLayout[] = {
    {1, 0, 0, 0}, {1, 1, 0, 46}, {1, 1, 0, 72}, {1, 2, 0, 98}, {1, 4, -88, 76}, {1, 5, 16, 76}, {-1, 0, 0, 0},
};
constexpr float kBoxX = 320, kBoxY = 168;
constexpr int32_t kFirstChoiceElement = 4;
// Yes and no.
static_assert(kFirstChoiceElement + 2 == LayoutRows(kBoxLayout));

constexpr float kSubjectDx = 12, kSubjectDy = 8;
// Inside the window, left of the cancel button: nothing outside it repaints what they leave.
constexpr float kCommentX = 40, kCommentY = 370;
constexpr float kDateX = 264, kDateY = 370;
constexpr float kPromptY = kBoxY + 14;
// Centres the prompt by counting char16_t units: ten of them make 240, so the text starts at 320 -
// 120 = 200.
constexpr float kPromptCharWidth = 24;

constexpr uint8_t kSubjectColour[3] = {255, 226, 207};
constexpr uint8_t kSubjectCursorColour[3] = {153, 239, 181};
constexpr uint8_t kCommentColour[3] = {255, 243, 187};
constexpr uint8_t kPromptColour[3] = {185, 160, 117};

constexpr char16_t kDateFormat[] = u"%Y\uFF0F%m\uFF0F%d %H:%M:%S";

}  // namespace

TSaveLoadScreen::TSaveLoadScreen(TScreenHost& host) : TGameScreen(host, kPhaseHide, kPhaseEnd) {
    // Nothing saved or loaded yet.
    SetResult(0);
    sheets_.RegisterNames(kSheets);
    slots_.BuildB(kSlotLayout, sheets_);
    slots_.SetLevel(kSlotLevel);
    box_.BuildB(kBoxLayout, sheets_);
    box_.ForEachElement(kBoxX, kBoxY);
    box_.SetLevel(kBoxLevel);
    for (auto& label : subjects_) {
        label = std::make_unique<TScreenLabel>(19, 100);
        label->Style().SetLayer(kTextLevel);
    }
    for (TScreenLabel* label : {&comment_, &date_}) {
        label->Style().SetColor(kCommentColour[0], kCommentColour[1], kCommentColour[2]);
        label->Style().SetLayer(kTextLevel);
    }
    comment_.SetPosition(kCommentX, kCommentY);
    date_.SetPosition(kDateX, kDateY);
    prompt_.Style().SetColor(kPromptColour[0], kPromptColour[1], kPromptColour[2]);
    prompt_.Style().SetLayer(kPromptLevel);
    // Comes after the layouts and labels are built, because its Redraw reaches into all of them.
    Refresh();
    SetPhase(kPhaseIdle, 0);
}

TSaveLoadScreen::~TSaveLoadScreen() = default;

// One numbering for all the labels, so that Draw can loop over them: 0 to 9 are the subjects, 10
// the comment, 11 the date and 12 the prompt.
TScreenLabel& TSaveLoadScreen::Label(int32_t i) {
    if (i < kRows)
        return *subjects_[size_t(i)];
    return i == kRows ? comment_ : i == kRows + 1 ? date_ : prompt_;
}

bool TSaveLoadScreen::Operation(int32_t command, int32_t param) {
    switch (command) {
        case screen_cmd::kSaveLoadMode: return SetMode(param);
        case screen_cmd::kSaveLoadStart: return RequestInput();
        // The room's table sends 1 with both commands, so either one ends the task. A false
        // answer, given while the screen is not idle, makes the room ask again next frame.
        case screen_cmd::kSaveLoadClose:
        case screen_cmd::kSaveLoadCloseEnd: return RequestClose(param != 0);
        default: return true;
    }
}

bool TSaveLoadScreen::SetMode(int32_t mode) {
    // Set before Refresh, which scans the slots only in load and save mode.
    mode_ = mode;
    Refresh();
    SetPhase(kPhaseShow, 0);
    return true;
}

bool TSaveLoadScreen::RequestInput() { return StartWhenIdle(kPhaseInput); }

bool TSaveLoadScreen::RequestClose(bool endTask) {
    if (GetPhase() != kPhaseIdle)
        return false;
    return BeginClose(endTask);
}

// Copies the slots' texts so that Redraw need not ask the core. A missing slot, or no core, gives
// empty texts, and an empty subject is what marks a row as empty from then on.
void TSaveLoadScreen::Refresh() {
    gCore* core = Host().SaveCore();
    if (core && (mode_ == kModeLoad || mode_ == kModeSave))
        core->ScanSaveSlots();
    for (int32_t r = 0; r < kRows; ++r) {
        Row& row = rows_[size_t(r)];
        const TSaveSlotInfo* slot = core ? core->SaveSlot(r) : nullptr;
        row.subject = slot ? slot->subject : std::u16string();
        row.comment = slot ? slot->comment : std::u16string();
        row.date = slot && slot->time != 0 ? FormatTime(slot->time, kDateFormat) : std::u16string();
    }
    cursor_ = 0;
    Redraw();
}

void TSaveLoadScreen::Redraw() {
    // While the box is open cursor_ counts its choices, 0 for yes and 1 for no. The -1 keeps rows
    // 0 and 1 from lighting up then, and blanks the comment and date.
    const int32_t cursor = confirming_ ? -1 : cursor_;
    const bool save = mode_ == kModeSave;
    slots_.ElementAt(kTitleElement).SetCell(save ? 1 : 2);
    for (int32_t r = 0; r < kRows; ++r) {
        const Row& row = rows_[size_t(r)];
        TFloatSprite& sprite = slots_.ElementAt(kFirstRowElement + r);
        const bool under = cursor == r;
        // Cells 3 to 12 are plain, 13 to 22 under the cursor and 23 to 32 empty: row 4 shows 7, 17
        // or 27. An empty row lights up only when saving; when loading it keeps its empty cell.
        sprite.SetCell(under && save ? r + 13 : row.subject.empty() ? r + 23 : under ? r + 13 : r + 3);
        TScreenLabel& label = *subjects_[size_t(r)];
        const uint8_t* colour = under ? kSubjectCursorColour : kSubjectColour;
        label.Style().SetColor(colour[0], colour[1], colour[2]);
        label.SetText(row.subject);
        label.SetPosition(sprite.X() + kSubjectDx, sprite.Y() + kSubjectDy);
    }
    slots_.ElementAt(kCancelElement).SetCell(cursor == kCancel ? 34 : 33);
    box_.ElementAt(kFirstChoiceElement).SetCell(cursor_ == 0 ? 4 : 3);
    box_.ElementAt(kFirstChoiceElement + 1).SetCell(cursor_ == 1 ? 6 : 5);
    const bool onRow = cursor >= 0 && cursor < kRows && !rows_[size_t(cursor)].subject.empty();
    comment_.SetText(onRow ? rows_[size_t(cursor)].comment : std::u16string());
    date_.SetText(onRow ? rows_[size_t(cursor)].date : std::u16string());
    // The text is set once, when the box opens, and has to survive each redraw until it closes.
    prompt_.SetText(confirming_ ? prompt_.Text() : std::u16string());
}

void TSaveLoadScreen::Update() {
    switch (GetPhase()) {
        case kPhaseShow:
            shown_ = mode_ == kModeLoad || mode_ == kModeSave;
            SetPhase(kPhaseIdle, 0);
            break;
        case kPhaseHide:
            shown_ = false;
            FinishClose();
            break;
        case kPhaseEnd: EndSelf(); break;
        case kPhaseInput: Input(); break;
        default: break;
    }
}

void TSaveLoadScreen::Draw() {
    TLayerList* layers = Host().ScreenLayers();
    if (!shown_ || !layers) {
        slots_.Withdraw();
        box_.Withdraw();
        for (int32_t i = 0; i < kRows + 3; ++i)
            Label(i).Withdraw();
        return;
    }
    slots_.Draw(*layers);
    // An emptied label leaves its layer: its old picture would still draw there.
    for (int32_t i = 0; i < kRows + 3; ++i) {
        if (Label(i).Text().empty() || (i == kRows + 2 && !confirming_))
            Label(i).Withdraw();
        else
            Label(i).Draw(*layers);
    }
    if (confirming_)
        box_.Draw(*layers);
    else
        box_.Withdraw();
}

// The steps go 0, 10, then 30 and 31 when saving or 40 and 41 when loading, and 50 to act; a no
// leads back to 0. Cancel goes 10, 20, 50 and reaches Finish with nothing chosen.
void TSaveLoadScreen::Input() {
    switch (mode_) {
        case kModeLoad:
        case kModeSave: break;
        default:
            // No slot was saved or loaded: the result word says so.
            if (gCore* core = Host().SaveCore()) {
                if (mode_ == kModeCommon)
                    core->SaveCommonData();
                // Set after the common data is saved, so nothing that call leaves in these fields
                // reaches the script; the room passes on 0.
                core->save_result = 0;
                core->last_slot_load = false;
            }
            SetResult(0);
            SetPhase(kPhaseIdle, 0);
            return;
    }
    const int32_t step = GetArg();
    switch (step) {
        case 0:
            cursor_ = 0;
            Redraw();
            SetArg(10, 0);
            Host().ResetMouseCapture();
            break;
        case 10: SlotChoice(); break;
        case 20:
            chosen_ = -1;
            SetArg(50, 0);
            break;
        case 30:
        case 40: {
            // Must be true before Redraw, which would otherwise clear the prompt just set. The
            // cursor then starts on 1, which is no.
            confirming_ = true;
            prompt_.SetText(ReadStringVar(u"RESOURCE_TEXT", step == 30 ? 6 : 7));
            const float width = kPromptCharWidth * float(prompt_.Text().size());
            prompt_.SetPosition(kBoxX - width / 2, kPromptY);
            cursor_ = 1;
            Redraw();
            SetArg(step + 1, 0);
            Host().ResetMouseCapture();
            break;
        }
        case 31:
        case 41: Confirmation(); break;
        case 50:
            // Has to come before the phase turns idle, because the room picks the outcome up once
            // it sees phase 0.
            Finish();
            SetPhase(kPhaseIdle, 0);
            Redraw();
            break;
        default: break;
    }
}

// Slots 0 to 4 are the left column, 5 to 9 the right. Up and down wrap within the left column, but
// in the right one the way round leads through the cancel button: 9 down to cancel, cancel down to
// 5.
int32_t TSaveLoadScreen::Navigate(int32_t from, uint32_t key) {
    // Decision: with nothing under the cursor any key starts from the first row.
    if (from < 0)
        return 0;
    switch (key) {
        case kButtonUp:
            if (from == kCancel)
                return 9;
            return from == 0 ? 4 : from == 5 ? kCancel : from - 1;
        case kButtonDown:
            if (from == kCancel)
                return 5;
            return from == 4 ? 0 : from == 9 ? kCancel : from + 1;
        case kButtonLeft:
            if (from == kCancel)
                return from;
            // Changes column and keeps the line: 7 goes to 2, and 2 - 5 is below 0, so 2 goes to
            // 7. Right reaches the same slots.
            return from - 5 < 0 ? from + 5 : from - 5;
        case kButtonRight:
            if (from == kCancel)
                return from;
            return from + 5 > 9 ? from - 5 : from + 5;
        default: return from;
    }
}

int32_t TSaveLoadScreen::RowUnderPointer() {
    const TMouseInput& mouse = Host().Mouse();
    for (int32_t r = 0; r < kRows; ++r) {
        if (mode_ == kModeLoad && rows_[size_t(r)].subject.empty())
            continue;
        if (Holds(slots_.ElementAt(kFirstRowElement + r).ScreenRect(), mouse.cursorX, mouse.cursorY))
            return r;
    }
    if (Holds(slots_.ElementAt(kCancelElement).ScreenRect(), mouse.cursorX, mouse.cursorY))
        return kCancel;
    return -1;
}

void TSaveLoadScreen::SlotChoice() {
    const TInputRecord& input = Host().FirstInput();
    // Later tests win: an active pointer replaces what the keys chose, even with -1 over nothing,
    // and the cancel button overrides both.
    int32_t to = cursor_;
    // Keys held together apply in turn: down and right from 0 give 1 and then 6.
    for (uint32_t key : {kButtonUp, kButtonDown, kButtonLeft, kButtonRight})
        if ((input.repeat.buttons & key) != 0)
            to = Navigate(to, key);
    if (Host().PointerActive())
        to = RowUnderPointer();
    if ((input.pressed.buttons & kButtonCancel) != 0)
        to = kCancel;
    if (to != cursor_) {
        cursor_ = to;
        if (cursor_ >= 0)
            Host().PlaySystemSE(kSeCursor, 0);
        Redraw();
    }
    if ((input.pressed.buttons & kButtonOk) == 0 || cursor_ < 0)
        return;
    Host().PlaySystemSE(kSeConfirm, 0);
    if (cursor_ == kCancel) {
        chosen_ = -1;
        SetArg(20, 0);
        return;
    }
    chosen_ = cursor_;
    SetArg(mode_ == kModeLoad ? 40 : 30, 0);
}

void TSaveLoadScreen::Confirmation() {
    const TInputRecord& input = Host().FirstInput();
    const int32_t to = TwoWayCursor(Host(), input, cursor_, box_, kFirstChoiceElement);
    if (to != cursor_) {
        cursor_ = to;
        Redraw();
    }
    if ((input.pressed.buttons & kButtonOk) != 0 && cursor_ >= 0) {
        Host().PlaySystemSE(kSeConfirm, 0);
        // Yes goes on to Finish, which uses chosen_ and not the cursor. No starts over, and step 0
        // puts the cursor back on the first row.
        SetArg(cursor_ == 0 ? 50 : 0, 0);
        confirming_ = false;
        cursor_ = -1;
        Redraw();
    } else if ((input.pressed.buttons & kButtonCancel) != 0) {
        Host().PlaySystemSE(kSeCancel, 0);
        confirming_ = false;
        SetArg(0, 0);
        Redraw();
    }
}

// The result is what the core's save or load did, not merely that a slot was chosen: a file
// that cannot be written or read gives 0.
void TSaveLoadScreen::Finish() {
    gCore* core = Host().SaveCore();
    SetResult(0);
    if (core && chosen_ >= 0 && chosen_ < kRows) {
        if (mode_ == kModeLoad) {
            SetResult(core->LoadFromSlot(chosen_) ? 1 : 0);
        } else if (mode_ == kModeSave) {
            // The texts must be in the core first, as SaveToSlot is given only the slot number.
            core->SetSaveTexts(ReadStringVar(u"$SaveSubject"), ReadStringVar(u"$SaveComment"));
            SetResult(core->SaveToSlot(chosen_) ? 1 : 0);
        }
    } else if (core) {
        // Reached on cancel, when chosen_ is -1. Without it an earlier save's outcome would still
        // stand in the core and the room would pass it to the script.
        core->save_result = 0;
        core->last_slot_load = false;
    }
}

std::unique_ptr<TGameScreen> MakeSaveLoadScreen(TScreenHost& host) {
    return std::make_unique<TSaveLoadScreen>(host);
}
