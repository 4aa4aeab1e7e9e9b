/*
 * Checks the Shift-JIS tables, the conversions to and from UTF-16, the byte-string helpers and the
 * text functions of TBufferStream. The pair table is first compared with one recomputed through
 * iconv, and then serves as the source of expected results for both directions of the character
 * conversion. The stream tests share one position between writing and reading, so they seek back
 * to the start before they read.
 */
#include "core/shift_jis.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <map>
#include <vector>

#include "core/buffer_stream.h"
#include "core/text_encoding.h"

namespace {

// Decodes one two-byte code with the C library's CP932 decoder; 0 when it has no character.
char16_t IconvDecode(iconv_t cd, uint16_t code) {
    // The lead byte goes first whatever the byte order of the machine: 0x82A0 becomes 82 A0.
    char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    char out[8];
    char* src = in;
    char* dst = out;
    size_t src_left = 2, dst_left = sizeof out;
    // Null arguments put the shared descriptor back into its initial state, so a code that failed
    // earlier cannot affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Success means that both bytes were consumed and exactly one UTF-16 unit came out, which
    // leaves 6 of the 8 output bytes. A code decoded as two units would leave 4 and is rejected.
    if (iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<size_t>(-1) || src_left != 0 ||
        dst_left != 6)
        return 0;
    // UTF-16LE stores the low byte first. Without the casts to uint8_t, a byte of 0x80 or more
    // would be sign-extended where char is signed and spoil the other half.
    return static_cast<char16_t>(static_cast<uint8_t>(out[0]) | static_cast<uint8_t>(out[1]) << 8);
}

// The explicit size keeps the zero bytes of UTF-16 text, where a plain C string would end.
std::string Bytes(TBufferStream& s) { return std::string(reinterpret_cast<char*>(s.GetData()), s.Size()); }

}  // namespace

TEST(ShiftJis, PairTableEqualsTheCodePageRecomputed) {
    iconv_t cd = iconv_open("UTF-16LE", "CP932");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::vector<ShiftJisPair> expected;
    // Codes are visited in ascending order, so the comparison below also fixes the order of
    // kShiftJisPairs.
    for (unsigned code = 0x8140; code <= 0xFC4B; ++code) {
        uint8_t lead = code >> 8, trail = code & 0xFF;
        // CP932 maps 0xF040 to 0xF9FC to the private use area. The table has no entries for them,
        // and 0xF040 is expected to decode to 0x25A1 further down.
        if (!IsShiftJisLeadByte(lead) || !IsShiftJisTrailByte(trail) || (code >= 0xF040 && code <= 0xF9FC))
            continue;
        if (char16_t ch = IconvDecode(cd, static_cast<uint16_t>(code)))
            expected.push_back({static_cast<uint16_t>(code), ch});
    }
    iconv_close(cd);
    // This must stop the test on a mismatch, because the loop indexes expected up to
    // kShiftJisPairCount.
    ASSERT_EQ(expected.size(), kShiftJisPairCount);
    for (size_t i = 0; i < kShiftJisPairCount; ++i) {
        ASSERT_EQ(kShiftJisPairs[i].code, expected[i].code) << i;
        ASSERT_EQ(kShiftJisPairs[i].ch, expected[i].ch) << std::hex << expected[i].code;
    }
}

TEST(ShiftJis, WholeTableBothWaysWithTheLowestCodeRule) {
    std::map<char16_t, uint16_t> lowest;  // expected encoding: single bytes first, then pairs in code order
    for (int b = 1; b < 256; ++b)
        if (kShiftJisSingleByte[b] != kNoSingleByteChar)
            lowest.emplace(kShiftJisSingleByte[b], static_cast<uint16_t>(b));
    for (const ShiftJisPair& p : kShiftJisPairs) {
        EXPECT_EQ(WideCharFromShiftJis(p.code), p.ch) << std::hex << p.code;
        // emplace leaves an existing key alone, so the first code met wins. Both 0x81E0 and 0x8790
        // decode to 0x2252, and 0x81E0 stays because it comes first.
        lowest.emplace(p.ch, p.code);
    }
    // The counter is wider than char16_t, which would wrap to 0 after 0xFFFF and never end the
    // loop.
    for (unsigned ch = 1; ch < 0x10000; ++ch) {
        auto it = lowest.find(static_cast<char16_t>(ch));
        uint16_t want = it == lowest.end() ? kShiftJisWhiteSquare : it->second;
        ASSERT_EQ(ShiftJisCharFromWide(static_cast<char16_t>(ch)), want) << std::hex << ch;
    }
}

