#include "game/room_task.h"

#include <string>

#include "engine/core.h"
#include "engine/system.h"
#include "game/calendar.h"
#include "graphics/screen_canvas.h"
#include "present/menu.h"
#include "script/check_table.h"
#include "script/variable_store.h"

namespace {

constexpr int32_t kFirstScreenCommand = 100;
constexpr int32_t kLastScreenCommand = 275;
// System variables the room writes by number: "$RESULT" and "$SELETE".
constexpr int32_t kSysResultNumber = -1;
constexpr int32_t kSysSeleteNumber = -2;
// Months since month 4 of year 1440.
constexpr int32_t kGameMonthBase = 17284;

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

}  // namespace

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

int32_t TRoomTask::OnScreenCommandMessage(int32_t message, int32_t count, intptr_t values) {
    if (message != kGameMessageCommand || count < 2 || values == 0)
        return 0;
    const auto* v = reinterpret_cast<const int32_t*>(values);
    pending_ = v[0];
    param_ = v[1];
    if (trace_)
        trace_->OnCommand(pending_, param_);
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

TGameScreen* TRoomTask::Screen(int32_t id) const {
    return dynamic_cast<TGameScreen*>(host_.RoomTasks().Find(id));
}

void TRoomTask::Update() {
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
        case kRoomCommandMenu:
            if (TGameScreen* menu = Screen(kCommandMenuScreenId); menu && GetArg() == 0) {
                const int32_t choice = menu->Result();
                if (choice >= 0) {
                    SetInt(u"$RoomMenuResult", choice);
                    SetPhase(kRoomRunScript, 0);
                }
            }
            break;
        case kRoomSchedule: WaitForScreen(kScheduleScreenId); break;
        case kRoomScheduleGone:
            if (!Screen(kScheduleScreenId))
                SetPhase(kRoomRunScript, 0);
            break;
        case kRoomMap: WaitForScreen(kMapScreenId); break;
        case kRoomShop: WaitForScreen(kShopScreenId); break;
        case kRoomNameEntry: WaitForScreen(kNameEntryScreenId); break;
        case kRoomTitle: WaitForScreen(kTitleScreenId); break;
        case kRoomOptions: WaitForScreen(kOptionScreenId); break;
        case kRoomAlbum: WaitForScreen(kAlbumScreenId); break;
        case kRoomSaveLoad: WaitForScreen(kSaveLoadScreenId); break;
        default: break;
    }
}

void TRoomTask::WaitForScreen(int32_t id) {
    TGameScreen* screen = Screen(id);
    if (!screen)
        return;
    if (GetArg() == 0) {
        SetArg(1, 0);
        return;
    }
    if (screen->GetPhase() != 0)
        return;
    const int32_t phase = GetPhase();
    if (phase == kRoomTitle)
        SetSystem(kSysSeleteNumber, screen->Result());
    if (phase == kRoomSaveLoad) {
        // The save or load's outcome for the script, unless a load replaced the game.
        gCore* core = host_.RoomSystem().Core();
        if (core && !(core->save_result == 1 && core->last_slot_load))
            SetSystem(kSysResultNumber, core->save_result);
    }
    SetPhase(kRoomRunScript, 0);
}

void TRoomTask::Draw() {
    // The stage draws itself into the canvas's layer 0; nothing more to hand on here.
}

