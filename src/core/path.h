// Paths in the system's own form ("data\main.q8", "\" as separator) and their host
// counterparts: the folder part, joining onto a base folder, creating folders, and the
// last-moment turn into a host path that finds names case-insensitively.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The part before the last backslash; "" when there is none.
std::u16string ExtractFolder(std::u16string_view path);
// path unchanged when absolute (second unit ':' or a backslash in the first two units);
// a lone "\" takes base's first two units in front; otherwise base + "\" + path.
std::u16string MakeAbsolutePath(std::u16string_view base, std::u16string_view path);
// Creates every missing folder of path. True when path ends up an existing folder walk
// without a failed creation; false at once when a component is an existing file.
bool MakePathFolders(std::u16string_view path);

// System form -> host path (UTF-8, "/" separators). A component that does not exist as
// written is matched case-insensitively (ASCII) against its folder's entries, since the
// game's data come from a case-insensitive file system; missing components stay as written.
// The folders it reads are cached (a few dozen listings); a name missing from a listing has
// that folder read again, so files created since are found.
std::string ToHostPath(std::u16string_view path);
// How many folder listings ToHostPath has read so far.
uint64_t HostFolderReads();
// Host path -> system form ("/" becomes "\").
std::u16string FromHostPath(std::string_view host_path);
