// The display device: opens the platform display on the main window, windowed (an off-screen
// back surface copied into the window) or full screen (a mode from the offered list and a flip
// chain), restores lost surfaces and presents each frame; results are the engine's codes.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/display.h"
#include "platform/surface.h"
#include "platform/window.h"

// Result codes of the display device.
constexpr uint32_t kDisplayOk = 0;
constexpr uint32_t kDisplayOutOfMemory = 0x1000001;
constexpr uint32_t kDisplayQueryInterfaceFailed = 0x1001003;
constexpr uint32_t kDisplayNoWindow = 0x2001001;
constexpr uint32_t kDisplayCreateFailed = 0x3004101;
constexpr uint32_t kDisplayCooperativeLevelFailed = 0x3004102;
constexpr uint32_t kDisplayNoModes = 0x3004103;
constexpr uint32_t kDisplayNoDepth = 0x3004104;
constexpr uint32_t kDisplaySetModeFailed = 0x3004105;
constexpr uint32_t kDisplayPrimaryFailed = 0x3004106;
constexpr uint32_t kDisplayBackBufferFailed = 0x3004107;
constexpr uint32_t kDisplayBackSurfaceFailed = 0x3004108;
constexpr uint32_t kDisplayClipperFailed = 0x3004109;
constexpr uint32_t kDisplayClipperWindowFailed = 0x3004110;
constexpr uint32_t kDisplaySetClipperFailed = 0x3004111;
constexpr uint32_t kDisplayRestoreFailed = 0x3004112;
constexpr uint32_t kDisplayNoHardware = 0x3004113;
constexpr uint32_t kDisplayUnsupportedMode = 0x3004114;
constexpr uint32_t kDisplayOutOfVideoMemory = 0x3004115;

// Sent to the window after a successful restore, and before the display closes.
constexpr uint32_t kMessageDisplayRestored = 0x7E8;
constexpr uint32_t kMessageDisplayClosing = 0x7E9;

struct TDisplayModeRecord {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitCount = 0;
    friend bool operator==(const TDisplayModeRecord&, const TDisplayModeRecord&) = default;
};

class TDisplayDevice {
public:
    TDisplayDevice() = default;
    TDisplayDevice(const TDisplayDevice&) = delete;
    TDisplayDevice& operator=(const TDisplayDevice&) = delete;

    // Virtual operations in slot order.
    virtual ~TDisplayDevice();
    virtual uint32_t Open(plat::WindowId window, bool fullScreen, const TDisplayModeRecord& mode);
    virtual uint32_t OpenMode(plat::WindowId window, bool fullScreen, uint32_t width, uint32_t height,
                              uint32_t depth);
    // Releases surfaces and objects; without releaseDirectDraw the display object stays for
    // the next Open.
    virtual void Close(bool releaseDirectDraw);
    virtual bool Restore();
    virtual bool Present(bool useBlt);
    virtual uint32_t MapResult(plat::DisplayResult result, uint32_t defaultCode);
    virtual bool BltFastToBack(int32_t x, int32_t y, plat::TSurface& source, const plat::Rect* sourceRect,
                               uint32_t flags);
    virtual bool FillRect(const plat::Rect& rect, uint32_t colour);
    virtual bool Fill(uint32_t colour);
    virtual bool FillBothBuffers(uint32_t colour);
    virtual plat::DisplayResult FlipToGdi();
    virtual bool HasMode(const TDisplayModeRecord& mode) const;
    virtual bool RestorePalette();

    // Whether Restore has anything to bring back: no primary, a lost primary or (in a window)
    // a missing or lost back surface, or an 8-bit display without its palette.
    bool NeedsRestore() const;
    // Stores the window's client rectangle in screen coordinates.
    void GetClientRectOnScreen(plat::WindowId window);
    int EnumModes();

    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    uint32_t Depth() const { return depth_; }
    plat::WindowId Window() const { return window_; }
    const plat::Rect& ScreenRect() const { return screenRect_; }
    bool IsFullScreen() const { return fullScreen_ != 0; }
    bool BackInVideoMemory() const { return backInVideoMemory_ != 0; }
    uint32_t BackBufferCount() const { return backBufferCount_; }
    void SetSoftwareOnly(bool on) { softwareOnly_ = on ? 1 : 0; }
    void SetReservedFlag(uint32_t value) { reservedFlag_ = value; }
    const std::vector<TDisplayModeRecord>& ModeList() const { return modeList_; }
    plat::TDisplay* DirectDraw() const { return directDraw_.get(); }
    plat::TSurface* PrimarySurface() const { return primary_.get(); }
    plat::TSurface* BackSurface() const { return back_.get(); }

private:
    // The shared retry rule of the back-surface operations.
    template <class Call>
    bool RetryOnBack(Call call);

    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t depth_ = 0;
    plat::WindowId window_ = plat::WindowId::None;
    plat::Rect screenRect_;
    uint32_t reservedFlag_ = 0;  // kept for the owner; the display never reads it
    uint32_t softwareOnly_ = 0;
    uint32_t fullScreen_ = 1;
    uint32_t backInVideoMemory_ = 1;
    uint32_t backBufferCount_ = 2;
    std::unique_ptr<plat::TDisplay> directDraw_;
    std::shared_ptr<plat::TSurface> primary_;
    std::shared_ptr<plat::TSurface> back_;
    std::shared_ptr<plat::TClipper> clipper_;
    std::shared_ptr<plat::TPalette> palette_;
    std::vector<TDisplayModeRecord> modeList_;
    std::vector<TDisplayModeRecord> secondModeList_;  // freed, never filled
};
