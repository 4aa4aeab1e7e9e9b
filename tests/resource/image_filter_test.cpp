// The filter convention as the image filters show it, and the BMP and ARGB decoders on
// good and malformed files.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/buffer_stream.h"
#include "resource/argb_filter.h"
#include "resource/bmp_filter.h"
#include "resource/dib.h"
#include "support/bmp_bytes.h"

namespace {

using testbmp::Header;
using testbmp::InfoBlock;

// Hands the whole file to GetPicture as memory input. The second argument is then the number of
// bytes, where file input passes 0.
int Decode(TImageFilter& filter, const std::vector<uint8_t>& file, MemoryBlock& info, MemoryBlock& bits) {
    return filter.GetPicture(file.data(), file.size(), kFilterInputMemory, &info, &bits, nullptr, 0);
}

// A filter may look at the full kFilterHeaderBytes, so the text sits in a zero-filled buffer of
// that length. The copy has no limit of its own: text must not be longer than the buffer.
std::array<uint8_t, kFilterHeaderBytes> HeaderOf(std::string_view text) {
    std::array<uint8_t, kFilterHeaderBytes> head{};
    std::memcpy(head.data(), text.data(), text.size());
    return head;
}

TEST(FilterConvention, PluginInfoTextsAndCutting) {
    TBmpFilter bmp;
    TArgbFilter argb;
    EXPECT_EQ(bmp.Kind(), kFilterKindImage);
    EXPECT_EQ(std::u16string(bmp.ModuleName()), u"kptbmp.spi");
    EXPECT_EQ(std::u16string(argb.ModuleName()), u"kptargb.spi");
    EXPECT_EQ(bmp.Load(u"x", u"y"), 1);
    struct Case {
        TFilterPlugin* filter;
        int info;
        std::u16string text;
    } cases[] = {
        {&bmp, 0, u"00IN"},
        {&bmp, 2, u"*.BMP;*.DIB"},
        {&bmp, 3, u"Windows bitmap files(Non Compression)"},
        {&argb, 0, u"00IN"},
        {&argb, 2, u"*.ARGB"},
        {&argb, 3, u"BETA include Alpha image files(Non Compression,32bits)"},
    };
    for (const Case& c : cases) {
        char16_t buffer[80];
        // Filled with marks so that the closing zero has to come from GetPluginInfo. Without it
        // the string would run on into the marks and the comparison would fail.
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        // The result repeats the question's number, so question 0 returns 0 just as an unknown
        // question does. Only the buffer tells the two apart.
        EXPECT_EQ(c.filter->GetPluginInfo(c.info, buffer, 80), c.info);
        EXPECT_EQ(std::u16string(buffer), c.text);
    }
    // A short buffer takes only what it holds and nothing beyond.
    char16_t small[6];
    std::fill(std::begin(small), std::end(small), u'#');
    EXPECT_EQ(bmp.GetPluginInfo(2, small, 4), 2);
    // The size of 4 is used up by the four characters *.BM with no closing zero, and the mark at
    // index 4 is untouched. That is why the string is built from an explicit length of 5; a caller
    // with a short buffer cannot rely on a terminator.
    EXPECT_EQ(std::u16string(small, 5), std::u16string(u"*.BM#"));
    char16_t untouched[4] = {u'#', u'#', u'#', u'#'};
    EXPECT_EQ(bmp.GetPluginInfo(4, untouched, 4), 0);
    EXPECT_EQ(untouched[0], u'#');
    char16_t description[80] = {};
    bmp.GetPluginInfo(1, description, 80);
    EXPECT_NE(std::u16string(description).find(u"Ver 1.0"), std::u16string::npos);
}

TEST(FilterConvention, ImageFiltersAnswerArchiveOperationsWithMinusOne) {
    TBmpFilter bmp;
    MemoryBlock list, out;
    TFilterFileInfo info{};
    EXPECT_EQ(bmp.GetArchiveInfo(u"a.gca", 0, kFilterInputFile, &list), kFilterNotImplemented);
    EXPECT_EQ(bmp.GetFileInfo(u"a.gca", 0, u"x", kFilterInputFile, &info), kFilterNotImplemented);
    EXPECT_EQ(bmp.GetFile(u"a.gca", 0, &out, kFilterOutputMemory, nullptr, 0), kFilterNotImplemented);
    // The null result pointer shows that the refusal comes before the arguments are used.
    EXPECT_EQ(bmp.GetPictureInfo(u"a.bmp", 0, kFilterInputFile, nullptr), kFilterNotImplemented);
    MemoryBlock a, b;
    EXPECT_EQ(bmp.GetPreview(u"a.bmp", 0, kFilterInputFile, &a, &b, nullptr, 0), kFilterNotImplemented);
    // An input kind the convention does not know.
    const uint8_t data[4] = {};
    // 2 is neither file nor memory input and is answered like a missing operation. The next call
    // uses a known kind with a file that cannot be opened, which has its own result code.
    EXPECT_EQ(bmp.GetPicture(data, 4, 2, &a, &b, nullptr, 0), kFilterNotImplemented);
    EXPECT_EQ(bmp.GetPicture(u"/nonexistent/x.bmp", 0, kFilterInputFile, &a, &b, nullptr, 0),
              kFilterCannotOpen);
}

TEST(FilterConvention, HeadersAreRecognisedByMagic) {
    TBmpFilter bmp;
    TArgbFilter argb;
    EXPECT_TRUE(bmp.IsSupported(u"x", HeaderOf("BM").data()));
    EXPECT_FALSE(bmp.IsSupported(u"x", HeaderOf("MB").data()));
    EXPECT_TRUE(argb.IsSupported(u"x", HeaderOf("BGRA").data()));
    // The fourth byte is zero here, so this fails only if all four bytes of the magic are compared
    // and not just the first three.
    EXPECT_FALSE(argb.IsSupported(u"x", HeaderOf("BGR").data()));
    EXPECT_FALSE(argb.IsSupported(u"x", HeaderOf("ARGB").data()));
}

TEST(BmpFilter, KeepsTheStoredBlocksAndOrientation) {
    Header h;
    h.width = 2;
    h.height = 2;  // bottom-up stays bottom-up
    h.bitCount = 8;
    h.clrUsed = 2;
    const std::vector<uint8_t> info = InfoBlock(h, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0});
    // Two rows of two indexes, each padded to 4 bytes. The first stored row is the bottom one, so
    // its index 1 is the white pixel at (0, 1); the second row puts white at (1, 0).
    const std::vector<uint8_t> pixels = {1, 0, 0, 0, 0, 1, 0, 0};
    TBmpFilter bmp;
    MemoryBlock infoOut, bitsOut;
    ASSERT_EQ(Decode(bmp, testbmp::BmpFile(info, pixels), infoOut, bitsOut), kFilterOk);
    // The blocks are compared before Attach, which is given both of them by move.
    EXPECT_EQ(std::vector<uint8_t>(infoOut.data(), infoOut.data() + infoOut.size()), info);
    EXPECT_EQ(std::vector<uint8_t>(bitsOut.data(), bitsOut.data() + bitsOut.size()), pixels);
    TDib dib;
    ASSERT_TRUE(dib.Attach(std::move(infoOut), std::move(bitsOut)));
    EXPECT_GT(dib.Header()->biHeight, 0);
    EXPECT_EQ(dib.GetPixel(1, 0), 0xFFFFFFu);  // top row is the second stored one
    EXPECT_EQ(dib.GetPixel(0, 1), 0xFFFFFFu);
    EXPECT_EQ(dib.GetPixel(0, 0), 0u);
}

