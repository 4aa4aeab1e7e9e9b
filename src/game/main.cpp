// Program entry of the player: the game object in the player application, and the headless
// options the tests and build checks use.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "game/player_game.h"
#include "game/screens.h"
#include "platform/messages.h"
#include "platform/platform.h"
#include "platform/png_writer.h"
#include "platform/program_folder.h"
#include "platform/utf8.h"

namespace {

void Usage() {
    std::fprintf(
        stderr,
        "usage: ksb-player [--game DIR] [--headless] [--frames N] [--screenshot FILE.png] [--report]\n"
        "                  [arguments for the game]\n"
        "  --game DIR   the game's data folder (default: the current folder)\n"
        "  --headless   no display and no sound device\n"
        "  --frames N   end after N frames\n"
        "  --screenshot FILE.png  save the last presented frame\n"
        "  --report     print the screen, mode, window position and cursor at the end\n");
}

const char* BaseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The command line the game keeps: the arguments that are not the player's, quoted where
// they hold blanks.
void AppendArgument(std::u16string& line, const char* arg) {
    std::u16string a = plat::FromUtf8(arg);
    if (!line.empty())
        line += u' ';
    if (a.find(u' ') != std::u16string::npos)
        line += u'"' + a + u'"';
    else
        line += a;
}

bool SaveScreenshot(TPlayerGame& game, const std::string& path) {
    const plat::TDisplay* display = game.Display().DirectDraw();
    if (!display || !display->LastFrame()) {
        std::fprintf(stderr, "ksb-player: no frame was presented, so there is no screenshot\n");
        return false;
    }
    const plat::TSurface& frame = *display->LastFrame();
    const std::vector<uint32_t> pixels = frame.ToArgb();
    std::string error;
    if (!plat::WritePng(path, pixels.data(), frame.Width(), frame.Height(), frame.Width() * 4, false,
                        &error)) {
        std::fprintf(stderr, "ksb-player: the screenshot was not written: %s\n", error.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string gameDir = ".";
    std::string screenshot;
    uint32_t frames = 0;
    bool report = false;
    std::u16string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--headless") == 0) {
            plat::SetHeadless(true);
        } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            char* end = nullptr;
            unsigned long n = std::strtoul(argv[++i], &end, 10);
            if (!end || *end != '\0' || n == 0 || n > 0xFFFFFFFFul) {
                std::fprintf(stderr, "ksb-player: --frames needs a positive number, not \"%s\"\n", argv[i]);
                return 2;
            }
            frames = static_cast<uint32_t>(n);
        } else if (std::strcmp(argv[i], "--game") == 0 && i + 1 < argc) {
            gameDir = argv[++i];
        } else if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
            screenshot = argv[++i];
        } else if (std::strcmp(argv[i], "--report") == 0) {
            report = true;
        } else if (std::strcmp(argv[i], "--help") == 0) {
            Usage();
            return 0;
        } else if (std::strcmp(argv[i], "--frames") == 0 || std::strcmp(argv[i], "--game") == 0 ||
                   std::strcmp(argv[i], "--screenshot") == 0) {
            Usage();
            return 2;
        } else {
            AppendArgument(commandLine, argv[i]);
        }
    }
    if (!plat::SetProgramFolder(gameDir, BaseName(argv[0]))) {
        std::fprintf(stderr, "ksb-player: the game folder \"%s\" does not exist\n", gameDir.c_str());
        return 2;
    }
    plat::SetCommandLine(commandLine);
    // Only the character type follows the user: numbers and dates keep the "C" forms.
    std::setlocale(LC_CTYPE, "");
    try {
        static const int moduleInstance = 0;
        auto* game = new TPlayerGame();
        game->SetScreenRegistrar(&RegisterGameScreens);
        game->SetFrameHooks(nullptr, [frames, game, screenshot](uint32_t frame) {
            if (frames == 0 || frame + 1 < frames)
                return true;
            if (!screenshot.empty())
                SaveScreenshot(*game, screenshot);
            return false;
        });
        TPlayerApp app(game);
        const int result = app.Run(&moduleInstance, nullptr, commandLine, plat::show::Default);
        if (report) {
            // What the game core held at the end of the run.
            std::printf("screen %d %d %d\n", game->GetScreenWidth(), game->GetScreenHeight(),
                        game->GetScreenDepth());
            std::printf("windowed %d\n", game->IsWindowed() ? 1 : 0);
            if (game->HasWindowPos())
                std::printf("window_pos %d,%d\n", game->WindowPosX(), game->WindowPosY());
            else
                std::printf("window_pos none\n");
            std::printf("own_cursor %d\n", game->OwnCursorShown() ? 1 : 0);
        }
        return result;
    } catch (const std::exception& e) {
        // Nothing may end the program unexplained.
        std::fprintf(stderr, "ksb-player: %s\n", e.what());
        return 1;
    }
}
