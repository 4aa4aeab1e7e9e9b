/*
 * Runs script tasks frame by frame, makes them from integer job codes, and saves and reloads them.
 * CreateJob turns a code into either a standing task borrowed from the core or a new job built
 * through the core's registry, which the caller must own. Step then drives the task, holding its
 * script thread while it blocks. LoadJob goes through the same factory and then reads the record
 * SaveJob wrote, so the core must be set on a task before its thread slot or layer can be
 * resolved.
 */
#include "engine/dwarf.h"

#include "core/error.h"
#include "core/serializer.h"
#include "core/wide_string.h"
#include "engine/core.h"
#include "engine/engine_roles.h"
#include "engine/system.h"
#include "script/thread.h"

namespace {

constexpr int32_t kNoThread = -1;
constexpr int32_t kNoLayer = -1;
constexpr int32_t kLayerCount = 256;
constexpr int32_t kEndOfList = 0;

// Does not return, so callers go on to use the pointer they have just tested without another
// check.
[[noreturn]] void Damaged(const char16_t* field, int32_t value, const char16_t* why) {
    throw TError(kErrorSectionMismatch, FormatWString(u"%s: %d %s", field, value, why));
}

// Stands in for a standing task the presentation has not registered: it carries its code
// and the answers of its kind and does nothing else.
class PlaceholderDwarf : public StandingDwarf {
public:
    explicit PlaceholderDwarf(int32_t code) : code_(code) {}
    int32_t JobCode() const override { return code_; }
    bool IsResident() const override { return IsResidentCode(code_); }
    bool HasNoData() const override { return true; }
    void OnStart() override {}
    bool Process() override {
        ended_ = 1;
        return true;
    }
    void Finish() override { ended_ = 1; }
    // Leaves auto_delete_ and the thread as they are; only the other four flags go back to their
    // starting values.
    void Reset() override {
        blocking_ = 1;
        first_run_ = 1;
        paused_ = 0;
        ended_ = 0;
    }

private:
    int32_t code_;
};

}  // namespace

// ---- Dwarf ----

void Dwarf::Serialize(TSerializer& archive) {
    TSerialSection section(archive, u"Dwarf");
    if (archive.IsStoring()) {
        archive.WriteCompactInt(u"ThreadNo", thread_ ? thread_->No() : kNoThread);
    } else {
        const int32_t no = archive.ReadCompactInt(u"ThreadNo");
        if (no != kNoThread) {
            // The sign is tested before the lookup, and a task without a core rejects every slot
            // but -1.
            Thread* thread = no >= 0 && core_ ? core_->Threads().At(no) : nullptr;
            if (!thread)
                Damaged(u"ThreadNo", no, u"names no thread");
            thread_ = thread;
        }
    }
    // Saving and loading share this call, so the order of the flags is part of the saved format.
    archive.SerializeFlags8(u"Flag", &blocking_, &first_run_, &paused_, &ended_, &auto_delete_);
    section.Close();
}

bool Dwarf::Step() {
    if (IsEnded() || IsPaused())
        return true;
    // The flag is cleared only after OnStart, so OnStart still sees a first run and Process does
    // not.
    if (IsFirstRun()) {
        OnStart();
        first_run_ = 0;
    }
    const bool result = Process();
    // Tested after Process, so a change Process makes to blocking counts in this same pass, and a
    // task that has just ended still holds its thread once more.
    if (IsBlocking() && thread_)
        thread_->SetHold(true);
    return result;
}

// ---- GrDwarf ----

GrDwarf::~GrDwarf() {
    // The graphic object keeps a pointer back to this task, which would dangle if it were not
    // cleared here.
    if (graphic_)
        graphic_->ClearTask(this);
}

void GrDwarf::Serialize(TSerializer& archive) {
    TSerialSection section(archive, u"GrDwarf");
    Dwarf::Serialize(archive);
    int32_t layer = graphic_ ? graphic_->LayerNo() : kNoLayer;
    archive.SerializeInt16(u"Layer", layer);
    if (archive.IsLoading()) {
        if (layer < kNoLayer)
            Damaged(u"Layer", layer, u"is no layer");
        TGraphicRole* graphic = Core() ? Core()->System().Graphic() : nullptr;
        TGraphicObjectRole* object = nullptr;
        // For example, 5 binds layer object 5, 300 binds the screen object, and -1 leaves null.
        // Without a core or graphic manager the task is bound to null and no error is raised.
        if (graphic && layer >= 0)
            object = layer < kLayerCount ? graphic->LayerObject(layer) : graphic->ScreenObject();
        SetGraphic(object);
    }
    section.Close();
}

// ---- codes ----

bool IsStandingCode(int32_t code) {
    return (code >= kJobTextOut && code <= kJobCode14) ||
           (code >= kJobBgmFade && code < kJobSeFade + kSeFadeCount);
}

bool IsResidentCode(int32_t code) {
    switch (code) {
        case kJobLogView:
        case kJobTextOff:
        case kJobTextSkip:
        case kJobTextAuto:
        case kJobSubmenu: return true;
        default: return false;
    }
}

// ---- registry ----

void TJobRegistry::SetStandingMaker(int32_t code, StandingMaker maker) { standing_[code] = std::move(maker); }

void TJobRegistry::SetJobMaker(int32_t code, JobMaker maker) { jobs_[code] = std::move(maker); }

