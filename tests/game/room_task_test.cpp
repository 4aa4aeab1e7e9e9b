// The room task and its screen-command dispatcher over fake screens: the command table with
// and without the screens, the room's waiting phases and the results they write, the calendar
// commands, and how the script's quit and a plain script end reach the frame step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_fixture.h"
#include "present/menu.h"

namespace {

using game_test::Game;

// What every fake screen was asked, in order.
struct ScreenLog {
    // Runs parallel to callers: each recorded call pushes one entry onto both, so entry i of one
    // belongs to entry i of the other. A test that reads the two together has to clear them
    // together.
    std::vector<std::string> calls;
    std::vector<int32_t> callers;  // the task id of each call's screen
    // Handed back by every fake's Operation. False stands for a screen that refuses the step,
    // which makes the dispatcher keep the command pending.
    bool answer = true;
    // Shared by all the fakes as their Result. The default -1 means no choice has been made, so a
    // room waiting for the menu stays waiting until a test sets another number.
    int32_t result = -1;
};
// Global because the room builds fakes itself through a plain function pointer, leaving a test no
// handle on them. The fixture's constructor resets it, so nothing carries over from one test to
// the next.
ScreenLog gLog;

// Records what it is asked and does nothing by itself: its Update is empty, so a phase set by a
// test stays until the test changes it. That is how tests hold a screen busy (nonzero phase) or
// idle (phase 0).
class FakeScreen : public TGameScreen {
public:
    using TGameScreen::TGameScreen;
    bool Operation(int32_t command, int32_t param) override {
        gLog.calls.push_back("op " + std::to_string(command) + " " + std::to_string(param));
        gLog.callers.push_back(GetId());
        return gLog.answer;
    }
    // Joins all the numbers into one entry, so a single string comparison checks their count,
    // order and values: 7, 8 and 1441 become "values 7 8 1441".
    void SetValues(const std::vector<int32_t>& values) override {
        std::string line = "values";
        for (int32_t v : values)
            line += " " + std::to_string(v);
        gLog.calls.push_back(line);
        gLog.callers.push_back(GetId());
    }
    int32_t Result() const override { return gLog.result; }
    void Update() override {}
};

std::unique_ptr<TGameScreen> MakeFake(TScreenHost& host) { return std::make_unique<FakeScreen>(host); }

// Every screen the command table can address. The tests open, close and look for screens by
// walking this list, so a screen missing here would be neither faked nor cleared between runs.
const int32_t kScreenIds[] = {10, 15, 20, 25, 30, 40, 45, 50, 55, 65, 75, 80, 85, 90, 95, 97};

void RegisterFakes(TRoomTask& room) {
    for (int32_t id : kScreenIds)
        room.RegisterScreen(id, &MakeFake);
}

// Fixture with a complete game whose screens are fakes and whose frame pacing runs on a counter.
// Derived fixtures change only the script; the tests then drive the room directly with Run or
// through whole frames with Frame.
class RoomTest : public ::testing::Test {
protected:
    // Fakes and clock are put in place here, before SetUp calls Init, so the game starts up with
    // both already set.
    explicit RoomTest(std::string_view script = game_test::kIdleScript) : g(script) {
        gLog = ScreenLog{};
        g.game->SetScreenRegistrar(&RegisterFakes);
        // The lambdas hold a pointer to the fixture's counter. Waiting just adds the requested
        // milliseconds to it, so paced frames take no real time and give the same result on any
        // machine.
        uint32_t* now = &now_;
        g.game->SetPacerClock([now] { return *now; }, [now](uint32_t ms) { *now += ms; });
    }
    // Init is checked here rather than in the constructor because a fatal assertion needs a
    // function that returns void. If it fails, gtest skips the test body.
    void SetUp() override { ASSERT_TRUE(g.Init()); }
    TRoomTask& Room() { return *g.game->Room(); }
    // Delivers a command the way a message does, as a count and a pointer packed into an integer,
    // but does not run it. Tests use it alone to look at the pending command before the dispatcher
    // acts.
    void Send(int32_t command, int32_t param) {
        // This array lives only until Send returns, while the dispatcher runs later, so the
        // handler has to take what it needs from it during the call.
        const int32_t values[3] = {command, param, 0};
        Room().OnScreenCommandMessage(kGameMessageCommand, 3, reinterpret_cast<intptr_t>(values));
    }
    // Sends the command and runs the dispatcher once: true when it completed.
    bool Run(int32_t command, int32_t param = 0) {
        Send(command, param);
        return Room().RunScreenCommand();
    }
    TTask* Screen(int32_t id) { return g.game->Find(id); }
    // Adds the fakes straight to the game instead of through the open commands, so tests of the
    // other commands do not depend on those working. New screens start out idle.
    void OpenAll() {
        for (int32_t id : kScreenIds)
            g.game->AddTaskStarted(id, MakeFake(*g.game), 0);
    }
    bool Frame() { return g.game->FrameStep(); }

