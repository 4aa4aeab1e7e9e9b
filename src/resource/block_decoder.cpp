#include "resource/block_decoder.h"

#include <cstring>
#include <new>

#include "core/byte_order.h"
#include "resource/zk_exception.h"

namespace {

constexpr uint32_t kMagicGcf0 = 0x30464347;  // "GCF0" read little-endian
constexpr uint32_t kMagicGcf1 = 0x31464347;
constexpr uint32_t kMagicGcf2 = 0x32464347;
constexpr uint32_t kMagicGce0 = 0x30454347;
constexpr uint32_t kMagicGce1 = 0x31454347;

constexpr uint32_t kProbBits = 12;
constexpr uint32_t kProbOne = 1u << kProbBits;  // 4096
constexpr uint32_t kProbHalf = kProbOne / 2;
constexpr uint32_t kRangeBottom = 0x800001;  // normalise while range is below this
constexpr int kLengthCells = 32;
constexpr int kTreeCells = 256;
constexpr int kStage3Shift = 6;
constexpr uint32_t kMinGcfMatch = 64;
constexpr uint64_t kProgressStep = 65536;
constexpr uint32_t kTwistStep = 1023;
constexpr uint32_t kGcfExtraHead1 = 16;
constexpr uint32_t kGcfExtraHead2 = 20;
constexpr uint32_t kGceExtraHead = 16;
constexpr uint32_t kGceHeadSize = 24;

[[noreturn]] void Corrupt() { throw TzkException(kZkErrorRead); }

template <typename T>
std::unique_ptr<T[]> Zeroed(size_t count) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]());
}

// Extrapolated mixes (weights above 4) run past both ends of the cells' range, where the
// products mean nothing; they decide as the nearest probability the coder can split. Cells and
// interpolated mixes stay within 0 to 4096 and are used as they are: a cell adapted with
// shift 0 reaches either end, and the coder stays sound there (0 always gives a 1 bit, 4096
// leaves a non-empty range).
constexpr int kLastInterpolatingWeight = 4;
inline uint32_t ExtrapolatedProbability(int32_t p) {
    return p < 1 ? 1u : p > static_cast<int32_t>(kProbOne - 1) ? kProbOne - 1 : static_cast<uint32_t>(p);
}

inline void Adapt(uint32_t& cell, int bit, int shift) {
    const uint32_t up = cell + ((kProbOne - cell) >> shift);
    const uint32_t down = cell - (cell >> shift);
    cell = bit ? down : up;
}

// Picks b where mask is all ones and a where it is zero. Masks rather than conditions, since
// the compiler turns a condition on a decoded bit back into a branch, and those mispredict.
inline uint32_t Pick(uint32_t a, uint32_t b, uint32_t mask) { return a ^ ((a ^ b) & mask); }

inline uint32_t Adapted(uint32_t cell, uint32_t mask, int shift) {
    return Pick(cell + ((kProbOne - cell) >> shift), cell - (cell >> shift), mask);
}

// Kept whole inside the decoding loops, so its state stays in registers: a call out would
// make every probability store a possible write to it.
#define ZK_HOT [[gnu::always_inline]] inline
class RangeDecoder {
public:
    // Reads run on past the stream into whatever follows it, up to limit.
    RangeDecoder(const uint8_t* data, size_t limit) : data_(data), limit_(limit) {
        NextByte();  // the first byte carries nothing
        last_ = NextByte();
        code_ = last_ >> 1;
        range_ = 128;
    }

    bool AtEnd() const { return end_; }

    // A branch on the bit: cheap while the bits are predictable, as in well-packed data.
    ZK_HOT int Decide(uint32_t p) {
        Normalize();
        const uint32_t bound = (range_ >> kProbBits) * p;
        if (code_ < bound) {
            range_ = bound;
            return 0;
        }
        code_ -= bound;
        range_ -= bound;
        return 1;
    }

    // Branch-free, for data that hardly packs, whose bits mispredict half the time. The
    // decoded bit as a mask: all ones for 1. The range never passes 2^31 and the code
    // stays below it, so code - bound fits a signed word and its sign is the bit.
    ZK_HOT uint32_t DecideMask(uint32_t p) {
        Normalize();
        const uint32_t bound = (range_ >> kProbBits) * p;
        const uint32_t one = ~static_cast<uint32_t>(static_cast<int32_t>(code_ - bound) >> 31);
        code_ -= bound & one;
        range_ = Pick(bound, range_ - bound, one);
        return one;
    }

