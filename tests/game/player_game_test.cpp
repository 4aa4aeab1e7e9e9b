// The game object: its filters, key map, settings defaults, option variables, the skip-held
// flag, Alt+Enter and the frame pacer on a clock the test steps.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "graphics/drawable.h"
#include "graphics/screen_canvas.h"
#include "media/input_device.h"
#include "media/key_map.h"
#include "media/music.h"
#include "media/sound_bank.h"
#include "platform/input_events.h"
#include "platform/messages.h"
#include "present/graphic_manager.h"
#include "present/menu.h"
#include "present/present_doc.h"
#include "present/sprite_state.h"
#include "present/text_buttons.h"
#include "resource/archive_filter.h"
#include "resource/argb_filter.h"
#include "resource/bmp_filter.h"
#include "resource/file_system.h"
#include "resource/jpeg_filter.h"
#include "resource/png_filter.h"
#include "support/wave_writer.h"

namespace {

using game_test::Game;

std::string FilterName(TFilterPlugin* f) {
    if (dynamic_cast<TPngFilter*>(f))
        return "png";
    if (dynamic_cast<TJpegFilter*>(f))
        return "jpeg";
    if (dynamic_cast<TGcaFilter*>(f))
        return "gca";
    if (dynamic_cast<TArgbFilter*>(f))
        return "argb";
    if (dynamic_cast<TBmpFilter*>(f))
        return "bmp";
    return "other";
}

TEST(PlayerGame, FiltersAreTheGamesAloneInOrder) {
    Game g;
    ASSERT_TRUE(g.game->CreateFileSystem());
    std::vector<std::string> names;
    for (TFilterPlugin* f = g.game->GetFileSystem()->FirstFilter(); f;
         f = g.game->GetFileSystem()->NextFilter())
        names.push_back(FilterName(f));
    EXPECT_EQ(names, (std::vector<std::string>{"png", "jpeg", "gca", "argb", "bmp"}));
}

// In a window the frame pacer has just slept when the script's loop starts, so the loop does
// not yield once more; headless, the loop's own first sleep is kept.
TEST(PlayerGame, InAWindowTheLoopLeavesItsFirstSleepToThePacer) {
    for (const bool headless : {true, false}) {
        SCOPED_TRACE(headless ? "headless" : "window");
        Game g(game_test::kIdleScript, headless);
        ASSERT_TRUE(g.Init());
        ASSERT_NE(g.game->System().Core(), nullptr);
        EXPECT_EQ(g.game->System().Core()->SleepsBeforeFirstPass(), headless);
    }
    plat::SetHeadless(true);
}

TEST(PlayerGame, DefaultsWithoutGameIni) {
    Game g;
    ASSERT_TRUE(g.Init());
    const TSettings& s = g.game->System().Settings();
    EXPECT_EQ(s.record_max, 10);
    EXPECT_EQ(s.se_on, u"sound\\sys_se\\SE_01.ogg");
    EXPECT_EQ(s.se_decide, u"sound\\sys_se\\SE_02.ogg");
    EXPECT_TRUE(s.restore_flag);
    ASSERT_NE(g.game->TextStyle(1), nullptr);
    EXPECT_EQ(g.game->TextStyle(0)->GetSize(), 20);
    EXPECT_EQ(g.game->TextStyle(1)->GetSize(), 16);
    EXPECT_EQ(g.game->TextStyle(2), nullptr);
    ASSERT_NE(gFirstInputState, nullptr);
    EXPECT_EQ(gFirstInputState->record, &g.game->Input().records[0]);
}

bool HasPair(const TKeyMap& map, uint32_t bits, uint32_t key) {
    for (const TKeyMapPair& p : map.pairs) {
        if (p.bits == 0)
            return false;
        if (p.bits == bits && (p.code & 0xFF) == key)
            return true;
    }
    return false;
}

TEST(PlayerGame, KeyMapPutsEveryKeyOnItsButton) {
    Game g;
    ASSERT_TRUE(g.Init());
    ASSERT_FALSE(g.game->Input().devices.empty());
    const TKeyMap* map = g.game->Input().devices[0]->CurrentKeyMap();
    ASSERT_NE(map, nullptr);
    struct Case {
        uint32_t bits;
        uint32_t key;
    };
    const Case cases[] = {
        {0x1, 0xC8},    {0x1, 0x48},    {0x2, 0xD0},     {0x2, 0x50},     {0x4, 0xCB},
        {0x4, 0x4B},    {0x8, 0xCD},    {0x8, 0x4D},     {0x10, 0x1C},    {0x10, 0x9C},
        {0x20, 0x01},   {0x20, 0x0E},   {0x40, 0xC9},    {0x40, 0x0E},    {0x80, 0xD1},
        {0x100, 0x1D},  {0x100, 0x9D},  {0x200, 0x39},   {0x200, 0x3F},   {0x800, 0x3B},
        {0x1000, 0x3C}, {0x2000, 0x3D}, {0x10000, 0x42}, {0x20000, 0x43}, {0x40000, 0x58},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(HasPair(*map, c.bits, c.key)) << std::hex << c.bits << " " << c.key;
    EXPECT_EQ(map->joystick, 0) << "\"Joypad\" is off by default";
}

TEST(PlayerGame, OptionVariablesMuteAndPickTheTextSpeed) {
    Game g;
    ASSERT_TRUE(g.Init());
    gMusic& music = *g.game->System().Music();
    struct Case {
        int32_t bgm, sfx, voice, message;
        bool mutedMusic, mutedSe, mutedVoice;
        int32_t interval;
    };
    const Case cases[] = {
        {1, 1, 1, 0, true, true, true, 0},      {0, 7, 1, 1, false, false, true, 3300},
        {1, 0, 0, 2, true, false, false, 6600}, {0, 0, 0, 3, false, false, false, 0},
        {0, 0, 0, 9, false, false, false, 0},  // outside the table: the interval stays
    };
    for (const Case& c : cases) {
        g.Set(u"@OptionBGM", c.bgm);
        g.Set(u"@OptionSFX", c.sfx);
        g.Set(u"@OptionVoice", c.voice);
        g.Set(u"@OptionMessage", c.message);
        EXPECT_TRUE(g.game->ApplyOptionVariables());
        EXPECT_EQ(music.IsMuted(kSoundKindMusic), c.mutedMusic) << c.message;
        EXPECT_EQ(music.IsMuted(kSoundKindEffects), c.mutedSe) << c.message;
        EXPECT_EQ(music.IsMuted(kSoundKindVoice), c.mutedVoice) << c.message;
        EXPECT_EQ(g.game->System().Settings().text_interval, c.interval) << c.message;
    }
}

// Started from another folder, the game reads its fifteen system sounds at once and the script
// menus find their cursor and decide sounds, all in the game's folder: the files may go after
// the start and the sounds still play. Each is decoded at the start: a play uses the sound made
// then and makes none; a damaged one plays nothing.
TEST(PlayerGame, SoundsAreMadeFromTheGameFolderAtStart) {
    Game g;
    std::filesystem::create_directories(g.dir.host() + "/sound/sys_se");
    const std::vector<uint8_t> wave = testwave::Pcm16Wave(1, 22050, std::vector<int16_t>(2205, 1000));
    for (int32_t n = 0; n < kSystemSoundCount; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "sound/sys_se/SE_%02d.ogg", n);
        g.dir.WriteFile(name, n == 9 ? std::string("damaged") : std::string(wave.begin(), wave.end()));
    }
    TempDir elsewhere;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(elsewhere.host());
    const bool started = g.Init();
    std::filesystem::current_path(before);
    ASSERT_TRUE(started);
    std::filesystem::remove_all(g.dir.host() + "/sound");

    for (int32_t n = 0; n < kSystemSoundCount; ++n) {
        TSoundObject* entry = g.game->SystemSounds().Find(n);
        ASSERT_NE(entry, nullptr) << n;
        TStaticSound* made = entry->GetBuffer();
        EXPECT_EQ(made != nullptr, n != 9) << n;
        g.game->PlaySystemSE(n, 0);
        EXPECT_EQ(entry->GetBuffer(), made) << n;
        EXPECT_EQ(entry->IsPlaying(), n != 9) << n;
    }
    auto* menu = dynamic_cast<MenuDwarf*>(g.game->System().Core()->StandingTask(kJobMenu));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->HasCursorSound());
    EXPECT_TRUE(menu->HasDecideSound());
}

