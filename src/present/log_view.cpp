/*
 * Runs the message log view as a task whose pass turns wheel, keys and button clicks into one
 * signed step, negative for older pages and positive for newer ones. The step opens the closed
 * view, pages the open one, or closes it when a newer step can go no further. The log itself
 * belongs to the document; this class keeps the button places, the voice buttons and the last held
 * direction. Button positions depend on picture sizes and the log's area, so they are worked out
 * again after loading, after a move and after a page change.
 */
#include "present/log_view.h"

#include "core/serializer.h"
#include "engine/core.h"
#include "engine/system.h"
#include "media/input_manager.h"
#include "media/music.h"
#include "present/doc_manager.h"
#include "present/graphic_manager.h"
#include "present/task_pictures.h"
#include "present/text_tasks.h"

namespace {

// Indexed by the Button enum, so the order must stay open, older, newer, close, skip, voice.
constexpr const char16_t* kPictureNames[LogViewDwarf::kButtons] = {u"lgon",  u"lgup",   u"lgdown",
                                                                   u"lgoff", u"lgskip", u"lgvoice"};
// A place with this alignment keeps its button hidden whatever the view's state. The open button
// has it by default, so it appears once SetPosition or a loaded record gives it another alignment.
constexpr int32_t kNoAlign = 0xFFFF;

TInputRecord* FirstRecord(gCore& core) {
    TMouseInput* input = core.System().Input();
    return input && !input->records.empty() ? &input->records[0] : nullptr;
}

}  // namespace

LogViewDwarf::LogViewDwarf(gCore& core) : core_(core), pictures_(std::make_unique<TTaskPictureHost>(core)) {
    for (auto& button : buttons_)
        button = std::make_unique<TAsButton>(*pictures_);
    voice_maker_ = AsButtonMaker(*pictures_);
    std::copy(std::begin(kDefaultPlaces), std::end(kDefaultPlaces), places_);
    // Made once by the core and kept for its lifetime: the list must never delete it.
    SetAutoDelete(false);
}

LogViewDwarf::~LogViewDwarf() { voices_.clear(); }

// No count is written, so changing kButtons or the order of the three fields breaks existing
// records. The offsets are wider in memory than in the record.
void LogViewDwarf::Serialize(TSerializer& archive) {
    TSerialSection section(archive, u"LogViewDwarf");
    for (Place& place : places_) {
        archive.SerializeCompactInt(u"Align", place.align);
        archive.SerializeInt16(u"Offset X", place.offset_x);
        archive.SerializeInt16(u"Offset Y", place.offset_y);
    }
    section.Close();
    if (archive.IsLoading()) {
        PlaceButtons();
        RebuildVoiceButtons();
    }
}

// Puts back default places and drops the voice buttons, but keeps the loaded pictures and any
// button set through SetButton.
void LogViewDwarf::Reset() {
    std::copy(std::begin(kDefaultPlaces), std::end(kDefaultPlaces), places_);
    repeat_ = 0;
    voices_.clear();
    HideButtons();
    PlaceButtons();
    SetEnded(false);
    SetFirstRun(true);
    SetAutoDelete(false);
}

bool LogViewDwarf::InitTask() {
    // A missing picture leaves that button blank; the game still starts.
    for (int32_t n = 0; n < kOwnButtons; ++n)
        buttons_[n]->Load(kPictureNames[n]);
    // Placing comes after loading because the alignment uses each button's width and height, which
    // the picture decides.
    PlaceButtons();
    return true;
}

void LogViewDwarf::ReleaseTask() {
    voices_.clear();
    HideButtons();
    for (auto& button : buttons_)
        button->Unload();
}

// Offsets are cut to 16 bits here so that memory matches what Serialize can store: an x of 40000
// becomes -25536 at once, not only after a save and load.
void LogViewDwarf::SetPosition(int32_t index, int32_t align, int32_t x, int32_t y) {
    if (index < 0 || index >= kButtons)
        return;
    places_[index] = {align, static_cast<int16_t>(x), static_cast<int16_t>(y)};
    PlaceButtons();
    // PlaceButtons covers just the five own buttons. The voice buttons take their place while
    // being built, so a new voice place means building them again.
    if (index == kVoice)
        RebuildVoiceButtons();
}

// A null button is refused, because the other methods use the entries of buttons_ without a null
// test. The new button is placed here but gets no picture; InitTask loads pictures into the
// buttons present when it runs.
void LogViewDwarf::SetButton(int32_t n, std::unique_ptr<TTaskButton> button) {
    if (n < 0 || n >= kOwnButtons || !button)
        return;
    buttons_[n] = std::move(button);
    PlaceButtons();
}

