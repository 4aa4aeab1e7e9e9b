// The waits a script starts: a time span, the game clock reaching a time, a click (with the
// click task's settings), and the click-jump that runs beside the thread.
#include <array>
#include <cstdint>

#include "commands/commands.h"
#include "engine/core.h"
#include "present/text_tasks.h"
#include "present/wait_tasks.h"

namespace {

constexpr uint32_t kCmdTimeWait = 0x1101;
constexpr uint32_t kCmdClockWait = 0x1102;
constexpr uint32_t kCmdClick = 0x1103;
constexpr uint32_t kCmdLineClick = 0x1104;
constexpr uint32_t kCmdPageClick = 0x1105;
constexpr uint32_t kCmdArmJump = 0x1106;
constexpr uint32_t kCmdClickParams = 0x1107;
constexpr uint32_t kCmdIconAlign = 0x1108;
constexpr uint32_t kCmdDisarmJump = 0x1109;

constexpr int32_t kCurrentFrameMask = 1;
constexpr int32_t kClickSettings = 3;
constexpr int32_t kIconValues = 4;

template <typename T>
T* Task(gCore& core, int32_t code) {
    return dynamic_cast<T*>(core.StandingTask(code));
}

void TimeWait(gCore& core, CommandArgs& args) {
    auto* task = Task<Code4Dwarf>(core, kJobCode4);
    if (!task || args.Left() < 1)
        return;
    task->Start(&args.Caller(), Code4Dwarf::kTime, args.PopInt());
    core.AddTask(task);
}

void ClockWait(gCore& core, CommandArgs& args) {
    auto* task = Task<Code5Dwarf>(core, kJobCode5);
    if (!task || args.Left() < 1)
        return;
    task->Start(&args.Caller(), static_cast<uint32_t>(args.PopInt()));
    core.AddTask(task);
}

// The type is read only when it is the one argument.
void Click(gCore& core, CommandArgs& args) {
    auto* task = Task<ClickDwarf>(core, kJobClick);
    if (!task)
        return;
    task->Start(&args.Caller(), args.Count() == 1 ? args.PopInt() : 0, 0);
    core.AddTask(task);
}

// The click of a line or page end shows the current frame first.
template <int32_t kType>
void FrameClick(gCore& core, CommandArgs& args) {
    auto* task = Task<ClickDwarf>(core, kJobClick);
    if (!task)
        return;
    task->Start(&args.Caller(), kType, kType);
    core.ShowFramesAndAddTask(kCurrentFrameMask, true, task);
}

// A running click-jump is finished and started again in place: the list holds it once. One
// that is not listed counts as ended (a reset leaves it unlisted with its ended flag clear). A
// negative position leaves it idle and off the list.
void ArmJump(gCore& core, CommandArgs& args) {
    auto* task = Task<ClickGotoDwarf>(core, kJobClickGoto);
    if (!task || args.Left() < 1)
        return;
    const int32_t pos = args.PopInt();
    if (pos >= 0 && (task->IsEnded() || !core.IsListed(task)))
        core.AddTask(task);
    else if (!task->IsEnded())
        task->Finish();
    task->Start(&args.Caller(), pos);
}

void DisarmJump(gCore& core, CommandArgs& args) {
    auto* task = Task<ClickGotoDwarf>(core, kJobClickGoto);
    if (!task)
        return;
    if (!task->IsEnded())
        task->Finish();
    task->Start(&args.Caller(), -1);
}

// (a, [b], [c]): 1 to 3 values, the missing ones 0; other counts change nothing.
void ClickParams(gCore& core, CommandArgs& args) {
    auto* task = Task<ClickDwarf>(core, kJobClick);
    const int32_t argc = args.Count();
    if (!task || argc < 1 || argc > kClickSettings)
        return;
    std::array<int32_t, kClickSettings> v{};
    for (int32_t i = argc - 1; i >= 0; --i)
        v[size_t(i)] = args.PopInt();
    task->SetParams(v[0], v[1], v[2]);
}

// (icon, align, [x], [y]): 2 to 4 values; any other count passes zeros.
void IconAlign(gCore& core, CommandArgs& args) {
    auto* task = Task<ClickDwarf>(core, kJobClick);
    if (!task)
        return;
    const int32_t argc = args.Count();
    std::array<int32_t, kIconValues> v{};
    if (argc >= 2 && argc <= kIconValues) {
        for (int32_t i = argc - 1; i >= 0; --i)
            v[size_t(i)] = args.PopInt();
    }
    task->SetIconAlign(v[0], v[1], v[2], v[3]);
}

}  // namespace

void RegisterWaitCommands(TCommandTable& table) {
    table.Set(kCmdTimeWait, OnCore(TimeWait));
    table.Set(kCmdClockWait, OnCore(ClockWait));
    table.Set(kCmdClick, OnCore(Click));
    table.Set(kCmdLineClick, OnCore(FrameClick<1>));
    table.Set(kCmdPageClick, OnCore(FrameClick<2>));
    table.Set(kCmdArmJump, OnCore(ArmJump));
    table.Set(kCmdClickParams, OnCore(ClickParams));
    table.Set(kCmdIconAlign, OnCore(IconAlign));
    table.Set(kCmdDisarmJump, OnCore(DisarmJump));
}
