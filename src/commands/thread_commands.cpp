// Starting, ending and switching the core's script threads.
#include "commands/commands.h"
#include "engine/core.h"
#include "script/code_file.h"
#include "script/script_errors.h"
#include "script/thread_table.h"

namespace {

constexpr uint32_t kCmdStartThread = 0x1701;
constexpr uint32_t kCmdFreeThread = 0x1702;
constexpr uint32_t kCmdSwitchThread = 0x1703;

// (slot, file, label, type). The label is looked up before the thread is made: a thread's
// own start would run a missing label's file from offset 0, which this command refuses.
void StartThread(gCore& core, CommandArgs& args) {
    if (args.Left() < 4)
        return;
    const int32_t type = args.PopInt();
    const std::u16string label = args.PopString();
    const std::u16string file = args.PopString();
    const int32_t slot = args.PopInt();
    if (slot < 0 || slot >= kThreadSlots || core.Threads().Used(slot) ||
        !core.GetObjectBank().HasLabel(file, label) || !core.RegisterObject(slot, file, label, type))
        ThrowScriptFault(ScriptFault::kThreadStart, file);
}

void FreeThread(gCore& core, CommandArgs& args) {
    if (args.Left() >= 1)
        core.FreeThreadSlot(args.PopInt());
}

// The slot is read only when it is the one argument; otherwise the next used slot.
void SwitchThread(gCore& core, CommandArgs& args) {
    core.NextUsedSlot(args.Count() == 1 ? args.PopInt() : -1);
}

}  // namespace

void RegisterThreadCommands(TCommandTable& table) {
    table.Set(kCmdStartThread, OnCore(StartThread));
    table.Set(kCmdFreeThread, OnCore(FreeThread));
    table.Set(kCmdSwitchThread, OnCore(SwitchThread));
}
