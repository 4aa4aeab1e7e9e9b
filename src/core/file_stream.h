// TFileStream: the stream over a host file (POSIX descriptor, reads through a user-space
// buffer), and the small file helpers beside it: attributes, existence and the
// file-information record. Paths are in the system's form (see core/path.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/stream.h"

// Open modes: access in the low nibble, creation in the high nibble.
inline constexpr uint32_t kFileOpenRead = 0x00;
inline constexpr uint32_t kFileOpenWrite = 0x01;
inline constexpr uint32_t kFileOpenReadWrite = 0x02;
inline constexpr uint32_t kFileOpenExisting = 0x00;
inline constexpr uint32_t kFileCreateNew = 0x10;
inline constexpr uint32_t kFileOpenAlways = 0x20;
inline constexpr uint32_t kFileCreateAlways = 0x30;

// File attribute bits as the system knows them.
inline constexpr uint32_t kFileAttributeReadOnly = 0x01;
inline constexpr uint32_t kFileAttributeHidden = 0x02;
inline constexpr uint32_t kFileAttributeDirectory = 0x10;
inline constexpr uint32_t kFileAttributeArchive = 0x20;
inline constexpr uint32_t kFileAttributeNormal = 0x80;
inline constexpr uint32_t kInvalidFileAttributes = 0xFFFFFFFF;

inline constexpr size_t kFileInfoNameUnits = 1024;

struct TFileInfo {
    uint32_t created = 0;  // seconds since 1970, through local time
    uint32_t written = 0;
    uint32_t accessed = 0;
    uint32_t attributes = 0;  // masked with 0x7F
    uint32_t size = 0;        // low 32 bits
    char16_t long_name[kFileInfoNameUnits] = {};
    char16_t short_name[kFileInfoNameUnits] = {};  // the same as the long name here
};

class TFileStream : public TStream {
public:
    explicit TFileStream(int encoding = kEncodingDefault);
    ~TFileStream() override;

    uint32_t Read(void* buffer, uint32_t count) override;
    uint32_t Write(const void* buffer, uint32_t count) override;
    bool Seek(int32_t offset, int origin) override;
    uint32_t Tell() override;
    // The size the file had when it was opened (writes do not change it).
    uint32_t Size() override { return size_; }

    virtual bool Open(const std::u16string& path, uint32_t mode);
    // Uses a descriptor the caller keeps owning.
    virtual bool AttachHandle(int handle);
    virtual void Close();
    virtual bool GetFileInfo(TFileInfo& info);

    int GetHandle() const { return handle_; }
    int GetLastError() const { return last_error_; }
    uint32_t GetMode() const { return mode_; }
    const std::u16string& GetPath() const { return path_; }

private:
    // Puts the descriptor at the logical position and forgets buffered bytes.
    void DropReadBuffer();

    bool owns_handle_ = true;
    std::u16string path_;
    int handle_ = -1;
    uint32_t size_ = 0;
    uint32_t mode_ = 0;
    int last_error_ = 0;
    std::vector<uint8_t> read_buffer_;
    size_t buffer_pos_ = 0;  // next byte to hand out
    size_t buffer_len_ = 0;  // bytes in the buffer, read from the descriptor ending at its offset
};

uint32_t GetPathAttributes(const std::u16string& path);
// True when the path (its last component may hold * and ?) names a file or folder.
bool FileExists(const std::u16string& path);
bool FindFileInfo(const std::u16string& path, TFileInfo& info);
