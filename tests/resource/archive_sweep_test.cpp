// Damaged archives: every truncation and every single-bit flip of small archives of each
// kind. Opening and extracting never crash or hang, and a GCA entry delivered without a CRC
// report holds exactly the bytes that were stored.
#include <gtest/gtest.h>

#include "archive_test_util.h"
#include "resource/gca_reader.h"
#include "resource/gce_reader.h"

using namespace archive_test;

namespace {

struct SweepCase {
    const char* label;
    aw::ArchiveOptions options;
};

// Small on purpose: an archive of N bytes is opened N times cut short and 8N times with one bit
// flipped, so 1000 bytes already mean 9000 runs. The empty member and the run of zeros cover the
// extremes.
std::vector<aw::Member> SmallMembers() {
    return {{"t.txt", aw::SampleText(200)},
            {"e", {}},
            {"b\\x.bin", aw::SampleBinary(150)},
            {"z", aw::Bytes(300, 0)}};
}

std::vector<SweepCase> Cases() {
    std::vector<SweepCase> cases;
    aw::ArchiveOptions o;
    o.packEntries = true;
    o.entryBlocks.kind = aw::BlockKind::Gcf2;
    o.entryBlocks.params = aw::GcfParams(3, 4, 5, 5, 2, 3, true, true, true);
    o.entryBlocks.blockSize = 128;
    cases.push_back({"gca0 gcf2", o});
    // Copied once `o` is complete, so packing and block parameters carry over. The format 3 case
    // below also starts from `o`, not from this one, and so stays unenciphered.
    aw::ArchiveOptions s = o;
    s.layout = aw::Layout::Solid;
    s.locator = true;
    s.encipherEntries = s.encipherIndex = true;
    s.entryBlocks.kind = aw::BlockKind::Gcf1;
    cases.push_back({"gca1 solid enciphered", s});
    aw::ArchiveOptions f = o;
    f.format3 = true;
    f.packIndex = true;
    f.indexBlocks.kind = aw::BlockKind::Gcf1;
    cases.push_back({"gca3 packed index", f});
    aw::ArchiveOptions e;
    e.letter = 'E';
    e.packEntries = true;
    e.packIndex = true;
    e.entryBlocks.kind = aw::BlockKind::Gce1;
    e.indexBlocks.kind = aw::BlockKind::Gce1;
    e.entryBlocks.blockSize = 100;
    cases.push_back({"gce0 gce1", e});
    aw::ArchiveOptions es = e;
    es.layout = aw::Layout::Solid;
    cases.push_back({"gce1 solid", es});
    return cases;
}

// Opens and extracts everything; returns how many entries were delivered intact.
template <typename Archive>
void Exercise(Archive& a, const std::string& path, const std::vector<aw::Member>& members, bool checkBytes,
              const std::string& label) {
    // The handler holds a reference to this local while the reader outlives the call, so a new
    // handler has to be installed before the reader is used again.
    bool crcReported = false;
    a.SetReportHandler([&](uint32_t code, const std::string& text) {
        if (code == kZkReportEntryCrc)
            crcReported = true;
        return ZkFilterReportHandler(code, text);
    });
    a.SetFileName(path);
    if (!a.Open())
        return;
    const int count = a.GetEntryCount();
    for (int i = 0; i < count; ++i) {
        const uint64_t size = a.GetEntrySize(i);
        // The largest stored member has 300 bytes, so this limit of 1048576 cannot skip an entry
        // whose size is undamaged.
        if (size > (1u << 20))
            continue;  // a damaged size; the filter would fail to allocate
        std::vector<uint8_t> out(static_cast<size_t>(size));
        // Cleared for each entry, or a report about one entry would excuse wrong bytes in the
        // next.
        crcReported = false;
        bool ok = false;
        try {
            ok = a.ExtractEntry(i, out.data());
        } catch (const TzkException&) {
            ok = false;
        }
        // A damaged index may list more entries than were stored or rename them. The bound is
        // tested before `members` is indexed, and only an entry still under its own name is
        // compared.
        if (ok && checkBytes && !crcReported && static_cast<size_t>(i) < members.size() &&
            a.GetEntryName(i) == members[static_cast<size_t>(i)].name) {
            EXPECT_EQ(out, members[static_cast<size_t>(i)].data) << label << " entry " << i;
        }
    }
}

}  // namespace

TEST(ArchiveSweep, TruncationsAndBitFlipsFailCleanly) {
    TempDir dir;
    const std::vector<aw::Member> members = SmallMembers();
    auto area = std::shared_ptr<TzkGcfWorkArea>(TzkGcfWorkArea::Create());
    for (const SweepCase& c : Cases()) {
        const aw::Bytes good = aw::WriteArchive(members, c.options);
        const bool gca = c.options.letter == 'A';
        // One reader serves all damaged forms of a case, so opening must also work after a run
        // that failed halfway.
        TzkGCAArchive gcaReader;
        gcaReader.ShareBuffers(area);
        gcaReader.SetCipherEnabled(true);
        TzkGCEArchive gceReader;
        auto run = [&](const aw::Bytes& file, const std::string& label) {
            const std::string path = dir.Write("sweep.arc", file);
            if (gca)
                Exercise(gcaReader, path, members, true, label);
            else
                Exercise(gceReader, path, members, false, label);
        };
        // Starts with an empty file and stops one byte short of the intact archive.
        for (size_t cut = 0; cut < good.size(); ++cut)
            run(aw::Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)),
                std::string(c.label) + " cut at " + std::to_string(cut));
        for (size_t bit = 0; bit < good.size() * 8; ++bit) {
            aw::Bytes flipped = good;
            // Bit 13, for example, is in byte 1 with mask 0x20. Each run flips a fresh copy, so
            // exactly one bit differs.
            flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
            run(flipped, std::string(c.label) + " bit " + std::to_string(bit));
        }
    }
}
