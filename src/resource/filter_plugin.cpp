/*
 * Supplies the common base of the format filters and the helpers for their file records. The plain
 * base class declines every request; the image class turns a file or memory block into a stream
 * and passes it to DecodeStream, and the archive class routes file requests to its reader methods
 * while remembering the last archive named. In both, input bits in the flag decide whether the
 * first argument is a file name or data, and for a file the length argument is an offset or
 * position.
 */
#include "resource/filter_plugin.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "core/buffer_stream.h"
#include "core/file_stream.h"
#include "core/wide_string.h"
#include "resource/dib.h"
#include "resource/file_system.h"

namespace {

constexpr uint32_t kOpenReadExisting = 0;
constexpr uint32_t kOpenWriteCreateAlways = 0x31;
constexpr uint32_t kPictureRetryOffset = 128;

size_t BoundedLength(const char16_t* s, size_t max) {
    size_t n = 0;
    // The bound is tested before the character, so s[max] is never read and an unterminated field
    // is fine.
    while (n < max && s[n])
        ++n;
    return n;
}

}  // namespace

void ClearFileInfo(TFilterFileInfo& info) { std::memset(&info, 0, sizeof info); }

void SetFileInfoName(char16_t (&field)[kFilterNameUnits], std::u16string_view text) {
    // Text is cut to leave room for the terminator, and the rest of the field is zeroed so that no
    // old characters remain behind a shorter name.
    const size_t n = std::min(text.size(), kFilterNameUnits - 1);
    std::copy_n(text.data(), n, field);
    std::fill(field + n, field + kFilterNameUnits, u'\0');
}

size_t FileInfoNameLength(const char16_t (&field)[kFilterNameUnits]) {
    // The last unit is never counted, so the length stays within the field even for a record that
    // arrives without a terminator.
    return BoundedLength(field, kFilterNameUnits - 1);
}

std::u16string FileInfoFullName(const TFilterFileInfo& info) {
    std::u16string name(info.path, FileInfoNameLength(info.path));
    // Nothing is put between the two parts, so path has to end in its own separator.
    // FindArchiveMember depends on the same rule when it adds the two lengths.
    name.append(info.filename, FileInfoNameLength(info.filename));
    return name;
}

// ---- TFilterPlugin ----

TFilterPlugin::TFilterPlugin() = default;
TFilterPlugin::~TFilterPlugin() = default;

int TFilterPlugin::Load(const char16_t*, const char16_t*) { return 1; }

int TFilterPlugin::Kind() const { return kind_; }

void TFilterPlugin::SetIdentity(int kind, const char16_t* moduleName, const char16_t* apiVersion) {
    kind_ = kind;
    WStrCopyN(moduleName_, moduleName, kModuleNameUnits - 1);
    WStrCopyN(apiVersion_, apiVersion, kApiVersionUnits - 1);
}

const char16_t* TFilterPlugin::InfoText(int) const { return nullptr; }

int TFilterPlugin::GetPluginInfo(int infoNo, char16_t* buffer, int bufferLength) {
    if (kind_ != kFilterKindImage && kind_ != kFilterKindArchive)
        return kFilterNotImplemented;
    // A number out of range gives 0, which is also the answer for a valid request of item 0, so
    // the result alone does not tell them apart.
    if (infoNo < 0 || infoNo > 3)
        return 0;
    const char16_t* text = infoNo == 0 ? apiVersion_ : InfoText(infoNo);
    if (!text)
        text = u"";
    if (buffer && bufferLength > 0) {
        // With its terminator when it fits; cut to the buffer otherwise.
        const size_t length = BoundedLength(text, std::numeric_limits<size_t>::max());
        const size_t room = static_cast<size_t>(bufferLength);
        if (length < room) {
            std::copy_n(text, length + 1, buffer);
        } else {
            // A five-character text in a buffer of five fills it completely without a terminator;
            // six units are needed for a terminated copy.
            std::copy_n(text, room, buffer);
        }
    }
    return infoNo;
}

// The default answer is no, so the file system's searches pass over a filter that does not
// override this.
int TFilterPlugin::IsSupported(const char16_t*, const uint8_t*) { return 0; }

