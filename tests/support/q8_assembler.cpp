/*
 * Translates between a line-based assembly text and the Q8CD binary file, in both directions.
 * Assembling is a single pass: each statement appends to one code buffer, whose size serves as the
 * current offset, while labels, return points and jump operands are collected; once the source is
 * read, jump operands are patched and the header tables are written ahead of the code.
 * Disassembling checks and reads the header, decodes the code into lines, then gives names to the
 * jump targets that fall on line starts. Both directions share one opcode table and must agree on
 * operand layout and on the numbering of automatic markers.
 */
#include "support/q8_assembler.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>

namespace q8_writer {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kMark = 0x14;
// Return-point ids of `.retpoint` stop here, so that a slip never asks for a huge table.
constexpr int64_t kMaxRetPointId = (int64_t{1} << 20) - 1;
// Together with kWord32Max this gives the accepted range for 32-bit operands: from -2147483648 up
// to 4294967295, so both signed numbers and unsigned hex words can be written.
constexpr int64_t kInt32Min = INT32_MIN;
constexpr int64_t kWord32Max = UINT32_MAX;  // hex words such as 0xFFFFFFFF wrap to int32

// The operand kind decides how an instruction is encoded in Assembler::Instruction and decoded in
// Decoder::Step. A new kind needs a case in both switches, with the same byte layout.
enum class Arg { kNone, kInt, kText, kTarget, kBlock, kMark, kReadPoint, kCall };

struct OpInfo {
    uint8_t code;
    const char* name;
    Arg arg;
    bool marked;  // a return-point marker follows
};

// Searched by name when assembling and by code when disassembling, and the first match wins, so
// both columns must stay unique. Codes must also keep out of the kVarBase ranges, because Step
// tries DecodeVar first. An entry named "var" or "cmd" would never be reached from source, since
// Statement handles those words before it looks here.
constexpr OpInfo kOps[] = {
    {0x01, "msg", Arg::kText, false},      {0x02, "str", Arg::kText, false},
    {0x03, "int", Arg::kInt, false},       {0x04, "drop", Arg::kNone, false},
    {0x05, "call", Arg::kCall, false},     {0x06, "frame", Arg::kNone, false},
    {0x07, "jmp", Arg::kTarget, false},    {0x08, "jz", Arg::kTarget, false},
    {0x09, "jnz", Arg::kTarget, false},    {0x0a, "gosub", Arg::kTarget, true},
    {0x0b, "skip4", Arg::kInt, false},     {0x0c, "block", Arg::kBlock, false},
    {0x0d, "case", Arg::kNone, false},     {0x0e, "ret", Arg::kNone, false},
    {0x0f, "trace", Arg::kText, false},    {0x10, "fjmp", Arg::kNone, false},
    {0x11, "fgosub", Arg::kNone, true},    {0x13, "int13", Arg::kInt, false},
    {0x14, "mark", Arg::kMark, false},     {0x15, "njmp", Arg::kNone, false},
    {0x16, "ngosub", Arg::kNone, true},    {0x20, "rp", Arg::kReadPoint, false},
    {0x21, "rp0", Arg::kReadPoint, false}, {0x22, "rp1", Arg::kReadPoint, false},
    {0x82, "neg", Arg::kNone, false},      {0x83, "add", Arg::kNone, false},
    {0x84, "sub", Arg::kNone, false},      {0x85, "mul", Arg::kNone, false},
    {0x86, "div", Arg::kNone, false},      {0x87, "mod", Arg::kNone, false},
    {0x88, "or", Arg::kNone, false},       {0x89, "and", Arg::kNone, false},
    {0x8a, "not", Arg::kNone, false},      {0x8b, "xor", Arg::kNone, false},
    {0x8c, "lnot", Arg::kNone, false},     {0x8d, "gt", Arg::kNone, false},
    {0x8e, "lt", Arg::kNone, false},       {0x8f, "shr", Arg::kNone, false},
    {0x90, "shl", Arg::kNone, false},      {0x91, "lor", Arg::kNone, false},
    {0x92, "land", Arg::kNone, false},     {0x93, "eq", Arg::kNone, false},
    {0x94, "ne", Arg::kNone, false},       {0x95, "ge", Arg::kNone, false},
    {0x96, "le", Arg::kNone, false},       {0x97, "inc", Arg::kNone, false},
    {0x98, "dec", Arg::kNone, false},      {0x9a, "set", Arg::kNone, false},
    {0x9b, "mul=", Arg::kNone, false},     {0x9c, "div=", Arg::kNone, false},
    {0x9d, "mod=", Arg::kNone, false},     {0x9e, "add=", Arg::kNone, false},
    {0x9f, "sub=", Arg::kNone, false},     {0xa0, "shl=", Arg::kNone, false},
    {0xa1, "shr=", Arg::kNone, false},     {0xa2, "and=", Arg::kNone, false},
    {0xa3, "or=", Arg::kNone, false},      {0xa4, "xor=", Arg::kNone, false},
    {0xf0, "index", Arg::kNone, false},
};

const OpInfo* FindOp(std::string_view name) {
    for (const OpInfo& op : kOps) {
        if (name == op.name)
            return &op;
    }
    return nullptr;
}

const OpInfo* FindOp(uint8_t code) {
    for (const OpInfo& op : kOps) {
        if (op.code == code)
            return &op;
    }
    return nullptr;
}

// Variable pushes carry (area, type) in the opcode: 0x40-0x42, 0x44-0x46, 0x51-0x53.
constexpr uint8_t kVarBase[3] = {0x40, 0x44, 0x51};

// Area and type must each be 0 to 2; area indexes the table unchecked. Area 1 with type 2 gives
// 0x44 + 2 = 0x46.
uint8_t VarOpcode(int area, int type) { return static_cast<uint8_t>(kVarBase[area] + type); }

// Inverse of VarOpcode. The gaps between the ranges are not variables: 0x43 fails for base 0x40
// and for base 0x44, so it returns false and leaves both outputs untouched.
bool DecodeVar(uint8_t code, int* area, int* type) {
    for (int a = 0; a < 3; ++a) {
        if (code >= kVarBase[a] && code < kVarBase[a] + 3) {
            *area = a;
            *type = code - kVarBase[a];
            return true;
        }
    }
    return false;
}

// A lone $ or @ is not a name, as at least one more character must follow. Quoting a token turns
// it into plain text even if it starts with $.
bool IsVariableName(const Token& t) {
    return !t.quoted && !t.colon && t.word.size() > 1 && (t.word[0] == '$' || t.word[0] == '@');
}

// An operand as written in the source, kept unresolved so that it may refer to a label defined
// further down. The line is stored because a missing label is noticed only in Finish, long after
// the statement was read.
struct Target {
    enum Kind { kNumber, kGlobal, kLocal } kind = kNumber;
    int64_t number = 0;
    std::u16string name;  // global
    std::string local;    // local, without its dot
    int line = 0;
};

// Holds the state of one assembly. Nothing is reset between runs, so each source needs a new
// object, as Assemble makes. Errors are thrown as SourceError, which abandons whatever was built
// so far.
class Assembler {
public:
    explicit Assembler(const VariableMap* map) : map_(map) {}

