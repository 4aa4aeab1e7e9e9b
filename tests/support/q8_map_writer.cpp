/*
 * Builds the binary form of a variable map in two stages that meet only in VariableMap. ParseMap
 * walks the tokenized lines, checks each statement and records sizes, names, initial values and
 * raw run lists by area and type; the first fault throws and no map is returned. WriteMap then
 * lays the record out in a fixed order: magic, free text and ESC, the size and count table, the
 * name records, the run lists. All three of those sections loop area first and type second, and
 * that nesting is the file's order, so it must stay the same in each.
 */
#include "support/q8_map_writer.h"

#include <algorithm>

namespace q8_writer {

namespace {

// Initial values stop here, so that a slip in a source never asks for gigabytes.
constexpr int64_t kMaxInitIndex = (int64_t{1} << 22) - 1;

void PutMagic(Bytes& out) {
    for (char c : std::string_view("Q8MM0461"))
        out.push_back(static_cast<uint8_t>(c));
}

// One run list over values[0..n): repeats of two or more become repeat runs, the rest literal runs.
template <typename T, typename Put>
void PutRuns(Bytes& out, const std::vector<T>& values, Put put) {
    size_t i = 0;
    while (i < values.size()) {
        size_t same = 1;
        while (i + same < values.size() && values[i + same] == values[i])
            ++same;
        if (same >= 2) {
            PutInt32(out, static_cast<int64_t>(same));
            put(values[i]);
            i += same;
            continue;
        }
        // The value at i is known to differ from its successor, so the literal run holds at least
        // one value and the outer loop always advances.
        size_t end = i + 1;
        // Looks one value ahead and stops before the first of two equal neighbours, so that the
        // next round can write them as a repeat run.
        while (end < values.size() && !(end + 1 < values.size() && values[end + 1] == values[end]))
            ++end;
        PutInt32(out, -static_cast<int64_t>(end - i));
        for (size_t k = i; k < end; ++k)
            put(values[k]);
        i = end;
    }
    PutInt32(out, 0);
}

// Expands a sparse map into a list from index 0 to its highest key; gaps become 0, false or the
// empty string. {2: 9} becomes 0 0 9. Keys must not be negative, which ParseMap ensures by its
// lower bound on init indexes.
template <typename T>
std::vector<T> Dense(const std::map<int32_t, T>& sparse) {
    std::vector<T> values(sparse.empty() ? 0 : static_cast<size_t>(sparse.rbegin()->first) + 1);
    for (const auto& [index, value] : sparse)
        values[static_cast<size_t>(index)] = value;
    return values;
}

// Gives the default size, one more than the highest index used by a name or an initial value.
// Starting from -1 makes an unused area and type come out as 0 and lets negative name indexes have
// no effect. Raw run lists are not looked into.
int32_t HighestIndex(const VariableMap& map, int area, int type) {
    int64_t highest = -1;
    for (const MapName& n : map.names) {
        if (n.area == area && n.type == type)
            highest = std::max<int64_t>(highest, n.index);
    }
    if (type == 0 && !map.ints[area].empty())
        highest = std::max<int64_t>(highest, map.ints[area].rbegin()->first);
    if (type == 1 && !map.flags[area].empty())
        highest = std::max<int64_t>(highest, map.flags[area].rbegin()->first);
    if (type == 2 && !map.strs[area].empty())
        highest = std::max<int64_t>(highest, map.strs[area].rbegin()->first);
    // The sum is taken in 64 bits because a name may use index INT32_MAX; the result is then held
    // at INT32_MAX instead of wrapping.
    return static_cast<int32_t>(std::min<int64_t>(highest + 1, INT32_MAX));
}

// A quoted name is taken unit for unit, so it may be empty or hold a lone surrogate; a bare word
// must be non-empty, well-formed UTF-8 without a trailing colon.
std::u16string NameOf(const Token& token, int line) {
    if (token.quoted)
        return token.wide;
    if (token.word.empty() || token.colon)
        throw SourceError(line, "a name is needed");
    std::u16string name;
    if (!Utf8ToUtf16(token.word, &name))
        throw SourceError(line, "malformed UTF-8 in a name");
    return name;
}

// The bounds count the statement word itself, so "size AREA TYPE N" needs 4. Callers index the
// tokens directly after this check.
void Need(const SourceLine& line, size_t least, size_t most, const char* form) {
    const size_t n = line.tokens.size();
    if (n < least || n > most)
        throw SourceError(line.number, std::string("expected: ") + form);
}

}  // namespace

VariableMap ParseMap(std::string_view source) {
    VariableMap map;
    bool haveHead = false;
    // Together with map.runs this makes init and .runs exclude each other for one area and type,
    // whichever comes first in the source.
    bool initSeen[3][3] = {};
    for (const SourceLine& line : Tokenize(source)) {
        const int ln = line.number;
        // Tokenize drops lines without tokens, so the first token exists.
        const std::vector<Token>& t = line.tokens;
        const std::string& word = t[0].quoted ? std::string() : t[0].word;
        if (t[0].quoted || t[0].colon)
            throw SourceError(ln, "expected a statement");
        if (word == "size") {
            Need(line, 4, 4, "size AREA TYPE N");
            const int area = ParseArea(t[1], ln);
            const int type = ParseType(t[2], ln);
            if (map.size[area][type])
                throw SourceError(ln, "size of this area and type given twice");
            // The upper bound admits unsigned spellings as well: 0xFFFFFFFF is stored as -1, the
            // same 32 bits.
            map.size[area][type] =
                static_cast<int32_t>(ParseInteger(t[3], INT32_MIN, UINT32_MAX, ln, "size"));
        } else if (word == "name") {
            Need(line, 5, 6, "name NAME AREA TYPE INDEX [SECOND]");
            MapName n;
            n.name = NameOf(t[1], ln);
            n.area = ParseArea(t[2], ln);
            n.type = ParseType(t[3], ln);
            n.index = static_cast<int32_t>(ParseInteger(t[4], INT32_MIN, INT32_MAX, ln, "index"));
            if (t.size() == 6)
                n.second =
                    static_cast<int32_t>(ParseInteger(t[5], INT32_MIN, UINT32_MAX, ln, "second value"));
            map.names.push_back(std::move(n));
        } else if (word == "init") {
            Need(line, 5, SIZE_MAX, "init AREA TYPE INDEX VALUE...");
            const int area = ParseArea(t[1], ln);
            const int type = ParseType(t[2], ln);
            if (map.runs[area][type])
                throw SourceError(ln, "init and .runs for the same area and type");
            initSeen[area][type] = true;
            const int64_t first = ParseInteger(t[3], 0, kMaxInitIndex, ln, "index");
            // Checks the index of the last value before anything is stored. With 3 values from
            // index 10 the line has 7 tokens, and the last index is 10 + 3 - 1 = 12.
            if (first + static_cast<int64_t>(t.size() - 4) - 1 > kMaxInitIndex)
                throw SourceError(ln, "initial values past index " + std::to_string(kMaxInitIndex));
            for (size_t i = 4; i < t.size(); ++i) {
                const auto index = static_cast<int32_t>(first + static_cast<int64_t>(i - 4));
                if (type == 2) {
                    if (!t[i].quoted)
                        throw SourceError(ln, "STR values are quoted strings");
                    // Assignment by index means that a later init for the same index replaces the
                    // earlier value.
                    map.strs[area][index] = t[i].wide;
                } else {
                    const int64_t v = ParseInteger(t[i], INT32_MIN, UINT32_MAX, ln, "value");
                    if (type == 0)
                        map.ints[area][index] = static_cast<int32_t>(v);
                    else
                        map.flags[area][index] = v != 0;
                }
            }
        } else if (word == ".head") {
            Need(line, 2, 2, ".head \"text\"");
            if (!t[1].quoted)
                throw SourceError(ln, ".head takes a quoted string");
            if (haveHead)
                throw SourceError(ln, ".head given twice");
            // WriteMap ends the free text with an ESC byte, so one inside it would end the text
            // early.
            if (std::find(t[1].bytes.begin(), t[1].bytes.end(), 0x1B) != t[1].bytes.end())
                throw SourceError(ln, "the free text cannot hold ESC");
            haveHead = true;
            map.head = t[1].bytes;
        } else if (word == ".runs") {
            Need(line, 3, SIZE_MAX, ".runs AREA TYPE COUNT VALUE... 0");
            const int area = ParseArea(t[1], ln);
            const int type = ParseType(t[2], ln);
            if (initSeen[area][type])
                throw SourceError(ln, "init and .runs for the same area and type");
            if (!map.runs[area][type])
                map.runs[area][type].emplace();
            // Further .runs lines for the same area and type append to the same list. Entries go
            // in as written, counts and closing 0 included; they are not compared with the values
            // that follow them.
            Bytes& out = *map.runs[area][type];
            for (size_t i = 3; i < t.size(); ++i) {
                if (t[i].quoted) {
                    if (type != 2)
                        throw SourceError(ln, "strings belong in STR run lists only");
                    PutScrambled(out, t[i].wide);
                } else {
                    PutInt32(out, ParseInteger(t[i], INT32_MIN, UINT32_MAX, ln, "run list entry"));
                }
            }
        } else {
            throw SourceError(ln, "unknown statement " + word);
        }
    }
    return map;
}

Bytes WriteMap(const VariableMap& map) {
    Bytes out;
    PutMagic(out);
    out.insert(out.end(), map.head.begin(), map.head.end());
    out.push_back(0x1B);
    for (int area = 0; area < 3; ++area) {
        for (int type = 0; type < 3; ++type) {
            // A size given in the source wins even when it is below the highest index in use.
            PutInt32(out, map.size[area][type] ? *map.size[area][type] : HighestIndex(map, area, type));
            const auto count = std::count_if(map.names.begin(), map.names.end(), [&](const MapName& n) {
                return n.area == area && n.type == type;
            });
            PutInt32(out, count);
        }
    }
    for (int area = 0; area < 3; ++area) {
        for (int type = 0; type < 3; ++type) {
            // Scanning all names once per area and type groups the records as the count table
            // announced them, while source order is kept within a group.
            for (const MapName& n : map.names) {
                if (n.area != area || n.type != type)
                    continue;
                PutInt32(out, n.index);
                PutScrambled(out, n.name);
                PutInt32(out, n.second);
            }
        }
    }
    for (int area = 0; area < 3; ++area) {
        for (int type = 0; type < 3; ++type) {
            // A raw list takes the place of the generated one whole, so no closing zero is added
            // after it.
            if (map.runs[area][type]) {
                out.insert(out.end(), map.runs[area][type]->begin(), map.runs[area][type]->end());
                continue;
            }
            const auto putInt = [&](int64_t v) { PutInt32(out, v); };
            if (type == 0) {
                PutRuns(out, Dense(map.ints[area]), putInt);
            } else if (type == 1) {
                // Flags travel as 32-flag words, bit 0 first.
                const std::vector<bool> flags = Dense(map.flags[area]);
                // Rounds up to whole words: flags 0 and 33 give 34 entries and two words, 1 and 2.
                // The unused high bits stay zero.
                std::vector<uint32_t> words((flags.size() + 31) / 32);
                for (size_t i = 0; i < flags.size(); ++i) {
                    if (flags[i])
                        words[i / 32] |= uint32_t{1} << (i % 32);
                }
                PutRuns(out, words, putInt);
            } else {
                PutRuns(out, Dense(map.strs[area]), [&](const std::u16string& s) { PutScrambled(out, s); });
            }
        }
    }
    return out;
}

Bytes WriteMap(std::string_view source) { return WriteMap(ParseMap(source)); }

// Compares UTF-16 units exactly, with no case folding. The pointer refers into map.names, so it
// lasts only as long as that vector is neither changed nor destroyed.
const MapName* FindMapName(const VariableMap& map, std::u16string_view name) {
    for (const MapName& n : map.names) {
        if (n.name == name)
            return &n;
    }
    return nullptr;
}

}  // namespace q8_writer
