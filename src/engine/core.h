// gCore: the object that runs a script scene. It owns the script threads and steps the
// current one, keeps the task list and the standing tasks, the game clock with its five pause
// flags, the results commands leave for the script and the snapshot that a save writes; it is
// the script machine's host, and the frame loop runs here once per game frame.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/buffer_stream.h"
#include "core/random.h"
#include "engine/actor_map.h"
#include "engine/dwarf.h"
#include "engine/save_slots.h"
#include "script/check_table.h"
#include "script/command_table.h"
#include "script/script_host.h"
#include "script/thread_table.h"

class TMenuSetRole;
class TScriptValue;
class TSettings;
class TSystem;

inline constexpr int32_t kPauseFlags = 5;
inline constexpr int32_t kPauseScript = 0;  // the script clock
inline constexpr int32_t kPauseAll = 1;
inline constexpr int32_t kPauseLogView = 2;
inline constexpr int32_t kPauseHideText = 3;
// Play time moves in steps of 10 seconds.
inline constexpr uint32_t kPlayTimeStepMs = 10000;
inline constexpr int32_t kPlayTimeStepSeconds = 10;

class gCore : public ScriptHost {
public:
    using Clock = std::function<uint32_t()>;
    using Sleeper = std::function<void(uint32_t)>;

    // Builds the standing tasks from the registry in their fixed order: 1, 2, 7, 3, 4, 5, 6,
    // 8 to 12, 0x100, the 256 fades, 14, 13; and the menu set. The clock is read by the loop
    // (plat::TimeMs when empty), the seed source by Reset (the time of day when empty).
    gCore(TSystem& system, const TJobRegistry& registry, Clock clock = {}, Clock seedSource = {},
          Sleeper sleeper = {});
    ~gCore() override;
    gCore(const gCore&) = delete;
    gCore& operator=(const gCore&) = delete;

    // The error box of recoverable script faults: "Error : " and the code's text, OK and
    // CANCEL; CANCEL turns the boxes off for the rest of the run.
    void ShowError(ErrorBoxCode code, const std::u16string& text) override;
    // The box's message for a code ("" for a code without a text).
    static std::u16string ErrorBoxText(ErrorBoxCode code, const std::u16string& argument);

    // ---- the script machine's host ----
    ReadCheck* FindOrAddReadCheck(const std::u16string& name, int32_t count) override;
    int32_t GetSystemInt(int32_t index) override;
    bool GetSystemBool(int32_t index) override;
    std::u16string GetSystemString(int32_t index) override;
    void SetSystemInt(int32_t index, int32_t value) override;
    TScriptBankList& GetObjectBank() override;
    gMemory& GetMemory() override;
    TCommandTable& GetCommandTable() override { return commands_; }
    // The old wait object's point counts as read; the new one is refused when it is missing
    // or its point is not read yet.
    void SetWaitObject(ReadCheck* table, int32_t n) override;
    // By "StockRequest": 0 every read point, 1 kind 1 only, else none. Returns the request.
    bool RequestSnapshot(int32_t kind) override;
    // Opcode 0x01: the text output task takes the text and is started on the current frame.
    void ShowMessage(Thread& thread, const std::u16string& text) override;

    // ---- threads ----
    // Slot 0 at (file, label); "" means the "Name" setting and "START". TError 0x1008 with
    // the file name when it cannot start.
    void StartThread(const std::u16string& file, const std::u16string& label);
    bool RegisterObject(int32_t n, const std::u16string& file, const std::u16string& label, int32_t type);
    // Frees slot n. The thread whose step is running is deleted when its step is over, and
    // every task that holds a freed thread lets go of it. An empty or outside slot: nothing.
    void FreeThreadSlot(int32_t n);
    // A used slot 0..255 becomes current; -1 moves to the next used slot after the current
    // one, wrapping (none: no change). Any other n, or an empty slot, changes nothing.
    int32_t NextUsedSlot(int32_t n);
    const TThreadTable& Threads() const { return threads_; }

    // ---- clock ----
    // Now minus start while no pause flag is set; frozen while one is.
    uint32_t GetGameTime();
    // Flag i of 0..4; returns its previous value (false outside). Clears draw-suppress.
    bool PauseClock(int32_t i);
    // Clears a set flag i; when none is left the paused span is taken out of the clock. A
    // flag that is not set, or i outside 0..4, changes nothing.
    void ResumeClock(int32_t i);
    bool IsPaused(int32_t i) const { return i >= 0 && i < kPauseFlags && pause_[size_t(i)] != 0; }
    bool AnyPaused() const;

