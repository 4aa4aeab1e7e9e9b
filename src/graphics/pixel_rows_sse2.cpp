// SSE2 twins of the row loops. Channels are widened to 16-bit lanes and divided as Div255Lane
// says, so every byte matches the plain loops.
#include "graphics/pixel_rows.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace {

// Lanes of two pixels widened to 16 bits are B, G, R, A, B, G, R, A. Div255Lane: red lanes
// add nothing before the multiply and take one more at 255; the others add one and never meet
// 0xFFFF.
inline __m128i DivideInPlace(__m128i v) {
    // The constants list the lanes from A down to B, twice. At v = 255 red gives 255 x 257 =
    // 65535, high half 0, and the key adds the one back; the others give 256 x 257 = 65792, high
    // half 1. At v = 510 red stays at 1 while the others reach 2, so giving all lanes one bump
    // would change bytes.
    const __m128i bump = _mm_set_epi16(1, 0, 1, 1, 1, 0, 1, 1);
    const __m128i redKey = _mm_set_epi16(-1, 255, -1, -1, -1, 255, -1, -1);
    const __m128i q = _mm_mulhi_epu16(_mm_add_epi16(v, bump), _mm_set1_epi16(257));
    return _mm_sub_epi16(q, _mm_cmpeq_epi16(v, redKey));
}

// The alpha byte of each pixel spread over its four lanes.
inline __m128i AlphaLanes(__m128i wide) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(wide, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}

// (255 - a) * d + a * s per channel, divided in place; alpha byte 0xFF.
inline __m128i BlendOpaque4(__m128i d, __m128i s, __m128i aLo, __m128i aHi) {
    // The two weights sum to 255, so a lane reaches at most 255 x 255 = 65025 and the low halves
    // kept by mullo lose nothing. With a = 128, d = 100 and s = 200 the sum is 12700 + 25600 =
    // 38300, which divides to 150.
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const __m128i dLo = _mm_unpacklo_epi8(d, zero), dHi = _mm_unpackhi_epi8(d, zero);
    const __m128i sLo = _mm_unpacklo_epi8(s, zero), sHi = _mm_unpackhi_epi8(s, zero);
    const __m128i vLo =
        _mm_add_epi16(_mm_mullo_epi16(dLo, _mm_sub_epi16(full, aLo)), _mm_mullo_epi16(sLo, aLo));
    const __m128i vHi =
        _mm_add_epi16(_mm_mullo_epi16(dHi, _mm_sub_epi16(full, aHi)), _mm_mullo_epi16(sHi, aHi));
    // A weight of 0 or 255 does not return its input exactly in red: 200 x 255 divides to 199
    // there. Callers therefore put such pixels back with Select after the blend.
    const __m128i packed = _mm_packus_epi16(DivideInPlace(vLo), DivideInPlace(vHi));
    return _mm_or_si128(packed, _mm_set1_epi32(static_cast<int>(0xFF000000u)));
}

inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

}  // namespace

namespace pixel_rows_detail {

// Works in groups of four and passes the remainder to the plain loop, so a row shorter than four
// goes there whole. True means the row is finished.
bool AlphaCopyOpaqueRowSse2(uint32_t* dst, const uint32_t* src, int32_t count) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi32(255);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i alpha = _mm_srli_epi32(s, 24);
        const __m128i none = _mm_cmpeq_epi32(alpha, zero);
        const __m128i opaque = _mm_cmpeq_epi32(alpha, full);
        const int noneBits = _mm_movemask_epi8(none);
        if (noneBits == 0xFFFF)
            continue;
        if (_mm_movemask_epi8(opaque) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
            continue;
        }
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i aLo = AlphaLanes(_mm_unpacklo_epi8(s, zero));
        const __m128i aHi = AlphaLanes(_mm_unpackhi_epi8(s, zero));
        __m128i out = BlendOpaque4(d, s, aLo, aHi);
        // In a mixed group the end values bypass the division and its loss in red. Taking d for
        // the none pixels also keeps their alpha byte, which BlendOpaque4 has set to 0xFF.
        out = Select(opaque, s, out);
        out = Select(none, d, out);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), out);
    }
    AlphaCopyOpaqueRowPlain(dst + i, src + i, count - i);
    return true;
}

