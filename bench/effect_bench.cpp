// Screen effects on a 640 x 480 stage. One transition frame at progress 4096 per family (blend,
// pattern mask, alpha mask, slice, scroll) beside pixman doing the same pixels: the blend as SRC of
// the before picture then OVER of the after one under a constant mask, the masks as a copy of the
// before picture and OVER through a8 masks that hold the ramps' coverage (pixman has no ramp, so
// they are made once), the slice and the scroll as two SRC composites of the same rectangles; a
// check before the timing makes sure pixman gives the effect's picture. Then the typical frame (the
// background under an effect, ten 200 x 300 sprites with alpha, two text-frame pictures with
// alpha) over 300 frames, whole screen and text area only, as a share of the 16 ms budget. The
// families time the effect's own drawing, as pixman does; the same effect as a whole stage frame
// (drawing pass and layer draw) is timed beside it.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "graphics/argb_image.h"
#include "graphics/grey_mask.h"
#include "graphics/layer_list.h"
#include "graphics/mask_ramp.h"
#include "pixel_check.h"
#include "present/effect_env.h"
#include "present/graphic_manager.h"
#include "present/screen_effect.h"
#include "ratio_reporter.h"
#include "stage_fixture.h"

namespace {

using namespace effect_kind;
constexpr int32_t Code(int32_t kind) { return kJobEffect + kind; }

constexpr int32_t kW = 640, kH = 480;
constexpr int kSprites = 10;
constexpr int32_t kFamilies[] = {Code(kBlend), Code(kMaskUp), Code(kAlphaMaskWipe), Code(kSliceLeft),
                                 Code(kScrollRight)};
constexpr int32_t kTypicalFrameEffects[] = {Code(kBlend), Code(kMaskUp), Code(kScrollRight)};

void EachFamily(benchmark::internal::Benchmark* b) {
    for (int32_t code : kFamilies)
        b->Arg(code);
    b->Unit(benchmark::kMillisecond);
}

void EachTypicalFrame(benchmark::internal::Benchmark* b) {
    for (int32_t code : kTypicalFrameEffects)
        b->Arg(code);
    b->Unit(benchmark::kMillisecond);
}

// "a.bmp" and "b.bmp" opaque full-screen pictures; "sN.bmp" 200 x 300 and "fN.bmp" 600 x 120 with
// an alpha ramp.
std::unique_ptr<TArgbImageBase> MakePicture(const std::u16string& name, const TImageLoadOptions&) {
    if (name == u"a.bmp" || name == u"b.bmp") {
        auto image = std::make_unique<TArgbImageBase>();
        const bool second = name[0] == u'b';
        image->CreateFilled(kW, kH, 0xFF000000);
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                image->Row(y)[x] =
                    0xFF000000u | uint32_t(x * 255 / kW) << (second ? 0 : 16) | uint32_t(y * 255 / kH) << 8;
        return image;
    }
    return bench_stage::MakeOverlayPicture(name);
}

using bench_stage::FrameText;

// The background in sprite 0 going from a.bmp to b.bmp through the effect, halted at 4096; with
// `full`, the ten sprites and the two text frames above it.
struct Scene {
    Scene(int32_t code, bool full) {
        g.Init(kW, kH);
        g.Reset();
        g.Sprite(0).Show(g.Factory(), u"a.bmp", 0, 0, 0);
        if (full) {
            for (int i = 0; i < kSprites; ++i) {
                const std::u16string name = u"s" + std::u16string(1, char16_t(u'0' + i)) + u".bmp";
                g.Sprite(i + 1).Show(g.Factory(), name, X(i), Y(i), 0);
            }
            g.SetText(&text);
        }
        mask.Create(kW, kH);
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                mask.Row(y)[x] = uint8_t((x + y) * 255 / (kW + kH));
        auto e = std::make_unique<effect_test::Env>();
        e->now = &host.now;
        e->screen = {kW, kH};
        e->g = &g;
        effect = MakeScreenEffect(code, std::move(e));
        effect->SetStyle(512, &mask);
        effect->Start(g.Sprite(0), g.Factory().CreateByKind(u"b.bmp"), 0);
        effect->Step();
        host.now = 256;
        effect->Step();
        target.CreateFilled(kW, kH, 0xFF000000);
        layers.SetLayout(kW, kH, 1);
        effect->Draw(layers, 0, 255);
        effectItem = layers.GetLayer(0).front();
    }
    ~Scene() {
        effect.reset();
        g.ClearAll();
    }
    // The effect's own drawing: its picture on the target, as the stage's layer draw calls it.
    void EffectOnly() {
        effectItem->Draw(target);
        benchmark::DoNotOptimize(target.Row(0)[0]);
    }
    // A whole stage frame: the drawing pass and the layer draw.
    void Frame() {
        g.DrawingPass(true);
        g.Draw(target);
        benchmark::DoNotOptimize(target.Row(0)[0]);
    }
    static int32_t X(int i) { return 20 + i * 44; }
    static int32_t Y(int i) { return 30 + (i % 3) * 60; }
    TArgbImageBase& Picture(int n) {
        TStageObject* o = n == 0 ? effect->Before() : effect->After();
        return *static_cast<SprObjEx*>(o)->Surface();
    }