// A player's settings, set before quitting, are in force in the first frame of the next start:
// the options through the common file, the rest through "game.ini".
TEST(PlayerGame, SettingsHoldFromTheFirstFrameAfterARestart) {
    struct Case {
        const char* name;
        void (*set)(Game& g);
        bool (*holds)(TPlayerGame& game);
    };
    static const Case cases[] = {
        {"music off", [](Game& g) { g.Set(u"@OptionBGM", 1); },
         [](TPlayerGame& game) { return game.System().Music()->IsMuted(kSoundKindMusic); }},
        {"sound effects off", [](Game& g) { g.Set(u"@OptionSFX", 1); },
         [](TPlayerGame& game) { return game.System().Music()->IsMuted(kSoundKindEffects); }},
        {"voice off", [](Game& g) { g.Set(u"@OptionVoice", 1); },
         [](TPlayerGame& game) { return game.System().Music()->IsMuted(kSoundKindVoice); }},
        {"slow text", [](Game& g) { g.Set(u"@OptionMessage", 2); },
         [](TPlayerGame& game) { return game.System().Settings().text_interval == 6600; }},
        {"full screen", [](Game& g) { g.game->SetFullScreen(true); },
         [](TPlayerGame& game) { return !game.IsWindowed(); }},
        {"no screen effects", [](Game& g) { g.game->System().Settings().screen_effect = false; },
         [](TPlayerGame& game) { return !game.System().Settings().screen_effect; }},
        {"auto text timing", [](Game& g) { g.game->System().Settings().auto_text_timeout = 500; },
         [](TPlayerGame& game) { return game.System().Settings().auto_text_timeout == 500; }},
    };
    // One game at a time: the program folder is the process's, and a game saves on shutdown.
    for (const Case& c : cases) {
        TempDir kept;
        {
            Game first;
            ASSERT_TRUE(first.Init()) << c.name;
            c.set(first);
            // As the options screen leaves them.
            first.game->ApplyOptionVariables();
            first.game->Shutdown();
            std::filesystem::copy(first.dir.host() + "/save", kept.host() + "/save");
            std::filesystem::copy_file(first.dir.host() + "/game.ini", kept.host() + "/game.ini");
        }
        {
            Game second;
            std::filesystem::copy(kept.host() + "/save", second.dir.host() + "/save");
            std::filesystem::copy_file(kept.host() + "/game.ini", second.dir.host() + "/game.ini");
            ASSERT_TRUE(second.Init()) << c.name;
            EXPECT_TRUE(c.holds(*second.game)) << c.name;
        }
        // And the defaults hold where nothing was set.
        Game fresh;
        ASSERT_TRUE(fresh.Init());
        EXPECT_FALSE(c.holds(*fresh.game)) << c.name;
    }
}

