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
class gGraphic;
class gMusic;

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
// Sprites, background pairs, the stage's offset and modes, the banks and the image flags.
void RegisterGraphicsCommands(TCommandTable& table);
// Sound effects, voices, music, the movie, the shake and the screen fade.
void RegisterSoundCommands(TCommandTable& table);
// The speaker and the actors' records.
void RegisterActorCommands(TCommandTable& table);

// The core whose thread calls the command; null for a thread of another host (a command then
// does nothing).
gCore* CommandCore(const CommandArgs& args);
// The sound manager of the core's system; null when it has none (the commands then only take
// their arguments). The stage is the system's Stage(), null in the same way.
gMusic* CommandMusic(gCore& core);
// The speaker's voice: nothing when the actor's voice is off, else the mark in the current
// frame, then the file on the voice entry (0x1008 when it does not load).
void PlaySpeakerVoice(gCore& core, const std::u16string& file);
// A handler that runs only when there is a core.
using CoreCommand = void (*)(gCore& core, CommandArgs& args);
CommandHandler OnCore(CoreCommand command);
