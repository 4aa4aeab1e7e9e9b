#include "support/headless_engine.h"

#include <algorithm>
#include <vector>

#include "commands/commands.h"
#include "media/movie.h"
#include "platform/surface.h"
#include "present/menu.h"
#include "present/stage_setup.h"
#include "resource/argb_filter.h"
#include "resource/bmp_filter.h"
#include "resource/png_filter.h"
#include "support/script_test_host.h"

namespace headless {

namespace {

// Movies follow the engine's clock, as everything else here does.
const Clock* g_movieClock = nullptr;
uint32_t MovieNow() { return g_movieClock ? g_movieClock->now : 0; }

// Headless frames step the clock by hand: the decoder is waited for, so frame K shows the same
// picture however busy the machine is.
constexpr uint32_t kMovieDecoderWaitMs = 5000;

}  // namespace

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
    if (g_movieClock == &clock) {
        g_movieClock = nullptr;
        TMovie::SetClock(nullptr);
    }
}

bool Engine::Init() {
    const TSize size = system->Settings().screen_size;
    if (!canvas.SetLayout(size.width, size.height, kScreenLayers))
        return false;
    if (!system->Init(nullptr, &canvas, nullptr, &input))
        return false;
    // The stage is the whole picture: the canvas draws it and the stage draws its layers.
    canvas.AddToLayer(0, system->Stage());
    system->Core()->SetPassLimit(kFramePassLimit);
    g_movieClock = &clock;
    TMovie::SetClock(&MovieNow);
    system->Stage()->Movie().SetDecoderWait(kMovieDecoderWaitMs);
    return true;
}

bool Engine::Frame(uint32_t buttons) {
    if (frames_ > 0)
        clock.now += kFrameMs;
    ++frames_;
    input.records[0].SetButtons(buttons);
    canvas.Invalidate();
    const bool more = system->RunCoreFrames(clock.now);
    // As the render step: a movie over exactly the whole screen draws itself instead of the
    // canvas; here the canvas is the display's back surface.
    TMediaRole* media = system->Stage()->Media();
    if (media && media->IsPlaying() && media->ScreenRect() == TRect{0, 0, canvas.Width(), canvas.Height()}) {
        if (!display_ || display_->Width() != canvas.Width() || display_->Height() != canvas.Height())
            display_ = plat::TSurface::Create(canvas.Width(), canvas.Height(), plat::pixel_formats::Xrgb32);
        if (display_) {
            media->DrawOnDisplay(*display_, 0, 0);
            const std::vector<uint32_t> pixels = display_->ToArgb();
            for (int32_t y = 0; y < canvas.Height(); ++y)
                std::copy_n(pixels.begin() + ptrdiff_t(y) * canvas.Width(), canvas.Width(), canvas.Row(y));
        }
        return more;
    }
    // Layers blend over what is there: a full redraw starts from the canvas's own clear picture.
    if (canvas.FullRedrawPending()) {
        canvas.ResetClip();
        canvas.Fill(0);
    }
    canvas.RedrawDirty();
    return more;
}

}  // namespace headless