    Bytes Run(std::string_view source) {
        for (const SourceLine& line : Tokenize(source))
            Statement(line);
        return Finish();
    }

private:
    // Takes any number of leading labels, then at most one instruction or directive. The labels
    // are defined before anything is emitted, so they all get the offset of the instruction's
    // first byte; a line with labels alone names whatever comes next.
    void Statement(const SourceLine& line) {
        const int ln = line.number;
        const std::vector<Token>& t = line.tokens;
        size_t first = 0;
        while (first < t.size() && t[first].colon)
            DefineLabel(t[first++], ln);
        if (first == t.size())
            return;
        // The labels are dropped here so that the handlers can count tokens from the instruction
        // word: t[0] is the word and t[1] its first operand.
        const std::vector<Token> rest(t.begin() + static_cast<std::ptrdiff_t>(first), t.end());
        if (rest[0].quoted)
            throw SourceError(ln, "expected an instruction, not a string");
        const std::string& word = rest[0].word;
        if (!word.empty() && word[0] == '.')
            Directive(word, rest, ln);
        else if (word == "var")
            Var(rest, 1, ln, true);
        else if (word == "cmd")
            Command(rest, ln);
        else if (const OpInfo* op = FindOp(word))
            Instruction(*op, rest, ln);
        else
            throw SourceError(ln, "unknown instruction " + word);
    }

    // The expected number n includes the instruction word itself, so an instruction with one
    // operand asks for 2.
    static void Count(const std::vector<Token>& t, size_t n, int ln, const char* form) {
        if (t.size() != n)
            throw SourceError(ln, std::string("expected: ") + form);
    }

    // Returns a reference into t, so the result must not outlive the token vector passed in.
    static const Token& Text(const std::vector<Token>& t, int ln, const char* form) {
        Count(t, 2, ln, form);
        if (!t[1].quoted)
            throw SourceError(ln, std::string("expected a quoted string: ") + form);
        return t[1];
    }

    // Values above INT32_MAX wrap to negative ones: 0xFFFFFFFF is accepted and becomes -1, the
    // same four bytes as writing -1.
    int32_t Int32(const Token& t, int ln, const char* what) {
        return static_cast<int32_t>(ParseInteger(t, kInt32Min, kWord32Max, ln, what));
    }

