// ScriptHost: the one way the script machine reaches the engine above it. The engine's core
// object implements it; tests and the script tool use small hosts of their own, so the
// machine runs alone.
#pragma once
#include <cstdint>
#include <string>

#include "script/script_errors.h"

class CommandArgs;
class ReadCheck;
class TCommandTable;
class TScriptBankList;
class Thread;
class gMemory;

class ScriptHost {
public:
    virtual ~ScriptHost() = default;

    // The read-point table of a compiled script: an existing one of that name grown to
    // `count` bits, else a new one. The host owns it; code objects keep the pointer.
    virtual ReadCheck* FindOrAddReadCheck(const std::u16string& name, int32_t count) = 0;

    // System variables (negative indices). The variable store asks only for indices it has
    // checked against its own tables, so a host answers every index it is given. The thread
    // variables (-11003, -11260 + n, -11300) come from the host's thread table.
    virtual int32_t GetSystemInt(int32_t index) = 0;
    virtual bool GetSystemBool(int32_t index) = 0;
    virtual std::u16string GetSystemString(int32_t index) = 0;
    virtual void SetSystemInt(int32_t index, int32_t value) = 0;

    // The rest serves threads; a host that runs none (one that only answers the variable
    // store) can leave them, and a host that runs threads overrides every one but the last
    // three.

    // What every thread runs on: the code banks, the variable store and the commands that
    // opcode 0x05 calls. Each lives as long as the host's threads. A host without them
    // throws TError 0x1008: no thread can be started there.
    virtual TScriptBankList& GetObjectBank() { ThrowScriptFault(ScriptFault::kThreadStart); }
    virtual gMemory& GetMemory() { ThrowScriptFault(ScriptFault::kThreadStart); }
    virtual TCommandTable& GetCommandTable() { ThrowScriptFault(ScriptFault::kThreadStart); }

    // A read point: point n of the table is where the text waits now; the one before counts
    // as read. The table may be null (a code object without one).
    virtual void SetWaitObject(ReadCheck* /*table*/, int32_t /*n*/) {}
    // Asked by read points 0x21 (kind 0) and 0x22 (kind 1); true ends the thread's turn.
    virtual bool RequestSnapshot(int32_t /*kind*/) { return false; }
    // The error box: a failed jump or call, with "file : label"; the script goes on.
    virtual void ShowError(ErrorBoxCode /*code*/, const std::u16string& /*text*/) {}
    // Opcode 0x01: the text goes to the text output, which shows it for that thread.
    virtual void ShowMessage(Thread& /*thread*/, const std::u16string& /*text*/) {}
    // Opcode 0x0f; the engine's hook does nothing.
    virtual void Trace(const std::u16string& /*text*/) {}

    // Observers for tools and tests; the engine has no use for them. OnCall comes before the
    // handler runs, with the arguments in push order; OnReadPoint after each of 0x20-0x22,
    // with the snapshot answer (always false for 0x20, which asks nothing).
    virtual void OnCall(Thread& /*thread*/, uint32_t /*id*/, const CommandArgs& /*args*/) {}
    virtual void OnReadPoint(Thread& /*thread*/, int32_t /*n*/, bool /*snapshot*/) {}
};
