// ksb-q8: assembles compiled code files and writes variable maps from their text forms, shows
// a code file as text that assembles back to the same bytes, and runs a compiled script as one
// thread with a report that tests compare as text (tools/ksb-q8.md).
//   ksb-q8 asm SRC.q8s OUT.q8 [--map SRC.q8v]
//   ksb-q8 map SRC.q8v OUT.q8m
//   ksb-q8 dis CODE.q8
//   ksb-q8 run CODE MAP [--game DIR] [--label L] [--steps N] [--stock K] [--seed S] [--max-ops N] [--trace]
//   ksb-q8 engine GAME_DIR [--frames N] [--click FRAME]... [--mouse X,Y] [--shot FILE.png] [--state]
//                 [--trace] [--wav FILE.wav] [--font FILE] [--player-trace FILE]
// Exit codes: 0 done; 1 a source error (with its line), an unreadable input, a failed write or an
// error raised by the script; 2 usage or a file run cannot load; 3 run's opcode budget ran out
// (for engine: a frame that never ended).
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/path.h"
#include "core/profile.h"
#include "core/random.h"
#include "core/wide_string.h"
#include "engine/actor_map.h"
#include "engine/settings.h"
#include "game/player_game.h"
#include "game/room_task.h"
#include "game/scenario_runner.h"
#include "media/movie.h"
#include "media/music.h"
#include "media/sound_device.h"
#include "platform/audio_device.h"
#include "platform/audio_event.h"
#include "platform/display.h"
#include "platform/glyph_source.h"
#include "platform/message_box.h"
#include "platform/platform.h"
#include "platform/png_writer.h"
#include "platform/program_folder.h"
#include "platform/surface.h"
#include "present/doc_manager.h"
#include "present/menu.h"
#include "present/text_tasks.h"
#include "resource/file_system.h"
#include "script/code_file.h"
#include "script/data_file.h"
#include "script/thread_table.h"
#include "script/variable_store.h"
#include "support/headless_engine.h"
#include "support/q8_assembler.h"
#include "support/q8_map_writer.h"
#include "support/script_test_host.h"

