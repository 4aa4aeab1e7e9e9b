/*
 * Runs the game a frame at a time: RunFrameLoop repeats RunPass, and a pass steps the current
 * script thread, then the listed tasks, then decides whether to present the picture. The task list
 * holds plain pointers to objects with different owners: standing tasks belong to fixed arrays,
 * jobs to a table, so removal goes through DisposeUnlinked. Pause flags stop the game clock and
 * the script thread while the tasks go on. Saving and loading share one path through Serialize,
 * whose order of calls is the order of the record.
 */
#include "engine/core.h"

#include <ctime>

#include "core/error.h"
#include "core/serializer.h"
#include "core/wide_string.h"
#include "core/window.h"
#include "engine/engine_roles.h"
#include "engine/system.h"
#include "graphics/screen_canvas.h"
#include "media/input_manager.h"
#include "media/music.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "resource/file_system.h"
#include "script/script_value.h"
#include "script/system_variables.h"
#include "script/thread.h"
#include "script/variable_store.h"

namespace {


constexpr int32_t kEndOfFades = -1;
constexpr int32_t kCurrentFrameMask = 1;
constexpr int32_t kMenuFrameMask = 16;
constexpr int32_t kShown = 255;
constexpr int32_t kHidden = 0;
// kJobBgmFade does not follow the rule that a code lives at index code - 1, so it has a fixed
// index that the constructor and StandingTask both use.
constexpr int32_t kStandingBgmIndex = 14;

// The standing tasks in the order the constructor builds them; the fades come after 0x100.
constexpr int32_t kStandingBeforeFades[] = {kJobTextOut,  kJobClick,    kJobClickGoto, kJobMenu,  kJobCode4,
                                            kJobCode5,    kJobLogView,  kJobShake,     kJobMedia, kJobTextOff,
                                            kJobTextSkip, kJobTextAuto, kJobBgmFade};
constexpr int32_t kStandingAfterFades[] = {kJobCode14, kJobSubmenu};
// What a new game initialises and the run's end releases, and the resident ones it lists.
constexpr int32_t kNewGameTasks[] = {kJobClick,    kJobMenu,     kJobLogView, kJobTextOff,
                                     kJobTextSkip, kJobTextAuto, kJobSubmenu};
constexpr int32_t kResidentTasks[] = {kJobLogView, kJobTextOff, kJobTextSkip, kJobTextAuto, kJobSubmenu};

constexpr char16_t kErrorBoxHead[] = u"Error : \n";
constexpr char16_t kErrorBoxTail[] = u"\n\n今後，このメッセージを表示しない場合は，CANCELを押してください。";
constexpr char16_t kConfirmTitle[] = u"タイトルに戻ります。\nよろしいですか？";
constexpr char16_t kConfirmQuit[] = u"ゲームを終了します。\nよろしいですか？";

// Ends a load by throwing. For field ThreadNo and value -2 the text reads: ThreadNo: -2 is no
// slot.
[[noreturn]] void Damaged(const char16_t* field, int32_t value, const char16_t* why) {
    throw TError(kErrorSectionMismatch, FormatWString(u"%s: %d %s", field, value, why));
}

// Null for a code without a command; ErrorBoxText deals with the two image codes before it asks
// here.
const char16_t* CommandWord(ErrorBoxCode code) {
    switch (code) {
        case ErrorBoxCode::kFarJump: return u"#filegoto";
        case ErrorBoxCode::kFarCall: return u"#filecall";
        case ErrorBoxCode::kSpriteImage: return u"#spr.image";
        case ErrorBoxCode::kMenuIconDef: return u"#menu.icon.def";
        case ErrorBoxCode::kMenuImage: return u"#menu.image";
        case ErrorBoxCode::kSoundEffect: return u"#se.play";
        case ErrorBoxCode::kVoice: return u"#voice";
        case ErrorBoxCode::kMusic: return u"#bgm.play";
        case ErrorBoxCode::kMovie: return u"#media.play";
        case ErrorBoxCode::kActorVoice: return u"#act.voice";
        case ErrorBoxCode::kJumpToLabel: return u"#sgoto";
        case ErrorBoxCode::kCallToLabel: return u"#scall";
        default: return nullptr;
    }
}

}  // namespace

