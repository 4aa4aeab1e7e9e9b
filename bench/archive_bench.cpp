// Decode speed of the archive blocks beside libbz2 and zlib on the same 1 MiB inputs (text,
// binary, already compressed), the inverse transform alone, CRC-32 beside zlib's, and the
// cipher's throughput. Ends with the ratios to the outside decoders.
#include <benchmark/benchmark.h>
#include <bzlib.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "ratio_reporter.h"
#include "resource/block_decoder.h"
#include "resource/crc32.h"
#include "resource/entry_cipher.h"
#include "resource/zk_exception.h"
#include "support/archive_writer.h"

namespace aw = archive_writer;

namespace {

// Each decode run takes one codec and one kind of input, encodes that input once outside the timed
// loop, and then decodes it over and over into a buffer of the original size. The inputs and their
// encoded forms sit in function-local statics, so runs share them and get references that stay
// valid. The transform, CRC and cipher runs draw on the same inputs. At the end main finds the
// decode times again by benchmark name, so the argument order and the Codec numbering must agree
// with the names it builds.
constexpr size_t kInputSize = 1 << 20;
constexpr int kBzip2Level = 9;        // 900k blocks
// At 900000 bytes a block is smaller than the 1048576-byte input, so no input fits into a single
// one.
constexpr size_t kGcfBlock = 900000;  // the same block size, and room for incompressible data

// Feeds encoded bytes to the block decoders from memory. It keeps a reference, not a copy, so the
// bytes must outlive it; a read longer than what is left throws before anything is copied.
class MemorySource : public TzkBlockSource {
public:
    MemorySource(const aw::Bytes& data) : data_(data) {}
    void ReadExact(void* buffer, uint64_t count) override {
        if (count > data_.size() - pos_)
            throw TzkException(kZkErrorRead);
        std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(count));
        pos_ += static_cast<size_t>(count);
    }
    void SkipExact(uint64_t count) override { pos_ += static_cast<size_t>(count); }
    bool Done() const { return pos_ >= data_.size(); }

private:
    const aw::Bytes& data_;
    size_t pos_ = 0;
};

// Already-compressed input: deflate output of varied binary data.
aw::Bytes Compressed() {
    aw::Bytes out;
    for (uint32_t seed = 1; out.size() < kInputSize; ++seed) {
        const aw::Bytes src = aw::SampleBinary(4 * kInputSize, seed);
        // compressBound gives the worst-case size, so the output always fits. compress2 then
        // overwrites len with the real size, and only that many bytes are appended.
        uLongf len = compressBound(static_cast<uLong>(src.size()));
        aw::Bytes z(len);
        compress2(z.data(), &len, src.data(), static_cast<uLong>(src.size()), 9);
        out.insert(out.end(), z.begin(), z.begin() + static_cast<std::ptrdiff_t>(len));
    }
    // The last deflate stream is usually cut short here. That does no harm, because this input
    // serves only as bytes that are hard to compress and is not inflated.
    out.resize(kInputSize);
    return out;
}

// The first call builds all three inputs, whichever kind is asked for; later calls only index the
// array. The kind must be 0 to 2, in the order of kKindNames.
const aw::Bytes& Input(int kind) {
    static const aw::Bytes inputs[3] = {aw::SampleText(kInputSize), aw::SampleBinary(kInputSize),
                                        Compressed()};
    return inputs[kind];
}
const char* kKindNames[3] = {"text", "binary", "compressed"};

// The values index kCodecNames and become the first number in the benchmark names: BM_Decode/2/0
// is GCE1 on text. Reordering them means reordering the names as well.
enum Codec { kGcf1, kGcf2, kGce1, kBzip2, kZlib };
const char* kCodecNames[5] = {"GCF1", "GCF2", "GCE1", "bzip2", "zlib"};

// Encodes on the first request for a pair and answers later ones from the map. std::map does not
// move its elements on insertion, so references handed out earlier stay good.
const aw::Bytes& Encoded(Codec codec, int kind) {
    static std::map<std::pair<int, int>, aw::Bytes> cache;
    auto key = std::pair(static_cast<int>(codec), kind);
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second;
    const aw::Bytes& in = Input(kind);
    aw::Bytes out;
    aw::BlockOptions o;
    o.blockSize = kGcfBlock;
    switch (codec) {
        case kGcf1:
            o.kind = aw::BlockKind::Gcf1;
            out = aw::EncodeBlocks(in, o);
            break;
        case kGcf2:
            o.kind = aw::BlockKind::Gcf2;
            o.params = aw::GcfParams(4, 4, 5, 4, 2, 2, true, true, false);
            out = aw::EncodeBlocks(in, o);
            break;
        case kGce1:
            o.kind = aw::BlockKind::Gce1;
            // Replaces the GCF block size set above; 262144 goes into the 1 MiB input exactly four
            // times.
            o.blockSize = 262144;
            out = aw::EncodeBlocks(in, o);
            break;
        case kBzip2: {
            // libbz2 asks for room of one percent more than the input plus 600 bytes: 1048576 +
            // 10485 + 600 = 1059661. The call then sets len to the size used.
            unsigned int len = static_cast<unsigned int>(in.size() + in.size() / 100 + 600);
            out.resize(len);
            BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &len,
                                     const_cast<char*>(reinterpret_cast<const char*>(in.data())),
                                     static_cast<unsigned int>(in.size()), kBzip2Level, 0, 30);
            out.resize(len);
            break;
        }
        case kZlib: {
            uLongf len = compressBound(static_cast<uLong>(in.size()));
            out.resize(len);
            compress2(out.data(), &len, in.data(), static_cast<uLong>(in.size()), 6);
            out.resize(len);
            break;
        }
    }
    return cache.emplace(key, std::move(out)).first->second;
}

