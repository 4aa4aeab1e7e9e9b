/*
 * Keeps growable bit tables and saves them, with named variants built on the same bytes. Derived
 * tables add a name or a map of groups and use the base versions for the bits themselves. Loading
 * checks a declared size against the bytes left before it allocates, then reads into temporaries
 * and moves the result in. The list swaps loaded bits into tables it already has, so pointers
 * handed out earlier see the new data.
 */
#include "script/check_table.h"

#include <algorithm>
#include <utility>

#include "core/buffer_stream.h"
#include "core/serializer.h"
#include "core/tokenizer.h"
#include "core/wide_string.h"
#include "script/data_file.h"
#include "script/script_errors.h"

namespace {

// The smallest "ReadCheck" record: four marks, an empty name's count and "Size" 0.
constexpr uint64_t kMinReadCheckRecordBytes = 4 * 2 + 4 + 4;

int32_t HoldBits(int32_t n) { return std::clamp(n, 0, kMaxCheckBits); }
// Rounds up to whole bytes: 9 bits give (9 + 7) / 8 = 2. A negative n would turn into a huge
// size_t, so callers check or clamp it first.
size_t BytesForBits(int32_t n) { return (static_cast<size_t>(n) + 7) / 8; }

uint64_t BytesLeft(TSerializer& archive) {
    TStream* stream = archive.Stream();
    if (!stream)
        return 0;
    const uint32_t size = stream->Size();
    const uint32_t at = stream->Tell();
    // Both values are unsigned, so without this test a position past the end would wrap to a huge
    // count.
    return at < size ? size - at : 0;
}

[[noreturn]] void ThrowBadCount(const char16_t* record, int32_t count) {
    ThrowScriptFault(ScriptFault::kDamagedRecord, FormatWString(u"%s Size %d", record, count));
}

// The first field of a flag line: decimal digits only, below the bit cap; else -1 (a sign,
// a letter or a number too large makes the line ignored).
// Spaces and tabs around the number are allowed.
int32_t ParseBitNumber(const std::u16string& field) {
    const size_t first = field.find_first_not_of(u" \t");
    if (first == std::u16string::npos)
        return -1;
    const size_t last = field.find_last_not_of(u" \t");
    const std::u16string_view digits(field.data() + first, last - first + 1);
    // Seven digits reach at most 9,999,999, so the loop below cannot overflow int32_t. Leading
    // zeros count too: "00000012" has eight digits and gives -1.
    if (digits.size() > 7)
        return -1;
    int32_t value = 0;
    for (char16_t c : digits) {
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value < kMaxCheckBits ? value : -1;
}

}  // namespace

// ---- CheckTbl

bool CheckTbl::Create(int32_t n) {
    if (n < 0 || n > kMaxCheckBits)
        return false;
    bytes_.assign(BytesForBits(n), 0);
    return true;
}

bool CheckTbl::Resize(int32_t n) {
    // Capacity comes in whole bytes, so after Create(10) the table holds 16 bits: Resize(16)
    // changes nothing and Resize(17) grows it to 3 bytes. A negative n also returns true here.
    if (n <= BitCount())
        return true;
    if (n > kMaxCheckBits)
        return false;
    bytes_.resize(BytesForBits(n), 0);
    return true;
}

void CheckTbl::Free() {
    bytes_.clear();
    bytes_.shrink_to_fit();
}

void CheckTbl::Serialize(TSerializer& archive) {
    TSerialSection section(archive, u"CheckTbl");
    if (archive.IsStoring()) {
        int32_t size = ByteCount();
        archive.SerializeInt32(u"Size", size);
        archive.SerializeBytes(u"CheckData", bytes_.data(), static_cast<uint32_t>(size));
        section.Close();
        return;
    }
    int32_t size = 0;
    archive.SerializeInt32(u"Size", size);
    if (size < 0 || size > kMaxCheckBytes || static_cast<uint64_t>(size) > BytesLeft(archive))
        ThrowBadCount(u"CheckTbl", size);
    std::vector<uint8_t> loaded(static_cast<size_t>(size));
    archive.SerializeBytes(u"CheckData", loaded.data(), static_cast<uint32_t>(size));
    section.Close();
    bytes_ = std::move(loaded);
}

// Bit n is counted from the low end of byte n / 8: n = 10 tests mask 0x04 of byte 1. Holds comes
// first because it keeps the index inside the vector.
bool CheckTbl::IsSet(int32_t n) const { return Holds(n) && (bytes_[n / 8] >> (n % 8) & 1) != 0; }

void CheckTbl::Set(int32_t n) {
    if (Holds(n))
        bytes_[n / 8] |= static_cast<uint8_t>(1u << (n % 8));
}

void CheckTbl::Clear(int32_t n) {
    if (Holds(n))
        bytes_[n / 8] &= static_cast<uint8_t>(~(1u << (n % 8)));
}

// ---- ReadCheck

void ReadCheck::ClearAll() {
    Free();
    name_.clear();
}

void ReadCheck::Serialize(TSerializer& archive) {
    TSerialSection section(archive, u"ReadCheck");
    // The name passes through a local copy, so a load whose CheckTbl record throws leaves name_ as
    // it was. When storing, the same text is simply moved back.
    std::u16string name = name_;
    archive.SerializeWString(u"Name", name);
    CheckTbl::Serialize(archive);
    section.Close();
    name_ = std::move(name);
}

void ReadCheck::Init(const std::u16string& name, int32_t n) {
    Create(HoldBits(n));
    name_ = name;
}

// ---- ReadCheckList

ReadCheck* ReadCheckList::Find(const std::u16string& name) const {
    for (const auto& entry : entries_)
        if (entry->Name() == name)
            return entry.get();
    return nullptr;
}

ReadCheck* ReadCheckList::FindOrAdd(const std::u16string& name, int32_t count) {
    const int32_t bits = HoldBits(count);
    if (ReadCheck* found = Find(name)) {
        found->Resize(bits);
        return found;
    }
    auto added = std::make_unique<ReadCheck>();
    added->Init(name, bits);
    entries_.push_back(std::move(added));
    // Each table is its own heap object, so when the vector grows only the owning pointers move,
    // and addresses returned earlier stay good until Clear.
    return entries_.back().get();
}

void ReadCheckList::Serialize(TSerializer& archive) {
    TSerialSection section(archive, u"ReadCheckList");
    if (archive.IsStoring()) {
        int32_t size = static_cast<int32_t>(entries_.size());
        archive.SerializeInt32(u"Size", size);
        for (const auto& entry : entries_)
            entry->Serialize(archive);
        section.Close();
        return;
    }
    int32_t size = 0;
    archive.SerializeInt32(u"Size", size);
    // A record takes at least 16 bytes, so with 40 bytes left a size of 2 passes and 3, needing
    // 48, throws before anything is reserved.
    if (size < 0 || size > kMaxReadChecks ||
        static_cast<uint64_t>(size) * kMinReadCheckRecordBytes > BytesLeft(archive))
        ThrowBadCount(u"ReadCheckList", size);
    // Everything is read before the list changes, so a damaged record changes nothing.
    std::vector<std::unique_ptr<ReadCheck>> loaded;
    loaded.reserve(static_cast<size_t>(size));
    for (int32_t i = 0; i < size; ++i) {
        loaded.push_back(std::make_unique<ReadCheck>());
        loaded.back()->Serialize(archive);
    }
    section.Close();
    for (auto& table : loaded) {
        // A name repeated within the record finds the table added a moment ago, so the later bits
        // replace the earlier ones.
        ReadCheck* listed = Find(table->Name());
        if (!listed) {
            entries_.push_back(std::move(table));
            continue;
        }
        // Its code object has sized it for its read points already; keep that room.
        const int32_t bits = listed->BitCount();
        // Swapping leaves the listed object at its address and hands its old bits to the
        // temporary, which dies with loaded. If it held 24 bits and the record brings 8, the
        // Resize that follows restores 24 with the added 16 clear.
        listed->SwapBits(*table);
        listed->Resize(bits);
    }
}

// ---- TNamedFlagTable

void TNamedFlagTable::ClearAll() {
    Free();
    groups_.clear();
}

void TNamedFlagTable::HoldAllGroups() {
    // The map is ordered by bit number, so its last key is the highest: group 12 asks for 13 bits
    // and gets 2 bytes.
    if (!groups_.empty())
        Resize(groups_.rbegin()->first + 1);
}

void TNamedFlagTable::Serialize(TSerializer& archive) {
    CheckTbl::Serialize(archive);
    if (archive.IsLoading())
        HoldAllGroups();
}

// The base call is qualified because a plain IsSet would call this override again without end.
bool TNamedFlagTable::IsSet(int32_t number) const { return Find(number) && CheckTbl::IsSet(number); }

void TNamedFlagTable::Set(int32_t number) {
    if (!Find(number))
        return;
    Resize(number + 1);
    CheckTbl::Set(number);
}

const TNamedFlagGroup* TNamedFlagTable::Find(int32_t number) const {
    auto it = groups_.find(number);
    return it == groups_.end() ? nullptr : &it->second;
}

namespace {
bool GroupHolds(const TNamedFlagGroup& group, const std::u16string& name) {
    return std::find(group.names.begin(), group.names.end(), name) != group.names.end();
}
}  // namespace

bool TNamedFlagTable::IsSet(const std::u16string& name) const {
    for (const auto& [bit, group] : groups_)
        if (GroupHolds(group, name))
            return IsSet(bit);
    return false;
}

void TNamedFlagTable::Set(const std::u16string& name) {
    for (const auto& [bit, group] : groups_) {
        if (GroupHolds(group, name)) {
            Set(bit);
            return;
        }
    }
}

bool TNamedFlagTable::AllSetExcept(const std::u16string& name) const {
    for (const auto& [bit, group] : groups_)
        if (!(name.size() && GroupHolds(group, name)) && !IsSet(bit))
            return false;
    return true;
}

void TNamedFlagTable::SetAllExcept(const std::u16string& name) {
    for (const auto& [bit, group] : groups_)
        if (!(name.size() && GroupHolds(group, name)))
            Set(bit);
}

bool TNamedFlagTable::Load(TFileSystem& files, const std::u16string& file) {
    std::vector<uint8_t> bytes;
    return ReadDataFile(files, file, bytes) && LoadText(bytes.data(), bytes.size());
}

bool TNamedFlagTable::LoadText(const uint8_t* data, size_t size) {
    if (size < 2 || data[0] != 0xFF || data[1] != 0xFE || size > kMaxDataFileBytes)
        return false;
    TBufferStream text(const_cast<uint8_t*>(data + 2), static_cast<uint32_t>(size - 2));
    TCsvTokenizer tokenizer;
    tokenizer.SetStream(&text);
    // Lines are gathered here and groups_ is touched only after the whole text has been read, so
    // an exception while reading leaves the groups as they were.
    std::vector<std::pair<int32_t, std::u16string>> lines;
    std::vector<std::u16string> fields;
    // Each record reads at least one unit; the bound only guards against a tokenizer that
    // stops moving.
    for (size_t guard = size; !text.AtEnd() && guard > 0; --guard) {
        tokenizer.NextLine(fields);
        if (fields.size() < 2 || fields[0].find(u';') != std::u16string::npos ||
            fields[1].find(u';') != std::u16string::npos)
            continue;
        const int32_t bit = ParseBitNumber(fields[0]);
        if (bit >= 0)
            lines.emplace_back(bit, std::move(fields[1]));
    }
    // Groups from an earlier text are kept and added to. The lines "5,a" and "5,b" give one group
    // 5 with both names, in file order.
    for (auto& [bit, name] : lines) {
        TNamedFlagGroup& group = groups_[bit];
        group.bit = bit;
        group.names.push_back(std::move(name));
    }
    HoldAllGroups();
    return true;
}
