// The music wait over a real sound: the engine's music plays through the headless mixer, whose
// output the test renders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "media/music.h"
#include "media/sound_mixer.h"
#include "media/sound_test_util.h"
#include "present/wait_tasks.h"
#include "support/wave_writer.h"
#include "task_game.h"

namespace {

using task_test::TextGame;

// The loudest sample of a stretch of the mix.
int32_t Peak(const std::vector<int16_t>& samples) {
    int32_t peak = 0;
    for (int16_t s : samples)
        peak = std::max(peak, std::abs(int32_t(s)));
    return peak;
}

class MusicWaitTest : public HeadlessSoundTest {
protected:
    void SetUp() override {
        HeadlessSoundTest::SetUp();
        mixer_ = std::make_unique<TSoundMixer>();
        game_ = std::make_unique<TextGame>();
        // Two seconds of a steady tone: it plays on through every pass of the test.
        const auto wave = testwave::Pcm16Wave(2, 44100, std::vector<int16_t>(2 * 88200, 8000));
        game_->game.dir.WriteFile("music.wav", std::string(wave.begin(), wave.end()));
        // The message is out in the first pass and the thread is free again.
        game_->game.Write("main.q8", "START:\nmsg \"a\"\n" + std::string(task_test::kAfterMessage));
        ASSERT_TRUE(game_->game.system->Init(nullptr, &game_->game.canvas, mixer_.get(), &game_->game.input));
        ASSERT_TRUE(game_->game.system->StartScript(u"", u""));
        game_->core = &game_->game.core();
        game_->core->GetCommandTable().Set(1, [this](CommandArgs&) { game_->core->RequestLeave(); });
        game_->core->SetPassLimit(50);
        game_->Settings().text_interval = 0;
        game_->Pass(1000);
    }
    void TearDown() override {
        game_.reset();
        mixer_.reset();
        HeadlessSoundTest::TearDown();
    }
    TBgmChannel& Bgm() { return game_->game.system->Music()->Bgm(); }

    std::unique_ptr<TSoundMixer> mixer_;
    std::unique_ptr<TextGame> game_;
};

TEST_F(MusicWaitTest, ClickStopsTheMusicAndFreesTheThreadInTheSamePass) {
    TextGame& g = *game_;
    ASSERT_TRUE(Bgm().CreateStream(u"music.wav"));
    ASSERT_TRUE(Bgm().Play(false));
    auto& wait = g.Standing<Code4Dwarf>(kJobCode4);
    wait.Start(&g.MainThread(), Code4Dwarf::kMusic, 0);
    g.core->AddTask(&wait);
    for (uint32_t now = 1010; now <= 1050; now += 10) {
        g.Pass(now);
        ASSERT_FALSE(wait.IsEnded()) << now;
        EXPECT_TRUE(g.MainThread().Hold());
        EXPECT_GT(Peak(RenderPaced(441)), 1000) << "the music is heard while it is waited for";
    }
    g.Press(0x10);
    g.Pass(1060);
    EXPECT_TRUE(wait.IsEnded());
    EXPECT_FALSE(g.core->IsListed(&wait));
    EXPECT_FALSE(Bgm().IsPlaying());
    EXPECT_FALSE(g.MainThread().Hold());
    EXPECT_EQ(g.game.input.records[0].pressed.buttons, 0u);
    // Past the volume ramp of the stop, the mix is silent.
    RenderPaced(4410);
    EXPECT_EQ(Peak(RenderPaced(4410)), 0);
}

TEST_F(MusicWaitTest, OtherKindsLeaveTheMusicPlaying) {
    TextGame& g = *game_;
    ASSERT_TRUE(Bgm().CreateStream(u"music.wav"));
    ASSERT_TRUE(Bgm().Play(true));
    for (int32_t kind : {Code4Dwarf::kTime, Code4Dwarf::kSeChannel, Code4Dwarf::kVoice}) {
        SCOPED_TRACE(kind);
        auto& wait = g.Standing<Code4Dwarf>(kJobCode4);
        wait.Start(&g.MainThread(), kind, kind == Code4Dwarf::kTime ? 100000 : 7);
        g.core->AddTask(&wait);
        g.Pass(2000);
        g.Press(0x10);
        g.Pass(2010);
        EXPECT_TRUE(wait.IsEnded());
        EXPECT_TRUE(Bgm().IsPlaying());
        EXPECT_GT(Peak(RenderPaced(441)), 1000);
    }
}

}  // namespace
