// The WAVE format record (the "fmt " chunk with its extra bytes) and the parse of a whole
// RIFF WAVE image in memory, which static sounds play from without conversion.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/byte_order.h"
#include "platform/mixer.h"

constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatMsAdpcm = 2;
constexpr uint16_t kWaveFormatALaw = 6;
constexpr uint16_t kWaveFormatMuLaw = 7;
constexpr uint16_t kWaveFormatImaAdpcm = 0x11;

// The smallest "fmt " chunk: the format without bits per sample.
constexpr uint32_t kFmtChunkMinSize = 14;
constexpr uint32_t kFmtChunkPcmSize = 16;
constexpr uint32_t kFmtChunkExSize = 18;

struct TWaveFormat {
    uint16_t format_tag = 0;
    uint16_t channels = 0;
    uint32_t samples_per_sec = 0;
    uint32_t avg_bytes_per_sec = 0;
    uint16_t block_align = 0;
    uint16_t bits_per_sample = 0;  // 0 when the chunk had only 14 bytes
    std::vector<uint8_t> extra;    // the extra bytes after the size field (cbSize of them)

    // A PCM format with the derived fields filled in.
    static TWaveFormat Pcm(uint16_t channels, uint32_t samples_per_sec, uint16_t bits_per_sample);
    // Reads a "fmt " chunk body; false when it is shorter than 14 bytes. Fields the chunk
    // does not hold stay 0; extra bytes are taken only as far as the chunk holds them.
    static bool FromChunk(const uint8_t* body, uint32_t size, TWaveFormat* out);
    // The format as the mixer takes it (tag, channels, rate, bytes per second, align, bits).
    plat::PcmFormat ToPcm() const;
    bool IsPcm() const { return format_tag == kWaveFormatPcm; }
};

// One four-byte comparison rather than four byte ones, so that coverage-guided fuzzing sees
// how near a chunk id is and can pass each magic, not only the first.
inline bool IsFourCc(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// Parses a RIFF WAVE image: the first "fmt " chunk and the first non-empty-or-not "data"
// chunk. Every size is checked against the bytes of the image: a truncated or lying image
// fails, never reads past its end. Succeeds with a format and a data chunk of size > 0.
bool ParseWaveImage(const uint8_t* image, size_t size, TWaveFormat* format, const uint8_t** data,
                    uint32_t* data_size);
