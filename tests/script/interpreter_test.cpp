// The interpreter run on assembled programs: every operator at its edges, calls and returns
// within and across files, the error boxes of failed jumps, bad code, read points and their
// yields; the frame-marker rules of built-in calls; and damaged programs under a budget.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "core/buffer_stream.h"
#include "core/serializer.h"
#include "script/check_table.h"
#include "script/command_table.h"
#include "script/script_errors.h"
#include "script_machine.h"

using namespace script_test;

namespace {

constexpr uint32_t kBadCode = 0x1002;

// v[k] := the value the expression leaves.
std::string Set(int k, const std::string& expr) {
    return "var 0 int " + std::to_string(k) + "\n" + expr + "\nset\ndrop\n";
}

struct Case {
    const char* name;
    std::string source;                             // START: is put before it
    std::vector<std::pair<int32_t, int32_t>> ints;  // area 0 INT index and value afterwards
    uint32_t error = 0;                             // thrown code, 0 for a run that ended
    size_t depth = 2;                               // the two -1 of the start stay
    std::vector<std::string> events = {};
    int steps = 1;
    int32_t stock = 0;
};

// The file the far calls reach.
const char* const kB = "SUB:\n"
                       "var 0 int 0\nint 3\nset\ndrop\n"
                       "ret\n"
                       "JUMPED:\n"
                       "var 0 int 2\nint 4\nset\ndrop\n";

std::vector<Case> Cases() {
    return {
        // Arithmetic wraps in 32 bits.
        {"add wraps", Set(0, "int 0x7fffffff\nint 1\nadd"), {{0, INT_MIN}}},
        {"sub wraps", Set(0, "int -2147483648\nint 1\nsub"), {{0, INT_MAX}}},
        {"mul wraps",
         Set(0, "int 0x10000\nint 0x10000\nmul") + Set(1, "int 0x7fffffff\nint 2\nmul"),
         {{0, 0}, {1, -2}}},
        {"div truncates", Set(0, "int 7\nint -2\ndiv") + Set(1, "int -7\nint 2\ndiv"), {{0, -3}, {1, -3}}},
        {"INT_MIN / -1", Set(0, "int -2147483648\nint -1\ndiv"), {{0, INT_MIN}}},
        {"div by 0", Set(0, "int 1\nint 0\ndiv"), {}, kBadCode, 3},
        {"mod follows a", Set(0, "int -7\nint 2\nmod") + Set(1, "int 7\nint -2\nmod"), {{0, -1}, {1, 1}}},
        {"INT_MIN % -1", Set(0, "int -2147483648\nint -1\nmod"), {{0, 0}}},
        {"mod by 0", Set(0, "int 5\nint 0\nmod"), {}, kBadCode, 3},
        {"neg", Set(0, "int 5\nneg") + Set(1, "int -2147483648\nneg"), {{0, -5}, {1, INT_MIN}}},
        {"bit operators",
         Set(0, "int 12\nint 10\nor") + Set(1, "int 12\nint 10\nand") + Set(2, "int 12\nint 10\nxor") +
             Set(3, "int 0\nnot"),
         {{0, 14}, {1, 8}, {2, 6}, {3, -1}}},
        {"lnot", Set(0, "int 0\nlnot") + Set(1, "int 7\nlnot"), {{0, 1}, {1, 0}}},
        {"comparisons",
         Set(0, "int 2\nint 1\ngt") + Set(1, "int 2\nint 1\nlt") + Set(2, "int 2\nint 2\neq") +
             Set(3, "int 2\nint 2\nne") + Set(4, "int 2\nint 2\nge") + Set(5, "int 3\nint 2\nle"),
         {{0, 1}, {1, 0}, {2, 1}, {3, 0}, {4, 1}, {5, 0}}},
        {"shift right is arithmetic, counts mod 32",
         Set(0, "int -8\nint 1\nshr") + Set(1, "int 5\nint 32\nshr") + Set(2, "int -2147483648\nint -1\nshr"),
         {{0, -4}, {1, 5}, {2, -1}}},
        {"shift left, counts mod 32",
         Set(0, "int 1\nint 31\nshl") + Set(1, "int 1\nint 32\nshl") + Set(2, "int 1\nint -1\nshl") +
             Set(3, "int 3\nint 33\nshl"),
         {{0, INT_MIN}, {1, 1}, {2, INT_MIN}, {3, 6}}},
        {"inc and dec store nothing",
         Set(1, "int 5") + Set(0, "var 0 int 1\ninc") + Set(2, "var 0 int 1\ndec") +
             Set(3, "int 0x7fffffff\ninc"),
         {{0, 6}, {1, 5}, {2, 4}, {3, INT_MIN}}},
        // Short-circuit: b is popped and dropped unread when a decides.
        {"lor with a string b",
         Set(0, "int 1\nstr \"x\"\nlor") + Set(1, "int 0\nint 3\nlor"),
         {{0, 1}, {1, 1}}},
        {"land with a string b",
         Set(0, "int 0\nstr \"x\"\nland") + Set(1, "int 2\nint 3\nland"),
         {{0, 0}, {1, 1}}},
        {"lor reads b when a is 0", Set(0, "int 0\nstr \"x\"\nlor"), {}, 0x1004, 3},
        {"set on BOOL pushes the integer",
         Set(0, "var 0 bool 0\nint 5\nset") + Set(1, "var 0 bool 0"),
         {{0, 5}, {1, 1}}},
        {"index moves the reference",
         Set(0, "int 1") + "var 0 int 0\nint 3\nindex\nint 9\nset\ndrop\n",
         {{0, 1}, {3, 9}}},
        {"set on a literal", "int 1\nint 2\nset\n", {}, 0x1004, 2},
        {"index on a literal", "int 1\nint 2\nindex\n", {}, 0x1004, 2},
        // Variables of every area; the store judges indices and reaches system variables.
        {"areas 1 and 2",
         "var 1 int 3\nint 4\nset\ndrop\nvar 2 int 7\nint 5\nset\ndrop\n" +
             Set(0, "var 1 int 3\nvar 2 int 7\nadd"),
         {{0, 9}}},
        {"a system variable written, added to and read",
         "var 0 int -2\nint 7\nset\ndrop\nvar 0 int -2\nint 3\nadd=\ndrop\n" + Set(0, "var 0 int -2"),
         {{0, 10}}},
        {"an index past the area", Set(0, "var 0 int 8"), {}, 0x1012, 2},
        {"an index moved past the area", "var 0 int 7\nint 1\nindex\nint 1\nadd=\n", {}, 0x1012, 2},
        {"a string variable as an integer", Set(0, "var 0 str 1"), {}, 0x1003, 2},
        {"a string variable stored into", "var 0 str 1\nint 1\nset\n", {}, 0x1003, 2},
        {"a value error leaks nothing", "str \"a\"\nint 1\nadd\n", {}, 0x1004, 2},
        // Case chains compare each label with the same a, which stays on the stack.
        {"case chain",
         "int 2\nint 1\ncase\njnz .one\nint 2\ncase\njnz .two\ndrop\njmp -1\n"
         ".one:\ndrop\n" +
             Set(0, "int 10") + "jmp -1\n.two:\ndrop\n" + Set(0, "int 20"),
         {{0, 20}}},
        {"jz and jnz",
         "int 0\njz .a\n" + Set(0, "int 1") + ".a:\nint 5\njnz .b\n" + Set(1, "int 1") + ".b:\n",
         {{0, 0}, {1, 0}}},
        {"skip4, block and markers cost nothing",
         "skip4 9\nblock \"abc\"\nmark 7\n" + Set(0, "int 1"),
         {{0, 1}}},
        // Calls.
        {"gosub and return",
         "gosub .sub\n" + Set(1, "int 2") + "jmp -1\n.sub:\n" + Set(0, "int 1") + "ret\n",
         {{0, 1}, {1, 2}}},
        {"the outermost return ends the thread", "ret\n" + Set(0, "int 1"), {{0, 0}}, 0, 0},
        {"return at a changed place takes the return point",
         "int 0\nint 1\nret\n" + Set(0, "int 1") + "jmp -1\nTHERE:\n" + Set(1, "int 1") +
             ".retpoint 0 THERE\n",
         {{0, 0}, {1, 1}}},
        {"return with no return point ends the thread", "int 9\nint 1\nret\n" + Set(0, "int 1"), {{0, 0}}},
        {"far gosub and return", "str \"b.q8\"\nstr \"SUB\"\nfgosub\n" + Set(1, "int 7"), {{0, 3}, {1, 7}}},
        {"far jump", "str \"b.q8\"\nstr \"JUMPED\"\nfjmp\n" + Set(0, "int 1"), {{0, 0}, {2, 4}}},
        {"jump and gosub by name",
         "str \"L\"\nngosub\n" + Set(1, "int 2") + "str \"M\"\nnjmp\n" + Set(2, "int 9") + "L:\n" +
             Set(0, "int 1") + "ret\nM:\nskip4 0\n",
         {{0, 1}, {1, 2}, {2, 0}}},
        // Failed jumps and calls: a box, on at the next instruction, the stack as before.
        {"far jump to a missing file",
         "str \"none.q8\"\nstr \"X\"\nfjmp\n" + Set(0, "int 1"),
         {{0, 1}},
         0,
         2,
         {"error-box 0x1000 \"none.q8 : X\""}},
        {"far jump to a missing label",
         "str \"b.q8\"\nstr \"X\"\nfjmp\n" + Set(0, "int 1"),
         {{0, 1}},
         0,
         2,
         {"error-box 0x1000 \"b.q8 : X\""}},
        {"far gosub to a missing file",
         "str \"none.q8\"\nstr \"X\"\nfgosub\n" + Set(0, "int 1"),
         {{0, 1}},
         0,
         2,
         {"error-box 0x1001 \"none.q8 : X\""}},
        {"far gosub to a missing label",
         "str \"b.q8\"\nstr \"X\"\nfgosub\n" + Set(0, "int 1"),
         {{0, 1}},
         0,
         2,
         {"error-box 0x1001 \"b.q8 : X\""}},
        {"jump to a missing name",
         "str \"X\"\nnjmp\n" + Set(0, "int 1"),
         {{0, 1}},
         0,
         2,
         {"error-box 0x100c \"a.q8 : X\""}},
        {"gosub to a missing name",
         "str \"X\"\nngosub\n" + Set(0, "int 1"),
         {{0, 1}},
         0,
         2,
         {"error-box 0x100d \"a.q8 : X\""}},
        {"a failed call inside a gosub returns right",
         "gosub .sub\n" + Set(1, "int 2") +
             "jmp -1\n.sub:\nstr \"X\"\nngosub\nstr \"none.q8\"\nstr \"X\"\nfgosub\nret\n",
         {{1, 2}},
         0,
         2,
         {"error-box 0x100d \"a.q8 : X\"", "error-box 0x1001 \"none.q8 : X\""}},
        // Bad code.
        {"gosub without its marker", ".byte 0x0a\n.int32 0\n" + Set(0, "int 1"), {}, kBadCode},
        {"far gosub without its marker", "str \"b.q8\"\nstr \"SUB\"\n.byte 0x11\n", {}, kBadCode, 4},
        {"gosub by name without its marker", "str \"SUB\"\n.byte 0x16\n", {}, kBadCode, 3},
        {"opcode 0x00", ".byte 0x00", {}, kBadCode},
        {"opcode 0x12", ".byte 0x12", {}, kBadCode},
        {"opcode 0x80", ".byte 0x80", {}, kBadCode},
        {"opcode 0x81", ".byte 0x81", {}, kBadCode},
        {"opcode 0x99", ".byte 0x99", {}, kBadCode},
        {"opcode 0xf1", ".byte 0xf1", {}, kBadCode},
        {"opcode 0xff", ".byte 0xff", {}, kBadCode},
        {"cut int", ".byte 0x03 1 0 0", {}, kBadCode},
        {"cut jump does not go to 0", ".byte 0x07 0 0", {}, kBadCode},
        {"string count past the end", ".byte 0x02\n.wstrn 3\n.byte 0x41 0", {}, kBadCode},
        {"block with a negative n", ".byte 0x0c\n.int32 0 -6\n" + Set(0, "int 1"), {}, kBadCode},
        {"block past the end", ".byte 0x0c\n.int32 9 5\n.byte 1 2", {}, kBadCode},
        {"jump outside the code", "jmp 100000", {}, kBadCode},
        {"jump to -1 ends", "jmp -1\n" + Set(0, "int 1"), {{0, 0}}},
        {"pop from an empty stack", "drop\ndrop\ndrop\n", {}, kBadCode, 0},
        {"a string count of -1 is \"\", the label of offset 0",
         "str \"b.q8\"\n.byte 0x02\n.wstrn -1\nfjmp\n",
         {{0, 3}},
         0,
         0},
        // Output, read points and yields.
        {"message yields",
         "msg \"héllo \\\"x\\\"\"\n" + Set(0, "int 1"),
         {{0, 1}},
         0,
         2,
         {"msg \"héllo \\\"x\\\"\""},
         2},
        {"trace does not", "trace \"t\\n\"\n" + Set(0, "int 1"), {{0, 1}}, 0, 2, {"trace \"t\\u000a\""}, 1},
        {"read points, stock 0",
         "rp 0\nrp0 1\nrp1 2\n",
         {},
         0,
         2,
         {"read-point 0 snapshot 0", "read-point 1 snapshot 1", "read-point 2 snapshot 1"},
         3,
         0},
        {"read points, stock 1",
         "rp 0\nrp0 1\nrp1 2\n",
         {},
         0,
         2,
         {"read-point 0 snapshot 0", "read-point 1 snapshot 0", "read-point 2 snapshot 1"},
         2,
         1},
        {"read points, stock 2",
         "rp 0\nrp0 1\nrp1 2\n",
         {},
         0,
         2,
         {"read-point 0 snapshot 0", "read-point 1 snapshot 0", "read-point 2 snapshot 0"},
         1,
         2},
        {"a call without a handler yields and drops its arguments",
         "cmd 0x1234 1 \"s\" var 0 str 2\n" + Set(0, "int 1"),
         {{0, 1}},
         0,
         2,
         {"call 0x1234 argc 3 1 \"s\" var 0 str 2"},
         3},
    };
}

}  // namespace

