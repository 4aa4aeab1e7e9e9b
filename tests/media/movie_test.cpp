#include "media/movie.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "core/path.h"
#include "media/sound_device.h"
#include "platform/display.h"
#include "platform/platform.h"
#include "platform/surface.h"
#include "sound_test_util.h"

namespace {

uint32_t g_now = 0;
uint32_t SteppedClock() { return g_now; }

std::u16string Fixture(const char* name) {
    return FromHostPath(std::string(KSB_TEST_DATA) + "/movie/" + name);
}

const uint32_t kColours[10] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF,
                               0xFF00FF, 0xFFFFFF, 0x808080, 0xFF8000, 0x000000};

bool Near(uint32_t pixel, uint32_t rgb) {
    for (int shift : {0, 8, 16}) {
        int a = static_cast<int>((pixel >> shift) & 0xFF), b = static_cast<int>((rgb >> shift) & 0xFF);
        if (std::abs(a - b) > 12)
            return false;
    }
    return true;
}

uint32_t PixelAt(const plat::TSurface& s, int x, int y) {
    return s.ToArgb()[static_cast<size_t>(y) * s.Width() + x];
}

class MovieTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::SetHeadless(true);
        TMovie::SetClock(SteppedClock);
        g_now = 5000;
        target = plat::TSurface::Create(640, 480, plat::pixel_formats::Xrgb32);
        ASSERT_TRUE(target);
    }
    void TearDown() override { TMovie::SetClock(nullptr); }

    // Updates until the pixel shows the colour (the decoder runs on its own thread).
    bool UpdateUntil(TMovie& m, int x, int y, uint32_t rgb) {
        for (int i = 0; i < 400; ++i) {
            if (m.Update(target.get(), 0, 0) && Near(PixelAt(*target, x, y), rgb))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    std::shared_ptr<plat::TSurface> target;
};

TEST_F(MovieTest, FramesFollowTheClockAndTheEndClosesOnce) {
    TMovie m;
    ASSERT_TRUE(m.Open(Fixture("colours_silent.mpg"))) << m.LastError();
    EXPECT_EQ(m.GetVolume(), -1);
    EXPECT_EQ(m.SetVolume(-100), -1);
    EXPECT_FALSE(m.IsRunning());  // opening does not start it
    ASSERT_TRUE(m.Play());
    for (int i = 0; i < 10; ++i) {
        g_now = 5000 + static_cast<uint32_t>(i) * 40 + 20;
        EXPECT_TRUE(UpdateUntil(m, 32, 24, kColours[i])) << "frame " << i;
    }
    g_now = 5000 + 1000;
    bool closed = false;
    for (int i = 0; i < 400 && !closed; ++i) {
        closed = !m.Update(target.get(), 0, 0) && !m.IsOpen();
        if (!closed)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(closed);
    EXPECT_FALSE(m.Update(target.get(), 0, 0));
    EXPECT_FALSE(m.Play());
}

TEST_F(MovieTest, PlacementOwnSizeAndStretched) {
    TMovie m;
    ASSERT_TRUE(m.Open(Fixture("colours_silent.mpg")));
    m.SetPlacement(10, 20, -1, -1);
    ASSERT_TRUE(m.Play());
    g_now += 10;
    ASSERT_TRUE(UpdateUntil(m, 10 + 32, 20 + 24, kColours[0]));
    EXPECT_TRUE(Near(PixelAt(*target, 10, 20), kColours[0]));
    EXPECT_TRUE(Near(PixelAt(*target, 73, 67), kColours[0]));
    EXPECT_EQ(PixelAt(*target, 74, 67) & 0xFFFFFF, 0u);
    EXPECT_EQ(PixelAt(*target, 9, 20) & 0xFFFFFF, 0u);
    // with an offset point and a size the frame is stretched
    m.SetPlacement(0, 0, 128, 96);
    ASSERT_TRUE(m.Update(target.get(), 100, 200));
    EXPECT_TRUE(Near(PixelAt(*target, 100 + 127, 200 + 95), kColours[0]));
    EXPECT_EQ(PixelAt(*target, 100 + 128, 200 + 95) & 0xFFFFFF, 0u);
}

TEST_F(MovieTest, TogglePauseResumesAtTheSavedTime) {
    TMovie m;
    ASSERT_TRUE(m.Open(Fixture("colours_silent.mpg")));
    ASSERT_TRUE(m.Play());
    g_now += 210;
    ASSERT_TRUE(UpdateUntil(m, 32, 24, kColours[5]));
    ASSERT_TRUE(m.TogglePause());
    EXPECT_FALSE(m.IsRunning());
    g_now += 10000;
    EXPECT_TRUE(m.Update(target.get(), 0, 0));  // a stopped movie still draws its frame
    EXPECT_EQ(m.StreamTime(), 210);
    ASSERT_TRUE(m.TogglePause());
    EXPECT_TRUE(m.IsRunning());
    EXPECT_EQ(m.StreamTime(), 210);
    EXPECT_TRUE(UpdateUntil(m, 32, 24, kColours[5]));
    g_now += 40;
    EXPECT_TRUE(UpdateUntil(m, 32, 24, kColours[6]));
}

// Play and Resume on a running movie seek and run on from there.
TEST_F(MovieTest, PlayAndResumeWhileRunningRestartAtTheirPosition) {
    TMovie m;
    ASSERT_TRUE(m.Open(Fixture("colours_silent.mpg")));
    ASSERT_TRUE(m.Play());
    g_now += 210;
    ASSERT_TRUE(UpdateUntil(m, 32, 24, kColours[5]));
    m.Pause();
    m.Resume();
    g_now += 80;
    ASSERT_TRUE(UpdateUntil(m, 32, 24, kColours[7]));

    m.Resume();  // back to the time Pause saved
    EXPECT_TRUE(m.IsRunning());
    EXPECT_EQ(m.StreamTime(), 210);
    EXPECT_TRUE(UpdateUntil(m, 32, 24, kColours[5]));

    ASSERT_TRUE(m.Play());  // back to the start
    EXPECT_TRUE(m.IsRunning());
    EXPECT_EQ(m.StreamTime(), 0);
    EXPECT_TRUE(UpdateUntil(m, 32, 24, kColours[0]));
    g_now += 45;
    EXPECT_EQ(m.StreamTime(), 45);
    EXPECT_TRUE(UpdateUntil(m, 32, 24, kColours[1]));
}

// Every call that seeks keeps the last frame on screen until the decoder has the new one.
TEST_F(MovieTest, SeekingKeepsDrawingTheLastFrame) {
    TMovie m;
    ASSERT_TRUE(m.Open(Fixture("colours_silent.mpg")));
    ASSERT_TRUE(m.Play());
    g_now += 210;
    ASSERT_TRUE(UpdateUntil(m, 32, 24, kColours[5]));
    m.Pause();  // saves 210 for Resume
    struct Case {
        const char* name;
        void (*seek)(TMovie&);
        uint32_t shows;
    };
    const Case cases[] = {
        {"Resume", [](TMovie& t) { t.Resume(); }, kColours[5]},
        {"TogglePause twice",
         [](TMovie& t) {
             t.TogglePause();
             t.TogglePause();
         },
         kColours[5]},
        {"Play", [](TMovie& t) { t.Play(); }, kColours[0]},
    };
    for (const Case& c : cases) {
        // A few rounds: the first Update after a seek nearly always finds the decoder busy.
        for (int round = 0; round < 5; ++round) {
            target->ColourFill(nullptr, 0);
            c.seek(m);
            ASSERT_TRUE(m.Update(target.get(), 0, 0)) << c.name << " round " << round;
            const uint32_t shown = PixelAt(*target, 32, 24);
            EXPECT_TRUE(Near(shown, kColours[5]) || Near(shown, c.shows))
                << c.name << " round " << round << " drew " << std::hex << shown;
            ASSERT_TRUE(UpdateUntil(m, 32, 24, c.shows)) << c.name;
        }
    }
}

// A new display reopens the movie from its start, stopped, with surfaces of the new display.
TEST_F(MovieTest, SetDirectDrawReopensStopped) {
    TMovie m;
    EXPECT_TRUE(m.SetDirectDraw(nullptr));  // nothing open: only stored
    EXPECT_FALSE(m.IsOpen());
    ASSERT_TRUE(m.Open(Fixture("colours_silent.mpg")));
    ASSERT_TRUE(m.Play());
    g_now += 130;
    ASSERT_TRUE(UpdateUntil(m, 32, 24, kColours[3]));

    std::unique_ptr<plat::TDisplay> display;
    ASSERT_EQ(plat::TDisplay::Create(false, display), plat::display_result::Ok);
    EXPECT_TRUE(m.SetDirectDraw(display.get()));
    EXPECT_TRUE(m.IsOpen());
    EXPECT_FALSE(m.IsRunning());
    EXPECT_EQ(m.StreamTime(), 0);
    target->ColourFill(nullptr, 0);
    EXPECT_FALSE(m.Update(target.get(), 0, 0));  // the reopened movie has no picture yet
    ASSERT_TRUE(m.Play());
    EXPECT_TRUE(UpdateUntil(m, 32, 24, kColours[0]));
    g_now += 40;
    EXPECT_TRUE(UpdateUntil(m, 32, 24, kColours[1]));

    // a file that has gone away since it was opened leaves the player closed
    m.Close();
    const std::string copy = ScratchFolder() + "/reopen.mpg";
    {
        std::ifstream in(std::string(KSB_TEST_DATA) + "/movie/colours_silent.mpg", std::ios::binary);
        std::ofstream out(copy, std::ios::binary);
        out << in.rdbuf();
    }
    ASSERT_TRUE(m.Open(FromHostPath(copy)));
    std::remove(copy.c_str());
    EXPECT_FALSE(m.SetDirectDraw(nullptr));
    EXPECT_FALSE(m.IsOpen());
    display.reset();
}

// Renders the device's mix 10 ms at a time, updating the movie after each piece, until the
// movie's clock reaches untilMs; gives the first clock reading at which the mix was loud.
int64_t PlaySound(TMovie& m, plat::TSurface* target, int64_t untilMs, int* peak) {
    int64_t onset = -1;
    for (int k = 0; k < 2000 && m.IsOpen() && m.StreamTime() < untilMs; ++k) {
        const int64_t before = m.StreamTime();
        for (int16_t v : TSoundDevice::Get()->Audio()->Render(441)) {
            *peak = std::max(*peak, std::abs(static_cast<int>(v)));
            if (onset < 0 && std::abs(static_cast<int>(v)) > 1000)
                onset = before;
        }
        m.Update(target, 0, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return onset;
}

TEST_F(MovieTest, SoundStartsWithTheClockAndPlayAgainRestartsIt) {
    ASSERT_EQ(TSoundDevice::Open(nullptr, nullptr, 44100, 16, true), 0u);
    ASSERT_TRUE(TSoundDevice::Get() && TSoundDevice::Get()->Audio());
    {
        TMovie m;
        ASSERT_TRUE(m.Open(Fixture("colours_sound.mpg"))) << m.LastError();
        ASSERT_TRUE(m.Play());
        int peak = 0;
        // The tone begins with the movie: silence while the decoder starts does not count.
        EXPECT_LT(PlaySound(m, target.get(), 200, &peak), 20);
        EXPECT_GE(m.StreamTime(), 200);
        EXPECT_GT(peak, 3700) << "the mono tone keeps its level (4095 in the file)";

        ASSERT_TRUE(m.Play());
        EXPECT_EQ(m.StreamTime(), 0);
        EXPECT_LT(PlaySound(m, target.get(), 120, &peak), 20);
        EXPECT_GE(m.StreamTime(), 120);
        EXPECT_TRUE(Near(PixelAt(*target, 32, 24), kColours[2]) ||
                    Near(PixelAt(*target, 32, 24), kColours[3]));
        // and it plays on to its end, which closes it
        PlaySound(m, target.get(), 100000, &peak);
        EXPECT_FALSE(m.IsOpen());
    }
    TSoundDevice::Close();
}

TEST_F(MovieTest, SoundPlaysThroughTheMixerAndDrivesTheClock) {
    ASSERT_EQ(TSoundDevice::Open(nullptr, nullptr, 44100, 16, true), 0u);
    ASSERT_TRUE(TSoundDevice::Get() && TSoundDevice::Get()->Audio());
    {
        TMovie m;
        ASSERT_TRUE(m.Open(Fixture("colours_sound.mpg"))) << m.LastError();
        EXPECT_EQ(m.GetVolume(), 0);
        EXPECT_EQ(m.SetVolume(-600), 0);
        EXPECT_EQ(m.GetVolume(), -600);
        EXPECT_EQ(m.SetVolume(-20000), 1);
        ASSERT_TRUE(m.Play());
        ASSERT_TRUE(UpdateUntil(m, 32, 24, kColours[0]));
        // the clock stands still until the mixer plays sound
        g_now += 5000;
        EXPECT_EQ(m.StreamTime(), 0);
        m.SetVolume(0);
        int peak = 0;
        // The decoder runs on its own thread: play on until the clock has moved 360 ms.
        for (int k = 0; k < 200 && m.StreamTime() < 360; ++k) {
            auto mixed = TSoundDevice::Get()->Audio()->Render(441 * 4);  // 40 ms
            for (int16_t v : mixed)
                peak = std::max(peak, std::abs(static_cast<int>(v)));
            m.Update(target.get(), 0, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_GE(m.StreamTime(), 360);
        EXPECT_GT(peak, 1000);
    }
    TSoundDevice::Close();
}

// With the decoder waited for, one Update per 16 ms step shows the frame due at the movie's
// clock at once, and the sound mixed after each step is the movie's own, with no gap: the clock
// then counts exactly the samples mixed.
TEST_F(MovieTest, DecoderWaitShowsTheDueFrameAtEveryStep) {
    ASSERT_EQ(TSoundDevice::Open(nullptr, nullptr, 44100, 16, true), 0u);
    ASSERT_TRUE(TSoundDevice::Get() && TSoundDevice::Get()->Audio());
    for (const char* name : {"colours_silent.mpg", "colours_sound.mpg"}) {
        SCOPED_TRACE(name);
        TMovie m;
        ASSERT_TRUE(m.Open(Fixture(name))) << m.LastError();
        m.SetDecoderWait(2000);
        g_now = 5000;
        ASSERT_TRUE(m.Play());
        const bool sound = m.GetVolume() != -1;
        size_t mixed = 0;
        for (uint32_t k = 0; k < 22; ++k) {
            g_now = 5000 + k * 16;
            ASSERT_TRUE(m.Update(target.get(), 0, 0)) << "step " << k << ": " << m.LastError();
            const int64_t now = m.StreamTime();
            EXPECT_EQ(now, sound ? static_cast<int64_t>(mixed * 1000 / 44100) : k * 16) << "step " << k;
            EXPECT_TRUE(Near(PixelAt(*target, 32, 24), kColours[now / 40])) << "step " << k << " at " << now;
            const size_t n = k % 5 == 4 ? 706 : 705;  // 16 ms at 44100 Hz
            int peak = 0;
            for (int16_t v : TSoundDevice::Get()->Audio()->Render(n))
                peak = std::max(peak, std::abs(static_cast<int>(v)));
            mixed += n;
            EXPECT_EQ(peak > 1000, sound) << "step " << k;
        }
        EXPECT_TRUE(m.LastError().empty());
    }
    TSoundDevice::Close();
}

TEST_F(MovieTest, PictureKeepsItsLayout) {
    TMovie m;
    ASSERT_TRUE(m.Open(Fixture("quadrants.mpg")));
    ASSERT_TRUE(m.Play());
    g_now += 5;
    ASSERT_TRUE(UpdateUntil(m, 8, 8, 0xFF0000));
    EXPECT_TRUE(Near(PixelAt(*target, 56, 8), 0x00FF00));
    EXPECT_TRUE(Near(PixelAt(*target, 8, 40), 0x0000FF));
    EXPECT_TRUE(Near(PixelAt(*target, 56, 40), 0xFFFFFF));
}

TEST_F(MovieTest, MissingFileFailsClosed) {
    TMovie m;
    EXPECT_FALSE(m.Open(u"no\\such\\movie.mpg"));
    EXPECT_FALSE(m.LastError().empty());
    EXPECT_FALSE(m.IsOpen());
    EXPECT_FALSE(m.Play());
    EXPECT_FALSE(m.TogglePause());
    EXPECT_EQ(m.GetVolume(), -1);
}

}  // namespace
