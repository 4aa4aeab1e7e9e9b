/*
 * Places the cursor picture by its hot spot and gives TGameCore::RenderStep its bounds and its
 * drawing.
 */
#include "engine/mouse_cursor.h"

#include "graphics/argb_image.h"

void TMouseCursor::SetImage(TArgbImageBase* image) {
    image_ = image;
    param_.Reset();
    if (image)
        param_.SetImage(image);
}

void TMouseCursor::MoveTo(int32_t mouseX, int32_t mouseY) {
    // Mouse 100,80 with hot spot 4,2 gives 96,78.
    position_ = {mouseX - hotSpot_.x, mouseY - hotSpot_.y};
}

TRect TMouseCursor::Bounds() const {
    if (!image_)
        return {};
    // The saturated sums keep the far edges from overflowing.
    return {position_.x, position_.y, SaturatedSum(position_.x, image_->Width()),
            SaturatedSum(position_.y, image_->Height())};
}

void TMouseCursor::Draw(plat::TSurface& surface) const {
    if (image_)
        param_.DrawToSurfaceClipped(surface, position_.x, position_.y);
}