// A direct-colour picture never looks a colour up, so a colour count with no table behind it
// (as some writers leave in 24-bit files) does not keep it from showing; the picture offers
// only the entries it carries, and writing entries stays inside them.
TEST(BmpFilter, DirectColourCountsNoTableItDoesNotCarry) {
    for (uint32_t carried : {0u, 1u}) {
        Header h;
        h.width = 1;
        h.height = 1;
        h.bitCount = 24;
        // The header claims 256 entries while the file carries none or one. The picture has to go
        // by what is there, so PaletteSize is expected to equal carried.
        h.clrUsed = 256;
        const std::vector<uint8_t> table(carried * 4, 0x11);
        TBmpFilter bmp;
        MemoryBlock info, bits;
        ASSERT_EQ(Decode(bmp, testbmp::BmpFile(InfoBlock(h, table), {0x30, 0x20, 0x10, 0}), info, bits),
                  kFilterOk)
            << carried;
        TDib dib;
        ASSERT_TRUE(dib.Attach(std::move(info), std::move(bits))) << carried;
        // The first stored byte ends up highest, so 0x30, 0x20, 0x10 reads as 0x302010; the fourth
        // byte only pads the row.
        EXPECT_EQ(dib.GetPixel(0, 0), 0x302010u) << carried;
        EXPECT_EQ(dib.PaletteSize(), carried);
        const uint8_t entries[8] = {1, 2, 3, 0, 4, 5, 6, 0};
        // Two entries are offered. With one carried the call succeeds but the info block stays at
        // 44 bytes, so the second entry is dropped; with none carried it reports failure.
        EXPECT_EQ(dib.SetColors(0, 2, entries), carried != 0);
        EXPECT_EQ(dib.InfoSize(), 40 + carried * 4);
    }
}