// Fills in the missing time sources first and then builds the tasks, which receive this core while
// it is still under construction. The system is kept by plain pointer, so it has to outlive the
// calls made through it.
gCore::gCore(TSystem& system, const TJobRegistry& registry, Clock clock, Clock seedSource, Sleeper sleeper)
    : system_(&system), registry_(&registry), clock_(std::move(clock)), seed_source_(std::move(seedSource)),
      sleeper_(std::move(sleeper)), threads_(*this) {
    if (!clock_)
        clock_ = [] { return plat::TimeMs(); };
    if (!seed_source_)
        seed_source_ = [] { return static_cast<uint32_t>(plat::WallTime()); };
    // On a virtual clock a pass has to cost time: a frame that waits for a timed job to change
    // the picture would spin for ever on a clock that only sleeps move.
    if (!sleeper_)
        sleeper_ = [](uint32_t ms) { plat::Sleep(ms == 0 && plat::VirtualClockActive() ? 1 : ms); };
    // The placement rule here is the one StandingTask uses to find a task again, so the two have
    // to change together.
    auto make = [&](int32_t code) {
        const size_t index = code == kJobBgmFade ? kStandingBgmIndex : size_t(code - 1);
        standing_[index] = registry.MakeStanding(*this, code);
    };
    for (int32_t code : kStandingBeforeFades)
        make(code);
    // The channel is added to the base code, so subtracting kJobSeFade from a fade's code gives
    // its channel back.
    for (int32_t channel = 0; channel < kSeFadeCount; ++channel)
        fades_[size_t(channel)] = registry.MakeStanding(*this, kJobSeFade + channel);
    for (int32_t code : kStandingAfterFades)
        make(code);
    menu_set_ = registry.MakeMenuSet(*this);
}

gCore::~gCore() {
    // Runs while the standing arrays are still filled, because its last step calls ReleaseTask on
    // tasks looked up there.
    RemoveSavedTasks();
    // The resident tasks are still listed; each standing task goes with its array, once.
    for (Dwarf* task : tasks_)
        DisposeUnlinked(task);
    tasks_.clear();
}

// ---- error boxes ----

std::u16string gCore::ErrorBoxText(ErrorBoxCode code, const std::u16string& argument) {
    // With kVoice and the argument a01 the result is: #voice で指定された"a01"を開くことができません。
    const std::u16string quoted = u"\"" + argument + u"\"";
    switch (code) {
        case ErrorBoxCode::kImageSpec: return u"画像ファイル" + quoted + u"の指定に誤りがあります。";
        case ErrorBoxCode::kImageOpen: return u"画像ファイル" + quoted + u"を開くことができません。";
        default: break;
    }
    const char16_t* word = CommandWord(code);
    // A code with no command word gives an empty text, and ShowError would then show just the head
    // and the tail.
    if (!word)
        return {};
    return std::u16string(word) + u" で指定された" + quoted + u"を開くことができません。";
}

void gCore::ShowError(ErrorBoxCode code, const std::u16string& text) {
    if (!error_boxes_)
        return;
    const std::u16string message = kErrorBoxHead + ErrorBoxText(code, text) + kErrorBoxTail;
    // Cancel is the player's way to turn the boxes off, as the tail of the message says.
    // gCore::Reset leaves the flag alone, so a new game does not turn them on again.
    if (ShowBox(message, plat::mb::OkCancel) == plat::id::Cancel)
        error_boxes_ = 0;
}

int gCore::ShowBox(const std::u16string& text, uint32_t type) { return system_->ShowBox(text, type); }

const TSettings& gCore::Settings() const { return system_->Settings(); }

// ---- host ----

ReadCheck* gCore::FindOrAddReadCheck(const std::u16string& name, int32_t count) {
    return read_checks_.FindOrAdd(name, count);
}

int32_t gCore::GetSystemInt(int32_t index) {
    int32_t value = 0;
    // The thread table is asked first, and the rest of the method handles the indices it declines.
    // GetSystemBool and GetSystemString work the same way.
    if (threads_.GetSystemInt(index, value))
        return value;
    TMouseInput* input = system_->Input();
    TDocRole* doc = system_->Doc();
    switch (index) {
        case kSysResult: return result;
        case kSysSelete: return selete;
        // The store makes it non-negative.
        case kSysRandom: return static_cast<int32_t>(random_.Next());
        case kSysGameTime: return static_cast<int32_t>(GetGameTime());
        case kSysHeldButtons:
            return input && !input->records.empty() ? static_cast<int32_t>(input->records[0].state.buttons)
                                                    : 0;
        case kSysMouseX: return input ? input->cursorX : 0;
        case kSysMouseY: return input ? input->cursorY : 0;
        case kSysDocFrameNo: return doc ? doc->CurrentFrameNo() : 0;
        default: break;
    }
    // Both ends of this range count, unlike the base-and-count ranges of the other getters, which
    // stop one short of their end.
    if (index >= kSysDocFieldFirst && index <= kSysDocFieldLast)
        return doc ? doc->CurrentFrameValue(index) : 0;
    return 0;
}

