/*
 * Feeds script text piece by piece into the current document frame, then holds the script until a
 * click, a timeout or skipping ends the wait; a third task watches for a click beside the running
 * thread and moves that thread to a label. Start arms a task, and Process returns true while it
 * has to go on and false once it has ended. The tasks share the first input record, whose press is
 * cleared by the task that uses it, and the core's draw suppression, which skipping turns on and
 * normal running turns off.
 */
#include "present/text_tasks.h"

#include <algorithm>

#include "core/serializer.h"
#include "core/wide_string.h"
#include "engine/core.h"
#include "engine/settings.h"
#include "engine/system.h"
#include "media/input_manager.h"
#include "media/music.h"
#include "present/doc_manager.h"
#include "present/graphic_manager.h"
#include "present/task_pictures.h"
#include "script/thread.h"

namespace {

// Only the first record counts. Without an input object or any record the result is null, which
// the callers treat as no press.
TInputRecord* FirstRecord(gCore& core) {
    TMouseInput* input = core.System().Input();
    return input && !input->records.empty() ? &input->records[0] : nullptr;
}

uint32_t PressedWord(gCore& core) {
    const TInputRecord* record = FirstRecord(core);
    return record ? record->pressed.buttons : 0;
}

bool AdvancePressed(gCore& core) { return (PressedWord(core) & kButtonOk) != 0; }

// The record is shared, so clearing its edges keeps one click from also ending the next task that
// looks at it.
void ConsumePress(gCore& core) {
    if (TInputRecord* record = FirstRecord(core))
        record->ClearEdges();
}

const TSettings& SettingsOf(gCore& core) { return core.System().Settings(); }

bool VoicePlaying(gCore& core) {
    gMusic* music = core.System().Music();
    // A voice entry that is missing counts as silent.
    TSoundObject* voice = music ? music->FindSeEntry(kVoiceSeId) : nullptr;
    return voice && voice->IsPlaying();
}

}  // namespace

// The cast gives null for a document role of another type, and the callers then work without a
// document.
gDoc* DocumentOf(gCore& core) {
    auto* source = dynamic_cast<TDocSource*>(core.System().Doc());
    return source ? source->Document() : nullptr;
}

gDocFrame* CurrentDocFrame(gCore& core) {
    gDoc* doc = DocumentOf(core);
    return doc ? &doc->CurrentFrame() : nullptr;
}

// ---- TextOutDwarf ----

TextOutDwarf::TextOutDwarf(gCore& core) : core_(core) {
    // Made once by the core and kept for its lifetime: the list must never delete it.
    SetAutoDelete(false);
}

void TextOutDwarf::Serialize(TSerializer& archive) {
    TSerialSection section(archive, u"TextOutDwarf");
    Dwarf::Serialize(archive);
    archive.SerializeFlags8(u"IntervalEnable", &interval_enable_);
    archive.SerializeCompactInt(u"Interval", interval_);
    section.Close();
}

// Pending text is dropped here without being printed, unlike in Finish.
void TextOutDwarf::Reset() {
    interval_enable_ = 1;
    interval_ = 1;
    text_.clear();
    last_time_ = 0;
    thread_ = nullptr;
    SetEnded(false);
    SetFirstRun(true);
    SetAutoDelete(false);
}

// In 64 bits: a script may set any 32-bit interval.
int64_t TextOutDwarf::Delay() const { return int64_t{interval_} * SettingsOf(core_).text_interval / 100; }

// Replaces text still pending without printing it. The interval and its switch keep the values set
// earlier.
void TextOutDwarf::Start(Thread* thread, const std::u16string& text) {
    thread_ = thread;
    text_ = text;
    SetBlocking(true);
    SetEnded(false);
    SetFirstRun(true);
    // The first step comes out at once.
    last_time_ = core_.GetGameTime() - static_cast<uint32_t>(Delay());
}

