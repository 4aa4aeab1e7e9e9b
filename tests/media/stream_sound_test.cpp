/*
 * Tests sounds played from an open file or memory stream through a buffer of 16 blocks, which is
 * refilled in the background while the device mixes. Many tests build a signal, mix an exact
 * number of frames and compare them with the source, so a slip of one frame at a refill, loop,
 * pause or end shows. RenderPaced waits for the refills after each piece; plain Render does not,
 * and serves where the race is the point. For 44100 Hz 16-bit stereo the buffer is 16 * 32768
 * bytes, or 131072 frames, which decides whether a signal is longer than the buffer.
 */
#include <gtest/gtest.h>

#include <vorbis/vorbisfile.h>

#include <cstring>
#include <fstream>

#include "core/buffer_stream.h"
#include "core/path.h"
#include "media/stream_sound.h"
#include "sound_test_util.h"
#include "support/ogg_writer.h"
#include "support/wave_writer.h"

namespace {

using StreamTest = HeadlessSoundTest;

std::u16string WriteTemp(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string host = ScratchFolder() + "/" + name;
    std::ofstream(host, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return FromHostPath(host);
}

std::unique_ptr<TStream> MemoryStream(const std::vector<uint8_t>& bytes) {
    auto s = std::make_unique<TBufferStream>();
    s->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Writing leaves the stream at its end; rewound, it reads from the first byte as a freshly
    // opened file would.
    s->Seek(0, kSeekBegin);
    return s;
}

// A stereo ramp whose every frame differs, so any slip shows.
std::vector<int16_t> RampSignal(uint32_t frames) {
    std::vector<int16_t> s(2 * size_t(frames));
    for (uint32_t i = 0; i < frames; ++i) {
        // Left wraps at 16 bits and right counts down, starting over every 30000 frames: frame
        // 10000 holds 7 * 10000 - 65536 = 4464 and -10000. The two repeat at different intervals,
        // so a pair stays unique in signals of these lengths.
        s[2 * i] = static_cast<int16_t>(i * 7);
        s[2 * i + 1] = static_cast<int16_t>(-static_cast<int32_t>(i % 30000));
    }
    return s;
}

std::vector<int16_t> Frames(const std::vector<int16_t>& s, size_t from, size_t to) {
    return std::vector<int16_t>(s.begin() + 2 * from, s.begin() + 2 * to);
}

// The option is gives a loop start in samples and it gives one in milliseconds, in either order.
// Digits end at the first other character, so is12abc is 12, and an unknown option is skipped
// without ending the list.
TEST(StreamOptions, ParsesLoopStarts) {
    struct {
        const char16_t* spec;
        const char16_t* name;
        uint32_t samples, ms;
    } cases[] = {
        {u"bgm\\a.ogg", u"bgm\\a.ogg", 0, 0},
        {u"a.ogg;is44100", u"a.ogg", 44100, 0},
        {u"a.ogg;it1500;is10", u"a.ogg", 10, 1500},
        {u"a.ogg;x", u"a.ogg", 0, 0},
        {u"a.ogg;is12abc", u"a.ogg", 12, 0},
        {u"a.ogg;is5;x;it9", u"a.ogg", 5, 0},
        {u"a.ogg;", u"a.ogg", 0, 0},
    };
    for (const auto& c : cases) {
        std::u16string name;
        // Neither number has a value here, so the parser must write both even for a name without
        // options, giving 0 for an option that is absent.
        uint32_t samples, ms;
        ParseStreamOptions(c.spec, &name, &samples, &ms);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(samples, c.samples);
        EXPECT_EQ(ms, c.ms);
    }
}

// In each row the block is the largest power of two within a quarter of the bytes per second: 2 *
// 44100 * 2 = 176400, a quarter is 44100, so 32768; 8-bit mono at 8000 Hz has 2000, so 1024.
TEST_F(StreamTest, BlockAndBufferSizeFollowTheFormat) {
    struct {
        uint16_t channels;
        uint32_t rate;
        uint16_t bits;
        uint32_t block;
    } cases[] = {{2, 44100, 16, 32768}, {1, 22050, 16, 8192}, {1, 11025, 8, 2048},
                 {2, 48000, 16, 32768}, {1, 8000, 8, 1024},   {2, 22050, 8, 8192}};
    for (const auto& c : cases) {
        auto image = testwave::RiffImage({{"fmt ", testwave::PcmFmt(c.channels, c.rate, c.bits)},
                                          {"data", std::vector<uint8_t>(4096, 0x80)}});
        TStreamSound s;
        ASSERT_TRUE(s.OpenStream(u"x.wav", MemoryStream(image))) << c.rate;
        EXPECT_EQ(s.BlockSize(), c.block) << c.channels << " " << c.rate << " " << c.bits;
        EXPECT_EQ(s.BufferSize(), 16 * c.block);
    }
    // The converted stream always has the device's format.
    auto adpcm = testwave::Encode(testwave::Codec::ImaAdpcm, 1, 22050, testwave::TestSignal(1, 3000, 22050));
    TWaveStreamSound w;
    ASSERT_TRUE(w.OpenStream(u"x.wav", MemoryStream(adpcm)));
    EXPECT_EQ(w.BlockSize(), 32768u);
    EXPECT_EQ(w.SourceFormat().samples_per_sec, 44100u);
}

TEST_F(StreamTest, LoopStartsFromOptions) {
    auto image = testwave::Pcm16Wave(2, 44100, RampSignal(1000));
    struct {
        const char16_t* spec;
        uint32_t samples, bytes;
    } cases[] = {{u"a.wav;is44100", 44100, 176400},
                 {u"a.wav;it1500;is10", 66150, 264600},
                 {u"a.wav;x", 0, 0},
                 {u"a.wav;is12abc", 12, 48}};
    // A start in milliseconds wins over one in samples: 1500 ms are 66150 samples, times 4 bytes
    // 264600. Starts past the 1000 frames of this file are still taken as given when it opens.
    for (const auto& c : cases) {
        TStreamSound s;
        ASSERT_TRUE(s.OpenStream(c.spec, MemoryStream(image)));
        EXPECT_EQ(s.GetName(), u"a.wav");
        EXPECT_EQ(s.LoopStartSamples(), c.samples) << int(c.spec[7]);
        EXPECT_EQ(s.LoopStartBytes(), c.bytes);
    }
}

// Plays a stream and checks the mixed output against the source followed by its loop region.
void ExpectLoopedOutput(TStreamSound& s, const std::vector<int16_t>& source, uint32_t loop_frame,
                        size_t frames, std::vector<int16_t> out) {
    size_t total = source.size() / 2;
    std::vector<int16_t> expected;
    // The part before the loop start is expected once, and each later pass wraps to loop_frame.
    // With 30000 frames and a start of 10000, frame 30000 of the output is source frame 10000
    // again.
    size_t pos = 0;
    while (expected.size() < frames * 2) {
        expected.push_back(source[2 * pos]);
        expected.push_back(source[2 * pos + 1]);
        if (++pos == total)
            pos = loop_frame;
    }
    ASSERT_EQ(out.size(), expected.size());
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], expected[i]) << "frame " << i / 2;
    EXPECT_TRUE(s.IsPlaying(-1));
}