bool gCore::GetSystemBool(int32_t index) {
    bool value = false;
    if (threads_.GetSystemBool(index, value))
        return value;
    if (index >= kSysImgDispBase && index < kSysImgDispBase + kImgDispFlags)
        return img_disp_.IsSet(index - kSysImgDispBase);
    // Answered ahead of the music check, so the result does not depend on a music object being
    // there.
    if (index == kSysMenuEnded) {
        const StandingDwarf* menu = StandingTask(kJobMenu);
        return menu && menu->IsEnded();
    }
    gMusic* music = system_->Music();
    if (!music)
        return false;
    // The channel is the distance from the base: kSysSePlayingBase itself asks about channel 0. A
    // channel without an entry counts as not playing.
    if (index >= kSysSePlayingBase && index < kSysSePlayingBase + kSeChannels) {
        TSoundObject* entry = music->FindSeEntry(index - kSysSePlayingBase);
        return entry && entry->IsPlaying();
    }
    if (index == kSysVoicePlaying) {
        // The voice is looked up in the same table as the sound effects, under an ID of its own.
        TSoundObject* entry = music->FindSeEntry(kVoiceSeId);
        return entry && entry->IsPlaying();
    }
    if (index == kSysBgmPlaying)
        return music->Bgm().IsPlaying();
    return false;
}

std::u16string gCore::GetSystemString(int32_t index) {
    std::u16string value;
    if (threads_.GetSystemString(index, value))
        return value;
    gMusic* music = system_->Music();
    if (!music)
        return {};
    if (index >= kSysSeNameBase && index < kSysSeNameBase + kSeChannels) {
        TSoundObject* entry = music->FindSeEntry(index - kSysSeNameBase);
        return entry ? entry->GetName() : std::u16string();
    }
    if (index == kSysVoiceName) {
        TSoundObject* entry = music->FindSeEntry(kVoiceSeId);
        return entry ? entry->GetName() : std::u16string();
    }
    if (index == kSysBgmName)
        return music->Bgm().GetName();
    return {};
}

// Just the result and the selection can be written. Any other index, even one that GetSystemInt
// can read, raises a script fault.
void gCore::SetSystemInt(int32_t index, int32_t value) {
    if (index == kSysResult)
        result = value;
    else if (index == kSysSelete)
        selete = value;
    else
        ThrowScriptFault(ScriptFault::kSystemVariable);
}

// Callers receive a reference, so a missing bank list has to end in a fault here instead of a null
// result. GetMemory does the same for the memory.
TScriptBankList& gCore::GetObjectBank() {
    TScriptBankList* banks = system_->GetObjectBank();
    if (!banks)
        ThrowScriptFault(ScriptFault::kThreadStart);
    return *banks;
}

gMemory& gCore::GetMemory() {
    gMemory* memory = system_->Memory();
    if (!memory)
        ThrowScriptFault(ScriptFault::kThreadStart);
    return *memory;
}

// Marks an entry as read when the script moves on to the next one, not when it is first set. After
// (T, 5), a call with (T, 6) marks 5 in T and then asks whether T refuses 6. The marking comes
// first, so setting the same entry again is judged with its mark in place. A null table still
// marks the previous entry and then counts as refused, which keeps CheckSkipState false.
void gCore::SetWaitObject(ReadCheck* table, int32_t n) {
    if (wait_object_)
        wait_object_->MarkRead(wait_argument_);
    wait_object_ = table;
    wait_argument_ = n;
    wait_refused_ = !table || table->Refuses(n);
}

bool gCore::RequestSnapshot(int32_t kind) {
    // With stock_request 0 every kind is accepted, with 1 just kind 1, and with other values none.
    // The result overwrites the flag, so a refused call also drops a request still waiting for
    // RunPass.
    snapshot_request_ = stock_request == 0 ? 1 : stock_request == 1 ? kind == 1 : 0;
    return snapshot_request_ != 0;
}

void gCore::ShowMessage(Thread& thread, const std::u16string& text) {
    StandingDwarf* output = StandingTask(kJobTextOut);
    // The text is set before the task is listed, since StepTasks may reach the task later in the
    // same pass.
    output->SetText(thread, text);
    ShowFramesAndAddTask(kCurrentFrameMask, true, output);
}

// ---- threads ----

void gCore::StartThread(const std::u16string& file, const std::u16string& label) {
    const std::u16string name = file.empty() ? Settings().script_name : file;
    if (!threads_.RegisterObject(0, name, label.empty() ? std::u16string(u"START") : label, 0))
        ThrowScriptFault(ScriptFault::kThreadStart, name);
}

bool gCore::RegisterObject(int32_t n, const std::u16string& file, const std::u16string& label, int32_t type) {
    return threads_.RegisterObject(n, file, label, type);
}

void gCore::FreeThreadSlot(int32_t n) {
    std::unique_ptr<Thread> thread = threads_.FreeThreadSlot(n);
    if (!thread)
        return;
    // Tasks hold their thread by plain pointer, so those pointers are cleared before the thread is
    // destroyed at the end of this method.
    UnbindThread(thread.get());
    // A command of this very thread freed it: its Execute is still on the stack.
    if (thread.get() == running_)
        freed_while_running_.push_back(std::move(thread));
}

int32_t gCore::NextUsedSlot(int32_t n) {
    // The table is asked to move for -1 or a slot in use. Another number changes nothing, and the
    // caller gets the slot that was already current.
    if (n == -1 || threads_.Used(n))
        threads_.NextUsedSlot(n);
    return threads_.CurrentSlot();
}

