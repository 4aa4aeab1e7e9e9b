// Thread: one cooperatively scheduled run of compiled script, a read position in a code file,
// a value stack and a few flags. Execute (the interpreter) runs it until the script yields;
// its record "Thread" finds its place again when the code file has changed since the save.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "script/script_value.h"

class ScriptHost;
class TCodeReader;
class TScriptBankList;
class TSerializer;
class gMemory;

// Code bytes a saved thread keeps of its position, to tell whether the file changed.
inline constexpr uint8_t kThreadSavedCodeBytes = 16;

class Thread {
public:
    // No 0, no reader, empty stack, LastReadPoint -1, StackPos 0. The host's bank list,
    // store and command table are taken now and must outlive the thread.
    explicit Thread(ScriptHost& host);
    // Gives the reader back to the bank list; the stack and Data go with the thread.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Acquires the file; false, with nothing changed, when it does not load. Otherwise moves
    // to the label (a missing one leaves the thread at offset 0; `labelFound` tells which),
    // sets No and Type, clears ended and pushes -1 twice: the outermost return goes to the end.
    bool Start(int32_t no, const std::u16string& file, const std::u16string& label, int32_t type,
               bool* labelFound = nullptr);
    // Hold set: cleared, nothing runs, true. Else Execute; when the code has run out the
    // thread is marked ended and the result is false.
    bool Step();
    // Runs until the script yields (true) or its code runs out (false). With an opcode budget
    // a call also returns true after that many opcodes, with OutOfBudget() set.
    bool Execute();
    // Opcodes one Execute call may run; 0 (the default) for no limit.
    void SetOpBudget(uint32_t ops) { op_budget_ = ops; }
    uint32_t OpBudget() const { return op_budget_; }
    // Whether the last Execute stopped for the budget.
    bool OutOfBudget() const { return out_of_budget_; }

    // -1 is the end of the code; an offset outside 0..size (or no reader) is false and does not move.
    bool JumpToLabel(int32_t offset);
    // "" is offset 0; a missing label (or one outside the code) is false and does not move.
    bool JumpToLabelName(const std::u16string& name);
    // Push id, push the position, jump; false (nothing pushed) when the target is bad.
    bool GosubLabel(int32_t offset, int32_t id);
    bool GosubLabelName(const std::u16string& name, int32_t id);
    // JumpToLabel and GosubLabel for a task moving the thread between two of its steps (a
    // click-jump, a menu's choice). The thread may have stopped between the 0x06 that opens a
    // command call and its 0x05: that pending call is dropped first (its marker and the
    // arguments pushed so far), or the next 0x06 would find it and fail. A bad target changes
    // nothing.
    bool SeekLabel(int32_t offset);
    bool SeekGosub(int32_t offset, int32_t id);
    // The 0x14 marker with this id at position: on after it. Otherwise (a position outside
    // the code included: the file changed) to return point id; -1 is the end. False when
    // that point lies outside the code.
    bool ReturnTo(int32_t position, int32_t id);
    // Switch to another file only when the file loads and the label is in it.
    bool LoadScriptAt(const std::u16string& file, const std::u16string& label);
    bool LoadScriptAtPos(const std::u16string& file, int32_t position);
    // The file as LoadScriptAtPos (false when it does not load), then ReturnTo.
    bool ReturnToScript(const std::u16string& file, int32_t position, int32_t id);
    std::u16string GetScriptName() const;
    // A string operand at the position; a count past the code is TError 0x1002.
    std::u16string ReadString();
    // The read-point scans; not found: the position stays and the result is false.
    bool SeekReadPoint(int32_t n);
    bool SeekReadPointFrom(int32_t position);
    // Record "Thread". Loading fails whole (the thread unchanged) or takes everything.
    void Serialize(TSerializer& archive);

    // The stack. While Data (the frame marker) is on it a pop needs a depth above StackPos;
    // a pop that may not be, or one from an empty stack, is TError 0x1002.
    void PushInt(int32_t value) { stack_.Push(StackValue::Int(value)); }
    void PushString(std::u16string text);
    void PushObject(std::unique_ptr<TScriptValue> value);
    std::unique_ptr<TScriptValue> PopValue() {
        CheckPop();
        return stack_.Pop();
    }
    void Discard() {
        CheckPop();
        stack_.Drop();
    }
    // A reference to a variable of the store.
    void PushVariable(int32_t area, int32_t type, int32_t index);

    int32_t No() const { return no_; }
    void SetNo(int32_t no) { no_ = no; }
    int32_t Type() const { return type_; }
    bool Hold() const { return hold_ != 0; }
    // A blocking task makes the thread sit out a frame.
    void SetHold(bool hold) { hold_ = hold ? 1 : 0; }
    bool Ended() const { return ended_ != 0; }
    int32_t LastReadPoint() const { return last_read_point_; }
    int32_t StackPos() const { return stack_pos_; }
    int32_t Argc() const { return argc_; }
    bool DataOnStack() const { return data_on_stack_ != 0; }
    TScriptValue& Data() const { return *data_; }
    const ValueStack& Stack() const { return stack_; }
    size_t Depth() const { return stack_.Size(); }
    // Null without a code file.
    TCodeReader* Reader() const { return reader_.get(); }
    // The read position; 0 without a code file.
    int64_t Position() const;
    ScriptHost& Host() const { return *host_; }

private:
    friend struct ThreadOps;
    friend class CommandArgs;

    [[noreturn]] static void RefusePop();
    void CheckPop() const {
        const size_t depth = stack_.Size();
        if (depth == 0 || stack_.IsMarker(depth - 1) || (data_on_stack_ && depth <= size_t(stack_pos_)))
            RefusePop();
    }
    // PopValue without making an object of the value: the interpreter's pop.
    StackValue PopSlot() {
        CheckPop();
        return stack_.PopSlot();
    }
    // The top value's integer, left in place: Data's for the marker slot. Empty: TError 0x1002.
    int32_t PeekInt() const;
    // Opcode 0x06 and the end of 0x05.
    void BeginCall();
    void EndCall();
    // Whether the target is one JumpToLabel takes.
    bool CanJumpTo(int32_t offset) const;
    // Swaps the reader for another, giving the old one back.
    void TakeReader(std::unique_ptr<TCodeReader> reader);
    // Where a loaded thread goes on: at its saved position when the bytes there are as
    // saved, else at a read point, else where it was (or the end when that is outside).
    int64_t Resync(const TCodeReader& reader, int32_t position, const uint8_t* saved, uint8_t count,
                   int32_t lastReadPoint) const;

    ScriptHost* host_;
    gMemory* store_;
    TScriptBankList* banks_;

    int32_t no_ = 0;
    std::unique_ptr<TCodeReader> reader_;
    ValueStack stack_;
    int32_t type_ = 0;
    uint8_t hold_ = 0;
    uint8_t ended_ = 0;
    int32_t last_read_point_ = -1;
    // The frame marker of built-in calls; the stack holds an empty slot for it, never it.
    std::unique_ptr<TIntValue> data_;
    uint8_t data_on_stack_ = 0;
    int32_t stack_pos_ = 0;
    int32_t argc_ = 0;

    uint32_t op_budget_ = 0;
    uint32_t ops_left_ = 0;  // of the budget, in the Execute call running
    bool out_of_budget_ = false;
};