namespace {

// Turns its first argument into one of five commands. asm, map and dis share one path in main:
// read the input whole, convert it through q8_writer, then write or print the result. run builds a
// small host, store, script banks and thread table by hand and steps a single thread in a loop,
// while engine starts the player's whole game headless and watches it through ObservedGame. Both
// print the same opening report (status, steps, stack, result, selete, then the variables), so
// ParseNumber, Hex, RunUsage and PrintVariables serve both. In each, the report is printed while
// the objects it reads still exist.
constexpr const char* kUsage =
    "usage: ksb-q8 asm SRC.q8s OUT.q8 [--map SRC.q8v]\n"
    "       ksb-q8 map SRC.q8v OUT.q8m\n"
    "       ksb-q8 dis CODE.q8\n"
    "       ksb-q8 run CODE MAP [--game DIR] [--label L] [--steps N] [--stock K] "
    "[--seed S]\n"
    "                  [--max-ops N] [--trace]\n"
    "       ksb-q8 engine GAME_DIR [--frames N] [--click FRAME]... [--mouse X,Y]\n"
    "                  [--shot FILE.png] [--state] [--trace] [--wav FILE.wav] [--font FILE]\n"
    "                  [--player-trace FILE]\n";
// Inputs are read whole; nothing this tool handles comes near this.
constexpr std::streamoff kMaxInput = 64 << 20;

// Hands back the exit code, so a caller can print the reason and leave in one return statement.
// main uses it; the run and engine parsers use RunUsage below.
int Usage(const std::string& reason) {
    std::fprintf(stderr, "ksb-q8: %s\n%s", reason.c_str(), kUsage);
    return 2;
}

// The command line was well formed here, so the usage text is left out and the code is 1 instead
// of 2.
int Fail(const std::string& reason) {
    std::fprintf(stderr, "ksb-q8: %s\n", reason.c_str());
    return 1;
}

// False covers a file that does not open, one whose size cannot be told and one over kMaxInput. An
// empty file is a success with an empty string.
bool ReadFile(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    // tellg gives -1 when the seek failed, as on a pipe, so a negative size is turned away along
    // with one above 67108864 bytes before anything is read.
    const std::streamoff size = in.tellg();
    if (size < 0 || size > kMaxInput)
        return false;
    in.seekg(0, std::ios::beg);
    // Stream buffer iterators pass every byte through, white space and zero bytes included, which
    // compiled code needs. assign also drops whatever the caller's string held.
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// An existing file is cut to nothing as soon as it is opened, so callers must have the complete
// bytes ready first.
bool WriteFile(const std::string& path, const q8_writer::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The flush comes before the test because a small write may still sit in the stream's buffer;
    // a full disk would otherwise show up only in the destructor, where nobody can see it. A
    // failed open also ends here as false, since writing to a failed stream does nothing.
    return static_cast<bool>(out.flush());
}

// Gives the path:line: reason form, for example "a.q8s:12: ...". The caller passes the path of the
// file whose text was being parsed, which for asm may be the map source.
int SourceFault(const std::string& path, const q8_writer::SourceError& e) {
    return Fail(path + ":" + std::to_string(e.line()) + ": " + e.reason());
}


// ---- run

constexpr int kExitScriptError = 1;
// Shared by the run and engine commands, for a bad command line as well as for a map, code file or
// game that could not be started.
constexpr int kExitUsage = 2;
constexpr int kExitBudget = 3;
// The engine's frame interval: the clock moves this far between steps.
constexpr uint32_t kStepMs = 16;
// These two indexes are read for the final report; kClockIndex is the one RunHost answers itself.
constexpr int32_t kResultIndex = -1;
constexpr int32_t kSeleteIndex = -2;
constexpr int32_t kClockIndex = -10002;

// The values set here stand when an option is not given. steps bounds the loop in RunScript, while
// maxOps goes to the thread as its own budget, so either can end a run. A million steps of 16 ms
// is 16000000 ms of script clock.
struct RunOptions {
    std::string code, map, game, label = "START";
    int64_t steps = 1000000;
    int32_t stock = 0;
    uint32_t seed = TRandom::kDefaultSeed;
    uint32_t maxOps = 0;
    bool trace = false;
};

// A whole decimal (or 0x hex) number within [low, high]; false for anything else.
bool ParseNumber(const char* text, int64_t low, int64_t high, int64_t& out) {
    // strtoll sets errno on overflow but does not clear it on success, so an old error would make
    // a good number fail.
    errno = 0;
    char* end = nullptr;
    // The sign is skipped only to look for the 0x prefix. strtoll still gets the whole text and
    // handles both itself, so "-0x10" gives -16.
    const char* digits = text[0] == '-' ? text + 1 : text;
    const bool hex = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    const long long v = std::strtoll(text, &end, hex ? 16 : 10);  // "010" is ten, not octal
    // end == text means no digit was found, as with an empty string, and a character left at end
    // means trailing text such as "12a". On every failure out keeps its old value.
    if (errno != 0 || end == text || *end != '\0' || v < low || v > high)
        return false;
    out = v;
    return true;
}

// Four digits is the least width, not the most: 31 gives 0x001f and 0x12345 stays 0x12345. The
// longest result is ten characters, well within the buffer.
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04x", value);
    return text;
}

// The test host with what run adds: -10001 from the generator, one output a read, and -10002
// from a clock that the step loop moves. Every other part that run lacks reads 0, false or "".
class RunHost : public ScriptTestHost {
public:
    int32_t GetSystemInt(int32_t index) override {
        // Reading this index changes state: the generator moves on, so the results for one seed
        // depend on how many times and in what order the script reads it.
        if (index == kRandomIndex)
            return static_cast<int32_t>(random.Next());
        if (index == kClockIndex)
            return static_cast<int32_t>(clock);
        return ScriptTestHost::GetSystemInt(index);
    }

    // The events of the step so far, each after the step number; then forgotten.
    void Flush(int64_t step, bool print) {
        // The lists are emptied even when nothing is printed. Otherwise they would grow over a
        // long run, and the next step would report old events as its own.
        if (print)
            for (const std::string& line : events)
                std::printf("%" PRId64 " %s\n", step, line.c_str());
        events.clear();
        asked.clear();
        written.clear();
    }