    // ---- tasks ----
    // The list holds standing tasks the core keeps in its arrays, jobs it owns and, from
    // loads and tests, jobs that its AutoDelete flag (a saved field) says to delete when
    // they leave the list.
    // Appends at the end; null, or a task already listed, is not added.
    void AddTask(Dwarf* task);
    // Takes the job over: listed at the end, deleted when it leaves the list.
    void AddJob(std::unique_ptr<Dwarf> job);
    // Mask 1: the current document frame (when its own mask has bit 1); else every frame
    // whose mask shares a bit. Each selected frame is shown (255) or hidden (0); then the task.
    void ShowFramesAndAddTask(int32_t mask, bool show, Dwarf* task);
    void ShowFramesAndAddJob(int32_t mask, bool show, std::unique_ptr<Dwarf> job);
    // The menu task prepares itself over the menu set, then is started with the text hidden.
    void ShowFramesAndAddTaskVia(Thread* thread, int32_t id, int32_t mode);
    void FinishOtherTasks(Dwarf* except);
    // The run's end: non-resident tasks unlinked, every thread deleted, the read-check list
    // emptied and the seven tasks of a new game released.
    void RemoveSavedTasks();
    bool IsListed(const Dwarf* task) const;
    const std::list<Dwarf*>& Tasks() const { return tasks_; }
    // The standing task of a code (1..14, 0x100) or the fade of a channel; null for others.
    StandingDwarf* StandingTask(int32_t code) const;
    StandingDwarf* SeFade(int32_t channel) const;
    const TJobRegistry& Registry() const { return *registry_; }

    // ---- game ----
    // Total play time 0; the image-display table loaded; the seven tasks initialised, the
    // five resident ones listed; Reset. False when a task does not initialise.
    bool StartNewGame();
    void Reset();
    // With confirm, only when the player says yes: the system's Reset and a new thread at
    // the start of the main script (TError 0x1008 when it cannot start).
    void RestartAtTitle(bool confirm);
    void RequestRestart() { restart_ = 1; }
    void RequestQuit(bool confirm);
    // The game shell ends the program when this is set.
    bool IsQuitRequested() const { return quit_ != 0; }
    int ConfirmQuit();
    int ConfirmReturnToTitle();
    void SetTitle(const std::u16string& text);
    const std::u16string& Title() const { return title_; }
    void RequestScriptWait();
    void RequestLeave() { leave_ = 1; }
    void SetWaitMaskBits(uint32_t bits, bool on);
    void SetCursorFlag(bool on) { cursor_ = on; }
    bool CheckSkipState() const;
    void SetYieldMode(bool on) { yield_ = on; }
    bool YieldMode() const { return yield_ != 0; }
    void SetDrawSuppress(bool on) { draw_suppress_ = on; }
    void SetSubmenuEnabled(bool on) { submenu_enabled_ = on; }

    // ---- menu forwarders ----
    void ClearMenu();
    void AddMenuTextUnit(int32_t type, int32_t value, const std::u16string& text);
    void AddMenuSpriteUnit(int32_t type, int32_t value, std::unique_ptr<TGraphicObjectRole> object1,
                           std::unique_ptr<TGraphicObjectRole> object2,
                           std::unique_ptr<TGraphicObjectRole> object3,
                           std::unique_ptr<TGraphicObjectRole> object4);
    void AddMenuUnitType6(int32_t value);
    void SelectLastMenuUnit();
    TMenuSetRole* MenuSet() const { return menu_set_.get(); }

    // ---- the frame loop ----
    // Runs passes until a frame should be presented (true) or the script is over or the game
    // quits (false). The argument is not used: the loop reads its own clock. A thrown error
    // leaves here for the system's handler.
    bool RunFrameLoop(uint32_t now);
    // Passes one call may run before it gives up (0: no limit); a call that gives up
    // returns false with LastRunSpun() set.
    void SetPassLimit(uint32_t passes) { pass_limit_ = passes; }
    // The loop's clock and its sleep after each pass, given after construction (the game's
    // core is made inside the game object); an empty one keeps what is there.
    void SetClock(Clock clock, Sleeper sleeper) {
        if (clock)
            clock_ = std::move(clock);
        if (sleeper)
            sleeper_ = std::move(sleeper);
    }
    // Whether the loop sleeps before its first pass, as it does after every pass (on by
    // default). A caller whose frame pacer has just slept turns it off: that sleep would only
    // yield once more. The draw step before the first pass stays.
    void SetSleepBeforeFirstPass(bool on) { sleep_first_ = on; }
    bool SleepsBeforeFirstPass() const { return sleep_first_; }
    bool LastRunSpun() const { return spun_; }
    uint32_t LastRunPasses() const { return run_passes_; }
    // Steps of the current thread that ran (a held thread's are not counted).
    uint32_t LastRunThreadSteps() const { return run_thread_steps_; }

