// Frame times of the screen canvas (full redraw against dirty rectangles), text rendering
// through TTextImage against raw FreeType (with the glyph cache warm, and emptied each pass), and
// the cross-fade against pixman (a copy, then the other picture over it at a constant weight).
// Prints the ratios after the runs.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "freetype_reference.h"
#include "graphics/argb_image.h"
#include "graphics/cross_fade.h"
#include "graphics/drawable.h"
#include "graphics/font.h"
#include "graphics/screen_canvas.h"
#include "graphics/screen_fader.h"
#include "graphics/text_image.h"
#include "pixel_check.h"
#include "ratio_reporter.h"

namespace {

constexpr int32_t kW = 640, kH = 480;
const std::u16string kKana =
    u"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらり";

std::unique_ptr<TArgbImageBase> Filled(int32_t w, int32_t h, uint32_t colour, bool alpha) {
    auto img = std::make_unique<TArgbImageBase>();
    img->Create(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            img->Row(y)[x] =
                alpha ? (uint32_t((x * 255) / w) << 24) | (colour & 0xFFFFFF) : colour ^ uint32_t(x * y);
    img->SetAlphaChannel(alpha);
    return img;
}

// Background, ten alpha sprites, two text areas and the fader at half cover.
struct TypicalScene {
    std::unique_ptr<TArgbImageBase> bg = Filled(kW, kH, 0xFF336699, false);
    std::unique_ptr<TArgbImageBase> spriteImage = Filled(64, 96, 0xFFE0A040, true);
    TScreenCanvas canvas;
    TDrawableImage background;
    std::vector<TDrawableImage> sprites = std::vector<TDrawableImage>(10);
    TFont font;
    TTextImageSprite text[2];
    TScreenFader fader{[] { return 0u; }};
    int frame = 0;

    TypicalScene() {
        canvas.SetLayout(kW, kH, 4);
        background.SetImage(bg.get());
        canvas.AddToLayer(0, &background);
        for (size_t i = 0; i < sprites.size(); ++i) {
            sprites[i].SetImage(spriteImage.get());
            sprites[i].MoveTo(int32_t(20 + i * 60), int32_t(100 + (i % 3) * 40));
            canvas.AddToLayer(1, &sprites[i]);
        }
        font.SetSourceFactory([](const plat::FontRequest& r) { return plat::OpenFontFile(kFontFile, r); });
        font.SetStyle(TFont::kAntiAlias | TFont::kEdge | TFont::kShadow);
        for (int i = 0; i < 2; ++i) {
            text[i].SetFont(&font);
            text[i].SetText(u"今日はいい天気ですね。散歩に行きましょう。");
            text[i].Update();
            text[i].MoveTo(40, 360 + i * 40);
            canvas.AddToLayer(2, &text[i]);
        }
        fader.Start(0, TScreenFader::kCovering, 255, 0xFF000000, 3);
        fader.Step(128);
        fader.AddToLayer();
        canvas.RedrawDirty();
    }
    // One sprite walks a little each frame, as in an ordinary scene.
    void StepSprite() {
        TDrawableImage& s = sprites[size_t(frame % 10)];
        s.Invalidate();
        s.MoveBy((frame / 10) % 2 ? 3 : -3, 0);  // back and forth, so it stays in view
        s.Invalidate();
        ++frame;
    }
};

void BM_FullRedraw(benchmark::State& state) {
    TypicalScene scene;
    for (auto _ : state) {
        scene.StepSprite();
        scene.canvas.Invalidate();
        scene.canvas.RedrawDirty();
        benchmark::DoNotOptimize(scene.canvas.Row(0)[0]);
    }
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMillisecond);

void BM_DirtyRedraw(benchmark::State& state) {
    TypicalScene scene;
    double rects = 0;
    for (auto _ : state) {
        scene.StepSprite();
        rects += double(scene.canvas.DirtyRects().size());
        scene.canvas.RedrawDirty();
        benchmark::DoNotOptimize(scene.canvas.Row(0)[0]);
    }
    state.counters["rects_per_frame"] = rects / double(state.iterations());
}
BENCHMARK(BM_DirtyRedraw)->Unit(benchmark::kMillisecond);

// With `cold` the font's glyph cache is emptied before each pass, so every glyph is rasterised
// again as raw FreeType does; warm, the cache holds them all after the first pass.
void TextImage40Kana(benchmark::State& state, bool cold) {
    TFont font;
    font.SetSourceFactory([](const plat::FontRequest& r) { return plat::OpenFontFile(kFontFile, r); });
    font.SetStyle(TFont::kAntiAlias | TFont::kEdge | TFont::kShadow);
    font.SetFace(TFont::kDefaultFace, 24);
    TTextImage text;
    text.SetFont(&font);
    bool flip = false;
    for (auto _ : state) {
        if (cold)
            font.Glyphs().Clear();
        // Alternate the colour so every pass renders.
        text.SetColour((flip = !flip) ? 0xFFFFFFFF : 0xFFFFFFFE);
        text.SetText(kKana);
        text.Update();
        benchmark::DoNotOptimize(text.GetImage());
    }
}

void BM_TextImage40Kana(benchmark::State& state) { TextImage40Kana(state, false); }
BENCHMARK(BM_TextImage40Kana)->Unit(benchmark::kMicrosecond);

void BM_TextImage40KanaCold(benchmark::State& state) { TextImage40Kana(state, true); }
BENCHMARK(BM_TextImage40KanaCold)->Unit(benchmark::kMicrosecond);

void BM_FreeType40Kana(benchmark::State& state) { RawFreeType(state, kKana); }
BENCHMARK(BM_FreeType40Kana)->Unit(benchmark::kMicrosecond);

void BM_CrossFade(benchmark::State& state) {
    auto target = Filled(kW, kH, 0xFF000000, false);
    auto ia = Filled(kW, kH, 0xFF336699, false), ib = Filled(kW, kH, 0xFF996633, false);
    TDrawParam a, b;
    a.SetImage(ia.get());
    b.SetImage(ib.get());
    for (auto _ : state) {
        CrossFade(*target, 0, 0, a, 0, 0, b, 100);
        benchmark::DoNotOptimize(target->Row(0)[0]);
    }
}
BENCHMARK(BM_CrossFade)->Unit(benchmark::kMillisecond);

// Before any timing, pixman must give CrossFade's picture. pixman rounds each weighted picture
// where CrossFade divides their sum once, so a channel may differ by one.
template <class Draw>
bool SameAsCrossFade(benchmark::State& state, TArgbImageBase& target, TArgbImageBase& ia, TArgbImageBase& ib,
                     Draw draw) {
    TDrawParam a, b;
    a.SetImage(&ia);
    b.SetImage(&ib);
    CrossFade(target, 0, 0, a, 0, 0, b, 100);
    const std::unique_ptr<TArgbImageBase> ours = target.Clone();
    target.Fill(0xFF000000);
    draw();
    const int difference = MaxChannelDifference(*ours, target);
    if (difference <= 1)
        return true;
    state.SkipWithError(
        ("pixman's picture differs from CrossFade's by " + std::to_string(difference) + " in a channel")
            .c_str());
    return false;
}

void BM_PixmanCrossFade(benchmark::State& state) {
    auto target = Filled(kW, kH, 0xFF000000, false);
    auto ia = Filled(kW, kH, 0xFF336699, false), ib = Filled(kW, kH, 0xFF996633, false);
    auto wrap = [](TArgbImageBase& img) {
        return pixman_image_create_bits(PIXMAN_a8r8g8b8, img.Width(), img.Height(), img.Bits(),
                                        int(img.Pitch()));
    };
    pixman_image_t *dst = wrap(*target), *pa = wrap(*ia), *pb = wrap(*ib);
    pixman_color_t cb{0, 0, 0, uint16_t(100 * 257)};
    pixman_image_t* mb = pixman_image_create_solid_fill(&cb);
    // A masked SRC has no fast path in pixman: a copies whole and b goes over it at its weight,
    // the same pixels as both are opaque.
    auto draw = [&] {
        pixman_image_composite32(PIXMAN_OP_SRC, pa, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
        pixman_image_composite32(PIXMAN_OP_OVER, pb, mb, dst, 0, 0, 0, 0, 0, 0, kW, kH);
    };
    if (SameAsCrossFade(state, *target, *ia, *ib, draw))
        for (auto _ : state) {
            draw();
            benchmark::DoNotOptimize(target->Row(0)[0]);
        }
    for (pixman_image_t* i : {dst, pa, pb, mb})
        pixman_image_unref(i);
}
BENCHMARK(BM_PixmanCrossFade)->Unit(benchmark::kMillisecond);

}  // namespace

// Real time, as the player waits on the whole frame.
int main(int argc, char** argv) {
    return RunWithRatios(argc, argv, [](const RatioReporter& reporter) {
        auto ratio = [&](const char* what, const char* a, const char* b) {
            if (reporter.RealNs(a) > 0 && reporter.RealNs(b) > 0)
                std::printf("%-48s %.2f\n", what, reporter.RealNs(a) / reporter.RealNs(b));
        };
        if (reporter.RealNs("BM_FullRedraw") > 0)
            std::printf("full redraw: %.3f ms/frame\n", reporter.RealNs("BM_FullRedraw") / 1e6);
        if (reporter.RealNs("BM_DirtyRedraw") > 0)
            std::printf("dirty-rectangle redraw: %.3f ms/frame\n", reporter.RealNs("BM_DirtyRedraw") / 1e6);
        ratio("full / dirty redraw", "BM_FullRedraw", "BM_DirtyRedraw");
        ratio("TTextImage 40 kana / raw FreeType", "BM_TextImage40Kana", "BM_FreeType40Kana");
        ratio("TTextImage 40 kana, cold cache / raw FreeType", "BM_TextImage40KanaCold", "BM_FreeType40Kana");
        ratio("CrossFade / pixman copy and OVER at a weight", "BM_CrossFade", "BM_PixmanCrossFade");
    });
}