    // Declared before the game, so it is destroyed after it: the clock lambdas held by the game
    // point at this counter for as long as the game exists.
    uint32_t now_ = 0x10000;
    Game g;
};

// Checks each command in isolation with all screens open, idle and willing: what is asked, the
// phase the room ends in, and that nothing stays pending.
TEST_F(RoomTest, EachCommandAsksItsScreenForItsStep) {
    OpenAll();
    g.Set(u"$Day", 7);
    g.Set(u"$Month", 8);
    g.Set(u"$Year", 1441);
    g.Set(u"$Gold", 500);
    g.Set(u"$Age", 12);
    // Six consecutive values, 60 for "$Hip" up to 65 for "$Policy", so a swapped or missing
    // variable shows up in the expected "values 60 61 62 63 64 65".
    for (int i = 0; i < 6; ++i)
        g.Set(std::u16string(i == 0   ? u"$Hip"
                             : i == 1 ? u"$Waist"
                             : i == 2 ? u"$Bust"
                             : i == 3 ? u"$Weight"
                             : i == 4 ? u"$Height"
                                      : u"$Policy")
                  .c_str(),
              60 + i);
    struct Case {
        int32_t command;
        std::vector<std::string> calls;
        int32_t phase;  // the room's phase afterwards
    };
    // The loop always sends 9 as the parameter, so "op 111 9" marks a command that passes its
    // parameter on, while the 0 in "op 112 0" and the 1 in "op 113 1" are supplied by the command
    // itself.
    const Case cases[] = {
        {111, {"op 111 9"}, 1},
        {112, {"op 112 0"}, 8},
        {113, {"op 113 1"}, 1},
        {116, {"op 116 9"}, 1},
        {117, {"op 117 0"}, 9},
        {118, {"op 118 1"}, 1},
        {120, {"values 7 8 1441"}, 1},
        {121, {"values 7 8 1441", "op 121 9"}, 1},
        {122, {"values 7 8 1441"}, 1},
        {123, {"op 123 0"}, 1},
        {124, {"op 124 1"}, 1},
        {125, {}, 1},
        {130, {"values 500 12"}, 1},
        {131, {"values 500 12", "op 131 9"}, 1},
        {132, {"values 500 12"}, 1},
        {134, {"op 134 1"}, 1},
        {140, {"values 60 61 62 63 64 65"}, 1},
        {141, {"values 60 61 62 63 64 65", "op 141 9"}, 1},
        {142, {"values 60 61 62 63 64 65"}, 1},
        {143, {"op 143 0"}, 1},
        {151, {"op 151 9"}, 1},
        {152, {"op 152 0"}, 1},
        {153, {"op 153 0"}, 1},
        {154, {"op 154 1"}, 1},
        {161, {"op 161 9"}, 1},
        {162, {"op 162 0"}, 3},
        {163, {"op 163 1"}, 4},
        {171, {"op 171 9"}, 1},
        {172, {"op 172 0"}, 5},
        {173, {"op 173 0"}, 1},
        {181, {"op 181 9"}, 1},
        {182, {"op 182 0"}, 6},
        {184, {"op 184 1"}, 1},
        {201, {"op 201 9"}, 1},
        {202, {"op 202 0"}, 7},
        {203, {"op 203 1"}, 1},
        {211, {"op 211 9"}, 1},
        {212, {"op 212 0"}, 2},
        {213, {"op 213 0"}, 1},
        {214, {"op 214 1"}, 1},
        {221, {"op 221 9"}, 1},
        {222, {"op 222 0"}, 11},
        {223, {"op 223 1"}, 1},
        {224, {"op 224 1"}, 1},
        {226, {}, 1},
        {241, {"op 241 9"}, 1},
        {242, {"op 242 0"}, 1},
        {243, {"op 243 0"}, 1},
        {244, {"op 244 1"}, 1},
        {251, {"op 251 9"}, 1},
        {252, {"op 252 0"}, 10},
        {253, {"op 253 1"}, 1},
        {261, {"op 261 9"}, 1},
        {262, {"op 262 0"}, 1},
        {263, {"op 263 0"}, 1},
        {264, {"op 264 1"}, 1},
        {271, {"op 271 9"}, 1},
        {274, {"op 274 1"}, 1},
        {102, {}, 1},
    };
    for (const Case& c : cases) {
        gLog.calls.clear();
        // Some commands move the room into a waiting phase, as 112 does with phase 8. Putting it
        // back to phase 1 keeps one case from deciding the phase seen by the next.
        Room().SetPhase(kRoomRunScript, 0);
        EXPECT_TRUE(Run(c.command, 9)) << c.command;
        EXPECT_EQ(gLog.calls, c.calls) << c.command;
        EXPECT_EQ(Room().GetPhase(), c.phase) << c.command;
        EXPECT_EQ(Room().PendingCommand(), -1) << c.command;
    }
}

// Every number around the command range, each run three ways: with every screen open, idle
// and willing (what it asks of which screen, and the room's phase after); with every screen
// busy and refusing; and with no screen open (which screens it makes). Numbers not listed do
// nothing and complete in all three.
TEST_F(RoomTest, EveryCommandNumberKeepsItsStep) {
    struct Case {
        int32_t command;
        // Four parts divided by bars: calls as "screen:call", the phase afterwards, the outcome
        // with busy screens, and the outcome with none, followed by screens made and their calls.
        // For 120 the last part is "missing done 15:made 15:values 7 8 1441": the screen did not
        // exist, was created, and then received its values.
        const char* expected;
    };
    // Must stay sorted by command without duplicates, because the loop below walks it with a
    // single index that moves forward only on a match.
    const Case cases[] = {
        {110, "| phase 1 | busy done | missing done 10:made"},
        {111, "10:op 111 9 | phase 1 | busy waits | missing waits"},
        {112, "10:op 112 0 | phase 8 | busy waits | missing waits"},
        {113, "10:op 113 1 | phase 1 | busy waits | missing waits"},
        {115, "| phase 1 | busy done | missing done 40:made"},
        {116, "40:op 116 9 | phase 1 | busy waits | missing waits"},
        {117, "40:op 117 0 | phase 9 | busy waits | missing waits"},
        {118, "40:op 118 1 | phase 1 | busy waits | missing waits"},
        {120, "15:values 7 8 1441 | phase 1 | busy done | missing done 15:made 15:values 7 8 1441"},
        {121, "15:values 7 8 1441 15:op 121 9 | phase 1 | busy waits | missing waits"},
        {122, "15:values 7 8 1441 | phase 1 | busy done | missing waits"},
        {123, "15:op 123 0 | phase 1 | busy waits | missing done"},
        {124, "15:op 124 1 | phase 1 | busy waits | missing done"},
        {125, "| phase 1 | busy waits | missing done"},
        {130, "20:values 500 12 | phase 1 | busy done | missing done 20:made 20:values 500 12"},
        {131, "20:values 500 12 20:op 131 9 | phase 1 | busy waits | missing waits"},
        {132, "20:values 500 12 | phase 1 | busy done | missing waits"},
        {133, "20:op 133 0 | phase 1 | busy waits | missing done"},
        {134, "20:op 134 1 | phase 1 | busy waits | missing done"},
        {135, "| phase 1 | busy waits | missing done"},
        {140, "25:values 60 61 62 63 64 65 | phase 1 | busy done | missing done 25:made 25:values 60 61 62 "
              "63 64 65"},
        {141, "25:values 60 61 62 63 64 65 25:op 141 9 | phase 1 | busy waits | missing waits"},
        {142, "25:values 60 61 62 63 64 65 | phase 1 | busy done | missing waits"},
        {143, "25:op 143 0 | phase 1 | busy waits | missing done"},
        {144, "25:op 144 1 | phase 1 | busy waits | missing done"},
        {145, "| phase 1 | busy waits | missing done"},
        {150, "| phase 1 | busy done | missing done 80:made"},
        {151, "80:op 151 9 | phase 1 | busy waits | missing waits"},
        {152, "80:op 152 0 | phase 1 | busy waits | missing waits"},
        {153, "80:op 153 0 | phase 1 | busy waits | missing done"},
        {154, "80:op 154 1 | phase 1 | busy waits | missing done"},
        {155, "| phase 1 | busy waits | missing done"},
        {160, "| phase 1 | busy done | missing done 45:made"},
        {161, "45:op 161 9 | phase 1 | busy waits | missing waits"},
        {162, "45:op 162 0 | phase 3 | busy waits | missing waits"},
        {163, "45:op 163 1 | phase 4 | busy waits | missing done"},
        {170, "| phase 1 | busy done | missing done 50:made"},
        {171, "50:op 171 9 | phase 1 | busy waits | missing waits"},
        {172, "50:op 172 0 | phase 5 | busy waits | missing waits"},
        {173, "50:op 173 0 | phase 1 | busy waits | missing done"},
        {174, "50:op 174 1 | phase 1 | busy waits | missing done"},
        {180, "| phase 1 | busy done | missing done 55:made"},
        {181, "55:op 181 9 | phase 1 | busy waits | missing waits"},
        {182, "55:op 182 0 | phase 6 | busy waits | missing waits"},
        {183, "55:op 183 0 | phase 1 | busy waits | missing done"},
        {184, "55:op 184 1 | phase 1 | busy waits | missing done"},
        {185, "| phase 1 | busy waits | missing done"},
        {200, "| phase 1 | busy done | missing done 85:made"},
        {201, "85:op 201 9 | phase 1 | busy waits | missing waits"},
        {202, "85:op 202 0 | phase 7 | busy waits | missing waits"},
        {203, "85:op 203 1 | phase 1 | busy waits | missing done"},
        {210, "| phase 1 | busy done | missing done 30:made"},
        {211, "30:op 211 9 | phase 1 | busy waits | missing waits"},
        {212, "30:op 212 0 | phase 2 | busy waits | missing waits"},
        {213, "30:op 213 0 | phase 1 | busy waits | missing waits"},
        {214, "30:op 214 1 | phase 1 | busy waits | missing done"},
        {215, "| phase 1 | busy waits | missing done"},
        {220, "| phase 1 | busy done | missing done 65:made"},
        {221, "65:op 221 9 | phase 1 | busy waits | missing waits"},
        {222, "65:op 222 0 | phase 11 | busy waits | missing waits"},
        {223, "65:op 223 1 | phase 1 | busy waits | missing done"},
        {224, "65:op 224 1 | phase 1 | busy waits | missing done"},
        {225, "| phase 1 | busy waits | missing done"},
        {240, "| phase 1 | busy done | missing done 75:made"},
        {241, "75:op 241 9 | phase 1 | busy waits | missing waits"},
        {242, "75:op 242 0 | phase 1 | busy waits | missing waits"},
        {243, "75:op 243 0 | phase 1 | busy waits | missing waits"},
        {244, "75:op 244 1 | phase 1 | busy waits | missing done"},
        {245, "| phase 1 | busy waits | missing done"},
        {250, "| phase 1 | busy done | missing done 90:made"},
        {251, "90:op 251 9 | phase 1 | busy waits | missing waits"},
        {252, "90:op 252 0 | phase 10 | busy waits | missing waits"},
        {253, "90:op 253 1 | phase 1 | busy waits | missing done"},
        {260, "| phase 1 | busy done | missing done 95:made"},
        {261, "95:op 261 9 | phase 1 | busy waits | missing waits"},
        {262, "95:op 262 0 | phase 1 | busy waits | missing waits"},
        {263, "95:op 263 0 | phase 1 | busy waits | missing done"},
        {264, "95:op 264 1 | phase 1 | busy waits | missing done"},
        {265, "| phase 1 | busy waits | missing done"},
        {270, "| phase 1 | busy done | missing done 97:made"},
        {271, "97:op 271 9 | phase 1 | busy waits | missing waits"},
        {272, "97:op 272 0 | phase 1 | busy waits | missing waits"},
        {273, "97:op 273 0 | phase 1 | busy waits | missing done"},
        {274, "97:op 274 1 | phase 1 | busy waits | missing done"},
        {275, "| phase 1 | busy waits | missing done"},
    };
    // Starts with the bar because a command that asks nothing leaves the calls part empty. Any
    // number absent from the table has to produce exactly this text.
    const char* const kNothing = "| phase 1 | busy done | missing done";
    auto setVariables = [this] {
        const std::pair<const char16_t*, int32_t> vars[] = {
            {u"$Day", 7},     {u"$Month", 8},   {u"$Year", 1441}, {u"$Gold", 500},
            {u"$Age", 12},    {u"$Hip", 60},    {u"$Waist", 61},  {u"$Bust", 62},
            {u"$Weight", 63}, {u"$Height", 64}, {u"$Policy", 65},
        };
        for (const auto& [name, value] : vars)
            g.Set(name, value);
    };
    // Ends every screen and runs one update pass so they are really gone, then verifies it. The
    // lambda has to return void because ASSERT_EQ leaves it with a plain return.
    auto closeAll = [this] {
        for (int32_t id : kScreenIds)
            g.game->EndTask(id);
        Room().SetPhase(kRoomRunScript, 1);  // no script frame in the pass that clears them
        g.game->UpdateAll();
        for (int32_t id : kScreenIds)
            ASSERT_EQ(Screen(id), nullptr) << id;
    };
    // Returns the recorded calls as one line and empties both lists, so each run reports its own
    // calls only. Each entry ends in a space, which lets the caller append the next part directly.
    auto calls = [] {
        std::string line;
        for (size_t i = 0; i < gLog.calls.size(); ++i)
            line += std::to_string(gLog.callers[i]) + ":" + gLog.calls[i] + " ";
        gLog.calls.clear();
        gLog.callers.clear();
        return line;
    };
    size_t next = 0;
    // Goes one past the commands at both ends, so 99 and 276 show that numbers just outside the
    // range complete and do nothing.
    for (int32_t c = 99; c <= 276; ++c) {
        std::string print;
        // Open, idle and willing.
        OpenAll();
        // Set again before each run whose calls are printed, because a command may change them:
        // 101 moves the date on by a day, turning "$Day" from 7 into 8.
        setVariables();
        // Besides emptying the lists this turns the answer back to true, which the busy run of the
        // previous command left at false.
        gLog = ScreenLog{};
        Room().SetPhase(kRoomRunScript, 0);
        const bool done = Run(c, 9);
        print += calls() + "| phase " + std::to_string(Room().GetPhase());
        EXPECT_TRUE(done) << c;
        // Busy and refusing.
        for (int32_t id : kScreenIds)
            Screen(id)->SetPhase(2, 0);
        // Phase 2 makes the screens busy and this makes them refuse, so a command reported as
        // "busy done" depends on neither, as with opening a screen that already exists.
        gLog.answer = false;
        Room().SetPhase(kRoomRunScript, 0);
        print += Run(c, 9) ? " | busy done" : " | busy waits";
        // Called only to throw away what the busy run recorded; the expected text says nothing
        // about those calls.
        calls();
        // No screen at all.
        closeAll();
        setVariables();
        gLog = ScreenLog{};
        Room().SetPhase(kRoomRunScript, 0);
        print += Run(c, 9) ? " | missing done" : " | missing waits";
        for (int32_t id : kScreenIds)
            if (Screen(id))
                print += " " + std::to_string(id) + ":made";
        // Taken after the search for made screens, so those come first in the text. The space that
        // follows the last call is cut off below, since the expected strings end without one.
        const std::string missingCalls = calls();
        if (!missingCalls.empty())
            print += " " + missingCalls.substr(0, missingCalls.size() - 1);
        // Removes what the open commands have just made, so the next number starts with no screens
        // before OpenAll adds them.
        closeAll();

        // The bounds check comes first because the index reaches the end of the table after 275,
        // and 276 still has to be compared with the text for unlisted numbers.
        const bool listed = next < std::size(cases) && cases[next].command == c;
        EXPECT_EQ(print, listed ? cases[next].expected : kNothing) << c;
        next += listed ? 1 : 0;
    }
    // An entry out of order would never match once its number had gone by, and the index would
    // stop there. This check turns that into a failure instead of silently leaving the remaining
    // rows unused.
    EXPECT_EQ(next, std::size(cases)) << "the table runs in command order";
}

// A refused command is kept and asked again with the same arguments on each dispatcher run: two
// refusals and one acceptance give three identical "op 213 0" entries.
TEST_F(RoomTest, AStepThatRefusesIsAskedAgainUntilItCompletes) {
    OpenAll();
    gLog.answer = false;
    EXPECT_FALSE(Run(213));
    EXPECT_FALSE(Room().RunScreenCommand());
    EXPECT_EQ(Room().PendingCommand(), 213);
    gLog.answer = true;
    EXPECT_TRUE(Room().RunScreenCommand());
    EXPECT_EQ(gLog.calls, (std::vector<std::string>{"op 213 0", "op 213 0", "op 213 0"}));
    // A wait completes once the screen is idle, or when it has ended.
    Screen(kCalendarScreenId)->SetPhase(2, 0);
    EXPECT_FALSE(Run(125));
    Screen(kCalendarScreenId)->SetPhase(0, 0);
    EXPECT_TRUE(Room().RunScreenCommand());
    // Made busy before it is ended, so that 185 completing shows the end being taken into account
    // and not a screen that had been idle all along.
    Screen(kShopScreenId)->SetPhase(3, 0);
    Screen(kShopScreenId)->EndSelf();
    EXPECT_TRUE(Run(185));
}

// No screens are opened here. Commands that need their screen stay pending, while those with
// nothing left to do without one complete, and neither kind may change the phase or call a fake.
TEST_F(RoomTest, MissingScreensWaitOrCompleteAsTheTableSays) {
    struct Case {
        int32_t command;
        bool completes;
    };
    const Case cases[] = {
        {99, true},   {276, true},  {111, false}, {112, false}, {113, false}, {116, false}, {117, false},
        {118, false}, {121, false}, {122, false}, {123, true},  {124, true},  {125, true},  {131, false},
        {132, false}, {133, true},  {135, true},  {141, false}, {142, false}, {145, true},  {151, false},
        {152, false}, {153, true},  {155, true},  {161, false}, {162, false}, {163, true},  {171, false},
        {172, false}, {173, true},  {174, true},  {181, false}, {182, false}, {183, true},  {185, true},
        {201, false}, {202, false}, {203, true},  {211, false}, {212, false}, {213, false}, {214, true},
        {215, true},  {221, false}, {222, false}, {223, true},  {224, true},  {225, true},  {227, true},
        {241, false}, {242, false}, {243, false}, {244, true},  {245, true},  {251, false}, {252, false},
        {253, true},  {261, false}, {262, false}, {263, true},  {265, true},  {271, false}, {272, false},
        {273, true},  {275, true},
    };
    // Once is enough, since the loop checks after every case that the phase has not moved.
    Room().SetPhase(kRoomRunScript, 0);
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.command), c.completes) << c.command;
        // A waiting command is still pending when the next case starts; sending the next one
        // simply replaces it.
        EXPECT_EQ(Room().PendingCommand(), c.completes ? -1 : c.command) << c.command;
        EXPECT_EQ(Room().GetPhase(), kRoomRunScript) << c.command;
    }
    EXPECT_TRUE(gLog.calls.empty());
}

