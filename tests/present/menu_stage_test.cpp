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

}  // namespace
