/*
 * Checks that integers are read and written low byte first at byte addresses.
 */
#include "core/byte_order.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(ByteOrder, LowByteFirstWithoutSignExtension) {
    const uint8_t bytes[8] = {0x78, 0x56, 0x34, 0x12, 0xF0, 0xDE, 0xBC, 0x9A};
    EXPECT_EQ(Le16(bytes), 0x5678u);
    // 0x9A has its top bit set, so widening it as a signed byte would fill the upper bits with
    // ones.
    EXPECT_EQ(Le16(bytes + 6), 0x9ABCu);
    EXPECT_EQ(Le32(bytes), 0x12345678u);
    EXPECT_EQ(Le32(bytes + 4), 0x9ABCDEF0u);
    EXPECT_EQ(Le64(bytes), 0x9ABCDEF012345678ull);

    uint8_t out[6] = {};
    PutLe16(out, 0xBEEF);
    PutLe32(out + 2, 0x80FF0102u);
    const uint8_t expected[6] = {0xEF, 0xBE, 0x02, 0x01, 0xFF, 0x80};
    EXPECT_EQ(std::memcmp(out, expected, sizeof out), 0);
}
