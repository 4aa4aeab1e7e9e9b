// The ARGB canvas bound to a display surface: it learns the surface's pixel format once and
// converts its buffer, or the part of it that changed, into the surface once a frame (the
// screen canvas is one of these).
#pragma once
#include <cstdint>

#include "graphics/argb_image.h"
#include "graphics/pixel_format.h"
#include "platform/surface.h"

class TDDrawCanvas : public TArgbImageBase {
public:
    // A transparent canvas with the alpha-channel flag.
    virtual bool CreateCanvas(const TSize& size);
    // Stores the surface (not owned) and learns its format; false for 8 bits or fewer.
    virtual bool AttachSurface(plat::TSurface* surface);
    // Converts the canvas into the locked surface (32-bit XRGB with alpha byte 0); returns the
    // unlock's result, or the lock's when it failed. Formats that are not converted get nothing.
    virtual plat::DisplayResult Upload(plat::TSurface& surface);
    // The same for the part of the canvas in rect only (cut to both), so that the surface and
    // its present learn that only this part changed.
    plat::DisplayResult UploadRect(plat::TSurface& surface, const TRect& rect);

    bool DetectPixelFormat(const plat::TSurface& surface);
    plat::TSurface* Surface() const { return surface_; }
    const TPixelFormatInfo& Format() const { return format_; }
    uint32_t FormatCode() const { return format_.code; }

private:
    plat::TSurface* surface_ = nullptr;
    TPixelFormatInfo format_;
};
