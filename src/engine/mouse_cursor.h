// TMouseCursor: the game's own mouse cursor, a picture drawn onto the display after the screen
// canvas at the mouse position less its hot spot, never into the canvas itself.
#pragma once
#include <cstdint>

#include "graphics/draw_param.h"
#include "graphics/drawable.h"
#include "platform/surface.h"

class TArgbImageBase;

class TMouseCursor {
public:
    // The picture is not owned (the resource set keeps it); null clears it.
    void SetImage(TArgbImageBase* image);
    bool HasImage() const { return image_ != nullptr; }
    TArgbImageBase* Image() const { return image_; }
    void SetHotSpot(const TPoint& hotSpot) { hotSpot_ = hotSpot; }
    const TPoint& HotSpot() const { return hotSpot_; }
    // Moves the picture to the mouse position less the hot spot.
    void MoveTo(int32_t mouseX, int32_t mouseY);
    const TPoint& Position() const { return position_; }
    // Where the picture lands (empty without one).
    TRect Bounds() const;
    // Draws the picture onto the surface, clipped to the screen; nothing without a picture.
    void Draw(plat::TSurface& surface) const;

private:
    TArgbImageBase* image_ = nullptr;
    TDrawParam param_;
    TPoint hotSpot_;
    TPoint position_;
};