    void Instruction(const OpInfo& op, const std::vector<Token>& t, int ln) {
        const std::string form = std::string(op.name) + (op.arg == Arg::kNone ? "" : " OPERAND");
        // Handled before the opcode is pushed below, because AutoMark writes the mark byte itself;
        // falling through would emit it twice.
        if (op.arg == Arg::kMark) {
            Count(t, 2, ln, "mark ID or mark auto");
            if (!t[1].quoted && t[1].word == "auto") {
                AutoMark();
            } else {
                // An explicit id is written as given and does not enter autoPoints_, so it neither
                // uses up an automatic id nor adds an entry to the return-point table.
                code_.push_back(kMark);
                PutInt32(code_, Int32(t[1], ln, "mark id"));
            }
            return;
        }
        Count(t, op.arg == Arg::kNone ? 1 : 2, ln, form.c_str());
        code_.push_back(op.code);
        switch (op.arg) {
            case Arg::kNone:
            case Arg::kMark: break;
            case Arg::kInt:
            case Arg::kCall: PutInt32(code_, Int32(t[1], ln, "operand")); break;
            case Arg::kReadPoint: {
                const int32_t n = Int32(t[1], ln, "read point");
                // Finish derives the read-point count from the highest operand when there is no
                // .readpoints: a highest operand of 4 gives a count of 5.
                maxReadPoint_ = std::max<int64_t>(maxReadPoint_, n);
                PutInt32(code_, n);
                break;
            }
            case Arg::kText:
                if (!t[1].quoted)
                    throw SourceError(ln, std::string(op.name) + " takes a quoted string");
                PutScrambled(code_, t[1].wide);
                break;
            case Arg::kBlock:
                if (!t[1].quoted)
                    throw SourceError(ln, "block takes a quoted string");
                // The first field counts the second one as well as the data, hence the extra 4. A
                // three-byte block is stored as 7, 3 and the bytes, 12 bytes with the opcode.
                // Decoder accepts a block only when the two fields differ by exactly 4.
                PutInt32(code_, static_cast<int64_t>(t[1].bytes.size()) + 4);
                PutInt32(code_, static_cast<int64_t>(t[1].bytes.size()));
                code_.insert(code_.end(), t[1].bytes.begin(), t[1].bytes.end());
                break;
            case Arg::kTarget: EmitTarget(ParseTarget(t[1], ln)); break;
        }
        // The marker must come after the operand, so a gosub takes 1 + 4 + 5 = 10 bytes. Step
        // looks for it in the same place.
        if (op.marked)
            AutoMark();
    }

    // The id is the marker's index in autoPoints_, so ids run 0, 1, 2 in code order. The offset is
    // taken before the mark byte is pushed and therefore points at the marker itself: for a gosub
    // at offset 0, the marker sits at 5 and entry 0 of the table is 5.
    void AutoMark() {
        const auto id = static_cast<int64_t>(autoPoints_.size());
        autoPoints_.push_back(static_cast<int32_t>(code_.size()));
        code_.push_back(kMark);
        PutInt32(code_, id);
    }

    // `var AREA TYPE INDEX` or `var $name` from t[at]; returns the tokens used.
    size_t Var(const std::vector<Token>& t, size_t at, int ln, bool whole) {
        // With whole set, the variable must make up the entire statement and the exact token count
        // is checked. Command passes false, since more arguments may follow, and relies on the
        // returned count to step over what was used.
        if (at < t.size() && IsVariableName(t[at])) {
            if (whole)
                Count(t, 2, ln, "var $name");
            PushNamed(t[at], ln);
            return 1;
        }
        if (whole)
            Count(t, 4, ln, "var AREA TYPE INDEX or var $name");
        else if (at + 3 > t.size())
            throw SourceError(ln, "expected: var AREA TYPE INDEX");
        const int area = ParseArea(t[at], ln);
        const int type = ParseType(t[at + 1], ln);
        code_.push_back(VarOpcode(area, type));
        PutInt32(code_, Int32(t[at + 2], ln, "index"));
        return 3;
    }

    // Emits the same five bytes as the numeric form, taking area, type and index from the map. The
    // token is converted first because map names are looked up in UTF-16.
    void PushNamed(const Token& t, int ln) {
        if (map_ == nullptr)
            throw SourceError(ln, "variable " + t.word + " needs a map source");
        std::u16string name;
        if (!Utf8ToUtf16(t.word, &name))
            throw SourceError(ln, "malformed UTF-8 in a name");
        const MapName* found = FindMapName(*map_, name);
        if (found == nullptr)
            throw SourceError(ln, "variable " + t.word + " is not in the map");
        code_.push_back(VarOpcode(found->area, found->type));
        PutInt32(code_, found->index);
    }

    // Shorthand for a frame, one push per argument and a call. With `cmd 7 5` the code is 0x06,
    // then 0x03 with the value 5, then 0x05 with the value 7: 11 bytes. The id is parsed first but
    // written last, as the call has to follow its arguments.
    void Command(const std::vector<Token>& t, int ln) {
        if (t.size() < 2)
            throw SourceError(ln, "expected: cmd ID ARG...");
        const int32_t id = Int32(t[1], ln, "command id");
        code_.push_back(0x06);
        for (size_t i = 2; i < t.size();) {
            const Token& a = t[i];
            if (a.quoted) {
                code_.push_back(0x02);
                PutScrambled(code_, a.wide);
                ++i;
            } else if (LooksLikeInteger(a)) {
                code_.push_back(0x03);
                PutInt32(code_, Int32(a, ln, "argument"));
                ++i;
            } else if (IsVariableName(a)) {
                PushNamed(a, ln);
                ++i;
            } else if (a.word == "var") {
                // The extra 1 steps over the word var itself. In `cmd 1 var 0 TYPE 5` the word is
                // token 2, Var starts at 3 and returns 3, and the loop ends at 6.
                i += 1 + Var(t, i + 1, ln, false);
            } else {
                throw SourceError(ln, "an argument is a number, a string, $name or var AREA TYPE INDEX");
            }
        }
        code_.push_back(0x05);
        PutInt32(code_, id);
    }

