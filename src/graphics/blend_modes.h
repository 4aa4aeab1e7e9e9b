// The draw-mode word of a drawable: which bits pick the colour key, the operator, source alpha,
// mask, zoom and colour drawing, and how its low five bits index the blitter tables.
#pragma once
#include <cstdint>

namespace draw_mode {
constexpr uint32_t kKeyed = 0x01;
constexpr uint32_t kOpMask = 0x06;
constexpr uint32_t kSourceAlpha = 0x08;
constexpr uint32_t kMask = 0x10;
constexpr uint32_t kZoom = 0x20;
constexpr uint32_t kColour = 0x40;
constexpr uint32_t kSourceRectSet = 0x100;
constexpr uint32_t kIndexMask = 31;  // entry index into every blitter table

constexpr uint32_t kOpNormal = 0;
constexpr uint32_t kOpAdd = 2;
constexpr uint32_t kOpSubtract = 4;
constexpr uint32_t kOpMultiply = 6;
}  // namespace draw_mode
