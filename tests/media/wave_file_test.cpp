#include <gtest/gtest.h>

#include "core/buffer_stream.h"
#include "media/wave_file.h"
#include "support/wave_writer.h"

namespace {

std::unique_ptr<TStream> Memory(const std::vector<uint8_t>& bytes) {
    auto s = std::make_unique<TBufferStream>();
    s->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    s->Seek(0, kSeekBegin);
    return s;
}

TEST(WaveFile, ChunksCountsAndReads) {
    std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    auto pcm = testwave::RiffImage({{"fmt ", testwave::PcmFmt(2, 44100, 16)}, {"data", data}});
    TWaveFile f;
    ASSERT_TRUE(f.OpenMemory(pcm.data(), static_cast<uint32_t>(pcm.size())));
    EXPECT_EQ(f.SampleCount(), 3);  // data size / block align without "fact"
    EXPECT_TRUE(f.Format().extra.empty());
    uint8_t buf[16] = {};
    EXPECT_EQ(f.Read(buf, 5), 5u);
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(f.Read(buf, 16), 7u);  // only what is left
    EXPECT_EQ(buf[0], 6);
    EXPECT_EQ(f.Read(buf, 16), 0u);
    ASSERT_TRUE(f.Rewind(0));
    EXPECT_EQ(f.Read(buf, 2), 2u);
    EXPECT_EQ(buf[1], 2);

    // A compressed file keeps the "fact" count and its extra format bytes.
    auto adpcm = testwave::Encode(testwave::Codec::MsAdpcm, 1, 22050, testwave::TestSignal(1, 3000, 22050));
    TWaveFile c;
    ASSERT_TRUE(c.OpenStream(Memory(adpcm)));
    EXPECT_EQ(c.Format().format_tag, kWaveFormatMsAdpcm);
    EXPECT_EQ(c.Format().extra.size(), 32u);  // samples per block, count, 7 coefficient pairs
    EXPECT_GE(c.SampleCount(), 3000);

    // Compressed without "fact", a chunk beyond the RIFF end, or no "data": refused.
    auto fmt = testwave::PcmFmt(1, 8000, 8);
    fmt[0] = 7;  // mu-law
    auto no_fact = testwave::RiffImage({{"fmt ", fmt}, {"data", data}});
    auto beyond = pcm;
    beyond[4] = static_cast<uint8_t>(beyond[4] - 2);
    auto no_data = testwave::RiffImage({{"fmt ", testwave::PcmFmt(2, 44100, 16)}});
    for (const auto& bad : {no_fact, beyond, no_data}) {
        TWaveFile w;
        EXPECT_FALSE(w.OpenStream(Memory(bad)));
    }
}

TEST(WaveReader, OpensFormatAndReadsData) {
    std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8};
    auto pcm =
        testwave::RiffImage({{"LIST", {0, 0, 0}}, {"fmt ", testwave::PcmFmt(2, 44100, 16)}, {"data", data}});
    TWaveReader reader;
    TWaveFormat format;
    TWaveChunk riff, chunk;
    ASSERT_EQ(WaveReaderOpenStream(Memory(pcm), &reader, &format, &riff), 0u);
    EXPECT_EQ(format.block_align, 4);
    ASSERT_EQ(WaveReaderStartData(&reader, &chunk, riff, 4), 0u);
    EXPECT_EQ(chunk.size, 4u);
    uint8_t buf[8];
    uint32_t got = 0;
    EXPECT_EQ(WaveReaderRead(&reader, 8, buf, &chunk, &got), 0u);
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(buf[0], 5);
    WaveReaderClose(&reader);

    auto no_data = testwave::RiffImage({{"fmt ", testwave::PcmFmt(2, 44100, 16)}});
    ASSERT_EQ(WaveReaderOpenStream(Memory(no_data), &reader, &format, &riff), 0u);
    EXPECT_EQ(WaveReaderStartData(&reader, &chunk, riff, 0), kWaveErrorNotWave);  // not success
    auto short_fmt = testwave::RiffImage({{"fmt ", {1, 0, 2, 0}}, {"data", data}});
    EXPECT_EQ(WaveReaderOpenStream(Memory(short_fmt), &reader, &format, &riff), kWaveErrorNotWave);
    EXPECT_EQ(WaveReaderOpen(u"no\\such.wav", &reader, &format, &riff), kWaveErrorCannotOpen);
    std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'};
    EXPECT_EQ(WaveReaderOpenStream(Memory(text), &reader, &format, &riff), kWaveErrorNotWave);
}

