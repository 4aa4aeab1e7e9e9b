// Compiled code files from hand-made bytes: what loads, what is refused (every count is
// checked against the bytes left), damaged files, and the bank list that shares them.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>

#include "core/buffer_stream.h"
#include "core/error.h"
#include "core/serializer.h"
#include "core/temp_dir.h"
#include "resource/file_system.h"
#include "script/check_table.h"
#include "script/code_file.h"
#include "script_test_bytes.h"
#include "support/script_test_host.h"

using namespace script_test;

namespace {

// Ends the free text before R and the text after the tables. The bytecode starts right behind the
// second one.
constexpr uint8_t kEsc = 0x1B;

struct Label {
    std::u16string name;
    // Counted from the start of the bytecode. In the file it comes before the name.
    int32_t offset;
};

// Magic, version, variant, free text and ESC, then R.
ByteBuilder Head(int32_t readPoints, std::string_view variant = "1", std::string_view version = "046") {
    // The builder is returned unfinished, so that a case can go on with counts that do not match
    // what follows.
    ByteBuilder b;
    b.Raw("Q8CD").Raw(version).Raw(variant).Raw("free text").U8(kEsc).I32(readPoints);
    return b;
}

// A whole, consistent file: each count is taken from its list. The bytecode has no length of its
// own and runs to the end of the file.
Bytes CodeFile(int32_t readPoints, const std::vector<Label>& labels, const std::vector<int32_t>& points,
               const Bytes& code, std::string_view variant = "1") {
    ByteBuilder b = Head(readPoints, variant);
    b.I32(static_cast<int32_t>(labels.size()));
    for (const Label& l : labels)
        b.I32(l.offset).WStr(l.name);
    b.I32(static_cast<int32_t>(points.size()));
    for (int32_t p : points)
        b.I32(p);
    return b.Raw("tail").U8(kEsc).Append(code).Build();
}

Bytes SmallFile() {
    // 5 read points, two labels, two return points and 7 bytes of code. Label offset 3 falls
    // inside the four bytes at 1 to 4 that hold the integer 7; the loader takes offsets as plain
    // numbers.
    return CodeFile(5, {{u"START", 0}, {u"開始", 3}}, {1, 6}, {0x03, 0x07, 0x00, 0x00, 0x00, 0x14, 0x0e});
}

bool Load(TCodeObject& code, ScriptTestHost& host, const Bytes& file, const std::u16string& name = u"t.q8") {
    return code.LoadBytes(host, name, file.data(), file.size());
}

}  // namespace

TEST(CodeFile, LoadsTheTablesAndTheBytecode) {
    ScriptTestHost host;
    TCodeObject code;
    const Bytes file = SmallFile();
    // The name is kept as given, folder and backslash included, and the read-point table is filed
    // under the same text.
    ASSERT_TRUE(Load(code, host, file, u"data\\main.q8"));
    EXPECT_EQ(code.Name(), u"data\\main.q8");
    EXPECT_EQ(code.FindLabel(u"START"), 0);
    EXPECT_EQ(code.FindLabel(u"開始"), 3);
    EXPECT_EQ(code.FindLabel(u"start"), -1);  // names are exact
    EXPECT_EQ(code.GetPointOffset(0), 1);
    EXPECT_EQ(code.GetPointOffset(1), 6);
    // Numbers just outside the table, on either side, give -1 and not an error.
    EXPECT_EQ(code.GetPointOffset(2), -1);
    EXPECT_EQ(code.GetPointOffset(-1), -1);
    EXPECT_EQ(StreamBytes(code.Code()), Bytes({0x03, 0x07, 0x00, 0x00, 0x00, 0x14, 0x0e}));
    EXPECT_EQ(code.Code().Tell(), 0u);
    ASSERT_EQ(host.readChecks.Entries().size(), 1u);
    EXPECT_EQ(code.GetReadCheck(), host.readChecks.Find(u"data\\main.q8"));
    // The table rounds up to whole bytes, while ReadPointCount below keeps the file's own number.
    EXPECT_EQ(code.GetReadCheck()->BitCount(), 8);  // 5 read points in one byte
    EXPECT_EQ(code.ReadPointCount(), 5);
}

