// TProfile: reads and writes one section of one INI file (the engine's "game.ini":
// paths, the player's settings, the window placement). Every access first declares
// whether it reads or writes through an overridable access hook.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/ini_file.h"
#include "core/memory_block.h"

// Access modes given to SetAccessMode.
inline constexpr int kProfileIdle = 0;
inline constexpr int kProfileReading = 1;
inline constexpr int kProfileWriting = 2;

// The abstract profile: all but ReadStringTo and ReadStructAlloc are left to implementations.
class ProfileInterface {
public:
    virtual ~ProfileInterface() = default;
    virtual bool SetSection(const std::u16string& name) = 0;
    virtual int32_t ReadInt(const std::u16string& key, int32_t default_value) = 0;
    // Into a caller's buffer of size units (cut to fit, terminated); returns buffer.
    virtual char16_t* ReadString(const std::u16string& key, char16_t* buffer, uint32_t size,
                                 const std::u16string& default_value) = 0;
    // size: in, the room in buffer (a null buffer asks for the size); out, the size.
    virtual bool ReadStruct(const std::u16string& key, void* buffer, uint32_t* size) = 0;
    virtual bool WriteInt(const std::u16string& key, int32_t value) = 0;
    virtual bool WriteString(const std::u16string& key, const std::u16string& value) = 0;
    virtual bool WriteStruct(const std::u16string& key, const void* data, uint32_t size) = 0;
    virtual bool DeleteKey(const std::u16string& key) = 0;
    virtual std::u16string& ReadStringTo(std::u16string& out, const std::u16string& key,
                                         const std::u16string& default_value);
    // A new block holding the structure, or an empty block when it cannot be read.
    virtual MemoryBlock ReadStructAlloc(const std::u16string& key, uint32_t* size);
    virtual bool Open(const std::u16string& file, const std::u16string& section) = 0;
    virtual void EndAccess() = 0;
    virtual bool SetAccessMode(int mode) = 0;
};

class TProfile : public ProfileInterface {
public:
    TProfile() = default;
    ~TProfile() override;

    bool SetSection(const std::u16string& name) override;
    int32_t ReadInt(const std::u16string& key, int32_t default_value) override;
    char16_t* ReadString(const std::u16string& key, char16_t* buffer, uint32_t size,
                         const std::u16string& default_value) override;
    // Structures are written but never read back through this class.
    bool ReadStruct(const std::u16string& key, void* buffer, uint32_t* size) override;
    bool WriteInt(const std::u16string& key, int32_t value) override;
    bool WriteString(const std::u16string& key, const std::u16string& value) override;
    // The bytes as upper-case hexadecimal pairs followed by their 8-bit sum.
    bool WriteStruct(const std::u16string& key, const void* data, uint32_t size) override;
    bool DeleteKey(const std::u16string& key) override;
    // file "" means "win.ini", section "" means "Main"; creates the file's folders. The file
    // is read as it is on disk now; reads then come from memory until this process writes it.
    bool Open(const std::u16string& file, const std::u16string& section) override;
    void EndAccess() override { SetAccessMode(kProfileIdle); }
    bool SetAccessMode(int mode) override;
    // From HoldWrites on, writes are kept (each answering true) and WriteHeld writes them, a
    // run of them to one file in one go: the file is looked at and replaced once. A read, or
    // the end of the profile, writes them too.
    void HoldWrites();
    bool WriteHeld();

    // Keeps every section but the shared ones in a file of the player's own (see
    // core/kept_files.h): such a section is read from that file once it holds the section,
    // else from the main file; writes go to that file, the first of them copying the main
    // file's section over so that nothing it held is lost or comes back after a deletion.
    void SetPlayerFile(const std::u16string& file, std::vector<std::u16string> shared_sections);

    int GetAccessMode() const { return access_mode_; }
    const std::u16string& GetFileName() const { return file_name_; }
    const std::u16string& GetSectionName() const { return section_name_; }

private:
    std::u16string ReadText(const std::u16string& key, const std::u16string& default_value);
    bool InPlayerFile() const;
    // The file the current section is read from, and the one it is written to.
    const std::u16string& ReadFile() const;
    const std::u16string& WriteFile();
    bool Write(const std::u16string& key, const std::u16string* value);
    bool FlushWrites();

    int access_mode_ = kProfileIdle;
    std::u16string file_name_;
    std::u16string section_name_;
    std::u16string player_file_;
    std::vector<std::u16string> shared_sections_;
    // Writes held, with their file.
    bool holding_ = false;
    std::vector<std::pair<std::u16string, IniChange>> pending_;
};
