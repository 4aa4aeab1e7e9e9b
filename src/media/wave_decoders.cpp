/*
 * Turns blocks of WAVE data into interleaved 16-bit samples. Create checks a format and picks the
 * decoder for it, and the decoder's constructor fixes how many bytes and frames a block has. The
 * caller then hands blocks to DecodeBlock, which appends to the caller's vector. Decoders keep
 * only their settings between calls, so blocks can be decoded in any order. The decoding loops
 * rely on what Create has checked, above all one or two channels, since they divide by the channel
 * count and index arrays by it.
 */
#include "media/wave_decoders.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

constexpr uint32_t kMaxChannels = 2;
constexpr uint32_t kImaHeaderBytes = 4;  // per channel: predictor, step index, reserved
constexpr uint32_t kImaGroupBytes = 4;   // per channel: eight nibbles
constexpr uint32_t kMsHeaderBytes = 7;   // per channel: predictor index, delta, two samples
// Without a floor the step could die out: 230 * 1 >> 8 is 0, and a step of 0 would stay 0 for the
// rest of the block.
constexpr int32_t kMsMinDelta = 16;
// The step grows by up to 768/256 a sample; damaged data can keep it growing, so it is held
// where the next growth still fits in 32 bits.
constexpr int32_t kMsMaxDelta = INT32_MAX / 768;
// PCM and G.711 data have no blocks of their own, so this sets the unit both decoders report;
// 16-bit stereo gives 1024 * 2 * 16 / 8 = 4096 bytes.
constexpr uint32_t kPcmFramesPerBlock = 1024;

class PcmDecoder final : public TWaveDecoder {
public:
    PcmDecoder(uint16_t channels, uint16_t bits) : bits_(bits) {
        channels_ = channels;
        block_frames_ = kPcmFramesPerBlock;
        block_bytes_ = kPcmFramesPerBlock * channels * bits / 8;
    }
    // Accepts any length, not just BlockBytes(); bytes that don't fill a whole frame at the end
    // are dropped.
    bool DecodeBlock(const uint8_t* src, uint32_t bytes, std::vector<int16_t>& out) override {
        if (bits_ == 8) {
            // 8-bit samples are unsigned around 128, so 0 becomes -32768, 128 becomes 0 and 255
            // becomes 32512.
            for (uint32_t i = 0; i < bytes / channels_ * channels_; ++i)
                out.push_back(static_cast<int16_t>((src[i] - 128) * 256));
        } else {
            // Rounds down to whole samples, then to whole frames: 7 bytes of stereo give 3
            // samples, then 2.
            uint32_t samples = bytes / 2 / channels_ * channels_;
            for (uint32_t i = 0; i < samples; ++i)
                out.push_back(static_cast<int16_t>(Le16(src + 2 * i)));
        }
        return true;
    }

private:
    uint16_t bits_;
};

class G711Decoder final : public TWaveDecoder {
public:
    G711Decoder(uint16_t channels, bool mu_law) : mu_law_(mu_law) {
        channels_ = channels;
        block_frames_ = kPcmFramesPerBlock;
        block_bytes_ = kPcmFramesPerBlock * channels;
    }
    bool DecodeBlock(const uint8_t* src, uint32_t bytes, std::vector<int16_t>& out) override {
        for (uint32_t i = 0; i < bytes / channels_ * channels_; ++i)
            out.push_back(mu_law_ ? MuLawToLinear(src[i]) : ALawToLinear(src[i]));
        return true;
    }

private:
    bool mu_law_;
};

constexpr std::array<int16_t, 89> kImaSteps = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the whole nibble. Small magnitudes (0 to 3) move one step down the table and large
// ones move 2 to 8 up; the second half repeats the first because bit 3 is only the sign.
constexpr std::array<int8_t, 16> kImaIndexShift = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

