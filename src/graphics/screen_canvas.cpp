#include "graphics/screen_canvas.h"

#include <algorithm>

#include "graphics/rect.h"

namespace {
TScreenCanvas* g_screenCanvas = nullptr;

// Coordinates are widened before subtracting; a rectangle spanning every coordinate has an area
// near 2^64, so areas and their sum take 128 bits.
using TAreaSum = __int128;
TAreaSum AreaOf(const TRect& r) { return TAreaSum{int64_t{r.bottom} - r.top} * (int64_t{r.right} - r.left); }
}  // namespace

// A canvas made while another lives (a test's second screen) hands the pointer back when it goes.
// The live canvases form a chain from the newest; one that goes out of turn unlinks itself, so
// the pointer never lands on a canvas that is gone.
TScreenCanvas::TScreenCanvas() : previous_(g_screenCanvas) { g_screenCanvas = this; }

TScreenCanvas::~TScreenCanvas() {
    TScreenCanvas** link = &g_screenCanvas;
    while (*link && *link != this)
        link = &(*link)->previous_;
    if (*link)
        *link = previous_;
}

TScreenCanvas* TScreenCanvas::Instance() { return g_screenCanvas; }

void TScreenCanvas::InvalidateRect(const TRect& rect) {
    AddDirty(rect);
    if (markShift_.x != 0 || markShift_.y != 0)
        AddDirty(TRect{SaturatedSum(rect.left, markShift_.x), SaturatedSum(rect.top, markShift_.y),
                       SaturatedSum(rect.right, markShift_.x), SaturatedSum(rect.bottom, markShift_.y)});
}

void TScreenCanvas::AddDirty(const TRect& rect) {
    // A list that is not redrawn for a while (an invisible one keeps its rectangles for a later
    // frame) must not grow without bound. Past the threshold the redraw draws the union anyway,
    // so collapsing into it now gives the same pixels.
    if (dirty_.size() >= kMergeThreshold) {
        TRect u = rect;
        for (const TRect& r : dirty_)
            u = UnionRect(u, r);
        dirty_.assign(1, u);
        return;
    }
    dirty_.push_back(rect);
}

bool TScreenCanvas::SetLayout(int32_t width, int32_t height, int32_t layerCount) {
    TLayerList::SetLayout(width, height, layerCount);
    if (Bits() && Width() == width && Height() == height)
        return true;
    Free();
    return CreateCanvas(TSize{width, height});
}

void TScreenCanvas::ClearDirty() {
    fullRedraw_ = 0;
    dirty_.clear();
}

void TScreenCanvas::RedrawAll(TArgbImageBase& target) {
    target.ResetClip();
    for (Layer& layer : layers_)
        for (TLayoutItem* item : layer)
            item->Draw(target);
}

void TScreenCanvas::DrawLayers(TArgbImageBase& target, const TRect& rect) {
    if (rect.IsEmpty())
        return;
    const TRect clip = IntersectRect(rect, TRect{0, 0, Width(), Height()});
    target.SetClipRect(clip);
    DrawObjects(target);
}

void TScreenCanvas::RedrawDirty() {
    if (!IsVisible())
        return;
    const TRect canvas{0, 0, Width(), Height()};
    if (fullRedraw_) {
        DrawLayers(*this, canvas);
        ClearDirty();
        return;
    }
    if (dirty_.empty())
        return;
    TRect u{};
    for (const TRect& r : dirty_)
        u = UnionRect(u, r);
    u = IntersectRect(u, canvas);
    if (dirty_.size() < kMergeThreshold) {
        TAreaSum sum = 0;
        for (const TRect& r : dirty_)
            sum += AreaOf(r);
        const TAreaSum unionArea = u.IsEmpty() ? 0 : AreaOf(u);
        if (sum < unionArea / 2) {
            for (const TRect& r : dirty_)
                DrawLayers(*this, r);
            ClearDirty();
            return;
        }
    }
    DrawLayers(*this, u);
    ClearDirty();
}
