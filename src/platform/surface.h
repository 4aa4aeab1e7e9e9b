// Display surfaces as memory blocks: width, height, pitch, bit count and colour masks, with
// lock and unlock, colour fill, rectangle copy and stretched copy, and the lost state that a
// display can put them in (so that the restore paths run), with results in the system's codes.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/window.h"
#include "platform/zeroed_memory.h"

namespace plat {

// Results of display and surface calls, numbered as the system's code expects them.
using DisplayResult = uint32_t;
namespace display_result {
constexpr DisplayResult Ok = 0;
constexpr DisplayResult Generic = 0x80004005;
constexpr DisplayResult InvalidParams = 0x80070057;
constexpr DisplayResult OutOfMemory = 0x8007000E;
constexpr DisplayResult OutOfVideoMemory = 0x8876017C;
constexpr DisplayResult SurfaceLost = 0x887601C2;
constexpr DisplayResult WasStillDrawing = 0x8876021C;
constexpr DisplayResult NoHardware = 0x88760233;
constexpr DisplayResult UnsupportedMode = 0x8876024E;
constexpr DisplayResult NotLocked = 0x887600E6;
constexpr DisplayResult SurfaceBusy = 0x887600AE;
}  // namespace display_result

struct PixelFormat {
    uint32_t bitCount = 0;
    uint32_t redMask = 0;
    uint32_t greenMask = 0;
    uint32_t blueMask = 0;
    friend bool operator==(const PixelFormat&, const PixelFormat&) = default;
};

namespace pixel_formats {
constexpr PixelFormat Rgb555{16, 0x7C00, 0x03E0, 0x001F};
constexpr PixelFormat Rgb565{16, 0xF800, 0x07E0, 0x001F};
constexpr PixelFormat Rgb24{24, 0xFF0000, 0x00FF00, 0x0000FF};  // memory B, G, R
constexpr PixelFormat Bgr24{24, 0x0000FF, 0x00FF00, 0xFF0000};  // memory R, G, B
constexpr PixelFormat Xrgb32{32, 0xFF0000, 0x00FF00, 0x0000FF};
constexpr PixelFormat Xbgr32{32, 0x0000FF, 0x00FF00, 0xFF0000};
}  // namespace pixel_formats

// What a lock hands out: the first pixel of the surface and its layout.
struct SurfaceLock {
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    int32_t width = 0;
    int32_t height = 0;
    PixelFormat format;
};

class TSurface;
namespace detail {
class DisplayShared;
}

class TSurface : public std::enable_shared_from_this<TSurface> {
public:
    // A memory surface in one of the 16-, 24- and 32-bit formats (masks of any kind; the bit
    // count decides the pixel size). Null for a size or bit count it cannot hold.
    static std::shared_ptr<TSurface> Create(int32_t width, int32_t height, const PixelFormat& format);
    ~TSurface();
    TSurface(const TSurface&) = delete;
    TSurface& operator=(const TSurface&) = delete;

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t Pitch() const { return pitch_; }
    const PixelFormat& Format() const { return format_; }
    bool IsPrimary() const { return primary_; }

    // The surface description; works while lost, as the system expects.
    DisplayResult GetPixelFormat(PixelFormat& out) const;
    // SurfaceLost while lost; SurfaceBusy when already locked. `changing` is the part the caller
    // may write (null: all of it), so that a present uploads only what changed.
    DisplayResult Lock(SurfaceLock& out, const Rect* changing = nullptr);
    DisplayResult Unlock();
    // Sets every pixel of the rectangle (null: whole surface) to a value already in the
    // surface's format. The rectangle is clipped to the surface; an empty one fills nothing.
    DisplayResult ColourFill(const Rect* rect, uint32_t colour);
    // Copies a rectangle of the source (null: whole) to (x, y) unscaled; the formats must match.
    DisplayResult CopyFrom(int32_t x, int32_t y, const TSurface& source, const Rect* sourceRect);
    // Nearest-neighbour copy of the source rectangle into the destination rectangle (nulls: whole
    // surfaces). Onto a primary surface this presents the source.
    DisplayResult StretchFrom(const Rect* destRect, const TSurface& source, const Rect* sourceRect);
    // Shows the back buffer of a flip chain (primary surfaces made with back buffers only).
    DisplayResult Flip();
    // The back buffer of a flip chain; null for other surfaces.
    std::shared_ptr<TSurface> AttachedBackBuffer() const { return backBuffer_; }
    // Brings a lost surface back; its pixels are undefined afterwards, as after a real loss.
    DisplayResult Restore();
    bool IsLost() const;
    // Counts the changes of the pixels (locks, fills, copies into it, a restore after a loss):
    // a surface whose count stands still shows the same picture.
    uint64_t Version() const { return version_; }

    // Read access for tests and screenshots.
    const uint8_t* Pixels() const { return pixels_.get(); }
    // The surface as 0xFFRRGGBB pixels, whatever its format.
    std::vector<uint32_t> ToArgb() const;

private:
    friend class TDisplay;
    friend class detail::DisplayShared;
    TSurface(int32_t width, int32_t height, int32_t pitch, const PixelFormat& format);
    // Adds the rectangle (clipped to the surface) to what changed since the last present.
    void MarkChanged(const Rect& rect);

    int32_t width_;
    int32_t height_;
    int32_t pitch_;
    PixelFormat format_;
    ZeroedArray<uint8_t> pixels_;  // starts black
    bool locked_ = false;
    // Surfaces made by a display share its loss generation; a surface whose own generation is
    // behind it is lost.
    std::shared_ptr<detail::DisplayShared> shared_;
    uint64_t generation_ = 0;
    bool primary_ = false;                  // copies onto it and flips present through the display
    std::shared_ptr<TSurface> backBuffer_;  // flip chain only
    uint64_t version_ = 0;
    // What changed since a display last uploaded the surface, and the version it uploaded then.
    mutable Rect changed_;
    mutable uint64_t uploadedVersion_ = 0;
};

}  // namespace plat
