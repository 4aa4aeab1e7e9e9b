// The "as" animation-script language: a small timed script that animates one picture.
// TAsScript compiles the UTF-16 text into instruction nodes held by TAsScriptCode.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TStream;

// Node kinds, in the order of the command letters s i o m b j f w.
enum TAsNodeKind : int32_t {
    kAsSize = 0,
    kAsImage = 1,
    kAsOffset = 2,
    kAsMove = 3,
    kAsBlend = 4,
    kAsJump = 5,
    kAsJumpIf = 6,
    kAsWait = 7,
};

class TAsNode {
public:
    TAsNode(int32_t time, int32_t kind) : time(time), kind(kind) {}
    virtual std::unique_ptr<TAsNode> Clone() const = 0;
    virtual ~TAsNode() = default;

    int32_t time;
    int32_t kind;
};

// Each node class carries the operands of its command.
template <class Derived>
class TAsNodeOf : public TAsNode {
public:
    using TAsNode::TAsNode;
    std::unique_ptr<TAsNode> Clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
};

class TAsSizeNode : public TAsNodeOf<TAsSizeNode> {
public:
    explicit TAsSizeNode(int32_t t) : TAsNodeOf(t, kAsSize) {}
    int32_t width = 0;  // a statement cut short by its line end keeps 0
    int32_t height = 0;
};

class TAsImageNode : public TAsNodeOf<TAsImageNode> {
public:
    explicit TAsImageNode(int32_t t) : TAsNodeOf(t, kAsImage) {}
    int32_t image = -1;  // index into the code's name table; -1 = none
    int32_t x = 0;
    int32_t y = 0;
};

class TAsOffsetNode : public TAsNodeOf<TAsOffsetNode> {
public:
    explicit TAsOffsetNode(int32_t t) : TAsNodeOf(t, kAsOffset) {}
    int32_t dx = 0;
    int32_t dy = 0;
};

class TAsMoveNode : public TAsNodeOf<TAsMoveNode> {
public:
    explicit TAsMoveNode(int32_t t) : TAsNodeOf(t, kAsMove) {}
    int32_t dx = 0;
    int32_t dy = 0;
};

class TAsBlendNode : public TAsNodeOf<TAsBlendNode> {
public:
    explicit TAsBlendNode(int32_t t) : TAsNodeOf(t, kAsBlend) {}
    int32_t value = 255;
};

class TAsJumpNode : public TAsNodeOf<TAsJumpNode> {
public:
    explicit TAsJumpNode(int32_t t) : TAsNodeOf(t, kAsJump) {}
    int32_t targetTime = 0;
    int32_t targetIndex = 0;
};

class TAsJumpIfNode : public TAsNodeOf<TAsJumpIfNode> {
public:
    explicit TAsJumpIfNode(int32_t t) : TAsNodeOf(t, kAsJumpIf) {}
    int32_t property = 0;  // 0 x, 1 y, 2 opacity, 3 random
    int32_t op = 0;        // 0 >, 1 >=, 2 <, 3 <=, 4 ==, 5 !=
    int32_t number = 0;
    int32_t targetTime = 0;
    int32_t targetIndex = 0;
};

class TAsWaitNode : public TAsNodeOf<TAsWaitNode> {
public:
    explicit TAsWaitNode(int32_t t) : TAsNodeOf(t, kAsWait) {}
};

// A compiled script: the folder it came from, its reported size, image names and nodes.
class TAsScriptCode {
public:
    TAsScriptCode() = default;
    TAsScriptCode(const TAsScriptCode&) = delete;
    TAsScriptCode& operator=(const TAsScriptCode&) = delete;

    virtual bool HasCode() const;
    virtual bool Assign(const TAsScriptCode& other);
    virtual bool Compile(TStream* stream, const std::u16string& name);
    virtual bool LoadFile(const std::u16string& path);
    virtual void Clear();
    virtual ~TAsScriptCode();

    std::u16string name;
    int32_t sizeWidth = -1;
    int32_t sizeHeight = 0;
    std::vector<std::u16string> imageNames;
    std::vector<std::unique_ptr<TAsNode>> nodes;
};

// The compiler: one per compile, bound to one code object.
class TAsScript {
public:
    // Thrown for a token of 1023 characters or more; Parse turns it into a failed compile.
    struct TInvalidError {};

    static constexpr int kTokenLimit = 1023;
    enum TokenKind { kEndOfText = 1, kNumber = 2, kQuoted = 3, kWord = 4, kEndOfLine = 5 };

    explicit TAsScript(TAsScriptCode* code) : code_(code) {}
    virtual ~TAsScript() = default;

    virtual int Parse(TStream* stream);
    virtual int InternImage(const std::u16string& name);
    virtual std::unique_ptr<TAsNode> ParseStatement();
    virtual bool ReadText();
    virtual bool ReadNumber();

private:
    void Advance();
    void ReadToken();
    bool ReadNumberInto(int32_t* value);

    TAsScriptCode* code_;
    TStream* stream_ = nullptr;
    std::u16string token_;
    int tokenKind_ = kEndOfText;
    int32_t number_ = 0;
    char16_t current_ = 0;
    char16_t next_ = 0;
    bool currentEnd_ = true;
    bool nextEnd_ = true;
};
