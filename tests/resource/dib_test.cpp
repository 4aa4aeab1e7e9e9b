/*
 * Checks how TDib reads, changes, builds, converts and saves pictures kept as an info block and a
 * block of pixel rows. Pictures enter either through Attach, which is given both blocks and must
 * refuse those that don't fit together, or through Create and CreateFrom, which lay out a top-down
 * picture of their own. The tests then compare pixels, raw rows or saved streams with values
 * worked out by hand. Colours need care: Palette takes 0xRRGGBB, while GetPixel returns red in the
 * lowest byte, so expected values look reversed. Each test builds its own pictures and shares no
 * state with the others.
 */
#include "resource/dib.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "core/buffer_stream.h"
#include "resource/argb_filter.h"
#include "resource/bmp_filter.h"
#include "support/bmp_bytes.h"

namespace {

using testbmp::Header;
using testbmp::InfoBlock;

// Callers pass temporary vectors and go on using the picture, so the block has to hold its own
// copy of the bytes.
MemoryBlock Block(const std::vector<uint8_t>& bytes) {
    return MemoryBlock::CopyOf(bytes.data(), bytes.size());
}

bool AttachBytes(TDib& dib, const std::vector<uint8_t>& info, const std::vector<uint8_t>& bits) {
    return dib.Attach(Block(info), Block(bits));
}

// Turns 0xRRGGBB values into the four-byte entries of a bitmap palette. 0x102030 is stored as 30
// 20 10 00, and GetPixel returns it as 0x302010.
std::vector<uint8_t> Palette(std::initializer_list<uint32_t> rgb) {
    std::vector<uint8_t> out;
    for (uint32_t c : rgb) {
        out.push_back(static_cast<uint8_t>(c));        // blue
        out.push_back(static_cast<uint8_t>(c >> 8));   // green
        out.push_back(static_cast<uint8_t>(c >> 16));  // red
        out.push_back(0);
    }
    return out;
}

TEST(DibStride, RowsArePaddedToFourBytes) {
    // The row's bits are rounded up to whole 32-bit words: 33 pixels at 1 bit need two words, so 8
    // bytes, while 640 pixels at 24 bits fill 1920 bytes with no padding.
    struct Case {
        int width;
        unsigned bits;
        size_t stride;
    } cases[] = {
        {1, 24, 4}, {1, 1, 4}, {16, 1, 4}, {33, 1, 8}, {5, 2, 4},   {17, 2, 8}, {7, 4, 4},       {9, 4, 8},
        {3, 8, 4},  {5, 8, 8}, {3, 16, 8}, {2, 24, 8}, {4, 24, 12}, {1, 32, 4}, {640, 24, 1920},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DibStride(c.width, c.bits), c.stride) << c.width << "x" << c.bits;
}

// The leftmost pixel is the highest bit of a byte. Pixel 9 is in byte 9 / 8 = 1 at bit 7 - 9 % 8 =
// 6, which is mask 0x40.
TEST(Dib, OneBitPixelNineIsBitSixOfSecondByte) {
    Header h;
    h.width = 16;
    h.height = -1;
    h.bitCount = 1;
    TDib dib;
    ASSERT_TRUE(AttachBytes(dib, InfoBlock(h, Palette({0x000000, 0xFFFFFF})), {0x00, 0x40, 0x00, 0x00}));
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(dib.GetIndex(x, 0), x == 9 ? 1u : 0u) << x;
    EXPECT_EQ(dib.GetPixel(9, 0), 0xFFFFFFu);
    dib.SetIndex(9, 0, 0);
    // Pixel 0 is the top bit of byte 0, hence 0x80 below. Byte 1 is back to zero because pixel 9
    // was its only set bit.
    dib.SetIndex(0, 0, 1);
    EXPECT_EQ(dib.Bits()[0], 0x80);
    EXPECT_EQ(dib.Bits()[1], 0x00);
}

TEST(Dib, PackedIndicesAtEveryDepth) {
    // Two rows of 3 pixels at 2 and 4 bits, top-down, set through SetIndex and read back.
    for (unsigned bits : {2u, 4u, 8u}) {
        TDib dib;
        ASSERT_TRUE(dib.Create(3, 2, bits));
        dib.Fill(0);
        // The highest index is 3, 15 or 255. Written to pixel 1 it makes the first byte 0x30 at 2
        // bits and 0x0F at 4 bits; at 8 bits the first byte belongs to pixel 0 and stays 0.
        const uint32_t max = (1u << bits) - 1;
        dib.SetIndex(1, 0, max);
        dib.SetIndex(2, 1, 1);
        EXPECT_EQ(dib.GetIndex(1, 0), max);
        EXPECT_EQ(dib.GetIndex(0, 0), 0u);
        EXPECT_EQ(dib.GetIndex(2, 1), 1u);
        // Pixel 1 sits right after pixel 0 from the most significant bit.
        EXPECT_EQ(dib.Row(0)[0], static_cast<uint8_t>(bits == 8 ? 0 : max << (8 - 2 * bits)));
    }
}

TEST(Dib, TopDownAndBottomUpShowTheSamePicture) {
    // 2x2 pictures at 8, 24 and 32 bits; rows stored in opposite orders.
    struct Case {
        unsigned bits;
        // `extra` is what follows the header: the palette at 8 bits, the channel masks at 32 bits,
        // nothing at 24.
        std::vector<uint8_t> topRow, bottomRow, extra;
        uint32_t compression;
    } cases[] = {
        {8, {1, 2, 0, 0}, {3, 0, 0, 0}, Palette({0x000000, 0x102030, 0x405060, 0x708090}), 0},
        {24, {1, 2, 3, 4, 5, 6, 0, 0}, {7, 8, 9, 10, 11, 12, 0, 0}, {}, 0},
        {32, {1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}, testbmp::Masks32(), 3},
    };
    for (const Case& c : cases) {
        Header h;
        h.width = 2;
        h.bitCount = static_cast<uint16_t>(c.bits);
        h.compression = c.compression;
        // The palette has four entries and the header must say so, since 0 at 8 bits stands for a
        // full palette of 256.
        h.clrUsed = c.bits == 8 ? 4 : 0;
        std::vector<uint8_t> down = c.topRow, up = c.bottomRow;
        down.insert(down.end(), c.bottomRow.begin(), c.bottomRow.end());
        up.insert(up.end(), c.topRow.begin(), c.topRow.end());
        // A negative height means the first stored row is the top one. The same header with +2 and
        // the rows swapped must show the same picture.
        h.height = -2;
        TDib a;
        ASSERT_TRUE(AttachBytes(a, InfoBlock(h, c.extra), down)) << c.bits;
        h.height = 2;
        TDib b;
        ASSERT_TRUE(AttachBytes(b, InfoBlock(h, c.extra), up)) << c.bits;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                EXPECT_EQ(a.GetPixel(x, y), b.GetPixel(x, y)) << c.bits << " " << x << "," << y;
        // At 8 bits the pixel has index 2, so 0x405060 reads as 0x605040. At 24 bits the bytes 4,
        // 5, 6 are blue, green, red; at 32 bits the fourth byte, 8, is alpha and comes out on top.
        EXPECT_EQ(a.GetPixel(1, 0), c.bits == 8 ? 0x605040u : c.bits == 24 ? 0x040506u : 0x08050607u);
    }
}

TEST(Dib, AttachRefusesBlocksThatDoNotHoldThePicture) {
    // Exactly enough for the valid header: 4 x 3 = 12 bytes a row, twice. Height 3 would need 36
    // bytes, and width 5 pads to 16 a row, so 32.
    const std::vector<uint8_t> rows4x2(24, 0);  // two rows of 4 pixels at 24 bits
    struct Case {
        const char* what;
        std::vector<uint8_t> info;
        std::vector<uint8_t> bits;
    };
    // Starts from a valid 4x2 picture at 24 bits and applies the change, so a refusal can be
    // traced to the fields the case names.
    auto with = [](auto change, std::vector<uint8_t> extra = {}) {
        Header h;
        h.width = 4;
        h.height = 2;
        h.bitCount = 24;
        change(h);
        return InfoBlock(h, extra);
    };
    std::vector<uint8_t> shortInfo = with([](Header&) {});
    // One byte short of the 40-byte header.
    shortInfo.resize(39);
    // The extreme values aim at arithmetic: INT_MIN has no positive counterpart in an int,
    // 0x40000000 colours of four bytes make 2^32, which is 0 in 32 bits, and INT_MAX pixels of 24
    // bits overflow 32 bits. The 32-bit cases get the full 4 x 4 x 2 = 32 bytes, so missing bits
    // are not why they fail.
    const Case cases[] = {
        {"info shorter than a header", shortInfo, rows4x2},
        {"header size beyond the block", with([](Header& h) { h.size = 108; }), rows4x2},
        {"header size below 40", with([](Header& h) { h.size = 12; }), rows4x2},
        {"rows beyond the bits", with([](Header& h) { h.height = 3; }), rows4x2},
        {"wide rows beyond the bits", with([](Header& h) { h.width = 5; }), rows4x2},
        {"unknown depth", with([](Header& h) { h.bitCount = 3; }), rows4x2},
        {"32 bits without bit fields", with([](Header& h) { h.bitCount = 32; }), std::vector<uint8_t>(32)},
        {"bit fields without masks", with([](Header& h) { h.bitCount = 32, h.compression = 3; }),
         std::vector<uint8_t>(32)},
        {"run-length compression",
         with([](Header& h) { h.bitCount = 8, h.compression = 1, h.clrUsed = 1; }, Palette({0})), rows4x2},
        {"palette beyond the block", with([](Header& h) { h.bitCount = 8, h.clrUsed = 4; }, Palette({0, 0})),
         rows4x2},
        {"full 8-bit palette missing", with([](Header& h) { h.bitCount = 8; }, Palette({0, 0})), rows4x2},
        {"huge colour count", with([](Header& h) { h.bitCount = 8, h.clrUsed = 0x40000000; }, Palette({0})),
         rows4x2},
        {"zero width", with([](Header& h) { h.width = 0; }), rows4x2},
        {"negative width", with([](Header& h) { h.width = -4; }), rows4x2},
        {"lowest height", with([](Header& h) { h.height = INT_MIN; }), rows4x2},
        {"huge width", with([](Header& h) { h.width = INT_MAX; }), rows4x2},
    };
    for (const Case& c : cases) {
        TDib dib;
        EXPECT_FALSE(AttachBytes(dib, c.info, c.bits)) << c.what;
        // A refused Attach has to leave an empty picture, which reads as 0 and not as part of the
        // rejected blocks.
        EXPECT_TRUE(dib.IsEmpty()) << c.what;
        EXPECT_EQ(dib.GetPixel(0, 0), 0u) << c.what;
    }
    // The unchanged picture is accepted, which shows that the refusals above come from the changes
    // and not from the shared starting values.
    TDib good;
    EXPECT_TRUE(AttachBytes(good, with([](Header&) {}), rows4x2));
}

TEST(Dib, ThePaletteFollowsTheHeaderItself) {
    // A 108-byte header: the palette follows the header, not byte 40.
    Header h;
    h.size = 108;
    h.width = 1;
    h.height = 1;
    h.bitCount = 8;
    h.clrUsed = 2;
    // Fills the header from byte 40 to 108. A palette wrongly read at byte 40 would give 0xEEEEEE,
    // not the 0x665544 expected for entry 1.
    std::vector<uint8_t> extra(68, 0xEE);
    const std::vector<uint8_t> palette = Palette({0x112233, 0x445566});
    extra.insert(extra.end(), palette.begin(), palette.end());
    TDib dib;
    ASSERT_TRUE(AttachBytes(dib, InfoBlock(h, extra), {1, 0, 0, 0}));
    EXPECT_EQ(dib.GetPixel(0, 0), 0x665544u);

    // Paletted pixels have no masks: a 40-byte header that says bit fields is still followed
    // by its palette at once.
    h.size = 40;
    // Skipping 12 bytes of masks would put the palette at byte 52, past the end of this 48-byte
    // block. Attaching again also replaces the picture the object already held.
    h.compression = 3;
    ASSERT_TRUE(AttachBytes(dib, InfoBlock(h, palette), {1, 0, 0, 0}));
    EXPECT_EQ(dib.GetPixel(0, 0), 0x665544u);
}

// Bits read from a file may hold any index. Those past the two palette entries, here 200 and 255,
// must read as black instead of running beyond the palette.
TEST(Dib, IndexOutsideThePaletteReadsBlack) {
    Header h;
    h.width = 3;
    h.height = -1;
    h.bitCount = 8;
    h.clrUsed = 2;
    TDib dib;
    ASSERT_TRUE(AttachBytes(dib, InfoBlock(h, Palette({0x102030, 0x405060})), {1, 200, 255, 0}));
    EXPECT_EQ(dib.GetPixel(0, 0), 0x605040u);
    EXPECT_EQ(dib.GetPixel(1, 0), 0u);
    EXPECT_EQ(dib.GetPixel(2, 0), 0u);
    // Preset to 1 so that a skipped pixel shows. Black from a bad index is still opaque, with
    // alpha FF.
    uint32_t argb[3] = {1, 1, 1};
    dib.ToArgb32(argb, 3, 1, sizeof argb);
    EXPECT_EQ(argb[0], 0xFF405060u);
    EXPECT_EQ(argb[1], 0xFF000000u);
    EXPECT_EQ(argb[2], 0xFF000000u);
}

TEST(Dib, SetColorPicksTheNearestEntry) {
    TDib dib;
    ASSERT_TRUE(dib.Create(1, 1, 8));
    // SetColorsRGB takes red first, so the entries are black, red 200, green 40 and twice the grey
    // 10, 10, 10. The duplicate shows which of two equal entries is picked.
    const std::vector<uint8_t> rgb = {0, 0, 0, 0, 200, 0, 0, 0, 0, 40, 0, 0, 10, 10, 10, 0, 10, 10, 10, 0};
    ASSERT_TRUE(dib.SetColorsRGB(0, 5, rgb.data()));
    struct Case {
        TColorRef color;
        uint32_t index;
    } cases[] = {
        {MakeColorRef(10, 10, 10), 3},  // exact: the first of the two equal entries
        {MakeColorRef(200, 0, 0), 1},   // exact
        {MakeColorRef(100, 0, 0), 0},   // black and pure red are both 2x100 away: the first wins
        {MakeColorRef(0, 30, 0), 2},    // green weighs five times: 5x10 beats 5x30
        {MakeColorRef(0, 0, 0), 0},
    };
    for (const Case& c : cases) {
        // SetPixel has to turn the colour into an index; GetIndex then shows which entry it chose.
        // On a tie the lower index stays.
        dib.SetPixel(0, 0, c.color);
        EXPECT_EQ(dib.GetIndex(0, 0), c.index) << std::hex << c.color;
    }
}

TEST(Dib, SixteenBitChannelsScale) {
    TDib dib;
    ASSERT_TRUE(dib.Create(2, 1, 16));
    // Five bits a channel: 255 gives 31, 128 x 31 / 255 = 15.56 gives 15, and 8 x 31 / 255 = 0.97
    // gives 0.
    dib.SetPixel(0, 0, MakeColorRef(255, 128, 8));
    uint16_t word;
    std::memcpy(&word, dib.Row(0), 2);
    EXPECT_EQ(word, (31 << 10) | (15 << 5) | 0);  // x 31 / 255, truncated
    // Scaling back, 15 x 255 / 31 = 123.4 is truncated, so green 128 returns as 123. The loss is
    // expected.
    EXPECT_EQ(dib.GetPixel(0, 0), MakeColorRef(255, 123, 0));
    // Pixels without a palette have no index, and GetIndex answers 0 for them.
    EXPECT_EQ(dib.GetIndex(0, 0), 0u);
}

TEST(Dib, SixteenBitMasksChooseFiveOrSixGreenBits) {
    auto masks = [](uint32_t r, uint32_t g, uint32_t b) {
        std::vector<uint8_t> out;
        testbmp::PutU32(out, r);
        testbmp::PutU32(out, g);
        testbmp::PutU32(out, b);
        return out;
    };
    Header h;
    h.width = 2;
    h.height = -1;
    h.bitCount = 16;
    h.compression = 3;
    struct Case {
        std::vector<uint8_t> masks;
        TColorRef first, second;
    } cases[] = {
        {masks(0x7C00, 0x03E0, 0x001F), MakeColorRef(8, 255, 0), MakeColorRef(255, 255, 0)},  // bit 15 unused
        {masks(0xF800, 0x07E0, 0x001F), MakeColorRef(0, 255, 0), MakeColorRef(255, 255, 0)},
    };
    // As little-endian words these are 0x07E0 and 0xFFE0. With 5-bit green, bit 10 of 0x07E0
    // belongs to red, and 1 x 255 / 31 = 8; with 6-bit green it is the top green bit and red is 0.
    const std::vector<uint8_t> bits = {0xE0, 0x07, 0xE0, 0xFF};
    for (const Case& c : cases) {
        const std::vector<uint8_t> info = InfoBlock(h, c.masks);
        TDib copy;  // a copy keeps the masks, so it reads the same colours
        ASSERT_TRUE(copy.CreateFrom(info.data(), info.size(), bits.data(), bits.size()));
        EXPECT_EQ(copy.GetPixel(0, 0), c.first);
        EXPECT_EQ(copy.GetPixel(1, 0), c.second);
        TDib dib;
        ASSERT_TRUE(AttachBytes(dib, info, bits));
        EXPECT_EQ(dib.GetPixel(0, 0), c.first);
        EXPECT_EQ(dib.GetPixel(1, 0), c.second);
        // Writing back a colour just read must give the same colour, which holds only if SetPixel
        // and GetPixel use the same masks.
        dib.SetPixel(0, 0, dib.GetPixel(1, 0));
        EXPECT_EQ(dib.GetPixel(0, 0), c.second);
    }
}

TEST(Dib, CreateFromKeepsThirtyTwoBitMasks) {
    // A longer header carries its masks inside; the copy has a 40-byte header and the masks after it.
    Header h;
    // 40 bytes of header fields and four masks of 4 bytes, all counted as header.
    h.size = 56;
    h.width = 1;
    h.bitCount = 32;
    h.compression = 3;
    std::vector<uint8_t> masks;
    // Red is in the lowest byte, the reverse of the order in the 2x2 test above, so a copy that
    // put in the usual masks would be noticed.
    for (uint32_t m : {0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0xFF000000u})
        testbmp::PutU32(masks, m);
    const std::vector<uint8_t> info = InfoBlock(h, masks);
    const std::vector<uint8_t> bits = {1, 2, 3, 4};
    TDib copy;
    ASSERT_TRUE(copy.CreateFrom(info.data(), info.size(), bits.data(), bits.size()));
    ASSERT_EQ(copy.InfoSize(), kBitmapHeaderSize + kBitMaskBytes);
    EXPECT_EQ(std::memcmp(copy.InfoBlock() + kBitmapHeaderSize, masks.data(), kBitMaskBytes), 0);
}

TEST(Dib, CreateFromCopiesTheTwoBitPalette) {
    Header h;
    h.width = 4;
    h.height = 2;  // bottom-up source
    h.bitCount = 2;
    h.clrUsed = 4;
    const std::vector<uint8_t> info = InfoBlock(h, Palette({0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF}));
    // Two bits a pixel from the top of the byte: 00 01 10 11 is the bottom row, 0 1 2 3, and 11 10
    // 01 00 the top row, 3 2 1 0. Three bytes pad each row to four.
    const std::vector<uint8_t> bits = {0b00011011, 0, 0, 0, 0b11100100, 0, 0, 0};  // bottom row first
    TDib copy;
    ASSERT_TRUE(copy.CreateFrom(info.data(), info.size(), bits.data(), bits.size()));
    EXPECT_EQ(copy.PaletteSize(), 4u);
    // The copy is top-down although the source is bottom-up, so its rows must have been turned
    // over while copying.
    EXPECT_LT(copy.Header()->biHeight, 0);
    const TColorRef top[4] = {0xFFFFFF, 0xAAAAAA, 0x555555, 0x000000};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(copy.GetPixel(x, 0), top[x]) << x;
        EXPECT_EQ(copy.GetPixel(x, 1), top[3 - x]) << x;
    }
}

