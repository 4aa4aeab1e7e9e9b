/*
 * Pins the exact integer results of the blend, add, subtract and multiply operators, rounding
 * quirks included. A table feeds single pixels through the operators by function pointer, while
 * the helpers beneath them are checked over whole value ranges or many random words against plain
 * per-channel arithmetic. Several expected values are one off from exact division, and they must
 * stay so: a tidier formula that rounds correctly would fail here.
 */
#include "graphics/pixel_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using Operator = uint32_t (*)(uint32_t, uint32_t, uint32_t);

// One call and its result. The operators share one signature, with the destination first, then the
// source, then the opacity, so a single loop can run them.
struct OperatorCase {
    const char* what;
    Operator op;
    uint32_t dst;
    uint32_t src;
    // From 0 to 255, where 255 is full strength; some operators multiply it with the source's own
    // alpha.
    uint32_t opacity;
    // The whole word, so the alpha byte is checked as strictly as the colours. Grey 200 over
    // itself at 128 sums to 51000, which is 200 * 255, and red comes out as 199 where green and
    // blue give 200.
    uint32_t expected;
};

// Expected values worked out by hand or by a separate reading of the rules.
const OperatorCase kOperatorCases[] = {
    {"grey over itself at 128: red one lower", BlendOpacityOpaque, 0xFFC8C8C8, 0xFFC8C8C8, 128, 0xFFC7C8C8},
    {"opacity 255 passes the source word", BlendOpacityOpaque, 0xFF102030, 0x12345678, 255, 0x12345678},
    {"opacity 0 keeps dst", BlendOpacityOpaque, 0xFF102030, 0xFFFFFFFF, 0, 0xFF102030},
    {"alpha 255 passes source", BlendAlphaOpaque, 0xFF000000, 0xFF123456, 255, 0xFF123456},
    {"alpha 1 at 128 rounds to nothing", BlendAlphaOpaque, 0xFF000000, 0x01FFFFFF, 128, 0xFF000000},
    {"alpha 128 of grey over grey", BlendAlphaOpaque, 0xFFC8C8C8, 0x80C8C8C8, 255, 0xFFC7C8C8},
    {"white add at 128 adds 127,128,128", AddOpaque, 0xFF000000, 0xFFFFFFFF, 128, 0xFF7F8080},
    {"add saturates", AddOpaque, 0x00F08010, 0x00208020, 255, 0xFFFFFF30},
    {"add of black is a no-op", AddOpaque, 0x00123456, 0xFF000000, 255, 0x00123456},
    {"sub clamps at 0", SubOpaque, 0xFF102030, 0x00201010, 255, 0xFF001020},
    {"add with alpha 128 scales", AddAlphaOpaque, 0xFF000000, 0x80FFFFFF, 255, 0xFF7F8080},
    {"sub with alpha 0 keeps dst", SubAlphaOpaque, 0xFF808080, 0x00FFFFFF, 255, 0xFF808080},
    {"multiply mix wraps towards 0", MultiplyOpaque, 0xFFFFFFFF, 0xFF000000, 128, 0xFF808080},
    {"multiply full: d*s/255", MultiplyOpaque, 0xFFC8C8C8, 0xFF808080, 255, 0xFF646464},
    {"multiply by white keeps d", MultiplyAlphaOpaque, 0xFF123456, 0xFFFFFFFF, 255, 0xFF123456},
    {"argb: alpha 1 at 128 leaves dst", BlendArgbOpacity, 0x40102030, 0x01FFFFFF, 128, 0x40102030},
    {"argb: onto transparent keeps a", BlendArgbOpacity, 0x00000000, 0x80112233, 255, 0x80112233},
    {"argb: onto transparent with opacity", BlendArgbOpacity, 0x00000000, 0xFF112233, 128, 0x80112233},
    {"argb: translucent over translucent", BlendArgbOpacity, 0x80404040, 0x80FF8000, 255, 0xBF8F500F},
    {"argb: green summed in place below dst alpha 255", BlendArgbOpacity, 0x9900AA00, 0x64000000, 255,
     0xC1003D00},
    {"argb: opaque dst equals opaque rule", BlendArgbOpacity, 0xFFC8C8C8, 0x80C8C8C8, 255, 0xFFC7C8C8},
    {"opacity argb: transparent dst becomes opaque", BlendOpacityArgb, 0x00000000, 0x10112233, 7, 0xFF112233},
    {"opacity argb: translucent dst", BlendOpacityArgb, 0x40C0C0C0, 0x80102030, 200, 0xD5162330},
    {"add argb onto transparent gives 0", AddArgb, 0x00FFFFFF, 0x00010101, 1, 0x00000000},
    {"add argb keeps dst alpha", AddArgb, 0x40F08010, 0x00208020, 255, 0x40FFFF30},
    {"sub argb onto transparent gives 0", SubArgb, 0x00FFFFFF, 0x00010101, 255, 0x00000000},
    {"add alpha argb scales by source alpha", AddAlphaArgb, 0x80000000, 0x80FFFFFF, 255, 0x807F8080},
    {"sub alpha argb black source keeps dst", SubAlphaArgb, 0x00FFFFFF, 0xFF000000, 255, 0x00FFFFFF},
    {"multiply argb onto transparent gives 0", MultiplyArgb, 0x00FFFFFF, 0xFF000000, 1, 0x00000000},
    {"multiply argb alpha grows", MultiplyArgb, 0x80FFFFFF, 0xFF000000, 0x40, 0xA0C0C0C0},
    {"multiply alpha argb full", MultiplyAlphaArgb, 0x10C8C8C8, 0xFF808080, 255, 0xFF646464},
};

