#include "core/path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <list>
#include <mutex>
#include <unordered_map>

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

namespace {

bool PathStat(const std::string& host, struct stat& st) { return ::stat(host.c_str(), &st) == 0; }

// Listings of the folders names were last matched in, most recently used first, so that a
// game asking for miscased names does not read the same folders over and over.
constexpr size_t kCachedFolders = 32;

struct FolderListing {
    std::string folder;
    // Lower-case name -> the name on disk (the first listed, when several differ only in case).
    std::unordered_map<std::string, std::string> names;
};

std::mutex gListingsLock;
std::list<FolderListing> gListings;
uint64_t gFolderReads = 0;

std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool ReadFolder(const std::string& folder, FolderListing& listing) {
    ++gFolderReads;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return false;
    listing.folder = folder;
    while (dirent* e = ::readdir(dir))
        listing.names.emplace(LowerAscii(e->d_name), e->d_name);
    ::closedir(dir);
    return true;
}

// Finds an entry of folder whose name equals name ignoring ASCII case. A name the cached
// listing lacks, or one that is gone from the disk, has the folder read again, so that files
// written since (saves) are found.
bool FindNoCase(const std::string& folder, const std::string& name, std::string& found) {
    const std::string key = LowerAscii(name);
    std::lock_guard<std::mutex> lock(gListingsLock);
    auto it = std::find_if(gListings.begin(), gListings.end(),
                           [&](const FolderListing& l) { return l.folder == folder; });
    if (it != gListings.end()) {
        const auto hit = it->names.find(key);
        struct stat st;
        if (hit != it->names.end() &&
            PathStat(folder.empty() || folder.back() == '/' ? folder + hit->second
                                                            : folder + '/' + hit->second,
                     st)) {
            found = hit->second;
            gListings.splice(gListings.begin(), gListings, it);
            return true;
        }
        gListings.erase(it);
    }
    FolderListing listing;
    if (!ReadFolder(folder, listing))
        return false;
    const auto hit = listing.names.find(key);
    const bool ok = hit != listing.names.end();
    if (ok)
        found = hit->second;
    gListings.push_front(std::move(listing));
    if (gListings.size() > kCachedFolders)
        gListings.pop_back();
    return ok;
}

}  // namespace

std::string ToHostPath(std::u16string_view path) {
    std::string host = Utf16ToUtf8(path);
    for (char& c : host)
        if (c == '\\')
            c = '/';
    struct stat st;
    if (host.empty() || PathStat(host, st))
        return host;
    // Walk the components, matching each missing one case-insensitively.
    const bool rooted = host[0] == '/';
    std::string out(rooted ? 1 : 0, '/');
    size_t i = rooted ? 1 : 0;
    bool matching = true;  // once a component is missing, the rest cannot exist either
    while (i <= host.size()) {
        size_t slash = host.find('/', i);
        if (slash == std::string::npos)
            slash = host.size();
        std::string comp = host.substr(i, slash - i);
        std::string next = out;
        if (!next.empty() && next.back() != '/')
            next += '/';
        if (comp.empty() || comp == "." || comp == "..") {
            next += comp;
        } else {
            std::string candidate = next + comp;
            std::string found;
            if (matching && !PathStat(candidate, st)) {
                if (FindNoCase(out, comp, found)) {
                    candidate = next + found;
                } else {
                    matching = false;
                }
            }
            next = candidate;
        }
        out = next;
        if (slash == host.size())
            break;
        i = slash + 1;
        if (i == host.size()) {  // keep a trailing separator
            out += '/';
            break;
        }
    }
    return out;
}

uint64_t HostFolderReads() {
    std::lock_guard<std::mutex> lock(gListingsLock);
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
    if (PathStat(ToHostPath(path), st))
        return S_ISDIR(st.st_mode);
    std::u16string prefix;
    size_t i = 0;
    // Leading separators (a root, or the two of a network name) stay in front.
    while (i < 2 && i < path.size() && (path[i] == u'\\' || path[i] == u'/'))
        prefix += path[i++];
    bool ok = true;
    while (i < path.size()) {
        size_t end = path.find_first_of(u"\\/", i);
        if (end == std::u16string_view::npos)
            end = path.size();
        if (end > i) {
            prefix += path.substr(i, end - i);
            std::string host = ToHostPath(prefix);
            if (PathStat(host, st)) {
                if (!S_ISDIR(st.st_mode))
                    return false;
            } else if (!(prefix.size() == 2 && prefix[1] == u':')) {
                if (::mkdir(host.c_str(), 0777) != 0 && errno != EEXIST)
                    ok = false;
            }
            prefix += u'\\';
        }
        i = end + 1;
    }
    return ok;
}
