// The display device over the headless platform display: the depth fallback against the
// offered modes, the result code of each failing step of Open, lost surfaces and presenting.
#include "graphics/display_device.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/direct_draw_canvas.h"
#include "platform/platform.h"
#include "platform/window.h"

namespace {

using plat::DisplayCall;
namespace dr = plat::display_result;

// The display messages in arrival order. The window procedure is a plain function that cannot
// reach the fixture, so the list sits at file scope and carries over between tests unless it is
// cleared.
std::vector<uint32_t> gMessages;

// Logs just the two display messages, so tests can compare the whole list exactly, and passes each
// message on to the default procedure whether it was logged or not.
plat::LResult RecordingProc(plat::WindowId w, uint32_t m, plat::WParam wp, plat::LParam lp) {
    if (m == kMessageDisplayRestored || m == kMessageDisplayClosing)
        gMessages.push_back(m);
    return plat::DefaultWindowProc(w, m, wp, lp);
}

// Gives each test a fresh 640 x 480 window whose procedure feeds gMessages. Tests open their own
// TDisplayDevice on window_, and as a local of the test body it is gone before TearDown destroys
// the window.
class DisplayDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Headless goes on before the window is made and off after it is destroyed, so the window
        // lives its whole life under one setting.
        plat::SetHeadless(true);
        plat::display_test::Reset();
        plat::RegisterWindowClass(u"DisplayTestClass", RecordingProc, 0);
        plat::CreateWindowParams p;
        p.className = u"DisplayTestClass";
        p.title = u"display";
        p.x = 0, p.y = 0, p.width = 640, p.height = 480;
        window_ = plat::CreateWindow(p);
        ASSERT_NE(window_, plat::WindowId::None);
        // Cleared last, so that neither an earlier test nor the window's creation leaves entries
        // behind. The lost-surface test compares the list right after its first open.
        gMessages.clear();
    }
    void TearDown() override {
        // Failures set with FailCall stay in force until a reset, so they must not leak into the
        // next test.
        plat::display_test::Reset();
        plat::DestroyWindow(window_);
        plat::SetHeadless(false);
    }
    plat::WindowId window_ = plat::WindowId::None;
};

// Builds one mode per depth, all of the same size and in the order given: Modes({32, 16}) is {640,
// 480, 32, 60}, then {640, 480, 16, 60}.
std::vector<plat::DisplayMode> Modes(std::initializer_list<uint32_t> depths, uint32_t w = 640,
                                     uint32_t h = 480) {
    std::vector<plat::DisplayMode> out;
    for (uint32_t d : depths)
        out.push_back({w, h, d, 60});
    return out;
}

// A missing depth is replaced by another offered one: 24 with 32 and 16 on offer opens at 32, and
// 32 with 24 and 16 opens at 24. Depths 8 and 15 get no substitute, and 8 is refused even when the
// list has it. A mode of another size does not count. After a failure Depth() still gives the
// depth asked for.
TEST_F(DisplayDeviceTest, FullScreenDepthFallback) {
    struct Case {
        uint32_t asked;
        std::vector<plat::DisplayMode> offered;
        uint32_t code;
        uint32_t depth;
    };
    const Case cases[] = {
        {0, Modes({16}), kDisplayOk, 16},       {16, Modes({32}), kDisplayOk, 32},
        {24, Modes({32, 16}), kDisplayOk, 32},  {24, Modes({16}), kDisplayOk, 16},
        {32, Modes({16}), kDisplayOk, 16},      {32, Modes({24, 16}), kDisplayOk, 24},
        {24, Modes({24}), kDisplayOk, 24},      {8, Modes({8, 16, 32}), kDisplayNoDepth, 8},
        {15, Modes({16}), kDisplayNoDepth, 15}, {16, Modes({16, 32}, 800, 600), kDisplayNoDepth, 16},
        {16, {}, kDisplayNoModes, 16},
    };
    for (const auto& c : cases) {
        plat::display_test::SetOfferedModes(c.offered);
        // A new device for each case, so no depth or mode list from the case before can influence
        // the result.
        TDisplayDevice device;
        EXPECT_EQ(device.OpenMode(window_, true, 640, 480, c.asked), c.code) << "asked " << c.asked;
        EXPECT_EQ(device.Depth(), c.depth) << "asked " << c.asked;
        // Only a successful open has surfaces to look at; the failing cases end with the code and
        // the depth.
        if (c.code == kDisplayOk) {
            ASSERT_NE(device.BackSurface(), nullptr);
            EXPECT_EQ(device.BackSurface()->Format().bitCount, c.depth);
            // Off-screen surfaces (a movie's) take the mode's format, whatever the desktop's.
            std::shared_ptr<plat::TSurface> offscreen;
            ASSERT_EQ(device.DirectDraw()->CreateOffscreenSurface(8, 8, false, offscreen), dr::Ok);
            EXPECT_EQ(offscreen->Format().bitCount, c.depth) << "asked " << c.asked;
        }
    }
}

