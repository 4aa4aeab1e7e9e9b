/*
 * Reads and writes little-endian numbers and length-prefixed strings over two kinds of stream,
 * memory and file. The helpers go through the virtual Read and Write, so a concrete stream
 * supplies just the raw transfer, and a transfer that falls short shows in the returned count.
 * File paths are joined to a shared, locked base folder when they are opened. OpenAny tries the
 * disk first and then archives named after the path's folders; a member found there is held in
 * memory, not behind the file descriptor.
 */
#include "resource/archive_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "core/byte_order.h"
#include "core/path.h"
#include "core/shift_jis_name.h"
#include "core/text_encoding.h"
#include "resource/gca_reader.h"
#include "resource/zk_exception.h"

namespace {

// Memory seeks to 2 GiB or beyond are refused, which also bounds how far a seek can make the
// buffer grow.
constexpr uint64_t kMemorySeekLimit = uint64_t{1} << 31;
constexpr uint64_t kFirstOwnedCapacity = 256;

// Function-local statics are built on first use, so the folder can be set from another file's
// static initializer. Hold this lock for any access to BaseFolder().
std::mutex& BaseFolderLock() {
    static std::mutex lock;
    return lock;
}
std::string& BaseFolder() {
    static std::string folder;
    return folder;
}

}  // namespace

// ---- TzkStream: little-endian helpers over Read/Write ----

uint8_t TzkStream::ReadU8() {
    // Zeroed first, here and in the wider reads, so bytes past the end count as 0: a ReadU16 that
    // gets just 34 returns 0x0034.
    uint8_t b = 0;
    Read(&b, 1);
    return b;
}
void TzkStream::WriteU8(uint8_t value) { Write(&value, 1); }
uint16_t TzkStream::ReadU16() {
    uint8_t b[2] = {};
    Read(b, 2);
    return Le16(b);
}
void TzkStream::WriteU16(uint16_t value) {
    uint8_t b[2];
    PutLe16(b, value);
    Write(b, 2);
}
uint32_t TzkStream::ReadU32() {
    uint8_t b[4] = {};
    Read(b, 4);
    return Le32(b);
}
void TzkStream::WriteU32(uint32_t value) {
    uint8_t b[4];
    PutLe32(b, value);
    Write(b, 4);
}
int32_t TzkStream::ReadS32() { return static_cast<int32_t>(ReadU32()); }
// The bit pattern is kept: -1 is written as FF FF FF FF and ReadS32 turns it back into -1.
void TzkStream::WriteS32(int32_t value) { WriteU32(static_cast<uint32_t>(value)); }
uint32_t TzkStream::ReadULong() { return ReadU32(); }
void TzkStream::WriteULong(uint32_t value) { WriteU32(value); }

std::string TzkStream::ReadString32() {
    const uint32_t length = ReadU32();
    std::string text;
    // Grow as bytes arrive, so a bogus length cannot demand a huge allocation.
    char chunk[4096];
    // A length of 10000 is read as 4096, 4096 and 1808 bytes. If the stream ends early, the text
    // is simply shorter than its prefix said.
    for (uint32_t left = length; left > 0;) {
        const uint32_t want = left < sizeof chunk ? left : static_cast<uint32_t>(sizeof chunk);
        const uint32_t got = Read(chunk, want);
        text.append(chunk, got);
        if (got < want)
            break;
        left -= got;
    }
    return text;
}
void TzkStream::WriteString32(const std::string& text) {
    WriteU32(static_cast<uint32_t>(text.size()));
    Write(text.data(), static_cast<uint32_t>(text.size()));
}
std::string TzkStream::ReadString16() {
    // A 16-bit length is at most 65535, so the full size is allocated at once and then cut to the
    // bytes that arrived.
    std::string text(ReadU16(), '\0');
    text.resize(Read(text.data(), static_cast<uint32_t>(text.size())));
    return text;
}
void TzkStream::WriteString16(const std::string& text) {
    // Longer text is clipped so that the prefix agrees with the number of bytes that follow it.
    const auto length = static_cast<uint16_t>(text.size() > 0xFFFF ? 0xFFFF : text.size());
    WriteU16(length);
    Write(text.data(), length);
}

// ---- TzkMemoryStream ----

TzkMemoryStream::TzkMemoryStream() : owned_(new uint8_t[kFirstOwnedCapacity]()) {
    base_ = owned_.get();
    capacity_ = kFirstOwnedCapacity;
}

void TzkMemoryStream::Attach(void* buffer, uint64_t length) {
    // Giving up the owned buffer turns growth off, since Grow refuses without one. The caller's
    // buffer must outlive its use here; a null one becomes an empty stream already at its end.
    owned_.reset();
    base_ = static_cast<uint8_t*>(buffer);
    capacity_ = buffer ? length : 0;
    cursor_ = 0;
    end_ = capacity_ == 0;
}

