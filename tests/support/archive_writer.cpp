/*
 * Builds archives in memory and supplies repeatable test input for them. WriteArchive packs and
 * enciphers the entry data first, because the records need the stored sizes, then makes the table
 * of records and names, wraps it in an index and joins the parts. Packing goes through
 * EncodeBlocks to EncodeBlock, which picks a coder by kind. The GCF coder runs ParseMatches,
 * ForwardBwt and EncodeStage1 in turn and range-codes the counts; the GCE coder writes plain
 * literals and a bit stream. Either one falls back to a stored block when its result is too large.
 * Models, match tables and cipher state are local to a call, so blocks do not depend on one
 * another.
 */
#include "support/archive_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <stdexcept>

namespace archive_writer {

namespace {

// Scale of the probabilities: a cell holds the chance of a zero bit in 4096ths, so 2048 means even
// odds.
constexpr uint32_t kOne = 4096;
// Limits the two coded streams of a GCF block together, without the head; the GCE limit below is
// compared with a sum that includes its 24-byte head.
constexpr size_t kPayloadLimit = 0x100020;
constexpr size_t kGceBlockLimit = 262176;

void PutMagic(Bytes& out, const char* magic) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(magic[i]));
}

// Extrapolated mixes (weights above 4) are pulled back inside, as the decoder does; cells and
// interpolated mixes are used as they are.
uint32_t Extrapolated(int32_t p) { return p < 1 ? 1u : p > 4095 ? 4095u : static_cast<uint32_t>(p); }

// Moves the cell toward the bit just coded, by a fraction of the remaining distance. With shift 5,
// a cell at 2048 goes to 2112 after a zero and to 1984 after a one. With a shift of 1 or more the
// step rounds down to nothing near the ends, so a cell that starts inside never reaches 0 or 4096;
// shift 0 jumps straight there.
void Adapt(uint32_t& cell, int bit, int shift) {
    if (bit == 0)
        cell += (kOne - cell) >> shift;
    else
        cell -= cell >> shift;
}

// Range encoder with a 31-bit low window and carry; its first byte is a placeholder.
class RangeEncoder {
public:
    // Splits the range in proportion to p, the chance of a zero in 4096ths. A zero keeps the lower
    // part; a one takes the upper part, including what the 12-bit shift rounded off. From the
    // initial range 0x80000000, p = 2048 gives a bound of 0x40000000.
    void Encode(uint32_t p, int bit) {
        const uint32_t bound = (range_ >> 12) * p;
        if (bit == 0) {
            range_ = bound;
        } else {
            low_ += bound;
            range_ -= bound;
        }
        // A model that was certain (a shift-0 cell at 0 or 4096) cannot code the other bit.
        if (range_ == 0)
            throw std::invalid_argument("archive writer: a bit the model rules out");
        // Must come after the zero check: shifting a range of 0 leaves it 0, and the loop in
        // Normalize would never end.
        Normalize();
    }
    // Writes the low count bits of value, highest first, at even odds and without a model. A count
    // of 0 writes nothing.
    void EncodeDirect(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            const uint32_t half = range_ >> 1;
            if ((value >> i) & 1) {
                low_ += half;
                range_ -= half;
            } else {
                range_ = half;
            }
            Normalize();
        }
    }
    // Five shifts empty the encoder: four move the 31 bits of low_ into the cache and a fifth
    // pushes out the last cached byte. An encoder that coded no bits therefore still yields five
    // bytes. Call it once, at the end, since it moves the buffer away.
    Bytes Finish() {
        for (int i = 0; i < 5; ++i)
            ShiftLow();
        return std::move(out_);
    }

private:
    void Normalize() {
        // Keeps the range above 2^23, so that range_ >> 12 is at least 2048 and the split in
        // Encode stays fine enough.
        while (range_ < 0x800001) {
            range_ <<= 8;
            ShiftLow();
        }
    }
    // Moves the top byte of the 31-bit window toward the output. A byte of 0xFF cannot be written
    // yet, because a later carry could still turn it into 0x00 and raise the byte before it, so
    // such bytes are only counted.
    void ShiftLow() {
        const uint32_t carry = static_cast<uint32_t>(low_ >> 31) & 1;
        if ((low_ & 0x7FFFFFFF) < 0x7F800000 || carry) {
            uint8_t pending = cache_;
            do {
                // Writes the cached byte first, then the held 0xFF bytes. With a carry, a cached
                // 0x12 followed by two held bytes comes out as 13 00 00.
                out_.push_back(static_cast<uint8_t>(pending + carry));
                pending = 0xFF;
            } while (--cacheSize_ != 0);
            cache_ = static_cast<uint8_t>(low_ >> 23);
        }
        ++cacheSize_;
        low_ = (low_ & 0x7FFFFF) << 8;
    }

    uint64_t low_ = 0;
    uint32_t range_ = 0x80000000u;
    uint8_t cache_ = 0;
    // Counts the cached byte plus the 0xFF bytes held behind it. It starts at 1 for the
    // placeholder, which the do-while loop needs, as it decrements before it tests.
    uint64_t cacheSize_ = 1;
    Bytes out_;
};

