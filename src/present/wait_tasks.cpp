/*
 * Polls for the end of a script thread's wait. Start stores the thread and the condition and
 * raises the blocking flag; Process then tests the condition on each call, returning true to go on
 * waiting, or calls Finish and returns false. While the game is paused both tasks return early and
 * test nothing. The task objects are reused, so Start sets up a wait afresh.
 */
#include "present/wait_tasks.h"

#include "engine/core.h"
#include "engine/system.h"
#include "media/input_manager.h"
#include "media/music.h"
#include "present/text_tasks.h"

namespace {

// Null without an input object or with an empty record list, so callers test it before use.
TInputRecord* FirstRecord(gCore& core) {
    TMouseInput* input = core.System().Input();
    return input && !input->records.empty() ? &input->records[0] : nullptr;
}

// A channel without an entry counts as silent.
TSoundObject* SeEntry(gCore& core, int32_t channel) {
    gMusic* music = core.System().Music();
    return music ? music->FindSeEntry(channel) : nullptr;
}

bool SePlaying(gCore& core, int32_t channel) {
    TSoundObject* entry = SeEntry(core, channel);
    return entry && entry->IsPlaying();
}

}  // namespace

// ---- Code4Dwarf ----

Code4Dwarf::Code4Dwarf(gCore& core) : core_(core) {
    // Made once by the core and kept for its lifetime: the list must never delete it.
    SetAutoDelete(false);
}

void Code4Dwarf::Reset() {
    kind_ = 0;
    value_ = 0;
    start_time_ = 0;
    thread_ = nullptr;
    SetEnded(false);
    SetFirstRun(true);
    SetAutoDelete(false);
}

void Code4Dwarf::Start(Thread* thread, int32_t kind, int32_t value) {
    thread_ = thread;
    kind_ = kind;
    value_ = value;
    SetBlocking(true);
    SetFirstRun(true);
    SetEnded(false);
}

// A timed wait is measured from here, not from Start, which leaves start_time_ alone.
void Code4Dwarf::OnStart() { start_time_ = core_.GetGameTime(); }

// The unsigned difference stays right when the clock wraps: start 0xFFFFFFF0 and now 0x10 give 32.
// A value of zero or less is over at once. A missing sound entry or music object counts as
// finished, so such a wait cannot hang.
bool Code4Dwarf::Done() {
    switch (kind_) {
        case kTime: return int64_t(core_.GetGameTime() - start_time_) >= int64_t(value_);
        case kSeChannel: return !SePlaying(core_, value_);
        case kVoice: return !SePlaying(core_, kVoiceSeId);
        case kMusic: {
            gMusic* music = core_.System().Music();
            return !music || !music->Bgm().IsPlaying();
        }
        default: return false;
    }
}

bool Code4Dwarf::Process() {
    if (core_.AnyPaused())
        return true;
    const TInputRecord* record = FirstRecord(core_);
    const bool pressed = record && (record->pressed.buttons & kButtonOk) != 0;
    if (core_.CheckSkipState() || pressed || Done()) {
        Finish();
        return false;
    }
    core_.RequestLeave();
    return true;
}

void Code4Dwarf::Finish() {
    SetEnded(true);
    SetBlocking(false);
    thread_ = nullptr;
    // A wait cut short still has its sound running, so it is stopped here; a timed wait touches no
    // sound.
    TSoundObject* entry = nullptr;
    if (kind_ == kSeChannel)
        entry = SeEntry(core_, value_);
    else if (kind_ == kVoice)
        entry = SeEntry(core_, kVoiceSeId);
    if (entry)
        entry->Stop();
    if (kind_ == kMusic) {
        if (gMusic* music = core_.System().Music())
            music->Bgm().Stop();
    }
    // Keeps the press that ended this wait from being taken again by the next reader of the
    // record.
    if (TInputRecord* record = FirstRecord(core_))
        record->ClearEdges();
    core_.RequestLeave();
}

// ---- Code5Dwarf ----

Code5Dwarf::Code5Dwarf(gCore& core) : core_(core) { SetAutoDelete(false); }

void Code5Dwarf::Reset() {
    target_ = 0;
    thread_ = nullptr;
    SetEnded(false);
    SetFirstRun(true);
    SetAutoDelete(false);
}

void Code5Dwarf::Start(Thread* thread, uint32_t target) {
    thread_ = thread;
    target_ = target;
    SetBlocking(true);
    SetFirstRun(true);
    SetEnded(false);
}

// Neither a press nor skipping ends this wait. Target 5 with the clock at 0xFFFFFFFE gives -7 and
// goes on waiting; a target more than 2^31 ahead would read as already passed.
bool Code5Dwarf::Process() {
    if (core_.AnyPaused())
        return true;
    // Signed, so a target just past the clock's wrap is still ahead.
    if (static_cast<int32_t>(core_.GetGameTime() - target_) < 0) {
        core_.RequestLeave();
        return true;
    }
    Finish();
    return false;
}

void Code5Dwarf::Finish() {
    SetEnded(true);
    thread_ = nullptr;
}

// ---- registration ----

void RegisterWaitTasks(TJobRegistry& registry) {
    registry.SetStandingMaker(kJobCode4, [](gCore& core, int32_t) -> std::unique_ptr<StandingDwarf> {
        return std::make_unique<Code4Dwarf>(core);
    });
    registry.SetStandingMaker(kJobCode5, [](gCore& core, int32_t) -> std::unique_ptr<StandingDwarf> {
        return std::make_unique<Code5Dwarf>(core);
    });
}
