/*
 * Pulls compressed bytes through a decoder and hands them out as PCM at another rate, channel
 * count or sample size. Convert drains output_ and calls Refill when it is empty; Refill
 * alternates Generate, which resamples decoded frames, with ReadSource and DecodeKept, which
 * supply more of them. Formats have to be set before Open. The source total and frame limit are
 * not reset by Open or Close, so a converter used for another source needs them set again.
 */
#include "media/acm_converter.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr uint32_t kDefaultOutputBlock = 16384;
// A source rate far above the output's would ask for a huge source block; a few whole
// blocks are read at a time instead.
constexpr uint64_t kMaxSourceBlockBytes = 1 << 20;
}  // namespace

TAcmConverter::TAcmConverter() = default;
// The subclass part is already gone here, so this runs the Close of this class, which does not
// need ReadSource.
TAcmConverter::~TAcmConverter() { Close(); }

void TAcmConverter::SetFormats(const TWaveFormat& source, const TWaveFormat& destination,
                               uint32_t output_block_bytes) {
    source_format_ = source;
    output_format_ = destination;
    output_block_bytes_ = output_block_bytes ? output_block_bytes : kDefaultOutputBlock;
}

uint64_t TAcmConverter::ConvertedFrames(uint64_t source_frames, uint32_t source_rate, uint32_t output_rate) {
    // Equal rates need no scaling, and a source rate of 0 would divide by zero below.
    if (source_rate == 0 || source_rate == output_rate)
        return source_frames;
    // Output frame j samples the source at j * source_rate / output_rate: every j whose
    // position lies inside the source counts.
    return (source_frames * output_rate + source_rate - 1) / source_rate;
}

bool TAcmConverter::Open(uint32_t /*flags*/) {
    Close();
    const TWaveFormat& out = output_format_;
    // Generate writes only these layouts and divides by the output rate, so everything else is
    // refused before a decoder is made.
    if (out.format_tag != kWaveFormatPcm || (out.channels != 1 && out.channels != 2) ||
        (out.bits_per_sample != 8 && out.bits_per_sample != 16) || out.samples_per_sec == 0 ||
        out.block_align != out.channels * out.bits_per_sample / 8)
        return false;
    decoder_ = TWaveDecoder::Create(source_format_);
    if (!decoder_)
        return false;
    // Enough whole source blocks to give about one output block.
    uint64_t out_frames = std::max<uint32_t>(1, output_block_bytes_ / out.block_align);
    // For 16384 bytes of 16-bit stereo at 44100, out_frames is 4096; a 22050 source then needs
    // 4096 / 2 + 1 = 2049 frames, which the next line rounds up to whole blocks.
    uint64_t src_frames = out_frames * source_format_.samples_per_sec / out.samples_per_sec + 1;
    uint64_t blocks = (src_frames + decoder_->BlockFrames() - 1) / decoder_->BlockFrames();
    blocks = std::min(blocks, kMaxSourceBlockBytes / decoder_->BlockBytes());
    // The cap gives 0 blocks when a single block is larger than it. At least one must fit, because
    // DecodeKept waits for a whole block and a full buffer without one would look like the end of
    // the source.
    source_block_.assign(std::max<uint64_t>(1, blocks) * decoder_->BlockBytes(), 0);
    kept_ = consumed_ = 0;
    output_.clear();
    output_pos_ = 0;
    decoded_.clear();
    decoded_base_ = decoded_total_ = out_frame_ = 0;
    source_ended_ = failed_ = false;
    return true;
}

void TAcmConverter::Close() {
    decoder_.reset();
    source_block_.clear();
    source_block_.shrink_to_fit();
    output_.clear();
    decoded_.clear();
}

uint32_t TAcmConverter::Convert(void* destination, uint32_t bytes) {
    if (!decoder_)
        return 0;
    auto* dst = static_cast<uint8_t*>(destination);
    uint32_t delivered = 0;
    while (delivered < bytes) {
        if (output_pos_ < output_.size()) {
            uint32_t n =
                static_cast<uint32_t>(std::min<size_t>(bytes - delivered, output_.size() - output_pos_));
            if (dst)
                std::memcpy(dst + delivered, output_.data() + output_pos_, n);
            output_pos_ += n;
            delivered += n;
            continue;
        }
        // Generate appends to output_, so it is emptied only here, once every byte in it has been
        // delivered.
        output_.clear();
        output_pos_ = 0;
        if (!Refill())
            break;
    }
    return delivered;
}

