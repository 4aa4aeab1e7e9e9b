// Text from font outlines: TFont holds a face, size, style bits, colours and effect settings
// and owns the opened glyph source; TGlyphBuffer measures strings and renders them glyph by
// glyph (17 grey levels or 1 bit, optionally thickened for bold) into an image or a grey mask.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/drawable.h"
#include "graphics/glyph_cache.h"
#include "platform/glyph_source.h"

class TArgbImageBase;
class TGreyMask;

class TFont {
public:
    static constexpr uint32_t kBold = 0x1;
    static constexpr uint32_t kItalic = 0x2;
    static constexpr uint32_t kUnderline = 0x4;
    static constexpr uint32_t kStrikeOut = 0x8;
    static constexpr uint32_t kEdge = 0x10;
    static constexpr uint32_t kShadow = 0x20;
    static constexpr uint32_t kHeavy = 0x100;  // a second bold bit
    static constexpr uint32_t kAntiAlias = 0x200;
    static constexpr const char16_t* kDefaultFace = u"ＭＳ ゴシック";
    static constexpr int32_t kDefaultSize = 24;
    static constexpr uint32_t kDefaultColour = 0xFFFFFFFF;
    static constexpr uint32_t kDefaultEdgeColour = 0xFF1F1F1F;

    // Opens a glyph source for a request; tests hand in their own glyphs through it.
    using SourceFactory = std::function<std::unique_ptr<plat::GlyphSource>(const plat::FontRequest&)>;

    TFont();
    virtual ~TFont() = default;

    // Stores face and size, drops the opened source and opens a new one.
    bool SetFace(const std::u16string& face, int32_t size);
    // Stores face and size and drops the opened source; a new one opens at its first use.
    void NameFace(const std::u16string& face, int32_t size);
    // Opens the source for the current face, size and style; true when one was made. Opening
    // or dropping a source empties the glyph cache with it.
    bool Create();
    void DeleteHandle();
    // Room the effects need on the top left: a negative shadow offset, or 1 for the edge.
    TPoint GetPadding() const;

    plat::GlyphSource* Handle() const { return source_.get(); }
    // The glyphs rendered from the open source.
    TGlyphCache& Glyphs() { return glyphs_; }
    const TGlyphCache& Glyphs() const { return glyphs_; }
    void SetSourceFactory(SourceFactory factory);
    const SourceFactory& GetSourceFactory() const { return factory_; }

    bool IsChanged() const { return changed_ != 0; }
    void ClearChanged() { changed_ = 0; }
    const std::u16string& GetFace() const { return face_; }
    int32_t GetSize() const { return size_; }
    uint32_t GetStyle() const { return style_; }
    uint32_t GetColour() const { return colour_; }
    uint32_t GetEdgeColour() const { return edgeColour_; }
    double GetAngle() const { return angle_; }
    int32_t GetEdgeWidth() const { return edgeWidth_; }
    TPoint GetShadow() const { return {shadowX_, shadowY_}; }
    bool IsBold() const { return (style_ & (kBold | kHeavy)) != 0; }
    bool HasEdge() const { return (style_ & kEdge) != 0; }
    bool HasShadow() const { return (style_ & kShadow) != 0; }
    bool IsAntiAliased() const { return (style_ & kAntiAlias) != 0; }

    // Changes that need another source set the changed flag; colours and effects do not.
    void SetStyle(uint32_t style);
    void SetAngle(double angle);
    void SetColour(uint32_t colour) { colour_ = colour; }
    void SetEdgeColour(uint32_t colour) { edgeColour_ = colour; }
    void SetEdgeWidth(int32_t width) { edgeWidth_ = width; }
    void SetShadow(int32_t x, int32_t y) {
        shadowX_ = x;
        shadowY_ = y;
    }

private:
    uint8_t changed_ = 1;
    std::unique_ptr<plat::GlyphSource> source_;
    TGlyphCache glyphs_;
    std::u16string face_ = kDefaultFace;
    int32_t size_ = kDefaultSize;
    uint32_t style_ = kAntiAlias;
    uint32_t colour_ = kDefaultColour;
    uint32_t edgeColour_ = kDefaultEdgeColour;
    double angle_ = 0.0;
    int32_t edgeWidth_ = 1;
    int32_t shadowX_ = 2;
    int32_t shadowY_ = 2;
    SourceFactory factory_;
};