// Refresh rates are not part of a record, so the 75 entry equals the 60 entry right before it and
// is dropped. The 85 entry is equal too, but two other modes stand between, and it stays: five
// offered modes give four records, with {640, 480, 16} in there twice.
TEST_F(DisplayDeviceTest, ModeListDropsRefreshDuplicates) {
    plat::display_test::SetOfferedModes(
        {{640, 480, 16, 60}, {640, 480, 16, 75}, {640, 480, 32, 60}, {800, 600, 32, 60}, {640, 480, 16, 85}});
    TDisplayDevice device;
    ASSERT_EQ(device.OpenMode(window_, true, 640, 480, 16), kDisplayOk);
    EXPECT_EQ(device.ModeList(), (std::vector<TDisplayModeRecord>{
                                     {640, 480, 16}, {640, 480, 32}, {800, 600, 32}, {640, 480, 16}}));
    // Size and depth must match within one record. 800 x 600 is listed and so is depth 16, but not
    // together.
    EXPECT_TRUE(device.HasMode({800, 600, 32}));
    EXPECT_FALSE(device.HasMode({800, 600, 16}));
}

// Each row makes one platform call fail and names the code that must come back. A generic failure
// gives the code of the step, while results such as OutOfMemory or UnsupportedMode have codes of
// their own. A failed enumeration gives the same code as an empty mode list. Clipper rows run
// windowed and the attached back buffer row runs full screen, because the step has to be reached
// for its code to show.
TEST_F(DisplayDeviceTest, EachFailingStepGivesItsCode) {
    struct Case {
        bool fullScreen;
        DisplayCall call;
        plat::DisplayResult result;
        uint32_t code;
    };
    const Case cases[] = {
        {true, DisplayCall::Create, dr::Generic, kDisplayCreateFailed},
        {false, DisplayCall::Create, dr::OutOfMemory, kDisplayOutOfMemory},
        {false, DisplayCall::Create, dr::NoHardware, kDisplayNoHardware},
        {true, DisplayCall::SetCooperativeLevel, dr::Generic, kDisplayCooperativeLevelFailed},
        {false, DisplayCall::SetCooperativeLevel, dr::Generic, kDisplayCooperativeLevelFailed},
        {true, DisplayCall::EnumDisplayModes, dr::Generic, kDisplayNoModes},
        {true, DisplayCall::SetDisplayMode, dr::Generic, kDisplaySetModeFailed},
        {true, DisplayCall::SetDisplayMode, dr::UnsupportedMode, kDisplayUnsupportedMode},
        {true, DisplayCall::CreatePrimary, dr::Generic, kDisplayPrimaryFailed},
        {false, DisplayCall::CreatePrimary, dr::OutOfVideoMemory, kDisplayOutOfVideoMemory},
        {true, DisplayCall::GetAttachedSurface, dr::Generic, kDisplayBackBufferFailed},
        {false, DisplayCall::CreateClipper, dr::Generic, kDisplayClipperFailed},
        {false, DisplayCall::ClipperSetWindow, dr::Generic, kDisplayClipperWindowFailed},
        {false, DisplayCall::SetClipper, dr::Generic, kDisplaySetClipperFailed},
        {true, DisplayCall::RestoreSurface, dr::Generic, kDisplayRestoreFailed},
        {false, DisplayCall::RestoreSurface, dr::Generic, kDisplayRestoreFailed},
    };
    for (const auto& c : cases) {
        // Without this the failures would pile up: a Create failure left from the first rows would
        // stop the open before SetCooperativeLevel is reached, and the wrong code would come back.
        plat::display_test::Reset();
        plat::display_test::FailCall(c.call, c.result);
        TDisplayDevice device;
        EXPECT_EQ(device.OpenMode(window_, c.fullScreen, 640, 480, 16), c.code)
            << "call " << static_cast<int>(c.call) << (c.fullScreen ? " full screen" : " windowed");
    }
    plat::display_test::Reset();
    TDisplayDevice device;
    // No call is set to fail here, so the missing window alone accounts for the code.
    EXPECT_EQ(device.OpenMode(plat::WindowId::None, false, 640, 480, 16), kDisplayNoWindow);
}

