/*
 * Turns the bytes of a compiled script into a code object and shares that object between readers.
 * Loading walks the file once through a bounds-checked cursor into local values and assigns the
 * members only when the whole layout has passed. The bank list owns the code objects and counts
 * the readers it gives out: Acquire finds or loads a file and adds a use, Release takes one away
 * and erases the entry at zero. Readers point into the code object's bytes without owning them, so
 * the entry has to outlive them.
 */
#include "script/code_file.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "core/error.h"
#include "core/serializer.h"
#include "script/check_table.h"
#include "script/data_file.h"
#include "script/script_errors.h"
#include "script/script_host.h"

namespace {

constexpr uint8_t kHeader[8] = {'Q', '8', 'C', 'D', '0', '4', '6', '1'};
constexpr uint8_t kEsc = 0x1B;
constexpr uint64_t kLabelMinBytes = 8;  // offset and an empty name's count
constexpr uint64_t kPointBytes = 4;

// Reads a code file front to back, every step checked against the bytes left.
class CodeCursor {
public:
    CodeCursor(const uint8_t* data, size_t size)
        : stream_(const_cast<uint8_t*>(data), static_cast<uint32_t>(size)) {}

    uint64_t Left() { return stream_.Size() - std::min(stream_.Tell(), stream_.Size()); }

    bool Skip(uint32_t count) {
        if (Left() < count)
            return false;
        return stream_.Seek(static_cast<int32_t>(count), kSeekCurrent);
    }

    bool Int32(int32_t& value) {
        if (Left() < 4)
            return false;
        value = stream_.ReadI32();
        return true;
    }

    // A count that is negative, above the cap or larger than the bytes left allow fails.
    bool Count(int32_t& count, int32_t cap, uint64_t bytes_each) {
        // Left is taken after the count itself has been read: 3 labels need at least 24 more
        // bytes. The test for a negative count comes before the multiplication because that is
        // unsigned.
        return Int32(count) && count >= 0 && count <= cap && count * bytes_each <= Left();
    }

    // The free text of the header: everything up to and including one ESC.
    bool SkipPastEsc() {
        const uint64_t left = Left();
        const uint8_t* at = stream_.GetCursor();
        if (left == 0 || !at)
            return false;
        const void* esc = std::memchr(at, kEsc, left);
        if (!esc)
            return false;
        return Skip(static_cast<uint32_t>(static_cast<const uint8_t*>(esc) - at + 1));
    }

    // A scrambled string whose count must fit the bytes left.
    bool String(std::u16string& out) {
        if (Left() < 4)
            return false;
        int32_t n = 0;
        // The count is only peeked at, without moving the cursor, since ReadWStringFrom starts
        // from the same position. With n = 10 the string needs 4 + 20 bytes.
        std::memcpy(&n, stream_.GetCursor(), 4);  // the files and the host are little-endian
        if (n > 0 && 2 * uint64_t(n) > Left() - 4)
            return false;
        out = ReadWStringFrom(stream_, u"Label");
        return true;
    }

    const uint8_t* Here() { return stream_.GetCursor(); }

private:
    TBufferStream stream_;
};

}  // namespace

// ---- TCodeObject

TCodeObject::TCodeObject() = default;
TCodeObject::~TCodeObject() = default;

bool TCodeObject::Load(TFileSystem& files, ScriptHost& host, const std::u16string& name) {
    std::vector<uint8_t> bytes;
    return ReadDataFile(files, name, bytes) && LoadBytes(host, name, bytes.data(), bytes.size());
}

