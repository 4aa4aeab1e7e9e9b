// A small archive format and its filter, only for tests of the file system: "TSTX", a u32
// member count, then per member a u16 name length in UTF-16 units, the name, a u32 size and
// the bytes. The filter can match names exactly (as the built-in filters do) or by prefix
// (so that a member may itself be an archive), and can take archives in memory. Extracting a
// member whose name holds "broken" throws, and so does reading an archive whose member count
// is kBrokenIndex.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "resource/filter_plugin.h"

namespace testarchive {

using Member = std::pair<std::u16string, std::vector<uint8_t>>;
constexpr uint32_t kBrokenIndex = 0xFFFFFFFF;
std::vector<uint8_t> Bytes(const std::vector<Member>& members);

struct Options {
    bool prefixMatch = false;  // a stored name that begins the asked name matches
    bool memoryInput = false;  // lists and extracts archives held in memory
};

class TTestArchiveFilter : public TArchiveFilter {
public:
    explicit TTestArchiveFilter(Options options = {});

    int IsSupported(const char16_t* fileName, const uint8_t* header) override;
    int GetArchiveInfo(const void* buf, size_t len, uint32_t flag, MemoryBlock* list) override;
    int GetFile(const void* src, size_t len, void* dest, uint32_t flag, TProgressCallback progress,
                intptr_t data) override;

    int ReadArchiveList(const char16_t* archiveName, size_t position, MemoryBlock* list) override;
    int LookupFileInfo(const char16_t* archiveName, size_t position, const char16_t* memberName,
                       uint32_t flag, TFilterFileInfo* info) override;
    int ExtractToMemory(const char16_t* archiveName, size_t position, MemoryBlock* out,
                        TProgressCallback progress, intptr_t data) override;
    int ExtractToStream(const char16_t* archiveName, size_t position, TStream& out,
                        TProgressCallback progress, intptr_t data) override;

    int lookups = 0;            // LookupFileInfo calls
    std::u16string lastOpened;  // archive name LookupFileInfo was last given (empty: "already open")

private:
    struct Entry {
        std::u16string name;
        size_t offset;  // of the size word in the archive bytes
        std::vector<uint8_t> data;
    };
    bool Load(const char16_t* archiveName);
    static bool Parse(const uint8_t* data, size_t size, std::vector<Entry>& entries);
    static void Fill(const Entry& entry, uint32_t position, TFilterFileInfo& info);

    Options options_;
    std::vector<Entry> open_;  // the archive named last
};

}  // namespace testarchive
