// The archive readers' own small stream family: an abstract byte stream with little-endian
// helpers, a memory stream over a caller's buffer or a growing owned one, and a file stream
// that can also fetch a file from an archive named after one of its folders.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TzkStream {
public:
    virtual ~TzkStream() = default;
    virtual bool IsEnd() const { return end_; }
    virtual uint32_t Read(void* buffer, uint32_t count) = 0;
    virtual uint32_t Write(const void* buffer, uint32_t count) = 0;
    virtual bool Seek(uint64_t position) = 0;
    virtual uint64_t Tell() = 0;
    virtual uint8_t ReadU8();
    virtual void WriteU8(uint8_t value);
    virtual uint16_t ReadU16();
    virtual void WriteU16(uint16_t value);
    virtual uint32_t ReadU32();
    virtual void WriteU32(uint32_t value);
    virtual int32_t ReadS32();
    virtual void WriteS32(int32_t value);
    virtual uint32_t ReadULong();
    virtual void WriteULong(uint32_t value);
    virtual std::string ReadString32();
    virtual void WriteString32(const std::string& text);
    virtual std::string ReadString16();
    virtual void WriteString16(const std::string& text);

protected:
    bool end_ = false;
};

class TzkMemoryStream : public TzkStream {
public:
    // An owned buffer that grows by doubling as it is written.
    TzkMemoryStream();
    // A fixed window over the caller's buffer (not owned).
    TzkMemoryStream(void* buffer, uint64_t length) { Attach(buffer, length); }
    void Attach(void* buffer, uint64_t length);

    uint32_t Read(void* buffer, uint32_t count) override;
    uint32_t Write(const void* buffer, uint32_t count) override;
    bool Seek(uint64_t position) override;
    uint64_t Tell() override { return cursor_; }

    uint8_t* Data() { return base_; }
    uint64_t Capacity() const { return capacity_; }

private:
    bool Grow(uint64_t needed);

    uint8_t* base_ = nullptr;
    uint64_t cursor_ = 0;
    uint64_t capacity_ = 0;
    std::unique_ptr<uint8_t[]> owned_;  // set when the stream owns and grows its buffer
};

class TzkFileStream : public TzkStream {
public:
    TzkFileStream();
    ~TzkFileStream() override;
    TzkFileStream(const TzkFileStream&) = delete;
    TzkFileStream& operator=(const TzkFileStream&) = delete;

    uint32_t Read(void* buffer, uint32_t count) override;
    uint32_t Write(const void* buffer, uint32_t count) override;
    bool Seek(uint64_t position) override;
    uint64_t Tell() override;

    virtual const std::string& GetPath() const { return path_; }
    virtual bool Reopen();
    virtual bool OpenRead(const std::string& path) { return Open(path, 0); }
    // Modes: 0 read, 1 write, 2 read-write (existing files); 3 write, 4 read-write (created).
    virtual bool Open(const std::string& path, int mode);
    virtual void CloseHandle();
    virtual bool OpenAny(const std::string& path);
    virtual bool OpenFromArchive(const std::string& path);
    virtual int GetHandle() const { return fd_; }
    virtual uint64_t GetSize();
    virtual const std::vector<uint8_t>& GetMemory() const { return memory_; }
    virtual void Close();

private:
    std::string path_;
    int fd_ = -1;
    int mode_ = 0;
    uint64_t size_ = 0;
    std::vector<uint8_t> memory_;  // a member fetched by OpenFromArchive
};

// The library's base folder that relative archive paths are joined to (empty: unchanged).
void ZkSetBaseFolder(const std::string& folder);
std::string ZkJoinBaseFolder(const std::string& path);
// A narrow path in the system's own form ("data\a.gca") as a host path.
std::string ZkHostPath(const std::string& path);
// Position of the last backslash, stepping over Shift-JIS double-byte characters; npos if none.
size_t ZkLastSeparator(const std::string& path);
