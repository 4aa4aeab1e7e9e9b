// The raster core beside an outside reference doing the same work in the same run: upload
// conversion against memcpy and pixman, blends and fills against pixman's compositing, nearest
// stretch and smooth shrink against pixman's filters. Prints ours / reference for each pair.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graphics/argb_image.h"
#include "graphics/pixel_format.h"
#include "graphics/pixel_ops.h"
#include "graphics/pixel_rows.h"
#include "graphics/stretch.h"
#include "ratio_reporter.h"

namespace {

// Runs each raster operation on in-memory pixels beside a memcpy or pixman counterpart, then
// prints the quotient of their CPU times. Paired benchmarks draw their input from the same seeds
// and sizes, so both sides start from the same pixels, apart from the premultiplied source pixman
// needs for its alpha copy. Setup stays outside the timed loops, while the destination is carried
// from pass to pass without a reset. Pairing rests on names alone: main takes whatever ends in
// _Ours and looks for others with the same stem.
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kPixels = kWidth * kHeight;
constexpr uint32_t kOpacity = 160;

// The same count, seed and varyAlpha give the same pixels, which is what lets two benchmarks of a
// pair build their input separately. Without varyAlpha the top byte is forced to 255, so the pixel
// is opaque.
std::vector<uint32_t> RandomPixels(int count, uint32_t seed, bool varyAlpha) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> out(count);
    for (auto& p : out)
        p = varyAlpha ? rng() : (rng() | 0xFF000000u);
    return out;
}

// A canvas-like source: half the pixels opaque, a quarter transparent, the rest translucent,
// as sprites with soft edges are.
std::vector<uint32_t> SpritePixels(int count) {
    // Starts fully opaque; kinds 2 and 3 below are left that way, which makes the opaque half.
    std::vector<uint32_t> out = RandomPixels(count, 7, false);
    std::mt19937 rng(8);
    for (auto& p : out) {
        const uint32_t kind = rng() % 4;
        // Clears the alpha but keeps the colour bits, so these pixels are transparent without
        // being zero.
        if (kind == 0)
            p &= 0x00FFFFFF;
        // The remainder plus one runs from 1 to 254, so a translucent pixel never turns out fully
        // transparent or fully opaque.
        if (kind == 1)
            p = (p & 0x00FFFFFF) | ((rng() % 254 + 1) << 24);
    }
    return out;
}

// pixman uses the caller's buffer in place, so the vector must outlive the image and must not be
// resized meanwhile. The stride is in bytes, also for 16-bit formats.
pixman_image_t* Wrap(pixman_format_code_t format, int w, int h, void* bits, int stride) {
    return pixman_image_create_bits(format, w, h, static_cast<uint32_t*>(bits), stride);
}

// ---- Upload ----

void BM_Upload_Xrgb32_Ours(benchmark::State& state) {
    const auto src = RandomPixels(kPixels, 1, true);
    std::vector<uint32_t> dst(kPixels);
    // The converter is looked up once, so the loop times the conversion and not the choice.
    const TPixelConverter convert = UploadConverter(kFormatXrgb32);
    for (auto _ : state) {
        convert(dst.data(), src.data(), kWidth, kHeight, kWidth * 4, kWidth * 4);
        benchmark::DoNotOptimize(dst.data());
    }
}
void BM_Upload_Xrgb32_Memcpy(benchmark::State& state) {
    const auto src = RandomPixels(kPixels, 1, true);
    std::vector<uint32_t> dst(kPixels);
    for (auto _ : state) {
        // Rows are packed with no padding, so one copy of 1,228,800 bytes covers the whole
        // picture.
        std::memcpy(dst.data(), src.data(), kPixels * 4);
        benchmark::DoNotOptimize(dst.data());
    }
}
void BM_Upload_565_Ours(benchmark::State& state) {
    const auto src = RandomPixels(kPixels, 1, true);
    std::vector<uint16_t> dst(kPixels);
    const TPixelConverter convert = UploadConverter(kFormat565);
    for (auto _ : state) {
        // Strides are in bytes, destination first: 1280 for the 16-bit rows and 2560 for the
        // 32-bit source.
        convert(dst.data(), src.data(), kWidth, kHeight, kWidth * 2, kWidth * 4);
        benchmark::DoNotOptimize(dst.data());
    }
}
void BM_Upload_565_Pixman(benchmark::State& state) {
    auto src = RandomPixels(kPixels, 1, true);
    std::vector<uint16_t> dst(kPixels);
    // The x8 format ignores the top byte, so the random alpha in the source has no effect here.
    pixman_image_t* s = Wrap(PIXMAN_x8r8g8b8, kWidth, kHeight, src.data(), kWidth * 4);
    pixman_image_t* d = Wrap(PIXMAN_r5g6b5, kWidth, kHeight, dst.data(), kWidth * 2);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::DoNotOptimize(dst.data());
    }
    // Releases pixman's wrappers; the pixels still belong to the vectors.
    pixman_image_unref(s);
    pixman_image_unref(d);
}

