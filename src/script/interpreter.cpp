// Thread::Execute: one byte of opcode, one small function per opcode through a table of 256.
#include "script/interpreter.h"

#include <array>
#include <climits>
#include <memory>
#include <string>
#include <typeinfo>

#include "core/byte_order.h"
#include "script/check_table.h"
#include "script/code_file.h"
#include "script/command_table.h"
#include "script/script_errors.h"
#include "script/script_host.h"
#include "script/thread.h"
#include "script/variable_store.h"

namespace {

constexpr auto kOperandSizes = [] {
    std::array<uint8_t, 256> sizes{};
    for (uint8_t op : {0x03, 0x05, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x13, 0x14, 0x20, 0x21,
                       0x22, 0x40, 0x41, 0x42, 0x44, 0x45, 0x46, 0x51, 0x52, 0x53})
        sizes[op] = 4;
    for (uint8_t op : {0x01, 0x02, 0x0f})
        sizes[op] = kOperandString;
    sizes[q8op::kBlock] = kOperandBlock;
    return sizes;
}();

bool IsReadPoint(uint8_t op) { return op >= q8op::kReadPoint && op <= q8op::kReadPoint1; }

// One step of a scan: reads an int32 at pos when it fits.
bool ScanInt(const uint8_t* code, uint32_t size, int64_t& pos, int32_t& value) {
    if (pos + 4 > size)
        return false;
    value = static_cast<int32_t>(Le32(code + pos));
    pos += 4;
    return true;
}

// Skips the operand of op at pos (after the opcode); false when it does not fit.
bool ScanSkip(const uint8_t* code, uint32_t size, uint8_t op, int64_t& pos) {
    int32_t n = 0;
    switch (kOperandSizes[op]) {
        case 0: return true;
        case kOperandString:
            if (!ScanInt(code, size, pos, n))
                return false;
            if (n > 0)
                pos += 2 * int64_t(n);
            return pos <= size;
        case kOperandBlock:
            if (!ScanInt(code, size, pos, n) || n < 0)  // L, only checked
                return false;
            if (!ScanInt(code, size, pos, n) || n < 0)
                return false;
            pos += n;
            return pos <= size;
        default: pos += kOperandSizes[op]; return pos <= size;
    }
}

// Results of an opcode: go on with the next one, or give the frame back.
enum class Flow : uint8_t { kNext, kYield };

// Two's-complement arithmetic done unsigned, so every result wraps in 32 bits.
constexpr int32_t Wrap(uint32_t v) { return static_cast<int32_t>(v); }
int32_t Add(int32_t a, int32_t b) { return Wrap(uint32_t(a) + uint32_t(b)); }
int32_t Sub(int32_t a, int32_t b) { return Wrap(uint32_t(a) - uint32_t(b)); }
int32_t Mul(int32_t a, int32_t b) { return Wrap(uint32_t(a) * uint32_t(b)); }
// A zero divisor is bad code; INT_MIN / -1 wraps to INT_MIN and its remainder is 0.
int32_t Div(int32_t a, int32_t b) {
    if (b == 0)
        ThrowScriptFault(ScriptFault::kBadCode);
    return b == -1 ? Wrap(0u - uint32_t(a)) : a / b;
}
int32_t Mod(int32_t a, int32_t b) {
    if (b == 0)
        ThrowScriptFault(ScriptFault::kBadCode);
    return b == -1 ? 0 : a % b;
}
int32_t Or(int32_t a, int32_t b) { return a | b; }
int32_t And(int32_t a, int32_t b) { return a & b; }
int32_t Xor(int32_t a, int32_t b) { return a ^ b; }
int32_t Shl(int32_t a, int32_t b) { return Wrap(uint32_t(a) << (b & 31)); }
int32_t Shr(int32_t a, int32_t b) { return a >> (b & 31); }
int32_t Gt(int32_t a, int32_t b) { return a > b; }
int32_t Lt(int32_t a, int32_t b) { return a < b; }
int32_t Eq(int32_t a, int32_t b) { return a == b; }
int32_t Ne(int32_t a, int32_t b) { return a != b; }
int32_t Ge(int32_t a, int32_t b) { return a >= b; }
int32_t Le(int32_t a, int32_t b) { return a <= b; }
int32_t Neg(int32_t a) { return Wrap(0u - uint32_t(a)); }
int32_t Not(int32_t a) { return ~a; }
int32_t LogicalNot(int32_t a) { return a == 0; }
int32_t Inc(int32_t a) { return Wrap(uint32_t(a) + 1u); }
int32_t Dec(int32_t a) { return Wrap(uint32_t(a) - 1u); }

}  // namespace

