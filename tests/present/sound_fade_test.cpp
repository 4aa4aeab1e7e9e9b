/*
 * Checks the volume fades for music and sound channels, first on a fake channel that records
 * levels, then on the real music object over a headless mixer. A fade takes the channel's level at
 * its start, moves it linearly with the environment's clock at each Step, and ends at its target.
 * Fade holds the pieces together and steps at a given time after the start; its clock begins at
 * 1000. Fading in also plays a sound, and fading out stops it and waits a limited time for
 * silence.
 */
#include "present/sound_fade.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/buffer_stream.h"
#include "core/serializer.h"
#include "engine/core.h"
#include "engine/system.h"
#include "present/stage_setup.h"

namespace {

// Stands in for a sound channel. The loads field decides whether Play succeeds, stubborn makes
// Stop leave the sound playing, and set keeps the levels in the order they were given.
struct Channel : TFadeChannel {
    int32_t Volume() override { return volume; }
    void SetVolume(int32_t level) override {
        volume = level;
        set.push_back(level);
    }
    bool Play(const std::u16string& name, int32_t options) override {
        played = name;
        playOptions = options;
        playing = loads;
        return loads;
    }
    void Stop() override { playing = stubborn; }
    bool IsPlaying() override { return playing; }
    uint32_t PollMs() const override { return 10; }
    int32_t volume = 100;
    std::vector<int32_t> set;
    std::u16string played;
    int32_t playOptions = -1;
    bool loads = true;
    bool playing = true;
    bool stubborn = false;
};

struct Env : TFadeEnv {
    uint32_t Now() override { return now; }
    bool AnyPaused() override { return paused; }
    bool Skipping() override { return skipping; }
    void Leave() override { ++leaves; }
    // Sleeping adds up the time but does not move now. A wait that measured its limit by the clock
    // would therefore not come to an end here.
    void Sleep(uint32_t ms) override { slept += ms; }
    void ShowError(ErrorBoxCode code, const std::u16string& text) override {
        errors.push_back({uint32_t(code), text});
    }
    uint32_t now = 1000;
    bool paused = false, skipping = false;
    int leaves = 0;
    uint32_t slept = 0;
    std::vector<std::pair<uint32_t, std::u16string>> errors;
};

struct Fade {
    explicit Fade(int32_t code = kJobSeFade + 3) {
        auto e = std::make_unique<Env>();
        auto c = std::make_unique<Channel>();
        // The pointers are taken before the fade receives both objects, and are good for as long
        // as it lives.
        env = e.get();
        channel = c.get();
        fade = std::make_unique<TSoundFade>(code, std::move(e), std::move(c));
    }
    // Steps at the given time after the start.
    bool At(uint32_t ms) {
        // The 1000 matches the value now has when a test starts its fade; a fade started at
        // another clock would make ms mean something else.
        env->now = 1000 + ms;
        return fade->Step();
    }
    Env* env;
    Channel* channel;
    std::unique_ptr<TSoundFade> fade;
};

TEST(SoundFade, IdleUntilStarted) {
    Fade f;
    EXPECT_TRUE(f.fade->IsEnded());
    EXPECT_FALSE(f.fade->IsActive());
    EXPECT_FALSE(f.fade->IsResident());
}

// The level is start + (target - start) x elapsed / time. After 100 of 400 ms that is 100 - 20 =
// 80.
TEST(SoundFade, FadeToRunsOverItsTime) {
    Fade f;
    f.fade->StartTo(nullptr, 20, 6, 400);
    EXPECT_TRUE(f.fade->IsBlocking());
    EXPECT_TRUE(f.fade->IsActive());
    EXPECT_EQ(f.fade->VolStart, 100);
    EXPECT_EQ(f.fade->Vol, 100);  // the music's fade-to keeps the target instead
    f.At(0);
    EXPECT_EQ(f.channel->volume, 100);
    f.At(100);
    EXPECT_EQ(f.channel->volume, 80);
    f.At(399);
    EXPECT_EQ(f.channel->volume, 21);  // (20 - 100) x 399 / 400 rounds towards zero
    EXPECT_FALSE(f.fade->IsEnded());
    f.At(400);
    EXPECT_EQ(f.channel->volume, 20);
    EXPECT_TRUE(f.fade->IsEnded());
    EXPECT_FALSE(f.fade->IsBlocking());
    // Leave is called once per Step, including the one that ends the fade: four steps, four calls.
    EXPECT_EQ(f.env->leaves, 4);
}

// Times below 100 are raised to 100, and a fade blocks only when bits 2 and 4 are both set: 6 and
// 7 block, while 2 or 4 alone does not.
TEST(SoundFade, StartRules) {
    struct Case {
        int32_t flags, time;
        bool blocking;
        int32_t fadeTime;
    } cases[] = {
        {6, 50, true, 100}, {2, 100, false, 100},   {4, 101, false, 101},
        {7, -5, true, 100}, {0, 1000, false, 1000},
    };
    for (const auto& c : cases) {
        Fade f;
        f.fade->StartOut(nullptr, c.flags, c.time);
        EXPECT_EQ(f.fade->IsBlocking(), c.blocking) << c.flags;
        EXPECT_EQ(f.fade->Time, c.fadeTime) << c.time;
    }
    // A fade of 50 ms lasts 100.
    Fade f;
    f.fade->StartTo(nullptr, 0, 0, 50);
    f.At(50);
    // With the time raised to 100, 50 ms is the middle and not the end, so the level has gone
    // halfway from 100 to 0.
    EXPECT_EQ(f.channel->volume, 50);
    EXPECT_FALSE(f.fade->IsEnded());
    f.At(100);
    EXPECT_TRUE(f.fade->IsEnded());
    // The target is kept to the channel's range.
    Fade high(kJobBgmFade);
    high.fade->StartTo(nullptr, 500, 0, 200);
    EXPECT_EQ(high.fade->VolTarget, 127);
    EXPECT_EQ(high.fade->Vol, 127);
    high.At(200);
    EXPECT_EQ(high.channel->volume, 127);
}

TEST(SoundFade, InOutSkipAndPause) {
    Fade in;
    in.fade->StartIn(nullptr, u"a.wav", 0x1FF, 200);
    EXPECT_EQ(in.channel->played, u"a.wav");
    // Bits 0x02 to 0x80 of the flags are taken out before the sound is played, leaving 0x101 of
    // 0x1FF.
    EXPECT_EQ(in.channel->playOptions, 0x101);
    // The first level given is 0, so the sound does not begin at full volume, while the target is
    // the level the channel had before.
    EXPECT_EQ(in.channel->set.front(), 0);
    EXPECT_EQ(in.fade->VolTarget, 100);
    in.env->paused = true;
    in.At(150);
    // 150 of 200 ms have gone, but a step during a pause leaves the level alone.
    EXPECT_EQ(in.channel->volume, 0);
    in.env->paused = false;
    in.At(100);
    EXPECT_EQ(in.channel->volume, 50);
    // Skipping at 120 ms jumps to the target instead of leaving the level where it was.
    in.env->skipping = true;
    in.At(120);
    EXPECT_TRUE(in.fade->IsEnded());
    EXPECT_EQ(in.channel->volume, 100);

    Fade out;
    out.fade->StartOut(nullptr, 0, 200);
    out.At(100);
    EXPECT_EQ(out.channel->volume, 50);
    EXPECT_TRUE(out.channel->playing);
    out.At(200);
    EXPECT_FALSE(out.channel->playing);
    EXPECT_EQ(out.channel->volume, 0);
    EXPECT_EQ(out.env->slept, 0u);

    // A channel that will not stop holds the end for a bounded time only.
    Fade stuck;
    stuck.channel->stubborn = true;
    stuck.fade->StartOut(nullptr, 0, 100);
    stuck.At(100);
    EXPECT_TRUE(stuck.fade->IsEnded());
    // The sound still counts as playing, yet the fade ends after sleeping for kStopWaitMs in
    // total, so the game cannot hang on it.
    EXPECT_EQ(stuck.env->slept, TSoundFade::kStopWaitMs);

    // A sound that does not load shows the sound box and ends.
    for (int32_t code : {kJobSeFade, kJobBgmFade}) {
        Fade bad(code);
        bad.channel->loads = false;
        bad.fade->StartIn(nullptr, u"x.wav", 0, 100);
        EXPECT_TRUE(bad.fade->IsEnded());
        ASSERT_EQ(bad.env->errors.size(), 1u);
        // The box differs by job code: music reports 0x1009 and a sound channel 0x1007.
        EXPECT_EQ(bad.env->errors[0].first, code == kJobBgmFade ? 0x1009u : 0x1007u);
    }
}

// A loaded fade goes on from the time already spent, whatever the new clock shows.
TEST(SoundFade, SavedWhileRunning) {
    Fade f;
    f.fade->StartTo(nullptr, 0, 6, 1000);
    f.At(300);
    TMemoryStream bytes;
    {
        TSerializer out(&bytes, true, false);
        f.fade->Serialize(out);
    }
    Fade g;
    g.env->now = 50000;
    bytes.Seek(0, kSeekBegin);
    TSerializer in(&bytes, false, false);
    g.fade->Serialize(in);
    EXPECT_FALSE(g.fade->IsEnded());
    // NowTime holds the moment of the start, moved so that 300 ms have gone on the new clock.
    // Another 200 ms make 500 of 1000, hence level 50.
    EXPECT_EQ(g.fade->NowTime, 50000u - 300u);
    EXPECT_EQ(g.fade->VolStart, 100);
    EXPECT_EQ(g.fade->Time, 1000);
    g.env->now = 50000 + 200;
    g.fade->Step();
    EXPECT_EQ(g.channel->volume, 50);
}

TEST(SoundFade, RegisteredForMusicAndEveryChannel) {
    TJobRegistry registry;
    RegisterPresent(registry);
    TSystem system(&registry);
    gCore core(system, registry, [] { return 0u; });
    for (int32_t code : {kJobBgmFade, kJobSeFade, kJobSeFade + 255}) {
        // The core keeps these fades in two places: a code without a standing task is looked up
        // through SeFade, which takes the channel number, not the job code.
        auto* fade = dynamic_cast<TSoundFade*>(core.StandingTask(code) ? core.StandingTask(code)
                                                                       : core.SeFade(code - kJobSeFade));
        ASSERT_NE(fade, nullptr) << code;
        EXPECT_EQ(fade->JobCode(), code);
        // No sound manager before the system's start: a fade-out still ends cleanly.
        fade->StartOut(nullptr, 0, 100);
        fade->Finish();
        EXPECT_TRUE(fade->IsEnded());
    }
}

}  // namespace

