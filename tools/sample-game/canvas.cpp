/*
 * Holds a picture as a grid of RGBA pixels, draws shapes and words into it, and encodes the result
 * as PNG or 24-bit BMP bytes. The shapes, the blits and the text all end in Set, which clips at
 * the canvas edge, so callers may draw partly outside. Nothing is blended with what lies below: a
 * pixel is replaced, alpha included, and the order of calls decides what shows. Text uses a
 * built-in font of capitals, digits and a few signs.
 */
#include "canvas.h"

#include <algorithm>
#include <cstring>

#include "support/bmp_bytes.h"
#include "support/picture_writer.h"

namespace sample {
namespace {

struct Glyph {
    char ch;
    // Top to bottom. Text reads five characters of each row, so a shorter string would be read
    // past its end.
    const char* rows[7];
};

// Five columns by seven rows; '#' is a dot.
constexpr Glyph kFont[] = {
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
    {'D', {"###  ", "#  # ", "#   #", "#   #", "#   #", "#  # ", "###  "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "#   #", "##  #", "# # #", "#  ##", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {' ', {"     ", "     ", "     ", "     ", "     ", "     ", "     "}},
    {'_', {"     ", "     ", "     ", "     ", "     ", "     ", "#####"}},
    {'-', {"     ", "     ", "     ", "#####", "     ", "     ", "     "}},
    {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
    {':', {"     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     "}},
    {'/', {"     ", "    #", "   # ", "  #  ", " #   ", "#    ", "     "}},
    {'#', {" # # ", " # # ", "#####", " # # ", "#####", " # # ", " # # "}},
    {'?', {" ### ", "#   #", "    #", "   # ", "  #  ", "     ", "  #  "}},
    {'<', {"   # ", "  #  ", " #   ", "#    ", " #   ", "  #  ", "   # "}},
    {'>', {" #   ", "  #  ", "   # ", "    #", "   # ", "  #  ", " #   "}},
};
// Stands in for characters the font lacks, so that they show up as a hollow box instead of
// vanishing.
constexpr const char* kBox[7] = {"#####", "#   #", "#   #", "#   #", "#   #", "#   #", "#####"};

// Small letters borrow the capitals' shapes. The result is never null, and a character of several
// bytes gives one box for each byte that has no glyph.
const char* const* GlyphRows(char ch) {
    if (ch >= 'a' && ch <= 'z')
        ch = static_cast<char>(ch - 'a' + 'A');
    for (const Glyph& g : kFont)
        if (g.ch == ch)
            return g.rows;
    return kBox;
}

// Works in int so that b - a may be negative; the division drops the fraction toward zero.
uint8_t Blend(int a, int b, int num, int den) { return static_cast<uint8_t>(a + (b - a) * num / den); }

}  // namespace

// Returns from at num 0 and to at num == den, alpha included. A den of zero or less gives from,
// which spares callers with a one-row area a division by zero.
Rgba Mix(Rgba from, Rgba to, int num, int den) {
    if (den <= 0)
        return from;
    return {Blend(from.r, to.r, num, den), Blend(from.g, to.g, num, den), Blend(from.b, to.b, num, den),
            Blend(from.a, to.a, num, den)};
}
// The amount is a percentage of the way to white: 40 at amount 40 becomes 40 + 215 * 40 / 100 =
// 126. Passing c.a in the target keeps the alpha unchanged.
Rgba Lighter(Rgba c, int amount) { return Mix(c, {255, 255, 255, c.a}, amount, 100); }
Rgba Darker(Rgba c, int amount) { return Mix(c, {0, 0, 0, c.a}, amount, 100); }

// Neither size may be negative. The cast comes before the multiplication so that the pixel count
// is computed in size_t, not int.
Canvas::Canvas(int width, int height, Rgba fill)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, fill) {}

// Pixels lie row by row from the top left. Writing a transparent colour therefore cuts a hole
// instead of leaving the old pixel visible.
void Canvas::Set(int x, int y, Rgba c) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_)
        pixels_[static_cast<size_t>(y) * width_ + x] = c;
}

void Canvas::Fill(int x, int y, int w, int h, Rgba c) {
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            Set(i, j, c);
}

void Canvas::Gradient(int x, int y, int w, int h, Rgba from, Rgba to, bool across) {
    // One less than the length, so that the last row or column reaches the end colour exactly:
    // five rows get 0, 1/4, 2/4, 3/4 and 4/4. A single row keeps the first colour.
    const int span = std::max(1, (across ? w : h) - 1);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            Set(x + i, y + j, Mix(from, to, across ? i : j, span));
}

// The four strips lie inside the rectangle, so a border never enlarges it. They overlap at the
// corners, which does no harm as Set replaces.
void Canvas::Border(int x, int y, int w, int h, Rgba c, int thickness) {
    Fill(x, y, w, thickness, c);
    Fill(x, y + h - thickness, w, thickness, c);
    Fill(x, y, thickness, h, c);
    Fill(x + w - thickness, y, thickness, h, c);
}

// Tests (i / rx)² + (j / ry)² <= 1 multiplied out, so no radius is divided by. With both radii 5,
// the offset (3, 4) gives 625 <= 625 and is in; (4, 4) gives 800 and is out. The products need 64
// bits: a radius of 300 already makes 8.1 billion. The shape spans 2 * rx + 1 columns.
void Canvas::FillEllipse(int cx, int cy, int rx, int ry, Rgba c) {
    for (int j = -ry; j <= ry; ++j)
        for (int i = -rx; i <= rx; ++i)
            if (int64_t{i} * i * ry * ry + int64_t{j} * j * rx * rx <= int64_t{rx} * rx * ry * ry)
                Set(cx + i, cy + j, c);
}

// Copies transparent pixels too, so the source's whole rectangle replaces what was there; parts
// beyond the edge are dropped.
void Canvas::Blit(const Canvas& from, int x, int y) {
    for (int j = 0; j < from.height_; ++j)
        for (int i = 0; i < from.width_; ++i)
            Set(x + i, y + j, from.At(i, j));
}

// Paints only the dots of each glyph, leaving the ground between them as it was; x and y are the
// top left of the first letter.
void Canvas::Text(int x, int y, std::string_view text, Rgba c, int scale) {
    for (char ch : text) {
        const char* const* rows = GlyphRows(ch);
        for (int j = 0; j < 7; ++j)
            for (int i = 0; i < 5; ++i)
                if (rows[j][i] == '#')
                    Fill(x + i * scale, y + j * scale, scale, scale, c);
        // Five columns and one empty one, all scaled. TextWidth counts on the same step.
        x += 6 * scale;
    }
}

// The gap after the last letter is left out: "DOWN" is 4 * 6 - 1 = 23 wide, 46 at scale 2. Empty
// text needs its own case, as 0 * 6 - 1 would wrap in the unsigned size.
int Canvas::TextWidth(std::string_view text, int scale) {
    return text.empty() ? 0 : static_cast<int>(text.size() * 6 - 1) * scale;
}

void Canvas::TextShadowed(int x, int y, std::string_view text, Rgba c, int scale) {
    // The shadow goes first so that the letters cover it. Its offset is one pixel at any scale, so
    // the text takes one more column and row than TextWidth and the glyph height say.
    Text(x + 1, y + 1, text, {0, 0, 0, 255}, scale);
    Text(x, y, text, c, scale);
}

// Tries scales from the largest down and draws at the first that fits; when none does, it draws
// nothing and returns false. "DOWN" in a cell 40 wide needs 70 at scale 3 and 47 at scale 2, so
// only scale 1 can fit.
bool Canvas::TextCentred(int x, int y, int w, int h, std::string_view text, Rgba c, int maxScale) {
    for (int scale = maxScale; scale >= 1; --scale) {
        // The extra pixel, here and in the height, is the shadow's.
        const int tw = TextWidth(text, scale) + 1;
        const int th = TextHeight(scale) + 1;
        if (tw > w || th > h)
            continue;
        const int tx = x + (w - tw) / 2;
        const int ty = y + (h - th) / 2;
        TextShadowed(tx, ty, text, c, scale);
        return true;
    }
    return false;
}

// Without alpha the colours are written as they stand, even those of transparent pixels.
std::vector<uint8_t> Canvas::Png(bool alpha) const {
    testpic::PngSpec spec;
    spec.width = static_cast<uint32_t>(width_);
    spec.height = static_cast<uint32_t>(height_);
    spec.colorType = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    spec.pixels.reserve(pixels_.size() * (alpha ? 4 : 3));
    for (const Rgba& p : pixels_) {
        spec.pixels.push_back(p.r);
        spec.pixels.push_back(p.g);
        spec.pixels.push_back(p.b);
        if (alpha)
            spec.pixels.push_back(p.a);
    }
    return testpic::WritePng(spec);
}

// Turns the alpha channel into an opaque grey picture of the same size, white where this one is
// solid and black where it is clear.
std::vector<uint8_t> Canvas::AlphaPng() const {
    Canvas grey(width_, height_);
    for (size_t i = 0; i < pixels_.size(); ++i) {
        const uint8_t a = pixels_[i].a;
        grey.pixels_[i] = {a, a, a, 255};
    }
    return grey.Png(false);
}

// A canvas without pixels counts as opaque.
bool Canvas::Opaque() const {
    for (const Rgba& p : pixels_)
        if (p.a < 255)
            return false;
    return true;
}

std::vector<uint8_t> Canvas::Bmp24() const {
    testbmp::Header header;
    header.width = width_;
    header.height = height_;
    // BMP rows are padded to a multiple of four bytes: a width of 5 gives 15 bytes, rounded up to
    // 16. The buffer starts zeroed, so the padding stays zero.
    const size_t stride = (static_cast<size_t>(width_) * 3 + 3) & ~size_t{3};
    std::vector<uint8_t> pixels(stride * height_, 0);
    // Rows bottom up, BGR.
    for (int y = 0; y < height_; ++y) {
        // The canvas's top row goes to the end of the buffer. Alpha has no place in this format
        // and is dropped.
        uint8_t* row = pixels.data() + stride * (height_ - 1 - y);
        for (int x = 0; x < width_; ++x) {
            const Rgba p = At(x, y);
            row[x * 3] = p.b;
            row[x * 3 + 1] = p.g;
            row[x * 3 + 2] = p.r;
        }
    }
    // Counts the padding as well, so it must follow the buffer's final size.
    header.sizeImage = static_cast<uint32_t>(pixels.size());
    return testbmp::BmpFile(testbmp::InfoBlock(header), pixels);
}

// The position x, y is the panel's top left corner on the atlas. PanelTextLeft supplies each
// label's left edge, since centred and right-aligned entries do not store it directly.
void WriteTexts(Canvas& atlas, int x, int y, const PanelText* texts, size_t count, Rgba ink) {
    for (size_t i = 0; i < count; ++i)
        atlas.TextShadowed(x + PanelTextLeft(texts[i]), y + texts[i].y, texts[i].text, ink, texts[i].scale);
}

}  // namespace sample
