/*
 * Runs the script's frames and carries out the screen commands it issues. A message leaves a
 * command in one pending slot and asks the core to leave its loop; the room then steps that
 * command by its table row, and no script runs until it completes. A start command also moves the
 * room to a waiting phase, which lasts until the screen has a choice, is idle or is gone. What the
 * script is to learn is in its variables before the room returns to the script phase.
 */
#include "game/room_task.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <string>

#include "engine/core.h"
#include "engine/system.h"
#include "game/calendar.h"
#include "graphics/screen_canvas.h"
#include "present/menu.h"
#include "script/check_table.h"
#include "script/system_variables.h"
#include "script/variable_store.h"

namespace {

// Months since month 4 of year 1440.
constexpr int32_t kGameMonthBase = 17284;

// Months 12, 1 and 2 fall through to 3, and so does any number outside 1 to 12: 4 gives 0, 11
// gives 2, 1 gives 3.
int32_t SeasonOf(int32_t month) {
    if (month >= 3 && month <= 5)
        return 0;
    if (month >= 6 && month <= 8)
        return 1;
    if (month >= 9 && month <= 11)
        return 2;
    return 3;
}

// A frame loop that gave up at the pass limit was still waiting (a long still wait runs many
// passes without a picture to present): the script is not over, it goes on next frame.
bool CoreSpun(TSystem& system) {
    const gCore* core = system.Core();
    return core && core->LastRunSpun();
}

// What a command's step does: the room's own work, or a step on its screen.
enum class Do : uint8_t {
    CalendarValues,
    NextDay,
    ApplyOptions,
    MarkImagesShown,
    Open,         // makes the screen when none has the id
    OpenRefresh,  // the same, then refresh
    Refresh,      // the screen's variables handed to it, at once
    RefreshOp,    // refresh, then the screen's operation
    Op,           // the screen's operation, asked again until it completes
    HandOver,     // the operation, then the room's waiting phase
    Wait,         // until the screen is idle or ending
};
// What a screen's operation is given: the command's parameter, or a fixed 0 or 1.
enum class Arg : uint8_t { P, Zero, One };
// The answer of a step whose screen is not there.
enum class Missing : uint8_t { Waits, Completes };
constexpr Missing kWaits = Missing::Waits;
constexpr Missing kCompletes = Missing::Completes;
// For rows whose work needs no screen. Step answers those before it looks a screen up, so this is
// never used as a task id.
constexpr int32_t kNoScreen = -1;

// How a waiting phase ends, and what it passes to the script when it does.
enum class Until : uint8_t { Choice, Idle, Gone };
// Counts for Idle waits alone. A Choice wait writes $RoomMenuResult whatever stands here, and a
// Gone wait passes nothing.
enum class Hands : uint8_t { Nothing, Selection, SaveResult };

// The variables a refresh reads for a display screen, in the order its setter takes them.
constexpr const char16_t* kCalendarVariables[] = {u"$Day", u"$Month", u"$Year"};
constexpr const char16_t* kPlateVariables[] = {u"$Gold", u"$Age"};
constexpr const char16_t* kBodyVariables[] = {u"$Hip",    u"$Waist",  u"$Bust",
                                              u"$Weight", u"$Height", u"$Policy"};
struct RefreshList {
    int32_t screen;
    std::span<const char16_t* const> names;
};
// Refresh does nothing for a screen that has no row here, so a command row with OpenRefresh,
// Refresh or RefreshOp needs its screen in this table as well.
constexpr RefreshList kRefreshLists[] = {
    {kCalendarScreenId, kCalendarVariables},
    {kPlateScreenId, kPlateVariables},
    {kBodyScreenId, kBodyVariables},
};

}  // namespace

// Step takes the first row with the command's number, so a number belongs in one row. For
// kSaveLoadStart, a missing screen keeps the command pending, the operation gets 0, and once it
// answers true the room goes to kRoomSaveLoad. The phase counts only for HandOver.
struct TRoomTask::CommandRow {
    int32_t command;
    int32_t screen;
    Do step;
    Arg arg = Arg::P;
    Missing missing = kCompletes;
    int32_t phase = kRoomRunScript;  // where a hand-over puts the room
};

// Tells Wait what ends a phase. Every phase named by a HandOver row needs a row of this kind,
// because Update does nothing in a phase it cannot find.
struct TRoomTask::WaitingPhase {
    int32_t phase;
    int32_t screen;
    Until until;
    Hands hands = Hands::Nothing;
};

