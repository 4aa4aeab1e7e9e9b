// AVX2 twins of the row loops, eight pixels a step. Built with -mavx2 and entered only after
// CpuHasAvx2, so this file calls nothing inline from other headers: a copy built here could be
// the one the linker keeps for the rest of the program.
#include "graphics/pixel_rows.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include <cstring>

namespace {

using namespace pixel_rows_detail;

// Lanes of pixels widened to 16 bits are B, G, R, A. Div255Lane: red lanes add nothing before
// the multiply and take one more at 255; the other lanes add one and never meet 0xFFFF.
inline __m256i BumpLanes() { return _mm256_set1_epi64x(0x0001000000010001); }
inline __m256i RedKeyLanes() { return _mm256_set1_epi64x(static_cast<long long>(0xFFFF00FFFFFFFFFFull)); }

inline __m256i Divide(__m256i v, __m256i bump, __m256i redKey) {
    const __m256i q = _mm256_mulhi_epu16(_mm256_add_epi16(v, bump), _mm256_set1_epi16(257));
    return _mm256_sub_epi16(q, _mm256_cmpeq_epi16(v, redKey));
}

inline __m256i Load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void Store(uint32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// The opaque rule d + (s - d) * a / 255 with alpha made full, where a holds each pixel's weight
// in both of its 16-bit lanes: even and odd bytes in 16-bit lanes (a 16-bit shift leaves the odd
// ones alone), blue and red in one register, green and alpha in the other. Div255Lane's bump and
// key: only red goes without the one and can meet 255.
inline __m256i BlendOpaqueLanes(__m256i d, __m256i s, __m256i a) {
    const __m256i low = _mm256_set1_epi32(0x00FF00FF);
    const __m256i multiplier = _mm256_set1_epi16(257);
    const __m256i bumpBr = _mm256_set1_epi32(1), bumpGa = _mm256_set1_epi16(1);
    const __m256i redKey = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i na = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
    const __m256i br = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(d, low), na),
                                                         _mm256_mullo_epi16(_mm256_and_si256(s, low), a)),
                                        bumpBr);
    const __m256i ga = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(d, 8), na),
                                                         _mm256_mullo_epi16(_mm256_srli_epi16(s, 8), a)),
                                        bumpGa);
    const __m256i qBr = _mm256_sub_epi16(_mm256_mulhi_epu16(br, multiplier), _mm256_cmpeq_epi16(br, redKey));
    const __m256i qGa = _mm256_mulhi_epu16(ga, multiplier);
    return _mm256_or_si256(_mm256_or_si256(qBr, _mm256_slli_epi16(qGa, 8)),
                           _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
}

// floor(v / d) for words below 2^24 + 2^17 as (v x m) >> shift with m = ceil(2^shift / d) in
// 64-bit products: exact while v times m x d - 2^shift stays below 2^shift (for 255 that is
// v < 2^32 / 254, for 65025 v < 2^40 / 63749).
template <uint32_t kM, int kShift>
inline __m256i MulShift(__m256i v) {
    const __m256i m = _mm256_set1_epi32(static_cast<int>(kM));
    const __m256i even = _mm256_mul_epu32(v, m);
    const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(v, 32), m);
    return _mm256_blend_epi32(_mm256_srli_epi64(even, kShift), _mm256_srli_epi64(odd, kShift - 32), 0xAA);
}

inline __m256i Quotient255(__m256i v) { return MulShift<0x01010102u, 32>(v); }
inline __m256i Quotient65025(__m256i v) { return MulShift<0x01020305u, 40>(v); }

