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
// True when MakeAbsolutePath puts name below base: it is relative as read there, starts with
// no alias ("<...>", which may expand to anything) and no component ("\" or "/") is "..".
bool StaysBelowBase(std::u16string_view name);
// Creates every missing folder of path. True when path ends up an existing folder; false at
// the first folder that cannot be made (errno says why) or at an existing file (ENOTDIR).
bool MakePathFolders(std::u16string_view path);

// System form -> host path (UTF-8, "/" separators). A component that does not exist as
// written is matched case-insensitively (ASCII) against its folder's entries, since the
// game's data come from a case-insensitive file system; missing components stay as written.
// Each folder is listed once and then answered from memory, a missing name as well, until the
// player changes it through NoteHostCreated / NoteHostRemoved. What other programs change
// meanwhile is seen after ForgetHostNames (or a restart), except names asked in their exact case.
std::string ToHostPath(std::u16string_view path);
// What ToHostPath found at a path: nothing, a regular file, a folder, or something else (a
// link, a device, or a name the player just made) that only the disk can tell.
enum class HostKind { kMissing, kFile, kFolder, kOther };
// ToHostPath's answer (in host) with what is there, from the same memory.
HostKind LookUpHostPath(std::u16string_view path, std::string& host);
// True when path (system form, matched as ToHostPath matches) is a folder; answered from
// memory after the first time, as ToHostPath's names are.
bool HostFolderExists(std::u16string_view path);
// The player made (or replaced) the file or folder host, or took it away: its folder's
// listing follows at once.
void NoteHostCreated(const std::string& host);
void NoteHostRemoved(const std::string& host);
// Drops every listing, so that changes made by others are seen.
void ForgetHostNames();
// How many folder listings ToHostPath has read so far.
uint64_t HostFolderReads();
// Host path -> system form ("/" becomes "\").
std::u16string FromHostPath(std::string_view host_path);