size_t TextOutDwarf::PieceLength(std::u16string_view text) {
    if (text.empty())
        return 0;
    if (text[0] != u'\\')
        return 1;
    if (text.size() < 2)
        return text.size();
    if (text.size() > 2 && text[2] == u'(') {
        // The search starts behind the bracket and the length includes the closing one: "\x(ab)c"
        // has it at index 5, so the piece is 6 units.
        const size_t close = text.find(u')', 3);
        return close == std::u16string_view::npos ? text.size() : close + 1;
    }
    return 2;
}

int32_t TextOutDwarf::OutputPiece() {
    const size_t length = PieceLength(text_);
    gDocFrame* frame = CurrentDocFrame(core_);
    int32_t drawn = 0;
    if (frame)
        drawn = frame->Print(text_.data(), length);
    // Erased only after printing, because Print reads from this string. Without a frame the piece
    // is dropped all the same, so the text still runs out and the task can end.
    text_.erase(0, length);
    return drawn;
}

bool TextOutDwarf::Process() {
    if (core_.AnyPaused())
        return true;
    if (text_.empty()) {
        Finish();
        return false;
    }
    const TSettings& settings = SettingsOf(core_);
    // Any of these prints the whole rest in this pass. The press is used up so that the click wait
    // that may follow does not end on it.
    if (settings.text_interval == 0 || core_.CheckSkipState() || AdvancePressed(core_)) {
        Finish();
        ConsumePress(core_);
        core_.SetDrawSuppress(true);
        return false;
    }
    core_.SetDrawSuppress(false);
    // Each piece may have been a code that switched the interval off.
    const auto atOnce = [this] { return !interval_enable_ || interval_ == 0; };
    if (atOnce()) {
        Finish();
        return false;
    }
    const uint32_t now = core_.GetGameTime();
    int64_t d = Delay();
    // The unsigned difference stays right when the clock wraps past 32 bits. Directly after Start
    // it equals the delay, which lets the first piece through.
    int64_t e = static_cast<int32_t>(now - last_time_);
    if (e < d) {
        core_.RequestLeave();
        return true;
    }
    // Time left over after this pass is not carried into the next one.
    last_time_ = now;
    int32_t drawn = OutputPiece();
    while (!text_.empty()) {
        if (atOnce()) {
            Finish();
            return false;
        }
        // Late passes catch up by paying one delay per drawn character. With interval 10 and a
        // setting of 50 the delay is 5; if 17 ms have passed, three characters come out, leaving
        // 12, 7 and then 2, which is less than 5. A code that draws nothing costs no time.
        e -= int64_t(drawn) * d;
        // Read again because the piece just printed may have changed the interval. With a setting
        // of 100 or more the loop stops here, so one piece comes out per pass.
        d = Delay();
        if (settings.text_interval >= 100 || e < d)
            break;
        drawn = OutputPiece();
    }
    if (text_.empty()) {
        Finish();
        return false;
    }
    return true;
}

// Clearing the text makes a second call print nothing.
void TextOutDwarf::Finish() {
    if (!text_.empty()) {
        if (gDocFrame* frame = CurrentDocFrame(core_))
            frame->Print(std::u16string_view(text_));
    }
    text_.clear();
    SetEnded(true);
    // Let go of the thread so that it runs again in the next pass.
    thread_ = nullptr;
}

// ---- ClickDwarf ----

ClickDwarf::ClickDwarf(gCore& core) : core_(core), pictures_(std::make_unique<TTaskPictureHost>(core)) {
    SetAutoDelete(false);
}

// The icons are released while the picture host still exists, since each has to be reported to it.
ClickDwarf::~ClickDwarf() { ReleaseTask(); }

