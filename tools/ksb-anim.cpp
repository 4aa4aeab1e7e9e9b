// Test driver of sprite animations: loads a WSD sprite definition or an "as" script, steps it
// frame by frame and prints what it shows; optionally renders one frame to a PNG file.
//   ksb-anim [--game DIR] FILE [--anim A] [--frames N] [--hide K]... [--show K]... [--png K OUT.png]
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "core/path.h"
#include "core/random.h"
#include "core/wide_string.h"
#include "game/game_filters.h"
#include "graphics/argb_image.h"
#include "graphics/as_graphic.h"
#include "graphics/display_device.h"
#include "graphics/resource_set.h"
#include "graphics/screen_canvas.h"
#include "graphics/sprite.h"
#include "graphics/value_holder.h"
#include "media/media_factory.h"
#include "platform/platform.h"
#include "platform/png_writer.h"
#include "platform/window.h"

namespace {

constexpr char kUsage[] = "usage: ksb-anim [--game DIR] FILE [--anim A] [--frames N] [--hide K]... [--show "
                          "K]... [--png K OUT.png]\n";
// Window, display, canvas and PNG all use this one size. The PNG row length is derived from it
// too, so they have to change together.
constexpr int32_t kScreenWidth = 640;
constexpr int32_t kScreenHeight = 480;
constexpr uint32_t kBackground = 0xFF000000;
constexpr uint32_t kRandomSeed = 4357;
constexpr uint32_t kFirstTime = 1000;  // "as" time 0 means "no time base yet"
constexpr uint32_t kFrameMs = 16;

// Exit code 2 stands for a wrong command line and comes with the usage text; Fail returns 1 when
// the arguments were fine but the work could not be done.
int Usage(const std::string& reason) {
    std::fprintf(stderr, "ksb-anim: %s\n%s", reason.c_str(), kUsage);
    return 2;
}

int Fail(const std::string& reason) {
    std::fprintf(stderr, "ksb-anim: %s\n", reason.c_str());
    return 1;
}

// UTF-8, with control units written as \xHH so that every name stays on its line.
std::string Printable(const std::u16string& text) {
    std::string out;
    // Ordinary characters gather here and are converted together, so that surrogate pairs are not
    // split. Each escape flushes the run first to keep the order: a, line feed, b gives a\x0Ab.
    std::u16string run;
    auto flush = [&] {
        out += Utf16ToUtf8(run);
        run.clear();
    };
    for (char16_t c : text) {
        if (c < 0x20) {
            flush();
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(c));
            out += hex;
        } else {
            run += c;
        }
    }
    flush();
    return out;
}

// Accepts a decimal number only if it fills the whole text: "12" passes, while "12x" and "" fail
// and leave value as it was. A minus sign is allowed, so callers that need a positive number check
// that themselves.
bool ParseCount(const char* text, int32_t& value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < -0x7FFFFFFFL || v > 0x7FFFFFFFL)
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

struct Options {
    std::string game = ".";
    std::string file;
    int32_t anim = 0;
    int32_t frames = 1;
    // Frame numbers counted from 1; a number beyond `frames` is never reached and has no effect.
    std::set<int32_t> hide, show;
    // 0 matches no frame, since the run loops count from 1, so without --png nothing is rendered.
    int32_t pngFrame = 0;
    std::string pngPath;
};

// Shows the one object as the player would: the screen canvas bound to the back surface of a
// windowed display on a headless window, uploaded and presented; the back surface is the picture.
bool RenderPng(TLayoutItem& item, const std::string& path) {
    plat::RegisterWindowClass(u"KSB ANIM", plat::DefaultWindowProc, 0);
    plat::CreateWindowParams params;
    params.className = u"KSB ANIM";
    params.title = u"ksb-anim";
    params.width = kScreenWidth;
    params.height = kScreenHeight;
    const plat::WindowId window = plat::CreateWindow(params);
    if (window == plat::WindowId::None) {
        std::fprintf(stderr, "ksb-anim: cannot open a window\n");
        return false;
    }
    bool ok = false;
    {
        // Display and canvas live in an inner block so that Close and both destructors run before
        // DestroyWindow takes away the window they were opened on. Failures in the block print a
        // message and fall through to that same cleanup instead of returning.
        TDisplayDevice display;
        TScreenCanvas canvas;
        // OpenMode returns 0 on success, so a nonzero code enters the failure branch and is
        // printed.
        if (const uint32_t code = display.OpenMode(window, false, kScreenWidth, kScreenHeight, 32)) {
            std::fprintf(stderr, "ksb-anim: cannot open the display (code 0x%x)\n", code);
        } else if (!canvas.SetLayout(kScreenWidth, kScreenHeight, 1) ||
                   !canvas.AttachSurface(display.BackSurface())) {
            std::fprintf(stderr, "ksb-anim: cannot bind the screen canvas to the display\n");
        } else {
            // The picture travels from the canvas to the back surface and from there to the file:
            // background and item are drawn on the canvas, Upload copies it over, and ToArgb reads
            // it back after Present.
            canvas.FillRect(0, 0, kScreenWidth, kScreenHeight, kBackground);
            canvas.AddToLayer(0, &item);
            canvas.Invalidate();
            canvas.RedrawDirty();
            // Present is tried only after a successful Upload. If either fails, `ok` stays false
            // and no file is written.
            if (canvas.Upload(*display.BackSurface()) != plat::display_result::Ok ||
                !display.Present(false)) {
                std::fprintf(stderr, "ksb-anim: cannot show the frame\n");
            } else {
                const std::vector<uint32_t> pixels = display.BackSurface()->ToArgb();
                std::string error;
                // This is the one place where `ok` can become true, so success means that the file
                // was written.
                ok = plat::WritePng(path, pixels.data(), kScreenWidth, kScreenHeight, kScreenWidth * 4, false,
                                    &error);
                if (!ok)
                    std::fprintf(stderr, "ksb-anim: %s: %s\n", path.c_str(), error.c_str());
            }
        }
        display.Close(true);
    }
    plat::DestroyWindow(window);
    return ok;
}

