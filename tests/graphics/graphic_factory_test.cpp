#include "graphics/graphic_factory.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <string>

#include "graphics/argb_image.h"
#include "graphics/draw_param.h"
#include "resource/file_system.h"

namespace {

struct SpecCase {
    const char16_t* spec;
    const char16_t* name;
    bool hasRect;
    TRect rect;
    bool hasCell;
    uint16_t flags;
    uint32_t colour;
    int32_t index;
};

TEST(ImageSpec, Grammar) {
    const SpecCase cases[] = {
        {u"a.png", u"a.png", false, {}, false, 0, 0, -1},
        {u"a.png;s(10,20,30,40)", u"a.png", true, {10, 20, 40, 60}, false, 0, 0, -1},
        {u"a.png;c(0x10,010,5,5)", u"a.png", true, {16, 8, 21, 13}, false, 0, 0, -1},  // automatic bases
        {u"a.png;t1", u"a.png", false, {}, false, 0x60, 0, -1},
        {u"a.png;t0", u"a.png", false, {}, false, 0x30, 0, -1},
        {u"a.png;t2", u"a.png", false, {}, false, 0xC0, 0, -1},
        {u"a.png;t3", u"a.png", false, {}, false, 0x90, 0, -1},
        {u"a.png;t9", u"a.png", false, {}, false, 0x30, 0, -1},
        {u"a.png;tp12", u"a.png", false, {}, false, 0x02, 0, 12},
        {u"a.png;tp", u"a.png", false, {}, false, 0x02, 0, 0},
        {u"a.png;tx0A0B0C", u"a.png", false, {}, false, 0x01, 0x0C0B0A, -1},
        {u"a.png;tx0A0B", u"a.png", false, {}, false, 0, 0, -1},  // short tx: malformed
        {u"a.png;s(0,0,8,8)x;t0",
         u"a.png",
         true,
         {0, 0, 8, 8},
         false,
         0,
         0,
         -1},  // stops after the rectangle
        {u"a.png;s(0,0,32,32);tx00FF00", u"a.png", true, {0, 0, 32, 32}, false, 0x01, 0x00FF00, -1},
        {u"a.png;s(1,2,3,4);s(5,6,7,8)",
         u"a.png",
         true,
         {5, 6, 12, 14},
         false,
         0,
         0,
         -1},  // later one replaces
        {u"a.png;b(4,2,3,1)", u"a.png", false, {}, true, 0, 0, -1},
        {u"a.png;b(0,2,0,0)", u"a.png", false, {}, false, 0, 0, -1},      // no columns: malformed
        {u"a.png;", u"a.png", false, {}, false, 0, 0, -1},                // one empty option: nothing
        {u"a.png;q;t0", u"a.png", false, {}, false, 0, 0, -1},            // unknown option ends the list
        {u"a.png;t;t2", u"a.png", false, {}, false, 0x30 | 0xC0, 0, -1},  // "t;" as t0, then t2
        {u"a.png;s(5,6", u"a.png", true, {5, 0, 0, 0}, false, 0, 0, -1},  // cut short: values so far stay
        {u"a.png;s", u"a.png", true, {}, false, 0, 0, -1},                // a lone s: a rectangle, as it was
        {u"a.png;s;t0", u"a.png", true, {}, false, 0, 0, -1},             // ... and nothing after it is read
        {u"a.png;b(4,0,0,0);t0", u"a.png", false, {}, false, 0, 0, -1},   // no rows: malformed, parsing stops
        {u"a.png;s[1,2,3,4);t0", u"a.png", true, {1, 2, 4, 6}, false, 0x30, 0, -1},  // any opening character
        {u"a.png;cX1,2,3,4)", u"a.png", true, {1, 2, 4, 6}, false, 0, 0, -1},
        {u"a.png;b{4,2,3,1);t1", u"a.png", false, {}, true, 0x60, 0, -1},
        {u"a.png;s[1,2,3,4]", u"a.png", true, {1, 2, 4, 0}, false, 0, 0, -1},  // the height needs its ")"
        // Sides beyond 32 bits stop at the limit instead of wrapping round.
        {u"a.png;c(0xBA0BA0B0,30,4,9)", u"a.png", true, {INT32_MAX, 30, INT32_MAX, 39}, false, 0, 0, -1},
        {u"a.png;s(99999999999,-99999999999,9,-9)",
         u"a.png",
         true,
         {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN},
         false,
         0,
         0,
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.spec, c.spec + std::char_traits<char16_t>::length(c.spec)).c_str());
        TGraphicFactoryBase f;
        EXPECT_TRUE(f.SetSpec(c.spec));
        EXPECT_EQ(f.name, c.name);
        EXPECT_EQ(f.hasRect, c.hasRect);
        if (c.hasRect) {
            EXPECT_EQ(f.rect, c.rect);
        }
        EXPECT_EQ(f.hasCell, c.hasCell);
        EXPECT_EQ(f.options.flags, c.flags);
        EXPECT_EQ(f.options.colour, c.colour);
        EXPECT_EQ(f.options.index, c.index);
    }
}

