/*
 * Runs the auto-advance, skip and hide buttons of the text once per pass. The shared base loads,
 * places and records the buttons, and its RunButton shows one, hit-tests it and passes the event
 * to the task's OnEvent, which changes a setting. The auto and skip tasks pick their button from
 * that setting on each pass, while the hide task keeps its own state and drives the document and
 * the clock. InitTask has to load the pictures before placing, and a handled click is consumed so
 * that later tasks do not act on it.
 */
#include "present/text_buttons.h"

#include "core/serializer.h"
#include "engine/core.h"
#include "engine/settings.h"
#include "engine/system.h"
#include "media/input_manager.h"
#include "present/doc_manager.h"
#include "present/graphic_manager.h"
#include "present/task_pictures.h"
#include "present/text_tasks.h"

namespace {

TInputRecord* FirstRecord(gCore& core) {
    TMouseInput* input = core.System().Input();
    return input && !input->records.empty() ? &input->records[0] : nullptr;
}

gDocFrame* FrameZero(gCore& core) {
    gDoc* doc = DocumentOf(core);
    return doc ? doc->GetFrame(0) : nullptr;
}

TSettings& SettingsOf(gCore& core) { return core.System().Settings(); }

}  // namespace

// ---- TextButtonDwarf ----

TextButtonDwarf::TextButtonDwarf(gCore& core, int32_t buttons)
    : core_(core), pictures_(std::make_unique<TTaskPictureHost>(core)), button_count_(buttons) {
    for (auto& button : buttons_)
        button = std::make_unique<TAsButton>(*pictures_);
    // Made once by the core and kept for its lifetime: the list must never delete it.
    SetAutoDelete(false);
}

// Defaulted here because the header only declares TTaskPictureHost, and destroying the unique_ptr
// needs the full type.
TextButtonDwarf::~TextButtonDwarf() = default;

void TextButtonDwarf::Serialize(TSerializer& archive) {
    TSerialSection section(archive, RecordName());
    archive.SerializeCompactInt(u"Align", align_);
    archive.SerializeInt16(u"X", x_);
    archive.SerializeInt16(u"Y", y_);
    section.Close();
    // Only the alignment and offsets are stored; the positions on screen depend on them and are
    // worked out again after loading.
    if (archive.IsLoading())
        PlaceButtons();
}

bool TextButtonDwarf::InitTask() {
    // A missing picture leaves that button blank; the game still starts.
    for (int32_t n = 0; n < button_count_; ++n)
        buttons_[n]->Load(ButtonName(n));
    // Alignment uses the buttons' width and height, which are 0 until their pictures are loaded.
    PlaceButtons();
    return true;
}

void TextButtonDwarf::ReleaseTask() {
    HideButtons();
    for (int32_t n = 0; n < button_count_; ++n)
        buttons_[n]->Unload();
}

void TextButtonDwarf::SetPosition(int32_t align, int32_t x, int32_t y) {
    align_ = align;
    // The cast keeps the offsets within what the 16-bit record can hold; 40000 wraps to -25536.
    x_ = static_cast<int16_t>(x);
    y_ = static_cast<int16_t>(y);
    PlaceButtons();
}

// Without a stage or a frame 0 the aligned part stays (0, 0) and the button lands on the bare
// offsets.
void TextButtonDwarf::PlaceButtons() {
    const gDocFrame* frame = FrameZero(core_);
    const auto* graphic = dynamic_cast<const gGraphic*>(core_.System().Graphic());
    for (int32_t n = 0; n < button_count_; ++n) {
        TTaskButton& button = *buttons_[n];
        TPoint at{0, 0};
        if (graphic && frame)
            at = graphic->CalcAlignedPosition(align_, button.Width(), button.Height(), frame->Area());
        button.Place(at.x + x_, at.y + y_);
    }
}

void TextButtonDwarf::HideButtons() {
    for (int32_t n = 0; n < button_count_; ++n)
        buttons_[n]->SetShown(false);
}

void TextButtonDwarf::SetButton(int32_t n, std::unique_ptr<TTaskButton> button) {
    if (n < 0 || n >= button_count_ || !button)
        return;
    buttons_[n] = std::move(button);
    PlaceButtons();
}

