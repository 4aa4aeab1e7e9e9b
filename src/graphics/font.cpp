/*
 * Draws strings glyph by glyph into an ARGB image or an 8-bit mask. DrawToImage and DrawToMask
 * wrap the target in a sink and call DrawString, which sets the glyph matrix and walks the text.
 * Each character is looked up in the font's glyph cache, rasterised from the font's source if
 * missing, and handed to the sink as a view. The source is opened on first need, and opening or
 * dropping it empties the cache. The matrix stays in the glyph buffer between calls, so a glyph
 * rendered on its own uses the one set last.
 */
#include "graphics/font.h"

#include <algorithm>
#include <cmath>

#include "graphics/argb_image.h"
#include "graphics/grey_mask.h"
#include "graphics/pixel_ops.h"
#include "graphics/pixel_rows.h"

namespace {

constexpr double kDegreesToRadians = 0.01745329277777778;  // 3.1415927 / 180
constexpr double kFixedOne = 65536.0;
// Grey levels run from 0 to 16, which is seventeen values and the reason for the 17-entry table
// below.
constexpr int32_t kGreyMax = 16;
constexpr char16_t kLastNarrowAscii = 126;
constexpr char16_t kHalfWidthKatakanaFirst = 0xFF61;
constexpr char16_t kHalfWidthKatakanaLast = 0xFF9F;

// The part of a glyph placed at (x, y) that falls inside the clip: first column and row inside
// the glyph, and the size left.
struct GlyphClip {
    int32_t gx = 0, gy = 0, x = 0, y = 0, w = 0, h = 0;
};

// A glyph 10 wide at x = -3 with the clip starting at 0 gives gx = 3, x = 0, w = 7. When nothing
// is left, it returns false and does not touch `out`.
bool ClipGlyph(const TRect& clip, int32_t x, int32_t y, int32_t w, int32_t h, GlyphClip& out) {
    const int32_t left = std::max(x, clip.left), top = std::max(y, clip.top);
    const int32_t right = std::min(x + w, clip.right), bottom = std::min(y + h, clip.bottom);
    if (right <= left || bottom <= top)
        return false;
    out = {left - x, top - y, left, top, right - left, bottom - top};
    return true;
}

// Bits run from the highest down: column 10 is in byte 1 under mask 0x80 >> 2 = 0x20. There is no
// bounds check, so callers must stay inside the glyph.
bool MonoBit(const TGlyphView& g, int32_t gx, int32_t gy) {
    return (g.bits[gy * g.pitch + gx / 8] & (0x80 >> (gx % 8))) != 0;
}

// The grey glyph loop: coverage from the level table, scaled by the colour's alpha; onto a
// transparent pixel the colour itself with that coverage as alpha.
void BlendGreyGlyph(TArgbImageBase& image, const GlyphClip& c, const TGlyphView& g, uint32_t colour,
                    std::vector<uint8_t>& scratch) {
    const uint32_t alpha = colour >> 24;
    if (alpha == 0)
        return;
    // An opaque colour needs no scaling, so the coverage stored with the glyph is used directly.
    // It shares the pitch of the level bytes, so one offset serves both.
    if (alpha == 255 && g.cover) {
        for (int32_t j = 0; j < c.h; ++j)
            BlendCoverRow(image.Row(c.y + j) + c.x, g.cover + (c.gy + j) * g.pitch + c.gx, c.w, colour);
        return;
    }
    // Scaling is done once per level instead of once per pixel. An opaque colour comes here only
    // when the view has no coverage, and then the table is unscaled.
    uint8_t table[17];
    for (uint32_t i = 0; i <= kGreyMax; ++i)
        table[i] =
            static_cast<uint8_t>(alpha < 255 ? GlyphLoopCoverage(i) * alpha / 255 : GlyphLoopCoverage(i));
    scratch.resize(static_cast<size_t>(c.w));
    for (int32_t j = 0; j < c.h; ++j) {
        const uint8_t* src = g.bits + (c.gy + j) * g.pitch + c.gx;
        // Levels above 16 are capped, which also keeps the index inside the table.
        for (int32_t i = 0; i < c.w; ++i)
            scratch[i] = table[std::min<uint32_t>(src[i], kGreyMax)];
        BlendCoverRow(image.Row(c.y + j) + c.x, scratch.data(), c.w, colour);
    }
}

// Set pixels are replaced by the colour, alpha included, with no blending; clear bits leave the
// image as it was.
void PutMonoGlyph(TArgbImageBase& image, const GlyphClip& c, const TGlyphView& g, uint32_t colour) {
    for (int32_t j = 0; j < c.h; ++j) {
        uint32_t* dst = image.Row(c.y + j) + c.x;
        for (int32_t i = 0; i < c.w; ++i)
            if (MonoBit(g, c.gx + i, c.gy + j))
                dst[i] = colour;
    }
}

// Holds references to the image and font, so it must not outlive them.
class ImageSink final : public TGlyphSink {
public:
    ImageSink(TArgbImageBase& image, const TFont& font, uint32_t colour, uint32_t edgeColour)
        : image_(image), font_(font), colour_(colour), edgeColour_(edgeColour) {}

