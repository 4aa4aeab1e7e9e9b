// The serialiser on a snapshot-sized record set: about 128 KiB of small sections holding
// compact integers, strings, flags and 16-bit fields, stored and loaded, beside memcpy of the
// same bytes. Snapshots are taken during frames, so both directions should stay well under 1 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/buffer_stream.h"
#include "core/serializer.h"
#include "ratio_reporter.h"

namespace {

// Builds one set of objects together with its stored record, then times writing that record,
// reading it back and copying its bytes plainly. A single Serialize function lays out the fields
// for both directions, and the mode given to the TSerializer decides which way the data moves. The
// three benchmarks share one lazily built snapshot, so their byte counts agree and their MB/s
// figures compare directly. The closing table takes its times from the reporter and its byte and
// section counts from that same snapshot.
constexpr uint32_t kSnapshotBytes = 128 * 1024;

struct Object {
    int32_t id = 0, x = 0, y = 0, value = 0, state = 0;
    std::u16string name;
    uint8_t shown = 0, locked = 0, looped = 0;
};

// The order of these calls is the record's layout for writing and reading alike, so a field added
// or moved here changes both directions together.
void Serialize(TSerializer& ar, Object& o) {
    TSerialSection sec(ar, u"gObject");
    ar.SerializeCompactInt(u"Id", o.id);
    ar.SerializeCompactInt(u"X", o.x);
    ar.SerializeCompactInt(u"Y", o.y);
    ar.SerializeWString(u"Name", o.name);
    ar.SerializeFlags8(u"Flags", &o.shown, &o.locked, &o.looped);
    // state is an int32_t kept in 16 bits, so its values must fit; the snapshot uses 0 to 2.
    ar.SerializeInt16(u"State", o.state);
    ar.SerializeCompactInt(u"Value", o.value);
    sec.Close();
}

struct Snapshot {
    std::vector<Object> objects;
    std::vector<uint8_t> bytes;
};

// Objects are added until their record reaches the snapshot size.
const Snapshot& MakeSnapshot() {
    // The static local runs the lambda on the first call only; later callers get the same objects
    // and bytes.
    static const Snapshot snapshot = [] {
        Snapshot s;
        TBufferStream out;
        TSerializer ar(&out, true, false);
        // The size is tested before each object, so the record ends at or past 131072 bytes, by
        // less than one section.
        for (int32_t i = 0; out.Size() < kSnapshotBytes; ++i) {
            Object o;
            o.id = i;
            o.x = i % 200 - 100;
            o.y = 480 + i % 300;  // beyond one byte
            o.value = i * 7919;
            o.state = i % 3;
            // Names vary from 11 to 15 units: i = 27 gives the letter b and two x, 13 units in
            // all.
            o.name = u"sys\\cg_" + std::u16string(1, char16_t(u'a' + i % 26)) + u"_背景" +
                     std::u16string(i % 5, u'x');
            o.shown = i & 1;
            o.looped = (i >> 1) & 1;
            Serialize(ar, o);
            s.objects.push_back(std::move(o));
        }
        s.bytes.assign(out.GetData(), out.GetData() + out.Size());
        return s;
    }();
    return snapshot;
}

void BM_Store(benchmark::State& state) {
    // A copy of its own, because Serialize takes a non-const Object& even when it stores.
    Snapshot s = MakeSnapshot();
    TBufferStream out;  // reused as the core's snapshot stream is: cleared, block kept
    for (auto _ : state) {
        // Without this each pass would append another record behind the last one.
        out.Clear();
        TSerializer ar(&out, true, false);
        for (Object& o : s.objects)
            Serialize(ar, o);
        benchmark::DoNotOptimize(out.GetData());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.bytes.size()));
}

void BM_Load(benchmark::State& state) {
    Snapshot s = MakeSnapshot();
    TBufferStream in(s.bytes.data(), static_cast<uint32_t>(s.bytes.size()));
    std::vector<Object> loaded(s.objects.size());
    for (auto _ : state) {
        // The pass before left the position at the end of the record, so reading has to go back to
        // the first section.
        in.Seek(0, kSeekBegin);
        TSerializer ar(&in, false, false);
        for (Object& o : loaded)
            Serialize(ar, o);
        benchmark::DoNotOptimize(loaded.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.bytes.size()));
}

void BM_Memcpy(benchmark::State& state) {
    const Snapshot& s = MakeSnapshot();
    std::vector<uint8_t> copy(s.bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), s.bytes.data(), s.bytes.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.bytes.size()));
}

BENCHMARK(BM_Store)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Load)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps each benchmark's median CPU time, so the ratios can be printed after the table.
}  // namespace

int main(int argc, char** argv) {
    return RunWithRatios(argc, argv, [](const RatioReporter& reporter) {
        const double bytes = static_cast<double>(MakeSnapshot().bytes.size());
        const double copy = reporter.CpuNs("BM_Memcpy") / 1e9;
        std::printf("\n%.0f bytes, %zu sections; median CPU time (goal: each direction well under 1 ms)\n",
                    bytes, MakeSnapshot().objects.size());
        for (const char* name : {"BM_Store", "BM_Load", "BM_Memcpy"}) {
            // A time of zero or less means there is no result to show, as when a filter left the
            // benchmark out, and its row is dropped.
            const double seconds = reporter.CpuNs(name) / 1e9;
            if (seconds <= 0)
                continue;
            // MB are 10^6 bytes: 131072 bytes in 100 us print as 1310.7 MB/s.
            std::printf("  %-10s %8.1f us %9.1f MB/s", name, seconds * 1e6, bytes / seconds / 1e6);
            if (copy > 0)
                std::printf("   x%.1f memcpy", seconds / copy);
            std::printf("\n");
        }
    });
}
