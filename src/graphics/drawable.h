// Graphic objects in the screen canvas's layers: TLayoutItem gives position, size, alignment
// codes, screen invalidation and drawing onto a target; TDrawableImage joins it with the draw
// parameters of a picture.
#pragma once
#include <cstdint>
#include <memory>

#include "graphics/draw_param.h"
#include "graphics/rect.h"

class TArgbImageBase;

struct TPoint {
    int32_t x = 0;
    int32_t y = 0;
    friend constexpr bool operator==(const TPoint&, const TPoint&) = default;
};

namespace align_code {
constexpr int32_t kCodeBits = 0xFFFF0;
constexpr int32_t kCodeTag = 0x80000;
constexpr int32_t kCentre = 0x80000;
constexpr int32_t kStart = 0x80001;
constexpr int32_t kEnd = 0x80002;
constexpr int32_t kFirstQuarter = 0x80003;
constexpr int32_t kThirdQuarter = 0x80004;
}  // namespace align_code

// True when a coordinate is an alignment code rather than a position.
constexpr bool IsAlignCode(int32_t value) { return (value & align_code::kCodeBits) == align_code::kCodeTag; }
// An alignment code placed in an extent for an object of the given size; a plain value stays.
int32_t ResolveAlign(int32_t code, int32_t extent, int32_t size);

class TLayoutItem {
public:
    TLayoutItem() = default;
    TLayoutItem(const TLayoutItem&) = default;
    TLayoutItem& operator=(const TLayoutItem&) = default;

    virtual void Invalidate();
    virtual void InvalidateRect(const TRect& rect);
    virtual bool IsVisible() const { return visible_ != 0; }
    virtual int32_t GetUserWord() const { return userWord_; }
    virtual TPoint GetPosition() const { return {x_, y_}; }
    virtual int32_t GetX() const { return x_; }
    virtual int32_t GetY() const { return y_; }
    virtual TSize GetSize() const = 0;
    virtual int32_t GetWidth() const { return GetSize().width; }
    virtual int32_t GetHeight() const { return GetSize().height; }
    virtual TPoint GetOrigin() const { return {0, 0}; }
    virtual TRect GetLocalRect() const { return TRect{0, 0, GetWidth(), GetHeight()}; }
    virtual TRect GetRect() const;
    virtual void SetVisible(bool visible) { visible_ = visible ? 1 : 0; }
    virtual void SetUserWord(int32_t value) { userWord_ = value; }
    virtual void SetX(int32_t x) { x_ = x; }
    virtual void SetY(int32_t y) { y_ = y; }
    void MoveTo(const TPoint& p) { MoveTo(p.x, p.y); }
    virtual void MoveTo(int32_t x, int32_t y);
    void MoveBy(const TPoint& d) { MoveBy(d.x, d.y); }
    virtual void MoveBy(int32_t dx, int32_t dy);
    virtual void SetXAligned(int32_t x);
    virtual void SetYAligned(int32_t y);
    // A code becomes its place in an extent of 0, then shifted; plain values stay. Script
    // positions are not placed this way: they go through ResolvePosition.
    virtual void MoveByAligned(int32_t x, int32_t y, int32_t dx, int32_t dy);
    virtual void MoveToAligned(int32_t x, int32_t y, const TRect& rect);
    virtual void AlignedMoveTo(int32_t x, int32_t y);
    void Resize(const TSize& size) { Resize(size.width, size.height); }
    virtual void Resize(int32_t width, int32_t height) = 0;
    virtual void Scale(double zx, double zy);
    virtual bool SameKind(const TLayoutItem& other) const { return GetKind() == other.GetKind(); }
    virtual int32_t AlignX(int32_t code, int32_t extent) const {
        return ResolveAlign(code, extent, GetWidth());
    }
    virtual int32_t AlignY(int32_t code, int32_t extent) const {
        return ResolveAlign(code, extent, GetHeight());
    }
    virtual TPoint AlignToScreen(int32_t x, int32_t y) const;
    // The screen position of a script position, each axis alone: a coordinate that is a code is
    // placed on the screen; else an anchor that is a code adds the object's own alignment;
    // else the anchor is taken off. The screen is the screen canvas's.
    virtual int32_t ResolveX(int32_t x, int32_t anchor) const;
    virtual int32_t ResolveY(int32_t y, int32_t anchor) const;
    virtual TPoint ResolvePosition(int32_t x, int32_t y, int32_t anchorX, int32_t anchorY) const {
        return {ResolveX(x, anchorX), ResolveY(y, anchorY)};
    }
    // The same rule against a screen of the given size, for owners that keep their own.
    TPoint ResolvePositionOn(const TSize& screen, int32_t x, int32_t y, int32_t anchorX,
                             int32_t anchorY) const;
    virtual void DrawAt(TArgbImageBase& target, int32_t dx, int32_t dy);
    virtual void Draw(TArgbImageBase& target) = 0;
    virtual void DrawTiled(TArgbImageBase& target, int32_t left, int32_t top, int32_t width, int32_t height);
    virtual ~TLayoutItem() = default;
    virtual uint16_t GetKind() const = 0;
    virtual int32_t GetBlend() const { return blend_; }
    virtual void SetBlend(int32_t value) { blend_ = value; }
    // Draws with the blend scaled by an extra opacity; the base has no picture to scale.
    virtual void DrawWithOpacity(TArgbImageBase& target, int32_t extra);
    // True when DrawWithOpacity(target, extra), and at 255 Draw too, sets every pixel of `area`
    // (inside the target's clip) without reading the target, so that nothing drawn under it
    // there can show. False whenever that is not certain.
    virtual bool Covers(const TRect& /*area*/, int32_t /*extra*/) const { return false; }

protected:
    uint8_t visible_ = 1;
    int32_t userWord_ = 0;
    int32_t x_ = 0;
    int32_t y_ = 0;
    int32_t blend_ = 255;
};

