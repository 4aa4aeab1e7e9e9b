/*
 * Pins exact results of the UTF-16 text helpers: printf-style formatting, scanning, integer
 * parsing, searching, copying, full-width mapping and UTF-8 conversion. Inputs and expected values
 * are literals or small tables, and the parsing tests also check how much input was consumed.
 * Buffers and output variables are local to each test, so those tests share no state of their own.
 * The last test turns to the shared work buffers and checks that a second initialisation keeps the
 * same memory.
 */
#include "core/wide_string.h"

#include <gtest/gtest.h>

#include <climits>

TEST(WideString, FormatterConversionsFlagsWidthPrecision) {
    struct Case {
        std::u16string format;
        std::u16string expected;
    };
    const std::u16string name = u"名前";
    const Case cases[] = {
        {u"save%02d.sav", u"save07.sav"},
        {u"[%5d|%-5d|%05d]", u"[    7|7    |00007]"},
        {u"%+d % d %.3d", u"+7  7 007"},
    };
    // Each format gets the same three sevens, so "save%02d.sav" uses one and leaves two over;
    // surplus arguments must not change the text.
    for (const Case& c : cases)
        EXPECT_EQ(FormatWString(c.format, 7, 7, 7), c.expected)
            << std::string(c.format.begin(), c.format.end());

    EXPECT_EQ(FormatWString(u"%d,%d", -12, 34), u"-12,34");
    EXPECT_EQ(FormatWString(u"%u %x %X %#x %o", 4294967295u, 0xbeefu, 0xbeefu, 255, 8),
              u"4294967295 beef BEEF 0xff 10");
    EXPECT_EQ(FormatWString(u"%04x", 0x1008), u"1008");
    EXPECT_EQ(FormatWString(u"%d", 0xFFFFFFFFu), u"-1");  // int is 32-bit, as the original's
    EXPECT_EQ(FormatWString(u"%lld", int64_t{-5000000000}), u"-5000000000");
    EXPECT_EQ(FormatWString(u"%d", INT_MIN), u"-2147483648");
    EXPECT_EQ(FormatWString(u"%c%c", u'あ', 'b'), u"あb");
    // Width pads on the left, or on the right with '-', while precision 1 cuts the two-unit name
    // to its first unit.
    EXPECT_EQ(FormatWString(u"<%s><%6s><%-4s><%.1s>", name, u"ab", u"x", name), u"<名前><    ab><x   ><名>");
    // Each star takes its number from the argument just before the value: width 4 for 9, then
    // precision 2 for "abc".
    EXPECT_EQ(FormatWString(u"%*d|%.*s", 4, 9, 2, u"abc"), u"   9|ab");
    // An unknown conversion loses its percent sign but keeps its letter.
    EXPECT_EQ(FormatWString(u"100%% %q"), u"100% q");
}

TEST(WideString, FormatterIsSafeWithWrongOrMissingArguments) {
    // A format from data may ask for more or other arguments than given.
    EXPECT_EQ(FormatWString(u"%s|%d|%s"), u"|0|");
    // An argument of the wrong kind is used up and counts as missing: %s prints nothing for 42,
    // and %d prints 0 for text.
    EXPECT_EQ(FormatWString(u"%s|%d", 42, u"x"), u"|0");
    EXPECT_EQ(FormatWString(u"abc%"), u"abc");
}

TEST(WideString, FormatterCutsAtItsBuffer) {
    std::u16string long_text(3000, u'x');
    std::u16string out = FormatWString(u"<%s>", long_text);
    EXPECT_EQ(out.size(), 1023u);
    EXPECT_EQ(out[0], u'<');
    // The limit counts the terminator, so 6 leaves room for five digits, and 0 must still give an
    // empty string.
    EXPECT_EQ(FormatWStringN(6, u"%d", 123456789), u"12345");
    EXPECT_EQ(FormatWStringN(0, u"abc"), u"");

    char16_t buffer[8];
    for (char16_t& c : buffer)
        c = u'#';
    char16_t guard = u'G';
    // The result is the 4 units written, not the 8 that the whole text would need, which is what
    // C's snprintf reports.
    EXPECT_EQ(WSprintf(buffer, 5, u"%s", u"abcdefgh"), 4);
    EXPECT_EQ(std::u16string(buffer), u"abcd");
    // Index 4 holds the terminator, so index 5 is the first unit beyond the limit and must keep
    // its filler.
    EXPECT_EQ(buffer[5], u'#');
    EXPECT_EQ(WSprintf(buffer, u"SE_%02d.ogg", 3), 7);
    EXPECT_EQ(std::u16string(buffer), u"SE_03.o");  // cut to the 8-unit array
    EXPECT_EQ(guard, u'G');
}

