#include "core/path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <unordered_map>

#include "core/shift_jis.h"
#include "core/shift_jis_name.h"
#include "core/wide_string.h"

std::u16string ExtractFolder(std::u16string_view path) {
    size_t at = path.rfind(u'\\');
    return at == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(0, at));
}

std::u16string MakeAbsolutePath(std::u16string_view base, std::u16string_view path) {
    if (path.size() >= 2 && (path[1] == u':' || path[0] == u'\\' || path[1] == u'\\'))
        return std::u16string(path);
    if (path.empty() || path[0] != u'\\') {
        std::u16string out(base);
        out += u'\\';
        out += path;
        return out;
    }
    // A single backslash: the root of base's drive.
    std::u16string out(base.substr(0, 2));
    out += path;
    return out;
}

bool StaysBelowBase(std::u16string_view name) {
    if (!name.empty() && (name[0] == u'\\' || name[0] == u'/' || name[0] == u'<'))
        return false;
    if (name.size() >= 2 && (name[1] == u':' || name[1] == u'\\'))
        return false;
    size_t start = 0;
    for (;;) {
        const size_t end = name.find_first_of(u"\\/", start);
        if (name.substr(start, end == std::u16string_view::npos ? end : end - start) == u"..")
            return false;
        if (end == std::u16string_view::npos)
            return true;
        start = end + 1;
    }
}

namespace {

bool PathStat(const std::string& host, struct stat& st) { return ::stat(host.c_str(), &st) == 0; }

HostKind KindOf(const struct stat& st) {
    return S_ISREG(st.st_mode) ? HostKind::kFile : S_ISDIR(st.st_mode) ? HostKind::kFolder : HostKind::kOther;
}

HostKind KindOf(unsigned char type) {
    return type == DT_REG ? HostKind::kFile : type == DT_DIR ? HostKind::kFolder : HostKind::kOther;
}

// What the player knows of the host's folders. A folder is listed once and its names are
// answered from memory, a missing name included, until the player itself creates or removes
// something there (NoteHostCreated / NoteHostRemoved keep the listing up to date). Changes
// made by other programs while the player runs are seen after ForgetHostNames (a new engine
// calls it) or a restart.
struct FolderListing {
    bool readable = false;
    std::unordered_map<std::string, HostKind> names;
    // Lower-case name -> the name on disk (the first listed, when several differ only in case).
    std::unordered_map<std::string, std::string> lower;
};

// A path as written (a folder, or a name found before its folder was listed) -> where it is
// on the host and what is there.
struct Place {
    std::string host;
    HostKind kind = HostKind::kMissing;
};

// Far more than a game touches; past it everything is read afresh.
constexpr size_t kCachedFolders = 512;

std::mutex gNamesLock;
std::unordered_map<std::string, FolderListing> gListings;  // by host folder ("" = current)
std::unordered_map<std::string, Place> gPlaces;            // by path as written
uint64_t gFolderReads = 0;

std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + '/' + name;
}

// Splits host at its last separator: "a/b" -> "a", "b"; "/b" -> "/", "b"; "b" -> "", "b".
void Split(const std::string& host, std::string& folder, std::string& leaf) {
    const size_t slash = host.rfind('/');
    if (slash == std::string::npos) {
        folder.clear();
        leaf = host;
        return;
    }
    folder = slash == 0 ? std::string("/") : host.substr(0, slash);
    leaf = host.substr(slash + 1);
}

std::string HostForm(std::u16string_view path) {
    std::string host = Utf16ToUtf8(path);
    std::replace(host.begin(), host.end(), '\\', '/');
    return host;
}

const FolderListing& ListingOf(const std::string& folder) {
    if (auto it = gListings.find(folder); it != gListings.end())
        return it->second;
    if (gListings.size() >= kCachedFolders || gPlaces.size() >= kCachedFolders * 8) {
        gListings.clear();
        gPlaces.clear();
    }
    ++gFolderReads;
    FolderListing listing;
    if (DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str())) {
        listing.readable = true;
        while (dirent* e = ::readdir(dir)) {
            listing.names.emplace(e->d_name, KindOf(e->d_type));
            listing.lower.emplace(LowerAscii(e->d_name), e->d_name);
        }
        ::closedir(dir);
    }
    return gListings.emplace(folder, std::move(listing)).first->second;
}

