// Threads saved and loaded: the "Thread" record byte for byte, where a loaded thread goes on
// when its code file has changed, hostile records, and the table of 256 slots with its
// "ThreadID" loop and the thread variables it answers.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/buffer_stream.h"
#include "core/serializer.h"
#include "script/interpreter.h"
#include "script_machine.h"
#include "script_test_bytes.h"

using namespace script_test;

namespace {

Bytes Save(const std::function<void(TSerializer&)>& serialize) {
    TBufferStream stream;
    TSerializer out(&stream, true, false);
    serialize(out);
    return StreamBytes(stream);
}

// Loads the bytes; the code of the TError it threw, 0 when it loaded.
uint32_t Load(const Bytes& bytes, const std::function<void(TSerializer&)>& serialize) {
    // The stream is given writable memory, so it works on a copy that lives until the load is
    // over. An exception other than TError is not caught and fails the test.
    Bytes copy = bytes;
    TBufferStream stream(copy.data(), static_cast<uint32_t>(copy.size()));
    TSerializer in(&stream, false, false);
    try {
        serialize(in);
    } catch (const TError& e) {
        return e.code;
    }
    return 0;
}

// The defaults describe a thread that has run `msg "a"`: one opcode byte, four for the count and
// two of text make position 7. The data is the code that follows, `int 258`: opcode 3, then 0x0102
// with its low byte first. A test that changes size must change data to match.
struct RecordFields {
    uint8_t enable = 1;
    int32_t pos = 7;
    uint8_t size = 5;
    Bytes data = FromHex("03 02 01 00 00");
};

// The record of a thread of "a.q8" saved after `msg "a"`, with slot 5, type 9 and hold set.
Bytes ThreadRecord(const RecordFields& f = {}) {
    ByteBuilder b;
    b.U8('T').U8(0).U8('S').U8(0).U8(f.enable);
    // With enable 0 the name and the first position are left out, but the position after the
    // closing mark is still written.
    if (f.enable)
        b.WStr(u"a.q8").I32(f.pos);
    b.U8('S').U8(0).I32(f.pos).U8(f.size).Append(f.data).I32(-1);
    b.U8('V').U8(0).I32(2).I32(2);
    b.U8(0).U8(3).I32(-1).U8(0).U8(3).I32(-1);  // INT literals -1 and -1
    b.U8('V').U8(0);
    // No takes two bytes, so from No to the end there are 2 + 4 + 1 + 4 + 2 = 13 bytes. Tests
    // below count back from the end by these sizes and must change if a field does.
    b.U8(5).U8(0).I32(9).U8(0x01).I32(0);  // No, Type, Flag (hold), StackPos
    b.U8('T').U8(0);
    return b.Build();
}

constexpr std::string_view kRecordSource = "START:\nmsg \"a\"\nint 258\n";

}  // namespace

// The saved bytes are compared with the hand-built record first, so a mistake made alike in saving
// and loading would still show. Saving the loaded thread again must then give the same bytes.
TEST(ThreadRecord, Bytes) {
    ScriptMachine m;
    m.Write("a.q8", kRecordSource);
    Thread t(m.host);
    ASSERT_TRUE(t.Start(5, u"a.q8", u"START", 9));
    ASSERT_TRUE(t.Execute());
    t.SetHold(true);
    const Bytes record = Save([&](TSerializer& a) { t.Serialize(a); });
    EXPECT_EQ(record, ThreadRecord());

    Thread back(m.host);
    EXPECT_EQ(Load(record, [&](TSerializer& a) { back.Serialize(a); }), 0u);
    EXPECT_EQ(back.GetScriptName(), u"a.q8");
    EXPECT_EQ(back.Position(), 7);
    EXPECT_EQ(back.No(), 5);
    EXPECT_EQ(back.Type(), 9);
    EXPECT_TRUE(back.Hold());
    EXPECT_FALSE(back.Ended());
    EXPECT_EQ(back.LastReadPoint(), -1);
    EXPECT_EQ(back.Depth(), 2u);
    EXPECT_EQ(Save([&](TSerializer& a) { back.Serialize(a); }), record);
}

