/*
 * Tests text drawing from measuring through to pixels, using a glyph source whose boxes are small
 * enough to predict by hand. FakeFont gives its font a factory whose sources all forward to one
 * FakeGlyphs, which records each render request. The tests draw through TGlyphBuffer into an image
 * or a mask, or through TTextImage, and then compare pixels. The cache tests also count the
 * recorded requests, since a glyph served from the cache adds none. Two tests open a real font
 * file for what hand-made boxes cannot show.
 */
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <map>

#include "graphics/argb_image.h"
#include "graphics/font.h"
#include "graphics/grey_mask.h"
#include "graphics/text_image.h"
#include "graphics_test_util.h"

using gtest_util::MakeImage;

namespace {

// A full-width character advances a whole cell of 24 and a half-width one 12; the expected
// positions below are built on these two steps.
constexpr int32_t kSize = 24;
constexpr int32_t kAscent = 20;

// Hand-made glyphs: each character is a small grey box placed with its top-left at the pen
// position on the cell's top row (origin y = ascent), so positions are easy to predict.
class FakeGlyphs : public plat::GlyphSource {
public:
    // Rows of grey levels from 0 to 16, top row first. The width is taken from the first row, so
    // the rows of a glyph must be equally long.
    std::map<char16_t, std::vector<std::vector<uint8_t>>> glyphs;
    // One entry for each Render call, so the size is the number of requests that reached the
    // source and the last entry is the latest depth asked for.
    std::vector<plat::GlyphDepth> depths;
    plat::GlyphMatrix lastMatrix;

    plat::FontMetrics Metrics() const override { return {kSize, kAscent, kSize - kAscent}; }
    // Packs the character's rows into the depth asked for. A character without rows returns false
    // and leaves an empty bitmap. The matrix is recorded but does not change the box.
    bool Render(char16_t ch, plat::GlyphDepth depth, const plat::GlyphMatrix& m,
                plat::GlyphBitmap& out) override {
        // Recorded before the lookup, so a request for a missing character counts as well.
        depths.push_back(depth);
        lastMatrix = m;
        out = plat::GlyphBitmap{};
        auto it = glyphs.find(ch);
        if (it == glyphs.end() || it->second.empty())
            return false;
        const auto& rows = it->second;
        out.width = int32_t(rows[0].size());
        out.height = int32_t(rows.size());
        out.originX = 0;
        out.originY = kAscent;
        out.depth = depth;
        // Rows are padded to 4 bytes: a grey row 5 wide takes 8. A 1-bit row has a fixed 4 bytes,
        // so mono glyphs here can be at most 32 pixels wide.
        out.pitch = depth == plat::GlyphDepth::Mono ? 4 : (out.width + 3) & ~3;
        out.bits.assign(size_t(out.pitch) * out.height, 0);
        for (int32_t y = 0; y < out.height; ++y)
            for (int32_t x = 0; x < out.width; ++x) {
                if (depth == plat::GlyphDepth::Mono) {
                    // One bit per pixel, leftmost pixel in the highest bit: x = 0 sets 0x80 and x
                    // = 1 sets 0x40. Any level above 0 becomes full ink.
                    if (rows[y][x])
                        out.bits[y * out.pitch + x / 8] |= uint8_t(0x80 >> (x % 8));
                } else {
                    out.bits[y * out.pitch + x] = rows[y][x];
                }
            }
        return true;
    }
};

struct FakeFont {
    // Not owning. Tests use it to change boxes and read the record after the font has its source.
    FakeGlyphs* glyphs = nullptr;
    TFont font;
    explicit FakeFont(uint32_t style = TFont::kAntiAlias) {
        auto owned = std::make_unique<FakeGlyphs>();
        glyphs = owned.get();
        glyphs->glyphs[u'a'] = {{16}};
        glyphs->glyphs[u'b'] = {{8, 8}};
        glyphs->glyphs[u'あ'] = {{16, 16}, {16, 16}};
        // The unique_ptr sits inside a shared_ptr because a lambda that captured it directly could
        // not be copied.
        auto shared = std::make_shared<std::unique_ptr<FakeGlyphs>>(std::move(owned));
        // The font opens its source again after style changes; hand it the same glyphs each time.
        font.SetSourceFactory([shared](const plat::FontRequest&) -> std::unique_ptr<plat::GlyphSource> {
            // The font owns and destroys this thin wrapper, while the FakeGlyphs behind it lives
            // on. The boxes and the render count therefore carry over when the font opens its
            // source again.
            struct Borrowed : plat::GlyphSource {
                FakeGlyphs* g;
                explicit Borrowed(FakeGlyphs* p) : g(p) {}
                plat::FontMetrics Metrics() const override { return g->Metrics(); }
                bool Render(char16_t c, plat::GlyphDepth d, const plat::GlyphMatrix& m,
                            plat::GlyphBitmap& o) override {
                    return g->Render(c, d, m, o);
                }
            };
            return std::make_unique<Borrowed>(shared->get());
        });
        font.SetStyle(style);
        holder = shared;
    }
    // Shares ownership with the factory, so the raw glyphs pointer stays valid even if the font
    // lets go of its factory.
    std::shared_ptr<std::unique_ptr<FakeGlyphs>> holder;
};

}  // namespace

