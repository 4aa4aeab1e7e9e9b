/*
 * Compares TPngFilter with libpng's own expansion to 8-bit RGB over the colour types and depths,
 * plain and interlaced. Decode attaches the filter's blocks to a TDib, and the pixels are then
 * read through its palette or directly. Well-formed pictures come from the picture writer, while
 * Chunk, Ihdr and Join put together files with false lengths, sizes or depths. Further tests cover
 * grey ramps, rounding of 16-bit samples, transparency, indices past the palette, and the memory
 * used when a chunk claims far more than it holds.
 */
#include "resource/png_filter.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/buffer_stream.h"
#include "resource/dib.h"
#include "support/picture_writer.h"

namespace {

using testpic::PngSpec;

struct Rgb {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;  // r, g, b
};

// Read position in a borrowed vector, which must outlive the libpng calls that use it.
struct MemoryReader {
    const std::vector<uint8_t>* bytes;
    size_t at;
};

// The libpng read callback has to deliver exactly n bytes or fail. png_error does not return; it
// jumps back to the setjmp in ReferenceDecode.
void ReadMemory(png_structp png, png_bytep out, size_t n) {
    auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (r->bytes->size() - r->at < n)
        png_error(png, "short");
    std::memcpy(out, r->bytes->data() + r->at, n);
    r->at += n;
}

// The reference: libpng expands everything to 8-bit RGB itself (palette lookups and grey
// scaling done by the library, not by our palette), keeps tRNS out of it and drops alpha.
Rgb ReferenceDecode(const std::vector<uint8_t>& file) {
    Rgb out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    MemoryReader reader{&file, 0};
    // Declared before setjmp, so that a jump back from libpng does not skip the vector's
    // construction or destruction.
    std::vector<png_bytep> rows;
    // setjmp returns a second time, with a non-zero value, when libpng reports an error. The
    // result is then an empty picture, whose width of 0 the caller can test.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    png_set_read_fn(png, &reader, ReadMemory);
    png_read_info(png, info);
    // Type and depth are read before any conversion is set up, so they describe the file and not
    // the output.
    const int type = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    if (type == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    // Without the colour bit the type is grey, with or without alpha. Depths 1, 2 and 4 are first
    // scaled up to 8 bits, then the sample is repeated for red, green and blue.
    if ((type & PNG_COLOR_MASK_COLOR) == 0) {
        if (depth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
    }
    // png_set_scale_16 rounds to 8 bits, where png_set_strip_16 would just drop the low byte. The
    // filter is expected to round as well.
    if (depth == 16)
        png_set_scale_16(png);
    if (type & PNG_COLOR_MASK_ALPHA)
        png_set_strip_alpha(png);
    // Lets png_read_image run all the passes of an interlaced file. It has to be set before
    // png_read_update_info, which puts the chosen conversions into effect.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    // Three bytes a pixel is right for all types here, because the conversions above end in 8-bit
    // RGB without alpha.
    out.pixels.resize(size_t{out.width} * out.height * 3);
    rows.resize(out.height);
    // The row pointers point into pixels, so they are taken after its final resize.
    for (uint32_t y = 0; y < out.height; ++y)
        rows[y] = out.pixels.data() + size_t{y} * out.width * 3;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
}

// Returns the filter's code, or -100 when the filter succeeded but TDib did not accept its blocks.
int Decode(const std::vector<uint8_t>& file, TDib& dib) {
    TPngFilter filter;
    MemoryBlock info, bits;
    const int r = filter.GetPicture(file.data(), file.size(), kFilterInputMemory, &info, &bits, nullptr, 0);
    if (r == kFilterOk && !dib.Attach(std::move(info), std::move(bits)))
        return -100;
    return r;
}

// The values wrap within a byte: entry 7 has red 7 * 37 = 259, stored as 3. As 37 is odd, the reds
// of up to 256 entries all differ, so a wrong index shows up as a wrong colour.
std::vector<png_color> GreyishPalette(size_t n) {
    std::vector<png_color> palette(n);
    for (size_t i = 0; i < n; ++i)
        palette[i] = {static_cast<png_byte>(i * 37), static_cast<png_byte>(255 - i * 11),
                      static_cast<png_byte>(i * 5)};
    return palette;
}

TEST(PngFilter, EveryColourTypeAndDepthMatchesTheReference) {
    // Grey and palette pictures of up to 8 bits keep their depth and use a palette. Sixteen-bit
    // grey does not fit a palette and becomes 24-bit, as do the colour types. Grey with 8-bit
    // alpha drops the alpha and stays at 8 bits.
    struct Case {
        int type, depth;
        unsigned bitCount;
    } cases[] = {
        {PNG_COLOR_TYPE_GRAY, 1, 1},         {PNG_COLOR_TYPE_GRAY, 2, 2},
        {PNG_COLOR_TYPE_GRAY, 4, 4},         {PNG_COLOR_TYPE_GRAY, 8, 8},
        {PNG_COLOR_TYPE_GRAY, 16, 24},       {PNG_COLOR_TYPE_RGB, 8, 24},
        {PNG_COLOR_TYPE_RGB, 16, 24},        {PNG_COLOR_TYPE_PALETTE, 1, 1},
        {PNG_COLOR_TYPE_PALETTE, 2, 2},      {PNG_COLOR_TYPE_PALETTE, 4, 4},
        {PNG_COLOR_TYPE_PALETTE, 8, 8},      {PNG_COLOR_TYPE_GRAY_ALPHA, 8, 8},
        {PNG_COLOR_TYPE_GRAY_ALPHA, 16, 24}, {PNG_COLOR_TYPE_RGB_ALPHA, 8, 24},
        {PNG_COLOR_TYPE_RGB_ALPHA, 16, 24},
    };
    for (const Case& c : cases) {
        for (bool interlaced : {false, true}) {
            PngSpec spec;
            spec.width = 13;  // odd, so packed rows and padding show
            spec.height = 9;
            spec.bitDepth = c.depth;
            spec.colorType = c.type;
            spec.interlaced = interlaced;
            // A full palette, 4 entries at depth 2 for example, makes each index the depth can
            // hold a valid one.
            if (c.type == PNG_COLOR_TYPE_PALETTE)
                spec.palette = GreyishPalette(size_t{1} << c.depth);
            // The number differs for each type and depth, such as 208 for RGB (2) at depth 8, and
            // is the same for the plain and the interlaced file.
            testpic::FillPattern(spec, static_cast<uint32_t>(c.type * 100 + c.depth));
            const std::vector<uint8_t> file = testpic::WritePng(spec);
            const Rgb ref = ReferenceDecode(file);
            // A failed reference has width 0 and no pixels, so the test must stop before the loop
            // below indexes them.
            ASSERT_EQ(ref.width, 13u);
            TDib dib;
            const std::string what = "type " + std::to_string(c.type) + " depth " + std::to_string(c.depth) +
                                     (interlaced ? " interlaced" : "");
            ASSERT_EQ(Decode(file, dib), kFilterOk) << what;
            EXPECT_EQ(dib.BitCount(), c.bitCount) << what;
            EXPECT_EQ(dib.Header()->biHeight, -9) << what;
            // A DIB without compression may leave its image size at zero.
            EXPECT_EQ(dib.Header()->biSizeImage, 0u) << what;
            int wrong = 0;
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 13; ++x) {
                    // Pixel (2, 1) starts at (13 + 2) * 3 = 45 in the packed reference.
                    const uint8_t* p = &ref.pixels[(size_t{static_cast<size_t>(y)} * 13 + x) * 3];
                    if (dib.GetPixel(x, y) != MakeColorRef(p[0], p[1], p[2]))
                        ++wrong;
                }
            EXPECT_EQ(wrong, 0) << what;
        }
    }
}

// The step is 255 / (entries - 1), so the ramp runs from black to full white: at depth 2 the
// entries are 0, 85, 170 and 255.
TEST(PngFilter, GreyPicturesGetARamp) {
    struct Case {
        int depth;
        uint32_t entries;
        int step;
    } cases[] = {{1, 2, 255}, {2, 4, 85}, {4, 16, 17}, {8, 256, 1}};
    for (const Case& c : cases) {
        PngSpec spec;
        spec.bitDepth = c.depth;
        spec.colorType = PNG_COLOR_TYPE_GRAY;
        testpic::FillPattern(spec);
        TDib dib;
        ASSERT_EQ(Decode(testpic::WritePng(spec), dib), kFilterOk);
        ASSERT_EQ(dib.PaletteSize(), c.entries);
        EXPECT_EQ(dib.Header()->biClrUsed, c.entries);
        for (uint32_t i = 0; i < c.entries; ++i) {
            const uint8_t v = static_cast<uint8_t>(i * c.step);
            EXPECT_EQ(dib.PaletteColor(i), MakeColorRef(v, v, v)) << c.depth << " " << i;
        }
    }
}

TEST(PngFilter, SixteenBitSamplesAreRoundedToEightBits) {
    // Samples are scaled by 255/65535 with rounding, not cut to their high byte.
    PngSpec spec;
    spec.width = 3;
    spec.bitDepth = 16;
    spec.colorType = PNG_COLOR_TYPE_GRAY;
    // Samples are stored high byte first. 0x12FF is 4863, and 4863 / 257 is about 18.9, which
    // rounds to 19 where the high byte alone would give 18. 0x0080 is 128 / 257, just under a
    // half, so it becomes 0.
    spec.pixels = {0x12, 0xFF, 0xFF, 0xFF, 0x00, 0x80};
    TDib dib;
    ASSERT_EQ(Decode(testpic::WritePng(spec), dib), kFilterOk);
    EXPECT_EQ(dib.BitCount(), 24u);
    EXPECT_EQ(dib.PaletteSize(), 0u);
    // 40 bytes is the bare info header, with no palette after it.
    EXPECT_EQ(dib.InfoSize(), 40u);
    EXPECT_EQ(dib.GetPixel(0, 0), MakeColorRef(19, 19, 19));
    EXPECT_EQ(dib.GetPixel(1, 0), MakeColorRef(255, 255, 255));
    EXPECT_EQ(dib.GetPixel(2, 0), MakeColorRef(0, 0, 0));
}

TEST(PngFilter, TransparencyIsIgnored) {
    PngSpec palette;
    palette.width = 2;
    palette.bitDepth = 8;
    palette.colorType = PNG_COLOR_TYPE_PALETTE;
    palette.palette = {{10, 20, 30}, {40, 50, 60}};
    // For palette pictures tRNS holds one alpha per entry: the first is fully transparent, the
    // second about half. Both colours must come through unchanged.
    palette.trns = {0, 128};
    palette.pixels = {0, 1};
    TDib dib;
    ASSERT_EQ(Decode(testpic::WritePng(palette), dib), kFilterOk);
    EXPECT_EQ(dib.BitCount(), 8u);
    EXPECT_EQ(dib.GetPixel(0, 0), MakeColorRef(10, 20, 30));
    EXPECT_EQ(dib.GetPixel(1, 0), MakeColorRef(40, 50, 60));

    PngSpec grey;
    grey.width = 2;
    grey.colorType = PNG_COLOR_TYPE_GRAY;
    // For grey pictures tRNS names one sample value as transparent. The first pixel has that value
    // and must still read as grey 7.
    grey.trns = {7};
    grey.pixels = {7, 8};
    TDib greyDib;
    ASSERT_EQ(Decode(testpic::WritePng(grey), greyDib), kFilterOk);
    EXPECT_EQ(greyDib.GetPixel(0, 0), MakeColorRef(7, 7, 7));

    PngSpec rgba;
    rgba.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    // With alpha 0 the colour is still expected as stored, not blended or blackened.
    rgba.pixels = {1, 2, 3, 0};
    TDib rgbaDib;
    ASSERT_EQ(Decode(testpic::WritePng(rgba), rgbaDib), kFilterOk);
    EXPECT_EQ(rgbaDib.BitCount(), 24u);
    EXPECT_EQ(rgbaDib.GetPixel(0, 0), MakeColorRef(1, 2, 3));
}

TEST(PngFilter, IndicesBeyondThePaletteReadBlack) {
    PngSpec spec;
    spec.width = 3;
    spec.bitDepth = 8;
    spec.colorType = PNG_COLOR_TYPE_PALETTE;
    spec.palette = {{200, 100, 50}, {1, 2, 3}};
    spec.pixels = {1, 200, 255};
    spec.allowBadIndex = true;
    TDib dib;
    ASSERT_EQ(Decode(testpic::WritePng(spec), dib), kFilterOk);
    EXPECT_EQ(dib.PaletteSize(), 2u);
    // The 40-byte header plus 2 entries of 4 bytes: the palette is not filled up to 256, so
    // indices 200 and 255 lie beyond it.
    EXPECT_EQ(dib.InfoSize(), 48u);
    EXPECT_EQ(dib.GetPixel(0, 0), MakeColorRef(1, 2, 3));
    EXPECT_EQ(dib.GetPixel(1, 0), 0u);
    EXPECT_EQ(dib.GetPixel(2, 0), 0u);
    uint32_t argb[3];
    dib.ToArgb32(argb, 3, 1, sizeof argb);
    // An index past the palette gives opaque black, not a transparent pixel.
    EXPECT_EQ(argb[1], 0xFF000000u);
}

// A chunk: big-endian length, type, data, CRC over type and data.
std::vector<uint8_t> Chunk(const char* type, const std::vector<uint8_t>& data, uint32_t length) {
    std::vector<uint8_t> out;
    for (int i = 3; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(length >> (8 * i)));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    // The checksum does not cover the length field, so it stays correct even when the claimed
    // length is false.
    const uint32_t crc = static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
    for (int i = 3; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    return out;
}
std::vector<uint8_t> Chunk(const char* type, const std::vector<uint8_t>& data) {
    return Chunk(type, data, static_cast<uint32_t>(data.size()));
}

// The 13 header bytes are width, height, depth and colour type, then zeros for compression, filter
// method and no interlacing.
std::vector<uint8_t> Ihdr(uint32_t width, uint32_t height, uint8_t depth, uint8_t type) {
    std::vector<uint8_t> d;
    for (uint32_t v : {width, height})
        for (int i = 3; i >= 0; --i)
            d.push_back(static_cast<uint8_t>(v >> (8 * i)));
    d.insert(d.end(), {depth, type, 0, 0, 0});
    return Chunk("IHDR", d);
}

// Puts the PNG signature in front and adds nothing at the end; a file has an IEND chunk just where
// a part supplies it.
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(PngFilter, MalformedFilesFailWithTwo) {
    PngSpec spec;
    spec.width = 64;
    spec.height = 64;
    testpic::FillPattern(spec);
    const std::vector<uint8_t> good = testpic::WritePng(spec);
    std::vector<uint8_t> badCrc = good;
    // Skips the 8 signature bytes and the 8 bytes of length and type, then reaches the lowest byte
    // of the width: 64 becomes 65.
    badCrc[8 + 8 + 3] ^= 1;  // a bit of the width: the IHDR checksum no longer fits
    // Its length and checksum are right, so in the cases that use it the header is what is wrong.
    const std::vector<uint8_t> someIdat = Chunk("IDAT", {0x78, 0x9C, 0x03, 0x00});
    // In the built headers type 2 is RGB, 3 is palette and 6 is RGB with alpha. Palette pictures
    // may not have depth 16. At 24 bits, 16384 rows of 49152 bytes would need 768 MiB.
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"cut in the pixel data", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
        {"cut in the signature", std::vector<uint8_t>(good.begin(), good.begin() + 5)},
        {"not a PNG", std::vector<uint8_t>(64, 'x')},
        {"header checksum wrong", badCrc},
        {"pixel chunk claims a gigabyte", Join({Ihdr(4, 4, 8, 2), Chunk("IDAT", {0x78, 0x9C}, 0x40000000)})},
        {"text chunk claims a gigabyte", Join({Ihdr(4, 4, 8, 2), Chunk("tEXt", {'a', 0, 'b'}, 0x40000000)})},
        {"wider than the limit", Join({Ihdr(100000, 1, 8, 2), someIdat})},
        {"rows beyond the allocation limit", Join({Ihdr(16384, 16384, 16, 6), someIdat})},
        {"depth not in the table", Join({Ihdr(4, 4, 16, 3), someIdat})},
        {"no pixel data", Join({Ihdr(4, 4, 8, 2), Chunk("IEND", {})})},
    };
    TPngFilter filter;
    for (const Case& c : cases) {
        MemoryBlock info, bits;
        EXPECT_EQ(
            filter.GetPicture(c.file.data(), c.file.size(), kFilterInputMemory, &info, &bits, nullptr, 0),
            kFilterBadFormat)
            << c.what;
        EXPECT_FALSE(info) << c.what;
        EXPECT_FALSE(bits) << c.what;
    }
    // The undamaged file decodes, which shows that the damage causes the refusals and not the
    // picture.
    TDib dib;
    EXPECT_EQ(Decode(good, dib), kFilterOk);
}

// The most memory this process held since the last ResetPeakMemory, in KiB; -1 when the
// system does not tell.
long PeakMemoryKiB() {
    std::ifstream status("/proc/self/status");
    // The line looks like "VmHWM: 1234 kB". stol skips the blanks after the colon and stops at the
    // unit.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}
bool ResetPeakMemory() {
    std::ofstream clear("/proc/self/clear_refs");
    // Writing 5 resets the peak to the memory in use now. The flush forces the write to happen, so
    // that good() tells whether the system accepted it.
    clear << "5";
    clear.flush();
    return clear.good();
}

TEST(PngFilter, ChunksClaimingGigabytesAreNeverAllocated) {
    if (!ResetPeakMemory() || PeakMemoryKiB() < 0)
        GTEST_SKIP() << "no peak memory figures here";
    // A 4x4 picture, then a chunk that says it holds 2 GiB and ends after three bytes.
    const char* types[] = {"tEXt", "zTXt", "iTXt", "sPLT", "eXIf", "iCCP", "prIV"};
    TPngFilter filter;
    for (const char* type : types) {
        // 0x7FFFFFFF is the largest length PNG permits, so the length field itself is still legal.
        const std::vector<uint8_t> file = Join({Ihdr(4, 4, 8, 2), Chunk(type, {'a', 0, 'b'}, 0x7FFFFFFF)});
        // The peak is reset for each type; otherwise a high figure from an earlier chunk could
        // hide a later one.
        ASSERT_TRUE(ResetPeakMemory());
        const long before = PeakMemoryKiB();
        MemoryBlock info, bits;
        EXPECT_EQ(filter.GetPicture(file.data(), file.size(), kFilterInputMemory, &info, &bits, nullptr, 0),
                  kFilterBadFormat)
            << type;
        // The figures are in KiB, so the limit is 64 MiB, far below the 2 GiB claimed.
        EXPECT_LT(PeakMemoryKiB() - before, 64 * 1024) << type;
    }
}

TEST(PngFilter, RecognisesTheSignature) {
    TPngFilter filter;
    PngSpec spec;
    testpic::FillPattern(spec);
    std::vector<uint8_t> head = testpic::WritePng(spec);
    head.resize(kFilterHeaderBytes);
    EXPECT_TRUE(filter.IsSupported(u"a.png", head.data()));
    // Changes the 'P' of the signature: the .png name alone must not be enough.
    head[1] = 'Q';
    EXPECT_FALSE(filter.IsSupported(u"a.png", head.data()));
}

}  // namespace
