/*
 * Byte-level tests for a text assembler and its disassembler. Small sources go through Assemble
 * and are compared with byte lists written by hand, so an encoding error cannot cancel itself out.
 * A second group runs the other way: Disassemble turns a file into text, and assembling that text
 * has to give back the identical bytes, also for truncated or bit-flipped files whenever
 * Disassemble accepts them. Errors arrive in two ways: Assemble throws SourceError with a line
 * number, while Disassemble returns false and fills a message.
 */
#include <gtest/gtest.h>

#include "support/q8_assembler.h"

namespace {

using q8_writer::Assemble;
using q8_writer::Bytes;
using q8_writer::Disassemble;
using q8_writer::SourceError;

// The header of a source that names no label, return point or read point.
const Bytes kBareHeader = {'Q', '8', 'C', 'D', '0', '4', '6', '1', 0x1B, 0, 0,
                           0,   0,   0,   0,   0,   0,   0,   0,   0,    0, 0x1B};

// Drops the 22 header bytes so that a case can list instruction bytes alone. This only suits
// sources that leave the header bare: a label such as `start:` or a gosub would add entries to it.
// Labels that begin with a dot are allowed, since they resolve jumps without entering the label
// table.
Bytes Code(const std::string& source) {
    const Bytes file = Assemble(source);
    EXPECT_GE(file.size(), kBareHeader.size()) << source;
    EXPECT_TRUE(std::equal(kBareHeader.begin(), kBareHeader.end(), file.begin())) << source;
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(kBareHeader.size()), file.end());
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Strings are a little-endian int32 count n of UTF-16 units, then 2n bytes, each raised by its
// position plus 2n. For "abc" n is 3, so 'a' gives 0x61 + 0 + 6 = 0x67 and its zero high byte
// gives 0 + 1 + 6 = 0x07. A block holds plain bytes instead, after two counts, the first being the
// second plus 4. `cmd` expands to a frame byte, its arguments in order and a closing call. In the
// jump case .b is 15 because three five-byte jumps precede it.
TEST(Q8Assembler, InstructionBytes) {
    struct {
        const char* source;
        Bytes code;
    } cases[] = {
        {"msg \"abc\"", {0x01, 0x03, 0, 0, 0, 0x67, 0x07, 0x6A, 0x09, 0x6D, 0x0B}},
        {"str \"\"", {0x02, 0, 0, 0, 0}},
        {"msg \"é\"", {0x01, 0x01, 0, 0, 0, 0xEB, 0x03}},
        {"trace \"\\u0001\\n\"", {0x0F, 0x02, 0, 0, 0, 0x05, 0x05, 0x10, 0x07}},
        {"int 5\nint13 -1\nint 0xFFFFFFFF",
         {0x03, 5, 0, 0, 0, 0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"drop\nframe\ncase\nret\nfjmp\nnjmp\nindex", {0x04, 0x06, 0x0D, 0x0E, 0x10, 0x15, 0xF0}},
        {"call 0x1188 ; a comment\nskip4 7\nmark 7",
         {0x05, 0x88, 0x11, 0, 0, 0x0B, 7, 0, 0, 0, 0x14, 7, 0, 0, 0}},
        {"block \"ab\"", {0x0C, 6, 0, 0, 0, 2, 0, 0, 0, 'a', 'b'}},
        {"block \"\\xFF\"", {0x0C, 5, 0, 0, 0, 1, 0, 0, 0, 0xFF}},
        {"var 0 int 1\nvar 0 bool 2\nvar 0 str 3\nvar 1 int 4\nvar 1 1 5\nvar 2 str -5",
         {0x40, 1, 0, 0, 0, 0x41, 2, 0, 0, 0, 0x42, 3,    0,    0,    0,
          0x44, 4, 0, 0, 0, 0x45, 5, 0, 0, 0, 0x53, 0xFB, 0xFF, 0xFF, 0xFF}},
        {"neg\nadd\nsub\nmul\ndiv\nmod\nor\nand\nnot\nxor\nlnot\ngt\nlt\nshr\nshl\nlor\nland\neq\nne\nge\nle"
         "\ninc\ndec",
         {0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D,
          0x8E, 0x8F, 0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98}},
        {"set\nmul=\ndiv=\nmod=\nadd=\nsub=\nshl=\nshr=\nand=\nor=\nxor=",
         {0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4}},
        {".a: jmp .a\njz .b\njnz -1\n.b:\njmp 12345",
         {0x07, 0, 0, 0, 0, 0x08, 0x0F, 0, 0, 0, 0x09, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x39, 0x30, 0, 0}},
        {"cmd 0x1188 12 \"x\" var 1 str 4",
         {0x06, 0x03, 12, 0, 0, 0, 0x02, 1, 0, 0, 0, 0x7A, 0x03, 0x46, 4, 0, 0, 0, 0x05, 0x88, 0x11, 0, 0}},
        {"cmd 7", {0x06, 0x05, 7, 0, 0, 0}},
        {".byte 0x99 255 -1\n.int32 -2 0x01020304\n.wstr \"a\"\n.wstrn -1",
         {0x99, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 4,    3,    2,   1,
          1,    0,    0,    0,    0x63, 0x03, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"  \n; only comments\n\n", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Code(c.source), c.code) << c.source;
}

// Pins the header order: free text, read point count, labels, return points, tail text, then code.
// Labels keep source order and may repeat: the `.label` entry adds a second "start" at 1, yet
// `.retpoint 2 start` still resolves to 0, the first one. Return point 0 is 5, the offset of the
// marker that gosub emits after its own five bytes, and entry 1, which nothing sets, is filled
// with -1. The gosub with its marker takes ten bytes, which puts the second label at 10.
TEST(Q8Assembler, HeaderLabelsAndReturnPoints) {
    const char* source = ".readpoints 5\n"
                         ".head \"H\"\n"
                         ".tail \"T\"\n"
                         "start:\n"
                         "    gosub \"開始\"\n"
                         "\"開始\": ret\n"
                         ".label start 1\n"
                         ".retpoint 2 start\n";
    // The count 5 stays unscrambled; the bytes after it start at 's', 0x73 + 0 + 10 = 0x7D.
    const Bytes start = {5, 0, 0, 0, 0x7D, 0x0B, 0x80, 0x0D, 0x6F, 0x0F, 0x82, 0x11, 0x86, 0x13};
    // Two UTF-16 units, so 2n is 4: U+958B is stored low byte first as 0x8B + 0 + 4 = 0x8F, then
    // 0x95 + 1 + 4 = 0x9A.
    const Bytes kaishi = {2, 0, 0, 0, 0x8F, 0x9A, 0xD1, 0x60};
    const Bytes expected = Concat({
        {'Q', '8', 'C', 'D', '0', '4', '6', '1', 'H', 0x1B},
        {5, 0, 0, 0, 3, 0, 0, 0},
        {0, 0, 0, 0},
        start,
        {10, 0, 0, 0},
        kaishi,
        {1, 0, 0, 0},
        start,
        {3, 0, 0, 0, 5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
        {'T', 0x1B},
        {0x0A, 10, 0, 0, 0, 0x14, 0, 0, 0, 0, 0x0E},
    });
    EXPECT_EQ(Assemble(source), expected);
}

// Without `.readpoints` the count comes from the code: `rp0 7` makes it 8, one above the index
// used. The markers lie at offsets 1, 11 and 22, and entry 1 would be 11 if `.retpoint` did not
// replace it by -1. The override changes only the table; the marker in the code keeps its id.
TEST(Q8Assembler, AutomaticMarkersAndReadPointCount) {
    // Ids count in source order over gosubs and lone `mark auto`; `.retpoint` overrides an entry.
    const Bytes expected = Concat({
        {'Q', '8', 'C', 'D', '0', '4', '6', '1', 0x1B},
        {8, 0, 0, 0, 0, 0, 0, 0},
        {3, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 22, 0, 0, 0},
        {0x1B},
        {0x11, 0x14, 0,    0, 0, 0, 0x05, 0x88, 0x11, 0, 0, 0x14, 1, 0,
         0,    0,    0x21, 7, 0, 0, 0,    0x16, 0x14, 2, 0, 0,    0},
    });
    EXPECT_EQ(Assemble("fgosub\ncall 0x1188\nmark auto\nrp0 7\nngosub\n.retpoint 1 -1"), expected);
}

// A map name supplies area, type and index together, so `$a` encodes exactly like `var 1 bool 9`.
// The index -10001 is written in two's complement as EF D8 FF FF.
TEST(Q8Assembler, NamedVariablesComeFromTheMap) {
    // The first record of a name wins; negative indices pass as they are.
    const q8_writer::VariableMap map =
        q8_writer::ParseMap("name $a 1 bool 9\nname $a 0 int 3\nname @R 2 int -10001");
    const Bytes file = Assemble("var $a\ncmd 1 @R", &map);
    // Fatal on purpose, because the next check steps back 16 bytes from the end: five for `var`,
    // eleven for `cmd`.
    ASSERT_EQ(file.size(), kBareHeader.size() + 16);
    EXPECT_EQ(Bytes(file.end() - 16, file.end()),
              (Bytes{0x45, 9, 0, 0, 0, 0x06, 0x51, 0xEF, 0xD8, 0xFF, 0xFF, 0x05, 1, 0, 0, 0}));
    // Having a map is not enough; a name that is absent from it is still a source error.
    EXPECT_THROW(Assemble("var $b", &map), SourceError);
}

TEST(Q8Assembler, SourceErrorsCarryTheirLine) {
    struct {
        const char* source;
        int line;
    } cases[] = {
        {"int 1\nbogus", 2},
        {"\n\njmp nowhere", 3},
        {"a:\na:", 2},
        {".a:\n.a:", 2},
        {"9abc:", 1},
        {"jmp .none", 1},
        {"msg abc", 1},
        {"int 1\nmsg \"abc", 2},
        {"int 1 2", 1},
        {"int 0x100000000", 1},
        {"var 3 int 0", 1},
        {"var 0 float 0", 1},
        {"var $x", 1},
        {".head \"\\u001B\"", 1},
        {"str \"\\q\"", 1},
        {"str \"\\u12\"", 1},
        {"cmd 5 foo", 1},
        {".retpoint -1 0", 1},
        {"; c\n  .byte 256", 2},
        {"\"x\"", 1},
        {"msg \"a\"\"b\"", 1},
        {".readpoints 1\n.readpoints 2", 2},
        {".nothing 1", 1},
    };
    for (const auto& c : cases) {
        try {
            Assemble(c.source);
            // Reached only when Assemble returned without throwing.
            ADD_FAILURE() << "no error for: " << c.source;
        } catch (const SourceError& e) {
            EXPECT_EQ(e.line(), c.line) << c.source << " -> " << e.what();
        }
    }
}

// Sources that cover each statement, and files the assembler makes only through raw bytes.
const char* const kRoundTripSources[] = {
    ".head \"made by hand\"\n.tail \"end\"\nstart:\n msg \"abc\"\n rp 2\n int 5\n var 0 int 3\n set\n drop\n"
    " gosub sub\n cmd 0x1188 12 \"x\" var 1 str 4\n mark auto\n jz .skip\n block \"é\\n\"\n int13 "
    "-1\n.skip:\n"
    " jmp start\n\"開始\":\nsub: ret\n .byte 0x99 0x80 0xFF\n neg\n xor=\n index\n fjmp\n fgosub\n ngosub\n",
    // Labels out of order, repeated and at odd offsets; return points with gaps.
    ".label \"b\" 3\n.label \"b\" 0\n.label \"\" 99\na: int 1\n.retpoint 4 2\n.retpoint 0 -1\ngosub 2\n",
    // A gosub without its marker, a marker id out of turn, a text with a negative count.
    ".byte 0x0a\n.int32 5\nmark 3\n.byte 0x01\n.wstrn -3\nmark auto\n",
    // A block whose L and n disagree, then one with n past the end.
    ".byte 0x0c\n.int32 9 1\n.byte 0x41\n.byte 0x0c\n.int32 100 96 1 2",
    // Odd text: controls, lone surrogates, raw bytes in the free text, a name that needs quotes.
    ".head \"\\xFF\\x00a\"\n\"a b\\\"\": str \"\\u0000\\t\\uD800x\\uDC00\\u007F😀\"\n\"\\uDFFF\": trace \"\"",
    // Operands cut short by the end of the code.
    "int 1\n.byte 0x03 0x01 0x02",
    "msg \"abc\"\n.byte 0x01 0x05 0 0 0 0x41",
    "gosub 0\n.byte 0x14 1 0",
    // A jump into the middle of an instruction, and a label at the end.
    "int 7\njmp 2\njnz end\nend:",
    ".retpoint 2 -1\ngosub 0\n",
    "",
};

// Compares bytes rather than text, since the disassembler may spell a source differently, for
// instance with `.byte` where an instruction is cut short.
TEST(Q8Assembler, DisassemblyAssemblesToTheSameBytes) {
    for (const char* source : kRoundTripSources) {
        const Bytes file = Assemble(source);
        std::string text;
        std::string error;
        ASSERT_TRUE(Disassemble(file, &text, &error)) << source << ": " << error;
        Bytes again;
        try {
            again = Assemble(text);
        } catch (const SourceError& e) {
            ADD_FAILURE() << e.what() << " in\n" << text;
            // Without a second file there is nothing to compare, so the loop goes on to the next
            // source.
            continue;
        }
        EXPECT_EQ(again, file) << source << "\n--- disassembly ---\n" << text;
    }
}

// The number after each semicolon is the offset in the code. The gosub at 9 covers its marker as
// well, so the next line is at 19, and the automatic return point gets no `.retpoint` line. The
// last two bytes begin an int whose operand is incomplete, so they are printed raw.
TEST(Q8Assembler, DisassemblyLines) {
    std::string text;
    std::string error;
    ASSERT_TRUE(Disassemble(Assemble("a: msg \"hi\"\n gosub a\n.byte 0x12 0x03 1"), &text, &error));
    EXPECT_EQ(text, "; Q8CD 046 1: 1 labels, 1 return points, 22 bytes of code\n"
                    ".readpoints 0\n"
                    "a:\n"
                    "    msg \"hi\"  ; 0\n"
                    "    gosub a  ; 9\n"
                    "    .byte 0x12  ; 19\n"
                    "    .byte 0x03 0x01  ; 20 cut short\n");
}

// Each case damages one part of a valid header, and Disassemble must return false with a message.
// The offsets follow from the empty free text: 9 bytes up to and including the ESC, then the read
// point count at 9, the label count at 13, the first label's offset at 17 and its name count at
// 21.
TEST(Q8Assembler, DisassemblyRefusesHeadersItCannotWrite) {
    const Bytes good = Assemble("x: int 1");
    std::vector<std::pair<const char*, Bytes>> cases;
    Bytes variant = good;
    variant[7] = '2';
    cases.emplace_back("variant 2", variant);
    cases.emplace_back("no ESC", Bytes(good.begin(), good.begin() + 8));
    Bytes negativeName = good;
    negativeName[9 + 8 + 4] = 0xFF;  // the label's name count
    // With all four bytes 0xFF the count reads as -1.
    negativeName[9 + 8 + 5] = negativeName[9 + 8 + 6] = negativeName[9 + 8 + 7] = 0xFF;
    cases.emplace_back("negative name count", negativeName);
    Bytes hugeCount = good;
    // Claims 127 labels where the file holds one.
    hugeCount[9 + 4] = 0x7F;  // label count
    cases.emplace_back("label count past the end", hugeCount);
    for (const auto& [what, bytes] : cases) {
        std::string text;
        std::string error;
        EXPECT_FALSE(Disassemble(bytes, &text, &error)) << what;
        EXPECT_FALSE(error.empty()) << what;
    }
}

// Exhaustive over one source that mixes most statement kinds, so damage falls in counts, strings,
// operands and opcodes alike.
TEST(Q8Assembler, EveryCutAndBitFlipDisassemblesCleanly) {
    // Whenever the header is one the assembler can write, its text gives the bytes back.
    const Bytes good = Assemble(kRoundTripSources[0]);
    const auto check = [](const Bytes& bytes, const std::string& what) {
        std::string text;
        std::string error;
        // A refusal is a valid outcome here; only accepted input has to survive the round trip.
        if (!Disassemble(bytes, &text, &error))
            return;
        try {
            EXPECT_EQ(Assemble(text), bytes) << what;
        } catch (const SourceError& e) {
            ADD_FAILURE() << what << ": " << e.what();
        }
    };
    // The complete file is left out, as the round-trip test already covers it.
    for (size_t cut = 0; cut < good.size(); ++cut)
        check(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)),
              "cut " + std::to_string(cut));
    for (size_t bit = 0; bit < good.size() * 8; ++bit) {
        Bytes flipped = good;
        // Bits go from the lowest up within each byte: bit 10 flips the value 4 in byte 1.
        // Starting from a new copy keeps every case to a single changed bit.
        flipped[bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
        check(flipped, "flip " + std::to_string(bit));
    }
}

}  // namespace
