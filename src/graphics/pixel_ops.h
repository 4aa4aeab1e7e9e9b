// Pixel operators: the pure functions that combine one destination pixel with one source
// pixel (or colour) at an opacity. Every raster loop goes through them, so their rounding is
// fixed bit for bit; pixels are 0xAARRGGBB words.
#pragma once
#include <cstdint>

namespace pixel_ops_detail {
constexpr uint32_t kRgbMask = 0x00ffffff;
constexpr uint32_t kAlphaMask = 0xff000000;
constexpr uint32_t kRedMask = 0x00ff0000;
constexpr uint32_t kGreenMask = 0x0000ff00;
constexpr uint32_t kBlueMask = 0x000000ff;
}  // namespace pixel_ops_detail

// x / 255 through a multiply: exact floor for x <= 65025; larger x only where a rule says so.
constexpr uint32_t Div255(uint32_t x) {
    return static_cast<uint32_t>((static_cast<uint64_t>(x) * 0x01010101u + 0x10000u) >> 32);
}

// A channel term v (0..65025) divided while it sits at bit position `shift`. For red this is one
// lower than v / 255 when v is a multiple of 255 of at least 510; blends depend on that.
constexpr uint32_t Div255InPlace(uint32_t v, unsigned shift, uint32_t mask) {
    return Div255(v << shift) & mask;
}

constexpr uint32_t AlphaOf(uint32_t c) { return c >> 24; }

// The carry word of a per-channel add: 0xff in each of the low three bytes that overflowed.
constexpr uint32_t SaturateCarry(uint32_t d, uint32_t s) {
    return (((((d ^ s) & 0xfefefeu) + ((d & s) << 1)) >> 8 & 0x10101u) + 0x7f7f7fu) ^ 0x7f7f7fu;
}

// Per channel of the low 24 bits: min(255, d + s). The top byte is left undefined.
constexpr uint32_t AddSaturateRgb(uint32_t d, uint32_t s) {
    const uint32_t c = SaturateCarry(d, s);
    return (d + s - c) | c;
}

// Per channel of the low 24 bits: max(0, d - s). The top byte is left undefined.
constexpr uint32_t SubSaturateRgb(uint32_t d, uint32_t s) {
    const uint32_t c = SaturateCarry(~d, s);
    return (c | d) - (c | s);
}

// The source colour's channels each multiplied by f and divided in place; alpha byte 0.
constexpr uint32_t ScaleRgb(uint32_t s, uint32_t f) {
    using namespace pixel_ops_detail;
    return Div255InPlace(((s >> 16) & 0xff) * f, 16, kRedMask) |
           Div255InPlace(((s >> 8) & 0xff) * f, 8, kGreenMask) | Div255InPlace((s & 0xff) * f, 0, kBlueMask);
}

// ---- Operators for an opaque target (the destination alpha is ignored) ----

constexpr uint32_t BlendRgbOpaque(uint32_t dst, uint32_t a, uint32_t src) {
    using namespace pixel_ops_detail;
    const uint32_t na = 255 - a;
    const uint32_t r = na * ((dst >> 16) & 0xff) + a * ((src >> 16) & 0xff);
    const uint32_t g = na * ((dst >> 8) & 0xff) + a * ((src >> 8) & 0xff);
    const uint32_t b = na * (dst & 0xff) + a * (src & 0xff);
    return kAlphaMask | Div255InPlace(r, 16, kRedMask) | Div255InPlace(g, 8, kGreenMask) |
           Div255InPlace(b, 0, kBlueMask);
}

// The effective coverage of a source alpha under an opacity (0 means nothing is drawn).
constexpr uint32_t EffectiveAlpha(uint32_t sourceAlpha, uint32_t opacity) {
    return opacity < 255 ? Div255(sourceAlpha * opacity) : sourceAlpha;
}

constexpr uint32_t BlendOpacityOpaque(uint32_t dst, uint32_t src, uint32_t opacity) {
    if (opacity == 0)
        return dst;
    if (opacity == 255)
        return src;
    return BlendRgbOpaque(dst, opacity, src);
}

constexpr uint32_t BlendAlphaOpaque(uint32_t dst, uint32_t src, uint32_t opacity) {
    if (AlphaOf(src) == 0 || opacity == 0)
        return dst;
    const uint32_t a = EffectiveAlpha(AlphaOf(src), opacity);
    if (a == 0)
        return dst;
    if (a == 255)
        return src;
    return BlendRgbOpaque(dst, a, src);
}

