// A small screen: background, two alpha sprites and the fader at half cover, redrawn through
// dirty rectangles frame by frame and compared with reference pictures that were looked at.
// KSB_UPDATE_REFERENCES=1 writes the references anew.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/argb_image.h"
#include "graphics/drawable.h"
#include "graphics/screen_canvas.h"
#include "graphics/screen_fader.h"
#include "platform/png_writer.h"

namespace {

constexpr int32_t kWidth = 160, kHeight = 120;
// CheckFrame appends a bare file name to this, so the trailing slash has to stay.
const std::string kRefDir = std::string(KSB_TEST_DATA) + "/scene/";

// Red rises with x, green with y, and the blue checkerboard flips every 16 pixels, so pixels taken
// from the wrong place differ from their surroundings. All of it is opaque, which lets a redrawn
// rectangle wipe out whatever the sprites left there.
std::unique_ptr<TArgbImageBase> Background() {
    auto img = std::make_unique<TArgbImageBase>();
    img->Create(kWidth, kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            img->Row(y)[x] = 0xFF000000u | uint32_t(x * 255 / kWidth) << 16 |
                             uint32_t(y * 255 / kHeight) << 8 | ((x / 16 + y / 16) % 2 ? 0xC0u : 0x40u);
    return img;
}

// A soft disc: opaque in the middle, its alpha falling to 0 at the rim.
std::unique_ptr<TArgbImageBase> Disc(int32_t size, uint32_t rgb) {
    auto img = std::make_unique<TArgbImageBase>();
    img->Create(size, size);
    img->SetAlphaChannel(true);
    const double c = (size - 1) / 2.0;
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) {
            // The distance from the centre is taken as a fraction of the radius. Between 0.6 and 1
            // the alpha falls in a straight line: 0.8 gives 255 x 0.2 / 0.4, cut to 127.
            const double d = std::hypot(x - c, y - c) / c;
            const int a = d >= 1.0 ? 0 : d < 0.6 ? 255 : int(255 * (1.0 - d) / 0.4);
            // The alpha is ORed in, so rgb must leave its top byte zero.
            img->Row(y)[x] = a == 0 ? 0 : uint32_t(a) << 24 | rgb;
        }
    return img;
}

// On failure the result is empty and w and h keep their old values. CheckFrame passes zeros, so
// its size checks report a missing or unreadable picture.
std::vector<uint32_t> ReadPng(const std::string& path, int32_t& w, int32_t& h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    image.format = PNG_FORMAT_BGRA;  // 0xAARRGGBB words on a little-endian host
    std::vector<uint32_t> pixels(size_t(image.width) * image.height);
    // A row stride of 0 means tightly packed rows, which is how the vector was sized.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return {};
    w = int32_t(image.width);
    h = int32_t(image.height);
    return pixels;
}

// The canvas carries alpha, so it is forced to opaque first and the comparison is about colour
// alone.
void CheckFrame(const TArgbImageBase& canvas, const std::string& name) {
    std::vector<uint32_t> opaque(size_t(kWidth) * kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            opaque[size_t(y) * kWidth + x] = canvas.Row(y)[x] | 0xFF000000u;
    const std::string path = kRefDir + name;
    // Being set is enough, whatever the value; nothing is compared in that mode.
    if (std::getenv("KSB_UPDATE_REFERENCES")) {
        ASSERT_TRUE(plat::WritePng(path, opaque.data(), kWidth, kHeight, kWidth * 4, false));
        return;
    }
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> ref = ReadPng(path, w, h);
    // Matching sizes also keep the loop below inside both vectors.
    ASSERT_EQ(w, kWidth) << path;
    ASSERT_EQ(h, kHeight) << path;
    int differing = 0;
    for (size_t i = 0; i < ref.size(); ++i)
        differing += ref[i] != opaque[i];
    EXPECT_EQ(differing, 0) << name << " differs from its reference";
}

// The images are declared first and so destroyed last, after the drawables that were given bare
// pointers to them.
struct Scene {
    std::unique_ptr<TArgbImageBase> bgImage = Background();
    std::unique_ptr<TArgbImageBase> redImage = Disc(40, 0xE03020);
    std::unique_ptr<TArgbImageBase> greenImage = Disc(30, 0x30E060);
    TScreenCanvas canvas;
    TDrawableImage background, red, green;
    TScreenFader fader{[] { return 0u; }};

    Scene() {
        canvas.SetLayout(kWidth, kHeight, 3);
        background.SetImage(bgImage.get());
        red.SetImage(redImage.get());
        green.SetImage(greenImage.get());
        red.MoveTo(20, 30);
        green.MoveTo(90, 50);
        canvas.AddToLayer(0, &background);
        canvas.AddToLayer(1, &red);
        canvas.AddToLayer(1, &green);
        // With a duration of 255 starting at 0, the value equals the time in milliseconds, so
        // Step(128) gives 128.
        fader.Start(0, TScreenFader::kCovering, 255, 0xFF000000, TScreenFader::kLastLayer);
        fader.Step(128);  // half covered
        fader.AddToLayer();
    }
    // The sprite reports its rectangle twice: the old place must be repainted to remove it, the
    // new one to show it.
    void Move(TDrawableImage& sprite, int32_t x, int32_t y) {
        sprite.Invalidate();
        sprite.MoveTo(x, y);
        sprite.Invalidate();
    }
    // Layer 2 holds nothing but the cover, so clearing it loses no sprite.
    void Fade(uint32_t now) {
        fader.Step(now);
        canvas.GetLayer(2).clear();
        fader.AddToLayer();
    }
};

// The same state drawn from scratch in one full redraw.
void ExpectSameAsFullRedraw(const Scene& s, int frame) {
    // While it lives, this second canvas is the one TScreenCanvas::Instance() returns; leaving the
    // function hands that role back to the canvas of s.
    Scene fresh;
    fresh.red.MoveTo(s.red.GetPosition());
    fresh.green.MoveTo(s.green.GetPosition());
    // The value can be passed as a time because the two are equal in this scene.
    fresh.Fade(s.fader.GetValue());
    fresh.canvas.Invalidate();
    fresh.canvas.RedrawDirty();
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            ASSERT_EQ(s.canvas.Row(y)[x], fresh.canvas.Row(y)[x])
                << "frame " << frame << " at " << x << "," << y;
}

}  // namespace

TEST(Scene, DirtyRedrawsMatchTheirReferences) {
    Scene s;
    s.canvas.RedrawDirty();  // the fader's start asked for a full redraw
    EXPECT_FALSE(s.canvas.NeedsRedraw());
    CheckFrame(s.canvas, "frame0.png");

    s.Move(s.red, 28, 34);  // only one sprite moves
    EXPECT_EQ(s.canvas.DirtyRects().size(), 2u);
    s.canvas.RedrawDirty();
    CheckFrame(s.canvas, "frame1.png");
    ExpectSameAsFullRedraw(s, 1);

    s.Move(s.red, 100, 10);  // far apart now: the rectangles are drawn one by one
    s.Move(s.green, 60, 70);
    // The old red and new green rectangles share 60,70 to 68,74, which is painted twice. The
    // opaque background goes down first each time, so the translucent rims do not build up there.
    s.canvas.RedrawDirty();
    CheckFrame(s.canvas, "frame2.png");
    ExpectSameAsFullRedraw(s, 2);

    s.Fade(200);  // the fader deepens: the whole screen again
    EXPECT_TRUE(s.canvas.FullRedrawPending());
    s.canvas.RedrawDirty();
    CheckFrame(s.canvas, "frame3.png");
    ExpectSameAsFullRedraw(s, 3);
}
