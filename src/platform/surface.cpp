/*
 * Holds pictures in zero-filled memory with padded rows and does the locking, filling, copying and
 * scaling on them. Writers note the touched area through MarkChanged before any pixel is altered,
 * which moves the version on and widens the changed rectangle. A surface tied to a display's
 * shared state is lost while its generation is behind the shared one; Lock, the fill and the
 * copies then refuse, until Restore brings the generation level. On a primary surface the copies
 * and Flip write no pixels here but hand a whole source surface to the shared state's Present.
 */
#include "platform/surface.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/display_internal.h"

namespace plat {

namespace {

// Far above any screen; keeps a hostile size from asking for gigabytes.
constexpr int64_t kMaxSurfaceBytes = int64_t{1} << 30;

int32_t BytesPerPixel(const PixelFormat& f) { return static_cast<int32_t>(f.bitCount / 8); }

// Checks the bit count alone; the masks may be anything, since Channel copes with a zero mask and
// with any width.
bool ValidFormat(const PixelFormat& f) { return f.bitCount == 16 || f.bitCount == 24 || f.bitCount == 32; }

// A rectangle given or the whole surface; false when it is not inside the surface.
bool ResolveRect(const Rect* rect, int32_t width, int32_t height, Rect& out) {
    out = rect ? *rect : Rect{0, 0, width, height};
    // Edges may touch the surface's limits and the rectangle may be empty, but an inverted one is
    // refused. Nothing is clipped, unlike in ColourFill.
    return out.left >= 0 && out.top >= 0 && out.right <= width && out.bottom <= height &&
           out.left <= out.right && out.top <= out.bottom;
}

uint32_t ReadPixel(const uint8_t* p, int32_t bytes) {
    // Starts at zero because a 16- or 24-bit pixel fills only the low bytes of the value on a
    // little-endian machine; the rest must not hold garbage.
    uint32_t v = 0;
    std::memcpy(&v, p, static_cast<size_t>(bytes));
    return v;
}

void WritePixel(uint8_t* p, int32_t bytes, uint32_t v) { std::memcpy(p, &v, static_cast<size_t>(bytes)); }

// Expands a masked channel to 8 bits by repeating its top bits.
uint32_t Channel(uint32_t pixel, uint32_t mask) {
    // Has to come first: __builtin_ctz is undefined for zero.
    if (mask == 0)
        return 0;
    const int shift = __builtin_ctz(mask);
    const int bits = __builtin_popcount(mask);
    uint32_t v = (pixel & mask) >> shift;
    // Wider channels keep their top 8 bits.
    if (bits >= 8)
        return v >> (bits - 8);
    // With 5 bits, 0x10 becomes 0x80 and the loop adds 0x80 >> 5, giving 0x84; full 0x1F becomes
    // 0xF8 | 0x07 = 0xFF, so full intensity stays full. Narrow masks take more rounds: a single
    // set bit spreads to 0xFF.
    uint32_t out = v << (8 - bits);
    for (int have = bits; have < 8; have += bits)
        out |= out >> bits;
    return out & 0xff;
}

}  // namespace

// Trusts its arguments, so only Create calls it, after checking them. A failed allocation leaves
// by exception, which Create turns into null.
TSurface::TSurface(int32_t width, int32_t height, int32_t pitch, const PixelFormat& format)
    : width_(width), height_(height), pitch_(pitch), format_(format),
      pixels_(AllocateZeroed<uint8_t>(static_cast<size_t>(pitch) * static_cast<size_t>(height))) {
    if (!pixels_)
        throw std::bad_alloc();
}

TSurface::~TSurface() = default;

std::shared_ptr<TSurface> TSurface::Create(int32_t width, int32_t height, const PixelFormat& format) {
    if (width <= 0 || height <= 0 || !ValidFormat(format))
        return nullptr;
    // Rows are padded to 4 bytes, as display memory is.
    const int64_t pitch = (int64_t{width} * BytesPerPixel(format) + 3) & ~int64_t{3};
    // Compared in 64 bits, before the pitch is narrowed to int32_t. For example, 3 pixels at 24
    // bits take 9 bytes and get a pitch of 12.
    if (pitch * height > kMaxSurfaceBytes)
        return nullptr;
    try {
        // The constructor is private, so std::make_shared could not reach it.
        return std::shared_ptr<TSurface>(new TSurface(width, height, static_cast<int32_t>(pitch), format));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void TSurface::MarkChanged(const Rect& rect) {
    const Rect r{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, width_),
                 std::min(rect.bottom, height_)};
    // Counts even when the clipped rectangle turns out empty, so the version can move while the
    // changed area stays the same.
    ++version_;
    if (r.left >= r.right || r.top >= r.bottom)
        return;
    // An empty changed_ means nothing is pending; a union with it would wrongly pull in its
    // corner.
    if (changed_.left >= changed_.right || changed_.top >= changed_.bottom) {
        changed_ = r;
        return;
    }
    // One bounding box is kept, not a list: (0,0)-(10,10) and (20,20)-(30,30) become
    // (0,0)-(30,30), including the untouched area between.
    changed_ = Rect{std::min(changed_.left, r.left), std::min(changed_.top, r.top),
                    std::max(changed_.right, r.right), std::max(changed_.bottom, r.bottom)};
}

// A surface without shared state, such as one fresh from Create, cannot be lost.
bool TSurface::IsLost() const { return shared_ && generation_ < shared_->generation; }

DisplayResult TSurface::GetPixelFormat(PixelFormat& out) const {
    out = format_;
    return display_result::Ok;
}

DisplayResult TSurface::Lock(SurfaceLock& out, const Rect* changing) {
    if (IsLost())
        return display_result::SurfaceLost;
    if (locked_)
        return display_result::SurfaceBusy;
    locked_ = true;
    // Marked at lock time, since writes through the handed-out pointer can't be seen. A caller
    // that writes outside `changing` leaves those pixels unreported.
    MarkChanged(changing ? *changing : Rect{0, 0, width_, height_});
    // The pointer is to the surface's first pixel even when `changing` names a smaller part, and
    // the surface keeps owning the memory.
    out = SurfaceLock{pixels_.get(), pitch_, width_, height_, format_};
    return display_result::Ok;
}

DisplayResult TSurface::Unlock() {
    if (!locked_)
        return display_result::NotLocked;
    locked_ = false;
    return display_result::Ok;
}

DisplayResult TSurface::ColourFill(const Rect* rect, uint32_t colour) {
    if (IsLost())
        return display_result::SurfaceLost;
    if (locked_)
        return display_result::SurfaceBusy;
    Rect r = rect ? *rect : Rect{0, 0, width_, height_};
    // After clipping, a rectangle wholly outside has left >= right or top >= bottom, so the loops
    // below do not run and the result is still Ok.
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, width_);
    r.bottom = std::min(r.bottom, height_);
    MarkChanged(r);
    const int32_t bytes = BytesPerPixel(format_);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        uint8_t* row = pixels_.get() + static_cast<size_t>(y) * pitch_;
        for (int32_t x = r.left; x < r.right; ++x)
            WritePixel(row + x * bytes, bytes, colour);
    }
    return display_result::Ok;
}

