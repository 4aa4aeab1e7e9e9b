// Sound costs: mixing per output frame for 1, 8 and 32 voices of mixed formats (against the
// 1024-frame callback period), Ogg and ADPCM refill per stream block, and whole Ogg loads.
// Figures are given per second of audio (items = frames or bytes of 44.1 kHz output).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/buffer_stream.h"
#include "media/ogg_sound.h"
#include "media/sound_device.h"
#include "media/stream_sound.h"
#include "platform/mixer.h"
#include "platform/platform.h"
#include "support/ogg_writer.h"
#include "support/wave_writer.h"

namespace {

// Measures three separate costs: mixing many voices into one callback buffer, refilling a stream
// block from compressed data, and decoding a whole Ogg file at load. The mixing run drives a
// plat::Mixer directly, while the other two open a headless TSoundDevice for as long as their
// sounds live. Test files are encoded in memory before the timed loops, so neither encoding nor
// disk access enters the figures. At 44.1 kHz the 1024 frames last 23.2 ms, which is the time one
// mixing pass has to stay within.
constexpr size_t kCallbackFrames = 1024;
constexpr uint32_t kOutputRate = 44100;

// Derives the two dependent fields from the others: 2 channels of 16 bits give a block_align of 4,
// and at 44100 Hz 176400 bytes per second.
plat::PcmFormat Format(uint16_t channels, uint32_t rate, uint16_t bits) {
    plat::PcmFormat f;
    f.channels = channels;
    f.samples_per_sec = rate;
    f.bits_per_sample = bits;
    f.block_align = static_cast<uint16_t>(channels * bits / 8);
    f.avg_bytes_per_sec = f.block_align * rate;
    return f;
}

void BM_MixVoices(benchmark::State& state) {
    plat::Mixer mixer(kOutputRate);
    const plat::PcmFormat formats[] = {Format(2, 44100, 16), Format(1, 22050, 16), Format(2, 22050, 8),
                                       Format(1, 11025, 8)};
    std::vector<std::shared_ptr<plat::MixerVoice>> voices;
    for (int i = 0; i < state.range(0); ++i) {
        // Formats repeat every 4 voices, volumes every 5 and pans every 3, so no two of the 32
        // voices share all three settings. With one voice only the 44.1 kHz stereo format is
        // mixed.
        const auto& f = formats[i % 4];
        // The size asked for is one second of audio in the voice's own format.
        auto v = mixer.CreateVoice(f, f.avg_bytes_per_sec, nullptr);
        uint32_t n = 0;
        uint8_t* p = v->Lock(0, v->Size(), &n);
        for (uint32_t k = 0; k < n; ++k)
            p[k] = static_cast<uint8_t>(k * 31);
        v->SetVolume(-300 * (i % 5));
        v->SetPan(1000 * (i % 3) - 1000);
        v->Play(true);
        voices.push_back(std::move(v));
    }
    // Two samples per frame for stereo; Mix is given the count in frames, not samples.
    std::vector<int16_t> out(kCallbackFrames * 2);
    for (auto _ : state) {
        mixer.Mix(out.data(), kCallbackFrames);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kCallbackFrames);
    // Seconds of mixing per second of audio: the share of the callback period it takes.
    state.counters["realtime_share"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kCallbackFrames) / kOutputRate,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixVoices)->Arg(1)->Arg(8)->Arg(32);

// Ties the device to a scope. Headless mode is set before Open so that it is already in force when
// the device opens. Declare this ahead of any sound, so that the sound is destroyed first and the
// device closes last.
class HeadlessDevice {
public:
    HeadlessDevice() {
        plat::SetHeadless(true);
        TSoundDevice::Open(nullptr, nullptr, kOutputRate, 16, true);
    }
    ~HeadlessDevice() { TSoundDevice::Close(); }
};

std::unique_ptr<TStream> Memory(const std::vector<uint8_t>& bytes) {
    auto s = std::make_unique<TBufferStream>();
    s->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Writing leaves the position at the end; a reader must start from the first byte.
    s->Seek(0, kSeekBegin);
    return s;
}

// One stream block (32768 bytes of 44.1 kHz stereo output) read from the source, looping.
template <typename Stream>
void RefillBlocks(benchmark::State& state, const std::vector<uint8_t>& file) {
    HeadlessDevice device;
    {
        Stream s;
        if (!s.OpenStream(u"bench", Memory(file))) {
            state.SkipWithError("open failed");
            return;
        }
        std::vector<uint8_t> block(s.BlockSize());
        for (auto _ : state) {
            // Starting from zero makes a read that fails without setting got count as short too,
            // and so rewind the source.
            uint32_t got = 0;
            s.SourceRead(block.data(), s.BlockSize(), &got);
            if (got < s.BlockSize())
                s.SourceSeek(0);
            benchmark::DoNotOptimize(block.data());
        }
        state.SetBytesProcessed(state.iterations() * s.BlockSize());
        // A 16-bit stereo frame takes 4 bytes, so a block of 32768 bytes stands for 32768 / 176400
        // = 0.186 s of audio.
        state.counters["audio_seconds_per_second"] =
            benchmark::Counter(static_cast<double>(state.iterations() * s.BlockSize()) / (kOutputRate * 4),
                               benchmark::Counter::kIsRate);
    }
}

void BM_OggRefillBlock(benchmark::State& state) {
    // The library may call this function several times while it settles the iteration count;
    // static keeps the encoding to the first call.
    static const auto ogg = testogg::Encode(2, 44100, testwave::TestSignal(2, 44100 * 5, 44100));
    RefillBlocks<TOggStreamSound>(state, ogg);
}
BENCHMARK(BM_OggRefillBlock);

void BM_AdpcmRefillBlock(benchmark::State& state) {
    static const auto wav =
        testwave::Encode(testwave::Codec::ImaAdpcm, 2, 22050, testwave::TestSignal(2, 22050 * 5, 22050));
    RefillBlocks<TWaveStreamSound>(state, wav);
}
BENCHMARK(BM_AdpcmRefillBlock);

void BM_StaticOggLoad(benchmark::State& state) {
    const uint32_t seconds = static_cast<uint32_t>(state.range(0));
    // Not static, unlike the streams above: the length depends on the argument, and a static would
    // keep the first one for every later run.
    const auto ogg = testogg::Encode(2, 44100, testwave::TestSignal(2, 44100 * seconds, 44100));
    HeadlessDevice device;
    for (auto _ : state) {
        // Built and destroyed inside the loop, so each pass pays for a full load and its release.
        TOggSound s;
        if (!s.LoadMemory(ogg.data(), static_cast<uint32_t>(ogg.size()), 8)) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(s.GetDataSize());
    }
    state.counters["audio_seconds_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations() * seconds), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StaticOggLoad)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
