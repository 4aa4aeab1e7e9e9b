/*
 * Answers listing, lookup and extraction requests from a short list of open archive readers, most
 * recently used first. GetArchive brings the named archive to the front, opening it if needed, and
 * the other operations work on that front entry. The extract calls ignore their archive name, so
 * the archive must have been listed or looked up last, or the position would index a different
 * one. The format classes supply PrepareReader, run once for a new reader, and OpenEntry, run each
 * time an entry takes on an archive.
 */
#include "resource/archive_filter.h"

#include <cstring>

#include "core/shift_jis_name.h"
#include "core/stream.h"
#include "core/text_encoding.h"
#include "core/time_helpers.h"

namespace {

// Members of 4 GiB or more are refused, since the record's size field and the stream write count
// hold 32 bits.
constexpr uint64_t kTooLargeMember = uint64_t{1} << 32;
// Stored time stamps are FILETIMEs: 100 ns ticks since 1601.
constexpr int64_t kTicksPerSecond = 10000000;
// 134774 days of 86400 seconds.
constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;

// Installed in the readers in place of the callbacks passed to the extract calls, which are not
// used.
int AlwaysGoOn(uint64_t, uint64_t) { return 1; }

// The division drops fractions of a second: stamp 116444736015000000 becomes 11644473601 seconds,
// then 1 after the shift to 1970. A stamp that FileTimeToTime rejects yields 0.
uint32_t StampToTime(uint64_t fileTime) {
    const int64_t seconds = static_cast<int64_t>(fileTime / kTicksPerSecond) - kSecondsFrom1601To1970;
    int64_t t = 0;
    if (!FileTimeToTime(&t, seconds, -1))
        return 0;
    return static_cast<uint32_t>(t);
}

}  // namespace

template <typename Reader>
TZkArchiveFilter<Reader>::TZkArchiveFilter(int maxArchives, const char* magic, const char16_t* moduleName,
                                           const char16_t* description, const char16_t* pattern,
                                           const char16_t* formatText)
    : TArchiveFilter(moduleName, description, pattern, formatText),
      maxArchives_(maxArchives < 1 ? 1 : maxArchives), magic_(magic) {}

template <typename Reader>
int TZkArchiveFilter<Reader>::IsSupported(const char16_t*, const uint8_t* header) {
    // Only the locator form: archives that begin with a bare head are left to the readers.
    return header && std::memcmp(header, magic_, 4) == 0 ? 1 : 0;
}

template <typename Reader>
typename TZkArchiveFilter<Reader>::CacheEntry* TZkArchiveFilter<Reader>::Front() {
    return cache_.empty() ? nullptr : &cache_.front();
}

template <typename Reader>
bool TZkArchiveFilter<Reader>::GetArchive(const char16_t* archiveName) {
    // With room for two, opening A, B, A and then C reuses B's entry: the second A moved itself to
    // the front and left B last.
    const std::string name = WideToNarrow(archiveName);
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        // An entry whose open failed stays in the list but never matches, so asking for that
        // archive again makes a new attempt.
        if (it->open && ShiftJisNamesEqualNoCase(it->name, name)) {
            cache_.splice(cache_.begin(), cache_, it);
            return true;
        }
    }
    if (cache_.size() < static_cast<size_t>(maxArchives_)) {
        CacheEntry entry;
        entry.reader = std::make_unique<Reader>();
        PrepareReader(*entry.reader);
        entry.reader->SetReportHandler(ZkFilterReportHandler);
        entry.reader->SetProgressHandler(AlwaysGoOn);
        cache_.push_front(std::move(entry));
    } else {
        // There is a last entry to take, because maxArchives_ is at least 1. Its reader keeps the
        // preparation and handlers it got when created.
        auto last = std::prev(cache_.end());
        // The old list must go, since ReadArchiveList builds one only when none is present and
        // would otherwise hand out the previous archive's members.
        last->members.Reset();
        last->reader->Close();
        cache_.splice(cache_.begin(), cache_, last);
    }
    CacheEntry& front = cache_.front();
    front.name = name;
    front.open = OpenEntry(front);
    return front.open;
}

