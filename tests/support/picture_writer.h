// Test-only PNG and JPEG writers over libpng and libjpeg, header-only so that tests and
// benchmarks that link the libraries can make their pictures without files.
#pragma once
#include <png.h>

#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace testpic {

struct PngSpec {
    uint32_t width = 1;
    uint32_t height = 1;
    int bitDepth = 8;
    int colorType = PNG_COLOR_TYPE_RGB;
    bool interlaced = false;
    std::vector<png_color> palette;  // colour type 3
    std::vector<uint8_t> trns;       // written as a tRNS chunk when not empty
    bool allowBadIndex = false;      // let pixels point past the palette, as some writers do
    // Rows as PNG stores them (packed low depths, big-endian 16-bit samples), row after row.
    std::vector<uint8_t> pixels;
};

// Bytes in one row of pixels as described above: width x channels x bit depth, rounded up to
// whole bytes (low depths pack several pixels a byte); the filter byte that PNG puts before
// each row on the file is not counted, libpng adds it.
inline size_t PngRowBytes(const PngSpec& s) {
    int channels = 1;
    switch (s.colorType) {
        case PNG_COLOR_TYPE_RGB: channels = 3; break;
        case PNG_COLOR_TYPE_RGB_ALPHA: channels = 4; break;
        case PNG_COLOR_TYPE_GRAY_ALPHA: channels = 2; break;
        default: break;
    }
    return (size_t{s.width} * channels * s.bitDepth + 7) / 8;
}

// Fills pixels with a fixed pseudo-random pattern of the right size.
inline void FillPattern(PngSpec& s, uint32_t seed = 12345) {
    s.pixels.resize(PngRowBytes(s) * s.height);
    for (uint8_t& b : s.pixels) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
}

inline void AppendBytes(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
inline void NoFlush(png_structp) {}

inline std::vector<uint8_t> WritePng(const PngSpec& s) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendBytes, NoFlush);
    if (s.allowBadIndex)
        png_set_check_for_invalid_index(png, -1);
    png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colorType,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty())
        png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
    if (!s.trns.empty()) {
        if (s.colorType == PNG_COLOR_TYPE_PALETTE) {
            png_set_tRNS(png, info, s.trns.data(), static_cast<int>(s.trns.size()), nullptr);
        } else {
            png_color_16 colour{};
            colour.gray = colour.red = colour.green = colour.blue = s.trns[0];
            png_set_tRNS(png, info, nullptr, 0, &colour);
        }
    }
    png_write_info(png, info);
    const size_t rowBytes = PngRowBytes(s);
    std::vector<png_bytep> rows(s.height);
    for (uint32_t y = 0; y < s.height; ++y)
        rows[y] = const_cast<uint8_t*>(s.pixels.data()) + y * rowBytes;
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

struct JpegSpec {
    uint32_t width = 1;
    uint32_t height = 1;
    int components = 3;  // 1 grey, 3 RGB, 4 CMYK
    int quality = 90;
    int densityUnit = 0;
    uint16_t xDensity = 1, yDensity = 1;
    std::vector<uint8_t> pixels;  // rows of width x components bytes
};

inline void FillPattern(JpegSpec& s) {
    s.pixels.resize(size_t{s.width} * s.components * s.height);
    // Smooth gradients: JPEG keeps them close, so a broken row order shows.
    for (uint32_t y = 0; y < s.height; ++y)
        for (uint32_t x = 0; x < s.width; ++x)
            for (int c = 0; c < s.components; ++c)
                s.pixels[(size_t{y} * s.width + x) * s.components + c] =
                    static_cast<uint8_t>((x * 255 / (s.width > 1 ? s.width - 1 : 1) + c * 60 + y * 2) & 0xFF);
}

inline std::vector<uint8_t> WriteJpeg(const JpegSpec& s) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = s.width;
    cinfo.image_height = s.height;
    cinfo.input_components = s.components;
    cinfo.in_color_space = s.components == 1 ? JCS_GRAYSCALE : s.components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, s.quality, TRUE);
    cinfo.write_JFIF_header = TRUE;
    cinfo.density_unit = static_cast<UINT8>(s.densityUnit);
    cinfo.X_density = s.xDensity;
    cinfo.Y_density = s.yDensity;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row =
            const_cast<uint8_t*>(s.pixels.data()) + size_t{cinfo.next_scanline} * s.width * s.components;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

}  // namespace testpic
