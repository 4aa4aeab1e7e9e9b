// The readers on files from the test writers: a code file and a variable map written from
// their text forms load with exactly the labels, points, names, sizes and values the text says.
#include <gtest/gtest.h>

#include "script/code_file.h"
#include "script/variable_store.h"
#include "support/q8_assembler.h"
#include "support/q8_map_writer.h"
#include "support/script_test_host.h"

namespace {

// The gosub at 15 and its mark at 20 take five bytes each, as do `jmp` and `rp`. `ret` is a single
// byte, which puts "end" at 36, just past the code.
TEST(WrittenFilesTest, AssembledCodeLoadsWithItsTables) {
    const char* source = R"(
.readpoints 12
START:
    msg "hello"        ; 0: 01 + count + 10 bytes = 15
    gosub sub          ; 15: 0a + target, then mark auto (id 0) at 20
    jmp end            ; 25
"開始":
    rp 3               ; 30
sub:
    ret                ; 35
end:
)";
    const q8_writer::Bytes bytes = q8_writer::Assemble(source);
    ScriptTestHost host;
    TCodeObject code;
    ASSERT_TRUE(code.LoadBytes(host, u"data\\test.q8", bytes.data(), bytes.size()));
    EXPECT_EQ(code.FindLabel(u"START"), 0);
    EXPECT_EQ(code.FindLabel(u"開始"), 30);
    EXPECT_EQ(code.FindLabel(u"sub"), 35);
    EXPECT_EQ(code.FindLabel(u"end"), 36);
    EXPECT_EQ(code.FindLabel(u"start"), -1);
    EXPECT_EQ(code.Labels().size(), 4u);
    // The automatic mark after `gosub` is point 0. `rp 3` does not become point 1, which answers
    // -1.
    EXPECT_EQ(code.GetPointOffset(0), 20);
    EXPECT_EQ(code.GetPointOffset(1), -1);
    EXPECT_EQ(code.ReadPointCount(), 12);
    ASSERT_NE(code.GetReadCheck(), nullptr);
    // The read check is named after the path given to LoadBytes.
    EXPECT_EQ(code.GetReadCheck()->Name(), u"data\\test.q8");
    EXPECT_GE(code.GetReadCheck()->BitCount(), 12);
}

// In an `init` line the number after the type is the first index to fill, so "0 int 0 1000 7 7 7"
// sets INT 0 to 3.
TEST(WrittenFilesTest, WrittenMapLoadsWithItsNamesSizesAndValues) {
    const char* source = R"(
size 0 int 4
size 0 bool 40
size 0 str 2
size 1 int 1
size 2 int 3
name $Gold 0 int 0
name $Days 0 int 1
name $Flag 0 bool 33
name $Name1 0 str 1
name @OptionBGM 1 int 0
name $DisplaysOpen 2 int 2
name $Gold 2 int 1
name @RAND 0 int -10001
init 0 int 0 1000 7 7 7
init 0 bool 33 1
init 0 str 1 "花子"
init 1 int 0 90
init 2 int 2 5
)";
    const q8_writer::Bytes bytes = q8_writer::WriteMap(source);
    ScriptTestHost host;
    host.SetRandomRaw(0xFFFFFFFBu);  // -5 as int32: the store answers 5
    gMemory store(host);
    ASSERT_TRUE(store.LoadMapImage(bytes.data(), bytes.size()));

    struct Size {
        int32_t area, type, size;
    };
    // The source never mentions area 1's STR, so its size is 0.
    for (const Size& s : {Size{0, 0, 4}, {0, 1, 40}, {0, 2, 2}, {1, 0, 1}, {2, 0, 3}, {1, 2, 0}})
        EXPECT_EQ(store.Size(s.area, s.type), s.size) << s.area << "/" << s.type;

    EXPECT_EQ(store.GetInt(u"$Gold"), 1000);  // area 0 wins over area 2
    // "$Days" starts at INT 1, so offset 2 reads INT 3, the last 7.
    EXPECT_EQ(store.GetInt(u"$Days", 2), 7);
    EXPECT_TRUE(store.GetBool(u"$Flag"));
    EXPECT_FALSE(store.GetBool(0, 32));
    EXPECT_EQ(store.GetString(u"$Name1"), u"花子");
    // The stored index decides where a name is read, not its "@": index 0 reads area 1's storage,
    // while "@RAND" with -10001 goes to the host.
    EXPECT_EQ(store.GetInt(u"@OptionBGM"), 90);
    EXPECT_EQ(store.GetInt(u"$DisplaysOpen"), 5);
    EXPECT_EQ(store.GetInt(u"@RAND"), 5);
    EXPECT_EQ(store.GetInt(u"$Missing"), 0);
}

}  // namespace
