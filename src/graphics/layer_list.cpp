#include "graphics/layer_list.h"

#include "graphics/argb_image.h"

TLayerList::TLayerList() : layers_(1) {}

void TLayerList::DrawObjects(TArgbImageBase& target) {
    const bool offset = x_ != 0 || y_ != 0;
    // Drawing starts at the last object that covers the whole area drawn (a full-screen
    // picture, an effect over one): everything before it would be overwritten anyway. Most
    // layers are empty; they are passed over without counting them.
    size_t firstLayer = 0;
    Layer::const_iterator firstItem = layers_.empty() ? Layer::const_iterator{} : layers_[0].cbegin();
    const TRect area = IntersectRect(target.ClipRect(), target.Bounds());
    if (!offset && !area.IsEmpty()) {
        bool found = false;
        for (size_t l = layers_.size(); l-- > 0 && !found;) {
            const Layer& layer = layers_[l];
            if (layer.empty())
                continue;
            for (auto it = layer.cend(); it != layer.cbegin();) {
                --it;
                if ((*it)->Covers(area, 255)) {
                    firstLayer = l;
                    firstItem = it;
                    found = true;
                    break;
                }
            }
        }
    }
    for (size_t l = firstLayer; l < layers_.size(); ++l) {
        const Layer& layer = layers_[l];
        if (layer.empty())
            continue;
        for (auto it = l == firstLayer ? firstItem : layer.cbegin(); it != layer.cend(); ++it) {
            if (offset)
                (*it)->DrawAt(target, x_, y_);
            else
                (*it)->Draw(target);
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
        if (!layer.empty())
            layer.clear();
}

bool TLayerList::AddToLayer(size_t index, TLayoutItem* item) {
    if (index >= layers_.size() || !item)
        return false;
    layers_[index].push_back(item);
    return true;
}
