// ksb-text: renders one line of text through TFont and TTextImage onto a transparent image just
// large enough for it and writes it as an RGBA PNG, to look at the text renderer's output.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/wide_string.h"
#include "graphics/argb_image.h"
#include "graphics/font.h"
#include "graphics/text_image.h"
#include "platform/png_writer.h"

namespace {

constexpr const char* kUsage =
    "usage: ksb-text [--face NAME] [--size N] [--bold] [--italic] [--edge] [--shadow]\n"
    "                [--colour 0xAARRGGBB] [--edge-colour 0xAARRGGBB] [--shadow-colour 0xAARRGGBB]\n"
    "                TEXT OUT.png\n";
// The error message for --size in main spells this limit out as text, so the two have to change
// together.
constexpr int32_t kMaxSize = 1000;

// Returns the exit code so that main can report and leave in one statement. The usage text follows
// every reason, including those that are not about arguments, such as a missing font.
int Fail(const std::string& reason) {
    std::fprintf(stderr, "ksb-text: %s\n%s", reason.c_str(), kUsage);
    return 2;
}

// The fixed length of ten means the alpha digits can't be left out: 0xFFFF0000 is accepted,
// 0xFF0000 is refused. On failure out keeps its old value.
bool ParseColour(const std::string& text, uint32_t& out) {
    if (text.size() != 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return false;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str() + 2, &end, 16);
    // strtoul stops at the first character it cannot read, so anything but the terminator here
    // means a stray character among the digits.
    if (*end != '\0')
        return false;
    out = static_cast<uint32_t>(v);
    return true;
}

bool ParseSize(const std::string& text, int32_t& out) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // A number too large for long comes back from strtol as the largest long, which the range test
    // refuses, so errno need not be looked at.
    if (text.empty() || *end != '\0' || v < 1 || v > kMaxSize)
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

// Renders text in one style and lays the picture onto the output at (x, y).
void Layer(TArgbImageBase& out, int32_t x, int32_t y, const std::u16string& face, int32_t size,
           uint32_t style, const std::u16string& text, uint32_t colour, uint32_t edgeColour) {
    // The image is given the font's address. Declared first, the font is destroyed after the
    // image.
    TFont font;
    font.SetStyle(style);
    font.SetFace(face, size);
    TTextImage image;
    image.SetFont(&font);
    image.SetColours(colour, edgeColour);
    image.SetText(text);
    image.Update();
    image.Draw(out, x, y);
}

}  // namespace

int main(int argc, char** argv) {
    std::u16string face = TFont::kDefaultFace;
    int32_t size = TFont::kDefaultSize;
    // Options only add bits to this style; none of them takes anti-aliasing away.
    uint32_t style = TFont::kAntiAlias;
    uint32_t colour = TFont::kDefaultColour, edgeColour = TFont::kDefaultEdgeColour, shadowColour = 0;
    bool shadowColourGiven = false;
    std::string positional[2];
    int positionals = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument by moving the loop's own index, so the loop does not see it
        // again. It is taken whatever it looks like: "--face --bold" asks for a face named
        // "--bold".
        auto value = [&](std::string& out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--face") {
            if (!value(v))
                return Fail("--face needs a name");
            face = Utf8ToUtf16(v);
        } else if (arg == "--size") {
            if (!value(v) || !ParseSize(v, size))
                return Fail("--size needs a number from 1 to 1000");
        } else if (arg == "--bold") {
            style |= TFont::kBold;
        } else if (arg == "--italic") {
            style |= TFont::kItalic;
        } else if (arg == "--edge") {
            style |= TFont::kEdge;
        } else if (arg == "--shadow") {
            style |= TFont::kShadow;
        } else if (arg == "--colour" || arg == "--edge-colour" || arg == "--shadow-colour") {
            uint32_t c = 0;
            if (!value(v) || !ParseColour(v, c))
                return Fail(arg + " needs a colour written 0xAARRGGBB");
            if (arg == "--colour")
                colour = c;
            else if (arg == "--edge-colour")
                edgeColour = c;
            else {
                shadowColour = c;
                // 0 is a colour that can be asked for, so the value alone cannot tell whether the
                // option was given.
                shadowColourGiven = true;
            }
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "--") {
            // A lone "-" and "--" do not get here: both count as positional arguments, and "--"
            // does not end the options.
            return Fail("unknown option " + arg);
        } else if (positionals < 2) {
            positional[positionals++] = arg;
        } else {
            return Fail("too many arguments");
        }
    }
    if (positionals != 2)
        return Fail("TEXT and OUT.png are needed");
    const std::u16string text = Utf8ToUtf16(positional[0]);

    // Measured with the full style, edge and shadow bits included, as the output takes its size
    // from this. The font is used again below for its padding and shadow offset.
    TFont measureFont;
    measureFont.SetStyle(style);
    if (!measureFont.SetFace(face, size))
        return Fail("no Japanese gothic font is installed");
    TGlyphBuffer measurer;
    const TSize extent = measurer.Measure(measureFont, text);
    // A text without width is reported here, before an image is made from the extent.
    if (extent.width <= 0)
        return Fail("TEXT is empty");
    TArgbImageBase out;
    // The fill value 0 has zero alpha, so whatever the text does not cover stays transparent.
    if (!out.CreateFilled(extent.width, extent.height, 0))
        return Fail("image too large");

    // A colour for the shadow has no effect without --shadow. When it equals the edge colour, one
    // pass gives both effects their colour, so two passes are needed only when the colours differ.
    const bool separateShadow = (style & TFont::kShadow) && shadowColourGiven && shadowColour != edgeColour;
    if (!separateShadow) {
        // The renderer's own way: the shadow takes the edge colour.
        const uint32_t effects = (style & TFont::kShadow) && shadowColourGiven ? shadowColour : edgeColour;
        Layer(out, 0, 0, face, size, style, text, colour, effects);
    } else {
        // The renderer has one colour for edge and shadow; lay a shadow-only rendering under an
        // edge-only one, each placed where the full style would put its glyphs.
        const TPoint full = measureFont.GetPadding();
        // The probe is used for padding only and gets no face, so it is handed the shadow offset
        // that measureFont has after its SetFace. Its style is then switched to that of each pass
        // in turn.
        TFont probe;
        probe.SetShadow(measureFont.GetShadow().x, measureFont.GetShadow().y);
        probe.SetStyle(style & ~TFont::kEdge);
        const TPoint shadowPad = probe.GetPadding();
        probe.SetStyle(style & ~TFont::kShadow);
        const TPoint edgePad = probe.GetPadding();
        // Each pass has its own padding, so it is shifted by the difference from the full one:
        // with a full padding of 3 and a pass padding of 1, the picture goes to 2 and its glyphs
        // start at 2 + 1 = 3. The text colour 0 is fully transparent, leaving the shadow to show.
        // This pass must come first, since the next is laid over it.
        Layer(out, full.x - shadowPad.x, full.y - shadowPad.y, face, size, style & ~TFont::kEdge, text, 0,
              shadowColour);
        Layer(out, full.x - edgePad.x, full.y - edgePad.y, face, size, style & ~TFont::kShadow, text, colour,
              edgeColour);
    }
    std::string error;
    if (!plat::WritePng(positional[1], out.Bits(), out.Width(), out.Height(),
                        static_cast<int32_t>(out.Pitch()), true, &error)) {
        // The arguments were well formed, so this failure leaves out the usage text and exits with
        // 1 instead of 2.
        std::fprintf(stderr, "ksb-text: cannot write %s: %s\n", positional[1].c_str(), error.c_str());
        return 1;
    }
    return 0;
}