TEST(Interpreter, ProgramTable) {
    for (Case c : Cases()) {
        ScriptMachine m;
        m.Write("b.q8", kB);
        m.Write("a.q8", "START:\n" + c.source);
        m.host.stockRequest = c.stock;
        Thread* t = m.Start();
        ASSERT_NE(t, nullptr) << c.name;
        const RunResult r = ScriptMachine::Run(*t);
        EXPECT_EQ(r.error, c.error) << c.name;
        EXPECT_EQ(r.ended, c.error == 0) << c.name;
        if (c.error == 0) {
            EXPECT_EQ(r.steps, c.steps) << c.name;
        }
        EXPECT_EQ(t->Depth(), c.depth) << c.name;
        for (auto [index, value] : c.ints)
            EXPECT_EQ(m.store.GetInt(0, index), value) << c.name << ": v" << index;
        EXPECT_EQ(m.host.events, c.events) << c.name;
    }
}

// Compound assignment runs * / % + - << >> AND OR XOR in opcode order, not the order of
// 0x83-0x90; raw opcodes, so that the assembler's names cannot hide a wrong order.
TEST(Interpreter, CompoundAssignmentOrder) {
    const struct {
        int opcode;
        int32_t result;  // -61 op 5
    } cases[] = {{0x9b, -305},  {0x9c, -12}, {0x9d, -1}, {0x9e, -56}, {0x9f, -66},
                 {0xa0, -1952}, {0xa1, -2},  {0xa2, 1},  {0xa3, -57}, {0xa4, -58}};
    for (const auto& c : cases) {
        ScriptMachine m;
        m.Write("a.q8", "START:\n" + Set(0, "int -61") +
                            Set(1, "var 0 int 0\nint 5\n.byte " + std::to_string(c.opcode)));
        Thread* t = m.Start();
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(ScriptMachine::Run(*t).ended) << c.opcode;
        EXPECT_EQ(m.store.GetInt(0, 0), c.result) << "stored by " << c.opcode;
        EXPECT_EQ(m.store.GetInt(0, 1), c.result) << "pushed by " << c.opcode;
    }
}

