// Test-only writers of RIFF WAVE images: PCM from samples, any format with given data, and
// compressed fixtures encoded by libsndfile (which also serves as the reference decoder).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testwave {

struct Chunk {
    std::string id;  // four letters
    std::vector<uint8_t> body;
};

// A RIFF WAVE image of the chunks in order, each padded to an even length.
std::vector<uint8_t> RiffImage(const std::vector<Chunk>& chunks);
// A "fmt " chunk body of a PCM format (16 bytes).
std::vector<uint8_t> PcmFmt(uint16_t channels, uint32_t rate, uint16_t bits);
// A whole PCM WAVE of 16-bit samples (interleaved).
std::vector<uint8_t> Pcm16Wave(uint16_t channels, uint32_t rate, const std::vector<int16_t>& samples);
std::vector<uint8_t> Pcm8Wave(uint16_t channels, uint32_t rate, const std::vector<uint8_t>& samples);

// Deterministic test signal: a sum of two tones with a little noise, interleaved.
std::vector<int16_t> TestSignal(uint16_t channels, uint32_t frames, uint32_t rate, uint32_t seed = 1);

// libsndfile subformats for Encode.
enum class Codec { ImaAdpcm, MsAdpcm, MuLaw, ALaw, Pcm16, Pcm8 };
// Encodes samples into a WAVE image with libsndfile; empty on failure.
std::vector<uint8_t> Encode(Codec codec, uint16_t channels, uint32_t rate,
                            const std::vector<int16_t>& samples);
// Decodes a WAVE image with libsndfile into 16-bit samples; sets channels and rate.
std::vector<int16_t> ReferenceDecode(const std::vector<uint8_t>& image, int* channels = nullptr,
                                     int* rate = nullptr);

std::vector<uint8_t> Le16(uint16_t v);
std::vector<uint8_t> Le32(uint32_t v);

}  // namespace testwave
