#include "core/ini_file.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include "core/atomic_file.h"
#include "core/path.h"
#include "core/shift_jis.h"
#include "core/wide_string.h"

namespace {

constexpr char kBom[] = "\xFF\xFE";
constexpr char16_t kDefaultLineEnd[] = u"\r\n";

// One line of the file: its bytes as stored (line end included) and its text without the line end.
struct Line {
    std::string raw;
    std::u16string text;
};

struct Document {
    bool utf16 = false;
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
    return doc.utf16 ? EncodeUtf16(text) : WideToShiftJis(text);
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

// Reads the file; false when it exists but cannot be read. A missing file is an empty document.
bool Load(const std::string& host, Document& doc, bool& exists) {
    exists = false;
    FILE* f = std::fopen(host.c_str(), "rb");
    if (!f)
        return errno == ENOENT;
    exists = true;
    std::string bytes;
    char buffer[8192];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok)
        return false;
    size_t start = 0;
    if (bytes.size() >= 2 && bytes.compare(0, 2, kBom, 2) == 0) {
        doc.utf16 = true;
        start = 2;
        doc.lines.push_back(Line{std::string(kBom, 2), u""});  // the mark stays as its own "line"
    }
    const size_t unit = doc.utf16 ? 2 : 1;
    bool line_end_seen = false;
    for (size_t i = start; i < bytes.size();) {
        // A line ends after LF, or after a CR that no LF follows.
        auto unit_is = [&](size_t at, char c) {
            return at + unit <= bytes.size() && bytes[at] == c && (unit == 1 || bytes[at + 1] == 0);
        };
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
        std::u16string full = doc.utf16 ? DecodeUtf16(line.raw) : ShiftJisToWide(std::string_view(line.raw));
        // A NUL in Shift-JIS text ends the conversion; decode byte by byte past it is not needed
        // for matching, so such a line simply matches nothing.
        line.text = StripLineEnd(full);
        if (!line_end_seen && full.size() > line.text.size()) {
            doc.line_end = full.substr(line.text.size());
            line_end_seen = true;
        }
        doc.lines.push_back(std::move(line));
        i = end;
    }
    return true;
}

// The section's name when the line is a section header.
bool SectionName(const std::u16string& text, std::u16string& name) {
    std::u16string_view t = Trim(text);
    if (t.empty() || t.front() != u'[')
        return false;
    size_t close = t.find(u']');
    name = std::u16string(Trim(close == std::u16string_view::npos ? t.substr(1) : t.substr(1, close - 1)));
    return true;
}

// The key and value when the line is a key line (has an "=").
bool KeyValue(const std::u16string& text, std::u16string& key, std::u16string& value) {
    size_t eq = text.find(u'=');
    if (eq == std::u16string::npos)
        return false;
    key = std::u16string(Trim(std::u16string_view(text).substr(0, eq)));
    std::u16string_view v = Trim(std::u16string_view(text).substr(eq + 1));
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    value = std::u16string(v);
    return true;
}

// Indexes: the section header line (or -1), the key line (or -1), and where a new key goes.
struct Place {
    long section = -1;
    long key = -1;
    long insert_at = -1;
};

Place Find(const Document& doc, const std::u16string& section, const std::u16string& key) {
    Place p;
    std::u16string name, k, v;
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        const std::u16string& text = doc.lines[i].text;
        if (SectionName(text, name)) {
            if (p.section >= 0)
                break;  // the first matching section ended
            if (WStrEqualsNoCase(name, section))
                p.section = p.insert_at = static_cast<long>(i);
            continue;
        }
        if (p.section < 0)
            continue;
        if (KeyValue(text, k, v)) {
            p.insert_at = static_cast<long>(i);
            if (p.key < 0 && WStrEqualsNoCase(k, key))
                p.key = static_cast<long>(i);
        }
    }
    return p;
}

bool Save(const std::string& host, const Document& doc) {
    std::string bytes;
    for (const Line& line : doc.lines)
        bytes += line.raw;
    return WriteFileAtomic(host, {std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())});
}

}  // namespace

std::optional<std::u16string> IniReadString(const std::u16string& path, const std::u16string& section,
                                            const std::u16string& key) {
    Document doc;
    bool exists;
    if (!Load(ToHostPath(path), doc, exists) || !exists)
        return std::nullopt;
    Place p = Find(doc, section, key);
    if (p.key < 0)
        return std::nullopt;
    std::u16string k, v;
    KeyValue(doc.lines[p.key].text, k, v);
    return v;
}

bool IniWriteString(const std::u16string& path, const std::u16string& section, const std::u16string& key,
                    const std::u16string* value) {
    std::string host = ResolveLinks(ToHostPath(path));
    Document doc;
    bool exists;
    if (!Load(host, doc, exists))
        return false;
    Place p = Find(doc, section, key);
    if (!value) {
        if (p.key < 0)
            return true;  // nothing to delete
        doc.lines.erase(doc.lines.begin() + p.key);
        return Save(host, doc);
    }
    std::u16string text = key + u"=" + *value;
    if (p.key >= 0) {
        // Replace in place, keeping the line's own line end.
        const Line& old = doc.lines[p.key];
        std::u16string full = doc.utf16 ? DecodeUtf16(old.raw) : ShiftJisToWide(std::string_view(old.raw));
        std::u16string ending = full.substr(StripLineEnd(full).size());
        doc.lines[p.key] = Line{Encode(doc, text + ending), text};
        return Save(host, doc);
    }
    // The line before a new one must end with a line end.
    auto ensure_line_end = [&](long index) {
        if (index < 0)
            return;
        Line& line = doc.lines[index];
        if (doc.utf16 && index == 0 && line.raw == std::string(kBom, 2))
            return;
        if (doc.utf16 && line.raw.size() % 2 != 0)
            line.raw.push_back('\0');  // a cut last unit: realign
        std::u16string full = doc.utf16 ? DecodeUtf16(line.raw) : ShiftJisToWide(std::string_view(line.raw));
        if (full.empty() || (full.back() != u'\n' && full.back() != u'\r'))
            line.raw += Encode(doc, doc.line_end);
    };
    std::vector<Line> added;
    if (p.section < 0) {
        std::u16string header = u"[" + section + u"]";
        added.push_back(Line{Encode(doc, header + doc.line_end), header});
        ensure_line_end(static_cast<long>(doc.lines.size()) - 1);
        p.insert_at = static_cast<long>(doc.lines.size()) - 1;
    } else {
        ensure_line_end(p.insert_at);
    }
    added.push_back(Line{Encode(doc, text + doc.line_end), text});
    doc.lines.insert(doc.lines.begin() + (p.insert_at + 1), added.begin(), added.end());
    return Save(host, doc);
}