uint8_t OperandSize(uint8_t opcode) { return kOperandSizes[opcode]; }

int64_t FindReadPoint(const uint8_t* code, uint32_t size, int32_t n) {
    int64_t pos = 0;
    while (pos < size) {
        const uint8_t op = code[pos++];
        int32_t value = 0;
        if (IsReadPoint(op)) {
            if (!ScanInt(code, size, pos, value))
                return -1;
            if (value >= n)
                return pos;
        } else if (op == q8op::kBlock) {
            // This scan skips L bytes after L.
            if (!ScanInt(code, size, pos, value) || value < 0 || pos + value > size)
                return -1;
            pos += value;
            if (n < 0)
                return pos;
        } else if (!ScanSkip(code, size, op, pos)) {
            return -1;
        }
    }
    return -1;
}

int64_t FindReadPointFrom(const uint8_t* code, uint32_t size, int32_t position) {
    int64_t pos = 0;
    while (pos < size) {
        const uint8_t op = code[pos++];
        if (IsReadPoint(op)) {
            pos += 4;
            if (pos > size)
                return -1;
            if (pos >= position)
                return pos;
        } else if (!ScanSkip(code, size, op, pos)) {
            return -1;
        }
    }
    return -1;
}

// The opcodes, each a function of the thread; friends of Thread.
struct ThreadOps {
    using Op = Flow (*)(Thread&);

    // Operands come straight from the code bytes; one cut short is bad code, not a 0.
    static int32_t Operand(Thread& t) {
        TCodeReader& r = *t.reader_;
        const int64_t at = r.Position();
        if (at + 4 > r.Length())
            ThrowScriptFault(ScriptFault::kBadCode);
        r.SetPosition(at + 4);
        return static_cast<int32_t>(Le32(r.Bytes() + at));
    }

    // A jump target from the code: -1 is the end, anything else outside the code bad code.
    static void Jump(Thread& t, int32_t offset) {
        if (!t.JumpToLabel(offset))
            ThrowScriptFault(ScriptFault::kBadCode);
    }

    // The 0x14 marker that must follow a gosub: its id, with the position left on the marker.
    static int32_t MarkerAfterCall(Thread& t) {
        TCodeReader& r = *t.reader_;
        const int64_t at = r.Position();
        if (at + 5 > r.Length() || r.Bytes()[at] != q8op::kMarker)
            ThrowScriptFault(ScriptFault::kBadCode);
        return static_cast<int32_t>(Le32(r.Bytes() + at + 1));
    }

    static std::u16string FileAndLabel(const std::u16string& file, const std::u16string& label) {
        return file + u" : " + label;
    }

    static Flow BadCode(Thread&) { ThrowScriptFault(ScriptFault::kBadCode); }

    // Fused pairs: an operator looks at the opcode after it and, for a drop or a conditional
    // jump, does that one's work too, leaving out a push and its pop. What the pair does is
    // unchanged, and the second opcode counts against the budget as if it ran alone.
    static int NextOpcode(Thread& t, int64_t need) {
        const TCodeReader& r = *t.reader_;
        const int64_t at = r.Position();
        if ((t.op_budget_ != 0 && t.ops_left_ == 0) || at + need > r.Length())
            return -1;
        return r.Bytes()[at];
    }

    static void SkipNext(Thread& t, int64_t count) {
        if (t.op_budget_ != 0)
            --t.ops_left_;
        t.reader_->SetPosition(t.reader_->Position() + count);
    }

    // The result of an operator onto the stack: into the popped literal when there is one.
    static void PushResult(Thread& t, int32_t value, std::unique_ptr<TScriptValue>& spare) {
        TScriptValue* literal = spare.get();
        if (literal && typeid(*literal) == typeid(TIntValue)) {
            static_cast<TIntValue*>(literal)->Reuse(value);
            t.stack_.Push(std::move(spare));
        } else {
            t.PushInt(value);
        }
    }

    // A result that a drop would take straight off again: the drop is done here.
    static void PushOrDrop(Thread& t, int32_t value, std::unique_ptr<TScriptValue>& spare) {
        if (NextOpcode(t, 1) == q8op::kDrop)
            SkipNext(t, 1);
        else
            PushResult(t, value, spare);
    }

    // A result that jz or jnz would pop: the jump is taken here. The jump's operand must be
    // whole, or the pair runs apart so that the cut operand fails with the result pushed.
    static void PushOrBranch(Thread& t, int32_t value, std::unique_ptr<TScriptValue>& spare) {
        const int op = NextOpcode(t, 5);
        if (op != q8op::kJumpIfZero && op != q8op::kJumpIfNotZero)
            return PushResult(t, value, spare);
        SkipNext(t, 1);
        const int32_t offset = Operand(t);
        if ((value == 0) == (op == q8op::kJumpIfZero))
            Jump(t, offset);
    }