TEST_F(StreamTest, LoopingRepeatsTheLoopRegionBitExact) {
    // Shorter than the buffer (the prefill repeats it) and longer than the buffer.
    // Pieces of three blocks make the refill wake-ups merge: the writer must still catch up.
    struct {
        uint32_t frames, loop;
        size_t piece;
    } cases[] = {{30000, 10000, 1024}, {200000, 44100, 1024}, {50000, 0, 1024}, {300000, 1000, 3 * 8192}};
    for (const auto& c : cases) {
        auto source = RampSignal(c.frames);
        auto path = WriteTemp("loop_test.wav", testwave::Pcm16Wave(2, 44100, source));
        TStreamSound s;
        const std::string digits = std::to_string(c.loop);
        std::u16string spec = path + u";is" + std::u16string(digits.begin(), digits.end());
        ASSERT_TRUE(s.Open(spec, 8));
        ASSERT_EQ(s.Play(true, -1), 0);
        // One full pass, two passes of the loop region and part of another: for 30000 frames
        // looped from 10000 that is 30000 + 2 * 20000 + 12345 = 82345.
        size_t frames = c.frames + 2 * (c.frames - c.loop) + 12345;
        ExpectLoopedOutput(s, source, c.loop, frames, RenderPaced(frames, c.piece));
        EXPECT_TRUE(s.Stop(-1));
        EXPECT_FALSE(s.IsPlaying(-1));
    }
}

