// Memory surfaces of the display layer: fill, copy and stretched copy in the surface's own
// format, locking, the lost state, reading back as ARGB, and screenshots as PNG.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/png_writer.h"
#include "platform/surface.h"

namespace {

namespace dr = plat::display_result;
namespace pf = plat::pixel_formats;

// Collects the raw pixels row by row, stepping by the pitch so that row padding is left out. It
// reads four bytes per pixel, so it suits the 32-bit formats only.
std::vector<uint32_t> Words(const plat::TSurface& s) {
    std::vector<uint32_t> out;
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x) {
            uint32_t v = 0;
            std::memcpy(&v, s.Pixels() + y * s.Pitch() + x * 4, 4);
            out.push_back(v);
        }
    return out;
}

TEST(DisplaySurface, LayoutAndRefusedSizes) {
    struct Case {
        plat::PixelFormat format;
        int32_t width;
        int32_t pitch;
    };
    // Rows are padded to a multiple of four bytes: three pixels of 16 bits take 6 bytes and get 8,
    // five of 24 bits take 15 and get 16. Three of 32 bits fill 12 exactly.
    const Case cases[] = {{pf::Rgb565, 3, 8}, {pf::Rgb24, 3, 12}, {pf::Rgb24, 5, 16}, {pf::Xbgr32, 3, 12}};
    for (const auto& c : cases) {
        auto s = plat::TSurface::Create(c.width, 2, c.format);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->Pitch(), c.pitch) << c.format.bitCount << " bits, width " << c.width;
    }
    EXPECT_EQ(plat::TSurface::Create(0, 2, pf::Rgb565), nullptr);
    EXPECT_EQ(plat::TSurface::Create(4, 4, plat::PixelFormat{8, 0, 0, 0}), nullptr);
    // Four bytes for each of 2^40 pixels is 2^42 bytes, more than a 32-bit size can hold.
    EXPECT_EQ(plat::TSurface::Create(1 << 20, 1 << 20, pf::Xrgb32), nullptr);
}

TEST(DisplaySurface, FillCopyAndStretch) {
    auto s = plat::TSurface::Create(4, 2, pf::Xrgb32);
    ASSERT_EQ(s->ColourFill(nullptr, 1), dr::Ok);
    const plat::Rect part{2, -5, 9, 1};  // clipped to the surface
    ASSERT_EQ(s->ColourFill(&part, 2), dr::Ok);
    // Right and bottom edges are exclusive, so the clipped rectangle covers columns 2 and 3 of row
    // 0 and leaves row 1 at 1.
    EXPECT_EQ(Words(*s), (std::vector<uint32_t>{1, 1, 2, 2, 1, 1, 1, 1}));

    auto d = plat::TSurface::Create(4, 2, pf::Xrgb32);
    d->ColourFill(nullptr, 0);
    const plat::Rect src{1, 0, 3, 1};
    ASSERT_EQ(d->CopyFrom(2, 1, *s, &src), dr::Ok);
    // The source's first row is 1 1 2 2; its columns 1 and 2 hold 1 and 2, which land at columns 2
    // and 3 of row 1.
    EXPECT_EQ(Words(*d), (std::vector<uint32_t>{0, 0, 0, 0, 0, 0, 1, 2}));
    // Two columns from x = 3 would end at 5 on a surface 4 wide. A fill is clipped in such a case,
    // a copy is not.
    EXPECT_EQ(d->CopyFrom(3, 1, *s, &src), dr::InvalidParams) << "a copy past the edge is refused";
    auto other = plat::TSurface::Create(4, 2, pf::Rgb565);
    EXPECT_EQ(d->CopyFrom(0, 0, *other, nullptr), dr::InvalidParams) << "formats must match";

    // Nearest-neighbour: two columns stretched to four.
    const plat::Rect narrow{2, 0, 4, 1};
    const plat::Rect wide{0, 0, 4, 2};
    s->ColourFill(&narrow, 7);
    const plat::Rect one{3, 0, 4, 1};
    // Overwrites the second of the two columns, so the source reads 7 8. Stretching doubles each
    // column and repeats the single row.
    s->ColourFill(&one, 8);
    ASSERT_EQ(d->StretchFrom(&wide, *s, &narrow), dr::Ok);
    EXPECT_EQ(Words(*d), (std::vector<uint32_t>{7, 7, 8, 8, 7, 7, 8, 8}));
}