using namespace screen_cmd;

// clang-format off
const TRoomTask::CommandRow TRoomTask::kCommands[] = {
    // command              screen                 step             arg        missing     phase
    {kCalendarValues,       kNoScreen,             Do::CalendarValues},
    {kNextDay,              kNoScreen,             Do::NextDay},
    {kApplyOptions,         kNoScreen,             Do::ApplyOptions},
    {kMarkImagesShown,      kNoScreen,             Do::MarkImagesShown},

    {kTitleCreate,          kTitleScreenId,        Do::Open},
    {kTitleOpen,            kTitleScreenId,        Do::Op,          Arg::P,    kWaits},
    {kTitleStart,           kTitleScreenId,        Do::HandOver,    Arg::Zero, kWaits,     kRoomTitle},
    {kTitleClose,           kTitleScreenId,        Do::Op,          Arg::One,  kWaits},

    {kOptionCreate,         kOptionScreenId,       Do::Open},
    {kOptionOpen,           kOptionScreenId,       Do::Op,          Arg::P,    kWaits},
    {kOptionStart,          kOptionScreenId,       Do::HandOver,    Arg::Zero, kWaits,     kRoomOptions},
    {kOptionClose,          kOptionScreenId,       Do::Op,          Arg::One,  kWaits},

    // The display screens have no operation of their own for x2: the refresh alone, at once.
    {kCalendarCreate,       kCalendarScreenId,     Do::OpenRefresh},
    {kCalendarOpen,         kCalendarScreenId,     Do::RefreshOp,   Arg::P,    kWaits},
    {kCalendarRefresh,      kCalendarScreenId,     Do::Refresh,     Arg::P,    kWaits},
    {kCalendarClose,        kCalendarScreenId,     Do::Op,          Arg::Zero, kCompletes},
    {kCalendarCloseEnd,     kCalendarScreenId,     Do::Op,          Arg::One,  kCompletes},
    {kCalendarIdle,         kCalendarScreenId,     Do::Wait},

    {kPlateCreate,          kPlateScreenId,        Do::OpenRefresh},
    {kPlateOpen,            kPlateScreenId,        Do::RefreshOp,   Arg::P,    kWaits},
    {kPlateRefresh,         kPlateScreenId,        Do::Refresh,     Arg::P,    kWaits},
    {kPlateClose,           kPlateScreenId,        Do::Op,          Arg::Zero, kCompletes},
    {kPlateCloseEnd,        kPlateScreenId,        Do::Op,          Arg::One,  kCompletes},
    {kPlateIdle,            kPlateScreenId,        Do::Wait},

    {kBodyCreate,           kBodyScreenId,         Do::OpenRefresh},
    {kBodyOpen,             kBodyScreenId,         Do::RefreshOp,   Arg::P,    kWaits},
    {kBodyRefresh,          kBodyScreenId,         Do::Refresh,     Arg::P,    kWaits},
    {kBodyClose,            kBodyScreenId,         Do::Op,          Arg::Zero, kCompletes},
    {kBodyCloseEnd,         kBodyScreenId,         Do::Op,          Arg::One,  kCompletes},
    {kBodyIdle,             kBodyScreenId,         Do::Wait},

    {kStatusCreate,         kStatusScreenId,       Do::Open},
    {kStatusOpen,           kStatusScreenId,       Do::Op,          Arg::P,    kWaits},
    {kStatusUpdate,         kStatusScreenId,       Do::Op,          Arg::Zero, kWaits},
    {kStatusClose,          kStatusScreenId,       Do::Op,          Arg::Zero, kCompletes},
    {kStatusCloseEnd,       kStatusScreenId,       Do::Op,          Arg::One,  kCompletes},
    {kStatusIdle,           kStatusScreenId,       Do::Wait},

    {kScheduleCreate,       kScheduleScreenId,     Do::Open},
    {kScheduleOpen,         kScheduleScreenId,     Do::Op,          Arg::P,    kWaits},
    {kScheduleStart,        kScheduleScreenId,     Do::HandOver,    Arg::Zero, kWaits,     kRoomSchedule},
    {kScheduleClose,        kScheduleScreenId,     Do::HandOver,    Arg::One,  kCompletes, kRoomScheduleGone},

    {kMapCreate,            kMapScreenId,          Do::Open},
    {kMapOpen,              kMapScreenId,          Do::Op,          Arg::P,    kWaits},
    {kMapStart,             kMapScreenId,          Do::HandOver,    Arg::Zero, kWaits,     kRoomMap},
    {kMapClose,             kMapScreenId,          Do::Op,          Arg::Zero, kCompletes},
    {kMapCloseEnd,          kMapScreenId,          Do::Op,          Arg::One,  kCompletes},

    {kShopCreate,           kShopScreenId,         Do::Open},
    {kShopOpen,             kShopScreenId,         Do::Op,          Arg::P,    kWaits},
    {kShopStart,            kShopScreenId,         Do::HandOver,    Arg::Zero, kWaits,     kRoomShop},
    {kShopClose,            kShopScreenId,         Do::Op,          Arg::Zero, kCompletes},
    {kShopCloseEnd,         kShopScreenId,         Do::Op,          Arg::One,  kCompletes},
    {kShopIdle,             kShopScreenId,         Do::Wait},

    {kNameEntryCreate,      kNameEntryScreenId,    Do::Open},
    {kNameEntryOpen,        kNameEntryScreenId,    Do::Op,          Arg::P,    kWaits},
    {kNameEntryStart,       kNameEntryScreenId,    Do::HandOver,    Arg::Zero, kWaits,     kRoomNameEntry},
    {kNameEntryClose,       kNameEntryScreenId,    Do::Op,          Arg::One,  kCompletes},

    {kCommandMenuCreate,    kCommandMenuScreenId,  Do::Open},
    {kCommandMenuOpen,      kCommandMenuScreenId,  Do::Op,          Arg::P,    kWaits},
    {kCommandMenuStart,     kCommandMenuScreenId,  Do::HandOver,    Arg::Zero, kWaits,     kRoomCommandMenu},
    {kCommandMenuClose,     kCommandMenuScreenId,  Do::Op,          Arg::Zero, kWaits},
    {kCommandMenuCloseEnd,  kCommandMenuScreenId,  Do::Op,          Arg::One,  kCompletes},
    {kCommandMenuIdle,      kCommandMenuScreenId,  Do::Wait},

    {kSaveLoadCreate,       kSaveLoadScreenId,     Do::Open},
    {kSaveLoadMode,         kSaveLoadScreenId,     Do::Op,          Arg::P,    kWaits},
    {kSaveLoadStart,        kSaveLoadScreenId,     Do::HandOver,    Arg::Zero, kWaits,     kRoomSaveLoad},
    {kSaveLoadClose,        kSaveLoadScreenId,     Do::Op,          Arg::One,  kCompletes},
    {kSaveLoadCloseEnd,     kSaveLoadScreenId,     Do::Op,          Arg::One,  kCompletes},
    {kSaveLoadIdle,         kSaveLoadScreenId,     Do::Wait},

    {kMoneyCreate,          kMoneyScreenId,        Do::Open},
    {kMoneyOpen,            kMoneyScreenId,        Do::Op,          Arg::P,    kWaits},
    {kMoneyUpdate,          kMoneyScreenId,        Do::Op,          Arg::Zero, kWaits},
    {kMoneyClose,           kMoneyScreenId,        Do::Op,          Arg::Zero, kWaits},
    {kMoneyCloseEnd,        kMoneyScreenId,        Do::Op,          Arg::One,  kCompletes},
    {kMoneyIdle,            kMoneyScreenId,        Do::Wait},

    {kAlbumCreate,          kAlbumScreenId,        Do::Open},
    {kAlbumShow,            kAlbumScreenId,        Do::Op,          Arg::P,    kWaits},
    {kAlbumStart,           kAlbumScreenId,        Do::HandOver,    Arg::Zero, kWaits,     kRoomAlbum},
    {kAlbumHide,            kAlbumScreenId,        Do::Op,          Arg::One,  kCompletes},

    {kBattleStatusCreate,   kBattleStatusScreenId, Do::Open},
    {kBattleStatusOpen,     kBattleStatusScreenId, Do::Op,          Arg::P,    kWaits},
    {kBattleStatusRefresh,  kBattleStatusScreenId, Do::Op,          Arg::Zero, kWaits},
    {kBattleStatusClose,    kBattleStatusScreenId, Do::Op,          Arg::Zero, kCompletes},
    {kBattleStatusCloseEnd, kBattleStatusScreenId, Do::Op,          Arg::One,  kCompletes},
    {kBattleStatusIdle,     kBattleStatusScreenId, Do::Wait},

    {kBattleListCreate,     kBattleListScreenId,   Do::Open},
    {kBattleListOpen,       kBattleListScreenId,   Do::Op,          Arg::P,    kWaits},
    {kBattleListRefresh,    kBattleListScreenId,   Do::Op,          Arg::Zero, kWaits},
    {kBattleListClose,      kBattleListScreenId,   Do::Op,          Arg::Zero, kCompletes},
    {kBattleListCloseEnd,   kBattleListScreenId,   Do::Op,          Arg::One,  kCompletes},
    {kBattleListIdle,       kBattleListScreenId,   Do::Wait},
};

