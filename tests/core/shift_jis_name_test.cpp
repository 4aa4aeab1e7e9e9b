/*
 * Checks case-insensitive comparison and separator splitting of Shift-JIS names, where the second
 * byte of a two-byte character can have the value of a letter or a backslash. Both tests walk a
 * table of labelled cases, built from the constants below, whose trail bytes would mislead a
 * byte-by-byte walk.
 */
#include "core/shift_jis_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Shift-JIS bytes, spelled out: a converter would share any mistake of the walker.
const std::string kHyou = "\x95\x5C";            // 表, trail byte "\"
const std::string kHyouji = "\x95\x5C\x8E\xA6";  // 表示
// The trail bytes 0x41 and 0x61 differ by 0x20, just as ASCII A and a do, so folding bytes blindly
// would make kA equal to kDi. kXe and kDe form the same trap with 0x46 and 0x66.
const std::string kA = "\x83\x41";               // ア, trail byte "A"
const std::string kDi = "\x83\x61";              // ヂ, trail byte "a"
const std::string kDe = "\x83\x66";              // デ, trail byte "f"
const std::string kXe = "\x83\x46";              // ェ, trail byte "F"

}  // namespace

TEST(ShiftJisName, EqualIgnoringCaseFoldsOnlySingleByteLetters) {
    const struct {
        const char* label;
        std::string a, b;
        bool equal;
    } cases[] = {
        {"ASCII letters fold", "Data\\Face.PNG", "data\\face.png", true},
        {"same double-byte character", kA, kA, true},
        {"trail A against trail a", kA, kDi, false},
        {"trail F against trail f", kDe + ".TXT", kXe + ".txt", false},
        {"letter before a double-byte character", "A" + kA, "a" + kDi, false},
        {"trail 5C before a real separator", kHyou + "\\Hyou.TXT", kHyou + "\\hyou.txt", true},
        {"lead byte alone at the end", "AB\x83", "ab\x83", true},
        {"non-letters do not fold", "[x]", "{x}", false},
        {"a prefix is not equal", "abc", "ab", false},
        {"empty names", "", "", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShiftJisNamesEqualNoCase(c.a, c.b), c.equal) << c.label;
        // Swapping the arguments catches a comparison that treats its two sides differently, for
        // example one that accepts a prefix on one side only.
        EXPECT_EQ(ShiftJisNamesEqualNoCase(c.b, c.a), c.equal) << c.label;
    }
}

TEST(ShiftJisName, SplitsAtSeparatorsThatAreCharacters) {
    const struct {
        const char* label;
        std::string name;
        std::string_view separators;
        std::vector<std::string> parts;
        // Byte offset of the last separator, or npos when there is none. In the first case 表 fills
        // bytes 0 and 1, so the answer is 2 although byte 1 is also 0x5C.
        size_t last;
    } cases[] = {
        {"trail 5C then a separator",
         kHyou + "\\" + kHyouji + ".txt",
         kNameBackslash,
         {kHyou, kHyouji + ".txt"},
         2},
        {"only a trail 5C", kHyou, kNameBackslash, {kHyou}, std::string::npos},
        {"trail 5C before two separators", kHyou + "\\\\", kNameBackslash, {kHyou, "", ""}, 3},
        {"slash and backslash", "a/b\\c", kNameSeparators, {"a", "b", "c"}, 3},
        {"backslash only", "a/b\\c", kNameBackslash, {"a/b", "c"}, 3},
        {"trailing separator", "x\\", kNameBackslash, {"x", ""}, 1},
        {"lead byte at the end", "x\\\x81", kNameBackslash, {"x", "\x81"}, 1},
        {"empty name", "", kNameBackslash, {""}, std::string::npos},
    };
    for (const auto& c : cases) {
        const std::vector<std::string_view> got = SplitShiftJisName(c.name, c.separators);
        // The views are copied into strings because vectors of different element types do not
        // compare.
        EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), c.parts) << c.label;
        EXPECT_EQ(ShiftJisLastSeparator(c.name, c.separators), c.last) << c.label;
    }
}