// 0x20-0x22 set LastReadPoint and the wait object; the point left behind counts as read.
TEST(Interpreter, ReadPointsSetTheWaitObject) {
    ScriptMachine m;
    m.Write("a.q8", "START:\n.readpoints 4\nrp 1\nrp1 2\n");
    m.host.stockRequest = 2;
    Thread* t = m.Start();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->LastReadPoint(), -1);
    EXPECT_TRUE(ScriptMachine::Run(*t).ended);
    EXPECT_EQ(t->LastReadPoint(), 2);
    ReadCheck* table = m.host.readChecks.Find(u"a.q8");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(m.host.waitObject, table);
    EXPECT_EQ(m.host.waitArgument, 2);
    EXPECT_TRUE(m.host.waitRefused);
    EXPECT_FALSE(table->Refuses(1));
    EXPECT_TRUE(table->Refuses(2));
}

TEST(Interpreter, HoldSitsOutOneStep) {
    ScriptMachine m;
    m.Write("a.q8", "START:\n" + Set(0, "int 1"));
    Thread* t = m.Start();
    ASSERT_NE(t, nullptr);
    t->SetHold(true);
    EXPECT_TRUE(t->Step());
    EXPECT_EQ(m.store.GetInt(0, 0), 0);
    EXPECT_FALSE(t->Step());
    EXPECT_TRUE(t->Ended());
    EXPECT_EQ(m.store.GetInt(0, 0), 1);
}

