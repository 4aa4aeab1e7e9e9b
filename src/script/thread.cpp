/*
 * Moves a script thread about its code files, keeps the value stack that calls and returns go
 * through, and saves or restores the two together. A new reader comes from the bank list, and
 * TakeReader swaps it in and gives the old one back; a file that does not load leaves the thread
 * where it was. A gosub pushes an id and a position, and ReturnTo takes such a pair, falling back
 * on the id when the code at the position no longer fits. BeginCall and EndCall bracket a built-in
 * call with a marker slot, and the depth kept in stack_pos_ stops pops from reaching below the
 * call's arguments.
 */
#include "script/thread.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/byte_order.h"
#include "core/error.h"
#include "core/serializer.h"
#include "core/wide_string.h"
#include "script/code_file.h"
#include "script/interpreter.h"
#include "script/script_errors.h"
#include "script/script_host.h"

namespace {

// The bottom return information of a started thread: position and id of "no return point".
constexpr int32_t kNoReturn = -1;
constexpr uint32_t kMarkerBytes = 5;  // 0x14 and its int32 id

// Whether offset is a place in code of this size (its end included).
bool InCode(int64_t offset, uint32_t size) { return offset >= 0 && offset <= size; }

}  // namespace

Thread::Thread(ScriptHost& host)
    : host_(&host), store_(&host.GetMemory()), banks_(&host.GetObjectBank()), stack_(*store_),
      data_(std::make_unique<TIntValue>(0)) {}

Thread::~Thread() {
    if (reader_)
        banks_->Release(std::move(reader_));
    // Top down, as the values were pushed.
    while (!stack_.Empty())
        stack_.Drop();
}

// The new reader is in place before the old one goes back. On a thread's first load the old one is
// null and is passed to Release all the same.
void Thread::TakeReader(std::unique_ptr<TCodeReader> reader) {
    std::unique_ptr<TCodeReader> old = std::move(reader_);
    reader_ = std::move(reader);
    banks_->Release(std::move(old));
}

int64_t Thread::Position() const { return reader_ ? reader_->Position() : 0; }

// ---- Start and step

bool Thread::Start(int32_t no, const std::u16string& file, const std::u16string& label, int32_t type,
                   bool* labelFound) {
    std::unique_ptr<TCodeReader> reader = banks_->Acquire(file);
    if (!reader)
        return false;
    TakeReader(std::move(reader));
    const bool found = JumpToLabelName(label);
    if (labelFound)
        *labelFound = found;
    no_ = no;
    type_ = type;
    ended_ = 0;
    // As a return pair these make ReturnTo skip its marker test, since the position is negative,
    // and go by the id alone. They land on top of whatever the stack already holds.
    PushInt(kNoReturn);
    PushInt(kNoReturn);
    return true;
}

bool Thread::Step() {
    // Hold lasts for one step only: the step that skips execution also clears it, so whatever
    // keeps the thread waiting has to set it again before the next one.
    if (hold_) {
        hold_ = 0;
        return true;
    }
    if (Execute())
        return true;
    ended_ = 1;
    return false;
}

// ---- Jumps, calls and returns

bool Thread::JumpToLabel(int32_t offset) {
    if (!reader_)
        return false;
    // Tested before InCode, which refuses every negative offset.
    if (offset == -1) {
        reader_->SetPosition(reader_->Length());
        return true;
    }
    if (!InCode(offset, reader_->Length()))
        return false;
    reader_->SetPosition(offset);
    return true;
}

bool Thread::JumpToLabelName(const std::u16string& name) {
    if (!reader_)
        return false;
    if (name.empty())
        return JumpToLabel(0);
    const int32_t offset = reader_->Code().FindLabel(name);
    // A negative result has to stop here: JumpToLabel reads -1 as the end of the code, so a
    // missing label would otherwise run the script out.
    return offset >= 0 && JumpToLabel(offset);
}

