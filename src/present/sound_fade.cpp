/*
 * Moves one channel's volume in a straight line from a start level to a target over a set time. A
 * start call records both ends through Begin, Process sets the level for the time gone by, and
 * Finish sets the target, stopping the channel first after a fade-out. One class serves music and
 * sound effects: the job code tells them apart, and a channel object hides which player is driven.
 * Saves hold the elapsed time, not the clock reading, so a fade resumes where it was.
 */
#include "present/sound_fade.h"

#include <algorithm>

#include "core/serializer.h"
#include "engine/core.h"
#include "engine/system.h"
#include "media/music.h"
#include "platform/clock.h"

TSoundFade::TSoundFade(int32_t code, std::unique_ptr<TFadeEnv> env, std::unique_ptr<TFadeChannel> channel)
    : code_(code), env_(std::move(env)), channel_(std::move(channel)) {
    Reset();
}

void TSoundFade::Reset() {
    // Idle until a start: nothing to step.
    blocking_ = 0;
    first_run_ = 1;
    paused_ = 0;
    // Marked ended, so IsActive is false until a start call.
    ended_ = 1;
    DefTime = 1000;
    Type = kTypeIn;
    Vol = VolStart = VolTarget = 255;
    NowTime = 0;
    Time = 1;
}

void TSoundFade::Begin(Thread* thread, int32_t type, int32_t flags, int32_t time) {
    SetThread(thread);
    ended_ = 0;
    first_run_ = 1;
    Type = type;
    // Both bits are needed: flags 6 or 7 block, while 2 or 4 alone do not.
    blocking_ = (flags & 6) == 6;
    NowTime = env_->Now();
    // Anything up to 100 becomes 100, so a started fade has no zero or negative time to divide by.
    Time = time < kMinTime + 1 ? kMinTime : time;
}

void TSoundFade::StartIn(Thread* thread, const std::u16string& name, int32_t flags, int32_t time) {
    Begin(thread, kTypeIn, flags, time);
    // Read before the channel is muted below; the other way round the fade would aim at 0.
    Vol = VolTarget = channel_->Volume();
    VolStart = 0;
    // Muted before playback starts, so the opening is not heard at full level.
    channel_->SetVolume(0);
    // The mask drops bits 1 to 7, which include the blocking bits, and keeps bit 0, which the
    // channel reads as loop: flags 7 pass as 1. If playback fails, Finish puts back the volume
    // read above, so the channel is not left mute.
    if (!channel_->Play(name, flags & ~0xFE)) {
        env_->ShowError(IsMusic() ? ErrorBoxCode::kMusic : ErrorBoxCode::kSoundEffect, name);
        Finish();
    }
}

void TSoundFade::StartOut(Thread* thread, int32_t flags, int32_t time) {
    Begin(thread, kTypeOut, flags, time);
    Vol = VolStart = channel_->Volume();
    VolTarget = 0;
}

void TSoundFade::StartTo(Thread* thread, int32_t volume, int32_t flags, int32_t time) {
    Begin(thread, kTypeTo, flags, time);
    VolStart = channel_->Volume();
    VolTarget = std::clamp(volume, 0, kMaxVolume);
    // Vol is a record only: Process and Finish work from VolStart and VolTarget.
    Vol = IsMusic() ? VolTarget : VolStart;
}

// Returns true on every path, even after Finish; the end of a fade shows in the ended mark, not in
// the result.
bool TSoundFade::Process() {
    if (env_->AnyPaused())
        return true;
    uint32_t since = env_->Now() - NowTime;
    // A start above the clock only comes from a damaged save: the wrap taken as it stands.
    if (env_->Now() < NowTime)
        since -= 1;
    // Capped at Time, so a late frame lands exactly on the target. A start above the clock wraps
    // to a huge value and ends the fade at once.
    const int64_t e = std::min<int64_t>(since, Time);
    const int64_t time = std::max(Time, 1);
    // From 100 to 20 over 1000, at 250: 100 + (-80 * 250 / 1000) = 80. The difference is signed,
    // so the same line serves rising and falling fades.
    channel_->SetVolume(static_cast<int32_t>(VolStart + (int64_t(VolTarget) - VolStart) * e / time));
    // Skipping ends the fade early; Finish then jumps to the target.
    if (e < Time && !env_->Skipping()) {
        env_->Leave();
        return true;
    }
    Finish();
    env_->Leave();
    return true;
}

void TSoundFade::Finish() {
    blocking_ = 0;
    ended_ = 1;
    if (Type == kTypeOut) {
        // The wait below adds up nominal sleeps, not clock time: at most 50 of 10 ms for music or
        // 500 of 1 ms for an effect. The caller is held up meanwhile.
        channel_->Stop();
        // Our stop is at once, but a channel that keeps playing must not hold the game.
        for (uint32_t waited = 0; channel_->IsPlaying() && waited < kStopWaitMs; waited += channel_->PollMs())
            env_->Sleep(channel_->PollMs());
    }
    // Needed for every type: a skipped fade or a failed fade-in has not reached its target yet.
    channel_->SetVolume(VolTarget);
}