// The fades on the sound manager over the headless mixer: the attenuation that a playing voice
// gets is read back from the mixer's buffer.
#include "core/temp_dir.h"
#include "media/media_factory.h"
#include "media/music.h"
#include "media/sound_device.h"
#include "media/sound_factory.h"
#include "media/sound_mixer.h"
#include "platform/platform.h"
#include "support/wave_writer.h"

namespace {

// Sets up sound without hardware. Headless mode is switched on before the device opens and off
// after it closes, and the music is cleared while the device is still open.
struct Mixer {
    Mixer() {
        plat::SetHeadless(true);
        open = TSoundDevice::Open(nullptr, nullptr, 44100, 16, true) == 0;
        // Two channels at 44100 frames make one second of a constant sample.
        const auto wave = testwave::Pcm16Wave(2, 44100, std::vector<int16_t>(2 * 44100, 8000));
        dir.WriteFile("long.wav", std::string(wave.begin(), wave.end()));
        files.Initialize();
        files.SetBasePath(dir.Sys());
        files.SetSoundFactory(new TSoundFactory(true), true);
        music.Init(&mixer);
    }
    ~Mixer() {
        music.Clear();
        TSoundDevice::Close();
        plat::SetHeadless(false);
    }
    TempDir dir;
    bool open = false;
    // Declared before music, so it is destroyed after the object that was given its address.
    TSoundMixer mixer;
    TMediaFactory files;
    gMusic music;
};

TEST(SoundFade, OnTheHeadlessMixer) {
    Mixer m;
    ASSERT_TRUE(m.open);
    auto e = std::make_unique<Env>();
    Env& env = *e;
    // Channel 3 appears both in the job code and in the channel made here, and must be the one
    // looked up below. The fade is declared after m, so it goes before the music its channel
    // reaches.
    TSoundFade fade(kJobSeFade + 3, std::move(e), MakeMusicFadeChannel([&m] { return &m.music; }, 3));
    TSoundObject* entry = m.music.FindSeEntry(3);
    ASSERT_NE(entry, nullptr);
    // In over a second, from silence to the entry's own volume.
    fade.StartIn(nullptr, u"long.wav", 0, 1000);
    ASSERT_TRUE(entry->IsPlaying());
    ASSERT_NE(entry->GetSound(), nullptr);
    EXPECT_EQ(entry->GetSound()->GetVolume(0), kSoundVolumeSilent);
    struct Step {
        uint32_t at;
        // Halfway, 127 x 500 / 1000 is 63.5, cut to 63.
        int32_t level;
    } steps[] = {{0, 0}, {500, 63}, {1000, 127}};
    for (const Step& s : steps) {
        env.now = 1000 + s.at;
        fade.Step();
        EXPECT_EQ(entry->GetVolume(false), s.level) << s.at;
        // The level kept by the entry and the attenuation in the voice's buffer are checked
        // separately, because a level that was stored but not passed on would still satisfy the
        // first check.
        EXPECT_EQ(entry->GetSound()->GetVolume(0), SoundAttenuationForLevel(s.level)) << s.at;
    }
    EXPECT_TRUE(fade.IsEnded());
    // Out: the voice stops and is left at level 0.
    env.now = 3000;
    fade.StartOut(nullptr, 0, 200);
    env.now = 3100;
    fade.Step();
    EXPECT_EQ(entry->GetVolume(false), 64);  // 127 - 127 x 100 / 200, rounded towards zero
    env.now = 3200;
    fade.Step();
    EXPECT_TRUE(fade.IsEnded());
    EXPECT_FALSE(entry->IsPlaying());
    EXPECT_EQ(entry->GetVolume(false), 0);
    // The real voice has to stop before the waiting limit, so the end came from silence and not
    // from giving up.
    EXPECT_LT(env.slept, TSoundFade::kStopWaitMs);
}

}  // namespace
