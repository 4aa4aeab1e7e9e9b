/*
 * Turns a complete Ogg Vorbis image in memory into one block of 16-bit PCM and builds the sound
 * buffers from it. Input passes through libogg as pages and packets, then through libvorbis as
 * float samples, which are scaled and clipped. The three header packets must be read before any
 * sound is asked for, as they set up the synthesis. Decoding repeats fixed-size reads until one
 * comes back short.
 */
#include "media/ogg_sound.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kInputPiece = 4096;
// A multiple of both the mono frame (2 bytes) and the stereo frame (4 bytes), so a read falls
// short only when the data ends.
constexpr uint32_t kPcmRequest = 16384;
constexpr int kVorbisHeaders = 3;
// 1 GiB, which also keeps the final size within the 32-bit data_size_.
constexpr size_t kMaxPcmBytes = 1024u << 20;

// The whole-image decoder: libogg pages and packets, libvorbis synthesis.
class OggImageDecoder {
public:
    // The image is not copied, so it must outlive the decoder.
    OggImageDecoder(const uint8_t* image, size_t size) : image_(image), size_(size) {
        ogg_sync_init(&sync_);
        vorbis_info_init(&info_);
        vorbis_comment_init(&comment_);
    }
    ~OggImageDecoder() {
        // Block, synthesis and stream states are cleared only if they were set up. They go before
        // info_, which the synthesis state refers to.
        if (synthesis_) {
            vorbis_block_clear(&block_);
            vorbis_dsp_clear(&dsp_);
        }
        if (stream_ready_)
            ogg_stream_clear(&stream_);
        vorbis_comment_clear(&comment_);
        vorbis_info_clear(&info_);
        ogg_sync_clear(&sync_);
    }

    // Call once, before Read, Channels or Rate. It fails if the data ends early, a packet is not a
    // Vorbis header, or the sound is neither mono nor stereo.
    bool ReadHeaders() {
        int headers = 0;
        ogg_packet packet;
        while (headers < kVorbisHeaders) {
            int r = NextPacket(&packet);
            if (r <= 0)
                return false;
            if (vorbis_synthesis_headerin(&info_, &comment_, &packet) < 0)
                return false;
            ++headers;
        }
        if (info_.channels < 1 || info_.channels > 2 || info_.rate <= 0)
            return false;
        if (vorbis_synthesis_init(&dsp_, &info_) != 0)
            return false;
        vorbis_block_init(&dsp_, &block_);
        // Set only after both states exist, since the destructor clears them on the strength of
        // this flag.
        synthesis_ = true;
        return true;
    }

    int Channels() const { return info_.channels; }
    long Rate() const { return info_.rate; }

    // Fills up to bytes of PCM; returns the count, less only at the end.
    uint32_t Read(uint8_t* out, uint32_t bytes) {
        uint32_t done = 0;
        const int channels = info_.channels;
        const uint32_t frame_bytes = 2 * channels;
        // Runs while a whole frame still fits, so left and right samples are never split between
        // reads.
        while (done + frame_bytes <= bytes) {
            float** pcm = nullptr;
            // Samples already decoded are used up before another packet is fed in.
            int frames = vorbis_synthesis_pcmout(&dsp_, &pcm);
            if (frames > 0) {
                // Takes no more than fits: with 384 bytes left in stereo and 1024 frames ready, 96
                // are taken. The others stay in libvorbis for the next Read.
                int take = std::min<int>(frames, (bytes - done) / frame_bytes);
                for (int i = 0; i < take; ++i) {
                    for (int c = 0; c < channels; ++c) {
                        int32_t v = OggSampleToPcm16(pcm[c][i]);
                        // Low byte first, whatever the machine's own order: -2 is written as FE
                        // FF.
                        out[done++] = static_cast<uint8_t>(v & 0xFF);
                        out[done++] = static_cast<uint8_t>((v >> 8) & 0xFF);
                    }
                }
                vorbis_synthesis_read(&dsp_, take);
                continue;
            }
            ogg_packet packet;
            if (NextPacket(&packet) <= 0)
                break;
            // A packet that cannot be decoded is skipped, and reading goes on with the next one.
            if (vorbis_synthesis(&block_, &packet) == 0)
                vorbis_synthesis_blockin(&dsp_, &block_);
        }
        return done;
    }

private:
    // 1 with a packet, 0 at the end of the data, -1 on a broken stream.
    int NextPacket(ogg_packet* packet) {
        // Tries the cheapest source first: a packet already assembled, then a buffered page, and
        // only then more bytes from the image.
        for (;;) {
            if (stream_ready_) {
                int r = ogg_stream_packetout(&stream_, packet);
                if (r == 1)
                    return 1;
                // r == -1 is a gap in the data; go on with the next packet.
            }
            ogg_page page;
            int p = ogg_sync_pageout(&sync_, &page);
            if (p == 1) {
                // The first page decides which logical stream is followed; pages with another
                // serial number are dropped.
                if (!stream_ready_) {
                    ogg_stream_init(&stream_, ogg_page_serialno(&page));
                    stream_ready_ = true;
                }
                if (ogg_page_serialno(&page) == stream_.serialno)
                    ogg_stream_pagein(&stream_, &page);
                continue;
            }
            if (pos_ >= size_)
                return 0;
            uint32_t n = static_cast<uint32_t>(std::min<size_t>(kInputPiece, size_ - pos_));
            char* buffer = ogg_sync_buffer(&sync_, n);
            if (!buffer)
                return -1;
            std::memcpy(buffer, image_ + pos_, n);
            ogg_sync_wrote(&sync_, n);
            pos_ += n;
        }
    }

