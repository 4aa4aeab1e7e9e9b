// The built-in archive filters: TGcaFilter and TGceFilter let the file system find and
// extract members of GCA and GCE archives, keeping a few archives open in a small cache.
#pragma once
#include <list>
#include <memory>
#include <string>

#include "resource/filter_plugin.h"
#include "resource/gca_reader.h"
#include "resource/gce_reader.h"

// The cache and operations shared by both formats; Reader is TzkGCAArchive or TzkGCEArchive.
template <typename Reader>
class TZkArchiveFilter : public TArchiveFilter {
public:
    int IsSupported(const char16_t* fileName, const uint8_t* header) override;
    int ReadArchiveList(const char16_t* archiveName, size_t position, MemoryBlock* list) override;
    int LookupFileInfo(const char16_t* archiveName, size_t position, const char16_t* memberName,
                       uint32_t flag, TFilterFileInfo* info) override;
    int ExtractToMemory(const char16_t* archiveName, size_t position, MemoryBlock* out,
                        TProgressCallback progress, intptr_t data) override;
    int ExtractToStream(const char16_t* archiveName, size_t position, TStream& out,
                        TProgressCallback progress, intptr_t data) override;

    // Open archives kept (most recently used first).
    size_t CachedArchives() const { return cache_.size(); }

protected:
    TZkArchiveFilter(int maxArchives, const char* magic, const char16_t* moduleName,
                     const char16_t* description, const char16_t* pattern, const char16_t* formatText);

    struct CacheEntry {
        bool open = false;
        MemoryBlock members;  // the member list, built when first asked for
        std::string name;     // archive file name, 8-bit
        std::unique_ptr<Reader> reader;
        std::string key;  // GCA only
    };

    // The format's part of opening an entry.
    virtual void PrepareReader(Reader& reader) = 0;
    virtual bool OpenEntry(CacheEntry& entry) = 0;

private:
    bool GetArchive(const char16_t* archiveName);
    CacheEntry* Front();
    bool BuildMemberList(CacheEntry& entry);
    void FillRecord(Reader& reader, int index, TFilterFileInfo& record);
    int Extract(size_t position, MemoryBlock& block);

    const int maxArchives_;
    const char* magic_;
    std::list<CacheEntry> cache_;
};

class TGcaFilter : public TZkArchiveFilter<TzkGCAArchive> {
public:
    explicit TGcaFilter(int maxArchives);
    // The data archives' password; the game stores it right after creating the filter.
    std::u16string archiveKey;

protected:
    void PrepareReader(TzkGCAArchive& reader) override;
    bool OpenEntry(CacheEntry& entry) override;

private:
    // One set of work areas for every cached archive: all of them run on the main thread.
    std::shared_ptr<TzkGcfWorkArea> workArea_;
};

class TGceFilter : public TZkArchiveFilter<TzkGCEArchive> {
public:
    explicit TGceFilter(int maxArchives);

protected:
    void PrepareReader(TzkGCEArchive& reader) override;
    bool OpenEntry(CacheEntry& entry) override;
};