// A record that fails leaves the thread as it was and its code file given back.
TEST(ThreadRecord, HostileRecords) {
    // The record really holds 200 bytes of data, so it is the size that is refused and not a lack
    // of input.
    RecordFields big;
    big.size = 200;
    big.data.assign(200, 0);
    RecordFields noCode;
    noCode.enable = 0;
    Bytes badFlag = ThreadRecord();
    // Counting back over the closing mark, StackPos, Flag, Type and No, and then the two bytes of
    // the mark itself, lands on its 'V'.
    badFlag[badFlag.size() - 2 - 4 - 1 - 4 - 2 - 2] = 'X';  // the stack's closing mark
    const struct {
        const char* name;
        Bytes record;
        uint32_t error;
    } cases[] = {
        {"Size 200", ThreadRecord(big), 0x100D},
        {"Enable 0", ThreadRecord(noCode), 0x100D},
        {"a broken mark inside", badFlag, 0x100D},
        {"a file that no longer loads",
         [] {
             Bytes b = ThreadRecord();
             // Five bytes of marks and flag and four of count come before the name. 'x' is 0x78,
             // and less the 8 added for four units it reads as 'p', so the record asks for "p.q8",
             // which the folder does not have.
             b[9] = 'x';  // first scrambled byte of the name
             return b;
         }(),
         0x100c},
    };
    for (const auto& c : cases) {
        ScriptMachine m;
        m.Write("a.q8", kRecordSource);
        Thread t(m.host);
        ASSERT_TRUE(t.Start(2, u"a.q8", u"START", 4));
        EXPECT_EQ(Load(c.record, [&](TSerializer& a) { t.Serialize(a); }), c.error) << c.name;
        EXPECT_EQ(t.No(), 2) << c.name;
        EXPECT_EQ(t.Position(), 0) << c.name;
        ASSERT_EQ(m.banks.Entries().size(), 1u) << c.name;
        // One use is left, the one held by t itself.
        EXPECT_EQ(m.banks.Entries().front().uses, 1) << c.name << ": the failed load's reader given back";
    }
}

// Where a loaded thread goes on. The old program is run to its second message (after read
// point 1) and saved; the new one says with HERE where the thread must be afterwards.
enum class Resumes { kLabel, kSaved, kEnd };

// In the rows below a thread stays put when the code at its position still matches. Otherwise it
// goes on after the first read point numbered LastReadPoint or higher, or, with -1, after the
// first block or read point. Failing that it takes the first read point ending at or past the
// saved position, and last the saved position itself, held to the file's end.
TEST(ThreadRecord, Resync) {
    using enum Resumes;
    const std::string threePoints = "START:\nrp 0\nmsg \"a\"\nrp 1\nmsg \"b\"\nHERE:\nrp 2\nmsg \"c\"\n";
    // A read point takes 5 bytes and a one-letter message 7, so the old program is saved at 24 of
    // 36. In the row found by position the read points end at 5, 19 and 33, and 33 is the first
    // not before 24. Where the position stays, 24 falls inside a message that runs from 12 to 31
    // and is kept all the same.
    const struct {
        const char* name;
        std::string before;
        int steps;  // before the save
        std::string after;
        int32_t lastReadPoint;
        Resumes where;
    } cases[] = {
        {"unchanged (12 bytes were left)", threePoints, 2, threePoints, 1, kLabel},
        {"the same bytes, more after", threePoints, 2, threePoints + "msg \"d\"\n", 1, kLabel},
        {"text added before the point", threePoints, 2,
         "START:\nmsg \"zzz\"\nrp 0\nmsg \"a\"\nrp 1\nHERE:\nmsg \"b\"\nrp 2\nmsg \"c\"\n", 1, kLabel},
        {"by position when no number is high enough", threePoints, 2,
         "START:\nrp 0\nmsg \"A!\"\nrp 0\nmsg \"B!\"\nrp 0\nHERE:\nmsg \"c\"\n", 1, kLabel},
        {"LastReadPoint -1, a block first", "START:\nmsg \"a\"\nmsg \"b\"\n", 1,
         "START:\nmsg \"x\"\nblock \"xy\"\nHERE:\nrp 0\nmsg \"a\"\n", -1, kLabel},
        {"LastReadPoint -1, a read point first", "START:\nmsg \"a\"\nmsg \"b\"\n", 1,
         "START:\nmsg \"x\"\nrp 3\nHERE:\nblock \"xy\"\nmsg \"a\"\n", -1, kLabel},
        {"no read point left: the position stays", threePoints, 2,
         "START:\nrp 0\nmsg \"q\"\nmsg \"aaaaaaa\"\nmsg \"bbbbbbbb\"\n", 1, kSaved},
        {"a shorter file without read points: the end", threePoints, 2, "START:\nmsg \"a\"\n", 1, kEnd},
        {"a shorter file with a read point", threePoints, 2, "START:\nrp 1\nHERE:\nmsg \"b\"\n", 1, kLabel},
        {"a negative string count does not step back", threePoints, 2,
         "START:\n.byte 0x02\n.wstrn -1\nrp 1\nHERE:\nmsg \"b\"\n", 1, kLabel},
        {"a block with negative L ends the scan", threePoints, 2,
         "START:\nmsg \"zzz\"\n.byte 0x0c\n.int32 -9 0\nrp 1\nmsg \"b\"\n", 1, kSaved},
    };
    for (const auto& c : cases) {
        ScriptMachine m;
        m.host.stockRequest = 2;
        m.Write("a.q8", c.before);
        Thread* t = m.Start();
        ASSERT_NE(t, nullptr) << c.name;
        for (int i = 0; i < c.steps; ++i)
            ASSERT_TRUE(t->Step()) << c.name;
        EXPECT_EQ(t->LastReadPoint(), c.lastReadPoint) << c.name;
        const int64_t saved = t->Position();
        const Bytes record = Save([&](TSerializer& a) { t->Serialize(a); });
        // The thread has to go before the file is rewritten. The empty bank list shows that no
        // entry of the old program is left for the load to find.
        m.threads.FreeThreadSlot(0).reset();
        ASSERT_TRUE(m.banks.Entries().empty());

        m.Write("a.q8", c.after);
        Thread back(m.host);
        ASSERT_EQ(Load(record, [&](TSerializer& a) { back.Serialize(a); }), 0u) << c.name;
        const TCodeObject& code = back.Reader()->Code();
        // HERE is looked up in the code the loaded thread reads, so the expected position follows
        // the new program.
        const int64_t expected = c.where == kLabel   ? code.FindLabel(u"HERE")
                                 : c.where == kSaved ? saved
                                                     : int64_t(back.Reader()->Length());
        EXPECT_EQ(back.Position(), expected) << c.name;
    }
}

