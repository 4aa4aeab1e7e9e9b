#include "support/headless_engine.h"

#include "commands/commands.h"
#include "present/menu.h"
#include "present/stage_setup.h"
#include "resource/argb_filter.h"
#include "resource/bmp_filter.h"
#include "resource/png_filter.h"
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

std::unique_ptr<TGraphicRole> System::CreateGraphic() { return std::make_unique<gGraphic>(stageHost_); }

std::unique_ptr<TDocRole> System::CreateDoc() {
    auto doc = std::make_unique<TPresentDoc>(*this);
    if (fontSource)
        doc->Doc().SetFontSourceFactory(fontSource);
    return doc;
}

std::unique_ptr<TBankSetRole> System::CreateBankSet() { return CreatePresentBankSet(); }

std::unique_ptr<gCore> System::CreateCore() {
    Clock* clock = &clock_;
    auto core = std::make_unique<ObservedCore>(
        *this, Registry(), [clock] { return clock->now; }, [clock] { return clock->seed; },
        [clock](uint32_t) { ++clock->sleeps; });
    core->onEvent = [this](const std::string& line) {
        if (onEvent)
            onEvent(line);
    };
    RegisterCommands(core->GetCommandTable());
    if (auto* menu = dynamic_cast<MenuDwarf*>(core->StandingTask(kJobMenu)); menu && fontSource)
        menu->SetFontSourceFactory(fontSource);
    return core;
}

Engine::Engine(const std::u16string& basePath) {
    files.SetBasePath(basePath);
    files.AddFilter(std::make_unique<TPngFilter>());
    files.AddFilter(std::make_unique<TArgbFilter>());
    files.AddFilter(std::make_unique<TBmpFilter>());
    RegisterPresent(registry);
    input.records.resize(1);
    system = std::make_unique<System>(clock, registry);
}

// A later engine may have taken (and on its end cleared) the published file system: this
// one's shutdown writes the common file through its own folder, never the working one.
Engine::~Engine() {
    gFileSystem = &files;
    system.reset();
}

bool Engine::Init() {
    const TSize size = system->Settings().screen_size;
    if (!canvas.SetLayout(size.width, size.height, kScreenLayers))
        return false;
    if (!system->Init(nullptr, &canvas, nullptr, &input))
        return false;
    // The stage is the whole picture: the canvas draws it and the stage draws its layers.
    canvas.AddToLayer(0, &system->Stage());
    system->Core()->SetPassLimit(kFramePassLimit);
    return true;
}

bool Engine::Frame(uint32_t buttons) {
    if (frames_ > 0)
        clock.now += kFrameMs;
    ++frames_;
    input.records[0].SetButtons(buttons);
    canvas.Invalidate();
    const bool more = system->RunCoreFrames(clock.now);
    // Layers blend over what is there: a full redraw starts from the canvas's own clear picture.
    if (canvas.FullRedrawPending()) {
        canvas.ResetClip();
        canvas.Fill(0);
    }
    canvas.RedrawDirty();
    return more;
}

}  // namespace headless
