// An effect environment for the tests: the clock, the cut and the screen the test sets, the
// stage's sprites, and a record of merges, resumes and job starts. Beside it the stage the
// effect and sprite job tests run on.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "graphics/argb_image.h"
#include "present/graphic_manager.h"
#include "present/screen_effect.h"
#include "present/stage_fixture.h"

namespace effect_test {

struct Env : TEffectEnv {
    uint32_t Now() override { return *now; }
    bool CutShort() override { return cut; }
    TSize Screen() const override { return screen; }
    void MergeDown(int32_t sprite) override { merged.push_back(sprite); }
    void ResumeGraphicJobs() override { ++resumed; }
    gDwarfSprite* SpriteOf(int32_t no) override {
        if (no == gGraphic::kCentreNo)
            return &g->Centre();
        return no >= 0 && no < gGraphic::kSpriteCount ? &g->Sprite(no) : nullptr;
    }
    TStageHost* StageHost() override { return &g->Host(); }
    void OnJobStart() override { ++started; }
    gGraphic* g = nullptr;
    uint32_t* now = nullptr;
    bool cut = false;
    TSize screen;
    std::vector<int32_t> merged;
    int resumed = 0;
    int started = 0;
};

// A reset stage with "red.bmp" and "blue.bmp", 64 x 48, in its folder.
struct Stage : stage_test::Stage {
    Stage() {
        Write("red.bmp", stagefile::Bmp24(64, 48, 0xFF0000));
        Write("blue.bmp", stagefile::Bmp24(64, 48, 0x0000FF));
        g.Init(host.screen.width, host.screen.height);
        g.Reset();
    }
    // The stage lets its sprites go before the effect under test is deleted.
    ~Stage() { g.ClearAll(); }

    // An environment over this stage and its clock; `env` keeps sight of it.
    std::unique_ptr<Env> MakeEnv() {
        auto e = std::make_unique<Env>();
        env = e.get();
        e->now = &host.now;
        e->screen = host.screen;
        e->g = &g;
        return e;
    }
    // The stage drawn on black.
    std::vector<uint32_t> Render() {
        g.DrawingPass(false);
        TArgbImageBase out;
        out.CreateFilled(host.screen.width, host.screen.height, 0xFF000000);
        g.Draw(out);
        return std::vector<uint32_t>(out.Bits(), out.Bits() + out.Width() * out.Height());
    }
    uint32_t At(const std::vector<uint32_t>& px, int32_t x, int32_t y) const {
        return px[size_t(y * host.screen.width + x)];
    }
    int32_t Refs(const std::u16string& name) {
        auto* e = host.banks.Surfaces().FindByName(name, {});
        return e ? e->references : 0;
    }

    const int32_t n = 3;
    gGraphic g{host};
    Env* env = nullptr;
    std::unique_ptr<GrDwarfEffect> effect;
};

}  // namespace effect_test
