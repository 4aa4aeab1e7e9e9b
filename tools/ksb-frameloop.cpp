// ksb-frameloop: runs the engine's system and core objects, with stand-in tasks and managers,
// on a game folder's "game.ini" and compiled script, driven by a scenario on stdin.
//   ksb-frameloop [--game DIR] < SCENARIO
// One command a line: clock MS, start [LABEL], reset, yield 0|1, pause I, resume I, leave, quit,
// restart, redraw, task CODE N, run. Each run prints
//   run=R passes=P steps=S elapsed=E play=T total=G
// with R 0, 1 or spin (10000 passes without returning), after `error XXXX` when an error was
// caught. Exit codes: 0 done; 1 the engine did not start; 2 usage or an unknown command.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "core/error.h"
#include "core/path.h"
#include "core/profile.h"
#include "core/wide_string.h"
#include "engine/core.h"
#include "engine/system.h"
#include "graphics/screen_canvas.h"
#include "media/input_manager.h"
#include "platform/message_box.h"
#include "platform/program_folder.h"
#include "resource/file_system.h"
#include "support/engine_standins.h"

namespace {

constexpr uint32_t kPassLimit = 10000;

int Usage(const std::string& reason) {
    std::fprintf(stderr, "ksb-frameloop: %s\nusage: ksb-frameloop [--game DIR] < SCENARIO\n", reason.c_str());
    return 2;
}

// Decimal, or hex after "0x"; a leading zero never makes octal ("clock 0100" is 100 ms).
bool ParseInt(const std::string& text, long long low, long long high, long long& value) {
    if (text.empty())
        return false;
    const size_t digits = text[0] == '-' || text[0] == '+' ? 1 : 0;
    const bool hex = text.compare(digits, 2, "0x") == 0 || text.compare(digits, 2, "0X") == 0;
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, hex ? 16 : 10);
    return end != text.c_str() && *end == '\0' && errno != ERANGE && value >= low && value <= high;
}

// The code of an error box's "error XXXX: " text, or "" for another box.
std::string ErrorCode(const std::u16string& text) {
    const std::string narrow = Utf16ToUtf8(text);
    if (narrow.compare(0, 6, "error ") != 0)
        return {};
    const size_t colon = narrow.find(':');
    return colon == std::string::npos ? std::string() : narrow.substr(6, colon - 6);
}

}  // namespace

int main(int argc, char** argv) {
    std::string game = ".";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--game" && i + 1 < argc)
            game = argv[++i];
        else
            return Usage("unexpected argument " + arg);
    }
    if (!plat::SetProgramFolder(game, "ksb-frameloop"))
        return Usage("no game folder " + game);

    // Boxes are answered here: an error box's code is printed with the next run.
    std::string pendingError;
    plat::SetMessageBoxAnswerer(
        [&pendingError](plat::WindowId, const std::u16string& text, const std::u16string&, uint32_t) {
            const std::string code = ErrorCode(text);
            if (!code.empty())
                pendingError = code;
            std::fprintf(stderr, "box: %s\n", Utf16ToUtf8(text).c_str());
            return plat::id::Ok;
        });

    TFileSystem files;
    files.SetBasePath(FromHostPath(game));
    standin::World world;
    TJobRegistry registry;
    standin::RegisterAll(registry, world);
    standin::System system(world, registry);
    TProfile profile;
    if (OpenSettingsProfile(profile, u"Status"))
        system.Settings().Load(profile);
    // Each run starts from the defaults: no common file is read or left behind.
    system.Settings().save_common.clear();
    system.Settings().save_memory.clear();
    system.Settings().save_img_disp.clear();
    TScreenCanvas canvas;
    TMouseInput input;
    input.records.resize(1);
    if (!system.Init(nullptr, &canvas, nullptr, &input)) {
        std::fprintf(stderr, "ksb-frameloop: the engine did not start%s\n",
                     pendingError.empty() ? "" : (" (error " + pendingError + ")").c_str());
        return 1;
    }
    gCore& core = *system.Core();
    core.SetPassLimit(kPassLimit);

    std::string line;
    int lineNo = 0;
    while (std::getline(std::cin, line)) {
        ++lineNo;
        std::istringstream words(line);
        std::string command, first, second, extra;
        words >> command >> first >> second >> extra;
        if (command.empty() || command[0] == '#')
            continue;
        long long a = 0, b = 0;
        auto bad = [&] { return Usage("line " + std::to_string(lineNo) + ": cannot read \"" + line + "\""); };
        if (!extra.empty())
            return bad();
        if (command == "clock") {
            if (!second.empty() || !ParseInt(first, 0, 0xFFFFFFFFll, a))
                return bad();
            world.now = static_cast<uint32_t>(a);
        } else if (command == "start") {
            if (!second.empty())
                return bad();
            try {
                system.StartScript(u"", Utf8ToUtf16(first));
            } catch (TError& error) {
                std::printf("error %04x\n", error.code);
            }
        } else if (command == "reset" || command == "leave" || command == "quit" || command == "restart" ||
                   command == "redraw") {
            if (!first.empty())
                return bad();
            if (command == "reset")
                system.Reset();
            else if (command == "leave")
                core.RequestLeave();
            else if (command == "quit")
                core.RequestQuit(false);
            else if (command == "restart")
                core.RequestRestart();
            else
                canvas.Invalidate();
        } else if (command == "yield" || command == "pause" || command == "resume") {
            if (!second.empty() || !ParseInt(first, INT32_MIN, INT32_MAX, a))
                return bad();
            if (command == "yield")
                core.SetYieldMode(a != 0);
            else if (command == "pause")
                core.PauseClock(static_cast<int32_t>(a));
            else
                core.ResumeClock(static_cast<int32_t>(a));
        } else if (command == "task") {
            if (!ParseInt(first, INT32_MIN, INT32_MAX, a) || !ParseInt(second, 0, INT32_MAX, b))
                return bad();
            auto* job = new standin::Job(world, static_cast<int32_t>(a));
            job->SetCore(&core);
            job->endAfter = static_cast<int>(b);
            job->SetThread(core.Threads().Current());
            core.AddTask(job);
        } else if (command == "run") {
            if (!first.empty())
                return bad();
            const bool result = system.RunCoreFrames(0);
            if (!pendingError.empty()) {
                std::printf("error %s\n", pendingError.c_str());
                pendingError.clear();
            }
            std::printf("run=%s passes=%u steps=%u elapsed=%u play=%d total=%d\n",
                        core.LastRunSpun() ? "spin"
                        : result           ? "1"
                                           : "0",
                        core.LastRunPasses(), core.LastRunThreadSteps(), core.Elapsed(), core.play_time,
                        core.total_game_time);
            // The frame is presented.
            canvas.ClearDirty();
        } else {
            return Usage("line " + std::to_string(lineNo) + ": unknown command " + command);
        }
    }
    std::fflush(stdout);
    return 0;
}