TEST(ThreadRecord, ScansDirectly) {
    // rp 4 at 0; a string with count -1 at 5; a block at 10 (L = 6, n = 2); an int at 21;
    // rp 7 at 26.
    const Bytes code = ByteBuilder()
                           .U8(0x20)
                           .I32(4)
                           .U8(0x02)
                           .I32(-1)
                           .U8(0x0c)
                           .I32(6)
                           .I32(2)
                           .Raw("xy")
                           .U8(0x03)
                           .I32(1)
                           .U8(0x22)
                           .I32(7)
                           .Build();
    const auto size = static_cast<uint32_t>(code.size());
    // The result is the position after the read point, not its start. The number asked for is a
    // minimum: 5 finds rp 7, which ends at 31, and 8 finds nothing.
    EXPECT_EQ(FindReadPoint(code.data(), size, 0), 5);
    EXPECT_EQ(FindReadPoint(code.data(), size, 5), 31);
    EXPECT_EQ(FindReadPoint(code.data(), size, 8), -1);
    EXPECT_EQ(FindReadPoint(code.data(), size, -1), 5) << "the read point comes first";
    // Without the first five bytes the block starts at 5 and takes 1 + 4 + 6 = 11 bytes, so the
    // answer is 16.
    EXPECT_EQ(FindReadPoint(code.data() + 5, size - 5, -1), 16) << "the block comes first";
    // A read point that ends exactly at the given position counts, so 5 gives 5, while 6 moves on
    // to the one ending at 31.
    EXPECT_EQ(FindReadPointFrom(code.data(), size, 5), 5);
    EXPECT_EQ(FindReadPointFrom(code.data(), size, 6), 31);
    EXPECT_EQ(FindReadPointFrom(code.data(), size, 32), -1);
    EXPECT_EQ(FindReadPoint(code.data(), size - 1, 5), -1) << "a cut operand ends the scan";
}

// ---- The table of 256 slots

