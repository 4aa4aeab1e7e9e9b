#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/quit_signal.h"
#include "platform/utf8.h"

namespace plat {

namespace {
// Only safe file-name characters are kept; a hash of the whole name keeps titles that differ
// only in the dropped characters apart. The user's id makes the lock each user's own, as a
// shared /tmp would otherwise let one user's lock file keep every other user from playing.
std::string LockFileName(const std::u16string& name) {
    std::string safe;
    uint32_t hash = 2166136261u;  // FNV-1a
    for (char16_t c : name) {
        hash = (hash ^ (c & 0xFF)) * 16777619u;
        hash = (hash ^ (c >> 8)) * 16777619u;
        bool keep = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                    c == u'-' || c == u'_' || c == u'.';
        safe += keep ? static_cast<char>(c) : '_';
    }
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%08x", hash);
    return "ksb-" + std::to_string(::geteuid()) + "-" + safe + suffix + ".lock";
}

std::string LockDir() {
    if (const char* v = std::getenv("KSB_LOCK_DIR"); v && *v)
        return v;
    // The runtime folder counts only where it is this user's own: one kept from another user's
    // session (after su) cannot be written, and the player would not start.
    if (const char* v = std::getenv("XDG_RUNTIME_DIR"); v && *v) {
        struct stat st {};
        if (::stat(v, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
            return v;
    }
    return "/tmp";
}

// The holder's process id as it wrote it into the file; 0 when there is none.
pid_t HolderOf(int fd) {
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return 0;
    const long pid = std::strtol(text, nullptr, 10);
    return pid > 0 && pid != ::getpid() ? static_cast<pid_t>(pid) : 0;
}

// Opens the lock file only where it is this user's own regular file: in a shared folder another
// user could have put a link there (the lock's truncation would empty its target) or a file of
// theirs naming a process of ours to signal; a pipe there must not hang the open. -1 with
// errno set otherwise.
int OpenOwnLockFile(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}
}  // namespace

std::string InstanceLockPath(const std::u16string& name) { return LockDir() + "/" + LockFileName(name); }

InstanceLockHandle AcquireInstanceLock(const std::u16string& name) {
    std::string path = InstanceLockPath(name);
    int fd = OpenOwnLockFile(path, O_RDWR | O_CREAT);
    if (fd < 0) {
        // A link (ELOOP) or a file of another user is not ours to take.
        const bool foreign = errno == ELOOP || errno == EPERM;
        std::fprintf(stderr, "ksb: cannot open the instance lock %s: %s\n", path.c_str(),
                     foreign ? "not a file of this user's (remove it)" : std::strerror(errno));
        return kNoInstanceLock;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            std::fprintf(stderr, "ksb: cannot lock %s: %s\n", path.c_str(), std::strerror(errno));
        } else {
            // A start that ends at once says why: only one player runs at a time, whatever game.
            const pid_t holder = HolderOf(fd);
            std::fprintf(stderr, "ksb: %s already runs (process %ld, lock %s); only one runs at a time\n",
                         ToUtf8(name).c_str(), static_cast<long>(holder), path.c_str());
        }
        ::close(fd);
        return kNoInstanceLock;
    }
    // The holder's id lets a later start ask it to come forward; it listens before it says so.
    CatchRaiseRequests();
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%ld\n", static_cast<long>(::getpid()));
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text, static_cast<size_t>(n), 0) != n)
        std::fprintf(stderr, "ksb: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return fd;
}

bool AskInstanceHolderForward(const std::u16string& name) {
    const std::string path = InstanceLockPath(name);
    const int fd = OpenOwnLockFile(path, O_RDONLY);
    if (fd < 0)
        return false;
    // Only a held lock names a live holder.
    bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    const pid_t holder = held ? HolderOf(fd) : 0;
    ::close(fd);
    return holder > 0 && ::kill(holder, SIGUSR1) == 0;
}

void ReleaseInstanceLock(InstanceLockHandle handle) {
    if (handle >= 0)
        ::close(handle);  // closing drops the lock
}

}  // namespace plat