// Hand-made: "RIFF" <size> "WAVE", a 16-bit mono PCM "fmt " chunk, then a "data" chunk that
// claims 100 bytes of which the file holds only the first 10.
std::vector<uint8_t> CutShortPcm() {
    std::vector<uint8_t> b;
    auto put = [&b](std::initializer_list<uint8_t> bytes) { b.insert(b.end(), bytes); };
    put({'R', 'I', 'F', 'F', 136, 0, 0, 0, 'W', 'A', 'V', 'E'});
    put({'f', 'm', 't', ' ', 16, 0, 0, 0});
    put({1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0});  // PCM, mono, 8000 Hz, 16-bit
    put({'d', 'a', 't', 'a', 100, 0, 0, 0});
    put({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    return b;
}

TEST(WaveFile, DataChunkCutShortByTheFilePlaysWhatIsThere) {
    // Chunks are held to the RIFF chunk's size, not the file's: the file opens with the
    // chunk's own size and its reads end where the file does.
    auto bytes = CutShortPcm();
    TWaveFile f;
    ASSERT_TRUE(f.OpenStream(Memory(bytes)));
    EXPECT_EQ(f.DataSize(), 100u);
    EXPECT_EQ(f.SampleCount(), 50);
    uint8_t buf[128] = {};
    EXPECT_EQ(f.Read(nullptr, 4), 4u);
    EXPECT_EQ(f.Read(buf, 128), 6u);
    EXPECT_EQ(buf[0], 5);
    EXPECT_EQ(f.Read(buf, 128), 0u);
    EXPECT_EQ(f.Read(nullptr, 128), 0u);  // a skip goes no further than the file either

    // The reader functions find the chunk too; its reads end early with their error.
    TWaveReader reader;
    TWaveFormat format;
    TWaveChunk riff, chunk;
    ASSERT_EQ(WaveReaderOpenStream(Memory(bytes), &reader, &format, &riff), 0u);
    ASSERT_EQ(WaveReaderStartData(&reader, &chunk, riff, 0), 0u);
    EXPECT_EQ(chunk.size, 100u);
    uint32_t got = 1;
    EXPECT_EQ(WaveReaderRead(&reader, 8, buf, &chunk, &got), 0u);
    EXPECT_EQ(got, 8u);
    EXPECT_EQ(WaveReaderRead(&reader, 8, buf, &chunk, &got), kWaveErrorEarlyEnd);
    EXPECT_EQ(got, 0u);
    WaveReaderClose(&reader);

    // A "fmt " chunk cut short is still refused: its format cannot be read.
    std::vector<uint8_t> short_fmt(bytes.begin(), bytes.begin() + 30);
    EXPECT_FALSE(TWaveFile().OpenStream(Memory(short_fmt)));
    EXPECT_EQ(WaveReaderOpenStream(Memory(short_fmt), &reader, &format, &riff), kWaveErrorFormat);
}

TEST(WaveFile, LargeFormatChunkKeepsItsExtraBytes) {
    // A compressed format whose extra bytes run to thousands: the whole chunk is the format.
    std::vector<uint8_t> fmt = {0x11, 0, 1, 0, 0x40, 0x1F, 0, 0, 0, 0x10, 0, 0, 0, 1, 4, 0};
    const uint16_t extra = 5000;
    fmt.push_back(extra & 0xFF);
    fmt.push_back(extra >> 8);
    fmt.resize(fmt.size() + extra, 0x5A);
    auto image = testwave::RiffImage({{"fmt ", fmt}, {"fact", testwave::Le32(505)}, {"data", {1, 2, 3, 4}}});
    TWaveFile f;
    ASSERT_TRUE(f.OpenStream(Memory(image)));
    EXPECT_EQ(f.Format().extra.size(), extra);
    EXPECT_EQ(f.SampleCount(), 505);
}

}  // namespace