// BlendArgbPixel for destination alphas of 1..254, coverage a (1..254) in each word. Red and
// blue divide twice by 255, which is one floor division by 65025. Green is summed at its place
// (256 y), where the first division comes out one low when 255 divides y and the quotient
// passes 65536; the second is exact.
[[gnu::always_inline]] inline __m256i BlendArgbPartial(__m256i d, __m256i s, __m256i a) {
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256i sa = _mm256_sub_epi32(_mm256_slli_epi32(a, 8), a);
    // (255 - a) * dA < 65536: the low halves' product is whole, the high halves stay 0.
    const __m256i k = _mm256_mullo_epi16(_mm256_sub_epi32(byte, a), _mm256_srli_epi32(d, 24));
    auto term = [&](int shift) {
        const __m256i sc = _mm256_and_si256(_mm256_srli_epi32(s, shift), byte);
        const __m256i dc = _mm256_and_si256(_mm256_srli_epi32(d, shift), byte);
        return _mm256_add_epi32(_mm256_mullo_epi32(sa, sc), _mm256_mullo_epi32(k, dc));
    };
    const __m256i r = _mm256_and_si256(Quotient65025(term(16)), byte);
    const __m256i b = _mm256_and_si256(Quotient65025(term(0)), byte);
    const __m256i y = term(8);
    const __m256i q = Quotient255(y);
    const __m256i rem = _mm256_sub_epi32(y, _mm256_sub_epi32(_mm256_slli_epi32(q, 8), q));
    __m256i place = _mm256_add_epi32(y, q);
    place = _mm256_add_epi32(place, _mm256_and_si256(_mm256_cmpeq_epi32(rem, _mm256_setzero_si256()),
                                                     _mm256_cmpgt_epi32(place, _mm256_set1_epi32(65536))));
    const __m256i g = _mm256_and_si256(Quotient255(place), _mm256_set1_epi32(0xFF00));
    // sa + k stays within 65025, where Div255Lane's ((v + 1) * 257) >> 16 is exact.
    const __m256i bumped = _mm256_add_epi32(_mm256_add_epi32(sa, k), _mm256_set1_epi32(1));
    const __m256i alpha = _mm256_srli_epi32(_mm256_add_epi32(_mm256_slli_epi32(bumped, 8), bumped), 16);
    return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(alpha, 24), _mm256_slli_epi32(r, 16)),
                           _mm256_or_si256(g, b));
}

}  // namespace

namespace pixel_rows_detail {

bool AlphaCopyOpaqueRowAvx2(uint32_t* dst, const uint32_t* src, int32_t count) {
    if (!CpuHasAvx2())
        return false;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full16 = _mm256_set1_epi16(255);
    const __m256i alphaFull = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    // Each pixel's alpha byte copied into the low byte of both its lanes.
    const __m256i spread = _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1, 3, -1,
                                            3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = Load(src + i);
        if (_mm256_testz_si256(s, alphaFull))
            continue;
        if (_mm256_testc_si256(s, alphaFull)) {
            Store(dst + i, s);
            continue;
        }
        const __m256i d = Load(dst + i);
        const __m256i a = _mm256_shuffle_epi8(s, spread);
        // Both lanes of a pixel hold its alpha, so these are whole-pixel masks.
        const __m256i none = _mm256_cmpeq_epi16(a, zero);
        const __m256i opaque = _mm256_cmpeq_epi16(a, full16);
        __m256i out = BlendOpaqueLanes(d, s, a);
        out = _mm256_blendv_epi8(out, s, opaque);
        out = _mm256_blendv_epi8(out, d, none);
        Store(dst + i, out);
    }
    AlphaCopyOpaqueRowPlain(dst + i, src + i, count - i);
    return true;
}

bool MaskCopyOpaqueRowAvx2(uint32_t* dst, const uint32_t* src, const uint8_t* cover, int32_t count) {
    if (!CpuHasAvx2())
        return false;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full16 = _mm256_set1_epi16(255);
    const __m256i alphaFull = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        long long eight = 0;
        std::memcpy(&eight, cover + i, 8);
        if (eight == 0)
            continue;
        const __m256i s = Load(src + i);
        if (eight == -1) {
            Store(dst + i, _mm256_or_si256(s, alphaFull));
            continue;
        }
        const __m256i c = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(eight));
        // Each pixel's coverage in both of its 16-bit lanes: whole-pixel masks.
        const __m256i a = _mm256_or_si256(c, _mm256_slli_epi32(c, 16));
        const __m256i none = _mm256_cmpeq_epi16(a, zero);
        const __m256i whole = _mm256_cmpeq_epi16(a, full16);
        const __m256i d = Load(dst + i);
        __m256i out = BlendOpaqueLanes(d, s, a);
        out = _mm256_blendv_epi8(out, _mm256_or_si256(s, alphaFull), whole);
        out = _mm256_blendv_epi8(out, d, none);
        Store(dst + i, out);
    }
    MaskCopyOpaqueRowPlain(dst + i, src + i, cover + i, count - i);
    return true;
}