bool TAcmConverter::Refill() {
    for (;;) {
        // Frames already decoded are used up before more source is read. This also makes the last
        // pass after the end of the source, where the final frame no longer waits for a successor.
        Generate();
        if (!output_.empty())
            return true;
        if (source_ended_ || failed_)
            return false;
        uint32_t room = static_cast<uint32_t>(source_block_.size()) - kept_;
        // Reads stop at the declared total even if the source could supply more, so data behind it
        // is not decoded.
        uint32_t want = std::min(room, total_source_ - consumed_);
        uint32_t got = want ? ReadSource(source_block_.data() + kept_, want) : 0;
        if (got == 0) {
            source_ended_ = true;
            DecodeKept(true);
            continue;
        }
        // Guards kept_ against a ReadSource that reports more bytes than it was asked for.
        got = std::min(got, want);
        kept_ += got;
        consumed_ += got;
        DecodeKept(false);
    }
}

void TAcmConverter::DecodeKept(bool final_block) {
    uint32_t block = decoder_->BlockBytes();
    uint32_t pos = 0;
    // With 512-byte blocks and 1300 bytes kept, two blocks are decoded and 276 bytes move to the
    // front for the next read. Only the final call passes such a short rest to the decoder.
    while (!failed_ && (kept_ - pos >= block || (final_block && kept_ > pos))) {
        uint32_t n = std::min(block, kept_ - pos);
        size_t before = decoded_.size();
        if (!decoder_->DecodeBlock(source_block_.data() + pos, n, decoded_)) {
            // A damaged block ends the data here; what was decoded before still plays.
            decoded_.resize(before);
            failed_ = true;
            source_ended_ = true;
        }
        // decoded_ counts samples and decoded_total_ counts frames, hence the division by the
        // channels.
        decoded_total_ += (decoded_.size() - before) / decoder_->Channels();
        pos += n;
    }
    if (pos > 0) {
        std::memmove(source_block_.data(), source_block_.data() + pos, kept_ - pos);
        kept_ -= pos;
    }
    if (decoded_total_ >= frame_limit_)
        source_ended_ = true;  // the rest of the last block is padding
}

void TAcmConverter::Generate() {
    const uint32_t in_rate = source_format_.samples_per_sec;
    const uint32_t out_rate = output_format_.samples_per_sec;
    const uint32_t in_ch = decoder_->Channels();
    const uint32_t out_ch = output_format_.channels;
    const bool eight = output_format_.bits_per_sample == 8;
    const uint64_t available = std::min<uint64_t>(decoded_total_, frame_limit_);
    auto frame = [&](uint64_t index, uint32_t ch) -> int32_t {
        const int16_t* f = decoded_.data() + (index - decoded_base_) * in_ch;
        if (out_ch == in_ch)
            return f[ch];
        if (in_ch == 1)
            return f[0];
        return (int32_t(f[0]) + int32_t(f[1])) >> 1;  // stereo to mono
    };
    // About one output block a round: a source rate far below the output's would otherwise
    // turn one source block into gigabytes.
    while (output_.size() < output_block_bytes_) {
        // The position is worked out anew from out_frame_, so rounding does not add up over a long
        // sound. From 22050 to 44100, output frame 3 gives index 1 and frac 32768, halfway between
        // source frames 1 and 2.
        uint64_t num = out_frame_ * in_rate;
        uint64_t index = num / out_rate;
        uint32_t frac = static_cast<uint32_t>(((num % out_rate) << 16) / out_rate);
        if (index >= available)
            break;
        bool have_next = index + 1 < available;
        if (frac != 0 && !have_next && !source_ended_)
            break;  // the next frame has not been decoded yet
        for (uint32_t ch = 0; ch < out_ch; ++ch) {
            int32_t v = frame(index, ch);
            if (frac != 0 && have_next) {
                int32_t v1 = frame(index + 1, ch);
                // The difference and frac can each reach 65535, and their product does not fit 32
                // bits.
                v += static_cast<int32_t>((static_cast<int64_t>(v1 - v) * frac) >> 16);
            }
            if (eight) {
                // 8-bit PCM is unsigned with its middle at 128: -32768 becomes 0 and 32767 becomes
                // 255.
                output_.push_back(static_cast<uint8_t>((v >> 8) + 128));
            } else {
                output_.push_back(static_cast<uint8_t>(v & 0xFF));
                output_.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
            }
        }
        ++out_frame_;
    }
    // Frames before the next output position are not needed again.
    uint64_t keep_from =
        std::min<uint64_t>(out_frame_ * in_rate / out_rate, decoded_base_ + decoded_.size() / in_ch);
    if (keep_from > decoded_base_) {
        decoded_.erase(decoded_.begin(), decoded_.begin() + (keep_from - decoded_base_) * in_ch);
        decoded_base_ = keep_from;
    }
}
