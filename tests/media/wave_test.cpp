/*
 * Checks the in-memory half of the wave code: parsing a RIFF image, decoding its blocks to 16-bit
 * samples, and converting a source to an output format. Images are built by the testwave helpers,
 * ParseWaveImage splits them into a format and a run of data bytes, and those two feed either a
 * TWaveDecoder or a TAcmConverter. The converter pulls its input through ReadSource, which
 * MemoryConverter serves from a buffer in pieces of a chosen size. Its formats and source total
 * are set before Open, and Convert is called only after that.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "media/acm_converter.h"
#include "media/wave_decoders.h"
#include "media/wave_format.h"
#include "support/wave_writer.h"

namespace {

using testwave::Chunk;
using testwave::Le16;
using testwave::Le32;

// The length is passed in because the images hold zero bytes: a scan for the terminator in
// "RIFF\4\0\0\0AVI " would stop after 5 of its 12 bytes.
std::vector<uint8_t> Bytes(const char* s, size_t n) { return std::vector<uint8_t>(s, s + n); }

TEST(WaveImage, ParsesChunksAndRejectsDamage) {
    auto fmt = testwave::PcmFmt(2, 44100, 16);
    std::vector<uint8_t> four = {1, 2, 3, 4};
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        bool ok;
        uint32_t data_size;
    };
    auto good = testwave::RiffImage({{"fmt ", fmt}, {"data", four}});
    auto truncated = good;
    truncated.pop_back();  // the data chunk claims one byte more than there is
    auto riff_too_big = good;
    riff_too_big[4] = 0xF0;  // RIFF size beyond the image: the walk stops at the image end
    auto riff_too_small = good;
    // Byte 4 is the low byte of the little-endian RIFF size, which counts from "WAVE": 4 bytes for
    // that, 8 for the "fmt " header, and so only 8 bytes of the format itself.
    riff_too_small[4] = 20;  // RIFF size ends inside the "fmt " chunk
    auto huge_chunk = testwave::RiffImage({{"fmt ", fmt}, {"data", four}});
    // The image ends with the 4-byte size field and 4 data bytes, so size() - 8 is the field's low
    // byte and size() - 5 its high byte. A signed 32-bit reading of the result would be negative.
    huge_chunk[huge_chunk.size() - 8] = 0xFF;
    huge_chunk[huge_chunk.size() - 5] = 0xFF;  // data size 0xFF0000FF
    // 14 bytes end just after block align and lack only bits per sample; 13 bytes cut block align
    // in half, which makes the format unusable.
    std::vector<uint8_t> fmt14(fmt.begin(), fmt.begin() + 14);
    std::vector<uint8_t> fmt13(fmt.begin(), fmt.begin() + 13);
    Case cases[] = {
        {"good", good, true, 4},
        {"odd chunk then pad", testwave::RiffImage({{"junk", {9, 9, 9}}, {"fmt ", fmt}, {"data", four}}),
         true, 4},
        {"first data wins", testwave::RiffImage({{"fmt ", fmt}, {"data", four}, {"data", {1, 2}}}), true, 4},
        {"truncated data", truncated, false, 0},
        {"RIFF larger than image", riff_too_big, true, 4},
        {"RIFF ends early", riff_too_small, false, 0},
        {"lying chunk size", huge_chunk, false, 0},
        {"14-byte fmt", testwave::RiffImage({{"fmt ", fmt14}, {"data", four}}), true, 4},
        {"13-byte fmt", testwave::RiffImage({{"fmt ", fmt13}, {"data", four}}), false, 0},
        {"empty data", testwave::RiffImage({{"fmt ", fmt}, {"data", {}}}), false, 0},
        {"no data", testwave::RiffImage({{"fmt ", fmt}}), false, 0},
        {"no fmt", testwave::RiffImage({{"data", four}}), false, 0},
        {"not WAVE", Bytes("RIFF\4\0\0\0AVI ", 12), false, 0},
        {"too short", Bytes("RIFF", 4), false, 0},
    };
    for (const auto& c : cases) {
        TWaveFormat f;
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        EXPECT_EQ(ParseWaveImage(c.image.data(), c.image.size(), &f, &data, &size), c.ok) << c.what;
        if (c.ok) {
            // For "first data wins" both chunks start with 1, so it is the size, 4 and not 2, that
            // tells which one was taken.
            EXPECT_EQ(size, c.data_size) << c.what;
            EXPECT_EQ(data[0], 1) << c.what;
        }
    }
    // A 14-byte "fmt " does not read bits per sample from the bytes after it.
    auto image = testwave::RiffImage({{"fmt ", fmt14}, {"data", {16, 0, 7, 7}}});
    TWaveFormat f;
    const uint8_t* data;
    uint32_t size;
    ASSERT_TRUE(ParseWaveImage(image.data(), image.size(), &f, &data, &size));
    // The two bytes after this chunk are the "da" of the next chunk's id, so reading on would give
    // 0x6164 instead of 0.
    EXPECT_EQ(f.bits_per_sample, 0);
    EXPECT_EQ(f.block_align, 4);
}

// Covers both signs, the ends of the range and the values next to zero. Mu-law codes are stored
// inverted and have two zeros: 0x00 inverts to 0xFF, giving ((15 * 8 + 132) << 7) - 132 = 32124,
// negative because the stored top bit is clear. A-law codes are XORed with 0x55 and have no zero,
// so the smallest results are 8 and -8.
TEST(WaveDecoders, G711Points) {
    struct {
        uint8_t code;
        int16_t linear;
    } mu[] = {{0xFF, 0}, {0x7F, 0}, {0x00, -32124}, {0x80, 32124}, {0xFE, 8}, {0x7E, -8}},
      a[] = {{0xD5, 8}, {0x55, -8}, {0xAA, 32256}, {0x2A, -32256}, {0xD4, 24}};
    for (const auto& c : mu)
        EXPECT_EQ(MuLawToLinear(c.code), c.linear) << int(c.code);
    for (const auto& c : a)
        EXPECT_EQ(ALawToLinear(c.code), c.linear) << int(c.code);
}

// Decodes every block of an image with our decoder, up to the "fact" count when there is one.
std::vector<int16_t> DecodeImage(const std::vector<uint8_t>& image, TWaveFormat* format_out = nullptr) {
    // Failure at any stage gives an empty vector, and format_out is then left untouched; the
    // caller's size check turns that into a test failure.
    TWaveFormat f;
    const uint8_t* data;
    uint32_t size;
    if (!ParseWaveImage(image.data(), image.size(), &f, &data, &size))
        return {};
    auto decoder = TWaveDecoder::Create(f);
    if (!decoder)
        return {};
    std::vector<int16_t> out;
    // DecodeBlock adds to the end of out, so the blocks join up in order. The last step passes
    // only the bytes that remain, which may be less than a whole block.
    for (uint32_t pos = 0; pos < size; pos += decoder->BlockBytes())
        if (!decoder->DecodeBlock(data + pos, std::min(decoder->BlockBytes(), size - pos), out))
            return {};
    if (format_out)
        *format_out = f;
    return out;
}

// The codecs lose detail, so the decoded samples are compared with a second decoder's result and
// not with the signal. The match must be exact: a rounding difference of one unit fails.
TEST(WaveDecoders, MatchTheReferenceDecoder) {
    using testwave::Codec;
    struct {
        Codec codec;
        uint16_t channels;
        uint32_t rate, frames;
        uint16_t tag;
    } cases[] = {
        {Codec::ImaAdpcm, 1, 22050, 5000, kWaveFormatImaAdpcm},
        {Codec::ImaAdpcm, 2, 44100, 7777, kWaveFormatImaAdpcm},
        {Codec::MsAdpcm, 1, 22050, 5000, kWaveFormatMsAdpcm},
        {Codec::MsAdpcm, 2, 44100, 7777, kWaveFormatMsAdpcm},
        {Codec::MuLaw, 2, 8000, 3001, kWaveFormatMuLaw},
        {Codec::ALaw, 1, 8000, 3001, kWaveFormatALaw},
        {Codec::Pcm8, 2, 11025, 999, kWaveFormatPcm},
    };
    for (const auto& c : cases) {
        auto signal = testwave::TestSignal(c.channels, c.frames, c.rate);
        auto image = testwave::Encode(c.codec, c.channels, c.rate, signal);
        ASSERT_FALSE(image.empty());
        auto reference = testwave::ReferenceDecode(image);
        // Guards the comparison below: a reference that came back short would otherwise shrink
        // what is compared.
        ASSERT_GE(reference.size(), signal.size());
        TWaveFormat f;
        auto ours = DecodeImage(image, &f);
        EXPECT_EQ(f.format_tag, c.tag);
        // ADPCM pads its last block; the real frames are the reference's.
        ASSERT_GE(ours.size(), reference.size()) << int(c.tag) << " " << c.channels;
        ours.resize(reference.size());
        EXPECT_EQ(ours, reference) << int(c.tag) << " " << c.channels;
    }
}

TEST(WaveDecoders, RefuseBadParameters) {
    TWaveFormat ms;
    ms.format_tag = kWaveFormatMsAdpcm;
    ms.channels = 1;
    ms.samples_per_sec = 22050;
    ms.block_align = 256;
    ms.bits_per_sample = 4;
    EXPECT_EQ(TWaveDecoder::Create(ms), nullptr);                 // no coefficients
    // Little-endian 16-bit fields: 0x01F4 = 500 samples per block, a count of 1, then the pair
    // 0x0100 and 0.
    ms.extra = {0xF4, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00};  // one pair (256, 0)
    auto d = TWaveDecoder::Create(ms);
    ASSERT_NE(d, nullptr);
    // With one coefficient pair only index 0 is valid, so setting the first byte to 1 is the sole
    // damage in an otherwise zero block.
    std::vector<uint8_t> block(256, 0);
    block[0] = 1;  // predictor index beyond the table
    std::vector<int16_t> out;
    EXPECT_FALSE(d->DecodeBlock(block.data(), 256, out));
    // Starts from an ordinary PCM format and changes one value, so the tag alone has to cause the
    // refusal. The two PCM cases below likewise vary only the channels or only the sample width.
    TWaveFormat other = TWaveFormat::Pcm(2, 44100, 16);
    other.format_tag = 0x55;
    EXPECT_EQ(TWaveDecoder::Create(other), nullptr);
    EXPECT_EQ(TWaveDecoder::Create(TWaveFormat::Pcm(3, 44100, 16)), nullptr);
    EXPECT_EQ(TWaveDecoder::Create(TWaveFormat::Pcm(2, 44100, 24)), nullptr);
}

// Damaged Microsoft ADPCM keeps decoding to full-scale samples: a step that grows with every
// code stays in range, and a prediction from extreme coefficients does not wrap.
TEST(WaveDecoders, MsAdpcmExtremesStayInRange) {
    // In the first case the coefficients are 0, so each sample is just the code times the step.
    // Code 7 multiplies the step by 614/256, about 2.4, and from 16 an unlimited step would pass
    // 2^31 within some 22 codes, well before sample 40. In the second both coefficients and both
    // start samples are -32768: the two products add up to 2^31, one more than a signed 32-bit
    // value holds. Only sample 2 is checked there, because the next prediction already uses the
    // clamped 32767.
    struct {
        const char* what;
        uint8_t coefficient[4];  // one pair, little-endian
        uint8_t s;               // high byte of both start samples
        uint8_t nibbles;
        size_t from;  // first decoded sample checked
    } cases[] = {
        {"step keeps growing", {0x00, 0x00, 0x00, 0x00}, 0x00, 0x77, 40},
        {"extreme prediction", {0x00, 0x80, 0x00, 0x80}, 0x80, 0x00, 2},
    };
    for (const auto& c : cases) {
        TWaveFormat f;
        f.format_tag = kWaveFormatMsAdpcm;
        f.channels = 1;
        f.samples_per_sec = 22050;
        f.block_align = 256;
        f.bits_per_sample = 4;
        f.extra = {
            0xF4, 0x01, 0x01, 0x00, c.coefficient[0], c.coefficient[1], c.coefficient[2], c.coefficient[3]};
        auto d = TWaveDecoder::Create(f);
        ASSERT_NE(d, nullptr);
        // Predictor 0, step 16, both samples c.s << 8, then the codes.
        std::vector<uint8_t> block = {0x00, 0x10, 0x00, 0x00, c.s, 0x00, c.s};
        // 7 header bytes leave 249 bytes of codes, two per byte; 498 codes plus the two start
        // samples make the 500 samples expected below.
        block.resize(256, c.nibbles);
        std::vector<int16_t> out;
        ASSERT_TRUE(d->DecodeBlock(block.data(), 256, out));
        ASSERT_EQ(out.size(), 500u);
        EXPECT_EQ(out[c.from], 32767) << c.what;
        if (c.nibbles) {
            // Runs for the growing step only: all 460 samples from index 40 on must sit at the
            // limit.
            EXPECT_EQ(std::count(out.begin() + c.from, out.end(), 32767), 500 - int(c.from)) << c.what;
        }
    }
}

// A converter that reads its source from memory in fixed-size pieces.
class MemoryConverter : public TAcmConverter {
public:
    // Keeps the pointer without copying, so the caller's buffer has to outlive the converter.
    MemoryConverter(const uint8_t* data, uint32_t size, uint32_t piece)
        : data_(data), size_(size), piece_(piece) {}
    uint32_t ReadSource(void* dst, uint32_t bytes) override {
        // Hands out the least of what is asked, the piece size and what is left, so pos_ cannot
        // pass size_. With a piece of 7, a request for 4096 bytes gets 7. Once the data is used up
        // the result is 0.
        uint32_t n = std::min({bytes, piece_, size_ - pos_});
        std::memcpy(dst, data_ + pos_, n);
        pos_ += n;
        return n;
    }

private:
    const uint8_t* data_;
    uint32_t size_, pos_ = 0, piece_;
};

std::vector<uint8_t> ConvertAll(const std::vector<uint8_t>& image, uint32_t piece, uint32_t frames_limit,
                                const TWaveFormat& out_format, uint32_t ask = 4000) {
    TWaveFormat f;
    const uint8_t* data;
    uint32_t size;
    // EXPECT is used here because the ASSERT macros return without a value and so do not compile
    // in a function that returns one.
    EXPECT_TRUE(ParseWaveImage(image.data(), image.size(), &f, &data, &size));
    MemoryConverter conv(data, size, piece);
    conv.SetFormats(f, out_format, 16384);
    conv.SetSourceTotal(size);
    conv.SetSourceFrames(frames_limit);
    EXPECT_TRUE(conv.Open(0));
    std::vector<uint8_t> out, buf(ask);
    // A call that fills less than was asked marks the end. When the output is an exact multiple,
    // one further call returns 0: 48000 bytes at 4000 a call take 12 full calls and a 13th empty
    // one.
    for (;;) {
        uint32_t n = conv.Convert(buf.data(), ask);
        out.insert(out.end(), buf.begin(), buf.begin() + n);
        if (n < ask)
            break;
    }
    return out;
}

TEST(AcmConverter, OutputDoesNotDependOnSourceReadSize) {
    const TWaveFormat device = TWaveFormat::Pcm(2, 44100, 16);
    auto signal = testwave::TestSignal(1, 6000, 22050);
    auto image = testwave::Encode(testwave::Codec::ImaAdpcm, 1, 22050, signal);
    auto a = ConvertAll(image, 4096, 6000, device);
    // Neither 7 nor 333 is a multiple of the 4-byte output frame, and the next run goes down to
    // single bytes, so blocks arrive in fragments and frames are split between Convert calls.
    auto b = ConvertAll(image, 7, 6000, device, 333);
    auto c = ConvertAll(image, 1, 6000, device, 1);
    EXPECT_EQ(a.size(), TAcmConverter::ConvertedFrames(6000, 22050, 44100) * 4);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
}

TEST(AcmConverter, ConvertsChannelsAndRate) {
    // 16-bit mono 22050 -> stereo 44100: each source frame, then the midpoint to the next,
    // on both sides; the last frame is held.
    std::vector<int16_t> src = {0, 1000, -3000, 32767, -32768};
    auto image = testwave::Pcm16Wave(1, 22050, src);
    auto out = ConvertAll(image, 4096, 0xFFFFFFFF, TWaveFormat::Pcm(2, 44100, 16));
    ASSERT_EQ(out.size(), 10u * 4);
    std::vector<int16_t> s(out.size() / 2);
    std::memcpy(s.data(), out.data(), out.size());
    for (size_t k = 0; k < src.size(); ++k) {
        int32_t next = k + 1 < src.size() ? src[k + 1] : src[k];
        // At twice the rate the in-between frame lies at fraction 32768/65536. From 1000 to -3000
        // that gives 1000 - 2000 = -1000; from 32767 to -32768 the shift rounds down, giving -1.
        // For the last frame next equals src[k], so the value is held.
        int32_t mid = src[k] + int32_t((int64_t(next - src[k]) * 32768) >> 16);
        EXPECT_EQ(s[4 * k], src[k]);
        EXPECT_EQ(s[4 * k + 1], src[k]);
        EXPECT_EQ(s[4 * k + 2], mid);
        EXPECT_EQ(s[4 * k + 3], mid);
    }
    // Same format: a bit-exact copy. Stereo to mono 8-bit: average, then to unsigned bytes.
    auto stereo = testwave::TestSignal(2, 1000, 44100);
    auto copy =
        ConvertAll(testwave::Pcm16Wave(2, 44100, stereo), 7, 0xFFFFFFFF, TWaveFormat::Pcm(2, 44100, 16));
    ASSERT_EQ(copy.size(), stereo.size() * 2);
    EXPECT_EQ(std::memcmp(copy.data(), stereo.data(), copy.size()), 0);
    auto mono8 = ConvertAll(testwave::Pcm16Wave(2, 44100, {1000, 3000, -256, -512}), 4096, 0xFFFFFFFF,
                            TWaveFormat::Pcm(1, 44100, 8));
    // The averages are 2000 and -384. The shift rounds down, so they become 7 + 128 = 135 and -2 +
    // 128 = 126.
    EXPECT_EQ(mono8, (std::vector<uint8_t>{uint8_t((2000 >> 8) + 128), uint8_t((-384 >> 8) + 128)}));
    EXPECT_EQ(TAcmConverter::ConvertedFrames(22050, 22050, 44100), 44100u);
    // 3 * 44100 / 48000 is about 2.76, and the result is 3: the fraction is not cut off.
    EXPECT_EQ(TAcmConverter::ConvertedFrames(3, 48000, 44100), 3u);
    EXPECT_EQ(TAcmConverter::ConvertedFrames(1000, 44100, 44100), 1000u);
}

// A lying sample rate far from the output's keeps the converter's buffers small: a source at
// 1000 times the output rate reads its blocks a few at a time, and one at 1 Hz hands out its
// first block's frames (each held for 44100 output frames) without converting all of it.
TEST(AcmConverter, ExtremeRatesStayBounded) {
    const TWaveFormat device = TWaveFormat::Pcm(2, 44100, 16);
    {
        std::vector<int16_t> src(200000);
        // Neighbouring samples differ, with the cast wrapping to 16 bits, so reading a source
        // frame one off shows up in the comparison.
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = static_cast<int16_t>(i * 7);
        const std::vector<uint8_t> data(reinterpret_cast<const uint8_t*>(src.data()),
                                        reinterpret_cast<const uint8_t*>(src.data() + src.size()));
        MemoryConverter conv(data.data(), static_cast<uint32_t>(data.size()), 65536);
        conv.SetFormats(TWaveFormat::Pcm(1, 44100 * 1000, 16), device, 16384);
        conv.SetSourceTotal(static_cast<uint32_t>(data.size()));
        ASSERT_TRUE(conv.Open(0));
        EXPECT_LE(conv.SourceBlockBytes(), 1u << 20);
        std::vector<int16_t> out(1000);
        // 200000 source frames at 1000 to 1 make 200 output frames of 4 bytes, fewer than the 2000
        // bytes asked for. Output frame j falls exactly on source frame j * 1000, so no
        // interpolation enters the expected value.
        ASSERT_EQ(conv.Convert(out.data(), 2000), 800u);  // 200 frames
        for (size_t j = 0; j < 200; ++j)
            EXPECT_EQ(out[2 * j], src[j * 1000]) << j;
    }
    {
        TWaveFormat ima;
        ima.format_tag = kWaveFormatImaAdpcm;
        ima.channels = 1;
        ima.samples_per_sec = 1;
        // The 4-byte header carries the first sample and the other 65528 bytes hold two codes
        // each: 65528 * 2 + 1 = 131057.
        ima.block_align = 65532;  // 131057 frames
        ima.bits_per_sample = 4;
        std::vector<uint8_t> block(ima.block_align, 0);
        block[1] = 0x10;  // every frame 4096: code 0 at the smallest step keeps it
        MemoryConverter conv(block.data(), static_cast<uint32_t>(block.size()), 65536);
        conv.SetFormats(ima, device, 16384);
        conv.SetSourceTotal(static_cast<uint32_t>(block.size()));
        ASSERT_TRUE(conv.Open(0));
        std::vector<int16_t> out(2 * 44100);
        ASSERT_EQ(conv.Convert(out.data(), 44100 * 4), 44100u * 4);
        EXPECT_EQ(out[0], 4096);
        // The right-hand sample of the last frame asked for: one second of output, which is the
        // time a single source frame lasts at 1 Hz.
        EXPECT_EQ(out[2 * 44099 + 1], 4096);
    }
}

TEST(AcmConverter, DamagedBlockKeepsWhatCameBefore) {
    auto signal = testwave::TestSignal(1, 4000, 22050);
    auto image = testwave::Encode(testwave::Codec::MsAdpcm, 1, 22050, signal);
    TWaveFormat f;
    const uint8_t* data;
    uint32_t size;
    ASSERT_TRUE(ParseWaveImage(image.data(), image.size(), &f, &data, &size));
    std::vector<uint8_t> damaged(data, data + size);
    // A mono block starts with its predictor index, so the byte at offset block_align belongs to
    // the second block and the first stays intact.
    damaged[f.block_align] = 0xEE;  // the second block's predictor index
    MemoryConverter conv(damaged.data(), size, 4096);
    conv.SetFormats(f, TWaveFormat::Pcm(1, 22050, 16), 16384);
    conv.SetSourceTotal(size);
    ASSERT_TRUE(conv.Open(0));
    // Room for far more than the 4000 frames need, so a single call runs into the damaged block.
    std::vector<uint8_t> out(1 << 20);
    uint32_t got = conv.Convert(out.data(), static_cast<uint32_t>(out.size()));
    auto decoder = TWaveDecoder::Create(f);
    // The output has the source's rate and channel count, so each decoded frame is exactly one
    // 2-byte sample.
    EXPECT_EQ(got, decoder->BlockFrames() * 2);  // the first block, not 0
    // The failure lasts: a later call neither retries the bad block nor skips to the one after it.
    EXPECT_EQ(conv.Convert(out.data(), 100), 0u);
}

}  // namespace
