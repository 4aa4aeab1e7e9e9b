// Entry cipher and CRC-32: the generator and keystream against values computed by an
// independent MT19937 (a general-purpose library's core loaded with the same state), the
// keystream's continuation across calls, key folding, and CRC edges around zlib.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resource/crc32.h"
#include "resource/entry_cipher.h"
#include "support/archive_writer.h"

namespace aw = archive_writer;

namespace {

std::vector<uint8_t> Keystream(TzkGCACryptograph& cipher, size_t count) {
    std::vector<uint8_t> bytes(count, 0);
    cipher.Crypt(bytes.data(), bytes.size());
    return bytes;
}

std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string LongKey() {
    std::string key;
    for (int i = 0; i < 700; ++i)
        key += static_cast<char>((i * 37 + 11) & 0xFF);
    return key;
}

}  // namespace

TEST(EntryCipher, GeneratorMatchesReferenceOutputs) {
    TzkMersenneTwister mt;  // constructed with 4357
    std::vector<uint32_t> out(626);
    for (uint32_t& v : out)
        v = mt.Next();
    EXPECT_EQ(out[0], 0xaae64ac3u);
    EXPECT_EQ(out[1], 0x5e7c47dau);
    EXPECT_EQ(out[2], 0xb98e8121u);
    // Across the refill of the 624-word block.
    EXPECT_EQ(out[623], 0x23219742u);
    EXPECT_EQ(out[624], 0x3e44719du);
    EXPECT_EQ(out[625], 0x7523c1acu);
}

TEST(EntryCipher, KeystreamMatchesReference) {
    struct Case {
        const char* label;
        std::string key;
        const char* keystream;  // first 12 bytes
    } cases[] = {
        // The empty key folds nothing: the plain old-style sequence from 4357.
        {"empty", "", "4cf71af93e30a501f10cfc0d"},
        // 0xE3 folds in as 0xFFFFFFE3 (signed widening), 'A' as 0x41414141.
        {"high byte",
         "\xE3"
         "A",
         "9b18341a741c97c623f3d387"},
        {"index key", "MekRDPSvonathilebZorvek", "97e72ffc435b84512f44805f"},
        {"game key", "vexmorqlindat", "592ac78c7d732d8e04d53ea5"},
        // Longer than 623 bytes: folds wrap into word 0 and n stops at 624.
        {"700 bytes", LongKey(), "a2a0534726127593d2c056cc"},
    };
    for (const Case& c : cases) {
        TzkGCACryptograph cipher;
        cipher.SetKeyString(c.key);
        EXPECT_EQ(Keystream(cipher, 12), FromHex(c.keystream)) << c.label;
        // The test writer's own cipher agrees, so archives it enciphers are a fair test.
        std::vector<uint8_t> writer(12, 0);
        aw::Encipher(c.key, writer.data(), writer.size());
        EXPECT_EQ(writer, FromHex(c.keystream)) << c.label;
    }
}

TEST(EntryCipher, ContinuesAcrossCallsAndResets) {
    TzkGCACryptograph whole, pieces;
    whole.SetKeyString("vexmorqlindat");
    pieces.SetKeyString("vexmorqlindat");
    const std::vector<uint8_t> eight = Keystream(whole, 8);
    std::vector<uint8_t> joined = Keystream(pieces, 5);
    const std::vector<uint8_t> three = Keystream(pieces, 3);
    joined.insert(joined.end(), three.begin(), three.end());
    EXPECT_EQ(joined, eight);

    // Crypt twice restores; Reset and SetSeed(4357) equal the empty key.
    TzkGCACryptograph a, b, c;
    a.SetKeyString("");
    b.Reset();
    c.SetSeed(4357);
    const std::vector<uint8_t> ref = Keystream(a, 16);
    EXPECT_EQ(Keystream(b, 16), ref);
    EXPECT_EQ(Keystream(c, 16), ref);
    std::vector<uint8_t> text = {1, 2, 3, 4, 5, 6, 7};
    TzkGCACryptograph enc, dec;
    enc.SetKeyString("k");
    dec.SetKeyString("k");
    enc.Crypt(text.data(), text.size());
    dec.Decrypt(text.data(), text.size());
    EXPECT_EQ(text, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7}));

    // Skip keeps the keystream in step with bytes not read.
    TzkGCACryptograph skipped;
    skipped.SetKeyString("vexmorqlindat");
    skipped.Skip(5);
    EXPECT_EQ(Keystream(skipped, 3), three);
}

TEST(EntryCipher, KeyArraySeedsByPlainCopy) {
    // mt[i] = words[i mod n]: a one-word array equals a 624-word array of that word.
    const uint32_t one = 0x12345678;
    const std::vector<uint32_t> many(624, one);
    TzkGCACryptograph a, b;
    a.SetKeyArray(&one, 1);
    b.SetKeyArray(many.data(), many.size());
    EXPECT_EQ(Keystream(a, 32), Keystream(b, 32));
}

TEST(Crc32, MatchesZlibAtTheEdges) {
    TzkCRC32 crc;
    EXPECT_EQ(crc.Compute("abc", 3), 0x352441C2u);
    // Chained pieces equal the whole.
    EXPECT_EQ(crc.Update("c", 1, crc.Update("ab", 2, 0)), 0x352441C2u);
    // A length of 0 leaves the running value alone, also with a null buffer (zlib gives 0).
    EXPECT_EQ(crc.Update(nullptr, 0, 0x352441C2u), 0x352441C2u);
    EXPECT_EQ(crc.Update("x", 0, 0xDEADBEEFu), 0xDEADBEEFu);

    const std::vector<uint8_t> zeros(100000, 0);
    const uint32_t abc = crc.Compute("abc", 3);
    EXPECT_EQ(crc.Combine(abc, crc.Compute(zeros.data(), zeros.size()), zeros.size()),
              crc.Update(zeros.data(), zeros.size(), abc));
    EXPECT_EQ(crc.Combine(abc, 0x1234, 0), abc ^ 0x1234u);
    // "abc" followed by 2^32 + 5 zero bytes, from zlib run over the whole length: a length
    // cut to 32 bits or taken as a negative offset gives another value.
    EXPECT_EQ(crc.Combine(abc, 0xb1c2a1a3u, (uint64_t{1} << 32) + 5), 0x858170f7u);
}