// One probability cell, or a pair mixed by weight (-1: plain average).
struct Model {
    uint32_t* a;
    int shiftA;
    uint32_t* b = nullptr;
    int shiftB = 0;
    int weight = 0;

    // Codes one bit with cell i, or with the mix of cell i from both tables, and then adapts. The
    // probability must be taken before either cell changes, since a decoder knows only the old
    // values at that point. Both cells learn from the bit at their own rates, whatever their
    // weight.
    void Bit(RangeEncoder& rc, size_t i, int bit) const {
        if (!b) {
            rc.Encode(a[i], bit);
            Adapt(a[i], bit, shiftA);
            return;
        }
        const int32_t pa = static_cast<int32_t>(a[i]), pb = static_cast<int32_t>(b[i]);
        // With pa = 2048 and pb = 3072, weight 1 gives (6144 + 3072) >> 2 = 2304. Weight 8 gives
        // (-8192 + 24576) >> 2 = 4096, outside the allowed span, so it is coded as 4095.
        const int32_t p = weight < 0 ? (pa + pb) >> 1 : (pa * (4 - weight) + pb * weight) >> 2;
        rc.Encode(weight > 4 ? Extrapolated(p) : static_cast<uint32_t>(p), bit);
        Adapt(a[i], bit, shiftA);
        Adapt(b[i], bit, shiftB);
    }
    // Codes a byte from its top bit down. The cell index is a leading one followed by the bits
    // coded so far, so it runs from 1 to 255 and cell 0 stays unused; symbol 0x80 visits cells 1,
    // 3, 6, 12 and so on.
    void Tree(RangeEncoder& rc, int symbol) const {
        uint32_t m = 1;
        for (int i = 7; i >= 0; --i) {
            const int bit = (symbol >> i) & 1;
            Bit(rc, m, bit);
            m = (m << 1) | static_cast<uint32_t>(bit);
        }
    }
    // v = k for k < 2, else 2^(k-1) + (k-1) direct bits; k zeros then a one (none at 32).
    void Length(RangeEncoder& rc, uint64_t v) const {
        int k = 0;
        if (v < 2) {
            k = static_cast<int>(v);
        } else {
            while ((v >> k) > 1)
                ++k;
            ++k;
        }
        for (int i = 0; i < k; ++i)
            Bit(rc, static_cast<size_t>(i), 0);
        if (k < 32)
            Bit(rc, static_cast<size_t>(k), 1);
        if (k >= 2)
            rc.EncodeDirect(static_cast<uint32_t>(v - (uint64_t{1} << (k - 1))), k - 1);
    }
};

// A count of literals followed by an optional match; ParseMatches leaves out the match only in a
// final token.
struct Token {
    uint64_t literals;
    bool hasMatch;
    uint64_t match;  // stored count (length minus the minimum)
};

// Greedy parse against the table of last positions of each two-byte context, kept the way
// the decoder keeps it; only positions written in this block are used.
std::vector<Token> ParseMatches(const Bytes& data, uint64_t minLength, bool useMatches, Bytes* literals) {
    std::vector<Token> tokens;
    std::vector<int64_t> table(65536, -1);
    uint32_t ctx = 0;
    size_t dst = 0;
    uint64_t pending = 0;
    auto step = [&](uint8_t byte) {
        // Records the position under the context that precedes it, so the table must be updated
        // before ctx takes in the new byte. Matched bytes pass through here too, or later lookups
        // would differ from the decoder's.
        table[ctx] = static_cast<int64_t>(dst);
        ++dst;
        ctx = ((ctx & 0xFF) << 8) | byte;
    };
    bool lastWasMatch = false;
    while (dst < data.size()) {
        const int64_t p = table[ctx];
        size_t length = 0;
        if (useMatches && p >= 0) {
            // The source may run into the bytes being matched, which a byte-by-byte copy can
            // reproduce. For six equal non-zero bytes and a minimum of 1, the first three become
            // literals; position 3 then matches from position 2 for length 3, stored as 2.
            while (dst + length < data.size() && data[static_cast<size_t>(p) + length] == data[dst + length])
                ++length;
        }
        // minLength must be at least 1: with 0, an empty match would be accepted and dst would
        // never advance.
        if (length >= minLength) {
            tokens.push_back({pending, true, length - minLength});
            pending = 0;
            for (size_t i = 0; i < length; ++i)
                step(data[dst]);
            lastWasMatch = true;
        } else {
            literals->push_back(data[dst]);
            ++pending;
            step(data[dst]);
            lastWasMatch = false;
        }
    }
    // Literals left at the end get a token of their own. Data that ends in a match needs none, and
    // empty data gives no tokens.
    if (!data.empty() && !lastWasMatch)
        tokens.push_back({pending, false, 0});
    return tokens;
}