TEST(PlayerGame, SkipHeldFollowsTheHeldFramesExactly) {
    Game g;
    ASSERT_TRUE(g.Init());
    g.window->Show(plat::show::Show);
    Game::PumpMessages();
    const int lctrl = 224;  // SDL_SCANCODE_LCTRL
    plat::InjectFocus(true, g.window->GetHandle());
    std::vector<bool> held;
    for (int f = 0; f < 5; ++f) {
        if (f == 1)
            plat::InjectKey(lctrl, true, g.window->GetHandle());
        if (f == 3)
            plat::InjectKey(lctrl, false, g.window->GetHandle());
        Game::PumpMessages();
        g.game->Update();
        held.push_back(g.game->System().Settings().skip_held);
    }
    EXPECT_EQ(held, (std::vector<bool>{false, true, true, false, false}));
}

TEST(PlayerGame, KeysHeldAcrossADialogAreNoNewPresses) {
    for (bool dialog : {false, true}) {
        Game g;
        ASSERT_TRUE(g.Init());
        g.window->Show(plat::show::Show);
        Game::PumpMessages();
        plat::InjectFocus(true, g.window->GetHandle());
        g.game->Update();
        const int enter = 40;  // SDL_SCANCODE_RETURN, the Enter that closes the box
        plat::InjectKey(enter, true, g.window->GetHandle());
        Game::PumpMessages();
        if (dialog)
            g.game->EndDialogMode();
        g.game->Update();
        const uint32_t pressed = g.game->FirstInput().pressed.buttons;
        EXPECT_EQ(pressed != 0, !dialog) << (dialog ? "after a dialog" : "without one");
        EXPECT_NE(g.game->FirstInput().state.buttons, 0u);
    }
}

