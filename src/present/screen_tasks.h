// Standing tasks of the screen: the shake (8), which moves the stage's offset along an angle,
// steady or dying away; the wait for the playing movie (9); and the wait for the screen fade
// (14), which it starts.
#pragma once
#include <cstdint>
#include <memory>

#include "engine/dwarf.h"

class TJobRegistry;
class TScreenFader;

// What the three need of the core and the stage.
class TScreenTaskEnv {
public:
    virtual ~TScreenTaskEnv() = default;
    virtual uint32_t Now() = 0;
    virtual bool AnyPaused() = 0;
    virtual bool Skipping() = 0;
    // The input state's held-button word.
    virtual uint32_t HeldButtons() = 0;
    virtual void ClearInput() = 0;
    // The frame loop yields after this frame.
    virtual void Leave() = 0;
    // The stage's offset, and the whole screen redrawn.
    virtual void SetOffset(int32_t x, int32_t y) = 0;
    virtual bool MoviePlaying() = 0;
    virtual void StopMovie() = 0;
    // The stage's screen fade; null without a stage.
    virtual TScreenFader* Fader() = 0;
};

// The base of the three: the environment, and the Finish steps they share.
class TScreenTask : public StandingDwarf {
public:
    explicit TScreenTask(std::unique_ptr<TScreenTaskEnv> env);
    bool IsResident() const override { return false; }
    bool HasNoData() const override { return false; }
    void OnStart() override {}
    void Reset() override;

protected:
    void Begin(Thread* thread);
    void End();
    TScreenTaskEnv& Env() { return *env_; }

private:
    std::unique_ptr<TScreenTaskEnv> env_;
};

// Job 8.
class ShakeDwarf : public TScreenTask {
public:
    using TScreenTask::TScreenTask;
    int32_t JobCode() const override { return kJobShake; }
    // The angle in degrees picks the direction through the sine table (any angle, taken modulo
    // 256 steps); count and period are at least 1. Steady keeps the amplitude; otherwise it
    // starts at 1.2 times and dies away to nothing at count x period.
    void Start(Thread* thread, int32_t count, int32_t period, int32_t amplitude, int32_t angle, bool steady);
    bool Process() override;
    // The offset back to (0, 0).
    void Finish() override;
    void Reset() override;

    // The offset for an elapsed time, in pixels.
    void OffsetAt(uint32_t elapsed, int32_t& x, int32_t& y) const;

    uint32_t StartTime = 0;
    int32_t AmplitudeX = 0, AmplitudeY = 0;  // x 256
    int32_t Period = 0, Count = 0;
    uint8_t Steady = 0;
};

// Job 9.
class MediaDwarf : public TScreenTask {
public:
    static constexpr int32_t kFlagNoBlock = 1, kFlagSkippable = 2;
    using TScreenTask::TScreenTask;
    int32_t JobCode() const override { return kJobMedia; }
    void Start(Thread* thread, int32_t flags);
    // While the movie plays; with Flag 2 a held click or skip button ends the wait.
    bool Process() override;
    // The movie stops and the input is cleared.
    void Finish() override;
    void Reset() override;
    // Record "MediaDwarf": the "Dwarf" record, "Flag".
    void Serialize(TSerializer& archive) override;

    int32_t Flag = 0;
};

// Job 14.
class Code14Dwarf : public TScreenTask {
public:
    using TScreenTask::TScreenTask;
    int32_t JobCode() const override { return kJobCode14; }
    // Starts the stage's fade (mode 0 in from the colour, 1 out to it) on the topmost layer.
    void Start(Thread* thread, int32_t mode, int32_t time, uint32_t colour);
    // Until the fade is idle (state 3), a held click or skip button, or skipping.
    bool Process() override;
    // The fade ends and the input is cleared.
    void Finish() override;
};

// The makers of jobs 8, 9 and 14.
void RegisterScreenTasks(TJobRegistry& registry);
