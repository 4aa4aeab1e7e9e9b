// The message log: recording, the measured line index, keeping the last lines, paging and its
// record. The log's area at 640 x 480 is 592 x 432: 13 lines of 33 pixels a page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/buffer_stream.h"
#include "core/serializer.h"
#include "doc_test_host.h"
#include "present/doc_manager.h"

namespace {

using doc_test::TestHost;

// Builds a document manager without glyphs on a 640 x 480 host and notes each character the log
// places, so a test can read off which lines a view shows. Text printed into frame 0 is recorded
// while Mode bit 0 is set; OpenView and Scroll then fill `drawn`. Member order matters: doc takes
// host, and log and frame refer into doc.
struct Fixture {
    TestHost host;
    gDoc doc{host};
    gDocLog& log;
    gDocFrame& frame;
    std::u16string drawn;

    Fixture() : log(doc.Log()), frame(*doc.GetFrame(0)) {
        doc.SetFontSourceFactory(doc_test::NoFont);
        doc.Reset();
        log.Mode = 1;
        // The observer holds this fixture's address, so a Fixture must not be copied or moved.
        log.SetPlacementObserver([this](const gDocFrame::TPlacement& p) { drawn.push_back(p.ch); });
    }
    // n lines, line k holding the one character U+4E00 + k.
    void Lines(int n) {
        // Breaks stand only between lines: n lines record n - 1 line ends and the last line stays
        // open.
        for (int k = 0; k < n; ++k) {
            if (k > 0)
                frame.NewLine();
            frame.Print(std::u16string(1, static_cast<char16_t>(0x4E00 + k)));
        }
    }
    // The characters of lines first..last.
    static std::u16string Range(int first, int last) {
        std::u16string s;
        for (int k = first; k <= last; ++k)
            s.push_back(static_cast<char16_t>(0x4E00 + k));
        return s;
    }
    std::u16string Page(int32_t lines) {
        // The observer appends, so an earlier page would otherwise precede this one.
        drawn.clear();
        log.Scroll(lines);
        return drawn;
    }
};

TEST(DocLog, RecordsOnlyWithModeBitZero) {
    Fixture f;
    // 2 leaves bit 0 clear and 3 sets it; the frame's own RecLog must be on as well.
    f.log.Mode = 2;
    f.frame.Print(u"あ");
    EXPECT_TRUE(f.log.Doc().empty());
    EXPECT_EQ(f.log.DocNum, 0u);
    f.log.Mode = 3;
    f.frame.Print(u"い");
    EXPECT_EQ(f.log.Doc(), u"い");
    EXPECT_EQ(f.log.DocNum, 1u);
    f.frame.RecLog = false;
    f.frame.Print(u"う");
    EXPECT_EQ(f.log.Doc(), u"い");
}

TEST(DocLog, NewPageIsOneLineBreakAndAttributesStayTheLogs) {
    Fixture f;
    f.frame.Print(u"あ");
    f.frame.ClearText();
    f.frame.SetFontSize(40);
    f.frame.SetPenX(100);
    f.frame.Print(u"い");
    // A code carries its number as one raw UTF-16 unit: 40 is 0x0028, 100 is 0x0064.
    EXPECT_EQ(f.log.Doc(), std::u16string(u"あ\\n\\s:\x0028\\x\x0064い", 11));
    EXPECT_EQ(f.log.FontSize, 24);
    EXPECT_EQ(f.frame.FontSize, 40);
    // The break after あ and the pen move, a break of its own.
    EXPECT_EQ(f.log.LineIndex(), (std::deque<uint32_t>{6, 20}));
}

TEST(DocLog, IdeographicSpaceIsAlwaysAFullCell) {
    Fixture f;
    f.doc.SetHalfWidthSpace(true);
    f.frame.Print(std::u16string(23, u'\u3000'));
    // LineCount counts line ends, so 0 means that all 23 half-width cells fit on the first line.
    EXPECT_EQ(f.frame.LineCount(), 0);
    EXPECT_EQ(f.log.LineIndex(), (std::deque<uint32_t>{44}));  // after the 22nd
}

// With 21 lines the newest page starts at 21 - 13 = 8. Scrolling by -1 starts it at 7; -100 stops
// at 0, where a further -1 returns false.
TEST(DocLog, ScrollShowsTheNewestPageAndPagesBack) {
    struct Case {
        int lines;
        std::vector<int32_t> steps;  // scrolls after opening
        int first, last;             // the lines shown at the end
        bool lastMoved;
    } cases[] = {
        {1, {}, 0, 0, true},
        {6, {}, 0, 5, true},
        {14, {}, 1, 13, true},
        {21, {}, 8, 20, true},
        {21, {-1}, 7, 19, true},
        {21, {-100}, 0, 12, true},
        {21, {-100, -1}, 0, 12, false},
        {21, {-100, 1}, 1, 13, true},
        {21, {-3, 100}, 8, 20, true},
        {21, {1}, 8, 20, false},
        {6, {-1}, 0, 5, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.Lines(c.lines);
        ASSERT_EQ(f.log.TotalLines(), c.lines - 1);
        f.drawn.clear();
        f.log.OpenView();
        bool moved = true;
        for (int32_t step : c.steps) {
            f.drawn.clear();
            // A refused scroll places nothing, so Scroll(0) draws the current page again for the
            // comparison below.
            moved = f.log.Scroll(step);
            if (!moved)
                f.log.Scroll(0);
        }
        EXPECT_EQ(moved, c.lastMoved) << c.lines << " lines, " << c.steps.size() << " steps";
        EXPECT_EQ(f.drawn, Fixture::Range(c.first, c.last))
            << c.lines << " lines, " << c.steps.size() << " steps";
    }
}

TEST(DocLog, KeepLastLinesMovesTheIndexWithTheText) {
    Fixture f;
    f.Lines(41);
    const std::u16string before(f.log.Doc());
    f.log.KeepLastLines(41);  // more than the 40 line ends: nothing happens
    EXPECT_EQ(f.log.Doc(), before);
    f.log.KeepLastLines(-1);
    EXPECT_EQ(f.log.Doc(), before);
    f.log.KeepLastLines(40);
    EXPECT_EQ(f.log.Doc(), before);
    EXPECT_EQ(f.log.MeasureCursor().lineCount, 39);

    f.log.KeepLastLines(20);
    EXPECT_EQ(f.log.TotalLines(), 20);
    EXPECT_EQ(f.log.Doc().substr(0, 1), Fixture::Range(20, 20));
    EXPECT_EQ(f.log.LineIndex().front(), 6u);
    EXPECT_EQ(f.log.LineIndex().back(), f.log.Doc().size() * 2 - 2);
    EXPECT_EQ(f.log.LastPos, f.log.Doc().size() * 2);
    EXPECT_EQ(f.log.DocNum, 0u);
    f.log.OpenView();
    EXPECT_EQ(f.drawn.substr(f.drawn.size() - 13), Fixture::Range(28, 40));
    EXPECT_EQ(f.Page(-1), Fixture::Range(27, 39));
    EXPECT_EQ(f.Page(-100), Fixture::Range(20, 32));

    f.log.KeepLastLines(1);
    EXPECT_EQ(f.log.TotalLines(), 1);
    EXPECT_EQ(f.Page(0), Fixture::Range(39, 40));
    // Zero drops the open last line too; 1 and 20 above kept it.
    f.log.KeepLastLines(0);
    EXPECT_TRUE(f.log.Doc().empty());
    EXPECT_EQ(f.log.TotalLines(), 0);
    EXPECT_EQ(f.log.LastPos, 0u);
    EXPECT_EQ(f.Page(0), u"");
}

TEST(DocLog, VisibleLinesNeverBelowOne) {
    for (int32_t lh : {1, 0, -100}) {
        Fixture f;
        f.log.LH = lh;
        EXPECT_EQ(f.log.VisibleLines(), 1) << lh;
        f.Lines(3);
        f.log.OpenView();
        EXPECT_EQ(f.drawn, Fixture::Range(2, 2)) << lh;
    }
    Fixture f;
    EXPECT_EQ(f.log.VisibleLines(), 13);
}

TEST(DocLog, RecordHoldsModeAndCapacityOnly) {
    Fixture f;
    f.log.Mode = 3;
    f.log.Capacity = 4096;
    f.Lines(3);
    TMemoryStream stream;
    {
        TSerializer ar(&stream, true, false);
        f.log.Serialize(ar);
    }
    const std::vector<uint8_t> bytes(stream.GetData(), stream.GetData() + stream.Size());
    // Ten bytes although three lines were recorded: the text and its index stay out.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x67, 0x00, 0x03, 0x80, 0x00, 0x10, 0x00, 0x00, 0x67, 0x00}));

    Fixture g;
    g.Lines(5);
    // Switched off only after recording, or the log would be empty anyway and the checks below
    // would prove nothing.
    g.log.Mode = 0;
    TBufferStream in(const_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    TSerializer ar(&in, false, false);
    g.log.Serialize(ar);
    EXPECT_EQ(g.log.Mode, 3);
    EXPECT_EQ(g.log.Capacity, 4096);
    EXPECT_TRUE(g.log.Doc().empty());
    EXPECT_EQ(g.log.TotalLines(), 0);
}

TEST(DocLog, RedrawEmptiesTheLog) {
    Fixture f;
    f.Lines(3);
    f.doc.Release();
    EXPECT_TRUE(f.log.Doc().empty());
    EXPECT_NE(f.log.Image(), nullptr);
    EXPECT_EQ(f.frame.Doc(), std::u16string(u"\u4E00\\n\u4E01\\n\u4E02"));  // the frames keep theirs
}

}  // namespace