TEST_F(StreamTest, OneShotStopsByItselfAndReplaysFromTheStart) {
    auto source = RampSignal(150000);  // longer than the buffer
    TStreamSound s;
    ASSERT_TRUE(s.OpenStream(u"once.wav", MemoryStream(testwave::Pcm16Wave(2, 44100, source))));
    EXPECT_EQ(s.GetLength(), 150000u * 1000 / 44100);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(s.Play(false, -1), 0);
        // Mixes six blocks of 8192 frames more than the data has, which leaves the stream room to
        // notice its end, play silence and stop without a call to Stop.
        auto out = RenderPaced(150000 + 3 * 8192 * 2);
        EXPECT_EQ(Frames(out, 0, 150000), source) << round;
        EXPECT_EQ(Frames(out, 150000, 150000 + 8192), std::vector<int16_t>(2 * 8192, 0));
        EXPECT_FALSE(s.IsPlaying(-1)) << round;
        EXPECT_EQ(s.GetPosition(), 0u);
    }
    // Eight-bit data is padded with its own silence, 0x80.
    TStreamSound eight;
    ASSERT_TRUE(eight.OpenStream(u"e.wav",
                                 MemoryStream(testwave::Pcm8Wave(1, 44100, std::vector<uint8_t>(100, 200)))));
    eight.Play(false, -1);
    auto out = RenderPaced(300);
    // The last sample gives (200 - 128) * 256 = 18432, and the next frame must be 0; padding with
    // zero bytes would give -32768 there.
    EXPECT_EQ(out[2 * 99], (200 - 128) * 256);
    EXPECT_EQ(out[2 * 100], 0);
}

TEST_F(StreamTest, PauseKeepsThePosition) {
    auto source = RampSignal(200000);
    TStreamSound s;
    ASSERT_TRUE(s.OpenStream(u"p.wav;is1000", MemoryStream(testwave::Pcm16Wave(2, 44100, source))));
    s.Play(true, -1);
    RenderPaced(70000);
    EXPECT_TRUE(s.Pause(-1));
    EXPECT_FALSE(s.IsPlaying(-1));
    // The position counts bytes, 4 to a frame, and follows what has been mixed; frame 70000 is not
    // on a block boundary, so a count of refilled blocks would not match.
    EXPECT_EQ(s.GetPosition(), 70000u * 4);
    EXPECT_FALSE(s.Pause(-1));
    s.Play(true, -1);
    EXPECT_EQ(RenderPaced(5000), Frames(source, 70000, 75000));
    // Beyond the end the position maps back into the loop region.
    RenderPaced(200000 - 75000 + 500);
    s.Pause(-1);
    // 125500 frames from frame 75000 run 500 past the end, and the loop starts at 1000, so the
    // position is frame 1500, byte 6000.
    EXPECT_EQ(s.GetPosition(), (1000u + 500) * 4);
    s.Play(true, -1);
    EXPECT_EQ(RenderPaced(100), Frames(source, 1500, 1600));
    s.Stop(-1);
    EXPECT_EQ(s.GetPosition(), 0u);
}

std::vector<uint8_t> ConvertedReference(const std::vector<uint8_t>& image) {
    // What the converter gives for the whole file at the device's format.
    class Mem : public TAcmConverter {
    public:
        Mem(const uint8_t* d, uint32_t n) : d_(d), n_(n) {}
        uint32_t ReadSource(void* dst, uint32_t bytes) override {
            uint32_t k = std::min(bytes, n_ - p_);
            std::memcpy(dst, d_ + p_, k);
            p_ += k;
            return k;
        }
        const uint8_t* d_;
        uint32_t n_, p_ = 0;
    };
    TWaveFile file;
    // The file object is needed only for its sample count. The converter reads straight from image
    // through the data pointer, so image has to outlive it.
    EXPECT_TRUE(file.OpenMemory(image.data(), static_cast<uint32_t>(image.size())));
    TWaveFormat f;
    const uint8_t* data;
    uint32_t size;
    EXPECT_TRUE(ParseWaveImage(image.data(), image.size(), &f, &data, &size));
    Mem conv(data, size);
    conv.SetFormats(f, TWaveFormat::Pcm(2, 44100, 16), 16384);
    conv.SetSourceTotal(size);
    conv.SetSourceFrames(static_cast<uint32_t>(file.SampleCount()));
    EXPECT_TRUE(conv.Open(0));
    // 64 MiB is far more than the longest conversion here, about 110250 * 2 frames * 4 bytes =
    // 882000; the unused rest is cut off by the byte count that Convert returns.
    std::vector<uint8_t> out(64 << 20);
    out.resize(conv.Convert(out.data(), static_cast<uint32_t>(out.size())));
    return out;
}

