/*
 * Holds the script variables and maps names to them. Everything lives in one set of tables: value
 * vectors per area, lists of name records, and a hash index from a name to its position in each
 * list. Access by name resolves to an (area, index) pair and goes on to the (area, index) form,
 * where a negative index leads to the host and any other to a vector. A map load or a saved record
 * is first read into separate storage and moved over the live data only at the end, so a failed
 * load leaves the old values. The map has to be loaded before names resolve, and before saved
 * records, since it replaces every area.
 */
#include "script/variable_store.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "core/buffer_stream.h"
#include "core/error.h"
#include "core/serializer.h"
#include "core/stream.h"
#include "core/wide_string.h"
#include "resource/file_system.h"
#include "script/data_file.h"
#include "script/script_errors.h"
#include "script/script_host.h"
#include "script/system_variables.h"

namespace {

// Compared by its size with memcmp, because the array has no terminating zero.
constexpr char kMapMagic[8] = {'Q', '8', 'M', 'M', '0', '4', '6', '1'};
// Ends the stretch after the magic; the binary part of the map starts at the byte after the first
// one found.
constexpr uint8_t kEscape = 0x1B;
// A name record is at least its index, an empty string's count and the second value.
constexpr uint64_t kMinNameRecord = 12;

// Both ends belong to the range, so a single index has first equal to last.
struct IndexRange {
    int32_t first, last;
};

// The system variables each type can read, as the engine defines them.
constexpr IndexRange One(int32_t index) { return {index, index}; }
// The base is the lowest index and the run grows towards zero: base -11260 with 256 slots ends at
// -11260 + 256 - 1 = -11005.
constexpr IndexRange Run(int32_t base, int32_t count) { return {base, base + count - 1}; }

// These three tables decide what reaches the host. A new system variable that scripts should read
// needs an entry here as well as an answer from the host.
constexpr IndexRange kSystemInts[] = {One(kSysResult),      One(kSysSelete),
                                      One(kSysRandom),      One(kSysGameTime),
                                      One(kSysThreadCount), {kSysMouseY, kSysDocFieldLast},
                                      One(kSysDocFrameNo)};
constexpr IndexRange kSystemBools[] = {Run(kSysThreadUsedBase, kThreadSlots),
                                       Run(kSysImgDispBase, kImgDispFlags),
                                       Run(kSysSePlayingBase, kSeChannels),
                                       One(kSysVoicePlaying),
                                       One(kSysBgmPlaying),
                                       One(kSysMenuEnded)};
constexpr IndexRange kSystemStrs[] = {One(kSysScriptName), Run(kSysSeNameBase, kSeChannels),
                                      One(kSysVoiceName), One(kSysBgmName)};
// Pins the far end of each run, so a changed slot or channel count stops the build instead of
// quietly moving which indices are accepted.
static_assert(Run(kSysThreadUsedBase, kThreadSlots).last == -11005 &&
              Run(kSysImgDispBase, kImgDispFlags).last == -13001 &&
              Run(kSysSePlayingBase, kSeChannels).last == -46001 &&
              Run(kSysSeNameBase, kSeChannels).last == -47005);

// Returns at the first range that holds the index; falling out of the loop means no range does,
// and that is the fault.
template <size_t N>
void CheckSystemIndex(const IndexRange (&table)[N], int32_t index) {
    for (const IndexRange& r : table)
        if (index >= r.first && index <= r.last)
            return;
    ThrowScriptFault(ScriptFault::kSystemVariable);
}

// Anything but INT and BOOL gets the STR cap, so callers pass a type already known to be 0..2.
int32_t MaxEntries(int32_t type) {
    switch (type) {
        case kVarInt: return kMaxIntVariables;
        case kVarBool: return kMaxBoolVariables;
        default: return kMaxStrVariables;
    }
}

// Flat position of a list among the nine: area 2, BOOL gives 2 * 3 + 1 = 7. Neither argument is
// checked here, so a caller with outside values tests them first.
size_t ListOf(int32_t area, int32_t type) { return static_cast<size_t>(area * kVarTypeCount + type); }

bool ValidArea(int32_t area) { return area >= 0 && area < kVarAreaCount; }
bool ValidType(int32_t type) { return type >= 0 && type < kVarTypeCount; }

// The map walked over its bytes: every read checks what is left, every failure is false.
class MapReader {
public:
    // The stream takes a writable pointer, hence the cast, but this class only reads through it.
    // The size fits 32 bits because LoadMapImage refuses anything above its cap before making a
    // reader.
    MapReader(const uint8_t* data, size_t size) : stream_(const_cast<uint8_t*>(data), uint32_t(size)) {}

