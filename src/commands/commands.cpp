#include "commands/commands.h"

#include "engine/core.h"
#include "engine/system.h"

gCore* CommandCore() { return gSystem ? gSystem->Core() : nullptr; }

CommandHandler OnCore(CoreCommand command) {
    return [command](CommandArgs& args) {
        if (gCore* core = CommandCore())
            command(*core, args);
    };
}

void RegisterCommands(TCommandTable& table) {
    RegisterCoreCommands(table);
    RegisterSaveCommands(table);
    RegisterThreadCommands(table);
    RegisterStringCommands(table);
    RegisterDocumentCommands(table);
    RegisterWaitCommands(table);
    RegisterMenuCommands(table);
}
