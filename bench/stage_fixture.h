// What the stage benchmarks share: a stage host whose banks make pictures in memory, and the two
// text-frame pictures the document manager puts into the top layer.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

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