TEST_F(StreamTest, ConvertedStreamPlaysItsWholeLength) {
    // 22050 Hz ADPCM: the stream must not stop at half its converted length.
    for (uint32_t frames : {22050u, 5 * 22050u}) {
        auto image =
            testwave::Encode(testwave::Codec::ImaAdpcm, 1, 22050, testwave::TestSignal(1, frames, 22050));
        auto reference = ConvertedReference(image);
        // The "fact" count covers the whole last block, so a little more than the signal.
        ASSERT_GE(reference.size(), size_t(frames) * 2 * 4);
        TWaveStreamSound s;
        ASSERT_TRUE(s.OpenStream(u"adpcm.wav", MemoryStream(image)));
        // Size and length are those of the converted output: 22050 source frames become 44100 of 4
        // bytes, 176400 in all, or 1000 ms, and slightly more for the last block.
        EXPECT_EQ(s.GetDataSize(), reference.size());
        EXPECT_EQ(s.GetLength(), reference.size() * 1000 / 176400);
        s.Play(false, -1);
        auto out = RenderPaced(2 * frames + 3 * 32768 / 4 * 2);
        ASSERT_GE(out.size() * 2, reference.size());
        EXPECT_EQ(std::memcmp(out.data(), reference.data(), reference.size()), 0) << frames;
        EXPECT_FALSE(s.IsPlaying(-1));
    }
}

TEST_F(StreamTest, ConvertedSeekCountsOutputBytes) {
    auto image = testwave::Encode(testwave::Codec::MsAdpcm, 2, 22050, testwave::TestSignal(2, 20000, 22050));
    auto reference = ConvertedReference(image);
    TWaveStreamSound s;
    ASSERT_TRUE(s.OpenStream(u"ms.wav", MemoryStream(image)));
    for (uint32_t sample : {0u, 1u, 12345u, 39999u}) {
        // The seek counts samples of the 44100 Hz output. An odd one such as 12345 falls between
        // two source samples at 22050 Hz, and must still give the same bytes as a conversion run
        // from the start.
        ASSERT_EQ(s.SourceSeek(sample), 0);
        std::vector<uint8_t> got(400);
        uint32_t n = 0;
        s.SourceRead(got.data(), 400, &n);
        // The read may come up short at the end: sample 39999 starts at byte 159996, and the
        // output is 20000 * 2 * 4 = 160000 bytes or a little more.
        size_t expect_n = std::min<size_t>(400, reference.size() - size_t(sample) * 4);
        ASSERT_EQ(n, expect_n) << sample;
        EXPECT_EQ(std::memcmp(got.data(), reference.data() + size_t(sample) * 4, n), 0) << sample;
    }
}

// Decodes with vorbisfile's own file calls, apart from the stream class under test. A failed open
// gives an empty result.
std::vector<int16_t> OvReadAll(const std::vector<uint8_t>& ogg) {
    std::string host = ScratchFolder() + "/ovread.ogg";
    std::ofstream(host, std::ios::binary).write(reinterpret_cast<const char*>(ogg.data()), ogg.size());
    OggVorbis_File vf;
    std::vector<int16_t> out;
    if (ov_fopen(host.c_str(), &vf) < 0)
        return out;
    char buf[4096];
    int section;
    long n;
    while ((n = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &section)) != 0) {
        // A negative result is a hole or damage in the data, not the end; decoding goes on behind
        // it, and only 0 ends the loop.
        if (n < 0)
            continue;
        size_t at = out.size();
        out.resize(at + n / 2);
        std::memcpy(out.data() + at, buf, n);
    }
    ov_clear(&vf);
    return out;
}