TEST(Interpreter, StartReportsAMissingLabelAndRunsFromZero) {
    ScriptMachine m;
    m.Write("a.q8", Set(0, "int 1") + "START:\n" + Set(1, "int 1"));
    EXPECT_TRUE(m.banks.HasLabel(u"a.q8", u"START"));
    EXPECT_TRUE(m.banks.HasLabel(u"a.q8", u""));
    EXPECT_FALSE(m.banks.HasLabel(u"a.q8", u"NONE"));
    EXPECT_FALSE(m.banks.HasLabel(u"none.q8", u"START"));
    EXPECT_TRUE(m.banks.Entries().empty()) << "asking keeps nothing loaded";

    Thread t(m.host);
    bool found = true;
    EXPECT_FALSE(t.Start(3, u"none.q8", u"START", 0, &found));
    EXPECT_EQ(t.Reader(), nullptr);
    EXPECT_EQ(t.Depth(), 0u);
    ASSERT_TRUE(t.Start(3, u"a.q8", u"NONE", 7, &found));
    EXPECT_FALSE(found);
    EXPECT_EQ(t.No(), 3);
    EXPECT_EQ(t.Type(), 7);
    EXPECT_EQ(t.Position(), 0);
    EXPECT_TRUE(ScriptMachine::Run(t).ended);
    EXPECT_EQ(m.store.GetInt(0, 0), 1);
    EXPECT_EQ(m.store.GetInt(0, 1), 1);
}