bool ClickDwarf::InitTask() {
    ReleaseTask();
    const char16_t* kinds[2][2] = {{u"line%d.as", u"line.as"}, {u"page%d.as", u"page.as"}};
    // The common icon of a kind is loaded for the first frame that lacks its own; the other
    // frames get copies of it, each with its own place and animation.
    const AnisObjEx* common[2] = {nullptr, nullptr};
    bool commonTried[2] = {false, false};
    for (int32_t f = 0; f < kDocFrameCount; ++f) {
        for (int32_t kind = 0; kind < 2; ++kind) {
            // Slots go by frame, line icon before page icon: the page icon of the third frame (f =
            // 2) is 1 + 2 * 2 = 5.
            std::unique_ptr<AnisObjEx>& icon = icons_[size_t(kind + 2 * f)];
            icon = pictures_->LoadPicture(FormatWString(kinds[kind][0], f + 1));
            if (!icon && common[kind]) {
                // The source is owned by the slot of an earlier frame, which this loop does not
                // touch again, so the pointer stays valid.
                icon = std::make_unique<AnisObjEx>(*common[kind]);
            } else if (!icon && !commonTried[kind]) {
                // Marked before loading, so a missing common file is looked for once and not again
                // for every frame.
                commonTried[kind] = true;
                icon = pictures_->LoadPicture(kinds[kind][1]);
                common[kind] = icon.get();
            }
            if (icon)
                icon->SetVisible(false);
        }
    }
    return true;
}

void ClickDwarf::ReleaseTask() {
    shown_icon_ = -1;
    for (auto& icon : icons_) {
        // The host is told first, while the pointer still refers to a living icon.
        if (icon)
            pictures_->Forget(icon.get());
        icon.reset();
    }
}

AnisObjEx* ClickDwarf::IconObject(int32_t index) const {
    return index >= 0 && index < kIcons ? icons_[size_t(index)].get() : nullptr;
}

void ClickDwarf::PlaceIcon() {
    HideIcon();
    if (icon_ <= 0)
        return;
    gDoc* doc = DocumentOf(core_);
    gDocFrame* frame = CurrentDocFrame(core_);
    // Start's icon is 1 or 2, so the page icon on frame number 3 gives 2 - 1 + 6 = 7.
    const int32_t index = icon_ - 1 + 2 * (doc ? doc->FrameNo() : 0);
    AnisObjEx* icon = IconObject(index);
    if (!frame || !icon)
        return;
    // IconObject has returned an icon for this index, so it is known to be in range here.
    const IconPlace& place = places_[size_t(index)];
    TPoint at{0, 0};
    if (const gGraphic* stage = pictures_->Stage())
        at = stage->CalcAlignedPosition(place.align, icon->GetWidth(), icon->GetHeight(), frame->Area());
    // Nibble 3 follows the pen; a character waiting to be pulled back has the place saved.
    const TLayoutCursor& cursor = frame->Cursor();
    const bool pulled = cursor.flags.pullBackNoStart || cursor.flags.pullBackHanging;
    if ((place.align & 0x0F) == 3)
        at.x = frame->AreaLeft + (pulled ? cursor.savedX : frame->X);
    if ((place.align & 0xF0) == 0x30)
        at.y = frame->AreaTop + (pulled ? cursor.savedY : frame->Y);
    icon->MoveTo(at.x + place.offset_x, at.y + place.offset_y);
    // This alignment moves the icon but leaves it hidden, and shown_icon_ stays -1, so Process
    // draws nothing.
    if (place.align == 0xFFFF)
        return;
    icon->SetVisible(true);
    icon->Start();
    shown_icon_ = index;
}

void ClickDwarf::HideIcon() {
    if (AnisObjEx* icon = IconObject(shown_icon_))
        icon->SetVisible(false);
    shown_icon_ = -1;
}

uint32_t ClickDwarf::WaitFor(int32_t n, uint32_t characters) {
    if (n >= 0)
        return static_cast<uint32_t>(n);
    // Widened before negating, because the lowest 32-bit value has no positive counterpart. With n
    // = -1 and 20 characters the wait is 20 * 80 + 300 = 1900 ms; n = -2 doubles it.
    return static_cast<uint32_t>(-int64_t(n) * (int64_t(characters) * 80 + 300));
}

