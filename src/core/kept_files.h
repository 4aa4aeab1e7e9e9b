// Where the files the player keeps for a game live: its saves and the player's settings. They
// stay beside the game (in the game folder, which stands in for the program's folder) where
// that folder can be written. A game installed where its user cannot write keeps them in the
// player's own folders instead: saves under $XDG_DATA_HOME/ksb-player/<game>/ (by default
// ~/.local/share/...), settings under $XDG_CONFIG_HOME/ksb-player/<game>/ (~/.config/...),
// each at the same relative path as beside the game; <game> is the game folder's name made safe.
#pragma once
#include <string>
#include <string_view>

enum class KeptKind { kData, kConfig };

// The game folder's last name as a single safe folder name: letters, digits, "-", "_", "."
// and non-ASCII bytes kept, anything else "_", no leading dot, "game" when nothing is left.
std::string SafeGameName(std::u16string_view game_folder);
// The player's own folder of the kind for the game (system form); empty when the environment
// names no home.
std::u16string PlayerFolder(KeptKind kind);
// False when the host denies making a file in path's folder (the nearest existing one when it
// is missing): no rights, or a read-only file system.
bool CanWriteBeside(std::u16string_view path);
// The place in the player's folder of a file that lies in the game folder where it cannot be
// written there; empty otherwise (the file stays where it is).
std::u16string KeptTwin(std::u16string_view path, KeptKind kind);
// Where the file is written: its twin when it has one, else path.
std::u16string KeptWritePath(std::u16string_view path, KeptKind kind);
// Where the file is read: its twin when it has one and something is there, else path.
std::u16string KeptReadPath(std::u16string_view path, KeptKind kind);
