/*
 * Classifies a surface's pixel layout from its bit count and channel masks, and hands out the
 * function that converts rows of ARGB words into that layout. The format code links the two
 * halves: PixelFormatCode produces it, and the three selector functions at the end turn it into a
 * converter or null. The converters are templates over a small store type that writes one pixel,
 * except for the paired 16-bit loop and the two uploads with vector paths, which must give the
 * same pixels as the plain rule.
 */
#include "graphics/pixel_format.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/argb_image.h"
#include "graphics/pixel_rows.h"

namespace {

// Channel order is red, green, blue, as in SameMasks. 555 and 565 have the same blue mask, so one
// channel is not enough to tell them apart.
constexpr uint32_t kMask555[3] = {0x7C00, 0x03E0, 0x001F};
constexpr uint32_t kMask565[3] = {0xF800, 0x07E0, 0x001F};
constexpr uint32_t kMaskRgb[3] = {0xFF0000, 0x00FF00, 0x0000FF};
constexpr uint32_t kMaskBgr[3] = {0x0000FF, 0x00FF00, 0xFF0000};

bool SameMasks(const uint32_t (&a)[3], uint32_t r, uint32_t g, uint32_t b) {
    return a[0] == r && a[1] == g && a[2] == b;
}

// Per-pixel stores of each converted format; the loops below are generated from them.
struct Store555 {
    static void Put(uint8_t* p, uint32_t c, bool) {
        // The copy through memcpy puts no alignment demand on p, which a surface pitch might not
        // meet.
        const uint16_t v = static_cast<uint16_t>(ToPixel555(c));
        std::memcpy(p, &v, 2);
    }
};
struct Store565 {
    static void Put(uint8_t* p, uint32_t c, bool) {
        const uint16_t v = static_cast<uint16_t>(ToPixel565(c));
        std::memcpy(p, &v, 2);
    }
};
struct StoreRgb24 {
    static void Put(uint8_t* p, uint32_t c, bool) {
        p[0] = static_cast<uint8_t>(c);
        p[1] = static_cast<uint8_t>(c >> 8);
        p[2] = static_cast<uint8_t>(c >> 16);
    }
};
struct StoreBgr24 {
    static void Put(uint8_t* p, uint32_t c, bool) {
        p[0] = static_cast<uint8_t>(c >> 16);
        p[1] = static_cast<uint8_t>(c >> 8);
        p[2] = static_cast<uint8_t>(c);
    }
};
struct StoreXrgb32 {
    // The one store that looks at the flag: the other formats have no room for alpha or drop it in
    // their packing.
    static void Put(uint8_t* p, uint32_t c, bool keepAlpha) {
        const uint32_t v = keepAlpha ? c : c & 0x00ffffff;
        std::memcpy(p, &v, 4);
    }
};
struct StoreXbgr32 {
    static void Put(uint8_t* p, uint32_t c, bool) {
        const uint32_t v = ToPixelXbgr(c);
        std::memcpy(p, &v, 4);
    }
};

template <class Store, int kBytes, bool kKeepAlpha>
void ConvertRows(void* dst, const uint32_t* src, int32_t width, int32_t height, int32_t dstPitch,
                 int32_t srcPitch) {
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = reinterpret_cast<const uint8_t*>(src);
    // Pitches count bytes, so the rows advance on byte pointers and only then become pixel
    // pointers. Bytes between the end of a row and the next pitch step stay untouched, and a width
    // or height of 0 writes nothing.
    for (int32_t y = 0; y < height; ++y, d += dstPitch, s += srcPitch) {
        const uint32_t* in = reinterpret_cast<const uint32_t*>(s);
        uint8_t* out = d;
        for (int32_t x = 0; x < width; ++x, out += kBytes)
            Store::Put(out, in[x], kKeepAlpha);
    }
}

// The 16-bit upload writes two pixels per 32-bit store where it can, and the odd last pixel alone.
template <uint32_t (*Pack)(uint32_t)>
void ConvertRows16(void* dst, const uint32_t* src, int32_t width, int32_t height, int32_t dstPitch,
                   int32_t srcPitch) {
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = reinterpret_cast<const uint8_t*>(src);
    for (int32_t y = 0; y < height; ++y, d += dstPitch, s += srcPitch) {
        const uint32_t* in = reinterpret_cast<const uint32_t*>(s);
        int32_t x = 0;
        for (; x + 1 < width; x += 2) {
            // The first pixel goes in the low half, which little-endian memory puts at the lower
            // address. Pack yields at most 16 bits, so the halves cannot run into each other. A
            // width of 5 gives pairs at 0 and 2 and leaves pixel 4 to the single store.
            const uint32_t pair = Pack(in[x]) | Pack(in[x + 1]) << 16;
            std::memcpy(d + x * 2, &pair, 4);
        }
        if (x < width) {
            const uint16_t v = static_cast<uint16_t>(Pack(in[x]));
            std::memcpy(d + x * 2, &v, 2);
        }
    }
}

template <class Store, int kBytes>
void ConvertRowsKeyed(void* dst, const uint32_t* src, int32_t width, int32_t height, int32_t dstPitch,
                      int32_t srcPitch, uint32_t key) {
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = reinterpret_cast<const uint8_t*>(src);
    for (int32_t y = 0; y < height; ++y, d += dstPitch, s += srcPitch) {
        const uint32_t* in = reinterpret_cast<const uint32_t*>(s);
        uint8_t* out = d;
        // out advances for skipped pixels too, keeping source and surface in step. The comparison
        // covers the whole word, alpha included: key 0x00FF00FF does not match 0xFFFF00FF.
        for (int32_t x = 0; x < width; ++x, out += kBytes)
            if (in[x] != key)
                Store::Put(out, in[x], true);
    }
}

// The upload twins: four pixels a step, the plain rule for the rest of the row.
void UploadXrgb32(void* dst, const uint32_t* src, int32_t width, int32_t height, int32_t dstPitch,
                  int32_t srcPitch) {
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = reinterpret_cast<const uint8_t*>(src);
    for (int32_t y = 0; y < height; ++y, d += dstPitch, s += srcPitch) {
        uint32_t* out = reinterpret_cast<uint32_t*>(d);
        const uint32_t* in = reinterpret_cast<const uint32_t*>(s);
        int32_t x = 0;
#if defined(__SSE2__)
        // x carries over into the plain loop below: a width of 10 takes two vector steps and
        // leaves two pixels. With the vector path off, that loop starts at 0 and does the whole
        // row. Loads and stores are the unaligned kind, so rows may start at any pixel.
        if (MmxEnabled()) {
            const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
            for (; x + 4 <= width; x += 4)
                _mm_storeu_si128(
                    reinterpret_cast<__m128i*>(out + x),
                    _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x)), rgb));
        }