    static Flow Message(Thread& t) {
        const std::u16string text = t.ReadString();
        t.host_->ShowMessage(t, text);
        return Flow::kYield;
    }

    static Flow PushString(Thread& t) {
        t.PushString(t.ReadString());
        return Flow::kNext;
    }

    static Flow PushInt(Thread& t) {
        t.PushInt(Operand(t));
        return Flow::kNext;
    }

    static Flow Drop(Thread& t) {
        t.Discard();
        return Flow::kNext;
    }

    static Flow Call(Thread& t) {
        const size_t depth = t.stack_.Size();
        if (t.stack_pos_ < 1 || size_t(t.stack_pos_) > depth)
            ThrowScriptFault(ScriptFault::kBadCode);
        t.argc_ = static_cast<int32_t>(depth - size_t(t.stack_pos_));
        try {
            const auto id = static_cast<uint32_t>(Operand(t));
            CommandArgs args(t, t.argc_);
            t.host_->OnCall(t, id, args);
            if (const CommandHandler* handler = t.host_->GetCommandTable().Find(id))
                (*handler)(args);
        } catch (...) {
            t.EndCall();
            throw;
        }
        t.EndCall();
        return Flow::kYield;
    }

    static Flow Frame(Thread& t) {
        t.BeginCall();
        return Flow::kYield;
    }

    static Flow JumpOp(Thread& t) {
        Jump(t, Operand(t));
        return Flow::kNext;
    }

    template <bool kIfZero>
    static Flow JumpIf(Thread& t) {
        const int32_t offset = Operand(t);
        const std::unique_ptr<TScriptValue> v = t.PopValue();
        if ((v->GetInt() == 0) == kIfZero)
            Jump(t, offset);
        return Flow::kNext;
    }

    static Flow Gosub(Thread& t) {
        const int32_t offset = Operand(t);
        const int32_t id = MarkerAfterCall(t);
        if (!t.GosubLabel(offset, id))
            ThrowScriptFault(ScriptFault::kBadCode);
        return Flow::kNext;
    }

    static Flow Skip4(Thread& t) {
        Operand(t);
        return Flow::kNext;
    }

    static Flow Block(Thread& t) {
        Operand(t);  // L
        const int32_t n = Operand(t);
        TCodeReader& r = *t.reader_;
        if (n < 0 || r.Position() + n > r.Length())
            ThrowScriptFault(ScriptFault::kBadCode);
        r.SetPosition(r.Position() + n);
        return Flow::kNext;
    }

    static Flow Case(Thread& t) {
        const std::unique_ptr<TScriptValue> b = t.PopValue();
        const int32_t a = t.PeekValue().GetInt();
        t.PushInt(a == b->GetInt());
        return Flow::kNext;
    }

    static Flow Return(Thread& t) {
        const std::unique_ptr<TScriptValue> v = t.PopValue();
        if (v->GetType() == kVarStr) {
            const std::unique_ptr<TScriptValue> p = t.PopValue();
            const std::unique_ptr<TScriptValue> i = t.PopValue();
            // A far return whose file no longer loads, or whose return point is outside the code.
            if (!t.ReturnToScript(v->GetString(), p->GetInt(), i->GetInt()))
                ThrowScriptFault(ScriptFault::kBadCode);
            return Flow::kNext;
        }
        const std::unique_ptr<TScriptValue> i = t.PopValue();
        if (!t.ReturnTo(v->GetInt(), i->GetInt()))
            ThrowScriptFault(ScriptFault::kBadCode);
        return Flow::kNext;
    }

    static Flow Trace(Thread& t) {
        t.host_->Trace(t.ReadString());
        return Flow::kNext;
    }

    static Flow FarJump(Thread& t) {
        const std::unique_ptr<TScriptValue> label = t.PopValue();
        const std::unique_ptr<TScriptValue> file = t.PopValue();
        const std::u16string labelText = label->GetString();
        const std::u16string fileText = file->GetString();
        if (!t.LoadScriptAt(fileText, labelText))
            t.host_->ShowError(ErrorBoxCode::kFarJump, FileAndLabel(fileText, labelText));
        return Flow::kNext;
    }

