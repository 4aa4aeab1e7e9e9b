// The sound fades: standing tasks that move a sound-effect channel (0x101 + channel) or the
// music channel (0x100) to a volume over a time, starting playback for a fade-in and stopping
// the channel after a fade-out.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/dwarf.h"
#include "script/script_errors.h"

class TJobRegistry;
class gMusic;

// The channel a fade drives.
class TFadeChannel {
public:
    virtual ~TFadeChannel() = default;
    // The channel's own volume, not the effective one.
    virtual int32_t Volume() = 0;
    virtual void SetVolume(int32_t level) = 0;
    virtual bool Play(const std::u16string& name, int32_t options) = 0;
    virtual void Stop() = 0;
    virtual bool IsPlaying() = 0;
    // The wait between polls of a stopping channel.
    virtual uint32_t PollMs() const = 0;
};

// What a fade needs of the core.
class TFadeEnv {
public:
    virtual ~TFadeEnv() = default;
    virtual uint32_t Now() = 0;
    virtual bool AnyPaused() = 0;
    virtual bool Skipping() = 0;
    // The frame loop yields after this frame.
    virtual void Leave() = 0;
    virtual void Sleep(uint32_t ms) = 0;
    virtual void ShowError(ErrorBoxCode code, const std::u16string& text) = 0;
};

class TSoundFade : public StandingDwarf {
public:
    static constexpr int32_t kTypeIn = 0, kTypeOut = 1, kTypeTo = 2;
    static constexpr int32_t kMinTime = 100;
    static constexpr int32_t kMaxVolume = 127;
    // How long a fade-out's end waits for its channel to stop.
    static constexpr uint32_t kStopWaitMs = 500;

    TSoundFade(int32_t code, std::unique_ptr<TFadeEnv> env, std::unique_ptr<TFadeChannel> channel);

    int32_t JobCode() const override { return code_; }
    bool IsResident() const override { return false; }
    bool HasNoData() const override { return false; }
    bool IsActive() const override { return !IsEnded(); }
    void Reset() override;
    void OnStart() override {}
    bool Process() override;
    void Finish() override;
    // Record "SeFadeDwarf" or "BgmFadeDwarf"; the fade's state only while it runs.
    void Serialize(TSerializer& archive) override;

    // A fade-in whose sound does not play shows 0x1007 (0x1009 for music) and ends at once.
    void StartIn(Thread* thread, const std::u16string& name, int32_t flags, int32_t time);
    void StartOut(Thread* thread, int32_t flags, int32_t time);
    // The target is kept to the channel's range.
    void StartTo(Thread* thread, int32_t volume, int32_t flags, int32_t time);

    bool IsMusic() const { return code_ == kJobBgmFade; }

    int32_t DefTime = 1000;
    int32_t Type = kTypeIn;
    int32_t Vol = 255;
    int32_t VolStart = 255;
    int32_t VolTarget = 255;
    uint32_t NowTime = 0;
    int32_t Time = 1;

private:
    void Begin(Thread* thread, int32_t type, int32_t flags, int32_t time);

    int32_t code_;
    std::unique_ptr<TFadeEnv> env_;
    std::unique_ptr<TFadeChannel> channel_;
};

// The channel of the sound manager: the music for -1, else the sound-effect entry (255 the
// voice), looked up at each use.
std::unique_ptr<TFadeChannel> MakeMusicFadeChannel(std::function<gMusic*()> music, int32_t channel);

// The fade makers: the music's under 0x100, the channels' under 0x101.
void RegisterSoundFades(TJobRegistry& registry);
