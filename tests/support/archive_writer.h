// Test-only writer of GCA and GCE archives and of their blocks, built from the format tables
// (its own range encoder, transform, cipher and CRC), so that tests have archives to read.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace archive_writer {

using Bytes = std::vector<uint8_t>;

enum class BlockKind { Gcf0, Gcf1, Gcf2, Gce0, Gce1 };

struct BlockOptions {
    BlockKind kind = BlockKind::Gcf1;
    uint32_t params = 0;            // the "GCF2" parameter word
    size_t blockSize = 256 * 1024;  // bytes of input per block
    bool matches = true;            // let the context-match stage find matches
    size_t maxRun = 0;              // stage-1 runs split at this length (0: never)
};

// One block holding data (data must fit one block).
Bytes EncodeBlock(const Bytes& data, const BlockOptions& options);
// data split into blocks of options.blockSize (one empty block for empty data).
Bytes EncodeBlocks(const Bytes& data, const BlockOptions& options);

// "GCF2" parameter word from its fields.
uint32_t GcfParams(int lenShiftB, int symShiftB, int lenShiftA, int symShiftA, int lenMix, int symMix,
                   bool runs, bool mtf, bool twist);

// Forward transform as the decoder inverts it; returns the last column, sets primary.
Bytes ForwardBwt(const Bytes& data, uint32_t* primary);

struct Member {
    std::string name;  // narrow bytes, "\" between folders
    Bytes data;
    uint64_t time = 0;
    uint32_t extra = 0;
};

enum class Layout { Version0, Solid };

struct ArchiveOptions {
    char letter = 'A';  // 'A' for GCA, 'E' for GCE
    Layout layout = Layout::Version0;
    bool format3 = false;  // the 32-byte "3" head (always behind a locator)
    bool locator = false;  // "GCAX" head first, entry data at 16, index after the data
    bool packEntries = false;
    bool encipherEntries = false;  // GCA only
    bool crcEntries = true;
    bool flagsOnFirstEntryOnly = false;  // record flags on entry 0 alone
    BlockOptions entryBlocks;
    bool packIndex = false;
    bool encipherIndex = false;  // GCA only
    bool indexCrc = true;
    BlockOptions indexBlocks;
    std::string key;            // empty: the built-in default key
    bool twoByteNames = false;  // v0/v1: always use the two-byte length form
};

Bytes WriteArchive(const std::vector<Member>& members, const ArchiveOptions& options);

// Helpers the tests share with the writer.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0);
// XORs the keystream for key over data, starting after skip bytes of keystream.
void Encipher(const std::string& key, uint8_t* data, size_t size, uint64_t skip = 0);
// The first count outputs of the generator after keying with key.
std::vector<uint32_t> KeyedOutputs(const std::string& key, size_t count);
std::string DefaultKey();

// Test data: repeatable text, binary and incompressible inputs.
Bytes SampleText(size_t size, uint32_t seed = 1);
Bytes SampleBinary(size_t size, uint32_t seed = 2);
Bytes SampleRandom(size_t size, uint32_t seed = 3);

void PutU16(Bytes& out, uint32_t v);
void PutU32(Bytes& out, uint32_t v);
void PutU64(Bytes& out, uint64_t v);

}  // namespace archive_writer