// The alpha copy onto alpha, or with kSourceAlpha false the plain copy at an opacity below
// 255, whose coverage is that opacity for every pixel.
template <bool kSourceAlpha>
static bool ArgbRowsSse2(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi32(255);
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    // Coverage k * opacity / 255 in the low half of each word: the product and the bump stay
    // within 16 bits, and the high halves stay 0.
    const __m128i factor = _mm_set1_epi32(static_cast<int>(opacity));
    const __m128i one = _mm_set1_epi32(1), multiplier = _mm_set1_epi32(257);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i a = kSourceAlpha ? _mm_srli_epi32(s, 24) : factor;
        // Alpha 128 at opacity 128 gives 16384, and (16385 x 257) >> 16 is 64. Below opacity 255
        // the result stops at 254, so whole then matches no pixel.
        if (kSourceAlpha && opacity < 255)
            a = _mm_mulhi_epu16(_mm_add_epi32(_mm_mullo_epi16(a, factor), one), multiplier);
        const __m128i none = _mm_cmpeq_epi32(a, zero);
        const __m128i whole = _mm_cmpeq_epi32(a, full);
        if (_mm_movemask_epi8(none) == 0xFFFF)
            continue;
        if (_mm_movemask_epi8(whole) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
            continue;
        }
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i dAlpha = _mm_srli_epi32(d, 24);
        const __m128i clear = _mm_cmpeq_epi32(dAlpha, zero);
        const __m128i solid = _mm_cmpeq_epi32(dAlpha, full);
        // Blends over partial alpha take the plain rule.
        const __m128i settled = _mm_or_si128(_mm_or_si128(none, whole), _mm_or_si128(clear, solid));
        // One pixel outside these cases sends its whole group of four to the plain loop, with the
        // original opacity and not the scaled coverage.
        if (_mm_movemask_epi8(settled) != 0xFFFF) {
            (kSourceAlpha ? AlphaCopyArgbRowPlain : BlendArgbRowPlain)(dst + i, src + i, 4, opacity);
            continue;
        }
        // Doubling each coverage inside its word, and then the word itself, fills the four lanes
        // of a pixel: a0 a0 a0 a0 a1 a1 a1 a1 in the low register.
        const __m128i pairs = _mm_or_si128(a, _mm_slli_epi32(a, 16));
        __m128i out = BlendOpaque4(d, s, _mm_unpacklo_epi32(pairs, pairs), _mm_unpackhi_epi32(pairs, pairs));
        // The order matters, as a later Select wins. A pixel with zero coverage over a clear
        // destination matches both clear and none; were none not last, it would take the source's
        // colour bytes with alpha 0 instead of staying as it was.
        out = Select(clear, _mm_or_si128(_mm_and_si128(s, rgb), _mm_slli_epi32(a, 24)), out);
        out = Select(whole, s, out);
        out = Select(none, d, out);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), out);
    }
    (kSourceAlpha ? AlphaCopyArgbRowPlain : BlendArgbRowPlain)(dst + i, src + i, count - i, opacity);
    return true;
}

bool AlphaCopyArgbRowSse2(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    return ArgbRowsSse2<true>(dst, src, count, opacity);
}

// At opacity 1 to 254 the source's alpha byte has no effect on the groups blended here: the result
// alpha is 255 over a solid pixel and the opacity over a clear one.
bool BlendArgbRowSse2(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    return ArgbRowsSse2<false>(dst, src, count, opacity);
}

bool AddOpaqueRowSse2(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    // The loop would still set alpha to 0xFF under every source pixel that is not black, so zero
    // opacity must leave before it.
    if (opacity == 0)
        return true;
    const __m128i zero = _mm_setzero_si128();
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    const __m128i alphaFull = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i factor = _mm_set1_epi16(static_cast<int16_t>(opacity));
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), rgb);
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        __m128i scaled = s;
        // Full opacity skips the division, which would turn a red of 200 into 199. At opacity 128
        // a channel of 200 becomes 25600 / 255 = 100.
        if (opacity != 255) {
            const __m128i lo = DivideInPlace(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), factor));
            const __m128i hi = DivideInPlace(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), factor));
            scaled = _mm_packus_epi16(lo, hi);
        }
        // The add stops at 255, so 200 + 100 does not wrap to 44. The black test that follows uses
        // s before scaling: a faint source that scales to zero still forces alpha to 0xFF.
        __m128i out = _mm_or_si128(_mm_adds_epu8(_mm_and_si128(d, rgb), scaled), alphaFull);
        // A black source leaves the pixel as it is, alpha byte included.
        out = Select(_mm_cmpeq_epi32(s, zero), d, out);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), out);
    }
    AddOpaqueRowPlain(dst + i, src + i, count - i, opacity);
    return true;
}