template <typename Reader>
void TZkArchiveFilter<Reader>::FillRecord(Reader& reader, int index, TFilterFileInfo& record) {
    ClearFileInfo(record);
    std::memcpy(record.method, magic_, 4);
    // This index is what the extract calls expect back as their position.
    record.position = static_cast<uint32_t>(index);
    record.compsize = static_cast<uint32_t>(reader.GetEntryPackedSize(index));
    record.filesize = static_cast<uint32_t>(reader.GetEntrySize(index));
    record.crc = reader.GetEntryCrc(index);
    record.timestamp = StampToTime(reader.GetEntryTime(index));
    const std::u16string name = NarrowToWide(reader.GetEntryName(index));
    // "bg\sky\a.png" splits into path "bg\sky\", with its backslash, and filename "a.png".
    // Searching the wide form avoids mistaking the second byte of a double-byte character for a
    // separator.
    const size_t cut = name.rfind(u'\\');
    if (cut == std::u16string::npos) {
        SetFileInfoName(record.filename, name);
    } else {
        SetFileInfoName(record.path, std::u16string_view(name).substr(0, cut + 1));
        SetFileInfoName(record.filename, std::u16string_view(name).substr(cut + 1));
    }
}

template <typename Reader>
bool TZkArchiveFilter<Reader>::BuildMemberList(CacheEntry& entry) {
    const int count = entry.reader->GetEntryCount();
    // One record more than the archive has members; the loop leaves the last one as Allocate
    // returned it. An archive without members therefore still gets a block of one record.
    MemoryBlock block = MemoryBlock::Allocate((static_cast<size_t>(count) + 1) * sizeof(TFilterFileInfo));
    if (!block)
        return false;
    for (int i = 0; i < count; ++i) {
        TFilterFileInfo record;
        FillRecord(*entry.reader, i, record);
        std::memcpy(block.data() + static_cast<size_t>(i) * sizeof record, &record, sizeof record);
    }
    // Stored only when complete, so a failure on the way leaves the entry without a list and the
    // next request builds it again.
    entry.members = std::move(block);
    return true;
}

template <typename Reader>
int TZkArchiveFilter<Reader>::ReadArchiveList(const char16_t* archiveName, size_t, MemoryBlock* list) {
    // A null name means the archive already at the front.
    if (archiveName && !GetArchive(archiveName))
        return kFilterCannotOpen;
    CacheEntry* entry = Front();
    if (!entry || !entry->reader->IsOpen())
        return kFilterCannotOpen;
    if (!entry->members && !BuildMemberList(*entry))
        return kFilterNoMemory;
    // The caller gets its own copy, as the cached list is dropped when its entry is reused.
    MemoryBlock copy = MemoryBlock::CopyOf(entry->members.data(), entry->members.size());
    if (!copy)
        return kFilterNoMemory;
    if (list)
        *list = std::move(copy);
    return kFilterOk;
}

template <typename Reader>
int TZkArchiveFilter<Reader>::LookupFileInfo(const char16_t* archiveName, size_t, const char16_t* memberName,
                                             uint32_t flag, TFilterFileInfo* info) {
    if (archiveName && !GetArchive(archiveName))
        return kFilterCannotOpen;
    CacheEntry* entry = Front();
    if (!entry || !entry->reader->IsOpen() || !memberName)
        return kFilterCannotOpen;
    std::string wanted = WideToNarrow(memberName);
    // Stored names are separated by backslashes. Replacing byte by byte cannot damage a
    // double-byte character, because Shift-JIS second bytes start at 40 and '/' is 2F.
    for (char& c : wanted)
        if (c == '/')
            c = '\\';
    Reader& reader = *entry->reader;
    const int count = reader.GetEntryCount();
    // The first match in archive order wins if a name occurs twice.
    for (int i = 0; i < count; ++i) {
        const std::string stored = reader.GetEntryName(i);
        // The whole member name must match: neither may be a prefix of the other. Case is
        // folded by character, so "ア" (83 41) never matches "ヂ" (83 61).
        const bool same =
            (flag & kFilterIgnoreCase) ? ShiftJisNamesEqualNoCase(stored, wanted) : stored == wanted;
        if (!same)
            continue;
        if (info)
            FillRecord(reader, i, *info);
        return kFilterOk;
    }
    return kFilterCannotOpen;
}

