// The ksb-archive driver run as a program over archives of every form the writer makes:
// listing, extraction, single members, refused names and damaged archives.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "archive_test_util.h"

using namespace archive_test;

namespace {

// `status` is what pclose returns, a wait status and not the bare exit code: exit code 1 arrives
// as 256 on Linux. The tests therefore compare it with zero only. It stays -1 if the pipe cannot
// be opened.
struct ToolRun {
    int status;
    std::string out;
};

// The command goes through the shell, so quotes and backslashes in `args` are processed there
// before the tool sees them. Error output is dropped, which leaves `out` with standard output
// alone.
ToolRun Tool(const std::string& args) {
    const std::string cmd = std::string(KSB_BINARY_DIR) + "/tools/ksb-archive " + args + " 2>/dev/null";
    ToolRun r{-1, {}};
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (!pipe)
        return r;
    char buf[4096];
    size_t n;
    // Reads to the end before pclose, since closing early could break the tool's writes. Appending
    // by count keeps zero bytes in binary members.
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
        r.out.append(buf, n);
    r.status = ::pclose(pipe);
    return r;
}

// A path that cannot be opened gives an empty string, the same result as an empty file.
std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Text(const aw::Bytes& b) { return std::string(b.begin(), b.end()); }

// The full build makes the tool; a lone test build may not have it.
bool ToolBuilt() { return std::filesystem::exists(std::string(KSB_BINARY_DIR) + "/tools/ksb-archive"); }

}  // namespace

// Two letters, two layouts and three heads give twelve archives, and each goes through list,
// extract and cat.
TEST(ArchiveTool, ListsExtractsAndPrintsEveryForm) {
    if (!ToolBuilt())
        GTEST_SKIP() << "tools/ksb-archive is not built";
    TempDir dir;
    std::vector<aw::Member> members = SampleMembers();
    members.erase(members.begin() + 4);  // keep names short enough for a file system
    struct Form {
        const char* label;
        aw::ArchiveOptions o;
    };
    std::vector<Form> forms;
    for (char letter : {'A', 'E'}) {
        for (int layout = 0; layout < 2; ++layout) {
            // Head 0 is plain, 1 adds the locator and 2 selects format 3, so locator and format 3
            // never meet in one archive.
            for (int head = 0; head < 3; ++head) {
                aw::ArchiveOptions o;
                o.letter = letter;
                o.layout = layout ? aw::Layout::Solid : aw::Layout::Version0;
                o.locator = head == 1;
                o.format3 = head == 2;
                o.packEntries = true;
                o.entryBlocks.kind = letter == 'A' ? aw::BlockKind::Gcf2 : aw::BlockKind::Gce1;
                o.entryBlocks.params = aw::GcfParams(4, 5, 6, 4, 3, 2, true, true, true);
                o.entryBlocks.blockSize = 8192;
                o.packIndex = head != 1;
                o.indexBlocks.kind = letter == 'A' ? aw::BlockKind::Gcf1 : aw::BlockKind::Gce1;
                // Only A archives are enciphered, and only with head 1 or 2; head 0 keeps an
                // unenciphered A archive in the set.
                o.encipherEntries = o.encipherIndex = letter == 'A' && head != 0;
                o.key = head == 2 ? "vexmorqlindat" : "";
                forms.push_back({"form", o});
            }
        }
    }
    int serial = 0;
    for (const Form& f : forms) {
        const std::string label = std::string(1, f.o.letter) + " layout " +
                                  std::to_string(static_cast<int>(f.o.layout)) + " locator " +
                                  std::to_string(f.o.locator) + " head3 " + std::to_string(f.o.format3);
        const std::string path =
            dir.Write("f" + std::to_string(serial++) + ".arc", aw::WriteArchive(members, f.o));
        // Without --key the game's password is used; "" selects the built-in key.
        const std::string key = f.o.key.empty() ? " --key ''" : "";
        // One line per member in archive order: name with its own backslashes, size, then the
        // CRC-32 as eight lower-case hex digits. Comparing the whole output also catches extra or
        // reordered lines.
        std::string expected;
        for (const aw::Member& m : members) {
            char line[512];
            std::snprintf(line, sizeof line, "%s\t%zu\t%08x\n", m.name.c_str(), m.data.size(),
                          aw::Crc32(m.data.data(), m.data.size()));
            expected += line;
        }
        const ToolRun list = Tool("list " + path + key);
        EXPECT_EQ(list.status, 0) << label;
        EXPECT_EQ(list.out, expected) << label;

        // `serial` has already moved on, so f0.arc goes to out1. A folder for each form keeps
        // files of an earlier form from satisfying the checks.
        const std::filesystem::path out = dir.Path() / ("out" + std::to_string(serial));
        EXPECT_EQ(Tool("extract " + path + " " + out.string() + key).status, 0) << label;
        for (const aw::Member& m : members) {
            // Backslashes in stored names become folders on the host: image\A.PNG is expected at
            // image/A.PNG.
            std::string host = m.name;
            for (char& c : host)
                if (c == '\\')
                    c = '/';
            EXPECT_EQ(ReadFile(out / host), Text(m.data)) << label << " " << m.name;
        }
        // Names match as the file system matches them: any case, "/" for "\".
        const ToolRun cat = Tool("cat " + path + " image/a.png" + key);
        EXPECT_EQ(cat.status, 0) << label;
        // Index 3 is still image\A.PNG, because the erased member came after it.
        EXPECT_EQ(cat.out, Text(members[3].data)) << label;
    }
}