struct Params {
    int lenShiftB, symShiftB, lenShiftA, symShiftA, lenMix, symMix;
    bool runs, mtf, twist;
};

// Reverses GcfParams; bits 25 to 27, 29 and 30 are ignored.
Params Split(uint32_t w) {
    return {static_cast<int>(w & 15),
            static_cast<int>((w >> 4) & 15),
            static_cast<int>((w >> 8) & 15),
            static_cast<int>((w >> 12) & 15),
            static_cast<int>((w >> 16) & 15),
            static_cast<int>((w >> 20) & 15),
            ((w >> 24) & 1) != 0,
            ((w >> 28) & 1) != 0,
            ((w >> 31) & 1) != 0};
}

// Codes the transformed bytes as symbols, each followed by its run length when runs are on. Every
// symbol may mix a shared model with one chosen by the previous run's byte; the cells all start at
// even odds.
Bytes EncodeStage1(const Bytes& t, const Params& prm, size_t maxRun) {
    RangeEncoder rc;
    std::vector<uint32_t> sharedTree(256, 2048), sharedLength(32, 2048);
    std::vector<uint32_t> ownTrees(256 * 256, 2048), ownLengths(256 * 32, 2048);
    std::array<uint8_t, 256> list;
    for (int i = 0; i < 256; ++i)
        list[i] = static_cast<uint8_t>(i);
    uint8_t prev = 0;
    size_t i = 0;
    while (i < t.size()) {
        const uint8_t c = t[i];
        size_t run = 1;
        if (prm.runs) {
            // maxRun splits long runs: five equal bytes with a maxRun of 2 are coded as runs of 2,
            // 2 and 1.
            while (i + run < t.size() && t[i + run] == c && (maxRun == 0 || run < maxRun))
                ++run;
        }
        int s = c;
        if (prm.mtf) {
            // The list is always a permutation of the 256 byte values, so the search succeeds and
            // j is 0 to 255. Moving c to the front once is enough for the whole run.
            const int j = static_cast<int>(std::find(list.begin(), list.end(), c) - list.begin());
            std::memmove(list.data() + 1, list.data(), static_cast<size_t>(j));
            list[0] = c;
            // With runs on, the next run normally has a different byte, so j is rarely 0 and the
            // index is coded one lower: 1 becomes 0. Index 0 wraps to 255; it occurs when the data
            // begins with a zero byte or when maxRun has split a run.
            s = prm.runs ? (j + 255) & 0xFF : j;
        }
        Model sym{sharedTree.data(), prm.symShiftA};
        if (prm.symMix != 0) {
            sym.b = ownTrees.data() + prev * 256;
            sym.shiftB = prm.symShiftB;
            // Value 2 selects the plain average in Bit; the weighted formula would give the same
            // number there.
            sym.weight = prm.symMix == 2 ? -1 : prm.symMix;
        }
        sym.Tree(rc, s);
        if (prm.runs) {
            Model len{sharedLength.data(), prm.lenShiftA};
            if (prm.lenMix != 0) {
                len.b = ownLengths.data() + prev * 32;
                len.shiftB = prm.lenShiftB;
                len.weight = prm.lenMix;
            }
            len.Length(rc, run - 1);
        }
        // Holds the raw byte, not its list position, because the per-byte tables are indexed by
        // it.
        prev = c;
        i += run;
    }
    return rc.Finish();
}