void TextButtonDwarf::ResetPlace() {
    align_ = kNoAlign;
    x_ = 0;
    y_ = 0;
    HideButtons();
    PlaceButtons();
    SetEnded(false);
    SetFirstRun(true);
    SetAutoDelete(false);
}

bool TextButtonDwarf::ButtonsBlocked() const {
    // The log view holds pause flag 2 while open, so AnyPaused covers it.
    if (core_.AnyPaused() || core_.IsPaused(kPauseLogView))
        return true;
    const gDocFrame* frame = FrameZero(core_);
    return !frame || frame->GetValueIfDocVisible() == 0;
}

void TextButtonDwarf::RunButton(int32_t n) {
    for (int32_t other = 0; other < button_count_; ++other) {
        if (other != n)
            buttons_[other]->SetShown(false);
    }
    TTaskButton& button = *buttons_[n];
    if (align_ == kNoAlign) {
        button.SetShown(false);
        return;
    }
    button.SetShown(true);
    // A disabled button is still drawn but gets no input.
    if (button.Enabled()) {
        const int32_t event = button.HitTest(core_.System().Input());
        if (event >= 0)
            OnEvent(n, event);
    }
    // The event may have switched the mode, and with it the button: this pass still shows it.
    button.Draw();
}

void TextButtonDwarf::ConsumePress() {
    if (TInputRecord* record = FirstRecord(core_))
        record->ClearEdges();
}

uint32_t TextButtonDwarf::PressedWord() const {
    const TInputRecord* record = FirstRecord(core_);
    return record ? record->pressed.buttons : 0;
}

uint32_t TextButtonDwarf::HeldWord() const {
    const TInputRecord* record = FirstRecord(core_);
    return record ? record->state.buttons : 0;
}

// ---- TextAutoDwarf ----

TextAutoDwarf::TextAutoDwarf(gCore& core) : TextButtonDwarf(core, 2) {}

void TextAutoDwarf::Reset() { ResetPlace(); }

bool TextAutoDwarf::Process() {
    if (ButtonsBlocked()) {
        HideButtons();
        return true;
    }
    // Button 0 offers to start the mode and button 1 to stop it; reading the setting each pass
    // also follows changes made elsewhere.
    RunButton(SettingsOf(core_).auto_mode ? 1 : 0);
    return true;
}

// Only event 0 on button 0 turns the mode on; event 1, or either event on button 1, leaves it off.
void TextAutoDwarf::OnEvent(int32_t button, int32_t event) {
    if (event != 0 && event != 1)
        return;
    // The stop picture is a button of its own: its click turns the mode off.
    SettingsOf(core_).auto_mode = event == 0 && button == 0;
    ConsumePress();
}

// ---- TextSkipDwarf ----

TextSkipDwarf::TextSkipDwarf(gCore& core) : TextButtonDwarf(core, 2) {}

void TextSkipDwarf::Reset() {
    ResetPlace();
    latch_ = false;
}

void TextSkipDwarf::OnSkipButton() {
    if (SettingsOf(core_).skip_mode)
        latch_ = true;
}

bool TextSkipDwarf::Process() {
    if (ButtonsBlocked()) {
        HideButtons();
        return true;
    }
    TSettings& settings = SettingsOf(core_);
    if (latch_) {
        settings.skip_mode = false;
        // The text and click tasks come later in the list: they must not see the click.
        ConsumePress();
        // The latch lasts while the OK button is held, so the whole press is swallowed and not
        // just its first pass. The pass that finds it released still consumes its input and asks
        // to leave.
        if ((HeldWord() & kButtonOk) == 0)
            latch_ = false;
        core_.RequestLeave();
        return true;
    }
    const int32_t chosen = settings.skip_mode ? 1 : 0;
    // Set before RunButton, which reads Enabled: with any bit of wait_mask set, the button is
    // drawn but takes no clicks.
    buttons_[chosen]->SetEnabled(core_.wait_mask == 0);
    RunButton(chosen);
    return true;
}

void TextSkipDwarf::OnEvent(int32_t button, int32_t event) {
    if (event != 0 && event != 1)
        return;
    SettingsOf(core_).skip_mode = event == 0 && button == 0;
    ConsumePress();
}

// ---- TextOffDwarf ----

TextOffDwarf::TextOffDwarf(gCore& core) : TextButtonDwarf(core, 1) {}