bool TRoomTask::RunScreenCommand() {
    if (pending_ < 0)
        return true;
    if (pending_ < kFirstScreenCommand || pending_ > kLastScreenCommand) {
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

bool TRoomTask::Open(int32_t id) {
    if (Screen(id) || host_.RoomTasks().Find(id))
        return true;
    auto it = makers_.find(id);
    if (it == makers_.end() || !it->second)
        return true;
    host_.RoomTasks().AddTaskStarted(id, it->second(host_.RoomScreenHost()), 0);
    return true;
}

bool TRoomTask::Op(int32_t id, int32_t command, int32_t param, bool missing) {
    TGameScreen* screen = Screen(id);
    if (!screen)
        return missing;
    return screen->Operation(command, param);
}

bool TRoomTask::HandOver(int32_t id, int32_t command, int32_t param, int32_t phase) {
    TGameScreen* screen = Screen(id);
    if (!screen || !screen->Operation(command, param))
        return false;
    SetPhase(phase, 0);
    return true;
}

bool TRoomTask::Wait(int32_t id) {
    TGameScreen* screen = Screen(id);
    return !screen || screen->IsEnding() || screen->GetPhase() == 0;
}

void TRoomTask::Refresh(int32_t id) {
    TGameScreen* screen = Screen(id);
    if (!screen)
        return;
    static const std::vector<const char16_t*> kCalendar = {u"$Day", u"$Month", u"$Year"};
    static const std::vector<const char16_t*> kPlate = {u"$Gold", u"$Age"};
    static const std::vector<const char16_t*> kBody = {u"$Hip",    u"$Waist",  u"$Bust",
                                                       u"$Weight", u"$Height", u"$Policy"};
    const std::vector<const char16_t*>& names = id == kCalendarScreenId ? kCalendar
                                                : id == kPlateScreenId  ? kPlate
                                                                        : kBody;
    std::vector<int32_t> values;
    values.reserve(names.size());
    for (const char16_t* name : names)
        values.push_back(GetInt(name));
    screen->SetValues(values);
}

void TRoomTask::CalendarValues() {
    const int32_t y = GetInt(u"$Year");
    const int32_t m = GetInt(u"$Month");
    SetInt(u"$MonthStartWeek", Weekday(y, m, 1));
    SetInt(u"$MonthDays", MonthDays(y, m));
    SetInt(u"$Season", SeasonOf(m));
    const int32_t g = 12 * y + m - kGameMonthBase;
    SetInt(u"$GameY", g / 12);
    SetInt(u"$GameM", g);
}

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

bool TRoomTask::Step(int32_t c, int32_t p) {
    switch (c) {
        case 100: CalendarValues(); return true;
        case 101: NextDayValues(); return true;
        case 103: host_.ApplyOptionVariables(); return true;
        case 104: MarkImagesShown(); return true;

        case 110: return Open(kTitleScreenId);
        case 111: return Op(kTitleScreenId, c, p, false);
        case 112: return HandOver(kTitleScreenId, c, 0, kRoomTitle);
        case 113: return Op(kTitleScreenId, c, 1, false);

        case 115: return Open(kOptionScreenId);
        case 116: return Op(kOptionScreenId, c, p, false);
        case 117: return HandOver(kOptionScreenId, c, 0, kRoomOptions);
        case 118: return Op(kOptionScreenId, c, 1, false);

        case 120:
        case 130:
        case 140: {
            const int32_t id = c == 120 ? kCalendarScreenId : c == 130 ? kPlateScreenId : kBodyScreenId;
            Open(id);
            Refresh(id);
            return true;
        }
        case 121:
        case 131:
        case 141: {
            const int32_t id = c == 121 ? kCalendarScreenId : c == 131 ? kPlateScreenId : kBodyScreenId;
            if (!Screen(id))
                return false;
            Refresh(id);
            return Op(id, c, p, false);
        }
        // The screens have no operation of their own for these: the refresh alone, at once.
        case 122:
        case 132:
        case 142: {
            const int32_t id = c == 122 ? kCalendarScreenId : c == 132 ? kPlateScreenId : kBodyScreenId;
            if (!Screen(id))
                return false;
            Refresh(id);
            return true;
        }
        case 123: return Op(kCalendarScreenId, c, 0, true);
        case 124: return Op(kCalendarScreenId, c, 1, true);
        case 125: return Wait(kCalendarScreenId);
        case 133: return Op(kPlateScreenId, c, 0, true);
        case 134: return Op(kPlateScreenId, c, 1, true);
        case 135: return Wait(kPlateScreenId);
        case 143: return Op(kBodyScreenId, c, 0, true);
        case 144: return Op(kBodyScreenId, c, 1, true);
        case 145: return Wait(kBodyScreenId);

        case 150: return Open(kStatusScreenId);
        case 151: return Op(kStatusScreenId, c, p, false);
        case 152: return Op(kStatusScreenId, c, 0, false);
        case 153: return Op(kStatusScreenId, c, 0, true);
        case 154: return Op(kStatusScreenId, c, 1, true);
        case 155: return Wait(kStatusScreenId);

        case 160: return Open(kScheduleScreenId);
        case 161: return Op(kScheduleScreenId, c, p, false);
        case 162: return HandOver(kScheduleScreenId, c, 0, kRoomSchedule);
        case 163:
            return Screen(kScheduleScreenId) ? HandOver(kScheduleScreenId, c, 1, kRoomScheduleGone) : true;

        case 170: return Open(kMapScreenId);
        case 171: return Op(kMapScreenId, c, p, false);
        case 172: return HandOver(kMapScreenId, c, 0, kRoomMap);
        case 173: return Op(kMapScreenId, c, 0, true);
        case 174: return Op(kMapScreenId, c, 1, true);

        case 180: return Open(kShopScreenId);
        case 181: return Op(kShopScreenId, c, p, false);
        case 182: return HandOver(kShopScreenId, c, 0, kRoomShop);
        case 183: return Op(kShopScreenId, c, 0, true);
        case 184: return Op(kShopScreenId, c, 1, true);
        case 185: return Wait(kShopScreenId);

        case 200: return Open(kNameEntryScreenId);
        case 201: return Op(kNameEntryScreenId, c, p, false);
        case 202: return HandOver(kNameEntryScreenId, c, 0, kRoomNameEntry);
        case 203: return Op(kNameEntryScreenId, c, 1, true);

        case 210: return Open(kCommandMenuScreenId);
        case 211: return Op(kCommandMenuScreenId, c, p, false);
        case 212: return HandOver(kCommandMenuScreenId, c, 0, kRoomCommandMenu);
        case 213: return Op(kCommandMenuScreenId, c, 0, false);
        case 214: return Op(kCommandMenuScreenId, c, 1, true);
        case 215: return Wait(kCommandMenuScreenId);

        case 220: return Open(kSaveLoadScreenId);
        case 221: return Op(kSaveLoadScreenId, c, p, false);
        case 222: return HandOver(kSaveLoadScreenId, c, 0, kRoomSaveLoad);
        case 223:
        case 224: return Op(kSaveLoadScreenId, c, 1, true);
        case 225: return Wait(kSaveLoadScreenId);

        case 240: return Open(kMoneyScreenId);
        case 241: return Op(kMoneyScreenId, c, p, false);
        case 242: return Op(kMoneyScreenId, c, 0, false);
        case 243: return Op(kMoneyScreenId, c, 0, false);
        case 244: return Op(kMoneyScreenId, c, 1, true);
        case 245: return Wait(kMoneyScreenId);

        case 250: return Open(kAlbumScreenId);
        case 251: return Op(kAlbumScreenId, c, p, false);
        case 252: return HandOver(kAlbumScreenId, c, 0, kRoomAlbum);
        case 253: return Op(kAlbumScreenId, c, 1, true);

        case 260:
        case 270: return Open(c == 260 ? kBattleStatusScreenId : kBattleListScreenId);
        case 261:
        case 271: return Op(c == 261 ? kBattleStatusScreenId : kBattleListScreenId, c, p, false);
        case 262:
        case 272: return Op(c == 262 ? kBattleStatusScreenId : kBattleListScreenId, c, 0, false);
        case 263:
        case 273: return Op(c == 263 ? kBattleStatusScreenId : kBattleListScreenId, c, 0, true);
        case 264:
        case 274: return Op(c == 264 ? kBattleStatusScreenId : kBattleListScreenId, c, 1, true);
        case 265:
        case 275: return Wait(c == 265 ? kBattleStatusScreenId : kBattleListScreenId);

        // Everything else in the range (102, 226, 227 among them) completes doing nothing.
        default: return true;
    }
}