TEST_F(DisplayDeviceTest, FallbacksThatStillOpen) {
    // No video memory: the back surface goes to system memory and the flag says so.
    plat::display_test::FailCall(DisplayCall::CreateVideoSurface, dr::OutOfVideoMemory);
    TDisplayDevice windowed;
    // Asks for 16 bits but gets 32 below, since the depth argument does not decide the depth of a
    // window.
    EXPECT_EQ(windowed.OpenMode(window_, false, 320, 200, 16), kDisplayOk);
    EXPECT_FALSE(windowed.BackInVideoMemory());
    EXPECT_EQ(windowed.BackSurface()->Width(), 320);
    EXPECT_EQ(windowed.Depth(), 32u) << "a window takes the desktop's depth";
    // Adds to the video memory failure set above, which is still active. With both kinds of memory
    // refused there is nowhere left for the back surface, and the open fails.
    plat::display_test::FailCall(DisplayCall::CreateSystemSurface, dr::Generic);
    TDisplayDevice none;
    EXPECT_EQ(none.OpenMode(window_, false, 320, 200, 16), kDisplayBackSurfaceFailed);

    // A device that refuses two back buffers gets a chain with one.
    plat::display_test::Reset();
    // Fails only the request for several back buffers. The plain primary call still works, which
    // is what the second attempt relies on.
    plat::display_test::FailCall(DisplayCall::CreatePrimaryManyBuffers, dr::Generic);
    TDisplayDevice full;
    EXPECT_EQ(full.OpenMode(window_, true, 640, 480, 32), kDisplayOk);
    EXPECT_NE(full.BackSurface(), nullptr);
}

// Follows one device through opening, loss, closing and reopening. The call that meets lost
// surfaces restores them and returns false, and the next call works, so a caller has to draw the
// frame again.
TEST_F(DisplayDeviceTest, LostSurfacesAreRestoredAndTheFrameDropped) {
    TDisplayDevice device;
    ASSERT_EQ(device.OpenMode(window_, true, 640, 480, 32), kDisplayOk);
    // Opening itself announces the surfaces as restored, exactly once, so a listener can use the
    // same message for the first load and for a reload.
    EXPECT_EQ(gMessages, (std::vector<uint32_t>{kMessageDisplayRestored}));
    ASSERT_TRUE(device.Fill(0x00123456));
    ASSERT_TRUE(device.Present(false));
    plat::TDisplay* display = device.DirectDraw();
    EXPECT_EQ(display->PresentCount(), 1u);
    // The surface has no alpha of its own, so 0x00123456 reads back opaque as 0xFF123456.
    EXPECT_EQ(display->LastFrame()->ToArgb()[0], 0xFF123456u);

    display->LoseSurfaces();
    EXPECT_FALSE(device.Present(false)) << "a lost flip restores and drops the frame";
    EXPECT_EQ(gMessages.back(), kMessageDisplayRestored);
    EXPECT_TRUE(device.Present(false));
    // Two, not three: the present that met the loss is not counted.
    EXPECT_EQ(display->PresentCount(), 2u);

    display->LoseSurfaces();
    EXPECT_FALSE(device.Fill(0));
    EXPECT_TRUE(device.Fill(0));

    // Emptied so that the exact comparison below sees just what Close sends.
    gMessages.clear();
    device.Close(false);
    EXPECT_EQ(gMessages, (std::vector<uint32_t>{kMessageDisplayClosing}));
    EXPECT_NE(device.DirectDraw(), nullptr) << "Close(0) keeps the display object";
    EXPECT_EQ(device.BackSurface(), nullptr);
    // The display object survives the close, but there is no back surface to show, so presenting
    // fails without a crash.
    EXPECT_FALSE(device.Present(false));
    // Reopening windowed reuses it.
    EXPECT_EQ(device.OpenMode(window_, false, 640, 480, 16), kDisplayOk);
    EXPECT_TRUE(device.Present(true));
}

// Pixels travel from the canvas to the back surface with Upload and from there to the window with
// Present, so the upload has to come first.
TEST_F(DisplayDeviceTest, WindowedPresentShowsTheUploadedCanvas) {
    TDisplayDevice device;
    ASSERT_EQ(device.OpenMode(window_, false, 6, 3, 0), kDisplayOk);
    TDDrawCanvas canvas;
    ASSERT_TRUE(canvas.CreateCanvas(TSize{6, 3}));
    ASSERT_TRUE(canvas.AttachSurface(device.BackSurface()));
    EXPECT_EQ(canvas.FormatCode(), 9u);
    // Half-transparent red on purpose: the shown pixel is opaque red at full strength, so the
    // upload copies colour and does not blend.
    canvas.Fill(0x80FF0000);
    // Right and bottom are exclusive, so this sets the single pixel (5, 2), which is index 2 * 6 +
    // 5 = 17 in the frame.
    canvas.FillRect(5, 2, 6, 3, 0xFF0000FF);
    EXPECT_EQ(canvas.Upload(*device.BackSurface()), dr::Ok);
    EXPECT_TRUE(device.Present(false));
    const std::vector<uint32_t> shown = device.DirectDraw()->LastFrame()->ToArgb();
    EXPECT_EQ(shown[0], 0xFFFF0000u);
    EXPECT_EQ(shown[17], 0xFF0000FFu);
    // The upload clears the alpha byte of a 32-bit XRGB surface.
    EXPECT_EQ(device.BackSurface()->Pixels()[3], 0);
}