TEST_F(RoomTest, OpenMakesTheScreenOnceAndASecondMessageReplacesTheFirst) {
    EXPECT_TRUE(Run(210));
    TTask* menu = Screen(kCommandMenuScreenId);
    ASSERT_NE(menu, nullptr);
    // A mark on the existing screen: if the second open command rebuilt or restarted it, the
    // pointer or this phase would differ afterwards.
    menu->SetPhase(3, 0);
    EXPECT_TRUE(Run(210));
    EXPECT_EQ(Screen(kCommandMenuScreenId), menu);
    EXPECT_EQ(menu->GetPhase(), 3) << "an open screen stays untouched";
    // A screen without a maker stays missing.
    Room().RegisterScreen(kMoneyScreenId, nullptr);
    // The command completes even though nothing could be made, so a screen with no maker does not
    // hold up the script.
    EXPECT_TRUE(Run(240));
    EXPECT_EQ(Screen(kMoneyScreenId), nullptr);

    // Neither command is run in between, so what is checked is the message handling alone: the
    // later command and its parameter, 150 and 4, take the place of 211 and 1.
    Send(211, 1);
    Send(150, 4);
    EXPECT_EQ(Room().PendingCommand(), 150);
    EXPECT_EQ(Room().CommandParam(), 4);
    EXPECT_EQ(g.game->OnGameMessage(kGameMessageSubmenu, 0, 0), 0);
    EXPECT_EQ(Room().PendingCommand(), 150) << "other messages change nothing";
}