    // ---- saving ----
    // Record "gCore". Loading checks every saved index (threads, tasks, fades, layers) and
    // throws TError 0x100D naming the field; it expects a core that was just reset.
    void Serialize(TSerializer& archive);
    // The whole game into a second stream, which becomes the snapshot only when it was
    // written whole; a failure leaves the last snapshot as it was.
    void TakeSnapshot();
    TMemoryStream& Snapshot() { return snapshots_[size_t(current_snapshot_)]; }
    // Replaces (and deletes) the two providers of a save's texts.
    void SetSaveTextProviders(std::unique_ptr<TScriptValue> subject, std::unique_ptr<TScriptValue> comment);
    // The default subject and comment; a provider's text still wins.
    void SetSaveTexts(const std::u16string& subject, const std::u16string& comment);

    // ---- save slots and the common file (save_slots.cpp) ----
    // Rebuilds the slot list: one record per slot of "RecordMax"; a file that is missing or
    // fails any header check is an empty slot.
    void ScanSaveSlots();
    int32_t SaveSlotCount() const { return static_cast<int32_t>(slots_.size()); }
    // Null outside the scanned list.
    const TSaveSlotInfo* SaveSlot(int32_t n) const;
    // The full path of slot n's file ("Save" formatted with n + 1).
    std::u16string SlotFileName(int32_t n) const;
    // Writes the snapshot behind a header into slot n's file, replacing it atomically; the
    // save count and the slot's record change only when the file is in place. False for a
    // slot outside the scanned list, an empty snapshot or a failed write.
    bool SaveToSlot(int32_t n);
    // All or nothing: a file that fails its header, does not load whole or leaves bytes
    // over puts the engine back as it stood (state no record holds excepted) with the same
    // snapshot, and gives false. A good load makes the body the snapshot and restores the
    // play time and save count of the header. Never from inside a thread's step.
    bool LoadFromSlot(int32_t n);
    // The common file ("SaveCommon") and the separate "SaveMemory" and "SaveImgDisp" files.
    // A missing file leaves the defaults; a damaged one is renamed to NAME.bad with a line on
    // stderr and the defaults are kept. False when any file was damaged or unreadable.
    bool LoadCommonData();
    // Writes each file whose load completed (so defaults never overwrite a file that was not
    // read); false when a write failed.
    bool SaveCommonData();
    // One separate file holding the memory's common area and/or the table, in that order.
    bool LoadCommonFile(const std::u16string& name, gMemory* memory, TNamedFlagTable* table);
    bool SaveCommonFile(const std::u16string& name, gMemory* memory, TNamedFlagTable* table);
    // Seconds since 1970 for the saves' time (the system time when empty).
    void SetWallClock(std::function<int64_t()> clock) { wall_clock_ = std::move(clock); }
    // The last slot operation's result, 1 or 0, for the save screen; not saved.
    int32_t save_result = 0;
    // Whether that operation was a load; not saved.
    bool last_slot_load = false;

    // ---- fields that commands and the game read and set ----
    int32_t result = 0;          // "$RESULT"
    int32_t selete = 0;          // "$SELETE"
    int32_t actor = 0;           // "Actor"
    int16_t record_enabled = 0;  // "RecordEnabled"
    int16_t stock_request = 0;   // "StockRequest"
    int32_t record_code1 = 0;
    int32_t record_code2 = 0;
    int32_t save_count = 0;
    int32_t play_time = 0;        // seconds
    int32_t total_game_time = 0;  // seconds, kept across games
    uint32_t wait_mask = 2;       // "SuspendSkip"
    std::u16string default_subject;
    std::u16string default_comment;
    std::u16string third_text;

