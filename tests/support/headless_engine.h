// The engine headless, composed as the game composes it: the system object on the stand-in
// managers and tasks (until the presentation's own land) with every built-in command
// registered, a canvas at the screen size standing for the back surface, one input record and
// a clock moved 16 ms a frame. What the script does is reported as event lines.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core.h"
#include "graphics/screen_canvas.h"
#include "media/input_manager.h"
#include "resource/file_system.h"
#include "support/engine_standins.h"

namespace headless {

// Event lines as the script tool's trace prints them.
using EventSink = std::function<void(const std::string& line)>;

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

// The stand-in system whose core is observed and has the commands registered.
class System : public standin::System {
public:
    System(standin::World& world, const TJobRegistry& registry)
        : standin::System(world, registry), world_(&world) {}
    std::unique_ptr<gCore> CreateCore() override;

    EventSink onEvent;

private:
    standin::World* world_;
};

// The frame interval of the game.
inline constexpr uint32_t kFrameMs = 16;
// Passes one frame may run before it counts as spinning (a script that never yields).
inline constexpr uint32_t kFramePassLimit = 100000;

class Engine {
public:
    // Files are looked up under basePath (the system's form).
    explicit Engine(const std::u16string& basePath);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The canvas at the "ScreenSize" setting, then the system's Init.
    bool Init();
    // One game frame: the clock moves on 16 ms after the first, the buttons are held for this
    // frame, the picture is marked for redraw (the stand-in graphic draws nothing, so nothing
    // else would present a frame) and the core's frames run once. False when the script is
    // over, the game quits or the frame spun.
    bool Frame(uint32_t buttons = 0);
    uint32_t Frames() const { return frames_; }
    gCore& Core() const { return *system->Core(); }
    TSettings& Settings() { return system->Settings(); }

    TFileSystem files;
    standin::World world;
    TJobRegistry registry;
    TScreenCanvas canvas;
    TMouseInput input;
    std::unique_ptr<System> system;

private:
    uint32_t frames_ = 0;
};

}  // namespace headless
