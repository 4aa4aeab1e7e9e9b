// ksb-textlayout: lays text out in one reset document frame and prints where every code unit
// was placed, the ruby over it and the pen at the end; with --log, the message log's line index
// instead. Its output is exact, so that tests and outside checkers can drive the layout.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/wide_string.h"
#include "engine/settings.h"
#include "graphics/argb_image.h"
#include "platform/glyph_source.h"
#include "platform/png_writer.h"
#include "present/doc_host.h"
#include "present/doc_manager.h"

namespace {

constexpr const char* kUsage =
    "usage: ksb-textlayout [--font FILE] [--size N] [--ls N] [--lh N] [--area L,T,R,B] [--half-space]\n"
    "                      [--log] [--png FILE] (TEXT | --in FILE)...\n";
constexpr uint32_t kOpaqueBlack = 0xFF000000;

// The least a document needs from its surroundings: a fixed 640 by 480 screen, settings left as
// constructed, and no alpha bank or text task. No option reaches these values, so the same
// arguments meet the same host on each run.
class Host final : public TDocHost {
public:
    TSize ScreenSize() const override { return {640, 480}; }
    const TSettings& Settings() const override { return settings_; }
    void SetPauseFlag(int32_t, bool) override {}
    TAlphaBank* AlphaBank() override { return nullptr; }
    TTextTaskHook* TextTask() override { return nullptr; }

private:
    TSettings settings_;
};

// Exit code 2 is kept for the command line, unreadable --in files included. Font and picture
// failures in main return 1 without the usage text.
int BadArguments(const std::string& reason) {
    std::fprintf(stderr, "ksb-textlayout: %s\n%s", reason.c_str(), kUsage);
    return 2;
}

// Accepts the whole int32_t range, negative numbers included, and writes out only on success.
bool ParseInt(const std::string& text, int32_t& out) {
    if (text.empty())
        return false;
    // strtoll sets errno on overflow but does not clear it on success, so a value left from an
    // earlier call would look like a failure.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // The limits are still needed after the errno test: 2147483648 fits a long long without error
    // but not an int32_t.
    if (errno != 0 || *end != '\0' || v < std::numeric_limits<int32_t>::min() ||
        v > std::numeric_limits<int32_t>::max())
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

// Cuts the text at its commas: for "0,0,640,480" the pieces start at 0, 2, 4 and 8. The order of
// the edges is not checked, so a right edge smaller than the left one is passed on as given.
bool ParseArea(const std::string& text, TRect& out) {
    int32_t v[4];
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t comma = text.find(',', start);
        // The first three numbers must be followed by a comma and the fourth must not: "1,2,3"
        // fails at the third number, "1,2,3,4,5" at the fourth.
        if ((i < 3) != (comma != std::string::npos))
            return false;
        if (!ParseInt(text.substr(start, i < 3 ? comma - start : std::string::npos), v[i]))
            return false;
        // On the last pass comma is npos and this wraps to 0, which does no harm as start is not
        // read again.
        start = comma + 1;
    }
    out = {v[0], v[1], v[2], v[3]};
    return true;
}

// Raw UTF-16LE code units; false for an unreadable file or an odd byte count.
bool ReadUnits(const std::string& path, std::u16string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || bytes.size() % 2 != 0)
        return false;
    out.resize(bytes.size() / 2);
    // The low byte comes first: bytes 42 30 become U+3042. The casts to uint8_t keep a byte of
    // 0x80 or more from being sign-extended and setting the high bits. A byte order mark is not
    // skipped; it becomes an ordinary unit of the text.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                       (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    return true;
}