#endif
        for (; x < width; ++x)
            out[x] = in[x] & 0x00FFFFFF;
    }
}

// Picks one of three routes at run time: whole rows through the AVX2 helper, eight pixels a step
// with SSE2, or the portable pair loop. MmxEnabled() being false turns off both vector routes.
void Upload565(void* dst, const uint32_t* src, int32_t width, int32_t height, int32_t dstPitch,
               int32_t srcPitch) {
    if (MmxEnabled() && pixel_rows_detail::CpuHasAvx2()) {
        auto* d = static_cast<uint8_t*>(dst);
        const auto* s = reinterpret_cast<const uint8_t*>(src);
        for (int32_t y = 0; y < height; ++y, d += dstPitch, s += srcPitch)
            pixel_rows_detail::Upload565RowAvx2(d, reinterpret_cast<const uint32_t*>(s), width);
        return;
    }
#if defined(__SSE2__)
    if (MmxEnabled()) {
        auto* d = static_cast<uint8_t*>(dst);
        const auto* s = reinterpret_cast<const uint8_t*>(src);
        const __m128i red = _mm_set1_epi32(0xF800), green = _mm_set1_epi32(0x7E0),
                      blue = _mm_set1_epi32(0x1F);
        for (int32_t y = 0; y < height; ++y, d += dstPitch, s += srcPitch) {
            const uint32_t* in = reinterpret_cast<const uint32_t*>(s);
            int32_t x = 0;
            for (; x + 8 <= width; x += 8) {
                __m128i packed[2];
                for (int half = 0; half < 2; ++half) {
                    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x + 4 * half));
                    // The same shifts and masks as ToPixel565, on four words at once, so the tail
                    // loop continues with matching pixels. For example 0xFF8040C0 gives 0x8000 |
                    // 0x0200 | 0x0018 = 0x8218; the masks remove the alpha bits.
                    const __m128i v = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(c, 8), red),
                                                                _mm_and_si128(_mm_srli_epi32(c, 5), green)),
                                                   _mm_and_si128(_mm_srli_epi32(c, 3), blue));
                    // Sign-extend so that the signed pack keeps all sixteen bits.
                    packed[half] = _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
                }
                // The pack puts packed[0] in the low eight bytes, which keeps the pixels in order.
                // Pure red, 0xF800, arrives as -2048 and stays 0xF800; as +63488 it would saturate
                // to 0x7FFF.
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x * 2),
                                 _mm_packs_epi32(packed[0], packed[1]));
            }
            for (; x < width; ++x) {
                const uint16_t v = static_cast<uint16_t>(ToPixel565(in[x]));
                std::memcpy(d + x * 2, &v, 2);
            }
        }
        return;
    }
