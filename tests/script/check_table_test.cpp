// The bit tables: sizes, bounds, the read-point tables as the core's wait object, their
// saved records, and the image-display table read from its text.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "core/buffer_stream.h"
#include "core/error.h"
#include "core/serializer.h"
#include "core/temp_dir.h"
#include "resource/file_system.h"
#include "script/check_table.h"
#include "script_test_bytes.h"

using namespace script_test;

namespace {

// Gives the bytes an object writes of itself. The archive has its own block so that it is
// destroyed before the stream's bytes are taken.
template <typename T>
Bytes Store(T& object) {
    TMemoryStream stream;
    {
        TSerializer archive(&stream, true, false);
        object.Serialize(archive);
    }
    return StreamBytes(stream);
}

template <typename T>
void LoadRecord(T& object, const Bytes& bytes) {
    TMemoryStream stream;
    stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Writing leaves the position at the end, so without this rewind the archive would find
    // nothing to read.
    stream.Seek(0, kSeekBegin);
    TSerializer archive(&stream, false, false);
    object.Serialize(archive);
}

// The code of the TError that run throws, 0 when none.
uint32_t ThrownCode(const std::function<void()>& run) {
    try {
        // Only a TError becomes a code. Any other exception passes through and fails the test.
        run();
    } catch (const TError& e) {
        return e.code;
    }
    return 0;
}

// UTF-16LE bytes, with the byte-order mark unless told otherwise.
Bytes Utf16(std::u16string_view text, bool mark = true) {
    Bytes out;
    if (mark)
        out = {0xFF, 0xFE};
    for (char16_t c : text) {
        // Low byte first: U+958B goes out as 8B 95.
        out.push_back(static_cast<uint8_t>(c & 0xFF));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    return out;
}

bool LoadFlagText(TNamedFlagTable& table, const Bytes& text) {
    return table.LoadText(text.data(), text.size());
}

}  // namespace

TEST(CheckTbl, CreateAndResize) {
    CheckTbl t;
    // Sizes round up to whole bytes: 9 bits need (9 + 7) / 8 = 2 bytes, so bits 9 to 15 exist as
    // well.
    ASSERT_TRUE(t.Create(9));
    EXPECT_EQ(t.ByteCount(), 2);
    t.Set(0);
    t.Set(15);
    EXPECT_TRUE(t.Resize(16));
    EXPECT_EQ(t.ByteCount(), 2);
    EXPECT_TRUE(t.Resize(17));
    EXPECT_EQ(t.ByteCount(), 3);
    // Bit n is in byte n / 8 under the mask 1 << (n % 8): bit 0 gives 0x01 in byte 0, bit 15 gives
    // 0x80 in byte 1. Growing keeps both and adds a clear byte.
    EXPECT_EQ(t.Bytes(), Bytes({0x01, 0x80, 0x00}));
    EXPECT_TRUE(t.Resize(3));  // never shrinks
    EXPECT_EQ(t.ByteCount(), 3);
    EXPECT_TRUE(t.Resize(kMaxCheckBits));
    EXPECT_EQ(t.ByteCount(), kMaxCheckBytes);
    EXPECT_FALSE(t.Resize(kMaxCheckBits + 1));
    EXPECT_FALSE(t.Create(-1));
    EXPECT_FALSE(t.Create(kMaxCheckBits + 1));
    EXPECT_EQ(t.ByteCount(), kMaxCheckBytes);  // a refused size changes nothing
    // Unlike Resize, Create can make a table smaller, down to no bytes at all.
    EXPECT_TRUE(t.Create(0));
    EXPECT_EQ(t.ByteCount(), 0);
}

TEST(CheckTbl, BitsOutsideReadClearAndDoNotChange) {
    CheckTbl t;
    t.Create(16);
    t.Set(3);
    // The nearest numbers on both sides of bits 0 to 15, then the two ends of int32_t. None may
    // disturb bit 3, which the byte compare after the loop shows.
    for (int32_t n : {-1, 16, 17, INT_MAX, INT_MIN}) {
        EXPECT_FALSE(t.IsSet(n)) << n;
        t.Set(n);
        t.Clear(n);
        EXPECT_FALSE(t.IsSet(n)) << n;
    }
    EXPECT_EQ(t.Bytes(), Bytes({0x08, 0x00}));
    t.Clear(3);
    EXPECT_FALSE(t.IsSet(3));
}

TEST(ReadCheck, AsTheWaitObject) {
    ReadCheck r;
    r.Init(u"main.q8", 10);  // bits 0..15
    // Refuses is the read bit turned round: a point is refused until it is marked read.
    EXPECT_TRUE(r.Refuses(4));
    r.MarkRead(4);
    EXPECT_FALSE(r.Refuses(4));
    EXPECT_TRUE(r.IsSet(4));
    // Points outside the table are refused and never marked.
    for (int32_t n : {-1, 16, INT_MAX}) {
        r.MarkRead(n);
        EXPECT_TRUE(r.Refuses(n)) << n;
    }
    EXPECT_EQ(r.Bytes(), Bytes({0x10, 0x00}));
}

TEST(ReadCheckList, FindOrAddGrowsAndKeepsThePointer) {
    ReadCheckList list;
    ReadCheck* a = list.FindOrAdd(u"a.q8", 8);
    a->MarkRead(7);
    // 20 points need 3 bytes, so the table grows, but in place: whoever kept the first pointer
    // must still see the same table and its marks.
    EXPECT_EQ(list.FindOrAdd(u"a.q8", 20), a);
    EXPECT_EQ(a->ByteCount(), 3);
    EXPECT_TRUE(a->IsSet(7));
    EXPECT_EQ(list.FindOrAdd(u"A.q8", 1)->Name(), u"A.q8");  // names are exact
    // A count out of range is clamped here, not refused as in CheckTbl::Create, so the caller gets
    // a table either way.
    EXPECT_EQ(list.FindOrAdd(u"huge", INT_MAX)->BitCount(), kMaxCheckBits);
    EXPECT_EQ(list.FindOrAdd(u"negative", -5)->BitCount(), 0);
    EXPECT_EQ(list.Entries().size(), 4u);
}

TEST(CheckTblRecord, Bytes) {
    CheckTbl t;
    t.Create(12);
    t.Set(0);
    t.Set(9);
    // The mark 'C' with a zero byte, the byte count 2 in little-endian order, the bits, and the
    // mark again. Bit 9 shows as 0x02 in the second byte.
    EXPECT_EQ(Store(t), FromHex("4300 02000000 01 02 4300"));

    ReadCheckList list;
    // Point 2 is stored as 04. The name's bytes 61 00 go out as 63 03: each has its index and the
    // name's length in bytes, 2, added to it.
    list.FindOrAdd(u"a", 3)->MarkRead(2);
    // 'R' list mark, Size 1, 'R' mark, "a" scrambled, the "CheckTbl" record, two 'R' marks.
    EXPECT_EQ(Store(list), FromHex("5200 01000000 5200 01000000 6303 4300 01000000 04 4300 5200 5200"));
}

TEST(CheckTblRecord, BadSizesFailAndChangeNothing) {
    struct Case {
        const char* label;
        Bytes record;
    };
    // "past the data" claims 4 bytes where only FF 43 00 are left. "closing mark wrong" fails
    // after the bits were read, so a load that wrote them straight into the table would be caught
    // by the compare below.
    const Case cases[] = {
        {"negative", ByteBuilder().Raw("C").U8(0).I32(-1).Raw("C").U8(0).Build()},
        {"past the cap", ByteBuilder().Raw("C").U8(0).I32(kMaxCheckBytes + 1).Build()},
        {"past the data", ByteBuilder().Raw("C").U8(0).I32(4).U8(0xFF).Raw("C").U8(0).Build()},
        {"closing mark wrong", ByteBuilder().Raw("C").U8(0).I32(1).U8(0xFF).Raw("D").U8(0).Build()},
    };
    for (const Case& c : cases) {
        CheckTbl t;
        t.Create(8);
        t.Set(1);
        EXPECT_EQ(ThrownCode([&] { LoadRecord(t, c.record); }), 0x100Du) << c.label;
        EXPECT_EQ(t.Bytes(), Bytes({0x02})) << c.label;
    }
}

TEST(ReadCheckListRecord, ThreeScriptsRoundTrip) {
    ReadCheckList saved;
    saved.FindOrAdd(u"main.q8", 10)->MarkRead(9);
    // A script without read points has a table of no bytes, which must still be saved and come
    // back under its name.
    saved.FindOrAdd(u"開始.q8", 0);
    ReadCheck* third = saved.FindOrAdd(u"third.q8", 40);
    third->MarkRead(0);
    // 40 points fill 5 bytes exactly, and 39 is the last bit of the fifth.
    third->MarkRead(39);
    const Bytes bytes = Store(saved);

    ReadCheckList loaded;
    LoadRecord(loaded, bytes);
    ASSERT_EQ(loaded.Entries().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(loaded.Entries()[i]->Name(), saved.Entries()[i]->Name());
        EXPECT_EQ(loaded.Entries()[i]->Bytes(), saved.Entries()[i]->Bytes());
    }
}

TEST(ReadCheckListRecord, ListedNamesLoadIntoTheirTables) {
    ReadCheckList saved;
    saved.FindOrAdd(u"a.q8", 8)->MarkRead(1);
    saved.FindOrAdd(u"b.q8", 8)->MarkRead(2);
    const Bytes bytes = Store(saved);

    ReadCheckList list;
    ReadCheck* b = list.FindOrAdd(u"b.q8", 24);  // a code object holds this pointer
    b->MarkRead(20);
    LoadRecord(list, bytes);
    ASSERT_EQ(list.Entries().size(), 2u);
    EXPECT_EQ(list.Find(u"b.q8"), b);
    // Loading replaces the marks and does not merge them: bit 20, set before the load, is gone,
    // and the two bytes the record lacks are clear.
    EXPECT_EQ(b->Bytes(), Bytes({0x04, 0x00, 0x00}));  // the saved bits, in the room it had
    EXPECT_TRUE(list.Find(u"a.q8")->IsSet(1));
}

TEST(ReadCheckListRecord, BadCountsFailAndChangeNothing) {
    ReadCheckList saved;
    for (const char16_t* name : {u"a", u"b", u"c"})
        saved.FindOrAdd(name, 8);
    Bytes damaged = Store(saved);
    // The record ends in 43 00 52 00 52 00, so the fifth byte from the end is the zero of the 43
    // 00 mark.
    damaged[damaged.size() - 5] = 'X';  // the last "CheckTbl" closing mark
    struct Case {
        const char* label;
        Bytes record;
    };
    // With a Size of 1 and no entry, the closing 'R' mark is taken for the entry's opening one and
    // the data then runs out. The damaged list fails only in its third record, after "b" was read
    // whole.
    const Case cases[] = {
        {"Size -1", ByteBuilder().Raw("R").U8(0).I32(-1).Raw("R").U8(0).Build()},
        {"Size INT_MAX", ByteBuilder().Raw("R").U8(0).I32(INT_MAX).Raw("R").U8(0).Build()},
        {"Size one more than given", ByteBuilder().Raw("R").U8(0).I32(1).Raw("R").U8(0).Build()},
        {"third record damaged", damaged},
    };
    for (const Case& c : cases) {
        ReadCheckList list;
        // "b" is also in the damaged list, so applying records one by one would show here as a
        // changed table or an extra entry.
        list.FindOrAdd(u"b", 16)->MarkRead(3);
        EXPECT_EQ(ThrownCode([&] { LoadRecord(list, c.record); }), 0x100Du) << c.label;
        ASSERT_EQ(list.Entries().size(), 1u) << c.label;
        EXPECT_EQ(list.Entries()[0]->Bytes(), Bytes({0x08, 0x00})) << c.label;
    }
}

TEST(NamedFlagTable, LoadsGroupsAndIgnoresWhatIsNotADefinition) {
    TNamedFlagTable t;
    // A semicolon anywhere drops the whole line: "7,na;me" does not define bit 7 as "na". A sign,
    // a number past the cap or a missing name drops it too, while spaces around the number and
    // quotes around a field are taken off.
    ASSERT_TRUE(LoadFlagText(t, Utf16(u"; image display flags\r\n"
                                      u"1,cg01\r\n"
                                      u"1,cg01b\r\n"  // a second name for bit 1
                                      u"3,cg03\r\n"
                                      u"-2,negative\r\n"
                                      u"1048576,huge\r\n"
                                      u"99999999999,huger\r\n"
                                      u"abc,word\r\n"
                                      u"+5,signed\r\n"
                                      u"5;x,semicolon\r\n"
                                      u"7,na;me\r\n"
                                      u" 4 ,spaced\r\n"
                                      u"6\r\n"
                                      u"\r\n"
                                      u"\"9\",\"quoted, name\"")));
    std::map<int32_t, std::vector<std::u16string>> groups;
    for (const auto& [bit, group] : t.Groups())
        groups[bit] = group.names;
    const std::map<int32_t, std::vector<std::u16string>> expected = {
        {1, {u"cg01", u"cg01b"}}, {3, {u"cg03"}}, {4, {u"spaced"}}, {9, {u"quoted, name"}}};
    EXPECT_EQ(groups, expected);
    EXPECT_EQ(t.ByteCount(), 2);  // the highest bit, 9, fits
    EXPECT_FALSE(t.IsSet(u"negative"));
    // An unknown name sets nothing, so a script may use a name the text did not define.
    t.Set(u"negative");
    EXPECT_EQ(t.Bytes(), Bytes({0x00, 0x00}));
}

TEST(NamedFlagTable, ByNameAndExcept) {
    TNamedFlagTable t;
    ASSERT_TRUE(LoadFlagText(t, Utf16(u"1,a\n1,b\n3,c\n10,d\n")));
    t.Set(u"b");
    EXPECT_TRUE(t.IsSet(u"a"));  // a shared bit
    EXPECT_TRUE(t.IsSet(1));
    // Bit 2 lies inside the table's two bytes, yet it is refused: this table takes only bits that
    // some line defined, which CheckTbl itself does not ask.
    t.Set(2);  // no group: nothing
    EXPECT_FALSE(t.IsSet(2));
    EXPECT_FALSE(t.AllSetExcept(u"c"));
    // Sets bits 1 and 10 and leaves 3, the bit of "c", as it was.
    t.SetAllExcept(u"c");
    EXPECT_FALSE(t.IsSet(u"c"));
    EXPECT_TRUE(t.IsSet(u"d"));
    EXPECT_TRUE(t.AllSetExcept(u"c"));
    EXPECT_FALSE(t.AllSetExcept(u""));  // "" excepts nothing
    EXPECT_FALSE(t.IsSet(u"unknown"));
    EXPECT_NE(t.Find(10), nullptr);
    EXPECT_EQ(t.Find(2), nullptr);
}

TEST(NamedFlagTable, TextWithoutMarkLoadsNothing) {
    TNamedFlagTable t;
    EXPECT_FALSE(LoadFlagText(t, Utf16(u"1,a\r\n", false)));
    EXPECT_FALSE(t.LoadText(nullptr, 0));
    EXPECT_TRUE(t.Groups().empty());
    // The mark alone is a valid text with no lines, so loading succeeds with no groups.
    EXPECT_TRUE(LoadFlagText(t, Utf16(u"")));
    EXPECT_TRUE(t.Groups().empty());
    // An odd last byte is no unit.
    Bytes odd = Utf16(u"2,a");
    odd.push_back(0x41);
    EXPECT_TRUE(t.LoadText(odd.data(), odd.size()));
    EXPECT_NE(t.Find(2), nullptr);
}

TEST(NamedFlagTable, HighestBitAtTheCap) {
    TNamedFlagTable t;
    // The highest bit a line may name: 1048575 is kMaxCheckBits - 1, and 1048576 is dropped.
    ASSERT_TRUE(LoadFlagText(t, Utf16(u"1048575,last\r\n")));
    EXPECT_EQ(t.BitCount(), kMaxCheckBits);
    t.Set(u"last");
    EXPECT_TRUE(t.IsSet(kMaxCheckBits - 1));
}

TEST(NamedFlagTable, ASmallerSavedTableStillHoldsEveryGroup) {
    TNamedFlagTable t;
    ASSERT_TRUE(LoadFlagText(t, Utf16(u"0,first\r\n20,late\r\n")));
    EXPECT_EQ(t.ByteCount(), 3);
    // An older common file saved one byte, all set.
    LoadRecord(t, FromHex("4300 01000000 ff 4300"));
    // The saved byte goes in at the front, and the table keeps the 3 bytes that bit 20 needs.
    // Shrinking to the record's size would leave "late" without a bit.
    EXPECT_EQ(t.Bytes(), Bytes({0xFF, 0x00, 0x00}));
    EXPECT_TRUE(t.IsSet(u"first"));
    EXPECT_FALSE(t.IsSet(u"late"));
    EXPECT_FALSE(t.AllSetExcept(u""));
    // Bit 20 is 0x10 in byte 2, the last byte of the record expected below.
    t.Set(u"late");
    EXPECT_TRUE(t.IsSet(20));
    // Only the bits are saved.
    EXPECT_EQ(Store(t), FromHex("4300 03000000 ff0010 4300"));
    // A damaged record keeps the table as it was.
    EXPECT_EQ(ThrownCode([&] { LoadRecord(t, FromHex("4300 ffffffff 4300")); }), 0x100Du);
    EXPECT_TRUE(t.IsSet(20));
}

TEST(NamedFlagTable, LoadsThroughTheFileSystem) {
    TempDir dir;
    TFileSystem files;
    files.SetBasePath(dir.Sys());
    const Bytes text = Utf16(u"5,album\r\n");
    // Built from a range, since the UTF-16 bytes hold zeros at which a C string would end.
    dir.WriteFile("ImgDisp.txt", std::string(text.begin(), text.end()));
    TNamedFlagTable t;
    EXPECT_FALSE(t.Load(files, u"missing.txt"));
    ASSERT_TRUE(t.Load(files, u"ImgDisp.txt"));
    EXPECT_NE(t.Find(5), nullptr);
}