    uint64_t Left() { return stream_.Size() - stream_.Tell(); }
    bool I32(int32_t& out) {
        if (Left() < 4)
            return false;
        out = stream_.ReadI32();
        return true;
    }
    // The length test comes first, so a short block fails without the position having moved.
    bool Bytes(void* out, uint32_t n) { return Left() >= n && stream_.Read(out, n) == n; }
    // A scrambled string; a count past the data throws 0x100D, which the loader turns into false.
    std::u16string String() { return ReadWStringFrom(stream_, u"Name"); }
    // Searches from the cursor to the end of the data and seeks relative to the cursor. An escape
    // 5 bytes ahead moves the position by 6, just behind it; none at all makes the map malformed.
    bool SkipPastEscape() {
        const uint8_t* at = stream_.GetCursor();
        const uint64_t left = Left();
        if (!at)
            return false;
        const void* esc = std::memchr(at, kEscape, left);
        if (!esc)
            return false;
        return stream_.Seek(static_cast<int32_t>(static_cast<const uint8_t*>(esc) - at + 1), kSeekCurrent);
    }

private:
    TBufferStream stream_;
};

// One run list of initial values. Repeat runs stop at the end of the storage; literal runs
// must lie in the data; values past the storage are read and dropped.
bool ReadRuns(MapReader& in, gMemory::TVarStorage& s, int32_t type) {
    // Bounds come from the storage ParseMap has already sized, so the runs must be read after the
    // size table.
    const uint64_t entries = type == kVarInt    ? s.ints.size()
                             : type == kVarBool ? s.bools.size()
                                                : s.strs.size();
    // BOOL runs count words of 32 flags.
    const uint64_t limit = type == kVarBool ? (entries + 31) / 32 : entries;
    // Position and limit are in the list's own unit, entries for INT and STR but whole words for
    // BOOL.
    auto store = [&](uint64_t at, int32_t number, const std::u16string& text) {
        if (at >= limit)
            return;
        if (type == kVarInt) {
            s.ints[at] = number;
        } else if (type == kVarStr) {
            s.strs[at] = text;
        } else {
            const auto word = static_cast<uint32_t>(number);
            // Bit 0 is the lowest flag. With 40 flags, word 1 fills flags 32..39 and its upper 24
            // bits are ignored.
            for (uint64_t bit = 0; bit < 32 && at * 32 + bit < entries; ++bit)
                s.bools[at * 32 + bit] = (word >> bit) & 1;
        }
    };
    // A bad string leaves by exception, not by a false result, and LoadMapImage catches it; only
    // numbers can return false here.
    auto value = [&](int32_t& number, std::u16string& text) {
        if (type == kVarStr) {
            text = in.String();
            return true;
        }
        return in.I32(number);
    };
    // Kept in 64 bits because the counts of several runs add up and may go far past the storage.
    uint64_t pos = 0;
    // A positive count is one value repeated, a negative count is that many separate values, and 0
    // ends the list.
    for (;;) {
        int32_t count = 0;
        if (!in.I32(count))
            return false;  // a list without its 0
        if (count == 0)
            return true;
        int32_t number = 0;
        std::u16string text;
        if (count > 0) {
            if (!value(number, text))
                return false;
            // Clamping keeps a huge count from looping over nothing: with limit 10, position 8 and
            // count 1000, only 8 and 9 are stored. The inner max keeps the end from falling below
            // a position that earlier runs already pushed past the limit.
            const uint64_t end = std::min(pos + uint64_t(count), std::max(pos, limit));
            for (uint64_t at = pos; at < end; ++at)
                store(at, number, text);
            // Advances by the full count, not the clamped one, so later runs keep the places the
            // map gave them.
            pos += uint64_t(count);
        } else {
            // Widened before the sign change, since the lowest 32-bit value has no positive
            // counterpart. A count of -3 means three values follow.
            const uint64_t n = uint64_t(-int64_t(count));
            // Every value takes at least 4 bytes, a string at least its count, so an impossible
            // run is refused before its loop starts.
            if (n * 4 > in.Left())
                return false;
            for (uint64_t i = 0; i < n; ++i, ++pos) {
                if (!value(number, text))
                    return false;
                store(pos, number, text);
            }
        }
    }
}

// Reads strictly forward: magic, text up to the escape, nine pairs of size and name count, nine
// name lists, nine run lists. On false the tables are partly filled, and the caller must throw
// them away.
bool ParseMap(MapReader& in, gMemory::TVarTables& t) {
    char magic[sizeof kMapMagic];
    if (!in.Bytes(magic, sizeof magic) || std::memcmp(magic, kMapMagic, sizeof magic) != 0)
        return false;
    if (!in.SkipPastEscape())
        return false;
    // The name counts are set aside because the lists they describe start only after all nine
    // pairs.
    std::array<int32_t, kVarAreaCount * kVarTypeCount> counts{};
    for (int32_t area = 0; area < kVarAreaCount; ++area) {
        int32_t sizes[kVarTypeCount];
        for (int32_t type = 0; type < kVarTypeCount; ++type) {
            int32_t& count = counts[ListOf(area, type)];
            if (!in.I32(sizes[type]) || !in.I32(count))
                return false;
            // Checked before the vectors are sized, so a damaged number cannot cause a large
            // allocation.
            if (sizes[type] < 0 || sizes[type] > MaxEntries(type) || count < 0 || count > kMaxVariableNames)
                return false;
        }
        gMemory::TVarStorage& s = t.areas[area];
        // Entries that no run reaches keep these defaults: 0, false and the empty string.
        s.ints.assign(size_t(sizes[kVarInt]), 0);
        s.bools.assign(size_t(sizes[kVarBool]), 0);
        s.strs.assign(size_t(sizes[kVarStr]), std::u16string());
    }
    for (int32_t area = 0; area < kVarAreaCount; ++area)
        for (int32_t type = 0; type < kVarTypeCount; ++type) {
            const int32_t count = counts[ListOf(area, type)];
            // Guards the reserve below: a count of 1000 needs at least 12000 bytes still unread.
            if (uint64_t(count) * kMinNameRecord > in.Left())
                return false;
            std::vector<TVarName>& list = t.names[ListOf(area, type)];
            list.reserve(size_t(count));
            for (int32_t i = 0; i < count; ++i) {
                TVarName entry;
                entry.area = area;
                entry.type = type;
                if (!in.I32(entry.index))
                    return false;
                entry.name = in.String();
                if (!in.I32(entry.second))
                    return false;
                list.push_back(std::move(entry));
            }
        }
    for (int32_t area = 0; area < kVarAreaCount; ++area)
        for (int32_t type = 0; type < kVarTypeCount; ++type)
            if (!ReadRuns(in, t.areas[area], type))
                return false;
    // Must follow the run lists, because only then does area 0 hold its initial values.
    t.areas[kVarResetArea] = t.areas[0];
    // The index stores positions rather than pointers, so it stays valid when the tables are moved
    // into the store.
    for (size_t list = 0; list < t.names.size(); ++list)
        for (size_t i = 0; i < t.names[list].size(); ++i) {
            gMemory::NameSlots empty;
            // -1 marks absence because 0 is a real position.
            empty.fill(-1);
            // A name already known keeps its entry, so one name declared in several lists shares
            // one set of positions. The test below fills a position only once, which makes the
            // first of two equal names in a list the one that counts.
            auto [it, added] = t.index.try_emplace(t.names[list][i].name, empty);
            if (it->second[list] < 0)
                it->second[list] = static_cast<int32_t>(i);
        }
    return true;
}

// A position at or past the end gives 0; a plain unsigned subtraction would wrap to a huge
// remainder.
uint64_t BytesLeft(TSerializer& archive) {
    TStream* s = archive.Stream();
    const uint32_t size = s->Size(), pos = s->Tell();
    return pos < size ? size - pos : 0;
}

// A saved size: within its cap, and each entry at least `unit` bytes of what is left.
int32_t LoadedSize(TSerializer& archive, const char16_t* key, int32_t cap, uint64_t bytes_per_entry,
                   uint64_t entries_per_byte = 1) {
    int32_t size = 0;
    archive.SerializeInt32(key, size);
    // Rounds up to whole units, so 20 flags at 8 per byte need (20 + 7) / 8 = 2 bytes. A negative
    // size counts as 0 here and is refused by the next test.
    const uint64_t need =
        (uint64_t(std::max(size, 0)) + entries_per_byte - 1) / entries_per_byte * bytes_per_entry;
    // Runs before the caller resizes anything, which ties the memory asked for to data that is
    // really there.
    if (size < 0 || size > cap || need > BytesLeft(archive))
        throw TError(kErrorSectionMismatch, FormatWString(u"%s: %d entries do not fit", key, size));
    return size;
}

}  // namespace

