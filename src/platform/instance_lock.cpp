#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/utf8.h"

namespace plat {

namespace {
// Only safe file-name characters are kept; a hash of the whole name keeps titles that differ
// only in the dropped characters apart.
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
    return "ksb-" + safe + suffix + ".lock";
}

std::string LockDir() {
    for (const char* var : {"KSB_LOCK_DIR", "XDG_RUNTIME_DIR"}) {
        const char* v = std::getenv(var);
        if (v && *v)
            return v;
    }
    return "/tmp";
}
}  // namespace

std::string InstanceLockPath(const std::u16string& name) { return LockDir() + "/" + LockFileName(name); }

InstanceLockHandle AcquireInstanceLock(const std::u16string& name) {
    std::string path = InstanceLockPath(name);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::fprintf(stderr, "ksb: cannot open the instance lock %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return kNoInstanceLock;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK)
            std::fprintf(stderr, "ksb: cannot lock %s: %s\n", path.c_str(), std::strerror(errno));
        ::close(fd);
        return kNoInstanceLock;
    }
    return fd;
}

void ReleaseInstanceLock(InstanceLockHandle handle) {
    if (handle >= 0)
        ::close(handle);  // closing drops the lock
}

}  // namespace plat
