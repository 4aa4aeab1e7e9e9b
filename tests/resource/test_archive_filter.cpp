/*
 * Writes and reads a small archive format for tests. Bytes turns a member list into archive bytes,
 * and Parse walks the same layout back into entries. Listing and lookup go through Load, which
 * keeps the parsed archive in open_; the two extract methods ignore the archive name and index
 * open_, so a listing or lookup must come first. GetArchiveInfo and GetFile handle archives in
 * memory without touching open_, and pass other input to the base class. For files a member's
 * position is its index, for memory it is a byte offset.
 */
#include "test_archive_filter.h"

#include <cstring>
#include <stdexcept>

#include "core/buffer_stream.h"
#include "core/file_stream.h"
#include "core/wide_string.h"

namespace testarchive {

namespace {

// Low byte first: 0x01020304 is written as 04 03 02 01.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Copies the bytes because p need not be aligned; the caller must have checked that four are
// there. The value is read in the machine's byte order, which agrees with PutU32 on a
// little-endian machine.
uint32_t U32At(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

std::u16string Slashes(std::u16string s) {
    for (char16_t& c : s)
        if (c == u'/')
            c = u'\\';
    return s;
}

}  // namespace

// Names are written as given, so folders must already be separated by backslashes for Fill and
// LookupFileInfo. The length field has 16 bits, which limits a name to 65535 units.
std::vector<uint8_t> Bytes(const std::vector<Member>& members) {
    std::vector<uint8_t> out = {'T', 'S', 'T', 'X'};
    PutU32(out, static_cast<uint32_t>(members.size()));
    for (const auto& [name, data] : members) {
        out.push_back(static_cast<uint8_t>(name.size()));
        out.push_back(static_cast<uint8_t>(name.size() >> 8));
        for (char16_t c : name) {
            out.push_back(static_cast<uint8_t>(c));
            out.push_back(static_cast<uint8_t>(c >> 8));
        }
        PutU32(out, static_cast<uint32_t>(data.size()));
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

TTestArchiveFilter::TTestArchiveFilter(Options options)
    : TArchiveFilter(u"test.spi", u"Test archives Ver 0.1", u"*.TST", u"Test archives"), options_(options) {}

// Judges by the first four header bytes alone; the file name plays no part.
int TTestArchiveFilter::IsSupported(const char16_t*, const uint8_t* header) {
    return std::memcmp(header, "TSTX", 4) == 0;
}

// Returns false at the first field that does not fit in the remaining bytes. Bytes after the last
// member are ignored.
bool TTestArchiveFilter::Parse(const uint8_t* data, size_t size, std::vector<Entry>& entries) {
    entries.clear();
    if (size < 8 || std::memcmp(data, "TSTX", 4) != 0)
        return false;
    const uint32_t count = U32At(data + 4);
    // This count stands for an index that fails to decode. Real readers decode packed indexes
    // lazily, so their listing and lookups throw, not only extraction.
    if (count == kBrokenIndex)
        throw std::runtime_error("index cannot be decoded");
    size_t at = 8;
    for (uint32_t i = 0; i < count; ++i) {
        // at does not pass size, since each field is checked before at moves over it, so size - at
        // cannot wrap below zero.
        if (size - at < 2)
            return false;
        const size_t units = data[at] | data[at + 1] << 8;
        at += 2;
        // Halves the remaining bytes instead of doubling units: with 3 bytes left, 3 / 2 = 1, so a
        // name of 2 units is refused.
        if ((size - at) / 2 < units)
            return false;
        Entry e;
        for (size_t k = 0; k < units; ++k, at += 2)
            e.name += static_cast<char16_t>(data[at] | data[at + 1] << 8);
        if (size - at < 4)
            return false;
        // Points at the size word, not at the data, because GetFile starts by reading the size
        // there.
        e.offset = at;
        const uint32_t n = U32At(data + at);
        at += 4;
        if (size - at < n)
            return false;
        e.data.assign(data + at, data + at + n);
        at += n;
        entries.push_back(std::move(e));
    }
    return true;
}

// A null name means the archive already held in open_ and succeeds if that has members. With a
// name the file is read and parsed again on each call; if it cannot be loaded, open_ stays as it
// was.
bool TTestArchiveFilter::Load(const char16_t* archiveName) {
    if (!archiveName)
        return !open_.empty();
    TBufferStream bytes;
    if (!bytes.LoadFile(archiveName))
        return false;
    return Parse(bytes.GetData(), bytes.Size(), open_);
}

// The caller decides what position means: an index for archives opened by name, a byte offset for
// archives in memory.
void TTestArchiveFilter::Fill(const Entry& entry, uint32_t position, TFilterFileInfo& info) {
    ClearFileInfo(info);
    std::memcpy(info.method, "TSTX", 4);
    info.position = position;
    // Members are stored without compression, so both sizes are the same.
    info.compsize = info.filesize = static_cast<uint32_t>(entry.data.size());
    const size_t slash = entry.name.rfind(u'\\');
    // The backslash stays with the path: "dir\a.txt" splits at 4 into "dir\" and "a.txt". Without
    // a backslash the path is empty.
    const size_t split = slash == std::u16string::npos ? 0 : slash + 1;
    SetFileInfoName(info.path, std::u16string_view(entry.name).substr(0, split));
    SetFileInfoName(info.filename, std::u16string_view(entry.name).substr(split));
}

int TTestArchiveFilter::ReadArchiveList(const char16_t* archiveName, size_t, MemoryBlock* list) {
    if (!Load(archiveName))
        return kFilterCannotOpen;
    *list = MemoryBlock::Allocate((open_.size() + 1) * sizeof(TFilterFileInfo));
    // The block has room for one record more than there are members; this loop fills those before
    // it.
    for (size_t i = 0; i < open_.size(); ++i) {
        TFilterFileInfo info;
        Fill(open_[i], static_cast<uint32_t>(i), info);
        std::memcpy(list->data() + i * sizeof info, &info, sizeof info);
    }
    return kFilterOk;
}

int TTestArchiveFilter::LookupFileInfo(const char16_t* archiveName, size_t, const char16_t* memberName,
                                       uint32_t flag, TFilterFileInfo* info) {
    // Counted and noted before Load, so lookups that fail are recorded too.
    ++lookups;
    lastOpened = archiveName ? archiveName : u"";
    if (!Load(archiveName))
        return kFilterCannotOpen;
    // The asked name is converted to backslashes, while stored names are compared as they are.
    const std::u16string want = Slashes(memberName);
    const bool noCase = (flag & kFilterIgnoreCase) != 0;
    for (size_t i = 0; i < open_.size(); ++i) {
        const std::u16string& name = open_[i].name;
        // With prefixMatch a stored "a.tst" matches the asked "a.tst\b.txt"; otherwise the lengths
        // must be equal. The first match in stored order wins.
        if (name.size() > want.size() || (!options_.prefixMatch && name.size() != want.size()))
            continue;
        const bool same = noCase ? WStrEqualsNoCase(name, std::u16string_view(want).substr(0, name.size()))
                                 : name == want.substr(0, name.size());
        if (!same)
            continue;
        Fill(open_[i], static_cast<uint32_t>(i), *info);
        return kFilterOk;
    }
    // A missing member gives the same code as an archive that cannot be opened, and info is left
    // untouched.
    return kFilterCannotOpen;
}

int TTestArchiveFilter::ExtractToMemory(const char16_t*, size_t position, MemoryBlock* out, TProgressCallback,
                                        intptr_t) {
    // position is the index that Fill recorded at the last listing or lookup.
    if (position >= open_.size())
        return kFilterBadFormat;
    const Entry& e = open_[position];
    // Members named "broken..." stand for corrupt data the reader throws on.
    if (e.name.find(u"broken") != std::u16string::npos)
        throw std::runtime_error("corrupt member");
    *out = MemoryBlock::CopyOf(e.data.data(), e.data.size());
    return kFilterOk;
}

int TTestArchiveFilter::ExtractToStream(const char16_t*, size_t position, TStream& out, TProgressCallback,
                                        intptr_t) {
    if (position >= open_.size())
        return kFilterBadFormat;
    const Entry& e = open_[position];
    const uint32_t n = static_cast<uint32_t>(e.data.size());
    // A short write by the stream is reported as a bad format.
    return out.Write(e.data.data(), n) == n ? kFilterOk : kFilterBadFormat;
}

int TTestArchiveFilter::GetArchiveInfo(const void* buf, size_t len, uint32_t flag, MemoryBlock* list) {
    if ((flag & kFilterInputMask) != kFilterInputMemory || !options_.memoryInput)
        return TArchiveFilter::GetArchiveInfo(buf, len, flag, list);
    // Parsed into a local list, so an archive opened by name stays current.
    std::vector<Entry> entries;
    if (!Parse(static_cast<const uint8_t*>(buf), len, entries))
        return kFilterBadFormat;
    *list = MemoryBlock::Allocate((entries.size() + 1) * sizeof(TFilterFileInfo));
    for (size_t i = 0; i < entries.size(); ++i) {
        TFilterFileInfo info;
        // Hands out the offset of the size word, so the caller can point GetFile straight at the
        // member.
        Fill(entries[i], static_cast<uint32_t>(entries[i].offset), info);
        std::memcpy(list->data() + i * sizeof info, &info, sizeof info);
    }
    return kFilterOk;
}

// For memory input src must point at the member's size word, len counts the bytes from there on,
// and dest is a MemoryBlock that receives the copy.
int TTestArchiveFilter::GetFile(const void* src, size_t len, void* dest, uint32_t flag,
                                TProgressCallback progress, intptr_t data) {
    if ((flag & kFilterInputMask) != kFilterInputMemory || !options_.memoryInput)
        return TArchiveFilter::GetFile(src, len, dest, flag, progress, data);
    // In memory the position is where the member's size word stands.
    const auto* p = static_cast<const uint8_t*>(src);
    // The test for 4 bytes comes first: it makes reading the size possible and keeps len - 4 from
    // wrapping.
    if (len < 4 || len - 4 < U32At(p))
        return kFilterBadFormat;
    *static_cast<MemoryBlock*>(dest) = MemoryBlock::CopyOf(p + 4, U32At(p));
    return kFilterOk;
}

}  // namespace testarchive
