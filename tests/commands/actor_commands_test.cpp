// Actor commands on the headless engine's real document: the speaker's name in its frame and
// colours, the records, and the records' save beside IDs that cannot be saved.
#include <gtest/gtest.h>

#include "commands/command_stage.h"
#include "core/buffer_stream.h"
#include "core/serializer.h"
#include "engine/actor_map.h"
#include "present/doc_manager.h"

namespace {

using command_test::StageGame;

TEST(ActorCommands, SpeakerColours) {
    struct Case {
        const char* colour;
        uint32_t color, shadow;
    };
    // The shadow is 0xF0F0F0 for a dark colour, else each channel divided by 32.
    const Case cases[] = {{"0x000008", 0xFF000008, 0xFFF0F0F0}, {"0xFF8040", 0xFFFF8040, 0xFF070402}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        StageGame game;
        game.Script(std::string("cmd 0x2101 7 ") + c.colour + " \"Al\"\ncmd 0x2100 7");
        gDocFrame& frame = game.engine.Doc().CurrentFrame();
        EXPECT_EQ(frame.Color, c.color);
        EXPECT_EQ(frame.BkCol, c.shadow);
        EXPECT_EQ(frame.DocNum, 2u);  // "Al"
        EXPECT_EQ(game.core().actor, 7);
        EXPECT_EQ(game.core().Actors().FindOrAdd(7).FrameNo, -1);
    }
}

TEST(ActorCommands, SpeakerFrames) {
    {
        // The name goes to frame 3, and frame 0 is current again, in the actor's colour too.
        StageGame game;
        game.Script("cmd 0x2101 8 0xFF8040 \"Bob\" 3\ncmd 0x2100 8");
        gDoc& doc = game.engine.Doc();
        EXPECT_EQ(doc.FrameNo(), 0);
        EXPECT_EQ(doc.GetFrame(3)->DocNum, 3u);
        EXPECT_EQ(doc.GetFrame(3)->Color, 0xFFFF8040u);
        EXPECT_EQ(doc.GetFrame(0)->DocNum, 0u);
        EXPECT_EQ(doc.GetFrame(0)->Color, 0xFFFF8040u);
    }
    {
        // A frame the document does not have: the current frame shows the name.
        StageGame game;
        game.Script("cmd 0x2101 8 0xFF8040 \"Bob\" 9\ncmd 0x2100 8");
        EXPECT_EQ(game.engine.Doc().FrameNo(), 0);
        EXPECT_EQ(game.engine.Doc().GetFrame(0)->DocNum, 3u);
    }
    {
        // A given name, even empty, is shown in place of the record's; -1 keeps the speaker.
        StageGame game;
        game.Script("cmd 0x2101 8 0xFF8040 \"Bob\"\ncmd 0x2100 8\ncmd 0x2100 -1 \"\"");
        EXPECT_EQ(game.core().actor, 8);
        EXPECT_EQ(game.engine.Doc().GetFrame(0)->DocNum, 0u);
    }
}

TEST(ActorCommands, Records) {
    StageGame game;
    game.Script("cmd 0x2101 4 0x123456 \"Cy\"\ncmd 0x2100 4\ncmd 0x2103 -1 \"Di\"\ncmd 0x2102 5 0x010203\n"
                "cmd 0x2105 5 2\ncmd 0x2101 6 1 \"x\" 2 9\ncmd 0x2100 6 \"a\" 1");
    ActorMap& actors = game.core().Actors();
    EXPECT_EQ(actors.FindOrAdd(4).Name, u"Di");
    EXPECT_EQ(actors.FindOrAdd(4).Color, 0xFF123456u);
    EXPECT_EQ(actors.FindOrAdd(4).Flag, 1);
    EXPECT_EQ(actors.FindOrAdd(5).Color, 0xFF010203u);
    EXPECT_EQ(actors.FindOrAdd(5).Flag, 1);
    EXPECT_EQ(actors.FindOrAdd(5).FrameNo, 2);
    // Other argument counts of 0x2100 and 0x2101 do nothing.
    EXPECT_EQ(actors.Actors().count(6), 0u);
    EXPECT_EQ(game.core().actor, 4);
}

TEST(ActorCommands, IdsOutsideTheSavedRangeLeaveTheOthers) {
    StageGame game;
    game.Script("cmd 0x2101 40000 1 \"big\"\ncmd 0x2101 3 2 \"three\"\ncmd 0x2101 -7 3 \"neg\"\n"
                "cmd 0x2101 32767 4 \"last\"");
    TMemoryStream stream;
    {
        TSerializer out(&stream, true, false);
        game.core().Actors().SerializeActors(out);
    }
    stream.Seek(0, kSeekBegin);
    ActorMap loaded;
    TSerializer in(&stream, false, false);
    loaded.SerializeActors(in);
    ASSERT_EQ(loaded.Actors().size(), 2u);
    EXPECT_EQ(loaded.Actors().at(3).Name, u"three");
    EXPECT_EQ(loaded.Actors().at(32767).Name, u"last");
}

}  // namespace
