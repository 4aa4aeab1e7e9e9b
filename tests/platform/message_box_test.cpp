// The message box's own picture: its text reaches the gothic face as the UTF-16 it was given,
// broken into lines that fit, with the buttons centred below.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/glyph_source.h"
#include "platform/message_box.h"
#include "platform/png_writer.h"

namespace {

constexpr const char* kGothicFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
constexpr uint32_t kInk = 0xFF000000;

struct FontPin {
    FontPin() { plat::SetFontFileOverride(kGothicFile); }
    ~FontPin() { plat::SetFontFileOverride(""); }
};

std::vector<uint32_t> Draw(const plat::MessageBoxPicture& box, int focused) {
    std::vector<uint32_t> px(static_cast<size_t>(box.width) * static_cast<size_t>(box.height), 0x12345678);
    plat::DrawMessageBox(box, focused, px.data(), box.width);
    return px;
}

TEST(MessageBoxPictureTest, TextReachesTheFaceAsGivenUnitByUnit) {
    if (!std::filesystem::exists(kGothicFile))
        GTEST_SKIP() << "no gothic font file";
    FontPin pin;
    // The start-up failure whose box once showed "%a%b%j%^..." in place of the kana.
    const std::u16string text = u"error 100b: メモリマップファイル\"data\\main.q8m\"に問題があります";
    const plat::MessageBoxPicture box = plat::LayOutMessageBox(text, plat::mb::Ok);
    ASSERT_EQ(box.lines.size(), 1u);
    EXPECT_EQ(box.lines[0], text);
    const std::vector<uint32_t> px = Draw(box, 0);
    if (const char* dir = std::getenv("KSB_TEST_PICTURES"))
        plat::WritePng(std::string(dir) + "/message_box.png", px.data(), box.width, box.height, box.width * 4,
                       false);

    // Every fully covered pixel of every glyph, drawn alone at its cell, is ink in the box, and
    // the text area holds no other ink.
    auto font = plat::OpenFontFile(kGothicFile, plat::FontRequest{u"MS UI Gothic", 16, false, false});
    ASSERT_NE(font, nullptr);
    const int32_t ascent = font->Metrics().ascent;
    const int32_t top = box.textTop + 2;  // the cell inside its 20-pixel line
    int32_t x = box.textLeft;
    size_t expectedInk = 0;
    size_t missing = 0;
    for (char16_t c : text) {
        plat::GlyphBitmap g;
        // The face's own "\\" is a yen sign: the box draws its full-width backslash at half width.
        const bool rendered = c == u'\\'
                                  ? font->Render(0xFF3C, plat::GlyphDepth::Grey17, {0x8000, 0, 0, 0x10000}, g)
                                  : font->Render(c, plat::GlyphDepth::Grey17, plat::GlyphMatrix{}, g);
        if (rendered) {
            for (int32_t gy = 0; gy < g.height; ++gy)
                for (int32_t gx = 0; gx < g.width; ++gx) {
                    if (g.bits[static_cast<size_t>(gy) * g.pitch + gx] != 16)
                        continue;
                    ++expectedInk;
                    const int32_t tx = x + g.originX + gx, ty = top + ascent - g.originY + gy;
                    if (px[static_cast<size_t>(ty) * box.width + tx] != kInk)
                        ++missing;
                }
        }
        x += (c < 0x80) ? 8 : 16;
    }
    EXPECT_GT(expectedInk, 200u);
    EXPECT_EQ(missing, 0u);
    size_t ink = 0;
    for (int32_t y = box.textTop; y < box.textTop + 20; ++y)
        for (int32_t xx = 0; xx < box.width; ++xx)
            ink += px[static_cast<size_t>(y) * box.width + xx] == kInk;
    EXPECT_EQ(ink, expectedInk);
    // Nothing of the caller's picture is left: the box paints all of itself.
    EXPECT_EQ(std::count(px.begin(), px.end(), 0x12345678u), 0);
}

// A path's separators read as backslashes: the ink of each runs from the cell's top left to its
// bottom right (the face's own glyph for U+005C is an upright yen sign).
TEST(MessageBoxPictureTest, PathSeparatorsShowAsBackslashes) {
    if (!std::filesystem::exists(kGothicFile))
        GTEST_SKIP() << "no gothic font file";
    FontPin pin;
    for (const std::u16string text : {u"\\", u"data\\main.q8m"}) {
        const plat::MessageBoxPicture box = plat::LayOutMessageBox(text, plat::mb::Ok);
        const std::vector<uint32_t> px = Draw(box, 0);
        if (const char* dir = std::getenv("KSB_TEST_PICTURES"))
            plat::WritePng(std::string(dir) + "/message_box_path.png", px.data(), box.width, box.height,
                           box.width * 4, false);
        const int32_t cellLeft = box.textLeft + static_cast<int32_t>(text.find(u'\\')) * 8;
        // Mean x of the ink in the top and the bottom third of the 16-pixel cell, each pixel
        // weighed by how dark it is (the thin stroke is anti-aliased grey).
        auto meanX = [&](int32_t fromRow, int32_t toRow) {
            double sum = 0, weight = 0;
            for (int32_t y = box.textTop + 2 + fromRow; y < box.textTop + 2 + toRow; ++y)
                for (int32_t x = cellLeft; x < cellLeft + 8; ++x) {
                    const int level = static_cast<int>(px[static_cast<size_t>(y) * box.width + x] & 0xFF);
                    const double ink = level < 0xC0 ? 0xFF - level : 0;
                    sum += ink * x;
                    weight += ink;
                }
            return weight > 0 ? sum / weight : -1.0;
        };
        const double top = meanX(0, 6), bottom = meanX(10, 16);
        EXPECT_GE(top, 0) << "no ink in the top third";
        EXPECT_GE(bottom, 0) << "no ink in the bottom third";
        EXPECT_GT(bottom - top, 2.0) << "the separator does not lean as a backslash does";
    }
}

TEST(MessageBoxPictureTest, LinesFitAndButtonsSitCentredBelowThem) {
    std::u16string longText;
    for (int i = 0; i < 60; ++i)
        longText += u"word" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u" ";
    longText.pop_back();
    struct Case {
        std::u16string text;
        uint32_t type;
        std::vector<std::u16string> lines;  // empty: only checked to fit
        int buttons;
    } cases[] = {
        {u"短い", plat::mb::Ok, {u"短い"}, 1},
        {u"一行目\r\n二行目\n\tx", plat::mb::YesNo, {u"一行目", u"二行目", u" x"}, 2},
        {u"", plat::mb::YesNoCancel, {u""}, 3},
        {longText, plat::mb::OkCancel, {}, 2},
        {std::u16string(100, u'あ'),
         plat::mb::Ok,
         {std::u16string(37, u'あ'), std::u16string(37, u'あ'), std::u16string(26, u'あ')},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.text.size()) + " units");
        const plat::MessageBoxPicture box = plat::LayOutMessageBox(c.text, c.type);
        if (!c.lines.empty()) {
            EXPECT_EQ(box.lines, c.lines);
        }
        std::u16string joined;
        for (const auto& line : box.lines) {
            int32_t width = 0;
            for (char16_t ch : line)
                width += ch < 0x80 ? 8 : 16;
            EXPECT_LE(width, 600);
            EXPECT_LE(box.textLeft + width, box.width - 20);
            joined += (joined.empty() ? u"" : u" ") + line;
        }
        if (&c == &cases[3]) {
            EXPECT_EQ(joined, longText) << "broken at blanks only";
        }
        ASSERT_EQ(box.buttons.count, c.buttons);
        const int32_t below = box.textTop + static_cast<int32_t>(box.lines.size()) * 20;
        const int32_t left = box.buttonRects[0].left, right = box.buttonRects[c.buttons - 1].right;
        EXPECT_EQ(left, box.width - right) << "the row is centred";
        for (int i = 0; i < c.buttons; ++i) {
            const plat::Rect& r = box.buttonRects[i];
            EXPECT_GT(r.top, below);
            EXPECT_LT(r.bottom, box.height);
            EXPECT_EQ(plat::MessageBoxButtonAt(box, (r.left + r.right) / 2, (r.top + r.bottom) / 2), i);
        }
        EXPECT_EQ(plat::MessageBoxButtonAt(box, 1, 1), -1);
        EXPECT_EQ(plat::MessageBoxButtonAt(box, box.buttonRects[0].left - 1, box.buttonRects[0].top), -1);
    }
}

}  // namespace
