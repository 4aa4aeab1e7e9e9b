#include "core/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

#include "core/atomic_file.h"
#include "core/path.h"
#include "core/shift_jis.h"
#include "core/wide_string.h"

namespace {

constexpr char kUtf16Mark[] = "\xFF\xFE";
constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";
constexpr char16_t kDefaultLineEnd[] = u"\r\n";
// Files answered from memory at once; the player keeps one or two.
constexpr size_t kCachedFiles = 4;

enum class Encoding { kShiftJis, kUtf16, kUtf8 };
enum class LineKind { kOther, kMark, kSection, kKey };

// One line of the file: its bytes as stored (line end included), its text without the line
// end, and what it is: a section header or key line with its trimmed name.
struct Line {
    std::string raw;
    std::u16string text;
    LineKind kind = LineKind::kOther;
    std::u16string name;
};

struct Document {
    Encoding encoding = Encoding::kShiftJis;
    std::vector<Line> lines;
    std::u16string line_end = kDefaultLineEnd;
};

std::u16string DecodeUtf16(std::string_view bytes) {
    std::u16string out(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                       static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    return out;
}

std::string EncodeUtf16(std::u16string_view text) {
    std::string out(text.size() * 2, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        out[2 * i] = static_cast<char>(text[i] & 0xFF);
        out[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return out;
}

std::string Encode(const Document& doc, std::u16string_view text) {
    switch (doc.encoding) {
        case Encoding::kUtf16: return EncodeUtf16(text);
        case Encoding::kUtf8: return Utf16ToUtf8(text);
        default: return WideToShiftJis(text);
    }
}

// A NUL in Shift-JIS text ends the conversion; such a line simply matches nothing.
std::u16string Decode(const Document& doc, std::string_view raw) {
    switch (doc.encoding) {
        case Encoding::kUtf16: return DecodeUtf16(raw);
        case Encoding::kUtf8: return Utf8ToUtf16(raw);
        default: return ShiftJisToWide(raw);
    }
}

std::u16string StripLineEnd(std::u16string text) {
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r'))
        text.pop_back();
    return text;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view Trim(std::u16string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The value of a key line (its key is the line's name): after the first "=", trimmed, one pair
// of matching quotes taken off.
std::u16string ValueOf(const Line& line) {
    std::u16string_view v = Trim(std::u16string_view(line.text).substr(line.text.find(u'=') + 1));
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::u16string(v);
}

// Sorts the line: a section header ("[name]", the name trimmed) or a key line.
void Classify(Line& line) {
    std::u16string_view t = Trim(line.text);
    if (!t.empty() && t.front() == u'[') {
        size_t close = t.find(u']');
        line.kind = LineKind::kSection;
        line.name =
            std::u16string(Trim(close == std::u16string_view::npos ? t.substr(1) : t.substr(1, close - 1)));
        return;
    }
    const size_t eq = line.text.find(u'=');
    if (eq != std::u16string::npos) {
        line.kind = LineKind::kKey;
        line.name = std::u16string(Trim(std::u16string_view(line.text).substr(0, eq)));
    }
}

Line MakeLine(const Document& doc, std::u16string text, std::u16string_view ending) {
    Line line;
    line.raw = Encode(doc, text + std::u16string(ending));
    line.text = std::move(text);
    Classify(line);
    return line;
}

Document Parse(const std::string& bytes) {
    Document doc;
    size_t start = 0;
    for (auto [mark, encoding] : {std::pair{std::string_view(kUtf16Mark, 2), Encoding::kUtf16},
                                  std::pair{std::string_view(kUtf8Mark, 3), Encoding::kUtf8}}) {
        if (bytes.compare(0, mark.size(), mark) == 0) {
            doc.encoding = encoding;
            start = mark.size();
            // The mark stays as its own "line", so that it is written back as it was.
            doc.lines.push_back(Line{std::string(mark), u"", LineKind::kMark, u""});
            break;
        }
    }
    const size_t unit = doc.encoding == Encoding::kUtf16 ? 2 : 1;
    auto unit_is = [&](size_t at, char c) {
        return at + unit <= bytes.size() && bytes[at] == c && (unit == 1 || bytes[at + 1] == 0);
    };
    bool line_end_seen = false;
    for (size_t i = start; i < bytes.size();) {
        // A line ends after LF, or after a CR that no LF follows.
        size_t end = i;
        while (end + unit <= bytes.size()) {
            bool ends = unit_is(end, '\n') || (unit_is(end, '\r') && !unit_is(end + unit, '\n'));
            end += unit;
            if (ends)
                break;
        }
        if (end + unit > bytes.size() && end < bytes.size())
            end = bytes.size();  // an odd last byte
        Line line;
        line.raw = bytes.substr(i, end - i);
        std::u16string full = Decode(doc, line.raw);
        line.text = StripLineEnd(full);
        if (!line_end_seen && full.size() > line.text.size()) {
            doc.line_end = full.substr(line.text.size());
            line_end_seen = true;
        }
        Classify(line);
        doc.lines.push_back(std::move(line));
        i = end;
    }
    return doc;
}

// What identifies one version of a file on disk.
struct Signature {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtime_ns = 0;
    int64_t ctime_ns = 0;
    bool operator==(const Signature&) const = default;
};

Signature SignatureOf(const struct stat& st) {
    auto ns = [](const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return Signature{st.st_dev, st.st_ino, st.st_size, ns(st.st_mtim), ns(st.st_ctim)};
}

enum class Fetched { kRead, kMissing, kRefused };

bool IsMissing(int error) { return error == ENOENT || error == ENOTDIR; }

// The file's bytes when it is a regular file within the limit. Opened without blocking, so
// that a pipe or a device put in its place cannot hold the player.
Fetched ReadBytes(const std::string& host, std::string& bytes, Signature& signature) {
    int fd = ::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return IsMissing(errno) ? Fetched::kMissing : Fetched::kRefused;
    struct stat st;
    Fetched result = Fetched::kRefused;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= kIniFileLimit) {
        signature = SignatureOf(st);
        bytes.resize(static_cast<size_t>(st.st_size));
        // A file cut meanwhile is read as far as it goes.
        bytes.resize(ReadFully(fd, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
        result = Fetched::kRead;
    }
    ::close(fd);
    return result;
}

struct CacheEntry {
    std::string host;
    Signature signature;
    std::shared_ptr<const Document> doc;  // null: the file is missing
    uint64_t used = 0;
};

std::mutex g_cache_mutex;
std::vector<CacheEntry> g_cache;
uint64_t g_use_clock = 0;
uint64_t g_loads = 0;
std::set<std::string> g_failed_writes;  // told once each, until a write succeeds

void Remember(const std::string& host, const Signature& signature, std::shared_ptr<const Document> doc) {
    auto it =
        std::find_if(g_cache.begin(), g_cache.end(), [&](const CacheEntry& e) { return e.host == host; });
    if (it == g_cache.end()) {
        if (g_cache.size() >= kCachedFiles)
            g_cache.erase(
                std::min_element(g_cache.begin(), g_cache.end(),
                                 [](const CacheEntry& a, const CacheEntry& b) { return a.used < b.used; }));
        g_cache.push_back(CacheEntry{host, {}, {}, 0});
        it = g_cache.end() - 1;
    }
    it->signature = signature;
    it->doc = std::move(doc);
    it->used = ++g_use_clock;
}

void Forget(const std::string& host) {
    std::erase_if(g_cache, [&](const CacheEntry& e) { return e.host == host; });
}

// The parsed file. A read (check_disk false) is answered from what this process read or wrote
// before, a missing file included, so that a burst of reads costs no system calls; a write
// looks at the disk first and parses the file again when it changed there, so that changes
// made meanwhile by someone else are kept. IniForgetFiles makes reads look again.
Fetched Fetch(const std::string& host, std::shared_ptr<const Document>& doc, bool check_disk) {
    std::lock_guard lock(g_cache_mutex);
    if (!check_disk) {
        for (CacheEntry& e : g_cache) {
            if (e.host == host) {
                e.used = ++g_use_clock;
                doc = e.doc;
                return doc ? Fetched::kRead : Fetched::kMissing;
            }
        }
    }
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) {
        if (!IsMissing(errno)) {
            Forget(host);
            return Fetched::kRefused;
        }
        Remember(host, {}, nullptr);
        return Fetched::kMissing;
    }
    if (!S_ISREG(st.st_mode)) {
        Forget(host);
        return Fetched::kRefused;
    }
    const Signature now = SignatureOf(st);
    for (CacheEntry& e : g_cache) {
        if (e.host == host && e.doc && e.signature == now) {
            e.used = ++g_use_clock;
            doc = e.doc;
            return Fetched::kRead;
        }
    }
    std::string bytes;
    Signature read_signature;
    const Fetched result = ReadBytes(host, bytes, read_signature);
    if (result != Fetched::kRead) {
        Forget(host);
        return result;
    }
    ++g_loads;
    doc = std::make_shared<const Document>(Parse(bytes));
    Remember(host, read_signature, doc);
    return Fetched::kRead;
}

std::shared_ptr<const Document> ReadDocument(const std::u16string& path) {
    std::shared_ptr<const Document> doc;
    return Fetch(ToHostPath(path), doc, false) == Fetched::kRead ? doc : nullptr;
}

// Indexes: the section header line (or -1), the key line (or -1), and where a new key goes.
struct Place {
    long section = -1;
    long key = -1;
    long insert_at = -1;
};

Place Find(const Document& doc, const std::u16string& section, const std::u16string& key) {
    Place p;
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        const Line& line = doc.lines[i];
        if (line.kind == LineKind::kSection) {
            if (p.section >= 0)
                break;  // the first matching section ended
            if (WStrEqualsNoCase(line.name, section))
                p.section = p.insert_at = static_cast<long>(i);
            continue;
        }
        if (p.section < 0 || line.kind != LineKind::kKey)
            continue;
        p.insert_at = static_cast<long>(i);
        if (p.key < 0 && WStrEqualsNoCase(line.name, key))
            p.key = static_cast<long>(i);
    }
    return p;
}

// The writer replaces only a regular file: a link in the file's place fails the write.
bool Store(const std::string& host, Document doc) {
    std::string bytes;
    for (const Line& line : doc.lines)
        bytes += line.raw;
    int error = 0;
    if (!WriteFileAtomic(host, {std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())},
                         &error)) {
        // Callers only learn that it failed; the player is told which file and why, once
        // until a write of it succeeds again (settings are written key by key).
        std::lock_guard lock(g_cache_mutex);
        if (g_failed_writes.insert(host).second)
            std::fprintf(stderr, "ksb: %s not written: %s\n", host.c_str(), std::strerror(error));
        return false;
    }
    std::lock_guard lock(g_cache_mutex);
    g_failed_writes.erase(host);
    struct stat st;
    if (::stat(host.c_str(), &st) == 0) {
        Remember(host, SignatureOf(st), std::make_shared<const Document>(std::move(doc)));
    } else {
        Forget(host);
    }
    return true;
}

// The line before a new one must end with a line end.
void EnsureLineEnd(Document& doc, long index) {
    if (index < 0)
        return;
    Line& line = doc.lines[static_cast<size_t>(index)];
    if (line.kind == LineKind::kMark)
        return;
    if (doc.encoding == Encoding::kUtf16 && line.raw.size() % 2 != 0)
        line.raw.push_back('\0');  // a cut last unit: realign
    std::u16string full = Decode(doc, line.raw);
    if (full.empty() || (full.back() != u'\n' && full.back() != u'\r'))
        line.raw += Encode(doc, doc.line_end);
}

// Adds the section's header at the end (after the last line, given a line end); returns its index.
long AddSectionHeader(Document& doc, const std::u16string& section) {
    EnsureLineEnd(doc, static_cast<long>(doc.lines.size()) - 1);
    doc.lines.push_back(MakeLine(doc, u"[" + section + u"]", doc.line_end));
    return static_cast<long>(doc.lines.size()) - 1;
}

// The document to change: the file's, or an empty one for a missing file.
bool LoadForWrite(const std::string& host, Document& doc) {
    std::shared_ptr<const Document> current;
    const Fetched fetched = Fetch(host, current, true);
    if (fetched == Fetched::kRefused)
        return false;
    if (fetched == Fetched::kRead)
        doc = *current;
    return true;
}

}  // namespace

std::optional<std::u16string> IniReadString(const std::u16string& path, const std::u16string& section,
                                            const std::u16string& key) {
    const std::shared_ptr<const Document> doc = ReadDocument(path);
    if (!doc)
        return std::nullopt;
    Place p = Find(*doc, section, key);
    if (p.key < 0)
        return std::nullopt;
    return ValueOf(doc->lines[static_cast<size_t>(p.key)]);
}

namespace {

// Applies one change to doc; false when the file already says so.
bool Apply(Document& doc, const std::u16string& section, const std::u16string& key, const std::u16string* value) {
    Place p = Find(doc, section, key);
    if (!value) {
        if (p.key < 0)
            return false;  // nothing to delete
        doc.lines.erase(doc.lines.begin() + p.key);
        return true;
    }
    std::u16string text = key + u"=" + *value;
    if (p.key >= 0) {
        Line& old = doc.lines[static_cast<size_t>(p.key)];
        if (ValueOf(old) == *value)
            return false;
        // Replace in place, keeping the line's own line end.
        std::u16string full = Decode(doc, old.raw);
        old = MakeLine(doc, text, std::u16string_view(full).substr(StripLineEnd(full).size()));
        return true;
    }
    if (p.section < 0)
        p.insert_at = AddSectionHeader(doc, section);
    else
        EnsureLineEnd(doc, p.insert_at);
    doc.lines.insert(doc.lines.begin() + (p.insert_at + 1), MakeLine(doc, text, doc.line_end));
    return true;
}

}  // namespace

bool IniWriteString(const std::u16string& path, const std::u16string& section, const std::u16string& key,
                    const std::u16string* value) {
    const IniChange change{section, key, value ? std::optional<std::u16string>(*value) : std::nullopt};
    return IniWriteChanges(path, std::span(&change, 1));
}

bool IniWriteChanges(const std::u16string& path, std::span<const IniChange> changes) {
    if (changes.empty())
        return true;
    const std::string host = ToHostPath(path);
    Document doc;
    if (!LoadForWrite(host, doc))
        return false;
    bool changed = false;
    for (const IniChange& c : changes)
        changed = Apply(doc, c.section, c.key, c.value ? &*c.value : nullptr) || changed;
    return !changed || Store(host, std::move(doc));
}

bool IniHasSection(const std::u16string& path, const std::u16string& section) {
    const std::shared_ptr<const Document> doc = ReadDocument(path);
    return doc && Find(*doc, section, u"").section >= 0;
}

std::vector<std::pair<std::u16string, std::u16string>> IniSectionEntries(const std::u16string& path,
                                                                         const std::u16string& section) {
    std::vector<std::pair<std::u16string, std::u16string>> entries;
    const std::shared_ptr<const Document> doc = ReadDocument(path);
    if (!doc)
        return entries;
    const Place p = Find(*doc, section, u"");
    if (p.section < 0)
        return entries;
    for (size_t i = static_cast<size_t>(p.section) + 1; i < doc->lines.size(); ++i) {
        const Line& line = doc->lines[i];
        if (line.kind == LineKind::kSection)
            break;
        if (line.kind != LineKind::kKey)
            continue;
        const bool seen = std::any_of(entries.begin(), entries.end(),
                                      [&](const auto& e) { return WStrEqualsNoCase(e.first, line.name); });
        if (!seen)
            entries.emplace_back(line.name, ValueOf(line));
    }
    return entries;
}

bool IniAddSection(const std::u16string& path, const std::u16string& section,
                   const std::vector<std::pair<std::u16string, std::u16string>>& entries) {
    const std::string host = ToHostPath(path);
    Document doc;
    if (!LoadForWrite(host, doc))
        return false;
    if (Find(doc, section, u"").section >= 0)
        return true;
    AddSectionHeader(doc, section);
    for (const auto& [key, value] : entries)
        doc.lines.push_back(MakeLine(doc, key + u"=" + value, doc.line_end));
    return Store(host, std::move(doc));
}

void IniForgetFiles() {
    std::lock_guard lock(g_cache_mutex);
    g_cache.clear();
}

void IniForgetFile(const std::u16string& path) {
    const std::string host = ToHostPath(path);
    std::lock_guard lock(g_cache_mutex);
    Forget(host);
}

uint64_t IniFileLoads() {
    std::lock_guard lock(g_cache_mutex);
    return g_loads;
}