TEST(ShiftJis, SingleBytesAndNamedCharacters) {
    struct Decode {
        uint16_t code;
        char16_t ch;
    };
    // Codes up to 0xFF are single bytes: 0xA1 gives 0xFF61, while 0x81, a lead byte on its own,
    // gives the white square 0x25A1. So do 0x8200 and 0xF040, which have no entry in the pair
    // table.
    const Decode decodes[] = {{0x00, 0},        {0x41, u'A'},     {0x5C, 0x5C},     {0x7E, 0x7E},
                              {0x80, u'?'},     {0xA0, 0x25A1},   {0xA1, 0xFF61},   {0xDF, 0xFF9F},
                              {0x81, 0x25A1},   {0xFD, 0x25A1},   {0x82A0, 0x3042}, {0xF040, 0x25A1},
                              {0x8140, 0x3000}, {0x81E0, 0x2252}, {0x8790, 0x2252}, {0xFC4B, 0x9ED1},
                              {0x8200, 0x25A1}};
    for (const Decode& d : decodes)
        EXPECT_EQ(WideCharFromShiftJis(d.code), d.ch) << std::hex << d.code;
    struct Encode {
        char16_t ch;
        uint16_t code;
    };
    // The white square 0x25A1 really has the code 0x81A0, which also replaces characters without a
    // code, such as 0x00A5 and 0xE000. The result alone cannot tell the two apart.
    const Encode encodes[] = {{0, 0},           {u'A', 0x41},     {u'?', 0x3F},     {0x3042, 0x82A0},
                              {0x2252, 0x81E0}, {0x2170, 0xEEEF}, {0x00A5, 0x81A0}, {0xFFFF, 0x81A0},
                              {0xFF61, 0xA1},   {0x25A1, 0x81A0}, {0xE000, 0x81A0}, {0x005C, 0x5C}};
    for (const Encode& e : encodes)
        EXPECT_EQ(ShiftJisCharFromWide(e.ch), e.code) << std::hex << int(e.ch);
}

TEST(ShiftJis, StringConversions) {
    // The literal is split because a hex escape takes in every hex digit after it, and b is one.
    EXPECT_EQ(ShiftJisToWide("a\x82\xa0"
                             "b"),
              u"aあb");
    EXPECT_EQ(ShiftJisToWide(std::string_view("a\x82", 2)), u"a\u25A1");  // a lone lead byte at the end
    EXPECT_EQ(ShiftJisToWide(std::string_view("\x82 ", 2)), u"\u25A1 ");  // lead without trail
    // 0x41 is a valid trail byte, so both bytes are consumed as one character and give one square.
    // The space above is no trail byte and therefore survives on its own.
    EXPECT_EQ(ShiftJisToWide(std::string_view("\x82"
                                              "A",
                                              2)),
              u"\u25A1");                                             // a pair with no character
    EXPECT_EQ(ShiftJisToWide(std::string_view("ab\0cd", 5)), u"ab");  // 0 ends the text
    EXPECT_EQ(ShiftJisToWide("abcdef", 3), u"abc");
    EXPECT_EQ(WideToShiftJis(u"aあ\uFFFF"), "a\x82\xa0\x81\xa0");
    char16_t buffer[3];
    // The room of 3 units includes the ending zero, which the returned count leaves out.
    EXPECT_EQ(ShiftJisToWideBuffer(buffer, 3, "abcd", -1), 2u);
    EXPECT_EQ(std::u16string(buffer), u"ab");
}

