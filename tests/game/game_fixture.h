// A whole game for the tests: the player's game object started headless in a folder of its
// own, with a variable map of the sample game's names and a script from the test assembler.
#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/temp_dir.h"
#include "engine/core.h"
#include "engine/main_window.h"
#include "game/player_game.h"
#include "platform/display.h"
#include "platform/input_events.h"
#include "platform/message_box.h"
#include "platform/platform.h"
#include "platform/program_folder.h"
#include "platform/window.h"
#include "script/variable_store.h"
#include "support/q8_assembler.h"
#include "support/q8_map_writer.h"

namespace game_test {

inline constexpr std::string_view kMap =
    "size 0 int 64\nsize 1 int 8\nsize 0 str 4\n"
    "name $Year 0 int 0\nname $Month 0 int 1\nname $Day 0 int 2\nname $Week 0 int 3\n"
    "name $MonthDays 0 int 4\nname $MonthStartWeek 0 int 5\nname $Season 0 int 6\n"
    "name $GameY 0 int 7\nname $GameM 0 int 8\nname $Gold 0 int 9\nname $Age 0 int 10\n"
    "name $Height 0 int 11\nname $Weight 0 int 12\nname $Bust 0 int 13\nname $Waist 0 int 14\n"
    "name $Hip 0 int 15\nname $Policy 0 int 16\nname $RoomMenuResult 0 int 17\n"
    "name $Count 0 int 18\nname \"@RAND\" 0 int -10001\n"
    "name @OptionBGM 1 int 0\nname @OptionSFX 1 int 1\nname @OptionVoice 1 int 2\n"
    "name @OptionMessage 1 int 3\n";

// A script that yields every frame for ever.
inline constexpr std::string_view kIdleScript = "START:\n.top:\ncmd 0x1206\njmp .top\n";

class Game {
public:
    explicit Game(std::string_view script = kIdleScript, bool headless = true) {
        plat::SetHeadless(headless);
        plat::display_test::Reset();
        plat::SetMessageBoxAnswerer(
            [this](plat::WindowId, const std::u16string& text, const std::u16string&, uint32_t) {
                boxes.push_back(text);
                return plat::id::Ok;
            });
        std::filesystem::create_directories(dir.host() + "/data");
        const q8_writer::Bytes map = q8_writer::WriteMap(kMap);
        dir.WriteFile("data/main.q8m", std::string(map.begin(), map.end()));
        const q8_writer::Bytes code = q8_writer::Assemble(script);
        dir.WriteFile("data/main.q8", std::string(code.begin(), code.end()));
        plat::SetProgramFolder(dir.host(), "ksb-player");
        window = std::make_unique<TMainWindow>(nullptr);
        game = std::make_unique<TPlayerGame>();
        window = std::make_unique<TMainWindow>(game.get());
        window->Create(plat::WindowId::None, 0, nullptr);
    }
    ~Game() {
        game->Shutdown();
        game.reset();
        window.reset();
        plat::SetMessageBoxAnswerer(nullptr);
    }
    bool Init() { return game->Init(&kInstance, window.get()); }
    // Every waiting window message handled, as the application's loop does.
    static void PumpMessages() {
        plat::Message m;
        while (plat::PeekMessage(m, true))
            plat::DispatchMessage(m);
    }
    // The window shown and holding the keyboard, as a player's is; its handle.
    plat::WindowId ShowWithFocus() {
        window->Show(plat::show::Show);
        PumpMessages();
        const plat::WindowId w = window->GetHandle();
        plat::InjectFocus(true, w);
        return w;
    }
    gMemory& Memory() { return *game->System().Memory(); }
    int32_t Var(const char16_t* name) { return Memory().GetInt(name); }
    void Set(const char16_t* name, int32_t v) { Memory().SetInt(name, v); }

    static constexpr int kInstance = 0;
    TempDir dir;
    std::vector<std::u16string> boxes;
    std::unique_ptr<TMainWindow> window;
    std::unique_ptr<TPlayerGame> game;
};

}  // namespace game_test
