/*
 * Compiles short scripts held as UTF-16 literals and compares the nodes, image names and sizes
 * that come out with what each statement should give. Text goes from a literal through
 * CompileText, which turns it into bytes for a stream, into Compile; NodeAs then reads a compiled
 * node as the type the test expects at that position. The last test writes real files to a
 * temporary folder and goes through LoadFile, since the byte-order mark and the folder name matter
 * only there.
 */
#include "graphics/as_script.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "core/buffer_stream.h"

namespace {

// Compiles UTF-16 text (no byte-order mark: Compile takes the text after it).
struct Compiled {
    bool ok;
    TAsScriptCode code;
};

// Writes each UTF-16 unit low byte first, so 'w' becomes 0x77 0x00. The code object is the
// caller's, so a test can compile into the same one twice.
bool CompileText(TAsScriptCode& code, const std::u16string& text) {
    std::vector<uint8_t> bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    // The stream is built over the bytes of the local vector, which must stay unchanged until
    // Compile has returned.
    TBufferStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()), kEncodingUtf16);
    return code.Compile(&stream, u"folder");
}

// The cast is not checked at run time: the caller must know the kind of node i. An index past the
// end throws from at() instead of reading beyond the list.
template <class T>
const T& NodeAs(const TAsScriptCode& code, size_t i) {
    return static_cast<const T&>(*code.nodes.at(i));
}

TEST(AsScript, StatementsOneLetterCommands) {
    struct Case {
        const char16_t* text;
        std::vector<int32_t> kinds;  // kinds of the nodes that result
    } cases[] = {
        {u"100 smile 10 20\r\n", {kAsSize}},
        {u"100 S 10 20\r\n", {}},  // commands are case-sensitive
        {u"0 b\r\n", {}},          // b without a number is dropped
        {u"0 b 128 foo bar\r\n10 w\r\n", {kAsBlend, kAsWait}},
        {u"; only a comment\r\n", {}},
        {u"0 w ; then a comment\r\n", {kAsWait}},
        {u"0 w\n10 w\n", {kAsWait}},  // LF after a word does not end it
        {u"0 w\r\n10 w\r\n", {kAsWait, kAsWait}},
        {u"abc 0 w\r\n", {kAsWait}},           // resync at the next token, not the next line
        {u"0 w", {kAsWait}},                   // a word at the end of the text ends there
        {u"0 \"wait\"\r\n", {kAsWait}},        // quoted command: first character counts
        {u"0 o 1\r\n5 m 2 3\r\n", {kAsMove}},  // o short of an operand is dropped
        {u"0 f q < 30 0\r\n", {}},             // unknown property
        {u"0 f x => 30 0\r\n", {}},            // unknown operator
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)).c_str());
        TAsScriptCode code;
        // Compile is expected to succeed exactly when at least one node results, so a script of
        // only comments or dropped statements fails.
        EXPECT_EQ(CompileText(code, c.text), !c.kinds.empty());
        std::vector<int32_t> kinds;
        for (const auto& n : code.nodes)
            kinds.push_back(n->kind);
        EXPECT_EQ(kinds, c.kinds);
    }
}

TEST(AsScript, OperandsAndSize) {
    TAsScriptCode code;
    ASSERT_TRUE(CompileText(code,
                            u"0 smile 10 20\r\n"
                            u"0 s 30 40\r\n"  // only the first complete s sets the size
                            u"0 i \"a b\" 1 2\r\n"
                            u"10 i \"A B\" 3 4\r\n"
                            u"20 i c 5\r\n"
                            u"30 i\r\n"
                            u"40 f r < 30 0\r\n"
                            u"50 f y != -7 20\r\n"));
    EXPECT_EQ(code.sizeWidth, 10);
    EXPECT_EQ(code.sizeHeight, 20);
    EXPECT_EQ(code.name, u"folder");
    ASSERT_EQ(code.nodes.size(), 8u);
    EXPECT_EQ(NodeAs<TAsSizeNode>(code, 1).width, 30);
    // A node holds an index into imageNames, not the name. "a b" takes entry 0 and c entry 1; "A
    // B" finds entry 0 again, and a statement with no name gets -1.
    EXPECT_EQ(NodeAs<TAsImageNode>(code, 2).image, 0);
    EXPECT_EQ(NodeAs<TAsImageNode>(code, 3).image, 0);  // same name in other case
    EXPECT_EQ(NodeAs<TAsImageNode>(code, 3).x, 3);
    EXPECT_EQ(NodeAs<TAsImageNode>(code, 4).image, 1);  // cut short at the line end: kept
    EXPECT_EQ(NodeAs<TAsImageNode>(code, 4).x, 5);
    EXPECT_EQ(NodeAs<TAsImageNode>(code, 4).y, 0);
    EXPECT_EQ(NodeAs<TAsImageNode>(code, 5).image, -1);
    EXPECT_EQ(code.imageNames, (std::vector<std::u16string>{u"a b", u"c"}));
    const auto& f = NodeAs<TAsJumpIfNode>(code, 6);
    EXPECT_EQ(f.property, 3);
    EXPECT_EQ(f.op, 2);
    EXPECT_EQ(f.number, 30);
    EXPECT_EQ(f.targetIndex, 0);
    const auto& f2 = NodeAs<TAsJumpIfNode>(code, 7);
    EXPECT_EQ(f2.property, 1);
    EXPECT_EQ(f2.op, 5);
    EXPECT_EQ(f2.number, -7);
    // The node times run 0, 0, 0, 10, 20, so the search for 20 stops at index 4.
    EXPECT_EQ(f2.targetIndex, 4);  // first node at time 20 or later
}