    void DrawGlyph(int32_t x, int32_t y, const TGlyphView& glyph) override {
        // Padding moves the text so that a shadow to the left or above still starts at the
        // requested place: with a shadow x of -2, the body goes to x + 2 and the shadow to x.
        const TPoint pad = font_.GetPadding();
        x += pad.x;
        y += pad.y;
        // Order matters: shadow first, then the edge, then the body, so each later layer covers
        // the one before.
        if (font_.HasShadow()) {
            const TPoint s = font_.GetShadow();
            DrawPlainGlyph(x + s.x, y + s.y, glyph, edgeColour_);
        }
        // The outline is the glyph drawn four times, one pixel to each side, without diagonals.
        if (font_.HasEdge()) {
            DrawPlainGlyph(x - 1, y, glyph, edgeColour_);
            DrawPlainGlyph(x + 1, y, glyph, edgeColour_);
            DrawPlainGlyph(x, y - 1, glyph, edgeColour_);
            DrawPlainGlyph(x, y + 1, glyph, edgeColour_);
        }
        DrawPlainGlyph(x, y, glyph, colour_);
    }

    void DrawPlainGlyph(int32_t x, int32_t y, const TGlyphView& glyph, uint32_t colour) override {
        GlyphClip c;
        // The clip is cut to the image's bounds as well, because the glyph loops write through row
        // pointers without further checks.
        if (!image_.Bits() ||
            !ClipGlyph(IntersectRect(image_.ClipRect(), image_.Bounds()), x, y, glyph.width, glyph.height, c))
            return;
        if (glyph.grey)
            BlendGreyGlyph(image_, c, glyph, colour, scratch_);
        else
            PutMonoGlyph(image_, c, glyph, colour);
    }

private:
    TArgbImageBase& image_;
    const TFont& font_;
    uint32_t colour_, edgeColour_;
    std::vector<uint8_t> scratch_;  // one row of coverage under a translucent colour
};

// Writes glyph levels into an 8-bit mask; with a spread every grey pixel also adds its level to
// the square around it, saturating, so the text grows a soft rim.
class MaskSink final : public TGlyphSink {
public:
    MaskSink(TGreyMask& mask, int32_t spread) : mask_(mask), spread_(spread) {}

    void DrawGlyph(int32_t x, int32_t y, const TGlyphView& glyph) override { DrawPlainGlyph(x, y, glyph, 0); }