    ActorMap& Actors() { return actors_; }
    TNamedFlagTable& ImgDispTable() { return img_disp_; }
    ReadCheckList& ReadChecks() { return read_checks_; }
    TRandom& Random() { return random_; }
    bool IsCursorOn() const { return cursor_ != 0; }
    bool ErrorBoxesEnabled() const { return error_boxes_ != 0; }
    bool IsLeaveRequested() const { return leave_ != 0; }
    bool IsWaitRefused() const { return wait_refused_ != 0; }
    bool IsSnapshotRequested() const { return snapshot_request_ != 0; }
    bool IsSubmenuEnabled() const { return submenu_enabled_ != 0; }
    uint32_t Elapsed() const { return elapsed_; }
    TSystem& System() const { return *system_; }
    TScriptValue* RecordInfo1() const { return record_info1_.get(); }
    TScriptValue* RecordInfo2() const { return record_info2_.get(); }

private:
    // The thread slots freed without touching a running thread.
    void ClearThreads();
    // Every task holding the thread lets go of it.
    void UnbindThread(const Thread* thread);
    // Unlinks every listed task that is not resident, deleting the jobs marked auto-delete.
    void UnlinkNonResident();
    void Unlink(std::list<Dwarf*>::iterator it);
    // Deletes a task that left the list: jobs marked auto-delete; never a standing task.
    void DisposeUnlinked(Dwarf* task);
    void ShowFrames(int32_t mask, bool show);
    bool IsStanding(const Dwarf* task) const;
    // One pass of the loop from step a; true/false to return, or continue.
    enum class PassEnd { kContinue, kPresent, kOver };
    PassEnd RunPass();
    // False when there is no thread to step.
    bool StepCurrentThread(bool& ended);
    void StepTasks();
    // Leave request cleared, the draw step, the sleep; true when quitting.
    bool DrawAndSleep(bool sleep = true);
    void SerializeThreads(TSerializer& archive);
    void SerializeTaskList(TSerializer& archive);
    void SerializeStanding(TSerializer& archive);
    void SerializeFades(TSerializer& archive);
    void SerializeProviders(TSerializer& archive);
    int ShowBox(const std::u16string& text, uint32_t type);
    const TSettings& Settings() const;
    // The common parts of one file: the "gCore" record when core is set, then the memory's
    // common area and the table when given. Loading throws on damage or bytes left over.
    void SerializeCommon(TSerializer& archive, bool core, gMemory* memory, TNamedFlagTable* table);
    // Loads one common file; a damaged one is put aside and the parts go back to what they
    // were. Sets the file's ready flag when the file may be written later.
    bool LoadCommonParts(const std::u16string& name, bool core, gMemory* memory, TNamedFlagTable* table,
                         bool& ready);
    bool SaveCommonParts(const std::u16string& name, bool core, gMemory* memory, TNamedFlagTable* table);
    // Which parts live in the common file itself.
    bool MemoryInCommonFile() const;
    bool TableInCommonFile() const;

    TSystem* system_;
    const TJobRegistry* registry_;
    Clock clock_;
    Clock seed_source_;
    Sleeper sleeper_;

    uint8_t quit_ = 0;
    uint8_t restart_ = 0;
    TThreadTable threads_;
    // The thread whose step is running, and threads freed meanwhile that wait for its end.
    Thread* running_ = nullptr;
    std::vector<std::unique_ptr<Thread>> freed_while_running_;
    uint8_t snapshot_request_ = 0;
    uint8_t wait_for_script_ = 0;
    std::array<TMemoryStream, 2> snapshots_;
    int32_t current_snapshot_ = 0;
    std::vector<std::unique_ptr<TSaveSlotInfo>> slots_;
    std::function<int64_t()> wall_clock_;
    // Set for each common file once its load completed: only those are written back.
    bool common_ready_ = false;
    bool memory_file_ready_ = false;
    bool table_file_ready_ = false;
    std::unique_ptr<TScriptValue> record_info1_;
    std::unique_ptr<TScriptValue> record_info2_;
    std::list<Dwarf*> tasks_;
    // The listed jobs the core owns; each goes when it leaves the list.
    std::unordered_map<const Dwarf*, std::unique_ptr<Dwarf>> owned_jobs_;
    // Bumped whenever tasks leave the list outside the walk, which then stops.
    uint32_t list_generation_ = 0;
    // Codes 1..14 at code - 1, 0x100 last.
    std::array<std::unique_ptr<StandingDwarf>, 15> standing_;
    std::array<std::unique_ptr<StandingDwarf>, kSeFadeCount> fades_;
    std::unique_ptr<TMenuSetRole> menu_set_;
    uint8_t submenu_enabled_ = 0;
    ReadCheckList read_checks_;
    uint8_t wait_refused_ = 0;
    ReadCheck* wait_object_ = nullptr;
    int32_t wait_argument_ = 0;
    TNamedFlagTable img_disp_;
    ActorMap actors_;
    std::array<uint8_t, kPauseFlags> pause_{};
    uint32_t paused_at_ = 0;
    uint32_t elapsed_ = 0;
    uint8_t yield_ = 1;
    uint8_t leave_ = 0;
    uint32_t start_ = 0;
    uint8_t draw_suppress_ = 0;
    uint8_t error_boxes_ = 1;
    std::u16string title_;
    uint8_t cursor_ = 1;
    uint32_t last_tick_ = 0;
    // Cleared by Reset: the first unpaused pass after it only sets the last tick.
    bool tick_set_ = false;
    TRandom random_;
    TCommandTable commands_;

    uint32_t pass_limit_ = 0;
    bool sleep_first_ = true;
    bool spun_ = false;
    uint32_t run_passes_ = 0;
    uint32_t run_thread_steps_ = 0;
};
