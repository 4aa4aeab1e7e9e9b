// The cut and bit-flip sweep over a slot file of a running game: every cut length, every
// header bit and a fixed-seed choice of body bits. Each damaged file is scanned and loaded;
// a refused load must leave the engine's stored state, its snapshot and the slot files as
// they were, an accepted one must store, load and store again to the same bytes.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/buffer_stream.h"
#include "core/path.h"
#include "core/serializer.h"
#include "engine/core.h"
#include "engine/save_slots.h"

namespace save_sweep {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadHost(const std::string& host) {
    std::ifstream in(host, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteHost(const std::string& host, const Bytes& bytes) {
    std::ofstream(host, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The live state as a save would store it, with the fields only the header keeps.
inline Bytes StoredState(gCore& core) {
    TMemoryStream stream;
    TSerializer archive(&stream, true, false);
    core.Serialize(archive);
    Bytes out(stream.GetData(), stream.GetData() + stream.Size());
    for (int32_t v : {core.play_time, core.save_count, static_cast<int32_t>(core.Actors().Actors().size())})
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return out;
}

inline Bytes SnapshotOf(gCore& core) {
    TMemoryStream& s = core.Snapshot();
    return Bytes(s.GetData(), s.GetData() + s.Size());
}

struct Result {
    int refused = 0;
    int loaded = 0;
};

// Runs the sweep over slot `slot` of a scanned core whose slot file holds a good save.
inline Result Run(gCore& core, int32_t slot, int body_bits = 2000, uint32_t seed = 20240601) {
    Result result;
    const std::string host = ToHostPath(core.SlotFileName(slot));
    const Bytes good = ReadHost(host);
    TSaveSlotInfo info;
    TSaveHeaderLayout layout;
    EXPECT_TRUE(ParseSaveHeader(good, info, &layout, nullptr));
    if (::testing::Test::HasFailure())
        return result;

    std::vector<Bytes> damaged;
    for (size_t cut = 0; cut < good.size(); ++cut)
        damaged.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    auto flip = [&](size_t bit) {
        Bytes b = good;
        b[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        damaged.push_back(std::move(b));
    };
    for (size_t bit = 0; bit < size_t(layout.snapshot_offset) * 8; ++bit)
        flip(bit);
    std::mt19937 random(seed);
    const size_t body_bit_count = (good.size() - layout.snapshot_offset) * 8;
    for (int i = 0; i < body_bits && body_bit_count > 0; ++i)
        flip(layout.snapshot_offset * 8 + random() % body_bit_count);

    for (size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE("damaged file " + std::to_string(i) + " of " + std::to_string(damaged.size()));
        WriteHost(host, damaged[i]);
        core.ScanSaveSlots();
        const Bytes state = StoredState(core);
        const Bytes snapshot = SnapshotOf(core);
        ::testing::internal::CaptureStderr();
        const bool loaded = core.LoadFromSlot(slot);
        const std::string told = ::testing::internal::GetCapturedStderr();
        if (!loaded) {
            ++result.refused;
            // The player is told which file failed.
            EXPECT_NE(told.find(host), std::string::npos) << told;
            EXPECT_EQ(StoredState(core), state);
            EXPECT_EQ(SnapshotOf(core), snapshot);
            EXPECT_EQ(ReadHost(host), damaged[i]);
        } else {
            ++result.loaded;
            core.TakeSnapshot();
            const Bytes first = SnapshotOf(core);
            EXPECT_TRUE(core.SaveToSlot(slot));
            EXPECT_TRUE(core.LoadFromSlot(slot));
            core.TakeSnapshot();
            EXPECT_EQ(SnapshotOf(core), first);
        }
        if (::testing::Test::HasFailure())
            break;
    }
    WriteHost(host, good);
    return result;
}

}  // namespace save_sweep
