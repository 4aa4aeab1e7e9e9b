/*
 * Places and draws objects that have a position and a size. Coordinates may be alignment codes,
 * and these go through ResolveAlign with either the screen canvas's size or an extent the caller
 * gives. Moves end in the virtual SetX and SetY, and drawing reads the stored position back, so
 * DrawAt and DrawTiled move the object for a moment and then restore it. Opacity comes in as an
 * extra factor multiplied with the object's own blend.
 */
#include "graphics/drawable.h"

#include <algorithm>

#include "graphics/argb_image.h"
#include "graphics/screen_canvas.h"

using namespace align_code;

// With extent 800 and size 200, kCentre gives 300, kEnd 600, kFirstQuarter 200 - 100 = 100 and
// kThirdQuarter 600 - 100 = 500. The quarter codes centre the object on the quarter line. An
// object larger than the extent gets a negative offset from kCentre and kEnd.
int32_t ResolveAlign(int32_t code, int32_t extent, int32_t size) {
    switch (code) {
        case kCentre: return (extent - size) / 2;
        case kStart: return 0;
        case kEnd: return extent - size;
        case kFirstQuarter: return extent / 4 - size / 2;
        case kThirdQuarter: return (3 * extent) / 4 - size / 2;
        default: return code;
    }
}

namespace {
// Without a screen canvas the size is zero, so a centred object 200 wide resolves to -100.
TSize ScreenSize() {
    TScreenCanvas* screen = TScreenCanvas::Instance();
    return screen ? screen->GetSize() : TSize{};
}
}  // namespace

void TLayoutItem::Invalidate() {
    if (TScreenCanvas* screen = TScreenCanvas::Instance())
        screen->InvalidateRect(TRect{x_, y_, SaturatedSum(x_, GetWidth()), SaturatedSum(y_, GetHeight())});
}

// The rectangle is relative to the object, so it is shifted by the position before it reaches the
// canvas.
void TLayoutItem::InvalidateRect(const TRect& rect) {
    if (TScreenCanvas* screen = TScreenCanvas::Instance())
        screen->InvalidateRect(TRect{SaturatedSum(rect.left, x_), SaturatedSum(rect.top, y_),
                                     SaturatedSum(rect.right, x_), SaturatedSum(rect.bottom, y_)});
}

TRect TLayoutItem::GetRect() const {
    TRect r = GetLocalRect();
    return TRect{SaturatedSum(r.left, x_), SaturatedSum(r.top, y_), SaturatedSum(r.right, x_),
                 SaturatedSum(r.bottom, y_)};
}

// With the base SetX and SetY a move only stores numbers. To repaint both places, call Invalidate
// before and after it.
void TLayoutItem::MoveTo(int32_t x, int32_t y) {
    SetX(x);
    SetY(y);
}

void TLayoutItem::MoveBy(int32_t dx, int32_t dy) {
    MoveTo(SaturatedSum(GetX(), dx), SaturatedSum(GetY(), dy));
}

void TLayoutItem::SetXAligned(int32_t x) { SetX(AlignX(x, ScreenSize().width)); }
void TLayoutItem::SetYAligned(int32_t y) { SetY(AlignY(y, ScreenSize().height)); }

// The shift applies only to an axis given as a code: kEnd with width 40 and dx 10 gives -40 + 10 =
// -30, while a plain x ignores dx.
void TLayoutItem::MoveByAligned(int32_t x, int32_t y, int32_t dx, int32_t dy) {
    if (IsAlignCode(x))
        x = AlignX(x, 0) + dx;
    if (IsAlignCode(y))
        y = AlignY(y, 0) + dy;
    MoveTo(x, y);
}

// Codes are placed inside the rectangle, but plain values are absolute and do not get rect.left or
// rect.top added.
void TLayoutItem::MoveToAligned(int32_t x, int32_t y, const TRect& rect) {
    if (IsAlignCode(x))
        x = AlignX(x, rect.Width()) + rect.left;
    if (IsAlignCode(y))
        y = AlignY(y, rect.Height()) + rect.top;
    MoveTo(x, y);
}