// Goes through the phases that do more than wait for an idle screen: the menu choice, the title
// choice, the save outcome, and the wait for the schedule to close.
TEST_F(RoomTest, WaitingPhasesWriteTheirResults) {
    OpenAll();
    Room().SetPhase(kRoomCommandMenu, 0);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Room().GetPhase(), kRoomCommandMenu) << "no choice yet";
    gLog.result = 3;
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Room().GetPhase(), kRoomRunScript);
    EXPECT_EQ(g.Var(u"$RoomMenuResult"), 3);

    // The title's choice goes to "$SELETE" once the screen is idle.
    gLog.result = 2;
    Room().SetPhase(kRoomTitle, 0);
    // The choice 2 is already available, so the busy screen is what holds the room here. Two
    // frames show that it keeps holding.
    Screen(kTitleScreenId)->SetPhase(1, 0);
    ASSERT_TRUE(Frame());
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Room().GetPhase(), kRoomTitle);
    Screen(kTitleScreenId)->SetPhase(0, 0);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Room().GetPhase(), kRoomRunScript);
    EXPECT_EQ(g.game->System().Core()->selete, 2);

    // The save screen's outcome goes to "$RESULT", except after a load that succeeded.
    gCore& core = *g.game->System().Core();
    struct Case {
        int32_t saveResult;
        bool load;
        int32_t result;
    };
    // The starting value -5 is none of the save results, so finding it afterwards proves nothing
    // was written. A save with result 1 and a load with result 0 are both passed on; a load with
    // result 1 leaves the -5 alone.
    for (const Case& c : {Case{1, false, 1}, Case{0, true, 0}, Case{1, true, -5}}) {
        core.result = -5;
        core.save_result = c.saveResult;
        core.last_slot_load = c.load;
        Room().SetPhase(kRoomSaveLoad, 0);
        ASSERT_TRUE(Frame());
        ASSERT_TRUE(Frame());
        EXPECT_EQ(Room().GetPhase(), kRoomRunScript);
        EXPECT_EQ(core.result, c.result) << c.saveResult << c.load;
    }

    // Phase 4 waits for the schedule to be gone.
    Room().SetPhase(kRoomScheduleGone, 0);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Room().GetPhase(), kRoomScheduleGone);
    Screen(kScheduleScreenId)->EndSelf();
    ASSERT_TRUE(Frame());
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Room().GetPhase(), kRoomRunScript);
}

