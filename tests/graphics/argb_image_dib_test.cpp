// Building ARGB images, alpha channels and grey masks from pictures at every depth, with the
// colour keys by value, by palette index and by corner.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/argb_image.h"
#include "graphics/grey_mask.h"
#include "resource/dib.h"

namespace {

constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// A top-down picture with the given rows (bytes as stored) and palette (0x00RRGGBB entries).
void MakePicture(TDib& dib, int width, int height, unsigned bits,
                 const std::vector<std::vector<uint8_t>>& rows, const std::vector<uint32_t>& palette = {}) {
    ASSERT_TRUE(dib.Create(width, height, bits));
    std::memset(dib.Bits(), 0, dib.BitsSize());
    for (size_t y = 0; y < rows.size(); ++y)
        std::memcpy(dib.Row(static_cast<int>(y)), rows[y].data(), rows[y].size());
    std::vector<uint8_t> quads;
    for (uint32_t c : palette)
        quads.insert(quads.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0});
    if (!palette.empty()) {
        ASSERT_TRUE(dib.SetColors(0, static_cast<uint32_t>(palette.size()), quads.data()));
    }
}

std::vector<uint32_t> Row(const TArgbImageBase& image, int y) {
    return std::vector<uint32_t>(image.Row(y), image.Row(y) + image.Width());
}

TEST(ArgbImageFromDib, OneBitRowsYieldEveryPixel) {
    TDib dib;
    MakePicture(dib, 9, 2, 1, {{0x00, 0x80}, {0xFF, 0x00}}, {0x000000, 0xFFFFFF});
    TArgbImageBase image;
    ASSERT_TRUE(image.LoadFromDib(dib));
    EXPECT_EQ(image.GetPixel(8, 0), kWhite) << "the ninth pixel is the second byte's top bit";
    EXPECT_EQ(image.GetPixel(7, 0), kBlack);
    EXPECT_EQ(image.GetPixel(7, 1), kWhite);
    EXPECT_EQ(image.GetPixel(8, 1), kBlack);
    EXPECT_FALSE(image.IsColourKeyed());
    EXPECT_FALSE(image.HasAlphaChannel());
}

TEST(ArgbImageFromDib, PaletteKeysByValueIndexAndCorner) {
    const std::vector<uint32_t> palette = {0x102030, 0xFF00FF, 0x00FF00, 0x0000FF};
    TDib dib;
    // 4-bit, 3 x 2: indices 0 1 2 / 3 2 1.
    MakePicture(dib, 3, 2, 4, {{0x01, 0x20}, {0x32, 0x10}}, palette);
    struct Case {
        uint16_t flags;
        uint32_t colour;
        int32_t index;
        std::vector<uint32_t> top, bottom;
    };
    const uint32_t c0 = 0xFF102030, c1 = 0xFFFF00FF, c2 = 0xFF00FF00, c3 = 0xFF0000FF;
    const Case cases[] = {
        {0, 0, -1, {c0, c1, c2}, {c3, c2, c1}},
        // Key colour 0x00BBGGRR: magenta is the same either way round.
        {TImageLoadOptions::kKeyByColour, 0xFF00FF, -1, {c0, 0, c2}, {c3, c2, 0}},
        // Red 0x30, blue 0x10 as COLORREF is 0x102030 -> keyed by 0x302010.
        {TImageLoadOptions::kKeyByColour, 0x302010, -1, {0, c1, c2}, {c3, c2, c1}},
        {TImageLoadOptions::kKeyByIndex, 0, 2, {c0, c1, 0}, {c3, 0, c1}},
        // Corners: 0x30 top-left, 0x10 bottom-left, 0x20 top-right, 0x40 bottom-right.
        {0x30, 0, -1, {0, c1, c2}, {c3, c2, c1}},
        {0x10, 0, -1, {c0, c1, c2}, {0, c2, c1}},
        {0x20, 0, -1, {c0, c1, 0}, {c3, 0, c1}},
        {0x40, 0, -1, {c0, 0, c2}, {c3, c2, 0}},
    };
    for (const auto& c : cases) {
        TImageLoadOptions options;
        options.flags = c.flags;
        options.colour = c.colour;
        options.index = c.index;
        TArgbImageBase image;
        ASSERT_TRUE(image.LoadFromDib(dib, options));
        EXPECT_EQ(Row(image, 0), c.top) << "flags " << c.flags;
        EXPECT_EQ(Row(image, 1), c.bottom) << "flags " << c.flags;
        EXPECT_EQ(image.IsColourKeyed(), c.flags != 0);
    }
}