DisplayResult TSurface::CopyFrom(int32_t x, int32_t y, const TSurface& source, const Rect* sourceRect) {
    if (IsLost() || source.IsLost())
        return display_result::SurfaceLost;
    if (locked_ || source.locked_)
        return display_result::SurfaceBusy;
    Rect s;
    if (!ResolveRect(sourceRect, source.width_, source.height_, s) || !(source.format_ == format_))
        return display_result::InvalidParams;
    if (x < 0 || y < 0 || x + s.Width() > width_ || y + s.Height() > height_)
        return display_result::InvalidParams;
    // The position and format have been checked by now, but a present uses neither x nor y;
    // StretchFrom then insists that the source rectangle is the whole source.
    if (primary_)
        return StretchFrom(nullptr, source, sourceRect);
    MarkChanged(Rect{x, y, x + s.Width(), y + s.Height()});
    const int32_t bytes = BytesPerPixel(format_);
    for (int32_t row = 0; row < s.Height(); ++row)
        std::memmove(pixels_.get() + static_cast<size_t>(y + row) * pitch_ + static_cast<size_t>(x) * bytes,
                     source.pixels_.get() + static_cast<size_t>(s.top + row) * source.pitch_ +
                         static_cast<size_t>(s.left) * bytes,
                     static_cast<size_t>(s.Width()) * bytes);
    return display_result::Ok;
}