gMemory::gMemory(ScriptHost& host) : host_(host) {}

gMemory::~gMemory() = default;

bool gMemory::IsSystemIndex(int32_t area, int32_t index) {
    // The not-found index is negative too, so it has to be refused before the sign is taken to
    // mean a system variable.
    if (index == kVarNotFound || !ValidArea(area))
        ThrowScriptFault(ScriptFault::kVariableNotFound);
    return index < 0;
}

// Expects an index whose sign IsSystemIndex has already tested. An empty area refuses every index.
size_t gMemory::CheckedSlot(int32_t index, size_t size) {
    if (size_t(index) >= size)
        ThrowScriptFault(ScriptFault::kVariableNotFound);
    return size_t(index);
}

// Gets.

int32_t gMemory::GetInt(std::u16string_view name, int32_t element) {
    // Only an unknown name is quiet. A known name with an element past the area still throws in
    // the (area, index) form. Elements are plain offsets: a name at index 10 with element 3 reads
    // entry 13, whichever name is declared there.
    const TScriptVarRef ref = ResolveElement(kVarInt, name, element);
    return ref.Found() ? GetInt(ref) : 0;
}

int32_t gMemory::GetInt(const TScriptVarRef& ref) { return GetInt(ref.area, ref.index); }

// The other INT reads end here, so the split between host and storage is made in one place. The
// area test inside IsSystemIndex must come before the array access.
int32_t gMemory::GetInt(int32_t area, int32_t index) {
    if (IsSystemIndex(area, index))
        return GetSystemInt(area, index);
    const auto& v = tables_.areas[area].ints;
    return v[CheckedSlot(index, v.size())];
}