    const uint8_t* image_;
    size_t size_;
    size_t pos_ = 0;
    ogg_sync_state sync_;
    ogg_stream_state stream_;
    bool stream_ready_ = false;
    vorbis_info info_;
    vorbis_comment comment_;
    vorbis_dsp_state dsp_;
    vorbis_block block_;
    bool synthesis_ = false;
};

}  // namespace

// For example 0.5 gives 16383 and -1.0 gives -32767. The negated test below also catches NaN,
// which becomes -32768.
int16_t OggSampleToPcm16(float sample) {
    float scaled = sample * 32767.0f;
    // Clip before converting: a float beyond the int range does not convert.
    if (!(scaled > -32768.0f))
        return -32768;
    if (scaled >= 32767.0f)
        return 32767;
    return static_cast<int16_t>(static_cast<int32_t>(scaled));
}

bool DecodeOggVorbisImage(const uint8_t* image, size_t size, MemoryBlock* pcm, uint16_t* channels,
                          uint32_t* rate) {
    if (!image || size == 0)
        return false;
    OggImageDecoder decoder(image, size);
    if (!decoder.ReadHeaders())
        return false;
    std::vector<uint8_t> out;
    std::vector<uint8_t> work(kPcmRequest);
    for (;;) {
        uint32_t n = decoder.Read(work.data(), kPcmRequest);
        // Checked before appending, so the output never grows past the limit.
        if (out.size() + n > kMaxPcmBytes)
            return false;
        out.insert(out.end(), work.begin(), work.begin() + n);
        if (n < kPcmRequest)
            break;
    }
    *pcm = MemoryBlock::CopyOf(out.data(), out.size());
    // A stream with headers but no sound is still a success with an empty block; TOggSound::Decode
    // rejects that case itself.
    if (!*pcm && !out.empty())
        return false;
    *channels = static_cast<uint16_t>(decoder.Channels());
    *rate = static_cast<uint32_t>(decoder.Rate());
    return true;
}

TOggSound::TOggSound() = default;
TOggSound::~TOggSound() { Unload(); }

bool TOggSound::IsRiffWave(TStream& /*stream*/) { return true; }

// Returns 0 when the device is not ready or nothing could be decoded, and image_ is then kept.
int32_t TOggSound::Decode() {
    if (!DeviceReady())
        return 0;
    MemoryBlock pcm;
    uint16_t channels = 0;
    uint32_t rate = 0;
    if (!DecodeOggVorbisImage(image_.data(), image_.size(), &pcm, &channels, &rate) || pcm.size() == 0)
        return 0;
    image_.Reset();
    decoded_ = std::move(pcm);
    // Points into decoded_, so it is set after the move and holds only while decoded_ is left
    // unchanged.
    data_ = decoded_.data();
    data_size_ = static_cast<uint32_t>(decoded_.size());
    return CreateBuffers(TWaveFormat::Pcm(channels, rate, 16));
}
