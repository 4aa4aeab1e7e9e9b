/*
 * Finds resources by name and hands them out as streams or pictures. A name gets its alias and
 * base folder, then each redirect is tried before the path itself; the search accepts a plain file
 * or walks down the path to an archive and extracts the member, repeating in memory for archives
 * inside archives. Registered filters do the format work, and the lookups share one filter cursor,
 * so they must not be interleaved. An empty method field in the file record tells the loaders that
 * the result is a plain file on disk.
 */
#include "resource/file_system.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <exception>

#include "core/application.h"
#include "core/buffer_stream.h"
#include "core/file_stream.h"
#include "core/path.h"
#include "core/wide_string.h"
#include "platform/program_folder.h"
#include "resource/dib.h"

TFileSystem* gFileSystem = nullptr;

namespace {

constexpr uint32_t kOpenReadExisting = 0;
constexpr size_t kArchiveHeadBytes = 2176;
constexpr size_t kFileProbeBytes = 4352;
constexpr size_t kNestedProbeBytes = 4352;
constexpr size_t kMemoryProbeBytes = 4096;
constexpr size_t kPictureRetryOffset = 128;
// A filter may look at kFilterHeaderBytes from the pointer it is given. The retry starts 128 bytes
// into the file probe, so 4352 - 128 = 4224 bytes must still cover that header.
static_assert(kFileProbeBytes - kPictureRetryOffset >= kFilterHeaderBytes);
static_assert(kMemoryProbeBytes >= kFilterHeaderBytes && kArchiveHeadBytes >= kFilterHeaderBytes);

// The engine's progress callback: extraction always goes on.
int ArchiveProgressCallback(int, int, intptr_t) { return 0; }

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// Only a regular file is data: a pipe or a device in a file's place counts as missing. The
// folder listings answer, a name they lack included, until the player writes in that folder;
// only what they cannot tell (a link, a name just written) asks the disk.
bool IsPlainFile(const std::u16string& path) {
    std::string host;
    switch (LookUpHostPath(path, host)) {
        case HostKind::kMissing:
        case HostKind::kFolder: return false;
        case HostKind::kFile: return true;
        case HostKind::kOther: break;
    }
    // stat follows symbolic links, so a link to a regular file passes and a link to a folder does
    // not.
    struct stat st;
    return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Up to size bytes from the start of a file; -1 when it cannot be opened.
long ReadFileHead(const std::u16string& path, uint8_t* buffer, size_t size) {
    TFileStream file;
    if (!file.Open(path, kOpenReadExisting))
        return -1;
    // A count below size is normal for a short file. The callers zero their buffers first, so a
    // filter sees zeros after the file's end instead of leftover memory.
    return static_cast<long>(file.Read(buffer, static_cast<uint32_t>(size)));
}

// A picture file up to this size is read once, whole, for both the filters' look at its head
// and the decoder; a larger one is streamed by its filter as before.
constexpr uint32_t kWholePictureBytes = 64u << 20;

}  // namespace

bool ReadWholeFile(const std::u16string& path, uint32_t limit, MemoryBlock& out) {
    TFileStream file;
    if (!file.Open(path, kOpenReadExisting) || file.Size() == 0 || file.Size() > limit)
        return false;
    MemoryBlock bytes = MemoryBlock::Allocate(file.Size());
    if (!bytes)
        return false;
    const uint32_t got = file.Read(bytes.data(), file.Size());
    if (got == 0)
        return false;
    // After a short read the block is copied down to the bytes really read, so that size() can be
    // relied on as the data length. If that copy cannot be made, out ends up empty and the result
    // is false.
    out = got == bytes.size() ? std::move(bytes) : MemoryBlock::CopyOf(bytes.data(), got);
    return static_cast<bool>(out);
}

TFileSystem::TFileSystem() { gFileSystem = this; }

TFileSystem::~TFileSystem() {
    filters_.clear();
    redirects_.clear();
    aliases_.clear();
    base_.clear();
    // If another file system has published itself since, the pointer is left to it.
    if (gFileSystem == this)
        gFileSystem = nullptr;
}

void TFileSystem::Initialize() { SetBasePath(GetDefaultFolder()); }

void TFileSystem::SetBasePath(const std::u16string& path) {
    base_ = path;
    // Taken from the path as given, before the backslash is cut: a base of "\" is stored as an
    // empty string but still counts as set. A trailing '/' is kept.
    baseSet_ = !path.empty();
    if (!base_.empty() && base_.back() == u'\\')
        base_.pop_back();
}

std::u16string TFileSystem::GetDefaultFolder() {
    std::u16string folder;
    if (gApplication)
        gApplication->GetFolder(folder);
    // No application yet (the tools, or before its start-up): the same folder, from the source
    // the application itself reads it from.
    if (folder.empty())
        folder = ExtractFolder(plat::ModuleFileName());
    return folder;
}

std::u16string TFileSystem::GetBasePath() { return base_; }

void TFileSystem::FullPathToBuffer(const std::u16string& name, char16_t* buffer, size_t length) {
    if (!buffer || length == 0)
        return;
    const std::u16string full = FullPath(name);
    const size_t n = std::min(full.size(), length - 1);
    std::copy_n(full.data(), n, buffer);
    buffer[n] = u'\0';
}

std::u16string TFileSystem::FullPath(const std::u16string& name) {
    // The alias has to go in first, because ExpandAlias only looks at the start of the name; once
    // the base folder stood in front, the '<' would no longer be found there.
    std::u16string expanded = ExpandAlias(name);
    if (!baseSet_)
        return expanded;
    return MakeAbsolutePath(base_, expanded);
}

// The key must include its angle brackets, since ExpandAlias looks up everything from '<' to '>'
// inclusive. Setting an existing key replaces its value.
void TFileSystem::SetAlias(const std::u16string& key, const std::u16string& value) { aliases_[key] = value; }

void TFileSystem::RemoveAlias(const std::u16string& key) { aliases_.erase(key); }

std::u16string TFileSystem::GetAlias(const std::u16string& key) {
    const auto it = aliases_.find(key);
    return it == aliases_.end() ? std::u16string() : it->second;
}

std::u16string TFileSystem::ExpandAlias(const std::u16string& name) {
    if (name.empty() || name[0] != u'<')
        return name;
    const size_t close = name.find(u'>');
    if (close == std::u16string::npos)
        return name;
    // With "<cg>" set to "data\cg\", "<cg>a.png" becomes "data\cg\a.png". No separator is added
    // between the parts, and the result is not expanded a second time, so an alias inside an alias
    // value stays as text.
    return GetAlias(name.substr(0, close + 1)) + name.substr(close + 1);
}

void TFileSystem::AddRedirect(const std::u16string& from, const std::u16string& to) {
    // Rules are kept in the order they were added, duplicates included, and Resolve tries them in
    // that order. RemoveRedirect drops every rule with the same source.
    redirects_.emplace_back(from, to);
}

void TFileSystem::RemoveRedirect(const std::u16string& from) {
    std::erase_if(redirects_, [&](const auto& rule) { return rule.first == from; });
}

// Redirects are not applied here or in Stat, so Open can succeed for a name that Exists denies.
bool TFileSystem::Exists(const std::u16string& name) { return FileExists(FullPath(name)); }

bool TFileSystem::Stat(const std::u16string& name, TFileInfo& info) {
    return FindFileInfo(FullPath(name), info);
}

std::unique_ptr<TStream> TFileSystem::Open(const std::u16string& name) {
    std::u16string path = name;
    MemoryBlock member;
    TFilterFileInfo info;
    if (!Resolve(path, &member, &info))
        return nullptr;
    // Locate zeroes the record and only an extracted member fills it, so an empty method means the
    // data is still on disk at path, which Resolve has rewritten to the place found.
    if (info.method[0] == '\0') {
        auto file = std::make_unique<TFileStream>(kEncodingDefault);
        if (!file->Open(path, kOpenReadExisting))
            return nullptr;
        return file;
    }
    // The smaller of the recorded size and the block's size bounds the stream, so a record that
    // claims too much cannot lead reads past the block.
    const uint32_t size = static_cast<uint32_t>(std::min<size_t>(info.filesize, member.size()));
    auto memory = std::make_unique<TMemoryStream>();
    if (!memory->AttachHandle(std::move(member), size))
        return nullptr;
    return memory;
}

bool TFileSystem::LoadPicture(const std::u16string& name, MemoryBlock* info, MemoryBlock* bits) {
    std::u16string path = FullPath(name);
    MemoryBlock member;
    TFilterFileInfo record;
    if (!Resolve(path, &member, &record))
        return false;
    if (record.method[0] == '\0') {
        MemoryBlock whole;
        // This fails for an empty file, one above the limit or one that cannot be held in memory;
        // the code below then lets the filter read the file itself.
        if (ReadWholeFile(path, kWholePictureBytes, whole))
            return LoadPictureFromFileBytes(path, whole, info, bits);
        size_t offset = 0;
        TFilterPlugin* filter = FindImageFilterForFile(path, 0);
        // The same picture may start 128 bytes into the file, so a second probe is made there when
        // no filter knows the start.
        if (!filter) {
            filter = FindImageFilterForFile(path, kPictureRetryOffset);
            offset = kPictureRetryOffset;
        }
        if (!filter)
            return false;
        // For file input the length argument carries the offset at which the picture starts, not a
        // size. The memory call further down instead gets a pointer already moved forward and the
        // bytes that remain.
        return filter->GetPicture(path.c_str(), offset, kFilterInputFile, info, bits, nullptr, 0) ==
               kFilterOk;
    }
    const uint8_t* data = member.data();
    size_t size = std::min<size_t>(record.filesize, member.size());
    TFilterPlugin* filter = FindImageFilterForMemory(path, data, size);
    // Only a member longer than 128 bytes has anything left to probe after the skip; the test also
    // keeps the subtraction from wrapping.
    if (!filter && size > kPictureRetryOffset) {
        data += kPictureRetryOffset;
        size -= kPictureRetryOffset;
        filter = FindImageFilterForMemory(path, data, size);
    }
    if (!filter)
        return false;
    return filter->GetPicture(data, size, kFilterInputMemory, info, bits, nullptr, 0) == kFilterOk;
}

bool TFileSystem::LoadPictureFromFileBytes(const std::u16string& path, const MemoryBlock& whole,
                                           MemoryBlock* info, MemoryBlock* bits) {
    // The head the filters look at, as a read of the file's head gives it.
    std::array<uint8_t, kFileProbeBytes> head{};
    const size_t got = std::min(whole.size(), head.size());
    std::memcpy(head.data(), whole.data(), got);
    size_t offset = 0;
    TFilterPlugin* filter = FindImageFilterForHead(path, head.data(), got, 0);
    if (!filter) {
        filter = FindImageFilterForHead(path, head.data(), got, kPictureRetryOffset);
        offset = kPictureRetryOffset;
    }
    if (!filter)
        return false;
    // DecodeStream belongs to TImageFilter, so only such a filter can be given the bytes already
    // in memory.
    auto* image = dynamic_cast<TImageFilter*>(filter);
    if (!image)  // a filter of its own kind reads the file itself
        return filter->GetPicture(path.c_str(), offset, kFilterInputFile, info, bits, nullptr, 0) ==
               kFilterOk;
    // The same stream the filter would open: the whole file, read from the offset on.
    TBufferStream stream(const_cast<uint8_t*>(whole.data()), static_cast<uint32_t>(whole.size()));
    // The stream covers the whole file and is moved forward, rather than being built from the
    // offset, so positions still count from the file's start.
    if (offset > 0 && !stream.Seek(static_cast<int32_t>(offset), kSeekBegin))
        return false;
    return image->DecodeStream(stream, info, bits) == kFilterOk;
}

std::unique_ptr<TDib> TFileSystem::LoadDib(const std::u16string& name) {
    MemoryBlock info, bits;
    if (!LoadPicture(name, &info, &bits))
        return nullptr;
    auto dib = std::make_unique<TDib>();
    if (!dib->Attach(std::move(info), std::move(bits)))
        return nullptr;
    return dib;
}

bool TFileSystem::Resolve(std::u16string& name, MemoryBlock* member, TFilterFileInfo* info) {
    const std::u16string path = FullPath(name);
    // Each rule is applied to the original path, not to the previous candidate, so redirects do
    // not chain. The first candidate that can be located wins, and the unredirected path is the
    // last resort. When nothing is found, name keeps its old value.
    for (const auto& [from, to] : redirects_) {
        std::u16string candidate = WStrReplaceRange(path, from, to);
        if (!candidate.empty() && Locate(candidate, member, info)) {
            name = std::move(candidate);
            return true;
        }
    }
    if (!Locate(path, member, info))
        return false;
    name = path;
    return true;
}

bool TFileSystem::Locate(const std::u16string& path, MemoryBlock* member, TFilterFileInfo* info) {
    // Both outputs are cleared before any test, because a plain file is reported by leaving them
    // empty and results of an earlier candidate must not show through.
    ClearFileInfo(*info);
    member->Reset();
    if (IsPlainFile(path))
        return true;

    // Separators at the very start stay in front of the prefix ("\\server", "/home").
    std::u16string prefix;
    size_t pos = 0;
    while (pos < 2 && pos < path.size() && IsSeparator(path[pos]))
        prefix += path[pos++];

    // The path is rebuilt one component at a time from the front, so the outermost plain file is
    // taken as the archive. Repeated separators collapse and become a single backslash in prefix,
    // which is why archiveEnd is kept as an index into path and not into prefix. For
    // "C:\g\pack.gca\image\a.png" the walk stops at "C:\g\pack.gca" with archiveEnd 13, leaving
    // "image\a.png" as the member.
    bool first = true;
    size_t archiveEnd = std::u16string::npos;
    while (pos < path.size()) {
        while (pos < path.size() && IsSeparator(path[pos]))
            ++pos;
        if (pos >= path.size())
            break;
        size_t end = pos;
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        if (!first)
            prefix += u'\\';
        first = false;
        prefix.append(path, pos, end - pos);
        // The whole path was looked at above; asking again would only ask the disk again.
        if (prefix == path)
            break;
        if (IsPlainFile(prefix)) {
            archiveEnd = end;
            break;
        }
        pos = end;
    }
    if (archiveEnd == std::u16string::npos)
        return false;

    // The member name is the rest after the archive and its one separator.
    const std::u16string rest = archiveEnd + 1 < path.size() ? path.substr(archiveEnd + 1) : std::u16string();
    if (rest.empty())
        return true;  // "file\" alone is the file itself

    int r = FindArchiveMember(prefix, rest, member, info);
    if (r < 0)
        return false;
    std::u16string remaining = rest;
    while (r > 0) {
        // Drops the archive's name and the separator after it: for "inner.gca\a.png" r is 9, so
        // ten characters go and "a.png" is left. Every round shortens the text, so the loop ends.
        // A name that stops at the separator leaves nothing to look for and fails.
        remaining.erase(0, static_cast<size_t>(r) + 1);
        // The inner results need their own variables, since the outer block is still being read
        // while they are filled.
        MemoryBlock inner;
        TFilterFileInfo innerInfo;
        r = FindNestedArchiveMember(*member, *info, remaining, &inner, &innerInfo);
        if (r < 0) {
            // The block still holds the enclosing archive here; clearing it keeps a caller from
            // taking that for the member.
            member->Reset();
            ClearFileInfo(*info);
            return false;
        }
        *member = std::move(inner);
        *info = innerInfo;
    }
    return true;
}

int TFileSystem::AddFilter(std::unique_ptr<TFilterPlugin> filter) {
    if (!filter)
        return 0;
    // Newer filters come first and so take precedence over older ones for the same format. The
    // insertion shifts every index, so the cursor restarts.
    filters_.insert(filters_.begin(), std::move(filter));
    cursor_ = 0;
    return 1;
}

TFilterPlugin* TFileSystem::FirstFilter() {
    cursor_ = 0;
    return NextFilter();
}

TFilterPlugin* TFileSystem::NextFilter() {
    // All the finders walk through this one cursor. Starting another walk inside such a loop, for
    // example from a filter's own method, would move the outer loop too. After a successful search
    // current_ is the filter that matched; after a full walk it is null.
    current_ = cursor_ < filters_.size() ? filters_[cursor_++].get() : nullptr;
    return current_;
}

TFilterPlugin* TFileSystem::FindImageFilterForFile(const std::u16string& path, size_t offset) {
    std::array<uint8_t, kFileProbeBytes> buffer{};
    const long got = ReadFileHead(path, buffer.data(), buffer.size());
    if (got < 0)
        return nullptr;
    return FindImageFilterForHead(path, buffer.data(), static_cast<size_t>(got), offset);
}

TFilterPlugin* TFileSystem::FindImageFilterForHead(const std::u16string& path, const uint8_t* head,
                                                   size_t got, size_t offset) {
    // A 100-byte file is refused at offset 128, while an offset equal to got is allowed and shows
    // the filter only the zeros behind the data. The head buffer must therefore reach a full
    // filter header beyond offset.
    if (offset > got)
        return nullptr;
    for (TFilterPlugin* f = FirstFilter(); f; f = NextFilter())
        if (f->IsSupported(path.c_str(), head + offset))
            return f;
    return nullptr;
}

TFilterPlugin* TFileSystem::FindImageFilterForMemory(const std::u16string& path, const uint8_t* data,
                                                     size_t size) {
    if (!data || size < 1)
        return nullptr;
    // The copy into a zeroed buffer lets a filter read a whole header even when the member is only
    // a few bytes long.
    std::array<uint8_t, kMemoryProbeBytes> buffer{};
    std::memcpy(buffer.data(), data, std::min(size, buffer.size()));
    for (TFilterPlugin* f = FirstFilter(); f; f = NextFilter())
        if (f->IsSupported(path.c_str(), buffer.data()))
            return f;
    return nullptr;
}

int TFileSystem::FindArchiveMember(const std::u16string& archive, const std::u16string& member,
                                   MemoryBlock* out, TFilterFileInfo* info) {
    std::array<uint8_t, kArchiveHeadBytes> head{};
    if (ReadFileHead(archive, head.data(), head.size()) < 0)
        return -1;
    for (TFilterPlugin* f = FirstFilter(); f; f = NextFilter()) {
        if (f->Kind() != kFilterKindArchive)
            continue;
        // The try block is inside the loop so that a filter that throws on damaged data counts as
        // a miss and the next one still gets its turn.
        try {
            if (!f->IsSupported(archive.c_str(), head.data()))
                continue;
            ClearFileInfo(*info);
            if (f->GetFileInfo(archive.c_str(), 0, member.c_str(), kFilterInputFile | kFilterIgnoreCase,
                               info) != 0)
                continue;
            // The record may name just the leading part of member, which is how an inner archive
            // is recognised: "inner.gca" against "inner.gca\a.png" gives n = 9 and member[9] is
            // the separator. The length test also keeps that index inside the string.
            const size_t n = FileInfoNameLength(info->path) + FileInfoNameLength(info->filename);
            if (n > member.size())
                continue;  // a record that is not the member asked for
            const bool last = n == member.size();
            // A match that ends inside a component, such as "image\a" for "image\ab.png", stops
            // the search at once; later filters are not asked.
            if (!last && !IsSeparator(member[n])) {
                ClearFileInfo(*info);
                return -1;
            }
            MemoryBlock block;
            // With file input the second argument is the member's position in the archive, as the
            // record gives it.
            if (f->GetFile(archive.c_str(), info->position, &block, kFilterInputFile | kFilterOutputMemory,
                           ArchiveProgressCallback, 0) != kFilterOk)
                continue;
            *out = std::move(block);
            return last ? 0 : static_cast<int>(n);
        } catch (const std::exception& e) {
            LogArchiveFailure(archive, member, e.what());
        }
    }
    // Removes whatever a filter filled in before its extraction failed or threw.
    ClearFileInfo(*info);
    return -1;
}

int TFileSystem::FindNestedArchiveMember(const MemoryBlock& archive, const TFilterFileInfo& archiveInfo,
                                         const std::u16string& member, MemoryBlock* out,
                                         TFilterFileInfo* info) {
    const uint8_t* data = archive.data();
    const size_t size = std::min<size_t>(archiveInfo.filesize, archive.size());
    std::array<uint8_t, kNestedProbeBytes> head{};
    if (data)
        std::memcpy(head.data(), data, std::min(size, head.size()));
    // Filters are shown the bare file name without its folder, as there is no path on disk for a
    // nested archive.
    const std::u16string archiveName(archiveInfo.filename, FileInfoNameLength(archiveInfo.filename));

    for (TFilterPlugin* f = FirstFilter(); f; f = NextFilter()) {
        if (f->Kind() != kFilterKindArchive)
            continue;
        try {
            if (!f->IsSupported(archiveName.c_str(), head.data()))
                continue;
            MemoryBlock list;
            // Unlike FindArchiveMember, this does not ask the filter for one name: it fetches the
            // complete list and compares names here, ignoring case. The emptiness test matters
            // because a filter can report success without filling the list.
            if (f->GetArchiveInfo(data, size, kFilterInputMemory, &list) != kFilterOk || !list)
                continue;
            // A partial record at the end of the list is dropped by the division, and a record
            // with an empty method ends the list early.
            const size_t records = list.size() / sizeof(TFilterFileInfo);
            for (size_t i = 0; i < records; ++i) {
                TFilterFileInfo record;
                std::memcpy(&record, list.data() + i * sizeof record, sizeof record);
                if (record.method[0] == '\0')
                    break;
                const std::u16string full = FileInfoFullName(record);
                const size_t n = full.size();
                if (n == 0 || n > member.size() || WStrNICmp(member.c_str(), full.c_str(), n) != 0)
                    continue;
                const bool last = n == member.size();
                // The search goes on here, so an entry "a" does not hide a later "ab.png".
                if (!last && !IsSeparator(member[n]))
                    continue;
                // Without this test size - record.position below would wrap to a huge length.
                if (record.position > size)
                    continue;
                MemoryBlock block;
                // For memory input the pointer already stands at the member and the length is what
                // remains of the archive, whereas file input passes the position itself.
                if (f->GetFile(data + record.position, size - record.position, &block,
                               kFilterInputMemory | kFilterOutputMemory, ArchiveProgressCallback,
                               0) != kFilterOk)
                    continue;
                *out = std::move(block);
                *info = record;
                return last ? 0 : static_cast<int>(n);
            }
        } catch (const std::exception& e) {
            LogArchiveFailure(archiveName, member, e.what());
        }
    }
    ClearFileInfo(*info);
    return -1;
}

void TFileSystem::LogArchiveFailure(const std::u16string& archive, const std::u16string& member,
                                    const char* what) {
    // A member the game asks for every frame would otherwise fill the log.
    if (!failedMembers_.insert(archive + u'\n' + member).second)
        return;
    std::fprintf(stderr, "archive member %s in %s cannot be read: %s\n", Utf16ToUtf8(member).c_str(),
                 Utf16ToUtf8(archive).c_str(), what);
}

std::unique_ptr<TDib> TFileSystem::CreateDibFromHandles(const MemoryBlock& info, const MemoryBlock& bits) {
    auto dib = std::make_unique<TDib>();
    if (!dib->CreateFrom(info.data(), info.size(), bits.data(), bits.size()))
        return nullptr;
    return dib;
}

void MakeFullWidth(char16_t* dest, const char16_t* src) {
    if (!dest)
        return;
    size_t i = 0;
    if (src) {
        for (; src[i]; ++i) {
            const char16_t c = src[i];
            // Each character yields exactly one, so the length never changes; a half-width voicing
            // mark stays a character of its own. Characters outside the two ranges are copied as
            // they are, and a null src gives an empty string.
            dest[i] = (c <= 126 || (c >= 0xFF61 && c <= 0xFF9F)) ? ToFullWidth(c) : c;
        }
    }
    dest[i] = u'\0';
}
