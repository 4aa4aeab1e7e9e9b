// The keystream cipher of GCA indexes and entries: an MT19937 generator (1998 form, with
// its old-style seeding and a plain-copy array seeding) and the byte-wise XOR keystream.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class TzkMersenneTwister {
public:
    static constexpr int kN = 624;
    static constexpr int kM = 397;

    TzkMersenneTwister() { Seed(kDefaultSeed); }
    // Old-style seeding of the 1998 code (two LCG steps per word).
    void Seed(uint32_t seed);
    // mt[i] = words[i mod n]; n of 0 is taken as 1 with a zero word.
    void SeedByArray(const uint32_t* words, size_t n);
    uint32_t Next();

    static constexpr uint32_t kDefaultSeed = 4357;
    // The old-style sequence that Seed stores, for key folding.
    static void OldStyleWords(uint32_t seed, uint32_t* out);

private:
    void Refill();

    std::array<uint32_t, kN> mt_{};
    std::array<uint32_t, kN> out_{};  // tempered outputs of the current state
    int index_ = 0;
};

class TzkGCACryptograph {
public:
    TzkGCACryptograph() = default;
    virtual ~TzkGCACryptograph() = default;
    TzkGCACryptograph(const TzkGCACryptograph&) = default;  // solid archives snapshot the whole state
    TzkGCACryptograph& operator=(const TzkGCACryptograph&) = default;

    virtual void SetKeyString(const std::string& key);
    virtual void SetKeyArray(const uint32_t* words, size_t n);
    virtual void SetSeed(uint32_t seed);
    virtual void Reset();
    virtual void Crypt(void* buffer, size_t length);
    virtual void Decrypt(void* buffer, size_t length) { Crypt(buffer, length); }

    // Advances the keystream over length bytes without touching any data.
    void Skip(uint64_t length);

private:
    uint8_t NextByte();

    uint32_t counter_ = 0;
    uint32_t word_ = 0;
    TzkMersenneTwister twister_;
};
