// Tasks: the game's screens and room tasks are TTask objects run as small state machines,
// one Update per frame. TKeyedCollection holds them by id, starts, updates and draws them
// in a fixed order and deletes those asked to end; TTaskHost adds the frame counter and
// the frame clock that the game core drives.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

class TKeyedCollection;

// Task states.
inline constexpr int32_t kTaskFresh = 0;
inline constexpr int32_t kTaskAdded = 1;
inline constexpr int32_t kTaskRunning = 2;
inline constexpr int32_t kTaskEnding = 3;
inline constexpr int32_t kTaskDestroyed = 4;
inline constexpr int32_t kTaskSuspended = 5;

inline constexpr uint32_t kTaskFlagBackground = 0x1;  // does not keep the host alive

class TTask {
public:
    explicit TTask(int32_t phase = 0) : phase_(phase) {}
    TTask(const TTask&) = delete;
    TTask& operator=(const TTask&) = delete;

    virtual TKeyedCollection* GetOwner() const { return owner_; }
    virtual int32_t GetId() const { return id_; }
    virtual uint32_t GetFlags() const { return flags_; }
    virtual bool IsBackground() const { return (flags_ & kTaskFlagBackground) != 0; }
    virtual int32_t GetState() const { return state_; }
    virtual bool IsEnding() const { return state_ == kTaskEnding || IsDestroyed(); }
    virtual bool IsDestroyed() const { return state_ == kTaskDestroyed; }
    virtual bool IsSuspended() const { return state_ == kTaskSuspended; }
    virtual void SetFlags(uint32_t flags) { flags_ = flags; }
    virtual int32_t GetPhase() const { return phase_; }
    virtual int32_t GetArg() const { return arg_; }
    virtual int32_t GetStep() const { return step_; }
    // A negative phase means "the next phase"; the argument is set and the step restarts.
    virtual int32_t SetPhase(int32_t phase, int32_t arg);
    virtual int32_t SetArg(int32_t arg, int32_t step);
    virtual int32_t SetStep(int32_t step);
    virtual void SetSuspended(bool suspended);
    virtual void Resume() { SetSuspended(false); }
    // Asks the owner to end this task.
    virtual void EndSelf();
    virtual bool OnStart() { return true; }
    virtual void MarkDestroyed() { state_ = kTaskDestroyed; }
    virtual void Update() = 0;
    virtual void Draw() {}
    virtual ~TTask();

private:
    friend class TKeyedCollection;

    TKeyedCollection* owner_ = nullptr;
    int32_t id_ = 0;
    uint32_t flags_ = 0;
    int32_t state_ = kTaskFresh;
    int32_t phase_;
    int32_t arg_ = 0;
    int32_t step_ = 0;
};

class TKeyedCollection {
public:
    TKeyedCollection(int32_t first_auto_id, int32_t auto_id_count);
    TKeyedCollection(const TKeyedCollection&) = delete;
    TKeyedCollection& operator=(const TKeyedCollection&) = delete;
    virtual ~TKeyedCollection();

    virtual int32_t GetCount() const { return static_cast<int32_t>(entries_.size()); }
    virtual TTask* Find(int32_t id) const;
    virtual bool IsActive() const { return active_; }
    virtual void SetActive(bool active) { active_ = active; }
    virtual bool ResetClock() { return true; }
    virtual void DeleteAll();
    // The first free id of the automatic range; -1 when all are taken (the task is deleted).
    virtual int32_t AddTaskAuto(std::unique_ptr<TTask> task, int32_t phase);
    // Takes the task over under id and returns id; -1 for a null task. A task already held
    // under that id is ended and deleted first, so its later EndSelf cannot end the new one.
    virtual int32_t AddTask(int32_t id, std::unique_ptr<TTask> task, int32_t phase);
    // As AddTask, then OnStart at once.
    virtual int32_t AddTaskStarted(int32_t id, std::unique_ptr<TTask> task, int32_t phase);
    virtual TTask* EndTask(int32_t id);
    virtual void EndAll();
    virtual void EndAllExcept(int32_t id);
    // One frame: starts, updates and draws the tasks in map order and deletes the ended
    // ones. True while a task that is not in the background remains.
    virtual bool UpdateAll();

    // The ids in map order (buckets ascending, ids ascending inside a bucket).
    std::vector<int32_t> IdsInOrder() const;

private:
    struct Entry {
        int32_t id;
        std::unique_ptr<TTask> task;
        uint64_t visited_pass;  // the pass that visited it (or skips it)
    };

    uint32_t BucketOf(int32_t id) const;
    bool Before(int32_t a, int32_t b) const;
    void GrowBeforeInsert();
    void SortEntries();
    size_t IndexOf(int32_t id) const;  // entries_.size() when absent
    void Dispose(std::unique_ptr<TTask> task);

    std::vector<Entry> entries_;
    int32_t first_auto_id_;
    int32_t auto_id_count_;
    bool active_ = true;
    uint32_t buckets_in_use_ = 1;
    uint32_t mask_ = 1;
    // The pass in progress: its number, and the task being stepped (deleted only after its step).
    uint64_t pass_ = 0;
    bool in_pass_ = false;
    int32_t current_id_ = 0;
    TTask* current_ = nullptr;
    std::vector<std::unique_ptr<TTask>> retired_;  // replaced while stepping; deleted after the step
};

class TTaskHost : public TKeyedCollection {
public:
    static constexpr int32_t kFirstAutoId = 128;
    static constexpr int32_t kAutoIdCount = 128;
    static constexpr uint32_t kDefaultFrameInterval = 16;

    TTaskHost();
    ~TTaskHost() override;

    bool ResetClock() override;
    // frame time := GetTime, frame + 1, UpdateAll; false (and the quit flag) when no
    // foreground task remains.
    virtual bool Step();
    virtual uint32_t GetFrameTime() const { return frame_time_; }
    // Milliseconds, wrapping; the game core supplies the clock.
    virtual uint32_t GetTime() = 0;

    uint32_t GetFrameNumber() const { return frame_number_; }
    uint32_t GetFrameInterval() const { return frame_interval_; }
    void SetFrameInterval(uint32_t ms) { frame_interval_ = ms; }
    bool GetQuitFlag() const { return quit_; }

private:
    uint32_t frame_number_ = 0;
    uint32_t frame_interval_ = kDefaultFrameInterval;
    uint32_t frame_time_ = 0;
    bool quit_ = false;
};

// The task host, published by its constructor.
extern TTaskHost* gTaskHost;