TEST_F(StreamTest, LoopedOggRunsPastItsLengthWithoutAGap) {
    auto ogg = testogg::Encode(2, 44100, testwave::TestSignal(2, 60000, 44100));
    auto reference = OvReadAll(ogg);
    ASSERT_EQ(reference.size(), 60000u * 2);
    auto path = WriteTemp("loop_test.ogg", ogg);
    TOggStreamSound s;
    ASSERT_TRUE(s.Open(path + u";is20000", 8));
    EXPECT_EQ(s.GetDataSize(), 240000u);
    EXPECT_EQ(s.GetLength(), 60000u * 1000 / 44100);
    s.Play(true, -1);
    size_t frames = 60000 + 3 * 40000 + 777;
    ExpectLoopedOutput(s, reference, 20000, frames, RenderPaced(frames));
    s.Stop(-1);

    // From memory (an archive member), too.
    TOggStreamSound m;
    ASSERT_TRUE(m.OpenStream(u"member.ogg", MemoryStream(ogg)));
    m.Play(false, -1);
    EXPECT_EQ(RenderPaced(60000), reference);
}

TEST_F(StreamTest, OpenFailsCleanly) {
    auto adpcm = testwave::Encode(testwave::Codec::ImaAdpcm, 1, 22050, testwave::TestSignal(1, 3000, 22050));
    auto wave = testwave::Pcm16Wave(2, 44100, RampSignal(100));
    auto ogg = testogg::Encode(1, 22050, testwave::TestSignal(1, 5000, 22050));
    std::vector<uint8_t> cut_headers(ogg.begin(), ogg.begin() + 200);
    auto long_ogg = testogg::Encode(2, 44100, testwave::TestSignal(2, 60000, 44100));
    std::vector<uint8_t> cut_audio(long_ogg.begin(), long_ogg.begin() + long_ogg.size() * 2 / 3);
    std::vector<uint8_t> no_data = testwave::RiffImage({{"fmt ", testwave::PcmFmt(2, 44100, 16)}});
    {
        TStreamSound s;
        // Each failed open must leave the same object unloaded and ready for the next attempt, and
        // calls on an unloaded stream must do nothing: Play gives -1, Stop false.
        EXPECT_FALSE(s.OpenStream(u"a.wav", MemoryStream(adpcm)));  // not PCM
        EXPECT_FALSE(s.OpenStream(u"a.wav", MemoryStream(no_data)));
        EXPECT_FALSE(s.OpenStream(u"a.ogg", MemoryStream(ogg)));
        EXPECT_FALSE(s.Open(u"no\\such.wav", 1));
        EXPECT_FALSE(s.IsLoaded());
        EXPECT_EQ(s.Play(false, -1), -1);
        EXPECT_FALSE(s.Stop(-1));
    }
    {
        TOggStreamSound s;
        EXPECT_FALSE(s.OpenStream(u"a.wav", MemoryStream(wave)));
        EXPECT_FALSE(s.Open(u"no\\such.ogg", 1));
        // Cut inside the headers it fails; cut in the audio it opens and ends where the data ends.
        EXPECT_FALSE(s.OpenStream(u"cut.ogg", MemoryStream(cut_headers)));
        ASSERT_TRUE(s.OpenStream(u"cut.ogg", MemoryStream(cut_audio)));
        ASSERT_EQ(s.Play(false, -1), 0);
        RenderPaced(60000 + 3 * 32768 / 4 * 2);
        EXPECT_FALSE(s.IsPlaying(-1));
    }
    {
        TWaveStreamSound s;
        EXPECT_FALSE(s.OpenStream(u"a.ogg", MemoryStream(ogg)));
        auto alaw = testwave::Encode(testwave::Codec::ALaw, 1, 8000, testwave::TestSignal(1, 800, 8000));
        EXPECT_TRUE(s.OpenStream(u"a.wav", MemoryStream(alaw)));
    }
}