    void Directive(const std::string& word, const std::vector<Token>& t, int ln) {
        if (word == ".readpoints") {
            Count(t, 2, ln, ".readpoints R");
            if (readPoints_)
                throw SourceError(ln, ".readpoints given twice");
            readPoints_ = Int32(t[1], ln, "read-point count");
        } else if (word == ".head" || word == ".tail") {
            const Token& s = Text(t, ln, ".head \"text\" or .tail \"text\"");
            std::optional<Bytes>& field = word == ".head" ? head_ : tail_;
            if (field)
                throw SourceError(ln, word + " given twice");
            // ESC is what ends the free text when the header is read back, so one inside the text
            // would cut it short and shift every field after it.
            if (std::find(s.bytes.begin(), s.bytes.end(), kEsc) != s.bytes.end())
                throw SourceError(ln, "the free text cannot hold ESC");
            field = s.bytes;
        } else if (word == ".label") {
            Count(t, 3, ln, ".label \"NAME\" TARGET");
            std::u16string name;
            if (t[1].quoted)
                name = t[1].wide;
            else if (!Utf8ToUtf16(t[1].word, &name))
                throw SourceError(ln, "malformed UTF-8 in a name");
            // Goes into the file's label table but not into globals_. That is why duplicate names
            // are allowed here, and why a jump cannot refer to a label made this way.
            labels_.push_back({std::move(name), ParseTarget(t[2], ln)});
        } else if (word == ".retpoint") {
            Count(t, 3, ln, ".retpoint ID TARGET");
            const int64_t id = ParseInteger(t[1], 0, kMaxRetPointId, ln, "return-point id");
            // Assignment means a repeated id keeps the last target given, unlike .readpoints,
            // .head and .tail, which reject a second use.
            retPoints_[id] = ParseTarget(t[2], ln);
        } else if (word == ".byte" || word == ".int32") {
            if (t.size() < 2)
                throw SourceError(ln, "expected: " + word + " VALUE...");
            for (size_t i = 1; i < t.size(); ++i) {
                // Signed and unsigned spellings are both taken, so -1 and 255 give the same byte.
                if (word == ".byte")
                    code_.push_back(static_cast<uint8_t>(ParseInteger(t[i], -128, 255, ln, "byte")));
                else
                    PutInt32(code_, Int32(t[i], ln, "value"));
            }
        } else if (word == ".wstr") {
            PutScrambled(code_, Text(t, ln, ".wstr \"text\"").wide);
        } else if (word == ".wstrn") {
            Count(t, 2, ln, ".wstrn N");
            // Writes a string count with no characters after it. The disassembler uses this for a
            // negative count, which a quoted string cannot produce.
            PutInt32(code_, Int32(t[1], ln, "string count"));
        } else {
            throw SourceError(ln, "unknown directive " + word);
        }
    }

    // The label gets the offset of the next byte to be written, which may also be the end of the
    // code. Names starting with an unquoted dot are local: they can be jumped to but never reach
    // the file. Other names go both into globals_ for lookup and into labels_ for the file's
    // table. Each kind must be unique among its own.
    void DefineLabel(const Token& t, int ln) {
        const auto here = static_cast<int32_t>(code_.size());
        if (!t.quoted && !t.word.empty() && t.word[0] == '.') {
            const std::string name = t.word.substr(1);
            if (!IsIdentifier(name))
                throw SourceError(ln, "a local label is . and a name of letters, digits and _");
            if (!locals_.emplace(name, here).second)
                throw SourceError(ln, "local label ." + name + " defined twice");
            return;
        }
        std::u16string name;
        if (t.quoted) {
            name = t.wide;
        } else {
            if (!IsIdentifier(t.word))
                throw SourceError(ln, "quote a label name that is not letters, digits and _: " + t.word);
            name = AsciiToUtf16(t.word);
        }
        if (!globals_.emplace(name, here).second)
            throw SourceError(ln,
                              "label " + Utf16ToUtf8(name) + " defined twice (use .label for duplicates)");
        Target target;
        target.number = here;
        // The name can be moved only now: the map above made its own copy, and the duplicate error
        // still needed the text.
        labels_.push_back({std::move(name), target});
    }

    // The order of tests matters. A quoted token is a global label even when it looks like a
    // number, and a number is tried before an identifier, so 12 is an offset while "12" is a label
    // of that name.
    Target ParseTarget(const Token& t, int ln) {
        Target target;
        target.line = ln;
        if (t.colon)
            throw SourceError(ln, "a target has no ':'");
        if (t.quoted) {
            target.kind = Target::kGlobal;
            target.name = t.wide;
        } else if (LooksLikeInteger(t)) {
            target.number = Int32(t, ln, "target");
        } else if (!t.word.empty() && t.word[0] == '.' && IsIdentifier(t.word.substr(1))) {
            target.kind = Target::kLocal;
            target.local = t.word.substr(1);
        } else if (IsIdentifier(t.word)) {
            target.kind = Target::kGlobal;
            target.name = AsciiToUtf16(t.word);
        } else {
            throw SourceError(ln, "a target is a label, a byte offset or -1: " + t.word);
        }
        return target;
    }

    // The position is noted before the four placeholder bytes are added. Since the operand has a
    // fixed size, Finish can overwrite it without moving any offset already recorded.
    void EmitTarget(const Target& target) {
        fixups_.push_back({code_.size(), target});
        PutInt32(code_, 0);
    }