bool gMemory::GetBool(std::u16string_view name, int32_t element) {
    const TScriptVarRef ref = ResolveElement(kVarBool, name, element);
    return ref.Found() && GetBool(ref);
}

bool gMemory::GetBool(const TScriptVarRef& ref) { return GetBool(ref.area, ref.index); }

bool gMemory::GetBool(int32_t area, int32_t index) {
    if (IsSystemIndex(area, index))
        return GetSystemBool(area, index);
    const auto& v = tables_.areas[area].bools;
    return v[CheckedSlot(index, v.size())] != 0;
}

std::u16string gMemory::GetString(std::u16string_view name, int32_t element) {
    const TScriptVarRef ref = ResolveElement(kVarStr, name, element);
    return ref.Found() ? GetString(ref) : std::u16string();
}

std::u16string gMemory::GetString(const TScriptVarRef& ref) { return GetString(ref.area, ref.index); }

std::u16string gMemory::GetString(int32_t area, int32_t index) {
    if (IsSystemIndex(area, index))
        return GetSystemString(area, index);
    const auto& v = tables_.areas[area].strs;
    return v[CheckedSlot(index, v.size())];
}

// Sets.

void gMemory::SetInt(std::u16string_view name, int32_t value) { SetInt(name, 0, value); }

void gMemory::SetInt(std::u16string_view name, int32_t element, int32_t value) {
    const TScriptVarRef ref = ResolveElement(kVarInt, name, element);
    if (ref.Found())
        SetInt(ref, value);
    // Called after the store, so a write that throws is not reported, while one to an unknown name
    // is.
    if (observer_)
        observer_(name, element, value, nullptr);
}