    TRandom random;
    uint32_t clock = 0;
};

// The same output as Usage, with the exit code taken from the named constants of run and engine.
int RunUsage(const std::string& reason) {
    std::fprintf(stderr, "ksb-q8: %s\n%s", reason.c_str(), kUsage);
    return kExitUsage;
}

// Fills o and returns 0, or prints the reason and returns the exit code. Options and files may
// come in any order, and a repeated option overwrites the earlier one.
int ParseRunOptions(int argc, char** argv, RunOptions& o) {
    std::vector<std::string> files;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        int64_t n = 0;
        // Steps i onto the value only if there is one, and leaves the result in n. The value is
        // not checked for a leading dash, so "--stock -5" reads as minus five and not as an
        // unknown option.
        auto number = [&](int64_t low, int64_t high) {
            return hasValue && ParseNumber(argv[++i], low, high, n);
        };
        if (arg == "--trace") {
            o.trace = true;
        } else if (arg == "--game" || arg == "--label") {
            if (!hasValue)
                return RunUsage(arg + " needs a value");
            (arg == "--game" ? o.game : o.label) = argv[++i];
        } else if (arg == "--steps") {
            if (!number(0, INT64_MAX))
                return RunUsage("--steps needs a count of 0 or more");
            o.steps = n;
        } else if (arg == "--stock") {
            if (!number(INT32_MIN, INT32_MAX))
                return RunUsage("--stock needs a 32-bit number");
            o.stock = static_cast<int32_t>(n);
        } else if (arg == "--seed") {
            // The range spans signed and unsigned 32-bit numbers, so -1 and 4294967295 are both
            // accepted and the cast below makes them the same seed.
            if (!number(INT32_MIN, UINT32_MAX))
                return RunUsage("--seed needs a 32-bit number");
            o.seed = static_cast<uint32_t>(n);
        } else if (arg == "--max-ops") {
            if (!number(0, UINT32_MAX))
                return RunUsage("--max-ops needs a count from 0 (no limit) to 4294967295");
            o.maxOps = static_cast<uint32_t>(n);
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" does not reach this branch, as the length must be above 1; it is taken as
            // a file name.
            return RunUsage("unknown option " + arg);
        } else {
            files.push_back(arg);
        }
    }
    // Order gives the two names their roles: the first is the code file, the second the map.
    if (files.size() != 2)
        return RunUsage("run takes a code file and a map");
    o.code = files[0];
    o.map = files[1];
    return 0;
}

// Goes by area, then type, then index, and prints every variable whatever its value, so two
// reports over the same map line up line by line. An integer comes out as "var 0 int 3 7": area,
// type, index, value.
void PrintVariables(gMemory& store) {
    // Indexed by the type number, so the names must stay in the order of the kVar type constants.
    // Anything that is neither int nor bool is read as a string below.
    static const char* const kTypes[] = {"int", "bool", "str"};
    for (int32_t area = 0; area < kVarAreaCount; ++area) {
        for (int32_t type = 0; type < kVarTypeCount; ++type) {
            const int32_t size = store.Size(area, type);
            for (int32_t i = 0; i < size; ++i) {
                std::string value;
                if (type == kVarInt)
                    value = std::to_string(store.GetInt(area, i));
                else if (type == kVarBool)
                    value = store.GetBool(area, i) ? "1" : "0";
                else
                    value = ScriptTestHost::Quote(store.GetString(area, i));
                std::printf("var %d %s %d %s\n", area, kTypes[type], i, value.c_str());
            }
        }
    }
}

// Loads the map and the code file, steps the thread until it ends, fails, runs out of budget or
// reaches the step limit, then prints the report. Only load failures leave early; all four endings
// go through the same report.
int RunScript(int argc, char** argv) {
    RunOptions o;
    if (int usage = ParseRunOptions(argc, argv, o))
        return usage;
    gErrorTextTable = kSystemErrorTexts;
    // The program folder is set before the file system is initialized below. Without --game it is
    // left as it was.
    if (!o.game.empty() && !plat::SetProgramFolder(o.game, "ksb-q8"))
        return RunUsage("no game folder " + o.game);

    // The order of these locals matters because they are destroyed in reverse: the threads go
    // first, then the banks and the store, and the host they were all built on goes after them.
    TFileSystem files;
    files.Initialize();
    RunHost host;
    gMemory store(host);
    TScriptBankList banks(files, host);
    TThreadTable threads(host);  // after the banks: its threads give their readers back first
    // The store, banks and threads take the host in their constructors, so the host's pointers
    // back can be set only now. That must happen before the first step, when the script starts to
    // call the host.
    host.banks = &banks;
    host.memory = &store;
    host.threads = &threads;
    host.stockRequest = o.stock;

    std::vector<uint8_t> map;
    // A map that cannot be read and one whose contents are refused end alike, with exit code 2,
    // since the script has not run yet.
    if (!ReadDataFile(files, Utf8ToUtf16(o.map), map, kMaxVariableMapBytes) ||
        !store.LoadMapImage(map.data(), map.size())) {
        std::fprintf(stderr, "ksb-q8: cannot load the map %s\n", o.map.c_str());
        return kExitUsage;
    }
    // A missing label runs the file from offset 0, as a thread's start has it.
    if (!threads.RegisterObject(0, Utf8ToUtf16(o.code), Utf8ToUtf16(o.label), 0)) {
        std::fprintf(stderr, "ksb-q8: cannot load the code file %s\n", o.code.c_str());
        return kExitUsage;
    }
    // The registration above succeeded, so slot 0 holds the thread. The reference stays in use
    // through the loop and for the stack depth in the report.
    Thread& thread = *threads.At(0);
    thread.SetOpBudget(o.maxOps);

    // Seeded once, before the first step, so that the same seed and script repeat the same run.
    host.random.Seed(o.seed);
    std::string status = "running";
    int exitCode = 0;
    int64_t step = 0;
    // With --steps 0 the body never runs, and the report says running with 0 steps. The same
    // status and exit code 0 stand when the limit is reached with the script still going.
    while (step < o.steps) {
        ++step;
        // step counts from 1 but the clock from 0: step 1 sees 0, step 2 sees 16, step 3 sees 32.
        // The product is unsigned 32-bit, so it wraps to 0 again after 268435456 steps.
        host.clock = static_cast<uint32_t>(step - 1) * kStepMs;
        bool more = false;
        try {
            more = thread.Step();
        } catch (TError& e) {
            // The events that came before the error belong to this step and are printed here,
            // since the break skips the normal flush below.
            host.Flush(step, o.trace);
            status = "error " + Hex(e.code);
            std::fprintf(stderr, "ksb-q8: %s\n", Utf16ToUtf8(ErrorCodeText(e)).c_str());
            exitCode = kExitScriptError;
            break;
        }
        host.Flush(step, o.trace);
        // Tested before more, so a spent budget is reported as budget with exit code 3 whatever
        // Step returned.
        if (thread.OutOfBudget()) {
            status = "budget";
            exitCode = kExitBudget;
            break;
        }
        if (!more) {
            status = "ended";
            break;
        }
    }

    std::printf("status %s\nsteps %" PRId64 "\nstack %zu\n", status.c_str(), step, thread.Depth());
    // The qualified call goes straight to the base host, past RunHost's override, which only adds
    // the random and clock indexes.
    std::printf("result %d\nselete %d\n", host.ScriptTestHost::GetSystemInt(kResultIndex),
                host.ScriptTestHost::GetSystemInt(kSeleteIndex));
    // Printed after an error or a spent budget too, so the values show how far the script got.
    PrintVariables(store);
    return exitCode;
}


