/*
 * Pixel loops over 32-bit words with alpha in the top byte, in two layers. The plain loops handle
 * one pixel at a time and define the result; the public functions try the vector twins first while
 * the vector flag is on and fall back to the plain loop. A twin answers true once it has done the
 * whole row or rectangle, so false has to mean that no pixel was written, or the fallback would
 * blend the same pixels twice. The rectangle functions add a byte pitch and otherwise reduce to
 * the row functions.
 */
#include "graphics/pixel_rows.h"

#include "graphics/argb_image.h"
#include "graphics/pixel_ops.h"

namespace pixel_rows_detail {

void AlphaCopyOpaqueRowPlain(uint32_t* dst, const uint32_t* src, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t a = src[i] >> 24;
        // Skipping leaves the whole destination word alone, its alpha byte included.
        if (a == 0)
            continue;
        dst[i] = a == 255 ? src[i] : BlendRgbOpaque(dst[i], a, src[i]);
    }
}

void AlphaCopyArgbRowPlain(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t s = src[i];
        // The division rounds down, so faint pixels can vanish: alpha 1 at opacity 254 gives 254 /
        // 255 = 0 and is skipped, while alpha 128 at opacity 128 gives 16384 / 255 = 64.
        const uint32_t a = opacity < 255 ? (s >> 24) * opacity / 255 : s >> 24;
        if (a == 0)
            continue;
        // Coverage reaches 255 only with full opacity and a source alpha of 255, so the copied
        // word is already opaque.
        if (a == 255)
            dst[i] = s;
        else if ((dst[i] >> 24) == 0)
            dst[i] = (s & 0x00FFFFFFu) | a << 24;
        else
            dst[i] = BlendArgbPixel(dst[i], a, s);
    }
}

// Source alpha plays no part in the coverage here; onto a transparent pixel it is masked off and
// replaced by the opacity.
void BlendArgbRowPlain(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    for (int32_t i = 0; i < count; ++i)
        dst[i] = (dst[i] >> 24) == 0 ? (src[i] & 0x00FFFFFFu) | opacity << 24
                                     : BlendArgbPixel(dst[i], opacity, src[i]);
}

void AddOpaqueRowPlain(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    for (int32_t i = 0; i < count; ++i)
        dst[i] = AddOpaque(dst[i], src[i], opacity);
}

void BlendColourRowPlain(uint32_t* dst, int32_t count, uint32_t colour) {
    const uint32_t a = colour >> 24;
    // The colour already carries its own alpha, so a transparent pixel can take the word
    // unchanged.
    for (int32_t i = 0; i < count; ++i)
        dst[i] = (dst[i] >> 24) != 0 ? BlendArgbPixel(dst[i], a, colour) : colour;
}

// r must lie in 0..255, since 255 - r is unsigned and would wrap. With channels 100 and 200 and r
// = 51 the sum is 20400 + 10200 = 30600, giving 120.
void MixOpaqueRowPlain(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t count, uint32_t r) {
    for (int32_t i = 0; i < count; ++i) {
        uint32_t out = 0xFF000000u;
        // The weights add up to 255, so a sum is at most 65025 and its quotient fits the byte
        // without spilling into the next channel.
        for (int shift : {16, 8, 0})
            out |= ((((a[i] >> shift) & 0xFF) * (255 - r) + ((b[i] >> shift) & 0xFF) * r) / 255) << shift;
        dst[i] = out;
    }
}

void MaskCopyOpaqueRowPlain(uint32_t* dst, const uint32_t* src, const uint8_t* cover, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t a = cover[i];
        if (a == 0)
            continue;
        // At full coverage the alpha byte is forced to 255, because the source's own alpha is not
        // consulted.
        dst[i] = a == 255 ? src[i] | 0xFF000000u : BlendRgbOpaque(dst[i], a, src[i]);
    }
}

void BlendCoverRowPlain(uint32_t* dst, const uint8_t* cover, int32_t count, uint32_t colour) {
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t a = cover[i];
        if (a == 0)
            continue;
        // Full coverage stores the colour with its own alpha, whereas a transparent pixel gets the
        // coverage instead: colour 0xFF102030 at coverage 64 becomes 0x40102030.
        if (a == 255)
            dst[i] = colour;
        else if ((dst[i] >> 24) == 0)
            dst[i] = (colour & 0x00FFFFFFu) | a << 24;
        else
            dst[i] = BlendArgbPixel(dst[i], a, colour);
    }
}

bool CpuHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
    // The static is initialised on the first call only, so later calls from the twins just read
    // the stored answer.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

}  // namespace pixel_rows_detail

using namespace pixel_rows_detail;

