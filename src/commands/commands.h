// The built-in commands that opcode 0x05 calls, one family to a source, and the registration
// that puts every handler into a command table. Handlers read their arguments only through
// CommandArgs and act on the system object and its core directly.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "core/wide_string.h"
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
// The document frames, the message log and the text output.
void RegisterDocumentCommands(TCommandTable& table);
// The click, click-jump, sound and clock waits.
void RegisterWaitCommands(TCommandTable& table);
// Building and running the core's menu.
void RegisterMenuCommands(TCommandTable& table);

// A script's format over int32 numbers, cut at its first U+0000, in full-width forms when asked.
std::u16string FormatScriptNumbers(const std::u16string& format, std::span<const FormatArg> numbers,
                                   bool fullWidth);

// The running system's core; null before it is made (a command then does nothing).
gCore* CommandCore();
// A handler that runs only when there is a core.
using CoreCommand = void (*)(gCore& core, CommandArgs& args);
CommandHandler OnCore(CoreCommand command);