// The schedule screen has two rows because its start waits for the screen to go idle, while its
// close waits until the task has left the collection.
const TRoomTask::WaitingPhase TRoomTask::kWaitingPhases[] = {
    // phase             screen                 until          passes on
    {kRoomCommandMenu,   kCommandMenuScreenId,  Until::Choice},
    {kRoomSchedule,      kScheduleScreenId,     Until::Idle},
    {kRoomScheduleGone,  kScheduleScreenId,     Until::Gone},
    {kRoomMap,           kMapScreenId,          Until::Idle},
    {kRoomShop,          kShopScreenId,         Until::Idle},
    {kRoomNameEntry,     kNameEntryScreenId,    Until::Idle},
    {kRoomTitle,         kTitleScreenId,        Until::Idle,   Hands::Selection},
    {kRoomOptions,       kOptionScreenId,       Until::Idle},
    {kRoomAlbum,         kAlbumScreenId,        Until::Idle},
    {kRoomSaveLoad,      kSaveLoadScreenId,     Until::Idle,   Hands::SaveResult},
};
// clang-format on

TRoomTask::TRoomTask(TRoomHost& host) : TTask(kRoomRestart), host_(host) {}

TRoomTask::~TRoomTask() = default;

bool TRoomTask::OnStart() {
    pending_ = -1;
    return true;
}

