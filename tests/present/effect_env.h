// An effect environment for the tests: the clock, the cut and the screen the test sets, the
// stage's sprites, and a record of merges, resumes and job starts.
#pragma once
#include <vector>

#include "present/graphic_manager.h"
#include "present/screen_effect.h"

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

}  // namespace effect_test
