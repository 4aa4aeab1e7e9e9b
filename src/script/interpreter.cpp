// Thread::Execute: one byte of opcode, one small function per opcode, listed in one table of
// opcode rows. The loop has its own copies of the handlers of expressions and loops, reached by
// threaded dispatch, keeps the read position in a local, and runs an operand pair with its
// operator as one; every other opcode, and every case those copies do not take, runs the row's
// handler.
#include "script/interpreter.h"

#include <array>
#include <climits>
#include <iterator>
#include <memory>
#include <string>

#include "core/byte_order.h"
#include "script/check_table.h"
#include "script/code_file.h"
#include "script/command_table.h"
#include "script/script_errors.h"
#include "script/script_host.h"
#include "script/thread.h"
#include "script/variable_store.h"

namespace {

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

    // A result that a drop would take straight off again: the drop is done here.
    static void PushOrDrop(Thread& t, int32_t value) {
        if (NextOpcode(t, 1) == q8op::kDrop)
            SkipNext(t, 1);
        else
            t.PushInt(value);
    }

    // A result that jz or jnz would pop: the jump is taken here. The jump's operand must be
    // whole, or the pair runs apart so that the cut operand fails with the result pushed.
    static void PushOrBranch(Thread& t, int32_t value) {
        const int op = NextOpcode(t, 5);
        if (op != q8op::kJumpIfZero && op != q8op::kJumpIfNotZero)
            return t.PushInt(value);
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
        const StackValue v = t.PopSlot();
        if ((v.GetInt(*t.store_) == 0) == kIfZero)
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
        const StackValue b = t.PopSlot();
        const int32_t a = t.PeekInt();
        t.PushInt(a == b.GetInt(*t.store_));
        return Flow::kNext;
    }

    static Flow Return(Thread& t) {
        gMemory& store = *t.store_;
        const StackValue v = t.PopSlot();
        if (v.GetType() == kVarStr) {
            const StackValue p = t.PopSlot();
            const StackValue i = t.PopSlot();
            // A far return whose file no longer loads, or whose return point is outside the code.
            if (!t.ReturnToScript(v.GetString(store), p.GetInt(store), i.GetInt(store)))
                ThrowScriptFault(ScriptFault::kBadCode);
            return Flow::kNext;
        }
        const StackValue i = t.PopSlot();
        if (!t.ReturnTo(v.GetInt(store), i.GetInt(store)))
            ThrowScriptFault(ScriptFault::kBadCode);
        return Flow::kNext;
    }

    static Flow Trace(Thread& t) {
        t.host_->Trace(t.ReadString());
        return Flow::kNext;
    }

    static Flow FarJump(Thread& t) {
        const StackValue label = t.PopSlot();
        const StackValue file = t.PopSlot();
        const std::u16string labelText = label.GetString(*t.store_);
        const std::u16string fileText = file.GetString(*t.store_);
        if (!t.LoadScriptAt(fileText, labelText))
            t.host_->ShowError(ErrorBoxCode::kFarJump, FileAndLabel(fileText, labelText));
        return Flow::kNext;
    }

    // The return information goes on the stack only when the call is made: a failed one
    // leaves nothing for the enclosing call's return to take as its own.
    static Flow FarGosub(Thread& t) {
        const int32_t id = MarkerAfterCall(t);
        const StackValue label = t.PopSlot();
        const StackValue file = t.PopSlot();
        const std::u16string labelText = label.GetString(*t.store_);
        const std::u16string fileText = file.GetString(*t.store_);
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
        const StackValue label = t.PopSlot();
        const std::u16string labelText = label.GetString(*t.store_);
        if (!t.JumpToLabelName(labelText))
            t.host_->ShowError(ErrorBoxCode::kJumpToLabel, FileAndLabel(t.GetScriptName(), labelText));
        return Flow::kNext;
    }

    static Flow GosubToName(Thread& t) {
        const int32_t id = MarkerAfterCall(t);
        const StackValue label = t.PopSlot();
        const std::u16string labelText = label.GetString(*t.store_);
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
        t.stack_.Push(StackValue::Variable(kType, kArea, Operand(t)));
        return Flow::kNext;
    }

    template <int32_t (*F)(int32_t)>
    static Flow Unary(Thread& t) {
        const StackValue a = t.PopSlot();
        t.PushInt(F(a.GetInt(*t.store_)));
        return Flow::kNext;
    }

