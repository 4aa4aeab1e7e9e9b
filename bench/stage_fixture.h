// What the stage benchmarks share: a stage host whose banks make pictures in memory, and the two
// text-frame pictures the document manager puts into the top layer.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "graphics/argb_image.h"
#include "present/banks.h"
#include "present/graphic_manager.h"
#include "present/stage_objects.h"

namespace bench_stage {

class Host : public TStageHost {
public:
    Host(TSize screen, TSurfaceBank::Loader loader) : banks(std::move(loader)), screen_(screen) {}
    void ShowError(ErrorBoxCode, const std::u16string&) override {}
    TSize ScreenSize() const override { return screen_; }
    uint32_t GameTime() override { return now; }
    TBankSet& Banks() override { return banks; }
    TBankSet banks;
    uint32_t now = 0;

private:
    TSize screen_;
};

// "sN.bmp" 200 x 300 and "fN.bmp" 600 x 120 (any other name), with an alpha ramp and N in the
// green channel.
inline std::unique_ptr<TArgbImageBase> MakeOverlayPicture(const std::u16string& name) {
    const bool frame = name[0] == u'f';
    const int32_t w = frame ? 600 : 200, h = frame ? 120 : 300;
    auto image = std::make_unique<TArgbImageBase>();
    image->CreateFilled(w, h, 0x80000000);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            image->Row(y)[x] = uint32_t((x + y) * 255 / (w + h)) << 24 | 0x00406080u | uint32_t(name[1]) << 8;
    return image;
}

// "f0.bmp" at (20, 340) and "f1.bmp" at (20, 20), drawn at full blend into layer 255.
class FrameText : public TStageText {
public:
    explicit FrameText(TGraphicFactory& factory)
        : frames{factory.CreateByKind(u"f0.bmp"), factory.CreateByKind(u"f1.bmp")} {
        frames[0]->PlaceAt(20, 340);
        frames[1]->PlaceAt(20, 20);
    }
    bool LogViewOpen() const override { return false; }
    int32_t FrameBlend(int32_t) const override { return 255; }
    bool FrameRedraw(int32_t) const override { return false; }
    bool TextVisible() const override { return true; }
    bool NeedsRedraw() const override { return false; }
    bool LogRedraw() const override { return false; }
    void Draw(TLayerList& layers) override {
        for (auto& f : frames)
            layers.AddToLayer(255, &f->Item());
    }
    std::unique_ptr<TStageObject> frames[2];
};

}  // namespace bench_stage