    // The return information goes on the stack only when the call is made: a failed one
    // leaves nothing for the enclosing call's return to take as its own.
    static Flow FarGosub(Thread& t) {
        const int32_t id = MarkerAfterCall(t);
        const std::unique_ptr<TScriptValue> label = t.PopValue();
        const std::unique_ptr<TScriptValue> file = t.PopValue();
        const std::u16string labelText = label->GetString();
        const std::u16string fileText = file->GetString();
        const auto position = static_cast<int32_t>(t.reader_->Position());
        std::u16string name = t.GetScriptName();
        if (!t.LoadScriptAt(fileText, labelText)) {
            t.host_->ShowError(ErrorBoxCode::kFarCall, FileAndLabel(fileText, labelText));
            return Flow::kNext;  // on at the marker, which does nothing
        }
        t.PushInt(id);
        t.PushInt(position);
        t.PushString(std::move(name));
        return Flow::kNext;
    }

    static Flow Marker(Thread& t) {
        Operand(t);
        return Flow::kNext;
    }

    static Flow JumpToName(Thread& t) {
        const std::unique_ptr<TScriptValue> label = t.PopValue();
        const std::u16string labelText = label->GetString();
        if (!t.JumpToLabelName(labelText))
            t.host_->ShowError(ErrorBoxCode::kJumpToLabel, FileAndLabel(t.GetScriptName(), labelText));
        return Flow::kNext;
    }

    static Flow GosubToName(Thread& t) {
        const int32_t id = MarkerAfterCall(t);
        const std::unique_ptr<TScriptValue> label = t.PopValue();
        const std::u16string labelText = label->GetString();
        if (!t.GosubLabelName(labelText, id)) {
            t.host_->ShowError(ErrorBoxCode::kCallToLabel, FileAndLabel(t.GetScriptName(), labelText));
        }
        return Flow::kNext;
    }

    // 0x20 asks no snapshot; 0x21 asks with kind 0 and 0x22 with kind 1.
    template <int kKind>
    static Flow ReadPoint(Thread& t) {
        const int32_t n = Operand(t);
        t.last_read_point_ = n;
        t.host_->SetWaitObject(t.reader_->Code().GetReadCheck(), n);
        const bool snapshot = kKind >= 0 && t.host_->RequestSnapshot(kKind);
        t.host_->OnReadPoint(t, n, snapshot);
        return snapshot ? Flow::kYield : Flow::kNext;
    }

    template <int32_t kArea, int32_t kType>
    static Flow Variable(Thread& t) {
        t.stack_.Push(std::make_unique<TVarValue>(*t.store_, kType, kArea, Operand(t)));
        return Flow::kNext;
    }

    template <int32_t (*F)(int32_t)>
    static Flow Unary(Thread& t) {
        const std::unique_ptr<TScriptValue> a = t.PopValue();
        t.PushInt(F(a->GetInt()));
        return Flow::kNext;
    }

    template <int32_t (*F)(int32_t, int32_t)>
    static Flow Binary(Thread& t) {
        std::unique_ptr<TScriptValue> b = t.PopValue();
        const std::unique_ptr<TScriptValue> a = t.PopValue();
        const int32_t av = a->GetInt();
        PushOrBranch(t, F(av, b->GetInt()), b);
        return Flow::kNext;
    }

    // When a decides, b is popped and dropped unread: a string b raises nothing.
    static Flow LogicalOr(Thread& t) {
        const std::unique_ptr<TScriptValue> b = t.PopValue();
        const std::unique_ptr<TScriptValue> a = t.PopValue();
        t.PushInt(a->GetInt() != 0 || b->GetInt() != 0);
        return Flow::kNext;
    }

    static Flow LogicalAnd(Thread& t) {
        const std::unique_ptr<TScriptValue> b = t.PopValue();
        const std::unique_ptr<TScriptValue> a = t.PopValue();
        t.PushInt(a->GetInt() != 0 && b->GetInt() != 0);
        return Flow::kNext;
    }

    static Flow Assign(Thread& t) {
        std::unique_ptr<TScriptValue> b = t.PopValue();
        const std::unique_ptr<TScriptValue> a = t.PopValue();
        PushOrDrop(t, a->Assign(b->GetInt()), b);
        return Flow::kNext;
    }

    template <int32_t (*F)(int32_t, int32_t)>
    static Flow Compound(Thread& t) {
        std::unique_ptr<TScriptValue> b = t.PopValue();
        const std::unique_ptr<TScriptValue> a = t.PopValue();
        const int32_t av = a->GetInt();
        PushOrDrop(t, a->Assign(F(av, b->GetInt())), b);
        return Flow::kNext;
    }

