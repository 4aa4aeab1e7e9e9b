// The two tasks that hold a script thread until something has happened: a time span or the
// end of a sound (cut short by a click or skipping), and the game clock reaching a time.
#pragma once
#include <cstdint>

#include "engine/dwarf.h"

// Job 4.
class Code4Dwarf : public StandingDwarf {
public:
    static constexpr int32_t kTime = 0;
    static constexpr int32_t kSeChannel = 1;
    static constexpr int32_t kVoice = 2;
    static constexpr int32_t kMusic = 3;

    explicit Code4Dwarf(gCore& core);
    int32_t JobCode() const override { return kJobCode4; }
    bool IsResident() const override { return false; }
    bool HasNoData() const override { return false; }
    void OnStart() override;
    bool Process() override;
    // Stops the waited sound and consumes the press.
    void Finish() override;
    void Reset() override;
    // Kind 0 waits value ms, kind 1 for sound-effect channel value (255 the voice), 2 the
    // voice, 3 the music; any other kind until a click.
    void Start(Thread* thread, int32_t kind, int32_t value);

    int32_t Kind() const { return kind_; }
    int32_t Value() const { return value_; }

private:
    bool Done();

    gCore& core_;
    int32_t kind_ = 0;
    int32_t value_ = 0;
    uint32_t start_time_ = 0;
};

// Job 5: waits in game time, so paused time does not count.
class Code5Dwarf : public StandingDwarf {
public:
    explicit Code5Dwarf(gCore& core);
    int32_t JobCode() const override { return kJobCode5; }
    bool IsResident() const override { return false; }
    bool HasNoData() const override { return false; }
    void OnStart() override {}
    bool Process() override;
    void Finish() override;
    void Reset() override;
    void Start(Thread* thread, uint32_t target);

    uint32_t Target() const { return target_; }

private:
    gCore& core_;
    uint32_t target_ = 0;
};

// Puts the makers of jobs 4 and 5 into the registry.
void RegisterWaitTasks(TJobRegistry& registry);
