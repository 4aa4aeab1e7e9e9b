// Tasks: Dwarf, everything in a script scene that takes more than one frame, stepped once a
// pass by the core object's list; GrDwarf, a task that animates a graphic object; the
// standing tasks' role; the job codes, the registry of makers that the presentation fills,
// and the factories and task-list records built on it.
#pragma once
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

class TGraphicObjectRole;
class TMenuSetRole;
class TSerializer;
class Thread;
class gCore;

// Job codes of the standing tasks.
inline constexpr int32_t kJobTextOut = 1;
inline constexpr int32_t kJobClick = 2;
inline constexpr int32_t kJobMenu = 3;
inline constexpr int32_t kJobCode4 = 4;
inline constexpr int32_t kJobCode5 = 5;
inline constexpr int32_t kJobLogView = 6;
inline constexpr int32_t kJobClickGoto = 7;
inline constexpr int32_t kJobShake = 8;
inline constexpr int32_t kJobMedia = 9;
inline constexpr int32_t kJobTextOff = 10;
inline constexpr int32_t kJobTextSkip = 11;
inline constexpr int32_t kJobTextAuto = 12;
inline constexpr int32_t kJobSubmenu = 13;
inline constexpr int32_t kJobCode14 = 14;
inline constexpr int32_t kJobBgmFade = 0x100;
inline constexpr int32_t kJobSeFade = 0x101;  // + channel 0..255
inline constexpr int32_t kSeFadeCount = 256;
// Jobs made per command.
inline constexpr int32_t kJobZoom = 0x4000;
inline constexpr int32_t kJobBlend = 0x4002;
inline constexpr int32_t kJobSplit = 0x4003;
inline constexpr int32_t kJobGraphicBits = 0xC000;
inline constexpr int32_t kJobEffect = 0xC000;  // + kind 0..17
inline constexpr int32_t kLastEffectKind = 17;

class Dwarf {
public:
    // Blocking, first run and auto-delete set; paused and ended clear; no thread.
    Dwarf() = default;
    virtual ~Dwarf() = default;
    Dwarf(const Dwarf&) = delete;
    Dwarf& operator=(const Dwarf&) = delete;

    // Record "Dwarf": "ThreadNo" (compact, the thread's slot or -1), "Flag" (blocking,
    // first run, paused, ended, auto-delete). A loaded slot must hold a thread of the core the
    // task belongs to, and -1 keeps the thread; anything else throws TError 0x100D.
    virtual void Serialize(TSerializer& archive);
    virtual void SetThread(Thread* thread) { thread_ = thread; }
    virtual Thread* GetThread() const { return thread_; }
    virtual int32_t JobCode() const = 0;
    // Stays listed across a restart and is never written into a saved task list.
    virtual bool IsResident() const = 0;
    // A saved list holds only the job code.
    virtual bool HasNoData() const = 0;
    virtual bool IsBlocking() const { return blocking_ != 0; }
    virtual bool IsFirstRun() const { return first_run_ != 0; }
    virtual bool IsPaused() const { return paused_ != 0; }
    virtual bool IsEnded() const { return ended_ != 0; }
    virtual bool IsAutoDelete() const { return auto_delete_ != 0; }
    virtual void Resume() { paused_ = 0; }
    // Once a pass: nothing when ended or paused; OnStart on the first run; Process; a
    // blocking task then holds its thread for the next pass (none: nothing is held).
    virtual bool Step();
    virtual void OnStart() = 0;
    virtual bool Process() = 0;
    // Ends the task at once.
    virtual void Finish() = 0;

    // The core whose threads a loaded "ThreadNo" names; the factories set it.
    void SetCore(gCore* core) { core_ = core; }
    gCore* Core() const { return core_; }
    void SetBlocking(bool on) { blocking_ = on; }
    void SetPaused(bool on) { paused_ = on; }
    void SetEnded(bool on) { ended_ = on; }
    void SetAutoDelete(bool on) { auto_delete_ = on; }
    void SetFirstRun(bool on) { first_run_ = on; }

protected:
    Thread* thread_ = nullptr;  // not owned
    uint8_t blocking_ = 1;
    uint8_t first_run_ = 1;
    uint8_t paused_ = 0;
    uint8_t ended_ = 0;
    uint8_t auto_delete_ = 1;

private:
    gCore* core_ = nullptr;
};

