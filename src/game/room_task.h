// The room task: the one task the game object starts. It runs the script's frames through the
// engine and stands between the script and the game screens: a screen command from the script
// is run by the dispatcher over the following frames, and while a screen has control the room
// runs no script frames until the screen is done and its result is in the variables.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/task.h"
#include "game/game_screen.h"
#include "game/screen_commands.h"

class TSystem;

// What the room needs of the game object; tests stand in for it.
class TRoomHost {
public:
    virtual ~TRoomHost() = default;
    virtual TSystem& RoomSystem() = 0;
    // The collection the screens live in (the room's own owner).
    virtual TKeyedCollection& RoomTasks() = 0;
    virtual TScreenHost& RoomScreenHost() = 0;
    // The game's millisecond clock for the core's frames.
    virtual uint32_t RoomTime() = 0;
    virtual bool ApplyOptionVariables() = 0;
};

// Room phases.
inline constexpr int32_t kRoomRestart = 0;
inline constexpr int32_t kRoomRunScript = 1;
inline constexpr int32_t kRoomCommandMenu = 2;
inline constexpr int32_t kRoomSchedule = 3;
inline constexpr int32_t kRoomScheduleGone = 4;
inline constexpr int32_t kRoomMap = 5;
inline constexpr int32_t kRoomShop = 6;
inline constexpr int32_t kRoomNameEntry = 7;
inline constexpr int32_t kRoomTitle = 8;
inline constexpr int32_t kRoomOptions = 9;
inline constexpr int32_t kRoomAlbum = 10;
inline constexpr int32_t kRoomSaveLoad = 11;

// The restart writes this into the standing menu task's depth (after a load, so a saved depth
// never survives it): -255, the top layer of the stage's overlay list, over every stage layer.
inline constexpr uint32_t kMenuRestartMark = 0xFFFFFF01;

class TRoomTask : public TTask {
public:
    explicit TRoomTask(TRoomHost& host);
    ~TRoomTask() override;

    bool OnStart() override;
    void Update() override;
    void Draw() override;
    // The engine reset when the room ends.
    void MarkDestroyed() override;

    // Message 99 (values: command, parameter, third) stores the command and asks the core's
    // loop to leave; anything else is ignored. Always 0.
    int32_t OnScreenCommandMessage(int32_t message, int32_t count, intptr_t values);

    // One step of the pending command: true when none is pending or it just completed.
    bool RunScreenCommand();

    // The maker of the screen under a task id; a missing maker is a missing screen.
    void RegisterScreen(int32_t id, TScreenMaker maker) { makers_[id] = maker; }

    int32_t PendingCommand() const { return pending_; }
    int32_t CommandParam() const { return param_; }
    // What the runner's trace hears of the room: commands as they arrive and complete, and
    // the system variables written by number (writes by name reach the variable store's own
    // observer).
    class Trace {
    public:
        virtual ~Trace() = default;
        virtual void OnCommand(int32_t command, int32_t param) = 0;
        virtual void OnDone(int32_t command) = 0;
        virtual void OnSystemWrite(int32_t number, int32_t value) = 0;
    };
    void SetTrace(Trace* trace) { trace_ = trace; }
    // A stand-in for the script (the screen tool's scene): the restart only resets the engine,
    // and the script phase calls this instead of the core's frames.
    void SetScriptPhase(std::function<void()> phase) { scriptPhase_ = std::move(phase); }
    // A system variable by number, told to the trace (the title's choice, the map's place).
    void SetSystem(int32_t number, int32_t value);

private:
    // The dispatcher's rows, one a command it answers, and the waiting phases' rows.
    struct CommandRow;
    struct WaitingPhase;
    static const CommandRow kCommands[];
    static const WaitingPhase kWaitingPhases[];

    // The command's step; true when it completed.
    bool Step(int32_t command, int32_t param);
    // The step of a row whose screen is there.
    bool ScreenStep(const CommandRow& row, TGameScreen& screen, int32_t param);
    TGameScreen* Screen(int32_t id) const;
    // Opens the screen when none has the id.
    void Open(int32_t id);
    // The display screens' variables, read in their table's order and handed to the screen.
    void Refresh(int32_t id);
    void CalendarValues();
    void NextDayValues();
    void MarkImagesShown();
    void MarkMenuTask();
    // One frame of a waiting phase.
    void Wait(const WaitingPhase& wait);
    int32_t GetInt(const char16_t* name);
    void SetInt(const char16_t* name, int32_t value);

    TRoomHost& host_;
    std::u16string scriptFile_;
    std::u16string startLabel_;
    int32_t loadSlot_ = -1;
    int32_t pending_ = -1;
    int32_t param_ = 0;
    std::map<int32_t, TScreenMaker> makers_;
    Trace* trace_ = nullptr;
    std::function<void()> scriptPhase_;
};