// Each waiting phase watches its own screen: the others idle, it holds the room while its
// screen is busy or not there, and lets go once that screen is idle.
TEST_F(RoomTest, EachWaitingPhaseWatchesItsScreen) {
    struct Case {
        int32_t phase;
        int32_t screen;
    };
    // Pairs each phase with the screen whose command enters it, for example 162 asks screen 45 and
    // leaves phase 3. Phases 2 and 4 are absent because they let go under different conditions,
    // which the previous test covers.
    const Case cases[] = {{3, 45}, {5, 50}, {6, 55}, {7, 85}, {8, 10}, {9, 40}, {10, 90}, {11, 65}};
    for (const Case& c : cases) {
        OpenAll();
        // Only the watched screen is busy. A phase looking at any other screen would find it idle
        // and let go, failing the check below.
        Screen(c.screen)->SetPhase(1, 0);
        Room().SetPhase(c.phase, 0);
        ASSERT_TRUE(Frame());
        ASSERT_TRUE(Frame());
        EXPECT_EQ(Room().GetPhase(), c.phase) << c.phase;
        g.game->EndTask(c.screen);
        ASSERT_TRUE(Frame());
        ASSERT_TRUE(Frame());
        EXPECT_EQ(Room().GetPhase(), c.phase) << c.phase << ": a missing screen keeps the room waiting";
        // Brings the ended screen back as a new, idle one, which is what finally releases the
        // room.
        OpenAll();
        ASSERT_TRUE(Frame());
        EXPECT_EQ(Room().GetPhase(), kRoomRunScript) << c.phase;
    }
}