TEST(PlayerGame, AltEnterAloneSwitchesTheScreenMode) {
    Game g;
    ASSERT_TRUE(g.Init());
    ASSERT_TRUE(g.game->IsWindowed());
    const plat::LParam alt = plat::key_flags::AltDown;
    g.game->OnWindowMessage(g.window.get(), plat::msg::SysKeyUp, plat::vk::Return, 0);
    EXPECT_TRUE(g.game->IsWindowed()) << "Enter without Alt";
    g.game->OnWindowMessage(g.window.get(), plat::msg::SysKeyUp, 'A', alt);
    EXPECT_TRUE(g.game->IsWindowed()) << "Alt with another key";
    EXPECT_EQ(g.game->OnWindowMessage(g.window.get(), plat::msg::SysKeyUp, plat::vk::Return, alt), 0);
    EXPECT_FALSE(g.game->IsWindowed());
    g.game->OnWindowMessage(g.window.get(), plat::msg::SysKeyUp, plat::vk::Return, alt);
    EXPECT_TRUE(g.game->IsWindowed());
}

// Alt+Enter through the whole road: SDL key events, the key table, the key map and the
// window's messages. Each case is a run of frames, each frame the key events that come before
// it; a stroke belongs to whoever held it when it went down, so a chord never both chooses and
// switches, and a tap within one frame still counts.
TEST(PlayerGame, AltEnterSwitchesWithoutPressingEnter) {
    Game g;
    ASSERT_TRUE(g.Init());
    const plat::WindowId w = g.ShowWithFocus();
    const int alt = 226, enter = 40;  // SDL_SCANCODE_LALT, SDL_SCANCODE_RETURN
    using Keys = std::vector<std::pair<int, bool>>;
    struct Case {
        const char* what;
        std::vector<Keys> frames;
        bool ok;  // OK seen held or pressed in some frame
        bool switched;
    } cases[] = {
        {"Alt, Enter, let go in that order",
         {{{alt, true}, {enter, true}, {enter, false}, {alt, false}}},
         false,
         true},
        {"Alt let go first, in one frame",
         {{{alt, true}, {enter, true}, {alt, false}, {enter, false}}},
         false,
         true},
        {"Alt+Enter held over frames, Alt let go first",
         {{{alt, true}, {enter, true}}, {}, {{alt, false}}, {}, {{enter, false}}},
         false,
         true},
        {"Enter first, then Alt",
         {{{enter, true}}, {{alt, true}}, {{enter, false}}, {{alt, false}}},
         true,
         false},
        {"Alt alone", {{{alt, true}}, {}, {{alt, false}}}, false, false},
        {"Enter tapped after Alt was let go",
         {{{alt, true}, {alt, false}, {enter, true}, {enter, false}}},
         true,
         false},
        {"a plain Enter tap within a frame", {{{enter, true}, {enter, false}}}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool windowedBefore = g.game->IsWindowed();
        uint32_t seen = 0;
        for (const Keys& frame : c.frames) {
            for (const auto& [key, down] : frame)
                plat::InjectKey(key, down, w);
            Game::PumpMessages();
            g.game->Update();
            seen |= g.game->FirstInput().state.buttons | g.game->FirstInput().pressed.buttons;
        }
        g.game->Update();  // the last frame's press ends
        EXPECT_EQ((seen & kButtonOk) != 0, c.ok);
        if (!c.ok) {
            EXPECT_EQ(seen, 0u) << "a key of the chord set a button";
        }
        EXPECT_EQ(g.game->IsWindowed() != windowedBefore, c.switched);
    }
}

// A player on a slow machine presses Down, Alt+Enter and Down again before the game is done with
// the switch: no frame reads the keys between the two Downs. The second Down reaches the key map
// once the switch is done, once.
TEST(PlayerGame, ATapDuringAModeSwitchCountsOnceAfterIt) {
    Game g;
    ASSERT_TRUE(g.Init());
    const plat::WindowId w = g.ShowWithFocus();
    const int alt = 226, enter = 40, down = 81;  // SDL_SCANCODE_LALT, _RETURN, _DOWN
    auto tap = [w](int key) {
        plat::InjectKey(key, true, w);
        plat::InjectKey(key, false, w);
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "to full screen" : "back to a window");
        Game::PumpMessages();
        g.game->Update();
        tap(down);
        Game::PumpMessages();
        g.game->Update();
        ASSERT_NE(g.game->FirstInput().pressed.buttons & kButtonDown, 0u);
        const bool windowedBefore = g.game->IsWindowed();
        plat::InjectKey(alt, true, w);
        tap(enter);
        plat::InjectKey(alt, false, w);
        tap(down);
        Game::PumpMessages();
        ASSERT_NE(g.game->IsWindowed(), windowedBefore);
        int downs = 0;
        for (int frame = 0; frame < 4; ++frame) {
            g.game->Update();
            downs += (g.game->FirstInput().pressed.buttons & kButtonDown) != 0;
        }
        EXPECT_EQ(downs, 1);
    }
}