    static Flow Index(Thread& t) {
        const std::unique_ptr<TScriptValue> b = t.PopValue();
        std::unique_ptr<TScriptValue> a = t.PopValue();
        a->Element(b->GetInt());
        t.stack_.Push(std::move(a));
        return Flow::kNext;
    }

    static constexpr std::array<Op, 256> MakeTable() {
        std::array<Op, 256> ops{};
        for (Op& op : ops)
            op = &BadCode;
        ops[0x01] = &Message;
        ops[0x02] = &PushString;
        ops[0x03] = &PushInt;
        ops[0x04] = &Drop;
        ops[0x05] = &Call;
        ops[0x06] = &Frame;
        ops[0x07] = &JumpOp;
        ops[0x08] = &JumpIf<true>;
        ops[0x09] = &JumpIf<false>;
        ops[0x0a] = &Gosub;
        ops[0x0b] = &Skip4;
        ops[0x0c] = &Block;
        ops[0x0d] = &Case;
        ops[0x0e] = &Return;
        ops[0x0f] = &Trace;
        ops[0x10] = &FarJump;
        ops[0x11] = &FarGosub;
        ops[0x13] = &PushInt;
        ops[0x14] = &Marker;
        ops[0x15] = &JumpToName;
        ops[0x16] = &GosubToName;
        ops[0x20] = &ReadPoint<-1>;
        ops[0x21] = &ReadPoint<0>;
        ops[0x22] = &ReadPoint<1>;
        ops[0x40] = &Variable<0, kVarInt>;
        ops[0x41] = &Variable<0, kVarBool>;
        ops[0x42] = &Variable<0, kVarStr>;
        ops[0x44] = &Variable<1, kVarInt>;
        ops[0x45] = &Variable<1, kVarBool>;
        ops[0x46] = &Variable<1, kVarStr>;
        ops[0x51] = &Variable<2, kVarInt>;
        ops[0x52] = &Variable<2, kVarBool>;
        ops[0x53] = &Variable<2, kVarStr>;
        ops[0x82] = &Unary<Neg>;
        ops[0x83] = &Binary<Add>;
        ops[0x84] = &Binary<Sub>;
        ops[0x85] = &Binary<Mul>;
        ops[0x86] = &Binary<Div>;
        ops[0x87] = &Binary<Mod>;
        ops[0x88] = &Binary<Or>;
        ops[0x89] = &Binary<And>;
        ops[0x8a] = &Unary<Not>;
        ops[0x8b] = &Binary<Xor>;
        ops[0x8c] = &Unary<LogicalNot>;
        ops[0x8d] = &Binary<Gt>;
        ops[0x8e] = &Binary<Lt>;
        ops[0x8f] = &Binary<Shr>;
        ops[0x90] = &Binary<Shl>;
        ops[0x91] = &LogicalOr;
        ops[0x92] = &LogicalAnd;
        ops[0x93] = &Binary<Eq>;
        ops[0x94] = &Binary<Ne>;
        ops[0x95] = &Binary<Ge>;
        ops[0x96] = &Binary<Le>;
        ops[0x97] = &Unary<Inc>;
        ops[0x98] = &Unary<Dec>;
        ops[0x9a] = &Assign;
        // The compound operators run in their own order, not that of 0x83-0x90.
        ops[0x9b] = &Compound<Mul>;
        ops[0x9c] = &Compound<Div>;
        ops[0x9d] = &Compound<Mod>;
        ops[0x9e] = &Compound<Add>;
        ops[0x9f] = &Compound<Sub>;
        ops[0xa0] = &Compound<Shl>;
        ops[0xa1] = &Compound<Shr>;
        ops[0xa2] = &Compound<And>;
        ops[0xa3] = &Compound<Or>;
        ops[0xa4] = &Compound<Xor>;
        ops[0xf0] = &Index;
        return ops;
    }

    static bool Execute(Thread& t) {
        static constexpr std::array<Op, 256> kOps = MakeTable();
        t.out_of_budget_ = false;
        t.ops_left_ = t.op_budget_;
        for (;;) {
            // The reader may change under a far jump or return: take it afresh each time.
            TCodeReader* r = t.reader_.get();
            if (!r)
                return false;
            const int64_t at = r->Position();
            if (at < 0 || at >= r->Length())
                return false;
            if (t.op_budget_ != 0) {
                if (t.ops_left_ == 0) {
                    t.out_of_budget_ = true;
                    return true;
                }
                --t.ops_left_;
            }
            const uint8_t op = r->Bytes()[at];
            r->SetPosition(at + 1);
            if (kOps[op](t) == Flow::kYield)
                return true;
        }
    }
};

bool Thread::Execute() { return ThreadOps::Execute(*this); }