TEST_F(RoomTest, CalendarCommandsWriteTheirVariables) {
    struct Case {
        int32_t year, month;
        int32_t startWeek, days, season, gameY, gameM;
    };
    // The week counts from Sunday as 0: February 2000 began on a Tuesday, hence 2. The game months
    // count from April 1440, so February 2000 is 560 * 12 - 2 = 6718, and 6718 / 12 gives year
    // 559. March 1440 is month -1, yet its year is 0 because the division rounds toward zero.
    const Case cases[] = {
        {1440, 4, 3, 30, 0, 0, 0},  {1440, 3, 0, 31, 0, 0, -1},     {1441, 12, 3, 31, 3, 1, 20},
        {1442, 1, 6, 31, 3, 1, 21}, {2000, 2, 2, 29, 3, 559, 6718},
    };
    for (const Case& c : cases) {
        g.Set(u"$Year", c.year);
        g.Set(u"$Month", c.month);
        EXPECT_TRUE(Run(100));
        EXPECT_EQ(g.Var(u"$MonthStartWeek"), c.startWeek) << c.year << "/" << c.month;
        EXPECT_EQ(g.Var(u"$MonthDays"), c.days) << c.year << "/" << c.month;
        EXPECT_EQ(g.Var(u"$Season"), c.season) << c.year << "/" << c.month;
        EXPECT_EQ(g.Var(u"$GameY"), c.gameY) << c.year << "/" << c.month;
        EXPECT_EQ(g.Var(u"$GameM"), c.gameM) << c.year << "/" << c.month;
    }
    struct Day {
        int32_t y, m, d;
        // The date expected one day later; the week belongs to this new date, not to the starting
        // one.
        int32_t ny, nm, nd, week;
    };
    // Covers the ends of months and years: 2000 has a 29 February, 2001 and 1900 do not, as a
    // century year is a leap year only when divisible by 400. The last day of 1999 carries into
    // the day, month and year at once.
    const Day days[] = {
        {2000, 2, 28, 2000, 2, 29, 2}, {2000, 2, 29, 2000, 3, 1, 3}, {2001, 2, 28, 2001, 3, 1, 4},
        {1999, 12, 31, 2000, 1, 1, 6}, {1900, 2, 28, 1900, 3, 1, 4},
    };
    for (const Day& d : days) {
        g.Set(u"$Year", d.y);
        g.Set(u"$Month", d.m);
        g.Set(u"$Day", d.d);
        EXPECT_TRUE(Run(101));
        EXPECT_EQ(g.Var(u"$Year"), d.ny) << d.y << "/" << d.m << "/" << d.d;
        EXPECT_EQ(g.Var(u"$Month"), d.nm) << d.y << "/" << d.m << "/" << d.d;
        EXPECT_EQ(g.Var(u"$Day"), d.nd) << d.y << "/" << d.m << "/" << d.d;
        EXPECT_EQ(g.Var(u"$Week"), d.week) << d.y << "/" << d.m << "/" << d.d;
    }
}