TEST(Dib, CreateLaysOutInfoBlocks) {
    // The info size is 40 plus 4 bytes for each colour, or plus 12 for masks at 16 and 32 bits. At
    // 2 and 24 bits it is 44 with no colours counted, so Create gives a 2-bit picture no palette,
    // unlike CreateFrom above.
    struct Case {
        unsigned bits;
        size_t infoSize;
        uint32_t compression, colors;
    } cases[] = {{1, 48, 0, 2},  {2, 44, 0, 0},  {4, 104, 0, 16}, {8, 1064, 0, 256},
                 {16, 52, 3, 0}, {24, 44, 0, 0}, {32, 52, 3, 0}};
    for (const Case& c : cases) {
        TDib dib;
        ASSERT_TRUE(dib.Create(5, 3, c.bits)) << c.bits;
        EXPECT_EQ(dib.InfoSize(), c.infoSize) << c.bits;
        EXPECT_EQ(dib.Header()->biCompression, c.compression) << c.bits;
        EXPECT_EQ(dib.Header()->biClrUsed, c.colors) << c.bits;
        EXPECT_EQ(dib.Header()->biHeight, -3);
        // At 24 bits, 5 pixels take 15 bytes padded to 16, so three rows make 48.
        EXPECT_EQ(dib.Header()->biSizeImage, DibStride(5, c.bits) * 3);
    }
    TDib bad;
    EXPECT_FALSE(bad.Create(5, 3, 12));
    EXPECT_FALSE(bad.Create(0, 3, 8));
}

