// The game's picture and archive filters: the set the game registers with its file system,
// and the password of its data archives.
#pragma once

class TFileSystem;

inline constexpr char kGameArchivePassword[] = "vexmorqlindat";
inline constexpr int kGameOpenArchives = 2;

// Adds the game's filters in the game's order of registration; the list then reads
// PNG, JPEG, GCA (with the password, room for two open archives), ARGB, BMP.
void AddGameFilters(TFileSystem& files);
