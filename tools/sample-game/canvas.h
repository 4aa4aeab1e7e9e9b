// A plain RGBA picture that the sample generator draws into (fills, gradients, borders and a
// built-in 5x7 font, so no system font is involved) and writes as PNG or 24-bit BMP.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sample {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

Rgba Mix(Rgba from, Rgba to, int num, int den);
Rgba Lighter(Rgba c, int amount);
Rgba Darker(Rgba c, int amount);

class Canvas {
public:
    Canvas(int width, int height, Rgba fill = {0, 0, 0, 0});

    int Width() const { return width_; }
    int Height() const { return height_; }
    Rgba At(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
    void Set(int x, int y, Rgba c);

    void Fill(int x, int y, int w, int h, Rgba c);
    // Top colour to bottom colour (or left to right when across is set).
    void Gradient(int x, int y, int w, int h, Rgba from, Rgba to, bool across = false);
    void Border(int x, int y, int w, int h, Rgba c, int thickness = 1);
    void FillEllipse(int cx, int cy, int rx, int ry, Rgba c);
    void Blit(const Canvas& from, int x, int y);

    // Text in the 5x7 font, each dot scale x scale pixels, one blank column between characters.
    // Letters are shown in capitals; characters the font lacks show as a box.
    void Text(int x, int y, std::string_view text, Rgba c, int scale = 1);
    static int TextWidth(std::string_view text, int scale = 1);
    static int TextHeight(int scale = 1) { return 7 * scale; }
    // Text with a black shadow one pixel down and right, so that it reads on any ground.
    void TextShadowed(int x, int y, std::string_view text, Rgba c, int scale = 1);
    // Centred in the rectangle at the largest scale up to maxScale that fits (with a one-pixel
    // shadow); false when not even scale 1 fits.
    bool TextCentred(int x, int y, int w, int h, std::string_view text, Rgba c, int maxScale = 4);

    std::vector<uint8_t> Png(bool alpha) const;
    // The alpha as a grey picture: the player drops a PNG's own alpha and takes a picture's
    // transparency from this companion, named with an "a" before the extension.
    std::vector<uint8_t> AlphaPng() const;
    bool Opaque() const;
    std::vector<uint8_t> Bmp24() const;

private:
    int width_;
    int height_;
    std::vector<Rgba> pixels_;
};

// A label written on a panel, in the panel's own pixels: x is its left edge, centre or right edge
// by align, y its top. Tables of them let the art test hold each label against what the screens
// place on the same panel.
enum class Align { Left, Centre, Right };
struct PanelText {
    int x = 0;
    int y = 0;
    const char* text = "";
    int scale = 1;
    Align align = Align::Left;
};

constexpr int PanelTextWidth(const PanelText& t) {
    int n = 0;
    while (t.text[n] != '\0')
        ++n;
    return n == 0 ? 0 : (6 * n - 1) * t.scale;
}
constexpr int PanelTextHeight(const PanelText& t) { return 7 * t.scale; }
constexpr int PanelTextLeft(const PanelText& t) {
    const int w = PanelTextWidth(t);
    return t.align == Align::Left ? t.x : t.align == Align::Centre ? t.x - w / 2 : t.x - w;
}

// Writes the labels shadowed, from the panel's top left (x, y).
void WriteTexts(Canvas& atlas, int x, int y, const PanelText* texts, size_t count, Rgba ink);
template <size_t N>
void WriteTexts(Canvas& atlas, int x, int y, const PanelText (&texts)[N], Rgba ink) {
    WriteTexts(atlas, x, y, texts, N, ink);
}

}  // namespace sample