TEST(GlyphBuffer, MeasuredSizes) {
    struct Case {
        const char16_t* text;
        uint32_t style;
        int32_t sx, sy;
        int32_t w, h;
    };
    // The sizes add up as the cells, plus 2 for an edge, plus the shadow's absolute offset + 1: 24
    // + 2 + 3 = 29 with both, and 24 + 3 + 1 = 28 wide for the shadow of -3. Empty text has no
    // width but keeps the line height of 24.
    const Case cases[] = {
        {u"AB", 0, 2, 2, 24, 24},
        {u"あい", 0, 2, 2, 48, 24},
        {u"ｱｲ", 0, 2, 2, 24, 24},  // half-width katakana advance half a cell
        {u"あ", TFont::kEdge | TFont::kShadow, 2, 2, 29, 29},
        {u"あ", TFont::kShadow, -3, -2, 28, 27},  // a negative shadow still needs its room
        {u"", 0, 2, 2, 0, 24},
    };
    for (const Case& c : cases) {
        FakeFont f(TFont::kAntiAlias | c.style);
        f.font.SetShadow(c.sx, c.sy);
        TGlyphBuffer buffer;
        const TSize size = buffer.Measure(f.font, c.text);
        EXPECT_EQ(size.width, c.w) << c.style << " " << c.sx;
        EXPECT_EQ(size.height, c.h) << c.style << " " << c.sx;
    }
}

TEST(GlyphBuffer, EdgeAndShadowOffsets) {
    // Both colours are opaque and differ, so a pixel matches exactly one of them. The shadow is
    // drawn in the edge colour too.
    constexpr uint32_t kInk = 0xFFFFFFFF, kEdge = 0xFF202020;
    struct Case {
        uint32_t style;
        int32_t sx, sy;
        std::vector<std::pair<int32_t, int32_t>> ink, edge, clear;
    };
    // The glyph 'a' is a single full pixel. Its edge covers the four direct neighbours and leaves
    // the diagonals clear. With shadow (-2, -1) the glyph moves to (2, 1), which puts the shadow
    // at (0, 0).
    const Case cases[] = {
        // Edge alone: glyph one right of and below the requested point, edge reaching it.
        {TFont::kEdge, 2, 2, {{1, 1}}, {{0, 1}, {2, 1}, {1, 0}, {1, 2}}, {{0, 0}, {2, 2}}},
        {TFont::kShadow, 2, 2, {{0, 0}}, {{2, 2}}, {{1, 1}}},
        // A negative shadow moves the glyph by its amount so the shadow stays inside.
        {TFont::kShadow, -2, -1, {{2, 1}}, {{0, 0}}, {{1, 1}}},
    };
    for (const Case& c : cases) {
        FakeFont f(TFont::kAntiAlias | c.style);
        f.font.SetShadow(c.sx, c.sy);
        auto img = MakeImage(8, 8, 0, true);
        TGlyphBuffer buffer;
        buffer.DrawToImage(*img, 0, 0, f.font, u"a", kInk, kEdge);
        for (auto [x, y] : c.ink)
            EXPECT_EQ(img->Row(y)[x], kInk) << c.style << " ink " << x << "," << y;
        for (auto [x, y] : c.edge)
            EXPECT_EQ(img->Row(y)[x], kEdge) << c.style << " edge " << x << "," << y;
        for (auto [x, y] : c.clear)
            EXPECT_EQ(img->Row(y)[x], 0u) << c.style << " clear " << x << "," << y;
    }
}