void TRoomTask::MarkDestroyed() {
    host_.RoomSystem().Reset();
    TTask::MarkDestroyed();
}

// The values are copied before the call returns, so the sender's array need not outlive it. There
// is one slot and no queue: a command that arrives before the last one completes replaces it.
int32_t TRoomTask::OnScreenCommandMessage(int32_t message, int32_t count, intptr_t values) {
    if (message != kGameMessageCommand || count < 2 || values == 0)
        return 0;
    const auto* v = reinterpret_cast<const int32_t*>(values);
    pending_ = v[0];
    param_ = v[1];
    if (trace_)
        trace_->OnCommand(pending_, param_);
    // Without this the core could run the script on past the command before the room takes its
    // first step.
    if (gCore* core = host_.RoomSystem().Core())
        core->RequestLeave();
    return 0;
}

int32_t TRoomTask::GetInt(const char16_t* name) {
    gMemory* memory = host_.RoomSystem().Memory();
    return memory ? memory->GetInt(name) : 0;
}

void TRoomTask::SetInt(const char16_t* name, int32_t value) {
    if (gMemory* memory = host_.RoomSystem().Memory())
        memory->SetInt(name, value);
}

void TRoomTask::SetSystem(int32_t number, int32_t value) {
    if (gMemory* memory = host_.RoomSystem().Memory())
        memory->SetSystemInt(0, number, value);
    if (trace_)
        trace_->OnSystemWrite(number, value);
}

// Null means either that no task has the id or that the task there is not a TGameScreen. Open has
// to tell the two apart; the other callers treat them alike.
TGameScreen* TRoomTask::Screen(int32_t id) const {
    return dynamic_cast<TGameScreen*>(host_.RoomTasks().Find(id));
}

void TRoomTask::Update() {
    // An unfinished command takes the whole frame: neither the script nor a waiting phase moves,
    // and the generator below is not moved on either.
    if (!RunScreenCommand())
        return;
    TSystem& system = host_.RoomSystem();
    // Read for its side effect: it moves the core's generator on.
    GetInt(u"@RAND");
    switch (GetPhase()) {
        case kRoomRestart:
            system.Reset();
            if (!scriptPhase_) {
                system.StartScript(scriptFile_, startLabel_);
                if (loadSlot_ >= 0) {
                    if (gCore* core = system.Core())
                        core->LoadFromSlot(loadSlot_);
                }
            }
            MarkMenuTask();
            SetPhase(kRoomRunScript, 0);
            break;
        case kRoomRunScript:
            if (scriptPhase_)
                scriptPhase_();
            else if (GetArg() == 0 && !system.RunCoreFrames(host_.RoomTime()) && !CoreSpun(system))
                SetArg(1, 0);
            // A command the script just issued takes its first step in this frame.
            RunScreenCommand();
            break;
        default:
            // Phases 2 to 11 all have a row: phase 6, for example, is kRoomShop and waits for the
            // shop screen to go idle.
            if (auto wait = std::ranges::find(kWaitingPhases, GetPhase(), &WaitingPhase::phase);
                wait != std::end(kWaitingPhases))
                Wait(*wait);
            break;
    }
}

