/*
 * Keeps a picture's drawing settings consistent and turns them into clipped blits. The setters tie
 * source rectangle, draw size and mode bits together: a new image resets the rectangle, and a new
 * rectangle resets the size, so the size has to be set last. Draw cuts copies of these values to
 * the image and the target's clip, then a blit method picks the table entry and passes this object
 * along. The surface methods bypass the tables and convert pixels into a locked surface. Image and
 * mask ramp are borrowed pointers and must outlive their use here.
 */
#include "graphics/draw_param.h"

#include <algorithm>
#include <cstdint>

#include "graphics/argb_image.h"
#include "graphics/blit_dispatch.h"
#include "graphics/pixel_format.h"
#include "graphics/screen_canvas.h"
#include "platform/surface.h"

using namespace draw_mode;

// Only the source changes; position and draw size are not adjusted. A rectangle starting at column
// -5 is cut to start at 0, and its first remaining pixel is still drawn at x.
bool ClipToSourceBounds(const TArgbImageBase& image, TRect& source) {
    source = IntersectRect(source, image.Bounds());
    return !source.IsEmpty();
}

// Each pixel cut off at the left or top moves the source edge and the position together. With a
// clip from 0 to 100, x = -10 and source columns 20 to 60 become x = 0 and columns 30 to 60. At x
// = 80, columns 0 to 40 end at 0 - 80 + 100 = 20. The left cut comes first because the right test
// uses the new x and width.
bool ClipBlitRects(const TRect& clip, int32_t& x, int32_t& y, TRect& source) {
    if (clip.right < clip.left || clip.bottom < clip.top)
        return false;
    if (x >= clip.right || x + source.Width() <= clip.left || y >= clip.bottom ||
        y + source.Height() <= clip.top) {
        // With no overlap the source is emptied too, so a blit given it would return at once.
        source.right = source.left;
        source.bottom = source.top;
        return false;
    }
    if (x < clip.left) {
        source.left += clip.left - x;
        x = clip.left;
    }
    if (x + source.Width() > clip.right)
        source.right = source.left - x + clip.right;
    if (y < clip.top) {
        source.top += clip.top - y;
        y = clip.top;
    }
    if (y + source.Height() > clip.bottom)
        source.bottom = source.top - y + clip.bottom;
    return !source.IsEmpty();
}

namespace {
// One axis of the scaled clip; the factor is draw size over source size in 16.16.
bool ClipStretchAxis(int32_t lo, int32_t hi, int32_t& pos, int32_t& srcLo, int32_t& srcHi, int32_t& size) {
    // The 64-bit values keep the shifts by 16 from overflowing. Source 0 to 10 drawn 20 wide at -6
    // into a clip of 0 to 10 has factor 131072, or 2.0. The left cut of 6 leaves size 14 and moves
    // the source start to 3; the right cut of 4 leaves size 10 and moves the end to 8. Divisions
    // round down, so a cut smaller than one enlarged source pixel leaves the source edge in place.
    int64_t span = int64_t{srcHi} - srcLo;
    if (span <= 0 || size <= 0)
        return false;
    int64_t factor = (int64_t{size} << 16) / span;
    if (factor <= 0)
        return false;  // a source more than 65536 times the draw size
    if (pos < lo) {
        int64_t d = int64_t{lo} - pos;
        size = static_cast<int32_t>(size - d);
        srcLo = static_cast<int32_t>(srcLo + (d << 16) / factor);
        pos = lo;
    }
    if (int64_t{pos} + size > hi) {
        int64_t e = int64_t{pos} + size - hi;
        size = static_cast<int32_t>(size - e);
        srcHi = static_cast<int32_t>(srcHi - (e << 16) / factor);
    }
    // Size 0 can pass when the clip range itself is empty and rounding leaves a source pixel; the
    // stretched blits then return for sizes below 1.
    return size >= 0 && srcHi > srcLo;
}
}  // namespace

bool ClipStretchRects(const TRect& clip, int32_t& x, int32_t& y, TRect& source, int32_t& width,
                      int32_t& height) {
    if (clip.right < clip.left || clip.bottom < clip.top)
        return false;
    // The second axis is not cut when the first leaves nothing, so after false the arguments may
    // be half changed and must not be drawn with.
    return ClipStretchAxis(clip.left, clip.right, x, source.left, source.right, width) &&
           ClipStretchAxis(clip.top, clip.bottom, y, source.top, source.bottom, height);
}

void TDrawParam::SetImage(TArgbImageBase* image) {
    if (!image) {
        Reset();
        return;
    }
    image_ = image;
    if (image->IsColourKeyed()) {
        mode_ |= kKeyed;
        key_ = 0;  // keyed pixels were stored as 0
    }
    if (image->HasAlphaChannel())
        mode_ |= kSourceAlpha;
    // A rectangle or zoom set for the earlier image is dropped, and the new one is drawn whole at
    // its own size.
    ResetSourceRect();
}