TEST(GlyphBuffer, BoldMergesOverlappingLevels) {
    for (uint32_t bold : {TFont::kBold, TFont::kHeavy}) {
        FakeFont f(TFont::kAntiAlias | bold);
        TGreyMask mask;
        mask.CreateFilled(4, 1, 0);
        TGlyphBuffer buffer;
        // 'b' is two pixels wide and the mask four, which leaves room to see how far the bold
        // reaches.
        buffer.DrawToMask(mask, 0, 0, f.font, u"b", 0);
        // Levels 8, 8 thicken to 8, 12, 8 and map through 16 x level - 1.
        EXPECT_EQ(mask.Row(0)[0], 127);
        EXPECT_EQ(mask.Row(0)[1], 191);
        EXPECT_EQ(mask.Row(0)[2], 127);
        // Thickening adds one column only, and level 0 stays 0, where the formula would give -1.
        EXPECT_EQ(mask.Row(0)[3], 0);
    }
}

TEST(GlyphBuffer, MaskSpreadAndMonoGlyphs) {
    FakeFont f;
    TGreyMask mask;
    mask.CreateFilled(5, 4, 0);
    TGlyphBuffer buffer;
    buffer.DrawToMask(mask, 1, 0, f.font, u"aa", 1);  // second 'a' at x = 13: outside
    // A spread of 1 around (1, 0) fills a 3 x 3 square including its corners, unlike the edge in
    // images; its top row, y = -1, falls outside the mask.
    const uint8_t expected[4][5] = {{255, 255, 255, 0, 0}, {255, 255, 255, 0, 0}, {0}, {0}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(mask.Row(y)[x], expected[y][x]) << x << "," << y;

    FakeFont mono(0);
    TGreyMask m2;
    m2.CreateFilled(4, 2, 0);
    buffer.DrawToMask(m2, 0, 0, mono.font, u"b", 3);  // 1-bit glyphs are not spread
    // The levels of 8 come out as full 255 because the glyph is 1-bit. A spread of 3 would have
    // filled this whole 4 x 2 mask, so the zeros below show that none was applied.
    EXPECT_EQ(m2.Row(0)[0], 255);
    EXPECT_EQ(m2.Row(0)[1], 255);
    EXPECT_EQ(m2.Row(0)[2], 0);
    EXPECT_EQ(m2.Row(1)[0], 0);
    EXPECT_EQ(mono.glyphs->depths.back(), plat::GlyphDepth::Mono);
}

TEST(GlyphBuffer, GreyLevelsIntoImagesUseTheGlyphLoopTable) {
    FakeFont f;
    f.glyphs->glyphs[u'c'] = {{1, 8, 9, 16}};
    auto img = MakeImage(4, 1, 0, true);
    TGlyphBuffer buffer;
    buffer.DrawToImage(*img, 0, 0, f.font, u"c", 0xFF336699, 0);
    // Only alpha varies with the level. The checked values fit 16 x level up to 8 and 16 x level -
    // 1 above it: 8 gives 0x80, 9 gives 143 = 0x8F. In a mask, level 8 gives 127 instead.
    EXPECT_EQ(img->Row(0)[0], 0x10336699u);
    EXPECT_EQ(img->Row(0)[1], 0x80336699u);
    EXPECT_EQ(img->Row(0)[2], 0x8F336699u);
    EXPECT_EQ(img->Row(0)[3], 0xFF336699u);
}

TEST(GlyphBuffer, EmptyGlyphStillAdvancesAndAngleSetsTheMatrix) {
    FakeFont f;
    auto img = MakeImage(30, 2, 0, true);
    TGlyphBuffer buffer;
    buffer.DrawToImage(*img, 0, 0, f.font, u"xa", 0xFFFFFFFF, 0);  // no glyph for 'x'
    EXPECT_EQ(img->Row(0)[0], 0u);
    // The missing 'x' still moves the pen by half a cell, so 'a' lands at 12.
    EXPECT_EQ(img->Row(0)[12], 0xFFFFFFFFu);
    // The matrix is 16.16 fixed point, so 0x10000 is 1.0.
    EXPECT_EQ(f.glyphs->lastMatrix.m11, 0x10000);
    f.font.SetAngle(90.0);
    // The matrix is recorded only when the source renders, so the new angle shows up only after
    // another draw.
    buffer.DrawToImage(*img, 0, 0, f.font, u"a", 0xFFFFFFFF, 0);
    EXPECT_EQ(f.glyphs->lastMatrix.m11, 0);
    EXPECT_EQ(f.glyphs->lastMatrix.m12, 65535);  // sin just below 1, truncated
    EXPECT_EQ(f.glyphs->lastMatrix.m21, -65535);
}

TEST(TextImage, RendersOnlyWhenSomethingChanged) {
    FakeFont f;
    TTextImage text;
    text.SetFont(&f.font);
    text.SetText(u"あa");
    text.Update();
    EXPECT_EQ(text.RenderCount(), 1u);
    ASSERT_NE(text.GetImage(), nullptr);
    // One full cell and one half cell: 24 + 12.
    EXPECT_EQ(text.GetDrawSize().width, 36);
    EXPECT_TRUE(text.UsesSourceAlpha());
    const TArgbImageBase* first = text.GetImage();
    text.SetText(u"あa");
    // Setting the colour it already has must not count as a change.
    text.SetColour(TFont::kDefaultColour);
    text.Update();
    EXPECT_EQ(text.RenderCount(), 1u) << "the same text twice renders once";
    text.SetText(u"aあ");  // same size: the image is reused
    text.Update();
    EXPECT_EQ(text.RenderCount(), 2u);
    EXPECT_EQ(text.GetImage(), first);
    EXPECT_EQ(text.GetImage()->Row(0)[0], 0xFFFFFFFFu);
    EXPECT_EQ(text.GetImage()->Row(0)[12], 0xFFFFFFFFu);
    EXPECT_EQ(text.GetImage()->Row(0)[1], 0u);
    // The font changes behind the text object's back; the next Update has to notice it. The edge
    // then widens the picture from 36 to 38.
    f.font.SetStyle(TFont::kAntiAlias | TFont::kEdge);  // a style change renders again
    text.Update();
    EXPECT_EQ(text.RenderCount(), 3u);
    EXPECT_EQ(text.GetDrawSize().width, 38);

    auto target = MakeImage(40, 30, 0xFF000000, false);
    // The copy must have an image of its own, already holding the rendered text, since it is drawn
    // without an Update.
    TTextImage copy(text);
    EXPECT_NE(copy.GetImage(), text.GetImage());
    copy.Draw(*target, 0, 0);
    // With the edge on, the first glyph pixel sits at (1, 1) and the pixel above it belongs to the
    // edge.
    EXPECT_EQ(target->Row(1)[1], 0xFFFFFFFFu);
    EXPECT_EQ(target->Row(0)[1], TFont::kDefaultEdgeColour);
}

TEST(TextImage, RealFontCellHeightEqualsTheSize) {
    for (int32_t size : {16, 24, 32}) {
        TFont font;
        // The factory opens this one file whatever face is requested, so the test needs the font
        // installed at that path.
        font.SetSourceFactory([](const plat::FontRequest& r) {
            return plat::OpenFontFile("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", r);
        });
        ASSERT_TRUE(font.SetFace(u"MS UI Gothic", size));
        TTextImage text;
        text.SetFont(&font);
        text.SetText(u"あA");
        text.Update();
        ASSERT_NE(text.GetImage(), nullptr);
        EXPECT_EQ(text.GetImage()->Height(), size);
        EXPECT_EQ(text.GetImage()->Width(), size + size / 2);
        int inked = 0;
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size + size / 2; ++x)
                inked += text.GetImage()->Row(y)[x] != 0;
        // A loose lower bound: at size 24 more than 48 of the 864 pixels must hold something,
        // which shows that glyphs were drawn without fixing their shapes.
        EXPECT_GT(inked, size * 2);
    }
}

