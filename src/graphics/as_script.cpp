/*
 * Compiles the text of an "as" script into the node list that a scripted picture plays. LoadFile
 * opens the file, checks its leading mark and hands the stream to Compile, which has TAsScript
 * parse it. The parser reads characters with one of lookahead, groups them into tokens and builds
 * a node from a time, a command letter and its arguments. Jumps name a time in the text, and Parse
 * turns it into a node index once the whole list is known. An overlong token ends the compile,
 * while a statement that does not fit is passed over.
 */
#include "graphics/as_script.h"

#include "core/path.h"
#include "core/stream.h"
#include "core/wide_string.h"
#include "resource/file_system.h"

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r'; }
// Letters of hexadecimal numbers are taken in as part of the token, so "12a" is one number token
// and not a number followed by a word.
bool IsNumberChar(char16_t c) {
    return (c >= u'0' && c <= u'9') || c == u'-' || c == u'x' || c == u'X' || (c >= u'a' && c <= u'f') ||
           (c >= u'A' && c <= u'F');
}

// The caller passes the first letter of the word, so "i" and "image" are the same command.
// Capitals are not recognised.
int CommandKind(char16_t c) {
    switch (c) {
        case u's': return kAsSize;
        case u'i': return kAsImage;
        case u'o': return kAsOffset;
        case u'm': return kAsMove;
        case u'b': return kAsBlend;
        case u'j': return kAsJump;
        case u'f': return kAsJumpIf;
        case u'w': return kAsWait;
        default: return -1;
    }
}

// These numbers are the cases of the property switch in TAsGraphic::Update: base x, base y,
// opacity and a random value from 0 to 99.
int PropertyNumber(char16_t c) {
    switch (c) {
        case u'x': return 0;
        case u'y': return 1;
        case u'b': return 2;
        case u'r': return 3;
        default: return -1;
    }
}

int OperatorNumber(const std::u16string& s) {
    // The position in this table is the operator number stored in the node, and Compare in the
    // player switches on it, so the order must not change.
    static const char16_t* const kOps[] = {u">", u">=", u"<", u"<=", u"==", u"!="};
    for (int i = 0; i < 6; ++i)
        if (s == kOps[i])
            return i;
    return -1;
}

// Folds ASCII letters alone; names that differ in the case of an accented letter count as
// different images.
char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool EqualIgnoringCase(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

// Index of the first node due at or after the time (unsigned comparison); 0 when none is.
int32_t ResolveTarget(const std::vector<std::unique_ptr<TAsNode>>& nodes, int32_t time) {
    // The search goes in text order, and the list is not sorted. With times 0, 100 and 250, a
    // target of 120 gives index 2, and 300 gives 0, which is a jump to the start.
    for (size_t i = 0; i < nodes.size(); ++i)
        if (static_cast<uint32_t>(nodes[i]->time) >= static_cast<uint32_t>(time))
            return static_cast<int32_t>(i);
    return 0;
}

}  // namespace

bool TAsScriptCode::HasCode() const { return !nodes.empty(); }

bool TAsScriptCode::Assign(const TAsScriptCode& other) {
    if (&other == this)
        return true;
    Clear();  // appending to the old nodes would leave a mixed program
    name = other.name;
    sizeWidth = other.sizeWidth;
    sizeHeight = other.sizeHeight;
    imageNames = other.imageNames;
    // The nodes are cloned in order, so the target indices inside the jump nodes fit the copy as
    // well.
    for (const auto& node : other.nodes)
        nodes.push_back(node->Clone());
    return true;
}

bool TAsScriptCode::Compile(TStream* stream, const std::u16string& folder) {
    TAsScript compiler(this);
    // A script without a single usable node counts as a failure, just like one that broke off. The
    // name is set on success only.
    if (compiler.Parse(stream) == 0)
        return false;
    name = folder;
    return true;
}

// Drops the nodes but not the image names, size or folder; Assign overwrites those itself.
void TAsScriptCode::Clear() { nodes.clear(); }

TAsScriptCode::~TAsScriptCode() = default;