    ZK_HOT int DecodeBit(uint32_t& cell, int shift) {
        const int bit = Decide(cell);
        Adapt(cell, bit, shift);
        return bit;
    }

    // weight 0 would never reach here; kAverage selects the plain average.
    static constexpr int kAverage = -1;
    ZK_HOT static uint32_t Mix(uint32_t a, uint32_t b, int weight) {
        const int32_t pa = static_cast<int32_t>(a), pb = static_cast<int32_t>(b);
        if (weight == kAverage)
            return static_cast<uint32_t>((pa + pb) >> 1);
        const int32_t p = (pa * (4 - weight) + pb * weight) >> 2;
        return weight > kLastInterpolatingWeight ? ExtrapolatedProbability(p) : static_cast<uint32_t>(p);
    }

    ZK_HOT int DecodeMixed(uint32_t& a, int shiftA, uint32_t& b, int shiftB, int weight) {
        const int bit = Decide(Mix(a, b, weight));
        Adapt(a, bit, shiftA);
        Adapt(b, bit, shiftB);
        return bit;
    }

    ZK_HOT uint32_t DecodeDirectBits(int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            Normalize();
            const uint32_t half = range_ >> 1;
            int bit = 0;
            if (code_ >= half) {
                code_ -= half;
                range_ -= half;
                bit = 1;
            } else {
                range_ = half;
            }
            value = (value << 1) | static_cast<uint32_t>(bit);
        }
        return value;
    }

    // Masked: both children of a node, and the probabilities they give, are ready before the
    // node's bit is known, so the next decision waits on a select rather than on a branch or
    // a load. The last level has no children to load.
    template <bool kMasked>
    ZK_HOT int DecodeTree(uint32_t* cells, int shift) {
        uint32_t m = 1;
        if constexpr (!kMasked) {
            for (int i = 0; i < 8; ++i)
                m = (m << 1) | static_cast<uint32_t>(DecodeBit(cells[m], shift));
            return static_cast<int>(m & 0xFF);
        }
        // A cell is its own probability: the next one is read before this one is adapted.
        uint32_t cell = cells[1];
        for (int i = 0; i < 7; ++i) {
            const uint32_t left = cells[2 * m], right = cells[2 * m + 1];
            const uint32_t one = DecideMask(cell);
            cells[m] = Adapted(cell, one, shift);
            m = (m << 1) | (one & 1);
            cell = Pick(left, right, one);
        }
        const uint32_t one = DecideMask(cell);
        cells[m] = Adapted(cell, one, shift);
        return static_cast<int>(((m << 1) | (one & 1)) & 0xFF);
    }

    template <bool kMasked>
    ZK_HOT int DecodeTreeMixed(uint32_t* a, int shiftA, uint32_t* b, int shiftB, int weight) {
        uint32_t m = 1;
        if constexpr (!kMasked) {
            for (int i = 0; i < 8; ++i)
                m = (m << 1) | static_cast<uint32_t>(DecodeMixed(a[m], shiftA, b[m], shiftB, weight));
            return static_cast<int>(m & 0xFF);
        }
        uint32_t ca = a[1], cb = b[1];
        uint32_t p = Mix(ca, cb, weight);
        for (int i = 0; i < 7; ++i) {
            const uint32_t la = a[2 * m], ra = a[2 * m + 1];
            const uint32_t lb = b[2 * m], rb = b[2 * m + 1];
            const uint32_t pl = Mix(la, lb, weight);
            const uint32_t pr = Mix(ra, rb, weight);
            const uint32_t one = DecideMask(p);
            a[m] = Adapted(ca, one, shiftA);
            b[m] = Adapted(cb, one, shiftB);
            m = (m << 1) | (one & 1);
            ca = Pick(la, ra, one);
            cb = Pick(lb, rb, one);
            p = Pick(pl, pr, one);
        }
        const uint32_t one = DecideMask(p);
        a[m] = Adapted(ca, one, shiftA);
        b[m] = Adapted(cb, one, shiftB);
        return static_cast<int>(((m << 1) | (one & 1)) & 0xFF);
    }

    // Counts up to 2^32 - 1; 64-bit so that a caller's count + 1 cannot wrap.
    ZK_HOT uint64_t DecodeLength(uint32_t* cells, int shift) {
        int k = 0;
        while (k < kLengthCells && DecodeBit(cells[k], shift) == 0)
            ++k;
        return LengthValue(k);
    }

    ZK_HOT uint64_t DecodeLengthMixed(uint32_t* a, int shiftA, uint32_t* b, int shiftB, int weight) {
        int k = 0;
        while (k < kLengthCells && DecodeMixed(a[k], shiftA, b[k], shiftB, weight) == 0)
            ++k;
        return LengthValue(k);
    }