    void DrawPlainGlyph(int32_t x, int32_t y, const TGlyphView& glyph, uint32_t) override {
        if (!mask_.Bits())
            return;
        const TRect bounds{0, 0, mask_.Width(), mask_.Height()};
        // Only grey glyphs spread; mono ones take the plain path below whatever the spread is.
        if (spread_ > 0 && glyph.grey) {
            for (int32_t gy = 0; gy < glyph.height; ++gy)
                for (int32_t gx = 0; gx < glyph.width; ++gx) {
                    const uint32_t level = glyph.bits[gy * glyph.pitch + gx];
                    if (level == 0)
                        continue;
                    const uint32_t add = GlyphLevelToByte(std::min<uint32_t>(level, kGreyMax));
                    // Each square is clipped, not the glyph, because a pixel just outside the mask
                    // can still throw its rim inside. With spread 2, a pixel at 10 covers 8 to 12,
                    // the end being exclusive at 13.
                    const int32_t top = std::max(bounds.top, y + gy - spread_);
                    const int32_t bottom = std::min(bounds.bottom, y + gy + spread_ + 1);
                    const int32_t left = std::max(bounds.left, x + gx - spread_);
                    const int32_t right = std::min(bounds.right, x + gx + spread_ + 1);
                    for (int32_t my = top; my < bottom; ++my) {
                        uint8_t* row = mask_.Row(my);
                        // Rims of neighbouring pixels and glyphs add up, so the sum is held at 255
                        // before it is narrowed to a byte.
                        for (int32_t mx = left; mx < right; ++mx)
                            row[mx] = static_cast<uint8_t>(std::min<uint32_t>(255, row[mx] + add));
                    }
                }
            return;
        }
        GlyphClip c;
        if (!ClipGlyph(bounds, x, y, glyph.width, glyph.height, c))
            return;
        for (int32_t j = 0; j < c.h; ++j) {
            uint8_t* row = mask_.Row(c.y + j) + c.x;
            for (int32_t i = 0; i < c.w; ++i) {
                // A grey level replaces the mask's byte, zeros included, while a mono glyph writes
                // only where its bits are set.
                if (glyph.grey) {
                    const uint32_t level = glyph.bits[(c.gy + j) * glyph.pitch + c.gx + i];
                    row[i] = GlyphLevelToByte(std::min<uint32_t>(level, kGreyMax));
                } else if (MonoBit(glyph, c.gx + i, c.gy + j)) {
                    row[i] = 255;
                }
            }
        }
    }

private:
    TGreyMask& mask_;
    int32_t spread_;
};

}  // namespace

TFont::TFont() : factory_([](const plat::FontRequest& r) { return plat::OpenFont(r); }) {}

// Opens the face at once and returns whether that worked; NameFace alone leaves the opening to the
// first measure or draw.
bool TFont::SetFace(const std::u16string& face, int32_t size) {
    NameFace(face, size);
    return Create();
}

void TFont::NameFace(const std::u16string& face, int32_t size) {
    face_ = face;
    size_ = size;
    changed_ = 1;
    DeleteHandle();
}

// Cached glyphs were rasterised from this source, so the two are dropped together.
void TFont::DeleteHandle() {
    source_.reset();
    glyphs_.Clear();
}

// The cache is cleared first, since its bitmaps belong to the source being replaced. An empty
// factory counts as a failed open and returns false.
bool TFont::Create() {
    glyphs_.Clear();
    plat::FontRequest request;
    request.face = face_;
    request.size = size_;
    request.bold = IsBold();
    request.italic = (style_ & kItalic) != 0;
    source_ = factory_ ? factory_(request) : nullptr;
    return source_ != nullptr;
}

// A source opened by the former factory is dropped, so the next use goes through the new one.
void TFont::SetSourceFactory(SourceFactory factory) {
    factory_ = std::move(factory);
    DeleteHandle();
    changed_ = 1;
}

// A shadow of (-3, 2) gives padding (3, 0), and with an edge too (3, 1). The edge needs just one
// pixel, which any shadow padding already provides, so the two are not added.
TPoint TFont::GetPadding() const {
    TPoint pad{};
    if (HasShadow()) {
        if (shadowX_ < 0)
            pad.x = -shadowX_;
        if (shadowY_ < 0)
            pad.y = -shadowY_;
    }
    if (HasEdge()) {
        if (pad.x == 0)
            pad.x = 1;
        if (pad.y == 0)
            pad.y = 1;
    }
    return pad;
}

// The open source and the cache stay as they are: bold is part of the cache lookup, while italic
// reaches the source only through Create.
void TFont::SetStyle(uint32_t style) {
    if (style != style_)
        changed_ = 1;
    style_ = style;
}

void TFont::SetAngle(double angle) {
    if (angle != angle_)
        changed_ = 1;
    angle_ = angle;
}

// Text sits on a fixed grid, whatever the width of each glyph: in a cell of 24, ASCII and
// half-width katakana advance 12 and other characters 24. Odd cells round down, so 15 gives 7.
int32_t TGlyphBuffer::Advance(char16_t ch, int32_t cellHeight) {
    const bool halfWidthKana = ch >= kHalfWidthKatakanaFirst && ch <= kHalfWidthKatakanaLast;
    return ch > kLastNarrowAscii && !halfWidthKana ? cellHeight : cellHeight / 2;
}