void gCore::ClearThreads() {
    for (int32_t n = 0; n < kThreadSlots; ++n)
        FreeThreadSlot(n);
    threads_.NextUsedSlot(0);
}

// Walks the arrays as well as the list, because a standing task or a fade can still hold the
// thread without being listed. A standing task that is listed gets visited twice, and the second
// visit finds nothing left to clear.
void gCore::UnbindThread(const Thread* thread) {
    auto unbind = [thread](Dwarf* task) {
        if (task && task->GetThread() == thread)
            task->SetThread(nullptr);
    };
    for (Dwarf* task : tasks_)
        unbind(task);
    for (auto& task : standing_)
        unbind(task.get());
    for (auto& task : fades_)
        unbind(task.get());
}

// ---- clock ----

bool gCore::AnyPaused() const {
    for (uint8_t flag : pause_) {
        if (flag)
            return true;
    }
    return false;
}

// While a pause flag is set the clock is not read, so callers keep getting the time of the last
// reading before the pause.
uint32_t gCore::GetGameTime() {
    if (!AnyPaused())
        elapsed_ = clock_() - start_;
    return elapsed_;
}

bool gCore::PauseClock(int32_t i) {
    if (i < 0 || i >= kPauseFlags)
        return false;
    // The first flag alone fixes the moment of the pause; flags set on top of it leave that moment
    // as it is.
    if (!AnyPaused())
        paused_at_ = GetGameTime();
    const bool previous = pause_[size_t(i)] != 0;
    pause_[size_t(i)] = 1;
    // With draw_suppress_ still set and leave_ clear, a paused pass would skip the part of RunPass
    // that updates the picture and returns to the caller.
    draw_suppress_ = 0;
    // The old state lets a caller tell whether the flag was already set, and so whether it is the
    // one to clear it.
    return previous;
}

void gCore::ResumeClock(int32_t i) {
    if (!IsPaused(i))
        return;
    pause_[size_t(i)] = 0;
    // When the last flag goes, the start moves forward by the length of the pause. With start 1000
    // and a pause at clock 6000, paused_at_ is 5000. Resuming at clock 9000 reads 8000, so the
    // start grows by 3000 to 4000, and 9000 - 4000 is 5000 again.
    if (!AnyPaused())
        start_ += GetGameTime() - paused_at_;
}

// ---- tasks ----

bool gCore::IsListed(const Dwarf* task) const {
    for (const Dwarf* listed : tasks_) {
        if (listed == task)
            return true;
    }
    return false;
}

void gCore::AddTask(Dwarf* task) {
    // A standing task started again while it still runs stays listed once.
    if (task && !IsListed(task))
        tasks_.push_back(task);
}

// Unlike AddTask, this takes ownership: the table keeps the job alive and the list gets the plain
// pointer, which is read before the move empties job.
void gCore::AddJob(std::unique_ptr<Dwarf> job) {
    if (!job)
        return;
    Dwarf* task = job.get();
    owned_jobs_.emplace(task, std::move(job));
    tasks_.push_back(task);
}

void gCore::ShowFramesAndAddTask(int32_t mask, bool show, Dwarf* task) {
    ShowFrames(mask, show);
    AddTask(task);
}

void gCore::ShowFramesAndAddJob(int32_t mask, bool show, std::unique_ptr<Dwarf> job) {
    ShowFrames(mask, show);
    AddJob(std::move(job));
}

void gCore::ShowFrames(int32_t mask, bool show) {
    if (TDocRole* doc = system_->Doc()) {
        auto apply = [&](int32_t n) {
            // Frames already on the wanted side are left alone, and partial values count as shown:
            // showing a frame at 128 keeps it at 128 and does not raise it to 255.
            if ((doc->FrameVisibility(n) != kHidden) != show)
                doc->SetFrameVisibility(n, show ? kShown : kHidden);
        };
        // The mask is compared as a whole. Exactly 1 means the current frame, and only if that
        // frame's own mask has the bit, while 17 takes the other branch and reaches each frame
        // that has bit 1 or bit 16.
        if (mask == kCurrentFrameMask) {
            const int32_t n = doc->CurrentFrameNo();
            if (n >= 0 && n < kDocFrameCount && (doc->FrameMask(n) & kCurrentFrameMask))
                apply(n);
        } else {
            for (int32_t n = 0; n < kDocFrameCount; ++n) {
                if (doc->FrameMask(n) & mask)
                    apply(n);
            }
        }
    }
}

void gCore::ShowFramesAndAddTaskVia(Thread* thread, int32_t id, int32_t mode) {
    StandingDwarf* menu = StandingTask(kJobMenu);
    menu->PrepareMenu(thread, menu_set_.get(), id, mode);
    // Passes false, so the frames with the menu bit are hidden as the menu task joins the list.
    // PrepareMenu has already given the task the shared menu set.
    ShowFramesAndAddTask(kMenuFrameMask, false, menu);
}

