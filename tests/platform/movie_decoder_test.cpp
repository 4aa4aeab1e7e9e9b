#include "platform/movie_decoder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "support/time_limit.h"

namespace {

const std::string kMovies = std::string(KSB_TEST_DATA) + "/movie/";

struct Rgb {
    int r, g, b;
};
// The colours of the ten frames of the fixtures, in order.
const Rgb kColours[10] = {{255, 0, 0},   {0, 255, 0},     {0, 0, 255},     {255, 255, 0}, {0, 255, 255},
                          {255, 0, 255}, {255, 255, 255}, {128, 128, 128}, {255, 128, 0}, {0, 0, 0}};

// Waits (bounded) until the decoder has a frame for time ms whose time is at least minTime.
const plat::MovieFrame* WaitFrame(plat::MovieDecoder& m, int64_t ms, int64_t minTime) {
    for (int i = 0; i < 500; ++i) {
        const plat::MovieFrame* f = m.FrameAt(ms);
        if (f && f->timeMs >= minTime)
            return f;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return m.FrameAt(ms);
}

void ExpectCentre(const plat::MovieFrame& f, const Rgb& c) {
    uint32_t p = f.pixels[static_cast<size_t>(f.height / 2) * f.width + f.width / 2];
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), c.r, 12);
    EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), c.g, 12);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), c.b, 12);
    EXPECT_EQ(p >> 24, 0xFFu);
}

TEST(MovieDecoder, FramesComeInOrderAndEnd) {
    for (const char* name : {"colours_silent.mpg", "colours_sound.mpg"}) {
        SCOPED_TRACE(name);
        std::string error;
        auto m = plat::MovieDecoder::Open(kMovies + name, &error);
        ASSERT_TRUE(m) << error;
        EXPECT_EQ(m->Width(), 64);
        EXPECT_EQ(m->Height(), 48);
        EXPECT_EQ(m->HasAudio(), std::string(name) == "colours_sound.mpg");
        m->Seek(0);
        for (int i = 0; i < 10; ++i) {
            const plat::MovieFrame* f = WaitFrame(*m, i * 40 + 20, i * 40);
            ASSERT_TRUE(f);
            EXPECT_EQ(f->timeMs, i * 40);
            ExpectCentre(*f, kColours[i]);
        }
        for (int i = 0; i < 500 && !m->Finished(1000); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(m->Finished(1000));
        EXPECT_FALSE(m->Failed());
    }
}

TEST(MovieDecoder, SeekRestartsAtThePosition) {
    auto m = plat::MovieDecoder::Open(kMovies + "colours_silent.mpg", nullptr);
    ASSERT_TRUE(m);
    m->Seek(0);
    ASSERT_TRUE(WaitFrame(*m, 390, 360));
    m->Seek(200);
    const plat::MovieFrame* f = WaitFrame(*m, 200, 200);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->timeMs, 200);
    ExpectCentre(*f, kColours[5]);
}

