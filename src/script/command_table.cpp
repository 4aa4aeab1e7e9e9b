/*
 * Gives command handlers checked access to their arguments on the calling thread's stack and keeps
 * the handlers by id; taken_ counts the pops, so Left, At and Top describe what remains.
 */
#include "script/command_table.h"

#include <utility>

#include "script/script_errors.h"
#include "script/thread.h"

TScriptValue& CommandArgs::At(int32_t i) const {
    const ValueStack& stack = thread_->stack_;
    if (i < 0 || i >= Left() || stack.Size() < size_t(thread_->stack_pos_) + size_t(Left()))
        ThrowScriptFault(ScriptFault::kBadCode);
    // Counts from the top of the stack: with 5 values on it and 3 arguments left, i = 0 is index 2
    // and i = 2 is index 4.
    TScriptValue* value = stack.At(stack.Size() - size_t(Left()) + size_t(i));
    if (!value)
        ThrowScriptFault(ScriptFault::kBadCode);
    return *value;
}

TScriptValue& CommandArgs::Top() const { return At(Left() - 1); }

std::unique_ptr<TScriptValue> CommandArgs::Pop() {
    if (Left() <= 0 || thread_->stack_.Size() <= size_t(thread_->stack_pos_))
        ThrowScriptFault(ScriptFault::kBadCode);
    std::unique_ptr<TScriptValue> value = thread_->PopValue();
    ++taken_;
    return value;
}

int32_t CommandArgs::PopInt() { return Pop()->GetInt(); }

std::u16string CommandArgs::PopString() { return Pop()->GetString(); }

void TCommandTable::Set(uint32_t id, CommandHandler handler) {
    if (handler)
        handlers_[id] = std::move(handler);
    else
        handlers_.erase(id);
}

const CommandHandler* TCommandTable::Find(uint32_t id) const {
    auto it = handlers_.find(id);
    return it == handlers_.end() ? nullptr : &it->second;
}
