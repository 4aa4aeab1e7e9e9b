#include "core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "core/path.h"

namespace {

AtomicWriteFault& Fault() {
    static AtomicWriteFault fault;
    return fault;
}

bool g_sync = true;

bool Injected(AtomicWriteStep step) { return Fault() && Fault()(step); }

// Writes in pieces of at most this size, so a large file is several write calls.
constexpr size_t kWriteChunk = 1u << 20;

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        if (Injected(AtomicWriteStep::kWrite))
            return false;
        const size_t want = std::min(bytes.size() - done, kWriteChunk);
        ssize_t put = ::write(fd, bytes.data() + done, want);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

// The rename is only durable once the folder's entry is on disk. A folder that cannot be
// synced (some file systems refuse it) does not undo a rename that already happened.
void SyncFolder(const std::string& host) {
    size_t slash = host.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : host.substr(0, slash));
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

void SetAtomicWriteFault(AtomicWriteFault fault) { Fault() = std::move(fault); }

void SetAtomicWriteSync(bool on) { g_sync = on; }

std::string ResolveLinks(std::string host) {
    constexpr int kMaxLinks = 40;  // as the system's own limit on a chain
    for (int i = 0; i < kMaxLinks; ++i) {
        struct stat st;
        if (::lstat(host.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 0) + 256, '\0');
        ssize_t n = ::readlink(host.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<size_t>(n) >= target.size())
            break;
        target.resize(static_cast<size_t>(n));
        if (target[0] != '/') {
            size_t slash = host.rfind('/');
            if (slash != std::string::npos)
                target = host.substr(0, slash + 1) + target;
        }
        host = std::move(target);
    }
    return host;
}

bool WriteFileAtomic(const std::string& path, std::initializer_list<std::span<const uint8_t>> parts) {
    const std::string host = ResolveLinks(path);
    std::string temp = host + ".XXXXXX";
    if (Injected(AtomicWriteStep::kCreate))
        return false;
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    bool ok = true;
    for (std::span<const uint8_t> part : parts) {
        if (!(ok = WriteAll(fd, part)))
            break;
    }
    if (ok && g_sync)
        ok = !Injected(AtomicWriteStep::kSync) && ::fsync(fd) == 0;
    struct stat st;
    // Keep the permissions of a file being replaced; a new one gets the usual ones.
    ::fchmod(fd, ::stat(host.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
    ok = (::close(fd) == 0) && ok;
    if (ok && !Injected(AtomicWriteStep::kRename) && ::rename(temp.c_str(), host.c_str()) == 0) {
        if (g_sync)
            SyncFolder(host);
        return true;
    }
    ::unlink(temp.c_str());
    return false;
}

bool WriteSystemFileAtomic(const std::u16string& path,
                           std::initializer_list<std::span<const uint8_t>> parts) {
    const std::u16string folder = ExtractFolder(path);
    if (!folder.empty() && !MakePathFolders(folder))
        return false;
    return WriteFileAtomic(ToHostPath(path), parts);
}
