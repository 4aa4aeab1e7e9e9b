/*
 * Owns the script threads in numbered slots, picks the current one, and saves them as a list
 * closed by a negative id. count_ follows the filled slots through registering, freeing, clearing
 * and loading. The GetSystem methods answer script reads from this state, and return false with
 * value untouched for an index that is not theirs.
 */
#include "script/thread_table.h"

#include <utility>

#include "core/error.h"
#include "core/serializer.h"
#include "core/wide_string.h"
#include "script/system_variables.h"

namespace {

constexpr int32_t kEndOfThreads = -1;

}  // namespace

bool TThreadTable::RegisterObject(int32_t n, const std::u16string& file, const std::u16string& label,
                                  int32_t type) {
    if (n < 0 || n >= kThreadSlots || slots_[size_t(n)])
        return false;
    auto thread = std::make_unique<Thread>(*host_);
    // A thread that fails to start is destroyed here, before it takes the slot or is counted.
    if (!thread->Start(n, file, label, type))
        return false;
    slots_[size_t(n)] = std::move(thread);
    ++count_;
    return true;
}

std::unique_ptr<Thread> TThreadTable::FreeThreadSlot(int32_t n) {
    if (n < 0 || n >= kThreadSlots || !slots_[size_t(n)])
        return nullptr;
    --count_;
    // Moving the pointer out empties the slot and makes the caller the owner.
    return std::move(slots_[size_t(n)]);
}

int32_t TThreadTable::NextUsedSlot(int32_t n) {
    if (n >= 0 && n < kThreadSlots) {
        current_ = n;
    } else if (n == -1) {
        // From current_ 5 the search runs 6, 7 and on, wraps to 0 and stops after 4. If all of
        // those are empty, current_ stays 5.
        for (int32_t step = 1; step < kThreadSlots; ++step) {
            const int32_t slot = (current_ + step) % kThreadSlots;
            if (slots_[size_t(slot)]) {
                current_ = slot;
                break;
            }
        }
    }
    return current_;
}

void TThreadTable::Clear() {
    for (auto& slot : slots_)
        slot.reset();
    count_ = 0;
    current_ = 0;
}

void TThreadTable::Serialize(TSerializer& archive) {
    if (archive.IsStoring()) {
        for (int32_t n = 0; n < kThreadSlots; ++n) {
            if (!slots_[size_t(n)])
                continue;
            archive.WriteCompactInt(u"ThreadID", n);
            slots_[size_t(n)]->Serialize(archive);
        }
        archive.WriteCompactInt(u"ThreadID", kEndOfThreads);
        return;
    }
    // Filled apart from slots_, so a record that throws partway leaves the running threads as they
    // were.
    std::array<std::unique_ptr<Thread>, kThreadSlots> loaded;
    int32_t count = 0;
    for (;;) {
        const int32_t id = archive.ReadCompactInt(u"ThreadID");
        if (id < 0)
            break;
        if (id >= kThreadSlots || loaded[size_t(id)])
            throw TError(kErrorSectionMismatch, FormatWString(u"ThreadID: %d is no free slot", id));
        auto thread = std::make_unique<Thread>(*host_);
        thread->Serialize(archive);
        // The slot's id overrides the number in the thread's own record.
        thread->SetNo(id);
        loaded[size_t(id)] = std::move(thread);
        ++count;
    }
    // The replaced threads now sit in loaded and are destroyed on return. current_ keeps its
    // value.
    slots_.swap(loaded);
    count_ = count;
}

bool TThreadTable::GetSystemInt(int32_t index, int32_t& value) const {
    if (index != kSysThreadCount)
        return false;
    value = count_;
    return true;
}

bool TThreadTable::GetSystemBool(int32_t index, bool& value) const {
    if (index < kSysThreadUsedBase || index >= kSysThreadUsedBase + kThreadSlots)
        return false;
    // Index kSysThreadUsedBase + 3, which is -11257, asks about slot 3.
    value = Used(index - kSysThreadUsedBase);
    return true;
}

bool TThreadTable::GetSystemString(int32_t index, std::u16string& value) const {
    if (index != kSysScriptName)
        return false;
    const Thread* thread = Current();
    value = thread ? thread->GetScriptName() : std::u16string();
    return true;
}
