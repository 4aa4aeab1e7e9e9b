// Menu commands: the units they hand the core's menu, the sprite units' pictures, and running
// the menu after its return-point marker, through a menu that records what it is given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/command_game.h"
#include "commands/menu_fixture.h"
#include "present/doc_manager.h"
#include "present/doc_test_host.h"
#include "support/stage_files.h"

namespace {

using command_test::Game;

struct MenuGame : Game {
    explicit MenuGame(const std::string& calls, int frames = 12) {
        menu_test::RegisterRecordingMenu(engine.registry, log);
        engine.system->fontSource = doc_test::NoFont;
        dir.WriteFile("a.bmp", stagefile::Bmp24(4, 4, 0xFF0000));
        dir.WriteFile("b.bmp", stagefile::Bmp24(4, 4, 0x00FF00));
        Start("START:\n" + calls + "\ncmd 0x1801 var 0 str 0 \"after\"\n.w:\ncmd 0x1692\njmp .w\n");
        log.lines.clear();  // the reset's
        Run(frames);
    }
    std::vector<std::string> Lines() const { return log.lines; }
    // An error box of the menu's pictures (0x1005) naming the file.
    bool BoxNamed(const std::u16string& name) const {
        for (const auto& box : boxes.shown)
            if (box.text.find(u"#menu.image") != std::u16string::npos &&
                box.text.find(name) != std::u16string::npos)
                return true;
        return false;
    }
    menu_test::MenuLog log;
};

using Lines = std::vector<std::string>;

TEST(MenuCommands, Units) {
    MenuGame g(
        "cmd 0x1186\ncmd 0x1187 1 \"one\"\ncmd 0x118f 2 \"two\"\ncmd 0x1190 3 \"three\"\ncmd 0x1195 9\n"
        "cmd 0x119d\ncmd 0x1187 4",
        20);
    EXPECT_EQ(g.Lines(),
              (Lines{"clear", "text 0 1 one", "text 1 2 two", "text 2 3 three", "cancel 9", "last"}));
    EXPECT_EQ(g.Str(0), u"after");
}

// The last name pushed fills slot k of k names; an unloadable one shows 0x1005 and leaves its
// slot empty; counts outside 4..7 make nothing.
TEST(MenuCommands, SpriteUnits) {
    const struct {
        const char* call;
        Lines lines;
        bool box;
    } cases[] = {
        {"cmd 0x1180 1 10 20 \"a.bmp\"", {"sprite 3 1 10,20 - - -"}, false},
        {"cmd 0x1181 2 5 6 \"a.bmp\" \"b.bmp\"", {"sprite 4 2 5,6 5,6 - -"}, false},
        {"cmd 0x1182 3 0 0 \"a.bmp\" \"\" \"b.bmp\"", {"sprite 5 3 0,0 - 0,0 -"}, false},
        {"cmd 0x1180 4 1 2 \"a.bmp\" \"missing.bmp\" \"a.bmp\" \"b.bmp\"",
         {"sprite 3 4 1,2 - 1,2 1,2"},
         true},
        {"cmd 0x1180 1 10 20", {}, false},
        {"cmd 0x1180 0 1 10 20 \"a.bmp\" \"a.bmp\" \"a.bmp\" \"missing.bmp\"", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        MenuGame g(c.call);
        EXPECT_EQ(g.Lines(), c.lines);
        EXPECT_EQ(g.BoxNamed(u"missing.bmp"), c.box);
        EXPECT_EQ(g.ThrownCode(), 0u);
        EXPECT_EQ(g.Str(0), u"after");
    }
}

TEST(MenuCommands, RunAfterTheMarker) {
    const char* units = "cmd 0x1187 10 \"x\"\ncmd 0x1187 20 \"y\"\n";
    const struct {
        const char* name;
        const char* call;
        Lines lines;
        bool held;
        uint32_t code;
    } cases[] = {
        {"blocking", "cmd 0x1188\nmark 7", {"run 7 0 set"}, true, 0},
        {"even n", "cmd 0x1188 2\nmark 7", {"run 7 2 set"}, true, 0},
        {"odd n goes on", "cmd 0x1188 1\nmark 7", {"run 7 1 set"}, false, 0},
        {"n read only alone", "cmd 0x1188 1 1\nmark 7", {"run 7 0 set"}, true, 0},
        {"no marker", "cmd 0x1188", {}, false, 0x1002},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MenuGame g(std::string(units) + "cmd 0x1021\n" + c.call);
        Lines lines = g.Lines();
        lines.erase(lines.begin(), lines.begin() + 2);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(g.ThrownCode(), c.code);
        if (c.code != 0)
            continue;
        EXPECT_EQ(g.Str(0) == u"after", !c.held);
        // The frames that a menu hides (mask 0x10) are hidden: frame 0's mask has it.
        EXPECT_EQ(g.engine.Doc().CurrentFrame().Blend, 0);
        // OK chooses unit 1: its value is the choice and a held thread goes on.
        dynamic_cast<menu_test::RecordingMenuTask*>(g.core().StandingTask(kJobMenu))->choice = 1;
        g.engine.Frame(kButtonOk);
        g.Run(4);
        EXPECT_EQ(g.core().selete, 20);
        EXPECT_EQ(g.Str(0), u"after");
    }
}

TEST(MenuCommands, CancelLeavesMinusOne) {
    MenuGame g("cmd 0x1187 10 \"x\"\ncmd 0x1188 1\nmark 3\ncmd 0x1191");
    EXPECT_EQ(g.core().selete, -1);
    EXPECT_EQ(g.Lines().back(), "end");
    EXPECT_EQ(g.Str(0), u"after");
}

// The headless engine has no menu of its own yet: the commands do nothing and throw nothing.
TEST(MenuCommands, WithoutAMenu) {
    Game g;
    g.RunScript("START:\ncmd 0x1186\ncmd 0x1187 1 \"one\"\ncmd 0x1180 1 10 20 \"a.bmp\"\ncmd 0x1195 9\n"
                "cmd 0x119d\ncmd 0x1191\ncmd 0x1801 var 0 str 0 \"after\"\n",
                30);
    EXPECT_EQ(g.ThrownCode(), 0u);
    EXPECT_EQ(g.Str(0), u"after");
}

}  // namespace
