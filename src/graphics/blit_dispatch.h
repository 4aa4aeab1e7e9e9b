// The blitter tables a drawable draws through: four kinds (plain, stretched, colour, colour
// stretched), each with one table for targets with an alpha channel and one for opaque
// targets, 32 entries indexed by the draw mode's low five bits.
#pragma once
#include <cstdint>

#include "graphics/rect.h"

class TArgbImageBase;
class TDrawParam;

enum class BlitKind { Plain, Stretched, Colour, ColourStretched };

// The caller has clipped everything: the destination is (x, y, x + width, y + height), the
// source the rectangle (or its nearest-neighbour mapping when stretched). Plain kinds get the
// rectangle's own size as width and height.
using BlitEntry = void (*)(TArgbImageBase& target, int32_t x, int32_t y, const TDrawParam& param,
                           const TRect& source, int32_t width, int32_t height);

BlitEntry GetBlitEntry(BlitKind kind, bool alphaTarget, uint32_t mode);