int TAsScript::Parse(TStream* stream) {
    stream_ = stream;
    code_->nodes.clear();
    // Advance stops reading once this is set, so it must be cleared before the parser is used on a
    // stream. The first Advance then fills next_, and the second moves that character into
    // current_.
    nextEnd_ = false;
    Advance();
    Advance();
    try {
        while (!currentEnd_) {
            if (auto node = ParseStatement())
                code_->nodes.push_back(std::move(node));
        }
    } catch (const TInvalidError&) {
        return 0;  // the nodes read so far stay in the list
    }
    // A jump may lead forward, so targets can be resolved only when the last node is in place.
    auto& nodes = code_->nodes;
    for (auto& node : nodes) {
        if (node->kind == kAsJump) {
            auto* j = static_cast<TAsJumpNode*>(node.get());
            j->targetIndex = ResolveTarget(nodes, j->targetTime);
        } else if (node->kind == kAsJumpIf) {
            auto* f = static_cast<TAsJumpIfNode*>(node.get());
            f->targetIndex = ResolveTarget(nodes, f->targetTime);
        }
    }
    return static_cast<int>(nodes.size());
}

// Names that differ only in ASCII case share an index, and the first spelling is kept: "A.bmp"
// followed by "a.BMP" gives 0 both times in a new list.
int TAsScript::InternImage(const std::u16string& imageName) {
    auto& names = code_->imageNames;
    for (size_t i = 0; i < names.size(); ++i)
        if (EqualIgnoringCase(names[i], imageName))
            return static_cast<int>(i);
    names.push_back(imageName);
    return static_cast<int>(names.size() - 1);
}

void TAsScript::Advance() {
    current_ = next_;
    currentEnd_ = nextEnd_;
    // Past the end the stream is not read again; current_ then stays at 0 with currentEnd_ set,
    // however often this is called.
    if (nextEnd_)
        return;
    next_ = stream_->ReadChar();
    nextEnd_ = stream_->AtEnd();
    if (nextEnd_)
        next_ = 0;
}

void TAsScript::ReadToken() {
    token_.clear();
    number_ = 0;
    for (;;) {
        if (currentEnd_) {
            tokenKind_ = kEndOfText;
            return;
        }
        if (current_ == u'\n') {
            Advance();
            tokenKind_ = kEndOfLine;
            return;
        }
        if (IsBlank(current_)) {
            Advance();
            continue;
        }
        if (current_ == u';') {
            // Stops in front of the LF, which still has to come out as the end of the line.
            while (!currentEnd_ && current_ != u'\n')
                Advance();
            continue;
        }
        break;
    }
    auto append = [this](char16_t c) {
        // A token holds at most kTokenLimit - 1 characters. The exception leaves through
        // ParseStatement and is caught in Parse, which gives up the compile.
        if (token_.size() + 1 >= static_cast<size_t>(kTokenLimit))
            throw TInvalidError{};
        token_.push_back(c);
    };
    if (current_ == u'-' || (current_ >= u'0' && current_ <= u'9')) {
        while (!currentEnd_ && IsNumberChar(current_)) {
            append(current_);
            Advance();
        }
        tokenKind_ = kNumber;
        // A decimal conversion: "0x10" gives 0, a lone "-" gives 0.
        number_ = WStrToLong(token_, nullptr, 10);
    } else if (current_ == u'"') {
        Advance();
        // Blanks, ';' and line ends are ordinary characters between quotes. A missing closing
        // quote takes in the text up to its end.
        while (!currentEnd_ && current_ != u'"') {
            append(current_);
            Advance();
        }
        if (!currentEnd_)
            Advance();
        tokenKind_ = kQuoted;
    } else {
        // A word ends at a blank, ';' or the end of the text; an LF does not end it.
        while (!currentEnd_ && !IsBlank(current_) && current_ != u';') {
            append(current_);
            Advance();
        }
        tokenKind_ = kWord;
    }
}

// Numbers are refused, so an image name that begins with a digit or a minus has to be quoted.
bool TAsScript::ReadText() {
    ReadToken();
    return tokenKind_ == kWord || tokenKind_ == kQuoted;
}

bool TAsScript::ReadNumber() {
    ReadToken();
    return tokenKind_ == kNumber;
}

// On failure the target keeps its value, which lets a node's own defaults stand.
bool TAsScript::ReadNumberInto(int32_t* value) {
    if (!ReadNumber())
        return false;
    *value = number_;
    return true;
}

