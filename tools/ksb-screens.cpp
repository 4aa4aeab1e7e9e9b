// ksb-screens: the real game object, room and screens, headless on the virtual clock, with the
// script replaced by a scene.
//   ksb-screens [--game DIR] [--font FILE] [--out DIR] [--trace FILE] SCENE
// SCENE is the player's --input format (frame lines, "+N" lines and waits; verbs key, tap,
// mouse, button, click, wheel, text, shot, close) plus the script's own lines, which wait like
// a script until the room runs its script phase with no command pending:
//   cmd N [P]        the screen command N with parameter P
//   set NAME[i] V    an integer variable (a boolean one: set when V is not 0)
//   print NAME[i]    NAME=VALUE on stdout
// No script lays a background, so an opaque black ground lies under the stage.
// "shot NAME" writes DIR/NAME.png of --out. Exit 0 at the end of the run (close, or 100000
// frames), 2 for bad arguments or a bad scene line ("line N: reason"), 3 after an error box
// or a failed start.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "game/scenario_runner.h"

namespace {

int Usage(const std::string& reason) {
    std::fprintf(stderr,
                 "ksb-screens: %s\nusage: ksb-screens [--game DIR] [--font FILE] [--out DIR] [--trace FILE] "
                 "SCENE\n",
                 reason.c_str());
    return kExitBadInput;
}

// A scene without a close still ends.
constexpr uint32_t kFrameLimit = 100000;

}  // namespace

int main(int argc, char** argv) {
    TPlayerRun run;
    run.programName = "ksb-screens";
    run.headless = true;
    run.options.scene = true;
    run.options.frames = kFrameLimit;
    std::string scenePath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool takesValue = arg == "--game" || arg == "--font" || arg == "--out" || arg == "--trace";
        if (takesValue && i + 1 >= argc)
            return Usage(arg + " needs a value");
        if (arg == "--game")
            run.gameDir = argv[++i];
        else if (arg == "--font")
            run.font = argv[++i];
        else if (arg == "--out")
            run.options.shotsDir = argv[++i];
        else if (arg == "--trace")
            run.options.traceFile = argv[++i];
        else if (!arg.empty() && arg[0] == '-')
            return Usage("unknown option " + arg);
        else if (scenePath.empty())
            scenePath = arg;
        else
            return Usage("one scene only");
    }
    if (scenePath.empty())
        return Usage("no scene");
    std::ifstream in(scenePath, std::ios::binary);
    if (!in)
        return Usage("cannot read " + scenePath);
    std::ostringstream text;
    text << in.rdbuf();
    run.scene = text.str();
    return RunPlayer(run);
}