namespace {
// The source's metrics, opening it first when it is not open yet; without any face the cell is
// still the requested size.
plat::FontMetrics MetricsOf(TFont& font) {
    // A failed open is not remembered, so each later call tries again.
    if (!font.Handle())
        font.Create();
    if (plat::GlyphSource* src = font.Handle())
        return src->Metrics();
    plat::FontMetrics m;
    m.height = font.GetSize();
    m.ascent = font.GetSize();
    return m;
}
}  // namespace

// Empty text still gets the height of one cell, and the angle is not taken into account. Two ASCII
// letters in a cell of 24 measure 24 by 24; a shadow of (-2, 2) makes that 27 by 27, and an edge
// width of 1 then 29 by 29.
TSize TGlyphBuffer::Measure(TFont& font, const std::u16string& text) {
    const plat::FontMetrics m = MetricsOf(font);
    TSize size{0, m.height};
    for (char16_t ch : text)
        size.width += Advance(ch, m.height);
    if (font.HasShadow()) {
        // A negative offset shifts the glyphs by its amount instead (the padding), so the image
        // needs its magnitude either way; adding it signed would cut the text off.
        const TPoint s = font.GetShadow();
        size.width += std::abs(s.x) + 1;
        size.height += std::abs(s.y) + 1;
    }
    if (font.HasEdge()) {
        size.width += 2 * font.GetEdgeWidth();
        size.height += 2 * font.GetEdgeWidth();
    }
    return size;
}

void TGlyphBuffer::DrawString(TGlyphSink& sink, int32_t x, int32_t y, TFont& font,
                              const std::u16string& text) {
    // The matrix must be set before the loop, because both the cache lookup and the rasteriser
    // read it.
    if (font.GetAngle() == 0.0) {
        matrix_ = plat::GlyphMatrix{};
    } else {
        const double r = font.GetAngle() * kDegreesToRadians;
        // 16.16 fixed point, truncated: 30 degrees gives c = 56755 and s = 32768.
        const int32_t c = static_cast<int32_t>(std::cos(r) * kFixedOne);
        const int32_t s = static_cast<int32_t>(std::sin(r) * kFixedOne);
        matrix_ = plat::GlyphMatrix{c, s, -s, c};
    }
    const plat::FontMetrics m = MetricsOf(font);
    // The angle turns each glyph by itself; the pen still moves straight along x. All glyphs share
    // one ascent and so one baseline.
    for (char16_t ch : text) {
        RenderGlyph(sink, x, y, font, ch, m.ascent);
        x += Advance(ch, m.height);
    }
}

void TGlyphBuffer::RenderGlyph(TGlyphSink& sink, int32_t x, int32_t y, TFont& font, char16_t ch,
                               int32_t ascent) {
    if (!font.IsAntiAliased()) {
        RenderGlyphMono(sink, x, y, font, ch, ascent);
        return;
    }
    Render(sink, x, y, font, ch, ascent, plat::GlyphDepth::Grey17);
}

void TGlyphBuffer::RenderGlyphMono(TGlyphSink& sink, int32_t x, int32_t y, TFont& font, char16_t ch,
                                   int32_t ascent) {
    Render(sink, x, y, font, ch, ascent, plat::GlyphDepth::Mono);
}

void TGlyphBuffer::Render(TGlyphSink& sink, int32_t x, int32_t y, TFont& font, char16_t ch, int32_t ascent,
                          plat::GlyphDepth depth) {
    // Needed for glyphs rendered without DrawString, which has already tried to open the source by
    // now. If no face opens, the glyph is skipped.
    if (!font.Handle())
        font.Create();
    plat::GlyphSource* src = font.Handle();
    if (!src)
        return;
    const bool grey = depth == plat::GlyphDepth::Grey17;
    const bool bold = font.IsBold();
    TGlyphCache& cache = font.Glyphs();
    // Depth, boldness and matrix are part of the lookup, so one character can have several
    // renderings.
    const TCachedGlyph* glyph = cache.Find(ch, grey, bold, matrix_);
    // Empty results are inserted as well, which is why emptiness is tested only after the lookup.
    if (!glyph)
        glyph = &cache.Insert(ch, grey, bold, Rasterise(*src, ch, depth, bold));
    if (glyph->Empty())
        return;
    // The view only borrows the cached glyph's memory, so a sink must finish with it before
    // DrawGlyph returns.
    const TGlyphView view{glyph->bits.data(), glyph->width, glyph->height,
                          glyph->pitch,       glyph->grey,  grey ? glyph->cover.data() : nullptr};
    // y is the top of the cell, and the glyph hangs from the baseline: y = 10, ascent 20 and
    // originY 18 put its first row at 12.
    sink.DrawGlyph(x + glyph->originX, y + ascent - glyph->originY, view);
}