// Channels of d moved towards d * s / 255 by a / 255; the wrap of the difference is intended.
constexpr uint32_t MultiplyChannel(uint32_t d, uint32_t a, uint32_t s) {
    if (a == 255)
        return Div255(d * s);
    const uint32_t m = Div255(a * s);
    const uint32_t k = (m - a) * d;
    const uint32_t q = static_cast<uint32_t>((static_cast<uint64_t>(k) * 0x01010101u + 0x10000u) >> 32);
    return (d + q) & 0xff;
}

constexpr uint32_t MultiplyRgbMix(uint32_t d, uint32_t a, uint32_t s) {
    using namespace pixel_ops_detail;
    return kAlphaMask | MultiplyChannel((d >> 16) & 0xff, a, (s >> 16) & 0xff) << 16 |
           MultiplyChannel((d >> 8) & 0xff, a, (s >> 8) & 0xff) << 8 | MultiplyChannel(d & 0xff, a, s & 0xff);
}

constexpr uint32_t AddOpaque(uint32_t dst, uint32_t src, uint32_t opacity) {
    using namespace pixel_ops_detail;
    uint32_t s = src & kRgbMask;
    if (s == 0 || opacity == 0)
        return dst;
    if (opacity != 255)
        s = ScaleRgb(s, opacity);
    return kAlphaMask | (AddSaturateRgb(dst, s) & kRgbMask);
}

constexpr uint32_t SubOpaque(uint32_t dst, uint32_t src, uint32_t opacity) {
    using namespace pixel_ops_detail;
    uint32_t s = src & kRgbMask;
    if (s == 0 || opacity == 0)
        return dst;
    if (opacity != 255)
        s = ScaleRgb(s, opacity);
    return kAlphaMask | (SubSaturateRgb(dst, s) & kRgbMask);
}

constexpr uint32_t AddAlphaOpaque(uint32_t dst, uint32_t src, uint32_t opacity) {
    using namespace pixel_ops_detail;
    uint32_t s = src & kRgbMask;
    if (s == 0 || AlphaOf(src) == 0 || opacity == 0)
        return dst;
    const uint32_t a = EffectiveAlpha(AlphaOf(src), opacity);
    if (a == 0)
        return dst;
    if (a != 255)
        s = ScaleRgb(s, a);
    return kAlphaMask | (AddSaturateRgb(dst, s) & kRgbMask);
}

constexpr uint32_t SubAlphaOpaque(uint32_t dst, uint32_t src, uint32_t opacity) {
    using namespace pixel_ops_detail;
    uint32_t s = src & kRgbMask;
    if (s == 0 || AlphaOf(src) == 0 || opacity == 0)
        return dst;
    const uint32_t a = EffectiveAlpha(AlphaOf(src), opacity);
    if (a == 0)
        return dst;
    if (a != 255)
        s = ScaleRgb(s, a);
    return kAlphaMask | (SubSaturateRgb(dst, s) & kRgbMask);
}

constexpr uint32_t MultiplyOpaque(uint32_t dst, uint32_t src, uint32_t opacity) {
    if (opacity == 0)
        return dst;
    return MultiplyRgbMix(dst, opacity, src);
}

constexpr uint32_t MultiplyAlphaOpaque(uint32_t dst, uint32_t src, uint32_t opacity) {
    if (AlphaOf(src) == 0 || opacity == 0)
        return dst;
    const uint32_t a = EffectiveAlpha(AlphaOf(src), opacity);
    if (a == 0)
        return dst;
    return MultiplyRgbMix(dst, a, src);
}

// ---- Operators for a target with an alpha channel ----

// Source over destination. Below full destination alpha the colour is not divided by the new
// alpha, so translucent over translucent comes out darker; the look of the game relies on it.
constexpr uint32_t BlendArgbPixel(uint32_t dst, uint32_t a, uint32_t src) {
    using namespace pixel_ops_detail;
    const uint32_t dA = AlphaOf(dst);
    if (dA == 255)
        return BlendRgbOpaque(dst, a, src);
    const uint32_t k = (255 - a) * dA;
    const uint32_t sa = 255 * a;
    const uint32_t r = Div255(Div255(sa * ((src >> 16) & 0xff) + k * ((dst >> 16) & 0xff)));
    // Green is summed at its place in the word, as the original loop does; it rounds differently.
    const uint32_t g = Div255(Div255(sa * (src & kGreenMask) + k * (dst & kGreenMask))) & kGreenMask;
    const uint32_t b = Div255(Div255(sa * (src & 0xff) + k * (dst & 0xff)));
    const uint32_t alpha = Div255(sa + k);
    return alpha << 24 | (r & 0xff) << 16 | g | (b & 0xff);
}