// Only the literals go through the transform and stream 1; stream 3 carries the token counts that
// say where matches fall between them.
Bytes EncodeGcf(const Bytes& data, const BlockOptions& options) {
    const bool gcf2 = options.kind == BlockKind::Gcf2;
    // The fixed settings are length shift 6, symbol shift 5, no mixing, runs and move-to-front on,
    // and no twist.
    const Params prm = gcf2 ? Split(options.params) : Params{0, 0, 6, 5, 0, 0, true, true, false};
    Bytes literals;
    const std::vector<Token> tokens = ParseMatches(data, 64, options.matches, &literals);
    // Changes every 1023rd literal by the low byte of its index: index 1023 is XORed with 0xFF and
    // 2046 with 0xFE, while index 0 is unchanged. It has to happen after matching and before the
    // transform.
    if (prm.twist)
        for (size_t i = 0; i < literals.size(); i += 1023)
            literals[i] ^= static_cast<uint8_t>(i & 0xFF);
    uint32_t primary = 0;
    const Bytes t = ForwardBwt(literals, &primary);
    const Bytes stream1 = EncodeStage1(t, prm, options.maxRun);

    RangeEncoder rc3;
    std::vector<uint32_t> literalModel(32, 2048), matchModel(32, 2048);
    for (const Token& tok : tokens) {
        // Literal and match counts adapt separate models but share one range coder, so their order
        // in the stream is the token order.
        Model{literalModel.data(), 6}.Length(rc3, tok.literals);
        if (tok.hasMatch)
            Model{matchModel.data(), 6}.Length(rc3, tok.match);
    }
    const Bytes stream3 = rc3.Finish();
    // Data that does not shrink enough for the decoder's payload area is stored instead.
    if (stream1.size() + stream3.size() > kPayloadLimit) {
        BlockOptions stored = options;
        stored.kind = BlockKind::Gcf0;
        // The recursion ends there, since a stored kind never comes back to this function. The
        // block's magic can thus differ from the kind that was asked for.
        return EncodeBlock(data, stored);
    }

    Bytes out;
    PutMagic(out, gcf2 ? "GCF2" : "GCF1");
    PutU32(out, static_cast<uint32_t>(data.size()));
    PutU32(out, static_cast<uint32_t>(t.size()));
    PutU32(out, primary);
    PutU32(out, static_cast<uint32_t>(stream1.size()));
    PutU32(out, static_cast<uint32_t>(stream3.size()));
    if (gcf2)
        PutU32(out, options.params);
    out.insert(out.end(), stream1.begin(), stream1.end());
    out.insert(out.end(), stream3.begin(), stream3.end());
    return out;
}

// Packs bits into bytes from the highest bit down; unused bits of the last byte stay zero.
class BitWriter {
public:
    void Bit(int bit) {
        if (used_ == 0)
            bytes_.push_back(0);
        if (bit)
            bytes_.back() |= static_cast<uint8_t>(0x80 >> used_);
        used_ = (used_ + 1) & 7;
    }
    // The same code as Model::Length, but with raw bits. The value 5 is written as 000, 1, 01,
    // which fills a first byte of 0x14. At z = 32 the closing one is left out, so values must stay
    // below 2^32.
    void Count(uint64_t v) {
        int z = 0;
        if (v < 2) {
            z = static_cast<int>(v);
        } else {
            while ((v >> z) > 1)
                ++z;
            ++z;
        }
        for (int i = 0; i < z; ++i)
            Bit(0);
        if (z < 32)
            Bit(1);
        for (int i = z - 2; i >= 0; --i)
            Bit(static_cast<int>((v >> i) & 1));
    }
    Bytes& Data() { return bytes_; }

private:
    Bytes bytes_;
    int used_ = 0;
};

Bytes EncodeGce1(const Bytes& data, const BlockOptions& options) {
    Bytes literals;
    // Even a one-byte match is taken, since a minimum of 1 lets any agreement with the table
    // count.
    const std::vector<Token> tokens = ParseMatches(data, 1, options.matches, &literals);
    BitWriter bits;
    for (const Token& tok : tokens) {
        bits.Count(tok.literals);
        if (tok.hasMatch)
            bits.Count(tok.match);
    }
    // A block must fit the reader's 262,176-byte area, head included; else it is stored.
    if (24 + literals.size() + bits.Data().size() > kGceBlockLimit) {
        BlockOptions stored = options;
        stored.kind = BlockKind::Gce0;
        return EncodeBlock(data, stored);
    }
    Bytes out;
    PutMagic(out, "GCE1");
    PutU32(out, static_cast<uint32_t>(data.size()));
    PutU32(out, 0);
    PutU32(out, static_cast<uint32_t>(literals.size()));  // bit stream right after the literals
    PutU32(out, static_cast<uint32_t>(literals.size()));
    PutU32(out, static_cast<uint32_t>(bits.Data().size()));
    out.insert(out.end(), literals.begin(), literals.end());
    out.insert(out.end(), bits.Data().begin(), bits.Data().end());
    return out;
}

// ---- cipher: MT19937 (1998) and the keystream, written out afresh for the tests ----