    // Must wait until the whole source has been read, or forward references would fail. Numeric
    // targets are returned as they stand, with no check against the size of the code, so -1 and
    // offsets inside an instruction pass through.
    int32_t Resolve(const Target& target) const {
        if (target.kind == Target::kNumber)
            return static_cast<int32_t>(target.number);
        if (target.kind == Target::kLocal) {
            const auto it = locals_.find(target.local);
            if (it == locals_.end())
                throw SourceError(target.line, "no local label ." + target.local);
            return it->second;
        }
        const auto it = globals_.find(target.name);
        if (it == globals_.end())
            throw SourceError(target.line, "no label " + Utf16ToUtf8(target.name));
        return it->second;
    }

    // Patches the jumps, then writes the parts in the order in which Disassemble reads them:
    // signature, head text, ESC, read-point count, label table, return-point table, tail text,
    // ESC, code. A change of order here needs the same change there.
    Bytes Finish() {
        for (const Fixup& f : fixups_) {
            Bytes v;
            PutInt32(v, Resolve(f.target));
            std::copy(v.begin(), v.end(), code_.begin() + static_cast<std::ptrdiff_t>(f.pos));
        }
        Bytes out;
        for (char c : std::string_view("Q8CD0461"))
            out.push_back(static_cast<uint8_t>(c));
        if (head_)
            out.insert(out.end(), head_->begin(), head_->end());
        out.push_back(kEsc);
        // With no read point used, maxReadPoint_ is still -1 and the count comes out as 0. The sum
        // is done in 64 bits, so an operand of INT32_MAX does not overflow before the cap applies.
        PutInt32(out, readPoints_ ? *readPoints_ : std::min<int64_t>(maxReadPoint_ + 1, INT32_MAX));
        PutInt32(out, static_cast<int64_t>(labels_.size()));
        for (const LabelEntry& e : labels_) {
            PutInt32(out, Resolve(e.target));
            PutScrambled(out, e.name);
        }
        // The table has the highest id + 1 entries; `.retpoint` overrides the automatic ones.
        std::vector<int32_t> table = autoPoints_;
        // The map is ordered, so its last key is the highest id. With two automatic markers and a
        // .retpoint for id 4, the table grows to 5 entries and ids 2 and 3 hold -1. The max keeps
        // a low id from shrinking the table.
        if (!retPoints_.empty())
            table.resize(std::max<size_t>(table.size(), static_cast<size_t>(retPoints_.rbegin()->first) + 1),
                         -1);
        for (const auto& [id, target] : retPoints_)
            table[static_cast<size_t>(id)] = Resolve(target);
        PutInt32(out, static_cast<int64_t>(table.size()));
        for (int32_t offset : table)
            PutInt32(out, offset);
        if (tail_)
            out.insert(out.end(), tail_->begin(), tail_->end());
        out.push_back(kEsc);
        out.insert(out.end(), code_.begin(), code_.end());
        return out;
    }

    // The position is an index into code_, not a pointer, so it stays valid while the buffer
    // grows.
    struct Fixup {
        size_t pos;
        Target target;
    };
    struct LabelEntry {
        std::u16string name;
        Target target;
    };

    // Borrowed and possibly null. It must outlive Run; without it, $ and @ names are errors.
    const VariableMap* map_;
    Bytes code_;
    std::map<std::u16string, int32_t> globals_;
    std::map<std::string, int32_t> locals_;
    std::vector<Fixup> fixups_;
    // Kept in the order of definition, which becomes the order of the file's label table. It holds
    // both defined labels and those from .label.
    std::vector<LabelEntry> labels_;
    std::vector<int32_t> autoPoints_;
    std::map<int64_t, Target> retPoints_;
    std::optional<Bytes> head_;
    std::optional<Bytes> tail_;
    std::optional<int32_t> readPoints_;
    // Wider than the 32-bit operands so that adding 1 cannot overflow. Negative operands never
    // lower it below -1.
    int64_t maxReadPoint_ = -1;
};

}  // namespace

Bytes Assemble(std::string_view source, const VariableMap* map) { return Assembler(map).Run(source); }

// The parsed map is a local passed by address, which works because assembly finishes before this
// function returns.
Bytes Assemble(std::string_view source, std::string_view mapSource) {
    const VariableMap map = ParseMap(mapSource);
    return Assemble(source, &map);
}