bool TzkMemoryStream::Grow(uint64_t needed) {
    if (!owned_)
        return false;
    uint64_t capacity = capacity_ ? capacity_ : kFirstOwnedCapacity;
    // From 256, a need of 1000 bytes gives 512 and then 1024.
    while (capacity < needed)
        capacity *= 2;
    if (capacity == capacity_)
        return true;
    std::unique_ptr<uint8_t[]> bigger(new (std::nothrow) uint8_t[capacity]());
    if (!bigger)
        return false;
    std::memcpy(bigger.get(), base_, capacity_);
    // Releases the old buffer, so pointers taken from Data() before a growth no longer hold.
    owned_ = std::move(bigger);
    base_ = owned_.get();
    capacity_ = capacity;
    return true;
}

uint32_t TzkMemoryStream::Read(void* buffer, uint32_t count) {
    // Cannot underflow: Seek accepts positions below the capacity, and transfers advance by no
    // more than what is left. The limit is the capacity, not the amount written, so an owned
    // stream also reads back its zeroed, unwritten tail.
    const uint64_t left = capacity_ - cursor_;
    const uint32_t n = count < left ? count : static_cast<uint32_t>(left);
    if (n)
        std::memcpy(buffer, base_ + cursor_, n);
    cursor_ += n;
    // The end is flagged as soon as the last byte is taken, unlike the file stream, which needs a
    // further read.
    if (cursor_ >= capacity_)
        end_ = true;
    return n;
}

uint32_t TzkMemoryStream::Write(const void* buffer, uint32_t count) {
    // A fixed window, or a failed growth, makes the write stop at the capacity and return the
    // smaller count.
    if (owned_ && cursor_ + count > capacity_)
        Grow(cursor_ + count);
    const uint64_t left = capacity_ - cursor_;
    const uint32_t n = count < left ? count : static_cast<uint32_t>(left);
    if (n)
        std::memcpy(base_ + cursor_, buffer, n);
    cursor_ += n;
    if (cursor_ >= capacity_)
        end_ = true;
    return n;
}

bool TzkMemoryStream::Seek(uint64_t position) {
    if (position >= kMemorySeekLimit)
        return false;
    // Seeking to 300 in a fresh 256-byte stream grows it to 512, so the position lies inside the
    // buffer. A fixed window refuses any position from its length on, keeping the cursor but
    // flagging the end.
    if (owned_ && position >= capacity_)
        Grow(position + 1);
    if (position >= capacity_) {
        end_ = true;
        return false;
    }
    cursor_ = position;
    end_ = false;
    return true;
}

// ---- paths ----

void ZkSetBaseFolder(const std::string& folder) {
    std::lock_guard<std::mutex> hold(BaseFolderLock());
    BaseFolder() = folder;
}

std::string ZkJoinBaseFolder(const std::string& path) {
    std::string base;
    {
        // Copied under the lock so that the joining below works on a private string.
        std::lock_guard<std::mutex> hold(BaseFolderLock());
        base = BaseFolder();
    }
    // The test below relies on this: for an empty base, size() - 1 would equal npos, the "no
    // separator" result, and pop_back would run on an empty string.
    if (base.empty())
        return path;
    // A folder ending in "表" (95 5C) does not end in a separator.
    if (ShiftJisLastSeparator(base, kNameSeparators) == base.size() - 1)
        base.pop_back();
    return base + "\\" + path;
}

std::string ZkHostPath(const std::string& path) {
    // Narrow names are in the system code page; the host wants its own form.
    return ToHostPath(NarrowToWide(path));
}

size_t ZkLastSeparator(const std::string& path) { return ShiftJisLastSeparator(path); }

// ---- TzkFileStream ----

TzkFileStream::TzkFileStream() { end_ = true; }

TzkFileStream::~TzkFileStream() { Close(); }

bool TzkFileStream::Open(const std::string& path, int mode) {
    CloseHandle();
    // Indexed by mode, so the order here and the range check below must change together.
    static const int kFlags[] = {O_RDONLY, O_WRONLY, O_RDWR, O_WRONLY | O_CREAT | O_TRUNC,
                                 O_RDWR | O_CREAT | O_TRUNC};
    if (mode < 0 || mode > 4)
        return false;
    // Remembered before the attempt, so Reopen can retry a file that failed to open.
    path_ = path;
    mode_ = mode;
    const std::string host = ZkHostPath(ZkJoinBaseFolder(path));
    fd_ = ::open(host.c_str(), kFlags[mode] | O_CLOEXEC, 0644);
    if (fd_ < 0)
        return false;
    if (kFlags[mode] & O_CREAT)
        NoteHostCreated(host);
    struct stat st;
    // Opening a directory for reading succeeds on POSIX systems, so it has to be turned away here.
    if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
        CloseHandle();
        return false;
    }
    size_ = static_cast<uint64_t>(st.st_size);
    if (size_ > 0)
        end_ = false;
    return true;
}

