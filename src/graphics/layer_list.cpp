#include "graphics/layer_list.h"

#include "graphics/argb_image.h"

TLayerList::TLayerList() : layers_(1) {}

void TLayerList::DrawObjects(TArgbImageBase& target) {
    const bool offset = x_ != 0 || y_ != 0;
    // Drawing starts at the last object that covers the whole area drawn (a full-screen
    // picture, an effect over one): everything before it would be overwritten anyway.
    size_t firstLayer = 0, firstItem = 0;
    const TRect area = IntersectRect(target.ClipRect(), target.Bounds());
    if (!offset && !area.IsEmpty()) {
        bool found = false;
        for (size_t l = layers_.size(); l-- > 0 && !found;)
            for (size_t i = layers_[l].size(); i-- > 0;)
                if (layers_[l][i]->Covers(area, 255)) {
                    firstLayer = l;
                    firstItem = i;
                    found = true;
                    break;
                }
    }
    for (size_t l = firstLayer; l < layers_.size(); ++l) {
        const Layer& layer = layers_[l];
        for (size_t i = l == firstLayer ? firstItem : 0; i < layer.size(); ++i) {
            if (offset)
                layer[i]->DrawAt(target, x_, y_);
            else
                layer[i]->Draw(target);
        }
    }
}

void TLayerList::Draw(TArgbImageBase& target) {
    if (IsVisible())
        DrawObjects(target);
}

bool TLayerList::SetLayout(int32_t width, int32_t height, int32_t layerCount) {
    width_ = width;
    height_ = height;
    layers_.resize(layerCount > 0 ? static_cast<size_t>(layerCount) : 0);
    return true;
}

void TLayerList::ClearLayers() {
    for (Layer& layer : layers_)
        layer.clear();
}

bool TLayerList::AddToLayer(size_t index, TLayoutItem* item) {
    if (index >= layers_.size() || !item)
        return false;
    layers_[index].push_back(item);
    return true;
}
