// Menus on a real stage and real threads (ui_game.h): what a running menu hands to the drawing
// pass, and what its units do to the script that started it.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core.h"
#include "media/input_manager.h"
#include "present/menu.h"
#include "script/code_file.h"
#include "ui_game.h"

namespace {

using ui_test::UiGame;

constexpr uint32_t kDown = 2, kOk = 0x10;

std::unique_ptr<TStageObject> Block(TStageHost& host, int32_t x, int32_t y, int32_t w, int32_t h,
                                    uint32_t argb) {
    auto object = std::make_unique<SprObjEx>(host);
    auto image = std::make_unique<TArgbImageBase>();
    image->CreateFilled(w, h, argb);
    object->TakeImage(std::move(image));
    object->PlaceAt(x, y);
    return object;
}

// "cmd 2 MODE" starts the menu with return id 7 (the marker after it); AFTER counts in cmd 3,
// JUMPED in cmd 4 and SUB in cmd 5, which returns. Return point 7 is AFTER, for a call made
// while the thread is elsewhere. Every pass presents ("cmd 1").
struct MenuStage : UiGame {
    explicit MenuStage(int32_t mode = 0) {
        game.Start("START:\ncmd 2 " + std::to_string(mode) +
                   "\nmark 7\nAFTER:\ncmd 3\n.top:\ncmd 1\njmp .top\n"
                   "JUMPED:\ncmd 4\n.j:\ncmd 1\njmp .j\n"
                   "SUB:\ncmd 5\nret\n"
                   ".retpoint 7 AFTER\n");
        core = &game.core();
        TCommandTable& commands = core->GetCommandTable();
        commands.Set(1, [this](CommandArgs&) { core->RequestLeave(); });
        commands.Set(2, [this](CommandArgs& args) {
            const int32_t m = args.PopInt();
            core->ShowFramesAndAddTaskVia(&args.Caller(), 7, m);
        });
        commands.Set(3, [this](CommandArgs&) { ++after; });
        commands.Set(4, [this](CommandArgs&) { ++jumped; });
        commands.Set(5, [this](CommandArgs&) { ++called; });
        core->SetPassLimit(50);
        Menu().SetFontSourceFactory(doc_test::NoFont);
    }
    MenuDwarf& Menu() { return Standing<MenuDwarf>(kJobMenu); }
    TMenuSet& Set() { return *static_cast<TMenuSet*>(core->MenuSet()); }
    int32_t Label(const char16_t* name) { return MainThread().Reader()->Code().FindLabel(name); }
    // One pass with these buttons newly pressed.
    void Press(uint32_t pressed) {
        TInputRecord& record = game.input.records[0];
        record.pressed.buttons = pressed;
        record.state.buttons = pressed;
        Step();
        record.state.buttons = 0;
    }
    // Every layer of the stage and of its overlay holding the item.
    std::vector<int32_t> LayersOf(const TLayoutItem* item) {
        std::vector<int32_t> found;
        gGraphic& g = Stage();
        for (size_t i = 0; i < g.LayerCount(); ++i)
            if (std::count(g.GetLayer(i).begin(), g.GetLayer(i).end(), item))
                found.push_back(int32_t(i));
        for (size_t i = 0; i < g.Overlay().LayerCount(); ++i)
            if (std::count(g.Overlay().GetLayer(i).begin(), g.Overlay().GetLayer(i).end(), item))
                found.push_back(-int32_t(i));
        return found;
    }
    int after = 0, jumped = 0, called = 0;
};

// The script clears the menu while it runs (mode 1 lets it) after the menu handed its pictures
// in: neither the drawing pass nor a draw of the layers reaches the freed units (ASan).
TEST(MenuStage, UnitsFreedWhileHandedInAreNeverDrawn) {
    for (const bool beforePass : {true, false}) {
        SCOPED_TRACE(beforePass ? "freed before the pass" : "freed after the pass");
        MenuStage t(1);
        t.core->AddMenuTextUnit(0, 1, u"one");
        t.core->AddMenuSpriteUnit(3, 2, nullptr, nullptr, nullptr, Block(t.host, 10, 10, 20, 20, 0xFF00FF00));
        t.Step();
        t.Step();
        const TLayoutItem* panel = t.Set().Unit(0).visual->panels[1].get();
        const TLayoutItem* sprite = &t.Set().Unit(1).SpriteObject(3)->Item();
        ASSERT_EQ(t.LayersOf(panel), std::vector<int32_t>{250});
        ASSERT_EQ(t.LayersOf(sprite), std::vector<int32_t>{250});
        if (beforePass) {
            // Handed in again, then freed before the pass that would place it.
            ASSERT_TRUE(t.Menu().Process());
        }
        t.core->ClearMenu();
        if (beforePass)
            t.Stage().DrawingPass(true);
        EXPECT_EQ(t.PixelAt(20, 20), 0u);
        EXPECT_TRUE(t.LayersOf(panel).empty());
        EXPECT_TRUE(t.LayersOf(sprite).empty());
    }
}

// Jump units move the thread to their value, call units call it and come back: through the
// marker after the menu's command while the menu holds the thread (mode 0), through return
// point 7 when the thread ran on (mode 1). In mode 1 the choice lands on either half of the
// loop's "cmd 1", one pass apart.
TEST(MenuStage, JumpAndCallUnitsUnderARealThread) {
    struct Case {
        int32_t type, mode, extraPasses;
        int jumped, called, after;
    };
    const Case cases[] = {
        {1, 0, 0, 1, 0, 0}, {2, 0, 0, 0, 1, 1}, {4, 0, 0, 1, 0, 0}, {5, 0, 0, 0, 1, 1},
        {1, 1, 0, 1, 0, 1}, {1, 1, 1, 1, 0, 1}, {2, 1, 0, 0, 1, 2}, {2, 1, 1, 0, 1, 2},
        {4, 1, 0, 1, 0, 1}, {4, 1, 1, 1, 0, 1}, {5, 1, 0, 0, 1, 2}, {5, 1, 1, 0, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " mode " << c.mode << " +" << c.extraPasses);
        MenuStage t(c.mode);
        const bool call = c.type == 2 || c.type == 5;
        const int32_t target = t.Label(call ? u"SUB" : u"JUMPED");
        ASSERT_GT(target, 0);
        if (c.type <= 2)
            t.core->AddMenuTextUnit(c.type, target, u"go");
        else
            t.core->AddMenuSpriteUnit(c.type, target, nullptr, nullptr, nullptr,
                                      Block(t.host, 0, 0, 4, 4, 0xFFFFFFFF));
        t.core->selete = 99;
        t.Step();
        for (int i = 0; i < 2 + c.extraPasses; ++i)
            t.Step();
        EXPECT_EQ(t.after, c.mode == 1 ? 1 : 0);
        t.Press(kDown);
        t.Press(kOk);
        EXPECT_TRUE(t.Menu().IsEnded());
        EXPECT_EQ(t.core->selete, -1);
        for (int i = 0; i < 6; ++i)
            t.Step();
        EXPECT_TRUE(t.game.boxes.shown.empty());
        EXPECT_FALSE(t.core->IsQuitRequested());
        EXPECT_EQ(t.jumped, c.jumped);
        EXPECT_EQ(t.called, c.called);
        EXPECT_EQ(t.after, c.after);
        // Back in a loop with the start's two values and nothing left of the call.
        EXPECT_EQ(t.MainThread().Depth() - (t.MainThread().DataOnStack() ? 1u : 0u), 2u);
    }
}

// A negative depth puts the menu in overlay layer -Depth, over every layer: a full-screen
// sprite at depth 255 hides a menu at 250 but not one at -5.
TEST(MenuStage, NegativeDepthDrawsOverEveryLayer) {
    for (const int32_t depth : {250, -5}) {
        SCOPED_TRACE(depth);
        MenuStage t;
        t.Menu().Depth = depth;
        gSprite& cover = t.Stage().Sprite(30);
        cover.SetObject(Block(t.host, 0, 0, 640, 480, 0xFF204060));
        cover.Depth = 255;
        t.core->AddMenuTextUnit(0, 1, u"one");
        t.core->AddMenuTextUnit(0, 2, u"two");
        t.Step();
        t.Press(kDown);
        MenuDrawList list;
        t.Menu().Draw(list);
        ASSERT_FALSE(list.empty());
        for (const TLayoutItem* item : list)
            EXPECT_EQ(t.LayersOf(item), std::vector<int32_t>{depth});
        // Unit 0 has the cursor: the default panel part 0 (6060D4 at 192) over the cover.
        const TRect r = t.Set().Unit(0).visual->panels[0]->GetRect();
        const uint32_t pixel = t.PixelAt(r.left + 2, r.top + 2);
        if (depth < 0) {
            const uint32_t expected = ((0x60 * 192 + 0x20 * 63) / 255) << 16 |
                                      ((0x60 * 192 + 0x40 * 63) / 255) << 8 |
                                      ((0xD4 * 192 + 0x60 * 63) / 255);
            for (int shift : {0, 8, 16})
                EXPECT_NEAR(int((pixel >> shift) & 0xFF), int((expected >> shift) & 0xFF), 2) << shift;
        } else {
            EXPECT_EQ(pixel, 0x204060u);
        }
    }
}

}  // namespace