    template <int32_t (*F)(int32_t, int32_t)>
    static Flow Binary(Thread& t) {
        const StackValue b = t.PopSlot();
        const StackValue a = t.PopSlot();
        const int32_t av = a.GetInt(*t.store_);
        PushOrBranch(t, F(av, b.GetInt(*t.store_)));
        return Flow::kNext;
    }

    // When a decides, b is popped and dropped unread: a string b raises nothing.
    static Flow LogicalOr(Thread& t) {
        const StackValue b = t.PopSlot();
        const StackValue a = t.PopSlot();
        t.PushInt(a.GetInt(*t.store_) != 0 || b.GetInt(*t.store_) != 0);
        return Flow::kNext;
    }

    static Flow LogicalAnd(Thread& t) {
        const StackValue b = t.PopSlot();
        const StackValue a = t.PopSlot();
        t.PushInt(a.GetInt(*t.store_) != 0 && b.GetInt(*t.store_) != 0);
        return Flow::kNext;
    }

    static Flow Assign(Thread& t) {
        const StackValue b = t.PopSlot();
        const StackValue a = t.PopSlot();
        PushOrDrop(t, a.Assign(*t.store_, b.GetInt(*t.store_)));
        return Flow::kNext;
    }

    template <int32_t (*F)(int32_t, int32_t)>
    static Flow Compound(Thread& t) {
        const StackValue b = t.PopSlot();
        const StackValue a = t.PopSlot();
        const int32_t av = a.GetInt(*t.store_);
        PushOrDrop(t, a.Assign(*t.store_, F(av, b.GetInt(*t.store_))));
        return Flow::kNext;
    }

    static Flow Index(Thread& t) {
        const StackValue b = t.PopSlot();
        StackValue a = t.PopSlot();
        a.Element(*t.store_, b.GetInt(*t.store_));
        t.stack_.Push(std::move(a));
        return Flow::kNext;
    }

    // The top two slots' integers, popped, when both are held in place and may be popped;
    // otherwise nothing changes and the opcode's own handler is to run.
    static bool PopPlainInts(Thread& t, int32_t& a, int32_t& b) {
        ValueStack& s = t.stack_;
        const size_t depth = s.Size();
        if (depth < 2 || (t.data_on_stack_ && depth - 2 < size_t(t.stack_pos_)))
            return false;
        if (!s.FromTop(0).PlainInt(*t.store_, b) || !s.FromTop(1).PlainInt(*t.store_, a))
            return false;
        s.DropTop(2);
        return true;
    }

    // The same with a an ordinary INT variable, whose cell is given too.
    static bool PopPlainCell(Thread& t, int32_t*& cell, int32_t& a, int32_t& b) {
        ValueStack& s = t.stack_;
        const size_t depth = s.Size();
        if (depth < 2 || (t.data_on_stack_ && depth - 2 < size_t(t.stack_pos_)))
            return false;
        if (!s.FromTop(0).PlainInt(*t.store_, b))
            return false;
        cell = s.FromTop(1).PlainCell(*t.store_);
        if (!cell)
            return false;
        a = *cell;
        s.DropTop(2);
        return true;
    }

    // The top slot's integer, popped, as PopPlainInts.
    static bool PopPlainInt(Thread& t, int32_t& a) {
        ValueStack& s = t.stack_;
        const size_t depth = s.Size();
        if (depth == 0 || (t.data_on_stack_ && depth <= size_t(t.stack_pos_)))
            return false;
        if (!s.FromTop(0).PlainInt(*t.store_, a))
            return false;
        s.DropTop(1);
        return true;
    }

    template <bool kBudget>
    static bool Run(Thread& t);
    static bool Execute(Thread& t);
};