void TJobRegistry::Clear() {
    standing_.clear();
    jobs_.clear();
    menu_set_maker_ = nullptr;
}

std::unique_ptr<StandingDwarf> TJobRegistry::MakeStanding(gCore& core, int32_t code) const {
    // All sound fades share one maker: code 0x105 is looked up under 0x101, but the maker or the
    // placeholder still receives 0x105.
    const int32_t key = code >= kJobSeFade && code < kJobSeFade + kSeFadeCount ? kJobSeFade : code;
    std::unique_ptr<StandingDwarf> task;
    if (auto it = standing_.find(key); it != standing_.end() && it->second)
        task = it->second(core, code);
    if (!task)
        task = std::make_unique<PlaceholderDwarf>(code);
    task->SetCore(&core);
    return task;
}

// Unlike a standing code, a job code without a maker gets no placeholder, so callers must handle
// null.
std::unique_ptr<Dwarf> TJobRegistry::MakeJob(gCore& core, int32_t code) const {
    auto it = jobs_.find(code);
    if (it == jobs_.end() || !it->second)
        return nullptr;
    std::unique_ptr<Dwarf> task = it->second(core, code);
    if (task)
        task->SetCore(&core);
    return task;
}

std::unique_ptr<TMenuSetRole> TJobRegistry::MakeMenuSet(gCore& core) const {
    return menu_set_maker_ ? menu_set_maker_(core) : nullptr;
}

TJobRegistry& GlobalJobRegistry() {
    static TJobRegistry registry;
    return registry;
}

// ---- factories ----

Dwarf* CreateJob(gCore& core, int32_t code) {
    if ((code >= kJobTextOut && code <= kJobCode14) || code == kJobBgmFade)
        return core.StandingTask(code);
    // These codes also carry bit 14, so they must be tested before the graphic bits; otherwise
    // 0x4002 would become effect kind 2. Code 0x4001 is not among them and does become effect
    // 0xC001.
    if (code == kJobZoom || code == kJobBlend || code == kJobSplit)
        return core.Registry().MakeJob(core, code).release();
    if (code >= kJobSeFade && code < kJobSeFade + kSeFadeCount)
        return core.SeFade(code - kJobSeFade);
    if (code & kJobGraphicBits)
        return CreateGraphicJob(core, code);
    return nullptr;
}

Dwarf* CreateJobForThread(gCore& core, int32_t code, Thread* thread) {
    Dwarf* task = CreateJob(core, code);
    if (task)
        task->SetThread(thread);
    return task;
}

Dwarf* CreateGraphicJob(gCore& core, int32_t code) {
    // Unsigned, so a saved -1 gives a huge kind and no table entry.
    const uint32_t kind = static_cast<uint32_t>(code) & ~static_cast<uint32_t>(kJobGraphicBits);
    if (kind > kLastEffectKind)
        return nullptr;
    // Bits 14 and 15 only mark the code as graphic: 0x4005, 0x8005 and 0xC005 all look up the
    // maker of 0xC005.
    return core.Registry().MakeJob(core, kJobEffect + static_cast<int32_t>(kind)).release();
}

Dwarf* CreateGraphicJobForThread(gCore& core, int32_t code, Thread* thread) {
    Dwarf* task = CreateGraphicJob(core, code);
    if (task)
        task->SetThread(thread);
    return task;
}

// ---- saved lists ----

void SaveJob(TSerializer& archive, Dwarf* task) {
    if (!task) {
        archive.WriteCompactInt(u"JobCode", kEndOfList);
        return;
    }
    // Nothing at all is written here, not even a code, because LoadJob rejects resident tasks.
    if (task->IsResident())
        return;
    archive.WriteCompactInt(u"JobCode", task->JobCode());
    // LoadJob asks the recreated task the same question, so both must answer alike or the reader
    // loses its place in the archive.
    if (!task->HasNoData())
        task->Serialize(archive);
}

Dwarf* LoadJob(TSerializer& archive, gCore& core) {
    const int32_t code = archive.ReadCompactInt(u"JobCode");
    if (code == kEndOfList)
        return nullptr;
    Dwarf* task = CreateJob(core, code);
    if (!task)
        Damaged(u"JobCode", code, u"names no task");
    if (task->IsResident())
        Damaged(u"JobCode", code, u"is a resident task");
    // A standing code yields the same object each time, so a repeat would list one task twice.
    // Other codes may repeat, since each gives a new job.
    if (IsStandingCode(code) && core.IsListed(task))
        Damaged(u"JobCode", code, u"is listed twice");
    if (task->HasNoData())
        return task;
    // The core keeps standing tasks, so this one must not go into the unique_ptr below, which
    // would delete it if reading threw.
    if (IsStandingCode(code)) {
        task->Serialize(archive);
        return task;
    }
    // A new job is ours until it reads whole.
    std::unique_ptr<Dwarf> job(task);
    job->Serialize(archive);
    return job.release();
}

void ResumePausedGraphicJobs(const std::list<Dwarf*>& list) {
    for (Dwarf* task : list) {
        // Bit 14 is set in zoom, blend, split and the 0xC000 effect codes, but not in standing
        // codes, which end at 0x200. Entries must not be null.
        if (task->IsPaused() && (task->JobCode() & kJobZoom))
            task->Resume();
    }
}
