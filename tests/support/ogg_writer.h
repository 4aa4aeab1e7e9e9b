// Test-only Ogg Vorbis encoder (libvorbisenc) and reference decoder (vorbisfile), for
// fixtures of the static and streamed Ogg paths.
#pragma once
#include <cstdint>
#include <vector>

namespace testogg {

// Encodes interleaved 16-bit samples at a quality (0.0 .. 1.0); empty on failure.
std::vector<uint8_t> Encode(uint16_t channels, uint32_t rate, const std::vector<int16_t>& samples,
                            float quality = 0.4f);
// Decodes with vorbisfile's float output, each sample times 32767 truncated and clipped.
std::vector<int16_t> ReferenceDecode(const std::vector<uint8_t>& image);

}  // namespace testogg
