/*
 * Produces random words in blocks of 624: Seed fills the state, Generate advances it and tempers a
 * copy into output_, and Next hands that copy out, calling Generate when it runs dry.
 */
#include "core/random.h"

namespace {
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7FFFFFFFu;
constexpr uint32_t kMatrix = 0x9908B0DFu;
constexpr int kOffset = 397;
constexpr uint32_t kLcgMultiplier = 69069;
}  // namespace

void TRandom::Seed(uint32_t seed) {
    for (int i = 0; i < kStateWords; ++i) {
        // Each state word joins the upper halves of two successive steps of the linear generator.
        uint32_t word = seed & 0xFFFF0000u;
        seed = kLcgMultiplier * seed + 1;
        word |= (seed & 0xFFFF0000u) >> 16;
        seed = kLcgMultiplier * seed + 1;
        state_[i] = word;
    }
    seeded_ = true;
    Generate();
}

void TRandom::Generate() {
    state_[kStateWords] = state_[0];
    for (int i = 0; i < kStateWords; ++i) {
        uint32_t y = (state_[i] & kUpperMask) | (state_[i + 1] & kLowerMask);
        // The update is in place: from i = 227 on, the offset wraps to words already renewed in
        // this pass.
        state_[i] = state_[(i + kOffset) % kStateWords] ^ (y >> 1) ^ ((y & 1) ? kMatrix : 0);
        if (i == 0)
            state_[kStateWords] = state_[0];  // keep the spare in step for the last word
    }
    for (int i = 0; i < kStateWords; ++i) {
        uint32_t y = state_[i];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9D2C5680u;
        y ^= (y << 15) & 0xEFC60000u;
        y ^= y >> 18;
        output_[i] = y;
    }
    index_ = 0;
}

uint32_t TRandom::Next() {
    if (index_ >= kStateWords) {
        if (!seeded_)
            Seed(kDefaultSeed);
        Generate();
    }
    return output_[index_++];
}