// Looks at the screen once a frame and counts on the arg being 0 when the phase begins; otherwise
// a Choice wait would not look at the result. Only a Gone wait ends because the screen is missing;
// the other two stay in their phase.
void TRoomTask::Wait(const WaitingPhase& wait) {
    TGameScreen* screen = Screen(wait.screen);
    switch (wait.until) {
        case Until::Choice:
            if (screen && GetArg() == 0) {
                // Negative means nothing is chosen yet, while 0 is a real choice. The screen's own
                // phase is not asked, so the script goes on as soon as there is a result.
                const int32_t choice = screen->Result();
                if (choice >= 0) {
                    SetInt(u"$RoomMenuResult", choice);
                    SetPhase(kRoomRunScript, 0);
                }
            }
            return;
        case Until::Gone:
            if (!screen)
                SetPhase(kRoomRunScript, 0);
            return;
        case Until::Idle: break;
    }
    if (!screen)
        return;
    // The first pass only sets the arg, and idleness counts from the next one. A phase that still
    // reads 0 when the wait begins is thus not taken for a finished screen.
    if (GetArg() == 0) {
        SetArg(1, 0);
        return;
    }
    if (screen->GetPhase() != 0)
        return;
    if (wait.hands == Hands::Selection)
        SetSystem(kSysSelete, screen->Result());
    if (wait.hands == Hands::SaveResult) {
        // The save or load's outcome for the script, unless a load replaced the game.
        gCore* core = host_.RoomSystem().Core();
        // A save that worked (save_result 1, last_slot_load false) writes 1 and a cancelled one
        // writes 0. After a load that worked nothing is written, and kSysResult keeps what it
        // holds.
        if (core && !(core->save_result == 1 && core->last_slot_load))
            SetSystem(kSysResult, core->save_result);
    }
    SetPhase(kRoomRunScript, 0);
}

void TRoomTask::Draw() {
    // The stage draws itself into the canvas's layer 0; nothing more to hand on here.
}

// Steps at most one command. Update calls it at the head of the frame and again after the script's
// frames; on false the command is asked again next frame, unless a new message replaces it.
bool TRoomTask::RunScreenCommand() {
    if (pending_ < 0)
        return true;
    // A number outside the range is dropped and the trace hears no OnDone for it. One inside the
    // range but without a row does get an OnDone, since Step answers true.
    if (pending_ < screen_cmd::kFirst || pending_ > screen_cmd::kLast) {
        pending_ = -1;
        return true;
    }
    const int32_t command = pending_;
    const bool done = Step(command, param_);
    // A step may have been replaced by a new message meanwhile; only the finished one clears.
    if (done && pending_ == command) {
        pending_ = -1;
        if (trace_)
            trace_->OnDone(command);
    }
    return done;
}

void TRoomTask::Open(int32_t id) {
    // A repeated create command keeps the standing screen. The second test catches a task that is
    // not a screen, for which Screen answers null, so that no other task is added under its id.
    if (Screen(id) || host_.RoomTasks().Find(id))
        return;
    auto it = makers_.find(id);
    // Without a maker nothing is added, yet the create command completes. Later commands follow
    // their row's missing entry: kMapOpen would stay pending, kMapClose would complete.
    if (it == makers_.end() || !it->second)
        return;
    host_.RoomTasks().AddTaskStarted(id, it->second(host_.RoomScreenHost()), 0);
}

void TRoomTask::Refresh(int32_t id) {
    TGameScreen* screen = Screen(id);
    auto list = std::ranges::find(kRefreshLists, id, &RefreshList::screen);
    if (!screen || list == std::end(kRefreshLists))
        return;
    // The screen gets bare numbers, so their order is all that tells them apart: the plate screen
    // receives $Gold first and $Age second. Without a memory object they are all 0, but the count
    // stays the same.
    std::vector<int32_t> values;
    values.reserve(list->names.size());
    for (const char16_t* name : list->names)
        values.push_back(GetInt(name));
    screen->SetValues(values);
}

