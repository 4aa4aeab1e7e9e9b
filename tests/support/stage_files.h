// Test-only files for the stage: flat-coloured 24-bit BMP pictures, RGBA PNG pictures and
// UTF-16 text files (as scripts, sprite definitions), written into a test's own folder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/bmp_bytes.h"
#include "support/picture_writer.h"

namespace stagefile {

// A w x h picture of one colour 0xRRGGBB, rows bottom-up as BMP keeps them.
inline std::string Bmp24(int32_t width, int32_t height, uint32_t rgb) {
    testbmp::Header h;
    h.width = width;
    h.height = height;
    const size_t stride = (size_t(width) * 3 + 3) & ~size_t{3};
    std::vector<uint8_t> pixels(stride * size_t(height), 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = &pixels[size_t(y) * stride + size_t(x) * 3];
            p[0] = uint8_t(rgb);
            p[1] = uint8_t(rgb >> 8);
            p[2] = uint8_t(rgb >> 16);
        }
    const std::vector<uint8_t> file = testbmp::BmpFile(testbmp::InfoBlock(h), pixels);
    return std::string(file.begin(), file.end());
}

// A w x h picture of one colour 0xAARRGGBB with its alpha.
inline std::string PngRgba(uint32_t width, uint32_t height, uint32_t argb) {
    testpic::PngSpec s;
    s.width = width;
    s.height = height;
    s.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    for (uint32_t i = 0; i < width * height; ++i)
        s.pixels.insert(s.pixels.end(),
                        {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)});
    const std::vector<uint8_t> file = testpic::WritePng(s);
    return std::string(file.begin(), file.end());
}

// A w x h raw ARGB picture of one colour 0xAARRGGBB.
inline std::string Argb(uint32_t width, uint32_t height, uint32_t argb) {
    std::vector<uint8_t> pixels;
    for (uint32_t i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(),
                      {uint8_t(argb), uint8_t(argb >> 8), uint8_t(argb >> 16), uint8_t(argb >> 24)});
    const std::vector<uint8_t> file = testbmp::ArgbFile(width, height, pixels);
    return std::string(file.begin(), file.end());
}

// UTF-16LE with its byte-order mark.
inline std::string Utf16(const std::u16string& text) {
    std::string out = "\xFF\xFE";
    for (char16_t c : text) {
        out.push_back(char(c & 0xFF));
        out.push_back(char(c >> 8));
    }
    return out;
}

}  // namespace stagefile
