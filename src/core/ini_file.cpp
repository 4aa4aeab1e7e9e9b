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
enum class LineKind : uint8_t { kOther, kMark, kSection, kKey };

// What lines point into: bytes as stored, and the decoded text of lines that are not plain
// ASCII (a plain line's bytes are its text).
struct Pool {
    std::string bytes;
    std::u16string text;
};

// One line of the file: its bytes as stored (line end included), its text without the line
// end, and what it is: a section header or key line with its trimmed name. A large file holds
// millions of lines, so a line is a few places in a pool rather than strings of its own.
struct Line {
    uint32_t raw_at = 0;
    uint32_t raw_size = 0;
    uint32_t text_at = 0;  // in the pool's bytes when narrow, else in its text
    uint32_t text_size = 0;
    uint32_t name_at = 0;  // within the text
    uint32_t name_size = 0;
    LineKind kind = LineKind::kOther;
    bool raw_added = false;  // in the document's own pool, else in the file's
    bool text_added = false;
    bool narrow = false;
};

// A line's text or part of it: plain ASCII bytes or UTF-16 units.
struct TextView {
    std::string_view narrow;
    std::u16string_view wide;
    bool is_narrow = false;

    size_t size() const { return is_narrow ? narrow.size() : wide.size(); }
    char16_t operator[](size_t i) const { return is_narrow ? static_cast<char16_t>(narrow[i]) : wide[i]; }
    TextView substr(size_t at, size_t n) const {
        return is_narrow ? TextView{narrow.substr(at, n), {}, true} : TextView{{}, wide.substr(at, n), false};
    }
    std::u16string str() const {
        return is_narrow ? std::u16string(narrow.begin(), narrow.end()) : std::u16string(wide);
    }
};

struct Document {
    Encoding encoding = Encoding::kShiftJis;
    std::shared_ptr<const Pool> file = std::make_shared<const Pool>();  // as read; shared by copies
    Pool added;                                                         // lines made since
    std::vector<Line> lines;
    std::u16string line_end = kDefaultLineEnd;