// A glyph handed to a sink: grey rows of levels 0..16, or 1-bit rows, most significant first;
// grey ones may come with the coverage of each level (GlyphLoopCoverage) at the same pitch.
struct TGlyphView {
    const uint8_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
    bool grey = true;
    const uint8_t* cover = nullptr;
};

// Where rendered glyphs go: with the font's effects, or plain in one colour.
class TGlyphSink {
public:
    virtual ~TGlyphSink() = default;
    virtual void DrawGlyph(int32_t x, int32_t y, const TGlyphView& glyph) = 0;
    virtual void DrawPlainGlyph(int32_t x, int32_t y, const TGlyphView& glyph, uint32_t colour) = 0;
};

// Grey level 0..16 to 8 bits as the text renderer's own table has it: 16 x level - 1.
constexpr uint8_t GlyphLevelToByte(uint32_t level) {
    return level == 0 ? 0 : static_cast<uint8_t>(16 * level - 1);
}

// Grey level to the coverage of the glyph loop that lays text into images: 16 x level, the top
// half one lower so that level 16 is 255; levels above 16 count as 16.
constexpr uint8_t GlyphLoopCoverage(uint32_t level) {
    return level >= 16 ? 255
           : level > 8 ? static_cast<uint8_t>(16 * level - 1)
                       : static_cast<uint8_t>(16 * level);
}

class TGlyphBuffer {
public:
    TGlyphBuffer() = default;
    TGlyphBuffer(const TGlyphBuffer&) {}  // the buffers are scratch space, never shared
    TGlyphBuffer& operator=(const TGlyphBuffer&) { return *this; }
    virtual ~TGlyphBuffer() = default;

    virtual TSize Measure(TFont& font, const std::u16string& text);
    virtual void DrawString(TGlyphSink& sink, int32_t x, int32_t y, TFont& font, const std::u16string& text);
    virtual void DrawToMask(TGreyMask& mask, int32_t x, int32_t y, TFont& font, const std::u16string& text,
                            uint32_t colour, uint32_t edgeColour, int32_t spread);
    virtual void DrawToImage(TArgbImageBase& image, int32_t x, int32_t y, TFont& font,
                             const std::u16string& text, uint32_t colour, uint32_t edgeColour);
    void DrawToMask(TGreyMask& mask, int32_t x, int32_t y, TFont& font, const std::u16string& text,
                    int32_t spread) {
        DrawToMask(mask, x, y, font, text, font.GetColour(), font.GetEdgeColour(), spread);
    }
    void DrawToImage(TArgbImageBase& image, int32_t x, int32_t y, TFont& font, const std::u16string& text) {
        DrawToImage(image, x, y, font, text, font.GetColour(), font.GetEdgeColour());
    }
    virtual void RenderGlyph(TGlyphSink& sink, int32_t x, int32_t y, TFont& font, char16_t ch,
                             int32_t ascent);
    virtual void RenderGlyphMono(TGlyphSink& sink, int32_t x, int32_t y, TFont& font, char16_t ch,
                                 int32_t ascent);

    // Pen advance: the cell height for full-width characters, half of it for ASCII and
    // half-width katakana.
    static int32_t Advance(char16_t ch, int32_t cellHeight);

private:
    void Render(TGlyphSink& sink, int32_t x, int32_t y, TFont& font, char16_t ch, int32_t ascent,
                plat::GlyphDepth depth);
    // The glyph as drawn: rendered by the source, thickened when bold, with its coverage.
    TCachedGlyph Rasterise(plat::GlyphSource& source, char16_t ch, plat::GlyphDepth depth, bool bold);

    plat::GlyphBitmap glyph_;  // scratch for the source; only grows
    plat::GlyphMatrix matrix_;
};
