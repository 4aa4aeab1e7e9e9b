// Program entry of the player: the game object in the player application, and the headless
// options the tests and build checks use (frame limits, screenshots, a scene of timed input on
// a virtual clock with its trace).
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>

#include "game/scenario_runner.h"
#include "platform/quit_signal.h"
#include "platform/utf8.h"

namespace {

void Usage() {
    std::fprintf(
        stderr,
        "usage: ksb-player [--game DIR] [--headless] [--frames N] [--screenshot FILE.png] [--report]\n"
        "                  [--input FILE] [--shots DIR] [--trace FILE] [--print-var NAME]... [--epoch S]\n"
        "                  [--font FILE] [arguments for the game]\n"
        "  --game DIR   the game's data folder (default: the current folder)\n"
        "  --headless   no display and no sound device; a virtual clock, 16 ms a frame\n"
        "  --frames N   end after N frames\n"
        "  --screenshot FILE.png  save the last presented frame\n"
        "  --report     print the screen, mode, window position, cursor and sound output at the end\n"
        "  --input FILE timed input lines and waits (the format is in tools/ksb-screens.cpp)\n"
        "  --shots DIR  where the input's \"shot NAME\" lines write NAME.png\n"
        "  --trace FILE the room, commands, sounds and variable writes, frame by frame\n"
        "  --print-var NAME  print NAME=VALUE at the end (NAME[i] for an element)\n"
        "  --epoch S    the wall clock of a headless run starts at S seconds since 1970\n"
        "  --font FILE  every face is this font file\n");
}

// The result points into the argument's own characters, so it lives as long as they do and needs
// no copy. "bin/player" gives "player"; a path without a slash comes back whole, and one that ends
// in a slash gives an empty string.
const char* BaseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The command line the game keeps: the arguments that are not the player's, quoted where
// they hold blanks.
void AppendArgument(std::u16string& line, const char* arg) {
    std::u16string a = plat::FromUtf8(arg);
    // The blank goes in only once the line holds something, so the arguments a and b c give a "b
    // c" with no blank in front.
    if (!line.empty())
        line += u' ';
    if (a.find(u' ') != std::u16string::npos)
        line += u'"' + a + u'"';
    else
        line += a;
}

// Returns false only when the file cannot be opened, and then leaves out as it was. Binary mode
// keeps the line ends as they are in the file.
bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    // An empty file inserts no characters, which sets the fail bit of text; that is not tested, so
    // the file still counts as read and gives an empty string.
    text << in.rdbuf();
    out = text.str();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string gameDir = ".";
    std::string inputFile;
    std::string font;
    long long epoch = kDefaultEpoch;
    bool headless = false;
    bool report = false;
    TScenarioRunner::Options options;
    std::u16string commandLine;
    // Takes the argument after the option and moves the loop's own index onto it, so the next pass
    // does not read the value as an option. It gives null when the option is the last argument.
    auto value = [&](int& i) -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Options with a value are picked out before the branches below, so one test covers a
        // missing value and those branches can use v without testing it for null.
        const bool takesValue = arg == "--frames" || arg == "--game" || arg == "--screenshot" ||
                                arg == "--input" || arg == "--shots" || arg == "--trace" ||
                                arg == "--print-var" || arg == "--epoch" || arg == "--font";
        const char* v = takesValue ? value(i) : nullptr;
        if (takesValue && !v) {
            Usage();
            return kExitBadInput;
        }
        if (arg == "--headless") {
            headless = true;
        } else if (arg == "--frames") {
            char* end = nullptr;
            unsigned long n = std::strtoul(v, &end, 10);
            // The whole value must be digits to the end: "12x" stops at the x and is refused. An
            // empty value passes the end test but reads as 0, which the zero test refuses. The
            // upper limit keeps the cast to 32 bits from losing anything.
            if (!end || *end != '\0' || n == 0 || n > 0xFFFFFFFFul) {
                std::fprintf(stderr, "ksb-player: --frames needs a positive number, not \"%s\"\n", v);
                return kExitBadInput;
            }
            options.frames = static_cast<uint32_t>(n);
        } else if (arg == "--epoch") {
            char* end = nullptr;
            epoch = std::strtoll(v, &end, 10);
            // Unlike the frame count, 0 is accepted here, as the start of 1970 itself.
            if (!end || *end != '\0' || epoch < 0) {
                std::fprintf(stderr, "ksb-player: --epoch needs seconds since 1970, not \"%s\"\n", v);
                return kExitBadInput;
            }
        } else if (arg == "--game") {
            gameDir = v;
        } else if (arg == "--screenshot") {
            options.screenshot = v;
        } else if (arg == "--input") {
            inputFile = v;
        } else if (arg == "--shots") {
            options.shotsDir = v;
        } else if (arg == "--trace") {
            options.traceFile = v;
        } else if (arg == "--print-var") {
            // Repeated uses add up in the order given; for the other options with a value, the
            // last use wins.
            options.printVars.push_back(v);
        } else if (arg == "--font") {
            font = v;
        } else if (arg == "--report") {
            report = true;
        } else if (arg == "--help") {
            // Ends at once with success, so arguments after it are not looked at.
            Usage();
            return 0;
        } else {
            // Whatever no branch above recognises goes to the game, including a misspelt player
            // option, which therefore raises no error here.
            AppendArgument(commandLine, argv[i]);
        }
    }
    TPlayerRun run;
    run.gameDir = gameDir;
    run.programName = BaseName(argv[0]);
    // The scene is read before the player starts, so an unreadable input file ends the program
    // with the bad-input code and nothing has been opened yet.
    if (!inputFile.empty() && !ReadFile(inputFile, run.scene)) {
        std::fprintf(stderr, "ksb-player: cannot read \"%s\"\n", inputFile.c_str());
        return kExitBadInput;
    }
    run.font = font;
    run.epoch = epoch;
    run.headless = headless;
    run.report = report;
    run.commandLine = commandLine;
    run.options = options;
    // Only the character type follows the user: numbers and dates keep the "C" forms.
    std::setlocale(LC_CTYPE, "");
    // SIGTERM and SIGINT end the player as its close button does, whatever is open.
    plat::CatchQuitSignals();
    try {
        // The value RunPlayer returns becomes the program's exit status.
        return RunPlayer(run);
    } catch (const std::exception& e) {
        // Nothing may end the program unexplained.
        std::fprintf(stderr, "ksb-player: %s\n", e.what());
        return 1;
    }
}
