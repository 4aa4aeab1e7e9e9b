// Glyph rasterising for the text renderer: a face opened at a cell height hands out one glyph
// bitmap at a time (17 grey levels or 1 bit a pixel) with its black box and origin. The text
// code above does the colouring, edge, shadow and extra bold pass itself.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

// 2x2 glyph transform in 16.16 fixed point: x' = m11 x + m21 y, y' = m12 x + m22 y (y up).
struct GlyphMatrix {
    int32_t m11 = 0x10000, m12 = 0, m21 = 0, m22 = 0x10000;
};

// What the text code asks of a face: its name, the cell height in pixels, and the style.
struct FontRequest {
    std::u16string face;
    int32_t size = 24;
    bool bold = false;
    bool italic = false;
};

struct FontMetrics {
    int32_t height = 0;  // the cell height: always the requested size
    int32_t ascent = 0;  // baseline below the cell top
    int32_t descent = 0;
};

enum class GlyphDepth { Grey17, Mono };

// One rendered glyph. Grey rows hold one byte a pixel with levels 0..16; mono rows one bit a
// pixel, most significant bit first. Rows are padded to a multiple of 4 bytes, top row first.
struct GlyphBitmap {
    int32_t width = 0;  // black box
    int32_t height = 0;
    int32_t originX = 0;  // left of the box from the pen position
    int32_t originY = 0;  // top of the box above the baseline
    int32_t pitch = 0;
    GlyphDepth depth = GlyphDepth::Grey17;
    std::vector<uint8_t> bits;

    bool Empty() const { return width <= 0 || height <= 0; }
};

// A face ready to render; tests substitute their own hand-made glyphs.
class GlyphSource {
public:
    virtual ~GlyphSource() = default;
    virtual FontMetrics Metrics() const = 0;
    // Renders one UTF-16 code unit; false (and an empty bitmap) when there is nothing to draw.
    virtual bool Render(char16_t ch, GlyphDepth depth, const GlyphMatrix& matrix, GlyphBitmap& out) = 0;
};

// The file every face name resolves to: the installed Japanese gothic face. Empty when fontconfig
// finds no face that covers kana and kanji.
std::string JapaneseGothicFile();

// Opens the face for a request; every face name, known or not, gets the Japanese gothic face.
// Null when no such face is installed or it cannot be read.
std::unique_ptr<GlyphSource> OpenFont(const FontRequest& request);
// From now on OpenFont opens this file for every face ("" goes back to the gothic face), so
// runs compare pixels whatever fonts are installed.
void SetFontFileOverride(const std::string& path);
// Opens one given font file (tests pin their pixels to a fixed file this way).
std::unique_ptr<GlyphSource> OpenFontFile(const std::string& path, const FontRequest& request);

}  // namespace plat
