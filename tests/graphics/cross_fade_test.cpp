/*
 * Mixes two pictures by a ratio r, where 0 stands for the first picture and 255 for the second,
 * and compares the target with values worked out per pixel. CrossFade takes two placed pictures,
 * draws the parts outside their overlap at each one's share of the opacity and mixes the overlap.
 * CrossFadeArea is tested on a single pixel for the key, alpha and opacity rules, and
 * TCrossFadePair does the same job for drawable images. The opacities belong to the caller, so
 * several tests check that they come back unchanged.
 */
#include <gtest/gtest.h>

#include "graphics/argb_image.h"
#include "graphics/cross_fade.h"
#include "graphics/drawable.h"
#include "graphics/pixel_ops.h"
#include "graphics_test_util.h"

using gtest_util::MakeImage;

namespace {

constexpr uint32_t kA = 0xFF0A1420, kB = 0xFF6E7880, kBack = 0xFF000000;

// Per channel (a x (255 - r) + b x r) / 255.
uint32_t Mix(uint32_t a, uint32_t b, uint32_t r) {
    // The result is opaque whatever the alphas of a and b. Channels 10 and 110 at r = 128 give (10
    // x 127 + 110 x 128) / 255 = 60.
    uint32_t out = 0xFF000000;
    for (int s : {16, 8, 0})
        out |= ((((a >> s) & 255) * (255 - r) + ((b >> s) & 255) * r) / 255) << s;
    return out;
}

// Two opaque 12 by 10 pictures over a black target, with one opacity for both, as the mix
// requires. The images are declared before the parameters that point to them, so they are
// destroyed after them.
struct Scene {
    std::unique_ptr<TArgbImageBase> target = MakeImage(40, 30, kBack, false);
    std::unique_ptr<TArgbImageBase> imgA = MakeImage(12, 10, kA, false);
    std::unique_ptr<TArgbImageBase> imgB = MakeImage(12, 10, kB, false);
    TDrawParam a, b;
    Scene(int32_t opacity = 255) {
        a.SetImage(imgA.get());
        b.SetImage(imgB.get());
        a.SetOpacity(opacity);
        b.SetOpacity(opacity);
    }
};

// Right and bottom edges are outside. The 12 and 10 must match the picture size in Scene.
bool Inside(int32_t x, int32_t y, int32_t left, int32_t top) {
    return x >= left && x < left + 12 && y >= top && y < top + 10;
}

}  // namespace

// Opacity 200 is what makes a double draw visible: a strip drawn twice would end closer to the
// picture's colour than one drawn once.
TEST(CrossFade, StripsAndOverlapCoverTheUnionExactlyOnce) {
    struct Case {
        int32_t ax, ay, bx, by;
    };
    const Case cases[] = {
        {5, 5, 9, 8},    // B down and right of A
        {9, 8, 5, 5},    // B up and left
        {5, 5, 7, 5},    // side by side, same rows
        {5, 5, 5, 12},   // one above the other
        {5, 5, 25, 5},   // apart: each drawn alone
        {-4, -3, 1, 2},  // A partly off the target
        {30, 25, 34, 22},
    };
    // The end ratios 0 and 255 are left out because they draw one picture whole beforehand; the
    // next test covers them.
    for (uint32_t r : {1u, 100u, 128u, 254u})
        for (const Case& c : cases) {
            Scene s(200);
            CrossFade(*s.target, c.ax, c.ay, s.a, c.bx, c.by, s.b, int32_t(r));
            // At r = 128 this gives 127 x 200 / 255 = 99 for A and 128 x 200 / 255 = 100 for B,
            // both rounded down.
            const uint32_t opA = (255 - r) * 200 / 255, opB = r * 200 / 255;
            for (int32_t y = 0; y < 30; ++y)
                for (int32_t x = 0; x < 40; ++x) {
                    const bool inA = Inside(x, y, c.ax, c.ay), inB = Inside(x, y, c.bx, c.by);
                    uint32_t expected = kBack;
                    if (inA && inB)
                        expected = BlendArgbOpacity(kBack, Mix(kA, kB, r), 200);  // below full opacity
                    else if (inA)
                        expected = BlendRgbOpaque(kBack, opA, kA);
                    else if (inB)
                        expected = BlendRgbOpaque(kBack, opB, kB);
                    ASSERT_EQ(s.target->Row(y)[x], expected)
                        << "r " << r << " A at " << c.ax << "," << c.ay << " B at " << c.bx << "," << c.by
                        << " pixel " << x << "," << y;
                }
            // The strips are drawn at 99 and 100 in that example, yet the parameters must hold 200
            // again afterwards.
            EXPECT_EQ(s.a.GetOpacity(), 200);
            EXPECT_EQ(s.b.GetOpacity(), 200);
        }
}