// The hide task's bottom-row check asks the game's window mode, as it switches.
TEST(PlayerGame, TheHideTaskKnowsTheScreenMode) {
    Game g;
    ASSERT_TRUE(g.Init());
    auto* off = dynamic_cast<TextOffDwarf*>(g.game->System().Core()->StandingTask(kJobTextOff));
    ASSERT_NE(off, nullptr);
    EXPECT_FALSE(off->FullScreen());
    const plat::LParam alt = plat::key_flags::AltDown;
    g.game->OnWindowMessage(g.window.get(), plat::msg::SysKeyUp, plat::vk::Return, alt);
    ASSERT_FALSE(g.game->IsWindowed());
    EXPECT_TRUE(off->FullScreen());
    g.game->OnWindowMessage(g.window.get(), plat::msg::SysKeyUp, plat::vk::Return, alt);
    EXPECT_FALSE(off->FullScreen());
}

// The pacer on a clock the test moves: each case starts the frame at `late` ms after its due
// time and gives the next due time and the sleeps asked for.
TEST(PlayerGame, PacerKeepsTheScheduleAndDropsLostFrames) {
    Game g;
    uint32_t now = 0;
    std::vector<uint32_t> sleeps;
    g.game->SetPacerClock([&] { return now; },
                          [&](uint32_t ms) {
                              sleeps.push_back(ms);
                              now += ms;
                          });
    now = 1000;
    g.game->Pace();  // the first frame sets the schedule
    EXPECT_EQ(g.game->DueTime(), 1016u);
    // On time: sleeps until due.
    now = 1010;
    g.game->Pace();
    EXPECT_EQ(sleeps, std::vector<uint32_t>{6});
    EXPECT_EQ(g.game->DueTime(), 1032u);
    // 10 ms late keeps the schedule.
    sleeps.clear();
    now = 1042;
    g.game->Pace();
    EXPECT_TRUE(sleeps.empty());
    EXPECT_EQ(g.game->DueTime(), 1048u);
    // 40 ms late: the frame runs at once, the lost frames are dropped and the next frame is
    // due a period after this one's start.
    now = 1088;
    g.game->Pace();
    EXPECT_TRUE(sleeps.empty());
    EXPECT_EQ(g.game->DueTime(), 1104u);
    // Exactly a period late counts as lost too.
    now = 1120;
    g.game->Pace();
    EXPECT_EQ(g.game->DueTime(), 1136u);
    // A sleep that overshoots by a whole period is lateness like any other.
    g.game->SetPacerClock([&] { return now; }, [&](uint32_t ms) { now += ms + 20; });
    now = 1130;
    g.game->Pace();
    EXPECT_EQ(now, 1156u);
    EXPECT_EQ(g.game->DueTime(), 1172u);
}