void TDrawParam::ResetSourceRect() {
    if (!image_)
        return;
    mode_ &= ~kSourceRectSet;
    source_ = image_->Bounds();
    ResetDrawSize();
}

// A rectangle equal to the whole image counts as none set and clears the bit. Others are stored
// unchecked, because Draw cuts them to the image.
void TDrawParam::SetSourceRect(const TRect& rect) {
    if (!image_)
        return;
    if (rect == image_->Bounds()) {
        ResetSourceRect();
        return;
    }
    mode_ |= kSourceRectSet;
    source_ = rect;
    ResetDrawSize();
}

void TDrawParam::ResetDrawSize() {
    if (!image_)
        return;
    mode_ &= ~kZoom;
    drawWidth_ = source_.Width();
    drawHeight_ = source_.Height();
}

void TDrawParam::Resize(int32_t width, int32_t height) {
    if (!image_)
        return;
    if (width == source_.Width() && height == source_.Height()) {
        ResetDrawSize();
        return;
    }
    mode_ |= kZoom;
    drawWidth_ = width;
    drawHeight_ = height;
}

// The factor applies to the source width, not the current draw width, so repeated calls don't
// multiply: width 50 at 1.5 gives 75 each time. Fractions are dropped, so 33 at 0.5 gives 16.
// Factor 1.0 leaves the scaled path only if the height is unscaled too.
void TDrawParam::SetZoomX(double zx) {
    if (!image_)
        return;
    if (zx == 1.0 && drawHeight_ == source_.Height()) {
        ResetDrawSize();
        return;
    }
    mode_ |= kZoom;
    drawWidth_ = static_cast<int32_t>(source_.Width() * zx);
}

void TDrawParam::SetZoomY(double zy) {
    if (!image_)
        return;
    if (zy == 1.0 && drawWidth_ == source_.Width()) {
        ResetDrawSize();
        return;
    }
    mode_ |= kZoom;
    drawHeight_ = static_cast<int32_t>(source_.Height() * zy);
}

void TDrawParam::SetZoom(double zx, double zy) {
    if (!image_)
        return;
    if (zx == 1.0 && zy == 1.0) {
        ResetDrawSize();
        return;
    }
    mode_ |= kZoom;
    drawWidth_ = static_cast<int32_t>(source_.Width() * zx);
    drawHeight_ = static_cast<int32_t>(source_.Height() * zy);
}

// Only the key value changes; kKeyed must already be set for the key to count in DrawToSurface.
void TDrawParam::SetKeyFromPixel(int32_t x, int32_t y) {
    if (image_)
        key_ = image_->GetPixel(x, y);
}

void TDrawParam::ClearMask() {
    mode_ &= ~kMask;
    maskRamp_ = nullptr;
}

// Bit and pointer change together, so that a set kMask comes with a ramp; SetMode can break this
// pairing.
void TDrawParam::SetMask(TMaskRamp* ramp) {
    if (!ramp) {
        ClearMask();
        return;
    }
    mode_ |= kMask;
    maskRamp_ = ramp;
}

void TDrawParam::Reset() { *this = TDrawParam(); }

// The blit methods do no clipping of their own: source and target area must already lie inside
// both images, as Draw ensures. Key, colour, opacity and mask reach the blitter through the object
// passed along.
void TDrawParam::BlitStretched(TArgbImageBase& target, int32_t x, int32_t y, const TRect& source,
                               int32_t width, int32_t height) const {
    if (source.IsEmpty() || width < 1 || height < 1)
        return;
    GetBlitEntry(BlitKind::Stretched, target.HasAlphaChannel(), mode_)(target, x, y, *this, source, width,
                                                                       height);
}

void TDrawParam::Blit(TArgbImageBase& target, int32_t x, int32_t y, const TRect& source) const {
    if (source.IsEmpty())
        return;
    GetBlitEntry(BlitKind::Plain, target.HasAlphaChannel(), mode_)(target, x, y, *this, source,
                                                                   source.Width(), source.Height());
}

void TDrawParam::BlitColourStretched(TArgbImageBase& target, int32_t x, int32_t y, const TRect& source,
                                     int32_t width, int32_t height) const {
    if (source.IsEmpty() || width < 1 || height < 1)
        return;
    GetBlitEntry(BlitKind::ColourStretched, target.HasAlphaChannel(), mode_)(target, x, y, *this, source,
                                                                             width, height);
}

void TDrawParam::BlitColour(TArgbImageBase& target, int32_t x, int32_t y, const TRect& source) const {
    if (source.IsEmpty())
        return;
    GetBlitEntry(BlitKind::Colour, target.HasAlphaChannel(), mode_)(target, x, y, *this, source,
                                                                    source.Width(), source.Height());
}

void TDrawParam::BlitOpacityStretched(TArgbImageBase& target, int32_t x, int32_t y, const TRect& source,
                                      int32_t width, int32_t height) const {
    BlitStretched(target, x, y, source, width, height);
}