TEST(ImageSpec, OptionTextAndReset) {
    TGraphicFactoryBase f;
    f.SetSpec(u"x.bmp;s(1,1,1,1);t0");
    EXPECT_EQ(f.optionText, u";s(1,1,1,1);t0");
    f.SetSpec(u"y.bmp");
    EXPECT_EQ(f.optionText, u"");
    EXPECT_FALSE(f.hasRect);
    EXPECT_EQ(f.options.flags, 0);
    EXPECT_EQ(f.rect, (TRect{1, 1, 2, 2}));  // the rectangle itself is not reset
}

TEST(ImageSpec, AutoBaseNumbersSaturate) {
    const struct {
        const char16_t* text;
        int32_t value;
    } cases[] = {{u"10", 10},
                 {u"-7", -7},
                 {u"0x1F", 31},
                 {u"017", 15},
                 {u"08", 0},
                 {u"99999999999", INT32_MAX},
                 {u"-99999999999", INT32_MIN},
                 {u"12ab", 12},
                 {u"", 0},
                 {u"0x", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ParseAutoBaseInt(c.text), c.value);
}

// A file system that makes plain images of a fixed size for any name but "missing".
class FakeImages : public TFileSystem, public TImageFactory {
public:
    std::unique_ptr<TArgbImageBase>
    CreateImageWith(const std::u16string& name, const TImageLoadOptions* options, bool withAlpha) override {
        lastFlags = options ? options->flags : 0xFFFF;
        lastAlpha = withAlpha;
        if (name == u"missing")
            return nullptr;
        auto image = std::make_unique<TArgbImageBase>();
        image->CreateFilled(200, 100, 0xFF102030);
        return image;
    }
    uint16_t lastFlags = 0;
    bool lastAlpha = false;
};

TEST(ImageSpec, ApplyPicksTheRectangleOrCell) {
    FakeImages images;
    ASSERT_EQ(GetImageFactory(), &images);
    TGraphicFactoryBase f;
    TDrawParam p;
    p.SetOp(4);
    ASSERT_TRUE(f.SetSpecAndApply(u"a.png;b(4,2,3,1);t1", &p));
    EXPECT_EQ(p.GetSourceRect(), (TRect{150, 50, 200, 100}));
    EXPECT_EQ(p.GetOp(), 0u);
    EXPECT_EQ(images.lastFlags, 0x60);
    EXPECT_TRUE(images.lastAlpha);
    ASSERT_NE(p.GetImage(), nullptr);
    ASSERT_TRUE(f.SetSpecAndApply(u"a.png;s(10,20,30,40)", &p));
    EXPECT_EQ(p.GetSourceRect(), (TRect{10, 20, 40, 60}));

    // A cell far past the picture stays far past it.
    ASSERT_TRUE(f.SetSpecAndApply(u"a.png;b(4,2,2147483647,-2147483648)", &p));
    EXPECT_EQ(p.GetSourceRect(), (TRect{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN}));

    // Options that stop early keep the other sides of the one before: far-apart sides give a
    // saturated size, not a wrapped one.
    ASSERT_TRUE(f.SetSpecAndApply(u"a.png;s(0,0,0,-20);s(5,99999999999,", &p));
    EXPECT_EQ(p.GetSourceRect(), (TRect{5, INT32_MAX, 0, -20}));
    EXPECT_EQ(p.GetDrawSize().width, -5);
    EXPECT_EQ(p.GetDrawSize().height, INT32_MIN);

    // A cell cut short keeps the values it read to their ",", as a cut rectangle does: 4 x 2
    // cells, column 3, and the row of the cell before (1).
    TGraphicFactoryBase cut;
    ASSERT_TRUE(cut.SetSpecAndApply(u"a.png;b(4,2,0,1)", &p));
    ASSERT_TRUE(cut.SetSpecAndApply(u"a.png;b(4,2,3,", &p));
    EXPECT_TRUE(cut.hasCell);
    EXPECT_EQ(p.GetSourceRect(), (TRect{150, 50, 200, 100}));
    ASSERT_TRUE(cut.SetSpecAndApply(u"a.png;b(5,2,3,1);b(0,", &p));  // no columns: no cell
    EXPECT_FALSE(cut.hasCell);

    TDrawParam untouched;
    EXPECT_FALSE(f.SetSpecAndApply(u"missing;s(1,2,3,4)", &untouched));
    EXPECT_EQ(untouched.GetImage(), nullptr);
}

// Inputs the fuzz target found (sides or sizes once overflowed); each must parse, apply and draw
// nothing. The sanitizer build is what sees an overflow.
TEST(ImageSpec, FuzzFindingsDrawNothing) {
    FakeImages images;
    for (const char* file : {"fuzz/image_spec_rect_overflow.bin", "fuzz/image_spec_rect_height.bin"}) {
        SCOPED_TRACE(file);
        std::ifstream in(std::string(KSB_TEST_DATA) + "/" + file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty());
        std::u16string spec(bytes.size() / 2, u'\0');
        for (size_t i = 0; i < spec.size(); ++i)
            spec[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                            static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
        TGraphicFactoryBase f;
        TDrawParam p;
        ASSERT_TRUE(f.SetSpecAndApply(spec, &p));
        TArgbImageBase screen;
        ASSERT_TRUE(screen.CreateFilled(16, 16, 0xFF000000));
        p.Draw(screen, 0, 0);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(screen.GetPixel(x, y), 0xFF000000u);
    }
}

}  // namespace