// ---- Alpha copy, add, multiply onto an opaque canvas ----

void BM_AlphaCopy_Ours(benchmark::State& state) {
    const auto src = SpritePixels(kPixels);
    const auto start = RandomPixels(kPixels, 2, false);
    std::vector<uint32_t> dst = start;
    for (auto _ : state) {
        // The packed picture is passed as one row of 307,200 pixels, so there is no per-row
        // overhead in this figure.
        AlphaCopyOpaqueRow(dst.data(), src.data(), kPixels);
        benchmark::DoNotOptimize(dst.data());
    }
}
void BM_AlphaCopy_Pixman(benchmark::State& state) {
    auto src = SpritePixels(kPixels);
    // pixman wants premultiplied colour for OVER; the work is the same either way.
    for (auto& p : src)
        p = ScaleRgb(p, p >> 24) | (p & 0xFF000000u);
    // Same seed as the other side's canvas. Premultiplying the source above happens before the
    // loop and is not timed.
    std::vector<uint32_t> dst = RandomPixels(kPixels, 2, false);
    pixman_image_t* s = Wrap(PIXMAN_a8r8g8b8, kWidth, kHeight, src.data(), kWidth * 4);
    pixman_image_t* d = Wrap(PIXMAN_x8r8g8b8, kWidth, kHeight, dst.data(), kWidth * 4);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::DoNotOptimize(dst.data());
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
}

// Op is a template argument rather than a run-time pointer, so the compiler can inline it into the
// loop and the figure need not include an indirect call per pixel.
template <uint32_t (*Op)(uint32_t, uint32_t, uint32_t)>
void OperatorBench(benchmark::State& state) {
    const auto src = RandomPixels(kPixels, 3, false);
    std::vector<uint32_t> dst = RandomPixels(kPixels, 4, false);
    for (auto _ : state) {
        for (int i = 0; i < kPixels; ++i)
            dst[i] = Op(dst[i], src[i], kOpacity);
        benchmark::DoNotOptimize(dst.data());
    }
}

