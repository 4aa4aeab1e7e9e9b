// The stand-in game's picture: the display device opened on the main window, a canvas bound to
// its back surface with a test card drawn by the raster primitives, presented every frame, the
// Alt+Enter switch between window and full screen, and a PNG of the last presented frame.
#pragma once
#include <cstdint>
#include <string>

#include "graphics/direct_draw_canvas.h"
#include "graphics/display_device.h"
#include "platform/window.h"

class TStandinDisplay {
public:
    // Opens windowed at width x height; false (with the code on stderr) when the display fails.
    bool Open(plat::WindowId window, int32_t width, int32_t height);
    // Draws frame number `frame`, uploads and presents it; a lost surface drops the frame.
    void Frame(uint32_t frame);
    // Reopens the display in the other mode.
    void ToggleFullScreen();
    bool IsFullScreen() const { return device_.IsFullScreen(); }
    // The last presented frame as PNG; false with a message when there is none or it fails.
    bool SaveScreenshot(const std::string& path) const;
    void Close();
    bool IsOpen() const { return open_; }

private:
    bool Attach();
    void DrawTestCard(uint32_t frame);

    TDisplayDevice device_;
    TDDrawCanvas canvas_;
    plat::WindowId window_ = plat::WindowId::None;
    int32_t width_ = 0;
    int32_t height_ = 0;
    bool open_ = false;
};
