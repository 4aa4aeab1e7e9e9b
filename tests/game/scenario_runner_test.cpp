// The scenario runner on the real game object with fake screens: input lines land in their
// frames, waits hold the lines after them, scene lines stand in for the script, bad lines
// are refused with their number, and two runs write the same trace.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/scenario_runner.h"
#include "game/text_entry_dialog.h"
#include "game_fixture.h"

namespace {

using game_test::Game;

// A menu that confirms the choice 3 once it has seen the OK button pressed.
// Command 211 runs the name box over the game and keeps what it gave.
std::u16string gBoxNames;
// The room creates the menu through a plain function, so the tests have no object to ask and read
// these globals instead. They outlive a test, so clear them before relying on them.
intptr_t gBoxResult = 0;

class FakeMenu : public TGameScreen {
public:
    using TGameScreen::TGameScreen;
    // Commands without a branch here, such as 210, are accepted and do nothing.
    bool Operation(int32_t command, int32_t) override {
        if (command == 211) {
            TTextEntryDialog box;
            // RunDialog returns only when the box has closed, so the scene's next lines must be
            // played from inside this call. The edits are read afterwards, joined by a slash.
            gBoxResult = Host().RunDialog(box);
            gBoxNames = box.edits[0] + u"/" + box.edits[1];
        }
        if (command == 212)
            SetPhase(2, 0);
        if (command == 214)
            EndSelf();
        return true;
    }
    void Update() override {
        // The phase is tested first, so an OK pressed before command 212 is ignored.
        if (GetPhase() == 2 && (Host().FirstInput().pressed.buttons & 0x10)) {
            Host().PlaySystemSE(2, 0);
            choice_ = 3;
            SetPhase(0, 0);
        }
    }
    int32_t Result() const override { return choice_; }

private:
    // Stays -1 until OK is seen, which keeps "nothing chosen" apart from the choice 3.
    int32_t choice_ = -1;
};

std::unique_ptr<TGameScreen> MakeMenu(TScreenHost& host) { return std::make_unique<FakeMenu>(host); }
void RegisterMenu(TRoomTask& room) { room.RegisterScreen(kCommandMenuScreenId, &MakeMenu); }

// What is left of a run once its game and folder are gone. The exit code starts at -1, so a run
// that never filled it in cannot pass for a success.
struct Outcome {
    std::vector<uint32_t> held;  // the first record's held buttons after each frame
    std::string trace;
    std::string printed;
    int exitCode = -1;
};

// Plays a scene on a fresh game with its own folder and a fake clock. The lines are loaded before
// Init and the runner is attached after it, then frames run until the game stops.
Outcome RunScene(const std::string& scene, bool sceneMode, uint32_t frames) {
    Game g;
    g.game->SetScreenRegistrar(&RegisterMenu);
    uint32_t now = 0x10000;
    // Time moves only when the pacer sleeps, by exactly the time it asked for. Runs take no real
    // waiting, and their frame times repeat, which the comparison of traces needs.
    g.game->SetPacerClock([&now] { return now; }, [&now](uint32_t ms) { now += ms; });
    TScenarioRunner::Options options;
    options.traceFile = g.dir.host() + "/trace.txt";
    options.scene = sceneMode;
    options.frames = frames;
    options.printVars = {"$RoomMenuResult"};
    // Held by pointer so that the runner can be destroyed before the function ends.
    auto owned = std::make_unique<TScenarioRunner>(options);
    TScenarioRunner& runner = *owned;
    std::string error;
    Outcome run;
    EXPECT_TRUE(runner.Load(scene, error)) << error;
    EXPECT_TRUE(g.Init());
    EXPECT_TRUE(runner.Attach(*g.game, error)) << error;
    g.window->Show(plat::show::Show);
    // The runner should end the run within its own frame limit; the five extra frames only keep
    // the loop finite if it does not.
    for (uint32_t f = 0; f < frames + 5; ++f) {
        const bool alive = g.game->FrameStep();
        // Recorded before the check for the end, so the last frame is in the list too.
        run.held.push_back(g.game->FirstInput().state.buttons);
        if (!alive)
            break;
    }
    // Exit code and printed text are copied now, because the reference dangles after the reset
    // below.
    run.exitCode = runner.ExitCode();
    run.printed = runner.Printed();
    owned.reset();  // closes the trace
    std::ifstream in(options.traceFile);
    std::ostringstream text;
    text << in.rdbuf();
    run.trace = text.str();
    return run;
}

TEST(ScenarioRunner, KeysAndTapsLandInTheirFrames) {
    const Outcome run = RunScene("0 key Return down\n+2 key Return up\n+2 tap Escape 2\n", false, 10);
    // Return is 0x10 and Escape 0x20. Return goes down in frame 0 and up in frame 2; the double
    // tap starts at frame 4, with a released frame 5 between its presses in 4 and 6.
    const std::vector<uint32_t> want = {0x10, 0x10, 0, 0, 0x20, 0, 0x20, 0, 0, 0};
    // Stops the test before the ten entries are copied if the run ended early.
    ASSERT_GE(run.held.size(), want.size());
    EXPECT_EQ(std::vector<uint32_t>(run.held.begin(), run.held.begin() + 10), want);
    EXPECT_EQ(run.exitCode, 0);
    // Frames count from 0, so a limit of 10 ends in frame 9.
    EXPECT_NE(run.trace.find("9 end frames"), std::string::npos) << run.trace;
}

TEST(ScenarioRunner, SceneLinesDriveTheMenuAndTheTraceRepeats) {
    // Waiting for room 2 before the tap matters: the menu takes OK only in phase 2, which command
    // 212 sets.
    const std::string scene = "cmd 210\ncmd 212\nwait room 2\n+2 tap Return\nwait room 1\n"
                              "print $RoomMenuResult\ncmd 214\nwait gone 30\n+1 close\n";
    const Outcome first = RunScene(scene, true, 100);
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(first.printed, "$RoomMenuResult=3\n");
    for (const char* want :
         {" cmd 210 0\n", " done 210\n", " set $RoomMenuResult 3\n", " se 2\n", " end close\n"})
        EXPECT_NE(first.trace.find(want), std::string::npos) << want << "\n" << first.trace;
    const Outcome second = RunScene(scene, true, 100);
    EXPECT_EQ(second.trace, first.trace);
}

TEST(ScenarioRunner, DialogsTakeTheLinesOfTheirFrames) {
    gBoxNames.clear();
    // The escapes are the UTF-8 bytes of はな and やま. Tab moves to the second field between them, so
    // each name lands in its own edit.
    const std::string scene = "cmd 210\ncmd 211\nwait dialog\n+1 text \xE3\x81\xAF\xE3\x81\xAA\n"
                              "+1 tap Tab\n+1 text \xE3\x82\x84\xE3\x81\xBE\n+1 tap Return 3\n"
                              "+3 close\n";
    const Outcome run = RunScene(scene, true, 100);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(gBoxResult, 1);
    EXPECT_EQ(gBoxNames, u"はな/やま");
    // The Enter that closed the box is no press of the game's.
    for (uint32_t held : run.held)
        EXPECT_EQ(held & 0x10, 0u);
}

TEST(ScenarioRunner, TheRunEndsWhileADialogIsOpen) {
    // The test above leaves 1 here, so it is reset to make sure the 2 comes from this run.
    gBoxResult = 0;
    const Outcome run = RunScene("cmd 210\ncmd 211\nwait dialog\n+2 close\n", true, 100);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(gBoxResult, 2) << "the box is cancelled";
    EXPECT_NE(run.trace.find(" end close"), std::string::npos) << run.trace;
}

TEST(ScenarioRunner, AWaitThatNeverHoldsFailsWithItsLine) {
    const Outcome run = RunScene("wait idle 50 5\n+1 close\n", false, 100);
    // Had the wait been met, the close after it would have ended the run with 0.
    EXPECT_EQ(run.exitCode, kExitBadInput);
}

TEST(ScenarioRunner, BadLinesAreRefusedWithTheirNumber) {
    struct Case {
        const char* scene;
        const char* error;
    };
    const Case cases[] = {
        {"# fine\n\nfoo bar\n", "line 3: a line starts with a frame, +N or wait"},
        {"0 key NoSuchKey down\n", "line 1: no key \"NoSuchKey\""},
        {"wait room 1\n5 key A down\n", "line 2: a frame number after a wait; use +N"},
        {"0 button side down\n", "line 1: no mouse button \"side\""},
        {"wait lunch\n", "line 1: no wait condition \"lunch\""},
        {"0 cmd 210\n", "line 1: no verb \"cmd\""},
        {"+x tap A\n", "line 1: bad number \"x\""},
    };
    for (const Case& c : cases) {
        // Load alone finds these errors, so no game is needed. A new runner for each case keeps
        // one refused scene from affecting the next.
        TScenarioRunner runner(TScenarioRunner::Options{});
        std::string error;
        EXPECT_FALSE(runner.Load(c.scene, error)) << c.scene;
        EXPECT_EQ(error, c.error) << c.scene;
    }
    // A shot without --shots is passed over, so a tour's input plays in a window too.
    TScenarioRunner runner(TScenarioRunner::Options{});
    std::string error;
    EXPECT_TRUE(runner.Load("0 shot a\n", error)) << error;
}

}  // namespace