private:
    ZK_HOT uint64_t LengthValue(int k) {
        if (k < 2)
            return static_cast<uint64_t>(k);
        return (uint64_t{1} << (k - 1)) + DecodeDirectBits(k - 1);
    }

    ZK_HOT uint8_t NextByte() {
        if (pos_ < limit_)
            return data_[pos_++];
        end_ = true;
        return 0;
    }

    ZK_HOT void Normalize() {
        while (range_ < kRangeBottom) {
            code_ = ((code_ << 1) | (last_ & 1u)) << 7;
            last_ = NextByte();
            code_ |= last_ >> 1;
            range_ <<= 8;
        }
    }

    const uint8_t* data_;
    size_t limit_;
    size_t pos_ = 0;
    uint32_t code_ = 0;
    uint32_t range_ = 0;
    uint32_t last_ = 0;
    bool end_ = false;
};

// Moves L[j] to the front and returns it.
inline uint8_t MoveToFront(uint8_t* list, int j) {
    const uint8_t c = list[j];
    if (j < 16) {
        for (int k = j; k > 0; --k)
            list[k] = list[k - 1];  // most symbols sit near the front
    } else {
        std::memmove(list + 1, list, static_cast<size_t>(j));
    }
    list[0] = c;
    return c;
}

void ResetCells(uint32_t* cells, size_t count) {
    for (size_t i = 0; i < count; ++i)
        cells[i] = kProbHalf;
}

}  // namespace

std::unique_ptr<TzkGcfWorkArea> TzkGcfWorkArea::Create() {
    auto area = std::unique_ptr<TzkGcfWorkArea>(new (std::nothrow) TzkGcfWorkArea());
    if (!area)
        return nullptr;
    area->payload = Zeroed<uint8_t>(kGcfPayloadSize);
    area->stage1 = Zeroed<uint8_t>(kGcfStageSize);
    area->bwt = Zeroed<uint8_t>(kGcfStageSize);
    area->output = Zeroed<uint8_t>(kGcfOutputSize);
    area->vector = Zeroed<uint32_t>(2 * size_t{kGcfStageSize});
    area->context = Zeroed<uint32_t>(kGcfContextCount);
    area->symbolTrees = Zeroed<uint32_t>(256 * kTreeCells);
    area->lengthModels = Zeroed<uint32_t>(256 * kLengthCells);
    if (!area->payload || !area->stage1 || !area->bwt || !area->output || !area->vector || !area->context ||
        !area->symbolTrees || !area->lengthModels)
        return nullptr;
    return area;
}

std::unique_ptr<TzkGceWorkArea> TzkGceWorkArea::Create() {
    auto area = std::unique_ptr<TzkGceWorkArea>(new (std::nothrow) TzkGceWorkArea());
    if (!area)
        return nullptr;
    area->payload = Zeroed<uint8_t>(kGceBlockSize);
    area->output = Zeroed<uint8_t>(kGceBlockSize);
    area->context = Zeroed<uint32_t>(kGcfContextCount);
    if (!area->payload || !area->output || !area->context)
        return nullptr;
    return area;
}

TzkGcfParams TzkGcfParams::FromWord(uint32_t word) {
    TzkGcfParams p;
    p.lenShiftB = static_cast<int>(word & 15);
    p.symShiftB = static_cast<int>((word >> 4) & 15);
    p.lenShiftA = static_cast<int>((word >> 8) & 15);
    p.symShiftA = static_cast<int>((word >> 12) & 15);
    p.lenMix = static_cast<int>((word >> 16) & 15);
    p.symMix = static_cast<int>((word >> 20) & 15);
    p.runs = (word >> 24) & 1;
    p.mtf = (word >> 28) & 1;
    p.twist = (word >> 31) & 1;
    return p;
}