void ClickDwarf::Serialize(TSerializer& archive) {
    TSerialSection section(archive, u"ClickDwarf");
    Dwarf::Serialize(archive);
    archive.SerializeCompactInt(u"Type", type_);
    archive.SerializeCompactInt(u"Timeout", timeout_);
    archive.SerializeCompactInt(u"VoiceTimeout", voice_timeout_);
    for (IconPlace& place : places_) {
        archive.SerializeCompactInt(u"Align", place.align);
        archive.SerializeInt16(u"Offset X", place.offset_x);
        archive.SerializeInt16(u"Offset Y", place.offset_y);
    }
    section.Close();
}

void ClickDwarf::Reset() {
    type_ = 1;
    timeout_ = -1;
    voice_timeout_ = 0;
    after_ = 0;
    icon_ = 0;
    passes_ = 0;
    start_time_ = 0;
    voice_end_ = 0;
    voice_ended_ = false;
    auto_wait_ = 0;
    own_wait_ = 0;
    for (IconPlace& place : places_)
        place = IconPlace{};
    HideIcon();
    thread_ = nullptr;
    SetEnded(false);
    SetFirstRun(true);
    SetAutoDelete(false);
}

void ClickDwarf::SetParams(int32_t type, int32_t timeout, int32_t voiceTimeout) {
    type_ = type;
    timeout_ = timeout;
    voice_timeout_ = voiceTimeout;
}

void ClickDwarf::SetIconAlign(int32_t icon, int32_t align, int32_t offsetX, int32_t offsetY) {
    if (icon != 0 && icon != 1)
        return;
    gDoc* doc = DocumentOf(core_);
    const int32_t frame = doc ? doc->FrameNo() : 0;
    // Icon 0 and 1 here are the line and page icons, 1 and 2 at start.
    IconPlace& place = places_[size_t(icon + 2 * frame)];
    // Takes effect when PlaceIcon next runs; an icon already on screen does not move.
    place.align = align;
    // Cut to 16 bits, the width in which Serialize stores the offsets.
    place.offset_x = static_cast<int16_t>(offsetX);
    place.offset_y = static_cast<int16_t>(offsetY);
}

void ClickDwarf::Start(Thread* thread, int32_t afterAction, int32_t icon) {
    thread_ = thread;
    after_ = afterAction;
    // Larger numbers count as the page icon; zero or less shows none.
    icon_ = std::min(icon, 2);
    SetBlocking(true);
    SetFirstRun(true);
    SetEnded(false);
    start_time_ = core_.GetGameTime();
    const gDocFrame* frame = CurrentDocFrame(core_);
    const uint32_t characters = frame ? frame->DocNum : 0;
    // Both waits are fixed here from the character count of the current frame, so later changes to
    // the timeout setting do not alter a wait in progress. The auto mode switch, in contrast, is
    // read in each pass.
    auto_wait_ = WaitFor(SettingsOf(core_).auto_text_timeout, characters);
    own_wait_ = WaitFor(timeout_, characters);
    passes_ = 0;
    voice_end_ = 0;
    voice_ended_ = false;
}

void ClickDwarf::OnStart() {
    PlaceIcon();
    core_.SetDrawSuppress(false);
}

bool ClickDwarf::Process() {
    if (core_.AnyPaused())
        return true;
    const uint32_t now = core_.GetGameTime();
    // A flag of its own: a voice may end at game time 0.
    if (!voice_ended_ && !VoicePlaying(core_)) {
        // Once set, this stays set until the next Start or Reset, so a voice that begins later
        // does not prolong the wait.
        voice_ended_ = true;
        voice_end_ = now;
    }
    ++passes_;
    // The first pass cannot end the wait, so the icon is drawn at least once unless the task is
    // finished from elsewhere.
    if (passes_ > 1) {
        const TSettings& settings = SettingsOf(core_);
        const bool voiceDone = voice_ended_;
        bool end = false;
        // Text wait and voice wait must both be over. With a text wait of 1900 ms, a voice ending
        // 2500 ms after the start and a voice timeout of 500, the end comes at 3000 ms. Type 0 is
        // left out and waits for a press or skipping.
        if (type_ != 0 && settings.auto_mode && now - start_time_ >= auto_wait_ && voiceDone &&
            int64_t(now - voice_end_) >= int64_t(settings.auto_text_timeout_voice))
            end = true;
        // Type 2 also ends by the script's own timeouts, whether or not auto mode is on.
        if (type_ == 2 && now - start_time_ >= own_wait_ && voiceDone &&
            int64_t(now - voice_end_) >= int64_t(voice_timeout_))
            end = true;
        if (AdvancePressed(core_) || core_.CheckSkipState())
            end = true;
        if (end) {
            Finish();
            return false;
        }
    }
    if (AnisObjEx* icon = IconObject(shown_icon_))
        pictures_->Draw(icon);
    core_.RequestLeave();
    return true;
}