// Disassembly: decode the bytecode into lines first, then name the targets and place the labels.
namespace {

// One line of output and the code offset it starts at. Jump operands stay as numbers in target
// until all lines are known, because only then is it clear which offsets can carry a label.
struct DisLine {
    int64_t offset = 0;
    std::string text;
    std::optional<int32_t> target;  // appended to text once names are known
    std::string note;               // extra comment
};

// Reads little-endian whatever the host's byte order. Widening to unsigned before the shift
// matters: a byte of 0x80 or more shifted by 24 would not fit a signed int.
int32_t Le32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// Each stored byte had its own position and the total byte length added to it, modulo 256, so both
// are subtracted and the cast drops the borrow. With n = 1 the length is 2: stored 0x43, 0x03
// become 0x43 - 0 - 2 = 0x41 and 0x03 - 1 - 2 = 0, the letter A. The caller must have checked that
// n is not negative and that 2n bytes are there.
std::u16string Unscramble(const uint8_t* p, int32_t n) {
    std::u16string text;
    const uint32_t twice = 2 * static_cast<uint32_t>(n);
    for (uint32_t u = 0; u < static_cast<uint32_t>(n); ++u) {
        const auto lo = static_cast<uint8_t>(p[2 * u] - 2 * u - twice);
        const auto hi = static_cast<uint8_t>(p[2 * u + 1] - (2 * u + 1) - twice);
        text.push_back(static_cast<char16_t>(lo | hi << 8));
    }
    return text;
}

// The digit count is a minimum width, so larger values print in full. A call id of -1 shows as
// 0xFFFFFFFF, which the assembler wraps back to -1.
std::string Hex(uint32_t v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
    return buf;
}

// Walks the code from offset 0, one Step per instruction, and fills lines and autoPoints. Bytes
// that no instruction form would reproduce become raw directives with a note instead of an error,
// so decoding always reaches the end. Every Step moves pos_ forward by at least one byte.
class Decoder {
public:
    Decoder(const uint8_t* code, size_t size, int32_t pointCount)
        : code_(code), size_(size), pointCount_(pointCount) {}

    void Run() {
        while (pos_ < size_) {
            if (!Step())
                return;
        }
    }

    std::vector<DisLine> lines;
    std::vector<int32_t> autoPoints;  // offsets of the markers that `mark auto` reproduces

private:
    // Gives 0 when from is past the end, where a plain unsigned subtraction would wrap to a huge
    // number and let a bounds check pass.
    size_t Left(size_t from) const { return from < size_ ? size_ - from : 0; }

    // The note starts empty. A caller that wants one sets it on lines.back() right after this
    // call, before adding another line.
    void Add(size_t offset, std::string text, std::optional<int32_t> target = std::nullopt) {
        lines.push_back({static_cast<int64_t>(offset), std::move(text), target, {}});
    }

    // The rest of the code as raw bytes, sixteen a line.
    void Cut(size_t from) {
        bool first = true;
        for (size_t at = from; at < size_; at += 16) {
            std::string text = ".byte";
            for (size_t i = at; i < std::min(size_, at + 16); ++i)
                text += " " + Hex(code_[i], 2);
            Add(at, std::move(text));
            if (first)
                lines.back().note = "cut short";
            first = false;
        }
        pos_ = size_;
    }

    // A marker that `mark auto` would write here, with the next automatic id.
    bool AutoMarkAt(size_t at) const {
        return Left(at) >= 5 && code_[at] == kMark &&
               Le32(code_ + at + 1) == static_cast<int32_t>(autoPoints.size()) &&
               static_cast<int64_t>(autoPoints.size()) < pointCount_;
    }

