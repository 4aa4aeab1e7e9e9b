#include "graphics/layer_list.h"

TLayerList::TLayerList() : layers_(1) {}

void TLayerList::DrawObjects(TArgbImageBase& target) {
    const bool offset = x_ != 0 || y_ != 0;
    for (Layer& layer : layers_)
        for (TLayoutItem* item : layer) {
            if (offset)
                item->DrawAt(target, x_, y_);
            else
                item->Draw(target);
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
