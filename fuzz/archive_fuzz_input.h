// Hands a fuzz input to the archive readers as a file: one anonymous in-memory file per
// process, rewritten for every input.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

class FuzzArchiveFile {
public:
    FuzzArchiveFile() : fd_(::memfd_create("ksb_fuzz_archive", 0)) {
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~FuzzArchiveFile() { ::close(fd_); }
    // Path of the file now holding exactly data.
    const std::string& Hold(const uint8_t* data, size_t size) {
        if (::ftruncate(fd_, 0) != 0)
            return path_;
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        return path_;
    }

private:
    int fd_;
    std::string path_;
};

// Entries above this are not extracted: the filter would fail to allocate them anyway.
constexpr uint64_t kFuzzEntryLimit = 4u << 20;