int TFilterPlugin::GetPictureInfo(const void*, size_t, uint32_t, void*) { return kFilterNotImplemented; }

int TFilterPlugin::GetPicture(const void*, size_t, uint32_t, MemoryBlock*, MemoryBlock*, TProgressCallback,
                              intptr_t) {
    return kFilterNotImplemented;
}

int TFilterPlugin::GetPreview(const void*, size_t, uint32_t, MemoryBlock*, MemoryBlock*, TProgressCallback,
                              intptr_t) {
    return kFilterNotImplemented;
}

int TFilterPlugin::GetArchiveInfo(const void*, size_t, uint32_t, MemoryBlock*) {
    return kFilterNotImplemented;
}

int TFilterPlugin::GetFileInfo(const void*, size_t, const char16_t*, uint32_t, TFilterFileInfo*) {
    return kFilterNotImplemented;
}

int TFilterPlugin::GetFile(const void*, size_t, void*, uint32_t, TProgressCallback, intptr_t) {
    return kFilterNotImplemented;
}

// ---- TImageFilter ----

TImageFilter::TImageFilter(const char16_t* moduleName, const char16_t* description, const char16_t* pattern,
                           const char16_t* formatText)
    : description_(description), pattern_(pattern), formatText_(formatText) {
    SetIdentity(kFilterKindImage, moduleName, kImageFilterApi);
}

// Returns the very pointers given to the constructor, so those strings must outlive the filter.
// Item 0 does not reach this method, because GetPluginInfo answers it from apiVersion_.
const char16_t* TImageFilter::InfoText(int infoNo) const {
    switch (infoNo) {
        case 1: return description_;
        case 2: return pattern_;
        case 3: return formatText_;
        default: return nullptr;
    }
}

int TImageFilter::GetPictureInfo(const void*, size_t, uint32_t, void*) { return kFilterNotImplemented; }

int TImageFilter::GetPreview(const void*, size_t, uint32_t, MemoryBlock*, MemoryBlock*, TProgressCallback,
                             intptr_t) {
    return kFilterNotImplemented;
}

int TImageFilter::GetPicture(const void* buf, size_t len, uint32_t flag, MemoryBlock* info, MemoryBlock* bits,
                             TProgressCallback, intptr_t) {
    if (!buf || !info || !bits)
        return kFilterNotImplemented;
    switch (flag & kFilterInputMask) {
        case kFilterInputFile: {
            TFileStream file;
            if (!file.Open(static_cast<const char16_t*>(buf), kOpenReadExisting))
                return kFilterCannotOpen;
            if (len > 0) {
                // len is the picture's start in the file here, and Seek takes a signed 32-bit
                // position, so a larger value is refused before the cast could change it.
                if (len > static_cast<size_t>(std::numeric_limits<int32_t>::max()) ||
                    !file.Seek(static_cast<int32_t>(len), kSeekBegin))
                    return kFilterBadFormat;
            }
            return DecodeStream(file, info, bits);
        }
        case kFilterInputMemory: {
            // The stream's size is 32 bits wide; without this check a longer block would be cut
            // silently.
            if (len > std::numeric_limits<uint32_t>::max())
                return kFilterBadFormat;
            TBufferStream memory(const_cast<void*>(buf), static_cast<uint32_t>(len));
            return DecodeStream(memory, info, bits);
        }
        default: return kFilterNotImplemented;
    }
}

std::unique_ptr<TDib> TImageFilter::LoadDibFromStream(TStream& stream) {
    MemoryBlock info, bits;
    if (DecodeStream(stream, &info, &bits) != kFilterOk)
        return nullptr;
    return TFileSystem::CreateDibFromHandles(info, bits);
}

std::unique_ptr<TDib> TImageFilter::LoadDibFromFile(const char16_t* fileName) {
    MemoryBlock info, bits;
    // Any failure at the start of the file, not just an unknown header, leads to a second try 128
    // bytes in.
    if (GetPicture(fileName, 0, kFilterInputFile, &info, &bits, nullptr, 0) != kFilterOk &&
        GetPicture(fileName, kPictureRetryOffset, kFilterInputFile, &info, &bits, nullptr, 0) != kFilterOk)
        return nullptr;
    return TFileSystem::CreateDibFromHandles(info, bits);
}