// The alpha copy onto alpha, or with kSourceAlpha false the plain copy at an opacity below
// 255, whose coverage is that opacity for every pixel; one row.
template <bool kSourceAlpha>
[[gnu::always_inline]] static inline void ArgbRowAvx2(uint32_t* dst, const uint32_t* src, int32_t count,
                                                      uint32_t opacity) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi32(255);
    const __m256i rgb = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i alphaFull = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    // Coverage k * opacity / 255 in the low half of each word, as Div255Lane: the product and
    // the bump stay within 16 bits, and the high halves stay 0.
    const __m256i factor = _mm256_set1_epi32(static_cast<int>(opacity));
    const __m256i one = _mm256_set1_epi32(1), multiplier = _mm256_set1_epi32(257);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = Load(src + i);
        __m256i a = kSourceAlpha ? _mm256_srli_epi32(s, 24) : factor;
        if (kSourceAlpha && opacity < 255)
            a = _mm256_mulhi_epu16(_mm256_add_epi32(_mm256_mullo_epi16(a, factor), one), multiplier);
        const __m256i none = _mm256_cmpeq_epi32(a, zero);
        if (_mm256_testc_si256(none, _mm256_cmpeq_epi32(zero, zero)))
            continue;
        if (opacity == 255 && _mm256_testc_si256(s, alphaFull)) {
            Store(dst + i, s);
            continue;
        }
        const __m256i whole = _mm256_cmpeq_epi32(a, full);
        const __m256i d = Load(dst + i);
        // The opaque rule on even and odd bytes in 16-bit lanes, as the opaque row loop does,
        // with the pixel's coverage in both of its lanes.
        const __m256i pairs = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
        if (_mm256_testc_si256(d, alphaFull)) {
            // Over a picture that fills the screen every pixel under is opaque.
            __m256i out = BlendOpaqueLanes(d, s, pairs);
            out = _mm256_blendv_epi8(out, s, whole);
            Store(dst + i, _mm256_blendv_epi8(out, d, none));
            continue;
        }
        const __m256i dAlpha = _mm256_srli_epi32(d, 24);
        const __m256i clear = _mm256_cmpeq_epi32(dAlpha, zero);
        const __m256i solid = _mm256_cmpeq_epi32(dAlpha, full);
        const __m256i ones = _mm256_cmpeq_epi32(zero, zero);
        const bool anySolid = !_mm256_testz_si256(solid, ones);
        // Pixels of partial alpha under a partial coverage take the rule that keeps alpha.
        const bool anyPartial = !_mm256_testc_si256(
            _mm256_or_si256(_mm256_or_si256(none, whole), _mm256_or_si256(clear, solid)), ones);
        __m256i out = anyPartial ? BlendArgbPartial(d, s, a) : d;
        if (anySolid)
            out = _mm256_blendv_epi8(out, BlendOpaqueLanes(d, s, pairs), solid);
        out = _mm256_blendv_epi8(out, _mm256_or_si256(_mm256_and_si256(s, rgb), _mm256_slli_epi32(a, 24)),
                                 clear);
        out = _mm256_blendv_epi8(out, s, whole);
        out = _mm256_blendv_epi8(out, d, none);
        Store(dst + i, out);
    }
    if (i < count)
        (kSourceAlpha ? AlphaCopyArgbRowPlain : BlendArgbRowPlain)(dst + i, src + i, count - i, opacity);
}

// Rows each a pitch in bytes on from the one before: a picture's rectangle in one call.
template <bool kSourceAlpha>
static bool ArgbRowsAvx2(uint32_t* dst, size_t dstPitch, const uint32_t* src, size_t srcPitch, int32_t count,
                         int32_t rows, uint32_t opacity) {
    if (!CpuHasAvx2())
        return false;
    auto* d = reinterpret_cast<uint8_t*>(dst);
    auto* s = reinterpret_cast<const uint8_t*>(src);
    for (int32_t j = 0; j < rows; ++j, d += dstPitch, s += srcPitch)
        ArgbRowAvx2<kSourceAlpha>(reinterpret_cast<uint32_t*>(d), reinterpret_cast<const uint32_t*>(s), count,
                                  opacity);
    return true;
}

bool AlphaCopyArgbRowAvx2(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    return ArgbRowsAvx2<true>(dst, 0, src, 0, count, 1, opacity);
}

bool BlendArgbRowAvx2(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    return ArgbRowsAvx2<false>(dst, 0, src, 0, count, 1, opacity);
}

bool AlphaCopyArgbRowsAvx2(uint32_t* dst, size_t dstPitch, const uint32_t* src, size_t srcPitch,
                           int32_t count, int32_t rows, uint32_t opacity) {
    return ArgbRowsAvx2<true>(dst, dstPitch, src, srcPitch, count, rows, opacity);
}

