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

// Screen task ids.
inline constexpr int32_t kRoomTaskId = 0;
inline constexpr int32_t kTitleScreenId = 10;
inline constexpr int32_t kCalendarScreenId = 15;
inline constexpr int32_t kPlateScreenId = 20;
inline constexpr int32_t kBodyScreenId = 25;
inline constexpr int32_t kCommandMenuScreenId = 30;
inline constexpr int32_t kOptionScreenId = 40;
inline constexpr int32_t kScheduleScreenId = 45;
inline constexpr int32_t kMapScreenId = 50;
inline constexpr int32_t kShopScreenId = 55;
inline constexpr int32_t kSaveLoadScreenId = 65;
inline constexpr int32_t kMoneyScreenId = 75;
inline constexpr int32_t kStatusScreenId = 80;
inline constexpr int32_t kNameEntryScreenId = 85;
inline constexpr int32_t kAlbumScreenId = 90;
inline constexpr int32_t kBattleStatusScreenId = 95;
inline constexpr int32_t kBattleListScreenId = 97;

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
    // The command's step; true when it completed.
    bool Step(int32_t command, int32_t param);
    TGameScreen* Screen(int32_t id) const;
    // Opens the screen when none has the id; true (the step completes either way).
    bool Open(int32_t id);
    // The screen's operation; a missing screen answers `missing`.
    bool Op(int32_t id, int32_t command, int32_t param, bool missing);
    // The operation, then the room phase when it completed.
    bool HandOver(int32_t id, int32_t command, int32_t param, int32_t phase);
    bool Wait(int32_t id);
    // The display screens' variables, read in their table's order and handed to the screen.
    void Refresh(int32_t id);
    void CalendarValues();
    void NextDayValues();
    void MarkImagesShown();
    void MarkMenuTask();
    void WaitForScreen(int32_t id);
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