// Its script opens the command menu, waits for a choice, sends the menu's last command and then
// quits, so the commands reach the room from the script instead of from Send.
class ScriptRoomTest : public RoomTest {
protected:
    ScriptRoomTest() : RoomTest("START:\ncmd 0xE000 210\ncmd 0xE000 212\ncmd 0xE000 214\ncmd 0x1201\n") {}
};

TEST_F(ScriptRoomTest, ACommandStepsInItsArrivalFrameAndTheQuitEndsTheRun) {
    ASSERT_TRUE(Frame());  // the restart
    EXPECT_EQ(Screen(kCommandMenuScreenId), nullptr);
    ASSERT_TRUE(Frame());
    EXPECT_NE(Screen(kCommandMenuScreenId), nullptr) << "opened in the frame the script asked";
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Room().GetPhase(), kRoomCommandMenu);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Room().GetPhase(), kRoomCommandMenu);
    // Gives the waiting room its choice, which lets the script go on to its quit. The loop is
    // bounded at ten frames, so a quit that never arrives fails the test instead of hanging it.
    gLog.result = 3;
    bool alive = true;
    for (int i = 0; i < 10 && alive; ++i)
        alive = Frame();
    EXPECT_FALSE(alive) << "the script's quit ends the frame steps";
    EXPECT_EQ(g.Var(u"$RoomMenuResult"), 3);
    EXPECT_TRUE(g.game->System().Core()->IsQuitRequested());
}