// Repeats the last mode as well: a file opened with mode 3 or 4 is emptied again.
bool TzkFileStream::Reopen() { return !path_.empty() && Open(path_, mode_); }

// Leaves size_ and memory_ as they are; Close drops those too. Resetting fd_ makes a second call
// do nothing.
void TzkFileStream::CloseHandle() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void TzkFileStream::Close() {
    CloseHandle();
    memory_.clear();
    memory_.shrink_to_fit();
    size_ = 0;
}

uint32_t TzkFileStream::Read(void* buffer, uint32_t count) {
    if (fd_ < 0)
        return 0;
    uint32_t done = 0;
    // The system may deliver less than asked, so reading goes on until the count is met. Reading
    // exactly the last bytes does not flag the end; the next read, which gets 0, does. An error
    // also ends the loop, without the flag.
    while (done < count) {
        const ssize_t got = ::read(fd_, static_cast<uint8_t*>(buffer) + done, count - done);
        if (got < 0)
            break;
        if (got == 0) {
            end_ = true;
            break;
        }
        done += static_cast<uint32_t>(got);
    }
    return done;
}

uint32_t TzkFileStream::Write(const void* buffer, uint32_t count) {
    if (fd_ < 0)
        return 0;
    uint32_t done = 0;
    while (done < count) {
        const ssize_t put = ::write(fd_, static_cast<const uint8_t*>(buffer) + done, count - done);
        if (put <= 0)
            break;
        done += static_cast<uint32_t>(put);
    }
    return done;
}

bool TzkFileStream::Seek(uint64_t position) {
    // A larger position would turn negative as an off_t.
    if (fd_ < 0 || position > static_cast<uint64_t>(INT64_MAX))
        return false;
    return ::lseek(fd_, static_cast<off_t>(position), SEEK_SET) >= 0;
}

uint64_t TzkFileStream::Tell() {
    if (fd_ < 0)
        return 0;
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    return at < 0 ? 0 : static_cast<uint64_t>(at);
}

uint64_t TzkFileStream::GetSize() {
    // A read-only file, or a fetched member with no descriptor, reports the size noted earlier; a
    // file open for writing may have grown, so the system is asked.
    if (mode_ == 0 || fd_ < 0)
        return size_;
    struct stat st;
    return ::fstat(fd_, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// After a fetch from an archive the bytes are in GetMemory(); the descriptor stays -1, so Read
// returns 0.
bool TzkFileStream::OpenAny(const std::string& path) { return OpenRead(path) || OpenFromArchive(path); }

bool TzkFileStream::OpenFromArchive(const std::string& path) {
    // The walk runs over the path as given; the reader joins the base folder when it opens.
    std::string prefix = path;
    // "data\bg\a.png" first looks for "a.png" in data\bg.dat and data\bg.gca, then for "bg\a.png"
    // in data.dat and data.gca. Each pass cuts the prefix at its last separator, so the walk ends.
    for (size_t cut = ZkLastSeparator(prefix); cut != std::string::npos; cut = ZkLastSeparator(prefix)) {
        prefix.resize(cut);
        const std::string member = path.substr(cut + 1);
        for (const char* ext : {".dat", ".gca"}) {
            const std::string archive = prefix + ext;
            struct stat st;
            // The first archive that exists settles the search: if it cannot be opened or lacks
            // the member, no outer folder is tried.
            if (::stat(ZkHostPath(ZkJoinBaseFolder(archive)).c_str(), &st) != 0 || S_ISDIR(st.st_mode))
                continue;
            TzkGCAArchive reader;
            if (!reader.AllocateBuffers())
                return false;
            reader.SetFileName(archive);
            if (!reader.Open())
                return false;
            for (int i = 0; i < reader.GetEntryCount(); ++i) {
                // Compared byte for byte, so case and separators must match the stored name.
                if (reader.GetEntryName(i) != member)
                    continue;
                const uint64_t size = reader.GetEntrySize(i);
                std::vector<uint8_t> bytes;
                // Both the allocation and the reader can throw; here that becomes a plain false.
                try {
                    bytes.resize(size);
                    if (!reader.ExtractEntry(i, bytes.data()))
                        return false;
                } catch (const std::exception&) {
                    return false;
                }
                // Replaced only after a complete extraction, so a failed fetch keeps the earlier
                // contents.
                memory_ = std::move(bytes);
                size_ = size;
                return true;
            }
            return false;
        }
    }
    return false;
}
