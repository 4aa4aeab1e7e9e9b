#include "commands/commands.h"

#include "engine/core.h"
#include "engine/system.h"
#include "present/graphic_manager.h"

gCore* CommandCore() { return gSystem ? gSystem->Core() : nullptr; }

gGraphic* CommandStage(gCore& core) { return dynamic_cast<gGraphic*>(core.System().Graphic()); }

gMusic* CommandMusic(gCore& core) { return core.System().Music(); }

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
    RegisterGraphicsCommands(table);
    RegisterSoundCommands(table);
    RegisterActorCommands(table);
}