TEST(Dib, FillStaysInsideTheBits) {
    // The header claims a far larger image than the block holds.
    Header h;
    h.width = 1;
    h.height = 1;
    h.bitCount = 32;
    h.compression = 3;
    // Claims 1048576 bytes where the block has 4. Fill must go by the block, or it would write far
    // past its end.
    h.sizeImage = 1 << 20;
    TDib dib;
    ASSERT_TRUE(AttachBytes(dib, InfoBlock(h, testbmp::Masks32()), {0, 0, 0, 0}));
    // The value is stored as it stands, with alpha 11, red 22, green 33 and blue 44. GetPixel puts
    // red lowest, hence 0x11443322.
    dib.Fill(0x11223344);
    EXPECT_EQ(dib.GetPixel(0, 0), 0x11443322u);
}

TEST(Dib, ConversionsToArgb) {
    TDib dib;
    ASSERT_TRUE(dib.Create(2, 2, 24));
    dib.SetPixel(0, 0, MakeColorRef(0x12, 0x34, 0x56));
    dib.SetPixel(1, 0, MakeColorRef(0xFF, 0x80, 0x00));
    dib.SetPixel(0, 1, MakeColorRef(1, 2, 3));
    dib.SetPixel(1, 1, MakeColorRef(4, 5, 6));
    // Clipped to the picture; the pitch in bytes leaves a gap word untouched.
    uint32_t argb[2][3] = {{7, 7, 7}, {7, 7, 7}};
    // Asks for 5x5 from a 2x2 picture, so only two words in each row of three may change. Pixels
    // at 24 bits carry no alpha and come out opaque.
    dib.ToArgb32(argb, 5, 5, sizeof argb[0]);
    EXPECT_EQ(argb[0][0], 0xFF123456u);
    EXPECT_EQ(argb[0][1], 0xFFFF8000u);
    EXPECT_EQ(argb[0][2], 7u);
    EXPECT_EQ(argb[1][1], 0xFF040506u);
    uint16_t small[2][2];
    // Keeps the upper four bits of each channel: FF 12 34 56 becomes F135.
    dib.ToArgb4444(small, 2, 2, sizeof small[0]);
    EXPECT_EQ(small[0][0], 0xF135);
    EXPECT_EQ(small[0][1], 0xFF80);

    TDib alpha;
    ASSERT_TRUE(alpha.Create(1, 1, 32));
    // Alpha 80, blue C0, green B0, red A0. The conversions swap red and blue into 0x80A0B0C0 and
    // keep the stored alpha, unlike the 24-bit case.
    alpha.SetPixel(0, 0, 0x80C0B0A0);
    uint32_t one = 0;
    alpha.ToArgb32(&one, 1, 1, 4);
    EXPECT_EQ(one, 0x80A0B0C0u);
    uint16_t four = 0;
    alpha.ToArgb4444(&four, 1, 1, 2);
    EXPECT_EQ(four, 0x8ABC);

    // One-bit pictures go through their palette as well.
    TDib mono;
    ASSERT_TRUE(mono.Create(2, 1, 1));
    const std::vector<uint8_t> bw = Palette({0x000000, 0xFFFFFF});
    mono.SetColors(0, 2, bw.data());
    mono.SetIndex(0, 0, 1);
    mono.SetIndex(1, 0, 0);
    uint32_t pair[2] = {};
    mono.ToArgb32(pair, 2, 1, sizeof pair);
    EXPECT_EQ(pair[0], 0xFFFFFFFFu);
    EXPECT_EQ(pair[1], 0xFF000000u);
}

