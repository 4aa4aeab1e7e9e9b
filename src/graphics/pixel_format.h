// Conversion of ARGB pixels into the display surface's own format: the format codes learnt
// from a surface's bit count and masks, and the row converters of the upload and of drawing a
// drawable straight into a surface (with a keyed variant that skips the key colour).
#pragma once
#include <cstdint>

// Surface format codes.
constexpr uint32_t kFormat2Bit = 0;
constexpr uint32_t kFormat4Bit = 1;
constexpr uint32_t kFormat8Bit = 2;
constexpr uint32_t kFormat555 = 3;
constexpr uint32_t kFormat565 = 4;
constexpr uint32_t kFormatOther16 = 5;
constexpr uint32_t kFormatRgb24 = 6;  // red in the high byte of the 24-bit word: memory B, G, R
constexpr uint32_t kFormatBgr24 = 7;  // blue in the high byte: memory R, G, B
constexpr uint32_t kFormatOther24 = 8;
constexpr uint32_t kFormatXrgb32 = 9;
constexpr uint32_t kFormatXbgr32 = 10;
constexpr uint32_t kFormatOther32 = 11;
constexpr uint32_t kFormatUnknown = 255;

// What DetectPixelFormat learns of a surface; channels in the order red, green, blue.
struct TPixelFormatInfo {
    uint32_t code = kFormatUnknown;
    uint16_t bitCount = 0;
    uint32_t mask[3] = {0, 0, 0};
    uint32_t shift[3] = {0, 0, 0};  // zero bits below the mask
    uint32_t scale[3] = {0, 0, 0};  // 255 / (mask >> shift)
    uint32_t loss[3] = {0, 0, 0};   // 8 - bits of the mask
};

// A zero mask (which no real surface has) gets shift 0, scale 0 and loss 8.
TPixelFormatInfo DescribePixelFormat(uint32_t bitCount, uint32_t redMask, uint32_t greenMask,
                                     uint32_t blueMask);
uint32_t PixelFormatCode(uint32_t bitCount, uint32_t redMask, uint32_t greenMask, uint32_t blueMask);

// One source word in a 16- or 32-bit format (codes 3, 4, 9, 10; 9 keeps nothing of alpha).
constexpr uint32_t ToPixel555(uint32_t c) {
    return ((c >> 9) & 0x7c00) | ((c >> 6) & 0x3e0) | ((c >> 3) & 0x1f);
}
constexpr uint32_t ToPixel565(uint32_t c) {
    return ((c >> 8) & 0xf800) | ((c >> 5) & 0x7e0) | ((c >> 3) & 0x1f);
}
constexpr uint32_t ToPixelXbgr(uint32_t c) { return ((c >> 16) & 0xff) | (c & 0xff00) | ((c & 0xff) << 16); }

// Rows of ARGB pixels into surface memory; pitches in bytes. Any width is handled.
using TPixelConverter = void (*)(void* dst, const uint32_t* src, int32_t width, int32_t height,
                                 int32_t dstPitch, int32_t srcPitch);
using TKeyedPixelConverter = void (*)(void* dst, const uint32_t* src, int32_t width, int32_t height,
                                      int32_t dstPitch, int32_t srcPitch, uint32_t key);

// The whole-canvas upload (32-bit XRGB gets alpha byte 0); null for a format that is not converted.
TPixelConverter UploadConverter(uint32_t code);
// Drawing a drawable into a surface: the same, except that code 9 keeps the alpha byte.
TPixelConverter DrawToSurfaceConverter(uint32_t code);
// As DrawToSurfaceConverter, leaving the surface pixel alone where the source word is the key.
TKeyedPixelConverter KeyedDrawToSurfaceConverter(uint32_t code);
