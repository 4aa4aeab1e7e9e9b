/*
 * Paints solid rectangles, frames and single lines of text into a caller's 32-bit pixels.
 * Coordinates may lie outside the picture: FrameRect leaves the clipping to FillRect, while
 * DrawText tests each glyph pixel itself. DrawText moves its pen by Advance, so TextWidth gives
 * the distance the pen will travel.
 */
#include "platform/box_painting_internal.h"

#include <algorithm>
#include <cstddef>

namespace plat::paint {

void FillRect(uint32_t* px, int32_t w, int32_t h, int32_t pitch, Rect r, uint32_t colour) {
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, w);
    r.bottom = std::min(r.bottom, h);
    // Without this test std::fill could get an end before its start. An empty height needs none,
    // as the row loop then does not run.
    if (r.left >= r.right)
        return;  // wholly beside the picture
    for (int32_t y = r.top; y < r.bottom; ++y)
        std::fill(px + static_cast<ptrdiff_t>(y) * pitch + r.left,
                  px + static_cast<ptrdiff_t>(y) * pitch + r.right, colour);
}

void FrameRect(uint32_t* px, int32_t w, int32_t h, int32_t pitch, const Rect& r, uint32_t colour,
               int32_t thickness) {
    FillRect(px, w, h, pitch, Rect{r.left, r.top, r.right, r.top + thickness}, colour);
    FillRect(px, w, h, pitch, Rect{r.left, r.bottom - thickness, r.right, r.bottom}, colour);
    FillRect(px, w, h, pitch, Rect{r.left, r.top, r.left + thickness, r.bottom}, colour);
    FillRect(px, w, h, pitch, Rect{r.right - thickness, r.top, r.right, r.bottom}, colour);
}

// U+FF61 to U+FF9F are the half-width katakana, so they take 8 pixels like ASCII. A Latin letter
// and a kanji together measure 8 + 16 = 24.
int32_t Advance(char16_t c) { return (c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F)) ? kTextSize / 2 : kTextSize; }

int32_t TextWidth(const std::u16string& s) {
    int32_t w = 0;
    for (char16_t c : s)
        w += Advance(c);
    return w;
}

namespace {

// Japanese faces draw U+005C as a yen sign, but a box shows paths, whose separators must read as
// backslashes: the face's full-width backslash, squeezed into the half cell, stands in for it.
constexpr char16_t kFullWidthBackslash = 0xFF3C;
// 0x8000 is half of 0x10000: the width is halved and the height kept.
constexpr GlyphMatrix kHalfWidth{0x8000, 0, 0, 0x10000};

bool RenderBoxGlyph(GlyphSource& font, char16_t c, GlyphBitmap& g) {
    // If the full-width form cannot be rendered, the character is drawn under its own code.
    if (c == u'\\' && font.Render(kFullWidthBackslash, GlyphDepth::Grey17, kHalfWidth, g))
        return true;
    return font.Render(c, GlyphDepth::Grey17, GlyphMatrix{}, g);
}

}  // namespace

void DrawText(GlyphSource& font, uint32_t* px, int32_t w, int32_t h, int32_t pitch, int32_t x, int32_t y,
              const std::u16string& s, uint32_t colour, const Rect& clip) {
    const int32_t ascent = font.Metrics().ascent;
    const int32_t left = std::max(0, clip.left), right = std::min(w, clip.right);
    const int32_t top = std::max(0, clip.top), bottom = std::min(h, clip.bottom);
    GlyphBitmap g;
    for (char16_t c : s) {
        if (RenderBoxGlyph(font, c, g)) {
            for (int32_t gy = 0; gy < g.height; ++gy) {
                // The baseline lies ascent rows below y, and the glyph's top originY rows above
                // the baseline. With y 10, ascent 14 and originY 12, the first row is 12.
                const int32_t ty = y + ascent - g.originY + gy;
                if (ty < top || ty >= bottom)
                    continue;
                for (int32_t gx = 0; gx < g.width; ++gx) {
                    const int32_t tx = x + g.originX + gx;
                    if (tx < left || tx >= right)
                        continue;
                    const uint32_t level = g.bits[static_cast<size_t>(gy) * g.pitch + gx];
                    if (!level)
                        continue;
                    uint32_t& d = px[static_cast<ptrdiff_t>(ty) * pitch + tx];
                    uint32_t out = 0xFF000000;
                    for (int shift = 0; shift < 24; shift += 8) {
                        const uint32_t a = (d >> shift) & 0xFF, b = (colour >> shift) & 0xFF;
                        // Level runs from 0 to 16, so 16 gives the text colour exactly; at level
                        // 8, channels of 0 and 255 blend to 127.
                        out |= ((a * (16 - level) + b * level) / 16) << shift;
                    }
                    d = out;
                }
            }
        }
        x += Advance(c);
    }
}

}  // namespace plat::paint