namespace {

// Commands for the frame-marker table: 2 takes every argument, 3 takes one and throws, 4
// takes one more than it was given.
void AddCommands(ScriptMachine& m, std::vector<std::string>& seen) {
    m.host.commands.Set(2, [&seen](CommandArgs& args) {
        while (args.Left() > 0) {
            TScriptValue& top = args.Top();
            seen.push_back(top.GetType() == 2 ? "s" : std::to_string(top.GetInt()));
            args.Pop();
        }
    });
    m.host.commands.Set(3, [](CommandArgs& args) {
        args.PopInt();
        throw TError(0x4321);
    });
    m.host.commands.Set(4, [](CommandArgs& args) {
        for (int32_t i = 0; i <= args.Count(); ++i)
            args.Pop();
    });
}

}  // namespace

// The frame marker is the thread's own Data: nothing pops it but the end of a call, no call
// runs without it, and it is never on the stack twice.
TEST(Interpreter, FrameMarkerRules) {
    const struct {
        const char* name;
        const char* source;
        uint32_t error;
        size_t depth;
        std::vector<std::string> seen;
    } cases[] = {
        {"0x06 then 0x04", "frame\ndrop\n", kBadCode, 3, {}},
        {"0x06 then an operator", "frame\nint 1\nadd\n", kBadCode, 3, {}},
        {"0x06 twice", "frame\nframe\n", kBadCode, 3, {}},
        {"0x05 alone", "call 1\n", kBadCode, 2, {}},
        {"a second 0x05", "frame\ncall 1\ncall 1\n", kBadCode, 2, {}},
        {"case may read the marker", "frame\nint 0\ncase\ncall 2\n", 0, 2, {"1"}},
        {"arguments last pushed first", "frame\nint 1\nint 2\nstr \"x\"\ncall 2\n", 0, 2, {"s", "2", "1"}},
        {"a handler that throws", "frame\nint 1\nint 2\ncall 3\n", 0x4321, 2, {}},
        {"a handler reaching for the marker", "frame\nint 1\ncall 4\n", kBadCode, 2, {}},
        {"a cut command id", "frame\nint 1\n.byte 0x05 1 0\n", kBadCode, 2, {}},
    };
    for (const auto& c : cases) {
        ScriptMachine m;
        std::vector<std::string> seen;
        AddCommands(m, seen);
        m.Write("a.q8", std::string("START:\n") + c.source);
        Thread* t = m.Start();
        ASSERT_NE(t, nullptr);
        const RunResult r = ScriptMachine::Run(*t);
        EXPECT_EQ(r.error, c.error) << c.name;
        EXPECT_EQ(t->Depth(), c.depth) << c.name;
        EXPECT_EQ(seen, c.seen) << c.name;
        if (c.depth == 2) {
            EXPECT_FALSE(t->DataOnStack()) << c.name;
            EXPECT_EQ(t->StackPos(), 0) << c.name;
        }
        EXPECT_EQ(t->Data().GetInt(), 0) << c.name;
    }
}