// Nothing is unlinked here: the tasks stay listed until StepTasks finds that they report
// themselves ended.
void gCore::FinishOtherTasks(Dwarf* except) {
    for (Dwarf* task : tasks_) {
        if (task != except)
            task->Finish();
    }
}

// Undoes the constructor's placement: codes from kJobTextOut to kJobCode14 are at code - 1, the
// music fade at its fixed index, and the channel fades in their own array. Other codes give null,
// which most callers here do not test for, so they have to pass a code of a standing task.
StandingDwarf* gCore::StandingTask(int32_t code) const {
    if (code >= kJobTextOut && code <= kJobCode14)
        return standing_[size_t(code - 1)].get();
    if (code == kJobBgmFade)
        return standing_[kStandingBgmIndex].get();
    if (code >= kJobSeFade && code < kJobSeFade + kSeFadeCount)
        return SeFade(code - kJobSeFade);
    return nullptr;
}

StandingDwarf* gCore::SeFade(int32_t channel) const {
    return channel >= 0 && channel < kSeFadeCount ? fades_[size_t(channel)].get() : nullptr;
}

bool gCore::IsStanding(const Dwarf* task) const {
    const int32_t code = task->JobCode();
    // The pointer is compared as well as the code, because another object may carry the same code
    // as a standing task.
    return IsStandingCode(code) && StandingTask(code) == task;
}

// Settles ownership for a task leaving the list. A job in the table is destroyed here, a standing
// task stays with its array, and a task that belongs to neither is deleted if it reports
// auto-delete.
void gCore::DisposeUnlinked(Dwarf* task) {
    if (auto owned = owned_jobs_.find(task); owned != owned_jobs_.end()) {
        // Out of the table first: a job going away may add or end others.
        std::unique_ptr<Dwarf> job = std::move(owned->second);
        owned_jobs_.erase(owned);
        return;
    }
    if (!IsStanding(task) && task->IsAutoDelete())
        delete task;
}

void gCore::UnlinkNonResident() {
    // Tells a StepTasks walk in progress that its iterator may no longer be valid. This happens
    // when the step of a task leads to a reset or a load.
    ++list_generation_;
    for (auto it = tasks_.begin(); it != tasks_.end();) {
        Dwarf* task = *it;
        if (task->IsResident()) {
            ++it;
            continue;
        }
        it = tasks_.erase(it);
        DisposeUnlinked(task);
    }
}

void gCore::RemoveSavedTasks() {
    UnlinkNonResident();
    ClearThreads();
    // The wait object is a table of the list.
    wait_object_ = nullptr;
    read_checks_.Clear();
    for (int32_t code : kNewGameTasks)
        StandingTask(code)->ReleaseTask();
}

// ---- game ----

bool gCore::StartNewGame() {
    // Cleared here and not in Reset, so calling Reset alone keeps the total across games, whereas
    // play_time starts over.
    total_game_time = 0;
    const std::u16string& imgDisp = Settings().img_disp;
    if (!imgDisp.empty() && gFileSystem)
        img_disp_.Load(*gFileSystem, imgDisp);
    wait_object_ = nullptr;
    // All of them are initialised before the first is listed, so a failure returns without having
    // added a resident task.
    for (int32_t code : kNewGameTasks) {
        if (!StandingTask(code)->InitTask())
            return false;
    }
    // Listed ahead of Reset, whose call to UnlinkNonResident keeps the tasks that report
    // themselves resident.
    for (int32_t code : kResidentTasks)
        AddTask(StandingTask(code));
    Reset();
    return true;
}

void gCore::Reset() {
    random_.Seed(seed_source_());
    quit_ = 0;
    result = 0;
    selete = 0;
    cursor_ = 1;
    title_.clear();
    save_count = 0;
    play_time = 0;
    last_tick_ = 0;
    tick_set_ = false;
    // Any bit in the mask blocks skipping, so CheckSkipState stays false after a reset until this
    // bit is cleared.
    wait_mask = 2;
    wait_refused_ = 0;
    SetTitle(Settings().title);

    pause_.fill(0);
    elapsed_ = 0;
    paused_at_ = 0;
    // The clock is not read here, so game time restarts from the clock's own zero. That is why
    // tick_set_ is cleared too: at clock 50000 the first pass would otherwise count the jump from
    // 0 as play time.
    start_ = 0;
    yield_ = 1;
    leave_ = 1;
    wait_object_ = nullptr;
    draw_suppress_ = 0;
    submenu_enabled_ = 0;
    record_enabled = 0;
    stock_request = 0;
    snapshot_request_ = 0;
    wait_for_script_ = 0;

    record_info1_.reset();
    record_info2_.reset();
    record_code1 = 0;
    record_code2 = 0;
    if (menu_set_)
        menu_set_->Clear();
    actor = 0;
    ClearThreads();

    UnlinkNonResident();
    // The standing tasks and fades are reset whether or not they are listed, so one that ended
    // earlier does not carry its state over.
    for (auto& task : standing_)
        task->Reset();
    for (auto& task : fades_)
        task->Reset();
}