void ApplyVisibility(const Options& o, int32_t frame, TLayoutItem& item) {
    // Show is applied after hide, so a frame named in both ends up visible. Frames in neither set
    // are left alone: with --hide 3 --show 6 the item is hidden before frame 3 and made visible
    // again before frame 6.
    if (o.hide.count(frame))
        item.SetVisible(false);
    if (o.show.count(frame))
        item.SetVisible(true);
}

int RunWsd(const Options& o, const std::u16string& file) {
    // The order of declaration sets the lifetimes: the sprite goes first, then the holder it
    // points to, then the texture set the holder was loaded with.
    TResourceSet textures;
    TValueHolder holder;
    if (!holder.LoadFileWith(file, &textures))
        return Fail(o.file + ": not a WSD file that can be read");
    // A texture slot may be null. It still counts in the total and keeps its index, and is listed
    // below as missing rather than ending the run.
    int32_t loaded = 0;
    for (const TArgbImageBase* t : holder.textures)
        loaded += t ? 1 : 0;
    std::printf("wsd textures %zu loaded %d characters %zu animations %zu\n", holder.textures.size(), loaded,
                holder.characters.size(), holder.animations.size());
    for (size_t i = 0; i < holder.textures.size(); ++i) {
        if (const TArgbImageBase* t = holder.textures[i])
            std::printf("texture %zu %d %d\n", i, t->Width(), t->Height());
        else
            std::printf("texture %zu missing\n", i);
    }
    for (size_t i = 0; i < holder.characters.size(); ++i) {
        const TChipCharacter& c = *holder.characters[i];
        const TRect r = c.GetLocalRect();
        std::printf("character %zu chips %zu rect %d %d %d %d\n", i, c.chips.size(), r.left, r.top, r.right,
                    r.bottom);
        for (size_t j = 0; j < c.chips.size(); ++j) {
            const TImageSprite& chip = *c.chips[j];
            const TRect s = chip.GetSourceRect();
            std::printf("chip %zu %zu pos %d %d src %d %d %d %d\n", i, j, chip.GetX(), chip.GetY(), s.left,
                        s.top, s.right, s.bottom);
        }
    }
    for (size_t i = 0; i < holder.animations.size(); ++i)
        std::printf("animation %zu steps %zu\n", i, holder.animations[i]->size());

    TSprite sprite(&holder);
    for (int32_t k = 1; k <= o.frames; ++k) {
        ApplyVisibility(o, k, sprite);
        // Frame 1 shows the animation as Start leaves it, and stepping begins with frame 2, so
        // frame k is the state after k - 1 steps: --frames 1 makes no step at all.
        if (k == 1) {
            sprite.SetAnimation(o.anim);
            sprite.Start();
        } else {
            TSprite::StepAll();
        }
        // Runs on every frame before `bounds` is copied, so that the printed rectangle goes with
        // the step just made.
        sprite.UpdateGeometry();
        // One character a flag, with flag 0 leftmost, plus the terminating zero set after the
        // loop.
        char flags[TSpritePlayState::kFlagCount + 1];
        for (int32_t f = 0; f < TSpritePlayState::kFlagCount; ++f)
            flags[f] = sprite.GetFlag(f) ? '1' : '0';
        flags[TSpritePlayState::kFlagCount] = 0;
        const TRect b = sprite.bounds;
        std::printf(
            "frame %d anim %d char %d tex %d state %d step %d vis %d blend %d zoom %.6f %.6f flags %s "
            "bounds %d %d %d %d\n",
            k, sprite.GetAnimation(), sprite.GetCharacter(), sprite.GetTexture(), sprite.GetState(),
            sprite.stepIndex, sprite.IsVisible() ? 1 : 0, sprite.animBlend, sprite.animZoomX,
            sprite.animZoomY, flags, b.left, b.top, b.right, b.bottom);
        // Rendering follows the frame's line, so the picture shows the state just printed. After a
        // success the remaining frames still run; a failure ends the run with code 1, the lines so
        // far already printed.
        if (k == o.pngFrame && !RenderPng(sprite, o.pngPath))
            return 1;
    }
    return 0;
}

