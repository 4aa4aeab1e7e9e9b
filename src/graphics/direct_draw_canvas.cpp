#include "graphics/direct_draw_canvas.h"

#include <algorithm>

namespace {
// Our surfaces never stay busy, but a loop on "still drawing" must end all the same.
constexpr int kMaxStillDrawingRetries = 1000;
}  // namespace

bool TDDrawCanvas::CreateCanvas(const TSize& size) { return CreateFilled(size.width, size.height, 0); }

bool TDDrawCanvas::DetectPixelFormat(const plat::TSurface& surface) {
    plat::PixelFormat f;
    if (surface.GetPixelFormat(f) != plat::display_result::Ok)
        return false;
    format_ = DescribePixelFormat(f.bitCount, f.redMask, f.greenMask, f.blueMask);
    return true;
}

bool TDDrawCanvas::AttachSurface(plat::TSurface* surface) {
    surface_ = surface;
    if (!surface)
        return false;
    return DetectPixelFormat(*surface) && format_.bitCount > 8;
}

plat::DisplayResult TDDrawCanvas::Upload(plat::TSurface& surface) {
    plat::SurfaceLock lock;
    plat::DisplayResult r = plat::display_result::WasStillDrawing;
    for (int attempt = 0; attempt < kMaxStillDrawingRetries && r == plat::display_result::WasStillDrawing;
         ++attempt)
        r = surface.Lock(lock);
    if (r != plat::display_result::Ok)
        return r;
    const TPixelConverter convert = UploadConverter(format_.code);
    // The canvas is made at the surface's size; a mismatch converts only the common part, and
    // a surface in another depth than the one learnt gets nothing.
    if (convert && Bits() && lock.format.bitCount == format_.bitCount) {
        const int32_t width = std::min(Width(), lock.width);
        const int32_t height = std::min(Height(), lock.height);
        convert(lock.bits, Bits(), width, height, lock.pitch, static_cast<int32_t>(Pitch()));
    }
    return surface.Unlock();
}
