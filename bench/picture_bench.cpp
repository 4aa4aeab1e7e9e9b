// Decoding 640x480 pictures through the PNG and JPEG filters against the libraries alone
// on the same files: a plain libpng row loop and a plain libjpeg scanline loop, each with
// the same output form (BGR rows, alpha dropped). Prints filter / library ratios at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "resource/jpeg_filter.h"
#include "resource/png_filter.h"
#include "support/picture_writer.h"

namespace {

// Encodes synthetic pictures in memory, decodes the same bytes through a filter and through the
// bare library, and divides the median CPU times. Fixture builds the files on first use by way of
// MakePng, MakeJpeg and Sample, then hands the BM_ wrappers a reference into a shared map. Those
// wrappers pass the bytes to Filter, PngLibrary or JpegLibrary, whose loops are what gets timed.
// The names given at registration must match the ones main looks up, or that ratio is not printed.
constexpr uint32_t kWidth = 640, kHeight = 480;

// Smooth shapes with a little noise: compresses like drawn game art, not like static.
uint8_t Sample(uint32_t x, uint32_t y, int channel, uint32_t& seed) {
    // A linear congruential step that wraps modulo 2^32. The caller's seed carries on from sample
    // to sample, so a fixed start gives the same file in each run. Noise comes from bits 16 to 18,
    // as the low bits of such a generator repeat quickly. Seed 1 becomes 1103527590, which gives
    // noise 6.
    seed = seed * 1103515245u + 12345u;
    const uint32_t noise = (seed >> 16) & 7;
    // At x=100, y=10, channel 1 this is 66 + 10 + 32 plus noise, so 108 to 115. Channel must stay
    // within 0 to 3: the arithmetic is unsigned, and 3 - channel would wrap beyond that.
    return static_cast<uint8_t>(((x * (channel + 1)) / 3 + (y * (3 - channel)) / 2 + ((x ^ y) & 32) + noise) &
                                0xFF);
}

std::vector<uint8_t> MakePng(int colorType) {
    testpic::PngSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.colorType = colorType;
    const int channels = colorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : colorType == PNG_COLOR_TYPE_RGB ? 3 : 1;
    // Samples take any byte value as a palette index, so all 256 entries are needed.
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < 256; ++i)
            spec.palette.push_back(
                {static_cast<png_byte>(i), static_cast<png_byte>(255 - i), static_cast<png_byte>(i / 2)});
    }
    spec.pixels.resize(size_t{kWidth} * kHeight * channels);
    uint32_t seed = 1;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            for (int c = 0; c < channels; ++c)
                spec.pixels[(size_t{y} * kWidth + x) * channels + c] = Sample(x, y, c, seed);
    // The pixels go in row by row with the channels interleaved, and the encoded file comes back
    // by value.
    return testpic::WritePng(spec);
}

std::vector<uint8_t> MakeJpeg() {
    testpic::JpegSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.components = 3;
    spec.pixels.resize(size_t{kWidth} * kHeight * 3);
    uint32_t seed = 1;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c)
                spec.pixels[(size_t{y} * kWidth + x) * 3 + c] = Sample(x, y, c, seed);
    return testpic::WriteJpeg(spec);
}

// The reference stays valid until the program ends, because the map is static and is not changed
// after it is built. An unknown name makes at() throw.
const std::vector<uint8_t>& Fixture(const std::string& name) {
    // The first call builds all four files. Callers evaluate Fixture as an argument, before their
    // timed loop starts, so encoding never counts as decoding time.
    static std::map<std::string, std::vector<uint8_t>> fixtures = {
        {"palette", MakePng(PNG_COLOR_TYPE_PALETTE)},
        {"rgb", MakePng(PNG_COLOR_TYPE_RGB)},
        {"rgba", MakePng(PNG_COLOR_TYPE_RGB_ALPHA)},
        {"jpeg", MakeJpeg()},
    };
    return fixtures.at(name);
}

void Filter(benchmark::State& state, TImageFilter& filter, const std::vector<uint8_t>& file) {
    for (auto _ : state) {
        // Declared inside the loop so that creating and releasing the blocks is timed, as the
        // library loops time their own allocation.
        MemoryBlock info, bits;
        if (filter.GetPicture(file.data(), file.size(), kFilterInputMemory, &info, &bits, nullptr, 0) !=
            kFilterOk)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(bits.data());
    }
}

// A read position over bytes it does not own; at never passes size, which the check in ReadMemory
// relies on.
struct MemoryReader {
    const uint8_t* data;
    size_t size, at;
};

void ReadMemory(png_structp png, png_bytep out, size_t n) {
    auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // Comparing with the remainder avoids the overflow that at + n could have. png_error jumps
    // back to the setjmp point and does not return, so the copy below runs only when enough bytes
    // are left.
    if (r->size - r->at < n)
        png_error(png, "short");
    std::memcpy(out, r->data + r->at, n);
    r->at += n;
}