void gMemory::SetInt(const TScriptVarRef& ref, int32_t value) { SetInt(ref.area, ref.index, value); }

void gMemory::SetInt(int32_t area, int32_t index, int32_t value) {
    if (IsSystemIndex(area, index))
        return SetSystemInt(area, index, value);
    auto& v = tables_.areas[area].ints;
    v[CheckedSlot(index, v.size())] = value;
}

void gMemory::SetBool(std::u16string_view name, bool value) { SetBool(name, 0, value); }

void gMemory::SetBool(std::u16string_view name, int32_t element, bool value) {
    const TScriptVarRef ref = ResolveElement(kVarBool, name, element);
    if (ref.Found())
        SetBool(ref, value);
}

void gMemory::SetBool(const TScriptVarRef& ref, bool value) { SetBool(ref.area, ref.index, value); }

void gMemory::SetBool(int32_t area, int32_t index, bool value) {
    if (IsSystemIndex(area, index))
        return SetSystemBool(area, index, value);
    auto& v = tables_.areas[area].bools;
    // Kept as exactly 0 or 1, the same two values the map and save loaders write.
    v[CheckedSlot(index, v.size())] = value ? 1 : 0;
}

void gMemory::SetString(std::u16string_view name, const std::u16string& value) { SetString(name, 0, value); }

void gMemory::SetString(std::u16string_view name, int32_t element, const std::u16string& value) {
    const TScriptVarRef ref = ResolveElement(kVarStr, name, element);
    if (ref.Found())
        SetString(ref, value);
    // The text pointer tells the observer that this is a string write; the number is then just 0.
    // It points at the caller's own string.
    if (observer_)
        observer_(name, element, 0, &value);
}

void gMemory::SetString(const TScriptVarRef& ref, const std::u16string& value) {
    SetString(ref.area, ref.index, value);
}

void gMemory::SetString(int32_t area, int32_t index, const std::u16string& value) {
    if (IsSystemIndex(area, index))
        return SetSystemString(area, index, value);
    auto& v = tables_.areas[area].strs;
    v[CheckedSlot(index, v.size())] = value;
}

// System variables. The host is asked only for indices in the tables above.

int32_t gMemory::GetSystemInt(const TScriptVarRef& ref) { return GetSystemInt(ref.area, ref.index); }

int32_t gMemory::GetSystemInt(int32_t area, int32_t index) {
    // The result is dropped; the call is made for its throws. A bad area or the not-found index
    // thus reports a missing variable, and only then does the table report an unknown system
    // variable.
    IsSystemIndex(area, index);
    CheckSystemIndex(kSystemInts, index);
    const int32_t value = host_.GetSystemInt(index);
    // Only the random variable is made non-negative, so -5 from the host reads as 5; other values
    // pass unchanged.
    if (index != kSysRandom)
        return value;
    // INT_MIN has no absolute value in 32 bits; the nearest non-negative one stands in.
    return value == INT_MIN ? INT_MAX : value < 0 ? -value : value;
}

bool gMemory::GetSystemBool(const TScriptVarRef& ref) { return GetSystemBool(ref.area, ref.index); }

bool gMemory::GetSystemBool(int32_t area, int32_t index) {
    IsSystemIndex(area, index);
    CheckSystemIndex(kSystemBools, index);
    return host_.GetSystemBool(index);
}

std::u16string gMemory::GetSystemString(const TScriptVarRef& ref) {
    return GetSystemString(ref.area, ref.index);
}

std::u16string gMemory::GetSystemString(int32_t area, int32_t index) {
    IsSystemIndex(area, index);
    CheckSystemIndex(kSystemStrs, index);
    return host_.GetSystemString(index);
}

void gMemory::SetSystemInt(const TScriptVarRef& ref, int32_t value) {
    SetSystemInt(ref.area, ref.index, value);
}

