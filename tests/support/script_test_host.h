// ScriptTestHost: the engine side of the script machine for tests and the script tool. It
// keeps the read-point list, the wait object as the core keeps it, the command table, and
// system variables in maps that a test fills; every call is logged, so a test can see what
// the machine asked for. The bank list, store and thread table are the test's, set by it.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "script/check_table.h"
#include "script/command_table.h"
#include "script/script_host.h"

class TThreadTable;

class ScriptTestHost : public ScriptHost {
public:
    ReadCheck* FindOrAddReadCheck(const std::u16string& name, int32_t count) override;
    // Unset indices read as 0, false and ""; the thread variables come from `threads` when set.
    int32_t GetSystemInt(int32_t index) override;
    bool GetSystemBool(int32_t index) override;
    std::u16string GetSystemString(int32_t index) override;
    void SetSystemInt(int32_t index, int32_t value) override;

    TScriptBankList& GetObjectBank() override { return *banks; }
    gMemory& GetMemory() override { return *memory; }
    TCommandTable& GetCommandTable() override { return commands; }
    // As the core: the old wait object's point counts as read; refused when the table is
    // missing or the point is not read yet.
    void SetWaitObject(ReadCheck* table, int32_t n) override;
    // As the core's "StockRequest": 0 every read point, 1 kind 1 only, else none.
    bool RequestSnapshot(int32_t kind) override;
    void ShowError(ErrorBoxCode code, const std::u16string& text) override;
    void ShowMessage(Thread& thread, const std::u16string& text) override;
    void Trace(const std::u16string& text) override;
    void OnCall(Thread& thread, uint32_t id, const CommandArgs& args) override;
    void OnReadPoint(Thread& thread, int32_t n, bool snapshot) override;

    // The generator's raw output, which the store turns into -10001.
    void SetRandomRaw(uint32_t raw) { ints[kRandomIndex] = static_cast<int32_t>(raw); }
    // Text in double quotes, UTF-8, with `"` and `\` escaped and controls as \uXXXX.
    static std::string Quote(const std::u16string& text);
    // "0x" and at least four lower-case hex digits.
    static std::string Hex(uint32_t value);
    // The event lines below, for other hosts that report the same way.
    static std::string CallEvent(uint32_t id, const CommandArgs& args);
    static std::string ErrorBoxEvent(ErrorBoxCode code, const std::u16string& text);
    static std::string ReadPointEvent(int32_t n, bool snapshot);

    static constexpr int32_t kRandomIndex = -10001;

    TScriptBankList* banks = nullptr;
    gMemory* memory = nullptr;
    TThreadTable* threads = nullptr;
    TCommandTable commands;
    int32_t stockRequest = 0;
    ReadCheck* waitObject = nullptr;
    int32_t waitArgument = 0;
    bool waitRefused = false;

    ReadCheckList readChecks;
    std::map<int32_t, int32_t> ints;
    std::map<int32_t, bool> bools;
    std::map<int32_t, std::u16string> strings;
    std::vector<int32_t> asked;                        // indices of every get, in order
    std::vector<std::pair<int32_t, int32_t>> written;  // (index, value) of every set
    // One line an event: `msg "T"`, `trace "T"`, `call 0xIIII argc C ARG...` (an integer in
    // decimal, a string quoted, a reference `var A T I`), `read-point P snapshot 0|1`,
    // `error-box 0xCCCC "T"`.
    std::vector<std::string> events;
};
