// Menu commands against the presentation's own menu: the units they put in the core's menu set,
// the sprite units' pictures, running the menu after its return-point marker and choosing with
// the keys, and the look the setters leave in the menu task.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/command_game.h"
#include "media/input_manager.h"
#include "media/key_map.h"
#include "present/doc_manager.h"
#include "present/doc_test_host.h"
#include "present/menu.h"
#include "support/stage_files.h"

namespace {

using command_test::Game;
using Lines = std::vector<std::string>;

// The action key alone: OK with the left mouse button would put the cursor under the pointer.
constexpr uint32_t kActionKey = kButtonOk & ~kMouseButtonLeft;

struct MenuGame : Game {
    explicit MenuGame(const std::string& calls, int frames = 12) {
        engine.system->fontSource = doc_test::NoFont;
        dir.WriteFile("a.bmp", stagefile::Bmp24(4, 4, 0xFF0000));
        dir.WriteFile("b.bmp", stagefile::Bmp24(4, 4, 0x00FF00));
        Start("START:\n" + calls + "\ncmd 0x1801 var 0 str 0 \"after\"\n.w:\ncmd 0x1692\njmp .w\n");
        Run(frames);
    }
    TMenuSet& set() const { return *dynamic_cast<TMenuSet*>(core().MenuSet()); }
    MenuDwarf& menu() const { return *dynamic_cast<MenuDwarf*>(core().StandingTask(kJobMenu)); }
    bool Listed() const { return core().IsListed(&menu()); }
    // Each unit as "text TYPE VALUE TEXT", "sprite TYPE VALUE" with each picture's "X,Y" or "-",
    // or "cancel VALUE".
    Lines Units() const {
        Lines lines;
        for (int32_t k = 0; k < set().Size(); ++k) {
            const MenuUnit& unit = set().Unit(k);
            const std::string head = std::to_string(unit.Type) + " " + std::to_string(unit.Value);
            if (unit.Type == kMenuUnitCancel) {
                lines.push_back("cancel " + std::to_string(unit.Value));
            } else if (unit.IsText()) {
                lines.push_back("text " + head + " " + Utf16ToUtf8(unit.Text));
            } else {
                std::string line = "sprite " + head;
                for (int32_t s = 0; s < kMenuSprites; ++s) {
                    const TStageObject* object = unit.SpriteObject(s);
                    line += object ? " " + std::to_string(object->Item().GetPosition().x) + "," +
                                         std::to_string(object->Item().GetPosition().y)
                                   : std::string(" -");
                }
                lines.push_back(line);
            }
        }
        return lines;
    }
    // Error boxes whose text holds both parts ("#menu.image" and a file name, say).
    int Boxes(const std::u16string& kind, const std::u16string& name) const {
        int n = 0;
        for (const auto& box : boxes.shown)
            n += box.text.find(kind) != std::u16string::npos && box.text.find(name) != std::u16string::npos;
        return n;
    }
    // A press of the buttons in one frame, then a frame without.
    void Press(uint32_t buttons) {
        engine.Frame(buttons);
        engine.Frame();
    }
};

TEST(MenuCommands, Units) {
    MenuGame g(
        "cmd 0x1186\ncmd 0x1187 1 \"one\"\ncmd 0x118f 2 \"two\"\ncmd 0x1190 3 \"three\"\ncmd 0x1195 9\n"
        "cmd 0x119d\ncmd 0x1187 4",
        20);
    EXPECT_EQ(g.Units(), (Lines{"text 0 1 one", "text 1 2 two", "text 2 3 three", "cancel 9"}));
    EXPECT_EQ(g.set().Cancel, 3);
    EXPECT_EQ(g.set().Default, 3);
    EXPECT_EQ(g.Str(0), u"after");

    MenuGame cleared("cmd 0x1187 1 \"one\"\ncmd 0x1195 9\ncmd 0x119d\ncmd 0x1186", 12);
    EXPECT_EQ(cleared.set().Size(), 0);
    EXPECT_EQ(cleared.set().Cancel, -1);
    EXPECT_EQ(cleared.set().Default, -1);
}

// The last name pushed fills slot k of k names; an unloadable one shows 0x1005 and leaves its
// slot empty; counts outside 4..7 make nothing.
TEST(MenuCommands, SpriteUnits) {
    const struct {
        const char* call;
        Lines units;
        int boxes;
    } cases[] = {
        {"cmd 0x1180 1 10 20 \"a.bmp\"", {"sprite 3 1 10,20 - - -"}, 0},
        {"cmd 0x1181 2 5 6 \"a.bmp\" \"b.bmp\"", {"sprite 4 2 5,6 5,6 - -"}, 0},
        {"cmd 0x1182 3 0 0 \"a.bmp\" \"\" \"b.bmp\"", {"sprite 5 3 0,0 - 0,0 -"}, 0},
        {"cmd 0x1180 4 1 2 \"a.bmp\" \"missing.bmp\" \"a.bmp\" \"b.bmp\"", {"sprite 3 4 1,2 - 1,2 1,2"}, 1},
        {"cmd 0x1180 1 10 20", {}, 0},
        {"cmd 0x1180 0 1 10 20 \"a.bmp\" \"a.bmp\" \"a.bmp\" \"missing.bmp\"", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        MenuGame g(c.call);
        EXPECT_EQ(g.Units(), c.units);
        EXPECT_EQ(g.Boxes(u"#menu.image", u"missing.bmp"), c.boxes);
        EXPECT_EQ(g.ThrownCode(), 0u);
        EXPECT_EQ(g.Str(0), u"after");
    }
}

// Down twice and the action key choose unit 1: its value is the choice and a held thread goes on.
TEST(MenuCommands, RunAfterTheMarker) {
    const char* units = "cmd 0x1187 10 \"x\"\ncmd 0x1187 20 \"y\"\ncmd 0x1021\n";
    const struct {
        const char* name;
        const char* call;
        bool held;
        uint32_t code;
    } cases[] = {
        {"blocking", "cmd 0x1188\nmark 7", true, 0},
        {"even n", "cmd 0x1188 2\nmark 7", true, 0},
        {"odd n goes on", "cmd 0x1188 1\nmark 7", false, 0},
        {"n read only alone", "cmd 0x1188 1 1\nmark 7", true, 0},
        {"no marker", "cmd 0x1188", false, 0x1002},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MenuGame g(std::string(units) + c.call);
        EXPECT_EQ(g.ThrownCode(), c.code);
        if (c.code != 0) {
            EXPECT_FALSE(g.Listed());
            EXPECT_TRUE(g.menu().IsEnded());
            continue;
        }
        EXPECT_TRUE(g.Listed());
        EXPECT_EQ(g.menu().Menu(), &g.set());
        EXPECT_EQ(g.Str(0) == u"after", !c.held);
        // The frames that a menu hides (mask 0x10) are hidden: frame 0's mask has it.
        EXPECT_EQ(g.engine.Doc().CurrentFrame().Blend, 0);
        g.Press(kButtonDown);
        g.Press(kButtonDown);
        EXPECT_EQ(g.menu().Cursor(), 1);
        EXPECT_EQ(g.core().selete, 0);
        g.Press(kActionKey);
        g.Run(4);
        EXPECT_EQ(g.core().selete, 20);
        EXPECT_EQ(g.Str(0), u"after");
        EXPECT_FALSE(g.Listed());
    }
}

TEST(MenuCommands, CancelLeavesMinusOne) {
    MenuGame g("cmd 0x1187 10 \"x\"\ncmd 0x1188 1\nmark 3\ncmd 0x1191");
    EXPECT_EQ(g.core().selete, -1);
    EXPECT_TRUE(g.menu().IsEnded());
    EXPECT_FALSE(g.Listed());
    EXPECT_EQ(g.Str(0), u"after");
}

// What each setter leaves in the menu task, with the counts that take nothing.
TEST(MenuCommands, Look) {
    struct Case {
        const char* call;
        bool (*check)(MenuDwarf& m);
    };
    static const Case cases[] = {
        {"cmd 0x118c 5 10 20", [](MenuDwarf& m) { return m.MenuPlace.align == 5 && m.MenuPlace.y == 20; }},
        {"cmd 0x118c 7", [](MenuDwarf& m) { return m.MenuPlace.align == 7 && m.MenuPlace.y == 0; }},
        {"cmd 0x118c", [](MenuDwarf& m) { return m.MenuPlace.align == 0 && m.MenuPlace.y == -40; }},
        {"cmd 0x118c 1 2 3 4", [](MenuDwarf& m) { return m.MenuPlace.align == 0 && m.MenuPlace.y == -40; }},
        {"cmd 0x118e 800 100", [](MenuDwarf& m) { return m.Width == 800 && m.Height == 100; }},
        // The fields are 16-bit: 70000 keeps its low half.
        {"cmd 0x118e 70000 -1", [](MenuDwarf& m) { return m.Width == 4464 && m.Height == -1; }},
        {"cmd 0x118e 800", [](MenuDwarf& m) { return m.Width == 1600 && m.Height == 150; }},
        {"cmd 0x1194 30", [](MenuDwarf& m) { return m.Gap == 30; }},
        {"cmd 0x1196 4 5 6", [](MenuDwarf& m) { return m.TextPlace.align == 4 && m.TextPlace.x == 5; }},
        {"cmd 0x1196", [](MenuDwarf& m) { return m.TextPlace.align == 0 && m.TextPlace.x == 0; }},
        {"cmd 0x1197 1 0x102030",
         [](MenuDwarf& m) { return m.TextCol[1] == 0xFF102030 && m.TextBkCol[1] == 0xFF000000; }},
        {"cmd 0x1197 2 0x102030 0x405060",
         [](MenuDwarf& m) { return m.TextCol[2] == 0xFF102030 && m.TextBkCol[2] == 0xFF405060; }},
        {"cmd 0x1197 3 0x102030", [](MenuDwarf& m) { return m.TextCol[2] == 0xFFFFFFFF; }},
        {"cmd 0x1197 1", [](MenuDwarf& m) { return m.TextCol[1] == 0xFFC0C0C0; }},
        {"cmd 0x1198 2 0x00FF00",
         [](MenuDwarf& m) { return m.PanelColor[2] == 0xFF00FF00 && m.PanelBlend[2] == 255; }},
        {"cmd 0x1198 3 0x00FF00 100",
         [](MenuDwarf& m) { return m.PanelColor[3] == 0xFF00FF00 && m.PanelBlend[3] == 100; }},
        {"cmd 0x1198 4 0x00FF00", [](MenuDwarf& m) { return m.PanelColor[3] == 0xFF808080; }},
        {"cmd 0x119a",
         [](MenuDwarf& m) {
             return m.PanelColor[0] == 0xFF000000 && m.PanelBlend[0] == 0 && m.PanelBlend[2] == 0;
         }},
        {"cmd 0x11a0 \"Face\"", [](MenuDwarf& m) { return m.Font == u"Face"; }},
        {"cmd 0x11a1 30", [](MenuDwarf& m) { return m.TextSize == 30; }},
        {"cmd 0x11a2\ncmd 0x11a5\ncmd 0x11a6\ncmd 0x11a9", [](MenuDwarf& m) { return m.TextAttr == 0x011; }},
        {"cmd 0x11a4\ncmd 0x11a3\ncmd 0x11a7\ncmd 0x11a8", [](MenuDwarf& m) { return m.TextAttr == 0x220; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        MenuGame g(c.call);
        EXPECT_TRUE(c.check(g.menu()));
        EXPECT_EQ(g.ThrownCode(), 0u);
        EXPECT_EQ(g.Str(0), u"after");
    }
}

// Item and background pictures: where they go, their place and opacity, and the names that add
// nothing.
TEST(MenuCommands, Pictures) {
    const struct {
        const char* call;
        int32_t def;
        size_t pieces;
        TMenuPlace place;
        int32_t opacity;
        int boxes;
    } cases[] = {
        {"cmd 0x1199 1 \"a.bmp\" 5", 1, 1, {5, 0, 0}, 255, 0},
        {"cmd 0x1199 3 \"a.bmp\" 5 6 7 100", 3, 1, {5, 6, 7}, 100, 0},
        {"cmd 0x1199 4 \"a.bmp\" 5", 0, 0, {}, 0, 0},
        {"cmd 0x1199 1 \"a.bmp\"", 1, 0, {}, 0, 0},
        {"cmd 0x1199 1 \"missing.bmp\" 5", 1, 0, {}, 0, 1},
        {"cmd 0x119b \"a.bmp\" 3", MenuDwarf::kBackDef, 1, {3, 0, 0}, 255, 0},
        {"cmd 0x119b \"b.bmp\" 3 -4 8 60", MenuDwarf::kBackDef, 1, {3, -4, 8}, 60, 0},
        {"cmd 0x119b \"\" 3", MenuDwarf::kBackDef, 0, {}, 0, 0},
        {"cmd 0x119b \"missing.bmp\" 3", MenuDwarf::kBackDef, 0, {}, 0, 1},
        {"cmd 0x119b \"a.bmp\" 3\ncmd 0x119b \"b.bmp\" 3\ncmd 0x119c", MenuDwarf::kBackDef, 0, {}, 0, 0},
        // Resetting the panels clears the item pictures and keeps the background.
        {"cmd 0x1199 0 \"a.bmp\" 5\ncmd 0x119b \"a.bmp\" 3\ncmd 0x119a", 0, 0, {}, 0, 0},
        {"cmd 0x1199 0 \"a.bmp\" 5\ncmd 0x119b \"a.bmp\" 3\ncmd 0x119a",
         MenuDwarf::kBackDef,
         1,
         {3, 0, 0},
         255,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        MenuGame g(c.call);
        const ImageDef& def = g.menu().Def(c.def);
        ASSERT_EQ(def.Size(), c.pieces);
        if (c.pieces == 1) {
            const ImagePiece& piece = def.Piece(0);
            EXPECT_EQ(piece.place.align, c.place.align);
            EXPECT_EQ(piece.place.x, c.place.x);
            EXPECT_EQ(piece.place.y, c.place.y);
            EXPECT_EQ(piece.Sprite->Item().GetBlend(), c.opacity);
        }
        EXPECT_EQ(g.Boxes(u"#spr.image", u"missing.bmp"), c.boxes);
        EXPECT_TRUE(g.boxes.shown.size() == size_t(c.boxes));
        EXPECT_EQ(g.ThrownCode(), 0u);
        EXPECT_EQ(g.Str(0), u"after");
    }
}

// The placement, size, gap and label size set before the run lay out the running menu.
TEST(MenuCommands, LookReachesTheRunningMenu) {
    MenuGame g(
        "cmd 0x118c 0 0 0\ncmd 0x118e 1000 200\ncmd 0x1194 100\ncmd 0x11a1 20\ncmd 0x119b \"a.bmp\" 0\n"
        "cmd 0x1187 1 \"one\"\ncmd 0x1187 2 \"two\"\ncmd 0x1188\nmark 1",
        30);
    // Units of 200 x 40 with a 20 gap, centred on the 640 x 480 screen.
    EXPECT_EQ(g.menu().PanelRect(), (TRect{220, 190, 420, 290}));
    EXPECT_EQ(g.set().Unit(1).button->GetRect(), (TRect{220, 250, 420, 290}));
    // The 4 x 4 background picture centred on the panel.
    const TLayoutItem& back = g.menu().Def(MenuDwarf::kBackDef).Piece(0).Sprite->Item();
    EXPECT_EQ(back.GetPosition().x, 318);
    EXPECT_EQ(back.GetPosition().y, 238);
}

}  // namespace