void gMemory::SetSystemInt(int32_t area, int32_t index, int32_t value) {
    IsSystemIndex(area, index);
    // Writing has its own short list, apart from the readable table: being readable does not make
    // an index writable.
    if (index != -1 && index != -2)
        ThrowScriptFault(ScriptFault::kSystemVariable);
    host_.SetSystemInt(index, value);
}

// No BOOL or STR system variable can be written, so these four throw without looking at area or
// index.
void gMemory::SetSystemBool(const TScriptVarRef&, bool) { ThrowScriptFault(ScriptFault::kSystemVariable); }

void gMemory::SetSystemBool(int32_t, int32_t, bool) { ThrowScriptFault(ScriptFault::kSystemVariable); }

void gMemory::SetSystemString(const TScriptVarRef&, const std::u16string&) {
    ThrowScriptFault(ScriptFault::kSystemVariable);
}

void gMemory::SetSystemString(int32_t, int32_t, const std::u16string&) {
    ThrowScriptFault(ScriptFault::kSystemVariable);
}

// Names.

const TVarName* gMemory::Lookup(int32_t type, int32_t area, std::u16string_view name) const {
    // Both values go into array positions below, so outside ones must end here as not found.
    if (!ValidType(type) || !ValidArea(area))
        return nullptr;
    const auto it = tables_.index.find(name);
    if (it == tables_.index.end())
        return nullptr;
    const size_t list = ListOf(area, type);
    const int32_t at = it->second[list];
    // Points into the live tables, so the record may be used only until the next successful
    // LoadMap or FreeAll.
    return at < 0 ? nullptr : &tables_.names[list][size_t(at)];
}

const TVarName* gMemory::FindName(std::u16string_view name) const {
    const auto it = tables_.index.find(name);
    if (it == tables_.index.end())
        return nullptr;
    // List numbers rise by area first and type second. A name that is both an area 0 STR (list 2)
    // and an area 1 INT (list 3) therefore gives the STR.
    for (size_t list = 0; list < it->second.size(); ++list)
        if (it->second[list] >= 0)
            return &tables_.names[list][size_t(it->second[list])];
    return nullptr;
}

const TVarName* gMemory::FindNameOfType(int32_t type, std::u16string_view name) const {
    for (int32_t area = 0; area < kVarAreaCount; ++area)
        if (const TVarName* entry = Lookup(type, area, name))
            return entry;
    return nullptr;
}

const TVarName* gMemory::FindEntry(int32_t type, int32_t area, std::u16string_view name) const {
    return Lookup(type, area, name);
}

int32_t gMemory::IndexOfInt(int32_t area, std::u16string_view name) const {
    const TVarName* entry = Lookup(kVarInt, area, name);
    // The result may be negative for a name of a system variable, so callers compare with
    // kVarNotFound instead of testing the sign.
    return entry ? entry->index : kVarNotFound;
}

int32_t gMemory::IndexOfBool(int32_t area, std::u16string_view name) const {
    const TVarName* entry = Lookup(kVarBool, area, name);
    return entry ? entry->index : kVarNotFound;
}

int32_t gMemory::IndexOfStr(int32_t area, std::u16string_view name) const {
    const TVarName* entry = Lookup(kVarStr, area, name);
    return entry ? entry->index : kVarNotFound;
}

TScriptVarRef gMemory::Resolve(int32_t type, std::u16string_view name) const {
    // One hash lookup for all three areas: screens resolve names every frame.
    const auto it = tables_.index.find(name);
    if (it != tables_.index.end())
        for (int32_t area = 0; area < kVarAreaCount; ++area) {
            // The type is not checked here; the callers in this class pass one of the three type
            // constants.
            const size_t list = ListOf(area, type);
            const int32_t at = it->second[list];
            if (at >= 0)
                return {area, tables_.names[list][size_t(at)].index};
        }
    return {};
}

TScriptVarRef gMemory::ResolveElement(int32_t type, std::u16string_view name, int32_t element) const {
    const TScriptVarRef ref = Resolve(type, name);
    // The sum is not compared with the area's size; the access that follows does that. A failed
    // result is returned untouched, so its index stays the not-found value.
    return ref.Found() ? ref.Element(element) : ref;
}

