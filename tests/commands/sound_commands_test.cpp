// Sound, movie and screen-fade commands on the headless engine with the headless sound device:
// play flags, volumes kept to the channels' range, stops, fades, waits, failing loads, the
// voice, the movie's placement and the screen fade's opacity over a stepped clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "commands/command_stage.h"
#include "engine/actor_map.h"
#include "media/movie.h"
#include "media/music.h"
#include "media/sound_device.h"
#include "platform/platform.h"
#include "present/screen_tasks.h"
#include "present/sound_fade.h"
#include "present/text_tasks.h"
#include "present/wait_tasks.h"
#include "support/wave_writer.h"

namespace {

using command_test::kMarker;
using command_test::Marked;
using command_test::RecordTime;

// Made before the game and closed after it, so no sound outlives the device.
struct HeadlessDevice {
    HeadlessDevice() {
        plat::SetHeadless(true);
        TSoundDevice::Open(nullptr, nullptr, 44100, 16, true);
    }
    ~HeadlessDevice() {
        TSoundDevice::Close();
        plat::SetHeadless(false);
    }
};

struct SoundGame : HeadlessDevice, command_test::StageGame {
    SoundGame() {
        // A second of sound, so it still plays while the test looks.
        const std::vector<uint8_t> wave =
            testwave::Pcm16Wave(1, 22050, testwave::TestSignal(1, 22050, 22050));
        dir.WriteFile("a.wav", std::string(wave.begin(), wave.end()));
        dir.WriteFile("b.wav", std::string(wave.begin(), wave.end()));
    }
    gMusic& music() const { return *engine.system->Music(); }
    TSoundObject& se(int32_t ch) const { return *music().FindSeEntry(ch); }
    TSoundFade& fade(int32_t ch) const { return *static_cast<TSoundFade*>(core().SeFade(ch)); }
    bool Listed(const Dwarf* task) const {
        const auto& tasks = core().Tasks();
        return std::find(tasks.begin(), tasks.end(), task) != tasks.end();
    }
};

TEST(SoundCommands, PlayFlags) {
    {
        // Bit 0x8 leaves the same file (in other letter case) playing: a reload would keep the
        // new spelling.
        SoundGame game;
        game.Script("cmd 0x1601 3 \"a.wav\" 1\ncmd 0x1601 3 \"A.WAV\" 8\ncmd 0x1601 4 \"a.wav\"\n"
                    "cmd 0x1601 4 \"b.wav\" 8");
        EXPECT_TRUE(game.se(3).IsPlaying());
        EXPECT_EQ(game.se(3).GetName(), u"a.wav");
        EXPECT_TRUE(game.se(3).GetLoop());
        EXPECT_EQ(game.se(4).GetName(), u"b.wav");
        EXPECT_FALSE(game.se(4).GetLoop());
        EXPECT_TRUE(game.errors.empty());
    }
    {
        SoundGame game;
        game.Script("cmd 0x1601 255 \"a.wav\"\ncmd 0x1601 256 \"a.wav\"\ncmd 0x1601 -1 \"a.wav\"");
        EXPECT_TRUE(game.music().VoiceBank().Find(0)->IsPlaying());
        EXPECT_EQ(game.music().VoiceBank().Find(0)->GetName(), u"a.wav");
    }
    {
        // Bit 0x2 goes through the channel's fade, which holds the thread only with 0x4 too.
        SoundGame game;
        game.Script("cmd 0x1601 5 \"a.wav\" 2 5000\ncmd 0x1601 6 \"a.wav\" 6 5000", 10);
        EXPECT_TRUE(game.Listed(&game.fade(5)));
        EXPECT_FALSE(game.fade(5).IsBlocking());
        EXPECT_TRUE(game.Listed(&game.fade(6)));
        EXPECT_TRUE(game.fade(6).IsBlocking());
        EXPECT_EQ(game.fade(6).Time, 5000);
        EXPECT_TRUE(game.se(5).IsPlaying());
    }
}

TEST(SoundCommands, VolumesAreKeptToTheChannelRange) {
    const std::pair<const char*, int32_t> cases[] = {
        {"200", 127}, {"-5", 0}, {"2147483647", 127}, {"64", 64}};
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        SoundGame game;
        game.Script(std::string("cmd 0x1603 3 ") + value + "\ncmd 0x1683 " + value + "\ncmd 0x1603 7 " +
                    value + " 2 200\ncmd 0x1683 " + value + " 2 200");
        EXPECT_EQ(game.se(3).GetVolume(false), expected);
        EXPECT_EQ(game.music().Bgm().GetVolume(false), expected);
        EXPECT_EQ(game.fade(7).VolTarget, expected);
    }
}

