// Placeholder graphic and document managers for the stand-in game: they accept every start
// and save nothing but their section marks, until the presentation's managers exist.
#pragma once
#include <cstdint>

#include "engine/engine_roles.h"

class TPlaceholderGraphic : public TGraphicRole {
public:
    bool Init(int32_t, int32_t) override { return true; }
    void Reset() override {}
    void Close() override {}
    void Serialize(TSerializer& archive) override;
    void DrawStep() override {}
    void Update() override {}
    void EndFrame(int32_t) override {}
    TMediaRole* Media() override { return nullptr; }
    TLayerRole* CurrentLayer() override { return nullptr; }
    TGraphicObjectRole* LayerObject(int32_t) override { return nullptr; }
    TGraphicObjectRole* ScreenObject() override { return nullptr; }
};

class TPlaceholderDoc : public TDocRole {
public:
    bool Init() override { return true; }
    void Reset() override {}
    void Close() override {}
    void Serialize(TSerializer& archive) override;
    int32_t CurrentFrameNo() const override { return 0; }
    int32_t CurrentFrameValue(int32_t) const override { return 0; }
    int32_t FrameMask(int32_t n) const override { return n >= 0 && n < kDocFrameCount ? 1 << n : 0; }
    int32_t FrameVisibility(int32_t) const override { return 0; }
    void SetFrameVisibility(int32_t, int32_t) override {}
};