void ClickDwarf::Finish() {
    SetEnded(true);
    thread_ = nullptr;
    if (gDocFrame* frame = CurrentDocFrame(core_)) {
        // The action applies to the frame that is current now, which need not be the one current
        // at the start.
        if (after_ == 1)
            frame->NewLine();
        else if (after_ == 2)
            frame->ClearText();
    }
    HideIcon();
    // While skipping, drawing is suppressed and the press is left alone; otherwise the press is
    // used up here.
    if (core_.CheckSkipState()) {
        core_.SetDrawSuppress(true);
    } else {
        ConsumePress(core_);
    }
    core_.RequestLeave();
}

// ---- ClickGotoDwarf ----

ClickGotoDwarf::ClickGotoDwarf(gCore& core) : core_(core) { SetAutoDelete(false); }

void ClickGotoDwarf::Serialize(TSerializer& archive) {
    TSerialSection section(archive, u"ClickGotoDwarf");
    Dwarf::Serialize(archive);
    archive.SerializeCompactInt(u"Pos", pos_);
    archive.SerializeFlags8(u"Complete", &complete_);
    section.Close();
}

void ClickGotoDwarf::Reset() {
    pos_ = -1;
    complete_ = 0;
    thread_ = nullptr;
    SetEnded(false);
    SetFirstRun(true);
    SetAutoDelete(false);
}

void ClickGotoDwarf::Start(Thread* thread, int32_t pos) {
    pos_ = pos;
    // The position is stored even when it is negative, but nothing is armed.
    if (pos < 0)
        return;
    thread_ = thread;
    complete_ = 0;
    // It waits beside the thread; the thread goes on running meanwhile.
    SetBlocking(false);
    SetFirstRun(true);
    SetEnded(false);
}

bool ClickGotoDwarf::Process() {
    if (core_.AnyPaused() || !AdvancePressed(core_))
        return true;
    // The other tasks are finished before the seek, so that what they still do happens ahead of
    // the jump. The press was tested earlier because finishing a click wait may clear it.
    core_.FinishOtherTasks(this);
    complete_ = 1;
    ConsumePress(core_);
    if (thread_)
        thread_->SeekLabel(pos_);
    SetEnded(true);
    thread_ = nullptr;
    return false;
}

// Ends without seeking, so the thread keeps its place; complete_ is set just as after a click.
void ClickGotoDwarf::Finish() {
    complete_ = 1;
    SetEnded(true);
    thread_ = nullptr;
}

// ---- registration ----

void RegisterTextTasks(TJobRegistry& registry) {
    // The makers ignore their second argument. Each task keeps a reference to the core, which
    // therefore has to outlive it.
    registry.SetStandingMaker(kJobTextOut, [](gCore& core, int32_t) -> std::unique_ptr<StandingDwarf> {
        return std::make_unique<TextOutDwarf>(core);
    });
    registry.SetStandingMaker(kJobClick, [](gCore& core, int32_t) -> std::unique_ptr<StandingDwarf> {
        return std::make_unique<ClickDwarf>(core);
    });
    registry.SetStandingMaker(kJobClickGoto, [](gCore& core, int32_t) -> std::unique_ptr<StandingDwarf> {
        return std::make_unique<ClickGotoDwarf>(core);
    });
}
