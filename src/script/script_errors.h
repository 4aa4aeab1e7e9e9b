// The script machine's two kinds of error code. Faults thrown as TError stop the game;
// error-box codes are shown by the core's error box and the script goes on. The two share
// several numbers with different meanings (0x100c is both a saved thread's missing code
// file and a failed jump to a label name), so each has its own type and never stands for
// the other.
#pragma once
#include <cstdint>
#include <string>

#include "core/error.h"
#include "core/serializer.h"

// Codes thrown as TError.
enum class ScriptFault : uint32_t {
    kBadCode = 0x1002,                       // opcode not in the table, call or menu run without its marker
    kIntegerOfString = 0x1003,               // integer use of a string variable
    kStoreIntoLiteral = 0x1004,              // a store into a literal value
    kSystemVariable = 0x1005,                // unknown or read-only system variable
    kStringOfNumber = 0x1006,                // string use of an integer or flag variable
    kThreadStart = 0x1008,                   // a thread that cannot be started
    kValueType = 0x100a,                     // a value type outside 0 to 2
    kVariableMap = 0x100b,                   // the variable map cannot be loaded at start-up
    kSavedCodeMissing = 0x100c,              // a saved thread's code file cannot be loaded
    kDamagedRecord = kErrorSectionMismatch,  // 0x100D: a saved record that does not read back
    kBankMissing = 0x1010,                   // a thread's code bank missing when saving
    kVariableNotFound = 0x1012,              // a variable not found, or an index past its size
};

// Codes of the core's error box.
enum class ErrorBoxCode : uint32_t {
    kFarJump = 0x1000,      // "#filegoto"
    kFarCall = 0x1001,      // "#filecall"
    kSpriteImage = 0x1002,  // "#spr.image"
    kMenuIconDef = 0x1003,  // "#menu.icon.def"
    kImageSpec = 0x1004,    // a picture file named wrongly
    kMenuImage = 0x1005,    // "#menu.image"
    kImageOpen = 0x1006,    // a picture file that does not open
    kSoundEffect = 0x1007,  // "#se.play"
    kVoice = 0x1008,        // "#voice"
    kMusic = 0x1009,        // "#bgm.play"
    kMovie = 0x100a,        // "#media.play"
    kActorVoice = 0x100b,   // "#act.voice"
    kJumpToLabel = 0x100c,  // "#sgoto"
    kCallToLabel = 0x100d,  // "#scall"
};

constexpr uint32_t FaultCode(ScriptFault fault) { return static_cast<uint32_t>(fault); }

[[noreturn]] inline void ThrowScriptFault(ScriptFault fault) { ThrowError(static_cast<uint32_t>(fault)); }
[[noreturn]] inline void ThrowScriptFault(ScriptFault fault, const std::u16string& message) {
    ThrowErrorMessage(static_cast<uint32_t>(fault), message);
}
