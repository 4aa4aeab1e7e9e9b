/*
 * Draws items held in numbered layers, lowest layer first and in order of insertion within a
 * layer. The words of used_ hold one bit per layer, so walks over the list can pass 64 unused
 * layers in one step. A set bit only says that a layer may hold items, while a layer whose bit is
 * clear is skipped by drawing, removal and clearing alike.
 */
#include "graphics/layer_list.h"

#include <algorithm>
#include <bit>

#include "graphics/argb_image.h"

TLayerList::TLayerList() : layers_(1), used_(1, 0) {}

size_t TLayerList::NextUsed(size_t from) const {
    for (size_t w = from / 64; w < used_.size(); ++w) {
        uint64_t bits = used_[w];
        // Only the first word needs its lower bits masked off: from = 70 starts in word 1 and
        // keeps layers 70 to 127.
        if (w == from / 64)
            bits &= ~uint64_t{0} << (from % 64);
        if (bits != 0)
            return w * 64 + size_t(std::countr_zero(bits));
    }
    return kNoLayer;
}

size_t TLayerList::PreviousUsed(size_t before) const {
    for (size_t w = std::min(before, layers_.size()) / 64 + 1; w-- > 0;) {
        // With exactly 64 layers the search from the end begins at word 1, which does not exist,
        // and steps down to word 0.
        if (w >= used_.size())
            continue;
        uint64_t bits = used_[w];
        // The limit itself is excluded: before = 70 keeps layers 64 to 69 of word 1.
        if (w == before / 64)
            bits &= (uint64_t{1} << (before % 64)) - 1;
        if (bits != 0)
            return w * 64 + 63 - size_t(std::countl_zero(bits));
    }
    return kNoLayer;
}

void TLayerList::DrawObjects(TArgbImageBase& target) {
    const bool offset = x_ != 0 || y_ != 0;
    // Drawing starts at the last object that covers the whole area drawn (a full-screen
    // picture, an effect over one): everything before it would be overwritten anyway.
    size_t firstLayer = 0;
    Layer::const_iterator firstItem;
    bool found = false;
    const TRect area = IntersectRect(target.ClipRect(), target.Bounds());
    // Covers is asked without the list's offset, so a shifted list is drawn from its first item.
    if (!offset && !area.IsEmpty()) {
        // The search runs against the drawing order, so its first hit is the topmost covering
        // item.
        for (size_t l = PreviousUsed(layers_.size()); l != kNoLayer && !found; l = PreviousUsed(l)) {
            const Layer& layer = layers_[l];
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
    for (size_t l = NextUsed(firstLayer); l != kNoLayer; l = NextUsed(l + 1)) {
        const Layer& layer = layers_[l];
        for (auto it = found && l == firstLayer ? firstItem : layer.cbegin(); it != layer.cend(); ++it) {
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
    const size_t count = layerCount > 0 ? static_cast<size_t>(layerCount) : 0;
    layers_.resize(count);
    used_.resize((count + 63) / 64, 0);
    // After shrinking, bits of dropped layers in the last word would lead NextUsed to indices past
    // the end of layers_. Going from 60 layers to 3 keeps only the lowest three bits.
    if (count % 64 != 0)
        used_.back() &= (uint64_t{1} << (count % 64)) - 1;
    return true;
}

void TLayerList::ClearLayers() {
    for (size_t l = NextUsed(0); l != kNoLayer; l = NextUsed(l + 1))
        layers_[l].clear();
    // The bits go last because the walk above finds its layers through them.
    std::fill(used_.begin(), used_.end(), 0);
}

bool TLayerList::AddToLayer(size_t index, TLayoutItem* item) {
    if (index >= layers_.size() || !item)
        return false;
    GetLayer(index).push_back(item);
    return true;
}

void TLayerList::RemoveItem(const TLayoutItem* item) {
    // This removes repeated entries of the item too, but leaves the layer's bit set, which is why
    // IsEmpty looks into the layers themselves.
    for (size_t l = NextUsed(0); l != kNoLayer; l = NextUsed(l + 1))
        std::erase(layers_[l], item);
}

bool TLayerList::IsEmpty() const {
    for (size_t l = NextUsed(0); l != kNoLayer; l = NextUsed(l + 1))
        if (!layers_[l].empty())
            return false;
    return true;
}
