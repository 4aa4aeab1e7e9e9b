// The save commands: the texts a save writes, the record and snapshot switches, the wait for
// the script and the save into a slot.
#include <memory>

#include "commands/commands.h"
#include "engine/core.h"
#include "script/script_value.h"

namespace {

constexpr uint32_t kCmdSaveTexts = 0x1301;
constexpr uint32_t kCmdRecordEnabled = 0x1302;
constexpr uint32_t kCmdScriptWait = 0x1303;
constexpr uint32_t kCmdSaveToSlot = 0x1304;
constexpr uint32_t kCmdStockRequest = 0x1305;

// (subject, comment): the value objects themselves move into the core, so a later change of
// the variables they name changes the next save's texts. A provider without text (an INT
// variable, say) gives the default text when the save reads it.
void SaveTexts(gCore& core, CommandArgs& args) {
    if (args.Left() < 2)
        return;
    std::unique_ptr<TScriptValue> comment = args.Pop();
    std::unique_ptr<TScriptValue> subject = args.Pop();
    core.SetSaveTextProviders(std::move(subject), std::move(comment));
}

// Both fields are 16 bits, as saved: 65536 stores 0.
void RecordEnabled(gCore& core, CommandArgs& args) {
    if (args.Left() >= 1)
        core.record_enabled = static_cast<int16_t>(args.PopInt());
}

void StockRequest(gCore& core, CommandArgs& args) {
    if (args.Left() >= 1)
        core.stock_request = static_cast<int16_t>(args.PopInt());
}

// The core refuses a slot outside the last scan, and everything before the first one.
void SaveToSlot(gCore& core, CommandArgs& args) {
    if (args.Left() >= 1)
        core.SaveToSlot(args.PopInt());
}

}  // namespace

void RegisterSaveCommands(TCommandTable& table) {
    table.Set(kCmdSaveTexts, OnCore(SaveTexts));
    table.Set(kCmdRecordEnabled, OnCore(RecordEnabled));
    table.Set(kCmdScriptWait, OnCore([](gCore& core, CommandArgs&) { core.RequestScriptWait(); }));
    table.Set(kCmdSaveToSlot, OnCore(SaveToSlot));
    table.Set(kCmdStockRequest, OnCore(StockRequest));
}
