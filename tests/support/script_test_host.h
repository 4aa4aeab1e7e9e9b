// ScriptTestHost: the engine side of the script machine for tests and the script tool. It
// keeps the read-point list, and system variables in maps that a test fills; every call is
// logged, so a test can see what the machine asked for.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "script/check_table.h"
#include "script/script_host.h"

class ScriptTestHost : public ScriptHost {
public:
    ReadCheck* FindOrAddReadCheck(const std::u16string& name, int32_t count) override;
    // Unset indices read as 0, false and "".
    int32_t GetSystemInt(int32_t index) override;
    bool GetSystemBool(int32_t index) override;
    std::u16string GetSystemString(int32_t index) override;
    void SetSystemInt(int32_t index, int32_t value) override;

    // The generator's raw output, which the store turns into -10001.
    void SetRandomRaw(uint32_t raw) { ints[kRandomIndex] = static_cast<int32_t>(raw); }

    static constexpr int32_t kRandomIndex = -10001;

    ReadCheckList readChecks;
    std::map<int32_t, int32_t> ints;
    std::map<int32_t, bool> bools;
    std::map<int32_t, std::u16string> strings;
    std::vector<int32_t> asked;                        // indices of every get, in order
    std::vector<std::pair<int32_t, int32_t>> written;  // (index, value) of every set
};