// Like the filters, each decode writes into a block of its own.
void PngLibrary(benchmark::State& state, const std::vector<uint8_t>& file) {
    for (auto _ : state) {
        // Made before setjmp, so a jump back does not skip its construction and the break still
        // frees it. Three bytes a pixel covers the widest output; palette rows use one byte a
        // pixel and fill just the first third.
        std::unique_ptr<uint8_t[]> image(new uint8_t[size_t{kWidth} * kHeight * 3]);
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        MemoryReader reader{file.data(), file.size(), 0};
        // Zero on the first pass, nonzero when libpng reports an error from a later call. png and
        // info are not reassigned between setjmp and such a jump, so they still hold their values
        // for the cleanup.
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_read_struct(&png, &info, nullptr);
            state.SkipWithError("decode failed");
            break;
        }
        png_set_read_fn(png, &reader, ReadMemory);
        png_read_info(png, info);
        const int type = png_get_color_type(png, info);
        // A palette type carries the colour bit too, but its rows are indices with no channels to
        // swap, so it is excluded and stays at one byte a pixel.
        if (type & PNG_COLOR_MASK_COLOR && type != PNG_COLOR_TYPE_PALETTE)
            png_set_bgr(png);
        if (type & PNG_COLOR_MASK_ALPHA)
            png_set_strip_alpha(png);
        // Must follow the transformation requests: the row size read next then reflects them. For
        // rgba it drops from 2560 to 1920 bytes.
        png_read_update_info(png, info);
        const size_t rowBytes = png_get_rowbytes(png, info);
        for (uint32_t y = 0; y < kHeight; ++y)
            png_read_row(png, image.get() + y * rowBytes, nullptr);
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(image.get());
    }
}

void JpegLibrary(benchmark::State& state, const std::vector<uint8_t>& file) {
    for (auto _ : state) {
        std::unique_ptr<uint8_t[]> image(new uint8_t[size_t{kWidth} * kHeight * 3]);
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        // The error manager must be in place before jpeg_create_decompress, which already reports
        // through it. The standard one ends the program on a fatal error, so this loop has no
        // failure branch.
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, file.data(), file.size());
        jpeg_read_header(&cinfo, TRUE);
        // Goes between the header and the start: jpeg_read_header sets the default output colour
        // space, and jpeg_start_decompress fixes the conversion. JCS_EXT_BGR is a libjpeg-turbo
        // extension.
        cinfo.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&cinfo);
        // jpeg_read_scanlines advances output_scanline, which both ends the loop and places the
        // next row 1920 bytes further on.
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = image.get() + size_t{cinfo.output_scanline} * kWidth * 3;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(image.get());
    }
}

void BM_PngFilter(benchmark::State& state, const char* name) {
    // The filter object is built once outside the loop, so its construction is not timed.
    TPngFilter filter;
    Filter(state, filter, Fixture(name));
}
void BM_PngLibrary(benchmark::State& state, const char* name) { PngLibrary(state, Fixture(name)); }
void BM_JpegFilter(benchmark::State& state) {
    TJpegFilter filter;
    Filter(state, filter, Fixture("jpeg"));
}
void BM_JpegLibrary(benchmark::State& state) { JpegLibrary(state, Fixture("jpeg")); }

// The capture name becomes part of the benchmark name, here BM_PngFilter/palette, which main uses
// as its key. With seven repetitions the median is the fourth fastest time.
BENCHMARK_CAPTURE(BM_PngFilter, palette, "palette")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_PngLibrary, palette, "palette")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_PngFilter, rgb, "rgb")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_PngLibrary, rgb, "rgb")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_PngFilter, rgba, "rgba")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_PngLibrary, rgba, "rgba")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_JpegFilter)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_JpegLibrary)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

// Keeps each benchmark's median CPU time so the ratios can be printed after the table; the
// median of several repetitions stands up to a busy machine better than one run.
}  // namespace

int main(int argc, char** argv) {
    return RunWithRatios(argc, argv, [](const RatioReporter& reporter) {
        std::printf("\nfilter / library, median CPU time (goal: below 1.10)\n");
        const std::pair<const char*, const char*> pairs[] = {
            {"BM_PngFilter/palette", "BM_PngLibrary/palette"},
            {"BM_PngFilter/rgb", "BM_PngLibrary/rgb"},
            {"BM_PngFilter/rgba", "BM_PngLibrary/rgba"},
            {"BM_JpegFilter", "BM_JpegLibrary"},
        };
        for (const auto& [filter, library] : pairs) {
            const double f = reporter.CpuNs(filter), l = reporter.CpuNs(library);
            // A benchmark left out on the command line or failed reads as 0, so its pair is
            // skipped and nothing is divided by zero.
            if (f > 0 && l > 0)
                std::printf("  %-22s %.3f\n", filter, f / l);
        }
    });
}