TEST(CodeFile, AcceptsAndRefuses) {
    struct Case {
        const char* label;
        Bytes file;
        bool ok;
        std::u16string name;  // a label to look up when it loads
        // -1 means the file loads but has no label of that name.
        int32_t offset;
    };
    // Label offsets are not held against the code's size: the repeated label loads with offset 7
    // over one byte of bytecode. The tables are read by their counts and only then is the second
    // ESC looked for, so 0x1B bytes inside them do no harm. In the cases that are one short, the
    // last item begins but its bytes run out: the second M entry finds one byte where it needs
    // four, and a string of 3 units finds five bytes where it needs six.
    const Case cases[] = {
        {"N = 0 and M = 0", CodeFile(0, {}, {}, {0x0e}), true, u"START", -1},
        {"no bytecode", CodeFile(0, {}, {}, {}), false, u"", 0},
        {"one byte of bytecode", CodeFile(0, {}, {}, {0x0e}), true, u"", -1},
        {"variant '2'", CodeFile(0, {}, {}, {0x0e}, "2"), false, u"", 0},
        {"version 045", Head(0, "1", "045").I32(0).I32(0).U8(kEsc).Build(), false, u"", 0},
        {"repeated label: the last wins", CodeFile(0, {{u"A", 1}, {u"B", 2}, {u"A", 7}}, {}, {0x0e}), true,
         u"A", 7},
        {"label count -1 is the name \"\"", Head(1).I32(1).I32(9).I32(-1).I32(0).U8(kEsc).U8(0x0e).Build(),
         true, u"", 9},
        {"label count 0 is the name \"\"", Head(1).I32(1).I32(9).I32(0).I32(0).U8(kEsc).U8(0x0e).Build(),
         true, u"", 9},
        {"ESC bytes inside the tables", CodeFile(0, {{u"X", 0x1B}}, {0x1B1B1B1B}, {kEsc}), true, u"X", 0x1B},
        {"R at the cap", CodeFile(kMaxCheckBits, {}, {}, {0x0e}), true, u"", -1},
        {"empty file", {}, false, u"", 0},
        {"seven bytes", ByteBuilder().Raw("Q8CD046").Build(), false, u"", 0},
        {"no ESC at all", ByteBuilder().Raw("Q8CD0461 and text for ever").Build(), false, u"", 0},
        {"no second ESC", Head(0).I32(0).I32(0).Raw("tail").Build(), false, u"", 0},
        {"header cut after R", Head(0).Build(), false, u"", 0},
        {"R negative", CodeFile(-1, {}, {}, {0x0e}), false, u"", 0},
        {"R past the cap", CodeFile(kMaxCheckBits + 1, {}, {}, {0x0e}), false, u"", 0},
        {"N negative", Head(0).I32(-1).I32(0).U8(kEsc).Build(), false, u"", 0},
        {"N = INT_MAX", Head(0).I32(INT_MAX).I32(0).U8(kEsc).Build(), false, u"", 0},
        {"N one more than given", Head(0).I32(2).I32(0).WStr(u"A").I32(0).U8(kEsc).Build(), false, u"", 0},
        {"M negative", Head(0).I32(0).I32(-1).U8(kEsc).Build(), false, u"", 0},
        {"M = INT_MAX", Head(0).I32(0).I32(INT_MAX).U8(kEsc).Build(), false, u"", 0},
        {"M one more than given", Head(0).I32(0).I32(2).I32(5).U8(kEsc).Build(), false, u"", 0},
        {"label string count INT_MAX", Head(0).I32(1).I32(0).I32(INT_MAX).I32(0).U8(kEsc).Build(), false, u"",
         0},
        {"label string one byte short", Head(0).I32(1).I32(0).I32(3).Raw("abcde").Build(), false, u"", 0},
    };
    for (const Case& c : cases) {
        // A new host for each case, so that a table found in it can only come from this file.
        ScriptTestHost host;
        TCodeObject code;
        EXPECT_EQ(Load(code, host, c.file), c.ok) << c.label;
        if (c.ok) {
            EXPECT_EQ(code.FindLabel(c.name), c.offset) << c.label;
        } else {
            EXPECT_TRUE(host.readChecks.Entries().empty()) << c.label << ": no table for a refused file";
            EXPECT_EQ(code.Name(), u"") << c.label;
        }
    }
}