class GrDwarf : public Dwarf {
public:
    // The object forgets this task first.
    ~GrDwarf() override;
    // Record "GrDwarf": the "Dwarf" record, then "Layer" (16-bit): the object's layer or -1.
    // Loading 0..255 binds the graphic manager's object of that layer, 256 and above its
    // screen object, -1 none; below -1 throws TError 0x100D.
    void Serialize(TSerializer& archive) override;
    virtual bool SetGraphic(TGraphicObjectRole* object) {
        graphic_ = object;
        return true;
    }
    TGraphicObjectRole* Graphic() const { return graphic_; }

protected:
    TGraphicObjectRole* graphic_ = nullptr;  // not owned
};

// What the core calls of its standing tasks besides the task protocol. Each standing task
// answers the calls of its own role; the rest do nothing.
class StandingDwarf : public Dwarf {
public:
    // Back to the state after construction (a restart).
    virtual void Reset() {}
    // The seven tasks that a new game prepares and the run's end releases.
    virtual bool InitTask() { return true; }
    virtual void ReleaseTask() {}
    // Text output (1): the text to show for the thread.
    virtual void SetText(Thread& /*thread*/, const std::u16string& /*text*/) {}
    // Text skip (11): the skip button is held while skip mode is on.
    virtual void OnSkipButton() {}
    // Menu (3): prepares a run over the menu set.
    virtual void PrepareMenu(Thread* /*thread*/, TMenuSetRole* /*menu*/, int32_t /*id*/, int32_t /*mode*/) {}
    // Fades (0x100, 0x101..0x200): whether it is fading now.
    virtual bool IsActive() const { return false; }
};

// Whether a code names a standing task, and whether that task is resident.
bool IsStandingCode(int32_t code);
bool IsResidentCode(int32_t code);

// What the presentation registers at start-up: a maker per job code. Standing tasks are made
// once by the core (fades under kJobSeFade with their own code); jobs per call.
using StandingMaker = std::function<std::unique_ptr<StandingDwarf>(gCore& core, int32_t code)>;
using JobMaker = std::function<std::unique_ptr<Dwarf>(gCore& core, int32_t code)>;
using MenuSetMaker = std::function<std::unique_ptr<TMenuSetRole>(gCore& core)>;

class TJobRegistry {
public:
    void SetStandingMaker(int32_t code, StandingMaker maker);
    void SetJobMaker(int32_t code, JobMaker maker);
    void SetMenuSetMaker(MenuSetMaker maker) { menu_set_maker_ = std::move(maker); }
    void Clear();

    // A standing code without a maker (or whose maker gives none) gets a placeholder that
    // answers the code and the resident and no-data flags of its kind, and does nothing.
    std::unique_ptr<StandingDwarf> MakeStanding(gCore& core, int32_t code) const;
    // Null without a maker.
    std::unique_ptr<Dwarf> MakeJob(gCore& core, int32_t code) const;
    std::unique_ptr<TMenuSetRole> MakeMenuSet(gCore& core) const;

private:
    std::map<int32_t, StandingMaker> standing_;
    std::map<int32_t, JobMaker> jobs_;
    MenuSetMaker menu_set_maker_;
};

// The registry the game and the presentation fill.
TJobRegistry& GlobalJobRegistry();

// The task of a code: the core's standing task for 1..14 and 0x100; a new zoom, blend or
// split job for 0x4000, 0x4002, 0x4003; the channel's fade for 0x101..0x200; a screen effect
// for any other code with bit 14 or 15; else null. A new job is the caller's.
Dwarf* CreateJob(gCore& core, int32_t code);
Dwarf* CreateJobForThread(gCore& core, int32_t code, Thread* thread);
// Kind k = the code without bits 14 and 15, as unsigned; above 17 null, else job 0xC000 + k.
Dwarf* CreateGraphicJob(gCore& core, int32_t code);
Dwarf* CreateGraphicJobForThread(gCore& core, int32_t code, Thread* thread);

// One entry of a saved list: "JobCode" 0 for null (the end), nothing for a resident task,
// else the code and, unless the task has no data, its record.
void SaveJob(TSerializer& archive, Dwarf* task);
// Null at the end of a list. A code that names no task, a resident one or a standing one
// already listed throws TError 0x100D. A new job is the caller's.
Dwarf* LoadJob(TSerializer& archive, gCore& core);
// Resume on every paused task whose code has bit 0x4000.
void ResumePausedGraphicJobs(const std::list<Dwarf*>& list);
