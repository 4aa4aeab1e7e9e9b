/*
 * Writes small JPEG pictures in memory, runs them through TJpegFilter and compares the result with
 * what libjpeg gives for the same bytes. Decode hands the filter's two memory blocks to a TDib, so
 * header fields, palette and pixels are read back through that class. ReferenceDecode supplies the
 * expected samples, and CountDifferences brings both sides to one colour form. The remaining tests
 * feed in cut, altered or foreign bytes, or look at the resolution fields and the start marker.
 */
#include "resource/jpeg_filter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "resource/dib.h"
#include "support/picture_writer.h"

namespace {

using testpic::JpegSpec;

// Rows lie top first with no padding, components bytes to a pixel.
struct Decoded {
    uint32_t width = 0, height = 0;
    int components = 0;
    std::vector<uint8_t> pixels;
};

// The reference: libjpeg straight from memory with its default output.
Decoded ReferenceDecode(const std::vector<uint8_t>& file) {
    // The stock error manager ends the process on a fatal error, so this function is for files
    // that libjpeg can read.
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), file.size());
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    // The output sizes are settled by jpeg_start_decompress, so they are read after it.
    Decoded out{cinfo.output_width, cinfo.output_height, cinfo.output_components, {}};
    out.pixels.resize(size_t{out.width} * out.height * out.components);
    // jpeg_read_scanlines advances output_scanline itself; that moves the row pointer and ends the
    // loop.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.pixels.data() + size_t{cinfo.output_scanline} * out.width * out.components;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

// Returns the filter's own code, or -100 when the filter reported success but TDib did not take
// the blocks.
int Decode(const std::vector<uint8_t>& file, TDib& dib) {
    TJpegFilter filter;
    MemoryBlock info, bits;
    const int r = filter.GetPicture(file.data(), file.size(), kFilterInputMemory, &info, &bits, nullptr, 0);
    if (r == kFilterOk && !dib.Attach(std::move(info), std::move(bits)))
        return -100;
    return r;
}