TEST(CodeFile, AFailedLoadLeavesTheObjectAsItWas) {
    ScriptTestHost host;
    TCodeObject code;
    ASSERT_TRUE(Load(code, host, SmallFile(), u"a.q8"));
    // Fails at M, after the header, R and N were already read, so the object must not take
    // anything over before the whole file has been accepted.
    EXPECT_FALSE(Load(code, host, Head(0).I32(0).I32(-1).Build(), u"b.q8"));
    EXPECT_EQ(code.Name(), u"a.q8");
    EXPECT_EQ(code.FindLabel(u"開始"), 3);
    EXPECT_EQ(code.Code().Size(), 7u);
    EXPECT_EQ(host.readChecks.Find(u"b.q8"), nullptr);
}

// Every cut and every single-bit flip loads or fails; none crashes or hangs. A cut file
// loads exactly when the cut leaves some of the bytecode.
TEST(CodeFile, EveryCutAndBitFlipLoadsOrFails) {
    const Bytes good = SmallFile();
    // The bytecode is the last 7 bytes, so this is where it starts.
    const size_t codeStart = good.size() - 7;
    ScriptTestHost host;
    // Loads a file and, when that works, uses all it gave: a label, every return point and the
    // bytecode to its end. Returns whether it loaded.
    auto exercise = [&](const Bytes& file) {
        TCodeObject code;
        if (!Load(code, host, file))
            return false;
        code.FindLabel(u"START");
        // Runs from -1 to the size itself, so one number outside the table is asked for at each
        // end.
        for (int32_t id = -1; id <= static_cast<int32_t>(code.Points().size()); ++id)
            code.GetPointOffset(id);
        TCodeReader reader(code);
        while (!reader.AtEnd())
            reader.ReadU8();
        return true;
    };
    // A cut at codeStart leaves no bytecode and is refused; one byte more is enough to load.
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_EQ(exercise(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut))),
                  cut > codeStart)
            << "cut at " << cut;
    for (size_t bit = 0; bit < good.size() * 8; ++bit) {
        Bytes flipped = good;
        // Bit 13, for example, is mask 1 << 5 in byte 1.
        flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        // The result is not checked, because a flipped file may rightly load or fail. What counts
        // is that the call comes back.
        exercise(flipped);
    }
}

namespace {

class BankListTest : public ::testing::Test {
protected:
    // The list keeps to this fixture's files and host, so the base path is set and the three
    // scripts are written before a test acquires anything.
    BankListTest() : banks(files, host) {
        files.SetBasePath(dir.Sys());
        Write("a.q8", SmallFile());
        Write("b.q8", CodeFile(2, {{u"B", 0}}, {}, {0x0e}));
        Write("c.q8", CodeFile(0, {}, {}, {0x0e}));
    }
    void Write(const std::string& name, const Bytes& bytes) {
        dir.WriteFile(name, std::string(bytes.begin(), bytes.end()));
    }
    // The names from the front of the list to its back.
    std::vector<std::u16string> Order() const {
        std::vector<std::u16string> names;
        for (const TScriptBankEntry& e : banks.Entries())
            names.push_back(e.name);
        return names;
    }

    TempDir dir;
    TFileSystem files;
    ScriptTestHost host;
    // Declared last: it is built from files and host, and it is destroyed before them.
    TScriptBankList banks;
};

}  // namespace