std::unique_ptr<TAsNode> TAsScript::ParseStatement() {
    // A statement reads like 100 i "a.bmp" 5 10: time, command, arguments. A blank or comment line
    // fails here on its line end and gives null, which Parse skips.
    if (!ReadNumber())
        return nullptr;
    const int32_t time = number_;
    // Empty quotes are a valid text token, so the length is checked before token_[0] is used.
    if (!ReadText() || token_.empty())
        return nullptr;
    const int kind = CommandKind(token_[0]);
    if (kind < 0)
        return nullptr;

    // A failed read of s or i that stopped at a line end keeps the node read so far.
    auto stoppedAtLineEnd = [this] { return tokenKind_ == kEndOfLine || tokenKind_ == kEndOfText; };
    std::unique_ptr<TAsNode> node;
    bool ok = true;
    switch (kind) {
        case kAsSize: {
            auto n = std::make_unique<TAsSizeNode>(time);
            int32_t w = 0, h = 0;
            // "0 s 40" at a line end still gives a node, with height 0, but returns before the
            // size is recorded in the code. With a word in place of the height the statement is
            // dropped.
            ok = ReadNumberInto(&w);
            n->width = ok ? w : 0;
            if (ok) {
                ok = ReadNumberInto(&h);
                n->height = ok ? h : 0;
            }
            if (!ok)
                return stoppedAtLineEnd() ? std::unique_ptr<TAsNode>(std::move(n)) : nullptr;
            // The first complete size statement is known as soon as the script is compiled; later
            // ones take effect when the player reaches them.
            if (code_->sizeWidth == -1) {
                code_->sizeWidth = w;
                code_->sizeHeight = h;
            }
            node = std::move(n);
            break;
        }
        case kAsImage: {
            auto n = std::make_unique<TAsImageNode>(time);
            ok = ReadText();
            if (ok) {
                n->image = InternImage(token_);
                ok = ReadNumberInto(&n->x) && ReadNumberInto(&n->y);
            }
            if (!ok)
                return stoppedAtLineEnd() ? std::unique_ptr<TAsNode>(std::move(n)) : nullptr;
            node = std::move(n);
            break;
        }
        case kAsOffset: {
            auto n = std::make_unique<TAsOffsetNode>(time);
            if (!ReadNumberInto(&n->dx) || !ReadNumberInto(&n->dy))
                return nullptr;
            node = std::move(n);
            break;
        }
        case kAsMove: {
            auto n = std::make_unique<TAsMoveNode>(time);
            if (!ReadNumberInto(&n->dx) || !ReadNumberInto(&n->dy))
                return nullptr;
            node = std::move(n);
            break;
        }
        case kAsBlend: {
            auto n = std::make_unique<TAsBlendNode>(time);
            if (!ReadNumberInto(&n->value))
                return nullptr;
            node = std::move(n);
            break;
        }
        case kAsJump: {
            auto n = std::make_unique<TAsJumpNode>(time);
            if (!ReadNumberInto(&n->targetTime))
                return nullptr;
            node = std::move(n);
            break;
        }
        case kAsJumpIf: {
            auto n = std::make_unique<TAsJumpIfNode>(time);
            if (!ReadText() || token_.empty())
                return nullptr;
            n->property = PropertyNumber(token_[0]);
            if (n->property < 0 || !ReadText())
                return nullptr;
            n->op = OperatorNumber(token_);
            // The order of the reads is the order in the text: after f come property, operator,
            // number and target time, and the first one that does not fit drops the statement.
            if (n->op < 0 || !ReadNumberInto(&n->number) || !ReadNumberInto(&n->targetTime))
                return nullptr;
            node = std::move(n);
            break;
        }
        case kAsWait: node = std::make_unique<TAsWaitNode>(time); break;
    }
    // The rest of the line is dropped.
    while (tokenKind_ != kEndOfLine && tokenKind_ != kEndOfText)
        ReadToken();
    return node;
}

bool TAsScriptCode::LoadFile(const std::u16string& path) {
    if (!gFileSystem)
        return false;
    std::unique_ptr<TStream> stream = gFileSystem->Open(path);
    if (!stream)
        return false;
    // The text must begin with the UTF-16 byte-order mark. Reading it here also keeps it out of
    // the first token.
    if (stream->ReadU16() != 0xFEFF)
        return false;
    // Compile is virtual: for a scripted picture the override runs, which stops it and rewinds its
    // counter before the nodes are replaced.
    return Compile(stream.get(), ExtractFolder(path));
}
