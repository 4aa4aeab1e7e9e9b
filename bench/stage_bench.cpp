// The stage's frame: the drawing pass and the layer draw of a 640 x 480 stage (an opaque
// background centre, ten 200 x 300 sprites with alpha, two text-frame pictures with alpha), the
// whole screen redrawn, beside pixman compositing the same images in the same order (OVER).
// Also name lookups in a bank of 500 pictures.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <string>

#include "graphics/argb_image.h"
#include "present/graphic_manager.h"
#include "ratio_reporter.h"
#include "stage_fixture.h"

namespace {

// Times a full redraw of a layered stage through gGraphic against pixman blending the same
// surfaces at the same positions, and separately times name lookups in a TSurfaceBank. Both frame
// benchmarks build their own Scene, which loads its pictures before the timed loop starts. After
// the runs, main's callback turns the reported times into a ratio and a per-lookup figure.
constexpr int32_t kW = 640, kH = 480;
constexpr int kSprites = 10;

// Pictures by name: "bg.bmp" opaque, "sN.bmp" 200 x 300 and "fN.bmp" 600 x 120 with an alpha ramp.
std::unique_ptr<TArgbImageBase> MakePicture(const std::u16string& name, const TImageLoadOptions&) {
    if (name == u"bg.bmp") {
        auto image = std::make_unique<TArgbImageBase>();
        image->CreateFilled(kW, kH, 0xFF000000);
        // Red ramps with x and blue with y. The largest values are 639 * 255 / 640 = 254 and 479 *
        // 255 / 480 = 254, so neither spills into a neighbouring channel.
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                image->Row(y)[x] = 0xFF000000u | uint32_t(x * 255 / kW) << 16 | uint32_t(y * 255 / kH);
        return image;
    }
    return bench_stage::MakeOverlayPicture(name);
}

using bench_stage::FrameText;

// Member order matters: g is built from host and text from g's factory, so each must be declared
// after what it uses. Destruction runs in reverse, after the destructor body has called ClearAll
// with every member still alive.
struct Scene {
    Scene() {
        g.Init(kW, kH);
        g.Reset();
        g.BgSprite(0).Show(g.Factory(), u"bg.bmp", 0, 0, 0);
        g.Centre().Rebuild();
        for (int i = 0; i < kSprites; ++i) {
            // The name has room for one digit, so kSprites can't exceed 10: i = 10 would give ':'
            // instead of a number.
            const std::u16string name = u"s" + std::u16string(1, char16_t(u'0' + i)) + u".bmp";
            g.Sprite(i).Show(g.Factory(), name, X(i), Y(i), 0);
        }
        g.SetText(&text);
        target.CreateFilled(kW, kH, 0xFF000000);
    }
    ~Scene() { g.ClearAll(); }
    // Neighbours overlap, as the step of 44 is less than the width of 200. The last sprite ends at
    // 20 + 9 * 44 + 200 = 616 and the lowest at 150 + 300 = 450, so none is clipped by the screen.
    static int32_t X(int i) { return 20 + i * 44; }
    static int32_t Y(int i) { return 30 + (i % 3) * 60; }

    bench_stage::Host host{{kW, kH}, MakePicture};
    gGraphic g{host};
    FrameText text{g.Factory()};
    TArgbImageBase target;
};

void BM_StageFrame(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        scene.g.DrawingPass(true);
        scene.g.Draw(scene.target);
        benchmark::DoNotOptimize(scene.target.Row(0)[0]);
    }
}
BENCHMARK(BM_StageFrame)->Unit(benchmark::kMillisecond);

