// The line-breaking rules and the inline codes, checked through the positions at which a frame
// places its characters (FontSize 24, LS 100, LH 140: cell 24, top gap 9, line step 33).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc_test_host.h"
#include "present/doc_manager.h"

namespace {

using doc_test::TestHost;

std::u16string Repeat(char16_t ch, int n) { return std::u16string(static_cast<size_t>(n), ch); }

struct Placed {
    std::vector<gDocFrame::TPlacement> all;
    // Needs at least one placement, as back() on an empty vector is undefined. Tests whose text
    // might place nothing check for that first.
    const gDocFrame::TPlacement& Last() const { return all.back(); }
};

// Frame 1 of a reset manager, 240 pixels wide, recording what it places.
struct Fixture {
    // The order of the members matters: doc is built on host, and frame refers to a frame inside
    // doc.
    TestHost host;
    gDoc doc{host};
    Placed placed;
    gDocFrame& frame;

    Fixture() : frame(*doc.GetFrame(1)) {
        doc.SetFontSourceFactory(doc_test::NoFont);
        doc.Reset();
        // 264 - 24 = 240 pixels, ten cells of 24. Placements are relative to the area, so a line
        // starts at x 0 and not at 24.
        frame.SetArea({24, 320, 264, 456});
        // The observer captures this, so a fixture must stay where it was built and not be copied
        // or moved.
        frame.SetPlacementObserver([this](const gDocFrame::TPlacement& p) { placed.all.push_back(p); });
    }
};

TEST(TextLayout, PositionOfTheLastCharacter) {
    // Eight cells take 192 of the 240 pixels, and an ordinary ninth character already goes to the
    // next line, at 9 + 33 = 42. The last two cells are left to characters that may not start a
    // line, at x 192 and 216.
    const std::u16string a8 = Repeat(u'あ', 8);
    struct Case {
        const char* name;
        std::u16string text;
        // The head indent case wraps to x 24, under the character after the bracket. After the
        // size code the line step is 12 * 140 / 100 = 16, so the break lands at 9 + 16 = 25. The
        // raw unit FFE8 is read as signed, -24.
        TPoint last;
    } cases[] = {
        {"ninth character wraps", a8 + u"い", {0, 42}},
        {"comma pulled back", a8 + u"、", {192, 9}},
        {"full stop hangs in the last cell", a8 + u"、。", {216, 9}},
        {"small tsu needs two cells", a8 + u"、っ", {0, 42}},
        {"small tsu pulled back", a8 + u"っ", {192, 9}},
        {"explicit break after a wrap adds no line", a8 + u"\\nい", {0, 42}},
        {"head indent", u"\\t(「)「" + Repeat(u'あ', 7) + u"あ", {24, 42}},
        {"half, half, full", u"abａ", {24, 9}},
        {"pen x from a raw unit", u"\\x\xFFE8あ", {-24, 9}},
        {"backslash escape is half", u"\\\\あ", {12, 9}},
        {"unknown code prints nothing", u"\\zあ", {0, 9}},
        {"size code then break", a8 + u"\\s(12)、\\nい", {0, 25}},
        {"U+007F is full",
         u"\x7F"
         u"あ",
         {24, 9}},
        {"half-width katakana is half", u"\uFF71あ", {12, 9}},
        {"surrogate halves are full each", u"\xD842\xDFB7あ", {48, 9}},
        {"literal newline is a half character", u"\nあ", {12, 9}},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.frame.Print(c.text);
        ASSERT_FALSE(f.placed.all.empty()) << c.name;
        EXPECT_EQ(f.placed.Last().pos, c.last)
            << c.name << " at " << f.placed.Last().pos.x << "," << f.placed.Last().pos.y;
    }
}

TEST(TextLayout, BracketDoesNotEndALine) {
    Fixture f;
    f.frame.Print(Repeat(u'あ', 7) + u"「あ");
    // The bracket is the eighth character, at 7 * 24 = 168, where the line would normally break.
    // It may not end a line, so the next character follows it at 192.
    ASSERT_EQ(f.placed.all.size(), 9u);
    EXPECT_EQ(f.placed.all[7].pos, (TPoint{168, 9}));
    EXPECT_EQ(f.placed.all[8].pos, (TPoint{192, 9}));
    // The bracket that did not break leaves no break behind: a newline still breaks.
    Fixture g;
    g.frame.Print(Repeat(u'あ', 7) + u"「\\nい");
    EXPECT_EQ(g.placed.Last().pos, (TPoint{0, 42}));
}

TEST(TextLayout, SizeChangeAfterAPullBackKeepsTheNextBreak) {
    Fixture f;
    f.frame.Print(Repeat(u'あ', 8) + u"\\s(12)、\\nい");
    ASSERT_EQ(f.placed.all.size(), 10u);
    EXPECT_EQ(f.placed.all[8].pos, (TPoint{192, 9}));
    // The comma cancels the automatic break, so the explicit one counts and is the only line. Its
    // step comes from the new size: 9 + 16 = 25.
    EXPECT_EQ(f.placed.all[9].pos, (TPoint{0, 25}));
    EXPECT_EQ(f.frame.LineCount(), 1);
}

TEST(TextLayout, SwallowedBreakKeepsThePullBack) {
    Fixture f;
    // The explicit break falls together with the automatic one and is swallowed, yet the comma can
    // still return to x 192 on the first line.
    f.frame.Print(Repeat(u'あ', 8) + u"\\n、");
    EXPECT_EQ(f.placed.Last().pos, (TPoint{192, 9}));
}

TEST(TextLayout, IdeographicSpaceFollowsTheHalfWidthFlag) {
    for (bool half : {false, true}) {
        Fixture f;
        f.doc.SetHalfWidthSpace(half);
        f.frame.Print(u"\u3000あ");
        EXPECT_EQ(f.placed.Last().pos.x, half ? 12 : 24) << half;
    }
}

TEST(TextLayout, PenCodesCountLines) {
    Fixture f;
    f.frame.Print(u"\\x\xFFE8あ");
    EXPECT_EQ(f.frame.LineCount(), 1);
    // 0x64 is 100. The first character started at -24 and is 24 wide, which leaves the pen at x 0
    // for this one. Each of the two pen codes adds a line to the count.
    f.frame.Print(u"\\y\x0064い");
    EXPECT_EQ(f.placed.Last().pos, (TPoint{0, 100}));
    EXPECT_EQ(f.frame.LineCount(), 2);
}

TEST(TextLayout, NoCellMeansNoAutomaticBreak) {
    // LS 0 (raw unit), then a negative size: nothing divides by zero and the line never breaks.
    for (std::u16string codes :
         {std::u16string(u"\\w\x0000", 3), std::u16string(u"\\s\x0000", 3), std::u16string(u"\\s(-24)")}) {
        Fixture f;
        // The codes with a zero unit are built with an explicit length, as the string would
        // otherwise end at that unit. At the normal size 40 characters would need five lines.
        f.frame.Print(codes + Repeat(u'あ', 40));
        EXPECT_EQ(f.frame.LineCount(), 0);
        EXPECT_EQ(f.placed.Last().pos.y, 9);
    }
}

TEST(TextLayout, HugeSizesFinishAndSaturate) {
    for (std::u16string codes : {std::u16string(u"\\w\x7FFF"), std::u16string(u"\\s\x7FFF")}) {
        Fixture f;
        f.doc.SetFontSourceFactory(doc_test::PinnedFont);
        // 0x7FFF is 32767, the largest signed 16-bit value. All 20 characters must still be
        // placed, so the layout may not stall on a cell wider than the area.
        f.frame.Print(codes + Repeat(u'あ', 20));
        EXPECT_EQ(f.placed.all.size(), 20u);
        EXPECT_GT(f.frame.LineCount(), 0);
    }
    Fixture f;
    f.frame.Print(u"\\x\x7FFFあい");
    // Beyond the area the room is negative: the line breaks at once.
    EXPECT_EQ(f.placed.all[0].pos, (TPoint{32767, 9}));
    EXPECT_EQ(f.placed.all[1].pos, (TPoint{0, 42}));
}

TEST(TextCodes, ColourAndArgumentForms) {
    struct Case {
        const char* name;
        std::u16string text;
        // The argument has red in its low byte, the result is ARGB with full alpha: 0000FF becomes
        // FFFF0000. In the raw form the units FF00, 0000 make 0000FF00, which is green in both
        // orders.
        uint32_t color;
    } cases[] = {
        {"text form in COLORREF order", u"\\c(0000FF)", 0xFFFF0000},
        {"colon form, low unit first", std::u16string(u"\\c:\x00FF\x0000", 5), 0xFFFF0000},
        {"raw form", std::u16string(u"\\c\xFF00\x0000", 4), 0xFF00FF00},
        {"text form keeps the low 32 bits", u"\\c(1FF0000FF)", 0xFFFF0000},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.frame.Print(c.text);
        EXPECT_EQ(f.frame.Color, c.color) << c.name;
        // LastPos counts bytes, two for each code unit. Reaching the end means that the code was
        // complete and nothing is left waiting.
        EXPECT_EQ(f.frame.LastPos, c.text.size() * 2) << c.name;
    }
}

TEST(TextCodes, CutArgumentsWaitForTheRest) {
    struct Case {
        const char* name;
        std::u16string text;
        size_t consumed;  // code units before the waiting code
    } cases[] = {
        {"unclosed text form", u"a\\c(00FF", 1},
        {"trailing backslash", u"ab\\", 2},
        {"bare size code", u"a\\s", 1},
        {"bare interval code", u"a\\m", 1},
        {"colon with one unit of two", u"a\\k:\x0001", 1},
        {"raw pen x missing", u"a\\x", 1},
        {"ruby without close", u"a\\r(か", 1},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.frame.Print(c.text);
        EXPECT_EQ(f.frame.LastPos, c.consumed * 2) << c.name;
    }
    Fixture f;
    f.frame.Print(u"\\c(00FF");
    EXPECT_EQ(f.frame.Color, 0xFFFFFFFFu);
    // The waiting piece is joined with the next Print: "00FF" gives red only now, and DocNum
    // counts just the one character that was printed.
    f.frame.Print(u")あ");
    EXPECT_EQ(f.frame.Color, 0xFFFF0000u);
    EXPECT_EQ(f.frame.DocNum, 1u);
}

TEST(TextCodes, MalformedCodesAreDropped) {
    // A code that needs "(" (or ":") and finds another unit drops its backslash and letter.
    for (const char16_t* text :
         {u"\\mあ", u"\\tあ", u"\\Tあ", u"\\rあ", u"\\vあ", u"\\fあ", u"\\zあ", u"\\~あ"}) {
        Fixture f;
        // The result of 1 shows that only the character after the code was printed, and its place
        // at x 0 that the dropped code took no room.
        EXPECT_EQ(f.frame.Print(text), 1) << std::u16string(text).size();
        EXPECT_EQ(f.placed.Last().pos, (TPoint{0, 9}));
    }
}

TEST(TextCodes, IntervalCodesReachTheTextTask) {
    Fixture f;
    f.frame.Print(std::u16string(u"\\m(250)\\m:\xFFFF\\q\\Q\\m(70000)", 25));
    // Intervals are cut to signed 16 bits: FFFF becomes -1, and 70000 becomes 70000 - 65536 =
    // 4464.
    EXPECT_EQ(f.host.task.calls, (std::vector<std::string>{"interval 250", "interval -1", "enable 0",
                                                           "enable 1", "interval 4464"}));
}

TEST(TextCodes, RubyPiecesAndPlaces) {
    Fixture f;
    f.frame.Print(u"\\r(か-ん)漢字");
    ASSERT_EQ(f.placed.all.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const auto& p = f.placed.all[static_cast<size_t>(i)];
        ASSERT_TRUE(p.hasRuby);
        // The dash splits the ruby into pieces that go to the following characters in turn.
        EXPECT_EQ(p.ruby, i == 0 ? u"か" : u"ん");
        EXPECT_EQ(p.rubyPos, (TPoint{p.pos.x + 10, p.pos.y - 9}));
    }
    Fixture g;
    // An empty piece counts differently by place: after the last dash it gives the second
    // character no ruby, while before the first dash it gives the first character a ruby with
    // empty text.
    g.frame.Print(u"\\r(a-)xy");
    EXPECT_TRUE(g.placed.all[0].hasRuby);
    EXPECT_FALSE(g.placed.all[1].hasRuby);
    Fixture h;
    h.frame.Print(u"\\r(-a)xy");
    EXPECT_EQ(h.placed.all[0].ruby, u"");
    EXPECT_TRUE(h.placed.all[0].hasRuby);
    EXPECT_EQ(h.placed.all[1].ruby, u"a");
}

TEST(TextCodes, AttributeCodes) {
    Fixture f;
    f.frame.Print(u"\\b\\i\\u\\G\\A\\L\\w\x0050\\h\x0096\\s(32)\\f(Font)\\T(」)");
    // Exactly three bits are set, so three of the six letter codes leave no mark in FontAttr. The
    // raw units below are plain numbers: 0x50 is 80 and 0x96 is 150.
    EXPECT_EQ(f.frame.FontAttr, 0x7u);
    EXPECT_EQ(f.frame.LS, 80);
    EXPECT_EQ(f.frame.LH, 150);
    EXPECT_EQ(f.frame.FontSize, 32);
    EXPECT_EQ(f.frame.Font, u"Font");
    EXPECT_EQ(f.frame.IndentTail, u"」");
    // Empty arguments change nothing: the font stays and no voice mark is added, so the one mark
    // found comes from the last code.
    f.frame.Print(u"\\f()\\v()\\v(voice)");
    EXPECT_EQ(f.frame.Font, u"Font");
    ASSERT_EQ(f.frame.VoiceMarks().size(), 1u);
    EXPECT_EQ(f.frame.VoiceMarks()[0].text, u"voice");
}

}  // namespace
