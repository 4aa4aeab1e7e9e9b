/*
 * Runs a set of tasks that the collection owns, keyed by id and held in one vector sorted by hash
 * bucket and then by id. Ending a task only marks it; UpdateAll removes it when a pass next
 * reaches it, and otherwise starts, updates and draws each task in that order. Tasks may add,
 * replace or delete others while a pass runs, so passes are tracked by a stamp on each entry
 * instead of by position. The host adds a frame clock and quits once no foreground task is left.
 */
#include "core/task.h"

#include <algorithm>

namespace {
constexpr uint32_t kHashSalt = 0xDEADBEEF;
constexpr uint32_t kEntriesPerBucket = 4;
}  // namespace

TTaskHost* gTaskHost = nullptr;

// ---- TTask ----

TTask::~TTask() {
    if (state_ != kTaskDestroyed)
        state_ = kTaskDestroyed;
}

// A negative phase means the next one: from phase 2, SetPhase(-1, 0) gives 3. The step restarts at
// 0 either way.
int32_t TTask::SetPhase(int32_t phase, int32_t arg) {
    arg_ = arg;
    step_ = 0;
    phase_ = phase >= 0 ? phase : phase_ + 1;
    return phase_;
}

int32_t TTask::SetArg(int32_t arg, int32_t step) {
    step_ = step;
    arg_ = arg >= 0 ? arg : arg_ + 1;
    return arg_;
}

int32_t TTask::SetStep(int32_t step) {
    step_ = step >= 0 ? step : step_ + 1;
    return step_;
}

// Only running and suspended swap; a task that is added or ending keeps its state.
void TTask::SetSuspended(bool suspended) {
    if (suspended && state_ == kTaskRunning)
        state_ = kTaskSuspended;
    else if (!suspended && state_ == kTaskSuspended)
        state_ = kTaskRunning;
}

void TTask::EndSelf() {
    if (owner_)
        owner_->EndTask(id_);
}

// ---- TKeyedCollection ----

TKeyedCollection::TKeyedCollection(int32_t first_auto_id, int32_t auto_id_count)
    : first_auto_id_(first_auto_id), auto_id_count_(auto_id_count) {}

TKeyedCollection::~TKeyedCollection() { DeleteAll(); }

// Linear hashing: an index past the buckets in use folds back into the lower half. Id 0 with mask
// 3 and three buckets gives 3, which folds to 3 - 2 = 1.
uint32_t TKeyedCollection::BucketOf(int32_t id) const {
    uint32_t h = static_cast<uint32_t>(id) ^ kHashSalt;
    uint32_t index = h & mask_;
    if (index >= buckets_in_use_)
        index -= (mask_ >> 1) + 1;
    return index;
}

bool TKeyedCollection::Before(int32_t a, int32_t b) const {
    uint32_t ba = BucketOf(a), bb = BucketOf(b);
    return ba != bb ? ba < bb : a < b;
}

void TKeyedCollection::SortEntries() {
    std::sort(entries_.begin(), entries_.end(),
              [this](const Entry& x, const Entry& y) { return Before(x.id, y.id); });
}

// A split happens at four entries per bucket: the fifth insert finds 4 / 4 = 1 bucket full and
// opens a second. Splitting changes BucketOf, so the entries must be sorted again before any
// binary search.
void TKeyedCollection::GrowBeforeInsert() {
    if (entries_.size() / kEntriesPerBucket < buckets_in_use_)
        return;
    ++buckets_in_use_;
    if (buckets_in_use_ > mask_)
        mask_ = 2 * mask_ + 1;
    SortEntries();
}

size_t TKeyedCollection::IndexOf(int32_t id) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].id == id)
            return i;
    return entries_.size();
}

TTask* TKeyedCollection::Find(int32_t id) const {
    size_t i = IndexOf(id);
    return i < entries_.size() ? entries_[i].task.get() : nullptr;
}

std::vector<int32_t> TKeyedCollection::IdsInOrder() const {
    std::vector<int32_t> ids;
    for (const Entry& e : entries_)
        ids.push_back(e.id);
    return ids;
}

// The owner is cleared before deletion, so EndSelf called from a task's destructor does nothing.
// The task now being stepped is parked in retired_, because its own code is still on the call
// stack.
void TKeyedCollection::Dispose(std::unique_ptr<TTask> task) {
    if (!task)
        return;
    task->MarkDestroyed();
    task->owner_ = nullptr;
    if (in_pass_ && task.get() == current_) {
        retired_.push_back(std::move(task));  // still stepping: deleted when its step is over
        return;
    }
    task.reset();
}

void TKeyedCollection::DeleteAll() {
    // Emptying the map first means a destructor that looks up an id finds nothing half deleted.
    std::vector<Entry> old = std::move(entries_);
    entries_.clear();
    for (Entry& e : old)
        Dispose(std::move(e.task));
    buckets_in_use_ = 1;
    mask_ = 1;
}