TEST(CrossFade, EndRatiosDrawTheWholePictureFirstThenTheSplit) {
    for (int32_t r : {0, 255}) {
        Scene s(128);
        // A covers columns 2 to 13 and B 8 to 19, so column 3 belongs to A alone and column 18 to
        // B alone.
        CrossFade(*s.target, 2, 2, s.a, 8, 2, s.b, r);
        const uint32_t shown = r == 0 ? kA : kB;
        const uint32_t twice = BlendRgbOpaque(BlendRgbOpaque(kBack, 128, shown), 128, shown);
        // Outside the overlap the shown picture got its own draw and then its strip.
        EXPECT_EQ(s.target->Row(5)[r == 0 ? 3 : 18], twice) << r;
        // The hidden picture's strip is drawn at opacity 0.
        EXPECT_EQ(s.target->Row(5)[r == 0 ? 18 : 3], kBack) << r;
        EXPECT_EQ(s.a.GetOpacity(), 128);
    }
}

// Mixing needs the normal operator and equal opacity on both sides. Otherwise nothing is drawn,
// except the whole picture that an end ratio draws before this is looked at.
TEST(CrossFade, DifferingOperatorsOrOpacitiesStopAfterTheFirstStep) {
    struct Case {
        uint32_t opA, opB;
        int32_t pA, pB;
        int32_t r;
        bool aDrawn;
    };
    const Case cases[] = {
        {0, 0, 255, 200, 128, false},
        {0, 2, 255, 255, 128, false},
        {2, 2, 255, 255, 128, false},  // only the normal operator mixes
        {0, 0, 255, 200, 0, true},     // r = 0 still draws A first
    };
    for (const Case& c : cases) {
        Scene s;
        s.a.SetOp(c.opA);
        s.b.SetOp(c.opB);
        s.a.SetOpacity(c.pA);
        s.b.SetOpacity(c.pB);
        CrossFade(*s.target, 0, 0, s.a, 20, 0, s.b, c.r);
        EXPECT_EQ(s.target->Row(1)[1] != kBack, c.aDrawn) << c.opA << c.opB << c.pA << c.pB << c.r;
        // B stays undrawn in all four cases, also at r = 0, where A alone gets its first draw.
        EXPECT_EQ(s.target->Row(1)[21], kBack);
        EXPECT_EQ(s.a.GetOpacity(), c.pA);
        EXPECT_EQ(s.b.GetOpacity(), c.pB);
    }
}