class Twister {
public:
    // Must be called before Next, because mt_ has no initial values. Setting mti_ to 624 makes the
    // next draw regenerate the whole state first.
    void SetWords(const uint32_t* w) {
        std::copy(w, w + 624, mt_);
        mti_ = 624;
    }
    uint32_t Next() {
        static const uint32_t mag01[2] = {0, 0x9908B0DFu};
        if (mti_ >= 624) {
            int kk;
            uint32_t y;
            for (kk = 0; kk < 624 - 397; ++kk) {
                y = (mt_[kk] & 0x80000000u) | (mt_[kk + 1] & 0x7FFFFFFFu);
                mt_[kk] = mt_[kk + 397] ^ (y >> 1) ^ mag01[y & 1];
            }
            // Past word 226 the source index wraps around and reads words already renewed in this
            // pass, as the last word does with mt_[0]. The update therefore has to run in place
            // and in ascending order.
            for (; kk < 623; ++kk) {
                y = (mt_[kk] & 0x80000000u) | (mt_[kk + 1] & 0x7FFFFFFFu);
                mt_[kk] = mt_[kk + (397 - 624)] ^ (y >> 1) ^ mag01[y & 1];
            }
            y = (mt_[623] & 0x80000000u) | (mt_[0] & 0x7FFFFFFFu);
            mt_[623] = mt_[396] ^ (y >> 1) ^ mag01[y & 1];
            mti_ = 0;
        }
        uint32_t y = mt_[mti_++];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9D2C5680u;
        y ^= (y << 15) & 0xEFC60000u;
        y ^= y >> 18;
        return y;
    }

private:
    uint32_t mt_[624];
    int mti_ = 624;
};

// Makes 624 state words from a linear congruential sequence and XORs the folded key over them,
// repeating it with a period of n words.
Twister KeyedTwister(const std::string& key) {
    uint32_t fold[624] = {};
    for (size_t j = 0; j < key.size(); ++j) {
        // The byte is sign-extended, which shows from 0x80 up: 0x41 spreads to 0x41414141, but
        // 0x80 becomes 0xFFFFFF80.
        const int32_t x = static_cast<int8_t>(key[j]);
        uint32_t r = static_cast<uint32_t>(x) | (static_cast<uint32_t>(x) << 8);
        r |= r << 16;
        // Slots start at 1, so slot 0 stays zero for keys shorter than 624 bytes. Longer keys
        // wrap, and the shift keeps the earlier contribution in the mix.
        fold[(j + 1) % 624] = (fold[(j + 1) % 624] << 8) ^ r;
    }
    const size_t n = std::min<size_t>(key.size() + 1, 624);
    uint32_t w[624];
    uint32_t s = 4357;
    for (int i = 0; i < 624; ++i) {
        // The upper half comes from one step of the sequence and the lower half from the top 16
        // bits of the next, so each word uses two steps.
        w[i] = s & 0xFFFF0000u;
        s = 69069 * s + 1;
        w[i] |= s >> 16;
        s = 69069 * s + 1;
        w[i] ^= fold[static_cast<size_t>(i) % n];
    }
    Twister t;
    t.SetWords(w);
    return t;
}

// XORs the four bytes of x together and keeps five bits, a rotation count from 0 to 31.
uint32_t Rot(uint32_t x) {
    const uint32_t h = x ^ (x >> 16);
    return (h ^ (h >> 8)) & 31;
}

std::string BaseKey(const ArchiveOptions& o) { return o.key.empty() ? DefaultKey() : o.key; }

Bytes NameField(const std::string& name, bool twoByte) {
    Bytes out;
    // The one-byte length is used only for names of 1 to 255 bytes whose first byte is at least
    // 0x20. In that form the second byte of the field is this first character; in the two-byte
    // form it is the high byte of the length, 0x01 for a name of 300 bytes.
    if (twoByte || name.empty() || name.size() > 255 || static_cast<uint8_t>(name[0]) < 0x20) {
        PutU16(out, static_cast<uint32_t>(name.size()));
    } else {
        out.push_back(static_cast<uint8_t>(name.size()));
    }
    out.insert(out.end(), name.begin(), name.end());
    return out;
}

}  // namespace

