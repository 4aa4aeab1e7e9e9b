#include "support/script_test_host.h"

ReadCheck* ScriptTestHost::FindOrAddReadCheck(const std::u16string& name, int32_t count) {
    return readChecks.FindOrAdd(name, count);
}

int32_t ScriptTestHost::GetSystemInt(int32_t index) {
    asked.push_back(index);
    auto it = ints.find(index);
    return it == ints.end() ? 0 : it->second;
}

bool ScriptTestHost::GetSystemBool(int32_t index) {
    asked.push_back(index);
    auto it = bools.find(index);
    return it != bools.end() && it->second;
}

std::u16string ScriptTestHost::GetSystemString(int32_t index) {
    asked.push_back(index);
    auto it = strings.find(index);
    return it == strings.end() ? std::u16string() : it->second;
}

void ScriptTestHost::SetSystemInt(int32_t index, int32_t value) {
    written.emplace_back(index, value);
    ints[index] = value;
}
