// TThreadTable: the 256 numbered slots of script threads that the core object embeds, the
// current slot it steps, and the "ThreadID" loop that saves and loads them.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "script/thread.h"

class ScriptHost;
class TSerializer;

inline constexpr int32_t kThreadSlots = 256;

class TThreadTable {
public:
    explicit TThreadTable(ScriptHost& host) : host_(&host) {}
    TThreadTable(const TThreadTable&) = delete;
    TThreadTable& operator=(const TThreadTable&) = delete;

    // A thread in free slot n (0..255) started at (file, label) with the type; false, with
    // nothing made, when n is outside or taken or the file does not load. A missing label
    // starts at offset 0 (a command that must refuse it asks the bank list first).
    bool RegisterObject(int32_t n, const std::u16string& file, const std::u16string& label, int32_t type);
    // Takes the thread out of slot n and hands it to the caller, who deletes it (or keeps
    // the running one until its Execute is over). Null for an empty slot or one outside 0..255.
    [[nodiscard]] std::unique_ptr<Thread> FreeThreadSlot(int32_t n);
    // n in 0..255 becomes the current slot, used or not; -1 makes current the first used slot
    // after it, wrapping, the current one not tried (none: no change); anything else changes
    // nothing. Returns the current slot.
    int32_t NextUsedSlot(int32_t n);
    // Every thread deleted; the current slot back to 0.
    void Clear();

    // For each used slot in order "ThreadID" (compact) and the thread's record, then
    // "ThreadID" -1. Loading reads until a negative id and then replaces the whole table;
    // an id above 255 or a repeated one, like any failed record, throws TError 0x100D and
    // changes nothing. A loaded thread takes its slot's number.
    void Serialize(TSerializer& archive);

    Thread* At(int32_t n) const { return n >= 0 && n < kThreadSlots ? slots_[size_t(n)].get() : nullptr; }
    bool Used(int32_t n) const { return At(n) != nullptr; }
    int32_t Count() const { return count_; }
    int32_t CurrentSlot() const { return current_; }
    Thread* Current() const { return At(current_); }
    // System variables: -11003 the count, -11260 + n whether slot n is used, -11300 the
    // current thread's file. False for any other index.
    bool GetSystemInt(int32_t index, int32_t& value) const;
    bool GetSystemBool(int32_t index, bool& value) const;
    bool GetSystemString(int32_t index, std::u16string& value) const;

private:
    ScriptHost* host_;
    std::array<std::unique_ptr<Thread>, kThreadSlots> slots_;
    int32_t count_ = 0;
    int32_t current_ = 0;
};
