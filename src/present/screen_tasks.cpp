/*
 * Runs three waiting jobs on the screen: a shake that displaces the stage, a wait for a movie and
 * a wait for a fade. Each Start attaches the thread through Begin; Process then either returns
 * true to go on waiting or calls Finish and returns false. Each Finish marks the task with End
 * before it undoes or stops what was running. Clock, input and stage are reached only through the
 * environment, whose core-backed form stands near the end with the makers given to the job
 * registry.
 */
#include "present/screen_tasks.h"

#include <algorithm>

#include "core/serializer.h"
#include "engine/core.h"
#include "engine/system.h"
#include "graphics/screen_fader.h"
#include "media/input_manager.h"
#include "media/movie.h"
#include "present/graphic_manager.h"
#include "present/screen_effect.h"

TScreenTask::TScreenTask(std::unique_ptr<TScreenTaskEnv> env) : env_(std::move(env)) {
    // Made once by the core and kept for its lifetime: the list must never delete it.
    SetAutoDelete(false);
}

void TScreenTask::Reset() {
    thread_ = nullptr;
    SetBlocking(true);
    SetPaused(false);
    SetEnded(false);
    SetFirstRun(true);
    // Repeated from the constructor, so that a reset cannot leave the task open to deletion by the
    // list.
    SetAutoDelete(false);
}

// Blocking is switched on here, so a start that wants it off must change it after this call, as
// MediaDwarf::Start does. The pause state is left as it was.
void TScreenTask::Begin(Thread* thread) {
    SetThread(thread);
    SetEnded(false);
    SetFirstRun(true);
    SetBlocking(true);
}

// Only sets marks: the thread stays attached, and putting the screen back is up to each Finish.
void TScreenTask::End() {
    SetBlocking(false);
    SetEnded(true);
}

// ---- ShakeDwarf ----

void ShakeDwarf::Reset() {
    TScreenTask::Reset();
    StartTime = 0;
    AmplitudeX = AmplitudeY = 0;
    Period = Count = 0;
    Steady = 0;
}

void ShakeDwarf::Start(Thread* thread, int32_t count, int32_t period, int32_t amplitude, int32_t angle,
                       bool steady) {
    Begin(thread);
    StartTime = Env().Now();
    Count = std::max(count, 1);
    Period = std::max(period, 1);
    // Masked as the phase is: any angle stays inside the table.
    const int32_t a = static_cast<int32_t>(int64_t(angle) * 256 / 360) & 255;
    // With 256 steps to the circle, 90 degrees becomes 90 * 256 / 360 = 64, and -90 becomes -64,
    // masked to 192. X reads 64 steps ahead, a quarter turn, which makes it the cosine; its index
    // can thus reach 319.
    AmplitudeX = static_cast<int32_t>((int64_t(SineEntry(a + 64)) * amplitude) >> 8);
    AmplitudeY = static_cast<int32_t>((int64_t(SineEntry(a)) * amplitude) >> 8);
    Steady = steady ? 1 : 0;
}

void ShakeDwarf::OffsetAt(uint32_t elapsed, int32_t& x, int32_t& y) const {
    // In 64 bits: count x period and the products overflow 32 bits for large script values.
    const int64_t e = elapsed;
    const int64_t period = std::max(Period, 1), length = int64_t(std::max(Count, 1)) * period;
    // One period is one full swing: with a period of 200, an elapsed 250 gives 250 * 256 / 200 =
    // 320, masked to 64, a quarter into the second swing.
    const int64_t s = SineEntry(static_cast<int32_t>((uint64_t(e) * 256 / uint64_t(period)) & 255));
    int64_t ox = int64_t(AmplitudeX) * s, oy = int64_t(AmplitudeY) * s;
    if (!Steady) {
        // k climbs from 0 towards 120 over the whole length. For count 4 and period 250 the length
        // is 1000, so at 500 k is 60 and the swing is down to 60/100. Process ends the shake at
        // the length, before the factor could turn negative.
        const int64_t k = e * 120 / length;
        ox = ox * (120 - k) / 100;
        oy = oy * (120 - k) / 100;
    }
    // Arithmetic shifts, as the stage offset takes them.
    x = static_cast<int32_t>(std::clamp<int64_t>(ox >> 8, INT32_MIN, INT32_MAX));
    y = static_cast<int32_t>(std::clamp<int64_t>(oy >> 8, INT32_MIN, INT32_MAX));
}

bool ShakeDwarf::Process() {
    // While paused, the last offset stays on the stage and no yield is requested.
    if (Env().AnyPaused())
        return true;
    const uint32_t now = Env().Now();
    // A start above the clock only comes from a damaged save; taken as the text has it.
    const uint32_t e = StartTime > now ? now - StartTime - 1 : now - StartTime;
    const int64_t length = int64_t(std::max(Count, 1)) * std::max(Period, 1);
    // A start 10 above the clock makes e 2^32 - 11, which ends the shake on this call unless its
    // length is larger still.
    if (int64_t(e) >= length) {
        Finish();
        return false;
    }
    int32_t x = 0, y = 0;
    OffsetAt(e, x, y);
    Env().SetOffset(x, y);
    Env().Leave();
    return true;
}