// Draws at opacity a (0-255) for this one draw: 0 draws nothing, 255 a plain draw, else the
// parameters' opacity is scaled and put back.
void DrawParamWithOpacity(TDrawParam& param, TArgbImageBase& target, int32_t x, int32_t y, int32_t a);

// A picture on the screen: draw parameters first, layout second, drawn at its position.
class TDrawableImage : public TDrawParam, public TLayoutItem {
public:
    static constexpr uint16_t kKind = 1;

    TDrawableImage() = default;
    TDrawableImage(const TDrawableImage&) = default;

    TSize GetSize() const override { return GetDrawSize(); }
    void Resize(int32_t width, int32_t height) override { TDrawParam::Resize(width, height); }
    using TLayoutItem::Draw;
    void Draw(TArgbImageBase& target) override {
        if (IsVisible())
            TDrawParam::Draw(target, x_, y_);
    }
    uint16_t GetKind() const override { return kKind; }
    // a = blend x extra / 255: 0 draws nothing, 255 a plain draw, else the opacity is scaled
    // for this one draw.
    void DrawWithOpacity(TArgbImageBase& target, int32_t extra) override;
    // A plain copy (no key, alpha, mask, operator, colour or zoom) at full opacity and blend
    // writes its whole rectangle whatever lies under it.
    bool Covers(const TRect& area, int32_t extra) const override;
    // The rectangle a plain copy of the picture fills at its position whatever lies under it,
    // visibility and blend aside; empty when its draw is not a plain copy.
    TRect PlainCopyRect() const;
    // When visible: straight into a surface at the object's position, clipped to the screen.
    uint32_t DrawToSurfaceAt(plat::TSurface& surface) const {
        return IsVisible() ? DrawToSurfaceClipped(surface, x_, y_) : 0;
    }
    virtual std::unique_ptr<TDrawableImage> Clone() const;
    void CopyFrom(const TDrawableImage& other) { *this = other; }
    // Same kind, same image and an equal source rectangle.
    bool SameAs(const TDrawableImage& other) const;
};

// A rectangle of one colour laid over the target: kind 6 blends it (BlendColourRect), kind 7
// adds it (AddColourRect). The blend scales the colour's alpha.
class TColourRect : public TLayoutItem {
public:
    static constexpr uint16_t kBlendKind = 6;
    static constexpr uint16_t kAddKind = 7;

    explicit TColourRect(uint16_t kind = kBlendKind) : kind_(kind) {}

    TSize GetSize() const override { return size_; }
    void Resize(int32_t width, int32_t height) override { size_ = {width, height}; }
    void Draw(TArgbImageBase& target) override;
    uint16_t GetKind() const override { return kind_; }
    uint32_t GetColour() const { return colour_; }
    void SetColour(uint32_t colour) { colour_ = colour; }
    void SetAlpha(uint8_t alpha) { colour_ = (colour_ & 0x00FFFFFF) | (uint32_t{alpha} << 24); }

private:
    uint16_t kind_;
    TSize size_;
    uint32_t colour_ = 0xFF000000;
};