    // Returns false only after Cut has consumed the rest, when an instruction runs past the end of
    // the code. Otherwise it adds at least one line and leaves pos_ at the next instruction.
    bool Step() {
        const size_t at = pos_;
        const uint8_t code = code_[at];
        int area = 0;
        int type = 0;
        if (DecodeVar(code, &area, &type)) {
            if (Left(at + 1) < 4)
                return Cut(at), false;
            Add(at, "var " + std::to_string(area) + " " + TypeName(type) + " " +
                        std::to_string(Le32(code_ + at + 1)));
            pos_ = at + 5;
            return true;
        }
        const OpInfo* op = FindOp(code);
        // An unknown byte is taken alone, and decoding resumes at the very next one.
        if (op == nullptr) {
            Add(at, ".byte " + Hex(code, 2));
            pos_ = at + 1;
            return true;
        }
        const std::string name = op->name;
        switch (op->arg) {
            case Arg::kNone:
                pos_ = at + 1;
                if (!op->marked) {
                    Add(at, name);
                    return true;
                }
                // Writing the name would make the assembler append its own marker. Without a
                // matching one here, only the opcode byte is written out, and whatever follows it
                // is decoded by the next Step, for example as a mark with an explicit id.
                if (!AutoMarkAt(pos_)) {
                    Add(at, ".byte " + Hex(code, 2));
                    lines.back().note = name + " without its automatic marker";
                    return true;
                }
                Add(at, name);
                autoPoints.push_back(static_cast<int32_t>(pos_));
                pos_ += 5;
                return true;
            case Arg::kInt:
            case Arg::kCall:
            case Arg::kReadPoint:
            case Arg::kMark:
            case Arg::kTarget: {
                if (Left(at + 1) < 4)
                    return Cut(at), false;
                const int32_t v = Le32(code_ + at + 1);
                // Set before the marker tests below, which use pos_ as the offset just after the
                // operand.
                pos_ = at + 5;
                if (op->arg == Arg::kCall) {
                    Add(at, name + " " + Hex(static_cast<uint32_t>(v), 4));
                } else if (op->arg == Arg::kMark && AutoMarkAt(at)) {
                    autoPoints.push_back(static_cast<int32_t>(at));
                    Add(at, "mark auto");
                } else if (op->arg != Arg::kTarget) {
                    Add(at, name + " " + std::to_string(v));
                } else if (!op->marked) {
                    Add(at, name + " ", v);
                } else if (AutoMarkAt(pos_)) {
                    Add(at, name + " ", v);
                    autoPoints.push_back(static_cast<int32_t>(pos_));
                    pos_ += 5;
                } else {
                    // The opcode and operand become two raw lines. The operand stays a plain
                    // number here, so no label is made for the place it refers to.
                    Add(at, ".byte " + Hex(code, 2));
                    lines.back().note = name + " without its automatic marker";
                    Add(at + 1, ".int32 " + std::to_string(v));
                }
                return true;
            }
            case Arg::kText: {
                if (Left(at + 1) < 4)
                    return Cut(at), false;
                const int32_t n = Le32(code_ + at + 1);
                // Tested before the cast to size_t below, where a negative count would turn into a
                // huge one.
                if (n < 0) {
                    Add(at, ".byte " + Hex(code, 2));
                    lines.back().note = name + " with a negative string count";
                    Add(at + 1, ".wstrn " + std::to_string(n));
                    pos_ = at + 5;
                    return true;
                }
                // Each character takes two bytes, so 7 bytes left have room for 3 characters; a
                // count of 4 is cut short.
                if (Left(at + 5) / 2 < static_cast<size_t>(n))
                    return Cut(at), false;
                Add(at, name + " " + QuoteWide(Unscramble(code_ + at + 5, n)));
                pos_ = at + 5 + 2 * static_cast<size_t>(n);
                return true;
            }
            case Arg::kBlock: {
                if (Left(at + 1) < 8)
                    return Cut(at), false;
                const int32_t l = Le32(code_ + at + 1);
                const int32_t n = Le32(code_ + at + 5);
                // The sum is widened to 64 bits because n may be as large as INT32_MAX. Only this
                // exact relation can be written back as a block, since the assembler computes the
                // first field from the data.
                const bool sized = n >= 0 && static_cast<int64_t>(l) == static_cast<int64_t>(n) + 4;
                if (sized && Left(at + 9) < static_cast<size_t>(n))
                    return Cut(at), false;
                if (sized) {
                    Add(at, name + " " + QuoteBytes(code_ + at + 9, static_cast<size_t>(n)));
                    pos_ = at + 9 + static_cast<size_t>(n);
                    return true;
                }
                // L and n disagree: the raw fields; the bytes after them decode as code.
                Add(at, ".byte " + Hex(code, 2));
                lines.back().note = "block with L " + std::to_string(l) + " and n " + std::to_string(n);
                Add(at + 1, ".int32 " + std::to_string(l) + " " + std::to_string(n));
                pos_ = at + 9;
                return true;
            }
        }
        return true;
    }

    const uint8_t* code_;
    size_t size_;
    int64_t pointCount_;
    size_t pos_ = 0;
};

struct LabelEntry {
    int32_t offset;
    std::u16string name;
};

// The bare form is used just for names that DefineLabel accepts without quotes; the rest are
// quoted so that they read back as global labels.
std::string LabelToken(const std::u16string& name) {
    const std::string utf8 = Utf16ToUtf8(name);
    return IsIdentifier(utf8) ? utf8 : QuoteWide(name);
}

}  // namespace