TEST(ArgbImageFromDib, BottomUpPictureKeysTheCornerOfItsTopRow) {
    // Stored bottom-up: the rows in memory are the picture's last row first.
    const uint32_t width = 2, height = 3, stride = 4;
    TBitmapInfoHeader h{};
    h.biSize = kBitmapHeaderSize;
    h.biWidth = width;
    h.biHeight = static_cast<int32_t>(height);
    h.biPlanes = 1;
    h.biBitCount = 8;
    h.biClrUsed = 3;
    h.biSizeImage = stride * height;
    MemoryBlock info = MemoryBlock::Allocate(kBitmapHeaderSize + 3 * 4);
    std::memcpy(info.data(), &h, sizeof h);
    const uint8_t quads[] = {0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0};  // black, white, red
    std::memcpy(info.data() + kBitmapHeaderSize, quads, sizeof quads);
    MemoryBlock bits = MemoryBlock::Allocate(stride * height);
    const uint8_t rows[] = {2, 2, 0, 0, /* middle */ 1, 0, 0, 0, /* top */ 0, 1, 0, 0};
    std::memcpy(bits.data(), rows, sizeof rows);
    TDib dib;
    ASSERT_TRUE(dib.Attach(std::move(info), std::move(bits)));

    TImageLoadOptions options;
    options.flags = 0x30;  // the top-left corner: index 0
    TArgbImageBase image;
    ASSERT_TRUE(image.LoadFromDib(dib, options));
    EXPECT_EQ(Row(image, 0), (std::vector<uint32_t>{0, kWhite}));
    EXPECT_EQ(Row(image, 1), (std::vector<uint32_t>{kWhite, 0}));
    EXPECT_EQ(Row(image, 2), (std::vector<uint32_t>{0xFFFF0000, 0xFFFF0000}));
}

TEST(ArgbImageFromDib, DirectDepths) {
    TDib rgb;
    MakePicture(rgb, 2, 1, 24, {{0x30, 0x20, 0x10, 0xFF, 0xFF, 0xFF}});
    TArgbImageBase plain;
    ASSERT_TRUE(plain.LoadFromDib(rgb));
    EXPECT_EQ(Row(plain, 0), (std::vector<uint32_t>{0xFF102030, kWhite}));
    TImageLoadOptions key;
    key.flags = TImageLoadOptions::kKeyByColour;
    key.colour = 0x302010;  // red 0x10, green 0x20, blue 0x30
    TArgbImageBase keyed;
    ASSERT_TRUE(keyed.LoadFromDib(rgb, key));
    EXPECT_EQ(Row(keyed, 0), (std::vector<uint32_t>{0, kWhite}));

    TDib argb;
    MakePicture(argb, 2, 1, 32, {{0x30, 0x20, 0x10, 0x80, 0x01, 0x02, 0x03, 0x04}});
    TArgbImageBase withAlpha;
    ASSERT_TRUE(withAlpha.LoadFromDib(argb));
    EXPECT_TRUE(withAlpha.HasAlphaChannel());
    EXPECT_EQ(Row(withAlpha, 0), (std::vector<uint32_t>{0x80102030, 0x04030201}));
    // A 32-bit key compares the whole word, alpha included.
    key.colour = 0x04030201;
    TArgbImageBase keyed32;
    ASSERT_TRUE(keyed32.LoadFromDib(argb, key));
    EXPECT_EQ(Row(keyed32, 0), (std::vector<uint32_t>{0x80102030, 0}));

    // 16-bit pictures are not converted: the image comes out cleared.
    TDib high;
    MakePicture(high, 3, 2, 16, {{0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F}});
    TArgbImageBase cleared;
    ASSERT_TRUE(cleared.Create(3, 2));
    cleared.Fill(0x12345678);
    cleared.Free();
    ASSERT_TRUE(cleared.LoadFromDib(high));
    EXPECT_EQ(Row(cleared, 0), (std::vector<uint32_t>(3, 0)));
    EXPECT_EQ(Row(cleared, 1), (std::vector<uint32_t>(3, 0)));

    // A load into an image that has a buffer fails and keeps it.
    EXPECT_FALSE(plain.LoadFromDib(argb));
    EXPECT_EQ(Row(plain, 0), (std::vector<uint32_t>{0xFF102030, kWhite}));
}