// Little-endian, like the wider writers below; bits above the low 16 are dropped.
void PutU16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutU64(Bytes& out, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Each shift and mix is cut to four bits. The fixed GCF1 settings, for example, come out as
// 0x11005600.
uint32_t GcfParams(int lenShiftB, int symShiftB, int lenShiftA, int symShiftA, int lenMix, int symMix,
                   bool runs, bool mtf, bool twist) {
    return static_cast<uint32_t>(lenShiftB & 15) | static_cast<uint32_t>(symShiftB & 15) << 4 |
           static_cast<uint32_t>(lenShiftA & 15) << 8 | static_cast<uint32_t>(symShiftA & 15) << 12 |
           static_cast<uint32_t>(lenMix & 15) << 16 | static_cast<uint32_t>(symMix & 15) << 20 |
           (runs ? 1u << 24 : 0u) | (mtf ? 1u << 28 : 0u) | (twist ? 1u << 31 : 0u);
}

// For "banana" the sorted rotations end in "nnbaaa", and primary is 3, the row holding the
// unrotated data. Empty input returns an empty column and primary 0.
Bytes ForwardBwt(const Bytes& data, uint32_t* primary) {
    const size_t n = data.size();
    *primary = 0;
    if (n == 0)
        return {};
    // Sorts the cyclic rotations by doubling the compared prefix.
    std::vector<uint32_t> order(n), rank(n), next(n);
    for (size_t i = 0; i < n; ++i) {
        order[i] = static_cast<uint32_t>(i);
        rank[i] = data[i];
    }
    for (size_t k = 1;; k <<= 1) {
        // Rank i covers the first k bytes of rotation i, so pairing it with the rank k places
        // further on compares 2k bytes.
        auto key = [&](uint32_t i) { return std::pair(rank[i], rank[(i + k) % n]); };
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return key(a) < key(b); });
        next[order[0]] = 0;
        for (size_t i = 1; i < n; ++i)
            next[order[i]] = next[order[i - 1]] + (key(order[i - 1]) < key(order[i]) ? 1 : 0);
        // The new ranks are built in next because key still reads the old ones until the loop is
        // done.
        rank.swap(next);
        // Stops once the ranks are all distinct. Repetitive data such as "aaaa" never gets there,
        // so k reaching n ends the loop as well; equal rotations have the same last byte, so their
        // order does not alter the column.
        if (rank[order[n - 1]] == n - 1 || k >= n)
            break;
    }
    Bytes last(n);
    for (size_t r = 0; r < n; ++r) {
        last[r] = data[(order[r] + n - 1) % n];
        if (order[r] == 0)
            *primary = static_cast<uint32_t>(r);
    }
    return last;
}

Bytes EncodeBlock(const Bytes& data, const BlockOptions& options) {
    switch (options.kind) {
        case BlockKind::Gcf0:
        case BlockKind::Gce0: {
            Bytes out;
            PutMagic(out, options.kind == BlockKind::Gcf0 ? "GCF0" : "GCE0");
            PutU32(out, static_cast<uint32_t>(data.size()));
            out.insert(out.end(), data.begin(), data.end());
            return out;
        }
        case BlockKind::Gcf1:
        case BlockKind::Gcf2: return EncodeGcf(data, options);
        case BlockKind::Gce1: return EncodeGce1(data, options);
    }
    return {};
}

