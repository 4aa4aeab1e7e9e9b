/*
 * Turns small map sources into bytes with WriteMap and compares them with bytes worked out by
 * hand. The first test fixes a whole image, the second the run lists at the end and one area's
 * sizes, and the last the line that an error names for a bad source. Concat joins the pieces so
 * that an expected image can be laid out field by field.
 */
#include <gtest/gtest.h>

#include "support/q8_map_writer.h"

namespace {

using q8_writer::Bytes;
using q8_writer::SourceError;
using q8_writer::WriteMap;

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A run count of zero ends a list, so a list with nothing in it is just these four bytes.
const Bytes kZero = {0, 0, 0, 0};

TEST(Q8MapWriter, HandWorkedMap) {
    const char* source = ".head \"m\"\n"
                         "size 1 str 4\n"
                         "name $a 0 int 2 7\n"
                         "name \"@b\" 2 bool -3\n"
                         "init 0 int 1 5 5 6   ; index 0 stays 0\n"
                         "init 0 bool 33 1\n"
                         "init 1 str 0 \"a\"\n"
                         ".runs 2 int 2 9 0\n";
    // A positive run count repeats one value and a negative one precedes that many separate
    // values: 0 5 5 6 becomes -1 0, 2 5, -1 6. In a two-unit name '$' is stored as 0x24 + 0 + 4 =
    // 0x28. Neither the name at -3 nor the raw run list raises a size in area 2.
    const Bytes expected = Concat({
        {'Q', '8', 'M', 'M', '0', '4', '6', '1', 'm', 0x1B},
        // Sizes and name counts, area by area: unset sizes are the highest index used + 1.
        {4, 0, 0, 0, 1, 0, 0, 0, 34, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        // Name records: index, scrambled name, second value.
        {2, 0, 0, 0, 2, 0, 0, 0, 0x28, 0x05, 0x67, 0x07, 7, 0, 0, 0},
        {0xFD, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 0x44, 0x05, 0x68, 0x07, 0, 0, 0, 0},
        // Area 0: INT 0 | 5 5 | 6; BOOL two words, flag 33 in the second; STR nothing.
        {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 6, 0, 0, 0},
        kZero,
        {0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 2, 0, 0, 0},
        kZero,
        kZero,
        // Area 1: STR "a".
        kZero,
        kZero,
        {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0x63, 0x03},
        kZero,
        // Area 2: the raw INT list, then empty lists.
        {2, 0, 0, 0, 9, 0, 0, 0},
        kZero,
        kZero,
        kZero,
    });
    EXPECT_EQ(WriteMap(source), expected);
}

TEST(Q8MapWriter, RunsOfFlagWordsAndStrings) {
    std::string ones = "init 2 bool 0";
    for (int i = 0; i < 64; ++i)
        ones += " 1";
    ones += "\ninit 2 str 1 \"b\" \"b\" \"b\"\nsize 2 int -5\n";
    const Bytes map = WriteMap(ones);
    // Strings start at index 1, so index 0 is written as an empty string ahead of the run of
    // three.
    const Bytes runs = Concat({
        kZero,
        kZero,
        kZero,
        kZero,
        kZero,
        kZero,
        kZero,
        {2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},  // one repeat run of two words sets 64 flags
        kZero,
        {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0x64, 0x03},
        kZero,
    });
    ASSERT_GE(map.size(), runs.size());
    EXPECT_EQ(Bytes(map.end() - static_cast<std::ptrdiff_t>(runs.size()), map.end()), runs);
    // Area 2's sizes: INT as given (even negative), BOOL 64 flags, STR 4 entries.
    const Bytes sizes = {0xFB, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0};
    // Without .head the header takes 9 bytes and each area 24, so area 2 starts at byte 57.
    EXPECT_EQ(Bytes(map.begin() + 9 + 48, map.begin() + 9 + 72), sizes);
}

TEST(Q8MapWriter, SourceErrorsCarryTheirLine) {
    struct {
        const char* source;
        int line;
    } cases[] = {
        {"size 0 int 1\nsize 0 int 2", 2},
        {"init 0 str 0 1", 1},
        {"init 0 int 0 \"a\"", 1},
        {"\nname $a 3 int 0", 2},
        {"name $a 0 int", 1},
        {"init 0 int 0 1\n.runs 0 int 0", 2},
        {".runs 0 int 0\ninit 0 int 0 1", 2},
        {".runs 0 bool \"s\" 0", 1},
        {"init 0 int 99999999 1", 1},
        {"foo", 1},
        {".head \"a\"\n.head \"b\"", 2},
    };
    // Lines count from 1, blank ones included, and a clash between two lines is blamed on the
    // second.
    for (const auto& c : cases) {
        try {
            WriteMap(c.source);
            ADD_FAILURE() << "no error for: " << c.source;
        } catch (const SourceError& e) {
            EXPECT_EQ(e.line(), c.line) << c.source << " -> " << e.what();
        }
    }
}

}  // namespace