// The archive holds Shift-JIS names, while the listing, the extracted paths and the name given to
// cat are all UTF-8.
TEST(ArchiveTool, ShiftJisNamesExtractIntoTheirFolders) {
    if (!ToolBuilt())
        GTEST_SKIP() << "tools/ksb-archive is not built";
    TempDir dir;
    std::vector<aw::Member> members;
    std::string expected;
    for (const JapaneseMember& j : JapaneseMembers()) {
        members.push_back(j.member);
        expected += j.utf8 + "\t" + std::to_string(j.member.data.size()) + "\t";
        // Eight hex digits and the terminating zero.
        char crc[9];
        std::snprintf(crc, sizeof crc, "%08x", aw::Crc32(j.member.data.data(), j.member.data.size()));
        expected += std::string(crc) + "\n";
    }
    aw::ArchiveOptions o;
    o.packEntries = true;
    const std::string path = dir.Write("names.gca", aw::WriteArchive(members, o));
    const ToolRun list = Tool("list " + path);
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out, expected);

    const std::filesystem::path out = dir.Path() / "out";
    EXPECT_EQ(Tool("extract " + path + " " + out.string()).status, 0);
    // The stored name begins 95 5C 5C 95 5C. Only the second 5C is a separator; the first and
    // third are trail bytes, and splitting at them would give wrong folders.
    EXPECT_EQ(ReadFile(out / "表" / "表示.txt"), Text(members[0].data));
    EXPECT_EQ(ReadFile(out / "データ" / "画像.bin"), Text(members[1].data));
    EXPECT_EQ(ReadFile(out / "ascii" / "plain.txt"), Text(members[2].data));
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 3u);  // nothing beside the three, such as a folder named by a lone lead byte

    // Looks the member up with "/" for the separator and an upper-case extension, so case folding
    // has to leave the double-byte characters intact.
    const ToolRun cat = Tool("cat " + path + " 表/表示.TXT");
    EXPECT_EQ(cat.status, 0);
    EXPECT_EQ(cat.out, Text(members[0].data));
}

TEST(ArchiveTool, FailsWithAReason) {
    if (!ToolBuilt())
        GTEST_SKIP() << "tools/ksb-archive is not built";
    TempDir dir;
    aw::ArchiveOptions o;
    o.packEntries = true;
    // The second name would land beside `out` and the third in the root of the file system if they
    // were followed as written.
    const std::vector<aw::Member> members = {
        {"ok.txt", aw::SampleText(500)}, {"..\\evil.txt", {1, 2}}, {"\\root.txt", {3}}};
    const aw::Bytes good = aw::WriteArchive(members, o);
    const std::string path = dir.Write("a.gca", good);
    const std::filesystem::path out = dir.Path() / "out";
    // Escaping names are refused, the rest is written, and the status says so.
    EXPECT_NE(Tool("extract " + path + " " + out.string()).status, 0);
    EXPECT_EQ(ReadFile(out / "ok.txt"), Text(members[0].data));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "evil.txt"));
    // A host may have its own /root.txt, so the check fails only if that file holds exactly the
    // one byte stored here.
    EXPECT_FALSE(std::filesystem::exists("/root.txt") && ReadFile("/root.txt") == "\x03");

    // An unknown member, a file that is no archive, an absent file and an unknown command must
    // each give a nonzero status.
    EXPECT_NE(Tool("cat " + path + " missing.txt").status, 0);
    EXPECT_NE(Tool("list " + dir.Write("x.bin", {'x', 'y', 'z', 'w'})).status, 0);
    EXPECT_NE(Tool("list " + (dir.Path() / "absent.gca").string()).status, 0);
    EXPECT_NE(Tool("bogus " + path).status, 0);
    aw::Bytes damaged = good;
    damaged[30] ^= 0x40;  // inside the CRC-checked index
    EXPECT_NE(Tool("list " + dir.Write("d.gca", damaged)).status, 0);
    aw::Bytes corrupt = good;
    // Member data lies at the end of the file, so the cut hits the last member, \root.txt, which
    // is the one asked for.
    corrupt.resize(corrupt.size() - 20);
    // The four backslashes in the source are two in the command, and the shell turns those into
    // one, giving \root.txt.
    EXPECT_NE(Tool("cat " + dir.Write("c.gca", corrupt) + " \\\\root.txt").status, 0);
}

// A CRC mismatch is not treated as failure: the changed bytes are delivered and the status stays
// 0, for cat and extract alike.
TEST(ArchiveTool, DeliversAMemberThatFailsItsCrcAsThePlayerDoes) {
    if (!ToolBuilt())
        GTEST_SKIP() << "tools/ksb-archive is not built";
    TempDir dir;
    const aw::Bytes data = aw::SampleText(400);
    // Default options store the member unpacked, so flipping a bit in the file flips the same bit
    // in the delivered data.
    aw::Bytes file = aw::WriteArchive({{"t.txt", data}}, aw::ArchiveOptions{});
    file.back() ^= 0x20;  // the last stored byte: the member no longer matches its CRC-32
    aw::Bytes changed = data;
    changed.back() ^= 0x20;
    const std::string path = dir.Write("crc.gca", file);
    const ToolRun cat = Tool("cat " + path + " t.txt");
    EXPECT_EQ(cat.status, 0);
    EXPECT_EQ(cat.out, Text(changed));
    const std::filesystem::path out = dir.Path() / "out";
    EXPECT_EQ(Tool("extract " + path + " " + out.string()).status, 0);
    EXPECT_EQ(ReadFile(out / "t.txt"), Text(changed));
}
