#include "commands/commands.h"

#include "engine/core.h"
#include "engine/system.h"
#include "script/thread.h"

// The script machine knows its host only as a ScriptHost; the engine's threads run on the core.
gCore* CommandCore(const CommandArgs& args) { return dynamic_cast<gCore*>(&args.Caller().Host()); }

gMusic* CommandMusic(gCore& core) { return core.System().Music(); }

CommandHandler OnCore(CoreCommand command) {
    return [command](CommandArgs& args) {
        if (gCore* core = CommandCore(args))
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
