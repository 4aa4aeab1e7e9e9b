// Stand-ins for what the presentation will give the engine: the graphic and document
// managers, the menu set, the standing tasks and the jobs, all logging what the engine asks
// of them into one shared log; and a system object that makes them, with a clock the test
// steps by hand. No test framework here, so the frame-loop tool builds them in too.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core.h"
#include "engine/dwarf.h"
#include "engine/engine_roles.h"
#include "engine/system.h"

namespace standin {

// Everything the stand-ins share with the test: the log, the clock, the knobs.
struct World {
    std::vector<std::string> log;
    uint32_t now = 0;      // what the core's clock reads
    uint32_t seed = 1234;  // what Reset reseeds with
    uint32_t sleeps = 0;
    // Init step whose manager fails: 3 graphic, 4 document, 5 sound (no manager made), 6 core (a
    // task's InitTask); 0 none.
    int failAt = 0;
    // The graphic record throws TError 0x1010 while being written.
    bool failSave = false;
    // Called from every sleep of the loop, when set.
    std::function<void()> onSleep;

    void Add(std::string line) { log.push_back(std::move(line)); }
    // The log lines that start with the prefix.
    std::vector<std::string> With(const std::string& prefix) const;
};

class GraphicObject : public TGraphicObjectRole {
public:
    explicit GraphicObject(int32_t layer) : layer_(layer) {}
    int32_t LayerNo() const override { return layer_; }
    void ClearTask(GrDwarf* task) override {
        if (task_ == task)
            task_ = nullptr;
    }
    int32_t Kind() const override { return 1; }
    GrDwarf* task_ = nullptr;

private:
    int32_t layer_;
};

class Graphic : public TGraphicRole {
public:
    explicit Graphic(World& world);
    ~Graphic() override;
    bool Init(int32_t width, int32_t height) override;
    void Reset() override { world_.Add("graphic.reset"); }
    void Close() override { world_.Add("graphic.close"); }
    // Record "gGraphic": two marks.
    void Serialize(TSerializer& archive) override;
    void DrawStep() override { ++drawSteps; }
    void Update() override { ++updates; }
    void EndFrame(int32_t flag) override { world_.Add("graphic.end-frame " + std::to_string(flag)); }
    TMediaRole* Media() override { return nullptr; }
    TLayerRole* CurrentLayer() override { return nullptr; }
    TGraphicObjectRole* LayerObject(int32_t layer) override;
    TGraphicObjectRole* ScreenObject() override { return &screen; }

    int drawSteps = 0;
    int updates = 0;
    std::map<int32_t, std::unique_ptr<GraphicObject>> layers;
    GraphicObject screen{256};

private:
    World& world_;
};

class Doc : public TDocRole {
public:
    explicit Doc(World& world);
    ~Doc() override;
    bool Init() override;
    void Reset() override { world_.Add("doc.reset"); }
    void Close() override { world_.Add("doc.close"); }
    // Record "gDoc": two marks.
    void Serialize(TSerializer& archive) override;
    int32_t CurrentFrameNo() const override { return current; }
    int32_t CurrentFrameValue(int32_t index) const override { return -index; }
    int32_t FrameMask(int32_t n) const override { return masks[size_t(n)]; }
    int32_t FrameVisibility(int32_t n) const override { return visible[size_t(n)]; }
    void SetFrameVisibility(int32_t n, int32_t visibility) override;

    int32_t current = 0;
    int32_t masks[kDocFrameCount] = {1, 2, 4, 8, 16, 16, 0, 0};
    int32_t visible[kDocFrameCount] = {};

private:
    World& world_;
};

class MenuSet : public TMenuSetRole {
public:
    explicit MenuSet(World& world) : world_(world) {}
    void Clear() override { world_.Add("menu.clear"); }
    void AddTextUnit(int32_t type, int32_t value, const std::u16string& text) override;
    void AddSpriteUnit(int32_t type, int32_t value, std::unique_ptr<TGraphicObjectRole> object1,
                       std::unique_ptr<TGraphicObjectRole> object2,
                       std::unique_ptr<TGraphicObjectRole> object3,
                       std::unique_ptr<TGraphicObjectRole> object4) override;
    void AddUnitType6(int32_t value) override { world_.Add("menu.type6 " + std::to_string(value)); }
    void SelectLastUnit() override { world_.Add("menu.select-last"); }
    // Record "Menu": two marks.
    void Serialize(TSerializer& archive) override;

private:
    World& world_;
};

// A standing task of any code: counts its steps, ends after `endAfter` Process calls (never
// when negative) and logs its role calls. Its record is the plain "Dwarf" record.
class Task : public StandingDwarf {
public:
    Task(World& world, int32_t code) : world_(world), code_(code) {}
    ~Task() override;
    int32_t JobCode() const override { return code_; }
    bool IsResident() const override { return IsResidentCode(code_); }
    bool HasNoData() const override { return true; }
    void OnStart() override { ++starts; }
    bool Process() override;
    void Finish() override { ended_ = 1; }
    void Reset() override;
    bool InitTask() override;
    void ReleaseTask() override { world_.Add("task.release " + std::to_string(code_)); }
    void SetText(Thread& thread, const std::u16string& text) override;
    void OnSkipButton() override { world_.Add("task.skip-button"); }
    void PrepareMenu(Thread* thread, TMenuSetRole* menu, int32_t id, int32_t mode) override;
    bool IsActive() const override { return active; }

    int starts = 0;
    int processes = 0;
    int endAfter = -1;
    bool active = false;
    // Run once from the next Process call.
    std::function<void()> onProcess;

private:
    World& world_;
    int32_t code_;
};

// A job of any code 0x4000 and up: blocking, ends after `endAfter` Process calls; its data
// after the "GrDwarf" record is "Count" (int32, the Process calls so far).
class Job : public GrDwarf {
public:
    Job(World& world, int32_t code) : world_(world), code_(code) {}
    ~Job() override;
    int32_t JobCode() const override { return code_; }
    bool IsResident() const override { return false; }
    bool HasNoData() const override { return false; }
    void Serialize(TSerializer& archive) override;
    void OnStart() override { ++starts; }
    bool Process() override;
    void Finish() override { ended_ = 1; }

    int starts = 0;
    int processes = 0;
    int endAfter = -1;
    std::function<void()> onProcess;

private:
    World& world_;
    int32_t code_;
};

// Every standing code, the zoom, blend and split jobs, the 18 screen effects and the menu set.
void RegisterAll(TJobRegistry& registry, World& world);

// A system whose graphic and document managers are the stand-ins and whose core reads the
// world's clock and seed.
class System : public TSystem {
public:
    System(World& world, const TJobRegistry& registry) : TSystem(&registry), world_(world) {}
    std::unique_ptr<TGraphicRole> CreateGraphic() override;
    std::unique_ptr<TDocRole> CreateDoc() override;
    std::unique_ptr<gMusic> CreateMusic() override;
    std::unique_ptr<gCore> CreateCore() override;

    standin::Graphic* StandinGraphic() const { return static_cast<standin::Graphic*>(TSystem::Graphic()); }
    standin::Doc* StandinDoc() const { return static_cast<standin::Doc*>(TSystem::Doc()); }

private:
    World& world_;
};

// The stand-in task of a code in the core (null when that code has a placeholder).
Task* TaskOf(gCore& core, int32_t code);

}  // namespace standin