TEST(GlyphCache, EachGlyphIsRenderedOnceAndDrawnAsRendered) {
    FakeFont f(TFont::kAntiAlias | TFont::kEdge | TFont::kShadow);
    f.glyphs->glyphs[u'c'] = {{1, 8, 9, 16}, {16, 0, 3, 12}};
    TGlyphBuffer buffer;
    auto first = MakeImage(48, 8, 0, true);
    buffer.DrawToImage(*first, 0, 0, f.font, u"cxcx", 0xFFFFFFFF, 0xC0202020);
    // A failed render is remembered like a glyph, so the second 'x' does not ask the source again.
    EXPECT_EQ(f.glyphs->depths.size(), 2u) << "'c' and the missing 'x' once each";
    auto second = MakeImage(48, 8, 0, true);
    buffer.DrawToImage(*second, 0, 0, f.font, u"cxcx", 0xFFFFFFFF, 0xC0202020);
    EXPECT_EQ(f.glyphs->depths.size(), 2u);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 48; ++x)
            ASSERT_EQ(second->Row(y)[x], first->Row(y)[x]) << x << "," << y;

    // A real face: what the cache hands back draws exactly as a font that keeps nothing.
    const std::u16string text = u"あいうえおかきくけこ、あいうえおかきくけこ。Ａｂ";
    // Index 0 is drawn with a limit of 0, index 1 with the default limit.
    std::unique_ptr<TArgbImageBase> images[2];
    for (size_t limit : {size_t{0}, TGlyphCache::kDefaultLimit}) {
        TFont font;
        font.SetSourceFactory([](const plat::FontRequest& r) {
            return plat::OpenFontFile("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", r);
        });
        font.SetStyle(TFont::kAntiAlias | TFont::kEdge | TFont::kShadow | TFont::kBold);
        ASSERT_TRUE(font.SetFace(u"MS UI Gothic", 24));
        font.Glyphs().SetLimit(limit);
        auto& img = images[limit == 0 ? 0 : 1];
        img = MakeImage(600, 30, 0x80102030, true);
        buffer.DrawToImage(*img, 0, 0, font, text, 0xFFF0E0D0, 0xFF1F1F1F);
        // A second, translucent pass, shifted over the first, makes the comparison cover blending
        // as well as glyph shapes.
        buffer.DrawToImage(*img, 3, 1, font, text, 0x90FFFFFF, 0xFF1F1F1F);
    }
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 600; ++x)
            ASSERT_EQ(images[1]->Row(y)[x], images[0]->Row(y)[x]) << x << "," << y;
}

