// TScreenCanvas: the one canvas that becomes the picture on the screen. It is both the ARGB
// canvas bound to the display's back surface and the layer list of visible objects, and it
// keeps the rectangles that changed so that a frame redraws only those.
#pragma once
#include <cstdint>
#include <vector>

#include "graphics/direct_draw_canvas.h"
#include "graphics/layer_list.h"

class TScreenCanvas : public TDDrawCanvas, public TLayerList {
public:
    // Up to this many rectangles are redrawn one by one; more are drawn as their union.
    static constexpr size_t kMergeThreshold = 16;

    // Registers itself as the process's screen canvas.
    TScreenCanvas();
    ~TScreenCanvas() override;

    // The screen canvas of the process, or null.
    static TScreenCanvas* Instance();

    // Layer part.
    void Invalidate() override { fullRedraw_ = 1; }
    void InvalidateRect(const TRect& rect) override;
    // The objects of a list that this canvas draws shifted (the stage at its offset) mark their
    // own, unshifted rectangles; while a shift is set every rectangle is also marked moved by it.
    void SetMarkShift(int32_t dx, int32_t dy) { markShift_ = {dx, dy}; }
    TSize GetSize() const override { return {Width(), Height()}; }
    int32_t GetWidth() const override { return Width(); }
    int32_t GetHeight() const override { return Height(); }
    // Sizes the layers and (re)creates the transparent canvas buffer with the alpha flag.
    bool SetLayout(int32_t width, int32_t height, int32_t layerCount) override;

    virtual void RedrawDirty();
    virtual void ClearDirty();
    virtual bool NeedsRedraw() const { return fullRedraw_ != 0 || !dirty_.empty(); }
    virtual void RedrawAll(TArgbImageBase& target);
    // Draws every object clipped to rect (cut to the canvas); the target keeps that clip.
    virtual void DrawLayers(TArgbImageBase& target, const TRect& rect);

    const std::vector<TRect>& DirtyRects() const { return dirty_; }
    bool FullRedrawPending() const { return fullRedraw_ != 0; }

private:
    void AddDirty(const TRect& rect);

    std::vector<TRect> dirty_;
    TPoint markShift_{};
    uint8_t fullRedraw_ = 0;
    TScreenCanvas* previous_ = nullptr;
};
