// TLayerList: a graphic object holding other graphic objects (not owned) in layers, drawn in
// layer order and, within a layer, front to back, so later objects cover earlier ones.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "graphics/drawable.h"

class TLayerList : public TLayoutItem {
public:
    static constexpr uint16_t kKind = 0;
    using Layer = std::deque<TLayoutItem*>;

    TLayerList();
    TLayerList(const TLayerList&) = delete;
    TLayerList& operator=(const TLayerList&) = delete;

    void Draw(TArgbImageBase& target) override;
    ~TLayerList() override = default;
    // Stores the size and keeps layerCount layers (new ones empty, surplus ones dropped).
    virtual bool SetLayout(int32_t width, int32_t height, int32_t layerCount);
    virtual void ClearLayers();

    TSize GetSize() const override { return {width_, height_}; }
    void Resize(int32_t width, int32_t height) override {
        width_ = width;
        height_ = height;
    }
    uint16_t GetKind() const override { return kKind; }

    size_t LayerCount() const { return layers_.size(); }
    // The caller may add to the layer through the reference: it counts as used from now on.
    Layer& GetLayer(size_t index) {
        used_[index / 64] |= uint64_t{1} << (index % 64);
        return layers_[index];
    }
    // Appends an object to a layer; false when the layer does not exist.
    bool AddToLayer(size_t index, TLayoutItem* item);
    // The object out of every layer.
    void RemoveItem(const TLayoutItem* item);
    // No layer holds an object.
    bool IsEmpty() const;

protected:
    static constexpr size_t kNoLayer = SIZE_MAX;
    // The first layer from `from` on, and the last one below `before`, that may hold objects;
    // kNoLayer when there is none.
    size_t NextUsed(size_t from) const;
    size_t PreviousUsed(size_t before) const;
    // Every object in drawing order, offset by the list's position when that is not (0, 0).
    void DrawObjects(TArgbImageBase& target);

    std::vector<Layer> layers_;
    int32_t width_ = 0;
    int32_t height_ = 0;

private:
    // A bit for each layer that may hold objects, set by AddToLayer and GetLayer and cleared by
    // ClearLayers: a stage has hundreds of layers and uses few, and a frame's clear and draw
    // pass only these.
    std::vector<uint64_t> used_;
};