namespace {

template <bool kMasked>
void MtfRuns(const uint8_t* payload, size_t payloadLimit, const TzkGcfParams& params, TzkGcfWorkArea& area,
             uint32_t n, const TzkBlockProgress& progress) {
    uint32_t sharedTree[kTreeCells];
    uint32_t sharedLength[kLengthCells];
    ResetCells(sharedTree, kTreeCells);
    ResetCells(sharedLength, kLengthCells);
    const bool perContext = params.symMix != 0 || params.lenMix != 0;
    if (perContext) {
        ResetCells(area.symbolTrees.get(), 256 * kTreeCells);
        ResetCells(area.lengthModels.get(), 256 * kLengthCells);
    }
    uint8_t list[256];
    for (int i = 0; i < 256; ++i)
        list[i] = static_cast<uint8_t>(i);

    RangeDecoder rc(payload, payloadLimit);
    uint8_t* out = area.stage1.get();
    uint32_t pos = 0;
    uint8_t prev = 0;
    uint64_t nextReport = kProgressStep;
    while (pos < n) {
        int s;
        if (params.symMix == 0) {
            s = rc.DecodeTree<kMasked>(sharedTree, params.symShiftA);
        } else {
            uint32_t* own = area.symbolTrees.get() + prev * kTreeCells;
            s = rc.DecodeTreeMixed<kMasked>(sharedTree, params.symShiftA, own, params.symShiftB,
                                            params.symMix == 2 ? RangeDecoder::kAverage : params.symMix);
        }
        uint64_t count = 1;
        if (params.runs) {
            uint64_t r;
            if (params.lenMix == 0) {
                r = rc.DecodeLength(sharedLength, params.lenShiftA);
            } else {
                uint32_t* own = area.lengthModels.get() + prev * kLengthCells;
                r = rc.DecodeLengthMixed(sharedLength, params.lenShiftA, own, params.lenShiftB,
                                         params.lenMix);
            }
            count = r + 1;
        }
        uint8_t c;
        if (params.mtf)
            c = MoveToFront(list, params.runs ? (s + 1) & 0xFF : s);
        else
            c = static_cast<uint8_t>(s);
        if (count > n - pos)
            Corrupt();  // a run past the block's end
        if (count == 1)
            out[pos] = c;
        else
            std::memset(out + pos, c, static_cast<size_t>(count));
        pos += static_cast<uint32_t>(count);
        prev = c;
        if (progress && pos >= nextReport) {
            progress(pos / 2);
            nextReport = pos + kProgressStep;
        }
    }
}

// Below two bits per byte the stage-1 bits are mostly predictable and branches on them pay;
// above, they mispredict about half the time.
constexpr uint32_t kMaskedBitsPerByte = 2;

}  // namespace

void DecodeGcfMtfRuns(const uint8_t* payload, size_t payloadLimit, const TzkGcfParams& params,
                      TzkGcfWorkArea& area, uint32_t n, const TzkBlockProgress& progress,
                      uint32_t streamBytes) {
    if (n > kGcfStageSize)
        Corrupt();
    if (n == 0)
        return;
    if (uint64_t{streamBytes} * 8 >= uint64_t{n} * kMaskedBitsPerByte)
        MtfRuns<true>(payload, payloadLimit, params, area, n, progress);
    else
        MtfRuns<false>(payload, payloadLimit, params, area, n, progress);
}

void InverseBwt(const uint8_t* in, uint8_t* out, uint32_t* vector, uint32_t n, uint32_t primary) {
    if (n == 0)
        return;
    if (n > kGcfStageSize || primary >= n)
        Corrupt();
    uint32_t start[256] = {};
    for (uint32_t i = 0; i < n; ++i)
        ++start[in[i]];
    uint32_t sum = 0;
    for (uint32_t& k : start) {
        const uint32_t count = k;
        k = sum;
        sum += count;
    }
    // Each entry carries the byte it leads to beside the position (n fits in 24 bits), so
    // a walk takes one random read per output byte instead of two. The second table links
    // the other way, so the first half is walked forward from primary while the second is
    // walked backward from the end: two independent chains of cache misses instead of one.
    uint32_t* next = vector;
    uint32_t* prev = vector + n;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t c = in[i];
        const uint32_t slot = start[c]++;
        next[slot] = (i << 8) | c;
        prev[i] = (slot << 8) | c;
    }
    const uint32_t half = n / 2;
    uint32_t fwd = primary, back = primary;
    uint8_t* tail = out + n;
    for (uint32_t i = 0; i < half; ++i) {
        const uint32_t f = next[fwd];
        const uint32_t b = prev[back];
        fwd = f >> 8;
        back = b >> 8;
        out[i] = static_cast<uint8_t>(f);
        *--tail = static_cast<uint8_t>(b);
    }
    if (n & 1) {
        const uint32_t b = prev[back];
        back = b >> 8;
        *--tail = static_cast<uint8_t>(b);
    }
    // The backward walk assumes the chain through primary closes after n steps, as it does
    // in any real transform. When it does not, the walks miss each other, and the second
    // half is walked forward after all, giving the same bytes as a single walk would.
    if (back != fwd) {
        for (uint32_t i = half; i < n; ++i) {
            const uint32_t entry = next[fwd];
            fwd = entry >> 8;
            out[i] = static_cast<uint8_t>(entry);
        }
    }
}