    bench_stage::Host host{{kW, kH}, MakePicture};
    gGraphic g{host};
    FrameText text{g.Factory()};
    TDibGreyMask mask;
    std::unique_ptr<GrDwarfEffect> effect;
    TArgbImageBase target;
    TLayerList layers;
    TLayoutItem* effectItem = nullptr;
};

pixman_image_t* Wrap(TArgbImageBase& img) {
    return pixman_image_create_bits(PIXMAN_a8r8g8b8, img.Width(), img.Height(), img.Bits(), int(img.Pitch()));
}

// The a8 mask of a coverage function, w x h.
template <class At>
pixman_image_t* Coverage(int32_t w, int32_t h, std::vector<uint8_t>& bits, At at) {
    const int32_t stride = (w + 3) & ~3;
    bits.assign(size_t(stride) * size_t(h), 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            bits[size_t(y * stride + x)] = at(x, y);
    return pixman_image_create_bits(PIXMAN_a8, w, h, reinterpret_cast<uint32_t*>(bits.data()), stride);
}

// The effect's pixels by pixman, as the header says, for one family. A masked SRC has no fast
// path in pixman, so the masked families copy the before picture whole and lay the after one
// over it through its coverage (the pictures are opaque). The alpha-mask wipe draws the before
// picture through the complement of that coverage over black, so pixman darkens the copy through
// the coverage first.
struct PixmanEffect {
    explicit PixmanEffect(Scene& scene, int32_t code) : code(code) {
        before = Wrap(scene.Picture(0));
        after = Wrap(scene.Picture(1));
        dst = Wrap(scene.target);
        if (code == Code(kBlend)) {
            pixman_color_t half{0, 0, 0, 0x8080};
            mask = pixman_image_create_solid_fill(&half);
            roundings = 1;
        } else if (code == Code(kMaskUp)) {
            // A full-screen mask: pixman's fast paths do not take a repeating one.
            mask = Coverage(kW, kH, bits, [](int32_t x, int32_t) { return uint8_t(x % 32 < 16 ? 255 : 0); });
        } else if (code == Code(kAlphaMaskWipe)) {
            // The after picture's ramp at the effect's step, looked up once for every pixel.
            TMaskRamp ramp;
            ramp.SetMode(TMaskRamp::kModeFalling);
            ramp.SetStep(GdeAMask::kStep);
            ramp.SetRange(GdeAMask::kRange);
            ramp.Rebuild(static_cast<GdeAMask&>(*scene.effect).Current());
            mask = Coverage(kW, kH, bits,
                            [&](int32_t x, int32_t y) { return ramp.Table()[scene.mask.Row(y)[x]]; });
            pixman_color_t opaqueBlack{0, 0, 0, 0xFFFF};
            black = pixman_image_create_solid_fill(&opaqueBlack);
            roundings = 2;
        }
    }
    ~PixmanEffect() {
        for (pixman_image_t* i : {before, after, dst, mask, black})
            if (i)
                pixman_image_unref(i);
    }
    void Draw() {
        switch (code) {
            case Code(kBlend):
            case Code(kMaskUp):
            case Code(kAlphaMaskWipe):
                pixman_image_composite32(PIXMAN_OP_SRC, before, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
                if (black)
                    pixman_image_composite32(PIXMAN_OP_OVER, black, mask, dst, 0, 0, 0, 0, 0, 0, kW, kH);
                pixman_image_composite32(PIXMAN_OP_OVER, after, mask, dst, 0, 0, 0, 0, 0, 0, kW, kH);
                break;
            case Code(kSliceLeft):
                pixman_image_composite32(PIXMAN_OP_SRC, before, nullptr, dst, 0, 0, 0, 0, 0, 0, kW / 2, kH);
                pixman_image_composite32(PIXMAN_OP_SRC, after, nullptr, dst, kW / 2, 0, 0, 0, kW / 2, 0,
                                         kW / 2, kH);
                break;
            default:
                pixman_image_composite32(PIXMAN_OP_SRC, before, nullptr, dst, 0, 0, 0, 0, kW / 2, 0, kW / 2,
                                         kH);
                pixman_image_composite32(PIXMAN_OP_SRC, after, nullptr, dst, kW / 2, 0, 0, 0, 0, 0, kW / 2,
                                         kH);
                break;
        }
    }
    int32_t code;
    pixman_image_t *before = nullptr, *after = nullptr, *dst = nullptr, *mask = nullptr, *black = nullptr;
    std::vector<uint8_t> bits;
    // Blending composites: pixman rounds each of a blend's two products where the effect divides
    // their sum once, so each may leave a channel one off.
    int roundings = 0;
};

// Before any timing, pixman must draw the effect's picture, both over black.
bool SamePixels(benchmark::State& state, Scene& scene, PixmanEffect& pixman) {
    scene.target.Fill(0xFF000000);
    scene.EffectOnly();
    const std::unique_ptr<TArgbImageBase> ours = scene.target.Clone();
    scene.target.Fill(0xFF000000);
    pixman.Draw();
    const int difference = MaxChannelDifference(*ours, scene.target);
    if (difference <= pixman.roundings)
        return true;
    state.SkipWithError(
        ("pixman's picture differs from the effect's by " + std::to_string(difference) + " in a channel")
            .c_str());
    return false;
}

void BM_Effect(benchmark::State& state) {
    Scene scene(int32_t(state.range(0)), false);
    for (auto _ : state)
        scene.EffectOnly();
}
BENCHMARK(BM_Effect)->Apply(EachFamily);

// The same effect as a whole stage frame, as the game draws it: the pass's own cost shows beside.
void BM_EffectStage(benchmark::State& state) {
    Scene scene(int32_t(state.range(0)), false);
    for (auto _ : state)
        scene.Frame();
}
BENCHMARK(BM_EffectStage)->Apply(EachFamily);

void BM_PixmanEffect(benchmark::State& state) {
    Scene scene(int32_t(state.range(0)), false);
    PixmanEffect pixman(scene, int32_t(state.range(0)));
    if (!SamePixels(state, scene, pixman))
        return;
    for (auto _ : state) {
        pixman.Draw();
        benchmark::DoNotOptimize(scene.target.Row(0)[0]);
    }
}
BENCHMARK(BM_PixmanEffect)->Apply(EachFamily);

// The typical frame and pixman compositing the same images in the same order.
void BM_TypicalFrame(benchmark::State& state) {
    Scene scene(int32_t(state.range(0)), true);
    for (auto _ : state)
        scene.Frame();
}
BENCHMARK(BM_TypicalFrame)->Apply(EachTypicalFrame);

void BM_PixmanTypicalFrame(benchmark::State& state) {
    Scene scene(int32_t(state.range(0)), true);
    PixmanEffect effect(scene, int32_t(state.range(0)));
    std::vector<pixman_image_t*> sprites;
    for (int i = 0; i < kSprites; ++i)
        sprites.push_back(Wrap(*static_cast<SprObjEx*>(scene.g.Sprite(i + 1).Object())->Surface()));
    pixman_image_t* frames[2] = {Wrap(*static_cast<SprObjEx*>(scene.text.frames[0].get())->Surface()),
                                 Wrap(*static_cast<SprObjEx*>(scene.text.frames[1].get())->Surface())};
    for (auto _ : state) {
        effect.Draw();
        for (int i = 0; i < kSprites; ++i)
            pixman_image_composite32(PIXMAN_OP_OVER, sprites[size_t(i)], nullptr, effect.dst, 0, 0, 0, 0,
                                     Scene::X(i), Scene::Y(i), 200, 300);
        pixman_image_composite32(PIXMAN_OP_OVER, frames[0], nullptr, effect.dst, 0, 0, 0, 0, 20, 340, 600,
                                 120);
        pixman_image_composite32(PIXMAN_OP_OVER, frames[1], nullptr, effect.dst, 0, 0, 0, 0, 20, 20, 600,
                                 120);
        benchmark::DoNotOptimize(scene.target.Row(0)[0]);
    }
    for (pixman_image_t* i : sprites)
        pixman_image_unref(i);
    pixman_image_unref(frames[0]);
    pixman_image_unref(frames[1]);
}
BENCHMARK(BM_PixmanTypicalFrame)->Apply(EachTypicalFrame);

// Mean and 99th percentile of 300 frames in ms; with `textOnly` the target is clipped to the lower
// text frame, as when only the text changed.
void FrameShares(int32_t code, bool textOnly, double& mean, double& p99) {
    Scene scene(code, true);
    if (textOnly)
        scene.target.SetClipRect({20, 340, 620, 460});
    std::vector<double> ms;
    for (int i = 0; i < 300; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        scene.Frame();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms)
        sum += v;
    mean = sum / double(ms.size());
    p99 = ms[ms.size() * 99 / 100];
}

}  // namespace

int main(int argc, char** argv) {
    return RunWithRatios(argc, argv, [](const RatioReporter& reporter) {
        const char* names[] = {"blend 0xC001", "mask 0xC004", "alpha mask 0xC00D", "slice 0xC009",
                               "scroll 0xC00E"};
        for (size_t i = 0; i < std::size(kFamilies); ++i) {
            const std::string arg = "/" + std::to_string(kFamilies[i]);
            const double ours = reporter.RealNs("BM_Effect" + arg);
            const double theirs = reporter.RealNs("BM_PixmanEffect" + arg);
            const double stage = reporter.RealNs("BM_EffectStage" + arg);
            if (ours > 0 && theirs > 0)
                std::printf("%-48s %.2f\n", (std::string(names[i]) + " effect / pixman").c_str(),
                            ours / theirs);
            if (stage > 0 && theirs > 0)
                std::printf("%-48s %.2f (goal: at most 1.0; the pass adds %.3f ms)\n",
                            (std::string(names[i]) + " stage frame / pixman").c_str(), stage / theirs,
                            (stage - ours) / 1e6);
        }
        for (int32_t code : kTypicalFrameEffects) {
            const std::string arg = "/" + std::to_string(code);
            const double ours = reporter.RealNs("BM_TypicalFrame" + arg);
            const double theirs = reporter.RealNs("BM_PixmanTypicalFrame" + arg);
            char label[64];
            if (ours > 0 && theirs > 0) {
                std::snprintf(label, sizeof label, "typical frame %X / pixman", unsigned(code));
                std::printf("%-48s %.2f\n", label, ours / theirs);
            }
            for (bool textOnly : {false, true}) {
                double mean = 0, p99 = 0;
                FrameShares(code, textOnly, mean, p99);
                std::snprintf(label, sizeof label, "typical frame %X, %s (share of 16 ms)", unsigned(code),
                              textOnly ? "text area" : "whole screen");
                std::printf("%-48s mean %.3f (aim 0.5), p99 %.3f (aim 0.75)\n", label, mean / 16, p99 / 16);
            }
        }
    });
}