bool Thread::GosubLabel(int32_t offset, int32_t id) {
    // The target is checked before the pushes, so the jump below cannot fail and leave a stray
    // return pair on the stack.
    if (!reader_ || (offset != -1 && !InCode(offset, reader_->Length())))
        return false;
    // Read before the jump, as this is the place to come back to. The id goes under it, so a
    // return pops the position first.
    const auto position = static_cast<int32_t>(reader_->Position());
    PushInt(id);
    PushInt(position);
    return JumpToLabel(offset);
}

bool Thread::GosubLabelName(const std::u16string& name, int32_t id) {
    if (!reader_)
        return false;
    const int32_t offset = name.empty() ? 0 : reader_->Code().FindLabel(name);
    return offset >= 0 && GosubLabel(offset, id);
}

// The same test as JumpToLabel makes, without moving. The seeks need the answer before EndCall
// drops values that could not be put back.
bool Thread::CanJumpTo(int32_t offset) const {
    return reader_ && (offset == -1 || InCode(offset, reader_->Length()));
}

bool Thread::SeekLabel(int32_t offset) {
    if (!CanJumpTo(offset))
        return false;
    // A saved thread loaded inside a call has no live marker, only StackPos.
    if (data_on_stack_ || stack_pos_ != 0)
        EndCall();
    return JumpToLabel(offset);
}

bool Thread::SeekGosub(int32_t offset, int32_t id) {
    if (!CanJumpTo(offset))
        return false;
    // The pending call is dropped before GosubLabel pushes; done afterwards, EndCall would take
    // the new return pair away with the marker beneath it.
    if (data_on_stack_ || stack_pos_ != 0)
        EndCall();
    return GosubLabel(offset, id);
}

bool Thread::ReturnTo(int32_t position, int32_t id) {
    if (!reader_)
        return false;
    const uint8_t* code = reader_->Bytes();
    const uint32_t size = reader_->Length();
    // For position 100 and id 7, byte 100 must be the marker and bytes 101 to 104 must hold 7;
    // reading then goes on at 105. The size test comes first so that no byte past the code is
    // read, and the 64-bit sum keeps a position near the int32 limit from overflowing.
    if (position >= 0 && uint64_t(position) + kMarkerBytes <= size && code[position] == q8op::kMarker &&
        static_cast<int32_t>(Le32(code + position + 1)) == id) {
        reader_->SetPosition(int64_t(position) + kMarkerBytes);
        return true;
    }
    return JumpToLabel(reader_->Code().GetPointOffset(id));
}

bool Thread::LoadScriptAt(const std::u16string& file, const std::u16string& label) {
    std::unique_ptr<TCodeReader> reader = banks_->Acquire(file);
    if (!reader)
        return false;
    // Looked up in the new file while the old reader is still in place, so a missing label only
    // costs giving the new reader back.
    const int32_t offset = label.empty() ? 0 : reader->Code().FindLabel(label);
    if (offset < 0 || !InCode(offset, reader->Length())) {
        banks_->Release(std::move(reader));
        return false;
    }
    reader->SetPosition(offset);
    TakeReader(std::move(reader));
    return true;
}

bool Thread::LoadScriptAtPos(const std::u16string& file, int32_t position) {
    std::unique_ptr<TCodeReader> reader = banks_->Acquire(file);
    if (!reader)
        return false;
    // The end can only be turned into an offset once the file is loaded, and InCode below would
    // refuse -1.
    if (position == -1)
        position = static_cast<int32_t>(reader->Length());
    if (!InCode(position, reader->Length())) {
        banks_->Release(std::move(reader));
        return false;
    }
    reader->SetPosition(position);
    TakeReader(std::move(reader));
    return true;
}

bool Thread::ReturnToScript(const std::u16string& file, int32_t position, int32_t id) {
    std::unique_ptr<TCodeReader> reader = banks_->Acquire(file);
    if (!reader)
        return false;
    // Here the swap comes before the place is known. A false from ReturnTo therefore leaves the
    // thread in the new file, while a false from the load above leaves it in the old one.
    TakeReader(std::move(reader));
    return ReturnTo(position, id);
}

std::u16string Thread::GetScriptName() const { return reader_ ? reader_->Code().Name() : std::u16string(); }