namespace {

// The opcodes: number, the name the assembler gives it, the operand the read-point scans
// skip (kOperandString and kOperandBlock as in interpreter.h, else its size in bytes) and
// the handler. Any other byte is bad code.
struct OpcodeRow {
    uint8_t code;
    const char* name;
    uint8_t operand;
    ThreadOps::Op handler;
};

using Ops = ThreadOps;
constexpr OpcodeRow kOpcodes[] = {
    {0x01, "msg", kOperandString, &Ops::Message},
    {0x02, "str", kOperandString, &Ops::PushString},
    {0x03, "int", 4, &Ops::PushInt},
    {0x04, "drop", 0, &Ops::Drop},
    {0x05, "call", 4, &Ops::Call},
    {0x06, "frame", 0, &Ops::Frame},
    {0x07, "jmp", 4, &Ops::JumpOp},
    {0x08, "jz", 4, &Ops::JumpIf<true>},
    {0x09, "jnz", 4, &Ops::JumpIf<false>},
    {0x0a, "gosub", 4, &Ops::Gosub},
    {0x0b, "skip4", 4, &Ops::Skip4},
    {0x0c, "block", kOperandBlock, &Ops::Block},
    {0x0d, "case", 0, &Ops::Case},
    {0x0e, "ret", 0, &Ops::Return},
    {0x0f, "trace", kOperandString, &Ops::Trace},
    {0x10, "fjmp", 0, &Ops::FarJump},
    {0x11, "fgosub", 0, &Ops::FarGosub},
    {0x13, "int13", 4, &Ops::PushInt},
    {0x14, "mark", 4, &Ops::Marker},
    {0x15, "njmp", 0, &Ops::JumpToName},
    {0x16, "ngosub", 0, &Ops::GosubToName},
    {0x20, "rp", 4, &Ops::ReadPoint<-1>},
    {0x21, "rp0", 4, &Ops::ReadPoint<0>},
    {0x22, "rp1", 4, &Ops::ReadPoint<1>},
    // A variable of (area, type) by the index that follows.
    {0x40, "var 0 int", 4, &Ops::Variable<0, kVarInt>},
    {0x41, "var 0 bool", 4, &Ops::Variable<0, kVarBool>},
    {0x42, "var 0 str", 4, &Ops::Variable<0, kVarStr>},
    {0x44, "var 1 int", 4, &Ops::Variable<1, kVarInt>},
    {0x45, "var 1 bool", 4, &Ops::Variable<1, kVarBool>},
    {0x46, "var 1 str", 4, &Ops::Variable<1, kVarStr>},
    {0x51, "var 2 int", 4, &Ops::Variable<2, kVarInt>},
    {0x52, "var 2 bool", 4, &Ops::Variable<2, kVarBool>},
    {0x53, "var 2 str", 4, &Ops::Variable<2, kVarStr>},
    {0x82, "neg", 0, &Ops::Unary<Neg>},
    {0x83, "add", 0, &Ops::Binary<Add>},
    {0x84, "sub", 0, &Ops::Binary<Sub>},
    {0x85, "mul", 0, &Ops::Binary<Mul>},
    {0x86, "div", 0, &Ops::Binary<Div>},
    {0x87, "mod", 0, &Ops::Binary<Mod>},
    {0x88, "or", 0, &Ops::Binary<Or>},
    {0x89, "and", 0, &Ops::Binary<And>},
    {0x8a, "not", 0, &Ops::Unary<Not>},
    {0x8b, "xor", 0, &Ops::Binary<Xor>},
    {0x8c, "lnot", 0, &Ops::Unary<LogicalNot>},
    {0x8d, "gt", 0, &Ops::Binary<Gt>},
    {0x8e, "lt", 0, &Ops::Binary<Lt>},
    {0x8f, "shr", 0, &Ops::Binary<Shr>},
    {0x90, "shl", 0, &Ops::Binary<Shl>},
    {0x91, "lor", 0, &Ops::LogicalOr},
    {0x92, "land", 0, &Ops::LogicalAnd},
    {0x93, "eq", 0, &Ops::Binary<Eq>},
    {0x94, "ne", 0, &Ops::Binary<Ne>},
    {0x95, "ge", 0, &Ops::Binary<Ge>},
    {0x96, "le", 0, &Ops::Binary<Le>},
    {0x97, "inc", 0, &Ops::Unary<Inc>},
    {0x98, "dec", 0, &Ops::Unary<Dec>},
    {0x9a, "set", 0, &Ops::Assign},
    // The compound operators run in their own order, not that of 0x83-0x90.
    {0x9b, "mul=", 0, &Ops::Compound<Mul>},
    {0x9c, "div=", 0, &Ops::Compound<Div>},
    {0x9d, "mod=", 0, &Ops::Compound<Mod>},
    {0x9e, "add=", 0, &Ops::Compound<Add>},
    {0x9f, "sub=", 0, &Ops::Compound<Sub>},
    {0xa0, "shl=", 0, &Ops::Compound<Shl>},
    {0xa1, "shr=", 0, &Ops::Compound<Shr>},
    {0xa2, "and=", 0, &Ops::Compound<And>},
    {0xa3, "or=", 0, &Ops::Compound<Or>},
    {0xa4, "xor=", 0, &Ops::Compound<Xor>},
    {0xf0, "index", 0, &Ops::Index},
};

// The rows spread out by opcode byte, for the scans and the dispatch.
constexpr auto kOperandSizes = [] {
    std::array<uint8_t, 256> sizes{};
    for (const OpcodeRow& row : kOpcodes)
        sizes[row.code] = row.operand;
    return sizes;
}();

constexpr auto kHandlers = [] {
    std::array<ThreadOps::Op, 256> ops{};
    ops.fill(&ThreadOps::BadCode);
    for (const OpcodeRow& row : kOpcodes)
        ops[row.code] = row.handler;
    return ops;
}();

// The operators the loop runs itself, by their functions: the binary ones that cannot fail,
// then the compound assignments that cannot.
#define KSB_LOOP_BINARIES(X)                                                                                 \
    X(Add) X(Sub) X(Mul) X(Or) X(And) X(Xor) X(Shl) X(Shr) X(Gt) X(Lt) X(Eq) X(Ne) X(Ge) X(Le)
#define KSB_LOOP_COMPOUNDS(X) X(Mul) X(Add) X(Sub) X(Shl) X(Shr) X(And) X(Or) X(Xor)

// What the loop does for an opcode, told by the row's handler: its own copy of that handler
// for the opcodes of expressions and loops, else a call through the table (kGeneric). The
// operators, from kAssign on, take two operands.
enum class Fast : uint8_t {
    kGeneric,
    kPushInt,
    kVarInt0,  // an INT variable of area 0, 1 or 2
    kVarInt1,
    kVarInt2,
    kDrop,
    kJump,
    kJumpIfZero,
    kJumpIfNotZero,
    kAssign,
#define KSB_ENUM(F) kBinary##F,
    KSB_LOOP_BINARIES(KSB_ENUM)
#undef KSB_ENUM
#define KSB_ENUM(F) kCompound##F,
        KSB_LOOP_COMPOUNDS(KSB_ENUM)
#undef KSB_ENUM
            kCount
};
constexpr int kOperatorCount = int(Fast::kCount) - int(Fast::kAssign);

// Made at start-up: not every compiler compares function addresses in a constant expression.
Fast FastOf(ThreadOps::Op h) {
    if (h == &Ops::PushInt)
        return Fast::kPushInt;
    if (h == &Ops::Variable<0, kVarInt>)
        return Fast::kVarInt0;
    if (h == &Ops::Variable<1, kVarInt>)
        return Fast::kVarInt1;
    if (h == &Ops::Variable<2, kVarInt>)
        return Fast::kVarInt2;
    if (h == &Ops::Drop)
        return Fast::kDrop;
    if (h == &Ops::JumpOp)
        return Fast::kJump;
    if (h == &Ops::JumpIf<true>)
        return Fast::kJumpIfZero;
    if (h == &Ops::JumpIf<false>)
        return Fast::kJumpIfNotZero;
    if (h == &Ops::Assign)
        return Fast::kAssign;
#define KSB_MATCH(F)                                                                                         \
    if (h == &Ops::Binary<F>)                                                                                \
        return Fast::kBinary##F;
    KSB_LOOP_BINARIES(KSB_MATCH)
#undef KSB_MATCH
#define KSB_MATCH(F)                                                                                         \
    if (h == &Ops::Compound<F>)                                                                              \
        return Fast::kCompound##F;
    KSB_LOOP_COMPOUNDS(KSB_MATCH)
#undef KSB_MATCH
    return Fast::kGeneric;
}

const auto kFastOf = [] {
    std::array<Fast, 256> fast{};
    for (const OpcodeRow& row : kOpcodes)
        fast[row.code] = FastOf(row.handler);
    return fast;
}();

constexpr bool IsVarInt(Fast f) { return f >= Fast::kVarInt0 && f <= Fast::kVarInt2; }
constexpr bool IsOperator(Fast f) { return f >= Fast::kAssign && f < Fast::kCount; }
// The operators that store into their first operand.
constexpr bool Stores(Fast f) { return f == Fast::kAssign || f > Fast::kBinaryLe; }
constexpr int32_t AreaOf(Fast f) { return int32_t(f) - int32_t(Fast::kVarInt0); }

// Each opcode's label, from the labels of the fast kinds.
std::array<const void*, 256> SpreadByOpcode(const void* const (&labels)[size_t(Fast::kCount)]) {
    std::array<const void*, 256> byOpcode{};
    for (size_t op = 0; op < byOpcode.size(); ++op)
        byOpcode[op] = labels[size_t(kFastOf[op])];
    return byOpcode;
}

constexpr int32_t I32(const uint8_t* p) { return static_cast<int32_t>(Le32(p)); }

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

// Threaded dispatch where the compiler takes the address of a label: each handler ends in a
// jump of its own to the next, which the branch predictor learns apart. A switch elsewhere.
#if defined(__GNUC__) && !defined(KSB_SWITCH_DISPATCH)
#define KSB_THREADED 1
#else
#define KSB_THREADED 0
#endif

// The loop keeps the read position, the code and its length in locals, and writes the position
// back before anything else may look at it: a table handler, a return, an error. Its own
// handlers change nothing until they know they can finish; any case they do not take (a cut
// operand, a value not held in place, a pop the frame marker refuses) goes to the row's own
// handler from the start, so errors and what they leave are the handler's.
//
// Fused operands: an int or an INT variable followed by another and an operator runs the three
// as one when both variables have plain cells and the budget lets all three run, with no push
// and pop between; what they leave is what they leave apart.
template <bool kBudget>
bool ThreadOps::Run(Thread& t) {
    gMemory& store = *t.store_;
    ValueStack& stack = t.stack_;
    TCodeReader* r = nullptr;
    const uint8_t* code = nullptr;
    int64_t len = 0;
    int64_t pc = 0;
    uint8_t op = 0;
    int32_t a = 0, b = 0, value = 0;
    int32_t area = 0, index = 0;
    int32_t* cell = nullptr;  // a's, for the operators that store
#if KSB_THREADED
#define KSB_LABEL(F) &&binary_##F,
#define KSB_LABEL2(F) &&compound_##F,
#define KSB_FUSED(F) &&fused_binary_##F,
#define KSB_FUSED2(F) &&fused_compound_##F,
    static const void* const kLabels[] = {&&generic,
                                          &&push_int,
                                          &&var_int,
                                          &&var_int,
                                          &&var_int,
                                          &&drop,
                                          &&jump,
                                          &&jump_if_zero,
                                          &&jump_if_not_zero,
                                          &&assign,
                                          KSB_LOOP_BINARIES(KSB_LABEL) KSB_LOOP_COMPOUNDS(KSB_LABEL2)};
    static const void* const kFused[] = {&&fused_assign,
                                         KSB_LOOP_BINARIES(KSB_FUSED) KSB_LOOP_COMPOUNDS(KSB_FUSED2)};
#undef KSB_LABEL
#undef KSB_LABEL2
#undef KSB_FUSED
#undef KSB_FUSED2
    static_assert(std::size(kLabels) == size_t(Fast::kCount) && std::size(kFused) == size_t(kOperatorCount));
    // Spread out by opcode byte at the first run: a dispatch is one load, and a table known only
    // then keeps the compiler from folding the jumps back into one shared switch.
    static const std::array<const void*, 256> kByOpcode = SpreadByOpcode(kLabels);
#define KSB_DISPATCH() goto* kByOpcode[op]
#define KSB_GO_FUSED(f) goto* kFused[size_t(f) - size_t(Fast::kAssign)]
#else
    Fast kind = Fast::kGeneric;
#define KSB_DISPATCH()                                                                                       \
    do {                                                                                                     \
        kind = kFastOf[op];                                                                                  \
        goto dispatch;                                                                                       \
    } while (0)
#define KSB_GO_FUSED(f)                                                                                      \
    do {                                                                                                     \
        kind = (f);                                                                                          \
        goto dispatch_fused;                                                                                 \
    } while (0)
#endif

#define KSB_BUDGET_TAKES(n) (!kBudget || t.ops_left_ >= (n))
#define KSB_BUDGET_SPENDS(n)                                                                                 \
    do {                                                                                                     \
        if constexpr (kBudget)                                                                               \
            t.ops_left_ -= (n);                                                                              \
    } while (0)

#define KSB_NEXT()                                                                                           \
    do {                                                                                                     \
        if (pc >= len) {                                                                                     \
            r->SetPosition(pc);                                                                              \
            return false;                                                                                    \
        }                                                                                                    \
        if constexpr (kBudget) {                                                                             \
            if (t.ops_left_ == 0) {                                                                          \
                r->SetPosition(pc);                                                                          \
                t.out_of_budget_ = true;                                                                     \
                return true;                                                                                 \
            }                                                                                                \
            --t.ops_left_;                                                                                   \
        }                                                                                                    \
        op = code[pc++];                                                                                     \
        KSB_DISPATCH();                                                                                      \
    } while (0)

// A jump from the code: -1 is the end; a target outside the code is bad code, with the
// position after the jump's operand.
#define KSB_JUMP(target, after)                                                                              \
    do {                                                                                                     \
        const int32_t to = (target);                                                                         \
        if (to == -1) {                                                                                      \
            pc = len;                                                                                        \
        } else if (to >= 0 && to <= len) {                                                                   \
            pc = to;                                                                                         \
        } else {                                                                                             \
            r->SetPosition(after);                                                                           \
            ThrowScriptFault(ScriptFault::kBadCode);                                                         \
        }                                                                                                    \
    } while (0)

// An operator's result, taken by a jz or jnz after it as PushOrBranch does.
#define KSB_PUSH_OR_BRANCH()                                                                                 \
    do {                                                                                                     \
        if (pc + 5 <= len && KSB_BUDGET_TAKES(1)) {                                                          \
            const uint8_t next = code[pc];                                                                   \
            if (next == q8op::kJumpIfZero || next == q8op::kJumpIfNotZero) {                                 \
                KSB_BUDGET_SPENDS(1);                                                                        \
                pc += 5;                                                                                     \
                if ((value == 0) == (next == q8op::kJumpIfZero))                                             \
                    KSB_JUMP(I32(code + pc - 4), pc);                                                        \
                KSB_NEXT();                                                                                  \
            }                                                                                                \
        }                                                                                                    \
        stack.Push(StackValue::Int(value));                                                                  \
        KSB_NEXT();                                                                                          \
    } while (0)

// A stored result, taken by a drop after it as PushOrDrop does.
#define KSB_PUSH_OR_DROP()                                                                                   \
    do {                                                                                                     \
        if (pc < len && KSB_BUDGET_TAKES(1) && code[pc] == q8op::kDrop) {                                    \
            KSB_BUDGET_SPENDS(1);                                                                            \
            ++pc;                                                                                            \
        } else {                                                                                             \
            stack.Push(StackValue::Int(value));                                                              \
        }                                                                                                    \
        KSB_NEXT();                                                                                          \
    } while (0)

reload:
    // The reader may change under a table handler (a far jump or return): taken afresh.
    r = t.reader_.get();
    if (!r)
        return false;
    code = r->Bytes();
    len = r->Length();
    pc = r->Position();
    if (pc < 0 || pc >= len)
        return false;
    KSB_NEXT();

generic:
    r->SetPosition(pc);
    if (kHandlers[op](t) == Flow::kYield)
        return true;
    goto reload;

push_int:
    if (pc + 4 > len)
        goto generic;
    a = I32(code + pc);
    cell = nullptr;
    goto first_operand;

var_int:
    if (pc + 4 > len)
        goto generic;
    area = AreaOf(kFastOf[op]);
    index = I32(code + pc);
    cell = store.IntCell(area, index);
    if (!cell) {
        stack.Push(StackValue::Variable(kVarInt, area, index));
        pc += 4;
        KSB_NEXT();
    }
    a = *cell;
    // fall through

first_operand : {
    // pc is at a's operand; the second operand's opcode would follow it, then the operator.
    const int64_t second = pc + 4;
    if (second + 6 <= len && KSB_BUDGET_TAKES(2)) {
        const Fast kindB = kFastOf[code[second]];
        const Fast kindOp = kFastOf[code[second + 5]];
        if (IsOperator(kindOp) && (cell || !Stores(kindOp))) {
            const int32_t operand = I32(code + second + 1);
            if (kindB == Fast::kPushInt) {
                b = operand;
            } else if (const int32_t* cellB =
                           IsVarInt(kindB) ? store.IntCell(AreaOf(kindB), operand) : nullptr) {
                b = *cellB;
            } else {
                goto first_alone;
            }
            KSB_BUDGET_SPENDS(2);
            stack.GrowAsPushes(2);
            pc = second + 6;
            KSB_GO_FUSED(kindOp);
        }
    }
}
first_alone:
    stack.Push(cell ? StackValue::Variable(kVarInt, area, index) : StackValue::Int(a));
    pc += 4;
    KSB_NEXT();

drop : {
    const size_t depth = stack.Size();
    if (depth == 0 || stack.IsMarker(depth - 1) || (t.data_on_stack_ && depth <= size_t(t.stack_pos_)))
        goto generic;
    stack.DropTop(1);
    KSB_NEXT();
}

jump:
    if (pc + 4 > len)
        goto generic;
    pc += 4;
    KSB_JUMP(I32(code + pc - 4), pc);
    KSB_NEXT();

#define KSB_JUMP_IF(label, kIfZero)                                                                          \
    label:                                                                                                   \
    if (pc + 4 > len || !PopPlainInt(t, value))                                                              \
        goto generic;                                                                                        \
    pc += 4;                                                                                                 \
    if ((value == 0) == (kIfZero))                                                                           \
        KSB_JUMP(I32(code + pc - 4), pc);                                                                    \
    KSB_NEXT();
    KSB_JUMP_IF(jump_if_zero, true)
    KSB_JUMP_IF(jump_if_not_zero, false)
#undef KSB_JUMP_IF

assign:
    if (!PopPlainCell(t, cell, a, b))
        goto generic;
fused_assign:
    value = *cell = b;
    KSB_PUSH_OR_DROP();

#define KSB_BINARY(F)                                                                                        \
    binary_##F : if (!PopPlainInts(t, a, b)) goto generic;                                                   \
    fused_binary_##F : value = F(a, b);                                                                      \
    KSB_PUSH_OR_BRANCH();
    KSB_LOOP_BINARIES(KSB_BINARY)
#undef KSB_BINARY

#define KSB_COMPOUND(F)                                                                                      \
    compound_##F : if (!PopPlainCell(t, cell, a, b)) goto generic;                                           \
    fused_compound_##F : value = *cell = F(a, b);                                                            \
    KSB_PUSH_OR_DROP();
    KSB_LOOP_COMPOUNDS(KSB_COMPOUND)
#undef KSB_COMPOUND

#if !KSB_THREADED
dispatch:
    switch (kind) {
        case Fast::kGeneric: goto generic;
        case Fast::kPushInt: goto push_int;
        case Fast::kVarInt0:
        case Fast::kVarInt1:
        case Fast::kVarInt2: goto var_int;
        case Fast::kDrop: goto drop;
        case Fast::kJump: goto jump;
        case Fast::kJumpIfZero: goto jump_if_zero;
        case Fast::kJumpIfNotZero: goto jump_if_not_zero;
        case Fast::kAssign: goto assign;
#define KSB_CASE(F)                                                                                          \
    case Fast::kBinary##F: goto binary_##F;
            KSB_LOOP_BINARIES(KSB_CASE)
#undef KSB_CASE
#define KSB_CASE(F)                                                                                          \
    case Fast::kCompound##F: goto compound_##F;
            KSB_LOOP_COMPOUNDS(KSB_CASE)
#undef KSB_CASE
        case Fast::kCount: break;
    }
    goto generic;
dispatch_fused:
    switch (kind) {
        case Fast::kAssign: goto fused_assign;
#define KSB_CASE(F)                                                                                          \
    case Fast::kBinary##F: goto fused_binary_##F;
            KSB_LOOP_BINARIES(KSB_CASE)
#undef KSB_CASE
#define KSB_CASE(F)                                                                                          \
    case Fast::kCompound##F: goto fused_compound_##F;
            KSB_LOOP_COMPOUNDS(KSB_CASE)
#undef KSB_CASE
        default: break;
    }
    goto generic;
#endif
#undef KSB_DISPATCH
#undef KSB_GO_FUSED
#undef KSB_BUDGET_TAKES
#undef KSB_BUDGET_SPENDS
#undef KSB_NEXT
#undef KSB_JUMP
#undef KSB_PUSH_OR_BRANCH
#undef KSB_PUSH_OR_DROP
}

bool ThreadOps::Execute(Thread& t) {
    t.out_of_budget_ = false;
    t.ops_left_ = t.op_budget_;
    return t.op_budget_ != 0 ? Run<true>(t) : Run<false>(t);
}

bool Thread::Execute() { return ThreadOps::Execute(*this); }