void TextOffDwarf::Reset() {
    ResetPlace();
    hidden_ = false;
    cause_ = 0;
    // StartNewGame loads before it resets: a mask already taken stays.
    if (!mask_loaded_)
        mask_ = kMaskUntilLoaded;
}

bool TextOffDwarf::InitTask() {
    // Pressed bits in this mask hide the text. Until it is read here, kMaskUntilLoaded accepts
    // each bit but the lowest.
    mask_ = static_cast<uint32_t>(SettingsOf(core_).hide_text_param);
    mask_loaded_ = true;
    return TextButtonDwarf::InitTask();
}

bool TextOffDwarf::TextShown() const {
    const gDocFrame* frame = FrameZero(core_);
    return frame && frame->Blend != 0;
}

bool TextOffDwarf::MouseOnBottomRow() const {
    if (!FullScreen())
        return false;
    const TMouseInput* input = core_.System().Input();
    // With a height of 600 this is true from cursorY 599 on.
    return input && input->cursorY >= SettingsOf(core_).screen_size.height - 1;
}

// The cause decides how the text comes back: 0 when the cursor leaves the bottom row, 1 on the
// next press. The pause flag set here is the one Process ignores.
void TextOffDwarf::Hide(int32_t cause) {
    hidden_ = true;
    cause_ = cause;
    if (gDoc* doc = DocumentOf(core_))
        doc->SetVisible(false);
    core_.PauseClock(kPauseHideText);
}

void TextOffDwarf::Show() {
    hidden_ = false;
    if (gDoc* doc = DocumentOf(core_))
        doc->SetVisible(true);
    core_.ResumeClock(kPauseHideText);
}

bool TextOffDwarf::Process() {
    // The task's own pause flag is left out, or the text it hid could never come back.
    for (int32_t i = 0; i < kPauseFlags; ++i) {
        if (i != kPauseHideText && core_.IsPaused(i)) {
            HideButtons();
            return true;
        }
    }
    if (TextShown() && !hidden_) {
        if (MouseOnBottomRow()) {
            Hide(0);
        } else if ((PressedWord() & mask_) != 0) {
            Hide(1);
        } else if (align_ != kNoAlign && buttons_[0]->Shown()) {
            // Shown still has the value from the end of the last pass, so the button reacts only
            // after a pass that showed it.
            const int32_t event = buttons_[0]->HitTest(core_.System().Input());
            if (event >= 0)
                OnEvent(0, event);
        }
    } else if (hidden_) {
        // Hiding and returning sit in separate branches, so the press that hid the text cannot
        // also bring it back in the same pass.
        const bool back = cause_ == 0 ? !MouseOnBottomRow() : PressedWord() != 0;
        if (back) {
            Show();
            // The returning press is used up here and does not reach later tasks as well.
            ConsumePress();
            PlaceButtons();
        }
    }
    const gDocFrame* frame = FrameZero(core_);
    const bool visible = TextShown() && !hidden_ && frame && frame->GetValueIfDocVisible() != 0;
    buttons_[0]->SetShown(visible && align_ != kNoAlign);
    if (buttons_[0]->Shown())
        buttons_[0]->Draw();
    return true;
}

void TextOffDwarf::OnEvent(int32_t /*button*/, int32_t event) {
    if (event != 0)
        return;
    Hide(1);
    ConsumePress();
}

void RegisterTextButtons(TJobRegistry& registry) {
    registry.SetStandingMaker(kJobTextOff,
                              [](gCore& core, int32_t) { return std::make_unique<TextOffDwarf>(core); });
    registry.SetStandingMaker(kJobTextSkip,
                              [](gCore& core, int32_t) { return std::make_unique<TextSkipDwarf>(core); });
    registry.SetStandingMaker(kJobTextAuto,
                              [](gCore& core, int32_t) { return std::make_unique<TextAutoDwarf>(core); });
}

// The hide task keeps the probe, so the core must already have made that task; an earlier call has
// no effect.
void SetTextOffFullScreenProbe(gCore& core, std::function<bool()> probe) {
    if (auto* off = dynamic_cast<TextOffDwarf*>(core.StandingTask(kJobTextOff)))
        off->SetFullScreenProbe(std::move(probe));
}