// Reading stops at the first character that is not a decimal digit, so 0x10 gives 0 and 12ab gives
// 12. A value outside 32 bits is held at the nearest limit instead of wrapping.
TEST(AsScript, NumbersReadInBaseTenAndSaturate) {
    struct Case {
        const char16_t* time;
        int32_t expected;
    } cases[] = {{u"0x10", 0},
                 {u"-20", -20},
                 {u"12ab", 12},
                 {u"-", 0},
                 {u"99999999999", INT32_MAX},
                 {u"-99999999999", INT32_MIN},
                 {u"010", 10}};
    for (const auto& c : cases) {
        TAsScriptCode code;
        // w needs no operand, so the time is the one number in the statement and a node results
        // for every case.
        ASSERT_TRUE(CompileText(code, std::u16string(c.time) + u" w\r\n"));
        EXPECT_EQ(code.nodes.at(0)->time, c.expected);
    }
}

TEST(AsScript, JumpTargetsResolveByUnsignedTime) {
    TAsScriptCode code;
    ASSERT_TRUE(CompileText(code,
                            u"0 w\r\n"
                            u"300 j 0\r\n"
                            u"400 j 9999\r\n"  // after every node: node 0
                            u"500 j 350\r\n"
                            u"600 j -1\r\n"));  // -1 is the largest unsigned time
    EXPECT_EQ(NodeAs<TAsJumpNode>(code, 1).targetIndex, 0);
    EXPECT_EQ(NodeAs<TAsJumpNode>(code, 2).targetIndex, 0);
    // 350 falls between the nodes at 300 and 400, and the later one, index 2, is the target.
    EXPECT_EQ(NodeAs<TAsJumpNode>(code, 3).targetIndex, 2);
    EXPECT_EQ(NodeAs<TAsJumpNode>(code, 4).targetIndex, 0);
}

// A token of 1022 characters passes and one of 1023 fails. The w before it has already become a
// node and stays in the list, so a failed compile can leave nodes behind.
TEST(AsScript, TokenLimitFailsTheCompileButKeepsEarlierNodes) {
    for (size_t length : {1022u, 1023u}) {
        TAsScriptCode code;
        std::u16string text = u"0 w\r\n10 i " + std::u16string(length, u'a') + u" 1 2\r\n";
        bool ok = CompileText(code, text);
        EXPECT_EQ(ok, length < 1023) << length;
        EXPECT_EQ(code.nodes.size(), length < 1023 ? 2u : 1u);
    }
}

TEST(AsScript, AssignReplacesTheNodes) {
    TAsScriptCode a, b;
    ASSERT_TRUE(CompileText(a, u"0 i x 1 2\r\n10 j 0\r\n"));
    ASSERT_TRUE(CompileText(b, u"0 w\r\n"));
    b.Assign(a);
    ASSERT_EQ(b.nodes.size(), 2u);
    EXPECT_EQ(b.nodes[0]->kind, kAsImage);
    EXPECT_EQ(NodeAs<TAsImageNode>(b, 0).y, 2);
    EXPECT_EQ(b.imageNames, a.imageNames);
    // The copy must own nodes of its own: equal contents, but different objects from those in a.
    EXPECT_NE(b.nodes[0].get(), a.nodes[0].get());
}

// The second compile must drop the wait node of the first, or the list would hold two.
TEST(AsScript, RecompileStartsANewNodeList) {
    TAsScriptCode code;
    ASSERT_TRUE(CompileText(code, u"0 w\r\n"));
    ASSERT_TRUE(CompileText(code, u"0 b 3\r\n"));
    ASSERT_EQ(code.nodes.size(), 1u);
    EXPECT_EQ(code.nodes[0]->kind, kAsBlend);
}

}  // namespace

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/path.h"
#include "resource/file_system.h"

namespace {

// Writes the same low-byte-first layout as CompileText, with the mark FF FE in front when asked
// for.
void WriteUtf16File(const std::filesystem::path& path, const std::u16string& text, bool bom) {
    std::ofstream out(path, std::ios::binary);
    if (bom)
        out.write("\xFF\xFE", 2);
    for (char16_t c : text) {
        char b[2] = {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
        out.write(b, 2);
    }
}

TEST(AsScript, LoadFileNeedsTheByteOrderMarkAndKeepsTheFolder) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test runs at the same time from sharing, and removing, one
    // folder.
    fs::path dir = fs::temp_directory_path() / ("as_load_" + std::to_string(::getpid()));
    fs::create_directories(dir / "Anim");
    WriteUtf16File(dir / "Anim" / "Line.as", u"0 i dot 0 0\r\n", true);
    WriteUtf16File(dir / "Anim" / "nobom.as", u"0 i dot 0 0\r\n", false);
    {
        // The inner scope destroys the file system and both scripts before the folder is removed.
        TFileSystem files;
        files.Initialize();
        files.SetBasePath(FromHostPath(dir.string()));
        TAsScriptCode code;
        EXPECT_TRUE(code.LoadFile(u"anim\\line.as"));  // any letter case, as on the original
        // The name follows the spelling of the request, not the folder on disk, which is "Anim".
        EXPECT_EQ(code.name, u"anim");
        EXPECT_EQ(code.nodes.size(), 1u);
        TAsScriptCode other;
        EXPECT_FALSE(other.LoadFile(u"anim\\nobom.as"));
        EXPECT_FALSE(other.LoadFile(u"anim\\missing.as"));
    }
    // The checks above are EXPECT, not ASSERT, so a failed one still reaches this clean-up.
    fs::remove_all(dir);
}

}  // namespace