// ---- engine

struct EngineOptions {
    std::string game;
    int64_t frames = 1000;
    // A set, so repeated clicks on one frame count once and RunEngine writes the scene lines in
    // frame order whatever the order on the command line.
    std::set<int64_t> clicks;
    std::string shot;
    std::string wav;
    std::string font;
    bool mouse = false;
    int32_t mouseX = 0;
    int32_t mouseY = 0;
    bool state = false;
    bool trace = false;
    // Separate from trace: this names a file handed to the player's run options, while trace makes
    // ObservedGame print its events to stdout.
    std::string playerTrace;
};

// "X,Y", each within the 16-bit range a screen place can have.
bool ParsePoint(const std::string& text, int32_t& x, int32_t& y) {
    // Splits at the first comma, and each side must be a whole number: "10," fails on the empty
    // second part and "1,2,3" fails on "2,3". x and y are written only when both parts are good.
    const size_t comma = text.find(',');
    int64_t a = 0, b = 0;
    if (comma == std::string::npos || !ParseNumber(text.substr(0, comma).c_str(), INT16_MIN, INT16_MAX, a) ||
        !ParseNumber(text.substr(comma + 1).c_str(), INT16_MIN, INT16_MAX, b))
        return false;
    x = static_cast<int32_t>(a);
    y = static_cast<int32_t>(b);
    return true;
}

// Follows the same contract as ParseRunOptions: 0 with o filled, or the exit code with the reason
// printed. Each value is taken by stepping i inside the condition, after hasValue has shown that
// there is one.
int ParseEngineOptions(int argc, char** argv, EngineOptions& o) {
    std::vector<std::string> folders;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        int64_t n = 0;
        if (arg == "--trace") {
            o.trace = true;
        } else if (arg == "--state") {
            o.state = true;
        } else if (arg == "--frames") {
            if (!hasValue || !ParseNumber(argv[++i], 0, INT64_MAX, n))
                return RunUsage("--frames needs a count of 0 or more");
            o.frames = n;
        } else if (arg == "--click") {
            // Frames for clicks start at 1 because frame 0 is the one that starts the game.
            if (!hasValue || !ParseNumber(argv[++i], 1, INT64_MAX, n))
                return RunUsage("--click needs a frame number from 1");
            o.clicks.insert(n);
        } else if (arg == "--shot") {
            if (!hasValue)
                return RunUsage("--shot needs a file");
            o.shot = argv[++i];
        } else if (arg == "--mouse") {
            if (!hasValue || !ParsePoint(argv[++i], o.mouseX, o.mouseY))
                return RunUsage("--mouse needs a place X,Y");
            o.mouse = true;
        } else if (arg == "--font") {
            if (!hasValue)
                return RunUsage("--font needs a font file");
            o.font = argv[++i];
        } else if (arg == "--wav") {
            if (!hasValue)
                return RunUsage("--wav needs a file");
            o.wav = argv[++i];
        } else if (arg == "--player-trace") {
            if (!hasValue)
                return RunUsage("--player-trace needs a file");
            o.playerTrace = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            return RunUsage("unknown option " + arg);
        } else {
            folders.push_back(arg);
        }
    }
    if (folders.size() != 1)
        return RunUsage("engine takes a game folder");
    o.game = folders[0];
    return 0;
}

