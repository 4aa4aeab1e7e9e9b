/*
 * Checks a byte-per-pixel coverage mask, the 256-entry table that turns its grey values into
 * coverage, and the drawing of one colour through the two together. The mask tests fix the padded
 * row size and how a copy is trimmed at the edges. The ramp tests change settings, call Rebuild
 * with a level and compare table entries. In the drawing test the ramp keeps the mask it was given
 * from one draw to the next, and the expected pixels are recomputed with BlendArgbOpacity.
 */
#include "graphics/grey_mask.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/argb_image.h"
#include "graphics/mask_ramp.h"
#include "graphics/pixel_ops.h"

namespace {

std::vector<uint8_t> TableOf(const TMaskRamp& ramp) {
    return std::vector<uint8_t>(ramp.Table(), ramp.Table() + 256);
}

TEST(GreyMask, CreatePitchAndRefusal) {
    TGreyMask mask;
    // Rows are padded, so width 5 gives a pitch of 8 and three rows take 24 bytes; byte 23 is the
    // last padding byte of the last row.
    ASSERT_TRUE(mask.CreateFilled(5, 3, 7));
    EXPECT_EQ(mask.Pitch(), 8u);
    EXPECT_EQ(mask.Size(), 24u);
    EXPECT_EQ(mask.Bits()[23], 7);  // Fill covers the padding too
    // A mask that already has its pixels refuses a second Create and keeps its old size.
    EXPECT_FALSE(mask.Create(2, 2));
    EXPECT_EQ(mask.Width(), 5);
    TGreyMask copy;
    ASSERT_TRUE(copy.CreateFrom(mask));
    EXPECT_EQ(copy.Row(2)[4], 7);
}

TEST(GreyMask, CopyRectTrimsNegativeOriginAndCapsAtRectWidth) {
    TGreyMask source;
    ASSERT_TRUE(source.Create(10, 1));
    for (int x = 0; x < 10; ++x)
        source.Row(0)[x] = static_cast<uint8_t>(x + 1);
    struct Case {
        int32_t x;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        // x = 5 with the 10-wide rectangle copies 5 columns, not 10.
        {5, {0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0}},
        // x = -3 starts three columns into the rectangle and places the copy at 0.
        {-3, {4, 5, 6, 7, 8, 9, 10, 0, 0, 0, 0, 0}},
        {0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0}},
    };
    for (const auto& c : cases) {
        TGreyMask target;
        ASSERT_TRUE(target.CreateFilled(12, 1, 0));
        // Target column 10, the rectangle's width counted from the left edge, is the limit of a
        // copy even though the target has 12 columns.
        EXPECT_TRUE(target.CopyRect(c.x, 0, source, TRect{0, 0, 10, 1}));
        EXPECT_EQ(std::vector<uint8_t>(target.Row(0), target.Row(0) + 12), c.expected) << "x = " << c.x;
    }
}

