/*
 * Checks the software mixer, its notification events and the audio device that drives it. Most
 * tests fill a voice with known samples, play it and compare the interleaved stereo output with
 * values worked out by hand, calling Mix themselves so that time moves only by the frames they ask
 * for. Positions, locks and notifications count in bytes, while mixing counts in frames, so a
 * 16-bit stereo frame is 4 bytes. The device tests at the end instead let an output pull the mix
 * and learn of a sound's end through its stop event.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/audio_device.h"
#include "platform/audio_event.h"
#include "platform/clock.h"
#include "platform/mixer.h"
#include "platform/platform.h"
#include "platform/sound_output.h"

namespace {

using plat::AudioResult;
using plat::Mixer;
using plat::MixerVoice;
using plat::PcmFormat;

// Derives the dependent fields so that they agree: stereo at 16 bits gives a block of 4 bytes and,
// at 44100 Hz, 176400 bytes a second. The format tag keeps its default, which the mixer takes as
// PCM; tests that need a bad format change one field afterwards.
PcmFormat Pcm(uint16_t channels, uint32_t rate, uint16_t bits) {
    PcmFormat f;
    f.channels = channels;
    f.samples_per_sec = rate;
    f.bits_per_sample = bits;
    f.block_align = static_cast<uint16_t>(channels * bits / 8);
    f.avg_bytes_per_sec = f.block_align * rate;
    return f;
}

// The buffer is exactly as long as the data, so a one-shot ends with the last sample given. The
// voice comes back stopped, with its cursor at 0.
std::shared_ptr<MixerVoice> VoiceWith(Mixer& m, const PcmFormat& f, const std::vector<uint8_t>& bytes) {
    AudioResult r;
    auto v = m.CreateVoice(f, static_cast<uint32_t>(bytes.size()), &r);
    EXPECT_EQ(r, AudioResult::Ok);
    uint32_t got = 0;
    uint8_t* p = v->Lock(0, static_cast<uint32_t>(bytes.size()), &got);
    EXPECT_EQ(got, bytes.size());
    std::memcpy(p, bytes.data(), got);
    v->Unlock();
    return v;
}

// Copies the samples in the machine's own byte order, two bytes each.
std::vector<uint8_t> Samples16(const std::vector<int16_t>& s) {
    std::vector<uint8_t> b(s.size() * 2);
    std::memcpy(b.data(), s.data(), b.size());
    return b;
}

// Output is stereo whatever the voices hold, hence two samples a frame. Each call carries on from
// where the last one left the voices' cursors.
std::vector<int16_t> Mix(Mixer& m, size_t frames) {
    std::vector<int16_t> out(frames * 2);
    m.Mix(out.data(), frames);
    return out;
}

// Gives repeatable noise rather than a ramp: a linear congruential generator whose unsigned
// arithmetic wraps. The upper 16 bits are taken because the low bits of such a generator repeat
// after short periods.
std::vector<int16_t> Ramp16(size_t n, int seed) {
    std::vector<int16_t> s(n);
    uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 1;
    for (auto& v : s) {
        x = x * 1103515245u + 12345u;
        v = static_cast<int16_t>(x >> 16);
    }
    return s;
}

TEST(Mixer, UnityGainIsBitExact) {
    Mixer m;
    auto src = Ramp16(2 * 1000, 1);
    auto v = VoiceWith(m, Pcm(2, 44100, 16), Samples16(src));
    v->Play(false);
    EXPECT_EQ(Mix(m, 1000), src);
    EXPECT_FALSE(v->IsPlaying());            // a one-shot stops at its end...
    EXPECT_EQ(v->GetCurrentPosition(), 0u);  // ...with its cursor back at 0
    EXPECT_EQ(Mix(m, 4), std::vector<int16_t>(8, 0));
}

// 8-bit samples are unsigned with silence at 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
// 32512. The mono sample goes to both sides.
TEST(Mixer, EightBitExpandsAroundMidpoint) {
    Mixer m;
    std::vector<uint8_t> src = {0, 1, 127, 128, 129, 255};
    auto v = VoiceWith(m, Pcm(1, 44100, 8), src);
    v->Play(false);
    auto out = Mix(m, 6);
    for (size_t i = 0; i < src.size(); ++i) {
        int expected = (src[i] - 128) * 256;
        EXPECT_EQ(out[2 * i], expected) << i;
        EXPECT_EQ(out[2 * i + 1], expected) << i;
    }
}

// Volume and pan are in hundredths of a decibel, so -2000 is -20 dB, a factor of 0.1, and 30000
// comes out near 3000. Pan lowers only the side it moves away from. The bottom value, -10000, is
// cut to true zero, whereas -9999 still has a tiny gain.
TEST(Mixer, VolumeAndPanGains) {
    struct Case {
        int32_t volume, pan;
        double left, right;
    } cases[] = {
        {0, 0, 1.0, 1.0},      {-988, 0, 0.3206, 0.3206}, {-2000, 0, 0.1, 0.1},  {0, 10000, 0.0, 1.0},
        {0, -10000, 1.0, 0.0}, {0, 2000, 0.1, 1.0},       {-10000, 0, 0.0, 0.0}, {-9999, 0, 0.00001, 0.00001},
    };
    const int16_t sample = 30000;
    for (const auto& c : cases) {
        Mixer m;
        std::vector<int16_t> src(2 * 64, sample);
        auto v = VoiceWith(m, Pcm(2, 44100, 16), Samples16(src));
        ASSERT_EQ(v->SetVolume(c.volume), AudioResult::Ok);
        ASSERT_EQ(v->SetPan(c.pan), AudioResult::Ok);
        v->Play(true);
        auto out = Mix(m, 32);
        // One step of tolerance covers the rounding of the fixed-point gain.
        EXPECT_NEAR(out[0], sample * c.left, 1.0) << c.volume << " " << c.pan;
        EXPECT_NEAR(out[1], sample * c.right, 1.0) << c.volume << " " << c.pan;
        if (c.left == 0.0) {
            EXPECT_EQ(out[0], 0);  // exactly silent, not merely quiet
        }
        if (c.right == 0.0) {
            EXPECT_EQ(out[1], 0);
        }
    }
    // Gains are fixed point with 16 fraction bits, so 65536 is unity.
    EXPECT_EQ(plat::GainFromHundredthsDb(0), 65536);
    EXPECT_EQ(plat::GainFromHundredthsDb(-10000), 0);
    EXPECT_NEAR(plat::GainFromHundredthsDb(-988) / 65536.0, 0.3206, 0.0001);
}

TEST(Mixer, RejectsOutOfRangeSettingsAndNonPcm) {
    Mixer m;
    auto v = VoiceWith(m, Pcm(2, 44100, 16), std::vector<uint8_t>(64));
    EXPECT_EQ(v->SetVolume(1), AudioResult::InvalidParam);
    EXPECT_EQ(v->SetVolume(-10001), AudioResult::InvalidParam);
    EXPECT_EQ(v->SetPan(10001), AudioResult::InvalidParam);
    EXPECT_EQ(v->SetFrequency(99), AudioResult::InvalidParam);
    // 0 is not a rate but a request for the data's own, which is why it passes where 99 is
    // refused.
    EXPECT_EQ(v->SetFrequency(0), AudioResult::Ok);
    EXPECT_EQ(v->GetFrequency(), 44100u);

    PcmFormat adpcm = Pcm(2, 44100, 4);
    adpcm.format_tag = 0x11;
    AudioResult r;
    EXPECT_EQ(m.CreateVoice(adpcm, 1024, &r), nullptr);
    EXPECT_EQ(r, AudioResult::BadFormat);
    PcmFormat odd = Pcm(2, 44100, 16);
    // Two 16-bit channels need a block of 4 bytes, so the fields contradict each other.
    odd.block_align = 3;
    EXPECT_EQ(m.CreateVoice(odd, 1024, &r), nullptr);
    EXPECT_EQ(r, AudioResult::BadFormat);
    // This format is consistent in itself, with a block of 6 bytes; the sample size alone rules it
    // out.
    PcmFormat twenty_four = Pcm(2, 44100, 24);
    EXPECT_EQ(m.CreateVoice(twenty_four, 1024, &r), nullptr);
}

TEST(Mixer, FullScaleVoicesClipOnce) {
    Mixer m;
    std::vector<int16_t> hi(2 * 8, 32767), lo(2 * 8, -32768);
    auto a = VoiceWith(m, Pcm(2, 44100, 16), Samples16(hi));
    auto b = VoiceWith(m, Pcm(2, 44100, 16), Samples16(hi));
    auto e = VoiceWith(m, Pcm(2, 44100, 16), Samples16(hi));
    auto c = VoiceWith(m, Pcm(2, 44100, 16), Samples16(lo));
    auto d = VoiceWith(m, Pcm(2, 44100, 16), Samples16(lo));
    a->Play(false);
    b->Play(false);
    EXPECT_EQ(Mix(m, 8), std::vector<int16_t>(16, 32767));
    // The 8 frames just mixed ran a and b out, so only c and d sound now. Ended one-shots are
    // rewound, which lets a, b and c start again from the top below.
    c->Play(false);
    d->Play(false);
    EXPECT_EQ(Mix(m, 8), std::vector<int16_t>(16, -32768));
    // Only the sum is clamped: three at +full and one at -full stay at +full (clamping after
    // each voice would give -1).
    a->Play(false);
    b->Play(false);
    e->Play(false);
    c->Play(false);
    EXPECT_EQ(Mix(m, 8), std::vector<int16_t>(16, 32767));
}

// At half rate each source sample covers two output frames, the sample itself and the midpoint to
// the next: 0 and 1000 give 0 then 500.
TEST(Mixer, HalfRateMonoInterpolatesToStereo) {
    Mixer m;
    std::vector<int16_t> src = {0, 1000, -1000, 32767, -32768, 5};
    auto v = VoiceWith(m, Pcm(1, 22050, 16), Samples16(src));
    v->Play(false);
    auto out = Mix(m, 12);
    for (size_t k = 0; k < src.size(); ++k) {
        int32_t s0 = src[k];
        int32_t s1 = k + 1 < src.size() ? src[k + 1] : src[k];  // a one-shot holds its last sample
        // Repeats the mixer's fixed-point step: 32768 is half of 65536, and the shift rounds down.
        // From 32767 to -32768 the difference halves to -32767.5, becomes -32768, and the midpoint
        // is -1.
        int32_t mid = s0 + static_cast<int32_t>((static_cast<int64_t>(s1 - s0) * 32768) >> 16);
        EXPECT_EQ(out[4 * k], s0) << k;
        EXPECT_EQ(out[4 * k + 1], s0) << k;
        EXPECT_EQ(out[4 * k + 2], mid) << k;
        EXPECT_EQ(out[4 * k + 3], mid) << k;
    }
    // Twelve output frames use up exactly the six source samples.
    EXPECT_FALSE(v->IsPlaying());

    // Frequency 22050 on 44100 data plays at half speed; frequency 0 means the data's rate.
    Mixer m2;
    auto w = VoiceWith(m2, Pcm(1, 44100, 16), Samples16(src));
    w->SetFrequency(22050);
    w->Play(false);
    auto slow = Mix(m2, 12);
    EXPECT_EQ(slow, out);
}

TEST(Mixer, LoopingWrapsAndOneShotRewinds) {
    Mixer m;
    std::vector<int16_t> src = {1, 2, 3, 4};  // two stereo frames
    auto v = VoiceWith(m, Pcm(2, 44100, 16), Samples16(src));
    v->Play(true);
    EXPECT_TRUE(v->IsLooping());
    // Five frames over a two-frame loop wrap twice and stop after the first frame, at byte 4.
    EXPECT_EQ(Mix(m, 5), (std::vector<int16_t>{1, 2, 3, 4, 1, 2, 3, 4, 1, 2}));
    EXPECT_EQ(v->GetCurrentPosition(), 4u);
    v->Stop();
    EXPECT_EQ(v->GetCurrentPosition(), 4u);  // Stop keeps the cursor
    EXPECT_EQ(v->SetCurrentPosition(4), AudioResult::Ok);
    // The buffer is 8 bytes long, so 8 is already past the last valid position.
    EXPECT_EQ(v->SetCurrentPosition(8), AudioResult::InvalidParam);
    v->Play(false);
    // Play goes on from the cursor, not from the start: the second frame sounds once, then silence
    // follows.
    EXPECT_EQ(Mix(m, 3), (std::vector<int16_t>{3, 4, 0, 0, 0, 0}));
    EXPECT_EQ(v->GetCurrentPosition(), 0u);
}

TEST(Mixer, DuplicatesShareDataButNotState) {
    Mixer m;
    std::vector<int16_t> src = {100, 100, 200, 200, 300, 300};
    auto v = VoiceWith(m, Pcm(2, 44100, 16), Samples16(src));
    v->SetVolume(-2000);
    // The duplicate takes over the volume set at this moment; later changes to either voice leave
    // the other alone.
    auto d = m.Duplicate(*v);
    EXPECT_EQ(d->GetVolume(), -2000);
    d->SetVolume(0);
    EXPECT_EQ(v->GetVolume(), -2000);
    uint32_t got = 0;
    int16_t changed = 1000;
    // Byte 4 is the left sample of the second frame, so only that one value changes in the mix
    // below.
    std::memcpy(v->Lock(4, 2, &got), &changed, 2);  // writing the original shows in the duplicate
    d->Play(false);
    EXPECT_EQ(Mix(m, 1), (std::vector<int16_t>{100, 100}));
    EXPECT_EQ(Mix(m, 1), (std::vector<int16_t>{1000, 200}));
    EXPECT_EQ(v->GetCurrentPosition(), 0u);
    EXPECT_FALSE(v->IsPlaying());
}

// A lock does not wrap round: 100 bytes asked for at 48 of 64 give the 16 that are left, and a
// lock starting at the very end gives null and a count of 0.
TEST(Mixer, LockIsClippedAtBufferEnd) {
    Mixer m;
    auto v = VoiceWith(m, Pcm(2, 44100, 16), std::vector<uint8_t>(64));
    uint32_t got = 0;
    EXPECT_NE(v->Lock(48, 100, &got), nullptr);
    EXPECT_EQ(got, 16u);
    EXPECT_EQ(v->Lock(64, 4, &got), nullptr);
    EXPECT_EQ(got, 0u);
}

TEST(Mixer, VolumeRampsOnlyWhilePlaying) {
    Mixer m;
    std::vector<int16_t> src(2 * 4096, 20000);
    auto v = VoiceWith(m, Pcm(2, 44100, 16), Samples16(src));
    v->SetVolume(-10000);
    v->SetVolume(0);  // stopped: applies at once, no fade-in at the start
    v->Play(true);
    EXPECT_EQ(Mix(m, 1)[0], 20000);
    v->SetVolume(-10000);  // playing: ramps down over a few ms, no click
    // The ramp's length comes from the mixer, and 4 more frames show that the output stays at zero
    // once it is over.
    auto out = Mix(m, m.RampFrames() + 4);
    // The first frame has already moved off full volume but is not yet silent, which rules out
    // both a late start and a jump.
    EXPECT_GT(out[0], 0);
    EXPECT_LT(out[0], 20000);
    for (size_t i = 1; i < m.RampFrames(); ++i)
        EXPECT_LE(out[2 * i], out[2 * (i - 1)]);
    EXPECT_EQ(out[2 * m.RampFrames()], 0);
    EXPECT_EQ(out[2 * (m.RampFrames() + 3)], 0);
}

TEST(Mixer, NotificationsFireOnCrossingAndOnStop) {
    Mixer m;
    auto v = VoiceWith(m, Pcm(2, 44100, 16), std::vector<uint8_t>(400));  // 100 frames
    auto at100 = std::make_shared<plat::AudioEvent>();
    auto at396 = std::make_shared<plat::AudioEvent>();
    auto stop = std::make_shared<plat::AudioEvent>();
    ASSERT_EQ(v->SetNotificationPositions({{100, at100}, {396, at396}, {plat::kNotifyOnStop, stop}}),
              AudioResult::Ok);
    // 400 is the buffer's length, so no frame could ever cross it.
    EXPECT_EQ(v->SetNotificationPositions({{400, at100}}), AudioResult::InvalidParam);
    v->Play(true);
    // The positions may be changed only while the voice is stopped.
    EXPECT_EQ(v->SetNotificationPositions({}), AudioResult::InvalidCall);
    Mix(m, 25);  // frames 0..24: byte 100 is frame 25, not reached yet
    EXPECT_FALSE(at100->IsSet());
    Mix(m, 1);
    EXPECT_TRUE(at100->IsSet());
    // From frame 26, 80 more frames pass frame 99, which is byte 396, and wrap to frame 6. Looping
    // round is not a stop, so the stop event stays unset.
    Mix(m, 80);  // crosses 396 and wraps
    EXPECT_TRUE(at396->IsSet());
    EXPECT_FALSE(stop->IsSet());
    plat::AudioEvent* events[] = {at100.get(), at396.get(), stop.get()};
    // The result is the index in the array. With two events set the lower index is taken first,
    // and each wait takes just one.
    EXPECT_EQ(plat::WaitForAudioEvents(events, 3, 0), 0);  // auto-reset: taken once
    EXPECT_EQ(plat::WaitForAudioEvents(events, 3, 0), 1);
    EXPECT_EQ(plat::WaitForAudioEvents(events, 3, 0), plat::kWaitTimeout);
    v->Stop();
    EXPECT_EQ(plat::WaitForAudioEvents(events, 3, 0), 2);

    // A one-shot that runs out signals the stop entry too.
    v->Play(false);
    // The cursor stood at frame 6, so 200 frames are more than enough to reach the end, and both
    // position events are set again on the way.
    Mix(m, 200);
    EXPECT_TRUE(stop->IsSet());
    // The set events have not been taken by any waiter, so the audio side is not quiet. They are
    // reset below so that nothing stays pending for later tests, since the quiet check names no
    // event and is shared.
    EXPECT_TRUE(plat::WaitAudioEventsQuiet(0) == false);
    stop->Reset();
    at100->Reset();
    at396->Reset();
}

TEST(AudioEvent, QuietWaitsForTheWokenThreadToWaitAgain) {
    plat::AudioEvent work, quit;
    int handled = 0;
    std::thread t([&] {
        plat::AudioEvent* events[] = {&work, &quit};
        while (plat::WaitForAudioEvents(events, 2, plat::kWaitForever) == 0) {
            // The pause comes before the count goes up, so a quiet wait that returned as soon as
            // the event was taken would see the old count and fail.
            plat::Sleep(20);
            ++handled;
        }
    });
    for (int i = 1; i <= 3; ++i) {
        work.Set();
        ASSERT_TRUE(plat::WaitAudioEventsQuiet(5000));
        EXPECT_EQ(handled, i);
    }
    quit.Set();
    t.join();
    EXPECT_TRUE(plat::WaitAudioEventsQuiet(0));  // the thread's end released its busy mark
}

TEST(AudioDevice, HeadlessRendersTheMix) {
    plat::SetHeadless(true);
    AudioResult r;
    auto dev = plat::AudioDevice::Open(Pcm(2, 44100, 16), &r);
    ASSERT_NE(dev, nullptr);
    EXPECT_TRUE(dev->IsHeadless());
    auto v = VoiceWith(dev->GetMixer(), Pcm(2, 44100, 16), Samples16({7, -7}));
    v->Play(false);
    // Nothing pulls a headless device by itself; Render mixes on the caller's thread. The voice
    // holds one frame, so the second is silence.
    EXPECT_EQ(dev->Render(2), (std::vector<int16_t>{7, -7, 0, 0}));
    PcmFormat bad = Pcm(2, 44100, 16);
    bad.format_tag = 2;
    EXPECT_EQ(plat::AudioDevice::Open(bad, &r), nullptr);
    EXPECT_EQ(r, AudioResult::BadFormat);
    plat::SetHeadless(false);
}

TEST(AudioDevice, SdlDummyDriverOpens) {
    // CI sets SDL's dummy driver; the callback then pulls the mixer on SDL's thread.
    plat::SetHeadless(false);
    AudioResult r;
    std::string error;
    auto dev = plat::AudioDevice::Open(Pcm(2, 44100, 16), &r, &error);
    if (!dev)
        GTEST_SKIP() << "no audio output: " << error;
    EXPECT_FALSE(dev->IsHeadless());
    // 441 frames are 10 ms of silence. The stop event is the proof that the output pulled the mix,
    // and the 5-second limit only keeps a dead output from hanging the test.
    auto v = VoiceWith(dev->GetMixer(), Pcm(2, 44100, 16), std::vector<uint8_t>(4 * 441));
    auto stop = std::make_shared<plat::AudioEvent>();
    v->SetNotificationPositions({{plat::kNotifyOnStop, stop}});
    v->Play(false);
    plat::AudioEvent* events[] = {stop.get()};
    EXPECT_EQ(plat::WaitForAudioEvents(events, 1, 5000), 0);
}

// The silent output's pace at 44100 Hz: what a device would have taken by each time, and a
// stall of a second given up beyond the 100 ms a device could lag (4410 frames).
TEST(SilentPace, TakesTheDevicesFramesAndForgivesStalls) {
    struct Step {
        uint64_t elapsed_us;
        size_t due;
    };
    // Due is the whole frames elapsed less those already accounted for. 10022 us is 441.97 frames,
    // so nothing new; 10023 us is 442.01, so one. At 1030000 us 44100 are owed, 4410 are given and
    // the rest is dropped for good: the next 10 ms bring a plain 441.
    const Step steps[] = {
        {0, 0},         {10000, 441}, {10000, 0},   {5000, 0},        // a clock that went back takes nothing
        {10022, 0},     {10023, 1},   {30000, 881}, {1030000, 4410},  // the stall
        {1040000, 441}, {1040000, 0},
    };
    plat::SilentPace pace(44100);
    uint64_t total = 0;
    for (const Step& s : steps) {
        EXPECT_EQ(pace.Due(s.elapsed_us), s.due) << s.elapsed_us;
        total += s.due;
    }
    // Pulled counts the frames handed out, without those dropped in the stall.
    EXPECT_EQ(pace.Pulled(), total);
}

// With a sound driver that cannot open, the device falls back to the silent output: it opens,
// says so once on stderr, and pulls the mix so that a sound ends as it would on a card.
TEST(AudioDevice, NoDeviceFallsBackToTheSilentOutput) {
    plat::SetHeadless(false);
    const char* saved = std::getenv("SDL_AUDIODRIVER");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string before = saved ? saved : "";
    setenv("SDL_AUDIODRIVER", "nonexistent", 1);
    // Starts as a failure code so that the Ok checked below must have been written by Open.
    AudioResult r = AudioResult::InvalidCall;
    std::string error;
    testing::internal::CaptureStderr();
    auto dev = plat::AudioDevice::Open(Pcm(2, 44100, 16), &r, &error);
    const std::string said = testing::internal::GetCapturedStderr();
    // The driver setting is restored before the first ASSERT, which would leave the test early and
    // pass the bad driver on to later tests.
    if (saved)
        setenv("SDL_AUDIODRIVER", before.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(r, AudioResult::Ok);
    EXPECT_TRUE(dev->IsSilent());
    EXPECT_FALSE(dev->IsHeadless());
    // The open succeeds, yet error still says why the real device failed, and the same text goes
    // into the one line on stderr.
    EXPECT_NE(error.find("nonexistent"), std::string::npos) << error;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("no sound device (" + error + "); the game runs without sound"), std::string::npos)
        << said;

    auto v = VoiceWith(dev->GetMixer(), Pcm(2, 44100, 16), std::vector<uint8_t>(4 * 441));
    auto stop = std::make_shared<plat::AudioEvent>();
    v->SetNotificationPositions({{plat::kNotifyOnStop, stop}});
    v->Play(false);
    plat::AudioEvent* events[] = {stop.get()};
    // The test never calls Mix, so the event can arrive only if the silent output pulls frames at
    // its own pace.
    EXPECT_EQ(plat::WaitForAudioEvents(events, 1, 5000), 0);
    EXPECT_FALSE(v->IsPlaying());
}

}  // namespace