// A file cut to nothing while it is open, once `keep` bytes have been read from it: its
// size still claims bytes that no read delivers.
class CutWhileOpenStream : public TStream {
public:
    // claimed_ reads the size from data_ after the move, which works because data_ is declared
    // first and members are initialised in that order.
    CutWhileOpenStream(std::vector<uint8_t> data, uint32_t keep)
        : data_(std::move(data)), claimed_(static_cast<uint32_t>(data_.size())), keep_(keep) {
        open_ = true;
    }
    uint32_t Read(void* buffer, uint32_t count) override {
        // After the cut pos_ lies beyond the empty data, and a seek can put it there too; without
        // the test the unsigned subtraction would wrap to a huge count.
        uint32_t left = pos_ < data_.size() ? static_cast<uint32_t>(data_.size()) - pos_ : 0;
        count = std::min(count, left);
        std::memcpy(buffer, data_.data() + pos_, count);
        pos_ += count;
        delivered_ += count;
        // The cut comes after this read has been served, so its bytes are still good and the next
        // read gives 0. With keep at UINT32_MAX the count is never reached.
        if (delivered_ >= keep_)
            data_.clear();
        return count;
    }
    uint32_t Write(const void*, uint32_t) override { return 0; }
    bool Seek(int32_t offset, int origin) override {
        // Seeking from the end uses the claimed size, which leads into the region without bytes.
        // The sum is in 64 bits so that a target before the start shows as negative and is
        // refused.
        int64_t base = origin == kSeekBegin ? 0 : origin == kSeekCurrent ? pos_ : claimed_;
        if (base + offset < 0)
            return false;
        pos_ = static_cast<uint32_t>(base + offset);
        return true;
    }
    uint32_t Tell() override { return pos_; }
    uint32_t Size() override { return claimed_; }

private:
    std::vector<uint8_t> data_;
    uint32_t claimed_, keep_;
    uint32_t pos_ = 0, delivered_ = 0;
};

TEST_F(StreamTest, OggCutWhileOpenFailsInsteadOfSearchingForEver) {
    auto ogg = testogg::Encode(2, 44100, testwave::TestSignal(2, 200000, 44100));
    // Cut after the headers were read: vorbisfile then looks for the last page backwards from
    // the claimed end, and finding no data there must be a read failure, or its search
    // starts again at the same place for ever.
    TOggStreamSound s;
    EXPECT_FALSE(s.OpenStream(u"cut.ogg", std::make_unique<CutWhileOpenStream>(ogg, 8192)));
    // Left whole, the same stream opens: the failure is the cut, not the stream.
    EXPECT_TRUE(s.OpenStream(u"whole.ogg", std::make_unique<CutWhileOpenStream>(ogg, UINT32_MAX)));
}

TEST_F(StreamTest, OggDamagedInTheMiddleEndsOrLoops) {
    auto ogg = testogg::Encode(2, 44100, testwave::TestSignal(2, 60000, 44100));
    auto reference = OvReadAll(ogg);
    // Wipe a stretch of pages in the middle: the decoder meets a hole, not an end.
    for (size_t i = ogg.size() * 2 / 5; i < ogg.size() * 3 / 5; ++i)
        ogg[i] = 0;
    TOggStreamSound s;
    ASSERT_TRUE(s.OpenStream(u"hole.ogg", MemoryStream(ogg)));
    ASSERT_EQ(s.Play(false, -1), 0);
    // How many frames survive the hole is not fixed, so only the first 1000 are compared, and the
    // 49152 extra frames give time to reach the end and stop.
    auto once = RenderPaced(60000 + 3 * 32768 / 4 * 2);
    EXPECT_EQ(Frames(once, 0, 1000), Frames(reference, 0, 1000));
    EXPECT_FALSE(s.IsPlaying(-1));

    ASSERT_EQ(s.Play(true, -1), 0);
    auto looped = RenderPaced(3 * 60000);
    EXPECT_TRUE(s.IsPlaying(-1));
    // The last stretch still carries sound: the loop came back round past the hole.
    EXPECT_NE(Frames(looped, 2 * 60000, 3 * 60000), std::vector<int16_t>(2 * 60000, 0));
    EXPECT_TRUE(s.Stop(-1));
    EXPECT_FALSE(s.IsPlaying(-1));
}

TEST_F(StreamTest, SuspendAndResumeKeepThePosition) {
    auto source = RampSignal(120000);
    TStreamSound s;
    ASSERT_TRUE(s.OpenStream(u"r.wav", MemoryStream(testwave::Pcm16Wave(2, 44100, source))));
    ASSERT_EQ(s.Play(false, -1), 0);
    RenderPaced(70000);
    TSoundDevice* d = TSoundDevice::Get();
    d->Suspend();
    EXPECT_FALSE(s.IsPlaying(-1));
    // Output is silence while suspended, and these 2000 frames do not count: after Resume the
    // source goes on at frame 70000, and the 50000 left run to its end.
    EXPECT_EQ(RenderPaced(2000), std::vector<int16_t>(2 * 2000, 0));
    EXPECT_EQ(d->Resume(), 0);
    EXPECT_TRUE(s.IsPlaying(-1));
    EXPECT_FALSE(s.GetLoop(-1));
    EXPECT_EQ(RenderPaced(50000), Frames(source, 70000, 120000));
    // Still a one-shot: it ends by itself.
    RenderPaced(3 * 8192 * 2);
    EXPECT_FALSE(s.IsPlaying(-1));
}

