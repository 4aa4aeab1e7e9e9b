// ksb-q8: assembles compiled code files and writes variable maps from their text forms, shows
// a code file as text that assembles back to the same bytes, and runs a compiled script as one
// thread with a report that tests compare as text (tools/ksb-q8.md).
//   ksb-q8 asm SRC.q8s OUT.q8 [--map SRC.q8v]
//   ksb-q8 map SRC.q8v OUT.q8m
//   ksb-q8 dis CODE.q8
//   ksb-q8 run CODE MAP [--game DIR] [--label L] [--steps N] [--stock K] [--seed S] [--max-ops N] [--trace]
// Exit codes: 0 done; 1 a source error (with its line), an unreadable input, a failed write or an
// error raised by the script; 2 usage or a file run cannot load; 3 run's opcode budget ran out.
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/random.h"
#include "core/wide_string.h"
#include "platform/program_folder.h"
#include "resource/file_system.h"
#include "script/code_file.h"
#include "script/data_file.h"
#include "script/thread_table.h"
#include "script/variable_store.h"
#include "support/q8_assembler.h"
#include "support/q8_map_writer.h"
#include "support/script_test_host.h"

namespace {

constexpr const char* kUsage = "usage: ksb-q8 asm SRC.q8s OUT.q8 [--map SRC.q8v]\n"
                               "       ksb-q8 map SRC.q8v OUT.q8m\n"
                               "       ksb-q8 dis CODE.q8\n"
                               "       ksb-q8 run CODE MAP [--game DIR] [--label L] [--steps N] [--stock K] "
                               "[--seed S]\n"
                               "                  [--max-ops N] [--trace]\n";
// Inputs are read whole; nothing this tool handles comes near this.
constexpr std::streamoff kMaxInput = 64 << 20;

int Usage(const std::string& reason) {
    std::fprintf(stderr, "ksb-q8: %s\n%s", reason.c_str(), kUsage);
    return 2;
}

int Fail(const std::string& reason) {
    std::fprintf(stderr, "ksb-q8: %s\n", reason.c_str());
    return 1;
}

bool ReadFile(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || size > kMaxInput)
        return false;
    in.seekg(0, std::ios::beg);
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteFile(const std::string& path, const q8_writer::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

int SourceFault(const std::string& path, const q8_writer::SourceError& e) {
    return Fail(path + ":" + std::to_string(e.line()) + ": " + e.reason());
}


// ---- run

constexpr int kExitScriptError = 1;
constexpr int kExitUsage = 2;
constexpr int kExitBudget = 3;
// The engine's frame interval: the clock moves this far between steps.
constexpr uint32_t kStepMs = 16;
constexpr int32_t kResultIndex = -1;
constexpr int32_t kSeleteIndex = -2;
constexpr int32_t kClockIndex = -10002;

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
    errno = 0;
    char* end = nullptr;
    const char* digits = text[0] == '-' ? text + 1 : text;
    const bool hex = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    const long long v = std::strtoll(text, &end, hex ? 16 : 10);  // "010" is ten, not octal
    if (errno != 0 || end == text || *end != '\0' || v < low || v > high)
        return false;
    out = v;
    return true;
}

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
        if (index == kRandomIndex)
            return static_cast<int32_t>(random.Next());
        if (index == kClockIndex)
            return static_cast<int32_t>(clock);
        return ScriptTestHost::GetSystemInt(index);
    }

    // The events of the step so far, each after the step number; then forgotten.
    void Flush(int64_t step, bool print) {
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

int RunUsage(const std::string& reason) {
    std::fprintf(stderr, "ksb-q8: %s\n%s", reason.c_str(), kUsage);
    return kExitUsage;
}

int ParseRunOptions(int argc, char** argv, RunOptions& o) {
    std::vector<std::string> files;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        int64_t n = 0;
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
            if (!number(INT32_MIN, UINT32_MAX))
                return RunUsage("--seed needs a 32-bit number");
            o.seed = static_cast<uint32_t>(n);
        } else if (arg == "--max-ops") {
            if (!number(0, UINT32_MAX))
                return RunUsage("--max-ops needs a count from 0 (no limit) to 4294967295");
            o.maxOps = static_cast<uint32_t>(n);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return RunUsage("unknown option " + arg);
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 2)
        return RunUsage("run takes a code file and a map");
    o.code = files[0];
    o.map = files[1];
    return 0;
}

void PrintVariables(gMemory& store) {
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

int RunScript(int argc, char** argv) {
    RunOptions o;
    if (int usage = ParseRunOptions(argc, argv, o))
        return usage;
    gErrorTextTable = kSystemErrorTexts;
    if (!o.game.empty() && !plat::SetProgramFolder(o.game, "ksb-q8"))
        return RunUsage("no game folder " + o.game);

    TFileSystem files;
    files.Initialize();
    RunHost host;
    gMemory store(host);
    TScriptBankList banks(files, host);
    TThreadTable threads(host);  // after the banks: its threads give their readers back first
    host.banks = &banks;
    host.memory = &store;
    host.threads = &threads;
    host.stockRequest = o.stock;

    std::vector<uint8_t> map;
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
    Thread& thread = *threads.At(0);
    thread.SetOpBudget(o.maxOps);

    host.random.Seed(o.seed);
    std::string status = "running";
    int exitCode = 0;
    int64_t step = 0;
    while (step < o.steps) {
        ++step;
        host.clock = static_cast<uint32_t>(step - 1) * kStepMs;
        bool more = false;
        try {
            more = thread.Step();
        } catch (TError& e) {
            host.Flush(step, o.trace);
            status = "error " + Hex(e.code);
            std::fprintf(stderr, "ksb-q8: %s\n", Utf16ToUtf8(ErrorCodeText(e)).c_str());
            exitCode = kExitScriptError;
            break;
        }
        host.Flush(step, o.trace);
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
    std::printf("result %d\nselete %d\n", host.ScriptTestHost::GetSystemInt(kResultIndex),
                host.ScriptTestHost::GetSystemInt(kSeleteIndex));
    PrintVariables(store);
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage("a command is needed");
    const std::string command = argv[1];
    if (command == "run")
        return RunScript(argc, argv);
    std::vector<std::string> args;
    std::string mapPath;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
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
            bytes = q8_writer::Assemble(input, mapPath.empty() ? nullptr : &map);
        } catch (const q8_writer::SourceError& e) {
            return SourceFault(args[0], e);
        }
    }
    if (!WriteFile(args[1], bytes))
        return Fail("cannot write " + args[1]);
    return 0;
}
