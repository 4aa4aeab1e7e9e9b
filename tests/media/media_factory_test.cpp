/*
 * Runs TMediaFactory against small pictures, sounds and an archive written to a scratch folder,
 * and checks the objects it makes from names. Names are relative to the base path, use backslashes
 * and may differ in case from the files on disk. Filters have to be added before the formats they
 * read are asked for. Sounds are then rendered without a real device, so their samples can be
 * compared.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/path.h"
#include "graphics/argb_image.h"
#include "graphics/grey_mask.h"
#include "media/media_factory.h"
#include "media/sound_channel.h"
#include "media/sound_factory.h"
#include "media/static_sound.h"
#include "resource/archive_filter.h"
#include "resource/bmp_filter.h"
#include "resource/dib.h"
#include "sound_test_util.h"
#include "support/archive_writer.h"
#include "support/bmp_bytes.h"
#include "support/ogg_writer.h"
#include "support/wave_writer.h"

namespace {

// A 2x1 24-bit picture of the two colours (0xRRGGBB).
std::vector<uint8_t> Bmp2x1(uint32_t left, uint32_t right) {
    testbmp::Header h;
    h.width = 2;
    h.height = 1;
    std::vector<uint8_t> pixels;
    // Pixels are stored blue first, so the low byte of 0xRRGGBB goes out first. Two pixels take
    // six bytes, and the two zeros below bring the row to eight.
    for (uint32_t c : {left, right})
        pixels.insert(pixels.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
    pixels.insert(pixels.end(), {0, 0});  // rows are padded to four bytes
    return testbmp::BmpFile(testbmp::InfoBlock(h), pixels);
}

class MediaFactoryTest : public HeadlessSoundTest {
protected:
    void SetUp() override {
        HeadlessSoundTest::SetUp();
        folder_ = ScratchFolder() + "/media_factory_test";
        std::filesystem::create_directories(folder_ + "/cg");
        Write("cg/pic.bmp", Bmp2x1(0x102030, 0xA0B0C0));
        Write("cg/pica.bmp", Bmp2x1(0x404040, 0xC0C0C0));
        Write("cg/solo.bmp", Bmp2x1(0x112233, 0x445566));
        Write("se/click.wav", testwave::Pcm16Wave(1, 22050, {100, 200, 300}));
        factory_.Initialize();
        factory_.SetBasePath(FromHostPath(folder_));
        factory_.AddFilter(std::make_unique<TBmpFilter>());
    }
    void TearDown() override {
        // Takes the sound factory away while the sound set-up still stands; the base TearDown
        // comes last, in the reverse order of SetUp.
        factory_.SetSoundFactory(nullptr, false);
        HeadlessSoundTest::TearDown();
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        // Makes the parent folder first, because an ofstream does not create folders and would
        // fail without a word.
        std::filesystem::create_directories(std::filesystem::path(folder_ + "/" + name).parent_path());
        std::ofstream(folder_ + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    std::string folder_;
    TMediaFactory factory_;
};

// The letter goes in front of the last dot of the file name. A dot in a folder name does not
// count, so "a.b\\pic" gets it at the very end.
TEST(MediaNames, AlphaCompanion) {
    struct {
        const char16_t* name;
        const char16_t* companion;
    } cases[] = {{u"cg\\pic.bmp", u"cg\\pica.bmp"},
                 {u"pic", u"pica"},
                 {u"a.b\\pic", u"a.b\\pica"},
                 {u"x.tar.png", u"x.tara.png"}};
    for (const auto& c : cases)
        EXPECT_EQ(AlphaCompanionName(c.name), c.companion);
}

TEST_F(MediaFactoryTest, ImagesTakeTheirAlphaCompanion) {
    auto image = factory_.CreateImage(u"CG\\PIC.BMP", true);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width(), 2);
    EXPECT_TRUE(image->HasAlphaChannel());
    // The companion's grey level becomes the alpha: 0x40 on the left and 0xC0 on the right. The
    // colours still come from pic.bmp.
    EXPECT_EQ(image->GetPixel(0, 0) >> 24, 0x40u);
    EXPECT_EQ(image->GetPixel(1, 0) >> 24, 0xC0u);
    EXPECT_EQ(image->GetPixel(1, 0) & 0xFFFFFF, 0xA0B0C0u);

    auto plain = factory_.CreateImage(u"cg\\pic.bmp", false);
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->HasAlphaChannel());
    auto solo = factory_.CreateImage(u"cg\\solo.bmp", true);  // no companion: loads as it is
    ASSERT_NE(solo, nullptr);
    EXPECT_FALSE(solo->HasAlphaChannel());
    EXPECT_EQ(factory_.CreateImage(u"cg\\none.bmp", true), nullptr);

    auto mask = factory_.CreateMask(u"cg\\pica.bmp");
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->Row(0)[0], 0x40);
    EXPECT_EQ(mask->Row(0)[1], 0xC0);
    EXPECT_EQ(factory_.CreateMask(u"cg\\none.bmp"), nullptr);
}

TEST_F(MediaFactoryTest, SoundsWithAndWithoutASoundFactory) {
    auto plain = factory_.CreateSound(u"SE\\Click.wav");  // no factory: a WAVE static sound
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->VoicesMade(), kFactoryVoices);
    EXPECT_EQ(factory_.CreateSound(u"se\\none.wav"), nullptr);
    auto* sf = new TSoundFactory(true);
    // Passing true hands the factory over, so the test must not delete sf.
    factory_.SetSoundFactory(sf, true);
    EXPECT_EQ(factory_.GetSoundFactory(), sf);
    auto made = factory_.CreateSound(u"se\\click.wav");
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(sf->OggFirst());
    EXPECT_EQ(GetMediaFactory(), &factory_);
}

TEST_F(MediaFactoryTest, SoundsAndStreamsFromAnArchiveMember) {
    // Three stereo frames, left and right in turn. Render(3) below gives back six values, and they
    // match exactly since nothing rescales or resamples them.
    std::vector<int16_t> click = {100, -100, 200, -200, 300, -300};
    auto ogg = testogg::Encode(2, 44100, testwave::TestSignal(2, 30000, 44100));
    archive_writer::ArchiveOptions o;
    o.locator = true;
    o.packEntries = true;
    Write("pack.gca",
          archive_writer::WriteArchive(
              {{"se\\click.wav", testwave::Pcm16Wave(2, 44100, click)}, {"bgm\\music.ogg", ogg}}, o));
    factory_.AddFilter(std::make_unique<TGcaFilter>(2));

    // The archive file is named like a folder, and the rest of the name picks the member inside
    // it.
    auto sound = factory_.CreateSound(u"pack.gca\\se\\click.wav");
    ASSERT_NE(sound, nullptr);
    sound->Play(false, -1);
    EXPECT_EQ(Render(3), click);

    TSoundChannel channel;
    // The part after the semicolon is an option and not part of the member name: "is10" sets the
    // loop start to sample 10.
    ASSERT_TRUE(channel.CreateStream(u"pack.gca\\bgm\\music.ogg;is10"));
    ASSERT_NE(dynamic_cast<TOggStreamSound*>(channel.GetStream()), nullptr);
    EXPECT_EQ(channel.GetStream()->LoopStartSamples(), 10u);
    // The size is in bytes of decoded sound: two channels of two bytes make four for each of the
    // 30000 frames.
    EXPECT_EQ(channel.GetStream()->GetDataSize(), 30000u * 4);
    channel.Play(true);
    auto out = RenderPaced(40000);
    EXPECT_TRUE(channel.IsPlaying());
    int64_t energy = 0;
    // The output holds two values per frame, so the first one after the stream's 30000 frames is
    // at 60000. The 10000 frames left would add up to almost nothing if the stream had stopped
    // instead of looping.
    for (size_t i = 2 * 30000; i < out.size(); ++i)
        energy += std::abs(out[i]);
    EXPECT_GT(energy, 1000000);  // still sounding after the member's end: it looped
    channel.ReleaseStream();
}

}  // namespace
