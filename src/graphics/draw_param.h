// TDrawParam: the drawing state that turns an ARGB image into pixels on a target (which part,
// at what size, with which mode, colour, opacity and mask), and the clipping it does before
// handing the rectangles to the blitter tables.
#pragma once
#include <cstdint>

#include "graphics/blend_modes.h"
#include "graphics/rect.h"

class TArgbImageBase;
class TMaskRamp;
namespace plat {
class TSurface;
}

// Unscaled clipping: the source rectangle cut to the image, then position and rectangle cut to
// the target's clip rectangle. False when nothing is left.
bool ClipToSourceBounds(const TArgbImageBase& image, TRect& source);
bool ClipBlitRects(const TRect& clip, int32_t& x, int32_t& y, TRect& source);
// Scaled clipping in 16.16 steps: position, source rectangle and draw size cut together.
bool ClipStretchRects(const TRect& clip, int32_t& x, int32_t& y, TRect& source, int32_t& width,
                      int32_t& height);

class TDrawParam {
public:
    static constexpr uint32_t kDefaultColour = 0xFF000000;

    TDrawParam() = default;
    TDrawParam(const TDrawParam&) = default;
    TDrawParam& operator=(const TDrawParam&) = default;

    virtual TArgbImageBase* GetImage() const { return image_; }
    virtual const TRect& GetSourceRect() const { return source_; }
    virtual TSize GetDrawSize() const { return {drawWidth_, drawHeight_}; }
    virtual int32_t GetDrawWidth() const { return drawWidth_; }
    virtual int32_t GetDrawHeight() const { return drawHeight_; }
    virtual uint32_t GetMode() const { return mode_; }
    virtual bool IsKeyed() const { return (mode_ & draw_mode::kKeyed) != 0; }
    virtual bool UsesSourceAlpha() const { return (mode_ & draw_mode::kSourceAlpha) != 0; }
    virtual bool UsesMask() const { return (mode_ & draw_mode::kMask) != 0; }
    virtual uint32_t GetOp() const { return mode_ & draw_mode::kOpMask; }
    virtual bool IsColourFill() const { return (mode_ & draw_mode::kColour) != 0; }
    virtual uint32_t GetKey() const { return key_; }
    virtual uint32_t GetColour() const { return colour_; }
    virtual int32_t GetOpacity() const { return opacity_; }
    virtual TMaskRamp* GetMaskRamp() const { return maskRamp_; }

    // Null resets everything. A keyed image sets bit 0x1 with key 0, an image with alpha bit
    // 0x8; bits an earlier image set stay.
    virtual void SetImage(TArgbImageBase* image);
    virtual void ResetSourceRect();
    virtual void SetSourceRect(const TRect& rect);
    void SetSourceRect(int32_t l, int32_t t, int32_t r, int32_t b) { SetSourceRect(TRect{l, t, r, b}); }
    virtual void ResetDrawSize();
    void Resize(const TSize& size) { Resize(size.width, size.height); }
    virtual void Resize(int32_t width, int32_t height);
    virtual void SetZoomX(double zx);
    virtual void SetZoomY(double zy);
    virtual void SetZoom(double zx, double zy);
    virtual void SetMode(uint32_t value) { mode_ = value; }
    virtual void SetOp(uint32_t op) { mode_ = (mode_ & ~draw_mode::kOpMask) | (op & draw_mode::kOpMask); }
    virtual void SetKeyFromPixel(int32_t x, int32_t y);
    virtual void SetKey(uint32_t value) { key_ = value; }
    virtual void SetColour(uint32_t value) { colour_ = value; }
    virtual void SetOpacity(int32_t value) { opacity_ = value; }
    virtual void ClearMask();
    virtual void SetMask(TMaskRamp* ramp);
    virtual void Reset();
    virtual void CopyFrom(const TDrawParam& other) { *this = other; }
    // The four blit slots: pick the table by target kind and the entry by mode & 31.
    virtual void BlitStretched(TArgbImageBase& target, int32_t x, int32_t y, const TRect& source,
                               int32_t width, int32_t height) const;
    virtual void Blit(TArgbImageBase& target, int32_t x, int32_t y, const TRect& source) const;
    // Clips and draws at (x, y): stretched with bit 0x20, as colour with bit 0x40.
    virtual void Draw(TArgbImageBase& target, int32_t x, int32_t y) const;
    virtual void BlitColourStretched(TArgbImageBase& target, int32_t x, int32_t y, const TRect& source,
                                     int32_t width, int32_t height) const;
    virtual void BlitColour(TArgbImageBase& target, int32_t x, int32_t y, const TRect& source) const;
    virtual void BlitOpacityStretched(TArgbImageBase& target, int32_t x, int32_t y, const TRect& source,
                                      int32_t width, int32_t height) const;
    virtual void DrawOpacity(TArgbImageBase& target, int32_t x, int32_t y) const;
    // Converts the rectangle straight into a surface at (x, y) in the screen canvas's format,
    // skipping keyed pixels with bit 0x1; returns the unlock's (or the failed lock's) result.
    virtual uint32_t DrawToSurface(plat::TSurface& surface, int32_t x, int32_t y, const TRect& source) const;
    // The same after clipping against the screen.
    virtual uint32_t DrawToSurfaceClipped(plat::TSurface& surface, int32_t x, int32_t y) const;
    virtual ~TDrawParam() = default;

private:
    TArgbImageBase* image_ = nullptr;
    TRect source_;
    int32_t drawWidth_ = 0;
    int32_t drawHeight_ = 0;
    uint32_t mode_ = 0;
    uint32_t key_ = 0;
    uint32_t colour_ = kDefaultColour;
    int32_t opacity_ = 255;
    TMaskRamp* maskRamp_ = nullptr;
};
