/*
 * Allocates grey masks, copies rectangles between them and paints a colour through their levels.
 * Create is the one place here that allocates, and it refuses while the mask holds bits, so Free
 * has to come before a mask is made anew. For painting, DrawColourClipped has ClipMaskPlacement
 * cut the placement to the target and passes the remaining part to DrawColour, which checks the
 * bounds again before it writes.
 */
#include "graphics/grey_mask.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "graphics/argb_image.h"
#include "graphics/pixel_ops.h"

namespace {
// A bound on one mask's buffer, far above any picture the game has.
constexpr uint64_t kMaxMaskBytes = uint64_t{1} << 30;
}  // namespace

bool TGreyMask::Create(int32_t width, int32_t height) {
    if (bits_ || width <= 0 || height <= 0)
        return false;
    // Rows are padded to a multiple of four bytes: width 5 gives (40 + 31) >> 3 = 8, and width 8
    // gives 8 as well. The 64-bit arithmetic keeps large sizes from wrapping before the bound is
    // tested.
    const uint64_t pitch = ((static_cast<uint64_t>(width) * 8 + 31) >> 3) & ~uint64_t{3};
    const uint64_t size = pitch * static_cast<uint64_t>(height);
    if (size > kMaxMaskBytes)
        return false;
    // The members are set only after the allocation succeeds, so a failed Create leaves the mask
    // empty and ready for another try.
    bits_.reset(new (std::nothrow) uint8_t[size]);
    if (!bits_)
        return false;
    width_ = width;
    height_ = height;
    pitch_ = static_cast<uint32_t>(pitch);
    size_ = static_cast<uint32_t>(size);
    return true;
}

bool TGreyMask::CreateFrom(const TGreyMask& mask) {
    if (!mask.bits_ || !Create(mask.width_, mask.height_))
        return false;
    return CopyFrom(0, 0, mask);
}

bool TGreyMask::CreateFilled(int32_t width, int32_t height, uint8_t grey) {
    if (!Create(width, height))
        return false;
    Fill(grey);
    return true;
}

void TGreyMask::Free() {
    bits_.reset();
    size_ = pitch_ = 0;
    width_ = height_ = 0;
}

bool TGreyMask::CopyRect(int32_t x, int32_t y, const TGreyMask& source, const TRect& rect) {
    const int32_t fullWidth = rect.Width();
    const int32_t fullHeight = rect.Height();
    TRect r = rect;
    if (x < 0) {
        // Subtracting a negative x moves the left edge inwards: x = -3 with columns 0 to 10 copies
        // columns 3 to 10 to column 0.
        r.left -= x;
        x = 0;
    }
    if (y < 0) {
        r.top -= y;
        y = 0;
    }
    // For an x beyond the full width the right edge falls below the left, and nothing is copied.
    if (x + r.Width() > fullWidth)
        r.right = r.left + (fullWidth - x);
    if (y + r.Height() > fullHeight)
        r.bottom = r.top + (fullHeight - y);
    if (r.IsEmpty() || !bits_ || !source.bits_)
        return true;
    const bool inside = r.left >= 0 && r.top >= 0 && r.right <= source.width_ && r.bottom <= source.height_ &&
                        x + r.Width() <= width_ && y + r.Height() <= height_;
    // Only the trims above are the mask's to make; refuse rather than write past the buffer.
    assert(inside);
    if (!inside)
        return true;
    for (int32_t row = 0; row < r.Height(); ++row)
        std::memmove(Row(y + row) + x, source.Row(r.top + row) + r.left, static_cast<size_t>(r.Width()));
    return true;
}

bool TGreyMask::CopyFrom(int32_t x, int32_t y, const TGreyMask& source) {
    return CopyRect(x, y, source, TRect{0, 0, source.width_, source.height_});
}

void TGreyMask::Fill(uint8_t grey) {
    // The size counts whole rows, so the padding bytes are filled too.
    if (bits_)
        std::memset(bits_.get(), grey, size_);
}

bool ClipMaskPlacement(const TArgbImageBase& target, int32_t maskWidth, int32_t maskHeight, int32_t& x,
                       int32_t& y, TRect& rect) {
    const TRect placed{x, y, x + maskWidth, y + maskHeight};
    const TRect visible = IntersectRect(IntersectRect(placed, target.ClipRect()), target.Bounds());
    if (visible.IsEmpty())
        return false;
    // The part is worked out from the old x and y, so they may change only afterwards. A mask 10
    // wide at x = -4 on a wide enough target leaves columns 4 to 10, placed at x = 0. When nothing
    // is visible, x, y and rect keep their values.
    rect = TRect{visible.left - x, visible.top - y, visible.right - x, visible.bottom - y};
    x = visible.left;
    y = visible.top;
    return true;
}

void TDibGreyMask::DrawColour(TArgbImageBase& target, int32_t x, int32_t y, uint32_t colour,
                              const TRect& rect, uint32_t opacity) {
    if (!Bits() || opacity == 0 || rect.IsEmpty())
        return;
    const bool inside = rect.left >= 0 && rect.top >= 0 && rect.right <= Width() && rect.bottom <= Height() &&
                        x >= 0 && y >= 0 && x + rect.Width() <= target.Width() &&
                        y + rect.Height() <= target.Height() && target.Bits();
    assert(inside);
    // The test stays beside the assertion because assertions vanish in builds with NDEBUG, and the
    // loop below writes without further checks.
    if (!inside)
        return;
    const TOpacityTable scaled = MakeOpacityTable(opacity);
    for (int32_t j = 0; j < rect.Height(); ++j) {
        const uint8_t* grey = Row(rect.top + j) + rect.left;
        uint32_t* out = target.Row(y + j) + x;
        for (int32_t i = 0; i < rect.Width(); ++i) {
            // At full opacity the grey level is the coverage itself; otherwise the table, built
            // once per call, saves scaling it for each pixel.
            const uint32_t a = opacity == 255 ? grey[i] : scaled.value[grey[i]];
            out[i] = BlendArgbOpacity(out[i], colour, a);
        }
    }
}

void TDibGreyMask::DrawColourClipped(TArgbImageBase& target, int32_t x, int32_t y, uint32_t colour,
                                     uint32_t opacity) {
    TRect rect;
    if (ClipMaskPlacement(target, Width(), Height(), x, y, rect))
        DrawColour(target, x, y, colour, rect, opacity);
}
