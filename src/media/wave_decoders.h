// Decoders for the WAVE data kinds that occur in game data (PCM 8/16-bit, IMA ADPCM,
// Microsoft ADPCM, mu-law, A-law), each turning whole blocks into 16-bit frames.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "media/wave_format.h"

class TWaveDecoder {
public:
    virtual ~TWaveDecoder() = default;

    // A decoder for the format, or null when the kind or its parameters are not supported.
    static std::unique_ptr<TWaveDecoder> Create(const TWaveFormat& format);

    uint32_t BlockBytes() const { return block_bytes_; }
    uint32_t BlockFrames() const { return block_frames_; }
    uint16_t Channels() const { return channels_; }

    // Decodes one block of bytes (the last block of a file may be shorter), appending
    // interleaved 16-bit frames; false when the block is damaged beyond decoding.
    virtual bool DecodeBlock(const uint8_t* src, uint32_t bytes, std::vector<int16_t>& out) = 0;

protected:
    uint32_t block_bytes_ = 0;
    uint32_t block_frames_ = 0;
    uint16_t channels_ = 0;
};

// Single-sample expansions, exposed for the tests.
int16_t MuLawToLinear(uint8_t code);
int16_t ALawToLinear(uint8_t code);