// Loads each image the script names from the script's folder, through the media factory.
class DriverGraphic : public TAsGraphic {
public:
    void SetImage(const std::u16string& imageName) override {
        // The name is kept even if loading fails, so it alone does not tell whether a picture is
        // shown; ShownName therefore checks GetImage first.
        shown = imageName;
        TMediaFactory* media = GetMediaFactory();
        // `name` serves as the folder here: "pics" and "a.bmp" give pics\a.bmp, and with an empty
        // `name` the image name is used alone.
        std::u16string path = name.empty() ? imageName : name + u"\\" + imageName;
        image_ = media ? media->CreateImage(path, true) : nullptr;
        // The base receives a bare pointer while image_ keeps ownership, so every change of image_
        // has to be followed by this call. Without a factory or a picture the pointer is null,
        // which clears the image.
        TDrawParam::SetImage(image_.get());
    }
    void Refresh() override { Invalidate(); }
    // The runtime empties the picture without a name (an "i" with no index), and a name whose
    // picture is missing leaves it empty too: both show as "-".
    std::string ShownName() const { return GetImage() ? Printable(shown) : "-"; }
    std::u16string shown;

private:
    std::unique_ptr<TArgbImageBase> image_;
};

void PrintNode(size_t index, const TAsNode& node) {
    static const char kLetters[] = "siombjfw";
    // The mask keeps the index within the eight letters. The switch below uses the unmasked kind,
    // and a kind with no case there prints just its index, time and letter.
    std::printf("node %zu %d %c", index, node.time, kLetters[node.kind & 7]);
    switch (node.kind) {
        case kAsSize: {
            // The casts in this switch are unchecked: `kind` is the sole evidence of the node's
            // real type, so each case must name the class that belongs to its kind.
            const auto& n = static_cast<const TAsSizeNode&>(node);
            std::printf(" %d %d", n.width, n.height);
            break;
        }
        case kAsImage: {
            const auto& n = static_cast<const TAsImageNode&>(node);
            std::printf(" %d %d %d", n.image, n.x, n.y);
            break;
        }
        case kAsOffset:
        case kAsMove: {
            // Both carry dx, dy at the same place.
            const int32_t dx = node.kind == kAsOffset ? static_cast<const TAsOffsetNode&>(node).dx
                                                      : static_cast<const TAsMoveNode&>(node).dx;
            const int32_t dy = node.kind == kAsOffset ? static_cast<const TAsOffsetNode&>(node).dy
                                                      : static_cast<const TAsMoveNode&>(node).dy;
            std::printf(" %d %d", dx, dy);
            break;
        }
        case kAsBlend: std::printf(" %d", static_cast<const TAsBlendNode&>(node).value); break;
        case kAsJump: {
            const auto& n = static_cast<const TAsJumpNode&>(node);
            std::printf(" %d %d", n.targetTime, n.targetIndex);
            break;
        }
        case kAsJumpIf: {
            const auto& n = static_cast<const TAsJumpIfNode&>(node);
            std::printf(" %d %d %d %d %d", n.property, n.op, n.number, n.targetTime, n.targetIndex);
            break;
        }
        default: break;
    }
    std::printf("\n");
}