// On failure it returns false with the reason in error and text left empty, because the checks all
// come before the first output. On success error is not touched. Only header faults are failures;
// odd bytes in the code are not.
bool Disassemble(const Bytes& file, std::string* text, std::string* error) {
    text->clear();
    const size_t size = file.size();
    const uint8_t* d = file.data();
    const auto fail = [&](const std::string& reason) {
        *error = reason;
        return false;
    };
    if (size < 8 || std::memcmp(d, "Q8CD0461", 8) != 0)
        return fail("not a Q8CD file of version 046, variant 1");
    const uint8_t* headEnd = std::find(d + 8, d + size, kEsc);
    if (headEnd == d + size)
        return fail("no ESC after the free text of the header");
    size_t pos = static_cast<size_t>(headEnd - d) + 1;
    const auto left = [&] { return size - pos; };
    // Leaves both pos and the output unchanged when fewer than four bytes remain.
    const auto read32 = [&](int32_t* v) {
        if (left() < 4)
            return false;
        *v = Le32(d + pos);
        pos += 4;
        return true;
    };
    int32_t readPoints = 0;
    int32_t labelCount = 0;
    if (!read32(&readPoints) || !read32(&labelCount))
        return fail("header cut short before the label table");
    // A label needs at least 8 bytes, an offset and a name count, so with 20 bytes left at most 2
    // can fit. This rejects an absurd count before the loop starts.
    if (labelCount < 0 || static_cast<size_t>(labelCount) > left() / 8)
        return fail("label count " + std::to_string(labelCount) + " does not fit the file");
    std::vector<LabelEntry> labels;
    for (int32_t i = 0; i < labelCount; ++i) {
        int32_t offset = 0;
        int32_t n = 0;
        if (!read32(&offset) || !read32(&n))
            return fail("label table cut short");
        if (n < 0)
            return fail("label " + std::to_string(i) + " has a negative name count");
        if (left() / 2 < static_cast<size_t>(n))
            return fail("label " + std::to_string(i) + " has a name past the end");
        labels.push_back({offset, Unscramble(d + pos, n)});
        pos += 2 * static_cast<size_t>(n);
    }
    int32_t pointCount = 0;
    if (!read32(&pointCount))
        return fail("header cut short before the return-point table");
    // Once this holds, every entry is known to be present, which is why the loop below can ignore
    // what read32 returns. It also bounds the size of the vector.
    if (pointCount < 0 || static_cast<size_t>(pointCount) > left() / 4)
        return fail("return-point count " + std::to_string(pointCount) + " does not fit the file");
    std::vector<int32_t> points(static_cast<size_t>(pointCount));
    for (int32_t& p : points)
        read32(&p);
    const uint8_t* tailEnd = std::find(d + pos, d + size, kEsc);
    if (tailEnd == d + size)
        return fail("no ESC after the return-point table");
    const uint8_t* tail = d + pos;
    const uint8_t* code = tailEnd + 1;
    const size_t codeSize = static_cast<size_t>(d + size - code);

    Decoder decoder(code, codeSize, pointCount);
    decoder.Run();
    const std::vector<DisLine>& lines = decoder.lines;
    const std::vector<int32_t>& autoPoints = decoder.autoPoints;

    // Labels stand in the code when the table is what defining them in order would give.
    std::set<int64_t> boundaries{static_cast<int64_t>(codeSize)};
    for (const DisLine& l : lines)
        boundaries.insert(l.offset);
    bool inline_ = true;
    std::set<std::u16string> seen;
    for (size_t i = 0; i < labels.size() && inline_; ++i) {
        // Inline definitions need three things: the offset is a line start, the name is unique
        // because the assembler rejects a second definition, and offsets never go down, as the
        // table follows source order. If one label fails, all are written with .label and numeric
        // offsets, so the table keeps its order.
        inline_ = boundaries.count(labels[i].offset) != 0 && seen.insert(labels[i].name).second &&
                  (i == 0 || labels[i - 1].offset <= labels[i].offset);
    }
    std::map<int64_t, std::string> targetNames;
    std::multimap<int64_t, std::string> definitions;
    if (inline_) {
        for (const LabelEntry& l : labels) {
            // When several labels share an offset, emplace keeps the first as the name used by
            // jumps. The multimap keeps them all, in table order, so each still gets its
            // definition.
            targetNames.emplace(l.offset, LabelToken(l.name));
            definitions.emplace(l.offset, LabelToken(l.name) + ":");
        }
    }
    for (const DisLine& l : lines) {
        // Line starts that no global label names get a local one, so a jump to 20 shows as .L20.
        // Local names stay out of the file's table, so they add no entries on reassembly. Targets
        // of -1 or inside an instruction are not boundaries and remain numbers.
        if (l.target && boundaries.count(*l.target) != 0 && targetNames.count(*l.target) == 0) {
            const std::string local = ".L" + std::to_string(*l.target);
            targetNames.emplace(*l.target, local);
            definitions.emplace(*l.target, local + ":");
        }
    }

    std::string& out = *text;
    out += "; Q8CD 046 1: " + std::to_string(labels.size()) + " labels, " + std::to_string(points.size()) +
           " return points, " + std::to_string(codeSize) + " bytes of code\n";
    if (headEnd > d + 8)
        out += ".head " + QuoteBytes(d + 8, static_cast<size_t>(headEnd - d - 8)) + "\n";
    // Always written, because the stored count need not be the highest read point plus one that
    // the assembler would work out.
    out += ".readpoints " + std::to_string(readPoints) + "\n";
    if (!inline_) {
        for (const LabelEntry& l : labels)
            out += ".label " + QuoteWide(l.name) + " " + std::to_string(l.offset) + "\n";
    }
    // Entries the automatic markers give are left to them, as are the -1 that fill gaps; the last
    // entry is always written, so that the table keeps its length.
    for (size_t id = 0; id < points.size(); ++id) {
        // The value the table would get without any .retpoint. For points 5, 20, -1 and a single
        // automatic marker at 5, id 0 is skipped, id 1 is written because 20 differs from -1, and
        // id 2 is written because it is last.
        const int32_t given = id < autoPoints.size() ? autoPoints[id] : -1;
        if (points[id] != given || (id + 1 == points.size() && id >= autoPoints.size()))
            out += ".retpoint " + std::to_string(id) + " " + std::to_string(points[id]) + "\n";
    }
    if (tailEnd > tail)
        out += ".tail " + QuoteBytes(tail, static_cast<size_t>(tailEnd - tail)) + "\n";
    const auto define = [&](int64_t offset) {
        const auto [first, last] = definitions.equal_range(offset);
        for (auto it = first; it != last; ++it)
            out += it->second + "\n";
    };
    for (const DisLine& l : lines) {
        define(l.offset);
        std::string line = "    " + l.text;
        if (l.target) {
            const auto it = targetNames.find(*l.target);
            // Targets left without a name are printed as plain offsets, which ParseTarget reads
            // back as numbers.
            line += it != targetNames.end() ? it->second : std::to_string(*l.target);
        }
        line += "  ; " + std::to_string(l.offset);
        if (!l.note.empty())
            line += " " + l.note;
        out += line + "\n";
    }
    // Labels at the very end of the code precede no line, so the loop above cannot place them.
    define(static_cast<int64_t>(codeSize));
    return true;
}

}  // namespace q8_writer