constexpr uint32_t BlendArgbOpacity(uint32_t dst, uint32_t src, uint32_t opacity) {
    using namespace pixel_ops_detail;
    if (AlphaOf(src) == 0 || opacity == 0)
        return dst;
    const uint32_t a = EffectiveAlpha(AlphaOf(src), opacity);
    if (a == 0)
        return dst;
    if (a == 255)
        return src;
    if (AlphaOf(dst) == 0)
        return (src & kRgbMask) | a << 24;
    return BlendArgbPixel(dst, a, src);
}

constexpr uint32_t BlendOpacityArgb(uint32_t dst, uint32_t src, uint32_t opacity) {
    using namespace pixel_ops_detail;
    if (opacity == 0)
        return dst;
    if (opacity == 255)
        return src;
    if (AlphaOf(dst) == 0)
        return (src & kRgbMask) | kAlphaMask;
    return BlendArgbPixel(dst, opacity, src);
}

constexpr uint32_t AddArgb(uint32_t dst, uint32_t src, uint32_t opacity) {
    using namespace pixel_ops_detail;
    uint32_t s = src & kRgbMask;
    if (s == 0 || opacity == 0)
        return dst;
    if (AlphaOf(dst) == 0)
        return 0;
    if (opacity != 255)
        s = ScaleRgb(s, opacity);
    return (dst & kAlphaMask) | (AddSaturateRgb(dst & kRgbMask, s) & kRgbMask);
}

constexpr uint32_t SubArgb(uint32_t dst, uint32_t src, uint32_t opacity) {
    using namespace pixel_ops_detail;
    uint32_t s = src & kRgbMask;
    if (s == 0 || opacity == 0)
        return dst;
    if (AlphaOf(dst) == 0)
        return 0;
    if (opacity != 255)
        s = ScaleRgb(s, opacity);
    return (dst & kAlphaMask) | (SubSaturateRgb(dst & kRgbMask, s) & kRgbMask);
}

constexpr uint32_t AddAlphaArgb(uint32_t dst, uint32_t src, uint32_t opacity) {
    using namespace pixel_ops_detail;
    uint32_t s = src & kRgbMask;
    if (s == 0 || AlphaOf(src) == 0 || opacity == 0)
        return dst;
    const uint32_t a = EffectiveAlpha(AlphaOf(src), opacity);
    if (a == 0)
        return dst;
    if (AlphaOf(dst) == 0)
        return 0;
    if (a != 255)
        s = ScaleRgb(s, a);
    return (dst & kAlphaMask) | (AddSaturateRgb(dst & kRgbMask, s) & kRgbMask);
}

constexpr uint32_t SubAlphaArgb(uint32_t dst, uint32_t src, uint32_t opacity) {
    using namespace pixel_ops_detail;
    uint32_t s = src & kRgbMask;
    if (s == 0 || AlphaOf(src) == 0 || opacity == 0)
        return dst;
    const uint32_t a = EffectiveAlpha(AlphaOf(src), opacity);
    if (a == 0)
        return dst;
    if (AlphaOf(dst) == 0)
        return 0;
    if (a != 255)
        s = ScaleRgb(s, a);
    return (dst & kAlphaMask) | (SubSaturateRgb(dst & kRgbMask, s) & kRgbMask);
}

constexpr uint32_t MultiplyBlendPixel(uint32_t dst, uint32_t a, uint32_t src) {
    using namespace pixel_ops_detail;
    const uint32_t dA = AlphaOf(dst);
    const uint32_t alpha = a == 255 ? 255 : (dA + a - Div255(dA * a)) & 0xff;
    return alpha << 24 | (MultiplyRgbMix(dst, a, src) & kRgbMask);
}

constexpr uint32_t MultiplyArgb(uint32_t dst, uint32_t src, uint32_t opacity) {
    if (opacity == 0)
        return dst;
    if (AlphaOf(dst) == 0)
        return 0;
    return MultiplyBlendPixel(dst, opacity, src);
}

constexpr uint32_t MultiplyAlphaArgb(uint32_t dst, uint32_t src, uint32_t opacity) {
    if (AlphaOf(src) == 0 || opacity == 0)
        return dst;
    const uint32_t a = EffectiveAlpha(AlphaOf(src), opacity);
    if (a == 0)
        return dst;
    if (AlphaOf(dst) == 0)
        return 0;
    return MultiplyBlendPixel(dst, a, src);
}

// ---- Shared helpers of the loops ----

// T[k] = floor(k * opacity / 255), the table loops build once per call for one opacity.
struct TOpacityTable {
    uint8_t value[256];
};
constexpr TOpacityTable MakeOpacityTable(uint32_t opacity) {
    TOpacityTable t{};
    for (uint32_t k = 0; k < 256; ++k)
        t.value[k] = static_cast<uint8_t>(k * opacity / 255);
    return t;
}