TEST(BmpFilter, MalformedFilesFailWithTwo) {
    Header h;
    h.width = 2;
    h.height = 2;
    h.bitCount = 24;
    const std::vector<uint8_t> info = InfoBlock(h);
    const std::vector<uint8_t> pixels(16, 0x5A);
    // 54 is the 14-byte file header plus the 40-byte info header. A row of two 24-bit pixels takes
    // 6 bytes, padded to 8, so two rows add 16 and the file is 70 bytes long.
    const uint32_t goodOffset = 54, goodSize = 70;
    Header noPalette = h;
    noPalette.bitCount = 8;
    Header bigHeader = h;
    // The header claims 60 bytes, yet only 40 lie between the file header and the pixels.
    bigHeader.size = 60;
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"shorter than the file header", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"wrong magic",
         [&] {
             auto f = testbmp::BmpFile(info, pixels);
             f[0] = 'X';
             return f;
         }()},
        {"pixel offset below 14", testbmp::BmpFile(info, pixels, goodSize, 10)},
        {"pixel offset inside the header", testbmp::BmpFile(info, pixels, goodSize, 30)},
        {"pixel offset beyond the file size", testbmp::BmpFile(info, pixels, goodSize, goodSize + 1)},
        {"file size beyond the data", testbmp::BmpFile(info, pixels, goodSize + 1, goodOffset)},
        {"file size of 4 GB", testbmp::BmpFile(info, pixels, 0xFFFFFFFF, goodOffset)},
        {"rows beyond the pixels",
         testbmp::BmpFile(info, std::vector<uint8_t>(pixels.begin(), pixels.end() - 1))},
        {"palette missing", testbmp::BmpFile(InfoBlock(noPalette), pixels)},
        {"header size beyond the info block", testbmp::BmpFile(InfoBlock(bigHeader), pixels)},
    };
    TBmpFilter bmp;
    for (const Case& c : cases) {
        MemoryBlock infoOut, bitsOut;
        EXPECT_EQ(Decode(bmp, c.file, infoOut, bitsOut), kFilterBadFormat) << c.what;
        // A failure must leave both blocks empty, so a caller never sees an info block without its
        // pixels.
        EXPECT_FALSE(infoOut) << c.what;
        EXPECT_FALSE(bitsOut) << c.what;
    }
    MemoryBlock infoOut, bitsOut;
    // The same blocks with the right size and offset decode, so the rejected cases above that
    // alter only those two values fail because of them.
    EXPECT_EQ(Decode(bmp, testbmp::BmpFile(info, pixels, goodSize, goodOffset), infoOut, bitsOut), kFilterOk);
}

