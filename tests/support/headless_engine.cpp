#include "support/headless_engine.h"

#include "commands/commands.h"
#include "support/script_test_host.h"

namespace headless {

void ObservedCore::ShowError(ErrorBoxCode code, const std::u16string& text) {
    Report(ScriptTestHost::ErrorBoxEvent(code, text));
    gCore::ShowError(code, text);
}

void ObservedCore::ShowMessage(Thread& thread, const std::u16string& text) {
    Report("msg " + ScriptTestHost::Quote(text));
    gCore::ShowMessage(thread, text);
}

void ObservedCore::Trace(const std::u16string& text) {
    Report("trace " + ScriptTestHost::Quote(text));
    gCore::Trace(text);
}

void ObservedCore::OnCall(Thread&, uint32_t id, const CommandArgs& args) {
    if (onEvent)
        Report(ScriptTestHost::CallEvent(id, args));
}

void ObservedCore::OnReadPoint(Thread&, int32_t n, bool snapshot) {
    Report(ScriptTestHost::ReadPointEvent(n, snapshot));
}

std::unique_ptr<gCore> System::CreateCore() {
    standin::World* world = world_;
    auto core = std::make_unique<ObservedCore>(
        *this, Registry(), [world] { return world->now; }, [world] { return world->seed; },
        [world](uint32_t) {
            ++world->sleeps;
            if (world->onSleep)
                world->onSleep();
        });
    core->onEvent = [this](const std::string& line) {
        if (onEvent)
            onEvent(line);
    };
    RegisterCommands(core->GetCommandTable());
    return core;
}

Engine::Engine(const std::u16string& basePath) {
    files.SetBasePath(basePath);
    standin::RegisterAll(registry, world);
    input.records.resize(1);
    system = std::make_unique<System>(world, registry);
}

// A later engine may have taken (and on its end cleared) the published file system: this
// one's shutdown writes the common file through its own folder, never the working one.
Engine::~Engine() {
    gFileSystem = &files;
    system.reset();
}

bool Engine::Init() {
    const TSize size = system->Settings().screen_size;
    if (!canvas.CreateCanvas(size))
        return false;
    if (!system->Init(nullptr, &canvas, nullptr, &input))
        return false;
    system->Core()->SetPassLimit(kFramePassLimit);
    return true;
}

bool Engine::Frame(uint32_t buttons) {
    if (frames_ > 0)
        world.now += kFrameMs;
    ++frames_;
    input.records[0].SetButtons(buttons);
    canvas.Invalidate();
    const bool more = system->RunCoreFrames(world.now);
    canvas.ClearDirty();
    return more;
}

}  // namespace headless
