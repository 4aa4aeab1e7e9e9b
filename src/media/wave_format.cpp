/*
 * Builds wave format records and finds the format and the sample bytes in a RIFF WAVE image held
 * in memory. ParseWaveImage walks the chunks and hands the body of the "fmt " chunk to FromChunk.
 * The data pointer it gives back points into the caller's image, so the image must outlive its
 * use.
 */
#include "media/wave_format.h"

#include <algorithm>

namespace {
constexpr uint32_t kRiffHeaderSize = 12;
constexpr uint32_t kChunkHeaderSize = 8;
}  // namespace

TWaveFormat TWaveFormat::Pcm(uint16_t channels, uint32_t samples_per_sec, uint16_t bits_per_sample) {
    TWaveFormat f;
    f.format_tag = kWaveFormatPcm;
    f.channels = channels;
    f.samples_per_sec = samples_per_sec;
    f.bits_per_sample = bits_per_sample;
    // Stereo at 16 bits gives 2 * 16 / 8 = 4 bytes a frame, which at 44100 frames a second makes
    // 176400 bytes a second.
    f.block_align = static_cast<uint16_t>(channels * bits_per_sample / 8);
    f.avg_bytes_per_sec = f.block_align * samples_per_sec;
    return f;
}

bool TWaveFormat::FromChunk(const uint8_t* body, uint32_t size, TWaveFormat* out) {
    if (size < kFmtChunkMinSize)
        return false;
    TWaveFormat f;
    f.format_tag = Le16(body);
    f.channels = Le16(body + 2);
    f.samples_per_sec = Le32(body + 4);
    f.avg_bytes_per_sec = Le32(body + 8);
    f.block_align = Le16(body + 12);
    if (size >= kFmtChunkPcmSize)
        f.bits_per_sample = Le16(body + 14);
    // The count at offset 16 is capped by what follows the 18 fixed bytes: a 50-byte chunk that
    // claims 40 extra bytes yields 32.
    if (size >= kFmtChunkExSize && f.format_tag != kWaveFormatPcm) {
        uint32_t extra = std::min<uint32_t>(Le16(body + 16), size - kFmtChunkExSize);
        f.extra.assign(body + kFmtChunkExSize, body + kFmtChunkExSize + extra);
    }
    *out = std::move(f);
    return true;
}

plat::PcmFormat TWaveFormat::ToPcm() const {
    plat::PcmFormat p;
    p.format_tag = format_tag;
    p.channels = channels;
    p.samples_per_sec = samples_per_sec;
    p.avg_bytes_per_sec = avg_bytes_per_sec;
    p.block_align = block_align;
    p.bits_per_sample = bits_per_sample;
    return p;
}

bool ParseWaveImage(const uint8_t* image, size_t size, TWaveFormat* format, const uint8_t** data,
                    uint32_t* data_size) {
    if (!image || size < kRiffHeaderSize || !IsFourCc(image, "RIFF") || !IsFourCc(image + 8, "WAVE"))
        return false;
    // The walk ends at the RIFF chunk's end or the image's end, whichever comes first.
    uint64_t end = std::min<uint64_t>(uint64_t(Le32(image + 4)) + kChunkHeaderSize, size);
    bool have_format = false, have_data = false;
    // Held in 64 bits, so that adding a chunk size near 2^32 cannot wrap round and pass the check
    // against end.
    uint64_t pos = kRiffHeaderSize;
    while (pos + kChunkHeaderSize <= end) {
        const uint8_t* chunk = image + pos;
        uint32_t chunk_size = Le32(chunk + 4);
        uint64_t body = pos + kChunkHeaderSize;
        if (body + chunk_size > end)
            return false;  // a chunk that claims more than there is
        if (!have_format && IsFourCc(chunk, "fmt ")) {
            if (!TWaveFormat::FromChunk(image + body, chunk_size, format))
                return false;
            have_format = true;
        } else if (!have_data && IsFourCc(chunk, "data")) {
            *data = image + body;
            *data_size = chunk_size;
            have_data = true;
        }
        // Chunks start at even distances: a 5-byte body is followed by one pad byte, so the next
        // header lies 6 bytes after the body's start.
        pos = body + chunk_size + (chunk_size & 1);
    }
    // The out parameters may already be written when this gives false, so callers must go by the
    // result alone.
    return have_format && have_data && *data_size != 0;
}
