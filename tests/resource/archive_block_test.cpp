// Block decoders: round trips through the test writer over every block kind and a table of
// "GCF2" parameter words, hand-made blocks, and corrupt blocks that must fail cleanly.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "resource/block_decoder.h"
#include "resource/zk_exception.h"
#include "support/archive_writer.h"

namespace aw = archive_writer;

namespace {

class MemorySource : public TzkBlockSource {
public:
    explicit MemorySource(const aw::Bytes& data) : data_(data) {}
    void ReadExact(void* buffer, uint64_t count) override {
        if (count > data_.size() - pos_)
            throw TzkException(kZkErrorRead);
        std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(count));
        pos_ += static_cast<size_t>(count);
    }
    void SkipExact(uint64_t count) override {
        if (count > data_.size() - pos_)
            throw TzkException(kZkErrorRead);
        pos_ += static_cast<size_t>(count);
    }
    size_t Position() const { return pos_; }

private:
    const aw::Bytes& data_;
    size_t pos_ = 0;
};

TzkGcfWorkArea& SharedGcfArea() {
    static std::unique_ptr<TzkGcfWorkArea> area = TzkGcfWorkArea::Create();
    return *area;
}

aw::Bytes DecodeAll(const aw::Bytes& blocks, bool gce) {
    MemorySource source(blocks);
    aw::Bytes out;
    static std::unique_ptr<TzkGceWorkArea> gceArea = TzkGceWorkArea::Create();
    while (source.Position() < blocks.size()) {
        const uint32_t n = gce ? DecodeGceBlock(source, *gceArea) : ReadGcfBlock(source, SharedGcfArea());
        const uint8_t* data = gce ? gceArea->output.get() : SharedGcfArea().output.get();
        out.insert(out.end(), data, data + n);
    }
    return out;
}

aw::Bytes Repeat(uint8_t byte, size_t count) { return aw::Bytes(count, byte); }