void TSoundFade::Serialize(TSerializer& archive) {
    TSerialSection section(archive, IsMusic() ? u"BgmFadeDwarf" : u"SeFadeDwarf");
    Dwarf::Serialize(archive);
    archive.SerializeInt32(u"DefTime", DefTime);
    // Saving and loading must take the same branch, so on loading the ended mark has to be the
    // saved one by this point.
    if (!IsEnded()) {
        archive.SerializeInt32(u"Type", Type);
        archive.SerializeInt32(u"Vol", Vol);
        archive.SerializeInt32(u"VolStart", VolStart);
        archive.SerializeInt32(u"VolTarget", VolTarget);
        archive.SerializeInt32(u"Time", Time);
        // Started at 4400 and saved at 5000, the record holds 600; loaded when the clock reads
        // 90000, the start becomes 89400. On loading, the value computed here is merely
        // overwritten.
        int32_t elapsed = static_cast<int32_t>(env_->Now() - NowTime);
        archive.SerializeInt32(u"NowTime", elapsed);
        if (archive.IsLoading()) {
            NowTime = env_->Now() - static_cast<uint32_t>(elapsed);
            // Volumes come from the file: keep them to the channel's range.
            VolStart = std::clamp(VolStart, 0, kMaxVolume);
            VolTarget = std::clamp(VolTarget, 0, kMaxVolume);
            if (Time < 1)
                Time = kMinTime;
        }
    }
    section.Close();
}

// ---- the engine's side ----

namespace {

class TCoreFadeEnv : public TFadeEnv {
public:
    explicit TCoreFadeEnv(gCore& core) : core_(core) {}
    uint32_t Now() override { return core_.GetGameTime(); }
    bool AnyPaused() override { return core_.AnyPaused(); }
    bool Skipping() override { return core_.CheckSkipState(); }
    void Leave() override { core_.RequestLeave(); }
    void Sleep(uint32_t ms) override { plat::Sleep(ms); }
    void ShowError(ErrorBoxCode code, const std::u16string& text) override { core_.ShowError(code, text); }

private:
    gCore& core_;
};

// The music channel, or a sound-effect entry (255 the voice) looked up at each use.
class TMusicFadeChannel : public TFadeChannel {
public:
    TMusicFadeChannel(std::function<gMusic*()> music, int32_t channel)
        : music_(std::move(music)), channel_(channel) {}
    int32_t Volume() override {
        auto* c = Client();
        return c ? c->GetVolume(false) : 0;
    }
    void SetVolume(int32_t level) override {
        if (auto* c = Client())
            c->SetVolume(level);
    }
    bool Play(const std::u16string& name, int32_t options) override {
        gMusic* music = music_();
        if (!music)
            return false;
        const bool loop = (options & 1) != 0;
        if (channel_ < 0) {
            // Each step runs only if the one before succeeded, so false covers a failed load as
            // well as a failed play.
            TBgmChannel& bgm = music->Bgm();
            return bgm.CreateStream(name) && bgm.Play(loop);
        }
        TSoundObject* entry = music->FindSeEntry(channel_);
        return entry && entry->Load(name, true) && entry->Play(loop);
    }
    void Stop() override {
        if (auto* c = Client())
            c->Stop();
    }
    bool IsPlaying() override {
        auto* c = Client();
        return c && c->IsPlaying();
    }
    uint32_t PollMs() const override { return channel_ < 0 ? 10 : 1; }

private:
    // One of the two pointers must be set: without se, bgm is used unchecked. Client keeps this by
    // returning null instead of an empty pair.
    struct Any {
        TSoundObject* se = nullptr;
        TBgmChannel* bgm = nullptr;
        int32_t GetVolume(bool effective) {
            return se ? se->GetVolume(effective) : bgm->GetVolume(effective);
        }
        void SetVolume(int32_t v) { se ? se->SetVolume(v) : bgm->SetVolume(v); }
        void Stop() { se ? se->Stop() : bgm->Stop(); }
        bool IsPlaying() { return se ? se->IsPlaying() : bgm->IsPlaying(); }
    };
    // Clears the pair first, so no pointer from an earlier lookup survives. The result points into
    // this object and is overwritten by the next call, so use it at once and do not keep it.
    Any* Client() {
        gMusic* music = music_();
        any_ = {};
        if (!music)
            return nullptr;
        if (channel_ < 0)
            any_.bgm = &music->Bgm();
        else
            any_.se = music->FindSeEntry(channel_);
        return any_.se || any_.bgm ? &any_ : nullptr;
    }

    std::function<gMusic*()> music_;
    int32_t channel_;  // -1 the music
    Any any_;
};

}  // namespace

std::unique_ptr<TFadeChannel> MakeMusicFadeChannel(std::function<gMusic*()> music, int32_t channel) {
    return std::make_unique<TMusicFadeChannel>(std::move(music), channel);
}

void RegisterSoundFades(TJobRegistry& registry) {
    auto maker = [](gCore& core, int32_t code) -> std::unique_ptr<StandingDwarf> {
        // Effect codes count up from kJobSeFade, so 0x104 drives channel 3; the music code gives
        // -1, which the channel class takes as music.
        const int32_t channel = code == kJobBgmFade ? -1 : code - kJobSeFade;
        // The task gets the same code as the channel was derived from, so IsMusic and the driven
        // player agree. The lambda holds the core by reference and asks for the sound manager at
        // each use.
        auto fade = std::make_unique<TSoundFade>(
            code, std::make_unique<TCoreFadeEnv>(core),
            MakeMusicFadeChannel([&core] { return core.System().Music(); }, channel));
        fade->SetCore(&core);
        return fade;
    };
    registry.SetStandingMaker(kJobBgmFade, maker);
    registry.SetStandingMaker(kJobSeFade, maker);
}
