/*
 * Decides whether a file under the game folder is read and written there or at a mirrored place in
 * the player's own folders. KeptTwin makes that choice from the path and from a rights check on
 * the nearest existing folder, and the read and write functions fall back to the given path when
 * it returns nothing. The choice is worked out afresh on each call, and no folder is created here.
 */
#include "core/kept_files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "core/path.h"
#include "core/wide_string.h"
#include "platform/program_folder.h"

namespace {

constexpr char kPlayerName[] = "ksb-player";
// Keeps the folder name well inside the host's limit of a name.
constexpr size_t kMaxGameName = 128;

std::u16string GameFolder() { return ExtractFolder(plat::ModuleFileName()); }

// $XDG_..._HOME when it is absolute (relative values are ignored), else the home's default.
std::string BaseFolder(KeptKind kind) {
    const char* variable = kind == KeptKind::kData ? "XDG_DATA_HOME" : "XDG_CONFIG_HOME";
    // The test of the first character also turns down an empty value.
    if (const char* value = std::getenv(variable); value && value[0] == '/')
        return value;
    std::string home;
    if (const char* value = std::getenv("HOME"); value && value[0] == '/')
        home = value;
    else if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/')
        home = entry->pw_dir;
    if (home.empty())
        return {};
    return home + (kind == KeptKind::kData ? "/.local/share" : "/.config");
}

// The separator must follow directly, so \opt\Foobar\a is not inside \opt\Foo, and at least one
// character must come after it.
bool StartsWithFolder(std::u16string_view path, std::u16string_view folder) {
    return !folder.empty() && path.size() > folder.size() + 1 && path[folder.size()] == u'\\' &&
           WStrEqualsNoCase(path.substr(0, folder.size()), folder);
}

}  // namespace

std::string SafeGameName(std::u16string_view game_folder) {
    const size_t slash = game_folder.find_last_of(u"\\/");
    const std::string leaf =
        Utf16ToUtf8(slash == std::u16string_view::npos ? game_folder : game_folder.substr(slash + 1));
    std::string name;
    for (char c : leaf) {
        const unsigned char u = static_cast<unsigned char>(c);
        // A dot at the start becomes "_", so ".." gives "_." and the result can't climb out of the
        // player's folder.
        const bool keep = (u >= 0x80) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_' || (c == '.' && !name.empty());
        name += keep ? c : '_';
    }
    // The limit counts bytes, not characters. With three-byte characters the cut at 128 leaves two
    // bytes of the 43rd, and both go, leaving 126.
    if (name.size() > kMaxGameName) {
        name.resize(kMaxGameName);
        // Never end inside a UTF-8 sequence.
        while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80)
            name.pop_back();
        if (!name.empty() && static_cast<unsigned char>(name.back()) >= 0xC0)
            name.pop_back();
    }
    return name.empty() ? "game" : name;
}

std::u16string PlayerFolder(KeptKind kind) {
    const std::string base = BaseFolder(kind);
    if (base.empty())
        return {};
    return FromHostPath(base + "/" + kPlayerName + "/" + SafeGameName(GameFolder()));
}

bool CanWriteBeside(std::u16string_view path) {
    std::u16string folder = ExtractFolder(path);
    for (;;) {
        const std::string host = folder.empty() ? std::string("/") : ToHostPath(folder);
        struct stat st;
        // Something other than a folder in the way is damage, not a lack of rights: the write
        // is tried where it belongs and fails there.
        if (::stat(host.c_str(), &st) == 0)
            return !S_ISDIR(st.st_mode) || ::faccessat(AT_FDCWD, host.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
        // An empty folder stood for the root, so there is nothing further up to try.
        if (folder.empty())
            return false;
        folder = ExtractFolder(folder);
    }
}

std::u16string KeptTwin(std::u16string_view path, KeptKind kind) {
    const std::u16string game = GameFolder();
    if (!StartsWithFolder(path, game) || CanWriteBeside(path))
        return {};
    const std::u16string own = PlayerFolder(kind);
    if (own.empty())
        return {};
    // The rest keeps its leading separator: with game \opt\Foo, \opt\Foo\save\a.dat adds
    // \save\a.dat to the player's folder.
    return own + std::u16string(path.substr(game.size()));
}

std::u16string KeptWritePath(std::u16string_view path, KeptKind kind) {
    std::u16string twin = KeptTwin(path, kind);
    return twin.empty() ? std::u16string(path) : twin;
}

std::u16string KeptReadPath(std::u16string_view path, KeptKind kind) {
    std::u16string twin = KeptTwin(path, kind);
    struct stat st;
    // Until a first write makes the twin, the game's own copy is read. lstat counts a link as
    // present even when its target is missing.
    if (!twin.empty() && ::lstat(ToHostPath(twin).c_str(), &st) == 0)
        return twin;
    return std::u16string(path);
}
