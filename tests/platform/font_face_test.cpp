/*
 * Renders single glyphs and checks their measures instead of comparing pictures: cell height, grey
 * levels, bit packing, ink width and box shape. The first test goes through plat::OpenFont and the
 * face lookup; the others open a font file directly, mostly by way of Open and Render below. A
 * glyph's box is placed by its originY, counted up from the baseline, against the ascent of the
 * font's metrics.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/glyph_source.h"

namespace {

// Pixel tests pin themselves to one installed file rather than whatever fontconfig picks.
constexpr const char* kGothicFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

// Gives null if the font cannot be opened, as for size 0, so a caller has to be sure of the size
// before using the result.
std::unique_ptr<plat::GlyphSource> Open(int size, bool bold = false, bool italic = false) {
    plat::FontRequest req;
    req.face = u"ＭＳ ゴシック";
    req.size = size;
    req.bold = bold;
    req.italic = italic;
    return plat::OpenFontFile(kGothicFile, req);
}

// The success flag of the source's Render is dropped here; callers that depend on ink check
// Empty() themselves.
plat::GlyphBitmap Render(plat::GlyphSource& src, char16_t ch,
                         plat::GlyphDepth depth = plat::GlyphDepth::Grey17, plat::GlyphMatrix m = {}) {
    plat::GlyphBitmap bm;
    src.Render(ch, depth, m, bm);
    return bm;
}

// Width from the leftmost to the rightmost inked column, gaps included. It reads one byte per
// pixel, so it is for grey bitmaps only, and a bitmap without ink gives a result of zero or less.
int InkColumns(const plat::GlyphBitmap& bm) {
    int lo = bm.width, hi = -1;
    for (int y = 0; y < bm.height; ++y)
        for (int x = 0; x < bm.width; ++x)
            if (bm.bits[y * bm.pitch + x]) {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
    return hi - lo + 1;
}

}  // namespace

TEST(FontFace, EveryFaceNameResolvesToTheJapaneseGothicFace) {
    std::string file = plat::JapaneseGothicFile();
    ASSERT_FALSE(file.empty());
    // An unknown name and an empty one must give a usable font as well, with both kana and kanji.
    for (const char16_t* name : {u"ＭＳ ゴシック", u"MS UI Gothic", u"No Such Face 123", u""}) {
        plat::FontRequest req;
        req.face = name;
        auto src = plat::OpenFont(req);
        ASSERT_NE(src, nullptr);
        plat::GlyphBitmap bm;
        EXPECT_TRUE(src->Render(u'あ', plat::GlyphDepth::Grey17, {}, bm)) << "kana missing";
        EXPECT_TRUE(src->Render(u'漢', plat::GlyphDepth::Grey17, {}, bm)) << "kanji missing";
    }
}

TEST(FontFace, CellHeightEqualsTheRequestedSize) {
    for (int size : {12, 16, 24, 25, 40}) {
        auto src = Open(size);
        ASSERT_NE(src, nullptr);
        plat::FontMetrics m = src->Metrics();
        EXPECT_EQ(m.height, size);
        EXPECT_EQ(m.ascent + m.descent, size);
        EXPECT_GT(m.ascent, m.descent);
        // The ink of a full-width kana stays inside the cell when placed at the ascent.
        plat::GlyphBitmap bm = Render(*src, u'あ');
        // The ink starts ascent - originY rows below the cell's top. With an ascent of 21, an
        // originY of 19 and a height of 20, for instance, it would fill rows 2 to 21 of a 24-row
        // cell.
        EXPECT_LE(bm.originY, m.ascent) << size;
        EXPECT_GE(m.ascent - bm.originY + bm.height, 0);
        EXPECT_LE(m.ascent - bm.originY + bm.height, size) << size;
        EXPECT_LE(bm.width, size);
    }
    EXPECT_EQ(Open(0), nullptr);
    EXPECT_EQ(plat::OpenFontFile("/nonexistent/font.ttf", {}), nullptr);
}

TEST(FontFace, GreyGlyphHasSeventeenLevelsAndPaddedRows) {
    auto src = Open(24);
    plat::GlyphBitmap bm = Render(*src, u'あ');
    ASSERT_FALSE(bm.Empty());
    EXPECT_EQ(bm.pitch % 4, 0);
    EXPECT_GE(bm.pitch, bm.width);
    EXPECT_EQ(bm.bits.size(), size_t(bm.pitch) * bm.height);
    bool full = false, partial = false;
    // Goes over the padding bytes too, so these also have to stay within 0 to 16.
    for (uint8_t v : bm.bits) {
        ASSERT_LE(v, 16);
        full |= v == 16;
        partial |= v > 0 && v < 16;
    }
    EXPECT_TRUE(full);
    EXPECT_TRUE(partial);
}

TEST(FontFace, MonoGlyphIsOneBitPerPixel) {
    auto src = Open(24);
    plat::GlyphBitmap bm = Render(*src, u'A', plat::GlyphDepth::Mono);
    ASSERT_FALSE(bm.Empty());
    EXPECT_EQ(bm.depth, plat::GlyphDepth::Mono);
    EXPECT_EQ(bm.pitch % 4, 0);
    EXPECT_GE(bm.pitch * 8, bm.width);
    int set = 0;
    // Walks all bits of a row, padding included. The leftmost pixel is the top bit of its byte: x
    // = 10 is byte 1, mask 0x20.
    for (int y = 0; y < bm.height; ++y)
        for (int x = 0; x < bm.pitch * 8; ++x)
            if (bm.bits[y * bm.pitch + x / 8] & (0x80 >> (x % 8))) {
                EXPECT_LT(x, bm.width) << "bit set past the box";
                ++set;
            }
    EXPECT_GT(set, 20);
}

// A space has no ink, so Render returns false and leaves the bitmap empty. The wide space does the
// same in mono.
TEST(FontFace, BlankGlyphIsEmpty) {
    auto src = Open(24);
    plat::GlyphBitmap bm;
    EXPECT_FALSE(src->Render(u' ', plat::GlyphDepth::Grey17, {}, bm));
    EXPECT_TRUE(bm.Empty());
    EXPECT_FALSE(src->Render(u'　', plat::GlyphDepth::Mono, {}, bm));
}

TEST(FontFace, BoldWidensAndItalicLeans) {
    auto plain = Open(24), bold = Open(24, true), italic = Open(24, false, true);
    // The bar is a single upright stroke, so its ink width shows weight and slant directly.
    plat::GlyphBitmap p = Render(*plain, u'|'), b = Render(*bold, u'|'), i = Render(*italic, u'|');
    EXPECT_GT(InkColumns(b), InkColumns(p));
    // An upright stroke covers few columns; leaning, it sweeps across more of them.
    EXPECT_GE(InkColumns(i), InkColumns(p) + 2);
    // The slant moves rows sideways only, so the height stays the same.
    EXPECT_EQ(i.height, p.height);
}

TEST(FontFace, QuarterTurnMatrixSwapsTheBox) {
    auto src = Open(24);
    plat::GlyphBitmap up = Render(*src, u'ー');          // long flat stroke
    // The entries are 16.16 fixed point, where 0x10000 is 1.
    plat::GlyphMatrix quarter{0, 0x10000, -0x10000, 0};  // cos 90, sin 90, -sin 90, cos 90
    plat::GlyphBitmap turned = Render(*src, u'ー', plat::GlyphDepth::Grey17, quarter);
    ASSERT_FALSE(up.Empty());
    ASSERT_FALSE(turned.Empty());
    // The stroke has to be clearly flat to begin with, or the swapped box would prove nothing.
    EXPECT_GT(up.width, 2 * up.height);
    EXPECT_GT(turned.height, 2 * turned.width);
    // One pixel of slack, since the turned outline may round differently on the pixel grid.
    EXPECT_NEAR(turned.height, up.width, 1);
}