void gCore::RestartAtTitle(bool confirm) {
    // Only No stops the restart; another answer goes ahead.
    if (confirm && ConfirmReturnToTitle() == plat::id::No)
        return;
    system_->Reset();
    StartThread({}, {});
    leave_ = 1;
}

void gCore::RequestQuit(bool confirm) {
    if (confirm && ConfirmQuit() == plat::id::No)
        return;
    // Nothing is torn down here. The next DrawAndSleep sees the flag, and RunFrameLoop then
    // returns false.
    quit_ = 1;
    leave_ = 1;
}

int gCore::ConfirmQuit() { return ShowBox(kConfirmQuit, plat::mb::YesNo); }

int gCore::ConfirmReturnToTitle() { return ShowBox(kConfirmTitle, plat::mb::YesNo); }

void gCore::SetTitle(const std::u16string& text) {
    // Kept even without a window, because this copy is what Serialize stores.
    title_ = text;
    if (TWindow* window = system_->Window())
        window->SetTitle(text);
}

void gCore::RequestScriptWait() {
    leave_ = 1;
    wait_for_script_ = 1;
}

// Bits are not counted, so one call with on false clears a bit that was set twice. From the 2 set
// by Reset, adding 4 gives 6, and taking away 2 leaves 4, which still blocks skipping.
void gCore::SetWaitMaskBits(uint32_t bits, bool on) {
    if (on)
        wait_mask |= bits;
    else
        wait_mask &= ~bits;
}

bool gCore::CheckSkipState() const {
    if (wait_mask != 0)
        return false;
    // Either skip setting is enough, but wait_refused_ overrides both. It comes from the last
    // SetWaitObject, so skipping stops at an entry whose table refuses it.
    return !wait_refused_ && (Settings().skip_mode || Settings().skip_held);
}

// ---- menu ----

void gCore::ClearMenu() {
    if (menu_set_)
        menu_set_->Clear();
}

void gCore::AddMenuTextUnit(int32_t type, int32_t value, const std::u16string& text) {
    if (menu_set_)
        menu_set_->AddTextUnit(type, value, text);
}

void gCore::AddMenuSpriteUnit(int32_t type, int32_t value, std::unique_ptr<TGraphicObjectRole> object1,
                              std::unique_ptr<TGraphicObjectRole> object2,
                              std::unique_ptr<TGraphicObjectRole> object3,
                              std::unique_ptr<TGraphicObjectRole> object4) {
    // Without a menu set the unit is dropped, and the objects handed over are destroyed when the
    // call returns.
    if (menu_set_)
        menu_set_->AddSpriteUnit(type, value, std::move(object1), std::move(object2), std::move(object3),
                                 std::move(object4));
}

void gCore::AddMenuUnitType6(int32_t value) {
    if (menu_set_)
        menu_set_->AddUnitType6(value);
}

void gCore::SelectLastMenuUnit() {
    if (menu_set_)
        menu_set_->SelectLastUnit();
}

// ---- the frame loop ----

bool gCore::DrawAndSleep(bool sleep) {
    // The request lasts for one pass: it is cleared here, and whatever sets it again before the
    // drawing part of RunPass overrides draw_suppress_ and the redraw test.
    leave_ = 0;
    if (TGraphicRole* graphic = system_->Graphic())
        graphic->DrawStep();
    if (sleep)
        sleeper_(0);
    return quit_ != 0;
}

// True means there is a picture to present. False means a quit, no thread left to run or the pass
// limit, and spun_ tells the last of these from the others.
bool gCore::RunFrameLoop(uint32_t /*now*/) {
    spun_ = false;
    run_passes_ = 0;
    run_thread_steps_ = 0;
    // A quit requested since the last call ends the loop here, before a pass runs.
    if (DrawAndSleep(sleep_first_))
        return false;
    for (;;) {
        ++run_passes_;
        const PassEnd end = RunPass();
        if (end != PassEnd::kContinue)
            return end == PassEnd::kPresent;
        if (DrawAndSleep())
            return false;
        // A limit of 0 means none. With 3, the third pass that ends in kContinue still gets its
        // draw step and then leaves with spun_ set.
        if (pass_limit_ && run_passes_ >= pass_limit_) {
            spun_ = true;
            return false;
        }
    }
}