// Whole frames: where each frame starts on the clock when the work of some frames takes
// longer than a period. No frame is ever made up: after a long frame the next one starts at
// once and the one after that a period later.
TEST(PlayerGame, FramesAfterALongFrameKeepAPeriodApart) {
    uint32_t now = 0;
    struct Case {
        const char* name;
        std::vector<uint32_t> work;    // ms each frame's work takes
        std::vector<uint32_t> starts;  // each frame's start, from the first
    };
    const Case cases[] = {
        {"short frames", {2, 2, 2, 2}, {0, 16, 32, 48}},
        {"a 70 ms frame", {2, 70, 2, 2, 2}, {0, 16, 86, 102, 118}},
        {"a 20 ms frame keeps the schedule", {2, 20, 2, 2}, {0, 16, 36, 48}},
        {"a 32 ms frame drops the lost one", {2, 32, 2, 2}, {0, 16, 48, 64}},
    };
    for (const Case& c : cases) {
        Game fresh;
        ASSERT_TRUE(fresh.Init());
        now = 5000;
        fresh.game->SetPacerClock([&] { return now; }, [&](uint32_t ms) { now += ms; });
        std::vector<uint32_t> starts;
        fresh.game->SetFrameHooks([&](uint32_t) { starts.push_back(now - 5000); },
                                  [&](uint32_t frame) {
                                      now += c.work[frame];
                                      return true;
                                  });
        for (size_t i = 0; i < c.work.size(); ++i)
            ASSERT_TRUE(fresh.game->FrameStep()) << c.name;
        EXPECT_EQ(starts, c.starts) << c.name;
    }
}

TEST(PlayerGame, PacerCrossesTheClocksWrap) {
    Game g;
    uint32_t now = 0xFFFFFFFFu - 30;
    uint32_t slept = 0;
    g.game->SetPacerClock([&] { return now; },
                          [&](uint32_t ms) {
                              ASSERT_LE(ms, 16u);
                              slept += ms;
                              now += ms;
                          });
    for (int i = 0; i < 10; ++i)
        g.game->Pace();
    EXPECT_EQ(slept, 9u * 16u);
    EXPECT_EQ(g.game->DueTime(), uint32_t(0xFFFFFFFFu - 30 + 160));
}

}  // namespace

namespace {

TEST(PlayerGame, AfterAResetThePointerCountsAsActiveOnce) {
    Game g;
    ASSERT_TRUE(g.Init());
    g.game->Update();
    g.game->Input().cursorMoved = false;
    EXPECT_FALSE(g.game->PointerActive());
    const int32_t x = g.game->Input().cursorX;
    g.game->ResetMouseCapture();
    EXPECT_EQ(g.game->Input().cursorX, x) << "the cursor stays where the mouse is";
    EXPECT_TRUE(g.game->PointerActive());
    EXPECT_FALSE(g.game->PointerActive());
    g.game->Update();
    EXPECT_FALSE(g.game->PointerActive()) << "only once";
    g.game->Input().records[0].pressed.buttons = 0x20000000;
    EXPECT_TRUE(g.game->PointerActive()) << "a mouse button in the trigger word";
}

// A mode switch maps the pointer anew: its new place is no move of the player's for the frames
// the switch takes (so the options keep their keyboard row), while a click counts at once.
TEST(PlayerGame, APointerPlaceChangedByAModeSwitchIsNoMove) {
    Game g;
    ASSERT_TRUE(g.Init());
    g.game->Update();
    g.game->SetFullScreen(true);
    for (int frame = 1; frame < 30; ++frame) {
        g.game->Update();
        g.game->Input().cursorMoved = true;
        EXPECT_FALSE(g.game->PointerActive()) << "frame " << frame;
    }
    g.game->Input().records[0].pressed.buttons = 0x10000000;
    EXPECT_TRUE(g.game->PointerActive()) << "a click";
    g.game->Update();
    g.game->Input().cursorMoved = true;
    EXPECT_TRUE(g.game->PointerActive()) << "after the switch a move is a move";
}

}  // namespace

