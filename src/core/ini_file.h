// Our own reader and writer of INI files, with the semantics the profile code expects:
// sections and keys match case-insensitively (ASCII) and the first match wins, blanks
// around names and values are trimmed and one pair of quotes is removed on read; writes
// replace a key in place, add missing sections and keys, and leave every other line
// byte-identical. A file with a UTF-16LE byte-order mark stays UTF-16LE, any other is
// Shift-JIS. Writes go to a temporary file that is renamed into place.
#pragma once
#include <optional>
#include <string>

// The value of key in section; nullopt when the file, section or key is missing.
std::optional<std::u16string> IniReadString(const std::u16string& path, const std::u16string& section,
                                            const std::u16string& key);
// Sets key to value (creating the file and section when needed); a null value deletes the
// key's line. False when the file cannot be read or written.
bool IniWriteString(const std::u16string& path, const std::u16string& section, const std::u16string& key,
                    const std::u16string* value);