void DecodeGcfContextMatch(const uint8_t* stream, size_t streamLimit, const uint8_t* source, uint32_t n,
                           uint8_t* out, uint32_t size, uint32_t* context) {
    uint32_t literalModel[kLengthCells];
    uint32_t matchModel[kLengthCells];
    ResetCells(literalModel, kLengthCells);
    ResetCells(matchModel, kLengthCells);
    RangeDecoder rc(stream, streamLimit);
    uint32_t ctx = 0, src = 0, dst = 0;
    auto put = [&](uint8_t byte) {
        out[dst] = byte;
        context[ctx] = dst;
        ++dst;
        ctx = ((ctx & 0xFF) << 8) | byte;
    };
    while (dst < size) {
        const uint64_t literals = rc.DecodeLength(literalModel, kStage3Shift);
        if (literals > size - dst || literals > n - src)
            Corrupt();
        for (uint64_t i = 0; i < literals; ++i)
            put(source[src++]);
        if (dst >= size)
            break;
        const uint64_t length = rc.DecodeLength(matchModel, kStage3Shift) + kMinGcfMatch;
        uint32_t p = context[ctx];
        // A table entry not written in this block can point at or past dst: corrupt.
        if (p >= dst || length > size - dst)
            Corrupt();
        for (uint64_t i = 0; i < length; ++i)
            put(out[p++]);
    }
}

namespace {

uint32_t ReadGcfHead(TzkBlockSource& source, uint32_t* size) {
    uint8_t head[8];
    source.ReadExact(head, sizeof head);
    *size = Le32(head + 4);
    return Le32(head);
}

struct GcfHeader {
    uint32_t n, primary, len1, len2, params;
};

GcfHeader ReadGcfExtra(TzkBlockSource& source, uint32_t magic, uint32_t size) {
    uint8_t extra[kGcfExtraHead2] = {};
    source.ReadExact(extra, magic == kMagicGcf2 ? kGcfExtraHead2 : kGcfExtraHead1);
    GcfHeader h{Le32(extra), Le32(extra + 4), Le32(extra + 8), Le32(extra + 12), Le32(extra + 16)};
    if (size > kGcfOutputSize || h.n > kGcfStageSize || uint64_t{h.len1} + h.len2 > kGcfPayloadSize ||
        (h.n > 0 && h.primary >= h.n))
        Corrupt();
    return h;
}

}  // namespace

uint32_t ReadGcfBlock(TzkBlockSource& source, TzkGcfWorkArea& area, const TzkBlockProgress& progress) {
    uint32_t size = 0;
    const uint32_t magic = ReadGcfHead(source, &size);
    if (magic == kMagicGcf0) {
        if (size > kGcfOutputSize)
            Corrupt();
        source.ReadExact(area.output.get(), size);
        return size;
    }
    // A block of a kind not known decodes to nothing: only its head is taken.
    if (magic != kMagicGcf1 && magic != kMagicGcf2)
        return 0;
    const GcfHeader h = ReadGcfExtra(source, magic, size);
    source.ReadExact(area.payload.get(), uint64_t{h.len1} + h.len2);
    const TzkGcfParams params = magic == kMagicGcf2 ? TzkGcfParams::FromWord(h.params) : TzkGcfParams::Gcf1();

    // The stage-1 stream is read on past len1 into the stage-3 stream, as the format's own
    // decoder does: both live in one payload area and the reads are bounded by the area.
    DecodeGcfMtfRuns(area.payload.get(), kGcfPayloadSize, params, area, h.n, progress, h.len1);
    if (progress)
        progress(h.n / 2);
    InverseBwt(area.stage1.get(), area.bwt.get(), area.vector.get(), h.n, h.primary);
    if (params.twist)
        for (uint32_t i = 0; i < h.n; i += kTwistStep)
            area.bwt[i] ^= static_cast<uint8_t>(i & 0xFF);
    if (progress)
        progress(h.n);
    DecodeGcfContextMatch(area.payload.get() + h.len1, kGcfPayloadSize - h.len1, area.bwt.get(), h.n,
                          area.output.get(), size, area.context.get());
    return size;
}

