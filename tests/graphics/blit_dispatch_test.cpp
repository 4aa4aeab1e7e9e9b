/*
 * Runs the pixel loops that GetBlitEntry picks from a blit kind, the target's alpha and a draw
 * mode, and compares the target with values worked out pixel by pixel from the operators in
 * pixel_ops.h. A TDrawParam carries the image, mode, key, opacity, colour and mask into the loop.
 * The mode works as an index: bit 0 turns on the key, bits 1 and 2 choose the operator, bit 3 the
 * source alpha and bit 4 the mask. The tests take plain copies first, then colour, stretched and
 * masked draws, and finally sweep the masked image and colour indices.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "graphics/argb_image.h"
#include "graphics/blit_dispatch.h"
#include "graphics/draw_param.h"
#include "graphics/pixel_ops.h"
#include "graphics_test_util.h"

using gtest_util::MakeImage;

namespace {

using Op = uint32_t (*)(uint32_t, uint32_t, uint32_t);

// The operator table of the generic loops, read straight from its rows and columns:
// [operator / 2][alpha target][source alpha].
const Op kOperators[4][2][2] = {
    {{BlendOpacityOpaque, BlendAlphaOpaque}, {BlendOpacityArgb, BlendArgbOpacity}},
    {{AddOpaque, AddAlphaOpaque}, {AddArgb, AddAlphaArgb}},
    {{SubOpaque, SubAlphaOpaque}, {SubArgb, SubAlphaArgb}},
    {{MultiplyOpaque, MultiplyAlphaOpaque}, {MultiplyArgb, MultiplyAlphaArgb}},
};

constexpr uint32_t kDst = 0xC0406080;  // partly transparent, so the alpha twins differ
// Alpha 0x9F is neither 0 nor 255, so a loop that ignores the source alpha gives another result
// than one that uses it.
constexpr uint32_t kSrc = 0x9F30A010;
constexpr uint32_t kKey = 0x12345678;

// One source row: an ordinary pixel, the key word, and the key's colour with another alpha.
struct Fixture {
    // The source is made without an alpha channel. The alpha byte is still in its words, and the
    // loops with mode bit 8 must read it from there.
    std::unique_ptr<TArgbImageBase> src = MakeImage(3, 1, 0, false);
    std::unique_ptr<TArgbImageBase> dst;
    TDrawParam p;
    Fixture(bool alphaTarget, uint32_t mode, int32_t opacity) {
        src->Row(0)[0] = kSrc;
        src->Row(0)[1] = kKey;
        src->Row(0)[2] = (kKey & 0xFFFFFF) | 0xFF000000;
        dst = MakeImage(3, 1, kDst, alphaTarget);
        p.SetImage(src.get());
        p.SetMode(mode);
        p.SetKey(kKey);
        p.SetOpacity(opacity);
    }
    // Calls the table entry directly instead of going through Draw, so a test can name the kind of
    // loop it wants, with source and target both 3 by 1.
    void Run(BlitKind kind) {
        TRect r{0, 0, 3, 1};
        // The mode is read back from the parameters because SetMask may have added the mask bit
        // since the fixture was built.
        GetBlitEntry(kind, dst->HasAlphaChannel(), p.GetMode())(*dst, 0, 0, p, r, 3, 1);
    }
};

}  // namespace

// Example: index 13 is 8 + 4 + 1, so keyed, with source alpha, and (13 & 6) / 2 = 2 picks the
// subtract row. Indices 0 and 1 are left out because they copy and follow other rules, tested
// further down.
TEST(BlitDispatch, GenericIndicesReachTheirOperator) {
    for (BlitKind kind : {BlitKind::Plain, BlitKind::Stretched})
        for (bool alphaTarget : {false, true})
            for (uint32_t index = 2; index < 16; ++index) {
                if (index == 8)
                    continue;  // the alpha copy
                Fixture f(alphaTarget, index, 200);
                f.Run(kind);
                // Conversion to bool turns 8 into 1, which lets sourceAlpha serve as a column of
                // the operator table.
                const bool keyed = index & 1, sourceAlpha = index & 8;
                Op op = kOperators[(index & 6) / 2][alphaTarget][sourceAlpha];
                SCOPED_TRACE(testing::Message() << "index " << index << " alpha " << alphaTarget);
                EXPECT_EQ(f.dst->Row(0)[0], op(kDst, kSrc, 200));
                EXPECT_EQ(f.dst->Row(0)[1], keyed ? kDst : op(kDst, kKey, 200));
                EXPECT_EQ(f.dst->Row(0)[2], op(kDst, f.src->Row(0)[2], 200)) << "keys compare whole words";
            }
}

TEST(BlitDispatch, CopiesDifferBetweenPlainAndStretched) {
    // The dst and src words replace pixel 0 of the fixture, and only that pixel is compared.
    struct Case {
        BlitKind kind;
        bool alphaTarget;
        uint32_t mode;
        int32_t opacity;
        uint32_t dst, src, expected;
    };
    // The numbers: opacity 100 is 0x64, the alpha the plain copy writes on a transparent pixel. In
    // the alpha copy, source alpha 128 at opacity 128 covers 128 x 128 / 255 = 64, and at opacity
    // 200 it covers 100.
    const Case cases[] = {
        // Full opacity copies the word, alpha included: a transparent source clears the target.
        {BlitKind::Plain, true, 0, 255, kDst, 0x00000000, 0x00000000},
        {BlitKind::Stretched, true, 0, 255, kDst, 0x00ABCDEF, 0x00ABCDEF},
        // Below full opacity onto a transparent pixel: the plain copy writes alpha = opacity,
        // the stretched one an opaque pixel.
        {BlitKind::Plain, true, 0, 100, 0x00000000, 0xFF204060, 0x64204060},
        {BlitKind::Stretched, true, 0, 100, 0x00000000, 0xFF204060, 0xFF204060},
        {BlitKind::Plain, true, 0, 100, kDst, 0x10204060, BlendArgbPixel(kDst, 100, 0x10204060)},
        {BlitKind::Stretched, true, 0, 100, kDst, 0x10204060, BlendOpacityArgb(kDst, 0x10204060, 100)},
        {BlitKind::Plain, false, 0, 100, kDst, 0x10204060, BlendRgbOpaque(kDst, 100, 0x10204060)},
        // Alpha copy: coverage from the source alpha, T[a] below full opacity.
        {BlitKind::Plain, false, 8, 255, kDst, 0x80204060, BlendRgbOpaque(kDst, 128, 0x80204060)},
        {BlitKind::Plain, false, 8, 128, kDst, 0x80204060, BlendRgbOpaque(kDst, 128 * 128 / 255, 0x80204060)},
        {BlitKind::Plain, true, 8, 255, 0x00000000, 0x80204060, 0x80204060},
        {BlitKind::Plain, true, 8, 255, kDst, 0xFF204060, 0xFF204060},
        {BlitKind::Stretched, true, 8, 200, kDst, 0x80204060,
         BlendArgbPixel(kDst, 128 * 200 / 255, 0x80204060)},
        {BlitKind::Plain, false, 8, 1, kDst, 0x80204060, kDst},  // 128 x 1 / 255 = 0: skipped
    };
    for (const Case& c : cases) {
        Fixture f(c.alphaTarget, c.mode, c.opacity);
        f.dst->Row(0)[0] = c.dst;
        f.src->Row(0)[0] = c.src;
        f.Run(c.kind);
        EXPECT_EQ(f.dst->Row(0)[0], c.expected)
            << std::hex << "mode " << c.mode << " opacity " << std::dec << c.opacity << " stretched "
            << (c.kind == BlitKind::Stretched);
    }
}

// The plain copy at an opacity onto a target with alpha: a transparent pixel takes the colour
// with the opacity as its alpha, any other the source over it at the opacity.
uint32_t PlainCopyOntoAlpha(uint32_t d, uint32_t s, uint32_t opacity) {
    // A transparent pixel has no colour worth mixing, so the source colour is taken whole. At
    // opacity 200 the result has alpha 0xC8.
    return (d >> 24) == 0 ? (s & 0x00FFFFFF) | opacity << 24 : BlendArgbPixel(d, opacity, s);
}

TEST(BlitDispatch, WideRowsGiveThePixelRuleOfEachDraw) {
    // Rows long enough for the row loops' vector bodies, at an offset inside both images, with
    // every kind of source and target alpha; each pixel must be what the operator gives.
    struct Case {
        bool alphaTarget;
        uint32_t mode;
        int32_t opacity;
        Op op;
    };
    const Case cases[] = {
        {false, 8, 255, BlendAlphaOpaque},  {false, 8, 200, BlendAlphaOpaque},
        {false, 2, 200, AddOpaque},         {false, 2, 255, AddOpaque},
        {false, 3, 200, AddOpaque},  // keyed: the key word is skipped
        {true, 8, 255, BlendArgbOpacity},   {true, 8, 200, BlendArgbOpacity},
        {true, 0, 200, PlainCopyOntoAlpha},
    };
    // Words whose alpha is often 0 or 255, the values the row loops treat apart.
    std::mt19937 rng(11);
    // A quarter of the words have alpha 0, a quarter 255 and the rest whatever the generator gave.
    // The seed is fixed, so a failure comes back with the same pixels on the next run.
    auto word = [&rng] {
        const uint32_t kind = rng() % 4;
        const uint32_t w = rng();
        return kind == 0 ? w & 0x00FFFFFF : kind == 1 ? w | 0xFF000000 : w;
    };
    for (const Case& c : cases) {
        // Source and target are both larger than the area drawn, so a loop that reads from the
        // wrong column or writes past its run changes a pixel that is compared.
        auto src = MakeImage(45, 3, 0, true);
        auto dst = MakeImage(47, 3, 0, c.alphaTarget);
        // Column 7 of each source row holds the key word. It lands in target column 8 and counts
        // as an ordinary pixel in the modes without a key.
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 45; ++x)
                src->Row(y)[x] = x == 7 ? kKey : word();
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 47; ++x)
                dst->Row(y)[x] = word();
        // The draw overwrites the target, and the operators need the old pixel to work out the
        // expected one, so the words are kept here. The alpha flag of this copy plays no part.
        const auto before = MakeImage(47, 3, 0, false);
        for (int32_t y = 0; y < 3; ++y)
            std::copy(dst->Row(y), dst->Row(y) + 47, before->Row(y));
        TDrawParam p;
        p.SetImage(src.get());
        p.SetMode(c.mode);
        p.SetKey(kKey);
        p.SetOpacity(c.opacity);
        // Columns 1 to 43 and rows 1 to 2 of the source, 43 by 2 pixels, drawn with the top left
        // corner at (2, 0).
        const TRect r{1, 1, 44, 3};
        GetBlitEntry(BlitKind::Plain, c.alphaTarget, c.mode)(*dst, 2, 0, p, r, 43, 2);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 47; ++x) {
                // Target columns 0, 1, 45 and 46 and the whole of row 2 lie outside the draw and
                // must keep their old words.
                const bool inside = y < 2 && x >= 2 && x < 45;
                // Target (2, 0) comes from source (1, 1), hence one column less and one row more.
                const uint32_t s = inside ? src->Row(y + 1)[x - 1] : 0;
                const bool skipped = !inside || ((c.mode & 1) && s == kKey);
                const uint32_t d = before->Row(y)[x];
                ASSERT_EQ(dst->Row(y)[x], skipped ? d : c.op(d, s, c.opacity))
                    << "mode " << c.mode << " opacity " << c.opacity << " alpha target " << c.alphaTarget
                    << " at " << x << "," << y;
            }
    }
}

// At full opacity the words arrive unchanged, alpha included. The third pixel has the key's colour
// but alpha 255, so it must be copied.
TEST(BlitDispatch, KeyedCopySkipsOnlyTheWholeKeyWord) {
    for (BlitKind kind : {BlitKind::Plain, BlitKind::Stretched}) {
        Fixture f(false, 1, 255);
        f.Run(kind);
        EXPECT_EQ(f.dst->Row(0)[0], kSrc);
        EXPECT_EQ(f.dst->Row(0)[1], kDst);
        EXPECT_EQ(f.dst->Row(0)[2], f.src->Row(0)[2]);
    }
}

// Covers all 32 indices for every kind. No mask is set, so the indices from 16 up must also leave
// the target alone without one.
TEST(BlitDispatch, OpacityZeroDrawsNothingAnywhere) {
    for (BlitKind kind : {BlitKind::Plain, BlitKind::Stretched, BlitKind::Colour, BlitKind::ColourStretched})
        for (bool alphaTarget : {false, true})
            for (uint32_t index = 0; index < 32; ++index) {
                Fixture f(alphaTarget, index, 0);
                // An opaque white colour makes sure that it is the opacity, not an empty colour,
                // that stops the colour draws.
                f.p.SetColour(0xFFFFFFFF);
                f.Run(kind);
                for (int x = 0; x < 3; ++x)
                    ASSERT_EQ(f.dst->Row(0)[x], kDst) << "index " << index;
            }
}

// K is the draw colour, KA its alpha, and KT[a] the colour of K with alpha a x KA / 255. The
// source picture gives at most its alpha and its key pixels; its colours do not reach the target.
TEST(BlitDispatch, ColourEntries) {
    constexpr uint32_t kHalfRed = 0x80FF0000, kRed = 0xFFFF0000;
    struct Case {
        BlitKind kind;
        bool alphaTarget;
        uint32_t mode;
        uint32_t colour;
        int32_t opacity;
        uint32_t src;
        uint32_t expected;
    };
    // For the alpha colour at opacity 200, 255 x 128 x 200 / 65025 = 100, where 65025 is 255 x
    // 255. With KA 255, KT[128] keeps alpha 128, hence 0x80FF0000.
    const Case cases[] = {
        // Generic colour without source alpha: K itself, through the no-alpha column at KA 255...
        {BlitKind::Colour, false, 0, kRed, 255, kSrc, kRed},
        // ...and through the alpha column when KA < 255.
        {BlitKind::Colour, false, 0, kHalfRed, 255, kSrc, BlendAlphaOpaque(kDst, kHalfRed, 255)},
        {BlitKind::ColourStretched, true, 0, kHalfRed, 200, kSrc, BlendArgbOpacity(kDst, kHalfRed, 200)},
        // With source alpha the pixel is KT[source alpha].
        {BlitKind::Colour, true, 8, kRed, 255, 0x80000000, BlendArgbOpacity(kDst, 0x80FF0000, 255)},
        {BlitKind::Colour, false, 10, kRed, 255, 0x80000000, AddAlphaOpaque(kDst, 0x80FF0000, 255)},
        // Alpha colour on an opaque target: T[k] = k x KA x opacity / 65025.
        {BlitKind::Colour, false, 8, kHalfRed, 200, 0xFF000000,
         BlendRgbOpaque(kDst, 255 * 128 * 200 / 65025, kHalfRed)},
        {BlitKind::Colour, false, 8, kRed, 255, 0xFF000000, kRed},
        // Keyed colour on an opaque target: K unchanged at full opacity.
        {BlitKind::Colour, false, 1, kHalfRed, 255, kSrc, kHalfRed},
        {BlitKind::Colour, false, 1, kHalfRed, 100, kSrc, BlendRgbOpaque(kDst, 100, kHalfRed)},
        // A draw colour of alpha 0 draws nothing.
        {BlitKind::Colour, false, 0, 0x00FF0000, 255, kSrc, kDst},
        {BlitKind::ColourStretched, true, 8, 0x00FF0000, 255, kSrc, kDst},
    };
    for (const Case& c : cases) {
        Fixture f(c.alphaTarget, c.mode, c.opacity);
        f.src->Row(0)[0] = c.src;
        f.p.SetColour(c.colour);
        f.Run(c.kind);
        EXPECT_EQ(f.dst->Row(0)[0], c.expected) << std::hex << "mode " << c.mode << " colour " << c.colour;
    }
}

// Target column i takes source column i x sw / dw, rounded down. For 3 to 7, column 3 gives 9 / 7
// = 1 and column 5 gives 15 / 7 = 2.
TEST(BlitDispatch, StretchedEntriesStepNearestNeighbour) {
    auto src = MakeImage(4, 1, 0, false);
    // Each pixel carries its own column number in the low byte, so the target shows directly which
    // column was read.
    for (uint32_t x = 0; x < 4; ++x)
        src->Row(0)[x] = 0xFF000000 | x;
    struct Case {
        int32_t sw, dw;
        std::vector<uint32_t> cols;
    };
    const Case cases[] = {
        {2, 4, {0, 0, 1, 1}}, {4, 2, {0, 2}}, {4, 4, {0, 1, 2, 3}}, {3, 7, {0, 0, 0, 1, 1, 2, 2}}};
    for (const Case& c : cases) {
        auto dst = MakeImage(8, 1, 0, false);
        TDrawParam p;
        p.SetImage(src.get());
        p.BlitStretched(*dst, 0, 0, TRect{0, 0, c.sw, 1}, c.dw, 1);
        for (int32_t i = 0; i < c.dw; ++i)
            EXPECT_EQ(dst->Row(0)[i] & 0xFF, c.cols[i]) << c.sw << "->" << c.dw << " at " << i;
    }
}

#include "graphics/grey_mask.h"
#include "graphics/mask_ramp.h"

namespace {
// A 4x4 grey mask whose pixel (x, y) is 16 x (4y + x) + 15, through the identity ramp.
struct MaskFixture {
    // The grey values run from 15 to 255, so no pixel is left out for zero coverage and the last
    // one, (3, 3), reaches full coverage.
    TGreyMask mask;
    TMaskRamp ramp;
    MaskFixture() {
        mask.Create(4, 4);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                mask.Row(y)[x] = uint8_t(16 * (4 * y + x) + 15);
        // The mask is handed over only once its pixels are written; the test that changes them
        // later sets it again.
        ramp.SetGreyMask(&mask);
    }
    // Wraps both coordinates the way the mask repeats over the target. They must not be negative,
    // since % would then give a negative index.
    uint32_t Grey(int32_t x, int32_t y) const { return mask.Row(y % 4)[x % 4]; }
};
}  // namespace

// The mask is fixed to the target, not to the picture. Drawn at x = 5, the first pixel uses mask
// column 5 % 4 = 1, which in row 1 is grey 95; counting from the picture's edge would use column
// 0.
TEST(BlitDispatch, MaskTilesOverTheTargetFromItsOrigin) {
    MaskFixture m;
    auto src = MakeImage(6, 3, 0x40FFFFFF, true);  // the mask copy ignores this alpha
    for (int32_t at : {1, 5}) {
        auto dst = MakeImage(12, 4, 0xFF000000, false);
        TDrawParam p;
        p.SetImage(src.get());
        p.SetMode(16);
        p.SetMask(&m.ramp);
        p.Draw(*dst, at, 1);
        for (int32_t y = 1; y < 4; ++y)
            for (int32_t x = at; x < at + 6; ++x) {
                const uint32_t g = m.Grey(x, y);
                // Grey 255 copies the source colour with alpha 255, so the source's 0x40 does not
                // show even there.
                const uint32_t expected = g == 255 ? 0xFFFFFFFF : BlendRgbOpaque(0xFF000000, g, 0x40FFFFFF);
                ASSERT_EQ(dst->Row(y)[x], expected) << "drawn at " << at << ", pixel " << x << "," << y;
            }
    }
}

// Coverage comes from the mask alone or is first multiplied by the source alpha. The source alpha
// of 128 roughly halves it, so a loop that weighs wrongly is plain to see.
TEST(BlitDispatch, MaskedEntriesWeighBySourceAlphaAsTheirKindSays) {
    MaskFixture m;
    constexpr uint32_t kHalfWhite = 0x80FFFFFF;
    struct Case {
        BlitKind kind;
        uint32_t mode;
        bool bySourceAlpha;
    };
    const Case cases[] = {
        {BlitKind::Plain, 18, false},     // masked add without the alpha bit: coverage alone
        {BlitKind::Plain, 24, true},      // mask with source alpha
        {BlitKind::Stretched, 16, true},  // stretched masked entries always weigh by it
        {BlitKind::Stretched, 18, true}, {BlitKind::Colour, 16, false}, {BlitKind::ColourStretched, 16, true},
    };
    for (const Case& c : cases) {
        auto src = MakeImage(4, 4, kHalfWhite, true);
        auto dst = MakeImage(4, 4, 0xFF101010, false);
        TDrawParam p;
        p.SetImage(src.get());
        p.SetMode(c.mode);
        p.SetMask(&m.ramp);
        p.SetColour(0xFFFFFFFF);
        TRect r{0, 0, 4, 4};
        GetBlitEntry(c.kind, false, p.GetMode())(*dst, 0, 0, p, r, 4, 4);
        const bool colour = c.kind == BlitKind::Colour || c.kind == BlitKind::ColourStretched;
        // Modes 18 have operator bits 2, the add row; the others blend. The alpha-reading
        // operators serve in every case because the coverage is passed as the alpha of the pixel.
        const Op op = (c.mode & 6) == 2 ? AddAlphaOpaque : BlendAlphaOpaque;
        for (int32_t x = 0; x < 4; ++x) {
            uint32_t cover = m.Grey(x, 1);
            // Grey 127 at (3, 1) with source alpha 128 gives 128 x 127 / 255 = 63.
            if (c.bySourceAlpha)
                cover = 128 * cover / 255;
            const uint32_t pixel =
                colour ? (((cover * 255 / 255) << 24) | 0xFFFFFF) : (cover << 24) | 0xFFFFFF;
            EXPECT_EQ(dst->Row(1)[x], op(0xFF101010, pixel, 255)) << "mode " << c.mode << " x " << x;
        }
    }
}

TEST(BlitDispatch, MaskedEntriesWithoutAMaskDrawNothing) {
    TMaskRamp bare;  // no grey mask
    // The cast gives both list entries one type; a bare nullptr beside &bare would not compile.
    // The null case stands for SetMask not being called at all.
    for (TMaskRamp* ramp : {static_cast<TMaskRamp*>(nullptr), &bare})
        for (BlitKind kind :
             {BlitKind::Plain, BlitKind::Stretched, BlitKind::Colour, BlitKind::ColourStretched}) {
            Fixture f(false, 16, 255);
            // Mode 24 has the mask bit and the source alpha bit, so the masked loop is chosen even
            // when no mask was ever set.
            f.p.SetMode(24);
            if (ramp)
                f.p.SetMask(ramp);
            f.Run(kind);
            EXPECT_EQ(f.dst->Row(0)[0], kDst);
        }
}

namespace {
// Destinations for the three fixture pixels: the alpha target gets a transparent third pixel so
// that the rules for alpha 0 are reached as well.
uint32_t DstAt(bool alphaTarget, int32_t x) { return alphaTarget && x == 2 ? 0u : kDst; }

// Expected pixel of the mask copy for coverage a. Zero leaves the target, 255 stores the source
// colour as opaque, and anything between blends; a transparent target pixel takes the source
// colour with a as its alpha.
uint32_t MaskCopyPixel(bool alphaTarget, uint32_t d, uint32_t s, uint32_t a) {
    if (a == 0)
        return d;
    if (a == 255)
        return s | 0xFF000000;
    if (!alphaTarget)
        return BlendRgbOpaque(d, a, s);
    return (d >> 24) == 0 ? (s & 0xFFFFFF) | (a << 24) : BlendArgbPixel(d, a, s);
}
}  // namespace

// Only the plain loop of index 16 treats coverage as an opacity. In the others it becomes the
// alpha of the word given to the operator, and the opacity is applied there.
TEST(BlitDispatch, MaskedImageIndicesCopyOrBlendByCoverage) {
    MaskFixture m;
    constexpr uint32_t kOpacity = 200;
    for (BlitKind kind : {BlitKind::Plain, BlitKind::Stretched})
        for (bool alphaTarget : {false, true})
            for (uint32_t index = 16; index < 32; ++index) {
                Fixture f(alphaTarget, index, kOpacity);
                f.p.SetMask(&m.ramp);
                // Replaces the fixture's target pixels, so this must come after the constructor
                // and before Run.
                for (int32_t x = 0; x < 3; ++x)
                    f.dst->Row(0)[x] = DstAt(alphaTarget, x);
                f.Run(kind);
                const bool stretched = kind == BlitKind::Stretched;
                SCOPED_TRACE(testing::Message()
                             << "index " << index << " alpha " << alphaTarget << " stretched " << stretched);
                for (int32_t x = 0; x < 3; ++x) {
                    const uint32_t d = DstAt(alphaTarget, x), s = f.src->Row(0)[x];
                    // For pixel 0 the grey is 15. The mask copy uses 15 x 200 / 255 = 11; a loop
                    // that weighs by the source alpha 159 uses 159 x 15 / 255 = 9.
                    uint32_t cover = m.ramp.Table()[m.Grey(x, 0)];
                    uint32_t expected;
                    if (index == 16 && !stretched) {
                        // The mask copy: coverage through the opacity table, source alpha unused.
                        expected = MaskCopyPixel(alphaTarget, d, s, cover * kOpacity / 255);
                    } else {
                        if (stretched || (index & 8))
                            cover = (s >> 24) * cover / 255;
                        // The alpha column is used whether or not bit 8 is set, because the
                        // coverage travels in the alpha byte.
                        const Op op = kOperators[(index & 6) / 2][alphaTarget][1];
                        const bool skipped = ((index & 1) && s == kKey) || cover == 0;
                        expected = skipped ? d : op(d, (cover << 24) | (s & 0xFFFFFF), kOpacity);
                    }
                    EXPECT_EQ(f.dst->Row(0)[x], expected) << "pixel " << x;
                }
            }
}

TEST(BlitDispatch, EveryColourIndexReachesItsLoop) {
    MaskFixture m;
    // A see-through colour and an opacity below 255 keep the loops apart: the keyed colour
    // ignores KA, the alpha colour rounds once where the generic loop rounds twice.
    constexpr uint32_t kColour = 0xB0FF8040;
    constexpr uint32_t kOpacity = 200;
    const uint32_t ka = kColour >> 24;
    // Scales an alpha by KA and joins it to the colour: 159 x 176 / 255 = 109. The division rounds
    // down at this point, before the opacity comes in.
    auto kt = [&](uint32_t k) { return ((k * ka / 255) << 24) | (kColour & 0xFFFFFF); };
    for (BlitKind kind : {BlitKind::Colour, BlitKind::ColourStretched})
        for (bool alphaTarget : {false, true})
            for (uint32_t index = 0; index < 32; ++index) {
                Fixture f(alphaTarget, index, kOpacity);
                f.p.SetColour(kColour);
                if (index >= 16)
                    f.p.SetMask(&m.ramp);  // setting a mask sets the mask bit
                for (int32_t x = 0; x < 3; ++x)
                    f.dst->Row(0)[x] = DstAt(alphaTarget, x);
                f.Run(kind);
                const bool stretched = kind == BlitKind::ColourStretched;
                // Only the unstretched colour draw onto a target without alpha has loops of its
                // own, for indices 1 and 8. Stretched draws and alpha targets use the generic rule
                // at those indices too.
                const bool opaqueColour = kind == BlitKind::Colour && !alphaTarget;
                const bool keyed = index & 1, sourceAlpha = index & 8;
                SCOPED_TRACE(testing::Message()
                             << "index " << index << " alpha " << alphaTarget << " stretched " << stretched);
                for (int32_t x = 0; x < 3; ++x) {
                    const uint32_t d = DstAt(alphaTarget, x), s = f.src->Row(0)[x];
                    const uint32_t sa = s >> 24;
                    uint32_t expected;
                    if (index >= 16) {
                        // Coverage is weighed by the source alpha first and by KA after that, each
                        // step rounding down: grey 15 becomes 9, then 9 x 176 / 255 = 6. Changing
                        // the order could change the result.
                        uint32_t cover = m.ramp.Table()[m.Grey(x, 0)];
                        if (stretched || sourceAlpha)
                            cover = sa * cover / 255;
                        const Op op = kOperators[(index & 6) / 2][alphaTarget][1];
                        expected = (keyed && s == kKey) || cover == 0 ? d : op(d, kt(cover), kOpacity);
                    } else if (opaqueColour && index == 1) {
                        expected = s == kKey ? d : BlendRgbOpaque(d, kOpacity, kColour);
                    } else if (opaqueColour && index == 8) {
                        // One division for all three factors: 159 x 176 x 200 / 65025 = 86. In two
                        // steps it would be 109 and then 109 x 200 / 255 = 85, so the two loops
                        // can be told apart.
                        const uint32_t a = sa * ka * kOpacity / 65025;
                        expected = a == 0 ? d : BlendRgbOpaque(d, a, kColour);
                    } else {
                        const Op op = kOperators[(index & 6) / 2][alphaTarget][1];  // KA < 255: alpha column
                        expected = keyed && s == kKey ? d : op(d, sourceAlpha ? kt(sa) : kColour, kOpacity);
                    }
                    EXPECT_EQ(f.dst->Row(0)[x], expected) << "pixel " << x;
                }
            }
}

// Draws through the same parameters again and again while the ramp, the opacity and the mask
// change in between. A coverage table kept from an earlier draw would show as a wrong pixel.
TEST(BlitDispatch, MaskCopyFollowsTheRampTheMaskAndTheOpacity) {
    MaskFixture m;
    m.ramp.SetMode(TMaskRamp::kModeFalling);
    m.ramp.SetStep(2);
    auto src = MakeImage(6, 3, 0xFF20C0E0, false);
    TDrawParam p;
    p.SetImage(src.get());
    p.SetMode(16);
    p.SetMask(&m.ramp);
    // Takes p and m by reference, so each call works out its expected values from the ramp table
    // and opacity of that moment. The target is new each time, so the draws do not build on one
    // another.
    auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        auto dst = MakeImage(12, 4, 0xFF402010, false);
        p.Draw(*dst, 3, 1);  // runs wrap round the 4-wide mask
        const uint32_t opacity = uint32_t(p.GetOpacity());
        for (int32_t y = 1; y < 4; ++y)
            for (int32_t x = 3; x < 9; ++x) {
                const uint32_t a = m.ramp.Table()[m.Grey(x, y)] * opacity / 255;
                ASSERT_EQ(dst->Row(y)[x], MaskCopyPixel(false, 0xFF402010, 0xFF20C0E0, a)) << x << "," << y;
            }
    };
    m.ramp.Rebuild(100);
    check("first step");
    m.ramp.Rebuild(180);
    check("the next step of the ramp");
    p.SetOpacity(90);
    check("another opacity");
    // Turns the grey values round, 15 to 240 and 255 to 0, so coverage from the old pixels no
    // longer fits.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            m.mask.Row(y)[x] = uint8_t(255 - m.mask.Row(y)[x]);
    m.ramp.SetGreyMask(&m.mask);
    check("the mask changed and set again");
    // A mask one row high must repeat for every target row. The check lambda cannot serve here,
    // since Grey counts on four rows.
    TGreyMask row;
    row.Create(4, 1);
    // The greys are 0, 60, 120 and 180, different in each column, so a wrong horizontal start
    // shows.
    for (int32_t x = 0; x < 4; ++x)
        row.Row(0)[x] = uint8_t(60 * x);
    m.ramp.SetGreyMask(&row);
    auto dst = MakeImage(12, 4, 0xFF402010, false);
    p.Draw(*dst, 3, 1);
    for (int32_t y = 1; y < 4; ++y)
        for (int32_t x = 3; x < 9; ++x) {
            // The ramp table is still that of the last Rebuild, and 90 is the opacity set above.
            const uint32_t a = m.ramp.Table()[row.Row(0)[x % 4]] * 90 / 255;
            ASSERT_EQ(dst->Row(y)[x], MaskCopyPixel(false, 0xFF402010, 0xFF20C0E0, a))
                << "one-row mask " << x;
        }
}
