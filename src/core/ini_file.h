// Our own reader and writer of INI files, with the semantics the profile code expects:
// sections and keys match case-insensitively (ASCII) and the first match wins, blanks
// around names and values are trimmed and one pair of quotes is removed on read; writes
// replace a key in place, add missing sections and keys, and leave every other line
// byte-identical. A file with a UTF-16LE byte-order mark stays UTF-16LE, one with a UTF-8
// mark stays UTF-8, any other is Shift-JIS. Writes go to a temporary file that is renamed
// into place.
// A file is read and parsed once; reads are then answered from memory (a missing file too)
// until this process writes it or calls IniForgetFiles. A write first looks whether the file
// changed on disk (size, time, identity) and starts from the disk's version when it did; a file
// read again whose bytes did not change keeps its parse. Only a regular file of at most kIniFileLimit bytes
// is read (opened without blocking); anything else reads as a missing file and refuses writes.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

inline constexpr uint64_t kIniFileLimit = 32ull << 20;

// The value of key in section; nullopt when the file, section or key is missing.
std::optional<std::u16string> IniReadString(const std::u16string& path, const std::u16string& section,
                                            const std::u16string& key);
// Sets key to value (creating the file and section when needed); a null value deletes the
// key's line. A value the file already holds writes nothing. False when the file cannot be
// read or written.
bool IniWriteString(const std::u16string& path, const std::u16string& section, const std::u16string& key,
                    const std::u16string* value);
// One key to set (or, without a value, to delete).
struct IniChange {
    std::u16string section;
    std::u16string key;
    std::optional<std::u16string> value;
};
// Several IniWriteString calls in one: the file is looked at and, when any change is new,
// replaced once with all of them applied in order.
bool IniWriteChanges(const std::u16string& path, std::span<const IniChange> changes);
// True when the file holds the section (a header, with or without keys).
bool IniHasSection(const std::u16string& path, const std::u16string& section);
// The section's keys and values in file order, the first of each key only.
std::vector<std::pair<std::u16string, std::u16string>> IniSectionEntries(const std::u16string& path,
                                                                         const std::u16string& section);
// Adds the section with these keys (its header even when there are none) when the file lacks
// it, in one write; true when it is there afterwards.
bool IniAddSection(const std::u16string& path, const std::u16string& section,
                   const std::vector<std::pair<std::u16string, std::u16string>>& entries);
// Makes the next read of every file look at the disk (a new engine starts so); a file whose
// bytes are those parsed is not parsed again.
void IniForgetFiles();
// The same for one file (a profile opening it starts so).
void IniForgetFile(const std::u16string& path);
// How many times a file was read and parsed in this process (for tests).
uint64_t IniFileLoads();