gCore::PassEnd gCore::RunPass() {
    // Acted on before this pass steps a thread or a task, because the restart replaces the running
    // script.
    if (restart_) {
        restart_ = 0;
        RestartAtTitle(false);
    }
    if (!AnyPaused()) {
        elapsed_ = clock_() - start_;
        // After a reset the clock starts anywhere: the first pass only marks where.
        if (!tick_set_) {
            last_tick_ = elapsed_;
            tick_set_ = true;
        }
    }
    // Unsigned, so the clock's wrap does not stop the count.
    if (tick_set_ && elapsed_ - last_tick_ >= kPlayTimeStepMs) {
        last_tick_ = elapsed_;
        play_time += kPlayTimeStepSeconds;
        total_game_time += kPlayTimeStepSeconds;
    }
    TMouseInput* input = system_->Input();
    TInputRecord* record = input && !input->records.empty() ? &input->records[0] : nullptr;
    if (!AnyPaused()) {
        // Looks at the held state, so the skip task is told in each pass while the button is down.
        // The cancel test further down uses the press edge instead.
        if (Settings().skip_mode && record && (record->state.buttons & kButtonOk))
            StandingTask(kJobTextSkip)->OnSkipButton();
        bool ended = false;
        // A missing thread and one that has just ended both finish the loop, before the tasks get
        // their step.
        if (!StepCurrentThread(ended) || ended)
            return PassEnd::kOver;
    }
    // Outside the pause test, so tasks keep moving while the script and its clock stand still.
    StepTasks();
    // Taken after the thread and the tasks have been stepped, so the saved state is not caught in
    // the middle of a step from this pass.
    if (snapshot_request_) {
        snapshot_request_ = 0;
        TakeSnapshot();
    }
    if (!draw_suppress_ || leave_) {
        if (TGraphicRole* graphic = system_->Graphic())
            graphic->Update();
        if (record && (record->pressed.buttons & kButtonCancel) && submenu_enabled_) {
            system_->SendGameMessage(kGameMessageSubmenu, 0, 0);
            // Uses up the press, so that later readers of the record do not act on the same one.
            record->ClearEdges();
        }
        // A set pause flag returns whatever the yield mode: nothing else would clear it.
        const bool paused = AnyPaused();
        if (yield_ || paused) {
            TScreenCanvas* canvas = system_->Canvas();
            // An unpaused pass with nothing to redraw and no leave request goes round again, so
            // script steps without visible effect do not cost a presented frame each.
            if ((canvas && canvas->NeedsRedraw()) || leave_ || paused) {
                if (TGraphicRole* graphic = system_->Graphic())
                    graphic->EndFrame(1);
                return PassEnd::kPresent;
            }
        }
    }
    return PassEnd::kContinue;
}

bool gCore::StepCurrentThread(bool& ended) {
    Thread* thread = threads_.Current();
    if (!thread) {
        // The current slot was emptied: the next used one takes over.
        threads_.NextUsedSlot(-1);
        thread = threads_.Current();
        if (!thread)
            return false;
    }
    // Cleans up on a throw from Step as well as on a normal return.
    struct RunningGuard {
        gCore& core;
        ~RunningGuard() {
            core.running_ = nullptr;
            // Destroys a thread that freed its own slot, now that its Step is off the stack.
            core.freed_while_running_.clear();
        }
    } guard{*this};
    running_ = thread;
    // A held thread sits the pass out; only steps that run count.
    if (!thread->Hold())
        ++run_thread_steps_;
    thread->Step();
    // The pointer still holds if the step freed its own slot, since FreeThreadSlot parks the
    // object in freed_while_running_ until the guard goes.
    ended = thread->Ended();
    return true;
}

void gCore::StepTasks() {
    const uint32_t generation = list_generation_;
    // Tasks appended during the walk are reached in this same pass.
    for (auto it = tasks_.begin(); it != tasks_.end();) {
        Dwarf* task = *it;
        task->Step();
        // After such a change both the task and the iterator may be gone, so the walk stops
        // without touching either. The remaining tasks wait for the next pass.
        if (list_generation_ != generation)
            return;
        if (!task->IsEnded()) {
            ++it;
            continue;
        }
        it = tasks_.erase(it);
        DisposeUnlinked(task);
    }
}

// ---- saving ----

void gCore::SetSaveTextProviders(std::unique_ptr<TScriptValue> subject,
                                 std::unique_ptr<TScriptValue> comment) {
    record_info1_ = std::move(subject);
    record_info2_ = std::move(comment);
}

void gCore::SetSaveTexts(const std::u16string& subject, const std::u16string& comment) {
    default_subject = subject;
    default_comment = comment;
}

// Writes into the buffer that is not current and switches over at the end. With 0 current, buffer
// 1 is filled and then becomes current; if Serialize throws, the switch is not reached and the
// previous snapshot stays in use.
void gCore::TakeSnapshot() {
    TMemoryStream& spare = snapshots_[size_t(1 - current_snapshot_)];
    // The base Clear keeps the block, so a snapshot allocates only when it outgrows the last.
    spare.TBufferStream::Clear();
    TSerializer archive(&spare, true, false);
    Serialize(archive);
    current_snapshot_ = 1 - current_snapshot_;
}