// Prints the script side of the engine, one item a line in key=value form: core, threads, tasks,
// text frames and menu. RunEngine calls it only for --state.
void PrintState(gCore& core) {
    std::printf("core result=%d selete=%d title=%s cursor=%d yield=%d record=%d stock=%d submenu=%d actor=%d "
                "waitmask=%s\n",
                core.result, core.selete, ScriptTestHost::Quote(core.Title()).c_str(),
                core.IsCursorOn() ? 1 : 0, core.YieldMode() ? 1 : 0, core.record_enabled, core.stock_request,
                core.IsSubmenuEnabled() ? 1 : 0, core.actor, Hex(core.wait_mask).c_str());
    // Empty slots are skipped but the slot number is kept, so the numbers printed can have gaps.
    const TThreadTable& threads = core.Threads();
    for (int32_t slot = 0; slot < kThreadSlots; ++slot) {
        const Thread* thread = threads.At(slot);
        if (!thread)
            continue;
        std::printf("thread %d current=%d ended=%d hold=%d stack=%zu script=%s\n", slot,
                    slot == threads.CurrentSlot() ? 1 : 0, thread->Ended() ? 1 : 0, thread->Hold() ? 1 : 0,
                    thread->Depth(), ScriptTestHost::Quote(thread->GetScriptName()).c_str());
    }
    for (const Dwarf* task : core.Tasks())
        std::printf("task %s\n", Hex(static_cast<uint32_t>(task->JobCode())).c_str());
    gDoc* doc = DocumentOf(core);
    // The document may be null; the test stands in the loop condition, so then no frame lines are
    // printed.
    for (int32_t n = 0; doc && n < gDoc::kFrameCount; ++n) {
        const gDocFrame& frame = *doc->GetFrame(n);
        std::printf("frame %d current=%d visible=%u blend=%d depth=%d doc=%s\n", n,
                    n == doc->FrameNo() ? 1 : 0, frame.VisibleMode, frame.Blend, frame.Depth,
                    ScriptTestHost::Quote(std::u16string(frame.Doc())).c_str());
    }
    // The cast gives null both when there is no menu set and when the set is of another type; the
    // menu line is left out in either case.
    if (const auto* menu = dynamic_cast<const TMenuSet*>(core.MenuSet()))
        std::printf("menu units=%d default=%d cancel=%d selete=%d\n", menu->Size(), menu->Default,
                    menu->Cancel, core.selete);
}

// Always eight digits, so 255 gives 0x000000ff and the top byte of a colour can be seen even when
// it is zero. Hex pads to only four.
std::string ColourText(uint32_t colour) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08x", colour);
    return buffer;
}

// The stage, the sounds, the actors, the movie and the screen fade.
void PrintPresentState(gCore& core, gGraphic& g, gMusic& music) {
    for (int32_t n = 0; n < gGraphic::kSpriteCount; ++n) {
        const gSprite& s = g.Sprite(n);
        // A sprite number with nothing loaded gets no line, so the report grows only with what is
        // in use.
        if (!s.Object())
            continue;
        std::printf("sprite %d name=%s x=%d y=%d flag=%d blend=%d type=%d zoomx=%.2f zoomy=%.2f estyle=%d "
                    "color=%s\n",
                    n, ScriptTestHost::Quote(s.name).c_str(), s.X, s.Y, s.Flag, s.Blend, s.BlendType, s.ZoomX,
                    s.ZoomY, s.EStyle, ColourText(s.Color).c_str());
    }
    for (int32_t b = 0; b < gBgsCenter::kPairCount; ++b) {
        gBgSprite& pair = g.BgSprite(b);
        int part = 1;
        // part counts on even when a half is empty, so a pair with only its second half loaded
        // prints part=2 and not part=1.
        for (const gSpriteState* s : {&pair.first, &pair.second}) {
            if (s->Object())
                std::printf("bg %d part=%d name=%s x=%d y=%d visible=%d depth=%d\n", b, part,
                            ScriptTestHost::Quote(s->name).c_str(), s->X, s->Y, s->Visible ? 1 : 0, s->Depth);
            ++part;
        }
    }
    std::printf("bgcenter blend=%d offset=%d,%d\n", g.Centre().Blend, g.Centre().OffsetX, g.Centre().OffsetY);
    std::printf("stage offset=%d,%d base=%d tone=%d\n", g.OffsetX, g.OffsetY, g.BaseSprite,
                g.ToneMode ? 1 : 0);
    // The bound is inclusive: kVoiceSeId is itself a channel to show. Channels with no entry or no
    // name are passed over.
    for (int32_t ch = 0; ch <= kVoiceSeId; ++ch) {
        TSoundObject* se = music.FindSeEntry(ch);
        if (!se || se->GetName().empty())
            continue;
        std::printf("se %d name=%s playing=%d volume=%d loop=%d\n", ch,
                    ScriptTestHost::Quote(se->GetName()).c_str(), se->IsPlaying() ? 1 : 0,
                    se->GetVolume(false), se->GetLoop() ? 1 : 0);
    }
    TBgmChannel& bgm = music.Bgm();
    std::printf("bgm name=%s playing=%d volume=%d\n", ScriptTestHost::Quote(bgm.GetName()).c_str(),
                bgm.IsPlaying() ? 1 : 0, bgm.GetVolume(false));
    for (const auto& [id, actor] : core.Actors().Actors())
        std::printf("actor %d flag=%d color=%s name=%s frame=%d voice=%d\n", id, actor.Flag,
                    ColourText(actor.Color).c_str(), ScriptTestHost::Quote(actor.Name).c_str(), actor.FrameNo,
                    actor.Voice ? 1 : 0);
    TMovie& movie = g.Movie();
    int32_t x = 0, y = 0, w = 0, h = 0;
    movie.GetPosition(&x, &y);
    movie.GetSize(&w, &h);
    std::printf("movie active=%d x=%d y=%d w=%d h=%d\n", movie.IsRunning() ? 1 : 0, x, y, w, h);
    std::printf("screenfade state=%d opacity=%d\n", g.Fader().GetState(), g.Fader().GetValue());
}

