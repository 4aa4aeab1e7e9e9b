/*
 * Draws an animated test picture into a canvas and puts it on a window or a full screen through
 * the display device. Open or ToggleFullScreen opens a mode and Attach binds the canvas to its
 * back surface; after that each Frame call draws, uploads and presents. The flag open_ links them:
 * it is true only after a successful Attach, and Frame does nothing without it.
 */
#include "game/standin_display.h"

#include <cstdio>

#include "platform/png_writer.h"

namespace {

// Depth asked of a full screen; the device falls back along its own row when it is not offered.
constexpr uint32_t kFullScreenDepth = 32;
constexpr uint32_t kBackground = 0xFF101830;
constexpr uint32_t kFrameColour = 0xFFE0E0E0;
// The moving bar crosses the screen in this many frames.
constexpr uint32_t kBarPeriod = 120;

}  // namespace

// The size is stored before the device opens because Attach and later mode switches take it from
// the members.
bool TStandinDisplay::Open(plat::WindowId window, int32_t width, int32_t height) {
    window_ = window;
    width_ = width;
    height_ = height;
    const uint32_t code =
        device_.OpenMode(window, false, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 0);
    if (code != kDisplayOk) {
        std::fprintf(stderr, "ksb-player: the display did not open (code 0x%x)\n", code);
        return false;
    }
    return Attach();
}

// The canvas is created only while it has no bits, so a mode switch keeps it and just binds it to
// the current back surface.
bool TStandinDisplay::Attach() {
    if (!canvas_.Bits() && !canvas_.CreateCanvas(TSize{width_, height_}))
        return false;
    open_ = canvas_.AttachSurface(device_.BackSurface());
    return open_;
}

void TStandinDisplay::ToggleFullScreen() {
    const bool toFullScreen = !device_.IsFullScreen();
    device_.Close(false);
    open_ = false;
    uint32_t code = device_.OpenMode(window_, toFullScreen, static_cast<uint32_t>(width_),
                                     static_cast<uint32_t>(height_), kFullScreenDepth);
    // Only a failed switch to full screen is retried as a window; when the way back to the window
    // fails, open_ stays false and Frame draws nothing.
    if (code != kDisplayOk && toFullScreen) {
        std::fprintf(stderr, "ksb-player: full screen did not open (code 0x%x); staying in the window\n",
                     code);
        device_.Close(false);
        code = device_.OpenMode(window_, false, static_cast<uint32_t>(width_), static_cast<uint32_t>(height_),
                                0);
    }
    if (code == kDisplayOk)
        Attach();
}

void TStandinDisplay::DrawTestCard(uint32_t frame) {
    TDDrawCanvas& c = canvas_;
    const int32_t w = width_, h = height_;
    c.Fill(kBackground);
    // Colour bars: opaque, then the same colours blended at half alpha over a white strip.
    const uint32_t bars[] = {0xFFFFFFFF, 0xFFFFFF00, 0xFF00FFFF, 0xFF00FF00,
                             0xFFFF00FF, 0xFFFF0000, 0xFF0000FF};
    // At a width of 640 a bar is 80 wide; the seven run from 40 to 600, which leaves 40 free on
    // each side.
    const int32_t barWidth = w / 8;
    for (int32_t i = 0; i < 7; ++i) {
        const int32_t left = w / 16 + i * barWidth;
        c.FillRect(left, h / 8, left + barWidth, h * 3 / 8, bars[i]);
        c.FillRect(left, h * 3 / 8, left + barWidth, h / 2, 0xFFFFFFFF);
        c.BlendColourRect(left, h * 3 / 8, left + barWidth, h / 2, (bars[i] & 0x00FFFFFF) | 0x80000000);
    }
    // A grey ramp through the saturating add.
    for (int32_t i = 0; i < 16; ++i)
        c.AddColourRect(w / 16 + i * w * 7 / 128, h * 9 / 16, w / 16 + (i + 1) * w * 7 / 128, h * 5 / 8,
                        0xFF000000 | (i * 17) * 0x010101u);
    c.DrawFrame(8, 8, w - 9, h - 9, kFrameColour);
    c.DrawCircle(w / 4, h * 13 / 16, h / 10, 0xFFFFC040);
    c.FillTriangle(w / 2 - h / 10, h * 9 / 10, w / 2 + h / 10, h * 9 / 10, w / 2, h * 7 / 10, 0xFF40C0FF);
    c.BlendColourRect(w * 5 / 8, h * 11 / 16, w * 7 / 8, h * 15 / 16, 0x8040FF40);
    // A bar that moves, so a live picture is told from a frozen one.
    const int32_t x = static_cast<int32_t>(frame % kBarPeriod) * (w - 16) / static_cast<int32_t>(kBarPeriod);
    // At a width of 640, frame 60 gives x = 60 * 624 / 120 = 312 and frame 119 gives 618, so the
    // 16-wide bar stays inside the picture.
    c.FillRect(x, h - 24, x + 16, h - 12, 0xFFFF8000);
}

void TStandinDisplay::Frame(uint32_t frame) {
    if (!open_)
        return;
    if (!device_.Restore())
        return;
    DrawTestCard(frame);
    if (plat::TSurface* back = device_.BackSurface())
        canvas_.Upload(*back);
    device_.Present(false);
}

// The pixels come from the last presented frame, not from canvas_, so a frame drawn but never
// presented is not saved.
bool TStandinDisplay::SaveScreenshot(const std::string& path) const {
    const plat::TDisplay* display = device_.DirectDraw();
    if (!display || !display->LastFrame()) {
        std::fprintf(stderr, "ksb-player: no frame was presented, so there is no screenshot\n");
        return false;
    }
    const plat::TSurface& frame = *display->LastFrame();
    const std::vector<uint32_t> pixels = frame.ToArgb();
    std::string error;
    if (!plat::WritePng(path, pixels.data(), frame.Width(), frame.Height(), frame.Width() * 4, false,
                        &error)) {
        std::fprintf(stderr, "ksb-player: the screenshot was not written: %s\n", error.c_str());
        return false;
    }
    return true;
}

void TStandinDisplay::Close() {
    device_.Close(true);
    open_ = false;
}