// Works from $Year and $Month alone. Year 1441, month 4 gives 12 * 1441 + 4 - 17284 = 12, so
// $GameM is 12 and $GameY is 1; one month earlier they are 11 and 0.
void TRoomTask::CalendarValues() {
    const int32_t y = GetInt(u"$Year");
    const int32_t m = GetInt(u"$Month");
    SetInt(u"$MonthStartWeek", Weekday(y, m, 1));
    SetInt(u"$MonthDays", MonthDays(y, m));
    SetInt(u"$Season", SeasonOf(m));
    const int32_t g = 12 * y + m - kGameMonthBase;
    // Integer division drops the fraction towards zero: year 1440, month 1 gives $GameM -3 but
    // $GameY 0.
    SetInt(u"$GameY", g / 12);
    SetInt(u"$GameM", g);
}

// Moves the date on and rewrites what goes with the day. $MonthStartWeek, $MonthDays and $Season
// are left alone, so after a change of month they belong to the old one until kCalendarValues
// runs.
void TRoomTask::NextDayValues() {
    int32_t y = GetInt(u"$Year");
    int32_t m = GetInt(u"$Month");
    int32_t d = GetInt(u"$Day");
    NextDay(y, m, d);
    SetInt(u"$Year", y);
    SetInt(u"$Month", m);
    SetInt(u"$Day", d);
    SetInt(u"$Week", Weekday(y, m, d));
    const int32_t g = 12 * y + m - kGameMonthBase;
    SetInt(u"$GameY", g / 12);
    SetInt(u"$GameM", g);
}

void TRoomTask::MarkImagesShown() {
    if (TNamedFlagTable* table = host_.RoomSystem().GetImgDispTable())
        table->SetAllExcept(u"");
}

void TRoomTask::MarkMenuTask() {
    gCore* core = host_.RoomSystem().Core();
    if (MenuDwarf* menu = core ? MenuTaskOf(*core) : nullptr)
        menu->Depth = static_cast<int32_t>(kMenuRestartMark);
}

// The steps in this switch complete in a single call, whatever they found to do. The rest need
// their screen and may take many frames.
bool TRoomTask::Step(int32_t command, int32_t param) {
    auto row = std::ranges::find(kCommands, command, &CommandRow::command);
    // Everything else in the range (102, 226, 227 among them) completes doing nothing.
    if (row == std::end(kCommands))
        return true;
    switch (row->step) {
        case Do::CalendarValues: CalendarValues(); return true;
        case Do::NextDay: NextDayValues(); return true;
        case Do::ApplyOptions: host_.ApplyOptionVariables(); return true;
        case Do::MarkImagesShown: MarkImagesShown(); return true;
        case Do::Open: Open(row->screen); return true;
        case Do::OpenRefresh:
            Open(row->screen);
            // If Open could not make the screen, this finds none and returns. A screen that
            // already stood gets its values anew.
            Refresh(row->screen);
            return true;
        default: break;
    }
    TGameScreen* screen = Screen(row->screen);
    // With kWaits a missing screen answers false, which leaves the command pending and holds up
    // the script. With kCompletes it answers true, as for kMapClose: a screen that is gone needs
    // no closing.
    return screen ? ScreenStep(*row, *screen, param) : row->missing == kCompletes;
}

bool TRoomTask::ScreenStep(const CommandRow& row, TGameScreen& screen, int32_t param) {
    // The script's parameter counts only for Arg::P. kMapClose and kMapCloseEnd thus reach the
    // screen with 0 and 1, whatever the script sent.
    const int32_t arg = row.arg == Arg::P ? param : row.arg == Arg::One ? 1 : 0;
    switch (row.step) {
        case Do::Refresh: Refresh(row.screen); return true;
        case Do::RefreshOp: Refresh(row.screen); return screen.Operation(row.command, arg);
        case Do::Op: return screen.Operation(row.command, arg);
        case Do::HandOver:
            if (!screen.Operation(row.command, arg))
                return false;
            // When this step ran at the head of Update, the switch there sees the new phase in the
            // same frame. The pass that an Idle wait gives up at its start covers this.
            SetPhase(row.phase, 0);
            return true;
        // A closing screen counts as done even if its phase is not 0, so the script is not held up
        // until it has gone.
        case Do::Wait: return screen.IsEnding() || screen.GetPhase() == 0;
        default: return true;
    }
}