// The headless mixer's output, 44100 Hz 16-bit stereo, as a RIFF WAVE file.
bool SaveWave(const std::vector<int16_t>& samples, const std::string& path) {
    constexpr uint32_t kRate = 44100;
    constexpr uint16_t kChannels = 2;
    // samples counts single 16-bit values, left and right apart, so one second is 88200 of them
    // and 176400 bytes.
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * sizeof(int16_t));
    std::string out;
    // Writes the low byte first by shifting, so the file is little-endian, as RIFF demands,
    // whatever the machine's own byte order.
    auto le32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto le16 = [&out](uint16_t v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>(v >> 8);
    };
    out += "RIFF";
    // The RIFF size leaves out its own eight bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's head make 36, then the samples.
    le32(36 + dataBytes);
    out += "WAVEfmt ";
    // The length of the format chunk's contents, the six fields that follow; the 1 after it marks
    // plain PCM.
    le32(16);
    le16(1);
    le16(kChannels);
    le32(kRate);
    // Bytes a second: 44100 * 2 channels * 2 bytes = 176400. The next field is the 4 bytes of one
    // left and right pair.
    le32(kRate * kChannels * 2);
    le16(kChannels * 2);
    le16(16);
    out += "data";
    le32(dataBytes);
    for (int16_t v : samples)
        le16(static_cast<uint16_t>(v));
    std::ofstream file(path, std::ios::binary);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    if (!file) {
        std::fprintf(stderr, "ksb-q8: the sound was not written to %s\n", path.c_str());
        return false;
    }
    return true;
}

// The player's own game object, run as ksb-player runs it, with the tool's eyes on it: a core
// that reports what the script does, the game messages it sends (which go on to the room as
// ever), and the report, written while the game is still whole.
class ObservedGame : public TPlayerGame {
public:
    // Takes the place of the base game's core with one that passes each event line to Event. The
    // callback holds this, so the game must outlive the core.
    std::unique_ptr<gCore> CreateCore() override {
        auto core = std::make_unique<headless::ObservedCore>(System(), System().Registry());
        core->onEvent = [this](const std::string& line) { Event(line); };
        return core;
    }
    int32_t OnGameMessage(int32_t message, int32_t a, intptr_t b) override {
        std::string line = "game-message " + std::to_string(message);
        // For a command, b carries the address of an array of a integers; for other messages it is
        // not treated as one. At most three values are shown, so a count of 5 prints three and a
        // count of 0 none.
        if (message == kGameMessageCommand && b != 0) {
            const auto* values = reinterpret_cast<const int32_t*>(b);
            for (int32_t i = 0; i < a && i < 3; ++i)
                line += " " + std::to_string(values[i]);
        }
        Event(line);
        return TPlayerGame::OnGameMessage(message, a, b);
    }
    bool FrameStep() override {
        // Read before the base step runs, so the report names the frame that was begun even if
        // that step does not finish.
        lastFrame = FramesRun();
        return TPlayerGame::FrameStep();
    }
    void Shutdown() override {
        // The report reads the core, threads, variables and display, so it must run before the
        // base class takes them down. Clearing it afterwards ensures that it runs once, even if
        // Shutdown is called again.
        if (!IsShutDown() && report) {
            report(*this);
            report = nullptr;
        }
        TPlayerGame::Shutdown();
    }