TEST(ThreadTable, RegisterFreeAndTheCurrentSlot) {
    ScriptMachine m;
    m.Write("a.q8", "START:\nmsg \"a\"\n");
    TThreadTable& table = m.threads;
    EXPECT_TRUE(table.RegisterObject(3, u"a.q8", u"START", 1));
    EXPECT_FALSE(table.RegisterObject(3, u"a.q8", u"START", 1)) << "taken";
    EXPECT_FALSE(table.RegisterObject(-1, u"a.q8", u"START", 1));
    EXPECT_FALSE(table.RegisterObject(256, u"a.q8", u"START", 1));
    EXPECT_FALSE(table.RegisterObject(4, u"none.q8", u"START", 1));
    EXPECT_TRUE(table.RegisterObject(200, u"a.q8", u"MISSING", 1)) << "a missing label starts at 0";
    EXPECT_EQ(table.Count(), 2);
    EXPECT_EQ(table.At(3)->No(), 3);

    // -1 moves to the next used slot and wraps round, here between 3 and 200. A number in range
    // becomes the current slot even if nothing is there, which is why 7 is followed by 200. 300
    // and -2 leave the current slot alone.
    const struct {
        int32_t n;
        int32_t current;  // afterwards
    } steps[] = {{-1, 3}, {-1, 200}, {-1, 3}, {7, 7}, {-1, 200}, {300, 200}, {-2, 200}, {0, 0}};
    for (const auto& s : steps)
        EXPECT_EQ(table.NextUsedSlot(s.n), s.current) << "NextUsedSlot(" << s.n << ")";

    EXPECT_EQ(table.FreeThreadSlot(5), nullptr);
    EXPECT_EQ(table.FreeThreadSlot(256), nullptr);
    // The thread is handed to the caller, so its slot counts as free while freed still holds it.
    std::unique_ptr<Thread> freed = table.FreeThreadSlot(3);
    ASSERT_NE(freed, nullptr);
    EXPECT_EQ(table.Count(), 1);
    EXPECT_FALSE(table.Used(3));
    // With slot 200 current, the search has to go all the way round and may end where it began.
    table.NextUsedSlot(200);
    EXPECT_EQ(table.NextUsedSlot(-1), 200) << "only the current slot is used";
}

TEST(ThreadTable, AnswersTheThreadVariables) {
    ScriptMachine m;
    m.Write("a.q8", "START:\nmsg \"a\"\n");
    m.Write("b.q8", "START:\nmsg \"b\"\n");
    ASSERT_TRUE(m.threads.RegisterObject(0, u"a.q8", u"START", 0));
    ASSERT_TRUE(m.threads.RegisterObject(9, u"b.q8", u"START", 0));
    // The name read below is that of the current slot's thread, so slot 9 is made current first.
    // The flags are one per slot, counted up from -11260, so slot 9 answers at -11251.
    m.threads.NextUsedSlot(9);
    EXPECT_EQ(m.store.GetInt(0, -11003), 2);
    EXPECT_TRUE(m.store.GetBool(0, -11260 + 9));
    EXPECT_FALSE(m.store.GetBool(0, -11260 + 8));
    EXPECT_EQ(m.store.GetString(0, -11300), u"b.q8");
}

TEST(ThreadTable, SaveLoop) {
    ScriptMachine m;
    m.Write("a.q8", kRecordSource);
    ASSERT_TRUE(m.threads.RegisterObject(7, u"a.q8", u"START", 9));
    ASSERT_TRUE(m.threads.RegisterObject(2, u"a.q8", u"START", 9));
    // Slot 7 was registered first, yet slot 2 is written first: the loop goes by slot number. Each
    // record follows its number, and 0xFF ends the loop.
    const Bytes saved = Save([&](TSerializer& a) { m.threads.Serialize(a); });
    const Bytes one = Save([&](TSerializer& a) { m.threads.At(2)->Serialize(a); });
    // Slot 7's record differs only in "No", 13 bytes from its end.
    Bytes seven = one;
    seven[seven.size() - 13] = 7;
    EXPECT_EQ(saved, ByteBuilder().U8(2).Append(one).U8(7).Append(seven).U8(0xFF).Build());

    ScriptMachine other;
    other.Write("a.q8", kRecordSource);
    ASSERT_EQ(Load(saved, [&](TSerializer& a) { other.threads.Serialize(a); }), 0u);
    EXPECT_EQ(other.threads.Count(), 2);
    EXPECT_EQ(other.threads.At(7)->No(), 7);
    EXPECT_EQ(other.threads.At(2)->Type(), 9);
    EXPECT_EQ(Save([&](TSerializer& a) { other.threads.Serialize(a); }), saved);
}