uint32_t SkipGcfBlock(TzkBlockSource& source) {
    uint32_t size = 0;
    const uint32_t magic = ReadGcfHead(source, &size);
    if (magic == kMagicGcf0) {
        if (size > kGcfOutputSize)
            Corrupt();
        source.SkipExact(size);
        return size;
    }
    if (magic != kMagicGcf1 && magic != kMagicGcf2)
        Corrupt();
    const GcfHeader h = ReadGcfExtra(source, magic, size);
    source.SkipExact(uint64_t{h.len1} + h.len2);
    return size;
}

namespace {

class BitReader {
public:
    BitReader(const uint8_t* data, size_t bytes) : data_(data), bits_(uint64_t{bytes} * 8) {}
    uint32_t Bit() {
        if (pos_ >= bits_)
            Corrupt();  // the bit stream ran out
        const uint32_t bit = (data_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1u;
        ++pos_;
        return bit;
    }
    uint32_t Bits(int count) {
        uint32_t v = 0;
        for (int i = 0; i < count; ++i)
            v = (v << 1) | Bit();
        return v;
    }
    uint64_t Count() {
        int z = 0;
        while (z < 32 && Bit() == 0)
            ++z;
        if (z < 2)
            return static_cast<uint64_t>(z);
        return (uint64_t{1} << (z - 1)) + Bits(z - 1);
    }

private:
    const uint8_t* data_;
    uint64_t bits_;
    uint64_t pos_ = 0;
};

}  // namespace

uint32_t DecodeGceBlock(TzkBlockSource& source, TzkGceWorkArea& area) {
    uint8_t head[8];
    source.ReadExact(head, sizeof head);
    const uint32_t magic = Le32(head);
    const uint32_t size = Le32(head + 4);
    if (magic != kMagicGce0 && magic != kMagicGce1)
        return 0;  // an unknown kind decodes to nothing, whatever size it claims
    if (size > kGceBlockSize)
        Corrupt();
    if (magic == kMagicGce0) {
        source.ReadExact(area.output.get(), size);
        return size;
    }
    uint8_t extra[kGceExtraHead];
    source.ReadExact(extra, sizeof extra);
    const uint32_t bitOffset = Le32(extra + 4);
    const uint32_t litLen = Le32(extra + 8);
    const uint32_t bitLen = Le32(extra + 12);
    const uint64_t stored = uint64_t{litLen} + bitLen;
    if (stored > kGceBlockSize - kGceHeadSize || bitOffset > stored)
        Corrupt();
    uint8_t* payload = area.payload.get();
    source.ReadExact(payload, stored);

    uint32_t* context = area.context.get();
    std::memset(context, 0, sizeof(uint32_t) * kGcfContextCount);
    BitReader bits(payload + bitOffset, static_cast<size_t>(stored - bitOffset));
    uint8_t* out = area.output.get();
    uint32_t ctx = 0, dst = 0, literal = 0;
    auto put = [&](uint8_t byte) {
        out[dst] = byte;
        context[ctx] = dst;
        ++dst;
        ctx = ((ctx & 0xFF) << 8) | byte;
    };
    while (dst < size) {
        const uint64_t literals = bits.Count();
        if (literals > size - dst || literals > litLen - literal)
            Corrupt();
        for (uint64_t i = 0; i < literals; ++i)
            put(payload[literal++]);
        if (dst >= size)
            break;
        const uint64_t length = bits.Count() + 1;
        uint32_t p = context[ctx];
        if (p >= dst || length > size - dst)
            Corrupt();
        for (uint64_t i = 0; i < length; ++i)
            put(out[p++]);
    }
    return size;
}