void AlphaCopyOpaqueRow(uint32_t* dst, const uint32_t* src, int32_t count) {
    // The short circuit matters: SSE2 is tried only after AVX2 has declined, so a row is never
    // blended by both.
    if (MmxEnabled() && (AlphaCopyOpaqueRowAvx2(dst, src, count) || AlphaCopyOpaqueRowSse2(dst, src, count)))
        return;
    AlphaCopyOpaqueRowPlain(dst, src, count);
}

void AlphaCopyArgbRow(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    if (MmxEnabled() &&
        (AlphaCopyArgbRowAvx2(dst, src, count, opacity) || AlphaCopyArgbRowSse2(dst, src, count, opacity)))
        return;
    AlphaCopyArgbRowPlain(dst, src, count, opacity);
}

namespace {
// A row loop over rows a pitch apart.
template <class Row>
void EachRow(uint32_t* dst, size_t dstPitch, const uint32_t* src, size_t srcPitch, int32_t rows, Row&& row) {
    // Pitches count bytes, so the cursors step as byte pointers and become pixel pointers again
    // only for the call.
    auto* d = reinterpret_cast<uint8_t*>(dst);
    auto* s = reinterpret_cast<const uint8_t*>(src);
    for (int32_t j = 0; j < rows; ++j, d += dstPitch, s += srcPitch)
        row(reinterpret_cast<uint32_t*>(d), reinterpret_cast<const uint32_t*>(s));
}
}  // namespace

// The processor is asked once for the whole rectangle, not once a row.
void AlphaCopyArgbRows(uint32_t* dst, size_t dstPitch, const uint32_t* src, size_t srcPitch, int32_t count,
                       int32_t rows, uint32_t opacity) {
    // There is no SSE2 twin for rectangles; the fallback can still reach SSE2 row by row through
    // AlphaCopyArgbRow.
    if (MmxEnabled() && AlphaCopyArgbRowsAvx2(dst, dstPitch, src, srcPitch, count, rows, opacity))
        return;
    EachRow(dst, dstPitch, src, srcPitch, rows,
            [&](uint32_t* d, const uint32_t* s) { AlphaCopyArgbRow(d, s, count, opacity); });
}

void BlendArgbRows(uint32_t* dst, size_t dstPitch, const uint32_t* src, size_t srcPitch, int32_t count,
                   int32_t rows, uint32_t opacity) {
    if (MmxEnabled() && BlendArgbRowsAvx2(dst, dstPitch, src, srcPitch, count, rows, opacity))
        return;
    EachRow(dst, dstPitch, src, srcPitch, rows,
            [&](uint32_t* d, const uint32_t* s) { BlendArgbRow(d, s, count, opacity); });
}

void BlendArgbRow(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    if (MmxEnabled() &&
        (BlendArgbRowAvx2(dst, src, count, opacity) || BlendArgbRowSse2(dst, src, count, opacity)))
        return;
    BlendArgbRowPlain(dst, src, count, opacity);
}

void AddOpaqueRow(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    if (MmxEnabled() &&
        (AddOpaqueRowAvx2(dst, src, count, opacity) || AddOpaqueRowSse2(dst, src, count, opacity)))
        return;
    AddOpaqueRowPlain(dst, src, count, opacity);
}

void MixOpaqueRow(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t count, uint32_t r) {
    // Mixing has no AVX2 twin, so SSE2 is the first choice even where AVX2 is present.
    if (MmxEnabled() && MixOpaqueRowSse2(dst, a, b, count, r))
        return;
    MixOpaqueRowPlain(dst, a, b, count, r);
}

void MaskCopyOpaqueRow(uint32_t* dst, const uint32_t* src, const uint8_t* cover, int32_t count) {
    if (MmxEnabled() &&
        (MaskCopyOpaqueRowAvx2(dst, src, cover, count) || MaskCopyOpaqueRowSse2(dst, src, cover, count)))
        return;
    MaskCopyOpaqueRowPlain(dst, src, cover, count);
}

void BlendColourRow(uint32_t* dst, int32_t count, uint32_t colour) {
    if (MmxEnabled() && (BlendColourRowAvx2(dst, count, colour) || BlendColourRowSse2(dst, count, colour)))
        return;
    BlendColourRowPlain(dst, count, colour);
}

void BlendCoverRow(uint32_t* dst, const uint8_t* cover, int32_t count, uint32_t colour) {
    // Only an AVX2 twin exists here; other processors go straight to the plain loop.
    if (MmxEnabled() && BlendCoverRowAvx2(dst, cover, count, colour))
        return;
    BlendCoverRowPlain(dst, cover, count, colour);
}