TEST(DisplaySurface, LockingAndReadingBack) {
    auto s = plat::TSurface::Create(2, 1, pf::Rgb565);
    plat::SurfaceLock lock;
    ASSERT_EQ(s->Lock(lock), dr::Ok);
    EXPECT_EQ(lock.pitch, 4);
    // A surface takes one lock at a time, and drawing into it is refused until Unlock.
    EXPECT_EQ(s->Lock(lock), dr::SurfaceBusy);
    EXPECT_EQ(s->ColourFill(nullptr, 0), dr::SurfaceBusy);
    lock.bits[0] = 0xFF, lock.bits[1] = 0xFF;  // white
    // The low byte comes first, so these two bytes are 0xF800, the five red bits of 565. Reading
    // back widens them to a full 0xFF, not 0xF8, and adds an opaque alpha.
    lock.bits[2] = 0x00, lock.bits[3] = 0xF8;  // full red
    EXPECT_EQ(s->Unlock(), dr::Ok);
    EXPECT_EQ(s->Unlock(), dr::NotLocked);
    EXPECT_EQ(s->ToArgb(), (std::vector<uint32_t>{0xFFFFFFFF, 0xFFFF0000}));

    auto bgr = plat::TSurface::Create(1, 1, pf::Bgr24);
    bgr->ColourFill(nullptr, 0x563412);  // bytes 12 34 56: red 0x12
    EXPECT_EQ(bgr->ToArgb(), (std::vector<uint32_t>{0xFF123456}));
    // A standalone surface belongs to no display and is never lost.
    EXPECT_FALSE(s->IsLost());
    EXPECT_EQ(s->Restore(), dr::Ok);
}

TEST(PngWriter, WritesPixelsThatLibpngReadsBack) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("ksb_png_writer_" + std::to_string(::getpid()) + ".png"))
            .string();
    // Two pixels are not opaque, so the passes with and without alpha give different results. The
    // 12 passed below is the row length in bytes, three pixels of four.
    const uint32_t pixels[2][3] = {{0xFF102030, 0x80FFFFFF, 0x00000000},
                                   {0xFF0000FF, 0xFF00FF00, 0xFFFF0000}};
    for (bool alpha : {false, true}) {
        std::string error;
        ASSERT_TRUE(plat::WritePng(path, &pixels[0][0], 3, 2, 12, alpha, &error)) << error;
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
        EXPECT_EQ(image.width, 3u);
        EXPECT_EQ(image.height, 2u);
        EXPECT_EQ((image.format & PNG_FORMAT_FLAG_ALPHA) != 0, alpha);
        // Set between the two read calls, this makes libpng convert to BGRA bytes, which a
        // little-endian machine reads as the same ARGB words that were written.
        image.format = PNG_FORMAT_BGRA;
        std::vector<uint32_t> read(6);
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, read.data(), 12, nullptr));
        for (int i = 0; i < 6; ++i) {
            const uint32_t want = (&pixels[0][0])[i];
            // A file without alpha reads back as opaque with its colours unchanged: 0x80FFFFFF
            // becomes 0xFFFFFFFF.
            EXPECT_EQ(read[i], alpha ? want : (want | 0xFF000000u)) << i;
        }
    }
    std::remove(path.c_str());
    std::string error;
    EXPECT_FALSE(plat::WritePng("/nonexistent-folder/x.png", &pixels[0][0], 3, 2, 12, false, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
