// Cross-fade of two drawables, each at its own place on the target, mixed by a ratio (0 shows
// the first, 255 the second) under their common opacity; and TCrossFadePair, the graphic object
// that shows two pictures dissolving into each other.
#pragma once
#include <cstdint>

#include "graphics/drawable.h"

class TArgbImageBase;
class TDrawParam;

// Draws A at (ax, ay) and B at (bx, by) mixed by ratio. Only when both use the normal operator
// and the same opacity is anything mixed; both opacities are put back afterwards.
void CrossFade(TArgbImageBase& target, int32_t ax, int32_t ay, TDrawParam& a, int32_t bx, int32_t by,
               TDrawParam& b, int32_t ratio);
// Mixes the area where both cover the target, width x height pixels at (x, y), reading A and B
// from their given source positions.
void CrossFadeArea(TArgbImageBase& target, int32_t x, int32_t y, const TDrawParam& a, int32_t asx,
                   int32_t asy, const TDrawParam& b, int32_t bsx, int32_t bsy, int32_t width, int32_t height,
                   int32_t opacity, int32_t ratio);

class TCrossFadePair : public TLayoutItem {
public:
    static constexpr uint16_t kKind = 9;

    // The pictures are not owned; either may be null. Both get the operator bits.
    void SetPictures(TDrawableImage* first, TDrawableImage* second, uint32_t op);
    void SetMix(int32_t mix) { mix_ = mix; }
    int32_t GetMix() const { return mix_; }
    TDrawableImage* First() const { return first_; }
    TDrawableImage* Second() const { return second_; }

    TSize GetSize() const override;
    void Resize(int32_t, int32_t) override {}
    void Draw(TArgbImageBase& target) override { DrawWithOpacity(target, 255); }
    uint16_t GetKind() const override { return kKind; }
    void DrawWithOpacity(TArgbImageBase& target, int32_t extra) override;
    // Where both pictures are plain copies at full opacity the mix reads only them.
    bool Covers(const TRect& area, int32_t extra) const override;

private:
    TDrawableImage* first_ = nullptr;
    TDrawableImage* second_ = nullptr;
    int32_t mix_ = 0;
};