DisplayResult TSurface::StretchFrom(const Rect* destRect, const TSurface& source, const Rect* sourceRect) {
    if (IsLost() || source.IsLost())
        return display_result::SurfaceLost;
    if (locked_ || source.locked_)
        return display_result::SurfaceBusy;
    Rect s;
    if (!ResolveRect(sourceRect, source.width_, source.height_, s))
        return display_result::InvalidParams;
    // destRect is not looked at on this path, and no format match is asked for.
    if (primary_) {
        // The window shows the frame whole, scaled to its client area by the presenter.
        if (!shared_)
            return display_result::Generic;
        if (sourceRect &&
            !(s.left == 0 && s.top == 0 && s.right == source.width_ && s.bottom == source.height_))
            return display_result::InvalidParams;
        return shared_->Present(source);
    }
    Rect d;
    if (!ResolveRect(destRect, width_, height_, d) || !(source.format_ == format_))
        return display_result::InvalidParams;
    // Leaves before MarkChanged, so an empty copy does not move the version, and the divisions
    // below never see a zero size.
    if (d.Width() == 0 || d.Height() == 0 || s.Width() == 0 || s.Height() == 0)
        return display_result::Ok;
    MarkChanged(d);
    const int32_t bytes = BytesPerPixel(format_);
    // A copy through a temporary row keeps overlapping copies within one surface correct.
    std::vector<uint8_t> row(static_cast<size_t>(d.Width()) * bytes);
    // Rows are packed here without padding, so offsets use the width and not the pitch.
    std::vector<uint8_t> out(static_cast<size_t>(d.Width()) * d.Height() * bytes);
    for (int32_t j = 0; j < d.Height(); ++j) {
        const int32_t sy = s.top + static_cast<int32_t>(int64_t{j} * s.Height() / d.Height());
        const uint8_t* in = source.pixels_.get() + static_cast<size_t>(sy) * source.pitch_;
        for (int32_t i = 0; i < d.Width(); ++i) {
            // Rounds down: 2 source pixels over 4 give 0, 0, 1, 1. Since i stays below the
            // destination width, sx stays inside the source rectangle; the 64-bit product keeps
            // large sizes from overflowing.
            const int32_t sx = s.left + static_cast<int32_t>(int64_t{i} * s.Width() / d.Width());
            std::memcpy(&out[(static_cast<size_t>(j) * d.Width() + i) * bytes],
                        in + static_cast<size_t>(sx) * bytes, static_cast<size_t>(bytes));
        }
    }
    for (int32_t j = 0; j < d.Height(); ++j)
        std::memcpy(pixels_.get() + static_cast<size_t>(d.top + j) * pitch_ +
                        static_cast<size_t>(d.left) * bytes,
                    &out[static_cast<size_t>(j) * d.Width() * bytes], static_cast<size_t>(d.Width()) * bytes);
    return display_result::Ok;
}

DisplayResult TSurface::Flip() {
    if (!primary_ || !backBuffer_ || !shared_)
        return display_result::Generic;
    if (IsLost() || backBuffer_->IsLost())
        return display_result::SurfaceLost;
    return shared_->Present(*backBuffer_);
}

DisplayResult TSurface::Restore() {
    // Comes before any state changes, so an injected failure leaves a lost surface lost.
    if (const DisplayResult r = detail::InjectedFailure(DisplayCall::RestoreSurface))
        return r;
    // A surface brought back from a loss holds a picture nobody drew.
    if (IsLost())
        MarkChanged(Rect{0, 0, width_, height_});
    // The loss tests must precede the generation updates below, after which IsLost is false for
    // both surfaces. The back buffer is restored along with its owner, and neither has its pixels
    // cleared.
    if (backBuffer_ && backBuffer_->IsLost())
        backBuffer_->MarkChanged(Rect{0, 0, backBuffer_->width_, backBuffer_->height_});
    if (shared_)
        generation_ = shared_->generation;
    if (backBuffer_ && shared_)
        backBuffer_->generation_ = shared_->generation;
    return display_result::Ok;
}

std::vector<uint32_t> TSurface::ToArgb() const {
    // Output rows have no padding. There is no loss check, so a lost surface can still be read.
    std::vector<uint32_t> out(static_cast<size_t>(width_) * height_);
    const int32_t bytes = BytesPerPixel(format_);
    for (int32_t y = 0; y < height_; ++y) {
        const uint8_t* row = pixels_.get() + static_cast<size_t>(y) * pitch_;
        for (int32_t x = 0; x < width_; ++x) {
            const uint32_t p = ReadPixel(row + x * bytes, bytes);
            // Alpha is forced to opaque. An Rgb565 pixel 0xF800 comes out as 0xFFFF0000.
            out[static_cast<size_t>(y) * width_ + x] = 0xFF000000u | Channel(p, format_.redMask) << 16 |
                                                       Channel(p, format_.greenMask) << 8 |
                                                       Channel(p, format_.blueMask);
        }
    }
    return out;
}

}  // namespace plat