TEST(ShiftJis, ByteStringHelpers) {
    // 0x95 0x5C is one character whose trail byte is a backslash.
    const std::string name = "a\\\x95\\b\\";
    EXPECT_EQ(ReplaceMbcsChar(name, '\\', '/'), "a/\x95\\b/");
    // Two letters, one two-byte character and the ending zero fill exactly 5 bytes. With room for
    // 4, only the lead byte would fit, so the whole character is dropped.
    char dst[5];
    EXPECT_EQ(std::string(CopyMbcsString(dst, sizeof dst, "ab\x82\xa0")), "ab\x82\xa0");
    EXPECT_EQ(std::string(CopyMbcsString(dst, 4, "ab\x82\xa0")), "ab");  // never half a character
    char app[5] = "ab";
    AppendMbcsChar(app, sizeof app, 0x82A0);
    EXPECT_EQ(std::string(app), "ab\x82\xa0");
    AppendMbcsChar(app, sizeof app, 'c');  // no room: unchanged
    EXPECT_EQ(std::string(app), "ab\x82\xa0");
    std::string s = "x";
    // A code above 0xFF is appended as two bytes, lead byte first; 0x0041 adds just one.
    AppendMbcsCharToString(s, 0x8140);
    AppendMbcsCharToString(s, 0x0041);
    EXPECT_EQ(s, "x\x81\x40"
                 "A");
}

TEST(TextEncoding, StreamCharactersPerEncoding) {
    TBufferStream utf8(kEncodingUtf8);
    utf8.WriteChar(0x3042);
    utf8.WriteChar(u'a');
    utf8.WriteChar(0xE9);
    EXPECT_EQ(Bytes(utf8), "\xE3\x81\x82"
                           "a\xC3\xA9");
    utf8.Seek(0, kSeekBegin);
    EXPECT_EQ(utf8.ReadChar(), 0x3042);
    EXPECT_EQ(utf8.ReadChar(), u'a');
    EXPECT_EQ(utf8.ReadChar(), 0xE9);

    TBufferStream bad(kEncodingUtf8);
    // The x is not a hex digit, so it ends the escape and remains a byte of its own. Each of the
    // three reads below then consumes one byte.
    bad.WriteString("\x81\xF0x");
    bad.Seek(0, kSeekBegin);
    EXPECT_EQ(bad.ReadCharUtf8(), 0);  // continuation byte: nothing more read
    EXPECT_EQ(bad.ReadCharUtf8(), 0);  // four-byte lead: nothing more read
    EXPECT_EQ(bad.ReadCharUtf8(), u'x');

    TBufferStream sjis(kEncodingShiftJis);
    sjis.WriteChar(0x3042);
    sjis.WriteChar(u'A');
    sjis.WriteChar(0x00A5);
    EXPECT_EQ(Bytes(sjis), "\x82\xa0"
                           "A\x81\xa0");
    sjis.Seek(0, kSeekBegin);
    EXPECT_EQ(sjis.ReadChar(), 0x3042);
    EXPECT_EQ(sjis.ReadChar(), u'A');
    // ReadCharShiftJis returns the code itself, where ReadChar converts it to UTF-16.
    EXPECT_EQ(sjis.ReadCharShiftJis(), 0x81A0);

    TBufferStream ansi(kEncodingAnsi);
    ansi.WriteChar(0x3042);
    EXPECT_EQ(Bytes(ansi), "\x82\xa0");
    ansi.Seek(0, kSeekBegin);
    EXPECT_EQ(ansi.ReadChar(), 0x3042);

    TBufferStream utf16(kEncodingUtf16);
    utf16.WriteChar(0x3042);
    EXPECT_EQ(Bytes(utf16), "\x42\x30");
    TBufferStream other(7);
    EXPECT_EQ(other.WriteChar(u'a'), 0u);
    EXPECT_EQ(other.ReadChar(), 0);
}