TEST_F(BankListTest, TwoReadersShareOneObjectWithTheirOwnCursors) {
    auto first = banks.Acquire(u"a.q8");
    auto second = banks.Acquire(u"a.q8");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(&first->Code(), &second->Code());
    EXPECT_EQ(first->GetData(), first->Code().Code().GetData());  // shared, not copied
    EXPECT_EQ(banks.FindByName(u"a.q8")->uses, 2);
    // The bytes 07 00 00 00 at offsets 1 to 4 read as 7.
    first->Seek(1, kSeekBegin);
    EXPECT_EQ(first->ReadI32(), 7);
    EXPECT_EQ(second->Tell(), 0u);
    EXPECT_EQ(second->ReadU8(), 0x03);
    // A reader never writes into the shared bytes.
    second->Seek(0, kSeekBegin);
    EXPECT_EQ(second->WriteU8(0xEE), 0u);
    EXPECT_EQ(second->Code().Code().GetData()[0], 0x03);

    // Each Release takes its reader back and lowers the count by one. The entry goes with the last
    // of them.
    banks.Release(std::move(first));
    ASSERT_NE(banks.FindByName(u"a.q8"), nullptr);
    EXPECT_EQ(banks.FindByName(u"a.q8")->uses, 1);
    banks.Release(std::move(second));
    EXPECT_EQ(banks.FindByName(u"a.q8"), nullptr);
    banks.Release(nullptr);  // ignored
    EXPECT_TRUE(banks.Entries().empty());
}

TEST_F(BankListTest, MostRecentFirstAndIdsNeverReused) {
    auto a = banks.Acquire(u"a.q8");
    auto b = banks.Acquire(u"b.q8");
    EXPECT_EQ(Order(), (std::vector<std::u16string>{u"b.q8", u"a.q8"}));
    // Acquiring a loaded file moves its entry to the front but keeps its id.
    auto a2 = banks.Acquire(u"a.q8");
    EXPECT_EQ(Order(), (std::vector<std::u16string>{u"a.q8", u"b.q8"}));
    EXPECT_EQ(banks.FindByName(u"a.q8")->id, 0);
    EXPECT_EQ(banks.FindByName(u"b.q8")->id, 1);

    EXPECT_EQ(banks.Acquire(u"missing.q8"), nullptr);  // no entry, no id used
    EXPECT_EQ(Order().size(), 2u);

    // Both readers of a.q8 must go before its entry does. Loading it again below then makes a new
    // entry with id 3, not its old 0.
    banks.Release(std::move(a));
    banks.Release(std::move(a2));
    auto c = banks.Acquire(u"c.q8");
    EXPECT_EQ(banks.FindByName(u"c.q8")->id, 2);
    auto again = banks.Acquire(u"a.q8");
    EXPECT_EQ(banks.FindByName(u"a.q8")->id, 3);
    EXPECT_EQ(Order(), (std::vector<std::u16string>{u"a.q8", u"c.q8", u"b.q8"}));
    // One read-point table per script name, however often it is loaded.
    EXPECT_EQ(host.readChecks.Entries().size(), 3u);

    // Empties the list although b, c and again still hold their readers.
    banks.Clear();
    EXPECT_TRUE(banks.Entries().empty());
}