Place PlaceOf(const std::string& path);

// A game unpacked on this system can keep its Japanese names in the Shift-JIS bytes they were
// made with (an archive tool that does not convert them): a name not found in UTF-8 is looked
// for in that form too, ignoring ASCII case. Null when the folder holds no such name.
const std::string* ShiftJisNamed(const FolderListing& listing, const std::string& leaf) {
    if (std::all_of(leaf.begin(), leaf.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return nullptr;
    const std::u16string wide = Utf8ToUtf16(leaf);
    const std::string sjis = WideToShiftJis(wide);
    if (ShiftJisToWide(sjis) != wide)
        return nullptr;  // a character Shift-JIS cannot write
    for (const auto& [name, kind] : listing.names)
        if (ShiftJisNamesEqualNoCase(name, sjis))
            return &name;
    return nullptr;
}

// Where leaf of the folder (as written) is: found as written, else ignoring ASCII case, else
// as written and missing. A folder not listed yet is listed at its first miss; until then a
// name is looked for as written and remembered, so that the folders above a game's (the
// root, /tmp) are not read for their one name each.
Place EntryOf(const std::string& folder, const std::string& leaf) {
    const Place parent = PlaceOf(folder);
    Place entry{Join(parent.host, leaf), HostKind::kMissing};
    if (parent.kind == HostKind::kMissing)
        return entry;
    if (leaf.empty() || leaf == "." || leaf == "..") {
        entry.kind = HostKind::kOther;
        return entry;
    }
    struct stat st;
    if (!gListings.count(parent.host)) {
        if (PathStat(entry.host, st)) {
            entry.kind = KindOf(st);
            gPlaces.emplace(Join(folder, leaf), entry);
            return entry;
        }
    }
    const FolderListing& listing = ListingOf(parent.host);
    if (!listing.readable) {  // searchable but not readable: only exact names can be found
        if (PathStat(entry.host, st))
            entry.kind = KindOf(st);
        return entry;
    }
    if (const auto hit = listing.names.find(leaf); hit != listing.names.end()) {
        entry.kind = hit->second;
    } else if (const auto miscased = listing.lower.find(LowerAscii(leaf)); miscased != listing.lower.end()) {
        entry.host = Join(parent.host, miscased->second);
        entry.kind = listing.names.at(miscased->second);
    } else if (const std::string* raw = ShiftJisNamed(listing, leaf)) {
        entry.host = Join(parent.host, *raw);
        entry.kind = listing.names.at(*raw);
    }
    return entry;
}

Place PlaceOf(const std::string& path) {
    if (path.empty() || path == "/")
        return {path, HostKind::kFolder};
    if (auto it = gPlaces.find(path); it != gPlaces.end())
        return it->second;
    Place place;
    struct stat st;
    if (PathStat(path, st)) {
        place = {path, KindOf(st)};
    } else {
        std::string parent, leaf;
        Split(path, parent, leaf);
        place = EntryOf(parent, leaf);
        if (place.kind == HostKind::kOther && PathStat(place.host, st))  // a link: what it ends at
            place.kind = KindOf(st);
    }
    gPlaces.emplace(path, place);
    return place;
}

Place LookUp(std::string host) {
    if (host.empty() || host == "/")
        return {host, host.empty() ? HostKind::kMissing : HostKind::kFolder};
    std::lock_guard<std::mutex> lock(gNamesLock);
    if (host.back() == '/') {  // a folder with its trailing separator
        host.pop_back();
        Place place = PlaceOf(host);
        if (place.host.empty() || place.host.back() != '/')
            place.host += '/';
        return place;
    }
    if (auto it = gPlaces.find(host); it != gPlaces.end())
        return it->second;
    std::string folder, leaf;
    Split(host, folder, leaf);
    return EntryOf(folder, leaf);
}

}  // namespace

std::string ToHostPath(std::u16string_view path) { return LookUp(HostForm(path)).host; }

HostKind LookUpHostPath(std::u16string_view path, std::string& host) {
    Place place = LookUp(HostForm(path));
    host = std::move(place.host);
    return place.kind;
}

bool HostFolderExists(std::u16string_view path) {
    std::string host = HostForm(path);
    while (host.size() > 1 && host.back() == '/')
        host.pop_back();
    std::lock_guard<std::mutex> lock(gNamesLock);
    return PlaceOf(host).kind == HostKind::kFolder;
}

void NoteHostCreated(const std::string& host) {
    std::string folder, leaf;
    Split(host, folder, leaf);
    std::lock_guard<std::mutex> lock(gNamesLock);
    // Something new can make a missing path appear.
    std::erase_if(gPlaces, [](const auto& entry) { return entry.second.kind == HostKind::kMissing; });
    // A folder that could not be listed before may be the one just made.
    if (const auto own = gListings.find(host); own != gListings.end() && !own->second.readable)
        gListings.erase(own);
    const auto it = gListings.find(folder);
    if (it == gListings.end() || !it->second.readable)
        return;
    it->second.names[leaf] = HostKind::kOther;  // the caller looks at what it is
    it->second.lower.emplace(LowerAscii(leaf), leaf);
}

void NoteHostRemoved(const std::string& host) {
    std::string folder, leaf;
    Split(host, folder, leaf);
    std::lock_guard<std::mutex> lock(gNamesLock);
    std::erase_if(gPlaces, [&](const auto& entry) { return entry.second.host == host; });
    const auto it = gListings.find(folder);
    if (it == gListings.end())
        return;
    FolderListing& listing = it->second;
    listing.names.erase(leaf);
    const std::string key = LowerAscii(leaf);
    if (const auto hit = listing.lower.find(key); hit != listing.lower.end() && hit->second == leaf) {
        listing.lower.erase(hit);
        // Another name of the same letters takes its place.
        for (const auto& [name, kind] : listing.names)
            if (LowerAscii(name) == key) {
                listing.lower.emplace(key, name);
                break;
            }
    }
}

void ForgetHostNames() {
    std::lock_guard<std::mutex> lock(gNamesLock);
    gListings.clear();
    gPlaces.clear();
}

uint64_t HostFolderReads() {
    std::lock_guard<std::mutex> lock(gNamesLock);
    return gFolderReads;
}

std::u16string FromHostPath(std::string_view host_path) {
    std::u16string out = Utf8ToUtf16(host_path);
    for (char16_t& c : out)
        if (c == u'/')
            c = u'\\';
    return out;
}

bool MakePathFolders(std::u16string_view path) {
    struct stat st;
    if (path.empty())
        return true;  // nothing to create
    std::string host;
    if (const HostKind kind = LookUpHostPath(path, host);
        kind != HostKind::kMissing && kind != HostKind::kOther)
        return kind == HostKind::kFolder;
    std::u16string prefix;
    size_t i = 0;
    // Leading separators (a root, or the two of a network name) stay in front.
    while (i < 2 && i < path.size() && (path[i] == u'\\' || path[i] == u'/'))
        prefix += path[i++];
    while (i < path.size()) {
        size_t end = path.find_first_of(u"\\/", i);
        if (end == std::u16string_view::npos)
            end = path.size();
        if (end > i) {
            prefix += path.substr(i, end - i);
            std::string host = ToHostPath(prefix);
            if (PathStat(host, st)) {
                if (!S_ISDIR(st.st_mode)) {
                    errno = ENOTDIR;
                    return false;
                }
            } else if (!(prefix.size() == 2 && prefix[1] == u':')) {
                // The first failure is the cause (errno tells it); the folders below it would
                // only fail for want of it.
                if (::mkdir(host.c_str(), 0777) == 0)
                    NoteHostCreated(host);
                else if (errno != EEXIST)
                    return false;
            }
            prefix += u'\\';
        }
        i = end + 1;
    }
    return true;
}
