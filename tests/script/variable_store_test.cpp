/*
 * Drives a gMemory variable store through its public calls, using maps built value by value, and
 * compares the answers with results worked out by hand. SampleMap supplies the map that the
 * fixture loads before its tests, and IndexHost stands behind the store to record which system
 * indices get through. Code turns a thrown TError into its number, so one table can hold both
 * calls that succeed and calls that fail. The later tests build their own stores for the saved
 * records of areas 0 and 1, damaged maps and loading from disk.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/buffer_stream.h"
#include "core/error.h"
#include "core/serializer.h"
#include "core/temp_dir.h"
#include "resource/file_system.h"
#include "script/map_bytes.h"
#include "script/script_errors.h"
#include "script/script_host.h"
#include "script/variable_store.h"

namespace {

using map_bytes::BuildMap;
using map_bytes::MapBytes;
using map_bytes::Name;

// Answers every system variable from the index, so a test sees which index reached it.
class IndexHost : public ScriptHost {
public:
    ReadCheck* FindOrAddReadCheck(const std::u16string&, int32_t) override { return nullptr; }
    // Index -10001 answers the raw `random`, an index written earlier answers the stored value,
    // and otherwise the answer is index * 3. So -12001 gives -36003, and a wrong index shows up as
    // a wrong value.
    int32_t GetSystemInt(int32_t index) override {
        asked.push_back(index);
        if (index == -10001)
            return random;
        auto it = ints.find(index);
        return it != ints.end() ? it->second : index * 3;
    }
    // The remainder of a negative odd index is -1, hence the comparison with 0: -47001 answers
    // true and -47002 false.
    bool GetSystemBool(int32_t index) override {
        asked.push_back(index);
        return index % 2 != 0;
    }
    std::u16string GetSystemString(int32_t index) override {
        asked.push_back(index);
        return u"s" + std::u16string(1, char16_t(u'0' + (-index) % 10));
    }
    // Writes go into `ints` and are not logged in `asked`, so a test reads from `ints` which
    // writes got through.
    void SetSystemInt(int32_t index, int32_t value) override { ints[index] = value; }

    std::vector<int32_t> asked;
    std::map<int32_t, int32_t> ints;
    // Handed out unchanged, negative values included; making it non-negative is left to the store.
    int32_t random = 0;
};

// Gives the code of the TError that f throws, or 0 when f returns normally. An exception of
// another type passes through and fails the test.
uint32_t Code(const std::function<void()>& f) {
    try {
        f();
    } catch (const TError& e) {
        return e.code;
    }
    return 0;
}

// Area 0: INT 4, BOOL 70, STR 2; area 1: INT 2, BOOL 0, STR 1; area 2: INT 3, BOOL 8, STR 0.
std::vector<uint8_t> SampleMap() {
    // "$arr" at INT 1 is the base for the offset tests, and "$a" in areas 0 and 2 shows which area
    // wins. "@RAND" carries a negative index, so reading it goes to the host.
    const std::vector<Name> names = {
        {0, kVarInt, 0, u"$a", 17}, {0, kVarInt, 1, u"$arr"}, {0, kVarInt, -10001, u"@RAND"},
        {0, kVarBool, 0, u"$f"},    {0, kVarStr, 1, u"$s"},   {1, kVarInt, 1, u"$c"},
        {1, kVarStr, 0, u"$cs"},    {2, kVarInt, 2, u"$a"},   {2, kVarInt, 2, u"$z"},
        {2, kVarBool, 3, u"$b2"},   {2, kVarInt, 0, u"$z"},  // a repeated name: the first wins
    };
    // The nine sizes go area by area as INT, BOOL, STR, and the run lists must follow in that same
    // order. A positive count repeats the one value after it, a negative count is followed by that
    // many separate values, and 0 ends the list.
    return BuildMap({4, 70, 2, 2, 0, 1, 3, 8, 0}, names, [](MapBytes& m) {
        m.I32(2).I32(7).I32(-2).I32(8).I32(9).I32(0);             // 0 INT: 7 7 8 9
        // Each BOOL value is a word of 32 flags, lowest bit first. 0x80000001 twice sets flags 0,
        // 31, 32 and 63; the last word would cover 64 to 95, but the area stops at 69.
        m.I32(2).I32(0x80000001).I32(-1).I32(0xFFFFFFFF).I32(0);  // 0 BOOL: 64 flags, then 6 of 32
        // The third string has no slot, yet it must still be read past, or the closing 0 and the
        // lists after it would be looked for in the wrong place.
        m.I32(-3).Str(u"x").Str(u"y").Str(u"dropped").I32(0);     // 0 STR: past the end
        m.I32(5).I32(42).I32(0x7FFFFFFF).I32(1).I32(0);           // 1 INT: repeats past the end
        m.I32(3).I32(0xFFFFFFFF).I32(0);                          // 1 BOOL: no storage
        m.I32(1).Str(u"c").I32(0);                                // 1 STR
        m.I32(0);                                                 // 2 INT
        m.I32(1).I32(0xA).I32(0);                                 // 2 BOOL: flags 1 and 3
        m.I32(0);                                                 // 2 STR
    });
}

class StoreTest : public ::testing::Test {
protected:
    // A failed ASSERT here is fatal, so the test body does not run on a store without its map.
    void SetUp() override {
        const auto map = SampleMap();
        ASSERT_TRUE(store.LoadMapImage(map.data(), map.size()));
    }
    // Must stay above the store: members are built in declaration order, and the store is
    // constructed from this host.
    IndexHost host;
    gMemory store{host};
};

TEST_F(StoreTest, MapGivesSizesNamesAndInitialValues) {
    // The last row is area 3. It reports the sizes of area 0, although a read by index into it is
    // refused.
    const int32_t sizes[4][3] = {{4, 70, 2}, {2, 0, 1}, {3, 8, 0}, {4, 70, 2}};
    for (int area = 0; area < 4; ++area)
        for (int type = 0; type < 3; ++type)
            EXPECT_EQ(store.Size(area, type), sizes[area][type]) << area << " " << type;
    const int32_t ints[] = {7, 7, 8, 9};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(store.GetInt(0, i), ints[i]);
    for (int i = 0; i < 70; ++i)
        EXPECT_EQ(store.GetBool(0, i), i % 32 == 0 || i % 32 == 31 || i >= 64) << i;
    EXPECT_EQ(store.GetString(0, 0), u"x");
    EXPECT_EQ(store.GetString(0, 1), u"y");
    EXPECT_EQ(store.GetInt(1, 0), 42);
    EXPECT_EQ(store.GetInt(1, 1), 42);
    EXPECT_EQ(store.GetString(1, 0), u"c");
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(store.GetBool(2, i), i == 1 || i == 3) << i;

    // Lists keep the map's order, with every field.
    ASSERT_EQ(store.Names(0, kVarInt).size(), 3u);
    EXPECT_EQ(store.Names(0, kVarInt)[0].name, u"$a");
    EXPECT_EQ(store.Names(0, kVarInt)[0].second, 17);
    EXPECT_EQ(store.Names(2, kVarInt).size(), 3u);

    // A name in areas 0 and 2 resolves to area 0; lookups are exact and case-sensitive.
    EXPECT_EQ(store.ResolveNameInt(u"$a").area, 0);
    EXPECT_EQ(store.ResolveNameInt(u"$a").index, 0);
    EXPECT_EQ(store.ResolveNameInt(u"$z").area, 2);
    EXPECT_EQ(store.ResolveNameInt(u"$z").index, 2);
    EXPECT_FALSE(store.ResolveNameInt(u"$A").Found());
    EXPECT_EQ(store.ResolveNameInt(u"$A").index, kVarNotFound);
    EXPECT_FALSE(store.ResolveNameBool(u"$a").Found());
    // A lookup tied to an area has no preference for area 0: "$a" gives 2 here, while resolving it
    // without an area gives area 0, index 0.
    EXPECT_EQ(store.IndexOfInt(2, u"$a"), 2);
    EXPECT_EQ(store.IndexOfBool(2, u"$b2"), 3);
    EXPECT_EQ(store.IndexOfStr(0, u"$cs"), kVarNotFound);
    EXPECT_EQ(store.IndexOfStr(1, u"$cs"), 0);
    ASSERT_NE(store.FindName(u"$s"), nullptr);
    EXPECT_EQ(store.FindName(u"$s")->type, kVarStr);
    EXPECT_EQ(store.FindNameOfType(kVarBool, u"$b2")->area, 2);
    // An area that lacks the name and an area number that does not exist both answer null; neither
    // throws as a read by index would.
    EXPECT_EQ(store.FindEntry(kVarInt, 1, u"$a"), nullptr);
    EXPECT_EQ(store.FindEntry(kVarInt, 7, u"$a"), nullptr);

    // By name, with an element offset; a name stored with a system index reads the system.
    EXPECT_EQ(store.GetInt(u"$a"), 7);
    // The offset is added to the index stored with the name: "$arr" starts at 1, so offset 2 reads
    // INT 3, which holds 9.
    EXPECT_EQ(store.GetInt(u"$arr", 2), 9);
    EXPECT_EQ(store.GetString(u"$s"), u"y");
    EXPECT_TRUE(store.GetBool(u"$b2"));
    host.random = -12;
    EXPECT_EQ(store.GetInt(u"@RAND"), 12);
    store.SetInt(u"$arr", 1, 55);
    EXPECT_EQ(store.GetInt(0, 2), 55);
    store.SetString(u"$cs", u"new");
    EXPECT_EQ(store.GetString(1, 0), u"new");
    store.SetBool(u"$f", false);
    EXPECT_FALSE(store.GetBool(0, 0));
}

// An unknown name reads as 0, false or an empty string, and a write to it is dropped. Once a name
// is found, the index it leads to is checked like any other, so "$arr" with offset 3 throws.
TEST_F(StoreTest, MissingNamesAreQuietButBadIndicesThrow) {
    EXPECT_EQ(store.GetInt(u"$nope"), 0);
    EXPECT_FALSE(store.GetBool(u"$nope", 3));
    EXPECT_EQ(store.GetString(u"$nope"), u"");
    EXPECT_EQ(Code([&] { store.SetInt(u"$nope", 1); }), 0u);
    EXPECT_EQ(Code([&] { store.SetString(u"$nope", 2, u"t"); }), 0u);

    // Resolves to area 0, INT 1, so Element(3) is index 4, one past the last of the four entries.
    const TScriptVarRef arr = store.ResolveNameInt(u"$arr");
    const struct {
        const char* what;
        std::function<void()> f;
    } cases[] = {
        {"index -99999", [&] { store.GetInt(0, kVarNotFound); }},
        {"unresolved reference", [&] { store.GetInt(TScriptVarRef{}); }},
        {"INT index = size", [&] { store.GetInt(0, 4); }},
        {"BOOL index = size", [&] { store.GetBool(0, 70); }},
        {"STR index = size", [&] { store.SetString(0, 2, u"t"); }},
        {"empty BOOL area", [&] { store.SetBool(1, 0, true); }},
        {"Element past the end", [&] { store.GetInt(arr.Element(3)); }},
        {"found name, offset past the end", [&] { store.GetInt(u"$arr", 3); }},
        {"area 5", [&] { store.GetInt(5, 0); }},
        {"area 5, system index", [&] { store.GetInt(5, -1); }},
        {"area -1", [&] { store.SetInt(-1, 0, 1); }},
        {"area 3 is the store's own", [&] { store.GetString(3, 0); }},
        {"system form, area 5", [&] { store.GetSystemBool(5, -47001); }},
    };
    // Two rows depend on the order of the checks. kVarNotFound is negative but must not be
    // reported as an unknown system variable, and area 5 with index -1 must fail on its area,
    // although -1 is readable through a valid one.
    for (const auto& c : cases)
        EXPECT_EQ(Code(c.f), FaultCode(ScriptFault::kVariableNotFound)) << c.what;
    EXPECT_EQ(store.GetInt(arr.Element(2)), 9);
    // Element is plain addition and can step back before the named variable: 1 - 1 gives index 0.
    // ReadElement refuses that same step.
    EXPECT_EQ(arr.Element(-1).index, 0);
}

// The element calls answer a default value or false where GetInt with an offset would throw. An
// element counts from the name's own index and has to land inside the area, which leaves "$arr"
// the elements 0 to 2.
TEST_F(StoreTest, QuietElementsStayInsideTheDeclaredArea) {
    // "$arr" starts at INT 1 of an area of 4, "$s" at STR 1 of 2.
    const struct {
        const char16_t* name;
        int32_t element;
        int32_t value;
    } reads[] = {
        {u"$arr", 0, 7},       {u"$arr", 2, 9},  {u"$arr", 3, 0}, {u"$arr", -1, 0},
        {u"$arr", INT_MAX, 0}, {u"$nope", 0, 0}, {u"$s", 0, 0},  // a STR name has no INT element
    };
    // Element -1 would land on INT 0, which holds 7, so the expected 0 proves that the step back
    // is refused. INT_MAX added to index 1 does not fit in 32 bits, so the range check must not
    // rely on that sum.
    for (const auto& r : reads)
        EXPECT_EQ(store.ReadElement(r.name, r.element), r.value) << r.element;
    EXPECT_EQ(store.ReadStringElement(u"$s", 0), u"y");
    EXPECT_EQ(store.ReadStringElement(u"$s", 1), u"");
    EXPECT_EQ(store.ReadStringElement(u"$a", 0), u"");
    host.random = 5;
    EXPECT_EQ(store.ReadElement(u"@RAND", 0), 5);
    EXPECT_EQ(store.ReadElement(u"@RAND", 1), 0);

    EXPECT_TRUE(store.WriteElement(u"$arr", 2, 55));
    EXPECT_EQ(store.GetInt(0, 3), 55);
    EXPECT_FALSE(store.WriteElement(u"$arr", 3, 1));
    EXPECT_FALSE(store.WriteElement(u"$arr", -1, 1));
    EXPECT_FALSE(store.WriteElement(u"$nope", 0, 1));
    // INT 0 is where element -1 would have been written; its 7 shows that the refused write left
    // no trace.
    EXPECT_EQ(store.GetInt(0, 0), 7);
    EXPECT_TRUE(store.WriteStringElement(u"$s", 0, u"z"));
    EXPECT_EQ(store.GetString(0, 1), u"z");
    EXPECT_FALSE(store.WriteStringElement(u"$s", 1, u"t"));
}

// The rows sit on the ends of each range and one step outside. BOOL -11005 to -11260 spans 256
// indices and -13001 to -45768 spans 32768. The type counts as much as the number: -12007 is known
// as a BOOL and refused as an INT.
TEST_F(StoreTest, SystemRangesAtBothEndsAndOnePast) {
    const struct {
        int32_t type, index;
        bool known;
    } cases[] = {
        {kVarInt, -1, true},       {kVarInt, -2, true},       {kVarInt, -3, false},
        {kVarInt, -10000, false},  {kVarInt, -10001, true},   {kVarInt, -10002, true},
        {kVarInt, -10003, false},  {kVarInt, -11002, false},  {kVarInt, -11003, true},
        {kVarInt, -11004, false},  {kVarInt, -12000, false},  {kVarInt, -12001, true},
        {kVarInt, -12006, true},   {kVarInt, -12007, false},  {kVarInt, -47002, false},
        {kVarInt, -47003, true},   {kVarInt, -47004, false},  {kVarInt, 0, false},
        {kVarBool, -11004, false}, {kVarBool, -11005, true},  {kVarBool, -11260, true},
        {kVarBool, -11261, false}, {kVarBool, -13000, false}, {kVarBool, -13001, true},
        {kVarBool, -45768, true},  {kVarBool, -45769, false}, {kVarBool, -46000, false},
        {kVarBool, -46001, true},  {kVarBool, -46256, true},  {kVarBool, -46257, false},
        {kVarBool, -47000, false}, {kVarBool, -47001, true},  {kVarBool, -47002, true},
        {kVarBool, -47003, false}, {kVarBool, -12006, false}, {kVarBool, -12007, true},
        {kVarBool, -12008, false}, {kVarBool, -1, false},     {kVarStr, -11299, false},
        {kVarStr, -11300, true},   {kVarStr, -11301, false},  {kVarStr, -47004, false},
        {kVarStr, -47005, true},   {kVarStr, -47260, true},   {kVarStr, -47261, false},
        {kVarStr, -47299, false},  {kVarStr, -47300, true},   {kVarStr, -47301, true},
        {kVarStr, -47302, false},  {kVarStr, -1, false},
    };
    host.random = 4;
    for (const auto& c : cases) {
        // Cleared for each row, so the comparison below sees the reads of this row alone.
        host.asked.clear();
        // A system index is accepted through areas 0, 1 and 2 alike, so each type simply goes
        // through a different one.
        const uint32_t code = Code([&] {
            if (c.type == kVarInt)
                store.GetInt(1, c.index);
            else if (c.type == kVarBool)
                store.GetBool(2, c.index);
            else
                store.GetString(0, c.index);
        });
        // A non-negative index is not a system variable at all: the system form refuses it.
        const uint32_t expected = c.known ? 0u : FaultCode(ScriptFault::kSystemVariable);
        // For index 0 the call above was an ordinary read of area 1's first INT and threw nothing,
        // so `code` says nothing about this row.
        if (c.index >= 0) {
            EXPECT_EQ(Code([&] { store.GetSystemInt(0, c.index); }), FaultCode(ScriptFault::kSystemVariable));
            continue;
        }
        EXPECT_EQ(code, expected) << c.type << " " << c.index;
        // A known index reaches the host once and unchanged; a refused one must be stopped before
        // the host is asked.
        EXPECT_EQ(host.asked, c.known ? std::vector<int32_t>{c.index} : std::vector<int32_t>{})
            << c.type << " " << c.index;
    }
    EXPECT_EQ(store.GetInt(0, -12001), -36003);
    EXPECT_TRUE(store.GetBool(0, -47001));
    EXPECT_EQ(store.GetString(0, -47005), u"s5");
}

TEST_F(StoreTest, RandomIsMadeNonNegative) {
    // INT_MIN has no absolute value in 32 bits; INT_MAX stands in for it.
    const int32_t cases[][2] = {
        {5, 5}, {-5, 5}, {0, 0}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}, {INT_MIN + 1, INT_MAX}};
    // INT_MIN + 1 is the lowest value whose negation still fits, so it gives INT_MAX by plain
    // negation.
    for (const auto& c : cases) {
        host.random = c[0];
        EXPECT_EQ(store.GetInt(0, -10001), c[1]) << c[0];
    }
}

TEST_F(StoreTest, OnlyIntMinusOneAndTwoAreWritable) {
    store.SetInt(0, -1, 123);
    store.SetInt(TScriptVarRef{2, -2}, -4);
    EXPECT_EQ(host.ints, (std::map<int32_t, int32_t>{{-1, 123}, {-2, -4}}));
    // System variables are shared between areas: the value written through area 0 is read back
    // through area 1, and the one written through area 2 comes back through area 0.
    EXPECT_EQ(store.GetInt(1, -1), 123);
    EXPECT_EQ(store.GetInt(0, -2), -4);
    // Writing has a narrower rule than reading: -10001, -47003 and -11260 can all be read. SetBool
    // on -1 fails because that index is known as an INT and not as a BOOL.
    const std::function<void()> refused[] = {
        [&] { store.SetInt(0, -3, 1); },
        [&] { store.SetInt(0, -10001, 1); },
        [&] { store.SetInt(0, -47003, 1); },
        [&] { store.SetBool(0, -11260, true); },
        [&] { store.SetBool(0, -1, true); },
        [&] { store.SetString(0, -11300, u"t"); },
        [&] {
            store.SetSystemBool(TScriptVarRef{0, -47001}, false);
        },
        [&] { store.SetSystemString(0, -47300, u""); },
    };
    for (const auto& f : refused)
        EXPECT_EQ(Code(f), FaultCode(ScriptFault::kSystemVariable));
    // Still the two entries from above, so no refused write reached the host before the throw.
    EXPECT_EQ(host.ints.size(), 2u);
}

TEST_F(StoreTest, ResetRestoresAreaZeroOnly) {
    store.SetInt(0, 0, 100);
    // Flag 64 starts as true from the map's third BOOL word, so clearing it gives the reset
    // something to put back.
    store.SetBool(0, 64, false);
    store.SetString(0, 1, u"changed");
    store.SetInt(1, 0, 200);
    store.SetBool(2, 0, true);
    store.ResetAtRestart();
    EXPECT_EQ(store.GetInt(0, 0), 7);
    EXPECT_TRUE(store.GetBool(0, 64));
    EXPECT_EQ(store.GetString(0, 1), u"y");
    EXPECT_EQ(store.GetInt(1, 0), 200);
    EXPECT_TRUE(store.GetBool(2, 0));

    // The names go along with the storage. "$a" then takes the quiet path of an unknown name and
    // gives 0, while index 0 lies past the end of an empty area and throws.
    store.FreeAll();
    EXPECT_EQ(store.Size(0, kVarInt), 0);
    EXPECT_EQ(store.GetInt(u"$a"), 0);
    EXPECT_EQ(Code([&] { store.GetInt(0, 0); }), FaultCode(ScriptFault::kVariableNotFound));
}

std::vector<uint8_t> Bytes(TBufferStream& s) {
    return std::vector<uint8_t>(s.GetData(), s.GetData() + s.Size());
}

// "?BOOL Size" counts flags, then ceil(Size / 8) bytes follow, bit 0 the first flag.
TEST(StoreRecord, AreaRecordsAsBytes) {
    IndexHost host;
    gMemory store(host);
    const auto map = BuildMap({2, 10, 1, 1, 0, 0, 0, 0, 0}, {});
    ASSERT_TRUE(store.LoadMapImage(map.data(), map.size()));
    store.SetInt(0, 0, 5);
    store.SetInt(0, 1, -1);
    store.SetBool(0, 0, true);
    store.SetBool(0, 9, true);
    store.SetString(0, 0, u"ab");
    store.SetInt(1, 0, 0x01020304);

    // Sizes and INT values are 32 bits, low byte first. The BOOL size holds 10, the number of
    // flags, not of bytes; flag 9 is bit 1 of the second byte, hence 0x02. The STR entry gives its
    // length in 16-bit units, 2 for "ab", and the mark is repeated at the end.
    const std::vector<uint8_t> area0 = {0x67, 0,  // "gMemory"
                                        2,    0, 0,    0,    5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 10,   0,
                                        0,    0, 0x01, 0x02,  // 10 flags
                                        1,    0, 0,    0,    2, 0, 0, 0, 0x65, 0x05, 0x68, 0x07, 0x67, 0};
    // An empty BOOL or STR area is just its size 0, with nothing behind it.
    const std::vector<uint8_t> area1 = {0x67, 0, 1, 0, 0, 0, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x67, 0};
    TBufferStream g, c;
    {
        // The second argument sets the direction: true writes and false loads. SerializeG and
        // SerializeC serve for both.
        TSerializer out(&g, true, false);
        store.SerializeG(out);
        TSerializer outC(&c, true, false);
        store.SerializeC(outC);
    }
    EXPECT_EQ(Bytes(g), area0);
    EXPECT_EQ(Bytes(c), area1);

    // Loading resizes each area to the sizes read and leaves the other area alone.
    IndexHost host2;
    gMemory back(host2);
    // Each size in areas 0 and 1 differs from the record, such as 7 against 2, so a leftover size
    // would show. Area 2 has no record here and must keep 1, 1, 1.
    const auto other = BuildMap({7, 3, 0, 0, 4, 2, 1, 1, 1}, {});
    ASSERT_TRUE(back.LoadMapImage(other.data(), other.size()));
    // Writing left both streams at their end, so they are rewound before loading.
    g.Seek(0, kSeekBegin);
    c.Seek(0, kSeekBegin);
    TSerializer in(&g, false, false), inC(&c, false, false);
    back.SerializeG(in);
    back.SerializeC(inC);
    const int32_t sizes[3][3] = {{2, 10, 1}, {1, 0, 0}, {1, 1, 1}};
    for (int area = 0; area < 3; ++area)
        for (int type = 0; type < 3; ++type)
            EXPECT_EQ(back.Size(area, type), sizes[area][type]) << area << " " << type;
    EXPECT_EQ(back.GetInt(0, 1), -1);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(back.GetBool(0, i), i == 0 || i == 9) << i;
    EXPECT_EQ(back.GetString(0, 0), u"ab");
    EXPECT_EQ(back.GetInt(1, 0), 0x01020304);
}

TEST(StoreRecord, DamagedRecordsFailAndChangeNothing) {
    // Puts the two marks around a body, so that only the body is at fault. The closing mark still
    // counts as data: a BOOL size of 17 needs three bytes and finds just these two.
    auto record = [](std::function<void(MapBytes&)> body) {
        MapBytes m;
        m.bytes = {0x67, 0};
        body(m);
        m.bytes.insert(m.bytes.end(), {0x67, 0});
        return m.bytes;
    };
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"INT size 0x7FFFFFFF", record([](MapBytes& m) { m.I32(0x7FFFFFFF); })},
        {"INT size negative", record([](MapBytes& m) { m.I32(-1); })},
        {"INT size past the data", record([](MapBytes& m) { m.I32(3).I32(1).I32(2); })},
        {"BOOL size over the cap", record([](MapBytes& m) { m.I32(0).I32(kMaxBoolVariables + 1); })},
        {"BOOL size past the data", record([](MapBytes& m) { m.I32(0).I32(17); })},
        {"STR size INT_MIN", record([](MapBytes& m) { m.I32(0).I32(0).I32(INT_MIN); })},
        {"STR past the data", record([](MapBytes& m) { m.I32(0).I32(0).I32(1).I32(5); })},
        {"wrong mark", {0x43, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x43, 0}},
        {"no closing mark", {0x67, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        IndexHost host;
        gMemory store(host);
        const auto map = BuildMap({1, 1, 1, 0, 0, 0, 0, 0, 0}, {});
        ASSERT_TRUE(store.LoadMapImage(map.data(), map.size()));
        store.SetInt(0, 0, 9);
        TBufferStream s(const_cast<uint8_t*>(c.bytes.data()), uint32_t(c.bytes.size()));
        TSerializer in(&s, false, false);
        EXPECT_EQ(Code([&] { store.SerializeG(in); }), kErrorSectionMismatch) << c.what;
        // The missing closing mark shows only after all three sizes have been read, so loading has
        // to check the whole record before it replaces the area. Here the old size and the 9 must
        // survive.
        EXPECT_EQ(store.Size(0, kVarInt), 1) << c.what;
        EXPECT_EQ(store.GetInt(0, 0), 9) << c.what;
    }
}

TEST(StoreMap, HostileMapsFailAndKeepTheStore) {
    // The valid header is written first, so a callback can also reach back and spoil it, as "wrong
    // magic" does with byte 3.
    auto header = [](std::function<void(MapBytes&)> rest) {
        MapBytes m;
        m.Header();
        rest(m);
        return m.bytes;
    };
    // Nine (size, count) pairs with one changed.
    auto pairs = [&](int at, int64_t size, int64_t count) {
        // `at` is area * 3 + type: 1 is area 0's BOOL, 4 is area 1's BOOL and 8 is area 2's STR.
        return header([=](MapBytes& m) {
            for (int i = 0; i < 9; ++i)
                m.I32(i == at ? size : 0).I32(i == at ? count : 0);
            // Nine empty run lists complete the map, leaving the changed pair as its one fault.
            for (int i = 0; i < 9; ++i)
                m.I32(0);
        });
    };
    // One run list for area 0's INT (4 entries) and empty others.
    auto intRuns = [&](std::function<void(MapBytes&)> runs) {
        return BuildMap({4, 0, 0, 0, 0, 0, 0, 0, 0}, {}, [=](MapBytes& m) {
            runs(m);
            // These zeros are also data that a run can swallow: the literal run of 40 finds 1, 2,
            // 0 and these eight, eleven values in all. The cases for a missing value or a missing
            // 0 therefore call BuildMap directly.
            for (int i = 0; i < 8; ++i)
                m.I32(0);
        });
    };
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"wrong magic", header([](MapBytes& m) { m.bytes[3] = 'X'; })},
        {"wrong version", {'Q', '8', 'M', 'M', '0', '4', '7', '1', 0x1B}},
        {"no ESC", {'Q', '8', 'M', 'M', '0', '4', '6', '1', 'a', 'b'}},
        {"cut in the sizes", header([](MapBytes& m) { m.I32(1).I32(0).I32(1); })},
        {"INT size 0x7FFFFFFF", pairs(0, 0x7FFFFFFF, 0)},
        {"BOOL size 0x7FFFFFFF", pairs(1, 0x7FFFFFFF, 0)},
        {"BOOL size 0x7FFFFFF8 (size + 8 wraps)", pairs(4, 0x7FFFFFF8, 0)},
        {"STR size over the cap", pairs(8, kMaxStrVariables + 1, 0)},
        {"INT size over the cap", pairs(3, kMaxIntVariables + 1, 0)},
        {"negative size", pairs(2, -1, 0)},
        {"name count 0x7FFFFFFF", pairs(0, 1, 0x7FFFFFFF)},
        {"name count INT_MIN", pairs(0, 1, INT_MIN)},
        {"name count past the data", pairs(5, 1, 4)},
        {"name string past the data", header([](MapBytes& m) {
             // The nine pairs all come before the first name. Only area 0's INT announces a name,
             // and its text claims a length of 1000 with nothing behind it.
             for (int i = 0; i < 9; ++i)
                 m.I32(1).I32(i == 0);
             m.I32(0).I32(1000);
         })},
        {"literal run INT_MIN", intRuns([](MapBytes& m) { m.I32(INT_MIN).I32(1); })},
        {"literal run -0x7FFFFFFF", intRuns([](MapBytes& m) { m.I32(-0x7FFFFFFF).I32(1).I32(2); })},
        {"literal run past the data", intRuns([](MapBytes& m) { m.I32(-40).I32(1).I32(2).I32(0); })},
        {"repeat run without its value",
         BuildMap({4, 0, 0, 0, 0, 0, 0, 0, 0}, {}, [](MapBytes& m) { m.I32(2); })},
        {"run list without its 0",
         BuildMap({4, 0, 0, 0, 0, 0, 0, 0, 0}, {}, [](MapBytes& m) { m.I32(2).I32(5); })},
        {"last list without its 0", BuildMap({4, 0, 0, 0, 0, 0, 0, 0, 0}, {},
                                             [](MapBytes& m) {
                                                 // Eight empty lists move the fault into the ninth,
                                                 // area 2's STR.
                                                 for (int i = 0; i < 8; ++i)
                                                     m.I32(0);
                                                 m.I32(1).I32(3);
                                             })},
        {"STR literal string past the data",
         BuildMap({0, 0, 2, 0, 0, 0, 0, 0, 0}, {},
                  [](MapBytes& m) { m.I32(0).I32(0).I32(-1).I32(0x7FFFFFFF).I32(0); })},
    };
    for (const auto& c : cases) {
        IndexHost host;
        gMemory store(host);
        const auto good = SampleMap();
        ASSERT_TRUE(store.LoadMapImage(good.data(), good.size()));
        // 99 replaces the map's 7, which tells a store that was left alone from one that was reset
        // to its initial values.
        store.SetInt(0, 0, 99);
        EXPECT_FALSE(store.LoadMapImage(c.bytes.data(), c.bytes.size())) << c.what;
        EXPECT_EQ(store.GetInt(u"$a"), 99) << c.what;
        EXPECT_EQ(store.Size(0, kVarBool), 70) << c.what;
    }
}

// Every cut of a good map lacks at least its last list's 0, so each fails; every single-bit
// flip loads or fails, and a store that loaded answers each of its names.
TEST(StoreMap, EveryCutFailsAndEveryBitFlipIsSafe) {
    const auto good = SampleMap();
    IndexHost host;
    gMemory store(host);
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_FALSE(store.LoadMapImage(good.data(), cut)) << cut;
    for (size_t bit = 0; bit < good.size() * 8; ++bit) {
        // Each round starts from the good map, so exactly one bit differs: bit 19 flips bit 3 of
        // byte 2.
        auto bytes = good;
        bytes[bit / 8] ^= uint8_t(1 << bit % 8);
        if (!store.LoadMapImage(bytes.data(), bytes.size()))
            continue;
        for (int32_t area = 0; area < kVarAreaCount; ++area)
            for (int32_t type = 0; type < kVarTypeCount; ++type)
                for (const TVarName& entry : store.Names(area, type))
                    Code([&] {
                        // A flipped index may lie outside its area or be an unknown system
                        // variable, so a TError is an accepted answer and the result of Code is
                        // not compared. A type that does not know the name takes the quiet path.
                        store.GetInt(entry.name);
                        store.GetBool(entry.name, 1);
                        store.GetString(entry.name);
                    });
    }
}

TEST(StoreMap, HugeCountsEndAtTheStorage) {
    const auto map = BuildMap({3, kMaxBoolVariables, 0, 0, 0, 0, 0, 0, 0}, {}, [](MapBytes& m) {
        m.I32(0x7FFFFFFF).I32(-6).I32(0x7FFFFFFF).I32(1).I32(0);  // the second repeat lies past the end
        // Each word sets bit 8 alone, and the run fills the BOOL area up to its cap. Of the last
        // 32 flags, number 8 is therefore true and number 31, the final flag, is false.
        m.I32(0x7FFFFFFF).I32(0x00000100).I32(0);
        for (int i = 0; i < 7; ++i)
            m.I32(0);
    });
    IndexHost host;
    gMemory store(host);
    ASSERT_TRUE(store.LoadMapImage(map.data(), map.size()));
    EXPECT_EQ(store.GetInt(0, 2), -6);
    // A size equal to the cap is accepted; the damaged records above refuse one more.
    EXPECT_EQ(store.Size(0, kVarBool), kMaxBoolVariables);
    EXPECT_TRUE(store.GetBool(0, kMaxBoolVariables - 32 + 8));
    EXPECT_FALSE(store.GetBool(0, kMaxBoolVariables - 1));
}

TEST(StoreMap, LoadMapReadsThroughTheFileSystem) {
    TempDir dir;
    const auto map = SampleMap();
    // Built from an iterator range, so the zero bytes inside the map are kept; a C string would
    // end at the first of them.
    dir.WriteFile("vars.q8m", std::string(map.begin(), map.end()));
    TFileSystem files;
    files.SetBasePath(dir.Sys());
    IndexHost host;
    gMemory store(host);
    // A missing file gives false without a throw, and the same store can load a map afterwards.
    EXPECT_FALSE(store.LoadMap(u"missing.q8m"));
    EXPECT_TRUE(store.LoadMap(u"vars.q8m"));
    EXPECT_EQ(store.GetInt(u"$arr", 1), 8);
}

}  // namespace
