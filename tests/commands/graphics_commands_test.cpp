// Graphics commands on the real stage of the headless engine: loads and their match test,
// fills, zoom values, blend types, flags, the background pairs and the centre, the stage's
// fields and the banks.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "commands/command_stage.h"
#include "graphics/draw_param.h"
#include "present/stage_jobs.h"

namespace {

using command_test::kMarker;
using command_test::Marked;
using command_test::RecordTime;
using command_test::StageGame;

TRect RectOf(const gSprite& s) {
    const TLayoutItem& item = s.Object()->Item();
    return {item.GetX(), item.GetY(), item.GetX() + item.GetWidth(), item.GetY() + item.GetHeight()};
}

TEST(GraphicsCommands, LoadPlacesThePictureAndASameLoadKeepsIt) {
    // Stage hosts reach the banks through the one system object: one game at a time.
    {
        StageGame game;
        game.Script("cmd 0x1510 3 4\ncmd 0x1501 1 \"p.bmp\" 10 20 5 0");
        gSprite& s = game.sprite(1);
        ASSERT_NE(s.Object(), nullptr);
        EXPECT_EQ(s.name, u"p.bmp");
        EXPECT_EQ(s.EStyle, 5);
        EXPECT_EQ(s.X, 10);
        // The stage offset is taken off: the stage is drawn shifted by it.
        EXPECT_EQ(s.Object()->Item().GetPosition(), (TPoint{7, 16}));
    }

    // Other letter case, same place and Flag: nothing is reloaded and the code becomes 0.
    {
        StageGame same;
        same.Script("cmd 0x1501 1 \"p.bmp\" 10 20 5 0\ncmd 0x1501 1 \"P.BMP\" 10 20 5 0");
        EXPECT_EQ(same.sprite(1).EStyle, 0);
        EXPECT_EQ(same.sprite(1).name, u"p.bmp");
    }
    // Missing values keep the sprite's: here x, y, code and Flag of the first load.
    StageGame keep;
    keep.Script("cmd 0x1501 1 \"p.bmp\" 10 20 5 3\ncmd 0x1501 1 \"q.bmp\"");
    EXPECT_EQ(keep.sprite(1).name, u"q.bmp");
    EXPECT_EQ(keep.sprite(1).X, 10);
    EXPECT_EQ(keep.sprite(1).Y, 20);
    EXPECT_EQ(keep.sprite(1).EStyle, 5);
    EXPECT_EQ(keep.sprite(1).Flag, 3);
}

// Script positions on the 640 x 480 screen: a coordinate that is an alignment code is placed
// on the screen, an offset that is one aligns the picture on its own size, else the offset is
// taken off; each axis alone, for every command that places a picture.
TEST(GraphicsCommands, ScriptPositionsPlaceEveryLoadAndMove) {
    StageGame game;
    game.dir.WriteFile("girl.bmp", stagefile::Bmp24(200, 400, 0x336699));
    game.Script("cmd 0x1501 2 \"girl.bmp\" 0x80000 0x80000\n"
                "cmd 0x1501 3 \"girl.bmp\" 0x80002 0x80001\n"
                "cmd 0x1510 50 0\n"
                "cmd 0x1501 4 \"q.bmp\" 300 450\n"
                "cmd 0x1501 6 \"q.bmp\" 0x80000 20\n"
                "cmd 0x1508 5 \"q.bmp\"\n"
                "cmd 0x1501 7 \"q.bmp\" 0 0\ncmd 0x150a 7 0x80002 30\n"
                "cmd 0x154a 0x80003 7\ncmd 0x1541 1 \"q.bmp\" 10 20\ncmd 0x1547 2 \"q.bmp\"");
    struct Case {
        const char* what;
        const gSpriteState& state;
        TPoint at;
    } cases[] = {
        {"centred", game.sprite(2), {220, 40}},
        {"right and top", game.sprite(3), {440, 0}},
        {"plain, less the stage offset", game.sprite(4), {250, 450}},
        {"a code ignores the offset", game.sprite(6), {310, 20}},
        {"0x1508: (0, 0) with no offset", game.sprite(5), {0, 0}},
        {"moved to the right edge", game.sprite(7), {620, 30}},
        {"pair: own quarter alignment, less the centre's offset", game.stage().BgSprite(1).second, {5, 13}},
        {"pair at (0, 0) with no offset", game.stage().BgSprite(2).second, {0, 0}},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.state.Object(), nullptr) << c.what;
        EXPECT_EQ(c.state.Object()->Item().GetPosition(), c.at) << c.what;
    }
    EXPECT_EQ(game.sprite(2).X, 0x80000) << "the state keeps the script's values";
    // The stage is drawn shifted by its offset: the picture loaded at x = 300 shows at 300.
    const TScreenCanvas& shown = game.engine.canvas;
    for (const auto& [x, q] : {std::pair{299, false}, {300, true}, {319, true}, {320, false}})
        EXPECT_EQ((shown.GetPixel(x, 455) & 0xFFFFFF) == 0x445566, q) << x;
    EXPECT_TRUE(game.errors.empty());
}

