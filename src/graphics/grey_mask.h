// Grey masks: 8-bit images of grey levels, usually made from a picture, that give masked
// drawing its coverage; the derived mask also paints a plain colour through itself.
#pragma once
#include <cstdint>
#include <memory>

#include "graphics/rect.h"

class TArgbImageBase;
class TDib;

class TGreyMask {
public:
    TGreyMask() = default;
    TGreyMask(const TGreyMask&) = delete;
    TGreyMask& operator=(const TGreyMask&) = delete;

    // Fails when the mask already has bits. The contents are not cleared.
    virtual bool Create(int32_t width, int32_t height);
    virtual bool CreateFrom(const TGreyMask& mask);
    // Grey (R*77 + G*150 + B*29) >> 8 of each pixel, top row first; a 16-bit picture is not
    // converted and leaves the mask cleared to 0.
    virtual bool CreateFromDib(TDib& dib);
    virtual bool CreateFilled(int32_t width, int32_t height, uint8_t grey);
    virtual void Free();
    // Copies a rectangle of the source to (x, y). A negative x or y trims the rectangle's
    // left or top; x + width is capped at the rectangle's own width (so x = 5 with a 10-wide
    // rectangle copies 5 columns). The destination must lie inside this mask.
    virtual bool CopyRect(int32_t x, int32_t y, const TGreyMask& source, const TRect& rect);
    virtual bool CopyFrom(int32_t x, int32_t y, const TGreyMask& source);
    virtual void Fill(uint8_t grey);
    virtual ~TGreyMask() = default;

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    uint32_t Pitch() const { return pitch_; }
    uint32_t Size() const { return size_; }
    uint8_t* Bits() { return bits_.get(); }
    const uint8_t* Bits() const { return bits_.get(); }
    uint8_t* Row(int32_t y) { return bits_.get() + static_cast<size_t>(y) * pitch_; }
    const uint8_t* Row(int32_t y) const { return bits_.get() + static_cast<size_t>(y) * pitch_; }

private:
    std::unique_ptr<uint8_t[]> bits_;
    uint32_t size_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    uint32_t pitch_ = 0;
};

// The mask the transition effects build from one channel of a picture, and that can paint a
// colour through its grey levels.
class TDibGreyMask : public TGreyMask {
public:
    // Each mask pixel takes the alpha byte of a 32-bit picture; other depths change nothing.
    virtual bool FromDibAlpha(TDib& dib);
    virtual bool CreateFromDibChannel(TDib& dib, bool useAlpha);
    // Blends the colour over the target with coverage grey (or T[grey] below opacity 255) for
    // each pixel of `rect` of the mask, placed at (x, y) on; the caller keeps it inside the target.
    virtual void DrawColour(TArgbImageBase& target, int32_t x, int32_t y, uint32_t colour, const TRect& rect,
                            uint32_t opacity);
    virtual void DrawColourClipped(TArgbImageBase& target, int32_t x, int32_t y, uint32_t colour,
                                   uint32_t opacity);
};

// The grey of an RGB colour as masks and alpha companions use it.
constexpr uint8_t GreyOf(uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<uint8_t>((r * 77 + g * 150 + b * 29) >> 8);
}

// The whole mask placed at (x, y), cut to the target's image and clip rectangle; returns false
// when nothing remains. `rect` receives the part of the mask, (x, y) its new place.
bool ClipMaskPlacement(const TArgbImageBase& target, int32_t maskWidth, int32_t maskHeight, int32_t& x,
                       int32_t& y, TRect& rect);