bool BlendArgbRowsAvx2(uint32_t* dst, size_t dstPitch, const uint32_t* src, size_t srcPitch, int32_t count,
                       int32_t rows, uint32_t opacity) {
    return ArgbRowsAvx2<false>(dst, dstPitch, src, srcPitch, count, rows, opacity);
}

namespace {

template <bool kScale>
void AddRows(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i rgb = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i alphaFull = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i factor = _mm256_set1_epi16(static_cast<int16_t>(opacity));
    const __m256i bump = BumpLanes(), redKey = RedKeyLanes();
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = _mm256_and_si256(Load(src + i), rgb);
        const __m256i d = Load(dst + i);
        __m256i scaled = s;
        if (kScale) {
            const __m256i lo =
                Divide(_mm256_mullo_epi16(_mm256_unpacklo_epi8(s, zero), factor), bump, redKey);
            const __m256i hi =
                Divide(_mm256_mullo_epi16(_mm256_unpackhi_epi8(s, zero), factor), bump, redKey);
            scaled = _mm256_packus_epi16(lo, hi);
        }
        const __m256i out = _mm256_or_si256(_mm256_adds_epu8(_mm256_and_si256(d, rgb), scaled), alphaFull);
        // A black source leaves the pixel as it is, alpha byte included.
        Store(dst + i, _mm256_blendv_epi8(out, d, _mm256_cmpeq_epi32(s, zero)));
    }
    AddOpaqueRowPlain(dst + i, src + i, count - i, opacity);
}

}  // namespace

bool AddOpaqueRowAvx2(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    if (!CpuHasAvx2())
        return false;
    if (opacity == 0)
        return true;
    if (opacity == 255)
        AddRows<false>(dst, src, count, opacity);
    else
        AddRows<true>(dst, src, count, opacity);
    return true;
}

bool BlendColourRowAvx2(uint32_t* dst, int32_t count, uint32_t colour) {
    if (!CpuHasAvx2())
        return false;
    const uint32_t a = colour >> 24;
    // Even and odd bytes in 16-bit lanes: blue and red in one register, green and alpha in the
    // other, so no lane needs unpacking. The colour's share a * s, with Div255Lane's bump
    // already added, is the same for every pixel of the row; only red can meet its key.
    const __m256i low = _mm256_set1_epi32(0x00FF00FF);
    const __m256i inverse = _mm256_set1_epi16(static_cast<int16_t>(255 - a));
    const __m256i colourWord = _mm256_set1_epi32(static_cast<int>(colour));
    const __m256i shareBr =
        _mm256_set1_epi32(static_cast<int>(a * ((colour >> 16) & 0xFF) << 16 | (a * (colour & 0xFF) + 1)));
    // Alpha lanes get a * 255 + 1, so that an opaque pixel's comes out 255 with no masking.
    const __m256i shareGa =
        _mm256_set1_epi32(static_cast<int>((a * 255 + 1) << 16 | (a * ((colour >> 8) & 0xFF) + 1)));
    const __m256i redKey = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i multiplier = _mm256_set1_epi16(257);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i d = Load(dst + i);
        // The sign-extended alpha byte equals the sign word only for alpha 0 and 255; pixels of
        // partial alpha take the other rule, so such groups go to the plain loop.
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_srai_epi32(d, 24), _mm256_srai_epi32(d, 31))) !=
            -1) {
            BlendColourRowPlain(dst + i, 8, colour);
            continue;
        }
        const __m256i br = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(d, low), inverse), shareBr);
        const __m256i ga = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(d, 8), inverse), shareGa);
        const __m256i qBr =
            _mm256_sub_epi16(_mm256_mulhi_epu16(br, multiplier), _mm256_cmpeq_epi16(br, redKey));
        const __m256i qGa = _mm256_mulhi_epu16(ga, multiplier);
        const __m256i out = _mm256_or_si256(qBr, _mm256_slli_epi16(qGa, 8));
        // Transparent pixels (sign bit clear) take the colour itself.
        Store(dst + i,
              _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(colourWord), _mm256_castsi256_ps(out),
                                                   _mm256_castsi256_ps(d))));
    }
    BlendColourRowPlain(dst + i, count - i, colour);
    return true;
}

namespace {

// x / 255 rounded down in each 32-bit lane: the multiply-high by 0x80808081 shifted by 39.
inline __m256i DivideWords(__m256i x) {
    const __m256i magic = _mm256_set1_epi32(static_cast<int>(0x80808081u));
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(x, magic), 32);
    const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(x, 32), magic);
    return _mm256_srli_epi32(_mm256_blend_epi32(even, odd, 0xAA), 7);
}

