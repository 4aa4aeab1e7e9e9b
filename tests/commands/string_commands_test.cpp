// String commands through the interpreter: copies, comparisons, lengths and the formats a
// script hands the formatter, which must never reach past the numbers it was given.
#include <gtest/gtest.h>

#include "commands/command_game.h"

namespace {

using command_test::Game;

// A script and the text it must leave in string 0 of var 0; the name is only the label a failure
// is reported under.
struct StringCase {
    const char* name;
    const char* source;  // runs after "START:"; $str0 is var 0 str 0
    std::u16string str0;
};

// A call with an argument count the command does not take must leave the destination alone and
// raise no error. Those cases store "keep" first, because an untouched string and one overwritten
// with nothing would otherwise look the same.
TEST(StringCommands, WriteTheDestination) {
    // The number 1 padded to 5000 places is 4999 spaces and then the digit, so a text cut at 1023
    // units holds spaces alone.
    const std::u16string spaces(1023, u' ');
    const StringCase cases[] = {
        {"copy", "cmd 0x1801 var 0 str 0 \"abc\"", u"abc"},
        {"copy reads the last two", "cmd 0x1801 \"x\" var 0 str 0 \"abc\"", u"abc"},
        {"clear", "cmd 0x1801 var 0 str 0 \"x\"\ncmd 0x1804 var 0 str 0", u""},
        {"append", "cmd 0x1801 var 0 str 0 \"ab\"\ncmd 0x1805 var 0 str 0 \"cd\"", u"abcd"},
        {"plain %d without a format", "cmd 0x1808 var 0 str 0 -42", u"-42"},
        {"padded", "cmd 0x1808 var 0 str 0 42 \"%05d\"", u"00042"},
        {"full width", "cmd 0x1806 var 0 str 0 -42", u"－４２"},
        {"full width padded", "cmd 0x1806 var 0 str 0 42 \"%05d\"", u"０００４２"},
        {"%s of a number prints nothing", "cmd 0x1808 var 0 str 0 7 \"<%s>\"", u"<>"},
        {"%s keeps its padding", "cmd 0x1808 var 0 str 0 7 \"<%3s>\"", u"<   >"},
        {"%n is a letter", "cmd 0x1808 var 0 str 0 7 \"%n\"", u"n"},
        {"%5000d stops at 1023 units", "cmd 0x1808 var 0 str 0 1 \"%5000d\"", spaces},
        {"%c of 0 ends the text", "cmd 0x1808 var 0 str 0 0 \"a%cb\"", u"a"},
        {"%c of 0 ends the mapped text", "cmd 0x1806 var 0 str 0 0 \"a%cb\"", u"ａ"},
        {"missing numbers are 0", "cmd 0x1809 var 0 str 0 \"%d %d %d\" 1 2", u"1 2 0"},
        {"no numbers", "cmd 0x1809 var 0 str 0 \"%d-%x\"", u"0-0"},
        {"eight numbers", "cmd 0x1809 var 0 str 0 \"%d%d%d%d%d%d%d%d\" 1 2 3 4 5 6 7 8", u"12345678"},
        {"a ninth conversion reads 0", "cmd 0x1809 var 0 str 0 \"%d%d%d%d%d%d%d%d<%d>\" 1 2 3 4 5 6 7 8",
         u"12345678<0>"},
        {"a format with %s among numbers", "cmd 0x1809 var 0 str 0 \"%d%s%d\" 1 2 3", u"13"},
        {"mapped numbers", "cmd 0x1807 var 0 str 0 \"%d/%d\" 1 2", u"１／２"},
        {"half-width katakana", "cmd 0x1807 var 0 str 0 \"\\uff71\\uff9e%d\" 5", u"ア゛５"},
        {"0x1808 does not map", "cmd 0x1808 var 0 str 0 5 \"\\uff71%d\"", u"ｱ5"},
        {"0x1806 with four arguments does nothing",
         "cmd 0x1801 var 0 str 0 \"keep\"\ncmd 0x1806 var 0 str 0 1 \"%d\" 2", u"keep"},
        {"0x1808 with one argument does nothing", "cmd 0x1801 var 0 str 0 \"keep\"\ncmd 0x1808 var 0 str 0",
         u"keep"},
        {"0x1809 with eleven arguments does nothing",
         "cmd 0x1801 var 0 str 0 \"keep\"\ncmd 0x1809 var 0 str 0 \"%d\" 1 2 3 4 5 6 7 8 9", u"keep"},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new game for each case, so that no string or error code carries over from the one
        // before.
        Game game;
        game.RunScript(std::string("START:\n") + c.source + "\n");
        EXPECT_EQ(game.ThrownCode(), 0u);
        EXPECT_EQ(game.Str(0), c.str0);
    }
}

// The comparison gives -1, 0 or 1, and with three arguments it takes the last two: "z" "a" "b"
// compares "a" with "b" and gives -1, where "z" with "a" would give 1. The length counts two bytes
// for each UTF-16 unit, so "abc" gives 6 and two kana give 4.
TEST(StringCommands, CompareAndLengthGoToResult) {
    const struct {
        const char* source;
        int32_t result;
    } cases[] = {
        {"cmd 0x1802 \"ab\" \"abc\"", -1},
        {"cmd 0x1802 \"abc\" \"ab\"", 1},
        {"cmd 0x1802 \"ab\" \"ab\"", 0},
        {"cmd 0x1802 \"b\" \"abc\"", 1},
        {"cmd 0x1802 \"\" \"\"", 0},
        {"cmd 0x1802 \"\\uff71\" \"a\"", 1},
        {"cmd 0x1802 \"z\" \"a\" \"b\"", -1},
        {"cmd 0x1803 \"abc\"", 6},
        {"cmd 0x1803 \"\"", 0},
        {"cmd 0x1803 \"\\u3042\\u3044\"", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        Game game;
        // This first comparison leaves 1 in the result, so a command that failed to store its own
        // 0, -1 or length would be noticed.
        game.RunScript(std::string("START:\ncmd 0x1802 \"b\" \"a\"\n") + c.source + "\n");
        EXPECT_EQ(game.core().result, c.result);
    }
}

// A literal of the wrong kind, such as text where a variable or a number is needed, gives 0x1004;
// an integer variable where a string is needed gives 0x1006.
TEST(StringCommands, WrongKindsOfValueAreScriptErrors) {
    const struct {
        const char* source;
        uint32_t code;
    } cases[] = {
        {"cmd 0x1801 \"dst\" \"abc\"", 0x1004},
        {"cmd 0x1801 var 0 int 0 \"abc\"", 0x1006},
        {"cmd 0x1808 var 0 str 0 \"x\"", 0x1004},
        {"cmd 0x1803 var 0 int 0", 0x1006},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        Game game;
        game.RunScript(std::string("START:\n") + c.source + "\n");
        EXPECT_EQ(game.ThrownCode(), c.code);
        // A script error does not only record its code, it also asks the core to quit.
        EXPECT_TRUE(game.core().IsQuitRequested());
    }
}

}  // namespace