void BM_PixmanFrame(benchmark::State& state) {
    Scene scene;
    // The pixman image borrows the pixels instead of copying them, so img must outlive it. The
    // stride is passed in bytes.
    auto wrap = [](TArgbImageBase& img) {
        return pixman_image_create_bits(PIXMAN_a8r8g8b8, img.Width(), img.Height(), img.Bits(),
                                        int(img.Pitch()));
    };
    pixman_image_t* dst = wrap(scene.target);
    // The cast is unchecked: the object must really be a SprObjEx.
    pixman_image_t* bg = wrap(*static_cast<SprObjEx*>(scene.g.Centre().Object())->Surface());
    std::vector<pixman_image_t*> sprites;
    for (int i = 0; i < kSprites; ++i)
        sprites.push_back(wrap(*static_cast<SprObjEx*>(scene.g.Sprite(i).Object())->Surface()));
    pixman_image_t* frames[2] = {wrap(*static_cast<SprObjEx*>(scene.text.frames[0].get())->Surface()),
                                 wrap(*static_cast<SprObjEx*>(scene.text.frames[1].get())->Surface())};
    for (auto _ : state) {
        // SRC overwrites the whole target, so nothing of the previous iteration shows through the
        // blends that follow.
        pixman_image_composite32(PIXMAN_OP_SRC, bg, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
        for (int i = 0; i < kSprites; ++i)
            pixman_image_composite32(PIXMAN_OP_OVER, sprites[size_t(i)], nullptr, dst, 0, 0, 0, 0,
                                     Scene::X(i), Scene::Y(i), 200, 300);
        // Positions and sizes repeat those of FrameText and MakeOverlayPicture and must change
        // with them.
        pixman_image_composite32(PIXMAN_OP_OVER, frames[0], nullptr, dst, 0, 0, 0, 0, 20, 340, 600, 120);
        pixman_image_composite32(PIXMAN_OP_OVER, frames[1], nullptr, dst, 0, 0, 0, 0, 20, 20, 600, 120);
        benchmark::DoNotOptimize(scene.target.Row(0)[0]);
    }
    // Unref frees only the wrappers; the pixels still belong to scene, which is destroyed later.
    pixman_image_unref(dst);
    pixman_image_unref(bg);
    for (pixman_image_t* i : sprites)
        pixman_image_unref(i);
    pixman_image_unref(frames[0]);
    pixman_image_unref(frames[1]);
}
BENCHMARK(BM_PixmanFrame)->Unit(benchmark::kMillisecond);

// Lookups by name in a bank of 500 small pictures, every name once per pass.
void BM_BankLookup(benchmark::State& state) {
    TSurfaceBank bank([](const std::u16string&, const TImageLoadOptions&) {
        auto image = std::make_unique<TArgbImageBase>();
        image->CreateFilled(2, 2, 0xFF000000);
        return image;
    });
    std::vector<std::u16string> names;
    for (int i = 0; i < 500; ++i) {
        const std::string n = "data\\picture" + std::to_string(i) + ".bmp";
        names.emplace_back(n.begin(), n.end());
        // Preloaded with the same default options that the timed FindByName passes.
        bank.Preload(names.back(), {});
    }
    for (auto _ : state)
        for (const std::u16string& n : names)
            benchmark::DoNotOptimize(bank.FindByName(n, {}));
    state.SetItemsProcessed(state.iterations() * int64_t(names.size()));
}
BENCHMARK(BM_BankLookup)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return RunWithRatios(argc, argv, [](const RatioReporter& reporter) {
        const double stage = reporter.RealNs("BM_StageFrame"), pixman = reporter.RealNs("BM_PixmanFrame");
        if (stage > 0 && pixman > 0)
            std::printf("%-48s %.2f (aim: at most 1.5)\n", "stage frame / pixman OVER", stage / pixman);
        // One iteration covers 500 names, so 50,000 ns gives 50,000 / 500 / 1000 = 0.1 us each.
        // The 500 must match the loop in BM_BankLookup.
        const double lookups = reporter.RealNs("BM_BankLookup");
        if (lookups > 0)
            std::printf("%-48s %.3f\n", "bank name lookup, 500 entries (us each)", lookups / 500 / 1000);
    });
}
