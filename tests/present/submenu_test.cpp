// The submenu buttons on a real stage (ui_game.h): which are shown and enabled, and a click
// with the mouse sending the game message of its button.
#include "present/submenu.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/buffer_stream.h"
#include "core/serializer.h"
#include "engine/core.h"
#include "ui_game.h"

namespace {

using ui_test::UiGame;

// A game with the submenu's three buttons, 20 x 10 each, and a handler that records the messages
// sent. The handler is given this, so the object must not move once built.
struct SubmenuGame : UiGame {
    SubmenuGame() {
        pictures.Button("smsave", 20, 10, {0x100000, 0x200000, 0x300000, 0x400000});
        pictures.Button("smload", 20, 10, {0x001000, 0x002000, 0x003000, 0x004000});
        pictures.Button("smcfg", 20, 10, {0x000010, 0x000020, 0x000030, 0x000040});
        Begin();
        game.system->SetGameMessageHandler(
            [](int32_t message, int32_t a, intptr_t b, void* user) {
                static_cast<SubmenuGame*>(user)->messages.push_back({message, a, int32_t(b)});
                return 0;
            },
            this);
        // Top left of frame 0's area (100, 300), 30 apart.
        for (int32_t n = 0; n < SubmenuDwarf::kButtons; ++n)
            Menu().SetButton(n, 0x11, 30 * n, 0);
    }
    // The job is looked up at each call, so no pointer to it is kept in the fixture.
    SubmenuDwarf& Menu() { return Standing<SubmenuDwarf>(kJobSubmenu); }
    std::vector<std::array<int32_t, 3>> messages;
};

TEST(Submenu, EnableRules) {
    struct Case {
        const char* name;
        bool on;
        int16_t record;
        bool save, load, config;
    };
    // The switch overrides the record setting: when off, nothing is enabled. When on, 0 leaves
    // only the configuration and 2 takes away only saving.
    const Case cases[] = {
        {"switch off", false, 1, false, false, false},
        {"RecordEnabled 0", true, 0, false, false, true},
        {"RecordEnabled 1", true, 1, true, true, true},
        {"RecordEnabled 2", true, 2, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SubmenuGame t;
        t.core->SetSubmenuEnabled(c.on);
        t.core->record_enabled = c.record;
        t.Step();
        const bool expected[3] = {c.save, c.load, c.config};
        for (int32_t n = 0; n < SubmenuDwarf::kButtons; ++n) {
            EXPECT_TRUE(t.Menu().ButtonAt(n).Shown()) << n;
            EXPECT_EQ(t.Menu().ButtonAt(n).Enabled(), expected[n]) << n;
        }
        // A disabled button shows its "_disable" picture.
        EXPECT_EQ(t.PixelAt(105, 305), c.save ? 0x100000u : 0x300000u);
    }
}

TEST(Submenu, PlacesHidingAndRecord) {
    SubmenuGame t;
    t.core->SetSubmenuEnabled(true);
    // The value 65535 hides the button, yet its neighbours keep their places.
    t.Menu().SetButton(1, 65535, 0, 0);
    const SubmenuDwarf::Place before = t.Menu().PlaceOf(2);
    // Numbers 3 and -1 lie just outside the three buttons and must be ignored without touching
    // button 2.
    t.Menu().SetButton(3, 0x22, 1, 2);
    t.Menu().SetButton(-1, 0x22, 1, 2);
    EXPECT_EQ(t.Menu().PlaceOf(2), before);
    t.Step();
    EXPECT_TRUE(t.Menu().ButtonAt(0).Shown());
    EXPECT_FALSE(t.Menu().ButtonAt(1).Shown());
    EXPECT_EQ(t.PixelAt(135, 305), 0u);
    EXPECT_EQ(t.PixelAt(165, 305), 0x000010u);
    // The open log view (and any pause flag) hides all three.
    t.core->PauseClock(kPauseLogView);
    t.Step();
    EXPECT_FALSE(t.Menu().ButtonAt(0).Shown());
    EXPECT_EQ(t.PixelAt(165, 305), 0u);
    t.core->ResumeClock(kPauseLogView);

    TMemoryStream stream;
    {
        TSerializer out(&stream, true, false);
        t.Menu().Serialize(out);
    }
    // The places are cleared first, so what is found afterwards can only come from the stream.
    t.Menu().Reset();
    EXPECT_EQ(t.Menu().PlaceOf(0), SubmenuDwarf::Place{});
    stream.Seek(0, kSeekBegin);
    {
        TSerializer in(&stream, false, false);
        t.Menu().Serialize(in);
    }
    EXPECT_EQ(t.Menu().PlaceOf(2), (SubmenuDwarf::Place{0x11, 60, 0}));
    // The area's left edge at 100 plus the button's own 60 gives 160.
    EXPECT_EQ(t.Menu().ButtonAt(2).X(), 160);
}

TEST(Submenu, ClickSendsTheButtonsMessageAndClearsTheInput) {
    SubmenuGame t;
    t.core->SetSubmenuEnabled(true);
    t.core->record_enabled = 1;
    for (int32_t n = 0; n < SubmenuDwarf::kButtons; ++n) {
        SCOPED_TRACE(n);
        t.messages.clear();
        // Buttons stand 30 apart, so this is 5 pixels inside button n. The step that follows lets
        // the menu see the mouse before the press.
        t.Mouse(105 + 30 * n, 305);
        t.Step();
        t.Left(true);
        t.Step();
        EXPECT_EQ(t.lastPressed, 0u);
        // Another button is planted in the input, so that the 0 expected in lastPressed shows that
        // the click clears the whole of it.
        t.game.input.records[0].pressed.buttons = 0x10;
        t.Left(false);
        t.game.input.records[0].pressed.buttons |= 0x10;
        t.Step();
        ASSERT_EQ(t.messages.size(), 1u);
        // Messages are numbered from 1: save sends 1, load 2 and configuration 3, with both
        // arguments 0.
        EXPECT_EQ(t.messages[0], (std::array<int32_t, 3>{n + 1, 0, 0}));
        EXPECT_EQ(t.lastPressed, 0u);
    }
    // Disabled by the switch: the click sends nothing.
    t.core->SetSubmenuEnabled(false);
    t.messages.clear();
    // The mouse still rests on the last button from the loop, so the click does meet a button and
    // only the switch holds it back.
    t.Left(true);
    t.Step();
    t.Left(false);
    t.Step();
    EXPECT_TRUE(t.messages.empty());
}

}  // namespace