// Div255 of each lane as the scalar one computes it: the floor, one lower where x is a multiple
// of 255 whose quotient passes 65536.
inline __m256i Div255Words(__m256i x) {
    const __m256i q = DivideWords(x);
    const __m256i exact = _mm256_cmpeq_epi32(x, _mm256_sub_epi32(_mm256_slli_epi32(q, 8), q));
    const __m256i big = _mm256_cmpgt_epi32(q, _mm256_set1_epi32(65536));
    return _mm256_add_epi32(q, _mm256_and_si256(exact, big));
}

// v / 255 rounded down for lanes of at most 65025: ((v + 1) + ((v + 1) >> 8)) >> 8.
inline __m256i DivideSmall(__m256i v) {
    const __m256i w = _mm256_add_epi32(v, _mm256_set1_epi32(1));
    return _mm256_srli_epi32(_mm256_add_epi32(w, _mm256_srli_epi32(w, 8)), 8);
}

// Products that stay below 65536, taken in the low 16-bit half of each lane.
inline __m256i MulSmall(__m256i a, __m256i b) { return _mm256_mullo_epi16(a, b); }

}  // namespace

bool BlendCoverRowAvx2(uint32_t* dst, const uint8_t* cover, int32_t count, uint32_t colour) {
    if (!CpuHasAvx2())
        return false;
    // One pixel a 32-bit lane, each channel in its own register, so that the translucent rule's
    // terms (near 2^32 for green summed in place) keep every bit the scalar sums keep.
    const __m256i byte = _mm256_set1_epi32(0xFF), greenMask = _mm256_set1_epi32(0xFF00);
    const __m256i full = _mm256_set1_epi32(255), zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1);
    const __m256i colourWord = _mm256_set1_epi32(static_cast<int>(colour));
    const __m256i colourRgb = _mm256_set1_epi32(static_cast<int>(colour & 0x00FFFFFFu));
    const __m256i sR = _mm256_set1_epi32(static_cast<int>((colour >> 16) & 0xFF));
    const __m256i sG = _mm256_set1_epi32(static_cast<int>(colour & 0xFF00));
    const __m256i sGLow = _mm256_set1_epi32(static_cast<int>((colour >> 8) & 0xFF));
    const __m256i sB = _mm256_set1_epi32(static_cast<int>(colour & 0xFF));
    const __m256i alphaFull = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t eight = 0;
        std::memcpy(&eight, cover + i, 8);
        if (eight == 0)
            continue;
        const __m256i a = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cover + i)));
        const __m256i d = Load(dst + i);
        const __m256i dA = _mm256_srli_epi32(d, 24);
        const __m256i dR = _mm256_and_si256(_mm256_srli_epi32(d, 16), byte);
        const __m256i dB = _mm256_and_si256(d, byte);
        const __m256i na = _mm256_sub_epi32(full, a);
        const __m256i opaque = _mm256_cmpeq_epi32(dA, full);
        const __m256i clear = _mm256_cmpeq_epi32(dA, zero);
        __m256i out = zero;
        if (!_mm256_testz_si256(opaque, opaque)) {
            // BlendRgbOpaque: each channel's term divided at its place in the word, which for
            // red is one lower on the multiples of 255 from 510 on.
            const __m256i dG = _mm256_and_si256(_mm256_srli_epi32(d, 8), byte);
            const __m256i r = _mm256_add_epi32(MulSmall(na, dR), MulSmall(a, sR));
            const __m256i g = _mm256_add_epi32(MulSmall(na, dG), MulSmall(a, sGLow));
            const __m256i b = _mm256_add_epi32(MulSmall(na, dB), MulSmall(a, sB));
            __m256i qr = DivideSmall(r);
            const __m256i exact = _mm256_cmpeq_epi32(r, _mm256_sub_epi32(_mm256_slli_epi32(qr, 8), qr));
            qr = _mm256_add_epi32(qr, _mm256_and_si256(exact, _mm256_cmpgt_epi32(qr, one)));
            out = _mm256_or_si256(_mm256_or_si256(alphaFull, _mm256_slli_epi32(qr, 16)),
                                  _mm256_or_si256(_mm256_slli_epi32(DivideSmall(g), 8), DivideSmall(b)));
        }
        if (_mm256_movemask_epi8(_mm256_or_si256(opaque, clear)) != -1) {
            // BlendArgbPixel below full destination alpha. Red and blue sums stay below
            // 255 x 65536, where both divisions are exact floors; green, summed in place, takes
            // the scalar rule twice.
            const __m256i k = MulSmall(na, dA);
            const __m256i sa = MulSmall(full, a);
            const __m256i dG = _mm256_and_si256(d, greenMask);
            const __m256i r = DivideSmall(
                DivideWords(_mm256_add_epi32(_mm256_mullo_epi32(sa, sR), _mm256_mullo_epi32(k, dR))));
            const __m256i g = Div255Words(
                Div255Words(_mm256_add_epi32(_mm256_mullo_epi32(sa, sG), _mm256_mullo_epi32(k, dG))));
            const __m256i b = DivideSmall(
                DivideWords(_mm256_add_epi32(_mm256_mullo_epi32(sa, sB), _mm256_mullo_epi32(k, dB))));
            const __m256i alpha = DivideSmall(_mm256_add_epi32(sa, k));
            const __m256i translucent =
                _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(alpha, 24), _mm256_slli_epi32(r, 16)),
                                _mm256_or_si256(_mm256_and_si256(g, greenMask), b));
            out = _mm256_blendv_epi8(translucent, out, opaque);
        }
        out = _mm256_blendv_epi8(out, _mm256_or_si256(colourRgb, _mm256_slli_epi32(a, 24)), clear);
        out = _mm256_blendv_epi8(out, colourWord, _mm256_cmpeq_epi32(a, full));
        out = _mm256_blendv_epi8(out, d, _mm256_cmpeq_epi32(a, zero));
        Store(dst + i, out);
    }
    BlendCoverRowPlain(dst + i, cover + i, count - i, colour);
    return true;
}