TEST(GlyphCache, StaysWithinItsBoundDroppingTheLeastRecentlyUsed) {
    FakeFont f;
    // These boxes have the same shape as 'a', so each should take the same number of bytes and a
    // limit of three times one glyph holds exactly three.
    for (char16_t c = u'c'; c <= u'g'; ++c)
        f.glyphs->glyphs[c] = {{16}};
    TGlyphCache& cache = f.font.Glyphs();
    TGlyphBuffer buffer;
    auto img = MakeImage(64, 2, 0, true);
    buffer.DrawToImage(*img, 0, 0, f.font, u"a", 0xFFFFFFFF, 0);
    const size_t one = cache.Bytes();
    cache.SetLimit(3 * one);
    struct Step {
        const char16_t* text;
        size_t renders;  // by the source so far
    };
    // Held glyphs are listed latest first, and the first draw of 'a' is already one render. A hit
    // moves a glyph to the front without a render, which is why 'g' pushes out e and not d. Next
    // 'e' pushes out d, so the final 'd' must be rendered again.
    const Step steps[] = {
        {u"cdef", 5},  // 'a' and 'c' make room: f, e, d held
        {u"d", 5},     // d, f, e
        {u"g", 6},     // e goes
        {u"f", 6},     // f, g, d
        {u"e", 7},    {u"d", 8},
    };
    for (const Step& s : steps) {
        buffer.DrawToImage(*img, 0, 0, f.font, s.text, 0xFFFFFFFF, 0);
        EXPECT_EQ(f.glyphs->depths.size(), s.renders) << std::string(s.text, s.text + 1);
        EXPECT_EQ(cache.Count(), 3u);
        EXPECT_LE(cache.Bytes(), 3 * one);
    }
    // Lowering the limit drops glyphs at once, without waiting for the next draw.
    cache.SetLimit(one);
    EXPECT_EQ(cache.Count(), 1u);
}