template <typename Reader>
int TZkArchiveFilter<Reader>::Extract(size_t position, MemoryBlock& block) {
    CacheEntry* entry = Front();
    if (!entry)
        return kFilterCannotOpen;
    Reader& reader = *entry->reader;
    // A position outside the archive extracts nothing and says so.
    if (position >= static_cast<size_t>(reader.GetEntryCount()))
        return kFilterBadFormat;
    const int index = static_cast<int>(position);
    const uint64_t size = reader.GetEntrySize(index);
    if (size >= kTooLargeMember)
        return kFilterNoMemory;
    block = MemoryBlock::Allocate(static_cast<size_t>(size));
    if (!block)
        return kFilterNoMemory;
    // A reader's exception passes on to the caller; the block frees itself on the way.
    if (!reader.ExtractEntry(index, block.data())) {
        // Drops whatever was partly decoded, so a failure leaves the caller with an empty block.
        block.Reset();
        return kFilterBadFormat;
    }
    return kFilterOk;
}

template <typename Reader>
int TZkArchiveFilter<Reader>::ExtractToMemory(const char16_t*, size_t position, MemoryBlock* out,
                                              TProgressCallback, intptr_t) {
    MemoryBlock block;
    const int result = Extract(position, block);
    // On failure the caller's block keeps its old contents. With a null out the member is still
    // decoded, so the result tells whether it can be.
    if (result == kFilterOk && out)
        *out = std::move(block);
    return result;
}

template <typename Reader>
int TZkArchiveFilter<Reader>::ExtractToStream(const char16_t*, size_t position, TStream& out,
                                              TProgressCallback, intptr_t) {
    // The member is decoded whole before anything is written, so one that fails to decode leaves
    // the stream untouched. A short write is reported as kFilterBadFormat.
    MemoryBlock block;
    const int result = Extract(position, block);
    if (result != kFilterOk)
        return result;
    const auto size = static_cast<uint32_t>(block.size());
    return out.Write(block.data(), size) == size ? kFilterOk : kFilterBadFormat;
}

// The template's bodies are in this source file, so a further reader type needs its own
// instantiation here to link.
template class TZkArchiveFilter<TzkGCAArchive>;
template class TZkArchiveFilter<TzkGCEArchive>;

TGcaFilter::TGcaFilter(int maxArchives)
    : TZkArchiveFilter(maxArchives, "GCAX", u"kptgca.spi", u"GCA archive filter Ver 0.1", u"*.GCA",
                       u"GCA files") {}

// The first reader creates the work area and later ones share it. If creation fails, the reader
// goes without and the next one tries again.
void TGcaFilter::PrepareReader(TzkGCAArchive& reader) {
    if (!workArea_)
        workArea_ = TzkGcfWorkArea::Create();
    if (workArea_)
        reader.ShareBuffers(workArea_);
}

bool TGcaFilter::OpenEntry(CacheEntry& entry) {
    // The key is read at each open, so a change to archiveKey does not reach archives already
    // open. Cipher switch and key are both set every time because a reused reader still carries
    // those of its last archive.
    entry.key = WideToNarrow(archiveKey);
    TzkGCAArchive& reader = *entry.reader;
    reader.SetCipherEnabled(!entry.key.empty());
    reader.SetKeyString(entry.key);
    reader.SetFileName(entry.name);
    return reader.Open();
}

TGceFilter::TGceFilter(int maxArchives)
    : TZkArchiveFilter(maxArchives, "GCEX", u"kptgce.spi", u"GCE archive filter Ver 0.1", u"*.GCE",
                       u"GCE files") {}

void TGceFilter::PrepareReader(TzkGCEArchive& reader) { reader.Initialize(); }

bool TGceFilter::OpenEntry(CacheEntry& entry) {
    entry.reader->SetFileName(entry.name);
    return entry.reader->Open();
}
