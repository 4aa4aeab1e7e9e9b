// The display object: cooperative level with a window, the list of offered modes, the display
// mode, primary surfaces (with a flip chain in full screen), off-screen surfaces and the clipper.
// Presenting uploads the frame into one SDL streaming texture drawn at the window's size with
// the picture's aspect ratio kept; the headless display keeps the last frame in memory.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/surface.h"
#include "platform/window.h"

namespace plat {

struct DisplayMode {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitCount = 0;
    uint32_t refreshRate = 0;
};

// Window binding of a primary surface; presents are confined to that window's client area.
class TClipper {
public:
    DisplayResult SetWindow(WindowId window);
    WindowId Window() const { return window_; }

private:
    WindowId window_ = WindowId::None;
};

// A palette of 256 entries for an 8-bit display (which this platform never has).
class TPalette {
public:
    uint32_t entries[256] = {};
};

// Calls whose failure tests can ask for, one result each, until cleared.
enum class DisplayCall {
    Create,
    SetCooperativeLevel,
    EnumDisplayModes,
    SetDisplayMode,
    CreatePrimary,             // any primary surface
    CreatePrimaryManyBuffers,  // a flip chain of more than one back buffer
    GetAttachedSurface,
    CreateVideoSurface,
    CreateSystemSurface,
    CreateClipper,
    ClipperSetWindow,
    SetClipper,
    RestoreSurface,
    CreatePalette,
    Count
};

namespace display_test {
// Every later call of that kind returns `result` (Ok clears it).
void FailCall(DisplayCall call, DisplayResult result);
// Clears the failures and the offered-mode and desktop-depth overrides.
void Reset();
// Replaces the enumerated modes (in order, duplicates included).
void SetOfferedModes(const std::vector<DisplayMode>& modes);
// Replaces the desktop's bits per pixel that a windowed display takes.
void SetDesktopDepth(uint32_t bitCount);
}  // namespace display_test

class TDisplay {
public:
    // emulationOnly asks for the software path; here every path is software, so it only
    // records the wish.
    static DisplayResult Create(bool emulationOnly, std::unique_ptr<TDisplay>& out);
    ~TDisplay();
    TDisplay(const TDisplay&) = delete;
    TDisplay& operator=(const TDisplay&) = delete;

    // Exclusive full screen puts the window into full-screen desktop mode; normal takes it out.
    DisplayResult SetCooperativeLevel(WindowId window, bool exclusiveFullScreen);
    // Calls back once per offered mode (the same size and depth may come at several refresh
    // rates) until the callback returns false.
    DisplayResult EnumDisplayModes(const std::function<bool(const DisplayMode&)>& callback);
    // The picture size and depth of full screen; the screen itself keeps its mode and the picture
    // is scaled with its aspect ratio kept. UnsupportedMode for a mode not offered.
    DisplayResult SetDisplayMode(uint32_t width, uint32_t height, uint32_t bitCount);
    DisplayResult RestoreDisplayMode();
    // Bits per pixel of the desktop (what a windowed display draws in).
    uint32_t DesktopDepth() const;

    // The primary surface: the window's picture. With back buffers (full screen) it is a flip
    // chain at the display mode's size whose back buffer AttachedBackBuffer gives.
    DisplayResult CreatePrimarySurface(uint32_t backBufferCount, std::shared_ptr<TSurface>& out);
    // The back buffer of a flip chain.
    DisplayResult GetAttachedSurface(const TSurface& primary, std::shared_ptr<TSurface>& out);
    // An off-screen surface in the display's format (the display mode's while one is set, else
    // the desktop's); video memory or system memory.
    DisplayResult CreateOffscreenSurface(int32_t width, int32_t height, bool videoMemory,
                                         std::shared_ptr<TSurface>& out);
    DisplayResult CreateClipper(std::shared_ptr<TClipper>& out);
    DisplayResult SetClipper(TSurface& primary, std::shared_ptr<TClipper> clipper);
    DisplayResult CreatePalette(std::shared_ptr<TPalette>& out);

    // Test hook: every surface made by this display reports itself lost until restored.
    void LoseSurfaces();
    // The last frame presented (empty before the first), for screenshots and tests.
    const std::shared_ptr<TSurface>& LastFrame() const;
    uint32_t PresentCount() const;
    bool IsFullScreen() const;

private:
    TDisplay();
    std::shared_ptr<detail::DisplayShared> shared_;
};

}  // namespace plat