TEST_F(DisplayDeviceTest, BackSurfaceFillsAndCopies) {
    TDisplayDevice device;
    EXPECT_FALSE(device.Fill(0)) << "nothing open";
    ASSERT_EQ(device.OpenMode(window_, false, 4, 2, 16), kDisplayOk);
    plat::TSurface& back = *device.BackSurface();
    ASSERT_TRUE(device.Fill(0x00000011));
    // Covers columns 1 and 2 of row 1, indices 5 and 6 of the 4 x 2 surface. The sprite below
    // lands on columns 2 and 3 of row 0.
    ASSERT_TRUE(device.FillRect(plat::Rect{1, 1, 3, 2}, 0x00000022));
    auto sprite = plat::TSurface::Create(2, 1, back.Format());
    ASSERT_EQ(sprite->ColourFill(nullptr, 0x00000033), dr::Ok);
    ASSERT_TRUE(device.BltFastToBack(2, 0, *sprite, nullptr, 0));
    // The two-pixel sprite would need column 4 of a surface that ends at 3. The copy is refused,
    // not clipped.
    EXPECT_FALSE(device.BltFastToBack(3, 0, *sprite, nullptr, 0)) << "past the right edge";
    const std::vector<uint32_t> argb = back.ToArgb();
    // One sample of each colour is taken from the surface, so the layout check does not depend on
    // how the raw fill values convert.
    const uint32_t fill = argb[0], rect = argb[5], blit = argb[2];
    EXPECT_EQ(std::vector<uint32_t>(argb.begin(), argb.end()),
              (std::vector<uint32_t>{fill, fill, blit, blit, fill, rect, rect, fill}));
    EXPECT_NE(fill, rect);
    EXPECT_NE(rect, blit);
    EXPECT_TRUE(device.FillBothBuffers(0));
    // Nothing else in this test presents, so the one present comes from FillBothBuffers.
    EXPECT_EQ(device.DirectDraw()->PresentCount(), 1u);
}

// Needs no device or window, just a surface and a canvas. For 0xFF123456 the 565 word is 2 << 11 |
// 13 << 5 | 10 = 0x11AA, stored low byte first as AA 11. In 555 green keeps five bits, 52 >> 3 =
// 6, which gives 0x08CA.
TEST(DirectDrawCanvas, UploadByFormatForAnyWidth) {
    struct Case {
        plat::PixelFormat format;
        uint32_t code;
        std::vector<uint8_t> firstRow;
    };
    const Case cases[] = {
        {plat::pixel_formats::Rgb565, 4, {0xAA, 0x11, 0xAA, 0x11, 0xAA, 0x11, 0xAA, 0x11, 0xAA, 0x11}},
        {plat::pixel_formats::Rgb555, 3, {0xCA, 0x08, 0xCA, 0x08, 0xCA, 0x08, 0xCA, 0x08, 0xCA, 0x08}},
        {plat::pixel_formats::Bgr24, 7, {0x12, 0x34, 0x56, 0x12, 0x34, 0x56, 0x12, 0x34, 0x56, 0x12}},
        {plat::pixel_formats::Xbgr32, 10, {0x12, 0x34, 0x56, 0x00, 0x12, 0x34, 0x56, 0x00, 0x12, 0x34}},
        // Masks no converter knows: the surface keeps what it held.
        {plat::PixelFormat{16, 0x001F, 0x07E0, 0xF800},
         5,
         {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
    };
    for (const auto& c : cases) {
        auto surface = plat::TSurface::Create(5, 2, c.format);
        ASSERT_NE(surface, nullptr);
        // The same byte everywhere, so at any depth an untouched pixel still reads EE. The row
        // with unknown masks depends on that, as Upload returns Ok there as well.
        ASSERT_EQ(surface->ColourFill(nullptr, 0xEEEEEEEE), dr::Ok);
        TDDrawCanvas canvas;
        ASSERT_TRUE(canvas.CreateFilled(5, 2, 0xFF123456));
        ASSERT_TRUE(canvas.AttachSurface(surface.get()));
        EXPECT_EQ(canvas.FormatCode(), c.code);
        EXPECT_EQ(canvas.Upload(*surface), dr::Ok);
        EXPECT_EQ(std::vector<uint8_t>(surface->Pixels(), surface->Pixels() + 10), c.firstRow)
            << "code " << c.code;
        // The second row is converted too: five pixels is not a whole number of steps of 2 or 4.
        const int last = surface->Pitch() + 4 * static_cast<int>(c.format.bitCount / 8);
        EXPECT_EQ(surface->Pixels()[last], c.firstRow[0]) << "code " << c.code;
    }
}

}  // namespace
