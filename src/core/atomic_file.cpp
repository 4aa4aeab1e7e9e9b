/*
 * Replaces files so that a reader finds either the whole old content or the whole new one. The
 * data goes to a temporary beside the target, is synced, and is then renamed over it; a failure
 * before the rename leaves the target as it was. WriteSystemFileAtomic makes the folders and
 * translates the path before handing over to WriteFileAtomic. RemoveStaleTemporaries finds
 * leftovers of interrupted writes by the same name pattern, so the two must agree on it. The fault
 * hook and the sync switch are shared by all writes.
 */
#include "core/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <map>
#include <set>
#include <utility>

#include "core/path.h"

namespace {

AtomicWriteFault& Fault() {
    static AtomicWriteFault fault;
    return fault;
}

bool g_sync = true;

// An injected fault fails as an input/output error would.
bool Injected(AtomicWriteStep step) {
    // With no hook set nothing is injected. errno is set after the hook has run, so callers read
    // it just as after a failed system call.
    if (!Fault() || !Fault()(step))
        return false;
    errno = EIO;
    return true;
}

// Returns false so that callers can return it directly. A code of 0 is turned into EIO, so a
// failure never reports "no error".
bool Failed(int* error, int code) {
    if (error)
        *error = code != 0 ? code : EIO;
    return false;
}

// Writes in pieces of at most this size, so a large file is several write calls.
constexpr size_t kWriteChunk = 1u << 20;

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        if (Injected(AtomicWriteStep::kWrite))
            return false;
        const size_t want = std::min(bytes.size() - done, kWriteChunk);
        ssize_t put = ::write(fd, bytes.data() + done, want);
        // A signal came before any byte was written; the same piece is tried again.
        if (put < 0 && errno == EINTR)
            continue;
        if (put == 0)
            errno = ENOSPC;  // a file system that takes nothing is full
        if (put <= 0)
            return false;
        // A write may take less than asked: after 300 of 1000 bytes, the next call starts at 300
        // and asks for 700.
        done += static_cast<size_t>(put);
    }
    return true;
}

// A temporary is ".<name>" + kTemporaryTag + six letters or digits (mkstemp's).
constexpr char kTemporaryTag[] = ".ksb-tmp-";
// Sets both the number of X's given to mkstemp and the length IsTemporaryOf expects; mkstemp needs
// at least six.
constexpr size_t kTemporaryRandom = 6;

std::string LeafOf(const std::string& host) {
    const size_t slash = host.rfind('/');
    return slash == std::string::npos ? host : host.substr(slash + 1);
}

// "/a/save.dat" gives "/a", "/save.dat" gives "/", and a bare "save.dat" gives ".".
std::string FolderOf(const std::string& host) {
    const size_t slash = host.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : host.substr(0, slash));
}

