/*
 * Tests sounds held whole in memory: the device's life and suspend count, loading, the voices that
 * let one sound overlap itself, the fade on stopping, Ogg decoding and the factory that picks
 * between WAVE and Ogg. Output is mixed only when Render is called, so samples can be compared
 * exactly and events placed between two frames. A loaded sound keeps the device alive after Close,
 * so sounds have to be gone before the fixture checks that no device is left.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "core/path.h"
#include "media/ogg_sound.h"
#include "media/sound_device.h"
#include "media/sound_factory.h"
#include "media/static_sound.h"
#include "sound_test_util.h"
#include "support/ogg_writer.h"
#include "support/wave_writer.h"

namespace {

std::u16string WriteTemp(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string host = ScratchFolder() + "/" + name;
    std::ofstream(host, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return FromHostPath(host);
}

using SoundDeviceTest = HeadlessSoundTest;

// The second argument is the fallback: 0x12345678 matches nothing in the mapping and comes back as
// 0x3004314, while the other results have codes of their own.
TEST(SoundDeviceBasics, MapResultTable) {
    struct {
        uint32_t result, code;
    } cases[] = {{0x8878000A, 0x3004304}, {0x8878001E, 0x3004305}, {0x80040110, 0x3004306},
                 {0x887800AA, 0x3004307}, {0x88780064, 0x3004308}, {0x88780032, 0x3004309},
                 {0x88780046, 0x3004310}, {0x80004001, 0x3004311}, {0x80070057, 0x3004312},
                 {0x8007000E, 0x3004315}, {0x12345678, 0x3004314}};
    for (const auto& c : cases)
        EXPECT_EQ(TSoundDevice::MapResult(c.result, 0x3004314), c.code) << std::hex << c.result;
}

TEST(SoundDeviceBasics, BadPrimaryFormatKeepsADeviceWithoutMixer) {
    plat::SetHeadless(true);
    // Twelve bits per sample are refused, yet the device object stays with a null Audio(). Calls
    // on it and on its sounds must cope: loads fail, Play gives -1, and suspend and resume still
    // count.
    EXPECT_EQ(TSoundDevice::Open(nullptr, nullptr, 44100, 12, true), kSoundErrorBadFormat);
    ASSERT_NE(TSoundDevice::Get(), nullptr);
    EXPECT_EQ(TSoundDevice::Get()->Audio(), nullptr);
    TStaticSound s;  // every operation does nothing
    auto wave = testwave::Pcm16Wave(2, 44100, {1, 2, 3, 4});
    EXPECT_FALSE(s.LoadMemory(wave.data(), static_cast<uint32_t>(wave.size()), 1));
    EXPECT_EQ(s.Play(false, -1), -1);
    TSoundDevice::Get()->Suspend();
    EXPECT_EQ(TSoundDevice::Get()->Resume(), 0);
    TSoundDevice::Close();
    EXPECT_EQ(TSoundDevice::Get(), nullptr);
    plat::SetHeadless(false);
}

TEST_F(SoundDeviceTest, SecondOpenKeepsTheFirstDevice) {
    TSoundDevice* first = TSoundDevice::Get();
    EXPECT_EQ(TSoundDevice::Open(nullptr, nullptr, 22050, 8, false), 0u);
    EXPECT_EQ(TSoundDevice::Get(), first);
    EXPECT_EQ(first->PrimaryFormat().samples_per_sec, 44100u);
    // Block align 4 is two channels of two bytes, from the first Open. The 8-bit request of the
    // second had no effect, though it too returned 0.
    EXPECT_EQ(first->PrimaryFormat().block_align, 4);
}

TEST_F(SoundDeviceTest, CloseWaitsForTheLastSound) {
    auto wave = testwave::Pcm16Wave(2, 44100, {1, 2, 3, 4});
    auto sound = std::make_unique<TStaticSound>();
    ASSERT_TRUE(sound->LoadMemory(wave.data(), static_cast<uint32_t>(wave.size()), 2));
    TSoundDevice::Close();
    ASSERT_NE(TSoundDevice::Get(), nullptr);  // the sound keeps it alive
    EXPECT_TRUE(TSoundDevice::Get()->IsClosing());
    sound.reset();
    EXPECT_EQ(TSoundDevice::Get(), nullptr);
    SetUp();  // so TearDown finds a device to close
}

TEST_F(SoundDeviceTest, PlaysPcmBitExactAndStopsAtTheEnd) {
    auto signal = testwave::TestSignal(2, 3000, 44100);
    auto wave = testwave::Pcm16Wave(2, 44100, signal);
    TStaticSound s;
    ASSERT_TRUE(s.LoadMemory(wave.data(), static_cast<uint32_t>(wave.size()), 4));
    EXPECT_EQ(s.VoicesMade(), 4);
    EXPECT_EQ(s.GetDataSize(), 12000u);
    EXPECT_EQ(s.GetLength(), 68u);  // 12000 * 1000 / 176400
    EXPECT_EQ(s.Play(false, -1), 0);
    EXPECT_TRUE(s.IsPlaying(-1));
    // Rate, channels and width equal the device's and no volume was set, so nothing may alter a
    // sample. The voice stops on exactly the last frame and is rewound, ready for the next play.
    EXPECT_EQ(Render(3000), signal);
    EXPECT_FALSE(s.IsPlaying(-1));
    EXPECT_EQ(s.VoiceBuffer(0)->GetCurrentPosition(), 0u);

    // 8-bit mono 22050 goes through the mixer's expansion and interpolation.
    auto eight = testwave::Pcm8Wave(1, 22050, {128, 255, 0});
    TStaticSound e;
    ASSERT_TRUE(e.LoadMemory(eight.data(), static_cast<uint32_t>(eight.size()), 1));
    e.Play(false, -1);
    auto out = Render(6);
    // Three source samples at half the device's rate fill six frames, each written to both
    // channels. 128 is the zero of 8-bit data, so 255 becomes 127 * 256 = 32512 and 0 becomes
    // -32768. The frames between are averages, 16256 and -128; the last sample has no successor
    // and repeats.
    EXPECT_EQ(out, (std::vector<int16_t>{0, 0, 16256, 16256, 32512, 32512, -128, -128, -32768, -32768, -32768,
                                         -32768}));
}

TEST_F(SoundDeviceTest, VoicesAreTakenInTurn) {
    std::vector<int16_t> long_signal(2 * 44100, 1000);
    auto wave = testwave::Pcm16Wave(2, 44100, long_signal);
    TStaticSound s;
    ASSERT_TRUE(s.LoadMemory(wave.data(), static_cast<uint32_t>(wave.size()), 8));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(s.Play(false, -1), i);
    // All voices started together, so without these 100 frames the reused voice 0 could not be
    // told from voice 1 by position.
    Render(100);
    EXPECT_EQ(s.Play(false, -1), 0);  // the ninth reuses voice 0, stopped and rewound first
    EXPECT_LT(s.VoiceBuffer(0)->GetCurrentPosition(), s.VoiceBuffer(1)->GetCurrentPosition());
    s.Stop(-1);

    TStaticSound three;
    ASSERT_TRUE(three.LoadMemory(wave.data(), static_cast<uint32_t>(wave.size()), 3));
    // Wrapping here means going to 0, not to 5 % 3 = 2. The turn goes on from the voice just used,
    // so -1 then takes voice 1.
    EXPECT_EQ(three.Play(false, 5), 0);  // out of range wraps to voice 0
    EXPECT_EQ(three.Play(false, -1), 1);
    three.SetVolume(-600, 1);
    EXPECT_EQ(three.GetVolume(1), -600);
    EXPECT_EQ(three.GetVolume(0), 0);
    three.SetVolume(-700, 9);  // a voice out of range does nothing
    EXPECT_EQ(three.GetVolume(2), 0);
    three.Stop(-1);
}

TEST_F(SoundDeviceTest, StopFadesOutAndRestoresTheVolume) {
    std::vector<int16_t> flat(2 * 44100, 16000);
    auto wave = testwave::Pcm16Wave(2, 44100, flat);
    TStaticSound s;
    ASSERT_TRUE(s.LoadMemory(wave.data(), static_cast<uint32_t>(wave.size()), 1));
    s.SetVolume(-500, -1);
    s.Play(true, -1);
    auto before = Render(8);
    // -500 is -5 dB, a gain of about 0.562 held in units of 1/65536, so 16000 comes out near 8997.
    int expected = int(16000 * plat::GainFromHundredthsDb(-500) / 65536);
    EXPECT_NEAR(before[0], expected, 1);
    // A clock that mixes one millisecond of output each time the fade reads it.
    uint32_t now = 1000;
    std::vector<int16_t> fade;
    // Stop fades inside the call and measures time by this clock, while a headless device mixes
    // only when asked. Rendering 44 frames per reading, about a millisecond at 44100 Hz, lets the
    // falling volume show in the output. The lambda holds references to locals, so it is taken off
    // again right after Stop.
    TSoundDevice::SetClock([&] {
        auto part = Render(44);
        fade.insert(fade.end(), part.begin(), part.end());
        return now++;
    });
    EXPECT_TRUE(s.Stop(-1));
    TSoundDevice::SetClock(nullptr);
    // Indices are 2 channels * 44 frames * milliseconds: the fade must read the clock at least 25
    // times, and is sampled at 2 ms and at 24 ms.
    ASSERT_GE(fade.size(), 2u * 44 * 25);
    EXPECT_GT(fade[2 * 44 * 2], expected / 2);   // still loud early on
    EXPECT_LT(fade[2 * 44 * 24], expected / 4);  // nearly silent at the end
    for (size_t i = 2; i < fade.size(); i += 2)
        EXPECT_LE(fade[i], fade[i - 2] + 1) << i;  // never rises
    EXPECT_FALSE(s.IsPlaying(-1));
    EXPECT_EQ(s.VoiceBuffer(0)->GetVolume(), -500);  // the sound's volume is back on the voice
    EXPECT_EQ(s.VoiceBuffer(0)->GetCurrentPosition(), 0u);
    EXPECT_FALSE(s.Stop(-1));
}

TEST_F(SoundDeviceTest, SuspendAndResumeNest) {
    std::vector<int16_t> flat(2 * 4410, 1000);
    auto wave = testwave::Pcm16Wave(2, 44100, flat);
    TStaticSound s;
    ASSERT_TRUE(s.LoadMemory(wave.data(), static_cast<uint32_t>(wave.size()), 2));
    s.Play(true, -1);   // voice 0 loops
    s.Play(false, -1);  // voice 1 once
    Render(10);
    TSoundDevice* d = TSoundDevice::Get();
    d->Suspend();
    d->Suspend();
    EXPECT_FALSE(s.IsPlaying(-1));
    // Resume returns what is left of the count, and sounds start again only when it comes down to
    // 0. Ten frames of 4 bytes were mixed before the pause, hence position 40 below.
    EXPECT_EQ(d->Resume(), 1);
    EXPECT_FALSE(s.IsPlaying(-1));  // still suspended
    EXPECT_EQ(d->Resume(), 0);
    EXPECT_TRUE(s.IsPlaying(0));
    EXPECT_TRUE(s.IsPlaying(1));
    EXPECT_EQ(s.VoiceBuffer(1)->GetCurrentPosition(), 40u);  // from where it paused
    EXPECT_TRUE(s.VoiceBuffer(0)->IsLooping());              // each voice with its own loop flag
    EXPECT_FALSE(s.VoiceBuffer(1)->IsLooping());

    // From -1, two suspends must not lose the paused marks of the first.
    EXPECT_EQ(d->Resume(), -1);
    // The count climbs from -1 through 0 to 1 over these two calls, and the next Resume brings it
    // back to 0, where both voices must start again.
    d->Suspend();
    d->Suspend();
    EXPECT_FALSE(s.IsPlaying(-1));
    EXPECT_EQ(d->Resume(), 0);
    EXPECT_TRUE(s.IsPlaying(0));
    EXPECT_TRUE(s.IsPlaying(1));
    s.Stop(-1);
}

TEST_F(SoundDeviceTest, LoadRefusesWhatTheMixerCannotPlay) {
    auto signal = testwave::TestSignal(1, 2000, 22050);
    auto adpcm = testwave::Encode(testwave::Codec::ImaAdpcm, 1, 22050, signal);
    // Fourteen bytes end just before the field for bits per sample.
    std::vector<uint8_t> fmt14 = testwave::PcmFmt(2, 44100, 16);
    fmt14.resize(14);
    struct {
        const char* what;
        std::vector<uint8_t> image;
    } cases[] = {
        {"ADPCM has no static conversion", adpcm},
        {"14-byte fmt has no bits", testwave::RiffImage({{"fmt ", fmt14}, {"data", {1, 2, 3, 4}}})},
        {"empty data", testwave::RiffImage({{"fmt ", testwave::PcmFmt(2, 44100, 16)}, {"data", {}}})},
        {"not RIFF", {'O', 'g', 'g', 'S', 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        TStaticSound s;
        EXPECT_FALSE(s.LoadMemory(c.image.data(), static_cast<uint32_t>(c.image.size()), 1)) << c.what;
        EXPECT_FALSE(s.IsLoaded());
    }
    // A header that claims 0 bytes per second loads with length 0 instead of dividing by it.
    auto no_rate_fmt = testwave::PcmFmt(2, 44100, 16);
    // Bytes 8 to 11 of the chunk hold the average bytes per second, the divisor when a length is
    // worked out, as in 12000 * 1000 / 176400 = 68.
    no_rate_fmt[8] = no_rate_fmt[9] = no_rate_fmt[10] = no_rate_fmt[11] = 0;
    auto no_rate = testwave::RiffImage({{"fmt ", no_rate_fmt}, {"data", {1, 2, 3, 4}}});
    TStaticSound zero;
    EXPECT_TRUE(zero.LoadMemory(no_rate.data(), static_cast<uint32_t>(no_rate.size()), 1));
    EXPECT_EQ(zero.GetLength(), 0u);
    TStaticSound twice;
    auto wave = testwave::Pcm16Wave(2, 44100, {1, 2});
    EXPECT_TRUE(twice.LoadMemory(wave.data(), static_cast<uint32_t>(wave.size()), 1));
    // A sound loads once; a second image is refused instead of replacing the first.
    EXPECT_FALSE(twice.LoadMemory(wave.data(), static_cast<uint32_t>(wave.size()), 1));
    EXPECT_FALSE(twice.LoadFile(u"no\\such\\file.wav", 1));
}

// Samples are scaled by 32767 and cut toward zero, so 0.5 gives 16383 from 16383.5. The clip has
// to come before the conversion to an integer, since 1e30 does not fit one and C++ leaves such a
// conversion undefined.
TEST(OggSample, ScaleTruncateClip) {
    struct {
        float in;
        int16_t out;
    } cases[] = {{1.0f, 32767},   {-1.0f, -32767}, {1.5f, 32767},  {-1.5f, -32768}, {0.5f, 16383},
                 {-0.5f, -16383}, {0.0f, 0},       {1e30f, 32767}, {-1e30f, -32768}};
    for (const auto& c : cases)
        EXPECT_EQ(OggSampleToPcm16(c.in), c.out) << c.in;
}

TEST_F(SoundDeviceTest, OggDecodesLikeTheReference) {
    auto signal = testwave::TestSignal(2, 30000, 44100);
    auto ogg = testogg::Encode(2, 44100, signal);
    ASSERT_FALSE(ogg.empty());
    MemoryBlock pcm;
    uint16_t channels = 0;
    uint32_t rate = 0;
    ASSERT_TRUE(DecodeOggVorbisImage(ogg.data(), ogg.size(), &pcm, &channels, &rate));
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rate, 44100u);
    auto reference = testogg::ReferenceDecode(ogg);
    // pcm counts bytes and the reference 16-bit samples, hence the factor 2; the fatal check also
    // keeps memcmp inside both buffers.
    ASSERT_EQ(pcm.size(), reference.size() * 2);
    EXPECT_EQ(std::memcmp(pcm.data(), reference.data(), pcm.size()), 0);

    TOggSound s;
    ASSERT_TRUE(s.LoadMemory(ogg.data(), static_cast<uint32_t>(ogg.size()), 2));
    EXPECT_EQ(s.GetDataSize(), reference.size() * 2);
    EXPECT_EQ(s.GetLength(), reference.size() / 2 * 1000 / 44100);
    s.Play(false, -1);
    EXPECT_EQ(Render(reference.size() / 2), reference);

    // Damaged images fail cleanly: cut short, or not Ogg at all.
    std::vector<uint8_t> cut(ogg.begin(), ogg.begin() + 60);
    EXPECT_FALSE(DecodeOggVorbisImage(cut.data(), cut.size(), &pcm, &channels, &rate));
    TOggSound wave_as_ogg;
    auto wave = testwave::Pcm16Wave(2, 44100, {1, 2});
    EXPECT_FALSE(wave_as_ogg.LoadMemory(wave.data(), static_cast<uint32_t>(wave.size()), 1));
}

TEST_F(SoundDeviceTest, FactoryFlipsItsPreferenceAfterTheOtherKind) {
    auto wave = testwave::Pcm16Wave(2, 44100, testwave::TestSignal(2, 1000, 44100));
    auto ogg = testogg::Encode(1, 22050, testwave::TestSignal(1, 5000, 22050));
    TSoundFactory factory(true);
    auto a = factory.CreateFromMemory(wave.data(), static_cast<uint32_t>(wave.size()));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->VoicesMade(), kFactoryVoices);
    EXPECT_FALSE(factory.OggFirst());  // WAVE came second, so WAVE goes first now
    auto b = factory.CreateFromMemory(ogg.data(), static_cast<uint32_t>(ogg.size()));
    ASSERT_NE(b, nullptr);
    EXPECT_NE(dynamic_cast<TOggSound*>(b.get()), nullptr);
    EXPECT_TRUE(factory.OggFirst());
    // A hundred bytes of 7 are neither kind: both attempts fail, and the order stays as it was,
    // since it changes only when the second choice opens.
    std::vector<uint8_t> junk(100, 7);
    EXPECT_EQ(factory.CreateFromMemory(junk.data(), 100), nullptr);
    EXPECT_TRUE(factory.OggFirst());

    auto path = WriteTemp("factory_test.wav", wave);
    auto c = factory.CreateFromFile(path);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetName(), path);
    EXPECT_FALSE(factory.OggFirst());
    EXPECT_EQ(factory.CreateFromFile(u"missing.ogg"), nullptr);
}

}  // namespace
