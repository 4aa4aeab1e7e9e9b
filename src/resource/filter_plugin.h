// The one calling convention of image and archive filters: the file system asks each
// filter whether it knows some header bytes, then asks the one that did to decode a
// picture or to list and extract archive members.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/memory_block.h"

class TStream;
class TDib;

// Result codes of the filter operations.
constexpr int kFilterNotImplemented = -1;
constexpr int kFilterOk = 0;
constexpr int kFilterBadFormat = 2;  // unknown format, or the data could not be read
constexpr int kFilterNoMemory = 4;
constexpr int kFilterCannotOpen = 6;  // the file or archive could not be opened

// Filter kinds.
constexpr int kFilterKindUnknown = -1;
constexpr int kFilterKindImage = 0;
constexpr int kFilterKindOther = 1;
constexpr int kFilterKindArchive = 2;

// The flag argument: input kind in the low bits, output kind of GetFile above.
constexpr uint32_t kFilterInputMask = 7;
constexpr uint32_t kFilterInputFile = 0;    // buf is a file name (const char16_t*), len an offset
constexpr uint32_t kFilterInputMemory = 1;  // buf points at len bytes
constexpr uint32_t kFilterOutputMask = 0x700;
constexpr uint32_t kFilterOutputFile = 0;        // dest is a file name (const char16_t*)
constexpr uint32_t kFilterOutputMemory = 0x100;  // dest is a MemoryBlock* that receives the member
constexpr uint32_t kFilterIgnoreCase = 0x80;     // GetFileInfo: compare member names without case

// IsSupported is handed at least this many header bytes, zero-padded beyond the data.
constexpr size_t kFilterHeaderBytes = 2176;

// API version texts.
inline constexpr char16_t kImageFilterApi[] = u"00IN";
inline constexpr char16_t kArchiveFilterApi[] = u"00AM";

// One archive member, as GetArchiveInfo lists them and GetFileInfo finds one. The layout
// is the convention's own (828 bytes, little-endian); a list is records back to back,
// ended by a zeroed one.
constexpr size_t kFilterNameUnits = 200;  // each name half holds 199 characters and a terminator
struct TFilterFileInfo {
    char method[8];  // "GCAX", "GCEX"; a first byte 0 ends a list or means "plain file"
    uint32_t position;
    uint32_t compsize;
    uint32_t filesize;
    uint32_t timestamp;
    char16_t path[kFilterNameUnits];      // folder part, with its last backslash
    char16_t filename[kFilterNameUnits];  // name part
    uint32_t crc;
};
static_assert(sizeof(TFilterFileInfo) == 828, "the record layout is fixed by the convention");
static_assert(offsetof(TFilterFileInfo, path) == 24 && offsetof(TFilterFileInfo, filename) == 424 &&
              offsetof(TFilterFileInfo, crc) == 824);

// Clears a record to zeros.
void ClearFileInfo(TFilterFileInfo& info);
// Copies text into a name half, cut to 199 characters and terminated.
void SetFileInfoName(char16_t (&field)[kFilterNameUnits], std::u16string_view text);
// Length of a name half, never past its field even when the terminator is missing.
size_t FileInfoNameLength(const char16_t (&field)[kFilterNameUnits]);
// path + filename.
std::u16string FileInfoFullName(const TFilterFileInfo& info);

// (done, total, user data) -> 0 to go on.
using TProgressCallback = int (*)(int done, int total, intptr_t data);

class TFilterPlugin {
public:
    TFilterPlugin();
    virtual ~TFilterPlugin();
    TFilterPlugin(const TFilterPlugin&) = delete;
    TFilterPlugin& operator=(const TFilterPlugin&) = delete;

    // Outside modules are not loaded here: every filter is built in, and nothing asks for one.
    virtual int Load(const char16_t* folder, const char16_t* fileName);
    virtual int Kind() const;
    // info 0 the API version, 1 a description line, 2 the file-name pattern, 3 the format's
    // description; copied with its terminator when it fits, else cut. Returns the info number,
    // 0 for numbers 4 and above.
    virtual int GetPluginInfo(int infoNo, char16_t* buffer, int bufferLength);
    // header: the file's first bytes, at least kFilterHeaderBytes of them (zero-padded).
    virtual int IsSupported(const char16_t* fileName, const uint8_t* header);
    virtual int GetPictureInfo(const void* buf, size_t len, uint32_t flag, void* info);
    // On success info receives the BITMAPINFO block and bits the pixel rows.
    virtual int GetPicture(const void* buf, size_t len, uint32_t flag, MemoryBlock* info, MemoryBlock* bits,
                           TProgressCallback progress, intptr_t data);
    virtual int GetPreview(const void* buf, size_t len, uint32_t flag, MemoryBlock* info, MemoryBlock* bits,
                           TProgressCallback progress, intptr_t data);
    // On success list receives TFilterFileInfo records ended by a zeroed one.
    virtual int GetArchiveInfo(const void* buf, size_t len, uint32_t flag, MemoryBlock* list);
    virtual int GetFileInfo(const void* buf, size_t len, const char16_t* fileName, uint32_t flag,
                            TFilterFileInfo* info);
    virtual int GetFile(const void* src, size_t len, void* dest, uint32_t flag, TProgressCallback progress,
                        intptr_t data);

