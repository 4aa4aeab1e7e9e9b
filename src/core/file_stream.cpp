/*
 * Reads and writes host files through descriptors and answers questions about paths. Small reads
 * are served from a 64 KB buffer, so the descriptor's own offset usually runs ahead of the
 * stream's position. Tell subtracts the unread bytes, and Write and the longer seeks first move
 * the descriptor back through DropReadBuffer; new code that uses handle_ must do the same. The
 * look-ups by path share FindEntry, which also accepts a wildcard in the last component.
 */
#include "core/file_stream.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/path.h"
#include "core/time_helpers.h"
#include "core/wide_string.h"

namespace {
constexpr size_t kReadBufferBytes = 64 * 1024;
// The mode packs two choices: the low four bits say how the file is accessed, the next four
// whether it is created.
constexpr uint32_t kAccessMask = 0x0F;
constexpr uint32_t kCreationMask = 0xF0;
constexpr uint32_t kAttributeMask = 0x7F;
constexpr uint64_t kMaxFileStreamSize = 0xFFFFFFFFu;

uint32_t AttributesOf(const std::string& name, const struct stat& st) {
    uint32_t a = S_ISDIR(st.st_mode) ? kFileAttributeDirectory : kFileAttributeArchive;
    // Only the owner's write bit counts, not whether this process may really write the file.
    if (!(st.st_mode & S_IWUSR))
        a |= kFileAttributeReadOnly;
    size_t slash = name.rfind('/');
    std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    // A leading dot marks a hidden name; the size test leaves out "." and the comparison leaves
    // out "..".
    if (leaf.size() > 1 && leaf[0] == '.' && leaf != "..")
        a |= kFileAttributeHidden;
    return a;
}

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// Resolves path to an existing host entry; the last component may be a wildcard pattern,
// matched case-insensitively in folder order.
bool FindEntry(const std::u16string& path, std::string& host, std::string& leaf, struct stat& st) {
    std::string whole = ToHostPath(path);
    size_t slash = whole.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : whole.substr(0, slash);
    std::string pattern = slash == std::string::npos ? whole : whole.substr(slash + 1);
    if (!HasWildcard(pattern)) {
        // A plain name goes straight to stat, with no search through the folder.
        if (::stat(whole.c_str(), &st) != 0)
            return false;
        host = whole;
        leaf = pattern;
        return true;
    }
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return false;
    bool found = false;
    while (dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        // FNM_PERIOD is not given, so a leading "*" matches names that begin with a dot too.
        if (::fnmatch(pattern.c_str(), e->d_name, FNM_CASEFOLD) != 0)
            continue;
        std::string candidate = folder.empty() ? std::string(e->d_name) : folder + "/" + e->d_name;
        // A match that cannot be examined, such as a link to nothing, is passed over and the
        // search goes on.
        if (::stat(candidate.c_str(), &st) == 0) {
            host = candidate;
            leaf = e->d_name;
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

uint32_t LocalFileTime(int64_t t) {
    int64_t out = 0;
    FileTimeToTime(&out, t, -1);
    return static_cast<uint32_t>(out);
}

}  // namespace

TFileStream::TFileStream(int encoding) : TStream(encoding) {}

TFileStream::~TFileStream() { Close(); }

bool TFileStream::Open(const std::u16string& path, uint32_t mode) {
    path_ = path;
    mode_ = mode;
    int flags;
    switch (mode & kAccessMask) {
        case kFileOpenRead: flags = O_RDONLY; break;
        case kFileOpenWrite: flags = O_WRONLY; break;
        case kFileOpenReadWrite: flags = O_RDWR; break;
        // A bad mode returns before the old handle is touched, so that file stays open; a failure
        // further down leaves the stream with no handle.
        default: return false;
    }
    switch (mode & kCreationMask) {
        case kFileOpenExisting: break;
        case kFileCreateNew: flags |= O_CREAT | O_EXCL; break;
        case kFileOpenAlways: flags |= O_CREAT; break;
        case kFileCreateAlways: flags |= O_CREAT | O_TRUNC; break;
        default: return false;
    }
    // An earlier handle is let go first (closed only when it is ours).
    if (handle_ >= 0) {
        if (owns_handle_)
            ::close(handle_);
        handle_ = -1;
    }
    owns_handle_ = true;
    buffer_pos_ = buffer_len_ = 0;
    std::string host;
    const HostKind listed = LookUpHostPath(path, host);
    // Opened without blocking, so that a pipe in a file's place cannot hold the player; only
    // a regular file whose size fits the stream's 32 bits is taken.
    int fd = ::open(host.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        last_error_ = errno;
        return false;
    }
    // O_CREAT does not tell whether the file was new, so the name is noted in either case.
    if (flags & O_CREAT)
        NoteHostCreated(host);
    // A name the folder listing shows as a regular file needs no stat: its size is where its
    // end is. A pipe cannot seek, and anything else the listing cannot vouch for is looked at.
    off_t size = -1;
    if (listed == HostKind::kFile) {
        // The end offset is the size, and the second seek puts the descriptor back at the start.
        // If either fails, size is -1 and fstat decides.
        size = ::lseek(fd, 0, SEEK_END);
        if (size >= 0 && ::lseek(fd, 0, SEEK_SET) != 0)
            size = -1;
    }
    // Sizes over the limit come here too, so that they are refused with EFBIG.
    if (size < 0 || static_cast<uint64_t>(size) > kMaxFileStreamSize) {
        struct stat st;
        int refused = 0;
        if (::fstat(fd, &st) != 0)
            refused = errno;
        else if (S_ISDIR(st.st_mode))
            refused = EISDIR;
        else if (!S_ISREG(st.st_mode))
            refused = EINVAL;
        else if (static_cast<uint64_t>(st.st_size) > kMaxFileStreamSize)
            refused = EFBIG;
        if (refused != 0) {
            last_error_ = refused;
            ::close(fd);
            return false;
        }
        size = st.st_size;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The stream takes the descriptor only after the checks; the refusals above close it
    // themselves.
    handle_ = fd;
    size_ = static_cast<uint32_t>(size);
    if (size_ > 0)
        at_end_ = false;
    return true;
}

// The caller keeps ownership and must close the handle itself. Reading starts at the descriptor's
// present offset.
bool TFileStream::AttachHandle(int handle) {
    if (handle < 0)
        return false;
    if (handle_ >= 0 && owns_handle_)
        ::close(handle_);
    handle_ = handle;
    owns_handle_ = false;
    buffer_pos_ = buffer_len_ = 0;
    return true;
}

void TFileStream::Close() {
    // A borrowed handle is only forgotten. Repeated calls do no harm, as handle_ is then -1.
    if (handle_ >= 0 && owns_handle_)
        ::close(handle_);
    handle_ = -1;
    path_.clear();
    buffer_pos_ = buffer_len_ = 0;
}

void TFileStream::DropReadBuffer() {
    // After 65536 bytes were buffered and 100 consumed, the descriptor stands at 65536 and goes
    // back by 65436 to 100.
    if (buffer_len_ > buffer_pos_ && handle_ >= 0)
        ::lseek(handle_, -static_cast<off_t>(buffer_len_ - buffer_pos_), SEEK_CUR);
    buffer_pos_ = buffer_len_ = 0;
}

uint32_t TFileStream::Read(void* buffer, uint32_t count) {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    if (handle_ >= 0) {
        while (done < count) {
            // Buffered bytes come first in the file, so they are used up before the descriptor is
            // read again. With 10 buffered and 100000 wanted, 10 are copied and the other 99990
            // are read straight into the caller's memory.
            if (buffer_pos_ < buffer_len_) {
                size_t k = std::min<size_t>(count - done, buffer_len_ - buffer_pos_);
                std::memcpy(out + done, read_buffer_.data() + buffer_pos_, k);
                buffer_pos_ += k;
                done += static_cast<uint32_t>(k);
                continue;
            }
            size_t want = count - done;
            if (want >= kReadBufferBytes) {  // large reads go straight to the caller
                ssize_t got = ::read(handle_, out + done, want);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    break;
                done += static_cast<uint32_t>(got);
                continue;
            }
            // The buffer is made at the first small read, so a stream that only writes never
            // allocates it.
            if (read_buffer_.empty())
                read_buffer_.resize(kReadBufferBytes);
            ssize_t got = ::read(handle_, read_buffer_.data(), kReadBufferBytes);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            buffer_pos_ = 0;
            buffer_len_ = static_cast<size_t>(got);
        }
    }
    // An error part-way looks like the end of the file: the bytes already read are counted and
    // at_end_ is set.
    at_end_ = done < count;
    return done;
}

uint32_t TFileStream::Write(const void* buffer, uint32_t count) {
    if (handle_ < 0)
        return 0;
    // Without this the bytes would land after the read-ahead, not at the position the caller sees.
    DropReadBuffer();
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        // The system may take only part of the bytes, so the loop offers the rest; a result below
        // count means a write failed.
        ssize_t put = ::write(handle_, in + done, count - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        done += static_cast<uint32_t>(put);
    }
    return done;
}

bool TFileStream::Seek(int32_t offset, int origin) {
    if (handle_ < 0)
        return false;
    // Short moves inside the buffered bytes (the tokenizers step back a unit) stay in memory.
    if (origin == kSeekCurrent && buffer_len_ > 0) {
        int64_t target = static_cast<int64_t>(buffer_pos_) + offset;
        // The target may equal the buffer's length; the next read then refills it. From buffer
        // position 100, an offset of -2 just sets 98.
        if (target >= 0 && target <= static_cast<int64_t>(buffer_len_)) {
            buffer_pos_ = static_cast<size_t>(target);
            return true;
        }
    }
    // Also needed for moves relative to the current position, since lseek counts from the
    // descriptor's offset and not from the stream's.
    DropReadBuffer();
    int whence = origin == kSeekBegin     ? SEEK_SET
                 : origin == kSeekCurrent ? SEEK_CUR
                 : origin == kSeekEnd     ? SEEK_END
                                          : -1;
    if (whence < 0)
        return false;
    return ::lseek(handle_, offset, whence) != static_cast<off_t>(-1);
}

uint32_t TFileStream::Tell() {
    if (handle_ < 0)
        return 0xFFFFFFFF;
    off_t at = ::lseek(handle_, 0, SEEK_CUR);
    if (at == static_cast<off_t>(-1))
        return 0xFFFFFFFF;
    // With the descriptor at 65536 and 65436 bytes unread, the answer is 100.
    return static_cast<uint32_t>(at - static_cast<off_t>(buffer_len_ - buffer_pos_));
}

bool TFileStream::GetFileInfo(TFileInfo& info) { return FindFileInfo(path_, info); }

uint32_t GetPathAttributes(const std::u16string& path) {
    std::string host = ToHostPath(path);
    struct stat st;
    if (::stat(host.c_str(), &st) != 0)
        return kInvalidFileAttributes;
    return AttributesOf(host, st);
}

bool FileExists(const std::u16string& path) {
    std::string host, leaf;
    struct stat st;
    // A folder counts as existing too, and a wildcard needs just one match.
    return FindEntry(path, host, leaf, st);
}

bool FindFileInfo(const std::u16string& path, TFileInfo& info) {
    std::string host, leaf;
    struct stat st;
    // When nothing is found, info keeps its former contents.
    if (!FindEntry(path, host, leaf, st))
        return false;
    info = TFileInfo();
    info.attributes = AttributesOf(host, st) & kAttributeMask;
    // Only the low 32 bits of the size are kept.
    info.size = static_cast<uint32_t>(st.st_size);
    info.written = LocalFileTime(st.st_mtime);
    info.accessed = LocalFileTime(st.st_atime);
    // The host keeps no creation time here; the record then takes the write time.
    info.created = 0;
    if (info.created == 0)
        info.created = info.written;
    // A zero time counts as unknown and is replaced by the write time.
    if (info.accessed == 0)
        info.accessed = info.written;
    std::u16string name = Utf8ToUtf16(leaf);
    // The limit is one unit below kFileInfoNameUnits, to leave room for the ending zero. Both
    // fields get the same name; no shortened form is made.
    WStrCopyN(info.long_name, name.c_str(), kFileInfoNameUnits - 1);
    WStrCopyN(info.short_name, name.c_str(), kFileInfoNameUnits - 1);
    return true;
}