TEST(ThreadTable, HostileLoopsChangeNothing) {
    ScriptMachine m;
    m.Write("a.q8", kRecordSource);
    Thread t(m.host);
    ASSERT_TRUE(t.Start(1, u"a.q8", u"START", 0));
    // This record loads on its own, so the failures below come from the loop around it.
    const Bytes one = Save([&](TSerializer& a) { t.Serialize(a); });
    const struct {
        const char* name;
        Bytes loop;
    } cases[] = {
        {"ThreadID 300", ByteBuilder().U8(0x80).I32(300).Append(one).U8(0xFF).Build()},
        {"ThreadID 256", ByteBuilder().U8(0x80).I32(256).Append(one).U8(0xFF).Build()},
        {"a repeated ThreadID", ByteBuilder().U8(4).Append(one).U8(4).Append(one).U8(0xFF).Build()},
        {"no end", ByteBuilder().U8(4).Append(one).Build()},
    };
    ASSERT_TRUE(m.threads.RegisterObject(0, u"a.q8", u"START", 0));
    Thread* before = m.threads.At(0);
    for (const auto& c : cases) {
        EXPECT_EQ(Load(c.loop, [&](TSerializer& a) { m.threads.Serialize(a); }), 0x100Du) << c.name;
        EXPECT_EQ(m.threads.Count(), 1) << c.name;
        // The same pointer must still be there: an equal thread put in its place would not do.
        EXPECT_EQ(m.threads.At(0), before) << c.name;
        EXPECT_FALSE(m.threads.Used(4)) << c.name;
    }
    ASSERT_EQ(m.banks.Entries().size(), 1u);
    // The two uses are those of t and of the thread in slot 0.
    EXPECT_EQ(m.banks.Entries().front().uses, 2) << "every failed load gave its readers back";
}

// Every cut and single-bit flip of a saved table loads or fails with a TError; a failure
// changes nothing and keeps no reader.
TEST(ThreadTable, EveryCutAndFlipOfASavedTable) {
    ScriptMachine m;
    m.Write("a.q8", "START:\nframe\nint 3\nrp 1\nmsg \"a\"\nstr \"s\"\nvar 1 str 2\nrp 2\nmsg \"b\"\n");
    m.host.stockRequest = 2;
    ASSERT_TRUE(m.threads.RegisterObject(0, u"a.q8", u"START", 0));
    ASSERT_TRUE(m.threads.RegisterObject(5, u"a.q8", u"START", 0));
    // Slot 5 is run on while slot 0 stays at its start, so the saved table holds threads in two
    // different states.
    m.threads.At(5)->Step();
    m.threads.At(5)->Step();
    const Bytes good = Save([&](TSerializer& a) { m.threads.Serialize(a); });

    ScriptMachine other;
    // The file differs from the one the table was saved with, so a load that succeeds also has to
    // find a place to go on in changed code.
    other.Write("a.q8", "START:\nrp 1\nmsg \"changed\"\ncall 1\nrp 2\nmsg \"b\"\ncall 1\n");
    // A changed record may still load, so its threads are run for a few steps, and a TError there
    // is accepted. Clearing after each try keeps the tries apart, and an entry left in the bank
    // list means a reader was kept.
    auto exercise = [&](const Bytes& bytes) {
        if (Load(bytes, [&](TSerializer& a) { other.threads.Serialize(a); }) == 0) {
            for (int32_t n = 0; n < kThreadSlots; ++n)
                if (Thread* t = other.threads.At(n))
                    ScriptMachine::Run(*t, 5);
        }
        other.threads.Clear();
        EXPECT_TRUE(other.banks.Entries().empty());
    };
    exercise(good);
    for (size_t cut = 0; cut < good.size(); ++cut)
        exercise(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));
    for (size_t bit = 0; bit < good.size() * 8; ++bit) {
        Bytes flipped = good;
        // Bit 10, for example, is byte 1 with mask 4.
        flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        exercise(flipped);
    }
}

// Found by fuzz/fuzz_thread_record: a second thread whose file name starts with a NUL unit. No
// file has such a name (the record it would save stops at the NUL), so the load fails whole.
TEST(ThreadTable, FuzzFindingNameWithNul) {
    ScriptMachine m;
    m.Write("a.q8", "START:\n msg \"a\"\n rp 0\n block \"xy\"\n rp1 1\n gosub sub\n cmd 0x1000 1 2\n rp 2\n"
                    " jmp START\nsub:\n trace \"t\"\n rp0 3\n ret\n");
    std::ifstream in(std::string(KSB_TEST_DATA) + "/fuzz/thread_table_nul_name.bin", std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened reads as empty, so the size is checked before the load.
    ASSERT_EQ(bytes.size(), 160u);
    // This is the code given for a file that does not load. The count of 0 shows that the thread
    // read before the bad one was not kept.
    EXPECT_EQ(Load(bytes, [&](TSerializer& a) { m.threads.Serialize(a); }), 0x100cu);
    EXPECT_EQ(m.threads.Count(), 0);
}
