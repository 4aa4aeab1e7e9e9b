// The interpreter's inner loop beside Lua 5.4: `while (i < N) { s += i; i += 1 }`, 13 opcodes an
// iteration with no yield, run to its end in one Execute call, against the same loop on Lua
// globals through luaL_loadstring and lua_pcall; N = 1,000,000. Ends with ns per iteration of
// both and their ratio (goal: at most 1), and the read-point scan over 1 MiB of code in MB/s.
#include <benchmark/benchmark.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "core/buffer_stream.h"
#include "ratio_reporter.h"
#include "resource/file_system.h"
#include "script/check_table.h"
#include "script/code_file.h"
#include "script/command_table.h"
#include "script/interpreter.h"
#include "script/script_host.h"
#include "script/thread.h"
#include "script/variable_store.h"
#include "support/q8_assembler.h"
#include "support/q8_map_writer.h"

namespace {

constexpr int kLoops = 1000000;

// i is variable 0 and s variable 1 of area 0; the 13 opcodes from .top to jmp are the loop.
const std::string kLoopSource =
    "START:\n var 0 int 0\n int 0\n set\n drop\n var 0 int 1\n int 0\n set\n drop\n"
    ".top:\n var 0 int 0\n int " +
    std::to_string(kLoops) +
    "\n lt\n jz .out\n"
    " var 0 int 1\n var 0 int 0\n add=\n drop\n var 0 int 0\n int 1\n add=\n drop\n"
    " jmp .top\n.out:\n";
const std::string kLuaSource =
    "i = 0 s = 0 while i < " + std::to_string(kLoops) + " do s = s + i i = i + 1 end";

// The one code file, served from memory.
class OneFile : public TFileSystem {
public:
    std::unique_ptr<TStream> Open(const std::u16string&) override {
        auto stream = std::make_unique<TBufferStream>();
        stream->Write(code.data(), static_cast<uint32_t>(code.size()));
        stream->Seek(0, kSeekBegin);
        return stream;
    }
    std::vector<uint8_t> code;
};

class BenchHost : public ScriptHost {
public:
    ReadCheck* FindOrAddReadCheck(const std::u16string& name, int32_t count) override {
        return checks.FindOrAdd(name, count);
    }
    int32_t GetSystemInt(int32_t) override { return 0; }
    bool GetSystemBool(int32_t) override { return false; }
    std::u16string GetSystemString(int32_t) override { return {}; }
    void SetSystemInt(int32_t, int32_t) override {}
    TScriptBankList& GetObjectBank() override { return *banks; }
    gMemory& GetMemory() override { return *store; }
    TCommandTable& GetCommandTable() override { return commands; }

    ReadCheckList checks;
    TScriptBankList* banks = nullptr;
    gMemory* store = nullptr;
    TCommandTable commands;
};

struct Machine {
    Machine() : store(host), banks(files, host) {
        host.banks = &banks;
        host.store = &store;
        const auto map = q8_writer::WriteMap("size 0 int 2\n");
        const auto code = q8_writer::Assemble(kLoopSource);
        files.code.assign(code.begin(), code.end());
        ready = store.LoadMapImage(map.data(), map.size());
        thread = std::make_unique<Thread>(host);
        ready = ready && thread->Start(0, u"loop.q8", u"START", 0);
    }
    ~Machine() { thread.reset(); }  // gives its reader back to the banks

    OneFile files;
    BenchHost host;
    gMemory store;
    TScriptBankList banks;
    std::unique_ptr<Thread> thread;
    bool ready = false;
};

void BM_ScriptLoop(benchmark::State& state) {
    Machine m;
    if (!m.ready) {
        state.SkipWithError("the loop did not start");
        return;
    }
    for (auto _ : state) {
        m.thread->JumpToLabelName(u"START");
        benchmark::DoNotOptimize(m.thread->Execute());
    }
    if (m.store.GetInt(0, 0) != kLoops)
        state.SkipWithError("the loop did not run to its end");
    state.SetItemsProcessed(state.iterations() * kLoops);
}
BENCHMARK(BM_ScriptLoop)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_LuaLoop(benchmark::State& state) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_loadstring(L, kLuaSource.c_str()) != LUA_OK) {
        state.SkipWithError("Lua did not compile the loop");
        lua_close(L);
        return;
    }
    for (auto _ : state) {
        lua_pushvalue(L, -1);
        if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
            state.SkipWithError("Lua failed");
            break;
        }
    }
    lua_getglobal(L, "i");
    if (lua_tointeger(L, -1) != kLoops)
        state.SkipWithError("Lua did not run to the end");
    lua_close(L);
    state.SetItemsProcessed(state.iterations() * kLoops);
}
BENCHMARK(BM_LuaLoop)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// 1 MiB of bytecode of every operand shape, with read points numbered below the one sought, so
// that the scan by number walks all of it.
std::vector<uint8_t> ScanCode() {
    std::vector<uint8_t> code;
    auto op = [&](uint8_t b) { code.push_back(b); };
    auto i32 = [&](int32_t v) {
        for (int k = 0; k < 4; ++k)
            code.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
    };
    for (int32_t n = 0; code.size() < (1u << 20); ++n) {
        op(0x03), i32(n);                                       // int
        op(0x40), i32(1);                                       // var 0 int 1
        op(0x83);                                               // add
        op(0x02), i32(5), code.resize(code.size() + 10, 0x41);  // str of five units
        op(0x20), i32(n & 0xffff);                              // rp
        op(0x0c), i32(7), i32(3), op(1), op(2), op(3);          // block
        op(0x07), i32(0);                                       // jmp
    }
    return code;
}

void BM_ReadPointScan(benchmark::State& state) {
    const std::vector<uint8_t> code = ScanCode();
    const auto size = static_cast<uint32_t>(code.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(FindReadPoint(code.data(), size, INT_MAX));
    if (FindReadPoint(code.data(), size, INT_MAX) != -1 || FindReadPoint(code.data(), size, 0) < 0)
        state.SkipWithError("the scan misread the code");
    state.SetBytesProcessed(state.iterations() * int64_t(size));
    state.counters["bytes"] = size;
}
BENCHMARK(BM_ReadPointScan)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    return RunWithRatios(argc, argv, [](const RatioReporter& reporter) {
        const double s = reporter.CpuNs("BM_ScriptLoop"), l = reporter.CpuNs("BM_LuaLoop");
        if (s > 0 && l > 0) {
            std::printf("\nscript loop: %.1f ns per iteration; Lua 5.4: %.1f ns per iteration\n", s / kLoops,
                        l / kLoops);
            std::printf("ratio script / Lua: %.2f (goal: at most 1)\n", s / l);
        }
        const double r = reporter.CpuNs("BM_ReadPointScan");
        if (r > 0)
            std::printf("read-point scan: %.0f MB/s over 1 MiB of code\n", (1u << 20) / (r / 1e9) / 1e6);
    });
}
