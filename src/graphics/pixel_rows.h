// Row loops of the hottest operators, with vector twins taken while the vector flag is on
// (EnableMmx): AVX2 where the processor has it, else SSE2. The twins give exactly the bytes of
// the plain loops.
#pragma once
#include <cstddef>
#include <cstdint>

// Alpha copy onto an opaque target at full opacity: coverage is the source alpha (0 skips,
// 255 copies the word, else BlendRgbOpaque).
void AlphaCopyOpaqueRow(uint32_t* dst, const uint32_t* src, int32_t count);
// Alpha copy onto a target with an alpha channel at an opacity of 1..255: coverage is the
// source alpha scaled by the opacity (0 skips, 255 copies the word); a transparent pixel takes
// the source colour at that coverage, any other BlendArgbPixel.
void AlphaCopyArgbRow(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);
// AlphaCopyArgbRow over `rows` rows, each row a pitch in bytes on from the one before.
void AlphaCopyArgbRows(uint32_t* dst, size_t dstPitch, const uint32_t* src, size_t srcPitch, int32_t count,
                       int32_t rows, uint32_t opacity);
// The plain copy onto a target with an alpha channel at an opacity of 1..254: a transparent
// pixel takes the source colour with the opacity as its alpha, any other BlendArgbPixel.
void BlendArgbRow(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);
// BlendArgbRow over `rows` rows, as AlphaCopyArgbRows.
void BlendArgbRows(uint32_t* dst, size_t dstPitch, const uint32_t* src, size_t srcPitch, int32_t count,
                   int32_t rows, uint32_t opacity);
// AddOpaque of each source pixel at one opacity.
void AddOpaqueRow(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);
// Two opaque pictures mixed by r: per channel (a x (255 - r) + b x r) / 255, alpha 0xFF.
void MixOpaqueRow(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t count, uint32_t r);
// The masked copy onto an opaque target, coverage per pixel: 0 skips, 255 stores the source
// made opaque, else BlendRgbOpaque.
void MaskCopyOpaqueRow(uint32_t* dst, const uint32_t* src, const uint8_t* cover, int32_t count);
// BlendColourOver on one row: the colour (alpha 1..254) blended over pixels with alpha and
// stored onto transparent ones.
void BlendColourRow(uint32_t* dst, int32_t count, uint32_t colour);
// The grey glyph loop on one row, coverage per pixel: 0 skips, 255 stores the colour, onto a
// transparent pixel the colour with the coverage as alpha, else BlendArgbPixel.
void BlendCoverRow(uint32_t* dst, const uint8_t* cover, int32_t count, uint32_t colour);

namespace pixel_rows_detail {
// Div255InPlace of a channel term v <= 65025 as the twins compute it in 16-bit lanes:
// ((v + 1) * 257) >> 16, except red, which takes (v * 257 + 1) >> 16 and so drops by one on
// the multiples of 255 from 510 on; v * 257 + 1 carries into bit 16 beyond v >> 8 only at 255.
constexpr uint32_t Div255Lane(uint32_t v, bool red) {
    return red ? ((v * 257) >> 16) + (v == 255 ? 1 : 0) : ((v + 1) * 257) >> 16;
}

// The plain loops, for the twins' tails and for tests.
void AlphaCopyOpaqueRowPlain(uint32_t* dst, const uint32_t* src, int32_t count);
void AlphaCopyArgbRowPlain(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);
void BlendArgbRowPlain(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);
void AddOpaqueRowPlain(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);
void BlendColourRowPlain(uint32_t* dst, int32_t count, uint32_t colour);
void MixOpaqueRowPlain(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t count, uint32_t r);
void MaskCopyOpaqueRowPlain(uint32_t* dst, const uint32_t* src, const uint8_t* cover, int32_t count);
void BlendCoverRowPlain(uint32_t* dst, const uint8_t* cover, int32_t count, uint32_t colour);
// The vector twins; false when this build or this processor has none.
bool AlphaCopyOpaqueRowSse2(uint32_t* dst, const uint32_t* src, int32_t count);
bool AlphaCopyArgbRowSse2(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);
bool BlendArgbRowSse2(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);
bool AddOpaqueRowSse2(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);
bool BlendColourRowSse2(uint32_t* dst, int32_t count, uint32_t colour);
bool MixOpaqueRowSse2(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t count, uint32_t r);
bool MaskCopyOpaqueRowSse2(uint32_t* dst, const uint32_t* src, const uint8_t* cover, int32_t count);
bool AlphaCopyOpaqueRowAvx2(uint32_t* dst, const uint32_t* src, int32_t count);
bool AlphaCopyArgbRowAvx2(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);
bool BlendArgbRowAvx2(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);
bool AlphaCopyArgbRowsAvx2(uint32_t* dst, size_t dstPitch, const uint32_t* src, size_t srcPitch,
                           int32_t count, int32_t rows, uint32_t opacity);
bool BlendArgbRowsAvx2(uint32_t* dst, size_t dstPitch, const uint32_t* src, size_t srcPitch, int32_t count,
                       int32_t rows, uint32_t opacity);
bool AddOpaqueRowAvx2(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);
bool BlendColourRowAvx2(uint32_t* dst, int32_t count, uint32_t colour);
bool MaskCopyOpaqueRowAvx2(uint32_t* dst, const uint32_t* src, const uint8_t* cover, int32_t count);
bool BlendCoverRowAvx2(uint32_t* dst, const uint8_t* cover, int32_t count, uint32_t colour);
// One row of ToPixel565 words, stored at any byte address.
bool Upload565RowAvx2(uint8_t* dst, const uint32_t* src, int32_t count);
// Whether the processor and the system run AVX2 code.
bool CpuHasAvx2();
}  // namespace pixel_rows_detail