// ---- TArchiveFilter ----

TArchiveFilter::TArchiveFilter(const char16_t* moduleName, const char16_t* description,
                               const char16_t* pattern, const char16_t* formatText)
    : description_(description), pattern_(pattern), formatText_(formatText) {
    SetIdentity(kFilterKindArchive, moduleName, kArchiveFilterApi);
}

const char16_t* TArchiveFilter::InfoText(int infoNo) const {
    switch (infoNo) {
        case 1: return description_;
        case 2: return pattern_;
        case 3: return formatText_;
        default: return nullptr;
    }
}

// Tells whether this is the same archive as in the previous request and otherwise records it.
// GetArchiveInfo and GetFileInfo share the record: after listing an archive, a lookup in it with
// the same len gets a null name, which tells the reader method to go on with the archive it last
// handled. A derived class must therefore keep what it needs from one call to the next.
bool TArchiveFilter::IsRememberedArchive(const char16_t* name, size_t len) {
    if (!name)
        return false;
    // A result equal to the limit means no terminator was found within it, so any name that gets
    // past the test below fits lastArchive_ with its terminator.
    const size_t length = BoundedLength(name, kArchiveNameUnits);
    if (length >= kArchiveNameUnits) {
        // Too long to remember whole: a cut name could match a different archive.
        lastArchive_[0] = u'\0';
        return false;
    }
    if (len == lastLen_ && lastArchive_[0] != u'\0' && WStrCmp(lastArchive_, name) == 0)
        return true;
    WStrCopy(lastArchive_, name);
    lastLen_ = len;
    return false;
}

int TArchiveFilter::GetArchiveInfo(const void* buf, size_t len, uint32_t flag, MemoryBlock* list) {
    switch (flag & kFilterInputMask) {
        case kFilterInputFile: {
            const auto* name = static_cast<const char16_t*>(buf);
            if (IsRememberedArchive(name, len))
                return ReadArchiveList(nullptr, 0, list);
            return ReadArchiveList(name, len, list);
        }
        case kFilterInputMemory: return kFilterNotImplemented;
        // An unknown input kind reports success but leaves list untouched, so a caller has to
        // check the list as well as the result.
        default: return kFilterOk;
    }
}

int TArchiveFilter::GetFileInfo(const void* buf, size_t len, const char16_t* fileName, uint32_t flag,
                                TFilterFileInfo* info) {
    switch (flag & kFilterInputMask) {
        case kFilterInputFile: {
            const auto* name = static_cast<const char16_t*>(buf);
            if (IsRememberedArchive(name, len))
                return LookupFileInfo(nullptr, 0, fileName, flag, info);
            return LookupFileInfo(name, len, fileName, flag, info);
        }
        case kFilterInputMemory: return kFilterNotImplemented;
        default: return kFilterOk;
    }
}

int TArchiveFilter::GetFile(const void* src, size_t len, void* dest, uint32_t flag,
                            TProgressCallback progress, intptr_t data) {
    // Members of an archive held in memory need a derived class that overrides this method. The
    // remembered name plays no part here: the reader methods get the archive's name on every call.
    if ((flag & kFilterInputMask) == kFilterInputMemory)
        return kFilterNotImplemented;
    const auto* name = static_cast<const char16_t*>(src);
    // The output bits decide what dest is: a MemoryBlock to fill, or else the name of a file to
    // write. Passing the wrong kind would go unnoticed, as both arrive as void*.
    if ((flag & kFilterOutputMask) == kFilterOutputMemory)
        return ExtractToMemory(name, len, static_cast<MemoryBlock*>(dest), progress, data);
    TFileStream out;
    // The output file is opened before any extraction, so no decoding is done when it cannot be
    // written.
    if (!dest || !out.Open(static_cast<const char16_t*>(dest), kOpenWriteCreateAlways))
        return kFilterCannotOpen;
    return ExtractToStream(name, len, out, progress, data);
}