// Data-on-stack is not saved: a thread loaded between 0x06 and 0x05 holds an owned copy of
// the marker, which 0x05 finds by StackPos and deletes.
TEST(Interpreter, SaveAndLoadBetweenFrameAndCall) {
    ScriptMachine m;
    std::vector<std::string> seen;
    AddCommands(m, seen);
    m.Write("a.q8", "START:\nframe\nint 5\ncall 2\n" + Set(0, "int 1"));
    Thread* t = m.Start();
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->Step());
    ASSERT_TRUE(t->DataOnStack());
    TBufferStream saved;
    {
        TSerializer out(&saved, true, false);
        t->Serialize(out);
    }
    saved.Seek(0, kSeekBegin);
    Thread loaded(m.host);
    TSerializer in(&saved, false, false);
    loaded.Serialize(in);
    m.threads.FreeThreadSlot(0).reset();  // the saved one goes, Data and all
    EXPECT_FALSE(loaded.DataOnStack());
    EXPECT_EQ(loaded.StackPos(), 3);
    EXPECT_EQ(loaded.Depth(), 3u);
    const RunResult r = ScriptMachine::Run(loaded);
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(seen, std::vector<std::string>{"5"});
    EXPECT_EQ(loaded.Depth(), 2u);
    EXPECT_EQ(loaded.StackPos(), 0);
    EXPECT_EQ(m.store.GetInt(0, 0), 1);
}

// A task may move the thread while it sits between 0x06 and 0x05 (0x06 yields): the seek drops
// that call, live or loaded from a save, so the next call at the target runs; a bad target
// leaves everything as it was.
TEST(Interpreter, SeekingFromOutsideDropsAPendingCall) {
    for (const bool loadedThread : {false, true}) {
        for (const bool gosub : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << (loadedThread ? "loaded" : "live") << (gosub ? " gosub" : " jump"));
            ScriptMachine m;
            std::vector<std::string> seen;
            AddCommands(m, seen);
            m.Write("a.q8", "START:\nframe\nint 5\ncall 2\nint -1\ndrop\nTARGET:\nframe\nint 7\ncall 2\n");
            Thread* live = m.Start();
            ASSERT_NE(live, nullptr);
            ASSERT_TRUE(live->Step());
            ASSERT_TRUE(live->DataOnStack());
            Thread loaded(m.host);
            Thread* t = live;
            if (loadedThread) {
                TBufferStream saved;
                {
                    TSerializer out(&saved, true, false);
                    live->Serialize(out);
                }
                saved.Seek(0, kSeekBegin);
                TSerializer in(&saved, false, false);
                loaded.Serialize(in);
                t = &loaded;
            }
            const int64_t before = t->Position();
            EXPECT_FALSE(gosub ? t->SeekGosub(100000, 9) : t->SeekLabel(100000));
            EXPECT_EQ(t->Position(), before);
            EXPECT_EQ(t->StackPos(), 3);
            const int32_t target = t->Reader()->Code().FindLabel(u"TARGET");
            ASSERT_TRUE(gosub ? t->SeekGosub(target, 9) : t->SeekLabel(target));
            EXPECT_FALSE(t->DataOnStack());
            EXPECT_EQ(t->StackPos(), 0);
            // The two -1s of the start, and the gosub's id and return position.
            EXPECT_EQ(t->Depth(), gosub ? 4u : 2u);
            const RunResult r = ScriptMachine::Run(*t);
            EXPECT_EQ(r.error, 0u);
            EXPECT_EQ(seen, std::vector<std::string>{"7"});
        }
    }
}

// Every cut and bit flip of a small program runs 1,000 steps under an opcode budget without
// a crash, a hang or a leak: it ends, throws a TError, or is still running.
TEST(Interpreter, DamagedProgramsRunSafelyUnderABudget) {
    const std::string source =
        "START:\n" + Set(0, "int 0") +
        ".loop:\nvar 0 int 0\nint 20\nlt\njz .out\nvar 0 int 0\nint 1\nadd=\ndrop\ngosub .sub\n"
        "str \"b.q8\"\nstr \"SUB\"\nfgosub\njmp .loop\n"
        ".out:\nmsg \"done\"\nrp0 1\nblock \"ab\"\ncmd 5 1 \"a\"\nstr \"X\"\nngosub\nret\n"
        ".sub:\nret\n";
    const q8_writer::Bytes good = q8_writer::Assemble(source);
    ScriptMachine m;
    m.Write("b.q8", "SUB:\nret\n");
    // Held, so that the far calls do not load it again each time.
    std::unique_ptr<TCodeReader> keep = m.banks.Acquire(u"b.q8");
    auto run = [&](const q8_writer::Bytes& file) {
        m.WriteBytes("v.q8", file);
        if (!m.threads.RegisterObject(0, u"v.q8", u"START", 0))
            return RunResult{};
        Thread& t = *m.threads.At(0);
        std::unique_ptr<TCodeReader> keepCaller = m.banks.Acquire(u"v.q8");
        t.SetOpBudget(50);
        const RunResult r = ScriptMachine::Run(t, 1000);
        m.threads.FreeThreadSlot(0).reset();
        m.banks.Release(std::move(keepCaller));
        return r;
    };
    const RunResult whole = run(good);
    EXPECT_TRUE(whole.ended);
    EXPECT_EQ(whole.error, 0u);
    for (size_t cut = 0; cut < good.size(); ++cut)
        run(q8_writer::Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));
    for (size_t bit = 0; bit < good.size() * 8; ++bit) {
        q8_writer::Bytes flipped = good;
        flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        run(flipped);
    }
    m.banks.Release(std::move(keep));
    EXPECT_TRUE(m.banks.Entries().empty()) << "every reader given back";
}

