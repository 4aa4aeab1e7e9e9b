// A command game with pictures in its folder and the error boxes the script raised, for the
// graphics, sound and actor command tests.
#pragma once
#include <string>
#include <vector>

#include "commands/command_game.h"
#include "present/doc_test_host.h"
#include "support/stage_files.h"

namespace command_test {

struct StageGame : Game {
    StageGame() {
        // Names are drawn with the pinned font, not one fontconfig finds.
        engine.system->fontSource = doc_test::PinnedFont;
        dir.WriteFile("p.bmp", stagefile::Bmp24(100, 50, 0x112233));
        dir.WriteFile("q.bmp", stagefile::Bmp24(20, 10, 0x445566));
        engine.system->onEvent = [this](const std::string& line) {
            if (line.rfind("error-box ", 0) == 0)
                errors.push_back(line.substr(10));
        };
    }
    // The script's lines after START, then a loop that yields, so the state stays to look at.
    void Script(const std::string& lines, int frames = 30) {
        Start("START:\n" + lines + "\n.w:\ncmd 0x1692\njmp .w\n");
        Run(frames);
    }
    gGraphic& stage() const { return engine.Stage(); }
    gSprite& sprite(int32_t n) const { return engine.Stage().Sprite(n); }

    // "CODE \"TEXT\"" for each error box.
    std::vector<std::string> errors;
};

inline constexpr uint32_t kMarker = 0x7777;  // no command has this id

// The game time at which the script calls `id`; a command's own handler still runs after.
inline void RecordTime(StageGame& game, uint32_t id, uint32_t& at) {
    TCommandTable& table = game.core().GetCommandTable();
    const CommandHandler* found = table.Find(id);
    CommandHandler inner = found ? *found : CommandHandler{};
    table.Set(id, [&game, &at, inner](CommandArgs& args) {
        at = game.core().GetGameTime();
        if (inner)
            inner(args);
    });
}

// The script's lines, then the marker, then a loop that yields.
inline std::string Marked(const std::string& lines) {
    return "START:\n" + lines + "\ncmd 0x7777\n.w:\ncmd 0x1692\njmp .w\n";
}

}  // namespace command_test