    const char16_t* ApiVersion() const { return apiVersion_; }
    const char16_t* ModuleName() const { return moduleName_; }

protected:
    // Sets what the built-in constructors fill: kind, module name and API version.
    void SetIdentity(int kind, const char16_t* moduleName, const char16_t* apiVersion);
    // The texts of GetPluginInfo numbers 1 to 3; the built-in filters give their own.
    virtual const char16_t* InfoText(int infoNo) const;

private:
    static constexpr size_t kApiVersionUnits = 10;
    static constexpr size_t kModuleNameUnits = 257;
    char16_t apiVersion_[kApiVersionUnits] = {};
    char16_t moduleName_[kModuleNameUnits] = {};
    int kind_ = kFilterKindUnknown;
};

// The shared part of the built-in image filters: GetPicture turns its input into a stream
// and hands it to the format's DecodeStream.
class TImageFilter : public TFilterPlugin {
public:
    TImageFilter(const char16_t* moduleName, const char16_t* description, const char16_t* pattern,
                 const char16_t* formatText);

    int GetPictureInfo(const void* buf, size_t len, uint32_t flag, void* info) override;
    int GetPicture(const void* buf, size_t len, uint32_t flag, MemoryBlock* info, MemoryBlock* bits,
                   TProgressCallback progress, intptr_t data) override;
    int GetPreview(const void* buf, size_t len, uint32_t flag, MemoryBlock* info, MemoryBlock* bits,
                   TProgressCallback progress, intptr_t data) override;

    // The format's decoder, from the stream's current position; 0 on success, and then both
    // blocks are filled. On failure neither is.
    virtual int DecodeStream(TStream& stream, MemoryBlock* info, MemoryBlock* bits) = 0;
    // Null when decoding fails or the picture cannot be held.
    virtual std::unique_ptr<TDib> LoadDibFromStream(TStream& stream);
    // Tries the file at offset 0, then at offset 128.
    virtual std::unique_ptr<TDib> LoadDibFromFile(const char16_t* fileName);

protected:
    const char16_t* InfoText(int infoNo) const override;

private:
    const char16_t* description_;
    const char16_t* pattern_;
    const char16_t* formatText_;
};

// The shared part of the built-in archive filters: file input only, the archive last asked
// for is remembered so the format can keep it open.
class TArchiveFilter : public TFilterPlugin {
public:
    TArchiveFilter(const char16_t* moduleName, const char16_t* description, const char16_t* pattern,
                   const char16_t* formatText);

    int GetArchiveInfo(const void* buf, size_t len, uint32_t flag, MemoryBlock* list) override;
    int GetFileInfo(const void* buf, size_t len, const char16_t* fileName, uint32_t flag,
                    TFilterFileInfo* info) override;
    int GetFile(const void* src, size_t len, void* dest, uint32_t flag, TProgressCallback progress,
                intptr_t data) override;

    // A null archive name means "the archive already open" (the one named last).
    virtual int ReadArchiveList(const char16_t* archiveName, size_t position, MemoryBlock* list) = 0;
    virtual int LookupFileInfo(const char16_t* archiveName, size_t position, const char16_t* memberName,
                               uint32_t flag, TFilterFileInfo* info) = 0;
    virtual int ExtractToMemory(const char16_t* archiveName, size_t position, MemoryBlock* out,
                                TProgressCallback progress, intptr_t data) = 0;
    virtual int ExtractToStream(const char16_t* archiveName, size_t position, TStream& out,
                                TProgressCallback progress, intptr_t data) = 0;

protected:
    const char16_t* InfoText(int infoNo) const override;

private:
    // True when (name, len) is the archive asked for last; otherwise remembers them.
    bool IsRememberedArchive(const char16_t* name, size_t len);

    static constexpr size_t kArchiveNameUnits = 1024;
    char16_t lastArchive_[kArchiveNameUnits] = {};
    size_t lastLen_ = 0;
    const char16_t* description_;
    const char16_t* pattern_;
    const char16_t* formatText_;
};