class ImaAdpcmDecoder final : public TWaveDecoder {
public:
    ImaAdpcmDecoder(uint16_t channels, uint16_t block_align) {
        channels_ = channels;
        block_bytes_ = block_align;
        block_frames_ = FramesIn(block_align);
    }
    // The header itself holds the first frame, and each full group adds eight: 256 bytes of mono
    // give 1 + 252 / 4 * 8 = 505. The header test also keeps the unsigned subtraction from
    // wrapping.
    uint32_t FramesIn(uint32_t bytes) const {
        uint32_t header = kImaHeaderBytes * channels_;
        uint32_t group = kImaGroupBytes * channels_;
        return bytes < header ? 0 : 1 + (bytes - header) / group * 8;
    }
    bool DecodeBlock(const uint8_t* src, uint32_t bytes, std::vector<int16_t>& out) override {
        uint32_t frames = FramesIn(bytes);
        if (frames == 0)
            return true;
        // Channels are decoded one after the other into interleaved slots, so the room must exist
        // beforehand. The pointer is taken after resize, which may move the storage.
        size_t base = out.size();
        out.resize(base + size_t(frames) * channels_);
        int16_t* dst = out.data() + base;
        for (uint32_t ch = 0; ch < channels_; ++ch) {
            const uint8_t* h = src + kImaHeaderBytes * ch;
            int32_t predictor = static_cast<int16_t>(Le16(h));
            // A damaged header can hold any byte here; the clamp keeps it inside the 89-entry step
            // table.
            int32_t index = std::clamp<int32_t>(h[2], 0, 88);
            dst[ch] = static_cast<int16_t>(predictor);
            uint32_t groups = (frames - 1) / 8;
            for (uint32_t g = 0; g < groups; ++g) {
                // Groups of the channels alternate after all headers: in stereo, group 1 of
                // channel 1 starts at 8 + 3 * 4 = 20.
                const uint8_t* p = src + kImaHeaderBytes * channels_ + (g * channels_ + ch) * kImaGroupBytes;
                for (uint32_t k = 0; k < 8; ++k) {
                    // The low nibble of each byte comes first.
                    uint8_t nibble = (p[k / 2] >> ((k & 1) * 4)) & 0x0F;
                    int32_t step = kImaSteps[index];
                    // Sums the step's fractions with shifts: step 16 and nibble 5 give 2 + 4 + 16
                    // = 22. The step >> 3 term is added even for nibble 0.
                    int32_t diff = step >> 3;
                    if (nibble & 1)
                        diff += step >> 2;
                    if (nibble & 2)
                        diff += step >> 1;
                    if (nibble & 4)
                        diff += step;
                    predictor += (nibble & 8) ? -diff : diff;
                    predictor = std::clamp(predictor, -32768, 32767);
                    index = std::clamp(index + kImaIndexShift[nibble], 0, 88);
                    // Frame 0 came from the header, hence the 1 in the slot number.
                    dst[(1 + g * 8 + k) * channels_ + ch] = static_cast<int16_t>(predictor);
                }
            }
        }
        return true;
    }
};

// Step factors in 256ths, indexed by the raw nibble: 230 shrinks the step to about 0.9, 768
// triples it. Entry 8 belongs to the signed code -8.
constexpr std::array<int32_t, 16> kMsAdapt = {230, 230, 230, 230, 307, 409, 512, 614,
                                              768, 614, 512, 409, 307, 230, 230, 230};

class MsAdpcmDecoder final : public TWaveDecoder {
public:
    MsAdpcmDecoder(uint16_t channels, uint16_t block_align, std::vector<std::array<int32_t, 2>> coefs)
        : coefs_(std::move(coefs)) {
        channels_ = channels;
        block_bytes_ = block_align;
        block_frames_ = FramesIn(block_align);
    }
    // The header holds two frames and each later byte two samples: 256 bytes of stereo give 2 +
    // 242 * 2 / 2 = 244.
    uint32_t FramesIn(uint32_t bytes) const {
        uint32_t header = kMsHeaderBytes * channels_;
        return bytes < header ? 0 : 2 + (bytes - header) * 2 / channels_;
    }
    bool DecodeBlock(const uint8_t* src, uint32_t bytes, std::vector<int16_t>& out) override {
        uint32_t frames = FramesIn(bytes);
        if (frames == 0)
            return true;
        int32_t c1[kMaxChannels], c2[kMaxChannels], delta[kMaxChannels], s1[kMaxChannels], s2[kMaxChannels];
        const uint8_t* p = src;
        for (uint32_t ch = 0; ch < channels_; ++ch) {
            uint8_t predictor = *p++;
            // An index outside the coefficient table makes the block undecodable. This is tested
            // before anything is appended, so out is unchanged on failure.
            if (predictor >= coefs_.size())
                return false;
            c1[ch] = coefs_[predictor][0];
            c2[ch] = coefs_[predictor][1];
        }
        // The header is ordered by field, not by channel: stereo has predictors in bytes 0-1,
        // deltas in 2-5, newer samples in 6-9 and older ones in 10-13.
        for (uint32_t ch = 0; ch < channels_; ++ch, p += 2)
            delta[ch] = static_cast<int16_t>(Le16(p));
        for (uint32_t ch = 0; ch < channels_; ++ch, p += 2)
            s1[ch] = static_cast<int16_t>(Le16(p));
        for (uint32_t ch = 0; ch < channels_; ++ch, p += 2)
            s2[ch] = static_cast<int16_t>(Le16(p));
        // The older sample comes out first.
        for (uint32_t ch = 0; ch < channels_; ++ch)
            out.push_back(static_cast<int16_t>(s2[ch]));
        for (uint32_t ch = 0; ch < channels_; ++ch)
            out.push_back(static_cast<int16_t>(s1[ch]));
        uint32_t nibbles = (frames - 2) * channels_;
        for (uint32_t i = 0; i < nibbles; ++i) {
            // Nibbles go round the channels, so in stereo each byte holds one frame, channel 0 in
            // its high half.
            uint32_t ch = i % channels_;
            uint8_t code = (p[i / 2] >> ((i & 1) ? 0 : 4)) & 0x0F;  // high nibble first
            int32_t signed_code = code >= 8 ? code - 16 : code;
            // Two products of 16-bit values can sum past 32 bits.
            int32_t predict =
                static_cast<int32_t>((int64_t{s1[ch]} * c1[ch] + int64_t{s2[ch]} * c2[ch]) >> 8);
            int32_t sample = std::clamp(predict + signed_code * delta[ch], -32768, 32767);
            out.push_back(static_cast<int16_t>(sample));
            // The history must move on in this order, or the previous sample would be lost. It
            // stores the clamped value, the same one that was output.
            s2[ch] = s1[ch];
            s1[ch] = sample;
            // The new step applies from this channel's next sample: code 7 takes 100 to 614 * 100
            // >> 8 = 239.
            delta[ch] = std::clamp((kMsAdapt[code] * delta[ch]) >> 8, kMsMinDelta, kMsMaxDelta);
        }
        return true;
    }

private:
    std::vector<std::array<int32_t, 2>> coefs_;
};

}  // namespace