    bool trace = false;
    // Set by RunEngine to a lambda that refers to its local variables, so it must have run before
    // RunEngine returns.
    std::function<void(ObservedGame&)> report;
    // The number of the last frame begun.
    uint32_t lastFrame = 0;

private:
    // Each event after the number of the frame it came in.
    void Event(const std::string& line) {
        if (trace)
            std::printf("%u %s\n", FramesRun(), line.c_str());
    }
};

// A missing display and a display that has shown nothing both end as false, with the reason on
// stderr.
bool SaveShot(const plat::TDisplay* display, const std::string& path) {
    std::string error;
    const plat::TSurface* frame = display ? display->LastFrame().get() : nullptr;
    if (!frame) {
        std::fprintf(stderr, "ksb-q8: no frame was presented for the picture\n");
        return false;
    }
    const std::vector<uint32_t> pixels = frame->ToArgb();
    // The fifth argument is the length of a row in bytes, four for each pixel: 2560 for a picture
    // 640 wide.
    if (!plat::WritePng(path, pixels.data(), frame->Width(), frame->Height(), frame->Width() * 4, false,
                        &error)) {
        std::fprintf(stderr, "ksb-q8: the picture was not written: %s\n", error.c_str());
        return false;
    }
    return true;
}

// Turns the options into a player run plus a small scene text, lets the player's own loop run it,
// and collects the outcome through two callbacks: afterFrame decides when to stop, and report
// prints while the game is shutting down. Results come back in the locals status, started and
// exitCode.
int RunEngine(int argc, char** argv) {
    EngineOptions o;
    if (int usage = ParseEngineOptions(argc, argv, o))
        return usage;

    // The player's headless run: frame 0 starts the game (the room's reset and the script's
    // start), frame F of the script is the player's frame F. The pointer rests at --mouse from
    // the first frame and each --click is the left button pressed in its frame.
    TPlayerRun run;
    run.gameDir = o.game;
    run.programName = "ksb-q8";
    run.headless = true;
    run.font = o.font;
    // The scene is text with one action a line, each led by its frame number: "0 mouse 320 240",
    // then "5 click left". Without --mouse no pointer line is written.
    if (o.mouse)
        run.scene += "0 mouse " + std::to_string(o.mouseX) + " " + std::to_string(o.mouseY) + "\n";
    for (int64_t frame : o.clicks)
        run.scene += std::to_string(frame) + " click left\n";
    // One more than asked, since frame 0 is the start: --frames 1000 runs frames 0 to 1000. The
    // cap is taken before the addition, so a huge count ends at UINT32_MAX instead of wrapping to
    // 0.
    run.options.frames = static_cast<uint32_t>(std::min<int64_t>(o.frames, UINT32_MAX - 1) + 1);
    run.options.traceFile = o.playerTrace;
    std::vector<int16_t> sound;
    // The run holds only a pointer to this vector, so it must stay alive until RunPlayerGame is
    // done; SaveWave reads it after that.
    if (!o.wav.empty())
        run.options.sound = &sound;
    if (!SetUpPlayerRun(run))
        return RunUsage("no game folder " + o.game);

    std::string status = "running";
    // Deleted by hand only if the scene fails to load. Once it is passed to RunPlayerGame, this
    // function no longer touches it.
    auto* game = new ObservedGame();
    game->trace = o.trace;
    // Where the script stands after each frame: its end (the room keeps running frames), or a
    // frame that ran the pass limit without presenting anything.
    run.options.afterFrame = [game, &status](uint32_t) {
        const TRoomTask* room = game->Room();
        const gCore* core = game->System().Core();
        if (room && room->GetPhase() == kRoomRunScript && room->GetArg() != 0) {
            status = "ended";
            return false;
        }
        if (core && core->LastRunSpun()) {
            status = "budget";
            return false;
        }
        return true;
    };
    TScenarioRunner runner(run.options);
    std::string error;
    if (!runner.Load(run.scene, error)) {
        delete game;
        return RunUsage(error);
    }

    bool started = false;
    int exitCode = 0;
    game->report = [&](ObservedGame& g) {
        gCore* core = g.System().Core();
        // No frame done: the engine or the script did not start (its box is on stderr).
        started = g.FramesRun() > 0 && core;
        if (!started)
            return;
        const uint32_t steps = g.lastFrame;
        // The order sets which outcome wins: a thrown error first, then a quit, then a spent
        // budget. A quit replaces the status but leaves the exit code at 0, as do ended and
        // running.
        if (runner.ThrownError() >= 0) {
            status = "error " + Hex(uint32_t(runner.ThrownError()));
            exitCode = kExitScriptError;
        } else if (core->IsQuitRequested()) {
            status = "quit";
        } else if (status == "budget") {
            exitCode = kExitBudget;
        }
        // As run's report: the depth of the thread in slot 0, where the script started.
        const Thread* first = core->Threads().At(0);
        // Slot 0 can be empty by now, unlike in run, so a missing thread prints a depth of 0.
        std::printf("status %s\nsteps %u\nstack %zu\n", status.c_str(), steps, first ? first->Depth() : 0);
        std::printf("result %d\nselete %d\n", core->result, core->selete);
        PrintVariables(*g.System().Memory());
        gGraphic* stage = g.System().Stage();
        if (o.state && stage && g.System().Music()) {
            PrintState(*core);
            PrintPresentState(*core, *stage, *g.System().Music());
        }
        // Sends the report out before the picture is tried, whose failure message goes to the
        // unbuffered stderr.
        std::fflush(stdout);
        // The picture has to be taken here, while the display still exists. A failure changes the
        // exit code only if it is still 0, so a spent budget keeps its 3.
        if (!o.shot.empty() && !SaveShot(g.Display().DirectDraw(), o.shot) && exitCode == 0)
            exitCode = kExitScriptError;
    };
    // The callback joins the scene's runner to the game; its false says that the joining failed,
    // with the reason already printed.
    RunPlayerGame(game, run, [&] {
        if (runner.Attach(*game, error))
            return true;
        std::fprintf(stderr, "ksb-q8: %s\n", error.c_str());
        return false;
    });
    // Still false if report found no finished frame or no core; in that case it printed no status
    // lines.
    if (!started) {
        std::fprintf(stderr, "ksb-q8: the engine or its script did not start\n");
        return kExitUsage;
    }
    if (!o.wav.empty() && !SaveWave(sound, o.wav) && exitCode == 0)
        exitCode = kExitScriptError;
    return exitCode;
}

}  // namespace