int RunAs(const Options& o, const std::u16string& file) {
    DriverGraphic graphic;
    // Seeded with a constant before the script is loaded or started, so that draws from the shared
    // generator repeat from run to run and outputs can be compared.
    TAsGraphic::SharedRandom().Seed(kRandomSeed);
    if (!graphic.LoadFile(file))
        return Fail(o.file + ": not an \"as\" script that can be read");
    std::printf("as nodes %zu size %d %d images %zu\n", graphic.nodes.size(), graphic.sizeWidth,
                graphic.sizeHeight, graphic.imageNames.size());
    for (size_t i = 0; i < graphic.imageNames.size(); ++i)
        std::printf("image %zu %s\n", i, Printable(graphic.imageNames[i]).c_str());
    // The nodes are printed before Start, so the listing shows the script as loaded, not as
    // changed by running.
    for (size_t i = 0; i < graphic.nodes.size(); ++i)
        PrintNode(i, *graphic.nodes[i]);
    graphic.Start();
    for (int32_t k = 1; k <= o.frames; ++k) {
        ApplyVisibility(o, k, graphic);
        // Time is computed from the frame number, not read from a clock: frames 1, 2 and 3 get
        // 1000, 1016 and 1032. Visibility is set before the update, so the script runs with it
        // already in place.
        graphic.Update(kFirstTime + kFrameMs * static_cast<uint32_t>(k - 1));
        const TSize size = graphic.GetDrawSize();
        std::printf(
            "frame %d time %u pc %zu stopped %d vis %d pos %d %d base %d %d off %d %d opacity %d size %d %d "
            "img %s\n",
            k, graphic.currentTime, graphic.programCounter, graphic.stopped, graphic.IsVisible() ? 1 : 0,
            graphic.GetX(), graphic.GetY(), graphic.baseX, graphic.baseY, graphic.offsetX, graphic.offsetY,
            graphic.GetOpacity(), size.width, size.height, graphic.ShownName().c_str());
        // As in RunWsd, the picture is taken after the frame's line, and a failed one ends the run
        // with code 1.
        if (k == o.pngFrame && !RenderPng(graphic, o.pngPath))
            return 1;
    }
    return 0;
}

// Only `text` is lowered, so the suffix must be given in lower case: "HERO.WSD" matches ".wsd".
// The length test comes first because the subtraction below would wrap for a text shorter than the
// suffix.
bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
    if (text.size() < suffix.size())
        return false;
    for (size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - suffix.size() + i])) != suffix[i])
            return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the option's value and moves i onto it, so the loop does not
        // see it again. With no argument left it returns false without moving.
        auto number = [&](int32_t& into) { return i + 1 < argc && ParseCount(argv[++i], into); };
        int32_t k = 0;
        // A --game without a folder does not match here and ends in the unexpected-argument branch
        // below.
        if (arg == "--game" && i + 1 < argc) {
            o.game = argv[++i];
        } else if (arg == "--anim") {
            if (!number(o.anim))
                return Usage("--anim needs a number");
        } else if (arg == "--frames") {
            if (!number(o.frames) || o.frames < 1)
                return Usage("--frames needs a count of at least 1");
        } else if (arg == "--hide" || arg == "--show") {
            if (!number(k))
                return Usage(arg + " needs a frame number");
            (arg == "--hide" ? o.hide : o.show).insert(k);
        } else if (arg == "--png") {
            // The order matters: number() first moves i to the frame number, and only then does i
            // + 1 refer to the file name.
            if (!number(o.pngFrame) || i + 1 >= argc)
                return Usage("--png needs a frame number and a file");
            o.pngPath = argv[++i];
        } else if (arg.starts_with("--") || !o.file.empty()) {
            // Reached by unknown options and also by a second FILE, since just one is accepted.
            return Usage("unexpected argument " + arg);
        } else {
            o.file = arg;
        }
    }
    if (o.file.empty())
        return Usage("FILE is needed");
    // Checked after the loop because --frames may follow --png. As `frames` defaults to 1, --png 5
    // needs --frames 5 or more.
    if (!o.pngPath.empty() && (o.pngFrame < 1 || o.pngFrame > o.frames))
        return Usage("--png names a frame that is not run");
    // Games name their sprite definitions ".spd" as well; the text inside is the same.
    const bool wsd = EndsWithNoCase(o.file, ".wsd") || EndsWithNoCase(o.file, ".spd");
    if (!wsd && !EndsWithNoCase(o.file, ".as"))
        return Usage("FILE must end in .wsd, .spd or .as");

    // Nothing is shown on screen: a picture goes through the headless display.
    plat::SetHeadless(true);
    // Lives in main, so it outlasts the graphics and images that RunWsd and RunAs create.
    TMediaFactory files;
    files.Initialize();
    std::error_code error;
    // The error_code overload reports a failure through `error` instead of throwing, so a bad path
    // can end in the message below.
    const std::filesystem::path folder = std::filesystem::absolute(o.game, error);
    if (error || !std::filesystem::is_directory(folder))
        return Fail("no game folder " + o.game);
    files.SetBasePath(FromHostPath(folder.string()));
    AddGameFilters(files);

    // A host path such as /data/x.wsd names the file where it stands; "/" is a separator either way.
    const std::u16string file = FromHostPath(o.file);
    // The extension alone picks the loader, and the chosen run's result, 0 or 1, becomes the exit
    // code.
    return wsd ? RunWsd(o, file) : RunAs(o, file);
}
