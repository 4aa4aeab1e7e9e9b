/*
 * Checks sound banks, the streaming channel and the gMusic manager by playing generated files on a
 * headless device and reading back state or mixed samples. The fixture opens the device, then
 * makes the mixer and the media factory that finds plain names such as beep.wav in its scratch
 * folder, and takes them down in reverse. The saving tests compare a manager's bytes with records
 * built by hand, then load good and damaged ones. Throughout, the state of a sound is kept apart
 * from whether it is heard: a muted sound may be in the playing state.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/buffer_stream.h"
#include "core/error.h"
#include "core/path.h"
#include "core/serializer.h"
#include "media/media_factory.h"
#include "media/music.h"
#include "media/sound_bank.h"
#include "media/sound_channel.h"
#include "media/sound_factory.h"
#include "media/sound_mixer.h"
#include "sound_test_util.h"
#include "support/ogg_writer.h"
#include "support/wave_writer.h"

namespace {

// A headless device, the mixer, and a media factory over a folder of generated sounds.
class SoundBankTest : public HeadlessSoundTest {
protected:
    void SetUp() override {
        HeadlessSoundTest::SetUp();
        folder_ = ScratchFolder() + "/sound_bank_test";
        std::filesystem::create_directories(folder_);
        // Sizes are frames times two channels: beep.wav has 4410 frames, a tenth of a second, and
        // can run out inside a test; long.wav lasts two seconds.
        Write("beep.wav", testwave::Pcm16Wave(2, 44100, std::vector<int16_t>(2 * 4410, 8000)));
        Write("long.wav", testwave::Pcm16Wave(2, 44100, std::vector<int16_t>(2 * 88200, 8000)));
        Write("music.ogg", testogg::Encode(2, 44100, testwave::TestSignal(2, 44100, 44100)));
        Write("music.wav", testwave::Pcm16Wave(2, 22050, testwave::TestSignal(2, 22050, 22050)));
        mixer_ = std::make_unique<TSoundMixer>();
        factory_ = std::make_unique<TMediaFactory>();
        factory_->Initialize();
        factory_->SetBasePath(FromHostPath(folder_));
        factory_->SetSoundFactory(new TSoundFactory(true), true);
    }
    void TearDown() override {
        // The factory and the mixer go before the base class closes the device, because it then
        // expects no device to be left, and a sound still alive would keep one.
        factory_.reset();
        mixer_.reset();
        HeadlessSoundTest::TearDown();
    }
    // Written from outside the player: its folder listings are dropped, as a new engine would.
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(folder_ + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        ForgetHostNames();
    }
    std::string folder_;
    std::unique_ptr<TSoundMixer> mixer_;
    std::unique_ptr<TMediaFactory> factory_;
};

// Attenuations are hundredths of a decibel, and each halving of the level costs about 1000 of
// them: 64 gives -988, 32 gives -1988. Level 0 leaves the curve and gets the floor of -10000.
TEST(SoundLevels, VolumeTable) {
    struct {
        int32_t level, attenuation;
    } cases[] = {{0, -10000}, {1, -6988}, {2, -5988},   {32, -1988}, {64, -988},
                 {126, -11},  {127, 0},   {-5, -10000}, {128, 0},    {100000, 0}};
    for (const auto& c : cases) {
        // Only 0 to 127 may index the table. The function has to take every level, treating -5 as
        // 0 and 128 or 100000 as 127, so the rows out of range go to it alone.
        if (c.level >= 0 && c.level <= 127) {
            EXPECT_EQ(SoundVolumeTable[c.level], c.attenuation) << c.level;
        }
        EXPECT_EQ(SoundAttenuationForLevel(c.level), c.attenuation) << c.level;
    }
}

TEST_F(SoundBankTest, EffectiveLevelsAndAttenuation) {
    TSoundBank bank;
    int32_t id = bank.Add(u"beep.wav", false);
    TSoundObject* e = bank.Find(id);
    e->SetVolume(64);
    EXPECT_EQ(e->GetSoundAttenuation(true), -988);
    // Levels multiply on a scale of 127 and round down: 64 * 64 / 127 = 32, whose table value is
    // -1988. The argument true asks for this combined level, false for the entry's own.
    bank.SetVolume(64);
    EXPECT_EQ(e->GetVolume(true), 32);
    EXPECT_EQ(e->GetSoundAttenuation(true), -1988);
    // The bank was never handed the mixer, yet the master level reaches it: the bank falls to 64 *
    // 64 / 127 = 32 and the entry to 64 * 32 / 127 = 16.
    mixer_->SetMasterVolume(64);
    EXPECT_EQ(bank.GetVolume(true), 32);
    EXPECT_EQ(e->GetVolume(true), 64 * 32 / 127);
    e->SetVolume(0);
    EXPECT_EQ(e->GetSoundAttenuation(true), -10000);
    EXPECT_FALSE(e->IsMuted(true));  // level 0 is silent, not muted
    mixer_->SetMute(true);
    EXPECT_TRUE(e->IsMuted(true));
    EXPECT_FALSE(e->IsMuted(false));
    e->SetVolume(500);  // out of range: the table is not read past its end
    EXPECT_EQ(e->GetSoundAttenuation(false), 0);
}

TEST_F(SoundBankTest, AutomaticIdsAndMissingIds) {
    TSoundBank bank;
    EXPECT_EQ(bank.Add(u"beep.wav", false), 1000);
    EXPECT_EQ(bank.Add(u"beep.wav", false), 1001);
    EXPECT_EQ(bank.CreateEntryAt(1002), 1002);
    EXPECT_EQ(bank.Add(u"beep.wav", false), 1003);  // a taken id is skipped
    EXPECT_EQ(bank.Add(u"missing.wav", true), -1);
    EXPECT_EQ(bank.FindByName(u"beep.wav"), bank.Find(1000));
    EXPECT_EQ(bank.Find(7), nullptr);
    bank.SetEntryVolume(7, 5);  // nothing happens
    EXPECT_EQ(bank.GetEntryVolume(7, false), 127);
    bank.PlayEntry(7, false);
    bank.Remove(1000);
    EXPECT_EQ(bank.Find(1000), nullptr);
    bank.Clear();
    EXPECT_EQ(bank.EntryCount(), 0u);
}

// Load by id: asked to, the entry makes its sound at once, so a file gone later still plays;
// otherwise at its first play. A file that cannot be made leaves the entry, playing nothing.
TEST_F(SoundBankTest, LoadByIdMakesTheSoundNowOrAtFirstPlay) {
    Write("gone.wav", testwave::Pcm16Wave(2, 44100, std::vector<int16_t>(2 * 4410, 8000)));
    Write("later.wav", testwave::Pcm16Wave(2, 44100, std::vector<int16_t>(2 * 4410, 8000)));
    TSoundBank bank;
    EXPECT_TRUE(bank.Load(1, u"gone.wav", true));
    EXPECT_TRUE(bank.Load(2, u"later.wav", false));
    EXPECT_FALSE(bank.Load(3, u"missing.wav", true));
    ASSERT_NE(bank.Find(1), nullptr);
    EXPECT_NE(bank.Find(1)->GetBuffer(), nullptr);
    EXPECT_EQ(bank.Find(2)->GetBuffer(), nullptr);
    ASSERT_NE(bank.Find(3), nullptr);
    EXPECT_EQ(bank.Find(3)->GetName(), u"missing.wav");
    std::filesystem::remove(folder_ + "/gone.wav");
    std::filesystem::remove(folder_ + "/later.wav");
    bank.PlayEntry(1, false);
    bank.PlayEntry(2, false);
    bank.PlayEntry(3, false);
    EXPECT_TRUE(bank.Find(1)->IsPlaying());
    EXPECT_FALSE(bank.Find(2)->IsPlaying());
    EXPECT_FALSE(bank.Find(3)->IsPlaying());
}

TEST_F(SoundBankTest, BankMuteLeavesPlayingEntriesAndSilencesTheNextPlay) {
    TSoundBank bank;
    int32_t a = bank.Add(u"long.wav", true);
    int32_t b = bank.Add(u"long.wav", true);
    ASSERT_GE(a, 0);
    // Full left pan, given along with the first play. Odd samples of the interleaved output are
    // the right channel, so out[1] must be 0 although the file holds 8000 throughout.
    bank.PlayEntryPan(a, -10000, true);
    EXPECT_TRUE(bank.Find(a)->IsPlaying());
    EXPECT_EQ(bank.Find(a)->GetPan(), -10000);  // the pan reached the first play
    auto out = Render(4);
    EXPECT_EQ(out[1], 0);
    // A bank mute leaves running sounds alone and takes effect at the next play, unlike the group
    // mute of a channel, which stops the stream that is running.
    bank.SetMute(true);
    EXPECT_TRUE(bank.Find(a)->IsPlaying());  // already playing: goes on
    bank.PlayEntry(b, false);
    EXPECT_EQ(bank.Find(b)->GetState(), kSoundStatePlaying);
    EXPECT_FALSE(bank.Find(b)->IsPlaying());  // marked playing without sounding
    bank.SetMute(false);
    bank.Find(b)->SetMute(true);
    bank.Find(b)->SetMute(false);  // its own unmute while in state 2 plays it
    EXPECT_TRUE(bank.Find(b)->IsPlaying());
    bank.StopAll();
    EXPECT_FALSE(bank.AnyPlaying());
    EXPECT_EQ(bank.Find(a)->GetState(), kSoundStateStopped);
}

TEST_F(SoundBankTest, ChannelPrefersTheKindThatOpened) {
    TSoundChannel channel;
    EXPECT_TRUE(channel.OggFirst());
    // The channel tries Ogg first, fails on a WAVE file, opens it as the other kind and swaps its
    // order, so the next WAVE file needs no failed attempt. The Ogg file after it swaps the order
    // back.
    ASSERT_TRUE(channel.CreateStream(u"music.wav"));
    EXPECT_NE(dynamic_cast<TWaveStreamSound*>(channel.GetStream()), nullptr);
    EXPECT_FALSE(channel.OggFirst());
    ASSERT_TRUE(channel.CreateStream(u"MUSIC.OGG;is100"));  // any letter case, options kept
    EXPECT_NE(dynamic_cast<TOggStreamSound*>(channel.GetStream()), nullptr);
    EXPECT_EQ(channel.GetStream()->LoopStartSamples(), 100u);
    EXPECT_TRUE(channel.OggFirst());
    EXPECT_FALSE(channel.CreateStream(u"missing.ogg"));
}

TEST_F(SoundBankTest, MutingTheMusicGroupStopsAndUnmutingRestarts) {
    TSoundChannel channel;
    ASSERT_TRUE(channel.CreateStream(u"music.ogg"));
    ASSERT_TRUE(channel.Play(true));
    // 20000 of the 44100 frames, so the stream is well inside the file when the mute comes and
    // position 0 afterwards can only mean a restart. Resuming would give 20000 * 4 = 80000 bytes.
    RenderPaced(20000);
    EXPECT_TRUE(channel.IsPlaying());
    channel.SetGroupMute(true);
    EXPECT_FALSE(channel.IsPlaying());
    EXPECT_EQ(channel.GetState(), kSoundStatePlaying);
    channel.SetGroupMute(false);
    EXPECT_TRUE(channel.IsPlaying());
    EXPECT_EQ(channel.GetStream()->GetPosition(), 0u);  // from the start
    channel.SetVolume(64);
    EXPECT_EQ(channel.GetStream()->GetVolume(0), -988);
    channel.Stop();
    EXPECT_EQ(channel.GetState(), kSoundStateStopped);

    // A channel muted when the stream is asked for keeps only the name, and makes the
    // stream when it is played unmuted.
    channel.SetMute(true);
    EXPECT_TRUE(channel.CreateStream(u"music.ogg"));
    EXPECT_EQ(channel.GetStream(), nullptr);
    EXPECT_TRUE(channel.Play(false));
    EXPECT_EQ(channel.GetStream(), nullptr);
    channel.SetMute(false);
    ASSERT_NE(channel.GetStream(), nullptr);
    EXPECT_TRUE(channel.IsPlaying());
    channel.Stop();
}

std::vector<uint8_t> Save(gMusic& music) {
    TBufferStream s;
    // The second argument picks the direction: true stores, false loads, and gMusic::Serialize
    // serves for both.
    TSerializer ar(&s, true, false);
    music.Serialize(ar);
    return std::vector<uint8_t>(s.GetData(), s.GetData() + s.Size());
}

// "g" marks, a string, then the level, loop flags and state of one record.
std::vector<uint8_t> Record(const std::u16string& name, int16_t level, uint8_t loop, int16_t state) {
    std::vector<uint8_t> r = {0x67, 0};
    TBufferStream s;
    TSerializer ar(&s, true, false);
    ar.WriteWString(u"Name", name);
    r.insert(r.end(), s.GetData(), s.GetData() + s.Size());
    // Level and state are 16-bit, low byte first, with the one-byte loop flag between: level 127,
    // loop 1, state 2 becomes 7F 00 01 02 00, then the closing mark. State 1 is stopped and 2 is
    // playing.
    r.insert(r.end(), {uint8_t(level), uint8_t(uint16_t(level) >> 8), loop, uint8_t(state),
                       uint8_t(uint16_t(state) >> 8), 0x67, 0});
    return r;
}

TEST_F(SoundBankTest, MusicRecordBytes) {
    gMusic music;
    music.Init(mixer_.get());
    // A whole save is the mark, then pairs of id and record ended by the id FF FF, then two
    // records without ids, then the mark. A fresh manager has no entry worth saving, so the id
    // list is empty and both closing records are blank.
    std::vector<uint8_t> fresh = {0x67, 0, 0xFF, 0xFF};
    auto blank = Record(u"", 127, 0, 1);
    fresh.insert(fresh.end(), blank.begin(), blank.end());
    fresh.insert(fresh.end(), blank.begin(), blank.end());
    fresh.insert(fresh.end(), {0x67, 0});
    EXPECT_EQ(Save(music), fresh);

    music.FindSeEntry(3)->Load(u"long.wav", false);
    music.FindSeEntry(3)->Play(true);
    music.FindSeEntry(9)->SetVolume(100);  // no name, but a level to keep
    music.Bgm().CreateStream(u"music.ogg");
    music.Bgm().Play(true);
    // Ids come in rising order, low byte first. An entry is written here when it differs from a
    // fresh one, even by its level alone; of the two records after the list, the last is Bgm.
    std::vector<uint8_t> expected = {0x67, 0, 3, 0};
    auto se3 = Record(u"long.wav", 127, 1, 2);
    expected.insert(expected.end(), se3.begin(), se3.end());
    expected.insert(expected.end(), {9, 0});
    auto se9 = Record(u"", 100, 0, 1);
    expected.insert(expected.end(), se9.begin(), se9.end());
    expected.insert(expected.end(), {0xFF, 0xFF});
    expected.insert(expected.end(), blank.begin(), blank.end());
    auto bgm = Record(u"music.ogg", 127, 1, 2);
    expected.insert(expected.end(), bgm.begin(), bgm.end());
    expected.insert(expected.end(), {0x67, 0});
    EXPECT_EQ(Save(music), expected);

    // Loading into a reset manager plays the looped entries again.
    auto saved = Save(music);
    music.StopAll();
    TBufferStream in(saved.data(), static_cast<uint32_t>(saved.size()));
    TSerializer ar(&in, false, false);
    music.Serialize(ar);
    EXPECT_TRUE(music.FindSeEntry(3)->IsPlaying());
    EXPECT_TRUE(music.FindSeEntry(3)->GetLoop());
    EXPECT_EQ(music.FindSeEntry(9)->OwnLevel(), 100);
    EXPECT_TRUE(music.Bgm().IsPlaying());
    EXPECT_EQ(music.Bgm().GetName(), u"music.ogg");
    music.StopAll();
}

TEST_F(SoundBankTest, SavingChangesNoLiveState) {
    gMusic music;
    music.Init(mixer_.get());
    TSoundObject* once = music.FindSeEntry(1);
    once->Load(u"beep.wav", false);
    once->Play(false);
    // beep.wav has 4410 frames, so 5000 run past its end. Nothing moves its state on from playing,
    // and the save has to notice the end by itself.
    RenderPaced(5000);  // the one-shot has ended
    EXPECT_FALSE(once->IsPlaying());
    TSoundObject* muted = music.FindSeEntry(2);
    muted->Load(u"long.wav", false);
    muted->SetMute(true);
    muted->Play(true);
    music.Bgm().SetMute(true);
    music.Bgm().CreateStream(u"music.ogg");
    music.Bgm().Play(true);

    auto saved = Save(music);
    EXPECT_EQ(once->GetState(), kSoundStatePlaying);  // untouched by the save
    EXPECT_EQ(muted->GetState(), kSoundStatePlaying);
    EXPECT_EQ(music.Bgm().GetState(), kSoundStatePlaying);
    auto rec1 = Record(u"beep.wav", 127, 0, 1);  // finished: saved as stopped
    auto rec2 = Record(u"long.wav", 127, 1, 2);  // muted: still meant to play
    // The records are searched for because ids stand between them. A finished one-shot is stored
    // as 1, since nothing of it is left to play, while a muted loop stays 2 so that the wish to
    // play survives loading.
    EXPECT_NE(std::search(saved.begin(), saved.end(), rec1.begin(), rec1.end()), saved.end());
    EXPECT_NE(std::search(saved.begin(), saved.end(), rec2.begin(), rec2.end()), saved.end());
    auto bgm = Record(u"music.ogg", 127, 1, 2);
    EXPECT_TRUE(std::equal(bgm.begin(), bgm.end(), saved.end() - 2 - bgm.size()));

    // Unmuting after the snapshot still brings the music back.
    music.Bgm().SetMute(false);
    EXPECT_TRUE(music.Bgm().IsPlaying());
    music.StopAll();
}

TEST_F(SoundBankTest, DamagedMusicRecordFailsCleanly) {
    gMusic music;
    music.Init(mixer_.get());
    auto good = Save(music);
    // Bytes 2C 01 make 0x012C = 300, above 255, the highest id that FindSeEntry knows.
    std::vector<uint8_t> unknown_id = {0x67, 0, 0x2C, 0x01};  // SEID 300
    auto rec = Record(u"x", 127, 0, 1);
    unknown_id.insert(unknown_id.end(), rec.begin(), rec.end());
    std::vector<uint8_t> bad_mark = good;
    bad_mark[0] = 'T';
    // FF FF FF 7F stands where the first record's string begins: read as a length it is
    // 0x7FFFFFFF, with no bytes behind it.
    std::vector<uint8_t> huge_string = {0x67, 0, 0xFF, 0xFF, 0x67, 0, 0xFF, 0xFF, 0xFF, 0x7F};
    std::vector<uint8_t> cut(good.begin(), good.begin() + good.size() / 2);
    for (const auto& bytes : {unknown_id, bad_mark, huge_string, cut}) {
        TBufferStream in(const_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
        TSerializer ar(&in, false, false);
        try {
            music.Serialize(ar);
            // A non-fatal failure, so the remaining damaged inputs are still tried on the same
            // manager.
            ADD_FAILURE() << "accepted a damaged record of " << bytes.size() << " bytes";
        } catch (const TError& e) {
            EXPECT_EQ(e.code, kErrorSectionMismatch);
        }
    }
    EXPECT_FALSE(music.IsMuted(kSoundKindCd));
    music.SetMute(kSoundKindCd, true);
    EXPECT_FALSE(music.IsMuted(kSoundKindCd));
    EXPECT_EQ(music.GetVolume(kSoundKindCd), 0);
    music.SetMute(kSoundKindEffects, true);
    EXPECT_TRUE(music.IsMuted(kSoundKindEffects));
    EXPECT_FALSE(music.IsMuted(kSoundKindVoice));
    // Id 255 is the last one and leads to entry 0 of the voice bank; 256 is out of range and gives
    // null.
    EXPECT_EQ(music.FindSeEntry(255), music.VoiceBank().Find(0));
    EXPECT_EQ(music.FindSeEntry(256), nullptr);
}

}  // namespace