// Codes are stored inverted. The bias 0x84 is added before the segment shift and taken off after
// it, so 0xFF gives 0 and 0x00 gives 132 - (252 << 7) = -32124.
int16_t MuLawToLinear(uint8_t code) {
    code = static_cast<uint8_t>(~code);
    int32_t t = ((code & 0x0F) << 3) + 0x84;
    t <<= (code & 0x70) >> 4;
    return static_cast<int16_t>((code & 0x80) ? (0x84 - t) : (t - 0x84));
}

// The XOR restores the alternate bits that are stored inverted. A set top bit means positive here,
// and no code gives zero: 0xD5 decodes to 8 and 0x55 to -8.
int16_t ALawToLinear(uint8_t code) {
    code ^= 0x55;
    int32_t t = (code & 0x0F) << 4;
    int32_t segment = (code & 0x70) >> 4;
    if (segment == 0)
        t += 8;
    else if (segment == 1)
        t += 0x108;
    else
        t = (t + 0x108) << (segment - 1);
    return static_cast<int16_t>((code & 0x80) ? t : -t);
}

std::unique_ptr<TWaveDecoder> TWaveDecoder::Create(const TWaveFormat& f) {
    // Zero channels would make the decoders divide by zero, and more than kMaxChannels would
    // overrun the arrays in MsAdpcmDecoder.
    if (f.channels < 1 || f.channels > kMaxChannels || f.samples_per_sec == 0)
        return nullptr;
    switch (f.format_tag) {
        case kWaveFormatPcm:
            if ((f.bits_per_sample != 8 && f.bits_per_sample != 16) ||
                f.block_align != f.channels * f.bits_per_sample / 8)
                return nullptr;
            return std::make_unique<PcmDecoder>(f.channels, f.bits_per_sample);
        case kWaveFormatMuLaw:
        case kWaveFormatALaw:
            if (f.bits_per_sample != 8 || f.block_align != f.channels)
                return nullptr;
            return std::make_unique<G711Decoder>(f.channels, f.format_tag == kWaveFormatMuLaw);
        case kWaveFormatImaAdpcm:
            // The block must be a header plus at least one group, with no partial group left over;
            // for stereo that means 8 bytes plus a multiple of 8.
            if (f.bits_per_sample != 4 || f.block_align <= kImaHeaderBytes * f.channels ||
                (f.block_align - kImaHeaderBytes * f.channels) % (kImaGroupBytes * f.channels) != 0)
                return nullptr;
            return std::make_unique<ImaAdpcmDecoder>(f.channels, f.block_align);
        case kWaveFormatMsAdpcm: {
            // Extra bytes: samples per block, coefficient count, coefficient pairs.
            if (f.bits_per_sample != 4 || f.block_align <= kMsHeaderBytes * f.channels || f.extra.size() < 4)
                return nullptr;
            uint32_t count = Le16(f.extra.data() + 2);
            // The table must be wholly present before it is read: 7 pairs need 4 + 7 * 4 = 32
            // extra bytes.
            if (count == 0 || f.extra.size() < 4 + size_t(count) * 4)
                return nullptr;
            std::vector<std::array<int32_t, 2>> coefs(count);
            for (uint32_t i = 0; i < count; ++i) {
                // Coefficients are signed with 256 standing for 1.0, which the shift by 8 in
                // DecodeBlock takes out again.
                coefs[i][0] = static_cast<int16_t>(Le16(f.extra.data() + 4 + 4 * i));
                coefs[i][1] = static_cast<int16_t>(Le16(f.extra.data() + 6 + 4 * i));
            }
            return std::make_unique<MsAdpcmDecoder>(f.channels, f.block_align, std::move(coefs));
        }
        default: return nullptr;
    }
}