TEST(MaskRamp, TablesByModeLevelStepAndMaximum) {
    TMaskRamp ramp;
    std::vector<uint8_t> identity(256);
    for (int i = 0; i < 256; ++i)
        identity[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(TableOf(ramp), identity);
    EXPECT_EQ(ramp.Maximum(), 255);
    EXPECT_EQ(ramp.Range(), 256);

    ramp.SetMode(TMaskRamp::kModeFalling);
    EXPECT_EQ(TableOf(ramp), std::vector<uint8_t>(256, 0));  // level 0: nothing covered
    ramp.Rebuild(255);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(ramp.Table()[i], 255 - i);

    ramp.SetStep(2);
    // With step 2 the falling entry is 300 - 2 * i held to 0..255: i = 22 gives 256 and is cut to
    // 255, i = 23 gives 254, and i = 150 reaches 0.
    ramp.Rebuild(300);
    for (int i = 0; i <= 22; ++i)
        EXPECT_EQ(ramp.Table()[i], 255) << i;
    EXPECT_EQ(ramp.Table()[23], 254);
    EXPECT_EQ(ramp.Table()[24], 252);
    for (int i = 150; i < 256; ++i)
        EXPECT_EQ(ramp.Table()[i], 0) << i;

    ramp.SetMode(TMaskRamp::kModeRising);
    ramp.Rebuild(0);
    EXPECT_EQ(TableOf(ramp), std::vector<uint8_t>(256, 255));

    TMaskRamp scaled;
    scaled.SetMaximum(128);
    EXPECT_EQ(scaled.Table()[255], 128);
    EXPECT_EQ(scaled.Table()[1], 0);

    // An unknown mode keeps the last table.
    ramp.SetMode(7);
    EXPECT_EQ(TableOf(ramp), std::vector<uint8_t>(256, 255));
}

TEST(MaskRamp, SettersRebuildOnlyOnChange) {
    TMaskRamp ramp;
    ramp.SetMode(TMaskRamp::kModeFalling);
    const uint32_t afterMode = ramp.RebuildCount();
    ramp.SetStep(8);
    ramp.SetStep(8);
    ramp.SetRange(256);  // unchanged from the start
    ramp.SetMode(TMaskRamp::kModeFalling);
    // The one extra rebuild is the first SetStep(8); the three calls after it repeat values
    // already set.
    EXPECT_EQ(ramp.RebuildCount(), afterMode + 1);
}

TEST(MaskRamp, DrawColourThroughTheMask) {
    TGreyMask grey;
    ASSERT_TRUE(grey.Create(3, 1));
    grey.Row(0)[0] = 0;
    grey.Row(0)[1] = 100;
    grey.Row(0)[2] = 255;

    // Identity mode, opacity 128: coverage floor(grey * 128 / 255).
    TArgbImageBase target;
    ASSERT_TRUE(target.CreateFilled(4, 2, 0xFF000000));
    TMaskRamp ramp;
    ramp.DrawColourClipped(target, 1, 1, 0xFFFFFFFF, 128);  // no mask yet: nothing
    EXPECT_EQ(target.GetPixel(2, 1), 0xFF000000u);
    ramp.SetGreyMask(&grey);
    ramp.DrawColourClipped(target, 2, 1, 0xFFFFFFFF, 128);  // the last column falls off
    EXPECT_EQ(target.GetPixel(2, 1), 0xFF000000u);
    // Grey 100 becomes coverage 12800 / 255 = 50. The mask's third column would land on x = 4,
    // outside the target.
    EXPECT_EQ(target.GetPixel(3, 1), BlendArgbOpacity(0xFF000000, 0xFFFFFFFF, 100 * 128 / 255));
    EXPECT_EQ(target.GetPixel(3, 0), 0xFF000000u);

    // A falling ramp takes the drawing opacity as its maximum.
    TArgbImageBase wipe;
    ASSERT_TRUE(wipe.CreateFilled(3, 1, 0xFF000000));
    ramp.SetMode(TMaskRamp::kModeFalling);
    ramp.Rebuild(255);
    // Entries 255, 155 and 0 are scaled by 200 / 255 to coverages 200, 121 and 0, so the last
    // pixel stays black.
    ramp.DrawColourClipped(wipe, 0, 0, 0xFFFFFFFF, 200);
    EXPECT_EQ(ramp.Maximum(), 200);
    EXPECT_EQ(wipe.GetPixel(0, 0), BlendArgbOpacity(0xFF000000, 0xFFFFFFFF, 255 * 200 / 255));
    EXPECT_EQ(wipe.GetPixel(1, 0), BlendArgbOpacity(0xFF000000, 0xFFFFFFFF, 155 * 200 / 255));
    EXPECT_EQ(wipe.GetPixel(2, 0), 0xFF000000u);

    TDibGreyMask own;
    ASSERT_TRUE(own.CreateFilled(2, 2, 255));
    // At (-1, -1) just the mask's lower right pixel meets the target, at (0, 0); full coverage
    // there stores the colour itself.
    own.DrawColourClipped(wipe, -1, -1, 0xFF0000FF, 255);
    EXPECT_EQ(wipe.GetPixel(0, 0), 0xFF0000FFu);
    EXPECT_NE(wipe.GetPixel(1, 0), 0xFF0000FFu);
}

}  // namespace
