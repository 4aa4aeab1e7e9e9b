// Menus on a whole engine (task_game.h): a script starts the menu task through the core and
// the input record drives it; the records are checked against a real stage's pictures.
#include "present/menu.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/buffer_stream.h"
#include "core/error.h"
#include "core/serializer.h"
#include "engine/core.h"
#include "media/input_manager.h"
#include "media/media_factory.h"
#include "media/sound_device.h"
#include "platform/platform.h"
#include "present/doc_manager.h"
#include "resource/file_system.h"
#include "stage_fixture.h"
#include "support/wave_writer.h"
#include "task_game.h"

namespace {

using task_test::DocRole;
using task_test::TextGame;

constexpr uint32_t kUp = 1, kDown = 2, kOk = 0x10, kCancel = 0x20, kLeft = 0x10000000;

// The script: "cmd 2 MODE" starts the menu over the core's menu set, "cmd 3" marks that the
// thread went on, then every pass is presented.
struct MenuGame : TextGame {
    explicit MenuGame(int32_t mode = 0) {
        game.Start("START:\ncmd 2 " + std::to_string(mode) + "\ncmd 3\n" +
                   std::string(task_test::kAfterMessage));
        core = &game.core();
        core->GetCommandTable().Set(1, [this](CommandArgs&) { core->RequestLeave(); });
        core->GetCommandTable().Set(2, [this](CommandArgs& args) {
            const int32_t m = args.PopInt();
            core->ShowFramesAndAddTaskVia(&args.Caller(), 7, m);
        });
        core->GetCommandTable().Set(3, [this](CommandArgs&) { went_on = true; });
        core->SetPassLimit(50);
        Menu().SetFontSourceFactory(doc_test::NoFont);
    }
    MenuDwarf& Menu() { return Standing<MenuDwarf>(kJobMenu); }
    TMenuSet& Set() { return *static_cast<TMenuSet*>(core->MenuSet()); }
    gDoc& Doc() { return *static_cast<DocRole*>(game.system->Doc())->Document(); }
    // One pass with these buttons newly pressed (and held) and the mouse where it is.
    void Step(uint32_t pressed = 0, uint32_t held = 0) {
        TInputRecord& record = game.input.records[0];
        record.pressed.buttons = pressed;
        record.state.buttons = pressed | held;
        now += 16;
        Pass(now);
        record.pressed.buttons = 0;
        game.input.cursorMoved = false;
    }
    void MouseTo(int32_t x, int32_t y) {
        game.input.cursorX = x;
        game.input.cursorY = y;
        game.input.cursorMoved = true;
    }
    void AddUnits(const std::vector<int32_t>& types) {
        for (size_t i = 0; i < types.size(); ++i) {
            if (types[i] == kMenuUnitCancel)
                core->AddMenuUnitType6(int32_t(100 + i));
            else
                core->AddMenuTextUnit(types[i], int32_t(100 + i), u"item");
        }
    }
    uint32_t now = 1000;
    bool went_on = false;
};

TEST(Menu, CursorKeysTable) {
    struct Case {
        const char* name;
        std::vector<int32_t> types;
        std::vector<uint32_t> presses;
        int32_t cursor;
    };
    const Case cases[] = {
        {"down from none goes to 0", {0, 0, 0}, {kDown}, 0},
        {"up from none goes to the last", {0, 0, 0}, {kUp}, 2},
        {"up from none skips a last cancel unit", {0, 0, 6}, {kUp}, 1},
        {"down from none steps past a first cancel unit", {6, 0, 0}, {kDown}, 1},
        {"down wraps", {0, 0}, {kDown, kDown, kDown}, 0},
        {"up wraps", {0, 0, 0}, {kDown, kUp}, 2},
        {"up then down in one pass", {0, 0, 0}, {kUp | kDown}, 0},
        {"an empty menu keeps the cursor", {}, {kDown, kUp}, -1},
        {"only cancel units keep the cursor", {6, 6}, {kDown, kUp, kUp | kDown}, -1},
        {"sprite types take the cursor too", {3, 6, 4}, {kDown, kDown}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuGame t;
        t.AddUnits(c.types);
        t.Step();
        ASSERT_TRUE(t.core->IsListed(&t.Menu()));
        for (uint32_t press : c.presses)
            t.Step(press);
        EXPECT_EQ(t.Menu().Cursor(), c.cursor);
        EXPECT_FALSE(t.Menu().IsEnded());
        EXPECT_TRUE(t.MainThread().Hold());
        EXPECT_EQ(t.core->wait_mask & 1u, 1u);
    }
}

TEST(Menu, ChoiceTable) {
    struct Case {
        const char* name;
        std::vector<int32_t> types;
        std::vector<uint32_t> presses;
        int32_t selete;  // -99: still running
    };
    const Case cases[] = {
        {"action on the cursor unit", {0, 0, 0}, {kDown, kDown, kOk}, 101},
        {"action without a cursor does nothing", {0, 0}, {kOk}, -99},
        {"cancel without a cancel unit does nothing", {0, 0}, {kDown, kCancel}, -99},
        {"cancel chooses the cancel unit", {0, 6, 0}, {kCancel}, 101},
        {"action beats cancel in one pass", {0, 0, 6}, {kDown, kOk | kCancel}, 100},
        {"a cancel-only menu is cancelled", {6}, {kDown, kCancel}, 100},
        {"the right mouse button cancels", {6, 0}, {0x20000000}, 100},
        {"a sprite value unit gives its value", {3}, {kDown, kOk}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuGame t;
        t.core->selete = -99;
        t.AddUnits(c.types);
        t.Step();
        for (uint32_t press : c.presses)
            t.Step(press);
        EXPECT_EQ(t.core->selete, c.selete);
        const bool chosen = c.selete != -99;
        EXPECT_EQ(t.Menu().IsEnded(), chosen);
        EXPECT_EQ(t.core->wait_mask & 1u, chosen ? 0u : 1u);
        if (chosen) {
            // The choice's redraw presents that pass; the thread goes on in the next ones.
            t.Step();
            t.Step();
            EXPECT_TRUE(t.went_on);
        }
    }
}

TEST(Menu, TypeSixTwiceAndSelectLast) {
    MenuGame t;
    EXPECT_EQ(t.Set().SelectLast(), -1);
    t.core->AddMenuUnitType6(1);
    t.core->AddMenuTextUnit(0, 2, u"a");
    t.core->AddMenuUnitType6(3);
    EXPECT_EQ(t.Set().Cancel, 2);
    EXPECT_EQ(t.Set().SelectLast(), 2);
    t.core->ClearMenu();
    EXPECT_EQ(t.Set().Size(), 0);
    EXPECT_EQ(t.Set().Cancel, -1);
    EXPECT_EQ(t.Set().Default, -1);
}

TEST(Menu, ModeOneDoesNotHoldTheThread) {
    MenuGame t(1);
    t.AddUnits({0, 0});
    for (int i = 0; i < 3; ++i)
        t.Step();
    EXPECT_TRUE(t.went_on);
    EXPECT_FALSE(t.MainThread().Hold());
    EXPECT_FALSE(t.Menu().IsEnded());
    t.Step(kDown);
    t.Step(kOk);
    EXPECT_EQ(t.core->selete, 100);
}

TEST(Menu, ChoosingClearsTheCurrentFrame) {
    MenuGame t;
    t.AddUnits({0});
    t.Doc().CurrentFrame().Print(std::u16string_view(u"abc"));
    t.Step();
    EXPECT_FALSE(t.Doc().CurrentFrame().Doc().empty());
    t.Step(kDown);
    t.Step(kOk);
    EXPECT_TRUE(t.Doc().CurrentFrame().Doc().empty());
}

// Three text units of 384 x 36, 12 apart, centred and 40 pixels up on 640 x 480: the panel is
// (128, 134)-(512, 266) and unit k starts at y = 134 + 48 k.
TEST(Menu, LayoutAndMouse) {
    MenuGame t;
    t.AddUnits({0, 0, 0});
    t.Step();
    MenuDwarf& menu = t.Menu();
    EXPECT_EQ(menu.PanelRect(), (TRect{128, 134, 512, 266}));
    for (int32_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const TPushControl* button = t.Set().Unit(k).button.get();
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetRect(), (TRect{128, 134 + 48 * k, 512, 170 + 48 * k}));
        EXPECT_EQ(t.Set().Unit(k).visual->panels[0]->GetRect(), button->GetRect());
    }
    struct Case {
        int32_t x, y, cursor;
    };
    // The gap between units is no unit's.
    for (const Case& c :
         {Case{130, 190, 1}, Case{511, 265, 2}, Case{300, 175, -1}, Case{127, 140, -1}, Case{200, 134, 0}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        t.MouseTo(c.x, c.y);
        t.Step();
        EXPECT_EQ(menu.Cursor(), c.cursor);
        EXPECT_EQ(menu.UnitState(1), c.cursor == 1 ? 0 : 1);
    }
    // A key moves the cursor off the mouse's unit; the left button's press puts it back and
    // chooses that unit in the same pass.
    t.MouseTo(200, 190);
    t.Step();
    t.Step(kDown);
    EXPECT_EQ(menu.Cursor(), 2);
    t.Step(kLeft);
    EXPECT_EQ(t.core->selete, 101);
}

TEST(Menu, LayoutScalesWithTheLabelSize) {
    struct Case {
        int32_t size, units, w, h, top;
    };
    // One unit: no gap; H = -g with no text unit.
    for (const Case& c : {Case{24, 3, 384, 132, 134}, Case{12, 3, 192, 66, 167}, Case{24, 1, 384, 36, 182},
                          Case{24, 0, 384, -12, 206}}) {
        SCOPED_TRACE(testing::Message() << c.size << " " << c.units);
        MenuGame t;
        t.Menu().SetTextSize(c.size);
        t.AddUnits(std::vector<int32_t>(size_t(c.units), 0));
        t.Step();
        const TRect& panel = t.Menu().PanelRect();
        EXPECT_EQ(panel.right - panel.left, c.w);
        EXPECT_EQ(panel.bottom - panel.top, c.h);
        EXPECT_EQ(panel.top, c.top);
    }
}

std::unique_ptr<TStageObject> Block(TStageHost& host, int32_t x, int32_t y, int32_t w, int32_t h) {
    auto object = std::make_unique<SprObjEx>(host);
    auto image = std::make_unique<TArgbImageBase>();
    image->CreateFilled(w, h, 0xFF102030);
    object->TakeImage(std::move(image));
    object->PlaceAt(x, y);
    return object;
}

TEST(Menu, SpriteUnitsOnly) {
    MenuGame t;
    stage_test::Host host;
    // Unit 0 is two sprites whose union is its button; unit 1 overlaps it and wins the mouse.
    t.core->AddMenuSpriteUnit(3, 7, Block(host, 10, 10, 20, 10), nullptr, nullptr,
                              Block(host, 20, 15, 20, 20));
    t.core->AddMenuSpriteUnit(3, 8, Block(host, 30, 30, 10, 10), nullptr, nullptr, nullptr);
    t.core->AddMenuSpriteUnit(3, 9, nullptr, nullptr, nullptr, nullptr);
    t.Step();
    EXPECT_EQ(t.Set().Unit(0).button->GetRect(), (TRect{10, 10, 40, 35}));
    EXPECT_EQ(t.Set().Unit(1).button->GetRect(), (TRect{30, 30, 40, 40}));
    EXPECT_EQ(t.Set().Unit(2).button->GetRect(), (TRect{}));
    EXPECT_EQ(t.Menu().PanelRect().bottom - t.Menu().PanelRect().top, -12);
    t.MouseTo(32, 32);
    t.Step();
    EXPECT_EQ(t.Menu().Cursor(), 1);
    // Drawn: sprite 3 (none) then the sprite of the state, for each unit in order.
    MenuDrawList list;
    t.Menu().Draw(list);
    // Unit 0 (state 1) has no sprite 1; unit 1 is the cursor's (state 0).
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], &t.Set().Unit(0).SpriteObject(3)->Item());
    EXPECT_EQ(list[1], &t.Set().Unit(1).SpriteObject(0)->Item());
    t.Step(kLeft);
    EXPECT_EQ(t.core->selete, 8);
}

TEST(Menu, UnitsOwnTheirObjectsAcrossGrowth) {
    MenuGame t;
    stage_test::Host host;
    // Enough units for the list to move several times: every object is freed once (ASan).
    for (int32_t i = 0; i < 40; ++i) {
        if (i % 2)
            t.core->AddMenuSpriteUnit(3, i, Block(host, i, 0, 2, 2), nullptr, Block(host, 0, i, 2, 2),
                                      nullptr);
        else
            t.core->AddMenuTextUnit(0, i, u"x");
    }
    t.Step();
    t.Step(kDown);
    t.core->ClearMenu();
    t.core->AddMenuTextUnit(0, 1, u"y");
}

TEST(Menu, SoundLevel) {
    for (auto [volume, level] : {std::pair{127, 63}, {128, 63}, {64, 31}, {2, 0}, {0, 0}})
        EXPECT_EQ(MenuSoundLevel(volume), level) << volume;
}

TEST(Menu, DrawOrderOfATextUnit) {
    MenuGame t;
    t.AddUnits({0, 0});
    t.Step();
    t.Step(kDown);
    MenuDrawList list;
    t.Menu().Draw(list);
    const MenuUnitVisual& v0 = *t.Set().Unit(0).visual;
    const MenuUnitVisual& v1 = *t.Set().Unit(1).visual;
    const MenuDrawList expected = {v0.panels[3].get(), v0.panels[0].get(), v0.labels[0].get(),
                                   v1.panels[3].get(), v1.panels[1].get(), v1.labels[1].get()};
    EXPECT_EQ(list, expected);
    // The default panels: part 3 is invisible, the cursor's part 0 and the others' part 1 show.
    EXPECT_EQ(v0.panels[0]->GetColour(), 0xFF6060D4u);
    EXPECT_EQ(v0.panels[0]->GetBlend(), 192);
    EXPECT_EQ(v1.panels[1]->GetColour(), 0xFF808080u);
    EXPECT_EQ(v1.panels[1]->GetBlend(), 128);
    EXPECT_EQ(v0.panels[3]->GetBlend(), 0);
}

// ---- appearance and records, on a stage with picture files ----

// The pictures' folder and banks outlive the core, whose menu holds their objects.
struct PictureFiles {
    std::unique_ptr<stage_test::Files> files = std::make_unique<stage_test::Files>();
};

struct LookGame : PictureFiles, MenuGame {
    LookGame() {
        // The game made its own file system after this one: pictures come from here.
        gFileSystem = &files->files;
        Menu().SetStage(&files->host, &files->factory);
        Set().SetStageHost(&files->host);
    }
};

TEST(Menu, ImageDefinitionsTable) {
    LookGame t;
    MenuDwarf& menu = t.Menu();
    menu.SetItemImage(0, u"p.bmp", 0x11, 1, 2, 128);
    menu.SetItemImage(0, u"missing.bmp", 0, 0, 0, 255);  // shows 0x1002, adds nothing
    menu.SetItemImage(0, u"q.png", 0x22, -3, -4, 255);
    menu.SetItemImage(4, u"p.bmp", 0, 0, 0, 255);  // no such definition
    menu.SetItemImage(1, u"", 0, 0, 0, 255);
    menu.SetBackImage(u"p.bmp", 0, 0, 0, 255);
    EXPECT_EQ(menu.Def(0).Size(), 2u);
    EXPECT_EQ(menu.Def(0).Piece(1).place.align, 0x22);
    EXPECT_EQ(menu.Def(0).Piece(0).Sprite->Item().GetBlend(), 128);
    EXPECT_EQ(menu.Def(1).Size(), 0u);
    EXPECT_EQ(menu.Def(MenuDwarf::kBackDef).Size(), 1u);
    ASSERT_FALSE(t.game.boxes.shown.empty());
    // 0x1002's box names "#spr.image".
    EXPECT_NE(t.game.boxes.shown.back().text.find(u"#spr.image"), std::u16string::npos);
    EXPECT_NE(t.game.boxes.shown.back().text.find(u"missing.bmp"), std::u16string::npos);

    // Each text unit gets clones placed in its rectangle; the background goes by the panel.
    t.AddUnits({0, 0});
    t.Step();
    const MenuUnitVisual& v = *t.Set().Unit(1).visual;
    ASSERT_EQ(v.pieces[0].size(), 2u);
    EXPECT_NE(v.pieces[0][0].object.get(), menu.Def(0).Piece(0).Sprite.get());
    // Two units: the panel is (128, 158)-(512, 242) and unit 1 (128, 206)-(512, 242). Align
    // 0x11 is its top left plus (1, 2); 0x22 its bottom right for a 3 x 3 picture, plus (-3, -4).
    EXPECT_EQ(v.pieces[0][0].object->Item().GetPosition(), (TPoint{129, 208}));
    EXPECT_EQ(v.pieces[0][1].object->Item().GetPosition(), (TPoint{512 - 3 - 3, 242 - 3 - 4}));
    // Centred in the panel (128, 158)-(512, 242): a 4 x 3 picture.
    EXPECT_EQ(menu.Def(MenuDwarf::kBackDef).Piece(0).Sprite->Item().GetPosition(), (TPoint{318, 199}));
    // Drawn with the cursor on unit 1: piece list 3, then list 0 for the cursor unit.
    t.Step(kDown);
    t.Step(kDown);
    MenuDrawList list;
    menu.Draw(list);
    ASSERT_GE(list.size(), 3u);
    EXPECT_EQ(list[0], &menu.Def(MenuDwarf::kBackDef).Piece(0).Sprite->Item());

    // Resetting the panels clears 0..3 and makes them invisible; the background stays, and
    // the clones already made stay with their units.
    menu.ResetPanels();
    EXPECT_EQ(menu.Def(0).Size(), 0u);
    EXPECT_EQ(menu.Def(MenuDwarf::kBackDef).Size(), 1u);
    EXPECT_EQ(menu.PanelBlend, (std::array<int32_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(v.pieces[0].size(), 2u);
}

TEST(Menu, A256thPieceIsRefused) {
    LookGame t;
    for (int i = 0; i < 256; ++i)
        t.Menu().SetItemImage(2, u"p.bmp", 0, i, 0, 255);
    EXPECT_EQ(t.Menu().Def(2).Size(), ImageDef::kMaxPieces);
    EXPECT_EQ(t.Menu().Def(2).Piece(254).place.x, 254);
}

TEST(Menu, RecordsRoundTrip) {
    LookGame t;
    MenuDwarf& menu = t.Menu();
    menu.SetItemImage(0, u"p.bmp", 0x11, 1, -2, 128);
    menu.SetItemImage(3, u"s.as", 0x22, -5, 6, 255);
    menu.SetBackImage(u"q.png", 0, 0, 0, 255);
    menu.SetTextColors(1, 0xFF010203, 0xFF040506);
    menu.SetPanelImage(2, 0xFF0A0B0C, 77);
    menu.Depth = -3;
    menu.Font = u"Face";
    menu.TextAttr = 0x211;
    t.core->AddMenuTextUnit(1, 1234, u"jump");
    t.core->AddMenuSpriteUnit(4, -5, t.files->factory.CreateByKind(u"p.bmp"), nullptr, nullptr,
                              t.files->factory.CreateByKind(u"q.png"));
    t.core->AddMenuUnitType6(9);
    t.Set().SelectLast();

    TMemoryStream stream;
    {
        TSerializer out(&stream, true, false);
        menu.Serialize(out);
        t.Set().Serialize(out);
    }
    t.core->ClearMenu();
    menu.Reset();
    EXPECT_EQ(menu.Def(0).Size(), 0u);
    stream.Seek(0, 0);
    TSerializer in(&stream, false, false);
    menu.Serialize(in);
    t.Set().Serialize(in);
    EXPECT_EQ(stream.Tell(), stream.Size());

    EXPECT_EQ(menu.Depth, -3);
    EXPECT_EQ(menu.Font, u"Face");
    EXPECT_EQ(menu.TextAttr, 0x211);
    EXPECT_EQ(menu.TextCol[1], 0xFF010203u);
    EXPECT_EQ(menu.TextBkCol[1], 0xFF040506u);
    EXPECT_EQ(menu.PanelColor[2], 0xFF0A0B0Cu);
    EXPECT_EQ(menu.PanelBlend[2], 77);
    EXPECT_EQ(menu.MenuPlace.y, -40);
    ASSERT_EQ(menu.Def(0).Size(), 1u);
    EXPECT_EQ(menu.Def(0).Piece(0).place.y, -2);
    EXPECT_EQ(menu.Def(0).Piece(0).Sprite->Kind(), 1);
    ASSERT_EQ(menu.Def(3).Size(), 1u);
    EXPECT_EQ(menu.Def(3).Piece(0).place.x, -5);
    EXPECT_EQ(menu.Def(3).Piece(0).Sprite->Kind(), 10);
    EXPECT_EQ(menu.Def(MenuDwarf::kBackDef).Size(), 1u);

    TMenuSet& set = t.Set();
    ASSERT_EQ(set.Size(), 3);
    EXPECT_EQ(set.Cancel, 2);
    EXPECT_EQ(set.Default, 2);
    EXPECT_EQ(set.Unit(0).Type, 1);
    EXPECT_EQ(set.Unit(0).Value, 1234);
    EXPECT_EQ(set.Unit(0).Text, u"jump");
    EXPECT_EQ(set.Unit(1).Value, -5);
    ASSERT_NE(set.Unit(1).SpriteObject(0), nullptr);
    EXPECT_EQ(set.Unit(1).SpriteObject(1), nullptr);
    EXPECT_NE(set.Unit(1).SpriteObject(3), nullptr);
}

// A "Menu" record by hand: marks 'M', Cancel (compact), Default, Size (16-bit), then units.
std::string MenuHead(uint8_t cancel, int16_t defaultIndex, int16_t size) {
    std::string bytes = {'M',
                         0,
                         char(cancel),
                         char(defaultIndex & 0xFF),
                         char((defaultIndex >> 8) & 0xFF),
                         char(size & 0xFF),
                         char((size >> 8) & 0xFF)};
    return bytes;
}

TEST(Menu, DamagedMenuRecordsFailCleanly) {
    LookGame t;
    // One good empty text unit: 'M', Type 0, Value 0, Text count -1, four empty sprites, 'M'.
    std::string unit = {'M', 0, 0, 0, char(0xFF), char(0xFF), char(0xFF), char(0xFF)};
    for (int s = 0; s < 4; ++s)
        unit += std::string{'S', 0, 'S', 0, 0};
    unit += std::string{'M', 0};
    static_assert(TMenuSet::kMinUnitBytes == 30);
    ASSERT_EQ(unit.size(), 30u);
    struct Case {
        const char* name;
        std::string bytes;
        bool good;
    };
    const Case cases[] = {
        {"two good units", MenuHead(1, 0xFFFF, 2) + unit + unit + "M" + std::string(1, 0), true},
        {"Cancel 5, Size 2", MenuHead(5, -1, 2) + unit + unit + "M" + std::string(1, 0), false},
        {"Default 2, Size 2", MenuHead(0x7F, 2, 2) + unit + unit + "M" + std::string(1, 0), false},
        {"Size -1", MenuHead(0x7F, -1, -1) + "M" + std::string(1, 0), false},
        {"Size beyond the bytes", MenuHead(0x7F, -1, 3) + unit + unit + "M" + std::string(1, 0), false},
        {"a huge size", MenuHead(0x7F, -1, 0x7FFF) + unit, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.core->ClearMenu();
        t.core->AddMenuTextUnit(0, 1, u"old");
        TMemoryStream stream;
        stream.Write(c.bytes.data(), uint32_t(c.bytes.size()));
        stream.Seek(0, 0);
        TSerializer in(&stream, false, false);
        if (c.good) {
            t.Set().Serialize(in);
            EXPECT_EQ(t.Set().Size(), 2);
            EXPECT_EQ(t.Set().Cancel, 1);
            continue;
        }
        try {
            t.Set().Serialize(in);
            ADD_FAILURE() << "loaded";
        } catch (const TError& e) {
            EXPECT_EQ(e.code, 0x100Du);
        }
        EXPECT_EQ(t.Set().Size(), 0);
        EXPECT_EQ(t.Set().Cancel, -1);
    }
}

TEST(Menu, ResetAndTwoNewGames) {
    MenuGame t;
    MenuDwarf* menu = &t.Menu();
    t.AddUnits({0});
    t.Step();
    for (int cycle = 0; cycle < 2; ++cycle) {
        t.core->RemoveSavedTasks();
        ASSERT_TRUE(t.core->StartNewGame());
        EXPECT_EQ(&t.Menu(), menu);
        EXPECT_FALSE(menu->IsAutoDelete());
        EXPECT_TRUE(menu->IsEnded());
        EXPECT_EQ(menu->Menu(), nullptr);
        EXPECT_EQ(menu->Depth, 250);
    }
}

}  // namespace

namespace {

// The two sounds from the settings on the headless device: the cursor sound plays (at level
// 63 of full volume) when the cursor lands on a unit, not when it leaves them all; the decide
// sound on the choice; an empty setting plays nothing.
TEST(MenuSound, CursorAndDecide) {
    plat::SetHeadless(true);
    ASSERT_EQ(TSoundDevice::Open(nullptr, nullptr, 44100, 16, true), 0u);
    {
        MenuGame t;
        const std::vector<uint8_t> wave = testwave::Pcm16Wave(1, 22050, std::vector<int16_t>(64, 1000));
        std::filesystem::create_directories(t.game.dir.host() + "/sound");
        t.game.dir.WriteFile("sound/on.wav", std::string(wave.begin(), wave.end()));
        // The name is the game's, found through its file system (not the current folder).
        TMediaFactory media;
        media.SetBasePath(t.game.dir.Sys());
        TFileSystem* const published = gFileSystem;
        gFileSystem = &media;
        t.Settings().se_on = u"sound\\on.wav";
        t.Settings().se_decide.clear();
        // What a new game's start does for the task (a whole StartNewGame would end the thread).
        const bool loaded = t.Menu().InitTask();
        gFileSystem = published;
        ASSERT_TRUE(loaded);
        EXPECT_TRUE(t.Menu().HasCursorSound());
        EXPECT_FALSE(t.Menu().HasDecideSound());
        std::vector<int32_t> levels;
        t.Menu().SetSoundProbe([&](MenuDwarf::Sound sound, int32_t level) {
            EXPECT_EQ(sound, MenuDwarf::Sound::Cursor);
            levels.push_back(level);
        });
        t.AddUnits({0, 0});
        t.Step();
        t.MouseTo(300, 180);  // on unit 0
        t.Step();
        t.MouseTo(0, 0);  // off every unit: no sound
        t.Step();
        t.Step(kUp);
        EXPECT_EQ(levels, (std::vector<int32_t>{63, 63}));
        t.Step(kOk);
        EXPECT_EQ(levels.size(), 2u);  // no decide sound
        EXPECT_EQ(t.core->selete, 101);
    }
    TSoundDevice::Close();
    plat::SetHeadless(false);
}

}  // namespace