void ShakeDwarf::Finish() {
    End();
    // The offset goes to zero, not to what it was before the start: a running shake has the stage
    // offset to itself.
    Env().SetOffset(0, 0);
}

// ---- MediaDwarf ----

void MediaDwarf::Reset() {
    TScreenTask::Reset();
    Flag = 0;
}

void MediaDwarf::Start(Thread* thread, int32_t flags) {
    Begin(thread);
    Flag = flags;
    // Must follow Begin, which has just switched blocking on.
    SetBlocking((flags & kFlagNoBlock) == 0);
}

bool MediaDwarf::Process() {
    if (Env().AnyPaused())
        return true;
    if (Env().MoviePlaying()) {
        // Held buttons count, not fresh presses, so a button already down when the wait starts
        // ends it on the first unpaused pass. The skip state is not consulted here, unlike in
        // Code14Dwarf.
        const bool skipped = (Flag & kFlagSkippable) && (Env().HeldButtons() & kButtonOk) != 0;
        if (!skipped) {
            Env().Leave();
            return true;
        }
    }
    Finish();
    return false;
}

void MediaDwarf::Finish() {
    End();
    Env().StopMovie();
    // Clearing the edges keeps the press that ended the wait from counting again as a new one.
    Env().ClearInput();
    Env().Leave();
}

void MediaDwarf::Serialize(TSerializer& archive) {
    TSerialSection section(archive, u"MediaDwarf");
    Dwarf::Serialize(archive);
    archive.SerializeInt32(u"Flag", Flag);
    section.Close();
}

// ---- Code14Dwarf ----

void Code14Dwarf::Start(Thread* thread, int32_t mode, int32_t time, uint32_t colour) {
    Begin(thread);
    // A negative time is raised to 0 before the cast, which would turn -1 into 4294967295.
    if (TScreenFader* fader = Env().Fader())
        fader->Begin(mode, static_cast<uint32_t>(std::max(time, 0)), colour, TScreenFader::kLastLayer);
}

bool Code14Dwarf::Process() {
    if (Env().AnyPaused())
        return true;
    TScreenFader* fader = Env().Fader();
    // Without a stage there is no fader; that counts as idle, so the wait ends instead of hanging.
    const bool idle = !fader || fader->GetState() == TScreenFader::kIdle;
    if (!Env().Skipping() && (Env().HeldButtons() & kButtonOk) == 0 && !idle) {
        Env().Leave();
        return true;
    }
    Finish();
    return false;
}

// Also reached when a button or skipping cuts the wait short, so the fader may still be running
// when told to finish.
void Code14Dwarf::Finish() {
    End();
    if (TScreenFader* fader = Env().Fader())
        fader->Finish();
    Env().ClearInput();
    Env().Leave();
}

// ---- making ----

namespace {

// Looks up the stage and the input record at each call instead of keeping pointers. When one is
// absent, questions answer 0, false or null and commands do nothing, so the tasks need no checks
// except for a null fader.
class TCoreScreenEnv : public TScreenTaskEnv {
public:
    explicit TCoreScreenEnv(gCore& core) : core_(core) {}
    uint32_t Now() override { return core_.GetGameTime(); }
    bool AnyPaused() override { return core_.AnyPaused(); }
    bool Skipping() override { return core_.CheckSkipState(); }
    uint32_t HeldButtons() override {
        TInputRecord* record = Record();
        return record ? record->state.buttons : 0;
    }
    void ClearInput() override {
        if (TInputRecord* record = Record())
            record->ClearEdges();
    }
    void Leave() override { core_.RequestLeave(); }
    void SetOffset(int32_t x, int32_t y) override {
        if (gGraphic* stage = Stage()) {
            stage->OffsetX = x;
            stage->OffsetY = y;
        }
    }
    bool MoviePlaying() override {
        gGraphic* stage = Stage();
        return stage && stage->Movie().IsRunning();
    }
    void StopMovie() override {
        if (gGraphic* stage = Stage())
            stage->Movie().Stop();
    }
    TScreenFader* Fader() override {
        gGraphic* stage = Stage();
        return stage ? &stage->Fader() : nullptr;
    }

private:
    gGraphic* Stage() const { return core_.System().Stage(); }
    TInputRecord* Record() const {
        TMouseInput* input = core_.System().Input();
        return input && !input->records.empty() ? &input->records[0] : nullptr;
    }
    gCore& core_;
};

template <class Task>
StandingMaker MakerOf() {
    // The environment keeps a reference to the core, so the core must outlive the task. The code
    // argument is unused because each task type serves a single job.
    return [](gCore& core, int32_t) -> std::unique_ptr<StandingDwarf> {
        auto task = std::make_unique<Task>(std::make_unique<TCoreScreenEnv>(core));
        task->SetCore(&core);
        return task;
    };
}

}  // namespace

void RegisterScreenTasks(TJobRegistry& registry) {
    registry.SetStandingMaker(kJobShake, MakerOf<ShakeDwarf>());
    registry.SetStandingMaker(kJobMedia, MakerOf<MediaDwarf>());
    registry.SetStandingMaker(kJobCode14, MakerOf<Code14Dwarf>());
}
