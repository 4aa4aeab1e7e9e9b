// Document commands: what they leave in the current frame, the log and the text task, read
// through the frame's fields and its text; the order of two operations in one command shows in
// the order of their codes.
#include <gtest/gtest.h>

#include <string>

#include "commands/command_game.h"
#include "present/doc_manager.h"
#include "present/doc_test_host.h"
#include "present/log_view.h"
#include "present/text_buttons.h"
#include "present/text_tasks.h"

namespace {

using command_test::Game;

// Runs the calls, then yields for ever; text is laid out without glyphs unless a font is given.
struct DocGame : Game {
    explicit DocGame(const std::string& calls, int frames = 20,
                     TFont::SourceFactory font = doc_test::NoFont) {
        engine.system->fontSource = std::move(font);
        RunScript("START:\n" + calls + "\n.w:\ncmd 0x1692\njmp .w\n", frames);
    }
    gDoc& doc() { return engine.Doc(); }
    gDocFrame& frame() { return engine.Doc().CurrentFrame(); }
    gDocLog& log() { return engine.Doc().Log(); }
};

// Where a code letter first stands in the frame's text.
size_t CodeAt(const gDocFrame& frame, char16_t letter) {
    const std::u16string code = {u'\\', letter};
    return std::u16string(frame.Doc()).find(code);
}

TEST(DocumentCommands, PenAndIndentWriteTheirCodesInOrder) {
    DocGame g("cmd 0x1006 10 20\ncmd 0x1009 \"H\" \"T\"");
    EXPECT_EQ(g.frame().X, 10);
    EXPECT_EQ(g.frame().Y, 20);
    EXPECT_LT(CodeAt(g.frame(), u'y'), CodeAt(g.frame(), u'x'));
    EXPECT_EQ(g.frame().IndentHead, u"H");
    EXPECT_EQ(g.frame().IndentTail, u"T");
    EXPECT_NE(CodeAt(g.frame(), u't'), std::u16string::npos);
    EXPECT_LT(CodeAt(g.frame(), u'T'), CodeAt(g.frame(), u't'));
    EXPECT_EQ(g.ThrownCode(), 0u);
}

TEST(DocumentCommands, Colours) {
    const struct {
        const char* call;
        uint32_t color;
        uint32_t bkcol;
    } cases[] = {
        {"cmd 0x100f 0x000008", 0xFF000008, 0xFFF0F0F0},
        {"cmd 0x100f 0xFF8040", 0xFFFF8040, 0xFF070402},
        {"cmd 0x100f 0x112233 0x445566", 0xFF112233, 0xFF445566},
        // Counts outside 1..2 leave the defaults.
        {"cmd 0x100f 1 2 3", gDocAttr::kDefaultColor, gDocAttr::kDefaultBkCol},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        DocGame g(c.call);
        EXPECT_EQ(g.frame().Color, c.color);
        EXPECT_EQ(g.frame().BkCol, c.bkcol);
    }
    DocGame log("cmd 0x108b 0xFF8040");
    EXPECT_EQ(log.log().Color, 0xFFFF8040u);
    EXPECT_EQ(log.log().BkCol, 0xFF070402u);
}

TEST(DocumentCommands, FrameState) {
    DocGame g("cmd 0x1011 10 20 110 220\ncmd 0x1021\ncmd 0x1022\ncmd 0x101e 0x1E\ncmd 0x1028 0x101\n"
              "cmd 0x1012\ncmd 0x1016\ncmd 0x1016\ncmd 0x1017\ncmd 0x1010 \"Face\"");
    EXPECT_EQ(g.frame().Area(), (TRect{10, 20, 110, 220}));
    ASSERT_NE(g.frame().Image(), nullptr);
    EXPECT_EQ(g.frame().Image()->Width(), 100);
    EXPECT_EQ(g.frame().Blend, 0);
    EXPECT_EQ(g.frame().VisibleMode, 0x3Fu);
    EXPECT_TRUE(g.doc().HalfWidthSpace());
    EXPECT_EQ(g.frame().TestFontAttr(0x1), 0x1u);
    EXPECT_EQ(g.frame().TestFontAttr(0x10), 0u);
    EXPECT_EQ(g.frame().Font, u"Face");

    DocGame shown("cmd 0x1021\ncmd 0x101d 50");
    EXPECT_EQ(shown.frame().Blend, 255);
    EXPECT_EQ(shown.frame().Depth, 50);
}

// The area and depth clear the text after they are set: what came before is gone. The text
// task holds the thread until its text is out.
TEST(DocumentCommands, AreaAndDepthClearTheText) {
    for (const char* call : {"cmd 0x1011 0 0 200 100", "cmd 0x101d 40"}) {
        SCOPED_TRACE(call);
        DocGame g(std::string("cmd 0x1011 0 0 640 480\ncmd 0x100a \"abc\"\n") + call, 30);
        EXPECT_EQ(std::u16string(g.frame().Doc()).find(u"abc"), std::u16string::npos);
    }
    DocGame kept("cmd 0x1011 0 0 640 480\ncmd 0x100a \"abc\"\ncmd 0x1103", 30);
    EXPECT_NE(std::u16string(kept.frame().Doc()).find(u"abc"), std::u16string::npos);
}

TEST(DocumentCommands, TextNumberAndRuby) {
    DocGame number("cmd 0x1011 0 0 640 480\ncmd 0x100b 42 \"%05d\"\ncmd 0x1103", 30);
    EXPECT_NE(std::u16string(number.frame().Doc()).find(u"０００４２"), std::u16string::npos);
    DocGame plain("cmd 0x1011 0 0 640 480\ncmd 0x100b -7\ncmd 0x1103", 30);
    EXPECT_NE(std::u16string(plain.frame().Doc()).find(u"－７"), std::u16string::npos);
    // With two arguments the integer on top is dropped and the text is the ruby.
    for (const char* call : {"cmd 0x1003 \"rb\" 5", "cmd 0x1003 \"rb\""}) {
        SCOPED_TRACE(call);
        DocGame ruby(call);
        EXPECT_NE(std::u16string(ruby.frame().Doc()).find(u"rb"), std::u16string::npos);
        EXPECT_EQ(ruby.ThrownCode(), 0u);
    }
}

TEST(DocumentCommands, CurrentFrameStaysInsideTheEight) {
    DocGame g("cmd 0x1020 3\ncmd 0x1020 8\ncmd 0x1020 -1");
    EXPECT_EQ(g.doc().FrameNo(), 3);
    EXPECT_EQ(g.ThrownCode(), 0u);
}

// Values the text engine bounds, reached through the commands, then text printed and drawn.
TEST(DocumentCommands, ValuesTheFramesBound) {
    DocGame g("cmd 0x1011 0 0 640 480\ncmd 0x1080 1\ncmd 0x1004 0\ncmd 0x100e 0\ncmd 0x1087 0\n"
              "cmd 0x108a 0\ncmd 0x1083 300\ncmd 0x100a \"abc\"\ncmd 0x101d 300",
              30, doc_test::PinnedFont);
    EXPECT_EQ(g.frame().LS, 0);
    EXPECT_EQ(g.frame().FontSize, 0);
    EXPECT_EQ(g.log().LH, 0);
    EXPECT_EQ(g.log().FontSize, 0);
    EXPECT_EQ(g.log().Depth, 300);
    EXPECT_EQ(g.frame().Depth, 300);
    EXPECT_GE(g.log().VisibleLines(), 1);
    EXPECT_EQ(g.ThrownCode(), 0u);
    // An area of 10^10 pixels gets no picture.
    DocGame huge("cmd 0x1011 0 0 100000 100000");
    EXPECT_EQ(huge.frame().Image(), nullptr);
    EXPECT_EQ(huge.ThrownCode(), 0u);
}

TEST(DocumentCommands, Log) {
    DocGame g("cmd 0x1080 1\ncmd 0x1081 77\ncmd 0x1085 \"H\" \"T\"\ncmd 0x1089 \"Face\"\ncmd 0x1086 90\n"
              "cmd 0x108c\ncmd 0x1090\ncmd 0x1091\ncmd 0x1084 0 0 300 200\ncmd 0x1094 \"logged\"");
    EXPECT_EQ(g.log().Mode, 1);
    EXPECT_EQ(g.log().Capacity, 77);
    EXPECT_EQ(g.log().IndentHead, u"H");
    EXPECT_EQ(g.log().IndentTail, u"T");
    EXPECT_EQ(g.log().Font, u"Face");
    EXPECT_EQ(g.log().LS, 90);
    EXPECT_EQ(g.log().TestFontAttr(0x11), 0x1u);
    EXPECT_EQ(g.log().Area(), (TRect{0, 0, 300, 200}));
    EXPECT_NE(std::u16string(g.log().Doc()).find(u"logged"), std::u16string::npos);

    DocGame emptied("cmd 0x1094 \"logged\"\ncmd 0x1082");
    EXPECT_TRUE(emptied.log().Doc().empty());
}

TEST(DocumentCommands, TasksAndCore) {
    DocGame g("cmd 0x1025 40\ncmd 0x1026\ncmd 0x1018 0\ncmd 0x101f 1 5 6 7\ncmd 0x101f 3 8 9 10\ncmd 0x1040");
    auto* text = dynamic_cast<TextOutDwarf*>(g.core().StandingTask(kJobTextOut));
    EXPECT_EQ(text->Interval(), 40);
    EXPECT_FALSE(text->IntervalEnabled());
    EXPECT_EQ(g.core().wait_mask & 2u, 0u);
    auto* skip = dynamic_cast<TextButtonDwarf*>(g.core().StandingTask(kJobTextSkip));
    EXPECT_EQ(skip->Align(), 5);
    EXPECT_EQ(skip->X(), 6);
    EXPECT_EQ(skip->Y(), 7);
    // k 3 names no button: the others keep their places.
    for (int32_t code : {kJobTextOff, kJobTextAuto})
        EXPECT_EQ(dynamic_cast<TextButtonDwarf*>(g.core().StandingTask(code))->Align(),
                  TextButtonDwarf::kNoAlign);
    for (int32_t n = 0; n < gDoc::kFrameCount; ++n)
        EXPECT_EQ(g.doc().GetFrame(n)->Blend, 0) << n;

    // Another count places the hide-text button with zeros; 0x1041 shows the frames again.
    DocGame zeros("cmd 0x1027\ncmd 0x101f 1 5 6\ncmd 0x1041");
    EXPECT_TRUE(dynamic_cast<TextOutDwarf*>(zeros.core().StandingTask(kJobTextOut))->IntervalEnabled());
    EXPECT_EQ(dynamic_cast<TextButtonDwarf*>(zeros.core().StandingTask(kJobTextOff))->Align(), 0);
    EXPECT_EQ(zeros.frame().Blend, 255);
}

// The log view's buttons: (index, align, x, y) with exactly four values, else button 0 with
// zeros; an index outside the six changes nothing.
TEST(DocumentCommands, LogViewButtons) {
    using Place = LogViewDwarf::Place;
    const auto& kDefault = LogViewDwarf::kDefaultPlaces;
    const struct {
        const char* call;
        int32_t button;
        Place place;
    } cases[] = {
        {"cmd 0x1088 2 18 5 6", 2, {18, 5, 6}}, {"cmd 0x1088 5 49 -7 8", 5, {49, -7, 8}},
        {"cmd 0x1088 2 18 5", 0, {0, 0, 0}},    {"cmd 0x1088 2 18 5 6 7", 0, {0, 0, 0}},
        {"cmd 0x1088 6 18 5 6", -1, {}},        {"cmd 0x1088 -1 18 5 6", -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        DocGame g(c.call);
        const auto* view = dynamic_cast<LogViewDwarf*>(g.core().StandingTask(kJobLogView));
        ASSERT_NE(view, nullptr);
        for (int32_t i = 0; i < LogViewDwarf::kButtons; ++i)
            EXPECT_EQ(view->PlaceOf(i), i == c.button ? c.place : kDefault[i]) << i;
    }
}

}  // namespace