TCachedGlyph TGlyphBuffer::Rasterise(plat::GlyphSource& source, char16_t ch, plat::GlyphDepth depth,
                                     bool bold) {
    TCachedGlyph out;
    const bool grey = depth == plat::GlyphDepth::Grey17;
    out.grey = grey;
    // A failed render and a blank glyph both come back as an empty glyph, which Render does not
    // draw.
    if (!source.Render(ch, depth, matrix_, glyph_) || glyph_.Empty())
        return out;
    out.originX = glyph_.originX;
    out.originY = glyph_.originY;
    out.height = glyph_.height;
    if (bold) {
        // One pixel wider: each pixel also covers its right neighbour, levels merged so that
        // two overlapping halves come out darker but never above 16.
        out.width = glyph_.width + 1;
        // Rows are padded to a multiple of four bytes: a glyph 9 wide becomes 10, so the pitch is
        // 12 in grey, and in mono 2 bytes rounded up to 4.
        out.pitch = grey ? (out.width + 3) & ~3 : (((out.width + 7) / 8) + 3) & ~3;
        out.bits.assign(static_cast<size_t>(out.pitch) * glyph_.height, 0);
        for (int32_t row = 0; row < glyph_.height; ++row) {
            const uint8_t* s = glyph_.bits.data() + row * glyph_.pitch;
            uint8_t* d = out.bits.data() + row * out.pitch;
            for (int32_t c = 0; c < glyph_.width; ++c) {
                if (grey) {
                    const uint32_t v = std::min<uint32_t>(s[c], kGreyMax);
                    if (v == 0)
                        continue;
                    // Two neighbours of level 8 give 8, 12, 8, the middle being ((16 - 8) * 8 >>
                    // 4) + 8. A level of 16 stays 16. Column c + 1 fits because the output is one
                    // pixel wider.
                    for (int32_t t : {c, c + 1})
                        d[t] = static_cast<uint8_t>(d[t] == 0 ? v : (((kGreyMax - v) * d[t]) >> 4) + v);
                } else if (s[c / 8] & (0x80 >> (c % 8))) {
                    for (int32_t t : {c, c + 1})
                        d[t / 8] |= static_cast<uint8_t>(0x80 >> (t % 8));
                }
            }
        }
    } else {
        out.width = glyph_.width;
        out.pitch = glyph_.pitch;
        // Copied rather than referenced, since glyph_ is scratch space that the next character
        // overwrites. It must hold at least pitch * height bytes.
        out.bits.assign(glyph_.bits.begin(),
                        glyph_.bits.begin() + static_cast<ptrdiff_t>(glyph_.pitch) * glyph_.height);
    }
    if (grey) {
        // Row padding is converted too, so coverage and levels keep the same layout.
        // BlendGreyGlyph relies on this for opaque colours.
        out.cover.resize(out.bits.size());
        for (size_t i = 0; i < out.bits.size(); ++i)
            out.cover[i] = GlyphLoopCoverage(out.bits[i]);
    }
    return out;
}

// The two colours are ignored, as a mask stores only levels. MaskSink adds no padding, shadow or
// edge, so the text starts exactly at x, y.
void TGlyphBuffer::DrawToMask(TGreyMask& mask, int32_t x, int32_t y, TFont& font, const std::u16string& text,
                              uint32_t, uint32_t, int32_t spread) {
    MaskSink sink(mask, spread);
    DrawString(sink, x, y, font, text);
}

// The edge colour serves both the shadow and the outline.
void TGlyphBuffer::DrawToImage(TArgbImageBase& image, int32_t x, int32_t y, TFont& font,
                               const std::u16string& text, uint32_t colour, uint32_t edgeColour) {
    ImageSink sink(image, font, colour, edgeColour);
    DrawString(sink, x, y, font, text);
}