// Works on one code unit, so the halves of a surrogate pair are printed as two separate values.
std::string Hex4(char16_t u) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(u));
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    std::string fontFile, pngFile;
    // Zero and negative numbers are accepted as values, so separate flags record which options
    // were given. What was not given keeps the value the reset frame has.
    bool haveSize = false, haveLS = false, haveLH = false, haveArea = false, halfSpace = false, log = false;
    int32_t size = 0, ls = 0, lh = 0;
    TRect area;
    std::vector<std::u16string> sources;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--font") {
            if (!value(fontFile))
                return BadArguments("--font needs a file");
        } else if (arg == "--png") {
            if (!value(pngFile))
                return BadArguments("--png needs a file");
        } else if (arg == "--size" || arg == "--ls" || arg == "--lh") {
            int32_t n = 0;
            if (!value(v) || !ParseInt(v, n))
                return BadArguments(arg + " needs a whole number");
            (arg == "--size" ? size : arg == "--ls" ? ls : lh) = n;
            (arg == "--size" ? haveSize : arg == "--ls" ? haveLS : haveLH) = true;
        } else if (arg == "--area") {
            if (!value(v) || !ParseArea(v, area))
                return BadArguments("--area needs L,T,R,B");
            haveArea = true;
        } else if (arg == "--half-space") {
            halfSpace = true;
        } else if (arg == "--log") {
            log = true;
        } else if (arg == "--in") {
            std::u16string units;
            if (!value(v))
                return BadArguments("--in needs a file");
            if (!ReadUnits(v, units))
                return BadArguments("cannot read " + v + " as UTF-16LE code units");
            // TEXT arguments and --in files share one list, so they are printed in the order of
            // the command line.
            sources.push_back(std::move(units));
        } else if (arg.size() > 1 && arg[0] == '-' && arg.rfind("--", 0) == 0) {
            // Only a double dash marks an option here: "-5" is laid out as text, while a bare "--"
            // is refused.
            return BadArguments("unknown option " + arg);
        } else {
            sources.push_back(Utf8ToUtf16(arg));
        }
    }
    if (sources.empty())
        return BadArguments("no TEXT or --in FILE given");

    TFont::SourceFactory factory;
    if (!fontFile.empty()) {
        // A trial opening whose result is dropped, so that an unusable font ends the run before
        // any layout. The factory opens the file anew for each request and holds its own copy of
        // the path.
        if (!plat::OpenFontFile(fontFile, {})) {
            std::fprintf(stderr, "ksb-textlayout: cannot use the font %s\n", fontFile.c_str());
            return 1;
        }
        factory = [fontFile](const plat::FontRequest& r) { return plat::OpenFontFile(fontFile, r); };
    } else {
        if (!plat::OpenFont({})) {
            std::fprintf(stderr, "ksb-textlayout: no Japanese gothic font is installed\n");
            return 1;
        }
        factory = [](const plat::FontRequest& r) { return plat::OpenFont(r); };
    }

    // The document is built on this host, so the host is declared first and destroyed last.
    Host host;
    gDoc doc(host);
    doc.SetFontSourceFactory(factory);
    doc.Reset();
    doc.SetHalfWidthSpace(halfSpace);
    // The log is itself a document frame, so the code below can set up and print to either through
    // one reference. The cast gives both arms of the choice the same type.
    gDocFrame& frame = log ? static_cast<gDocFrame&>(doc.Log()) : *doc.GetFrame(0);
    // The area first: setting it replays from the base attributes.
    if (haveArea)
        frame.SetArea(area);
    if (haveSize)
        frame.FontSize = size;
    if (haveLS)
        frame.LS = ls;
    if (haveLH)
        frame.LH = lh;
    if (log) {
        frame.ApplyFonts();
        doc.Log().KeepLastLines(0);
    } else {
        // The fonts are applied only after the size has been stored, since FontSize is a plain
        // field and assigning it does nothing more.
        frame.ApplyFonts();
        frame.ClearText();
    }

    // The count runs on through all sources instead of starting again for each. The observer holds
    // it by reference, and is set after the frame has been cleared, so the numbering starts with
    // the first text printed below.
    int64_t n = 0;
    frame.SetPlacementObserver([&n](const gDocFrame::TPlacement& p) {
        std::printf("%lld U+%s %d %d\n", static_cast<long long>(n++), Hex4(p.ch).c_str(), p.pos.x, p.pos.y);
        if (p.hasRuby)
            std::printf("ruby %d %d %s\n", p.rubyPos.x, p.rubyPos.y, Utf16ToUtf8(p.ruby).c_str());
    });
    // The frame is not cleared between sources: each one continues from the state the last one
    // left.
    for (const std::u16string& s : sources)
        frame.Print(s);

    if (log) {
        gDocLog& l = doc.Log();
        for (size_t k = 0; k < l.LineIndex().size(); ++k)
            std::printf("line %zu %u\n", k, l.LineIndex()[k]);
        if (!pngFile.empty()) {
            // The observer goes first, so that nothing laid out by opening the view can add
            // placement lines to the output.
            frame.SetPlacementObserver(nullptr);
            l.OpenView();
        }
    } else {
        // LastPos counts bytes and Doc().size() counts code units, hence the halving: a LastPos of
        // 10 is printed as 5.
        std::printf("pen %d %d lines %d consumed %u/%zu\n", frame.X, frame.Y, frame.LineCount(),
                    frame.LastPos / 2, frame.Doc().size());
    }
    // The layout is pushed out before the picture is tried, so it is already written if that part
    // fails.
    std::fflush(stdout);

    if (pngFile.empty())
        return 0;
    TArgbImageBase* picture = frame.Image();
    TArgbImageBase out;
    // The frame's picture is laid onto opaque black of the same size, so the file needs no alpha
    // and is written without it, unlike a transparent text image.
    if (!picture || !out.CreateFilled(picture->Width(), picture->Height(), kOpaqueBlack)) {
        std::fprintf(stderr, "ksb-textlayout: the frame has no picture to write\n");
        return 1;
    }
    TDrawableImage& image = frame.DrawImage();
    // Full opacity makes the picture independent of how visible the frame was set.
    image.SetOpacity(255);
    // The qualified name calls TDrawParam's own Draw directly, even if a derived class overrides
    // it.
    image.TDrawParam::Draw(out, 0, 0);
    std::string error;
    if (!plat::WritePng(pngFile, out.Bits(), out.Width(), out.Height(), static_cast<int32_t>(out.Pitch()),
                        false, &error)) {
        std::fprintf(stderr, "ksb-textlayout: cannot write %s: %s\n", pngFile.c_str(), error.c_str());
        return 1;
    }
    return 0;
}