bool Upload565RowAvx2(uint8_t* dst, const uint32_t* src, int32_t count) {
    if (!CpuHasAvx2())
        return false;
    // Red and blue keep their top five bits in the two halves of each word; one multiply-add
    // places both (times eight), green joins them, and one shift drops the eight.
    const __m256i redBlue = _mm256_set1_epi32(0x00F800F8), green = _mm256_set1_epi32(0xFC00);
    const __m256i place = _mm256_set1_epi32(2048 << 16 | 1);
    auto pack = [&](__m256i c) {
        const __m256i rb = _mm256_madd_epi16(_mm256_and_si256(c, redBlue), place);
        return _mm256_srli_epi32(_mm256_add_epi32(rb, _mm256_srli_epi32(_mm256_and_si256(c, green), 2)), 3);
    };
    int32_t x = 0;
    for (; x + 16 <= count; x += 16) {
        const __m256i words = _mm256_packus_epi32(pack(Load(src + x)), pack(Load(src + x + 8)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x * 2), _mm256_permute4x64_epi64(words, 0xD8));
    }
    for (; x < count; ++x) {
        const uint32_t c = src[x];
        const uint16_t v =
            static_cast<uint16_t>(((c >> 8) & 0xF800) | ((c >> 5) & 0x7E0) | ((c >> 3) & 0x1F));
        std::memcpy(dst + x * 2, &v, 2);
    }
    return true;
}

}  // namespace pixel_rows_detail

#else

namespace pixel_rows_detail {
bool AlphaCopyOpaqueRowAvx2(uint32_t*, const uint32_t*, int32_t) { return false; }
bool AlphaCopyArgbRowAvx2(uint32_t*, const uint32_t*, int32_t, uint32_t) { return false; }
bool BlendArgbRowAvx2(uint32_t*, const uint32_t*, int32_t, uint32_t) { return false; }
bool AlphaCopyArgbRowsAvx2(uint32_t*, size_t, const uint32_t*, size_t, int32_t, int32_t, uint32_t) {
    return false;
}
bool BlendArgbRowsAvx2(uint32_t*, size_t, const uint32_t*, size_t, int32_t, int32_t, uint32_t) {
    return false;
}
bool AddOpaqueRowAvx2(uint32_t*, const uint32_t*, int32_t, uint32_t) { return false; }
bool BlendColourRowAvx2(uint32_t*, int32_t, uint32_t) { return false; }
bool MaskCopyOpaqueRowAvx2(uint32_t*, const uint32_t*, const uint8_t*, int32_t) { return false; }
bool BlendCoverRowAvx2(uint32_t*, const uint8_t*, int32_t, uint32_t) { return false; }
bool Upload565RowAvx2(uint8_t*, const uint32_t*, int32_t) { return false; }
}  // namespace pixel_rows_detail

#endif