// A file that cannot be opened gives an empty vector, so callers must check the size.
std::vector<uint8_t> ReadFixture(const std::string& name) {
    std::ifstream in(std::string(KSB_TEST_DATA) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Counts wrong pixels instead of asserting on each, so a bad picture gives one failure. The
// reference sets the area walked.
int CountDifferences(TDib& dib, const Decoded& ref) {
    int wrong = 0;
    for (uint32_t y = 0; y < ref.height; ++y)
        for (uint32_t x = 0; x < ref.width; ++x) {
            // With rows of 37 pixels and 3 components, pixel (2, 1) starts at (37 + 2) * 3 = 117.
            const uint8_t* p = &ref.pixels[(size_t{y} * ref.width + x) * ref.components];
            const TColorRef want =
                ref.components == 1 ? MakeColorRef(p[0], p[0], p[0]) : MakeColorRef(p[0], p[1], p[2]);
            if (dib.GetPixel(static_cast<int>(x), static_cast<int>(y)) != want)
                ++wrong;
        }
    return wrong;
}

TEST(JpegFilter, ColourAndGreyMatchTheLibrary) {
    for (int components : {3, 1}) {
        JpegSpec spec;
        spec.width = 37;  // rows of 111 bytes pad to 112
        spec.height = 21;
        spec.components = components;
        testpic::FillPattern(spec);
        const std::vector<uint8_t> file = testpic::WriteJpeg(spec);
        TDib dib;
        ASSERT_EQ(Decode(file, dib), kFilterOk) << components;
        EXPECT_EQ(dib.BitCount(), components == 3 ? 24u : 8u);
        // A negative height marks a DIB whose rows run from the top down.
        EXPECT_EQ(dib.Header()->biHeight, -21);
        EXPECT_EQ(dib.Header()->biClrUsed, components == 3 ? 0u : 256u);
        EXPECT_EQ(CountDifferences(dib, ReferenceDecode(file)), 0) << components;
        if (components == 1) {
            for (uint32_t i : {0u, 1u, 128u, 255u})
                EXPECT_EQ(dib.PaletteColor(i), MakeColorRef(i, i, i));
        } else {
            // The padding after each row stays zero.
            EXPECT_EQ(dib.Row(0)[111], 0);
            EXPECT_EQ(dib.Row(20)[111], 0);
        }
    }
}

// A file that ends early counts as a success: all 64 rows must exist although half the bytes are
// gone.
TEST(JpegFilter, ACutFileStillDecodesToFullHeight) {
    JpegSpec spec;
    spec.width = 64;
    spec.height = 64;
    testpic::FillPattern(spec);
    std::vector<uint8_t> file = testpic::WriteJpeg(spec);
    file.resize(file.size() / 2);
    TDib dib;
    ASSERT_EQ(Decode(file, dib), kFilterOk);
    EXPECT_EQ(dib.Width(), 64);
    EXPECT_EQ(dib.Height(), 64);
    // The rows before the cut are the library's own.
    const Decoded whole = ReferenceDecode(testpic::WriteJpeg(spec));
    // Pixel 5 of the first row starts at byte 5 * 3 = 15.
    EXPECT_EQ(dib.GetPixel(5, 0), MakeColorRef(whole.pixels[15], whole.pixels[16], whole.pixels[17]));
}

// The file with the frame header (SOF0) saying width x height instead.
std::vector<uint8_t> WithFrameSize(std::vector<uint8_t> file, uint16_t width, uint16_t height) {
    // After the two marker bytes come a two-byte length and the precision, so height starts at i +
    // 5 and width at i + 7, high byte first: 16384 is 40 00. The bound keeps i + 8 inside the
    // file. Without an SOF0 marker the result is empty.
    for (size_t i = 0; i + 9 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0xC0) {
            file[i + 5] = static_cast<uint8_t>(height >> 8);
            file[i + 6] = static_cast<uint8_t>(height);
            file[i + 7] = static_cast<uint8_t>(width >> 8);
            file[i + 8] = static_cast<uint8_t>(width);
            return file;
        }
    return {};
}

TEST(JpegFilter, RefusedInputs) {
    JpegSpec cmyk;
    cmyk.width = 8;
    cmyk.height = 8;
    cmyk.components = 4;
    testpic::FillPattern(cmyk);
    JpegSpec good;
    testpic::FillPattern(good);
    std::vector<uint8_t> headOnly = testpic::WriteJpeg(good);
    headOnly.resize(2);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"empty", {}},
        {"marker alone", headOnly},
        {"CMYK", testpic::WriteJpeg(cmyk)},
        {"not a JPEG", std::vector<uint8_t>(100, 0x42)},
        {"progressive, larger than the limit", ReadFixture("fuzz/jpeg_huge_progressive.jpg")},
        // Each side within the limit, but 16384 rows of 49152 bytes are 768 MiB.
        {"baseline, rows beyond the allocation limit", WithFrameSize(testpic::WriteJpeg(good), 16384, 16384)},
    };
    // These two checks make sure that the fixture was found and the frame header was patched. An
    // empty vector would be refused too, and its case would pass for the wrong reason.
    ASSERT_EQ(cases[4].file.size(), 128u);
    ASSERT_FALSE(cases[5].file.empty());
    TJpegFilter filter;
    for (const Case& c : cases) {
        MemoryBlock info, bits;
        // An empty vector may have a null data pointer, so that case passes the address of a real
        // byte with length 0.
        const uint8_t none = 0;
        EXPECT_EQ(filter.GetPicture(c.file.empty() ? &none : c.file.data(), c.file.size(), kFilterInputMemory,
                                    &info, &bits, nullptr, 0),
                  kFilterBadFormat)
            << c.what;
        // A refused file must leave both output blocks empty.
        EXPECT_FALSE(info) << c.what;
        EXPECT_FALSE(bits) << c.what;
    }
}

// Unit 2 is dots per centimetre, so 30 * 100 = 3000 and 40 * 100 = 4000 per metre. Units 0 and 1
// are expected to leave both fields at zero.
TEST(JpegFilter, DensityInDotsPerCentimetreBecomesResolution) {
    struct Case {
        int unit;
        int32_t x, y;
    } cases[] = {{0, 0, 0}, {1, 0, 0}, {2, 3000, 4000}};
    for (const Case& c : cases) {
        JpegSpec spec;
        spec.densityUnit = c.unit;
        spec.xDensity = 30;
        spec.yDensity = 40;
        testpic::FillPattern(spec);
        TDib dib;
        ASSERT_EQ(Decode(testpic::WriteJpeg(spec), dib), kFilterOk);
        EXPECT_EQ(dib.Header()->biXPelsPerMeter, c.x) << c.unit;
        EXPECT_EQ(dib.Header()->biYPelsPerMeter, c.y) << c.unit;
    }
}

TEST(JpegFilter, RecognisesTheStartMarker) {
    TJpegFilter filter;
    // IsSupported is given no length, so the buffer has the full header size.
    std::vector<uint8_t> head(kFilterHeaderBytes, 0);
    head[0] = 0xFF;
    head[1] = 0xD8;
    EXPECT_TRUE(filter.IsSupported(u"a.jpg", head.data()));
    // FF D9 is the end marker: the second byte must count, and the .jpg name alone is not enough.
    head[1] = 0xD9;
    EXPECT_FALSE(filter.IsSupported(u"a.jpg", head.data()));
}

}  // namespace
