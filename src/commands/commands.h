// The built-in commands that opcode 0x05 calls, one family to a source, and the registration
// that puts every handler into a command table. Handlers read their arguments only through
// CommandArgs and act on the system object and its core directly.
#pragma once
#include <cstdint>

#include "script/command_table.h"

class gCore;

// Every family below.
void RegisterCommands(TCommandTable& table);
// Quit, restart, title, flags, the screen command to the game, the discards and the ids that
// do nothing.
void RegisterCoreCommands(TCommandTable& table);
// The save texts, the record and snapshot switches, the script wait and saving into a slot.
void RegisterSaveCommands(TCommandTable& table);
// Starting, ending and switching script threads.
void RegisterThreadCommands(TCommandTable& table);
// Copy, compare, length, clear, append and number formatting.
void RegisterStringCommands(TCommandTable& table);

// The running system's core; null before it is made (a command then does nothing).
gCore* CommandCore();
// A handler that runs only when there is a core.
using CoreCommand = void (*)(gCore& core, CommandArgs& args);
CommandHandler OnCore(CoreCommand command);