TEST(ArgbFilter, DecodesTopDownWithAlphaWhateverTheDepthWord) {
    const std::vector<uint8_t> pixels = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                         13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    TArgbFilter argb;
    for (uint32_t depths : {0x08080808u, 0u, 0xDEADBEEFu}) {
        MemoryBlock info, bits;
        ASSERT_EQ(Decode(argb, testbmp::ArgbFile(3, 2, pixels, depths), info, bits), kFilterOk);
        // 40 bytes of header and three 4-byte masks, the layout that goes with compression 3, bit
        // fields. The negative height marks the rows as top-down.
        ASSERT_EQ(info.size(), 52u);
        TBitmapInfoHeader h;
        std::memcpy(&h, info.data(), 40);
        EXPECT_EQ(h.biWidth, 3);
        EXPECT_EQ(h.biHeight, -2);
        EXPECT_EQ(h.biBitCount, 32);
        EXPECT_EQ(h.biCompression, 3u);
        EXPECT_EQ(h.biSizeImage, 24u);
        uint32_t masks[3];
        std::memcpy(masks, info.data() + 40, 12);
        EXPECT_EQ(masks[0], 0x00FF0000u);
        EXPECT_EQ(masks[1], 0x0000FF00u);
        EXPECT_EQ(masks[2], 0x000000FFu);
        EXPECT_EQ(std::vector<uint8_t>(bits.data(), bits.data() + bits.size()), pixels);
        TDib dib;
        ASSERT_TRUE(dib.Attach(std::move(info), std::move(bits)));
        EXPECT_EQ(dib.GetPixel(0, 0), 0x04010203u);
        // Pixel (2, 1) is number 1 * 3 + 2 = 5 and starts at byte 20, which holds 21, 22, 23, 24.
        // With alpha in front that is 0x18151617.
        EXPECT_EQ(dib.GetPixel(2, 1), 0x18151617u);
    }
}

TEST(ArgbFilter, MalformedFilesFailWithTwo) {
    struct Case {
        const char* what;
        // The sizes aim at the arithmetic. 0x10000 squared times 4 is 2 to the power 34, which
        // wraps to 0 in 32 bits and would seem to fit; 0xFFFFFFFF squared times 4 exceeds even 64
        // bits. 8000 by 8000 is computed correctly as 256000000 bytes but has only 64 behind it.
        std::vector<uint8_t> file;
    } cases[] = {
        {"one pixel byte short", testbmp::ArgbFile(2, 2, std::vector<uint8_t>(15))},
        {"header cut", {'B', 'G', 'R', 'A', 8, 8, 8, 8, 1, 0, 0, 0, 1, 0, 0}},
        {"wrong magic", testbmp::ArgbFile(1, 1, {1, 2, 3, 4}, 0)},
        {"size overflows 32 bits", testbmp::ArgbFile(0x10000, 0x10000, std::vector<uint8_t>(64))},
        {"size overflows 64-bit products",
         testbmp::ArgbFile(0xFFFFFFFF, 0xFFFFFFFF, std::vector<uint8_t>(64))},
        {"huge but in range", testbmp::ArgbFile(8000, 8000, std::vector<uint8_t>(64))},
        {"zero width", testbmp::ArgbFile(0, 4, {})},
        {"zero height", testbmp::ArgbFile(4, 0, {})},
    };
    // Goes by position: entry 2 is "wrong magic" and is a valid file until this line. A case
    // inserted before it would shift the change to another entry.
    cases[2].file[0] = 'A';
    TArgbFilter argb;
    for (const Case& c : cases) {
        MemoryBlock info, bits;
        EXPECT_EQ(Decode(argb, c.file, info, bits), kFilterBadFormat) << c.what;
        EXPECT_FALSE(info) << c.what;
        EXPECT_FALSE(bits) << c.what;
    }
}

TEST(ImageFilter, LoadDibFromStreamAndFile) {
    const std::vector<uint8_t> file = testbmp::ArgbFile(1, 1, {9, 8, 7, 6});
    TArgbFilter argb;
    // The stream's constructor takes a non-const pointer, hence the cast on the const vector.
    TBufferStream stream(const_cast<uint8_t*>(file.data()), static_cast<uint32_t>(file.size()));
    std::unique_ptr<TDib> dib = argb.LoadDibFromStream(stream);
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->GetPixel(0, 0), 0x06090807u);
    TBufferStream empty;
    // A stream with no bytes gives a null picture, the same answer a caller gets to test for with
    // other undecodable input.
    EXPECT_FALSE(argb.LoadDibFromStream(empty));
}

}  // namespace
