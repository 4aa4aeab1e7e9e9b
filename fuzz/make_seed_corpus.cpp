// Writes the fuzz targets' seed corpus with the test writer: small archives of every form
// and single blocks of every kind, one folder per target.
#include <filesystem>
#include <fstream>
#include <string>

#include "support/archive_writer.h"

namespace aw = archive_writer;

namespace {

void Put(const std::filesystem::path& dir, const std::string& name, const aw::Bytes& bytes) {
    std::filesystem::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<aw::Member> Members() {
    return {{"a.txt", aw::SampleText(400)},
            {"e", {}},
            {"img\\b.bin", aw::SampleBinary(300)},
            {"z", aw::Bytes(200, 0)},
            {"r", aw::SampleRandom(64)}};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::filesystem::path root = argv[1];
    int serial = 0;
    for (char letter : {'A', 'E'}) {
        const bool gca = letter == 'A';
        for (int layout = 0; layout < 2; ++layout) {
            for (int head = 0; head < 3; ++head) {
                for (int packed = 0; packed < 2; ++packed) {
                    aw::ArchiveOptions o;
                    o.letter = letter;
                    o.layout = layout ? aw::Layout::Solid : aw::Layout::Version0;
                    o.locator = head == 1;
                    o.format3 = head == 2;
                    o.packEntries = packed != 0;
                    o.entryBlocks.kind =
                        gca ? (head == 2 ? aw::BlockKind::Gcf2 : aw::BlockKind::Gcf1) : aw::BlockKind::Gce1;
                    o.entryBlocks.params = aw::GcfParams(3, 4, 5, 5, 2, 3, true, true, true);
                    o.entryBlocks.blockSize = 256;
                    o.packIndex = packed && head != 1;
                    o.indexBlocks.kind = gca ? aw::BlockKind::Gcf1 : aw::BlockKind::Gce1;
                    o.encipherEntries = o.encipherIndex = gca && packed && head != 0;
                    Put(root / (gca ? "fuzz_gca_open" : "fuzz_gce_open"), "seed" + std::to_string(serial++),
                        aw::WriteArchive(Members(), o));
                }
            }
        }
    }
    const aw::Bytes inputs[] = {aw::SampleText(2000), aw::SampleBinary(1500), aw::Bytes(700, 'x'),
                                aw::SampleRandom(300)};
    const uint32_t params[] = {aw::GcfParams(0, 0, 6, 5, 0, 0, true, true, false),
                               aw::GcfParams(4, 4, 5, 4, 2, 2, true, true, false),
                               aw::GcfParams(3, 5, 6, 4, 9, 7, true, true, true),
                               aw::GcfParams(0, 6, 0, 15, 0, 3, false, false, false)};
    serial = 0;
    for (const aw::Bytes& in : inputs) {
        aw::BlockOptions o;
        o.blockSize = 1024;
        for (aw::BlockKind kind : {aw::BlockKind::Gcf0, aw::BlockKind::Gcf1}) {
            o.kind = kind;
            Put(root / "fuzz_gcf_block", "seed" + std::to_string(serial++), aw::EncodeBlocks(in, o));
        }
        o.kind = aw::BlockKind::Gcf2;
        for (uint32_t p : params) {
            o.params = p;
            Put(root / "fuzz_gcf_block", "seed" + std::to_string(serial++), aw::EncodeBlocks(in, o));
        }
        for (aw::BlockKind kind : {aw::BlockKind::Gce0, aw::BlockKind::Gce1}) {
            o.kind = kind;
            Put(root / "fuzz_gce_block", "seed" + std::to_string(serial++), aw::EncodeBlocks(in, o));
        }
    }
    return 0;
}
