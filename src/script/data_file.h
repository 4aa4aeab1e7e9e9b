// The script machine's data files (compiled code, the variable map, the flag text) are read
// whole through the file system, and only up to a size that no real file comes near, so a
// damaged or hostile file never makes us allocate without limit.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class TFileSystem;

// The largest data file we read: real code files and maps are well under a megabyte.
inline constexpr uint32_t kMaxDataFileBytes = 64u << 20;

// False when the name does not open, the file is larger than the cap, or it does not read
// whole; out is then left empty.
bool ReadDataFile(TFileSystem& files, const std::u16string& name, std::vector<uint8_t>& out,
                  uint32_t cap = kMaxDataFileBytes);
