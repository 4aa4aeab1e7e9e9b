/*
 * Keeps one text image in a canvas layer across frames and marks only the areas that need
 * redrawing. The setters change the label alone; Draw carries the result to the layer list and
 * compares the new rectangle with the last one drawn. The layer holds a pointer to the label's own
 * image, so the list and layer are remembered for Withdraw to find it again.
 */
#include "game/screen_label.h"

#include <algorithm>

#include "graphics/layer_list.h"
#include "graphics/screen_canvas.h"

TScreenLabel::TScreenLabel(int32_t size, int32_t unused) : style_(size, unused) {}

TScreenLabel::~TScreenLabel() {
    // Only the live screen canvas is touched: at the end of the program it may be gone already.
    if (placedList_ && placedList_ == static_cast<TLayerList*>(TScreenCanvas::Instance()))
        Withdraw();
}

void TScreenLabel::SetText(const std::u16string& text) {
    if (text == image_.GetText())
        return;
    image_.SetText(text);
    changed_ = true;
}

void TScreenLabel::SetPosition(float x, float y) {
    style_.SetPosition(x, y);
    image_.MoveTo(style_.X(), style_.Y());
}

TRect TScreenLabel::ScreenRect() const {
    if (image_.GetText().empty())
        return TRect{};
    return image_.GetRect();
}

void TScreenLabel::Draw(TLayerList& layers) {
    const int32_t level = style_.Layer();
    // A negative level becomes LayerCount(), one past the last layer, so the range check below
    // rejects it. With 8 layers, -1 turns into 8. The withdrawal comes before that check, so a
    // label moved to such a level still leaves its old layer.
    const size_t layer = level < 0 ? layers.LayerCount() : static_cast<size_t>(level);
    if (placedList_ && (placedList_ != &layers || placedLayer_ != layer))
        Withdraw();
    if (layer >= layers.LayerCount())
        return;
    // The style may have changed since the last frame: the image renders again only when it did.
    image_.SetFont(&style_.Font());
    if (image_.GetTextColour() != style_.Color() || image_.GetOpacity() != style_.Alpha())
        changed_ = true;
    image_.SetColours(style_.Color(), style_.Font().GetEdgeColour());
    image_.SetOpacity(style_.Alpha());
    image_.Update();
    TLayerList::Layer& l = layers.GetLayer(layer);
    bool fresh = false;
    if (std::find(l.begin(), l.end(), &image_) == l.end()) {
        layers.AddToLayer(layer, &image_);
        fresh = true;
    }
    placedList_ = &layers;
    placedLayer_ = layer;
    const TRect rect = ScreenRect();
    if (fresh || changed_ || rect != drawnRect_) {
        // The old area is marked as well as the new one, or a moved or shortened text would leave
        // its former pixels behind.
        if (!drawnRect_.IsEmpty())
            layers.InvalidateRect(drawnRect_);
        if (!rect.IsEmpty())
            layers.InvalidateRect(rect);
    }
    drawnRect_ = rect;
    changed_ = false;
}

void TScreenLabel::Withdraw() {
    if (!placedList_)
        return;
    if (placedLayer_ < placedList_->LayerCount()) {
        TLayerList::Layer& l = placedList_->GetLayer(placedLayer_);
        l.erase(std::remove(l.begin(), l.end(), &image_), l.end());
    }
    if (!drawnRect_.IsEmpty())
        placedList_->InvalidateRect(drawnRect_);
    placedList_ = nullptr;
    drawnRect_ = TRect{};
    changed_ = true;
}