TEST(GraphicsCommands, UnloadablePicturesClearTheSprite) {
    StageGame game;
    game.Script("cmd 0x1501 2 \"p.bmp\" 1 2\ncmd 0x1501 2 \"none.bmp\"\n"
                "cmd 0x1504 3 0xFF0000 0 0 40 30\ncmd 0x1504 3 0xFF0000 0 0 100000 30");
    EXPECT_EQ(game.sprite(2).Object(), nullptr);
    EXPECT_EQ(game.sprite(2).name, u"");
    EXPECT_EQ(game.sprite(3).Object(), nullptr);
    ASSERT_EQ(game.errors.size(), 2u);
    EXPECT_NE(game.errors[0].find("1002"), std::string::npos) << game.errors[0];
    EXPECT_NE(game.errors[0].find("none.bmp"), std::string::npos);
    EXPECT_NE(game.errors[1].find("1006"), std::string::npos) << game.errors[1];
    EXPECT_NE(game.errors[1].find("FillSurface"), std::string::npos);
}

TEST(GraphicsCommands, Fills) {
    StageGame game;
    // 0x1504 with only n and the colour: the sprite's place and the screen size.
    game.Script("cmd 0x1501 4 \"q.bmp\" 7 8\ncmd 0x1504 4 0x102030\n"
                "cmd 0x1501 5 \"q.bmp\" 7 8\ncmd 0x1503 5 0x405060");
    const TSize screen = game.stage().ScreenSize();
    const gSprite& four = game.sprite(4);
    EXPECT_EQ(four.Color, 0xFF102030u);
    EXPECT_EQ(four.X, 7);
    EXPECT_EQ(four.Y, 8);
    EXPECT_EQ(four.W, screen.width);
    EXPECT_EQ(four.H, screen.height);
    EXPECT_EQ(four.name, u"");
    const gSprite& five = game.sprite(5);
    EXPECT_EQ(five.X, 0);
    EXPECT_EQ(five.Y, 0);
    EXPECT_EQ(five.Color, 0xFF405060u);
    ASSERT_NE(five.Object(), nullptr);
    EXPECT_EQ(five.Object()->Item().GetPosition(), (TPoint{0, 0}));
}