// An existing task under the same id is disposed of first, so ids stay unique. A null task is
// refused with -1.
int32_t TKeyedCollection::AddTask(int32_t id, std::unique_ptr<TTask> task, int32_t phase) {
    if (!task)
        return -1;
    size_t existing = IndexOf(id);
    if (existing < entries_.size()) {
        std::unique_ptr<TTask> old = std::move(entries_[existing].task);
        entries_.erase(entries_.begin() + existing);
        Dispose(std::move(old));
    }
    // Growth comes before both the visited test and the search below, since each relies on the
    // final bucket order.
    GrowBeforeInsert();
    TTask* t = task.get();
    t->owner_ = this;
    t->id_ = id;
    t->state_ = kTaskAdded;
    t->SetPhase(phase, 0);
    // During a pass, a task that does not land after the current one waits for the next pass.
    uint64_t visited = (in_pass_ && !Before(current_id_, id)) ? pass_ : 0;
    Entry entry{id, std::move(task), visited};
    auto at = std::lower_bound(entries_.begin(), entries_.end(), id,
                               [this](const Entry& e, int32_t key) { return Before(e.id, key); });
    entries_.insert(at, std::move(entry));
    return id;
}

int32_t TKeyedCollection::AddTaskStarted(int32_t id, std::unique_ptr<TTask> task, int32_t phase) {
    TTask* t = task.get();
    int32_t result = AddTask(id, std::move(task), phase);
    // OnStart runs here and the state moves on, so the next pass does not start the task again. A
    // null task returns -1 and t is never touched.
    if (result >= 0 && t->state_ == kTaskAdded) {
        t->OnStart();
        t->state_ = kTaskRunning;
    }
    return result;
}

// Takes the lowest free id in the range. When all are taken it returns -1, and the task is deleted
// with the parameter.
int32_t TKeyedCollection::AddTaskAuto(std::unique_ptr<TTask> task, int32_t phase) {
    for (int32_t i = 0; i < auto_id_count_; ++i) {
        int32_t id = first_auto_id_ + i;
        if (!Find(id))
            return AddTask(id, std::move(task), phase);
    }
    return -1;
}

TTask* TKeyedCollection::EndTask(int32_t id) {
    TTask* t = Find(id);
    if (t)
        t->state_ = kTaskEnding;
    return t;
}

void TKeyedCollection::EndAll() {
    for (Entry& e : entries_)
        if (e.task)
            e.task->state_ = kTaskEnding;
}

void TKeyedCollection::EndAllExcept(int32_t id) {
    for (Entry& e : entries_)
        if (e.task && e.task->GetId() != id)
            e.task->state_ = kTaskEnding;
}

bool TKeyedCollection::UpdateAll() {
    int visited = 0, background = 0;
    ++pass_;
    in_pass_ = true;
    // Always the first entry in map order that this pass has not visited: entries that
    // tasks add, remove or move (bucket splits) while the pass runs are neither skipped
    // nor visited twice.
    for (;;) {
        // The search restarts from the front each time, because a task's code may have shifted
        // every index.
        size_t i = 0;
        while (i < entries_.size() && entries_[i].visited_pass == pass_)
            ++i;
        if (i == entries_.size())
            break;
        Entry& e = entries_[i];
        // Stamped before any task code runs; from there on only the task pointer is used, as an
        // insertion can move the entries and leave e dangling.
        e.visited_pass = pass_;
        current_id_ = e.id;
        TTask* task = e.task.get();
        // A fresh task has never been added, yet the map owns it: it goes like an ended one.
        if (!task || task->state_ == kTaskFresh || task->state_ == kTaskEnding) {
            // The entry leaves the map before the task is deleted, so its destructor sees a
            // consistent collection.
            std::unique_ptr<TTask> gone = std::move(e.task);
            entries_.erase(entries_.begin() + i);
            Dispose(std::move(gone));
            continue;
        }
        current_ = task;
        if (task->state_ == kTaskAdded) {
            task->OnStart();
            task->state_ = kTaskRunning;
        }
        ++visited;
        if (task->IsBackground())
            ++background;
        // A suspended task gets neither call but still counts as visited, so it keeps the host
        // alive. With active_ off, tasks are drawn without being updated.
        if (task->state_ != kTaskSuspended) {
            if (active_)
                task->Update();
            if (task->state_ != kTaskDestroyed)
                task->Draw();  // not when its Update deleted it
        }
        current_ = nullptr;
        retired_.clear();
    }
    in_pass_ = false;
    // Three visited with two in the background gives true; two of two gives false.
    return visited - background > 0;
}

// ---- TTaskHost ----

TTaskHost::TTaskHost() : TKeyedCollection(kFirstAutoId, kAutoIdCount) { gTaskHost = this; }

// A host created later may have taken the pointer, so only its own is cleared. The base destructor
// deletes the tasks after this.
TTaskHost::~TTaskHost() {
    if (gTaskHost == this)
        gTaskHost = nullptr;
}

bool TTaskHost::ResetClock() {
    frame_time_ = GetTime();
    frame_number_ = 0;
    quit_ = false;
    return true;
}

// The time is sampled once before the pass, so frame_time_ stays the same for every task in the
// frame.
bool TTaskHost::Step() {
    frame_time_ = GetTime();
    ++frame_number_;
    if (!UpdateAll()) {
        quit_ = true;
        return false;
    }
    return true;
}