Bytes EncodeBlocks(const Bytes& data, const BlockOptions& options) {
    if (data.empty())
        return EncodeBlock(data, options);
    Bytes out;
    // blockSize must not be 0, or the loop would not advance. With 256 KiB blocks, 600 KiB of data
    // gives blocks of 256, 256 and 88 KiB.
    for (size_t at = 0; at < data.size(); at += options.blockSize) {
        const size_t end = std::min(data.size(), at + options.blockSize);
        const Bytes block = EncodeBlock(Bytes(data.begin() + static_cast<std::ptrdiff_t>(at),
                                              data.begin() + static_cast<std::ptrdiff_t>(end)),
                                        options);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc) {
    // Inverting on entry and exit lets calls be chained: passing the CRC of one piece as crc
    // continues it over the next, as if both were one buffer.
    uint32_t c = ~crc;
    for (size_t i = 0; i < size; ++i) {
        c ^= data[i];
        for (int b = 0; b < 8; ++b)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

std::string DefaultKey() { return "MekRDPSvonathileb"; }

// XOR is its own inverse, so a second call with the same key and skip restores the data. Skipped
// bytes are still generated, so the cost grows with skip as well as size.
void Encipher(const std::string& key, uint8_t* data, size_t size, uint64_t skip) {
    Twister t = KeyedTwister(key);
    uint32_t word = 0;
    for (uint64_t c = 0; c < skip + size; ++c) {
        // One keystream word serves four bytes, low byte first, and uses up eight generator
        // outputs. Counting from the start of the stream keeps words aligned even if skip is not a
        // multiple of 4.
        if ((c & 3) == 0) {
            uint32_t w[8];
            for (uint32_t& v : w)
                v = t.Next();
            word = std::rotl(w[0] ^ w[2], static_cast<int>(Rot(w[1] ^ w[3]))) ^
                   std::rotl(w[4] ^ w[6], static_cast<int>(Rot(w[5] ^ w[7])));
        }
        if (c >= skip)
            data[c - skip] ^= static_cast<uint8_t>(word >> (8 * (c & 3)));
    }
}

std::vector<uint32_t> KeyedOutputs(const std::string& key, size_t count) {
    Twister t = KeyedTwister(key);
    std::vector<uint32_t> out(count);
    for (uint32_t& v : out)
        v = t.Next();
    return out;
}

Bytes WriteArchive(const std::vector<Member>& members, const ArchiveOptions& o) {
    const bool gca = o.letter == 'A';
    const bool format3 = o.format3;
    // Format 3 always gets the locator, whatever o.locator says.
    const bool located = o.locator || format3;
    const std::string base = BaseKey(o);

    // Entry data and the records' sizes.
    Bytes area;
    std::vector<uint64_t> packedSizes;
    if (o.layout == Layout::Solid) {
        Bytes all;
        for (const Member& m : members)
            all.insert(all.end(), m.data.begin(), m.data.end());
        BlockOptions blocks = o.entryBlocks;
        // A solid archive keeps its block framing even when not packed, unlike the per-member
        // layout below, which then stores raw bytes.
        if (!o.packEntries)
            blocks.kind = gca ? BlockKind::Gcf0 : BlockKind::Gce0;
        area = all.empty() ? Bytes{} : EncodeBlocks(all, blocks);
        if (gca && o.encipherEntries)
            Encipher(base, area.data(), area.size());
        // Blocks may span members, so there is no packed size for each one; the plain size is
        // recorded instead.
        for (const Member& m : members)
            packedSizes.push_back(m.data.size());
    } else {
        for (const Member& m : members) {
            Bytes stored = m.data;
            if (o.packEntries && !m.data.empty())
                stored = EncodeBlocks(m.data, o.entryBlocks);
            // Enciphers after packing, with a key that includes the member's name, so the
            // keystream starts afresh for each member.
            if (gca && o.encipherEntries)
                Encipher(base + m.name, stored.data(), stored.size());
            packedSizes.push_back(stored.size());
            area.insert(area.end(), stored.begin(), stored.end());
        }
    }

    // Records and names.
    Bytes table;
    for (size_t i = 0; i < members.size(); ++i) {
        const Member& m = members[i];
        // Taken over the plain data, before packing and cipher.
        const uint32_t crc = Crc32(m.data.data(), m.data.size());
        if (format3) {
            PutU32(table, crc);
            PutU32(table, m.extra);
            PutU64(table, m.time);
            PutU64(table, m.data.size());
            PutU64(table, packedSizes[i]);
        } else {
            uint32_t flags =
                (o.packEntries ? 1u : 0u) | (o.crcEntries ? 2u : 0u) | (o.encipherEntries ? 4u : 0u);
            if (o.flagsOnFirstEntryOnly && i != 0)
                flags = 0;
            PutU32(table, flags);
            PutU32(table, crc);
            PutU32(table, 0);
            PutU32(table, static_cast<uint32_t>(packedSizes[i]));
            PutU32(table, static_cast<uint32_t>(m.data.size()));
            PutU32(table, m.extra);
            // Both branches write eight bytes, which keeps the record at 32; the GCE form keeps
            // only the low half of the time.
            if (gca) {
                PutU64(table, m.time);
            } else {
                PutU32(table, static_cast<uint32_t>(m.time));
                PutU32(table, 0);
            }
        }
    }
    // The names follow after the last record, in the same order, so a name is matched to its
    // record by position.
    for (const Member& m : members) {
        const Bytes field = NameField(m.name, format3 || o.twoByteNames);
        table.insert(table.end(), field.begin(), field.end());
    }

    Bytes index;
    if (format3) {
        Bytes body;
        if (o.packIndex) {
            PutU32(body, static_cast<uint32_t>(table.size()));
            PutU32(body, 0);
            const Bytes blocks = EncodeBlocks(table, o.indexBlocks);
            body.insert(body.end(), blocks.begin(), blocks.end());
        } else {
            body = table;
        }
        uint32_t flags = (o.packIndex ? 1u : 0u) | (o.encipherIndex ? 2u : 0u) |
                         (o.packEntries ? 0x10u : 0u) | (o.encipherEntries ? 0x20u : 0u) |
                         (o.layout == Layout::Solid ? 0x100u : 0u);
        PutMagic(index, gca ? "GCA3" : "GCE3");
        PutU32(index, flags);
        // Counts the 32-byte head as well as the body, at its packed size if the index is packed.
        PutU64(index, 32 + body.size());
        PutU32(index, 0);  // check word
        PutU32(index, 0);  // CRC, filled below
        PutU32(index, static_cast<uint32_t>(members.size()));
        PutU32(index, 0);
        index.insert(index.end(), body.begin(), body.end());
        // Computed while the CRC field at offset 20 still holds zero, and before the cipher, so a
        // check must decipher first and zero that field.
        const uint32_t crc = Crc32(index.data(), index.size());
        for (int i = 0; i < 4; ++i)
            index[20 + i] = static_cast<uint8_t>(crc >> (8 * i));
        // Starts at offset 16, leaving magic, flags and size readable so that the extent of the
        // index is known before deciphering.
        if (gca && o.encipherIndex)
            Encipher(base + "Zorvek", index.data() + 16, index.size() - 16);
    } else {
        Bytes body;
        if (o.packIndex) {
            PutU32(body, static_cast<uint32_t>(table.size()));
            const Bytes blocks = EncodeBlocks(table, o.indexBlocks);
            body.insert(body.end(), blocks.begin(), blocks.end());
        } else {
            body = table;
        }
        // These eight bytes must be in the body before the head is written, because the size field
        // counts them.
        PutU32(body, 0);  // check word
        PutU32(body, 0);  // CRC
        const uint32_t flags = (o.packIndex ? 1u : 0u) | (o.indexCrc ? 2u : 0u) | (o.encipherIndex ? 4u : 0u);
        PutMagic(index, gca ? (o.layout == Layout::Solid ? "GCA1" : "GCA0")
                            : (o.layout == Layout::Solid ? "GCE1" : "GCE0"));
        PutU32(index, flags);
        PutU32(index, static_cast<uint32_t>(members.size()));
        PutU32(index, static_cast<uint32_t>(16 + body.size()));
        // Runs over the 16-byte head and then the body up to the CRC field itself, check word
        // included.
        const uint32_t crc = Crc32(body.data(), body.size() - 4, Crc32(index.data(), index.size()));
        for (int i = 0; i < 4; ++i)
            body[body.size() - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
        // Covers the body with its trailing CRC but not the head.
        if (gca && o.encipherIndex)
            Encipher(base + "Zorvek", body.data(), body.size());
        index.insert(index.end(), body.begin(), body.end());
    }

    Bytes file;
    if (located) {
        PutMagic(file, gca ? "GCAX" : "GCEX");
        PutU32(file, 0);
        // Offset of the index from the start of the file: the 16-byte locator plus the entry data.
        PutU64(file, 16 + area.size());
        file.insert(file.end(), area.begin(), area.end());
        file.insert(file.end(), index.begin(), index.end());
    } else {
        file = index;
        file.insert(file.end(), area.begin(), area.end());
    }
    return file;
}

// Strings together words picked by a seeded generator; the last one is cut to reach the exact
// size.
Bytes SampleText(size_t size, uint32_t seed) {
    static const char* const kWords[] = {"the ",    "girl ",     "studies ", "music ",   "and ",
                                         "works ",  "at ",       "a ",       "bakery ",  "in ",
                                         "town. ",  "Her ",      "father ",  "smiles. ", "\n",
                                         "Autumn ", "festival ", "week ",    "gold ",    "status "};
    Bytes out;
    uint32_t s = seed;
    while (out.size() < size) {
        s = s * 1103515245u + 12345u;
        // Uses the upper bits of s, as the low bits of such a generator repeat after short
        // periods.
        const char* w = kWords[(s >> 16) % (sizeof kWords / sizeof kWords[0])];
        out.insert(out.end(), w, w + std::strlen(w));
    }
    out.resize(size);
    return out;
}

// Each record is 7 to 14 bytes long: four for the counter, two for a field up to 1023, none to
// seven zeros and one varying byte. The last record is cut to size.
Bytes SampleBinary(size_t size, uint32_t seed) {
    Bytes out;
    uint32_t s = seed, counter = 0;
    while (out.size() < size) {
        s = s * 1103515245u + 12345u;
        // Records of a counter, a small field and runs of zero padding.
        PutU32(out, counter++);
        PutU16(out, (s >> 16) & 0x3FF);
        for (uint32_t i = 0; i < ((s >> 8) & 7); ++i)
            out.push_back(0);
        out.push_back(static_cast<uint8_t>(s >> 24));
    }
    out.resize(size);
    return out;
}

Bytes SampleRandom(size_t size, uint32_t seed) {
    Bytes out(size);
    uint64_t s = seed;
    for (uint8_t& b : out) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        // Takes the top byte of the 64-bit state, where the generator varies best, so coders find
        // little to shrink.
        b = static_cast<uint8_t>(s >> 56);
    }
    return out;
}

}  // namespace archive_writer
