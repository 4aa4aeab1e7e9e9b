// The headless scenario runner: drives the real game object frame by frame from a scene of
// timed input lines and waits, on a virtual clock, and writes shots, a trace of what the room
// and the screens did, and chosen variables. ksb-player's --input and ksb-screens use it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/room_task.h"

class TColourRect;
class TPlayerGame;

// The virtual clock's start and the default wall-clock epoch (2000-01-01).
inline constexpr uint32_t kVirtualClockStart = 0x10000;
inline constexpr int64_t kDefaultEpoch = 946684800;
inline constexpr int kDefaultWaitFrames = 3000;
// Exit codes of the player and the screen tool.
inline constexpr int kExitBadInput = 2;
inline constexpr int kExitError = 3;

class TScenarioRunner : public TRoomTask::Trace {
public:
    struct Options {
        std::string shotsDir;
        std::string traceFile;
        std::vector<std::string> printVars;
        uint32_t frames = 0;  // 0: no limit
        std::string screenshot;
        // ksb-screens: "cmd", "set" and "print" lines stand in for the script.
        bool scene = false;
        // A driver's own look at each frame, after the runner's; false ends the run there.
        std::function<bool(uint32_t frame)> afterFrame;
        // When set, the headless mixer's output (44100 Hz, 16-bit stereo) is kept here.
        std::vector<int16_t>* sound = nullptr;
    };

    explicit TScenarioRunner(Options options);
    ~TScenarioRunner() override;

    // Reads the scene; false with "line N: reason" in error.
    bool Load(const std::string& text, std::string& error);
    // Hooks the game's frames, the room, the sounds and the message boxes; call before Run.
    bool Attach(TPlayerGame& game, std::string& error);
    // What the run comes to, given Run's result: 0, 2 (a wait that never held) or 3 (an error
    // box or a failed start).
    int ExitCode() const;
    // "NAME=VALUE" lines of the variables asked for, as they stood at the last frame.
    void PrintVariables(std::FILE* out) const;
    // The "print" lines' output (ksb-screens).
    const std::string& Printed() const { return printed_; }
    const std::string& Failure() const { return failure_; }
    // What the sound played through: "device", "headless", or "none" (no device opened, or no
    // frame ran).
    std::string SoundOutput() const { return soundOutput_.empty() ? "none" : soundOutput_; }
    // The code of the first thrown error's box ("error XXXX: ..."), -1 when none came.
    int32_t ThrownError() const { return thrownError_; }

    // ---- TRoomTask::Trace ----
    void OnCommand(int32_t command, int32_t param) override;
    void OnDone(int32_t command) override;
    void OnSystemWrite(int32_t number, int32_t value) override;

private:
    struct Line;
    class Dialogs;

    void BeforeFrame(uint32_t frame);
    bool AfterFrame(uint32_t frame);
    // Runs the lines due at this frame; false when a wait stops them.
    void RunLines(uint32_t frame);
    bool Holds(const Line& line) const;
    void Execute(const Line& line, uint32_t frame);
    bool ScriptReady() const;
    void Event(uint32_t frame, const std::string& text);
    void TraceState(uint32_t frame);
    void PullSound();
    void CaptureVariables();
    bool Shot(const std::string& name);
    bool WriteFrame(const std::string& path);
    bool WritePicture(const std::string& path, const std::vector<uint32_t>& pixels, int32_t width,
                      int32_t height);
    uint32_t Now() const;

    Options options_;
    std::vector<Line> lines_;
    TPlayerGame* game_ = nullptr;
    std::FILE* trace_ = nullptr;
    size_t next_ = 0;
    uint32_t base_ = 0;
    bool waiting_ = false;
    uint32_t waitStart_ = 0;
    // Injections for later frames (taps and clicks release a frame later).
    struct Pending {
        uint32_t frame;
        int kind;  // 0 key up, 1 key down, 2 mouse button up
        int code;
    };
    std::vector<Pending> pending_;
    std::vector<std::string> shotsAfter_;
    bool closeRequested_ = false;
    int32_t mouseX_ = 0;
    int32_t mouseY_ = 0;
    std::string lastState_;
    int lastWindowed_ = -1;  // the mode the trace last named; -1 before the first frame
    std::vector<std::string> capturedVars_;
    std::string printed_;
    std::string failure_;
    bool started_ = false;
    bool snapshotTaken_ = false;
    bool errorShown_ = false;
    int32_t thrownError_ = -1;
    bool ended_ = false;
    uint64_t soundFrames_ = 0;
    uint32_t clockStart_ = 0;
    std::string soundOutput_;
    std::unique_ptr<Dialogs> dialogs_;
    // Scenes run no script, so nothing lays a background: this opaque ground under the stage
    // stands in for it, or the screens' moving and fading pictures would pile up on the canvas.
    std::unique_ptr<TColourRect> ground_;
    std::vector<std::string> dialogText_;
    std::vector<std::string> dialogKeys_;
};

// One whole run of the player application over the game folder: the runner on the scene, the
// virtual clock when headless, the font override; prints the report and the variables asked
// for. Returns the program's exit code (0, 2, 3, or Run's result).
struct TPlayerRun {
    std::string gameDir = ".";
    std::string programName = "ksb-player";
    std::string scene;
    std::string font;
    int64_t epoch = kDefaultEpoch;
    bool headless = false;
    bool report = false;
    std::u16string commandLine;
    TScenarioRunner::Options options;
};
int RunPlayer(const TPlayerRun& run);
// The steps of that run that every driver of the real game shares. First what comes before the
// game object: the game folder as the program's folder (false, with the reason on stderr, when
// it does not exist), headless with the virtual clock, the font override and the command line.
bool SetUpPlayerRun(const TPlayerRun& run);
// Then the game object, with the game's screens, in the player application, which takes it
// over: `attach` (when given) hooks it once the application holds it, and its false ends with
// 2; `finish` turns Run's result into the exit code while the game object is still there.
int RunPlayerGame(TPlayerGame* game, const TPlayerRun& run, const std::function<bool()>& attach = {},
                  const std::function<int(int)>& finish = {});
