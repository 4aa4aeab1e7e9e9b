// TOggSound: a static sound whose image is Ogg Vorbis, decoded whole into 16-bit PCM when
// it loads; and the whole-image decoder it uses.
#pragma once
#include <cstdint>

#include "core/memory_block.h"
#include "media/static_sound.h"

class TOggSound : public TStaticSound {
public:
    TOggSound();
    ~TOggSound() override;
    // Any image is accepted here; the decoder decides.
    bool IsRiffWave(TStream& stream) override;
    int32_t Decode() override;
};

// One decoded sample as 16-bit PCM: times 32767, truncated toward zero, clipped.
int16_t OggSampleToPcm16(float sample);

// Decodes a whole Ogg Vorbis image into interleaved 16-bit PCM (each float sample times
// 32767, truncated and clipped); false when the image is not Ogg Vorbis. Sets channels and rate.
bool DecodeOggVorbisImage(const uint8_t* image, size_t size, MemoryBlock* pcm, uint16_t* channels,
                          uint32_t* rate);