// Aligns the five own buttons to the log's area, then adds the offsets. Without a document or a
// stage the base is (0, 0), so the offset alone is the position. Older and newer share alignment
// 18 by default, so with pictures of equal size older sits 24 higher through its offset of -24.
void LogViewDwarf::PlaceButtons() {
    gDoc* doc = DocumentOf(core_);
    const gGraphic* stage = pictures_->Stage();
    for (int32_t n = 0; n < kOwnButtons; ++n) {
        TTaskButton& button = *buttons_[n];
        const Place& place = places_[n];
        TPoint at{0, 0};
        if (doc && stage)
            at = stage->CalcAlignedPosition(place.align, button.Width(), button.Height(), doc->Log().Area());
        button.Place(at.x + place.offset_x, at.y + place.offset_y);
    }
}

void LogViewDwarf::HideButtons() {
    for (auto& button : buttons_)
        button->SetShown(false);
    for (auto& voice : voices_)
        voice.button->SetShown(false);
}

// Starts by dropping the old voice buttons, so a closed view, a missing document or an empty maker
// leaves none. Entries of voices_ must not be held across this call.
void LogViewDwarf::RebuildVoiceButtons() {
    voices_.clear();
    gDoc* doc = DocumentOf(core_);
    if (!doc || !doc->Log().IsViewOpen() || !voice_maker_)
        return;
    const gDocLog& log = doc->Log();
    const gGraphic* stage = pictures_->Stage();
    const Place& place = places_[kVoice];
    for (const TVoiceMark& mark : log.VoiceMarks()) {
        VoiceEntry voice{voice_maker_(), mark.text};
        // The maker may return null; that mark then has no button, so the indexes of voices_ need
        // not match those of the log's marks.
        if (!voice.button)
            continue;
        voice.button->Load(kPictureNames[kVoice]);
        TPoint at{0, 0};
        if (stage)
            at = stage->CalcAlignedPosition(place.align, voice.button->Width(), voice.button->Height(),
                                            log.Area());
        // Nibble 3 stands at the mark, inside the log's area.
        if ((place.align & 0x0F) == 3)
            at.x = log.AreaLeft + mark.x;
        // The default alignment 49 is 0x31: the high nibble is 3, so y follows the mark, while the
        // low nibble 1 leaves x as aligned. With AreaTop 100 and mark.y 48, y is 148 before the
        // offset.
        if ((place.align & 0xF0) == 0x30)
            at.y = log.AreaTop + mark.y;
        voice.button->Place(at.x + place.offset_x, at.y + place.offset_y);
        voices_.push_back(std::move(voice));
    }
}

bool LogViewDwarf::CanShow() const {
    gDoc* doc = DocumentOf(core_);
    return doc && doc->Log().Blend != 0 && doc->Log().DocNum > 0;
}

// Gives -1 for older, 1 for newer and 0 for neither. Keys are tested before the mouse, and older
// wins if both directions repeat together.
int32_t LogViewDwarf::HeldRepeat() const {
    const TInputRecord* record = FirstRecord(core_);
    if (!record)
        return 0;
    const uint32_t repeat = record->repeat.buttons;
    if (repeat & kOlderKey)
        return -1;
    if (repeat & kNewerKey)
        return 1;
    // A held older or newer button repeats at the rate of the keys.
    if (repeat & kMouseButtonLeft) {
        // Process calls this before RunButtons, so the shown state is the one the previous pass
        // ended with.
        if (buttons_[kOlder]->Shown() && buttons_[kOlder]->Pressed())
            return -1;
        if (buttons_[kNewer]->Shown() && buttons_[kNewer]->Pressed())
            return 1;
    }
    return 0;
}

// Sets which buttons are shown for the given state and tests them for a left click. It changes
// neither the page nor the view: the step and the close flag go back to Process, which acts on
// them.
int32_t LogViewDwarf::RunButtons(bool open, bool& close) {
    int32_t step = 0;
    TMouseInput* input = core_.System().Input();
    for (int32_t n = 0; n < kOwnButtons; ++n) {
        TTaskButton& button = *buttons_[n];
        // The open button shows while the view is closed, the other four while it is open.
        const bool shown = places_[n].align != kNoAlign && (n == kOpen ? !open : open);
        button.SetShown(shown);
        if (!shown)
            continue;
        // With nothing to show, the open button stays visible but disabled, and the test below
        // then ignores it.
        if (n == kOpen)
            button.SetEnabled(CanShow());
        if (!button.Enabled() || button.HitTest(input) != TWidget::kLeftClick)
            continue;
        // Process reads the presses again after this method, so the click is used up here to keep
        // it from acting twice.
        ConsumePress();
        gDoc* doc = DocumentOf(core_);
        switch (n) {
            // Opening shares the step of the older button, since Process opens a closed view on a
            // negative step.
            case kOpen:
            case kOlder: step = -1; break;
            case kNewer: step = 1; break;
            case kClose: close = true; break;
            // Skip: straight to the newest page; the view stays open.
            case kSkip: step = doc ? doc->Log().BackOffset() : 0; break;
            default: break;
        }
    }
    // A voice click plays its file and leaves the step at what the loop above found, so the page
    // stays.
    for (VoiceEntry& voice : voices_) {
        voice.button->SetShown(open && places_[kVoice].align != kNoAlign);
        if (voice.button->Shown() && voice.button->HitTest(input) == TWidget::kLeftClick) {
            ConsumePress();
            PlayVoice(voice.text);
        }
    }
    return step;
}

