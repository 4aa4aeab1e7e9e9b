// ScriptHost: the one way the script machine reaches the engine above it. The engine's core
// object implements it; tests and the script tool use small hosts of their own, so the
// machine runs alone.
#pragma once
#include <cstdint>
#include <string>

class ReadCheck;

class ScriptHost {
public:
    virtual ~ScriptHost() = default;

    // The read-point table of a compiled script: an existing one of that name grown to
    // `count` bits, else a new one. The host owns it; code objects keep the pointer.
    virtual ReadCheck* FindOrAddReadCheck(const std::u16string& name, int32_t count) = 0;

    // System variables (negative indices). The variable store asks only for indices it has
    // checked against its own tables, so a host answers every index it is given.
    virtual int32_t GetSystemInt(int32_t index) = 0;
    virtual bool GetSystemBool(int32_t index) = 0;
    virtual std::u16string GetSystemString(int32_t index) = 0;
    virtual void SetSystemInt(int32_t index, int32_t value) = 0;
};