std::u16string Thread::ReadString() {
    if (!reader_)
        ThrowScriptFault(ScriptFault::kBadCode);
    const int64_t at = reader_->Position();
    const uint32_t size = reader_->Length();
    if (at < 0 || at + 4 > size)
        ThrowScriptFault(ScriptFault::kBadCode);
    const auto n = static_cast<int32_t>(Le32(reader_->Bytes() + at));
    // The count is in two-byte units after a four-byte length: at offset 10 a count of 3 needs 10
    // + 4 + 6 = 20 bytes of code. The 64-bit product keeps a huge count from wrapping past the
    // test.
    if (n > 0 && at + 4 + 2 * int64_t(n) > size)
        ThrowScriptFault(ScriptFault::kBadCode);
    return ReadWStringFrom(*reader_);  // checked above: it reads within the code
}

// ---- Read-point scans

bool Thread::SeekReadPoint(int32_t n) {
    if (!reader_)
        return false;
    const int64_t at = FindReadPoint(reader_->Bytes(), reader_->Length(), n);
    if (at < 0)
        return false;
    reader_->SetPosition(at);
    return true;
}

bool Thread::SeekReadPointFrom(int32_t position) {
    if (!reader_)
        return false;
    const int64_t at = FindReadPointFrom(reader_->Bytes(), reader_->Length(), position);
    if (at < 0)
        return false;
    reader_->SetPosition(at);
    return true;
}

// Tries the saved position, then the last read point, then a scan based on the position, and takes
// the first that fits. With 16 saved bytes and position 95 in a file of 100, only 5 bytes remain,
// so the position counts as changed. A count of 0 has nothing to compare and is accepted whenever
// the position is still inside the code.
int64_t Thread::Resync(const TCodeReader& reader, int32_t position, const uint8_t* saved, uint8_t count,
                       int32_t lastReadPoint) const {
    const uint8_t* code = reader.Bytes();
    const uint32_t size = reader.Length();
    // Bytes missing past the end of a shorter file count as changed.
    if (InCode(position, size) && count <= size - uint32_t(position) &&
        (count == 0 || std::memcmp(code + position, saved, count) == 0))
        return position;
    int64_t at = FindReadPoint(code, size, lastReadPoint);
    if (at < 0)
        at = FindReadPointFrom(code, size, position);
    if (at >= 0)
        return at;
    return InCode(position, size) ? position : int64_t(size);
}

// ---- The stack

void Thread::PushString(std::u16string text) { stack_.Push(std::make_unique<TStringValue>(std::move(text))); }

void Thread::PushObject(std::unique_ptr<TScriptValue> value) {
    if (!value)
        ThrowScriptFault(ScriptFault::kBadCode);
    stack_.Push(std::move(value));
}

void Thread::PushVariable(int32_t area, int32_t type, int32_t index) {
    // CreateScriptValue takes the type before the area, the reverse of this method's own order.
    stack_.Push(CreateScriptValue(*store_, type, area, index));
}

void Thread::RefusePop() { ThrowScriptFault(ScriptFault::kBadCode); }

int32_t Thread::PeekInt() const {
    if (stack_.Empty())
        ThrowScriptFault(ScriptFault::kBadCode);
    const StackValue& top = stack_.Slot(stack_.Size() - 1);
    return top.IsMarker() ? data_->GetInt() : top.GetInt(*store_);
}

void Thread::BeginCall() {
    // There is one data_ and one stack_pos_ per thread, so a second open call would overwrite the
    // first one's frame.
    if (data_on_stack_)
        ThrowScriptFault(ScriptFault::kBadCode);
    stack_.PushMarker();
    data_on_stack_ = 1;
    // Taken after the push, so it counts the marker: with 4 values below, it is 5. CheckPop then
    // refuses at depth 5 and allows the first argument, at depth 6.
    stack_pos_ = static_cast<int32_t>(stack_.Size());
}

