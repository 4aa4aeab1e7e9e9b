// A game folder for command tests: the variable map of the engine tests, a main script written
// with the assembler, and the headless engine with every command over it.
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/path.h"
#include "core/temp_dir.h"
#include "core/wide_string.h"
#include "engine/engine_fixture.h"
#include "script/variable_store.h"
#include "support/headless_engine.h"
#include "support/q8_assembler.h"
#include "support/q8_map_writer.h"

namespace command_test {

class Game {
public:
    Game() {
        const q8_writer::Bytes map = q8_writer::WriteMap(engine_test::kMap);
        dir.WriteFile("main.q8m", std::string(map.begin(), map.end()));
        engine.Settings().mem_name = u"main.q8m";
        engine.Settings().script_name = u"main.q8";
        engine.Settings().product = u"Prod";
        engine.Settings().title = u"Tit";
    }

    // Written from outside the player: its folder listings are dropped, as a new engine would.
    void Write(const std::string& name, std::string_view source) {
        const q8_writer::Bytes code = q8_writer::Assemble(source);
        dir.WriteFile(name, std::string(code.begin(), code.end()));
        ForgetHostNames();
    }
    // Init and a thread at START of main.q8.
    void Start(std::string_view source) {
        Write("main.q8", source);
        if (!engine.Init())
            throw std::runtime_error("init failed");
        engine.system->StartScript(u"", u"");
    }
    // Frames until the script is over or `frames` have run; the frames run.
    int Run(int frames = 200) {
        int n = 0;
        while (n < frames) {
            ++n;
            if (!engine.Frame())
                break;
        }
        return n;
    }
    // Start, then Run.
    void RunScript(std::string_view source, int frames = 200) {
        Start(source);
        Run(frames);
    }

    gCore& core() const { return engine.Core(); }
    headless::Clock& clock() { return engine.clock; }
    gMemory& memory() const { return *engine.system->Memory(); }
    std::u16string Str(int32_t index) const { return memory().GetString(0, index); }
    int32_t Int(int32_t index) const { return memory().GetInt(0, index); }
    // The code of the first error box that reports a thrown error ("error XXXX: "), or 0.
    uint32_t ThrownCode() const {
        for (const auto& box : boxes.shown) {
            if (box.text.rfind(u"error ", 0) == 0)
                return static_cast<uint32_t>(std::stoul(Utf16ToUtf8(box.text.substr(6, 4)), nullptr, 16));
        }
        return 0;
    }

    TempDir dir;
    engine_test::Boxes boxes;
    headless::Engine engine{dir.Sys()};
};

}  // namespace command_test
