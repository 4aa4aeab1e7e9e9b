// TRandom: the Mersenne Twister (MT19937) generator that the game seeds at start and the
// engine reseeds, with the 1998 seeding by the linear-congruential scheme.
#pragma once
#include <cstdint>

class TRandom {
public:
    static constexpr int kStateWords = 624;
    static constexpr uint32_t kDefaultSeed = 4357;

    TRandom() = default;

    void Seed(uint32_t seed);
    // Twists all words and tempers them into the output block.
    void Generate();
    // The next output; an unseeded generator seeds itself with 4357 first.
    uint32_t Next();

    bool IsSeeded() const { return seeded_; }

private:
    bool seeded_ = false;
    int32_t index_ = kStateWords;
    uint32_t output_[kStateWords] = {};
    uint32_t state_[kStateWords + 1] = {};  // one spare repeats word 0 during a twist
};