aw::Bytes Concat(std::initializer_list<aw::Bytes> parts) {
    aw::Bytes out;
    for (const aw::Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

aw::Bytes FromHex(const std::string& hex) {
    aw::Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string ToHex(const aw::Bytes& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

struct Input {
    const char* label;
    aw::Bytes data;
};

std::vector<Input> Inputs() {
    return {
        {"empty", {}},
        {"one byte", {0x41}},
        {"two bytes", {0x00, 0xFF}},
        // Runs whose lengths cross powers of two exercise the length code's bit counts.
        {"runs", Concat({Repeat('a', 1), Repeat('b', 2), Repeat('c', 3), Repeat('d', 4), Repeat('e', 127),
                         Repeat('f', 128), Repeat('g', 129), Repeat('h', 4095), Repeat('i', 4096),
                         Repeat('j', 4097), Repeat(0, 65537)})},
        // A match whose source is dst - 1 repeats one byte.
        {"one byte repeated", Repeat('z', 1000)},
        {"text", aw::SampleText(70000)},
        {"binary", aw::SampleBinary(50000)},
        {"random", aw::SampleRandom(20000)},
        {"all byte values",
         [] {
             aw::Bytes b;
             for (int r = 0; r < 3; ++r)
                 for (int i = 0; i < 256; ++i)
                     b.push_back(static_cast<uint8_t>(i * 7 + r));
             return b;
         }()},
    };
}

}  // namespace

struct KindCase {
    const char* label;
    aw::BlockOptions options;
    bool gce;
};
// Test logs name the case by its label rather than dumping its bytes.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.label; }

class BlockRoundTrip : public testing::TestWithParam<KindCase> {};

TEST_P(BlockRoundTrip, DecodesWhatTheWriterEncoded) {
    for (const Input& in : Inputs()) {
        aw::BlockOptions options = GetParam().options;
        options.blockSize = 32768;
        const aw::Bytes blocks = aw::EncodeBlocks(in.data, options);
        EXPECT_EQ(DecodeAll(blocks, GetParam().gce), in.data) << in.label;
    }
}

aw::BlockOptions Kind(aw::BlockKind kind, uint32_t params = 0, bool matches = true, size_t maxRun = 0) {
    aw::BlockOptions o;
    o.kind = kind;
    o.params = params;
    o.matches = matches;
    o.maxRun = maxRun;
    return o;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, BlockRoundTrip,
    testing::Values(
        KindCase{"gcf0", Kind(aw::BlockKind::Gcf0), false},
        KindCase{"gcf1", Kind(aw::BlockKind::Gcf1), false},
        KindCase{"gcf1_no_matches", Kind(aw::BlockKind::Gcf1, 0, false), false},
        // Split runs make the stage-1 symbol 255 (repeat the front byte) appear.
        KindCase{"gcf1_split_runs", Kind(aw::BlockKind::Gcf1, 0, true, 3), false},
        KindCase{"gcf2_as_gcf1",
                 Kind(aw::BlockKind::Gcf2, aw::GcfParams(0, 0, 6, 5, 0, 0, true, true, false)), false},
        KindCase{"gcf2_average",
                 Kind(aw::BlockKind::Gcf2, aw::GcfParams(4, 4, 5, 4, 2, 2, true, true, false)), false},
        KindCase{"gcf2_mixed", Kind(aw::BlockKind::Gcf2, aw::GcfParams(3, 5, 6, 4, 3, 1, true, true, true)),
                 false},
        // Weights above 4 extrapolate and push probabilities outside the cells' range.
        KindCase{"gcf2_extrapolating",
                 Kind(aw::BlockKind::Gcf2, aw::GcfParams(1, 2, 1, 2, 15, 9, true, true, true)), false},
        // Shift 0 cells reach certainty; extrapolated mixes of them stay codable.
        KindCase{"gcf2_shift0",
                 Kind(aw::BlockKind::Gcf2, aw::GcfParams(0, 0, 0, 0, 5, 7, true, true, false), true, 5),
                 false},
        KindCase{"gcf2_no_runs",
                 Kind(aw::BlockKind::Gcf2, aw::GcfParams(0, 4, 0, 5, 0, 4, false, true, false)), false},
        KindCase{"gcf2_no_mtf", Kind(aw::BlockKind::Gcf2, aw::GcfParams(2, 3, 4, 5, 1, 0, true, false, true)),
                 false},
        KindCase{"gcf2_plain",
                 Kind(aw::BlockKind::Gcf2, aw::GcfParams(0, 6, 0, 15, 0, 3, false, false, false)), false},
        KindCase{"gce0", Kind(aw::BlockKind::Gce0), true}, KindCase{"gce1", Kind(aw::BlockKind::Gce1), true},
        KindCase{"gce1_literals_only", Kind(aw::BlockKind::Gce1, 0, false), true}),
    [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.label); });

TEST(BlockDecoder, FrozenBlocksDecode) {
    // Hand-made: "aaaaa" is three literals, then the context "aa" (last written at 2)
    // gives a match of two from dst - 1; counts 3 = 0011 and 1 = 01, padded: 0x34.
    const aw::Bytes gce1 = FromHex("474345310500000000000000030000000300000001000000616161"
                                   "34");
    EXPECT_EQ(DecodeAll(gce1, true), aw::Bytes(5, 'a'));
    // A "GCF0" block of size 0 yields nothing and takes its 8 bytes.
    EXPECT_TRUE(DecodeAll(FromHex("4743463000000000"), false).empty());

    // Range-coded blocks frozen as the writer made them; they decode, and a change on
    // either side shows up here.
    const aw::Bytes text(reinterpret_cast<const uint8_t*>("abracadabra abracadabra abracadabra!"),
                         reinterpret_cast<const uint8_t*>("abracadabra abracadabra abracadabra!") + 36);
    const aw::Bytes gcf1 = aw::EncodeBlock(text, Kind(aw::BlockKind::Gcf1));
    const aw::Bytes gcf2 =
        aw::EncodeBlock(text, Kind(aw::BlockKind::Gcf2, aw::GcfParams(3, 5, 6, 4, 3, 7, true, true, true)));
    EXPECT_EQ(
        ToHex(gcf1),
        "474346312400000024000000090000001200000006000000006027439a721eba45e388c5e4787cb8bc00000240000000");
    EXPECT_EQ(ToHex(gcf2), "47434632240000002400000009000000120000000600000053467391006026c89497baf445679b07f"
                           "2c0b1619d62000240000000");
    EXPECT_EQ(DecodeAll(gcf1, false), text);
    EXPECT_EQ(DecodeAll(gcf2, false), text);
}

TEST(BlockDecoder, CorruptBlocksRaiseCodeFive) {
    const aw::Bytes text = aw::SampleText(3000);
    const aw::Bytes gcf = aw::EncodeBlock(text, Kind(aw::BlockKind::Gcf1));
    const aw::Bytes gce = aw::EncodeBlock(text, Kind(aw::BlockKind::Gce1));
    auto with = [](aw::Bytes b, size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
        return b;
    };
    const uint32_t n = gcf[8] | gcf[9] << 8 | gcf[10] << 16;
    // Twins of the near-2^32 rows below with small counts: the same layout decodes, so those
    // fail for the size of their counts alone.
    EXPECT_EQ(
        DecodeAll(FromHex("4743463102000000020000000000000006000000050000000077400000000020000000"), false),
        Repeat('x', 2));
    EXPECT_EQ(
        DecodeAll(FromHex("474346314400000004000000000000000600000005000000007730000000003a102000"), false),
        Repeat('x', 68));
    EXPECT_EQ(DecodeAll(FromHex("474345310300000000000000020000000200000001000000616268"), true),
              (aw::Bytes{'a', 'a', 'b'}));
    struct Case {
        const char* label;
        aw::Bytes block;
        bool gce;
    } cases[] = {
        {"stored block larger than the output area", with(FromHex("4743463000000000"), 4, kGcfOutputSize + 1),
         false},
        {"n larger than the transform area", with(gcf, 8, kGcfStageSize + 1), false},
        {"primary not below n", with(gcf, 12, n), false},
        {"stream lengths past the payload area", with(gcf, 16, kGcfPayloadSize), false},
        {"stream lengths past the stored data", with(gcf, 20, 100000), false},
        {"runs past n", with(gcf, 8, n / 2), false},
        {"size beyond the literals and matches", with(gcf, 4, 3001), false},
        {"truncated", aw::Bytes(gcf.begin(), gcf.end() - 10), false},
        {"gce size past its area", with(gce, 4, kGceBlockSize + 1), true},
        {"gce bit offset past the payload", with(gce, 12, 0x7FFFFFFF), true},
        {"gce literal length past the block", with(gce, 16, kGceBlockSize), true},
        {"gce more bytes than the codes give", with(gce, 4, 3001), true},
        // Literal count 0 then a match at dst 0: its context table entry is not below dst.
        {"gce match before any byte", FromHex("4743453101000000000000000000000000000000010000004000"), true},
        // Counts of 31 and 32 zero bits. Kept in 32 bits, run + 1, match + 64 and match + 1
        // wrap to 0 at 2^32 and these would decode as "xx", "xxxx" and "ab".
        {"stage-1 run of 2^32 - 1",
         FromHex("474346310200000002000000000000000f00000005000000007700000000fffffffffe8fe7c0000020000000"),
         false},
        {"stage-3 match of 2^32 - 64",
         FromHex("47434631040000000400000000000000060000000d00000000773000000000300000000ffffff808408000"),
         false},
        {"gce literal count of 2^30 + 5",
         FromHex("47434531020000000000000002000000020000000800000061620000000100000014"), true},
        {"gce literal count of 2^32 - 1",
         FromHex("474345310200000000000000020000000200000008000000616200000000fffffffe"), true},
        {"gce match of 2^32 - 1",
         FromHex("4743453102000000000000000200000002000000090000006162400000003fffffffa0"), true},
    };
    for (const Case& c : cases) {
        try {
            DecodeAll(c.block, c.gce);
            ADD_FAILURE() << c.label << ": decoded without complaint";
        } catch (const TzkException& e) {
            EXPECT_EQ(e.Code(), kZkErrorRead) << c.label;
        }
    }
}

TEST(BlockDecoder, UnknownBlockKindsDecodeToNothing) {
    // The head of an unknown kind is taken and nothing else, whatever size it claims; the
    // block after it decodes as usual. Only the skipper of solid archives refuses one.
    EXPECT_EQ(DecodeAll(FromHex("47434639ffffffff"
                                "4743463003000000616263"),
                        false),
              (aw::Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(DecodeAll(FromHex("4743453200000100"
                                "47434530020000007879"),
                        true),
              (aw::Bytes{'x', 'y'}));
    const aw::Bytes unknown = FromHex("4743463900000000");
    MemorySource source(unknown);
    try {
        SkipGcfBlock(source);
        ADD_FAILURE() << "an unknown block kind was skipped";
    } catch (const TzkException& e) {
        EXPECT_EQ(e.Code(), kZkErrorRead);
    }
}

TEST(BlockDecoder, ShiftZeroCellsDecideWithCertainty) {
    // Parameter word 0: every shift 0, plain symbols from the shared tree. The first symbol
    // drives each cell on its path to 0 (after a 1 bit) or 4096 (after a 0 bit). Probability
    // 0 then gives 1 bits whatever the code, and 4096 gives 0 bits while the code is below
    // the whole range: here the code is 0 and 0x7FFFFFFF, the two ends.
    struct Case {
        const char* label;
        aw::Bytes payload;
        aw::Bytes symbols;
    } cases[] = {
        {"cells at 0", FromHex("00ff000000000000"), {0xFF, 0xFF}},
        {"cells at 4096", FromHex("0000ffffffff0000"), {0x00, 0x00}},
    };
    for (const Case& c : cases) {
        for (uint32_t streamBytes : {0u, 8u}) {  // both ways of deciding a bit
            TzkGcfWorkArea& area = SharedGcfArea();
            DecodeGcfMtfRuns(c.payload.data(), c.payload.size(), TzkGcfParams::FromWord(0), area, 2, {},
                             streamBytes);
            EXPECT_EQ(aw::Bytes(area.stage1.get(), area.stage1.get() + 2), c.symbols)
                << c.label << " stream bytes " << streamBytes;
        }
    }
}

TEST(BlockDecoder, TwistTouchesEvery1023rdByte) {
    // Literals only, so every twisted position reaches the output: a decoder that twists
    // other positions, or none, gives different bytes at 1023, 2046 and 4092.
    const aw::Bytes data = aw::SampleRandom(5000, 9);
    const aw::Bytes blocks = aw::EncodeBlock(
        data, Kind(aw::BlockKind::Gcf2, aw::GcfParams(0, 0, 6, 5, 0, 0, true, true, true), false));
    EXPECT_EQ(DecodeAll(blocks, false), data);
}

TEST(BlockDecoder, InverseTransformOfAnyInputFollowsOneChain) {
    // Corrupt stage-1 bytes give link tables of several cycles. The decoded bytes are still
    // the plain walk from primary, however the walk is split up.
    struct Case {
        size_t n;
        uint32_t seed, primary;
    };
    for (const Case& c : {Case{1, 1, 0}, Case{2, 2, 1}, Case{7, 3, 4}, Case{4096, 4, 17}, Case{4097, 5, 4000},
                          Case{65536, 6, 0}}) {
        const aw::Bytes in = aw::SampleRandom(c.n, c.seed);
        const uint32_t n = static_cast<uint32_t>(c.n);
        std::vector<uint32_t> order(n);
        uint32_t start[256] = {};
        for (uint8_t b : in)
            ++start[b];
        for (uint32_t k = 0, sum = 0; k < 256; ++k)
            sum += std::exchange(start[k], sum);
        for (uint32_t i = 0; i < n; ++i)
            order[start[in[i]]++] = i;
        aw::Bytes expected(n);
        for (uint32_t i = 0, idx = c.primary; i < n; ++i) {
            idx = order[idx];
            expected[i] = in[idx];
        }
        std::vector<uint32_t> vector(2 * c.n);
        aw::Bytes out(n);
        InverseBwt(in.data(), out.data(), vector.data(), n, c.primary);
        EXPECT_EQ(out, expected) << "n " << c.n;
    }
}
