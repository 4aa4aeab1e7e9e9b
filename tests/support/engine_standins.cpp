/*
 * Plays the engine's managers, tasks and jobs without drawing or sound of their own, so that a
 * test can read back what the core asked for. The objects share one World by reference: they
 * append lines to its log and read its knobs, so it must outlive them, destructors included.
 * RegisterAll gives a registry the makers of tasks, jobs and menu sets, and System, built on that
 * registry, makes the managers and a core driven by the World's clock. Process calls are counted
 * rather than logged.
 */
#include "support/engine_standins.h"

#include "core/error.h"
#include "core/serializer.h"
#include "media/music.h"
#include "script/thread.h"

namespace standin {

namespace {

// Works on UTF-16 units, so a character outside ASCII becomes one question mark and a surrogate
// pair becomes two.
std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

void Marks(TSerializer& archive, const char16_t* name) {
    TSerialSection section(archive, name);
    section.Close();
}

}  // namespace

// Keeps log order. The match is purely textual: "task.init 1" also finds "task.init 12", and an
// empty prefix returns the whole log.
std::vector<std::string> World::With(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& line : log) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            out.push_back(line);
    }
    return out;
}

// ---- managers ----

Graphic::Graphic(World& world) : world_(world) {}

Graphic::~Graphic() { world_.Add("graphic.delete"); }

bool Graphic::Init(int32_t width, int32_t height) {
    // Logged before the result is decided, so a step made to fail still shows in the log.
    world_.Add("graphic.init " + std::to_string(width) + "x" + std::to_string(height));
    return world_.failAt != 3;
}

void Graphic::Serialize(TSerializer& archive) {
    // Only saving fails; loading ignores the knob. The throw comes before the marks, so nothing of
    // this record is written.
    if (world_.failSave && archive.IsStoring())
        throw TError(0x1010);
    Marks(archive, u"gGraphic");
}

// Made on first request and owned by the map, so later calls for the same layer return the same
// object.
TGraphicObjectRole* Graphic::LayerObject(int32_t layer) {
    auto& object = layers[layer];
    if (!object)
        object = std::make_unique<GraphicObject>(layer);
    return object.get();
}

Doc::Doc(World& world) : world_(world) {}

Doc::~Doc() { world_.Add("doc.delete"); }

bool Doc::Init() {
    world_.Add("doc.init");
    return world_.failAt != 4;
}

void Doc::Serialize(TSerializer& archive) { Marks(archive, u"gDoc"); }

// The number indexes the array directly and must be from 0 to kDocFrameCount - 1.
void Doc::SetFrameVisibility(int32_t n, int32_t visibility) {
    visible[size_t(n)] = visibility;
    world_.Add("doc.visible " + std::to_string(n) + " " + std::to_string(visibility));
}

void MenuSet::AddTextUnit(int32_t type, int32_t value, const std::u16string& text) {
    world_.Add("menu.text " + std::to_string(type) + " " + std::to_string(value) + " " + Narrow(text));
}

// The four objects are taken by value and die with the call; only type and value reach the log.
void MenuSet::AddSpriteUnit(int32_t type, int32_t value, std::unique_ptr<TGraphicObjectRole>,
                            std::unique_ptr<TGraphicObjectRole>, std::unique_ptr<TGraphicObjectRole>,
                            std::unique_ptr<TGraphicObjectRole>) {
    world_.Add("menu.sprite " + std::to_string(type) + " " + std::to_string(value));
}

void MenuSet::Serialize(TSerializer& archive) { Marks(archive, u"Menu"); }

// ---- tasks ----

Task::~Task() {
    if (code_ < kJobSeFade)
        world_.Add("task.delete " + std::to_string(code_));
}

