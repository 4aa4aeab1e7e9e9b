// Variable gets by name, as screens make them every frame: 1,000 names of a 5,000-name map
// over every area and type through gMemory, beside a plain std::unordered_map of the same
// names. Ends with ns per lookup and the ratio (goal: at most 3).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "ratio_reporter.h"
#include "script/map_bytes.h"
#include "script/script_host.h"
#include "script/variable_store.h"

namespace {

constexpr int kNames = 5000;
constexpr int kGets = 1000;

class QuietHost : public ScriptHost {
public:
    ReadCheck* FindOrAddReadCheck(const std::u16string&, int32_t) override { return nullptr; }
    int32_t GetSystemInt(int32_t) override { return 0; }
    bool GetSystemBool(int32_t) override { return false; }
    std::u16string GetSystemString(int32_t) override { return {}; }
    void SetSystemInt(int32_t, int32_t) override {}
};

std::u16string NameOf(int i) {
    std::u16string s = u"$var";
    for (int d = 1000; d; d /= 10)
        s += char16_t(u'0' + i / d % 10);
    return s;
}

// Name i lies in area i % 3, type i / 3 % 3, at index i / 9 of its list.
struct Fixture {
    Fixture() {
        std::vector<map_bytes::Name> names;
        for (int i = 0; i < kNames; ++i) {
            names.push_back({i % 3, i / 3 % 3, i / 9, NameOf(i)});
            reference.emplace(NameOf(i), i);
        }
        const int per = kNames / 9 + 1;
        const auto map = map_bytes::BuildMap({per, per, per, per, per, per, per, per, per}, names);
        loaded = store.LoadMapImage(map.data(), map.size());
        // A stride through all names, so every area and type is asked.
        for (int k = 0; k < kGets; ++k) {
            const int i = k * 4999 % kNames;
            queries.push_back(NameOf(i));
            types.push_back(i / 3 % 3);
        }
    }
    QuietHost host;
    gMemory store{host};
    bool loaded = false;
    std::unordered_map<std::u16string, int32_t> reference;
    std::vector<std::u16string> queries;
    std::vector<int> types;
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

void BM_StoreGetByName(benchmark::State& state) {
    Fixture& f = Shared();
    if (!f.loaded) {
        state.SkipWithError("map did not load");
        return;
    }
    for (auto _ : state) {
        int64_t sum = 0;
        for (int k = 0; k < kGets; ++k) {
            switch (f.types[k]) {
                case kVarInt: sum += f.store.GetInt(f.queries[k]); break;
                case kVarBool: sum += f.store.GetBool(f.queries[k]); break;
                default: sum += static_cast<int64_t>(f.store.GetString(f.queries[k]).size()); break;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kGets);
}
BENCHMARK(BM_StoreGetByName)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_UnorderedMapFind(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        int64_t sum = 0;
        for (int k = 0; k < kGets; ++k) {
            const auto it = f.reference.find(f.queries[k]);
            sum += it != f.reference.end() ? it->second : 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kGets);
}
BENCHMARK(BM_UnorderedMapFind)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps each benchmark's median CPU time per iteration for the summary.
}  // namespace

int main(int argc, char** argv) {
    return RunWithRatios(argc, argv, [](const RatioReporter& reporter) {
        // Times are per iteration of kGets lookups.
        const double s = reporter.CpuNs("BM_StoreGetByName"), u = reporter.CpuNs("BM_UnorderedMapFind");
        if (s > 0 && u > 0) {
            std::printf("\ngMemory by name: %.1f ns per lookup; std::unordered_map: %.1f ns per lookup\n",
                        s / kGets, u / kGets);
            std::printf("ratio gMemory / unordered_map: %.2f (goal: at most 3)\n", s / u);
        }
    });
}
