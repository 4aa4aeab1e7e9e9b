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
    Layer& GetLayer(size_t index) { return layers_[index]; }
    // Appends an object to a layer; false when the layer does not exist.
    bool AddToLayer(size_t index, TLayoutItem* item);

protected:
    // Every object in drawing order, offset by the list's position when that is not (0, 0).
    void DrawObjects(TArgbImageBase& target);

    std::vector<Layer> layers_;
    int32_t width_ = 0;
    int32_t height_ = 0;
};