// Encoding and creating the work areas happen before the loop, so only decoding and the copy into
// out are timed. The work areas are static and are reused by later runs.
void BM_Decode(benchmark::State& state) {
    const auto codec = static_cast<Codec>(state.range(0));
    const int kind = static_cast<int>(state.range(1));
    const aw::Bytes& enc = Encoded(codec, kind);
    static std::unique_ptr<TzkGcfWorkArea> gcf = TzkGcfWorkArea::Create();
    static std::unique_ptr<TzkGceWorkArea> gce = TzkGceWorkArea::Create();
    aw::Bytes out(kInputSize);
    for (auto _ : state) {
        size_t produced = 0;
        if (codec == kBzip2) {
            // Set afresh in every pass, since the call takes the capacity in len and leaves the
            // decoded size there.
            unsigned int len = static_cast<unsigned int>(out.size());
            BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out.data()), &len,
                                       const_cast<char*>(reinterpret_cast<const char*>(enc.data())),
                                       static_cast<unsigned int>(enc.size()), 0, 0);
            produced = len;
        } else if (codec == kZlib) {
            uLongf len = out.size();
            uncompress(out.data(), &len, enc.data(), static_cast<uLong>(enc.size()));
            produced = len;
        } else {
            // Each block is copied out as the readers do, so both sides fill the same buffer.
            MemorySource source(enc);
            while (!source.Done()) {
                const uint32_t n = codec == kGce1 ? DecodeGceBlock(source, *gce) : ReadGcfBlock(source, *gcf);
                // Comparing with the room left stops a block that would overrun the buffer before
                // it is copied. If the total is still short then, the size check below reports the
                // run as an error.
                if (n > out.size() - produced)
                    break;
                std::memcpy(out.data() + produced, codec == kGce1 ? gce->output.get() : gcf->output.get(), n);
                produced += n;
            }
        }
        benchmark::DoNotOptimize(produced);
        if (produced != kInputSize)
            state.SkipWithError("decoded size differs");
    }
    // Counts decoded bytes, not encoded ones, so the rates compare across codecs whatever their
    // ratios.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kInputSize));
    // The ratio is encoded size over input size, so smaller is better. Cutting to five characters
    // truncates: 0.312987 shows as 0.312.
    state.SetLabel(std::string(kCodecNames[codec]) + " " + kKindNames[kind] + " ratio " +
                   std::to_string(static_cast<double>(enc.size()) / kInputSize).substr(0, 5));
}
BENCHMARK(BM_Decode)
    ->ArgsProduct({{kGcf1, kGcf2, kGce1, kBzip2, kZlib}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

void BM_InverseBwt(benchmark::State& state) {
    const aw::Bytes& in = Input(static_cast<int>(state.range(0)));
    uint32_t primary = 0;
    // The forward transform is done once, outside the loop; its primary index is needed again by
    // every inverse call.
    const aw::Bytes t = aw::ForwardBwt(in, &primary);
    std::vector<uint32_t> vector(2 * t.size());
    aw::Bytes out(t.size());
    for (auto _ : state) {
        InverseBwt(t.data(), out.data(), vector.data(), static_cast<uint32_t>(t.size()), primary);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
}
BENCHMARK(BM_InverseBwt)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_Crc(benchmark::State& state) {
    const aw::Bytes& in = Input(1);
    TzkCRC32 crc;
    for (auto _ : state) {
        // Argument 0 times TzkCRC32 and 1 times zlib, both over the whole binary input.
        uint32_t c = state.range(0) ? static_cast<uint32_t>(crc32(0, in.data(), static_cast<uInt>(in.size())))
                                    : crc.Compute(in.data(), in.size());
        benchmark::DoNotOptimize(c);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
    state.SetLabel(state.range(0) ? "zlib crc32" : "TzkCRC32");
}
BENCHMARK(BM_Crc)->Arg(0)->Arg(1);

void BM_Cipher(benchmark::State& state) {
    // A copy, because the cipher is given a writable buffer and the shared input must stay as it
    // is for other runs. The buffer is not restored between passes.
    aw::Bytes buffer = Input(1);
    TzkGCACryptograph cipher;
    cipher.SetKeyString("vexmorqlindat");
    for (auto _ : state) {
        cipher.Crypt(buffer.data(), buffer.size());
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buffer.size()));
}
BENCHMARK(BM_Cipher)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return RunWithRatios(argc, argv, [](const RatioReporter& reporter) {
        std::printf("\nDecode CPU time relative to bzip2 and zlib (below 1.0 is faster):\n");
        for (int kind = 0; kind < 3; ++kind) {
            auto time = [&](int codec) {
                // Must spell the name as the library does, with the codec before the kind, as in
                // BM_Decode/0/2.
                return reporter.CpuNs("BM_Decode/" + std::to_string(codec) + "/" + std::to_string(kind));
            };
            for (int codec : {kGcf1, kGcf2, kGce1}) {
                // A zero time drops the row, which also keeps zero out of the divisions below.
                if (time(codec) == 0 || time(kBzip2) == 0 || time(kZlib) == 0)
                    continue;
                std::printf("  %-10s %-4s  vs bzip2 %5.2f   vs zlib %5.2f\n", kKindNames[kind],
                            kCodecNames[codec], time(codec) / time(kBzip2), time(codec) / time(kZlib));
            }
        }
    });
}