void TLayoutItem::AlignedMoveTo(int32_t x, int32_t y) { MoveTo(AlignToScreen(x, y)); }

// Works from the current size and truncates, so scaling is not reversible: 5 by 0.5 gives 2, and 2
// by 2.0 gives 4.
void TLayoutItem::Scale(double zx, double zy) {
    Resize(static_cast<int32_t>(GetWidth() * zx), static_cast<int32_t>(GetHeight() * zy));
}

TPoint TLayoutItem::AlignToScreen(int32_t x, int32_t y) const {
    TSize screen = ScreenSize();
    return {AlignX(x, screen.width), AlignY(y, screen.height)};
}

namespace {
// One axis of the rule; `align` places a code within an extent at the object's own size.
template <typename Align>
int32_t ResolveAxis(int32_t value, int32_t anchor, int32_t screenExtent, int32_t ownExtent, Align align) {
    // A code in the value wins, and the anchor is then ignored.
    if (IsAlignCode(value))
        return align(value, screenExtent);
    // The extent here is the object's own size. With the base AlignX, a width of 80 and a
    // kFirstQuarter anchor add 20 - 40 = -20.
    if (IsAlignCode(anchor))
        return SaturatedSum(value, align(anchor, ownExtent));
    // Widened before the minus sign, because the lowest int32_t has no int32_t negative.
    return SaturatedSum(value, -int64_t{anchor});
}
}  // namespace

int32_t TLayoutItem::ResolveX(int32_t x, int32_t anchor) const {
    return ResolvePositionOn(ScreenSize(), x, 0, anchor, 0).x;
}

int32_t TLayoutItem::ResolveY(int32_t y, int32_t anchor) const {
    return ResolvePositionOn(ScreenSize(), 0, y, 0, anchor).y;
}

TPoint TLayoutItem::ResolvePositionOn(const TSize& screen, int32_t x, int32_t y, int32_t anchorX,
                                      int32_t anchorY) const {
    // The lambdas call the virtual AlignX and AlignY, so a class that overrides them also changes
    // how positions resolve.
    const auto alignX = [this](int32_t code, int32_t extent) { return AlignX(code, extent); };
    const auto alignY = [this](int32_t code, int32_t extent) { return AlignY(code, extent); };
    return {ResolveAxis(x, anchorX, screen.width, GetWidth(), alignX),
            ResolveAxis(y, anchorY, screen.height, GetHeight(), alignY)};
}

void TLayoutItem::DrawAt(TArgbImageBase& target, int32_t dx, int32_t dy) {
    if (!IsVisible())
        return;
    // The position is saved rather than moved back by -dx, -dy, since a saturated sum cannot be
    // undone by subtracting.
    TPoint kept = GetPosition();
    MoveBy(dx, dy);
    Draw(target);
    MoveTo(kept);
}

void TLayoutItem::DrawTiled(TArgbImageBase& target, int32_t left, int32_t top, int32_t width,
                            int32_t height) {
    const int32_t tileWidth = GetWidth(), tileHeight = GetHeight();
    // Tiles step by the object's own size: a zero-size object has no tiles to draw.
    if (tileWidth <= 0 || tileHeight <= 0)
        return;
    // Whether a clip was set is remembered apart from its rectangle, so that a target without one
    // gets ResetClip at the end and not an explicit clip.
    const bool hadClip = (target.Flags() & TArgbImageBase::kFlagClipSet) != 0;
    const TRect keptClip = target.ClipRect();
    target.SetClipRect(IntersectRect(keptClip, TRect{left, top, left + width, top + height}));
    const TPoint kept = GetPosition();
    // Rounded so that the last tile reaches the far edge: width 100 with tiles of 30 gives 101 /
    // 30 + 1 = 4 columns, covering 120. The clip cuts off the excess.
    const int32_t columns = (width + 1) / tileWidth + 1, rows = (height + 1) / tileHeight + 1;
    for (int32_t row = 0; row < rows; ++row)
        for (int32_t column = 0; column < columns; ++column) {
            MoveTo(left + column * tileWidth, top + row * tileHeight);
            Draw(target);
        }
    MoveTo(kept);
    if (hadClip)
        target.SetClipRect(keptClip);
    else
        target.ResetClip();
}