namespace {

// Each pool gives its fixed number of objects a frame, then nothing, until the next frame.
template <typename Pool>
void Exhaust(Pool& pool, size_t size, const char* name) {
    for (size_t i = 0; i < size; ++i)
        ASSERT_NE(pool.Take(), nullptr) << name << " " << i;
    EXPECT_EQ(pool.Take(), nullptr) << name;
}

TEST(PlayerGame, PoolsEndAtTheirSizeAndComeBackEveryFrame) {
    Game g;
    ASSERT_TRUE(g.Init());
    TPlayerGame& game = *g.game;
    Exhaust(game.SpritePool(), 2048, "sprites");
    Exhaust(game.ObjectPool(), 512, "objects");
    Exhaust(game.TextPool(), 512, "texts");
    Exhaust(game.RecordPool(), 256, "records");
    uint32_t now = 0x10000;
    game.SetPacerClock([&now] { return now; }, [&now](uint32_t ms) { now += ms; });
    ASSERT_TRUE(game.FrameStep());
    EXPECT_NE(game.SpritePool().Take(), nullptr);
    EXPECT_NE(game.ObjectPool().Take(), nullptr);
    EXPECT_NE(game.TextPool().Take(), nullptr);
    EXPECT_NE(game.RecordPool().Take(), nullptr);
}

}  // namespace

namespace {

// The stage's overlay, where the system menu draws (its depth is negative after a restart), is
// the canvas's top layer: over the screens' layers, not inside the stage's layer 0.
TEST(PlayerGame, TheStageOverlayCoversTheScreens) {
    Game g;
    ASSERT_TRUE(g.Init());
    gGraphic* stage = g.game->System().Stage();
    ASSERT_NE(stage, nullptr);
    TScreenCanvas& canvas = g.game->Canvas();
    TColourRect screen, menu;
    screen.SetColour(0xFF0000FFu);
    screen.Resize(40, 40);
    menu.SetColour(0xFFFF0000u);
    menu.Resize(20, 20);
    menu.MoveTo(10, 10);
    canvas.AddToLayer(20, &screen);
    stage->Overlay().AddToLayer(255, &menu);
    canvas.Invalidate();
    canvas.RedrawDirty();
    EXPECT_EQ(canvas.GetPixel(15, 15), 0xFFFF0000u) << "the menu over a screen";
    EXPECT_EQ(canvas.GetPixel(35, 35), 0xFF0000FFu);
    std::erase(canvas.GetLayer(20), &screen);
    std::erase(stage->Overlay().GetLayer(255), &menu);
}

}  // namespace

// A reset while the game shuts down (the room task's disposal) makes no pictures for a frame
// that never comes: the stage's centre and the text frames go without one. A reset before that
// makes them again, and the variables are reset either way.
TEST(PlayerGame, AResetAtShutdownMakesNoPictures) {
    Game g;
    ASSERT_TRUE(g.Init());
    auto* stage = dynamic_cast<gGraphic*>(g.game->System().Graphic());
    auto* doc = dynamic_cast<TPresentDoc*>(g.game->System().Doc());
    ASSERT_TRUE(stage && doc);
    const auto pictures = [&] {
        int made = stage->Centre().Object() ? 1 : 0;
        made += doc->Doc().GetFrame(0)->Image() ? 1 : 0;
        made += doc->Doc().Log().Image() ? 1 : 0;
        return made;
    };
    g.game->System().Reset();
    EXPECT_EQ(pictures(), 3);

    g.Set(u"$Gold", 5);
    g.game->System().BeginClosing();
    g.game->System().Reset();
    EXPECT_EQ(pictures(), 0);
    EXPECT_EQ(g.Var(u"$Gold"), 0);
    g.game->System().Doc()->Close();
    EXPECT_EQ(pictures(), 0);
}
