/*
 * Builds a keystream from a Mersenne Twister and XORs it over buffers, so one routine both
 * encrypts and decrypts. A key string, a word array or a number seeds the generator, and each
 * group of four keystream bytes is mixed from eight of its outputs. The position lives in the
 * cipher object, so data has to be processed in order from the same seeding.
 */
#include "resource/entry_cipher.h"

#include <bit>

namespace {

constexpr uint32_t kMatrixA = 0x9908B0DFu;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7FFFFFFFu;
constexpr uint32_t kTemperB = 0x9D2C5680u;
constexpr uint32_t kTemperC = 0xEFC60000u;
constexpr uint32_t kLcgMultiplier = 69069u;

uint32_t Twist(uint32_t upper, uint32_t lower, uint32_t far) {
    const uint32_t y = (upper & kUpperMask) | (lower & kLowerMask);
    return far ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
}

uint32_t Temper(uint32_t y) {
    y ^= y >> 11;
    y ^= (y << 7) & kTemperB;
    y ^= (y << 15) & kTemperC;
    y ^= y >> 18;
    return y;
}

// Folds the keystream's eight outputs into a rotation count.
uint32_t RotationOf(uint32_t x) {
    // The low byte of the result is the XOR of the four bytes of x: 0x01020304 gives 1 ^ 2 ^ 3 ^ 4
    // = 4, a rotation by 4.
    const uint32_t h = x ^ (x >> 16);
    return (h ^ (h >> 8)) & 31u;
}

}  // namespace

void TzkMersenneTwister::OldStyleWords(uint32_t s, uint32_t* out) {
    for (int i = 0; i < kN; ++i) {
        out[i] = s & 0xFFFF0000u;
        s = kLcgMultiplier * s + 1;
        out[i] |= s >> 16;
        s = kLcgMultiplier * s + 1;
    }
}

void TzkMersenneTwister::Seed(uint32_t seed) {
    OldStyleWords(seed, mt_.data());
    Refill();
}

void TzkMersenneTwister::SeedByArray(const uint32_t* words, size_t n) {
    for (int i = 0; i < kN; ++i)
        mt_[i] = n ? words[static_cast<size_t>(i) % n] : 0u;
    Refill();
}

void TzkMersenneTwister::Refill() {
    // The state is renewed in place, so the order matters: from k = 227 on, mt_[k + kM - kN] is a
    // word this pass has already replaced, and the last word wraps round to the new mt_[0].
    int k = 0;
    for (; k < kN - kM; ++k)
        mt_[k] = Twist(mt_[k], mt_[k + 1], mt_[k + kM]);
    for (; k < kN - 1; ++k)
        mt_[k] = Twist(mt_[k], mt_[k + 1], mt_[k + kM - kN]);
    mt_[kN - 1] = Twist(mt_[kN - 1], mt_[0], mt_[kM - 1]);
    for (int i = 0; i < kN; ++i)
        out_[i] = Temper(mt_[i]);
    index_ = 0;
}

uint32_t TzkMersenneTwister::Next() {
    if (index_ >= kN)
        Refill();
    return out_[index_++];
}

void TzkGCACryptograph::SetKeyString(const std::string& key) {
    counter_ = 0;
    std::array<uint32_t, TzkMersenneTwister::kN> fold{};
    for (size_t j = 0; j < key.size(); ++j) {
        // Going through int8_t sign-extends the byte: 0x41 spreads to 0x41414141, but 0x80 gives
        // 0xFFFFFF80. An unsigned conversion would derive another key from bytes above 0x7F.
        const auto x = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(key[j])));
        uint32_t r = x | (x << 8);
        r |= r << 16;
        const size_t i = (j + 1) % TzkMersenneTwister::kN;
        fold[i] = (fold[i] << 8) ^ r;
    }
    const size_t n = key.size() + 1 < TzkMersenneTwister::kN ? key.size() + 1 : TzkMersenneTwister::kN;
    std::array<uint32_t, TzkMersenneTwister::kN> words;
    TzkMersenneTwister::OldStyleWords(TzkMersenneTwister::kDefaultSeed, words.data());
    for (size_t i = 0; i < words.size(); ++i)
        words[i] ^= fold[i % n];
    twister_.SeedByArray(words.data(), words.size());
}

void TzkGCACryptograph::SetKeyArray(const uint32_t* words, size_t n) {
    counter_ = 0;
    twister_.SeedByArray(words, n);
}

void TzkGCACryptograph::SetSeed(uint32_t seed) {
    counter_ = 0;
    twister_.Seed(seed);
}

// Goes back to the default seed, not to the last key, so a keyed stream needs its key set again.
void TzkGCACryptograph::Reset() { SetSeed(TzkMersenneTwister::kDefaultSeed); }

uint8_t TzkGCACryptograph::NextByte() {
    // A new word is drawn for every fourth byte and handed out lowest byte first, so splitting a
    // buffer over several Crypt calls gives the same bytes as one call.
    const uint32_t lane = counter_ & 3u;
    if (lane == 0) {
        uint32_t w[8];
        for (uint32_t& v : w)
            v = twister_.Next();
        word_ = std::rotl(w[0] ^ w[2], static_cast<int>(RotationOf(w[1] ^ w[3]))) ^
                std::rotl(w[4] ^ w[6], static_cast<int>(RotationOf(w[5] ^ w[7])));
    }
    ++counter_;
    return static_cast<uint8_t>(word_ >> (8 * lane));
}

void TzkGCACryptograph::Crypt(void* buffer, size_t length) {
    auto bytes = static_cast<uint8_t*>(buffer);
    for (size_t i = 0; i < length; ++i)
        bytes[i] ^= NextByte();
}

void TzkGCACryptograph::Skip(uint64_t length) {
    for (uint64_t i = 0; i < length; ++i)
        NextByte();
}
