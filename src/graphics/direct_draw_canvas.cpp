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
    return UploadRect(surface, TRect{0, 0, Width(), Height()});
}

plat::DisplayResult TDDrawCanvas::UploadRect(plat::TSurface& surface, const TRect& rect) {
    // The canvas is made at the surface's size; a mismatch converts only the common part.
    const TRect part = IntersectRect(
        rect, TRect{0, 0, std::min(Width(), surface.Width()), std::min(Height(), surface.Height())});
    const plat::Rect changing =
        part.IsEmpty() ? plat::Rect{} : plat::Rect{part.left, part.top, part.right, part.bottom};
    plat::SurfaceLock lock;
    plat::DisplayResult r = plat::display_result::WasStillDrawing;
    for (int attempt = 0; attempt < kMaxStillDrawingRetries && r == plat::display_result::WasStillDrawing;
         ++attempt)
        r = surface.Lock(lock, &changing);
    if (r != plat::display_result::Ok)
        return r;
    const TPixelConverter convert = UploadConverter(format_.code);
    // A surface in another depth than the one learnt gets nothing.
    if (convert && Bits() && lock.format.bitCount == format_.bitCount && !part.IsEmpty()) {
        const size_t bytes = lock.format.bitCount / 8;
        convert(lock.bits + static_cast<size_t>(part.top) * static_cast<size_t>(lock.pitch) +
                    static_cast<size_t>(part.left) * bytes,
                Row(part.top) + part.left, part.Width(), part.Height(), lock.pitch,
                static_cast<int32_t>(Pitch()));
    }
    return surface.Unlock();
}