#endif
    ConvertRows16<ToPixel565>(dst, src, width, height, dstPitch, srcPitch);
}

}  // namespace

// Masks matter only for 16, 24 and 32 bits. A layout with other masks gets the "other" code of its
// depth, for which the selectors below return null.
uint32_t PixelFormatCode(uint32_t bitCount, uint32_t r, uint32_t g, uint32_t b) {
    switch (bitCount) {
        case 2: return kFormat2Bit;
        case 4: return kFormat4Bit;
        case 8: return kFormat8Bit;
        case 16:
            if (SameMasks(kMask555, r, g, b))
                return kFormat555;
            if (SameMasks(kMask565, r, g, b))
                return kFormat565;
            return kFormatOther16;
        case 24:
            if (SameMasks(kMaskRgb, r, g, b))
                return kFormatRgb24;
            if (SameMasks(kMaskBgr, r, g, b))
                return kFormatBgr24;
            return kFormatOther24;
        case 32:
            if (SameMasks(kMaskRgb, r, g, b))
                return kFormatXrgb32;
            if (SameMasks(kMaskBgr, r, g, b))
                return kFormatXbgr32;
            return kFormatOther32;
        default: return kFormatUnknown;
    }
}

TPixelFormatInfo DescribePixelFormat(uint32_t bitCount, uint32_t r, uint32_t g, uint32_t b) {
    TPixelFormatInfo info;
    info.bitCount = static_cast<uint16_t>(bitCount);
    info.mask[0] = r;
    info.mask[1] = g;
    info.mask[2] = b;
    // At 8 bits or fewer the masks are stored, but shift, scale and loss keep their zeros.
    if (bitCount > 8) {
        for (int i = 0; i < 3; ++i) {
            const uint32_t m = info.mask[i];
            // Must come before the scale, which would divide by zero.
            if (m == 0) {
                info.loss[i] = 8;
                continue;
            }
            info.shift[i] = static_cast<uint32_t>(std::countr_zero(m));
            // For the 565 green mask 0x07E0 the shift is 5, the scale 255 / 63 = 4 and the loss 8
            // - 6 = 2; red 0xF800 gives 11, 8 and 3.
            info.scale[i] = 255 / (m >> info.shift[i]);
            info.loss[i] = 8 - static_cast<uint32_t>(std::popcount(m));
        }
    }
    info.code = PixelFormatCode(bitCount, r, g, b);
    return info;
}

// A caller has to test for null before calling through the result.
TPixelConverter UploadConverter(uint32_t code) {
    switch (code) {
        case kFormat555: return ConvertRows16<ToPixel555>;
        case kFormat565: return Upload565;
        case kFormatRgb24: return ConvertRows<StoreRgb24, 3, false>;
        case kFormatBgr24: return ConvertRows<StoreBgr24, 3, false>;
        case kFormatXrgb32: return UploadXrgb32;
        case kFormatXbgr32: return ConvertRows<StoreXbgr32, 4, false>;
        default: return nullptr;
    }
}

TPixelConverter DrawToSurfaceConverter(uint32_t code) {
    switch (code) {
        case kFormat555: return ConvertRows<Store555, 2, true>;
        case kFormat565: return ConvertRows<Store565, 2, true>;
        case kFormatRgb24: return ConvertRows<StoreRgb24, 3, true>;
        case kFormatBgr24: return ConvertRows<StoreBgr24, 3, true>;
        // The only code whose pixels differ from the upload's: 0x80123456 is stored whole here and
        // as 0x00123456 there.
        case kFormatXrgb32: return ConvertRows<StoreXrgb32, 4, true>;
        case kFormatXbgr32: return ConvertRows<StoreXbgr32, 4, true>;
        default: return nullptr;
    }
}

// The codes covered must stay the same as in DrawToSurfaceConverter, or a format could be drawn
// plainly but not with a key.
TKeyedPixelConverter KeyedDrawToSurfaceConverter(uint32_t code) {
    switch (code) {
        case kFormat555: return ConvertRowsKeyed<Store555, 2>;
        case kFormat565: return ConvertRowsKeyed<Store565, 2>;
        case kFormatRgb24: return ConvertRowsKeyed<StoreRgb24, 3>;
        case kFormatBgr24: return ConvertRowsKeyed<StoreBgr24, 3>;
        case kFormatXrgb32: return ConvertRowsKeyed<StoreXrgb32, 4>;
        case kFormatXbgr32: return ConvertRowsKeyed<StoreXbgr32, 4>;
        default: return nullptr;
    }
}