// Shared by the add and multiply references. Seeds 3 and 4 match those in OperatorBench and
// BM_Add_Ours.
void PixmanWithOpacity(benchmark::State& state, pixman_op_t op) {
    auto src = RandomPixels(kPixels, 3, false);
    std::vector<uint32_t> dst = RandomPixels(kPixels, 4, false);
    pixman_image_t* s = Wrap(PIXMAN_x8r8g8b8, kWidth, kHeight, src.data(), kWidth * 4);
    pixman_image_t* d = Wrap(PIXMAN_x8r8g8b8, kWidth, kHeight, dst.data(), kWidth * 4);
    // Multiplying by 257 widens 8 bits to 16 exactly: 255 becomes 65535, and 160 becomes 41120, or
    // 0xA0A0. The mask acts through its alpha, so its black colour does not matter.
    const pixman_color_t opacity{0, 0, 0, static_cast<uint16_t>(kOpacity * 257)};
    pixman_image_t* mask = pixman_image_create_solid_fill(&opacity);
    for (auto _ : state) {
        pixman_image_composite32(op, s, mask, d, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::DoNotOptimize(dst.data());
    }
    pixman_image_unref(mask);
    pixman_image_unref(s);
    pixman_image_unref(d);
}

void BM_Add_Ours(benchmark::State& state) {
    const auto src = RandomPixels(kPixels, 3, false);
    std::vector<uint32_t> dst = RandomPixels(kPixels, 4, false);
    for (auto _ : state) {
        // The result feeds the next pass, so the sums keep building on the same canvas, as they do
        // in the pixman loop.
        AddOpaqueRow(dst.data(), src.data(), kPixels, kOpacity);
        benchmark::DoNotOptimize(dst.data());
    }
}
void BM_Add_Pixman(benchmark::State& state) { PixmanWithOpacity(state, PIXMAN_OP_ADD); }
// Multiply goes through a per-pixel operator, whereas add above uses a whole-row function.
void BM_Multiply_Ours(benchmark::State& state) { OperatorBench<MultiplyOpaque>(state); }
void BM_Multiply_Pixman(benchmark::State& state) { PixmanWithOpacity(state, PIXMAN_OP_MULTIPLY); }

// ---- Fills ----

void BM_Fill_Ours(benchmark::State& state) {
    std::vector<uint32_t> dst(kPixels);
    for (auto _ : state) {
        FillPixels(dst.data(), kWidth, kHeight, kWidth * 4, 0xFF336699);
        benchmark::DoNotOptimize(dst.data());
    }
}
void BM_Fill_Pixman(benchmark::State& state) {
    std::vector<uint32_t> dst(kPixels);
    for (auto _ : state) {
        // pixman_fill counts its stride in 32-bit words, hence kWidth here, where FillPixels takes
        // bytes.
        pixman_fill(dst.data(), kWidth, 32, 0, 0, kWidth, kHeight, 0xFF336699);
        benchmark::DoNotOptimize(dst.data());
    }
}
void BM_BlendFill_Ours(benchmark::State& state) {
    std::vector<uint32_t> dst = RandomPixels(kPixels, 5, false);
    for (auto _ : state) {
        // The top byte 0x80 is the opacity, about one half, and the colour is given
        // unpremultiplied.
        BlendColourOver(dst.data(), kWidth, kHeight, kWidth * 4, 0x80336699);
        benchmark::DoNotOptimize(dst.data());
    }
}
void BM_BlendFill_Pixman(benchmark::State& state) {
    std::vector<uint32_t> dst = RandomPixels(kPixels, 5, false);
    pixman_image_t* d = Wrap(PIXMAN_x8r8g8b8, kWidth, kHeight, dst.data(), kWidth * 4);
    // Each 8-bit channel is doubled up to 16 bits and then halved for the alpha: 0x33 becomes
    // 0x3333, then 0x1999. The alpha 0x80 becomes 0x8080. Halving stands in for the exact 128/255,
    // so results may differ slightly from an exact premultiply.
    const pixman_color_t colour{0x3333 / 2, 0x6666 / 2, 0x9999 / 2, 0x8080};  // premultiplied
    pixman_image_t* s = pixman_image_create_solid_fill(&colour);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::DoNotOptimize(dst.data());
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
}

// ---- Stretching ----

void BM_NearestStretch_Ours(benchmark::State& state) {
    const auto src = RandomPixels(320 * 240, 6, false);
    std::vector<uint32_t> dst(kPixels);
    for (auto _ : state) {
        // Doubles 320x240 to 640x480, so a source pixel fills a 2x2 block. The lambda receives the
        // destination by reference and simply overwrites it, leaving the cost of the stretch
        // itself.
        StretchPixels(dst.data(), kWidth * 4, src.data(), 320 * 4, 320, 240, kWidth, kHeight,
                      [](uint32_t& d, uint32_t s) { d = s; });
        benchmark::DoNotOptimize(dst.data());
    }
}
void BM_NearestStretch_Pixman(benchmark::State& state) {
    auto src = RandomPixels(320 * 240, 6, false);
    std::vector<uint32_t> dst(kPixels);
    pixman_image_t* s = Wrap(PIXMAN_x8r8g8b8, 320, 240, src.data(), 320 * 4);
    pixman_image_t* d = Wrap(PIXMAN_x8r8g8b8, kWidth, kHeight, dst.data(), kWidth * 4);
    pixman_transform_t t;
    // A pixman transform maps destination to source, so enlarging twice needs 0.5, not 2. The
    // centre of the last column, 639.5, lands at 319.75 and picks source column 319.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
    pixman_image_set_transform(s, &t);
    pixman_image_set_filter(s, PIXMAN_FILTER_NEAREST, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::DoNotOptimize(dst.data());
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
}

void BM_SmoothShrink_Ours(benchmark::State& state) {
    TArgbImageBase src, dst;
    src.Create(kWidth, kHeight);
    const auto pixels = RandomPixels(kPixels, 9, true);
    // Fills the image in one copy from the same seed 9 pixels the pixman side uses, with varying
    // alpha.
    std::memcpy(src.Bits(), pixels.data(), kPixels * 4);
    dst.Create(160, 120);
    for (auto _ : state) {
        // 640x480 to 160x120 is a quarter each way, so 16 source pixels stand behind one output
        // pixel.
        SmoothScale(dst, 0, 0, src, src.Bounds(), 160, 120);
        benchmark::DoNotOptimize(dst.Bits());
    }
}
void BM_SmoothShrink_Pixman(benchmark::State& state) {
    auto src = RandomPixels(kPixels, 9, true);
    std::vector<uint32_t> dst(160 * 120);
    pixman_image_t* s = Wrap(PIXMAN_a8r8g8b8, kWidth, kHeight, src.data(), kWidth * 4);
    pixman_image_t* d = Wrap(PIXMAN_a8r8g8b8, 160, 120, dst.data(), 160 * 4);
    pixman_transform_t t;
    // Destination to source again: shrinking to a quarter steps 4 source pixels for each output
    // pixel.
    pixman_transform_init_scale(&t, pixman_int_to_fixed(4), pixman_int_to_fixed(4));
    pixman_image_set_transform(s, &t);
    int nParams = 0;
    // Builds box kernels for a 4 to 1 reduction in both directions. The two zeros are subsample
    // bits, giving a single phase, which is enough as the whole-number scale puts each output
    // pixel at the same offset. The call allocates the array and stores its length in nParams.
    pixman_fixed_t* params = pixman_filter_create_separable_convolution(
        &nParams, pixman_int_to_fixed(4), pixman_int_to_fixed(4), PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX,
        PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 0, 0);
    pixman_image_set_filter(s, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, nParams);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, 160, 120);
        benchmark::DoNotOptimize(dst.data());
    }
    // The array came from malloc and belongs to the caller; pixman_image_set_filter keeps its own
    // copy, so this does not affect the image.
    free(params);
    pixman_image_unref(s);
    pixman_image_unref(d);
}

