// Core commands: the flags and fields they set, and the screen command sent to the game.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "commands/command_game.h"
#include "present/submenu.h"

namespace {

using command_test::Game;

// The last three commands have no field checked here; for them the test asks only that no thrown
// error reached a box, which a ThrownCode of 0 shows.
TEST(CoreCommands, SetTheCoreFields) {
    Game game;
    game.RunScript("START:\ncmd 0x1202 \"Title\"\ncmd 0x1205\ncmd 0x1281 5\ncmd 0x1207\n"
                   "cmd 0x1692\ncmd 0x2001\ncmd 0x2002 1 2\ncmd 0x2003\n");
    EXPECT_EQ(game.core().Title(), u"Title");
    EXPECT_FALSE(game.core().IsCursorOn());
    EXPECT_TRUE(game.core().IsSubmenuEnabled());
    EXPECT_FALSE(game.core().YieldMode());
    EXPECT_EQ(game.ThrownCode(), 0u);

    // Each setting is changed and then changed back, so the later command has to win; 0x1281
    // enables the submenu for 5 and disables it for 0.
    Game back;
    back.RunScript("START:\ncmd 0x1205\ncmd 0x1204\ncmd 0x1281 5\ncmd 0x1281 0\ncmd 0x1207\ncmd 0x1208\n");
    EXPECT_TRUE(back.core().IsCursorOn());
    EXPECT_FALSE(back.core().IsSubmenuEnabled());
    EXPECT_TRUE(back.core().YieldMode());
}

TEST(CoreCommands, QuitRestartAndLeave) {
    Game quit;
    // The script loops for ever after the command, so a false Frame comes from the quit request
    // and not from a script that ran out.
    quit.Start("START:\ncmd 0x1201\n.w:\ncmd 0x1692\njmp .w\n");
    quit.Run(3);
    EXPECT_TRUE(quit.core().IsQuitRequested());
    EXPECT_FALSE(quit.engine.Frame());

    // The restart runs START again from a reset: the title set before it is the setting's.
    Game restart;
    restart.Start("START:\ncmd 0x1202 \"Mine\"\ncmd 0x1203\n.w:\ncmd 0x1692\njmp .w\n");
    // Set from outside after Start, and no script line touches it, so the 0 read below can come
    // only from the reset.
    restart.engine.Stage().OffsetX = 5;
    restart.Run(5);
    EXPECT_EQ(restart.engine.Stage().OffsetX, 0);  // the stage was reset
    EXPECT_EQ(restart.core().Title(), u"Tit");

    // Without a picture to present the loop returns only for the leave request.
    Game leave;
    leave.Start("START:\ncmd 0x1206\n.w:\ncmd 0x1692\njmp .w\n");
    EXPECT_TRUE(leave.engine.system->RunCoreFrames(0));
    EXPECT_EQ(leave.core().LastRunPasses(), 2u);
}

// (index, align, [x], [y]); another count places button 0 with zeros, and an index outside the
// three buttons changes nothing.
TEST(CoreCommands, SubmenuButtons) {
    using Place = SubmenuDwarf::Place;
    constexpr Place kNone{};
    // Each row lists the places expected of buttons 0, 1 and 2. With "2 33" the missing x and y
    // become 0; "2 18 5 6 7" has five values, so its index 2 is ignored and button 0 gets the
    // zeros.
    const struct {
        const char* call;
        std::array<Place, 3> places;
    } cases[] = {
        {"cmd 0x1282 1 18 5 6", {kNone, Place{18, 5, 6}, kNone}},
        {"cmd 0x1282 2 33", {kNone, kNone, Place{33, 0, 0}}},
        {"cmd 0x1282 2 18 5 6 7", {Place{0, 0, 0}, kNone, kNone}},
        {"cmd 0x1282 2", {Place{0, 0, 0}, kNone, kNone}},
        {"cmd 0x1282 3 18 5 6", {kNone, kNone, kNone}},
        {"cmd 0x1282 -1 18", {kNone, kNone, kNone}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        Game game;
        game.RunScript(std::string("START:\n") + c.call + "\n");
        const auto* submenu = dynamic_cast<SubmenuDwarf*>(game.core().StandingTask(kJobSubmenu));
        ASSERT_NE(submenu, nullptr);
        // All three buttons are compared, so a place written to the wrong one fails too.
        for (int32_t i = 0; i < SubmenuDwarf::kButtons; ++i)
            EXPECT_EQ(submenu->PlaceOf(i), c.places[size_t(i)]) << i;
        EXPECT_EQ(game.ThrownCode(), 0u);
    }
}

// Game message handler: b carries the address of three int32 values, and user is the vector given
// at registration. The values are copied out during the call, so the test keeps no pointer to the
// sender's array.
int32_t Collect(int32_t message, int32_t a, intptr_t b, void* user) {
    const auto* values = reinterpret_cast<const int32_t*>(b);
    auto& out = static_cast<std::vector<std::array<int32_t, 5>>*>(user)[0];
    out.push_back({message, a, values[0], values[1], values[2]});
    return 1;
}

TEST(CoreCommands, GameCommandSendsThreeValues) {
    const struct {
        const char* call;
        std::array<int32_t, 3> values;
    } cases[] = {
        {"cmd 0xE000", {0, 0, 0}},       {"cmd 0xE000 5", {5, 0, 0}},       {"cmd 0xE000 5 6", {5, 6, 0}},
        {"cmd 0xE000 5 6 7", {5, 6, 7}}, {"cmd 0xE000 5 6 7 8", {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        Game game;
        std::vector<std::array<int32_t, 5>> sent;
        // Registered before the script starts, so its only message cannot be missed.
        game.engine.system->SetGameMessageHandler(Collect, &sent);
        game.RunScript(std::string("START:\n") + c.call + "\n");
        // One message goes out even for a count the command does not take: four values still send,
        // but as zeros. Stopping here also protects sent[0].
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], (std::array<int32_t, 5>{99, 3, c.values[0], c.values[1], c.values[2]}));
    }
}

}  // namespace