void Thread::EndCall() {
    // The marker is found by StackPos: a thread loaded between 0x06 and 0x05 holds a saved
    // copy of it, which is an owned value like any other.
    const auto frame = static_cast<size_t>(stack_pos_);
    // With stack_pos_ 5 and depth 8 this drops three values, and the step after it drops the
    // marker, leaving 4. With stack_pos_ 0 it would empty the whole stack, which is why the seeks
    // test for a pending call first.
    while (stack_.Size() > frame)
        stack_.Drop();
    if (frame != 0 && stack_.Size() == frame)
        stack_.Drop();
    data_on_stack_ = 0;
    stack_pos_ = 0;
}

// ---- Record "Thread"

void Thread::Serialize(TSerializer& archive) {
    TSerialSection section(archive, u"Thread");
    if (archive.IsStoring()) {
        banks_->Serialize(archive, reader_);
        int32_t position = reader_ ? static_cast<int32_t>(reader_->Position()) : 0;
        uint8_t saved[kThreadSavedCodeBytes] = {};
        uint8_t count = 0;
        if (reader_ && reader_->Bytes() && InCode(position, reader_->Length())) {
            // Near the end fewer bytes are left: 5 before the end saves 5, and at the end itself
            // none.
            count = static_cast<uint8_t>(
                std::min<uint32_t>(kThreadSavedCodeBytes, reader_->Length() - uint32_t(position)));
            if (count != 0)
                std::memcpy(saved, reader_->Bytes() + position, count);
        }
        archive.SerializeInt32(u"ePos", position);
        archive.SerializeByte(u"Size", count);
        archive.SerializeBytes(u"Data", saved, count);
        archive.SerializeInt32(u"LastReadPoint", last_read_point_);
        // The marker slot has no value of its own, so data_ is handed over to stand for it in the
        // record.
        stack_.Serialize(archive, data_.get());
        archive.SerializeInt16(u"No", no_);
        archive.SerializeInt32(u"Type", type_);
        archive.SerializeFlags8(u"Flag", &hold_, &ended_);
        archive.SerializeInt32(u"StackPos", stack_pos_);
        section.Close();
        return;
    }

    // Everything is read before anything changes; the reader goes back if the record fails.
    std::unique_ptr<TCodeReader> reader;
    try {
        banks_->Serialize(archive, reader);
        if (!reader)
            throw TError(kErrorSectionMismatch, u"Enable: a saved thread without its code");
        int32_t position = 0, lastReadPoint = -1, no = 0, type = 0, stackPos = 0;
        uint8_t count = 0, hold = 0, ended = 0;
        uint8_t saved[kThreadSavedCodeBytes] = {};
        archive.SerializeInt32(u"ePos", position);
        archive.SerializeByte(u"Size", count);
        // Checked before the bytes are read, because they go into a fixed buffer of
        // kThreadSavedCodeBytes.
        if (count > kThreadSavedCodeBytes)
            throw TError(kErrorSectionMismatch, FormatWString(u"Size: %d code bytes", int32_t(count)));
        archive.SerializeBytes(u"Data", saved, count);
        archive.SerializeInt32(u"LastReadPoint", lastReadPoint);
        ValueStack stack(*store_);
        stack.Serialize(archive);
        archive.SerializeInt16(u"No", no);
        archive.SerializeInt32(u"Type", type);
        archive.SerializeFlags8(u"Flag", &hold, &ended);
        archive.SerializeInt32(u"StackPos", stackPos);
        section.Close();

        // Needs the saved bytes and read point as well as the new code, so it waits until the
        // whole record is read and still works on the local reader.
        reader->SetPosition(Resync(*reader, position, saved, count, lastReadPoint));
        TakeReader(std::move(reader));
        stack_ = std::move(stack);
        no_ = no;
        type_ = type;
        hold_ = hold;
        ended_ = ended;
        last_read_point_ = lastReadPoint;
        stack_pos_ = stackPos;
        data_on_stack_ = 0;  // a saved marker is loaded as a value of its own
        argc_ = 0;
    } catch (...) {
        // The reader is null here when the record came without its code.
        banks_->Release(std::move(reader));
        throw;
    }
}