void gCore::Serialize(TSerializer& archive) {
    TSerialSection section(archive, u"gCore");
    if (gMemory* memory = system_->Memory())
        memory->SerializeG(archive);
    if (TGraphicRole* graphic = system_->Graphic())
        graphic->Serialize(archive);
    if (TDocRole* doc = system_->Doc())
        doc->Serialize(archive);
    if (gMusic* music = system_->Music())
        music->Serialize(archive);
    // Threads go before the tasks, so a thread that a loading task refers to is already in its
    // slot. Loading them also clears the old threads and unbinds the tasks that held them.
    SerializeThreads(archive);
    SerializeTaskList(archive);
    SerializeStanding(archive);
    SerializeFades(archive);
    if (menu_set_)
        menu_set_->Serialize(archive);
    archive.SerializeFlags8(u"SubmenuEnabled", &submenu_enabled_);
    actors_.SerializeActors(archive);
    archive.SerializeCompactInt(u"Actor", actor);
    archive.SerializeInt16Ref(u"RecordEnabled", record_enabled);
    archive.SerializeInt16Ref(u"StockRequest", stock_request);
    SerializeProviders(archive);
    archive.SerializeCompactInt(u"RecordCode1", record_code1);
    archive.SerializeCompactInt(u"RecordCode2", record_code2);
    archive.SerializeCompactInt(u"$RESULT", result);
    archive.SerializeCompactInt(u"$SELETE", selete);
    // Goes through a signed copy because the serializer takes an int32_t reference. When storing,
    // the line after the call just puts the same bits back.
    int32_t mask = static_cast<int32_t>(wait_mask);
    archive.SerializeCompactInt(u"SuspendSkip", mask);
    wait_mask = static_cast<uint32_t>(mask);
    archive.SerializeFlags8(u"Cursor", &cursor_);
    archive.SerializeWString(u"Title", title_);
    // The line above fills title_ alone; this call passes the loaded title on to the window.
    if (archive.IsLoading())
        SetTitle(title_);
    section.Close();
}

void gCore::SerializeThreads(TSerializer& archive) {
    if (archive.IsLoading())
        ClearThreads();
    threads_.Serialize(archive);
    int32_t current = threads_.CurrentSlot();
    archive.SerializeCompactInt(u"ThreadNo", current);
    if (archive.IsLoading()) {
        // The number comes from the archive, so it is checked before it selects a slot: 0 to
        // kThreadSlots - 1 are accepted.
        if (current < 0 || current >= kThreadSlots)
            Damaged(u"ThreadNo", current, u"is no slot");
        threads_.NextUsedSlot(current);
    }
}

void gCore::SerializeTaskList(TSerializer& archive) {
    if (archive.IsStoring()) {
        for (Dwarf* task : tasks_)
            SaveJob(archive, task);
        // The null job marks the end of the list; on loading, LoadJob returns null there and the
        // loop stops.
        SaveJob(archive, nullptr);
        return;
    }
    // Resident tasks stay listed through a load, and the loaded ones are appended after them.
    UnlinkNonResident();
    while (Dwarf* task = LoadJob(archive, *this))
        tasks_.push_back(task);
}

void gCore::SerializeStanding(TSerializer& archive) {
    // The construction order without the fades, which follow under "SEFadeID".
    for (int32_t code : kStandingBeforeFades)
        StandingTask(code)->Serialize(archive);
    for (int32_t code : kStandingAfterFades)
        StandingTask(code)->Serialize(archive);
}

void gCore::SerializeFades(TSerializer& archive) {
    if (archive.IsStoring()) {
        for (int32_t channel = 0; channel < kSeFadeCount; ++channel) {
            // Idle fades are left out, so the channel number goes before each record. With
            // channels 0 and 1 active, the archive holds 0, a record, 1, a record and then -1.
            if (!fades_[size_t(channel)]->IsActive())
                continue;
            archive.WriteInt16(u"SEFadeID", channel);
            fades_[size_t(channel)]->Serialize(archive);
        }
        archive.WriteInt16(u"SEFadeID", kEndOfFades);
        return;
    }
    for (int32_t channel = archive.ReadInt16(u"SEFadeID"); channel != kEndOfFades;
         channel = archive.ReadInt16(u"SEFadeID")) {
        // Only -1 ends this list. Another negative number is treated as damage, unlike in the
        // actor lists, where it would end the loop.
        if (channel < 0 || channel >= kSeFadeCount)
            Damaged(u"SEFadeID", channel, u"is no channel");
        fades_[size_t(channel)]->Serialize(archive);
    }
}

void gCore::SerializeProviders(TSerializer& archive) {
    auto one = [&](const char16_t* name, std::unique_ptr<TScriptValue>& provider) {
        uint8_t present = provider ? 1 : 0;
        // The presence byte is written even for an empty provider, so the loader knows whether a
        // value follows.
        archive.SerializeByte(name, present);
        if (archive.IsStoring()) {
            if (provider)
                provider->Serialize(archive);
            return;
        }
        // Dropped before the byte is tested, so a save without a provider also clears the one in
        // use.
        provider.reset();
        if (present)
            provider = LoadScriptValue(archive, GetMemory());
    };
    one(u"RecordInfo1", record_info1_);
    one(u"RecordInfo2", record_info2_);
}