TEST(SoundCommands, StopsAndDefaultTimes) {
    SoundGame game;
    game.Script("cmd 0x1604 3 5000\ncmd 0x1601 3 \"a.wav\"\ncmd 0x1601 4 \"a.wav\"\ncmd 0x1602 4\n"
                "cmd 0x1602 3 2",
                12);
    EXPECT_FALSE(game.se(4).IsPlaying());
    EXPECT_TRUE(game.Listed(&game.fade(3)));
    EXPECT_EQ(game.fade(3).Type, TSoundFade::kTypeOut);
    EXPECT_EQ(game.fade(3).Time, 5000);
}

TEST(SoundCommands, WaitsHoldUntilAClick) {
    const std::pair<const char*, int32_t> cases[] = {
        {"cmd 0x1601 3 \"a.wav\"\ncmd 0x1605 3", Code4Dwarf::kSeChannel},
        {"cmd 0x1620 \"a.wav\"\ncmd 0x1621", Code4Dwarf::kVoice},
        {"cmd 0x1681 \"a.wav\"\ncmd 0x1685", Code4Dwarf::kMusic},
    };
    for (const auto& [script, kind] : cases) {
        SCOPED_TRACE(script);
        SoundGame game;
        game.Script(script, 4);
        auto* wait = static_cast<Code4Dwarf*>(game.core().StandingTask(kJobCode4));
        ASSERT_TRUE(game.Listed(wait));
        EXPECT_EQ(wait->Kind(), kind);
        EXPECT_NE(wait->GetThread(), nullptr);
        game.engine.Frame(kButtonOk);
        game.Run(2);
        EXPECT_TRUE(wait->IsEnded());
        EXPECT_FALSE(game.se(3).IsPlaying());
        EXPECT_FALSE(game.music().VoiceBank().Find(0)->IsPlaying());
        EXPECT_FALSE(game.music().Bgm().IsPlaying());
    }
}