TEST_F(BankListTest, ScriptBankRecordBytes) {
    struct Case {
        const char* label;
        const char16_t* name;  // null: an empty slot
        int32_t pos;
        const char* hex;
    };
    // The 8 is the name's length in bytes: 'a' is 0x61 + 0 + 8 = 0x69, its high byte 0 + 1 + 8 =
    // 0x09, and '.' is 0x2e + 2 + 8 = 0x38.
    const Case cases[] = {
        // 'S' mark, Enable, "a.q8" scrambled (count 4, then b + i + 8), Pos, 'S' mark.
        {"reader", u"a.q8", 5, "5300 01 04000000 6909380b7d0d460f 05000000 5300"},
        {"empty slot", nullptr, 0, "5300 00 5300"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TCodeReader> slot;
        if (c.name) {
            slot = banks.Acquire(c.name);
            // Moved off the start, so that the record has to carry this reader's own position.
            slot->Seek(c.pos, kSeekBegin);
        }
        TMemoryStream stream;
        {
            TSerializer archive(&stream, true, false);
            banks.Serialize(archive, slot);
        }
        EXPECT_EQ(StreamBytes(stream), FromHex(c.hex)) << c.label;

        // Read back through another list: a reader of its own at the same place.
        TScriptBankList other(files, host);
        std::unique_ptr<TCodeReader> loaded;
        stream.Seek(0, kSeekBegin);
        TSerializer archive(&stream, false, false);
        other.Serialize(archive, loaded);
        EXPECT_EQ(loaded != nullptr, c.name != nullptr) << c.label;
        if (loaded) {
            EXPECT_EQ(loaded->Code().Name(), c.name);
            EXPECT_EQ(loaded->Tell(), static_cast<uint32_t>(c.pos));
            EXPECT_EQ(other.FindByName(c.name)->uses, 1);
            other.Release(std::move(loaded));
        }
        // For the empty slot this passes null, which Release ignores.
        banks.Release(std::move(slot));
    }
}

TEST_F(BankListTest, ScriptBankRecordFailures) {
    // Fails when nothing is thrown as well as when the code differs, so a case cannot pass by
    // doing nothing.
    auto expectCode = [](uint32_t code, const std::function<void()>& run, const char* label) {
        try {
            run();
            ADD_FAILURE() << label << ": nothing thrown";
        } catch (const TError& e) {
            EXPECT_EQ(e.code, code) << label;
        }
    };
    // A reader whose file is not in this list cannot be named.
    TScriptBankList other(files, host);
    // banks itself has no entry for a.q8 here, so it has no name to write for this reader.
    auto foreign = other.Acquire(u"a.q8");
    expectCode(
        0x1010,
        [&] {
            TMemoryStream stream;
            TSerializer archive(&stream, true, false);
            banks.Serialize(archive, foreign);
        },
        "foreign reader");
    // Given back to the list it came from.
    other.Release(std::move(foreign));

    struct Case {
        const char* label;
        Bytes record;
        uint32_t code;
    };
    // A sound record whose file is gone has a code of its own, 0x100c; a damaged record gives
    // 0x100D. The cut name promises 4 units, 8 bytes, and has two.
    const Case cases[] = {
        {"file gone", ByteBuilder().Raw("S").U8(0).U8(1).WStr(u"gone.q8").I32(0).Raw("S").U8(0).Build(),
         0x100c},
        {"cut name", FromHex("5300 01 04000000 6909"), 0x100D},
        {"wrong mark", FromHex("5400 00 5400"), 0x100D},
    };
    for (const Case& c : cases) {
        TMemoryStream stream;
        stream.Write(c.record.data(), static_cast<uint32_t>(c.record.size()));
        stream.Seek(0, kSeekBegin);
        std::unique_ptr<TCodeReader> slot;
        expectCode(
            c.code,
            [&] {
                TSerializer archive(&stream, false, false);
                banks.Serialize(archive, slot);
            },
            c.label);
        // A failed load leaves the slot empty, and the check after the loop shows that it leaves
        // no entry in the list either.
        EXPECT_EQ(slot, nullptr) << c.label;
    }
    EXPECT_TRUE(banks.Entries().empty());
}

TEST_F(BankListTest, LoadCodeReadsThroughTheFileSystem) {
    EXPECT_NE(LoadCode(files, host, u"b.q8"), nullptr);
    EXPECT_EQ(LoadCode(files, host, u"missing.q8"), nullptr);
    // Refused on two counts, variant '2' and no bytecode. The caller gets null, just as for a
    // missing file.
    Write("bad.q8", CodeFile(0, {}, {}, {}, "2"));
    EXPECT_EQ(LoadCode(files, host, u"bad.q8"), nullptr);
}