// Here the extra opacity only decides whether to draw: blend 100 with extra 2 gives 0 and skips,
// while any product of 255 or more draws at the object's usual strength.
void TLayoutItem::DrawWithOpacity(TArgbImageBase& target, int32_t extra) {
    if (IsVisible() && GetBlend() * extra / 255 > 0)
        Draw(target);
}

void DrawParamWithOpacity(TDrawParam& param, TArgbImageBase& target, int32_t x, int32_t y, int32_t a) {
    if (a <= 0)
        return;
    if (a >= 255) {
        param.TDrawParam::Draw(target, x, y);
        return;
    }
    const int32_t kept = param.GetOpacity();
    // Opacity 200 at a = 128 becomes 100 for this draw. The old value must go back afterwards, or
    // repeated draws would fade the picture further each time.
    param.SetOpacity(kept * a / 255);
    param.TDrawParam::Draw(target, x, y);
    param.SetOpacity(kept);
}

void TDrawableImage::DrawWithOpacity(TArgbImageBase& target, int32_t extra) {
    if (IsVisible())
        DrawParamWithOpacity(*this, target, x_, y_, GetBlend() * extra / 255);
}

bool TDrawableImage::Covers(const TRect& area, int32_t extra) const {
    if (area.IsEmpty())
        return true;
    const int32_t blend = GetBlend();
    // Blend is also tested alone, because an extra above 255 could lift a lower one past the
    // second test: 200 * 400 / 255 = 313.
    if (!IsVisible() || blend < 255 || blend * extra / 255 < 255)
        return false;
    return ContainsRect(PlainCopyRect(), area);
}

TRect TDrawableImage::PlainCopyRect() const {
    const TArgbImageBase* image = GetImage();
    if (!image || GetOpacity() < 255 ||
        (GetMode() & (draw_mode::kIndexMask | draw_mode::kZoom | draw_mode::kColour)) != 0)
        return {};
    // The size is taken after clipping to the picture's bounds, so the result does not claim
    // pixels the picture lacks.
    TRect source = GetSourceRect();
    if (!ClipToSourceBounds(*image, source))
        return {};
    return TRect{x_, y_, SaturatedSum(x_, source.Width()), SaturatedSum(y_, source.Height())};
}

std::unique_ptr<TDrawableImage> TDrawableImage::Clone() const {
    return std::make_unique<TDrawableImage>(*this);
}

// Images are compared by pointer, not by pixels. Position, opacity and mode may differ.
bool TDrawableImage::SameAs(const TDrawableImage& other) const {
    return GetKind() == other.GetKind() && GetImage() == other.GetImage() &&
           GetSourceRect() == other.GetSourceRect();
}

void TColourRect::Draw(TArgbImageBase& target) {
    if (!IsVisible())
        return;
    // Clamped before the cast, as a negative blend would turn into a huge unsigned factor. Alpha
    // 128 at blend 128 gives 64, so 0x80FF0000 is drawn as 0x40FF0000.
    const uint32_t blend = static_cast<uint32_t>(std::clamp(GetBlend(), 0, 255));
    const uint32_t alpha = (colour_ >> 24) * blend / 255;
    if (alpha == 0)
        return;
    const uint32_t colour = (colour_ & 0x00FFFFFF) | (alpha << 24);
    if (kind_ == kAddKind)
        target.AddColourRect(x_, y_, SaturatedSum(x_, size_.width), SaturatedSum(y_, size_.height), colour);
    else
        target.BlendColourRect(x_, y_, SaturatedSum(x_, size_.width), SaturatedSum(y_, size_.height), colour);
}
