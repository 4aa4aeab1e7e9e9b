// The one way files the player keeps are replaced: the new bytes go to a temporary file in
// the same folder, which is synced and renamed over the old one, and the folder is synced
// after. A failure at any step removes the temporary file and leaves the old file as it was.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

// The steps a write can fail at; a test hook makes any of them fail on purpose.
enum class AtomicWriteStep { kCreate, kWrite, kSync, kRename };

// Called before each step (kWrite once per write call); true makes that step fail. Empty
// (the default) injects nothing. For tests only.
using AtomicWriteFault = std::function<bool(AtomicWriteStep)>;
void SetAtomicWriteFault(AtomicWriteFault fault);
// Off skips both fsync calls (benchmarks compare the two); on by default.
void SetAtomicWriteSync(bool on);

// Replaces host (a host path) with the parts' bytes in order. Only a regular file or a missing
// name is replaced: a game folder comes from elsewhere, so a symbolic link in the file's place
// is never written through (ELOOP) and a folder (EISDIR) or a device or pipe (EPERM) is never
// replaced; links among the folders above are followed. The permissions of a replaced file
// are kept; a new one gets 0644. False on any failure, with the old file untouched, no
// temporary left and the failing step's errno in *error (EIO for an injected fault).
bool WriteFileAtomic(const std::string& host, std::initializer_list<std::span<const uint8_t>> parts,
                     int* error = nullptr);
// The same for a path in the system's form, its missing folders made first.
bool WriteSystemFileAtomic(const std::u16string& path, std::initializer_list<std::span<const uint8_t>> parts,
                           int* error = nullptr);

// The temporary files a write leaves when the process dies half-way are hidden and named after
// their target with a tag no person would choose: ".<name>.ksb-tmp-XXXXXX". Removes those
// regular files beside each host path; other files are never touched. Returns how many went.
int RemoveStaleTemporaries(const std::vector<std::string>& hosts);

// Reads from fd until size bytes came or the file ends (an interrupted read is taken up
// again); returns how many came. The readers of the files the player keeps share it.
size_t ReadFully(int fd, uint8_t* data, size_t size);
