// Saving at a read point happens inside a frame: how long a snapshot, a slot write (with and
// without the flushes to disk) and a slot load with its rescue store take for a small and a
// large game. No outside reference; the figures say whether a save can stall a frame.
#include <benchmark/benchmark.h>

#include <string>

#include "core/atomic_file.h"
#include "engine/engine_fixture.h"
#include "script/variable_store.h"

namespace {

// A started game whose snapshot holds about `bytes` bytes: one long string variable.
struct SavedGame {
    explicit SavedGame(size_t bytes) {
        game.Start("START:\n  rp 0\n  frame\n  call 0x1fff\n  jmp START\n");
        game.core().GetMemory().SetString(0, 0, std::u16string(bytes / 2, u'x'));
        game.core().ScanSaveSlots();
        game.core().TakeSnapshot();
    }
    engine_test::Game game;
};

void BM_TakeSnapshot(benchmark::State& state) {
    SavedGame s(size_t(state.range(0)));
    for (auto _ : state)
        s.game.core().TakeSnapshot();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.game.core().Snapshot().Size()));
}

void BM_SaveToSlot(benchmark::State& state) {
    SavedGame s(size_t(state.range(0)));
    SetAtomicWriteSync(state.range(1) != 0);
    for (auto _ : state)
        if (!s.game.core().SaveToSlot(0))
            state.SkipWithError("the save failed");
    SetAtomicWriteSync(true);
}

void BM_LoadFromSlot(benchmark::State& state) {
    SavedGame s(size_t(state.range(0)));
    if (!s.game.core().SaveToSlot(0))
        state.SkipWithError("the save failed");
    for (auto _ : state)
        if (!s.game.core().LoadFromSlot(0))
            state.SkipWithError("the load failed");
}

constexpr int64_t kSmall = 64 << 10, kLarge = 4 << 20;
BENCHMARK(BM_TakeSnapshot)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveToSlot)
    ->ArgNames({"bytes", "fsync"})
    ->Args({kSmall, 0})
    ->Args({kSmall, 1})
    ->Args({kLarge, 0})
    ->Args({kLarge, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFromSlot)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