// The budget counts opcodes per Execute call: an endless loop gives the frame back.
TEST(Interpreter, OpcodeBudget) {
    ScriptMachine m;
    m.Write("a.q8", "START:\n.top:\nskip4 0\njmp .top\n");
    Thread* t = m.Start();
    ASSERT_NE(t, nullptr);
    t->SetOpBudget(7);
    EXPECT_TRUE(t->Execute());
    EXPECT_TRUE(t->OutOfBudget());
    EXPECT_EQ(t->Position(), 5) << "seven opcodes: skip4, jmp, skip4, jmp, skip4, jmp, skip4";
}

// An operator followed by a drop or a conditional jump does both at once; the pair must leave
// what the two opcodes leave apart, count as two against the budget, and split when the budget
// ends between them or the jump's operand is cut.
TEST(Interpreter, OperatorPairs) {
    struct PairCase {
        const char* name;
        const char* source;
        uint32_t budget;  // 0: run to the end
        int32_t v0;
        size_t depth;
        int64_t position;  // where the budget left it; -1 for a run to the end
        uint32_t error;
    };
    const char* const loop = "START:\n.top:\nvar 0 int 0\nint 1\nadd=\ndrop\njmp .top\n";
    const PairCase cases[] = {
        {"add= and drop count two", loop, 7, 1, 4, 10, 0},
        {"the budget ends between add= and drop", loop, 3, 1, 3, 11, 0},
        {"the budget ends after the pair", loop, 4, 1, 2, 12, 0},
        {"lt then jz taken", "START:\nint 2\nint 1\nlt\njz .no\nvar 0 int 0\nint 5\nset\ndrop\n.no:\n", 0, 0,
         2, -1, 0},
        {"lt then jz not taken", "START:\nint 1\nint 2\nlt\njz .no\nvar 0 int 0\nint 5\nset\ndrop\n.no:\n", 0,
         5, 2, -1, 0},
        {"eq then jnz taken", "START:\nint 3\nint 3\neq\njnz .yes\nint 9\n.yes:\n", 0, 0, 2, -1, 0},
        {"a jz cut after lt finds the result pushed", "START:\nint 1\nint 2\nlt\n.byte 8 0 0\n", 0, 0, 3, -1,
         kBadCode},
        {"a jz to a bad target after gt", "START:\nint 1\nint 2\ngt\njz 9999\n", 0, 0, 2, -1, kBadCode},
        {"set then drop", "START:\nvar 0 int 0\nint 6\nset\ndrop\n", 0, 6, 2, -1, 0},
        {"set left on the stack", "START:\nvar 0 int 0\nint 6\nset\n", 0, 6, 3, -1, 0},
    };
    for (const PairCase& c : cases) {
        ScriptMachine m;
        m.Write("a.q8", c.source);
        Thread* t = m.Start();
        ASSERT_NE(t, nullptr) << c.name;
        uint32_t error = 0;
        try {
            t->SetOpBudget(c.budget);
            const bool yielded = t->Execute();
            EXPECT_EQ(yielded, c.budget != 0) << c.name;
            EXPECT_EQ(t->OutOfBudget(), c.budget != 0) << c.name;
            if (c.position >= 0) {
                EXPECT_EQ(t->Position(), c.position) << c.name;
            }
        } catch (const TError& e) {
            error = e.code;
        }
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(m.store.GetInt(0, 0), c.v0) << c.name;
        EXPECT_EQ(t->Depth(), c.depth) << c.name;
    }
}