void LogViewDwarf::PlayVoice(const std::u16string& text) {
    gMusic* music = core_.System().Music();
    if (!music || text.empty())
        return;
    // The mark's text names the voice file, as the voice command plays it: the voice entry.
    TMusicBank& voices = music->VoiceBank();
    // Entry 0 is stopped before its contents are replaced. If the load fails, nothing plays.
    voices.StopEntry(0);
    if (voices.Load(0, text, false))
        voices.PlayEntry(0, false);
}

void LogViewDwarf::ConsumePress() {
    if (TInputRecord* record = FirstRecord(core_))
        record->ClearEdges();
}

// The order matters: input becomes a step, a closed view may use one step to open, the open view
// then pages or closes, and drawing comes last so that it shows the result.
bool LogViewDwarf::Process() {
    gDoc* doc = DocumentOf(core_);
    const gDocFrame* frame = doc ? doc->GetFrame(0) : nullptr;
    // Without a frame, or with the document hidden, the view takes no input and draws no buttons.
    bool blocked = !frame || frame->GetValueIfDocVisible() == 0;
    // The view's own pause flag is left out, or the view would block itself while that flag is
    // set.
    for (int32_t i = 0; i < kPauseFlags; ++i)
        blocked = blocked || (i != kPauseLogView && core_.IsPaused(i));
    if (blocked) {
        HideButtons();
        return true;
    }
    TMouseInput* input = core_.System().Input();
    TInputRecord* record = FirstRecord(core_);
    const uint32_t pressed = record ? record->pressed.buttons : 0;
    int32_t step = 0;
    // A negative notch count means newer and a positive one older. The size of the count is
    // ignored, so three notches in one pass still move one step. Keys tested below override the
    // wheel.
    if (input && input->wheelNotches != 0)
        step = input->wheelNotches < 0 ? 1 : -1;
    if (pressed & kOlderKey)
        step = -1;
    if (pressed & kNewerKey)
        step = 1;
    const int32_t held = HeldRepeat();
    // Repeat counts only when neither wheel nor a fresh key gave a step and neither OK nor Cancel
    // was pressed, so a held key can't compete with them.
    if (step == 0 && (pressed & (kButtonOk | kButtonCancel)) == 0)
        step = repeat_ = held;
    else
        repeat_ = 0;

    bool close = false;
    // A click with a nonzero step replaces the step from wheel or keys; 0 leaves that step
    // standing.
    if (const int32_t clicked = RunButtons(doc->Log().IsViewOpen(), close); clicked != 0)
        step = clicked;

    if (!doc->Log().IsViewOpen() && CanShow() && step < 0) {
        doc->OpenLogView();
        // Opening uses up one step: -1 becomes 0, so the view opens without also paging back in
        // this pass.
        ++step;
        PlaceButtons();
        RebuildVoiceButtons();
    }
    if (doc->Log().IsViewOpen()) {
        // Read again rather than reusing pressed, because a button click above may have used up
        // the press.
        const uint32_t now = record ? record->pressed.buttons : 0;
        if (now & kButtonOk) {
            step = 1;
            ConsumePress();
        }
        // Tested after OK and on the same copy, so Cancel wins when both come together: the step
        // is set to 0 and no paging follows.
        if ((now & kButtonCancel) || close) {
            ConsumePress();
            doc->CloseLogView();
            step = 0;
        }
        bool moved = false;
        if (step < 0) {
            moved = doc->LogViewInput(step);
        } else if (step > 0) {
            moved = doc->LogViewInput(step);
            // A newer step that can't move closes the view, so paging on from the end returns to
            // the message. An older step that can't move leaves the view open.
            if (!moved) {
                doc->CloseLogView();
                repeat_ = 0;
            }
        }
        // The voice marks belong to the shown page, so their buttons are built again after a move.
        if (moved) {
            PlaceButtons();
            RebuildVoiceButtons();
        }
    }
    // Shown for the state the pass ends in.
    const bool open = doc->Log().IsViewOpen();
    for (int32_t n = 0; n < kOwnButtons; ++n) {
        TTaskButton& button = *buttons_[n];
        button.SetShown(places_[n].align != kNoAlign && (n == kOpen ? !open : open));
        if (button.Shown())
            button.Draw();
    }
    for (VoiceEntry& voice : voices_) {
        voice.button->SetShown(open && places_[kVoice].align != kNoAlign);
        if (voice.button->Shown())
            voice.button->Draw();
    }
    return true;
}

void RegisterLogView(TJobRegistry& registry) {
    registry.SetStandingMaker(kJobLogView,
                              [](gCore& core, int32_t) { return std::make_unique<LogViewDwarf>(core); });
}