TEST(TextEncoding, LineReadersAndWriters) {
    TBufferStream a(kEncodingShiftJis);
    a.WriteString("ab\r\ncd\rx\nlast");
    a.Seek(0, kSeekBegin);
    char line[16];
    EXPECT_EQ(a.ReadLineA(line, sizeof line), 2u);
    EXPECT_STREQ(line, "ab");
    EXPECT_EQ(a.ReadLineA(line, sizeof line), 3u);
    EXPECT_STREQ(line, "cdx");  // a lone CR is dropped, not a line end
    // Text that stops without a line end still comes back as a line.
    EXPECT_EQ(a.ReadLineA(line, sizeof line), 4u);
    EXPECT_STREQ(line, "last");
    EXPECT_TRUE(a.AtEnd());

    // A line longer than the room is split.
    TBufferStream b(kEncodingShiftJis);
    b.WriteString("abcdefg\n");
    b.Seek(0, kSeekBegin);
    // The size counts the ending zero, so 4 bytes hold three letters. The rest of the line stays
    // in the stream for the next reads.
    EXPECT_EQ(b.ReadLineA(line, 4), 3u);
    EXPECT_STREQ(line, "abc");
    std::string narrow;
    // Here the limit counts only characters: 2 yields two letters, with nothing set aside for a
    // zero.
    EXPECT_EQ(b.ReadLineAString(narrow, 2), "de");
    EXPECT_EQ(b.ReadLineAString(narrow), "fg");

    TBufferStream w(kEncodingUtf16);
    // The result counts the 3 units passed in, although the line feed is written as CR LF and 4
    // units reach the stream.
    EXPECT_EQ(w.WriteLineW(u"a\nb"), 3u);
    EXPECT_EQ(Bytes(w), std::string("a\0\r\0\n\0b\0", 8));
    w.WriteTextLine(u"あ\n");
    w.Seek(0, kSeekBegin);
    std::u16string text;
    EXPECT_EQ(w.ReadTextLine(text), u"a");
    EXPECT_EQ(w.ReadTextLine(text), u"bあ");
    char16_t wide[3];
    w.Seek(0, kSeekBegin);
    // The size is in bytes, not units: 6 bytes hold two characters and the ending zero.
    EXPECT_EQ(w.ReadLineW(wide, sizeof wide), 1u);
    EXPECT_EQ(w.ReadLine(wide, sizeof wide), 2u);  // the caller's size is respected
    EXPECT_EQ(std::u16string(wide), u"bあ");

    TBufferStream s(kEncodingShiftJis);
    EXPECT_EQ(s.WriteLineA("x\ny"), 3u);
    s.WriteTextLine(u"あ\nz");
    EXPECT_EQ(Bytes(s), "x\r\ny\x82\xa0\r\nz");
    s.Seek(0, kSeekBegin);
    char16_t buf[3];
    EXPECT_EQ(s.ReadLine(buf, sizeof buf), 1u);
    EXPECT_EQ(s.ReadLine(buf, sizeof buf), 2u);
    EXPECT_EQ(std::u16string(buf), u"yあ");
    EXPECT_EQ(s.ReadTextLine(text), u"z");

    TBufferStream u8(kEncodingUtf8);
    u8.WriteText(u"é");
    // No line end is added after the text; the CR LF comes from the line feed inside it.
    u8.WriteTextLine(u"\nあ");
    EXPECT_EQ(Bytes(u8), "\xC3\xA9\r\n\xE3\x81\x82");
    u8.Seek(0, kSeekBegin);
    EXPECT_EQ(u8.ReadTextLine(text), u"é");
    EXPECT_EQ(u8.ReadTextLine(text), u"あ");

    TBufferStream ansi(kEncodingAnsi);
    ansi.WriteText(u"漢字");
    EXPECT_EQ(Bytes(ansi), "\x8a\xbf\x8e\x9a");
    ansi.Seek(0, kSeekBegin);
    EXPECT_EQ(ansi.ReadTextLine(text), u"漢字");
}

TEST(TextEncoding, SystemCodePageConversions) {
    EXPECT_EQ(NarrowToWide("a\x82\xa0"), u"aあ");
    EXPECT_EQ(WideToNarrow(u"aあ"), "a\x82\xa0");
    EXPECT_EQ(AnsiCharToWide(0x82A0), 0x3042);
    EXPECT_EQ(AnsiCharToWide(0), 0);
    EXPECT_EQ(WideCharToAnsiCode(0x3042), 0x82A0);
    EXPECT_EQ(WideCharToAnsiCode(0xE9), kShiftJisWhiteSquare);  // no character in the code page
    // In a whole string, 0xE9 becomes a question mark, not the white square that the
    // single-character call gives.
    EXPECT_EQ(WideToNarrow(u"a\u00E9b"), "a?b");
    char16_t buffer[4];
    EXPECT_EQ(AnsiToWideBuffer(buffer, 4, "abcdef", -1), 3u);
    EXPECT_EQ(std::u16string(buffer), u"abc");
}