    std::string_view Raw(const Line& line) const {
        const std::string& bytes = line.raw_added ? added.bytes : file->bytes;
        return std::string_view(bytes).substr(line.raw_at, line.raw_size);
    }
    TextView Text(const Line& line) const {
        const Pool& pool = line.text_added ? added : *file;
        if (line.narrow)
            return TextView{std::string_view(pool.bytes).substr(line.text_at, line.text_size), {}, true};
        return TextView{{}, std::u16string_view(pool.text).substr(line.text_at, line.text_size), false};
    }
    TextView Name(const Line& line) const { return Text(line).substr(line.name_at, line.name_size); }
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

size_t TextSize(std::u16string_view text) {
    size_t n = text.size();
    while (n > 0 && (text[n - 1] == u'\n' || text[n - 1] == u'\r'))
        --n;
    return n;
}

std::u16string StripLineEnd(std::u16string text) {
    text.resize(TextSize(text));
    return text;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// [begin, end) of t with the blanks around it taken off.
void TrimRange(const TextView& t, size_t& begin, size_t& end) {
    while (begin < end && IsBlank(t[begin]))
        ++begin;
    while (end > begin && IsBlank(t[end - 1]))
        --end;
}

size_t FindUnit(const TextView& t, char16_t c, size_t from = 0) {
    for (size_t i = from; i < t.size(); ++i)
        if (t[i] == c)
            return i;
    return std::u16string_view::npos;
}

bool SameName(const TextView& name, std::u16string_view wanted) {
    if (name.size() != wanted.size())
        return false;
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    for (size_t i = 0; i < wanted.size(); ++i)
        if (lower(name[i]) != lower(wanted[i]))
            return false;
    return true;
}

// The value of a key line: after the first "=", trimmed, one pair of matching quotes taken off.
std::u16string ValueOf(const Document& doc, const Line& line) {
    const TextView t = doc.Text(line);
    size_t begin = FindUnit(t, u'=') + 1, end = t.size();
    TrimRange(t, begin, end);
    if (end - begin >= 2 && (t[begin] == u'"' || t[begin] == u'\'') && t[end - 1] == t[begin]) {
        ++begin;
        --end;
    }
    return t.substr(begin, end - begin).str();
}

// Sorts the line: a section header ("[name]", the name trimmed) or a key line.
void Classify(const TextView& t, Line& line) {
    size_t begin = 0, end = t.size();
    TrimRange(t, begin, end);
    size_t name_begin = 0, name_end = 0;
    if (begin < end && t[begin] == u'[') {
        const size_t close = FindUnit(t, u']', begin);
        line.kind = LineKind::kSection;
        name_begin = begin + 1;
        name_end = close == std::u16string_view::npos ? end : close;
    } else if (const size_t eq = FindUnit(t, u'='); eq != std::u16string_view::npos) {
        line.kind = LineKind::kKey;
        name_end = eq;
    } else {
        return;
    }
    TrimRange(t, name_begin, name_end);
    line.name_at = static_cast<uint32_t>(name_begin);
    line.name_size = static_cast<uint32_t>(name_end - name_begin);
}

// Puts raw and text into the document's own pool as a new line.
Line MakeLine(Document& doc, std::u16string_view text, std::u16string_view ending) {
    Line line;
    std::u16string full(text);
    full += ending;
    const std::string raw = Encode(doc, full);
    line.raw_added = line.text_added = true;
    line.raw_at = static_cast<uint32_t>(doc.added.bytes.size());
    line.raw_size = static_cast<uint32_t>(raw.size());
    doc.added.bytes += raw;
    line.text_at = static_cast<uint32_t>(doc.added.text.size());
    line.text_size = static_cast<uint32_t>(text.size());
    doc.added.text += text;
    Classify(doc.Text(line), line);
    return line;
}

// Splits the file into lines. A line of plain ASCII (the usual one) is its own text; only the
// others are decoded, and only headers and key lines keep their decoded text.
Document Parse(std::string bytes) {
    auto pool = std::make_shared<Pool>();
    pool->bytes = std::move(bytes);
    const std::string_view b = pool->bytes;
    Document doc;
    size_t start = 0;
    for (auto [mark, encoding] : {std::pair{std::string_view(kUtf16Mark, 2), Encoding::kUtf16},
                                  std::pair{std::string_view(kUtf8Mark, 3), Encoding::kUtf8}}) {
        if (b.substr(0, mark.size()) == mark) {
            doc.encoding = encoding;
            start = mark.size();
            // The mark stays as its own "line", so that it is written back as it was.
            Line line;
            line.raw_size = static_cast<uint32_t>(mark.size());
            line.kind = LineKind::kMark;
            doc.lines.push_back(line);
            break;
        }
    }
    doc.lines.reserve(doc.lines.size() + static_cast<size_t>(std::count(b.begin(), b.end(), '\n')) + 1);
    const size_t unit = doc.encoding == Encoding::kUtf16 ? 2 : 1;
    auto unit_is = [&](size_t at, char c) {
        return at + unit <= b.size() && b[at] == c && (unit == 1 || b[at + 1] == 0);
    };
    bool line_end_seen = false;
    for (size_t i = start; i < b.size();) {
        // A line ends after LF, or after a CR that no LF follows.
        size_t end = i;
        bool plain = unit == 1;
        if (unit == 1) {
            while (end < b.size() && b[end] != '\n' && b[end] != '\r') {
                const auto c = static_cast<uint8_t>(b[end++]);
                plain = plain && c != 0 && c < 0x80;
            }
            if (end < b.size())
                end += b[end] == '\r' && end + 1 < b.size() && b[end + 1] == '\n' ? 2 : 1;
        } else {
            while (end + unit <= b.size()) {
                bool ends = unit_is(end, '\n') || (unit_is(end, '\r') && !unit_is(end + unit, '\n'));
                end += unit;
                if (ends)
                    break;
            }
            if (end + unit > b.size() && end < b.size())
                end = b.size();  // an odd last byte
        }
        Line line;
        line.raw_at = static_cast<uint32_t>(i);
        line.raw_size = static_cast<uint32_t>(end - i);
        const std::string_view raw = b.substr(i, end - i);
        if (plain) {
            line.narrow = true;
            line.text_at = line.raw_at;
            size_t n = raw.size();
            while (n > 0 && (raw[n - 1] == '\n' || raw[n - 1] == '\r'))
                --n;
            line.text_size = static_cast<uint32_t>(n);
            if (!line_end_seen && n < raw.size()) {
                doc.line_end.assign(raw.begin() + static_cast<ptrdiff_t>(n), raw.end());
                line_end_seen = true;
            }
            Classify(TextView{raw.substr(0, n), {}, true}, line);
        } else {
            const std::u16string full = Decode(doc, raw);
            const size_t n = TextSize(full);
            if (!line_end_seen && n < full.size()) {
                doc.line_end = full.substr(n);
                line_end_seen = true;
            }
            const std::u16string_view text = std::u16string_view(full).substr(0, n);
            Classify(TextView{{}, text, false}, line);
            if (line.kind != LineKind::kOther) {
                line.text_at = static_cast<uint32_t>(pool->text.size());
                line.text_size = static_cast<uint32_t>(n);
                pool->text += text;
            }
        }
        doc.lines.push_back(line);
        i = end;
    }
    doc.file = std::move(pool);
    return doc;
}

// True when the document's bytes are exactly these: the file did not change.
bool SameBytes(const Document& doc, std::string_view bytes) {
    size_t at = 0;
    for (const Line& line : doc.lines) {
        const std::string_view raw = doc.Raw(line);
        if (bytes.substr(at, raw.size()) != raw)
            return false;
        at += raw.size();
    }
    return at == bytes.size();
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
    bool recheck = false;  // the next read looks at the disk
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
        g_cache.push_back(CacheEntry{host, {}, {}, 0, false});
        it = g_cache.end() - 1;
    }
    it->recheck = false;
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
// made meanwhile by someone else are kept. After IniForgetFile(s) a read looks at the disk too,
// and a file whose bytes are still those parsed keeps its parse: a large file is parsed once.
Fetched Fetch(const std::string& host, std::shared_ptr<const Document>& doc, bool check_disk) {
    std::lock_guard lock(g_cache_mutex);
    auto known_entry = [&]() -> CacheEntry* {
        for (CacheEntry& e : g_cache)
            if (e.host == host)
                return &e;
        return nullptr;
    };
    if (CacheEntry* e = known_entry()) {
        e->used = ++g_use_clock;
        if (!check_disk && !e->recheck) {
            doc = e->doc;
            return doc ? Fetched::kRead : Fetched::kMissing;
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
    CacheEntry* known = known_entry();
    // Times can be too coarse to show a change; a recheck compares the bytes.
    if (known && known->doc && !known->recheck && known->signature == SignatureOf(st)) {
        doc = known->doc;
        return Fetched::kRead;
    }
    std::shared_ptr<const Document> parsed = known ? known->doc : nullptr;
    std::string bytes;
    Signature read_signature;
    const Fetched result = ReadBytes(host, bytes, read_signature);
    if (result != Fetched::kRead) {
        Forget(host);
        return result;
    }
    if (parsed && SameBytes(*parsed, bytes)) {
        doc = std::move(parsed);
    } else {
        ++g_loads;
        doc = std::make_shared<const Document>(Parse(std::move(bytes)));
    }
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
            if (SameName(doc.Name(line), section))
                p.section = p.insert_at = static_cast<long>(i);
            continue;
        }
        if (p.section < 0 || line.kind != LineKind::kKey)
            continue;
        p.insert_at = static_cast<long>(i);
        if (p.key < 0 && SameName(doc.Name(line), key))
            p.key = static_cast<long>(i);
    }
    return p;
}

// The writer replaces only a regular file: a link in the file's place fails the write.
bool Store(const std::string& host, Document doc) {
    std::string bytes;
    size_t size = 0;
    for (const Line& line : doc.lines)
        size += line.raw_size;
    bytes.reserve(size);
    for (const Line& line : doc.lines)
        bytes += doc.Raw(line);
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
    std::string raw(doc.Raw(line));
    if (doc.encoding == Encoding::kUtf16 && raw.size() % 2 != 0)
        raw.push_back('\0');  // a cut last unit: realign
    std::u16string full = Decode(doc, raw);
    if (full.empty() || (full.back() != u'\n' && full.back() != u'\r'))
        raw += Encode(doc, doc.line_end);
    if (raw.size() == line.raw_size)
        return;
    line.raw_added = true;
    line.raw_at = static_cast<uint32_t>(doc.added.bytes.size());
    line.raw_size = static_cast<uint32_t>(raw.size());
    doc.added.bytes += raw;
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
    return ValueOf(*doc, doc->lines[static_cast<size_t>(p.key)]);
}

namespace {

// Applies one change to doc; false when the file already says so.
bool Apply(Document& doc, const std::u16string& section, const std::u16string& key,
           const std::u16string* value) {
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
        if (ValueOf(doc, old) == *value)
            return false;
        // Replace in place, keeping the line's own line end.
        std::u16string full = Decode(doc, doc.Raw(old));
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
                                      [&](const auto& e) { return SameName(doc->Name(line), e.first); });
        if (!seen)
            entries.emplace_back(doc->Name(line).str(), ValueOf(*doc, line));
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
    for (CacheEntry& e : g_cache)
        e.recheck = true;
}

void IniForgetFile(const std::u16string& path) {
    const std::string host = ToHostPath(path);
    std::lock_guard lock(g_cache_mutex);
    for (CacheEntry& e : g_cache)
        if (e.host == host)
            e.recheck = true;
}

uint64_t IniFileLoads() {
    std::lock_guard lock(g_cache_mutex);
    return g_loads;
}