TEST(Dib, OutsideThePictureNothingHappens) {
    TDib dib;
    EXPECT_EQ(dib.GetPixel(0, 0), 0u);
    // An empty picture must ignore a write just as it reads 0.
    dib.SetPixel(0, 0, 1);
    ASSERT_TRUE(dib.Create(2, 2, 32));
    // With all bits set inside the picture, a 0 read in the loop can only mean that the position
    // was found to be outside.
    dib.Fill(0xFFFFFFFF);
    // One step past the left, top, right and bottom edge.
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {2, 0}, {0, 2}}) {
        EXPECT_EQ(dib.GetPixel(x, y), 0u);
        dib.SetPixel(x, y, 0);
    }
    EXPECT_EQ(dib.GetPixel(1, 1), 0xFFFFFFFFu);
}

std::vector<uint8_t> StreamBytes(TBufferStream& s) {
    return std::vector<uint8_t>(s.GetData(), s.GetData() + s.Size());
}

TEST(Dib, SaveBmpWritesBottomUpAndReadsBack) {
    TDib dib;
    ASSERT_TRUE(dib.Create(3, 2, 24));
    // All six pixels are set, zeros included, so the comparison after reading back does not depend
    // on what Create leaves in the bits.
    dib.SetPixel(0, 0, MakeColorRef(1, 2, 3));
    dib.SetPixel(2, 0, MakeColorRef(4, 5, 6));
    dib.SetPixel(0, 1, MakeColorRef(7, 8, 9));
    dib.SetPixel(1, 1, MakeColorRef(10, 11, 12));
    dib.SetPixel(1, 0, 0);
    dib.SetPixel(2, 1, 0);
    TBufferStream out;
    ASSERT_TRUE(dib.SaveBmp(out));
    const std::vector<uint8_t> file = StreamBytes(out);
    // 14 + 44 info + 2 rows of 12.
    ASSERT_EQ(file.size(), 14u + 44 + 24);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    uint32_t fileSize, offset;
    int32_t height;
    // Copied out because these fields are not aligned for a 32-bit read. Height is 8 bytes into
    // the info header, which follows the 14-byte file header.
    std::memcpy(&fileSize, &file[2], 4);
    std::memcpy(&offset, &file[10], 4);
    std::memcpy(&height, &file[14 + 8], 4);
    EXPECT_EQ(fileSize, file.size());
    EXPECT_EQ(offset, 58u);
    // Positive although the picture in memory is top-down: saving turns the rows over and changes
    // the sign with them.
    EXPECT_EQ(height, 2);
    // The first stored row is the picture's bottom row: (7,8,9) as blue, green, red.
    EXPECT_EQ(file[58], 9);
    EXPECT_EQ(file[59], 8);
    EXPECT_EQ(file[60], 7);

    TBmpFilter bmp;
    // The stream is built on the bytes of `file`, so the vector has to outlive it.
    TBufferStream in(const_cast<uint8_t*>(file.data()), static_cast<uint32_t>(file.size()));
    std::unique_ptr<TDib> back = bmp.LoadDibFromStream(in);
    ASSERT_TRUE(back);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(back->GetPixel(x, y), dib.GetPixel(x, y)) << x << "," << y;
}