TScriptVarRef gMemory::QuietElement(int32_t type, std::u16string_view name, int32_t element) const {
    const TScriptVarRef ref = Resolve(type, name);
    if (!ref.Found() || element < 0)
        return {};
    // A system variable has no neighbours to step to, so only element 0 is accepted, and the size
    // test below is skipped because it has no meaning for a negative index.
    if (ref.index < 0)
        return element == 0 ? ref : TScriptVarRef{};
    // Added in 64 bits so that a huge element cannot wrap to a small index. With index 10 in an
    // area of 12, elements 0 and 1 pass and 2 does not.
    if (int64_t{ref.index} + element >= Size(ref.area, type))
        return {};
    return ref.Element(element);
}

int32_t gMemory::ReadElement(std::u16string_view name, int32_t element) {
    const TScriptVarRef ref = QuietElement(kVarInt, name, element);
    return ref.Found() ? GetInt(ref) : 0;
}

std::u16string gMemory::ReadStringElement(std::u16string_view name, int32_t element) {
    const TScriptVarRef ref = QuietElement(kVarStr, name, element);
    return ref.Found() ? GetString(ref) : std::u16string();
}

bool gMemory::WriteElement(std::u16string_view name, int32_t element, int32_t value) {
    const TScriptVarRef ref = QuietElement(kVarInt, name, element);
    if (!ref.Found())
        return false;
    // The form by reference does not call the observer, so the call below is the only report.
    // Unlike SetInt by name, a write that finds no element returns earlier and is not reported.
    SetInt(ref, value);
    // The screens' results are writes the observer (a trace) wants to see as well.
    if (observer_)
        observer_(name, element, value, nullptr);
    return true;
}

bool gMemory::WriteStringElement(std::u16string_view name, int32_t element, const std::u16string& value) {
    const TScriptVarRef ref = QuietElement(kVarStr, name, element);
    if (!ref.Found())
        return false;
    SetString(ref, value);
    if (observer_)
        observer_(name, element, 0, &value);
    return true;
}

TScriptVarRef gMemory::ResolveNameInt(std::u16string_view name) const { return Resolve(kVarInt, name); }

TScriptVarRef gMemory::ResolveNameBool(std::u16string_view name) const { return Resolve(kVarBool, name); }

TScriptVarRef gMemory::ResolveNameStr(std::u16string_view name) const { return Resolve(kVarStr, name); }

// The map.

bool gMemory::LoadMap(const std::u16string& fileName) {
    std::vector<uint8_t> bytes;
    // The order of the tests matters: no file system or a failed read stops here, before the bytes
    // are parsed.
    return gFileSystem && ReadDataFile(*gFileSystem, fileName, bytes, kMaxVariableMapBytes) &&
           LoadMapImage(bytes.data(), bytes.size());
}