TEST_F(StreamTest, StoppedWhileSuspendedStaysStopped) {
    auto image = testwave::Pcm16Wave(2, 44100, RampSignal(50000));
    TStaticSound still;
    ASSERT_TRUE(still.LoadMemory(image.data(), static_cast<uint32_t>(image.size()), 2));
    TStreamSound streamed;
    ASSERT_TRUE(streamed.OpenStream(u"s.wav", MemoryStream(image)));
    TSoundDevice* d = TSoundDevice::Get();
    for (TStaticSound* s : {static_cast<TStaticSound*>(&still), static_cast<TStaticSound*>(&streamed)}) {
        // The second play starts voice 1 of the static sound, so a stop during the suspend must
        // reach more than one voice. No voice may keep a paused mark, or Resume would start it
        // again.
        ASSERT_GE(s->Play(true, -1), 0);
        ASSERT_GE(s->Play(true, -1), 0);
        RenderPaced(1000);
        d->Suspend();
        s->Stop(-1);
        EXPECT_EQ(d->Resume(), 0);
        EXPECT_FALSE(s->IsPlaying(-1));
        EXPECT_EQ(RenderPaced(1000), std::vector<int16_t>(2 * 1000, 0));
    }
}

TEST_F(StreamTest, FailedSeekDoesNotPlay) {
    class SeekFails : public TStreamSound {
    public:
        int32_t SourceSeek(uint32_t sample) override {
            return fail ? kStreamErrorOpen : TStreamSound::SourceSeek(sample);
        }
        bool fail = false;
    };
    auto source = RampSignal(100000);
    SeekFails s;
    ASSERT_TRUE(s.OpenStream(u"f.wav", MemoryStream(testwave::Pcm16Wave(2, 44100, source))));
    ASSERT_EQ(s.Play(true, -1), 0);
    RenderPaced(5000);
    ASSERT_TRUE(s.Pause(-1));
    s.fail = true;
    // Continuing after a pause goes through SourceSeek, so a failed seek makes Play give -1. Data
    // buffered before the pause must not be heard, and the kept position must survive: the next
    // good play begins at frame 5000.
    EXPECT_EQ(s.Play(true, -1), -1);
    EXPECT_FALSE(s.IsPlaying(-1));
    EXPECT_EQ(RenderPaced(2000), std::vector<int16_t>(2 * 2000, 0));  // nothing stale comes out
    s.fail = false;
    ASSERT_EQ(s.Play(true, -1), 0);
    EXPECT_EQ(RenderPaced(1000), Frames(source, 5000, 6000));
    s.Stop(-1);
}

TEST_F(StreamTest, DeviceOutlivesAClosedStream) {
    auto s = std::make_unique<TStreamSound>();
    ASSERT_TRUE(s->OpenStream(u"a.wav", MemoryStream(testwave::Pcm16Wave(2, 44100, RampSignal(50000)))));
    s->Play(true, -1);
    RenderPaced(3000);
    TSoundDevice::Close();
    ASSERT_NE(TSoundDevice::Get(), nullptr);
    RenderPaced(3000);
    s.reset();
    EXPECT_EQ(TSoundDevice::Get(), nullptr);
    SetUp();
}

TEST_F(StreamTest, PlayRightAfterAnEndRestartsCleanly) {
    auto source = RampSignal(20000);
    TStreamSound s;
    ASSERT_TRUE(s.OpenStream(u"a.wav", MemoryStream(testwave::Pcm16Wave(2, 44100, source))));
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(s.Play(false, -1), 0);
        // Render past the end without waiting, so the thread's end races the next Play.
        Render(20000 + 8192 * 2);
        // The refill may still be winding up the ended play when this one starts, and must not
        // stop or move the new one. Five rounds give the two several chances to meet.
        ASSERT_EQ(s.Play(false, -1), 0);
        EXPECT_EQ(RenderPaced(1000), Frames(source, 0, 1000)) << i;
        s.Stop(-1);
    }
}

}  // namespace