TEST(MovieDecoder, SoundIsStereo44100) {
    auto m = plat::MovieDecoder::Open(kMovies + "colours_sound.mpg", nullptr);
    ASSERT_TRUE(m);
    m->Seek(0);
    std::vector<int16_t> buf(44100 * 2);
    size_t got = 0;
    for (int i = 0; i < 500 && got < 8000; ++i) {
        got += m->ReadAudio(buf.data() + got * 2, 8000 - got);
        if (got < 8000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(got, 8000u);
    int peak = 0;
    for (size_t i = 0; i < got * 2; i += 2) {
        peak = std::max(peak, std::abs(static_cast<int>(buf[i])));
        ASSERT_EQ(buf[i], buf[i + 1]) << "mono goes to both speakers alike, at " << i / 2;
    }
    // The mono tone peaks at 4095 in the file: it keeps its level rather than losing 3 dB (2896).
    EXPECT_GT(peak, 3700);
}

// A sound stream that changes from two channels at 44100 Hz to one at 48000 Hz mid-way (found by
// fuzz_movie): the resampler made for the first frames read a second plane the later ones lack.
TEST(MovieDecoder, SoundThatChangesItsChannelsAndRateMidWay) {
    auto m = plat::MovieDecoder::Open(std::string(KSB_TEST_DATA) + "/fuzz/movie_sound_changes_channels.mpg",
                                      nullptr);
    ASSERT_TRUE(m);
    std::vector<int16_t> buf(4096 * 2);
    size_t got = 0;
    for (int64_t ms = 0; ms < 2000 && !m->Finished(ms); ms += 10) {
        (void)m->FrameAt(ms);
        got += m->ReadAudio(buf.data(), 4096);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GT(got, 0u) << "the sound before and after the change still comes";
}

// A stepped clock waits for the decoder: each call hands over exactly the frame due and the
// sound asked for, with no polling, to the end of the file.
TEST(MovieDecoder, WaitForTimeDeliversTheDueFrameAndSound) {
    for (const char* name : {"colours_silent.mpg", "colours_sound.mpg"}) {
        SCOPED_TRACE(name);
        auto m = plat::MovieDecoder::Open(kMovies + name, nullptr);
        ASSERT_TRUE(m);
        m->Seek(0);
        constexpr size_t kFrameSound = 1764;  // 40 ms
        std::vector<int16_t> buf(kFrameSound * 2);
        for (int i = 0; i < 10; ++i) {
            const int64_t ms = i * 40 + 39;
            ASSERT_TRUE(m->WaitForTime(ms, kFrameSound, 2000)) << "at " << ms;
            const plat::MovieFrame* f = m->FrameAt(ms);
            ASSERT_TRUE(f);
            EXPECT_EQ(f->timeMs, i * 40);
            if (m->HasAudio() && i < 9) {  // the last piece of the 0.4 s may come short
                EXPECT_EQ(m->ReadAudio(buf.data(), kFrameSound), kFrameSound) << "at " << ms;
            }
        }
        ASSERT_TRUE(m->WaitForTime(1000, kFrameSound, 2000));
        EXPECT_TRUE(m->Finished(1000));
    }
}

// A seek starts the sound afresh: the resampler (22050 Hz here) keeps nothing from before it.
TEST(MovieDecoder, SoundAfterASeekIsTheSameEveryTime) {
    auto m = plat::MovieDecoder::Open(kMovies + "colours.avi", nullptr);
    ASSERT_TRUE(m);
    std::vector<int16_t> first(8000 * 2), again(8000 * 2);
    for (std::vector<int16_t>* into : {&first, &again}) {
        m->Seek(0);
        ASSERT_TRUE(m->WaitForTime(0, 8000, 2000));
        ASSERT_EQ(m->ReadAudio(into->data(), 8000), 8000u);
        ASSERT_TRUE(m->WaitForTime(200, 8000, 2000));  // decode on, so the resampler holds more
    }
    EXPECT_EQ(first, again);
    EXPECT_LT(std::abs(static_cast<int>(first[0])), 400) << "the tone starts at its zero crossing";
}

TEST(MovieDecoder, BadFilesFailWithAReason) {
    for (std::string path : {kMovies + "missing.mpg", std::string(KSB_TEST_DATA) + "/README.md"}) {
        std::string error;
        EXPECT_FALSE(plat::MovieDecoder::Open(path, &error));
        EXPECT_FALSE(error.empty());
    }
}

// A pipe nobody writes, a device and a folder in a movie's place are movies that cannot be
// opened, at once: the open must not wait for a writer.
TEST(MovieDecoder, OnlyARegularFileIsAMovie) {
    const std::string dir =
        std::filesystem::temp_directory_path() / ("ksb-movie-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string fifo = dir + "/eyecatch.avi";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero"), dir}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(test_limits::FinishesWithin(20, [&] {
            std::string error;
            return !plat::MovieDecoder::Open(path, &error) &&
                   error.find("not a regular file") != std::string::npos;
        }));
    }
    // The same bytes as a regular file open.
    std::filesystem::remove(fifo);
    std::filesystem::copy_file(kMovies + "colours_silent.mpg", fifo);
    std::string error;
    EXPECT_TRUE(plat::MovieDecoder::Open(fifo, &error)) << error;
    std::filesystem::remove_all(dir);
}

}  // namespace