bool Task::Process() {
    ++processes;
    if (onProcess) {
        // Moved out and cleared before it runs, so the hook can install another one for the next
        // call without destroying itself.
        auto hook = std::move(onProcess);
        onProcess = nullptr;
        hook();
    }
    // Tested after the hook, which can therefore still change endAfter. With endAfter 2 the second
    // call ends the task; 0 and 1 both end it on the first.
    if (endAfter >= 0 && processes >= endAfter)
        ended_ = 1;
    return true;
}

// Leaves starts, endAfter, active and a waiting hook as the test set them.
void Task::Reset() {
    blocking_ = 1;
    first_run_ = 1;
    paused_ = 0;
    ended_ = 0;
    thread_ = nullptr;
    processes = 0;
}

bool Task::InitTask() {
    world_.Add("task.init " + std::to_string(code_));
    return !(world_.failAt == 6 && code_ == kJobSubmenu);
}

void Task::SetText(Thread& thread, const std::u16string& text) {
    world_.Add("task.text " + Narrow(text));
    thread_ = &thread;
    ended_ = 0;
    first_run_ = 1;
    // Each text starts the count afresh, so endAfter applies per text. PrepareMenu leaves the
    // count alone.
    processes = 0;
}

void Task::PrepareMenu(Thread* thread, TMenuSetRole* menu, int32_t id, int32_t mode) {
    world_.Add("task.menu " + std::to_string(id) + " " + std::to_string(mode) + (menu ? " set" : " none"));
    thread_ = thread;
    ended_ = 0;
}

Job::~Job() { world_.Add("job.delete " + std::to_string(code_)); }

void Job::Serialize(TSerializer& archive) {
    GrDwarf::Serialize(archive);
    // Only the count follows the base record; endAfter and the hook are not part of it.
    archive.SerializeInt32(u"Count", processes);
}

bool Job::Process() {
    ++processes;
    if (onProcess) {
        auto hook = std::move(onProcess);
        onProcess = nullptr;
        hook();
    }
    if (endAfter >= 0 && processes >= endAfter)
        ended_ = 1;
    return true;
}

void RegisterAll(TJobRegistry& registry, World& world) {
    // The makers hold the World by reference, so the registry must not make anything after it is
    // gone.
    auto standing = [&world](gCore&, int32_t code) { return std::make_unique<Task>(world, code); };
    for (int32_t code = kJobTextOut; code <= kJobCode14; ++code)
        registry.SetStandingMaker(code, standing);
    registry.SetStandingMaker(kJobBgmFade, standing);
    registry.SetStandingMaker(kJobSeFade, standing);
    auto job = [&world](gCore&, int32_t code) { return std::make_unique<Job>(world, code); };
    for (int32_t code : {kJobZoom, kJobBlend, kJobSplit})
        registry.SetJobMaker(code, job);
    for (int32_t kind = 0; kind <= kLastEffectKind; ++kind)
        registry.SetJobMaker(kJobEffect + kind, job);
    registry.SetMenuSetMaker([&world](gCore&) { return std::make_unique<MenuSet>(world); });
}

// ---- system ----

std::unique_ptr<TGraphicRole> System::CreateGraphic() { return std::make_unique<standin::Graphic>(world_); }

std::unique_ptr<TDocRole> System::CreateDoc() { return std::make_unique<standin::Doc>(world_); }

std::unique_ptr<gMusic> System::CreateMusic() {
    return world_.failAt == 5 ? nullptr : TSystem::CreateMusic();
}

std::unique_ptr<gCore> System::CreateCore() {
    // The callbacks read through this pointer when called, so a change to the clock or seed shows
    // at once.
    World* world = &world_;
    return std::make_unique<gCore>(
        *this, Registry(), [world] { return world->now; }, [world] { return world->seed; },
        [world](uint32_t) {
            // The requested time is ignored and the call returns without waiting; the clock moves
            // only if onSleep moves it.
            ++world->sleeps;
            if (world->onSleep)
                world->onSleep();
        });
}

Task* TaskOf(gCore& core, int32_t code) { return dynamic_cast<Task*>(core.StandingTask(code)); }

}  // namespace standin
