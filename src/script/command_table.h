// The built-in commands that opcode 0x05 calls: TCommandTable maps a command id to its
// handler, and CommandArgs is a handler's view of its call's arguments, the values above the
// call's frame marker, taken last pushed first. It never reaches the marker or below.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

class TScriptValue;
class Thread;

class CommandArgs {
public:
    // The argc values on top of the thread's stack.
    CommandArgs(Thread& thread, int32_t argc) : thread_(&thread), argc_(argc) {}

    Thread& Caller() const { return *thread_; }
    // The call's argument count.
    int32_t Count() const { return argc_; }
    // The arguments not yet taken.
    int32_t Left() const { return argc_ - taken_; }
    // Argument i in push order among those left (0 the first pushed); for observers.
    TScriptValue& At(int32_t i) const;

    // The last pushed argument not yet taken, now the caller's. None left: TError 0x1002.
    std::unique_ptr<TScriptValue> Pop();
    // The value to be popped next, left in place. None left: TError 0x1002.
    TScriptValue& Top() const;
    // Pop, then GetInt or GetString; a value error leaks nothing.
    int32_t PopInt();
    std::u16string PopString();

private:
    Thread* thread_;
    int32_t argc_;
    int32_t taken_ = 0;
};

using CommandHandler = std::function<void(CommandArgs&)>;

class TCommandTable {
public:
    // Replaces any handler the id had; an empty handler removes it.
    void Set(uint32_t id, CommandHandler handler);
    // Null for an id without a handler.
    const CommandHandler* Find(uint32_t id) const;
    size_t Size() const { return handlers_.size(); }

private:
    std::unordered_map<uint32_t, CommandHandler> handlers_;
};