TEST(PixelOperators, TableOfCases) {
    for (const auto& c : kOperatorCases)
        EXPECT_EQ(c.op(c.dst, c.src, c.opacity), c.expected)
            << c.what << std::hex << " got 0x" << c.op(c.dst, c.src, c.opacity);
}

// The first row shows the rounding: with d = 255, a = 128 and s = 0 an exact mix leaves 127, but
// the operator gives 128.
TEST(PixelOperators, MultiplyRgbMixPerChannel) {
    struct Case {
        uint32_t d, a, s, expected;
    };
    // Arguments in the order d, a, s; the last column from the wrap of (m - a) * d.
    const Case cases[] = {{255, 128, 0, 128}, {200, 100, 50, 137}, {10, 254, 255, 10},
                          {0, 128, 200, 0},   {77, 255, 255, 77},  {77, 255, 0, 0}};
    for (const auto& c : cases) {
        // Multiplying by 0x010101 puts the same value in all three channels, so a carry from one
        // into the next would break the equality. The result's alpha is 255 in each case.
        const uint32_t word = MultiplyRgbMix(c.d * 0x010101u, c.a, c.s * 0x010101u);
        EXPECT_EQ(word, 0xFF000000u | c.expected * 0x010101u) << c.d << "," << c.a << "," << c.s;
    }
}

TEST(PixelOperators, InPlaceDivisionRedQuirk) {
    // Green and blue are floor(v / 255); red is one lower on multiples of 255 from 510 on.
    for (uint32_t v = 0; v <= 65025; ++v) {
        const uint32_t floorDiv = v / 255;
        // At v = 255 red is still 1, but at 510 it is 1 where green and blue are 2.
        const uint32_t red = floorDiv - ((v % 255 == 0 && v >= 510) ? 1 : 0);
        ASSERT_EQ(Div255InPlace(v, 16, 0xff0000) >> 16, red) << v;
        ASSERT_EQ(Div255InPlace(v, 8, 0xff00) >> 8, floorDiv) << v;
        ASSERT_EQ(Div255InPlace(v, 0, 0xff), floorDiv) << v;
    }
    // 255 * 128 = 32640 is a multiple of 255 past 510, hence 0x7F in red beside 0x80 in the
    // others.
    EXPECT_EQ(ScaleRgb(0xFFFFFF, 128), 0x7F8080u);
}

// The slow reference: takes each of the three colour bytes apart, applies f and puts it back. The
// top byte of the result stays 0.
uint32_t PerChannel(uint32_t d, uint32_t s, int (*f)(int, int)) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
        out |= static_cast<uint32_t>(f((d >> shift) & 0xff, (s >> shift) & 0xff)) << shift;
    return out;
}

TEST(PixelOperators, SaturatingCarryTricksMatchPerChannelArithmetic) {
    // A fixed seed gives the same words on each run, so a failure can be repeated.
    std::mt19937 rng(1234);
    auto add = [](int a, int b) { return std::min(255, a + b); };
    // Works on signed ints, so a difference below zero exists for max to catch.
    auto sub = [](int a, int b) { return std::max(0, a - b); };
    for (int i = 0; i < 200000; ++i) {
        // Whole words, alpha included: only the low 24 bits are defined.
        const uint32_t d = rng();
        const uint32_t s = rng();
        // The mask drops the top byte, which the helpers leave undefined and PerChannel returns as
        // 0.
        ASSERT_EQ(AddSaturateRgb(d, s) & 0xffffff, PerChannel(d, s, add)) << std::hex << d << " " << s;
        ASSERT_EQ(SubSaturateRgb(d, s) & 0xffffff, PerChannel(d, s, sub)) << std::hex << d << " " << s;
    }
    // 0xF0 + 0x20 and 0x80 + 0x80 both pass 255 and stop at 0xFF, while 0x10 + 0x20 gives 0x30
    // with nothing carried in from its neighbours.
    EXPECT_EQ(AddSaturateRgb(0xF08010, 0x208020) & 0xffffff, 0xFFFF30u);
    EXPECT_EQ(SubSaturateRgb(0x102030, 0x201010) & 0xffffff, 0x001020u);
}

// The table must hold the same rounding as the direct division, so that a loop may use either.
// Opacities 0 and 255 are the ends, where entries become 0 or follow k * 255.
TEST(PixelOperators, OpacityTableMatchesDiv255) {
    for (uint32_t opacity : {0u, 1u, 77u, 128u, 254u, 255u}) {
        const TOpacityTable t = MakeOpacityTable(opacity);
        for (uint32_t k = 0; k < 256; ++k)
            ASSERT_EQ(t.value[k], Div255(k * opacity)) << opacity << " " << k;
    }
}

}  // namespace