TEST(WideString, Scanner) {
    int32_t x = 0, y = 0;
    EXPECT_EQ(WStrScan(u"120,-45", u"%d,%d", &x, &y), 2);
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, -45);
    EXPECT_EQ(WStrScan(u" 7 , 8", u"%d , %d", &x, &y), 2);
    EXPECT_EQ(y, 8);
    // The ';' fails against ',' after one conversion, so the count is 1 and the 5 already stored
    // stays.
    EXPECT_EQ(WStrScan(u"5;6", u"%d,%d", &x, &y), 1);
    EXPECT_EQ(x, 5);
    // Empty input counts as 0 conversions, where C's sscanf would return EOF.
    EXPECT_EQ(WStrScan(u"", u"%d", &x), 0);
    uint32_t h = 0;
    std::u16string word;
    EXPECT_EQ(WStrScan(u"ff  name rest", u"%x %s", &h, &word), 2);
    EXPECT_EQ(h, 0xFFu);
    EXPECT_EQ(word, u"name");
    EXPECT_EQ(WStrScan(u"x", u"%d", &word), 0);  // wrong target kind stops the scan
}

TEST(WideString, ToLong) {
    struct Case {
        const char16_t* text;
        int base;
        int32_t value;
        size_t consumed;
    };
    // Base 0 reads the prefix: "0x10" is 16, "010" is 8 and "12ab" is decimal. The consumed count
    // includes leading blanks and the sign, so "  -42" gives 5, but it is 0 when no digit follows.
    // Out-of-range values clamp to the int32 limits with all their digits consumed.
    const Case cases[] = {
        {u"0x10", 0, 16, 4},
        {u"010", 0, 8, 3},
        {u"12ab", 0, 12, 2},
        {u"abc", 0, 0, 0},
        {u"  -42", 10, -42, 5},
        {u"", 0, 0, 0},
        {u"0", 0, 0, 1},
        {u"99999999999", 10, INT32_MAX, 11},
        {u"-99999999999", 10, INT32_MIN, 12},
        {u"ff", 16, 255, 2},
        {u"0x", 0, 0, 1},
    };
    for (const Case& c : cases) {
        // The parser must set this even when it reads nothing: for "abc" it has to equal the start
        // of the text for the subtraction to give 0.
        const char16_t* end = nullptr;
        EXPECT_EQ(WStrToLong(c.text, &end, c.base), c.value) << Utf16ToUtf8(c.text);
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed) << Utf16ToUtf8(c.text);
    }
}

TEST(WideString, ToLongOverAViewStopsAtItsEnd) {
    struct Case {
        std::u16string_view text;
        int base;
        int32_t value;
        size_t consumed;
    };
    // The view's length ends the text, so the first row reads 123 although more digits follow in
    // memory. A zero unit inside the view also stops the parse.
    const Case cases[] = {
        {std::u16string_view(u"12345", 3), 10, 123, 3},
        {std::u16string_view(u"0x1F", 2), 0, 0, 1},  // the hex digit lies past the end
        {std::u16string_view(u"7\09", 3), 10, 7, 1},
        {u"\r\n\t 0x1F", 0, 31, 8},
        {u"-2147483648", 10, INT32_MIN, 11},
        {std::u16string_view(u"-", 1), 10, 0, 0},
        {std::u16string_view(), 0, 0, 0},
    };
    for (const Case& c : cases) {
        // No row expects 99, so a parser that leaves the count unwritten fails here.
        size_t consumed = 99;
        EXPECT_EQ(WStrToLong(c.text, &consumed, c.base), c.value) << Utf16ToUtf8(c.text);
        EXPECT_EQ(consumed, c.consumed) << Utf16ToUtf8(c.text);
    }
}

