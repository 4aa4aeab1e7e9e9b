// A whole engine for the tests: a game folder with a variable map and assembled scripts, the
// real system object with stand-in managers and tasks, a screen canvas, an input record and a
// clock the test sets.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "core/temp_dir.h"
#include "engine/core.h"
#include "engine/system.h"
#include "graphics/screen_canvas.h"
#include "media/input_manager.h"
#include "platform/message_box.h"
#include "resource/file_system.h"
#include "support/engine_standins.h"
#include "support/q8_assembler.h"
#include "support/q8_map_writer.h"

namespace engine_test {

inline constexpr std::string_view kMap = "size 0 int 8\nsize 0 bool 8\nsize 0 str 8\n"
                                         "size 1 int 8\nsize 1 bool 8\nsize 1 str 8\n"
                                         "size 2 int 8\nsize 2 bool 8\nsize 2 str 8\n";

// Every box the engine shows, answered by `answer`.
struct Boxes {
    Boxes() {
        plat::SetMessageBoxAnswerer(
            [this](plat::WindowId, const std::u16string& text, const std::u16string& caption, uint32_t type) {
                shown.push_back({text, caption, type});
                return answer;
            });
    }
    ~Boxes() { plat::SetMessageBoxAnswerer(nullptr); }
    struct Box {
        std::u16string text;
        std::u16string caption;
        uint32_t type;
    };
    std::vector<Box> shown;
    int answer = plat::id::Ok;
};

class Game {
public:
    explicit Game(bool registerStandins = true) {
        files.SetBasePath(dir.Sys());
        if (registerStandins)
            standin::RegisterAll(registry, world);
        WriteMap();
        input.records.resize(1);
        system = std::make_unique<standin::System>(world, registry);
        system->Settings().mem_name = u"main.q8m";
        system->Settings().script_name = u"main.q8";
        system->Settings().product = u"Prod";
        system->Settings().title = u"Tit";
    }
    // Another game made later may have taken (and on its end cleared) the published file
    // system: this one's shutdown writes the common file through its own folder.
    ~Game() {
        gFileSystem = &files;
        system.reset();
    }

    void WriteMap() {
        const q8_writer::Bytes map = q8_writer::WriteMap(kMap);
        dir.WriteFile("main.q8m", std::string(map.begin(), map.end()));
    }
    void Write(const std::string& name, std::string_view source) {
        const q8_writer::Bytes code = q8_writer::Assemble(source);
        dir.WriteFile(name, std::string(code.begin(), code.end()));
    }
    bool Init() { return system->Init(nullptr, &canvas, nullptr, &input); }
    // Init and a thread at START of main.q8.
    void Start(std::string_view source) {
        Write("main.q8", source);
        if (!Init())
            throw std::runtime_error("init failed");
        system->StartScript(u"", u"");
    }
    gCore& core() const { return *system->Core(); }
    standin::Task* Task(int32_t code) const { return standin::TaskOf(core(), code); }

    TempDir dir;
    TFileSystem files;
    standin::World world;
    TJobRegistry registry;
    Boxes boxes;
    TScreenCanvas canvas;
    TMouseInput input;
    std::unique_ptr<standin::System> system;
};

}  // namespace engine_test