bool TCodeObject::LoadBytes(ScriptHost& host, const std::u16string& name, const uint8_t* data, size_t size) {
    if (size < sizeof kHeader || size > kMaxDataFileBytes || std::memcmp(data, kHeader, sizeof kHeader) != 0)
        return false;
    try {
        CodeCursor in(data, size);
        int32_t read_points = 0;
        int32_t label_count = 0;
        int32_t point_count = 0;
        // The layout so far is the 8 header bytes, free text up to an ESC, the read-point count
        // and the label count. The chain stops at the first failure, so each step may rely on the
        // ones before it.
        if (!in.Skip(sizeof kHeader) || !in.SkipPastEsc() || !in.Int32(read_points) || read_points < 0 ||
            read_points > kMaxCheckBits || !in.Count(label_count, kMaxCodeLabels, kLabelMinBytes))
            return false;
        std::map<std::u16string, int32_t> labels;
        for (int32_t i = 0; i < label_count; ++i) {
            int32_t offset = 0;
            std::u16string label;
            if (!in.Int32(offset) || !in.String(label))
                return false;
            labels[std::move(label)] = offset;  // a repeated name: the last one wins
        }
        if (!in.Count(point_count, kMaxCodePoints, kPointBytes))
            return false;
        std::vector<int32_t> points(static_cast<size_t>(point_count));
        // Count has already shown that 4 bytes per point are there, so the result of Int32 needs
        // no test.
        for (int32_t& point : points)
            in.Int32(point);
        // A second free text, also ended by an ESC, stands between the points and the bytecode;
        // what follows it is code to the end of the file.
        if (!in.SkipPastEsc())
            return false;
        // A file without bytecode is damaged: no thread can run in it.
        const auto code_size = static_cast<uint32_t>(in.Left());
        if (code_size == 0)
            return false;
        // The bytecode is copied to a local stream first, so a short write is found while the
        // members still hold their old values.
        TBufferStream code;
        if (code.Write(in.Here(), code_size) != code_size)
            return false;
        code.Seek(0, kSeekBegin);

        read_check_ = host.FindOrAddReadCheck(name, read_points);
        read_points_ = read_points;
        name_ = name;
        labels_ = std::move(labels);
        points_ = std::move(points);
        // A TCodeReader takes the data pointer and size once, when it is built, so this object
        // must not be loaded again while a reader is open on it.
        code_.Clear();
        code_.Write(code.GetData(), code_size);
        code_.Seek(0, kSeekBegin);
        return true;
    } catch (const TError&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

int32_t TCodeObject::FindLabel(const std::u16string& name) const {
    auto it = labels_.find(name);
    return it == labels_.end() ? -1 : it->second;
}

int32_t TCodeObject::GetPointOffset(int32_t id) const {
    if (id < 0 || static_cast<size_t>(id) >= points_.size())
        return -1;
    return points_[static_cast<size_t>(id)];
}

std::unique_ptr<TCodeObject> LoadCode(TFileSystem& files, ScriptHost& host, const std::u16string& name) {
    auto code = std::make_unique<TCodeObject>();
    if (!code->Load(files, host, name))
        return nullptr;
    return code;
}

// ---- TCodeReader

TCodeReader::TCodeReader(TCodeObject& code)
    : TBufferStream(code.Code().GetData(), code.Code().Size()), code_(&code) {}

// A result of 0 tells the caller that nothing was written. ReadFrom is refused as well because it
// would also store into the stream's block.
uint32_t TCodeReader::Write(const void*, uint32_t) { return 0; }
uint32_t TCodeReader::WriteU8(uint8_t) { return 0; }
uint32_t TCodeReader::WriteU16(uint16_t) { return 0; }
uint32_t TCodeReader::WriteU32(uint32_t) { return 0; }
uint32_t TCodeReader::ReadFrom(TStream&, uint32_t) { return 0; }

// ---- TScriptBankList

TScriptBankList::TScriptBankList(TFileSystem& files, ScriptHost& host) : files_(files), host_(host) {}
TScriptBankList::~TScriptBankList() = default;

std::unique_ptr<TCodeReader> TScriptBankList::Acquire(const std::u16string& name) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->name == name) {
            ++it->uses;
            // splice relinks the node without copying it, so the code object keeps its address and
            // readers already handed out stay attached.
            entries_.splice(entries_.begin(), entries_, it);
            return std::make_unique<TCodeReader>(*it->code);
        }
    }
    std::unique_ptr<TCodeObject> code = LoadCode(files_, host_, name);
    if (!code)
        return nullptr;
    entries_.push_front(TScriptBankEntry{next_id_++, 1, name, std::move(code)});
    return std::make_unique<TCodeReader>(*entries_.front().code);
}

std::list<TScriptBankEntry>::iterator TScriptBankList::FindEntry(const TCodeObject& code) {
    return std::find_if(entries_.begin(), entries_.end(),
                        [&](const TScriptBankEntry& entry) { return entry.code.get() == &code; });
}

void TScriptBankList::Release(std::unique_ptr<TCodeReader> reader) {
    if (!reader)
        return;
    // The code object belongs to the entry, so this pointer outlasts the reader. The reader goes
    // first because it points into bytes that erasing the entry would free.
    const TCodeObject* code = &reader->Code();
    reader.reset();
    auto it = FindEntry(*code);
    if (it == entries_.end())
        return;
    it->uses = std::max(0, it->uses - 1);
    if (it->uses == 0)
        entries_.erase(it);
}

// Probes through a short-lived reader: a file with no other reader is loaded and dropped again,
// while one in use keeps its count but moves to the front of the list.
bool TScriptBankList::HasLabel(const std::u16string& name, const std::u16string& label) {
    std::unique_ptr<TCodeReader> reader = Acquire(name);
    if (!reader)
        return false;
    const int32_t offset = label.empty() ? 0 : reader->Code().FindLabel(label);
    // An offset equal to the length passes: with 10 bytes of code, 10 is accepted and 11 is not.
    const bool found = offset >= 0 && static_cast<uint32_t>(offset) <= reader->Length();
    Release(std::move(reader));
    return found;
}

const TScriptBankEntry* TScriptBankList::FindByName(const std::u16string& name) const {
    for (const TScriptBankEntry& entry : entries_)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

// Use counts are ignored here, so readers still held elsewhere must not read afterwards.
void TScriptBankList::Clear() { entries_.clear(); }

void TScriptBankList::Serialize(TSerializer& archive, std::unique_ptr<TCodeReader>& slot) {
    TSerialSection section(archive, u"ScriptBank");
    if (archive.IsStoring()) {
        uint8_t enable = slot ? 1 : 0;
        archive.SerializeByte(u"Enable", enable);
        if (slot) {
            auto it = FindEntry(slot->Code());
            if (it == entries_.end())
                ThrowScriptFault(ScriptFault::kBankMissing, slot->Code().Name());
            std::u16string name = it->name;
            auto pos = static_cast<int32_t>(slot->Tell());
            archive.SerializeWString(u"Name", name);
            archive.SerializeInt32(u"Pos", pos);
        }
        section.Close();
        return;
    }
    uint8_t enable = 0;
    archive.SerializeByte(u"Enable", enable);
    if (!enable) {
        section.Close();
        return;
    }
    std::u16string name;
    int32_t pos = 0;
    archive.SerializeWString(u"Name", name);
    archive.SerializeInt32(u"Pos", pos);
    section.Close();
    // The new reader is acquired before the old one is released. If both are on the same file, its
    // uses go 1, 2, 1 and it is not dropped and loaded again. If the load fails, the slot still
    // holds its old reader.
    std::unique_ptr<TCodeReader> reader = Acquire(name);
    if (!reader)
        ThrowScriptFault(ScriptFault::kSavedCodeMissing, name);
    reader->Seek(pos, kSeekBegin);
    std::unique_ptr<TCodeReader> old = std::move(slot);
    slot = std::move(reader);
    Release(std::move(old));
}