TEST(ArgbImageFromDib, DirectDepthsKeyByTheCornerColour) {
    // 3 x 2 with a second copy of the top-left colour at (1, 1). In the 32-bit picture the middle
    // of the top row has the bottom-left colour under another alpha, so a whole-word key spares it.
    TDib rgb;
    MakePicture(rgb, 3, 2, 24,
                {{0x30, 0x20, 0x10, 0x90, 0x80, 0x70, 0x60, 0x50, 0x40},
                 {0x90, 0x80, 0x70, 0x30, 0x20, 0x10, 0xC0, 0xB0, 0xA0}});
    TDib argb;
    MakePicture(argb, 3, 2, 32,
                {{0x30, 0x20, 0x10, 0x80, 0x90, 0x80, 0x70, 0x11, 0x60, 0x50, 0x40, 0x40},
                 {0x90, 0x80, 0x70, 0x22, 0x30, 0x20, 0x10, 0x80, 0xC0, 0xB0, 0xA0, 0xFF}});
    const uint32_t a = 0xFF102030, b = 0xFF405060, c = 0xFF708090, d = 0xFFA0B0C0;
    const uint32_t a32 = 0x80102030, b32 = 0x40405060, c32 = 0x22708090, cOther = 0x11708090,
                   d32 = 0xFFA0B0C0;
    struct Case {
        TDib* dib;
        uint16_t flags;
        std::vector<uint32_t> top, bottom;
    };
    const Case cases[] = {
        {&rgb, 0x30, {0, c, b}, {c, 0, d}},
        {&rgb, 0x20, {a, c, 0}, {c, a, d}},
        {&rgb, 0x10, {a, 0, b}, {0, a, d}},
        {&rgb, 0x40, {a, c, b}, {c, a, 0}},
        {&argb, 0x30, {0, cOther, b32}, {c32, 0, d32}},
        {&argb, 0x20, {a32, cOther, 0}, {c32, a32, d32}},
        {&argb, 0x10, {a32, cOther, b32}, {0, a32, d32}},
        {&argb, 0x40, {a32, cOther, b32}, {c32, a32, 0}},
    };
    for (const auto& k : cases) {
        TImageLoadOptions options;
        options.flags = k.flags;
        TArgbImageBase image;
        ASSERT_TRUE(image.LoadFromDib(*k.dib, options));
        EXPECT_TRUE(image.IsColourKeyed());
        EXPECT_EQ(Row(image, 0), k.top) << k.dib->BitCount() << " bits, flags " << k.flags;
        EXPECT_EQ(Row(image, 1), k.bottom) << k.dib->BitCount() << " bits, flags " << k.flags;
    }
}

TEST(ArgbImageFromDib, AlphaFromCompanionPicture) {
    TArgbImageBase image;
    ASSERT_TRUE(image.CreateFilled(2, 2, 0xFF123456));
    TDib white;
    MakePicture(white, 2, 2, 24, {{255, 255, 255, 255, 255, 255}, {255, 255, 255, 255, 255, 255}});
    ASSERT_TRUE(image.LoadAlphaFromDib(white));
    EXPECT_TRUE(image.HasAlphaChannel());
    EXPECT_EQ(Row(image, 1), (std::vector<uint32_t>{0xFF123456, 0xFF123456}));

    TDib grey;  // palette picture: grey of each entry
    MakePicture(grey, 2, 2, 8, {{0, 1}, {1, 0}}, {0x000000, 0x808080});
    ASSERT_TRUE(image.LoadAlphaFromDib(grey));
    EXPECT_EQ(Row(image, 0), (std::vector<uint32_t>{0x00123456, 0x80123456}));

    TDib reds;  // 32-bit: the red byte
    MakePicture(reds, 2, 2, 32, {{0, 0, 0x40, 0xFF, 0, 0, 0x41, 0}, {0, 0, 0, 0, 0, 0, 0, 0}});
    ASSERT_TRUE(image.LoadAlphaFromDib(reds));
    EXPECT_EQ(Row(image, 0), (std::vector<uint32_t>{0x40123456, 0x41123456}));

    // A companion of another size is refused and changes nothing.
    TDib small;
    MakePicture(small, 1, 2, 24, {{255, 255, 255}, {255, 255, 255}});
    EXPECT_FALSE(image.LoadAlphaFromDib(small));
    EXPECT_EQ(Row(image, 0), (std::vector<uint32_t>{0x40123456, 0x41123456}));
}

TEST(GreyMaskFromDib, GreyAndAlphaChannels) {
    TDib rgb;
    MakePicture(rgb, 3, 1, 24, {{0, 0, 255, 0, 255, 0, 255, 0, 0}});  // red, green, blue
    TGreyMask mask;
    ASSERT_TRUE(mask.CreateFromDib(rgb));
    EXPECT_EQ(std::vector<uint8_t>(mask.Row(0), mask.Row(0) + 3),
              (std::vector<uint8_t>{(255 * 77) >> 8, (255 * 150) >> 8, (255 * 29) >> 8}));

    TDib argb;
    MakePicture(argb, 2, 1, 32, {{9, 9, 9, 0x11, 9, 9, 9, 0xEE}});
    TDibGreyMask alpha;
    ASSERT_TRUE(alpha.CreateFromDibChannel(argb, true));
    EXPECT_EQ(std::vector<uint8_t>(alpha.Row(0), alpha.Row(0) + 2), (std::vector<uint8_t>{0x11, 0xEE}));

    TDib high;
    MakePicture(high, 2, 3, 16, {});
    TGreyMask sized;
    ASSERT_TRUE(sized.CreateFromDib(high));
    EXPECT_EQ(sized.Width(), 2);
    EXPECT_EQ(sized.Height(), 3);
}

}  // namespace
