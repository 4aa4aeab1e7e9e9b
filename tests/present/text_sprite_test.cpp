// The text label: colour, alpha and position truncation, the value's dirty flag, and drawing
// through the per-frame pool into a layer.
#include <gtest/gtest.h>

#include "doc_test_host.h"
#include "graphics/argb_image.h"
#include "graphics/layer_list.h"
#include "graphics/text_image.h"
#include "present/text_sprite.h"

namespace {

// The float setters scale and then cut: 0.5 becomes 127.5 and is kept as 127 (0x7F), for a colour
// channel as for alpha.
TEST(TextSprite, SettersTruncate) {
    TTextSprite label;
    label.SetColor(1.0f, 0.5f, 0.0f);
    EXPECT_EQ(label.Color(), 0xFFFF7F00u);
    // Typed bytes pick the byte overload, which takes the channels unscaled.
    label.SetColor(uint8_t{0x12}, uint8_t{0x34}, uint8_t{0x56});
    EXPECT_EQ(label.Color(), 0xFF123456u);
    label.SetColor(2.0f, -1.0f, 1e30f);  // 510 and -255 keep their low bytes; out of range gives 0
    EXPECT_EQ(label.Color(), 0xFFFE0100u);
    label.SetColorRaw(0x80010203);
    EXPECT_EQ(label.Color(), 0x80010203u);
    label.SetAlpha(0.5f);
    EXPECT_EQ(label.Alpha(), 127);
    // Truncation goes toward zero, so -3.7 gives -3 where rounding down would give -4.
    label.SetPosition(10.9f, -3.7f);
    EXPECT_EQ(label.X(), 10);
    EXPECT_EQ(label.Y(), -3);
}

TEST(TextSprite, FontParametersGiveTheSize) {
    TTextSprite label(30, 60);
    EXPECT_EQ(label.Font().GetSize(), 30);
    EXPECT_EQ(label.Font().GetFace(), TTextSprite::kFace);
}

TEST(TextSprite, SameValueTwiceMarksDirtyOnce) {
    TTextSprite label;
    label.SetValue(5);
    EXPECT_TRUE(label.IsValueDirty());
    // Cleared by hand so that the next check sees only what the second SetValue does.
    label.ClearValueDirty();
    label.SetValue(5);
    EXPECT_FALSE(label.IsValueDirty());
    label.SetValue(6);
    EXPECT_TRUE(label.IsValueDirty());
}

TEST(TextSprite, DrawTakesConsecutiveImagesUntilThePoolIsCleared) {
    TTextSprite label;
    label.Font().SetSourceFactory(doc_test::PinnedFont);
    label.SetFontFace(16);
    label.SetColor(uint8_t{255}, uint8_t{0}, uint8_t{0});
    label.SetPosition(4.0f, 6.0f);
    // 3.9 is cut to 3, the layer read back below.
    label.SetLayer(3.9f);
    TTextSpritePool pool;
    TLayerList list;
    list.SetLayout(64, 32, 8);
    ASSERT_TRUE(label.Draw(u"あ", pool, list));
    ASSERT_TRUE(label.Draw(u"い", pool, list));
    ASSERT_EQ(list.GetLayer(3).size(), 2u);
    // Each draw needs its own image: the list holds pointers, and a shared image would show the
    // second text twice.
    EXPECT_NE(list.GetLayer(3)[0], list.GetLayer(3)[1]);
    EXPECT_EQ(pool.InUse(), 2u);

    TArgbImageBase screen;
    screen.CreateFilled(64, 32, 0xFF000000);
    list.Draw(screen);
    int red = 0;
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 64; ++x)
            red += screen.Row(y)[x] == 0xFFFF0000;
    // Only pixels of full red count, not blended glyph edges, hence the loose bound.
    EXPECT_GT(red, 10);
    EXPECT_EQ(screen.Row(0)[0], 0xFF000000u);

    TLayoutItem* first = list.GetLayer(3)[0];
    pool.Clear();
    // Without this, entry 0 would still be the old image and the check below would prove nothing.
    list.ClearLayers();
    label.Draw(u"う", pool, list);
    EXPECT_EQ(list.GetLayer(3)[0], first);

    // Past the pool's end a label is not drawn, until the next frame clears the pool.
    TTextSpritePool small(2);
    list.ClearLayers();
    EXPECT_TRUE(label.Draw(u"a", small, list));
    EXPECT_TRUE(label.Draw(u"b", small, list));
    EXPECT_FALSE(label.Draw(u"c", small, list));
    // The refused draw left no trace in the layer or the pool.
    EXPECT_EQ(list.GetLayer(3).size(), 2u);
    EXPECT_EQ(small.InUse(), 2u);
    small.Clear();
    EXPECT_TRUE(label.Draw(u"c", small, list));

    // The layout has 8 layers, 0 to 7, so 8 is the first one out of range.
    label.SetLayer(8.0f);
    EXPECT_FALSE(label.Draw(u"え", pool, list));
    // Back on a valid layer, so only the hidden state can refuse the next draw.
    label.SetLayer(0.0f);
    label.SetVisible(false);
    EXPECT_FALSE(label.Draw(u"え", pool, list));
}

}  // namespace