TEST(Dib, SaveArgbTakesAlphaFromItselfOrAnotherPicture) {
    TDib colour;
    ASSERT_TRUE(colour.Create(2, 1, 32));
    colour.SetPixel(0, 0, 0x80030201);
    colour.SetPixel(1, 0, 0x40060504);
    TBufferStream own;
    ASSERT_TRUE(colour.SaveArgb(own, nullptr));
    // Each pixel is saved as blue, green, red, alpha: 0x80030201 becomes 3, 2, 1, 0x80.
    const std::vector<uint8_t> expected = testbmp::ArgbFile(2, 1, {3, 2, 1, 0x80, 6, 5, 4, 0x40});
    EXPECT_EQ(StreamBytes(own), expected);

    TDib mask;
    ASSERT_TRUE(mask.Create(2, 1, 8));
    // The mask's palette colour supplies the alpha, not its index: index 1 gives 0x77 and index 0
    // gives 0, replacing the picture's own 0x80 and 0x40.
    const std::vector<uint8_t> grey = Palette({0x000000, 0x777777});
    mask.SetColors(0, 2, grey.data());
    mask.SetIndex(0, 0, 1);
    mask.SetIndex(1, 0, 0);
    TBufferStream masked;
    ASSERT_TRUE(colour.SaveArgb(masked, &mask));
    TArgbFilter argb;
    TBufferStream in(masked.GetData(), masked.Size());
    std::unique_ptr<TDib> back = argb.LoadDibFromStream(in);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetPixel(0, 0), 0x77030201u);
    EXPECT_EQ(back->GetPixel(1, 0), 0x00060504u);

    // A mask must match the picture's size, as each pixel takes its alpha from the same position.
    TDib wrongSize;
    ASSERT_TRUE(wrongSize.Create(1, 1, 8));
    TBufferStream refused;
    EXPECT_FALSE(colour.SaveArgb(refused, &wrongSize));
}

}  // namespace
