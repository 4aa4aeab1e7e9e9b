// The engine headless, composed as the game composes it: the system object on the real stage,
// document manager and bank set, the presentation's tasks and every built-in command
// registered, the screen canvas standing for the back surface with the stage in its layer 0,
// one input record and a clock moved 16 ms a frame. What the script does is reported as event
// lines.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core.h"
#include "engine/dwarf.h"
#include "engine/system.h"
#include "graphics/font.h"
#include "graphics/screen_canvas.h"
#include "media/input_manager.h"
#include "media/media_factory.h"
#include "present/banks.h"
#include "present/graphic_manager.h"
#include "present/present_doc.h"

namespace headless {

// Event lines as the script tool's trace prints them.
using EventSink = std::function<void(const std::string& line)>;

// What the core's clock reads and what a reset reseeds with; the test moves the clock.
struct Clock {
    uint32_t now = 0;
    uint32_t seed = 1234;
    uint32_t sleeps = 0;
};

// The core with its messages, calls, read points and error boxes reported.
class ObservedCore : public gCore {
public:
    using gCore::gCore;
    void ShowError(ErrorBoxCode code, const std::u16string& text) override;
    void ShowMessage(Thread& thread, const std::u16string& text) override;
    void Trace(const std::u16string& text) override;
    void OnCall(Thread& thread, uint32_t id, const CommandArgs& args) override;
    void OnReadPoint(Thread& thread, int32_t n, bool snapshot) override;

    EventSink onEvent;

private:
    void Report(const std::string& line) const {
        if (onEvent)
            onEvent(line);
    }
};

// The system whose factories make the presentation's managers and an observed core with the
// commands registered.
class System : public TSystem {
public:
    System(Clock& clock, const TJobRegistry& registry) : TSystem(&registry), clock_(clock) {}
    // The stage host is a member here, gone before the base destructor would release the
    // sprites through it: everything is shut down while it is still there.
    ~System() override { Shutdown(); }
    std::unique_ptr<TGraphicRole> CreateGraphic() override;
    std::unique_ptr<TDocRole> CreateDoc() override;
    std::unique_ptr<TBankSetRole> CreateBankSet() override;
    std::unique_ptr<gCore> CreateCore() override;

    TPresentDoc& PresentDoc() const { return static_cast<TPresentDoc&>(*Doc()); }

    EventSink onEvent;
    // The document and the menu open their glyphs through this when set (tests pin the font
    // file).
    TFont::SourceFactory fontSource;

private:
    Clock& clock_;
    TSystemStageHost stageHost_;
};

// The frame interval of the game.
inline constexpr uint32_t kFrameMs = 16;
// Passes one frame may run before it counts as spinning (a script that never yields).
inline constexpr uint32_t kFramePassLimit = 100000;
// The screen canvas's layers, as the game's.
inline constexpr int32_t kScreenLayers = 256;

class Engine {
public:
    // Files are looked up under basePath (the system's form), through the BMP, ARGB and PNG
    // filters; the file system is the game's, which also makes the pictures and sounds.
    explicit Engine(const std::u16string& basePath);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The canvas at the "ScreenSize" setting, the system's Init, then the stage into the
    // canvas's layer 0.
    bool Init();
    // One game frame: the clock moves on 16 ms after the first, the buttons are held for this
    // frame, the picture is marked for redraw (so every frame presents, as the loop would for
    // a changing picture) and the core's frames run once; then the canvas is drawn again from
    // a cleared picture, as the game's render step draws it, or a movie over the whole screen
    // draws itself into it. Movies follow the clock. False when the script is over, the game
    // quits or the frame spun.
    bool Frame(uint32_t buttons = 0);
    uint32_t Frames() const { return frames_; }
    gCore& Core() const { return *system->Core(); }
    TSettings& Settings() { return system->Settings(); }
    gGraphic& Stage() const { return *system->Stage(); }
    gDoc& Doc() const { return system->PresentDoc().Doc(); }

    TMediaFactory files;
    Clock clock;
    TJobRegistry registry;
    TScreenCanvas canvas;
    TMouseInput input;
    std::unique_ptr<System> system;

private:
    uint32_t frames_ = 0;
    // The display's back surface, for a movie over the whole screen.
    std::shared_ptr<plat::TSurface> display_;
};

}  // namespace headless