TEST_F(RoomTest, TheRestartPutsTheScriptMenuOnTheTopOverlayLayer) {
    auto* menu = dynamic_cast<MenuDwarf*>(g.game->System().Core()->StandingTask(kJobMenu));
    ASSERT_NE(menu, nullptr);
    // An arbitrary depth that differs from the expected one, so the check cannot pass on a value
    // left from before the restart. As a signed 32-bit number 0xFFFFFF01 is -255.
    menu->Depth = 7;
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Room().GetPhase(), kRoomRunScript);
    EXPECT_EQ(menu->Depth, -255) << "0xFFFFFF01 after the engine's reset put back 250";
}

class EndingScriptTest : public RoomTest {
protected:
    EndingScriptTest() : RoomTest("START:\ncmd 0x1206\n") {}
};

TEST_F(EndingScriptTest, APlainScriptEndKeepsTheGameRunning) {
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(Frame()) << i;
    EXPECT_EQ(Room().GetPhase(), kRoomRunScript);
    // Argument 1 in this phase records that the script has ended. The room stays in the phase but
    // no longer runs the script, and screen commands are still carried out.
    EXPECT_EQ(Room().GetArg(), 1);
    EXPECT_TRUE(Run(210)) << "commands still run";
}

class LongWaitScriptTest : public RoomTest {
protected:
    // Yield off: the passes of the wait present nothing, so each frame runs into the pass limit.
    LongWaitScriptTest() : RoomTest("START:\ncmd 0x1207\ncmd 0x1101 200\ncmd 0x1208\ncmd 0xE000 210\n") {}
};

// A frame that reaches the pass limit while the script waits is a long wait, not the script's
// end: the room calls the script again in the next frame and the command after the wait comes.
TEST_F(LongWaitScriptTest, AFrameAtThePassLimitIsNotTheScriptsEnd) {
    gCore& core = *g.game->System().Core();
    core.SetPassLimit(50);
    // The wait reads the core's clock: the same virtual clock as the pacer's, each pass costing
    // 1 ms of it, so 50 passes never see the 200 ms go by, however slow the machine.
    uint32_t* now = &now_;
    // A wait of 0 ms is counted as 1 so that time moves on in every pass; with a clock standing
    // still the script's 200 ms would never go by.
    core.SetClock([now] { return *now; }, [now](uint32_t ms) { *now += ms == 0 ? 1 : ms; });
    bool spun = false, opened = false;
    for (int i = 0; i < 100000 && !opened; ++i) {
        ASSERT_TRUE(Frame()) << i;
        // Remembered across frames, because the frame that hits the pass limit comes before the
        // one in which the menu opens.
        spun = spun || core.LastRunSpun();
        // Stays 0 as long as the script is considered running; 1 would mean the room had taken the
        // cut-off frame for the script's end and would not call it again.
        ASSERT_EQ(Room().GetArg(), 0) << "frame " << i;
        opened = Screen(kCommandMenuScreenId) != nullptr;
    }
    EXPECT_TRUE(spun);
    EXPECT_TRUE(opened);
}

}  // namespace