bool BlendColourRowSse2(uint32_t* dst, int32_t count, uint32_t colour) {
    const uint32_t a = colour >> 24;
    const __m128i full = _mm_set1_epi32(255);
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaFull = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    // The colour's share a * s is the same for every pixel of the row.
    const __m128i aLanes = _mm_set1_epi16(static_cast<int16_t>(a));
    const __m128i c = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour)), zero);
    // With a = 64 a channel of 255 contributes 64 x 255 = 16320; the destination's share is at
    // most 191 x 255 = 48705, so the sum is at most 65025 and fits its lane.
    const __m128i colourTerm = _mm_mullo_epi16(c, aLanes);
    const __m128i inverse = _mm_set1_epi16(static_cast<int16_t>(255 - a));
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        // Pixels below full alpha take the other rule; leave such groups to the plain loop.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(d, 24), full)) != 0xFFFF) {
            BlendColourRowPlain(dst + i, 4, colour);
            continue;
        }
        const __m128i dLo = _mm_unpacklo_epi8(d, zero), dHi = _mm_unpackhi_epi8(d, zero);
        const __m128i lo = DivideInPlace(_mm_add_epi16(_mm_mullo_epi16(dLo, inverse), colourTerm));
        const __m128i hi = DivideInPlace(_mm_add_epi16(_mm_mullo_epi16(dHi, inverse), colourTerm));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_or_si128(_mm_packus_epi16(lo, hi), alphaFull));
    }
    BlendColourRowPlain(dst + i, count - i, colour);
    return true;
}

bool MixOpaqueRowSse2(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t count, uint32_t r) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaFull = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    // r is the weight of b and must lie in 0 to 255, since 255 - r is unsigned and would wrap. At
    // 0 the colour is a's, at 255 it is b's, both exactly.
    const __m128i wa = _mm_set1_epi16(static_cast<int16_t>(255 - r)),
                  wb = _mm_set1_epi16(static_cast<int16_t>(r));
    const __m128i one = _mm_set1_epi16(1), m257 = _mm_set1_epi16(257);
    // The sum stays within 65025, where ((v + 1) x 257) >> 16 is v / 255 exactly.
    auto mix = [&](__m128i pa, __m128i pb) {
        // With r = 51, 100 from a and 200 from b give 20400 + 10200 = 30600, which divides to 120.
        // Unlike DivideInPlace, red gets no rule of its own here.
        const __m128i v = _mm_add_epi16(_mm_mullo_epi16(pa, wa), _mm_mullo_epi16(pb, wb));
        return _mm_mulhi_epu16(_mm_add_epi16(v, one), m257);
    };
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i lo = mix(_mm_unpacklo_epi8(pa, zero), _mm_unpacklo_epi8(pb, zero));
        const __m128i hi = mix(_mm_unpackhi_epi8(pa, zero), _mm_unpackhi_epi8(pb, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_or_si128(_mm_packus_epi16(lo, hi), alphaFull));
    }
    MixOpaqueRowPlain(dst + i, a + i, b + i, count - i, r);
    return true;
}

bool MaskCopyOpaqueRowSse2(uint32_t* dst, const uint32_t* src, const uint8_t* cover, int32_t count) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi32(255);
    const __m128i alphaFull = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        int32_t four = 0;
        // memcpy reads the four coverage bytes at any alignment, and the loop condition keeps the
        // read within count.
        __builtin_memcpy(&four, cover + i, 4);
        if (four == 0)
            continue;
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        // The coverage bytes become 16-bit lanes for the blend and 32-bit words for the masks, so
        // that each mask spans a whole pixel.
        const __m128i c16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero);
        const __m128i c32 = _mm_unpacklo_epi16(c16, zero);
        const __m128i none = _mm_cmpeq_epi32(c32, zero);
        const __m128i whole = _mm_cmpeq_epi32(c32, full);
        if (_mm_movemask_epi8(whole) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(s, alphaFull));
            continue;
        }
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        // Each pixel's coverage over its four lanes.
        const __m128i pairs = _mm_unpacklo_epi16(c16, c16);
        const __m128i aLo = _mm_unpacklo_epi32(pairs, pairs), aHi = _mm_unpackhi_epi32(pairs, pairs);
        __m128i out = BlendOpaque4(d, s, aLo, aHi);
        out = Select(whole, _mm_or_si128(s, alphaFull), out);
        out = Select(none, d, out);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), out);
    }
    MaskCopyOpaqueRowPlain(dst + i, src + i, cover + i, count - i);
    return true;
}

}  // namespace pixel_rows_detail

#else

namespace pixel_rows_detail {
// Without SSE2 each entry point still links but returns false and touches no pixel, so the row is
// still to be drawn.
bool AlphaCopyOpaqueRowSse2(uint32_t*, const uint32_t*, int32_t) { return false; }
bool AlphaCopyArgbRowSse2(uint32_t*, const uint32_t*, int32_t, uint32_t) { return false; }
bool BlendArgbRowSse2(uint32_t*, const uint32_t*, int32_t, uint32_t) { return false; }
bool AddOpaqueRowSse2(uint32_t*, const uint32_t*, int32_t, uint32_t) { return false; }
bool BlendColourRowSse2(uint32_t*, int32_t, uint32_t) { return false; }
bool MixOpaqueRowSse2(uint32_t*, const uint32_t*, const uint32_t*, int32_t, uint32_t) { return false; }
bool MaskCopyOpaqueRowSse2(uint32_t*, const uint32_t*, const uint8_t*, int32_t) { return false; }
}  // namespace pixel_rows_detail

#endif
