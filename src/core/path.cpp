#include "core/path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <strings.h>

#include "core/wide_string.h"

std::u16string ExtractFolder(std::u16string_view path) {
  size_t at = path.rfind(u'\\');
  return at == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(0, at));
}

std::u16string MakeAbsolutePath(std::u16string_view base, std::u16string_view path) {
  if (path.size() >= 2 && (path[1] == u':' || path[0] == u'\\' || path[1] == u'\\')) return std::u16string(path);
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

// Finds an entry of folder whose name equals name ignoring ASCII case.
bool FindNoCase(const std::string& folder, const std::string& name, std::string& found) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return false;
  bool ok = false;
  while (dirent* e = ::readdir(dir)) {
    if (::strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      ok = true;
      break;
    }
  }
  ::closedir(dir);
  return ok;
}

}  // namespace

std::string ToHostPath(std::u16string_view path) {
  std::string host = Utf16ToUtf8(path);
  for (char& c : host)
    if (c == '\\') c = '/';
  struct stat st;
  if (host.empty() || PathStat(host, st)) return host;
  // Walk the components, matching each missing one case-insensitively.
  std::string out;
  size_t i = 0;
  if (host[0] == '/') {
    out = "/";
    i = 1;
  }
  bool matching = true;  // once a component is missing, the rest cannot exist either
  while (i <= host.size()) {
    size_t slash = host.find('/', i);
    if (slash == std::string::npos) slash = host.size();
    std::string comp = host.substr(i, slash - i);
    std::string next = out;
    if (!next.empty() && next.back() != '/') next += '/';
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
    if (slash == host.size()) break;
    i = slash + 1;
    if (i == host.size()) {  // keep a trailing separator
      out += '/';
      break;
    }
  }
  return out;
}

std::u16string FromHostPath(std::string_view host_path) {
  std::u16string out = Utf8ToUtf16(host_path);
  for (char16_t& c : out)
    if (c == u'/') c = u'\\';
  return out;
}

bool MakePathFolders(std::u16string_view path) {
  struct stat st;
  if (path.empty()) return true;  // nothing to create
  if (PathStat(ToHostPath(path), st)) return S_ISDIR(st.st_mode);
  std::u16string prefix;
  size_t i = 0;
  // Leading separators (a root, or the two of a network name) stay in front.
  while (i < 2 && i < path.size() && (path[i] == u'\\' || path[i] == u'/')) prefix += path[i++];
  bool ok = true;
  while (i < path.size()) {
    size_t end = path.find_first_of(u"\\/", i);
    if (end == std::u16string_view::npos) end = path.size();
    if (end > i) {
      prefix += path.substr(i, end - i);
      std::string host = ToHostPath(prefix);
      if (PathStat(host, st)) {
        if (!S_ISDIR(st.st_mode)) return false;
      } else if (!(prefix.size() == 2 && prefix[1] == u':')) {
        if (::mkdir(host.c_str(), 0777) != 0 && errno != EEXIST) ok = false;
      }
      prefix += u'\\';
    }
    i = end + 1;
  }
  return ok;
}