bool gMemory::LoadMapImage(const uint8_t* data, size_t size) {
    // A null block is accepted only with size 0; it then gets a real address from the byte below
    // and fails at the magic like any empty map.
    if (size > kMaxVariableMapBytes || (!data && size))
        return false;
    static const uint8_t kNothing = 0;
    try {
        MapReader in(data ? data : &kNothing, size);
        // Parsed apart from the live tables, so every early return and both catches leave the
        // store as it was.
        auto fresh = std::make_unique<TVarTables>();
        if (!ParseMap(in, *fresh))
            return false;
        // Replaces sizes, names and values of all areas together, including values that scripts
        // have changed since the previous map. References, records and cells taken earlier are no
        // longer valid.
        tables_ = std::move(*fresh);
        return true;
    } catch (const TError&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Copies, so the initial values remain for the next restart. The area's sizes return to those of
// the map as well, even if a saved record had changed them.
void gMemory::ResetAtRestart() { tables_.areas[0] = tables_.areas[kVarResetArea]; }

// The names and the copy of the initial values go too, so a restart after this leaves area 0
// empty. The observer stays set.
void gMemory::FreeAll() { tables_ = TVarTables(); }

int32_t gMemory::Size(int32_t area, int32_t type) const {
    // Accepts the reset area as well, which ValidArea would refuse.
    if (area < 0 || area > kVarResetArea)
        return 0;
    const TVarStorage& s = tables_.areas[area];
    switch (type) {
        case kVarInt: return static_cast<int32_t>(s.ints.size());
        case kVarBool: return static_cast<int32_t>(s.bools.size());
        case kVarStr: return static_cast<int32_t>(s.strs.size());
        default: return 0;
    }
}

const std::vector<TVarName>& gMemory::Names(int32_t area, int32_t type) const {
    // Lives for the whole program, so the reference returned for a bad area or type stays usable.
    static const std::vector<TVarName> kNone;
    if (!ValidArea(area) || !ValidType(type))
        return kNone;
    return tables_.names[ListOf(area, type)];
}

// Saved records.

void gMemory::SerializeG(TSerializer& archive) {
    SerializeArea(archive, 0, u"GINT Size", u"GBOOL Size", u"GSTR Size");
}

void gMemory::SerializeC(TSerializer& archive) {
    SerializeArea(archive, 1, u"CINT Size", u"CBOOL Size", u"CSTR Size");
}

// "?BOOL Size" counts flags; ceil(size / 8) "BOOL" bytes follow, 8 flags each, bit 0 first.
void gMemory::SerializeArea(TSerializer& archive, int32_t area, const char16_t* intKey,
                            const char16_t* boolKey, const char16_t* strKey) {
    TSerialSection section(archive, u"gMemory");
    // Taken after the section is opened; both directions then walk INT, BOOL and STR in this same
    // order, which must match for old records to load.
    TVarStorage& live = tables_.areas[area];
    if (archive.IsStoring()) {
        int32_t n = static_cast<int32_t>(live.ints.size());
        archive.SerializeInt32(intKey, n);
        for (int32_t& v : live.ints)
            archive.SerializeInt32(u"INT", v);
        n = static_cast<int32_t>(live.bools.size());
        archive.SerializeInt32(boolKey, n);
        uint8_t* f = live.bools.data();
        for (size_t i = 0; i < live.bools.size(); i += 8) {
            // Pointers past the last flag stay null. With 10 flags the second group carries two
            // pointers and six nulls.
            uint8_t* p[8] = {};
            for (size_t k = 0; k < 8 && i + k < live.bools.size(); ++k)
                p[k] = f + i + k;
            archive.SerializeFlags8(u"BOOL", p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
        }
        n = static_cast<int32_t>(live.strs.size());
        archive.SerializeInt32(strKey, n);
        for (std::u16string& s : live.strs)
            archive.SerializeWString(u"STR", s);
        section.Close();
        return;
    }
    // Read aside and applied only once the whole record checked out.
    TVarStorage loaded;
    // The cost per entry is 4 bytes for INT, and for BOOL below one byte per 8 flags.
    loaded.ints.resize(size_t(LoadedSize(archive, intKey, kMaxIntVariables, 4)));
    for (int32_t& v : loaded.ints)
        archive.SerializeInt32(u"INT", v);
    loaded.bools.resize(size_t(LoadedSize(archive, boolKey, kMaxBoolVariables, 1, 8)));
    for (size_t i = 0; i < loaded.bools.size(); i += 8) {
        const uint8_t byte = archive.ReadByte(u"BOOL");
        // Bit k belongs to flag i + k, so a byte of 5 sets the first and third flags of its group.
        // Bits past the declared size are ignored.
        for (size_t k = 0; k < 8 && i + k < loaded.bools.size(); ++k)
            loaded.bools[i + k] = (byte >> k) & 1;
    }
    // Each string is at least its count.
    loaded.strs.resize(size_t(LoadedSize(archive, strKey, kMaxStrVariables, 4)));
    for (std::u16string& s : loaded.strs)
        archive.SerializeWString(u"STR", s);
    // Closed before the move, so an error raised while closing also leaves the live area
    // unchanged.
    section.Close();
    // Only this area changes; the names and the initial values stay. If the record is shorter than
    // the map declared, a name whose index lies past the new end throws on GetInt but reads 0
    // through ReadElement.
    live = std::move(loaded);
}