TEST(GlyphCache, IsDroppedWithTheFaceAndSize) {
    // Each entry must empty the cache on its own; the first two keep the size or the face as it
    // was, so either change alone has to be enough.
    const std::function<void(TFont&)> changes[] = {
        [](TFont& font) { font.SetFace(u"ＭＳ 明朝", font.GetSize()); },
        [](TFont& font) { font.SetFace(font.GetFace(), 12); },
        [](TFont& font) { font.SetSourceFactory(font.GetSourceFactory()); },
        [](TFont& font) {  // what a text picture does after a style change
            font.DeleteHandle();
            font.Create();
        },
    };
    for (size_t k = 0; k < std::size(changes); ++k) {
        FakeFont f;
        TGlyphBuffer buffer;
        auto img = MakeImage(4, 1, 0, true);
        buffer.DrawToImage(*img, 0, 0, f.font, u"a", 0xFFFFFFFF, 0);
        // The box changes without the font knowing, so the next draw shows whether the cached
        // glyph or a new render was used.
        f.glyphs->glyphs[u'a'] = {{8}};  // what the next face gives
        buffer.DrawToImage(*img, 0, 0, f.font, u"a", 0xFFFFFFFF, 0);
        EXPECT_EQ(img->Row(0)[0], 0xFFFFFFFFu) << "the same face keeps its glyph";
        changes[k](f.font);
        // Checked before drawing again: the change itself empties the cache.
        EXPECT_EQ(f.font.Glyphs().Count(), 0u) << k;
        // Without this the opaque white pixel from before would stay opaque under the new
        // half-covered one and hide the difference.
        img->Fill(0);
        buffer.DrawToImage(*img, 0, 0, f.font, u"a", 0xFFFFFFFF, 0);
        // The new box has level 8, which gives alpha 16 x 8 = 0x80.
        EXPECT_EQ(img->Row(0)[0], 0x80FFFFFFu) << k;
    }
}

TEST(GlyphCache, BoldDepthAndTransformAreHeldApart) {
    FakeFont f;
    TGlyphBuffer buffer;
    // The style changes while the source stays open: each way of drawing has its own glyph.
    const struct {
        uint32_t style;
        uint8_t levels[3];
    } cases[] = {
        {TFont::kAntiAlias, {127, 127, 0}},
        {TFont::kAntiAlias | TFont::kBold, {127, 191, 127}},
        {0, {255, 255, 0}},
        {TFont::kAntiAlias, {127, 127, 0}},
    };
    for (const auto& c : cases) {
        // Changing the style alone must leave the glyphs already held in place, or the last case
        // would render again.
        f.font.SetStyle(c.style);
        TGreyMask mask;
        mask.CreateFilled(3, 1, 0);
        buffer.DrawToMask(mask, 0, 0, f.font, u"b", 0);
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(mask.Row(0)[x], c.levels[x]) << c.style << " " << x;
    }
    // Four cases but three renders: the last repeats the first style and is served from the cache.
    EXPECT_EQ(f.glyphs->depths.size(), 3u);
    // The fake source draws the same box at any angle, so only the render count can show that the
    // rotated glyph is held separately.
    f.font.SetAngle(90.0);
    TGreyMask mask;
    mask.CreateFilled(3, 1, 0);
    buffer.DrawToMask(mask, 0, 0, f.font, u"b", 0);
    EXPECT_EQ(f.glyphs->depths.size(), 4u) << "another transform renders again";
}