TEST(SoundCommands, FailingLoadsShowTheirBoxes) {
    SoundGame game;
    game.Script("cmd 0x1601 3 \"none.wav\"\ncmd 0x1681 \"none.ogg\"\ncmd 0x1620 \"nv.wav\"\n"
                "cmd 0x2104 -1 \"na.wav\"\ncmd 0x16a0 \"nm.mpg\"\ncmd 0x1601 5 \"nf.wav\" 2");
    const std::vector<std::string> expected = {"0x1007 \"none.wav\"", "0x1009 \"none.ogg\"",
                                               "0x1008 \"nv.wav\"",   "0x100b \"na.wav\"",
                                               "0x100a \"nm.mpg\"",   "0x1007 \"nf.wav\""};
    ASSERT_EQ(game.errors.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NE(game.errors[i].find(expected[i].substr(2)), std::string::npos) << game.errors[i];
}

TEST(SoundCommands, VoiceOffPlaysNothing) {
    SoundGame game;
    game.Start(
        "START:\ncmd 0x2100 4\ncmd 0x1620 \"a.wav\"\ncmd 0x2104 4 \"none.wav\"\n.w:\ncmd 0x1692\njmp .w\n");
    game.core().Actors().FindOrAdd(4).Voice = 0;
    game.Run(10);
    EXPECT_FALSE(game.music().VoiceBank().Find(0)->IsPlaying());
    EXPECT_TRUE(game.errors.empty());
    EXPECT_TRUE(game.engine.Doc().CurrentFrame().VoiceMarks().empty());
}

TEST(SoundCommands, MoviePlacement) {
    int32_t x = 0, y = 0, w = 0, h = 0;
    {
        SoundGame game;
        game.Script("cmd 0x16a2 5 6 320 240\ncmd 0x16a2 7 8\ncmd 0x16a2 1 2 3 4 5");
        TMovie& movie = game.stage().Movie();
        movie.GetPosition(&x, &y);
        movie.GetSize(&w, &h);
        EXPECT_EQ((std::array<int32_t, 4>{x, y, w, h}), (std::array<int32_t, 4>{7, 8, 320, 240}));
    }
    {
        // One game at a time: the system object is one.
        SoundGame own;
        own.Script("cmd 0x16a2 5 6 320 240\ncmd 0x16a2 1 2 -1 -1\ncmd 0x16a2 3 4 50");
        own.stage().Movie().GetSize(&w, &h);
        EXPECT_EQ(w, 50);
        EXPECT_EQ(h, -1);
    }
}

TEST(SoundCommands, ScreenFadeOverTime) {
    struct Case {
        const char* command;
        const char* time;
        int32_t at0, at500, at1000;
    };
    const Case cases[] = {
        {"0x1911", "1000", 0, 127, 255}, {"0x1910", "1000", 255, 128, 0}, {"0x1911", "0", 255, 255, 255},
        {"0x1911", "-1", 255, 255, 255}, {"0x1910", "-1", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.time);
        SoundGame game;
        uint32_t start = 0;
        game.Start(std::string("START:\ncmd ") + c.command + " 0x102030 " + c.time +
                   " 9\n.w:\ncmd 0x1692\njmp .w\n");
        // The fade starts at the game time of its command.
        TCommandTable& table = game.core().GetCommandTable();
        const uint32_t id = uint32_t(std::stoul(c.command, nullptr, 16));
        CommandHandler fade = *table.Find(id);
        table.Set(id, [&, fade](CommandArgs& args) {
            start = game.core().GetGameTime();
            fade(args);
        });
        // The first frame starts the thread; the second runs the command.
        game.Run(2);
        ASSERT_NE(start, 0u);
        TScreenFader& fader = game.stage().Fader();
        const int32_t values[] = {c.at0, c.at500, c.at1000};
        const uint32_t times[] = {0, 500, 1000};
        for (int i = 0; i < 3; ++i) {
            fader.Step(start + times[i]);
            EXPECT_EQ(fader.GetValue(), values[i]) << times[i];
        }
        fader.Step(start + 1016);
        EXPECT_EQ(fader.GetState(), TScreenFader::kIdle);
    }
}

// The fade holds the thread until the fader is idle; a negative time is 0, so it ends at once.
TEST(SoundCommands, ScreenFadeHoldsTheThreadUntilIdle) {
    struct Case {
        const char* command;
        const char* time;
        uint32_t hold;
        int32_t value;
    };
    const Case cases[] = {
        {"0x1911", "1000", 1000, 255}, {"0x1910", "1000", 1000, 0}, {"0x1911", "0", 0, 255},
        {"0x1911", "-1", 0, 255},      {"0x1910", "-1", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.time);
        SoundGame game;
        uint32_t start = 0, reached = 0;
        int32_t state = -1, value = -1;
        game.Start(Marked(std::string("cmd ") + c.command + " 0x102030 " + c.time + " 9"));
        RecordTime(game, uint32_t(std::stoul(c.command, nullptr, 16)), start);
        game.core().GetCommandTable().Set(kMarker, [&](CommandArgs&) {
            reached = game.core().GetGameTime();
            state = game.stage().Fader().GetState();
            value = game.stage().Fader().GetValue();
        });
        game.Run(90);
        ASSERT_NE(reached, 0u);
        EXPECT_GE(reached - start, c.hold);
        EXPECT_LE(reached - start, c.hold + 5 * 16u);
        EXPECT_EQ(state, TScreenFader::kIdle);
        EXPECT_EQ(value, c.value);
    }
}

// The cover is drawn over the stage on the screen canvas: halfway at half its opacity, whole
// at the end of a fade out, gone after a fade in.
TEST(SoundCommands, ScreenFadeIsDrawnOverTheStage) {
    SoundGame game;
    uint32_t start = 0, fadeIn = 0;
    uint32_t covered = 0;
    auto centre = [&game] {
        const TScreenCanvas& canvas = game.engine.canvas;
        return canvas.Row(canvas.Height() / 2)[canvas.Width() / 2] & 0xFFFFFF;
    };
    game.Start(Marked("cmd 0x1503 0 0xFFFFFF\ncmd 0x1911 0x000000 1000\ncmd 0x1910 0x000000 0"));
    RecordTime(game, 0x1911, start);
    RecordTime(game, 0x1910, fadeIn);
    game.core().GetCommandTable().Set(
        0x1910, [&, inner = *game.core().GetCommandTable().Find(0x1910)](CommandArgs& args) {
            covered = centre();
            inner(args);
        });
    bool seenHalf = false;
    for (int frame = 0; frame < 100 && fadeIn == 0; ++frame) {
        game.Run(1);
        const uint32_t e = game.core().GetGameTime() - start;
        if (start != 0 && e >= 480 && e <= 520) {
            // White under black at about 127 of 255.
            EXPECT_NEAR(int(centre() & 0xFF), 128, 10) << e;
            seenHalf = true;
        }
    }
    EXPECT_TRUE(seenHalf);
    EXPECT_EQ(covered, 0x000000u);
    game.Run(5);
    EXPECT_EQ(centre(), 0xFFFFFFu);
}

// Shake: the defaults and the steady form; the thread is held for count x period, the offset
// moves only along the angle's axis and is back at (0, 0) at the end.
TEST(SoundCommands, ShakeRunsItsTask) {
    struct Case {
        const char* script;
        int32_t count, period, ax, ay;
        uint8_t steady;
    };
    const Case cases[] = {
        {"cmd 0x1900", 2, 100, 0, 40, 0},
        {"cmd 0x1900 3", 3, 100, 0, 40, 0},
        {"cmd 0x1901 4 50 10 0", 4, 50, 10, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        SoundGame game;
        uint32_t start = 0, reached = 0;
        game.Start(Marked(c.script));
        RecordTime(game, uint32_t(std::stoul(c.script + 4, nullptr, 16)), start);
        RecordTime(game, kMarker, reached);
        bool movedX = false, movedY = false;
        for (int frame = 0; frame < 40; ++frame) {
            game.Run(1);
            movedX = movedX || game.stage().OffsetX != 0;
            movedY = movedY || game.stage().OffsetY != 0;
        }
        auto* shake = static_cast<ShakeDwarf*>(game.core().StandingTask(kJobShake));
        EXPECT_EQ(shake->Count, c.count);
        EXPECT_EQ(shake->Period, c.period);
        EXPECT_EQ(shake->AmplitudeX, c.ax);
        EXPECT_EQ(shake->AmplitudeY, c.ay);
        EXPECT_EQ(shake->Steady, c.steady);
        EXPECT_EQ(movedX, c.ax != 0);
        EXPECT_EQ(movedY, c.ay != 0);
        EXPECT_EQ(game.stage().OffsetX, 0);
        EXPECT_EQ(game.stage().OffsetY, 0);
        ASSERT_NE(reached, 0u);
        const uint32_t length = uint32_t(c.count * c.period);
        EXPECT_GE(reached - start, length);
        EXPECT_LE(reached - start, length + 3 * 16u);
    }
}

std::string ColourMovie() {
    std::ifstream in(std::string(KSB_TEST_DATA) + "/movie/colours_silent.mpg", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The movie's wait: flag bit 0 leaves the thread free, bit 1 lets a held click end the movie.
TEST(SoundCommands, MovieWaitFlags) {
    const std::string movie = ColourMovie();
    ASSERT_FALSE(movie.empty());
    struct Case {
        int32_t flag;
        bool held, clickEnds;
    };
    for (const Case& c : {Case{0, true, false}, Case{2, true, true}, Case{1, false, false}}) {
        SCOPED_TRACE(c.flag);
        SoundGame game;
        game.dir.WriteFile("m.mpg", movie);
        uint32_t reached = 0;
        game.Start(Marked("cmd 0x16a0 \"m.mpg\" " + std::to_string(c.flag)));
        RecordTime(game, kMarker, reached);
        game.Run(5);
        ASSERT_TRUE(game.errors.empty()) << game.errors[0];
        EXPECT_TRUE(game.stage().Movie().IsRunning());
        EXPECT_EQ(reached != 0, !c.held);
        game.engine.Frame(kButtonOk);
        game.Run(2);
        EXPECT_EQ(game.stage().Movie().IsRunning(), !c.clickEnds);
        EXPECT_EQ(reached != 0, !c.held || c.clickEnds);
    }
}

// The movie plays its ten 40 ms frames (red, green, blue, ...) on the game clock to its end,
// which frees the waiting thread: placed on the stage at (100, 50), or stretched over the
// whole screen, which the render step draws straight onto the display. The shot shows the frames
// where they are placed and nothing of the movie once it is over.
TEST(SoundCommands, MoviePlaysToItsEndInTheShot) {
    const std::string movie = ColourMovie();
    ASSERT_FALSE(movie.empty());
    struct Case {
        const char* placement;
        int32_t probeX, probeY;  // inside the picture
        int32_t outX, outY;      // outside it, -1 for none
    };
    const Case cases[] = {{"cmd 0x16a2 100 50", 132, 74, 99, 49},
                          {"cmd 0x16a2 0 0 640 480", 320, 240, -1, -1}};
    const auto near = [](uint32_t pixel, uint32_t rgb) {
        for (int shift : {0, 8, 16})
            if (std::abs(int((pixel >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) > 12)
                return false;
        return true;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placement);
        SoundGame game;
        game.dir.WriteFile("m.mpg", movie);
        uint32_t started = 0, reached = 0;
        game.Start(Marked(std::string(c.placement) + "\ncmd 0x16a0 \"m.mpg\""));
        RecordTime(game, 0x16a0, started);
        RecordTime(game, kMarker, reached);
        const auto pixel = [&](int32_t x, int32_t y) { return game.engine.canvas.Row(y)[x]; };
        bool red = false, green = false, blue = false;
        for (int frame = 0; frame < 60 && reached == 0; ++frame) {
            game.engine.Frame();
            if (game.stage().Movie().IsRunning()) {
                red = red || near(pixel(c.probeX, c.probeY), 0xFF0000);
                green = green || near(pixel(c.probeX, c.probeY), 0x00FF00);
                blue = blue || near(pixel(c.probeX, c.probeY), 0x0000FF);
                if (c.outX >= 0) {
                    EXPECT_EQ(pixel(c.outX, c.outY) & 0xFFFFFF, 0u);
                }
            }
        }
        ASSERT_TRUE(game.errors.empty()) << game.errors[0];
        EXPECT_TRUE(red && green && blue);
        ASSERT_NE(reached, 0u);
        EXPECT_FALSE(game.stage().Movie().IsOpen());
        EXPECT_GE(reached - started, 400u);
        EXPECT_LE(reached - started, 400u + 4 * 16u);
        EXPECT_EQ(pixel(c.probeX, c.probeY) & 0xFFFFFF, 0u);
    }
}

}  // namespace