TEST(CrossFade, AreaRules) {
    struct Case {
        const char* what;
        bool alphaTarget;
        uint32_t dst, a, b;
        bool aAlpha, bAlpha, aKeyed, bKeyed;
        int32_t p, r;
        uint32_t expected;
    };
    // With both at alpha 128 and r = 128, A gives red 128 x 127 / 255 = 63 and B blue 128 x 128 /
    // 255 = 64, hence 0xFF3F0040 over black. In the alpha target case at r = 100, the opacity
    // expression comes to 155, A's share.
    const Case cases[] = {
        {"plain mix", false, kBack, kA, kB, false, false, false, false, 255, 128, 0xFF3C4650},
        {"keyed over keyed", false, 0xFF123456, 0x11111111, 0x22222222, false, false, true, true, 255, 128,
         0xFF123456},
        {"keyed A shows dst", false, 0xFF102030, 0x11111111, kB, false, false, true, true, 255, 255, kB},
        {"only A alpha", false, kBack, 0x80FF0000, 0x00000000, true, true, false, false, 255, 0, 0xFF800000},
        {"both half alpha", false, kBack, 0x80FF0000, 0x800000FF, true, true, false, false, 255, 128,
         0xFF3F0040},
        {"both opaque alpha", false, kBack, kA, kB, true, true, false, false, 255, 128, 0xFF3C4650},
        {"general, alpha target", true, kBack, 0xFFFF0000, 0x00000000, true, true, false, false, 255, 100,
         BlendOpacityArgb(kBack, 0xFFFF0000, 255 * 155 * 255 / 65025)},
        {"below full opacity", false, kBack, kA, kB, false, false, false, false, 128, 0,
         BlendArgbOpacity(kBack, kA, 128)},
        {"keyed alpha-target mix", true, 0xFF405060, 0x00112233, kB, false, false, true, true, 255, 128,
         BlendArgbOpacity(0xFF405060, kB, 128)},
        {"opacity 0", false, kBack, kA, kB, false, false, false, false, 0, 128, kBack},
    };
    for (const Case& c : cases) {
        auto target = MakeImage(1, 1, c.dst, c.alphaTarget);
        auto ia = MakeImage(1, 1, c.a, false), ib = MakeImage(1, 1, c.b, false);
        TDrawParam a, b;
        a.SetImage(ia.get());
        b.SetImage(ib.get());
        uint32_t modeA = (c.aAlpha ? draw_mode::kSourceAlpha : 0) | (c.aKeyed ? draw_mode::kKeyed : 0);
        uint32_t modeB = (c.bAlpha ? draw_mode::kSourceAlpha : 0) | (c.bKeyed ? draw_mode::kKeyed : 0);
        a.SetMode(modeA);
        b.SetMode(modeB);
        // The name must be compared as a std::string, since == on two char pointers compares
        // addresses. In that case A's word and the key share the colour but not the alpha, and the
        // expected pixel holds only B at its share of 128.
        a.SetKey(c.what == std::string("keyed alpha-target mix") ? 0xFF112233 : 0x11111111);
        b.SetKey(0x22222222);
        // The opacity is passed as an argument here and is not set on either parameter object.
        CrossFadeArea(*target, 0, 0, a, 0, 0, b, 0, 0, 1, 1, c.p, c.r);
        EXPECT_EQ(target->Row(0)[0], c.expected) << c.what << std::hex << " got " << target->Row(0)[0];
    }
}

TEST(CrossFadePair, OperatorsOfTheFirstPictureChooseTheDraw) {
    auto white = MakeImage(4, 4, 0xFF404040, false);
    auto red = MakeImage(4, 4, 0xFF400000, false);
    struct Case {
        uint32_t op;
        uint32_t expected;
    };
    // In the normal mix red stays 64, while green and blue fall to 64 x 127 / 255 = 31. The
    // colours are dark enough that the two additions stay below 255, where a lost or doubled draw
    // would be hidden. Subtract is expected to leave the target as it was.
    const Case cases[] = {
        {draw_mode::kOpNormal, Mix(0xFF404040, 0xFF400000, 128)},
        // Two opacity draws: the first at 127, the second at 128, each added.
        {draw_mode::kOpAdd, AddOpaque(AddOpaque(0xFF101010, 0xFF404040, 127), 0xFF400000, 128)},
        {draw_mode::kOpSubtract, 0xFF101010},
    };
    for (const Case& c : cases) {
        auto target = MakeImage(8, 8, 0xFF101010, false);
        TDrawableImage first, second;
        first.SetImage(white.get());
        second.SetImage(red.get());
        first.MoveTo(2, 2);
        second.MoveTo(2, 2);
        TCrossFadePair pair;
        pair.SetPictures(&first, &second, c.op);
        pair.SetMix(128);
        pair.Draw(*target);
        EXPECT_EQ(target->Row(3)[3], c.expected) << c.op;
        EXPECT_EQ(target->Row(0)[0], 0xFF101010u);
        EXPECT_EQ(first.GetBlend(), 255);
        EXPECT_EQ(first.GetOpacity(), 255);
    }
    // With one picture only, it is drawn at its share of the mix.
    auto target = MakeImage(8, 8, kBack, false);
    TDrawableImage only;
    only.SetImage(white.get());
    TCrossFadePair pair;
    // The missing first picture is a null pointer. At mix 255 the second one's share is the full
    // opacity, so its colour arrives unchanged.
    pair.SetPictures(nullptr, &only, 0);
    pair.SetMix(255);
    pair.Draw(*target);
    EXPECT_EQ(target->Row(0)[0], 0xFF404040u);
}