TEST(WideString, SearchCopyAndCompare) {
    EXPECT_EQ(WStrFindChar(u"abcabc", u'c'), 2);
    EXPECT_EQ(WStrFindChar(u"abc", u'z'), -1);
    EXPECT_EQ(WStrFindChar(u"abc", 0), -1);
    EXPECT_EQ(WStrRFindChar(u"abcabc", u'b'), 4);
    EXPECT_EQ(WStrRFindChar(u"abcabc", 0), 6);  // a 0 gives the length
    EXPECT_EQ(WStrFindStr(u"hello", u"ll"), 2);
    EXPECT_EQ(WStrFindStr(u"hello", u""), 0);
    EXPECT_EQ(WStrFindStr(u"hello", u"lx"), -1);
    EXPECT_EQ(WStrLenN(u"abcdef", 3), 3u);
    EXPECT_EQ(StrLenN("ab", 5), 2u);

    // Zero filling guarantees a terminator after the three copied units, which the two appends
    // need to find the end.
    char16_t buf[8] = {};
    WStrCopyN(buf, u"abcdef", 3);
    EXPECT_EQ(std::u16string(buf), u"abc");
    WStrAppendChar(buf, u'Z');
    WStrCat(buf, u"!!");
    EXPECT_EQ(std::u16string(buf), u"abcZ!!");

    EXPECT_EQ(WStrICmp(u"Main", u"mAIN"), 0);
    EXPECT_LT(WStrCmp(u"A", u"a"), 0);
    EXPECT_LT(WStrICmp(u"abc", u"ABD"), 0);
    // Six units compare "GAME.i" with "game.I"; the names first differ at the eighth.
    EXPECT_EQ(WStrNICmp(u"GAME.ini", u"game.INX", 6), 0);
    EXPECT_EQ(StrICmp("ABC", "abc"), 0);
    EXPECT_NE(StrNCmp("abc", "abd", 3), 0);
    EXPECT_EQ(StrNICmp("abc", "ABD", 2), 0);
}

TEST(WideString, ReplaceRangeAndAssign) {
    EXPECT_EQ(WStrReplaceRange(u"a-b-c", u"-", u"+"), u"a+b-c");
    EXPECT_EQ(WStrReplaceRange(u"abc", u"x", u"y"), u"");  // absent text gives ""
    std::u16string s = u"ab";
    // The character is appended to the string, not put in place of its content.
    EXPECT_EQ(AssignWChar(s, u'c'), u"abc");
}

TEST(WideString, ToFullWidthOverAsciiAndHalfWidthKana) {
    // Printable ASCII maps by a fixed offset, for example 'A' 0x41 + 0xFEE0 = 0xFF21, apart from
    // the four characters singled out below.
    for (char16_t c = 0x21; c <= 0x7E; ++c) {
        char16_t expected = static_cast<char16_t>(c + 0xFEE0);
        if (c == u'"')
            expected = 0x201D;
        if (c == u'\'')
            expected = 0x2019;
        if (c == u'\\')
            expected = 0xFFE5;
        if (c == u'~')
            expected = 0xFFE3;
        EXPECT_EQ(ToFullWidth(c), expected) << int(c);
    }
    EXPECT_EQ(ToFullWidth(u' '), 0x3000);
    const std::u16string half = u"｡｢｣､･ｦｧｨｩｪｫｬｭｮｯｰｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜﾝﾞﾟ";
    const std::u16string full = u"。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナ"
                                u"ニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜";
    // Both lengths must match before the loop indexes them together; 0xFF61 to 0xFF9F is 0x3F
    // characters.
    ASSERT_EQ(half.size(), 0x3Fu);
    ASSERT_EQ(full.size(), 0x3Fu);
    for (size_t i = 0; i < half.size(); ++i) {
        EXPECT_EQ(half[i], 0xFF61 + i);
        EXPECT_EQ(ToFullWidth(half[i]), full[i]) << i;
    }
    // 0xFF60 and 0xFFA0 are the neighbours just outside the kana range, so they catch a bound that
    // is off by one.
    for (char16_t c : {u'\t', u'\x7F', u'あ', u'Ａ', u'\uFF60', u'\uFFA0'})
        EXPECT_EQ(ToFullWidth(c), c);
}

TEST(WideString, Utf8RoundTripAndInvalidInput) {
    const std::u16string text = u"a\u00E9\u3042\U0001F600";
    const std::string utf8 = "a\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80";
    EXPECT_EQ(Utf16ToUtf8(text), utf8);
    EXPECT_EQ(Utf8ToUtf16(utf8), text);
    EXPECT_EQ(Utf8ToUtf16("\xC3"), u"\uFFFD");                          // cut sequence
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");                // overlong
    EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80x"), u"\uFFFDx");                // encoded surrogate
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, 0xD800)), "\xEF\xBF\xBD");  // lone surrogate
}

#include "core/work_buffers.h"

TEST(WorkBuffers, MadeOnceWithTheirCapacity) {
    InitWorkBuffers();
    WorkBuffers& w = GetWorkBuffers();
    ASSERT_TRUE(w.first && w.second);
    EXPECT_EQ(w.capacity, 1024u);
    uint32_t* first = w.first.get();
    // Writes the last of the 1024 elements, which also leaves a mark that would be lost if the
    // second initialisation made new memory.
    first[1023] = 7;
    InitWorkBuffers();
    EXPECT_EQ(GetWorkBuffers().first.get(), first);
    EXPECT_EQ(first[1023], 7u);
}