// run and engine parse their own arguments and leave at once; the loop below serves only asm, map
// and dis.
int main(int argc, char** argv) {
    if (argc < 2)
        return Usage("a command is needed");
    const std::string command = argv[1];
    if (command == "run")
        return RunScript(argc, argv);
    if (command == "engine")
        return RunEngine(argc, argv);
    std::vector<std::string> args;
    std::string mapPath;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // Accepted for asm alone and only once. For map and dis it falls through to the unknown
        // option branch.
        if (arg == "--map" && command == "asm") {
            if (i + 1 >= argc || !mapPath.empty())
                return Usage("--map needs one source file");
            mapPath = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Usage("unknown option " + arg);
        } else {
            args.push_back(arg);
        }
    }
    // The number of files doubles as the check of the command's name: 0 means that the name is not
    // known.
    const size_t want = command == "asm" || command == "map" ? 2 : command == "dis" ? 1 : 0;
    if (want == 0)
        return Usage("unknown command " + command);
    if (args.size() != want)
        return Usage(command + " takes " + std::to_string(want) + " file" + (want == 1 ? "" : "s"));

    std::string input;
    if (!ReadFile(args[0], &input))
        return Fail("cannot read " + args[0]);

    if (command == "dis") {
        std::string text;
        std::string error;
        // The text made so far is printed even when disassembly fails; the reason then goes to
        // stderr and the exit code is 1.
        const bool ok = q8_writer::Disassemble(q8_writer::Bytes(input.begin(), input.end()), &text, &error);
        std::fputs(text.c_str(), stdout);
        return ok ? 0 : Fail(args[0] + ": " + error);
    }

    q8_writer::Bytes bytes;
    if (command == "map") {
        try {
            bytes = q8_writer::WriteMap(input);
        } catch (const q8_writer::SourceError& e) {
            return SourceFault(args[0], e);
        }
    } else {
        // Parsed from its own source with its own try block, so that an error names the map's path
        // and line and not those of the code source.
        q8_writer::VariableMap map;
        if (!mapPath.empty()) {
            std::string mapSource;
            if (!ReadFile(mapPath, &mapSource))
                return Fail("cannot read " + mapPath);
            try {
                map = q8_writer::ParseMap(mapSource);
            } catch (const q8_writer::SourceError& e) {
                return SourceFault(mapPath, e);
            }
        }
        try {
            // A null map tells the assembler that none was given, which is not the same as passing
            // an empty one.
            bytes = q8_writer::Assemble(input, mapPath.empty() ? nullptr : &map);
        } catch (const q8_writer::SourceError& e) {
            return SourceFault(args[0], e);
        }
    }
    // The output is opened only after the whole conversion has succeeded, so an error in the
    // source leaves an older output file as it was.
    if (!WriteFile(args[1], bytes))
        return Fail("cannot write " + args[1]);
    return 0;
}
