// TFileSystem: turns a resource name into a stream or a picture. A name is expanded (alias),
// made absolute against the base folder, optionally redirected, then found as a plain file or
// as a member of an archive that stands on its path ("data\pack.gca\image\a.png").
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/memory_block.h"
#include "resource/filter_plugin.h"

class TStream;
class TDib;
struct TFileInfo;

class TFileSystem {
public:
    // Publishes itself in gFileSystem.
    TFileSystem();
    virtual ~TFileSystem();
    TFileSystem(const TFileSystem&) = delete;
    TFileSystem& operator=(const TFileSystem&) = delete;

    virtual void Initialize();
    // Stored without one trailing backslash; an empty base leaves names relative.
    virtual void SetBasePath(const std::u16string& path);
    // The application's folder: the game folder (--game DIR), by default the current folder.
    virtual std::u16string GetDefaultFolder();
    virtual std::u16string GetBasePath();
    // FullPath cut to length - 1 characters, always terminated.
    virtual void FullPathToBuffer(const std::u16string& name, char16_t* buffer, size_t length);
    virtual std::u16string FullPath(const std::u16string& name);
    virtual void SetAlias(const std::u16string& key, const std::u16string& value);
    virtual void RemoveAlias(const std::u16string& key);
    virtual std::u16string GetAlias(const std::u16string& key);
    // "<key>rest" -> alias + rest; an absent key drops the bracketed part.
    virtual std::u16string ExpandAlias(const std::u16string& name);
    virtual void AddRedirect(const std::u16string& from, const std::u16string& to);
    virtual void RemoveRedirect(const std::u16string& from);
    // Folders count, archive members do not.
    virtual bool Exists(const std::u16string& name);
    virtual bool Stat(const std::u16string& name, TFileInfo& info);
    // A file stream for a plain file, a memory stream owning an archive member; null when the
    // name is not found or cannot be read.
    virtual std::unique_ptr<TStream> Open(const std::u16string& name);
    virtual bool LoadPicture(const std::u16string& name, MemoryBlock* info, MemoryBlock* bits);
    virtual std::unique_ptr<TDib> LoadDib(const std::u16string& name);
    // On success name becomes the path found; member is empty and info zeroed for a plain file.
    virtual bool Resolve(std::u16string& name, MemoryBlock* member, TFilterFileInfo* info);
    virtual bool Locate(const std::u16string& path, MemoryBlock* member, TFilterFileInfo* info);

    // Puts the filter first in the list and keeps it. Returns 1.
    int AddFilter(std::unique_ptr<TFilterPlugin> filter);
    TFilterPlugin* FirstFilter();
    TFilterPlugin* NextFilter();
    TFilterPlugin* CurrentFilter() const { return current_; }
    // The first filter (any kind) that knows the file's header at offset, or null.
    TFilterPlugin* FindImageFilterForFile(const std::u16string& path, size_t offset);
    // The first filter that takes the head (got bytes read of a zeroed probe buffer) at offset.
    TFilterPlugin* FindImageFilterForHead(const std::u16string& path, const uint8_t* head, size_t got,
                                          size_t offset);
    // LoadPicture of a plain file already read whole.
    bool LoadPictureFromFileBytes(const std::u16string& path, const MemoryBlock& whole, MemoryBlock* info,
                                  MemoryBlock* bits);
    TFilterPlugin* FindImageFilterForMemory(const std::u16string& path, const uint8_t* data, size_t size);
    // < 0 not found; 0 the member was extracted; > 0 the member is itself an archive and
    // member[result] is the separator after its name.
    int FindArchiveMember(const std::u16string& archive, const std::u16string& member, MemoryBlock* out,
                          TFilterFileInfo* info);
    int FindNestedArchiveMember(const MemoryBlock& archive, const TFilterFileInfo& archiveInfo,
                                const std::u16string& member, MemoryBlock* out, TFilterFileInfo* info);
    // A new picture copied from the two blocks, or null.
    static std::unique_ptr<TDib> CreateDibFromHandles(const MemoryBlock& info, const MemoryBlock& bits);

private:
    // Archive readers throw on corrupt data; that member is then simply not found, and said
    // once on stderr.
    void LogArchiveFailure(const std::u16string& archive, const std::u16string& member, const char* what);

    // Newest first; the cursor indexes the next one NextFilter returns.
    std::vector<std::unique_ptr<TFilterPlugin>> filters_;
    size_t cursor_ = 0;
    TFilterPlugin* current_ = nullptr;
    bool baseSet_ = false;
    std::u16string base_;
    std::map<std::u16string, std::u16string> aliases_;
    std::vector<std::pair<std::u16string, std::u16string>> redirects_;
    std::set<std::u16string> failedMembers_;  // archive + "\n" + member, already logged
};

// The one file system of the program, set by its constructor.
extern TFileSystem* gFileSystem;

// Copies a terminated string, turning ASCII and half-width katakana into full-width forms.
// dest needs room for the source's length plus the terminator.
void MakeFullWidth(char16_t* dest, const char16_t* src);
// The whole file, when it opens and holds 1 to limit bytes (as far as it can be read).
bool ReadWholeFile(const std::u16string& path, uint32_t limit, MemoryBlock& out);
