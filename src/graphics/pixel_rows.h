// Row loops of the hottest operators, with SSE2 twins taken while the vector flag is on
// (EnableMmx); the twins give exactly the bytes of the plain loops.
#pragma once
#include <cstdint>

// Alpha copy onto an opaque target at full opacity: coverage is the source alpha (0 skips,
// 255 copies the word, else BlendRgbOpaque).
void AlphaCopyOpaqueRow(uint32_t* dst, const uint32_t* src, int32_t count);
// AddOpaque of each source pixel at one opacity.
void AddOpaqueRow(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);
// BlendColourOver on one row: the colour (alpha 1..254) blended over pixels with alpha and
// stored onto transparent ones.
void BlendColourRow(uint32_t* dst, int32_t count, uint32_t colour);

namespace pixel_rows_detail {
// The plain loops, for the twins' tails and for tests.
void AlphaCopyOpaqueRowPlain(uint32_t* dst, const uint32_t* src, int32_t count);
void AddOpaqueRowPlain(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);
void BlendColourRowPlain(uint32_t* dst, int32_t count, uint32_t colour);
// The SSE2 twins; false when this build has none.
bool AlphaCopyOpaqueRowSse2(uint32_t* dst, const uint32_t* src, int32_t count);
bool AddOpaqueRowSse2(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);
bool BlendColourRowSse2(uint32_t* dst, int32_t count, uint32_t colour);
}  // namespace pixel_rows_detail