namespace {
// The target's clip rectangle, never reaching outside its pixels.
TRect TargetClip(const TArgbImageBase& target) { return IntersectRect(target.ClipRect(), target.Bounds()); }
}  // namespace

// Position and source are copies, so one object can be drawn many times unchanged. The image
// bounds are applied before the target clip, which works out its cuts from the source's remaining
// size.
void TDrawParam::Draw(TArgbImageBase& target, int32_t x, int32_t y) const {
    if (!image_ || !target.Bits())
        return;
    TRect source = source_;
    if (!ClipToSourceBounds(*image_, source))
        return;
    // Unscaled drawing has its own clip in whole pixels, free of the 16.16 rounding.
    if (!(mode_ & kZoom)) {
        if (!ClipBlitRects(TargetClip(target), x, y, source))
            return;
        if (mode_ & kColour)
            BlitColour(target, x, y, source);
        else
            Blit(target, x, y, source);
        return;
    }
    int32_t width = drawWidth_, height = drawHeight_;
    if (!ClipStretchRects(TargetClip(target), x, y, source, width, height))
        return;
    if (mode_ & kColour)
        BlitColourStretched(target, x, y, source, width, height);
    else
        BlitStretched(target, x, y, source, width, height);
}

// Takes the scaled path even without kZoom and ignores kColour. For an unscaled source inside the
// image the factor is exactly 65536, so cuts match pixel for pixel.
void TDrawParam::DrawOpacity(TArgbImageBase& target, int32_t x, int32_t y) const {
    if (!image_ || !target.Bits())
        return;
    TRect source = source_;
    if (!ClipToSourceBounds(*image_, source))
        return;
    int32_t width = drawWidth_, height = drawHeight_;
    if (!ClipStretchRects(TargetClip(target), x, y, source, width, height))
        return;
    BlitOpacityStretched(target, x, y, source, width, height);
}

// Of the mode bits only kKeyed is looked at; zoom, colour, opacity and mask have no effect here. A
// rectangle that does not fit is refused with InvalidParams, not cut.
uint32_t TDrawParam::DrawToSurface(plat::TSurface& surface, int32_t x, int32_t y, const TRect& source) const {
    if (!image_ || source.IsEmpty())
        return plat::display_result::Ok;
    // The rectangle must lie inside both the picture and the surface; nothing outside is touched.
    TRect src = source;
    if (!ClipToSourceBounds(*image_, src) || src != source || x < 0 || y < 0 ||
        x + src.Width() > surface.Width() || y + src.Height() > surface.Height())
        return plat::display_result::InvalidParams;
    plat::SurfaceLock lock;
    const plat::Rect changing{x, y, x + src.Width(), y + src.Height()};
    const plat::DisplayResult locked = surface.Lock(lock, &changing);
    if (locked != plat::display_result::Ok) {
        surface.Unlock();
        return locked;
    }
    // The converter follows the screen canvas's format while the byte offsets follow the locked
    // surface, so both must share one pixel format. If the lookup finds no converter, nothing is
    // written and the unlock's result is still returned.
    const TScreenCanvas* screen = TScreenCanvas::Instance();
    const uint32_t code = screen ? screen->FormatCode() : 0;
    const int32_t bytesPerPixel = static_cast<int32_t>(lock.format.bitCount / 8);
    // The surface pitch counts bytes: at x = 3, y = 2 with pitch 1280 and 16 bits the offset is 2
    // * 1280 + 3 * 2 = 2566. The image pointer below steps in whole 32-bit pixels instead.
    uint8_t* dst =
        lock.bits + static_cast<ptrdiff_t>(y) * lock.pitch + static_cast<ptrdiff_t>(x) * bytesPerPixel;
    const uint32_t* from = image_->Row(src.top) + src.left;
    if (mode_ & kKeyed) {
        if (TKeyedPixelConverter convert = KeyedDrawToSurfaceConverter(code))
            convert(dst, from, src.Width(), src.Height(), lock.pitch, static_cast<int32_t>(image_->Pitch()),
                    key_);
    } else if (TPixelConverter convert = DrawToSurfaceConverter(code)) {
        convert(dst, from, src.Width(), src.Height(), lock.pitch, static_cast<int32_t>(image_->Pitch()));
    }
    return surface.Unlock();
}

// Cutting to the smaller of screen and surface makes the rectangle pass DrawToSurface's bounds
// check. A missing image or screen, or nothing left to show, counts as Ok.
uint32_t TDrawParam::DrawToSurfaceClipped(plat::TSurface& surface, int32_t x, int32_t y) const {
    const TScreenCanvas* screen = TScreenCanvas::Instance();
    if (!image_ || !screen)
        return plat::display_result::Ok;
    TRect source = source_;
    const TRect screenRect{0, 0, std::min(screen->Width(), surface.Width()),
                           std::min(screen->Height(), surface.Height())};
    if (!ClipToSourceBounds(*image_, source) || !ClipBlitRects(screenRect, x, y, source))
        return plat::display_result::Ok;
    return DrawToSurface(surface, x, y, source);
}
