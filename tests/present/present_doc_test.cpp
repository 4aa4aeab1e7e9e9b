// The document role over the real document manager: what the engine and the text tasks reach
// through it.
#include <gtest/gtest.h>

#include "doc_test_host.h"
#include "engine/engine_fixture.h"
#include "present/present_doc.h"
#include "present/stage_setup.h"

namespace {

class DocSystem : public standin::System {
public:
    using standin::System::System;
    std::unique_ptr<TDocRole> CreateDoc() override {
        auto doc = std::make_unique<TPresentDoc>(*this);
        doc->Doc().SetFontSourceFactory(doc_test::NoFont);
        return doc;
    }
};

struct PresentDocGame {
    // The order matters: the registry is filled and the system replaced before the settings are
    // written, since they belong to the new system, and Start comes last. The script prints "abc"
    // once, then loops on cmd 1, whose handler asks the core to leave on every turn; without that
    // the jump would spin on.
    PresentDocGame() {
        RegisterPresent(game.registry);
        game.system = std::make_unique<DocSystem>(game.world, game.registry);
        TSettings& settings = game.system->Settings();
        settings.mem_name = u"main.q8m";
        settings.script_name = u"main.q8";
        settings.product = u"Prod";
        settings.title = u"Tit";
        game.Start("START:\nmsg \"abc\"\n.top:\ncmd 1\njmp .top\n");
        game.core().GetCommandTable().Set(1, [this](CommandArgs&) { game.core().RequestLeave(); });
    }
    // The cast holds because DocSystem::CreateDoc makes no other kind of role.
    TPresentDoc& Doc() { return *static_cast<TPresentDoc*>(game.system->Doc()); }
    engine_test::Game game{false};
};

TEST(PresentDoc, FramesAnswerThroughTheRole) {
    PresentDocGame g;
    TPresentDoc& doc = g.Doc();
    EXPECT_EQ(doc.FrameMask(0), 63);
    // An index outside the frames, 8 or -1 here, reads as 0 instead of failing.
    EXPECT_EQ(doc.FrameMask(8), 0);
    EXPECT_EQ(doc.FrameVisibility(-1), 0);
    doc.SetFrameVisibility(3, 255);
    EXPECT_EQ(doc.Doc().GetFrame(3)->Blend, 255);
    EXPECT_EQ(doc.FrameVisibility(3), 255);
    doc.SetFrameVisibility(9, 255);  // no such frame: nothing
    EXPECT_EQ(DocumentOf(g.game.core()), &doc.Doc());
}

TEST(PresentDoc, TextTaskAndPauseFlagReachTheCore) {
    PresentDocGame g;
    TPresentDoc& doc = g.Doc();
    gDocFrame& frame = doc.Doc().CurrentFrame();
    frame.SetArea({0, 0, 640, 480});
    // Steps of 16 from 0 to 1984 give 125 calls, time enough for the three characters to come out.
    for (uint32_t now = 0; now < 2000; now += 16) {
        g.game.world.now = now;
        g.game.system->RunCoreFrames(now);
    }
    // The message went through the real text-output task into the current frame.
    EXPECT_EQ(frame.DocNum, 3u);
    // Negative codes select a field of the current frame: -12001 reads X, -12002 Y and -12003
    // DocNum.
    EXPECT_EQ(doc.CurrentFrameValue(-12003), static_cast<int32_t>(frame.DocNum));
    EXPECT_EQ(doc.CurrentFrameValue(-12001), frame.X);
    EXPECT_EQ(doc.CurrentFrameValue(-12002), frame.Y);
    EXPECT_EQ(doc.CurrentFrameValue(-12004), 0);
    doc.Doc().OpenLogView();
    EXPECT_TRUE(g.game.core().IsPaused(gDoc::kLogPauseFlag));
    doc.Doc().CloseLogView();
    EXPECT_FALSE(g.game.core().IsPaused(gDoc::kLogPauseFlag));
}

}  // namespace