// The rename is only durable once the folder's entry is on disk. A folder that cannot be
// synced (some file systems refuse it) does not undo a rename that already happened.
void SyncFolder(const std::string& host) {
    int fd = ::open(FolderOf(host).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

void SetAtomicWriteFault(AtomicWriteFault fault) { Fault() = std::move(fault); }

// Covers both the file and its folder. When off, the replacement is still a single step, but may
// not survive a power loss.
void SetAtomicWriteSync(bool on) { g_sync = on; }

bool WriteFileAtomic(const std::string& host, std::initializer_list<std::span<const uint8_t>> parts,
                     int* error) {
    struct stat old;
    // lstat looks at a symbolic link itself, not at its target. Only ENOENT means a new file;
    // other errors stop the write.
    const bool exists = ::lstat(host.c_str(), &old) == 0;
    if (!exists && errno != ENOENT)
        return Failed(error, errno);
    // Renaming over a link would replace the link and leave the file it points to unchanged, so
    // links are refused.
    if (exists && !S_ISREG(old.st_mode))
        return Failed(error, S_ISLNK(old.st_mode) ? ELOOP : S_ISDIR(old.st_mode) ? EISDIR : EPERM);
    const std::string folder = FolderOf(host);
    // "/a/save.dat" gives "/a/.save.dat.ksb-tmp-XXXXXX". It must be in the target's folder because
    // rename cannot cross file systems.
    std::string temp = (folder == "/" ? "" : folder) + "/." + LeafOf(host) + kTemporaryTag +
                       std::string(kTemporaryRandom, 'X');
    if (Injected(AtomicWriteStep::kCreate))
        return Failed(error, errno);
    // mkstemp creates the file and overwrites the X's in temp with the name it chose, which rename
    // and unlink use later.
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return Failed(error, errno);
    int failure = 0;
    for (std::span<const uint8_t> part : parts) {
        if (!WriteAll(fd, part)) {
            // Saved at once, because the calls below can change errno.
            failure = errno;
            break;
        }
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on incomplete content.
    if (failure == 0 && g_sync && (Injected(AtomicWriteStep::kSync) || ::fsync(fd) != 0))
        failure = errno;
    // Keep the permissions of a file being replaced; a new one gets the usual ones.
    ::fchmod(fd, exists ? (old.st_mode & 07777) : 0644);
    // Runs after a failure too, so the descriptor is not leaked. An error from close counts only
    // when nothing failed earlier.
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure == 0 && (Injected(AtomicWriteStep::kRename) || ::rename(temp.c_str(), host.c_str()) != 0))
        failure = errno;
    if (failure == 0) {
        NoteHostCreated(host);
        if (g_sync)
            SyncFolder(host);
        return true;
    }
    ::unlink(temp.c_str());
    return Failed(error, failure);
}

bool WriteSystemFileAtomic(const std::u16string& path, std::initializer_list<std::span<const uint8_t>> parts,
                           int* error) {
    const std::u16string folder = ExtractFolder(path);
    // Cleared so that an old errno is not reported if MakePathFolders fails without setting one.
    // Both 0 and EEXIST are then reported as ENOTDIR.
    errno = 0;
    if (!folder.empty() && !MakePathFolders(folder))
        return Failed(error, errno != 0 && errno != EEXIST ? errno : ENOTDIR);
    return WriteFileAtomic(ToHostPath(path), parts, error);
}

namespace {

bool IsTemporaryOf(const std::string& entry, const std::string& leaf) {
    const std::string head = "." + leaf + kTemporaryTag;
    // For the leaf "save.dat" the head has 18 characters, so only names of exactly 24 can match.
    if (entry.size() != head.size() + kTemporaryRandom || entry.compare(0, head.size(), head) != 0)
        return false;
    return std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(head.size()), entry.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

// Takes the paths of the target files, not of the temporaries. It must not run during a write to
// one of them: it would delete the live temporary and the rename would fail.
int RemoveStaleTemporaries(const std::vector<std::string>& hosts) {
    // Leaves by folder, so that each folder is listed once.
    std::map<std::string, std::set<std::string>> folders;
    for (const std::string& host : hosts)
        folders[FolderOf(host)].insert(LeafOf(host));
    int removed = 0;
    for (const auto& [folder, leaves] : folders) {
        DIR* dir = ::opendir(folder.c_str());
        if (!dir)
            continue;
        std::vector<std::string> doomed;
        while (dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            // The last tag is used, so a target whose own name contains the tag is still split
            // correctly. A tag at 0 leaves no room for a leaf and is skipped.
            const size_t tag = name.rfind(kTemporaryTag);
            if (name.empty() || name[0] != '.' || tag == std::string::npos || tag < 1)
                continue;
            if (const std::string leaf = name.substr(1, tag - 1);
                !leaves.count(leaf) || !IsTemporaryOf(name, leaf))
                continue;
            const std::string full = (folder == "/" ? "" : folder) + "/" + name;
            struct stat st;
            if (::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                doomed.push_back(full);
        }
        ::closedir(dir);
        // Deletion waits until the listing is closed, so the folder does not change while it is
        // being read.
        for (const std::string& full : doomed) {
            if (::unlink(full.c_str()) == 0) {
                NoteHostRemoved(full);
                ++removed;
            }
        }
    }
    return removed;
}

// Returns the bytes read. Fewer than size means end of file or a read error, and the count does
// not tell which.
size_t ReadFully(int fd, uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, data + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}