// The same fill again, and the same load in other letter case, keep the object they show.
TEST(GraphicsCommands, RepeatsKeepTheObject) {
    struct Case {
        const char* name;
        const char* first;
        const char* second;
        bool kept;
    };
    const Case cases[] = {
        {"same fill", "cmd 0x1504 6 0x123456 1 2 30 40 0 0", "cmd 0x1504 6 0x123456 1 2 30 40 0 0", true},
        {"other colour", "cmd 0x1504 6 0x123456 1 2 30 40 0 0", "cmd 0x1504 6 0x123457 1 2 30 40 0 0", false},
        {"same load", "cmd 0x1501 6 \"p.bmp\" 1 2 0 0", "cmd 0x1501 6 \"P.Bmp\" 1 2 0 0", true},
        {"load elsewhere", "cmd 0x1501 6 \"p.bmp\" 1 2 0 0", "cmd 0x1501 6 \"p.bmp\" 1 3 0 0", false},
        {"load with another flag", "cmd 0x1501 6 \"p.bmp\" 1 2 0 0", "cmd 0x1501 6 \"p.bmp\" 1 2 0 1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StageGame game;
        TStageObject* seen = nullptr;
        game.Start(std::string("START:\n") + c.first + "\ncmd 0x7777\n" + c.second +
                   "\n.w:\ncmd 0x1692\njmp .w\n");
        game.core().GetCommandTable().Set(0x7777, [&](CommandArgs&) { seen = game.sprite(6).Object(); });
        game.Run(20);
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(game.sprite(6).Object() == seen, c.kept);
    }
}

TEST(GraphicsCommands, ZoomValues) {
    struct Case {
        const char* name;
        const char* script;
        double zx, zy;
    };
    const Case cases[] = {
        // w x 0.01 as written, which differs from 70 / 100.0 in the last bit.
        {"percent", "cmd 0x150b 1 0 0 70 70 0 8", 70 * 0.01, 70 * 0.01},
        {"pixels over 100x50", "cmd 0x150b 1 0 0 150 25 0 0", 1.5, 0.5},
        {"move after 2.0", "cmd 0x150b 1 0 0 200 200 0 8\ncmd 0x150a 1 5 6", 1.0, 1.0},
        {"move with the percent bit", "cmd 0x150b 1 0 0 200 200 0 8\ncmd 0x150a 1 5 6 0 8", 1.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StageGame game;
        game.Script(std::string("cmd 0x1501 1 \"p.bmp\" 0 0\n") + c.script);
        EXPECT_EQ(game.sprite(1).ZoomX, c.zx);
        EXPECT_EQ(game.sprite(1).ZoomY, c.zy);
    }
    {
        StageGame moved;
        moved.Script("cmd 0x1501 1 \"p.bmp\" 0 0\ncmd 0x150b 1 0 0 200 200 0 8\ncmd 0x150a 1 5 6 0 9");
        EXPECT_EQ(moved.sprite(1).X, 5);
        EXPECT_EQ(moved.sprite(1).Flag, 1);  // bit 0x8 cleared
        auto* param = dynamic_cast<TDrawParam*>(&moved.sprite(1).Object()->Item());
        ASSERT_NE(param, nullptr);
        EXPECT_EQ(param->GetDrawWidth(), 100);
        EXPECT_EQ(param->GetDrawHeight(), 50);
    }

    // Without an object the zoom is 1.0; a count outside 5..7 zooms sprite 0 with zeros.
    StageGame empty;
    empty.Script("cmd 0x150b 2 3 4 150 150\ncmd 0x150b 0 9 9 9");
    EXPECT_EQ(empty.sprite(2).ZoomX, 1.0);
    EXPECT_EQ(empty.sprite(2).X, 3);
    EXPECT_EQ(empty.sprite(0).X, 0);
    EXPECT_EQ(empty.sprite(0).ZoomX, 1.0);
}

// The zoom job moves and resizes the picture over its time and holds the thread unless the
// Flag's options bit 0 leaves it free.
TEST(GraphicsCommands, ZoomRunsAsAJob) {
    for (const int32_t flags : {8, 9}) {
        SCOPED_TRACE(flags);
        const bool held = (flags & 1) == 0;
        StageGame game;
        uint32_t start = 0, reached = 0;
        game.Start(
            Marked("cmd 0x1501 1 \"p.bmp\" 0 0\ncmd 0x150b 1 40 20 200 200 1000 " + std::to_string(flags)));
        RecordTime(game, 0x150b, start);
        RecordTime(game, kMarker, reached);
        bool seenBetween = false;
        for (int frame = 0; frame < 90; ++frame) {
            game.Run(1);
            if (start == 0 || game.core().GetGameTime() - start < 400 ||
                game.core().GetGameTime() - start > 600)
                continue;
            // Halfway: between the picture's own rectangle and the zoomed one.
            const TRect r = RectOf(game.sprite(1));
            EXPECT_GT(r.left, 0);
            EXPECT_LT(r.left, 40);
            EXPECT_GT(r.right - r.left, 100);
            EXPECT_LT(r.right - r.left, 200);
            EXPECT_EQ(reached != 0, !held);
            seenBetween = true;
        }
        EXPECT_TRUE(seenBetween);
        ASSERT_NE(reached, 0u);
        if (held)
            EXPECT_GE(reached - start, 1000u);
        else
            EXPECT_LE(reached - start, 2 * 16u);
        const TRect end = RectOf(game.sprite(1));
        EXPECT_EQ((std::array<int32_t, 4>{end.left, end.top, end.right, end.bottom}),
                  (std::array<int32_t, 4>{40, 20, 240, 120}));
    }
}

// A zoom far off towards the end of the 32-bit range: the job moves position and size each on
// its own, so a right edge past the range never comes into it.
TEST(GraphicsCommands, ZoomFarOffKeepsPositionAndSizeApart) {
    StageGame game;
    game.Script("cmd 0x1501 1 \"p.bmp\" 2147483000 5\ncmd 0x150b 1 2147483000 5 200000 100 1000 8", 30);
    const TLayoutItem& midway = game.sprite(1).Object()->Item();
    EXPECT_GT(midway.GetWidth(), 100);
    EXPECT_LT(midway.GetWidth(), 200000);
    game.Run(60);
    const TLayoutItem& item = game.sprite(1).Object()->Item();
    EXPECT_EQ((std::array<int32_t, 4>{item.GetX(), item.GetY(), item.GetWidth(), item.GetHeight()}),
              (std::array<int32_t, 4>{2147483000, 5, 200000, 50}));
}

// Time 0 puts the end state on the job's first frame, and the same percent zoom again makes
// no second job.
TEST(GraphicsCommands, ZoomWithoutTimeLandsAtOnceAndRepeatsMakeNoJob) {
    StageGame game;
    int made = 0;
    game.engine.registry.SetJobMaker(kJobZoom, [&made](gCore& core, int32_t) -> std::unique_ptr<Dwarf> {
        ++made;
        auto job = std::make_unique<GrZomeDwarf>(MakeCoreEffectEnv(core));
        job->SetCore(&core);
        return job;
    });
    uint32_t start = 0, reached = 0;
    TRect atMarker{};
    game.Start(Marked("cmd 0x1501 1 \"p.bmp\" 0 0\ncmd 0x150b 1 5 6 70 70 0 8\ncmd 0x150b 1 5 6 70 70 0 8"));
    RecordTime(game, 0x150b, start);
    game.core().GetCommandTable().Set(kMarker, [&](CommandArgs&) {
        reached = game.core().GetGameTime();
        atMarker = RectOf(game.sprite(1));
    });
    game.Run(20);
    EXPECT_EQ(made, 1);
    ASSERT_NE(reached, 0u);
    EXPECT_LE(reached - start, 2 * 16u);
    EXPECT_EQ((std::array<int32_t, 4>{atMarker.left, atMarker.top, atMarker.right, atMarker.bottom}),
              (std::array<int32_t, 4>{5, 6, 75, 41}));
}

// The blend job: over its time while it holds the thread, none when the sprite is there
// already, and paused by options bit 1 (a paused job holds nothing until an effect resumes it).
TEST(GraphicsCommands, BlendRunsAsAJob) {
    struct Case {
        const char* name;
        const char* script;
        int32_t blend;     // when the script stops
        uint32_t minHeld;  // ms from the command to the marker
    };
    const Case cases[] = {
        {"over time", "cmd 0x1506 1 0 1000", 0, 1000},
        {"there already", "cmd 0x1506 1 255 1000", 255, 0},
        {"paused", "cmd 0x150d 1 1\ncmd 0x1506 1 0 0", 255, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StageGame game;
        uint32_t start = 0, reached = 0;
        game.Start(Marked(std::string("cmd 0x1501 1 \"p.bmp\" 0 0\n") + c.script));
        RecordTime(game, 0x1506, start);
        RecordTime(game, kMarker, reached);
        bool seenHalf = false;
        for (int frame = 0; frame < 90; ++frame) {
            game.Run(1);
            const uint32_t e = game.core().GetGameTime() - start;
            if (c.minHeld == 1000 && start != 0 && e >= 480 && e <= 520) {
                EXPECT_NEAR(game.sprite(1).Blend, 128, 6) << e;
                seenHalf = true;
            }
        }
        EXPECT_EQ(game.sprite(1).Blend, c.blend);
        EXPECT_EQ(seenHalf, c.minHeld == 1000);
        ASSERT_NE(reached, 0u);
        EXPECT_GE(reached - start, c.minHeld);
        EXPECT_LE(reached - start, c.minHeld + 3 * 16u);
    }
}

// The split turns each pair's shown part into its prepared part over the time, holding the
// thread; its values are the time and the centre's Flag.
TEST(GraphicsCommands, SplitRunsAsAJob) {
    StageGame game;
    uint32_t start = 0, reached = 0;
    TStageObject* shownAtMarker = nullptr;
    game.Start(Marked("cmd 0x1541 2 \"q.bmp\" 10 20\ncmd 0x1550 0 0\ncmd 0x1551 500 0"));
    RecordTime(game, 0x1551, start);
    game.core().GetCommandTable().Set(kMarker, [&](CommandArgs&) {
        reached = game.core().GetGameTime();
        shownAtMarker = game.stage().BgSprite(2).first.Object();
    });
    game.Run(10);
    ASSERT_NE(start, 0u);
    EXPECT_EQ(reached, 0u);
    EXPECT_EQ(game.stage().BgSprite(2).first.Object(), nullptr);
    game.Run(40);
    ASSERT_NE(reached, 0u);
    EXPECT_GE(reached - start, 500u);
    ASSERT_NE(shownAtMarker, nullptr);
    EXPECT_EQ(game.stage().BgSprite(2).first.name, u"q.bmp");
    EXPECT_EQ(shownAtMarker->Item().GetPosition(), (TPoint{10, 20}));
}

TEST(GraphicsCommands, BlendTypesFlagsAndRanges) {
    const std::pair<int, int32_t> types[] = {{-1, 0}, {0, 0}, {1, 2}, {2, 6}, {3, 0}};
    for (const auto& [type, expected] : types) {
        SCOPED_TRACE(type);
        StageGame game;
        game.Script("cmd 0x1501 1 \"p.bmp\" 0 0\ncmd 0x1507 1 2\ncmd 0x1507 1 " + std::to_string(type));
        EXPECT_EQ(game.sprite(1).BlendType, expected);
    }
    StageGame game;
    game.Script("cmd 0x150c 1 3\ncmd 0x150d 1 3\ncmd 0x150e 1 5 3\ncmd 0x150e 1 8 3\ncmd 0x150e 1 -1 3\n"
                "cmd 0x150c 0 3\ncmd 0x1501 256 \"p.bmp\" 0 0\ncmd 0x1504 -1 0xFF\ncmd 0x1540 -1 0\n"
                "cmd 0x1541 256 \"p.bmp\"\ncmd 0x1506 2 100\ncmd 0x1506 4 90 0 7");
    EXPECT_EQ(game.sprite(3).Flag, 0x22);
    EXPECT_EQ(game.sprite(2).Blend, 100);
    EXPECT_EQ(game.sprite(4).Blend, 90);
    for (int32_t n = 0; n < gGraphic::kSpriteCount; ++n)
        ASSERT_EQ(game.sprite(n).Object(), nullptr) << n;
    EXPECT_TRUE(game.errors.empty());
}

TEST(GraphicsCommands, BackgroundPairsAndCentre) {
    StageGame game;
    game.Script("cmd 0x154a 3 4\ncmd 0x1541 2 \"q.bmp\" 10 20\ncmd 0x1540 2 0\ncmd 0x154b 2 9\n"
                "cmd 0x1540 5 0 1\ncmd 0x154b 5 9 1\ncmd 0x1545 2 77 1\ncmd 0x1546 2 1\n"
                "cmd 0x1552\ncmd 0x1553");
    gBgSprite& pair = game.stage().BgSprite(2);
    ASSERT_NE(pair.second.Object(), nullptr);
    EXPECT_EQ(pair.first.Object(), nullptr);
    EXPECT_EQ(pair.second.Flag, 0);
    EXPECT_EQ(pair.second.X, 10);
    EXPECT_EQ(pair.second.Object()->Item().GetPosition(), (TPoint{7, 16})) << "the centre's offset taken off";
    EXPECT_EQ(pair.second.Visible, 0);
    EXPECT_EQ(pair.second.Depth, 9);
    EXPECT_EQ(pair.second.Blend, 77);
    EXPECT_EQ(pair.second.BlendType, 2);
    // A count other than 2 changes nothing.
    EXPECT_EQ(game.stage().BgSprite(5).second.Visible, 1);
    EXPECT_EQ(game.stage().BgSprite(5).second.Depth, game.stage().BgSprite(4).second.Depth);
    EXPECT_EQ(game.stage().Centre().OffsetX, 3);
    EXPECT_EQ(game.stage().Centre().Blend, 0);
}

TEST(GraphicsCommands, StageFieldsBanksAndStyles) {
    StageGame game;
    game.Script("cmd 0x1509 7\ncmd 0x1510 -3 4\ncmd 0x15a2 5\ncmd 0x1581 \"\" 9 1 300\n"
                "cmd 0x15a0 \"p.bmp\"\ncmd 0x15a0 \"none.bmp\"\ncmd 0x15a1 \"p.bmp\"");
    EXPECT_EQ(game.stage().BaseSprite, 7);
    EXPECT_EQ(game.stage().OffsetX, -3);
    EXPECT_EQ(game.stage().OffsetY, 4);
    EXPECT_EQ(game.stage().ToneMode, 1);
    ASSERT_EQ(game.stage().Styles().count(9), 1u);
    EXPECT_EQ(game.stage().Styles().at(9).Type, 1);
    EXPECT_EQ(game.stage().Styles().at(9).Time, 300);
    ASSERT_EQ(game.errors.size(), 1u);
    EXPECT_NE(game.errors[0].find("none.bmp"), std::string::npos);
}

// 0x15a0 makes whatever a load makes and keeps a picture for the script; 0x15a1 gives back
// only the script's reference, so a picture that a sprite shows outlives any trim, and a
// release past the script's own is refused on stderr.
TEST(GraphicsCommands, PreloadAndUnloadKeepWhatASpriteShows) {
    StageGame game;
    game.dir.WriteFile("s.as", stagefile::Utf16(u"0 i q.bmp 0 0\r\n100 j 0\r\n"));
    testing::internal::CaptureStderr();
    game.Script("cmd 0x15a0 \"p.bmp\"\ncmd 0x1501 1 \"p.bmp\" 0 0\ncmd 0x15a1 \"p.bmp\"\n"
                "cmd 0x15a1 \"p.bmp\"\ncmd 0x15a0 \"s.as\"\ncmd 0x15a0 \"q.bmp\"");
    const std::string refused = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(game.errors.empty()) << game.errors[0];
    TSurfaceBank& bank = *game.core().System().GetSurfaceBank();
    const auto* shown = bank.FindByName(u"p.bmp", {});
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->references, 1);
    EXPECT_EQ(shown->holders, 1);
    EXPECT_NE(refused.find("release of \"p.bmp\" refused"), std::string::npos) << refused;
    ASSERT_NE(bank.FindByName(u"q.bmp", {}), nullptr);
    EXPECT_EQ(bank.FindByName(u"q.bmp", {})->references, 1) << "the script's";
    EXPECT_EQ(bank.FindByName(u"q.bmp", {})->holders, 0);

    bank.Trim(0);
    ASSERT_EQ(bank.FindByName(u"p.bmp", {}), shown) << "a picture on the stage is never evicted";
    game.Run(2);
    EXPECT_EQ(game.engine.canvas.GetPixel(0, 0) & 0xFFFFFF, 0x112233u);
}

}  // namespace
