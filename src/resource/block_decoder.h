// Decoders of the self-describing blocks that archive entries and packed indexes are stored
// in: "GCF0/1/2" on the GCA side (range-coded move-to-front runs, inverse Burrows-Wheeler
// transform, context-match expansion) and "GCE0/1" on the GCE side.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

// Where a block's stored bytes come from: the reader's exact read (which deciphers) and skip
// (which keeps the keystream in step). Both raise TzkException 5 when the data runs out.
class TzkBlockSource {
public:
    virtual ~TzkBlockSource() = default;
    virtual void ReadExact(void* buffer, uint64_t count) = 0;
    virtual void SkipExact(uint64_t count) = 0;
};

// Bytes of the current block decoded so far, for progress reports.
using TzkBlockProgress = std::function<void(uint64_t done)>;

constexpr uint32_t kGcfPayloadSize = 0x100020;  // stored stage-1 and stage-3 streams
constexpr uint32_t kGcfStageSize = 0x100000;    // stage-1 output and transform output
constexpr uint32_t kGcfOutputSize = 0x100020;   // one block's decoded bytes
constexpr uint32_t kGcfContextCount = 0x10000;  // last-two-bytes contexts of stage 3
constexpr uint32_t kGceBlockSize = 262176;      // a GCE block (head and payload), and its output

// The GCA decoder's work areas: allocated once and reused by every block, in place.
struct TzkGcfWorkArea {
    std::unique_ptr<uint8_t[]> payload;        // kGcfPayloadSize
    std::unique_ptr<uint8_t[]> stage1;         // kGcfStageSize
    std::unique_ptr<uint8_t[]> bwt;            // kGcfStageSize
    std::unique_ptr<uint8_t[]> output;         // kGcfOutputSize
    std::unique_ptr<uint32_t[]> vector;        // 2 * kGcfStageSize entries: the transform's two link tables
    std::unique_ptr<uint32_t[]> context;       // kGcfContextCount positions
    std::unique_ptr<uint32_t[]> symbolTrees;   // 256 trees of 256 cells
    std::unique_ptr<uint32_t[]> lengthModels;  // 256 models of 32 cells

    // Null when memory is short.
    static std::unique_ptr<TzkGcfWorkArea> Create();
    static constexpr size_t kTotalBytes =
        kGcfPayloadSize + 2 * size_t{kGcfStageSize} + kGcfOutputSize +
        4 * (2 * size_t{kGcfStageSize} + kGcfContextCount + 256 * 256 + 256 * 32);
};

// The GCE decoder's areas; a block's context table is cleared for each block.
struct TzkGceWorkArea {
    std::unique_ptr<uint8_t[]> payload;   // kGceBlockSize
    std::unique_ptr<uint8_t[]> output;    // kGceBlockSize
    std::unique_ptr<uint32_t[]> context;  // kGcfContextCount positions
    static std::unique_ptr<TzkGceWorkArea> Create();
};

// "GCF2" stage-1 parameter word, split into its fields.
struct TzkGcfParams {
    int lenShiftB = 0, symShiftB = 0, lenShiftA = 6, symShiftA = 5;
    int lenMix = 0, symMix = 0;
    bool runs = true, mtf = true, twist = false;
    static TzkGcfParams FromWord(uint32_t word);
    static TzkGcfParams Gcf1() { return {}; }
};

// Reads one GCA block and decodes it into area.output; returns its decoded size. A block of
// an unknown kind decodes to nothing (0, its 8-byte head read); corrupt data raises
// TzkException 5.
uint32_t ReadGcfBlock(TzkBlockSource& source, TzkGcfWorkArea& area, const TzkBlockProgress& progress = {});
// Steps over one GCA block without decoding it; returns the size it would decode to. An
// unknown kind cannot be stepped over and raises TzkException 5.
uint32_t SkipGcfBlock(TzkBlockSource& source);
// Reads one GCE block and decodes it into area.output; returns its decoded size (0 for an
// unknown kind, as for GCA blocks).
uint32_t DecodeGceBlock(TzkBlockSource& source, TzkGceWorkArea& area);

// The stages on their own (used by the block readers, tests and benchmarks).
// Stage 1 over the range-coded stream at payload[0..]; reads may run on to payloadLimit.
// streamBytes, the stream's stored length, only picks the faster way to decode it.
void DecodeGcfMtfRuns(const uint8_t* payload, size_t payloadLimit, const TzkGcfParams& params,
                      TzkGcfWorkArea& area, uint32_t n, const TzkBlockProgress& progress = {},
                      uint32_t streamBytes = 0);
// vector has room for 2 * n entries.
void InverseBwt(const uint8_t* in, uint8_t* out, uint32_t* vector, uint32_t n, uint32_t primary);
void DecodeGcfContextMatch(const uint8_t* stream, size_t streamLimit, const uint8_t* source, uint32_t n,
                           uint8_t* out, uint32_t size, uint32_t* context);