// A new pair needs one name ending in _Ours and a reference with the same stem and another ending,
// or main will not set them side by side.
BENCHMARK(BM_Upload_Xrgb32_Ours);
BENCHMARK(BM_Upload_Xrgb32_Memcpy);
BENCHMARK(BM_Upload_565_Ours);
BENCHMARK(BM_Upload_565_Pixman);
BENCHMARK(BM_AlphaCopy_Ours);
BENCHMARK(BM_AlphaCopy_Pixman);
BENCHMARK(BM_Add_Ours);
BENCHMARK(BM_Add_Pixman);
BENCHMARK(BM_Multiply_Ours);
BENCHMARK(BM_Multiply_Pixman);
BENCHMARK(BM_Fill_Ours);
BENCHMARK(BM_Fill_Pixman);
BENCHMARK(BM_BlendFill_Ours);
BENCHMARK(BM_BlendFill_Pixman);
BENCHMARK(BM_NearestStretch_Ours);
BENCHMARK(BM_NearestStretch_Pixman);
BENCHMARK(BM_SmoothShrink_Ours);
BENCHMARK(BM_SmoothShrink_Pixman);

}  // namespace

int main(int argc, char** argv) {
    // As in the player, where the first image switches the vector loops on.
    EnableMmx(1);
    return RunWithRatios(argc, argv, [](const RatioReporter& reporter) {
        std::printf("\nours / reference in CPU time (below 1.0: ours is faster)\n");
        for (const auto& [name, time] : reporter.Times()) {
            // Picks our side of a pair: BM_Upload_565_Ours gives the stem BM_Upload_565. Names
            // without the suffix are references and are passed over here.
            const size_t cut = name.rfind("_Ours");
            if (cut == std::string::npos)
                continue;
            const std::string stem = name.substr(0, cut);
            for (const auto& [other, otherTime] : reporter.Times()) {
                // rfind from position 0 is a prefix test, and the added underscore makes the stem
                // end at a whole word. A reference that did not run is absent from the map, so its
                // line is simply not printed; the time check guards the division. For
                // BM_Upload_565_Pixman the line reads Upload_565 vs Pixman, as substr(3) drops the
                // BM_ and the other substr skips the stem and its underscore.
                if (other.rfind(stem + "_", 0) == 0 && other != name && otherTime.cpuNs > 0)
                    std::printf("  %-24s vs %-10s %6.2f\n", stem.substr(3).c_str(),
                                other.substr(stem.size() + 1).c_str(), time.cpuNs / otherTime.cpuNs);
            }
        }
    });
}