namespace {

// A run's whole outcome: the error, the store's integers and flags, the host's record of system
// variables and events, and the thread's saved record (position, stack and its capacity).
struct Outcome {
    uint32_t error = 0;
    std::vector<int32_t> values;
    std::vector<std::pair<int32_t, int32_t>> written;
    std::vector<int32_t> asked;
    std::vector<std::string> events;
    std::vector<uint8_t> record;
    bool operator==(const Outcome&) const = default;
};

// Runs from the label to the end or an error: as the game does, or one opcode per Execute call
// (a budget of 1, so that nothing runs together).
Outcome RunFrom(ScriptMachine& m, const std::u16string& label, bool oneAtATime) {
    // Set from outside, so that the stack's capacity is the program's own.
    m.store.SetInt(0, 1, 6);
    m.store.SetInt(2, 3, -7);
    m.store.SetBool(0, 1, true);
    m.store.SetInt(0, -2, 3);
    m.host.events.clear();
    m.host.written.clear();
    m.host.asked.clear();
    Outcome out;
    Thread* t = m.Start("a.q8", label);
    if (!t)
        return out;
    t->SetOpBudget(oneAtATime ? 1 : 0);
    try {
        while (t->Execute() && t->OutOfBudget()) {}
    } catch (const TError& e) {
        out.error = e.code;
    }
    for (int32_t area = 0; area < 3; ++area) {
        for (int32_t i = 0; i < 8; ++i) {
            out.values.push_back(m.store.GetInt(area, i));
            out.values.push_back(m.store.GetBool(area, i));
        }
    }
    out.written = m.host.written;
    out.asked = m.host.asked;
    out.events = m.host.events;
    TBufferStream saved;
    {
        TSerializer archive(&saved, true, false);
        t->Serialize(archive);
    }
    out.record.assign(saved.GetData(), saved.GetData() + saved.Size());
    m.threads.FreeThreadSlot(0).reset();
    return out;
}

}  // namespace

// The loop runs two operands and their operator as one, and an operator with the drop or
// conditional jump after it. Whatever the operands (literals, variables, a system variable, a
// bad index, a flag, a string), the operator and what follows (inside a call's frame too), the
// program must leave what it leaves run one opcode at a time, to the saved stack's capacity.
TEST(Interpreter, OpcodesRunTogetherLeaveWhatTheyLeaveApart) {
    const char* const operands[] = {"int 5",        "int 0",       "var 0 int 1",  "var 2 int 3",
                                    "var 0 int -2", "var 0 int 8", "var 0 bool 1", "str \"s\""};
    const char* const operators[] = {
        "add", "sub", "mul",  "or",   "and",  "xor",  "shl",  "shr",  "gt",  "lt",   "eq",  "ne",   "ge",
        "le",  "set", "mul=", "add=", "sub=", "shl=", "shr=", "and=", "or=", "xor=", "div", "mod=", "lor"};
    // @ is the label after the first two of three traces; the traces leave the stack as it is,
    // so that its saved capacity is the most it held.
    const char* const tails[] = {
        "", "drop\n", "jz @\n", "jnz @\n", "jz 2147483647\n", "jnz -1\n", "drop\ndrop\ndrop\n"};
    // One file of programs, each from its label P<n> to a jump to the end.
    std::string file;
    std::vector<std::string> sources;
    for (const char* frame : {"", "frame\n"}) {
        for (const char* a : operands) {
            for (const char* b : operands) {
                for (const char* op : operators) {
                    for (const char* tail : tails) {
                        const std::string n = std::to_string(sources.size());
                        std::string jumps = tail;
                        if (const size_t at = jumps.find('@'); at != std::string::npos)
                            jumps.replace(at, 1, "T" + n);
                        sources.push_back(std::string(frame) + a + "\n" + b + "\n" + op + "\n" + jumps +
                                          "trace \"1\"\ntrace \"2\"\nT" + n + ":\ntrace \"3\"\njmp -1\n");
                        file += "P" + n + ":\n" + sources.back();
                    }
                }
            }
        }
    }
    ScriptMachine m;
    m.Write("a.q8", file);
    std::unique_ptr<TCodeReader> keep = m.banks.Acquire(u"a.q8");  // loaded once
    for (size_t n = 0; n < sources.size(); ++n) {
        const std::u16string label = u"P" + Wide(std::to_string(n));
        const Outcome together = RunFrom(m, label, false);
        const Outcome apart = RunFrom(m, label, true);
        EXPECT_TRUE(together == apart) << sources[n];
    }
    m.banks.Release(std::move(keep));
}
