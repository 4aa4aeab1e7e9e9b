#include "core/profile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/ini_file.h"
#include "support/time_limit.h"
#include "temp_dir.h"

namespace {

// Records the access hook's calls.
class HookedProfile : public TProfile {
public:
    bool SetAccessMode(int mode) override {
        log += std::to_string(mode);
        return TProfile::SetAccessMode(mode);
    }
    std::string log;
};

const std::string kFixture = "; settings\r\n"
                             "[Other]\r\n"
                             "Speed=9\r\n"
                             "\r\n"
                             "[ Main ]\r\n"
                             "  speed  =  \"12\"  \r\n"
                             "Hex=0x10\r\n"
                             "Oct=010\r\n"
                             "Mixed=12ab\r\n"
                             "Word=abc\r\n"
                             "Empty=\r\n"
                             "Name=\xe5\x90\x8d\r\n"  // not Shift-JIS text: must survive a write untouched
                             "speed=99\r\n"
                             "; trailing comment\r\n"
                             "\r\n"
                             "[main]\r\n"
                             "Late=1\r\n";

}  // namespace

TEST(Profile, ReadsWithTheProfileRules) {
    TempDir dir;
    dir.WriteFile("game.ini", kFixture);
    TProfile p;
    ASSERT_TRUE(p.Open(dir.Sys("game.ini"), u"MAIN"));
    struct Case {
        std::u16string key;
        int32_t value;
    };
    const Case cases[] = {
        {u"SPEED", 12},  // trimmed, quotes removed, first match wins
        {u"Hex", 16},     {u"Oct", 8},   {u"Mixed", 12}, {u"Word", 0}, {u"Empty", 0},  // present but empty
        {u"Missing", -7}, {u"Late", -7},  // a later section of the same name is not read
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.ReadInt(c.key, -7), c.value) << std::string(c.key.begin(), c.key.end());
    std::u16string s;
    EXPECT_EQ(p.ReadStringTo(s, u"speed", u"d"), u"12");
    EXPECT_EQ(p.ReadStringTo(s, u"nope", u"dflt"), u"dflt");
    char16_t small[3];
    EXPECT_EQ(std::u16string(p.ReadString(u"Word", small, 3, u"")), u"ab");
    p.SetSection(u"other");
    EXPECT_EQ(p.ReadInt(u"speed", 0), 9);
    p.SetSection(u"");
    EXPECT_EQ(p.GetSectionName(), u"Main");

    TProfile missing;
    ASSERT_TRUE(missing.Open(dir.Sys("none.ini"), u"Main"));
    EXPECT_EQ(missing.ReadInt(u"x", 5), 5);
    uint32_t size = 0;
    EXPECT_FALSE(missing.ReadStructAlloc(u"x", &size));
}

TEST(Profile, WritesInPlaceAndKeepsOtherLinesByteIdentical) {
    TempDir dir;
    dir.WriteFile("game.ini", kFixture);
    TProfile p;
    ASSERT_TRUE(p.Open(dir.Sys("game.ini"), u"Main"));
    EXPECT_TRUE(p.WriteInt(u"SPEED", -5));
    std::string expected = kFixture;
    expected.replace(expected.find("  speed  =  \"12\"  "), 18, "SPEED=-5");
    EXPECT_EQ(dir.ReadFile("game.ini"), expected);
    EXPECT_EQ(p.ReadInt(u"speed", 0), -5);

    EXPECT_TRUE(p.DeleteKey(u"hex"));
    expected.erase(expected.find("Hex=0x10\r\n"), 10);
    EXPECT_EQ(dir.ReadFile("game.ini"), expected);
    EXPECT_TRUE(p.DeleteKey(u"hex"));  // deleting a missing key changes nothing
    EXPECT_EQ(dir.ReadFile("game.ini"), expected);

    // A new key goes after the section's last key; a new section at the end.
    EXPECT_TRUE(p.WriteString(u"New", u"値"));
    expected.insert(expected.find("; trailing comment"), "New=\x92\x6c\r\n");
    EXPECT_EQ(dir.ReadFile("game.ini"), expected);
    p.SetSection(u"Fresh");
    EXPECT_TRUE(p.WriteString(u"k", u"v"));
    expected += "[Fresh]\r\nk=v\r\n";
    EXPECT_EQ(dir.ReadFile("game.ini"), expected);
    std::u16string s;
    EXPECT_EQ(p.ReadStringTo(s, u"K", u""), u"v");
    p.SetSection(u"Main");
    EXPECT_EQ(p.ReadStringTo(s, u"new", u""), u"値");
}

TEST(Profile, CreatesFileAndFoldersAndKeepsEncoding) {
    TempDir dir;
    HookedProfile p;
    ASSERT_TRUE(p.Open(dir.Sys("save\\cfg\\game.ini"), u""));
    struct stat st;
    EXPECT_EQ(::stat((dir.host() + "/save/cfg").c_str(), &st), 0);
    EXPECT_TRUE(p.WriteInt(u"A", 1));
    EXPECT_TRUE(p.WriteStruct(u"Rect", "\x01\xFF", 2));
    EXPECT_EQ(dir.ReadFile("save/cfg/game.ini"), "[Main]\r\nA=1\r\nRect=01FF00\r\n");
    EXPECT_EQ(p.ReadInt(u"A", 0), 1);
    EXPECT_EQ(p.log, "221");
    p.log.clear();
    p.DeleteKey(u"A");
    EXPECT_EQ(p.log, "");  // DeleteKey does not declare its access
    p.EndAccess();
    EXPECT_EQ(p.GetAccessMode(), kProfileIdle);

    // A UTF-16LE file with its mark is read and written as UTF-16LE; no LF-only file gets CRLF.
    const std::string utf16 = std::string("\xFF\xFE[\0M\0]\0\n\0x\0=\0\x42\x30\n\0", 18);
    dir.WriteFile("u.ini", utf16);
    TProfile u;
    ASSERT_TRUE(u.Open(dir.Sys("u.ini"), u"m"));
    std::u16string s;
    EXPECT_EQ(u.ReadStringTo(s, u"X", u""), u"あ");
    EXPECT_TRUE(u.WriteString(u"y", u"z"));
    EXPECT_EQ(dir.ReadFile("u.ini"), utf16 + std::string("y\0=\0z\0\n\0", 8));

    TProfile win;
    EXPECT_TRUE(win.Open(u"", u""));
    EXPECT_EQ(win.GetFileName(), u"win.ini");
    EXPECT_EQ(win.GetSectionName(), u"Main");

    dir.WriteFile("file", "x");
    TProfile blocked;
    EXPECT_FALSE(blocked.Open(dir.Sys("file\\game.ini"), u"Main"));
}

TEST(Profile, LastLineWithoutLineEnd) {
    TempDir dir;
    dir.WriteFile("a.ini", "[Main]\nk=1");
    std::u16string v = u"2";
    EXPECT_TRUE(IniWriteString(dir.Sys("a.ini"), u"Main", u"j", &v));
    EXPECT_EQ(dir.ReadFile("a.ini"), "[Main]\nk=1\nj=2\n");
    EXPECT_TRUE(IniWriteString(dir.Sys("a.ini"), u"Main", u"k", nullptr));
    EXPECT_EQ(dir.ReadFile("a.ini"), "[Main]\nj=2\n");
    EXPECT_FALSE(IniWriteString(dir.Sys("nofolder\\a.ini"), u"Main", u"j", &v));

    // Lone CRs end lines too, and new lines follow the file's own line end.
    dir.WriteFile("cr.ini", "[Main]\rk=1");
    EXPECT_TRUE(IniWriteString(dir.Sys("cr.ini"), u"Main", u"j", &v));
    EXPECT_EQ(dir.ReadFile("cr.ini"), "[Main]\rk=1\rj=2\r");
    EXPECT_EQ(IniReadString(dir.Sys("cr.ini"), u"main", u"K"), u"1");
}

namespace {
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
}  // namespace

TEST(Profile, WritesReplaceTheFileWhole) {
    TempDir dir;
    const std::string kOld = "[Main]\r\nA=1\r\n";
    std::u16string v = u"2";

    // The temporary file is renamed into place: nothing else is left in the folder.
    dir.WriteFile("game.ini", kOld);
    EXPECT_TRUE(IniWriteString(dir.Sys("game.ini"), u"Main", u"A", &v));
    EXPECT_EQ(dir.ReadFile("game.ini"), "[Main]\r\nA=2\r\n");
    EXPECT_TRUE(IniWriteString(dir.Sys("game.ini"), u"Main", u"A", nullptr));
    EXPECT_EQ(Names(dir.host()), std::vector<std::string>{"game.ini"});

    // A link in the file's place is read through (a chain, relative and absolute) but never
    // written through: the write fails, named on stderr, and link and target stay as they were.
    TempDir links;
    ASSERT_EQ(::mkdir((links.host() + "/real").c_str(), 0755), 0);
    links.WriteFile("real/game.ini", kOld);
    ASSERT_EQ(::symlink("real/game.ini", (links.host() + "/mid.ini").c_str()), 0);
    ASSERT_EQ(::symlink((links.host() + "/mid.ini").c_str(), (links.host() + "/game.ini").c_str()), 0);
    ASSERT_EQ(::symlink("real/new.ini", (links.host() + "/new.ini").c_str()), 0);
    EXPECT_EQ(IniReadString(links.Sys("game.ini"), u"Main", u"A"), u"1");
    for (const char* link : {"game.ini", "new.ini"}) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(IniWriteString(links.Sys(link), u"Main", u"A", &v)) << link;
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "ksb: " + links.host() + "/" + link + " not written: " + std::strerror(ELOOP) + "\n");
    }
    EXPECT_EQ(links.ReadFile("real/game.ini"), kOld);
    EXPECT_EQ(IniReadString(links.Sys("game.ini"), u"Main", u"A"), u"1");
    EXPECT_EQ(IniReadString(links.Sys("new.ini"), u"Main", u"A"), std::nullopt);
    for (const char* link : {"/game.ini", "/mid.ini", "/new.ini"}) {
        struct stat st;
        ASSERT_EQ(::lstat((links.host() + link).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
    }
    EXPECT_EQ(Names(links.host() + "/real"), std::vector<std::string>{"game.ini"});
    EXPECT_EQ(Names(links.host()), (std::vector<std::string>{"game.ini", "mid.ini", "new.ini", "real"}));

    // A write that fails leaves the old file as it was and nothing beside it. A name with
    // no room for the temporary suffix fails even for root; a read-only folder does too,
    // except for root.
    TempDir failing;
    const std::string long_name = std::string(251, 'g') + ".ini";
    failing.WriteFile(long_name, kOld);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(IniWriteString(failing.Sys(long_name), u"Main", u"A", &v));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ksb: " + failing.host() + "/" + long_name + " not written: File name too long\n")
        << "the player is told which file and why";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(IniWriteString(failing.Sys(long_name), u"Main", u"B", &v));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "once, not once a key";
    EXPECT_EQ(failing.ReadFile(long_name), kOld);
    EXPECT_EQ(Names(failing.host()), std::vector<std::string>{long_name});
    if (::geteuid() != 0) {
        TempDir locked;
        locked.WriteFile("game.ini", kOld);
        ASSERT_EQ(::chmod(locked.host().c_str(), 0555), 0);
        EXPECT_FALSE(IniWriteString(locked.Sys("game.ini"), u"Main", u"A", &v));
        EXPECT_EQ(locked.ReadFile("game.ini"), kOld);
        EXPECT_EQ(Names(locked.host()), std::vector<std::string>{"game.ini"});
        ::chmod(locked.host().c_str(), 0755);
    }
}

// The file is parsed once; reads come from memory until this process writes it or forgets it.
TEST(Profile, ParsesTheFileOnceUntilItChanges) {
    TempDir dir;
    std::string text = "[Main]\r\nA=1\r\n";
    for (int i = 0; i < 2000; ++i)
        text += "; a comment line that the parse must step over, = and all\r\n";
    text += "[Other]\r\nB=2\r\n";
    dir.WriteFile("game.ini", text);
    TProfile p;
    ASSERT_TRUE(p.Open(dir.Sys("game.ini"), u"Main"));
    const uint64_t before = IniFileLoads();
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(p.ReadInt(u"A", 0), 1);
    p.SetSection(u"Other");
    EXPECT_EQ(p.ReadInt(u"B", 0), 2);
    EXPECT_EQ(IniFileLoads() - before, 1u);

    // A write that changes nothing leaves the file alone; one that changes it is read back
    // from memory.
    const std::string on_disk = dir.ReadFile("game.ini");
    EXPECT_TRUE(p.WriteInt(u"B", 2));
    EXPECT_EQ(dir.ReadFile("game.ini"), on_disk);
    EXPECT_TRUE(p.WriteInt(u"B", 3));
    EXPECT_EQ(p.ReadInt(u"B", 0), 3);
    EXPECT_EQ(IniFileLoads() - before, 1u);

    // Another program's change is read once the files are forgotten (a new engine does so),
    // and a write starts from it, so that it is not lost.
    dir.WriteFile("game.ini", "[Other]\r\nB=4\r\nC=5\r\n");
    EXPECT_EQ(p.ReadInt(u"B", 0), 3);
    IniForgetFiles();
    EXPECT_EQ(p.ReadInt(u"B", 0), 4);
    EXPECT_EQ(IniFileLoads() - before, 2u);
    dir.WriteFile("game.ini", "[Other]\r\nB=6\r\n");
    EXPECT_TRUE(p.WriteInt(u"D", 7));
    EXPECT_EQ(dir.ReadFile("game.ini"), "[Other]\r\nB=6\r\nD=7\r\n");
    EXPECT_EQ(p.ReadInt(u"B", 0), 6);

    // A missing file is remembered as missing too, until this process writes it.
    TProfile none;
    ASSERT_TRUE(none.Open(dir.Sys("none.ini"), u"Main"));
    EXPECT_EQ(none.ReadInt(u"A", -1), -1);
    EXPECT_TRUE(none.WriteInt(u"A", 8));
    EXPECT_EQ(none.ReadInt(u"A", -1), 8);
}

// A profile opened again (the player does at quit) reads the disk, but parses only a file whose
// bytes changed: a change that keeps the size and the modification time is still seen.
TEST(Profile, ReopeningParsesOnlyAChangedFile) {
    TempDir dir;
    const std::string path = dir.host() + "/game.ini";
    dir.WriteFile("game.ini", "[Main]\r\nA=1\r\n");
    struct stat before_change {};
    ASSERT_EQ(::stat(path.c_str(), &before_change), 0);
    const uint64_t loads = IniFileLoads();
    auto read_a = [&] {
        TProfile p;
        EXPECT_TRUE(p.Open(dir.Sys("game.ini"), u"Main"));
        return p.ReadInt(u"A", -1);
    };
    EXPECT_EQ(read_a(), 1);
    EXPECT_EQ(read_a(), 1);
    EXPECT_EQ(IniFileLoads() - loads, 1u);

    dir.WriteFile("game.ini", "[Main]\r\nA=2\r\n");
    const timespec times[2] = {before_change.st_atim, before_change.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(read_a(), 2);
    EXPECT_EQ(IniFileLoads() - loads, 2u);

    // Only the time changes: the bytes are those parsed.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), nullptr, 0), 0);
    EXPECT_EQ(read_a(), 2);
    IniForgetFiles();
    EXPECT_EQ(read_a(), 2);
    EXPECT_EQ(IniFileLoads() - loads, 2u);

    // A file written by this process and opened again is not parsed again either.
    TProfile w;
    ASSERT_TRUE(w.Open(dir.Sys("game.ini"), u"Main"));
    EXPECT_TRUE(w.WriteInt(u"B", 3));
    EXPECT_EQ(read_a(), 2);
    EXPECT_EQ(IniFileLoads() - loads, 2u);
    ::unlink(path.c_str());
    EXPECT_EQ(read_a(), -1);
}

// Lines split and decode as Shift-JIS text: line ends of every kind, a NUL that ends a line's
// text, and names whose trail bytes look like "]" (0x5D) are taken by the character, not the byte.
TEST(Profile, ShiftJisLinesSplitByCharacter) {
    static constexpr char kNulLines[] = "[S]\r\nA=1\0tail\r\nB=2\r\n";
    static_assert(sizeof kNulLines - 1 == 20);
    const std::string kWithNul(kNulLines, sizeof kNulLines - 1);
    struct Case {
        const char* name;
        std::string file;
        std::u16string section, key;
        std::optional<std::u16string> value;
    };
    const Case cases[] = {
        {"lone CR ends", "[S]\rA=1\rB=2\r", u"s", u"b", u"2"},
        {"CR before CRLF", "[S]\r\r\nA=1\r\n", u"S", u"A", u"1"},
        {"last line unended", "[S]\r\nA=1", u"S", u"A", u"1"},
        {"key before any section", "A=1\r\n[S]\r\nA=2\r\n", u"S", u"A", u"2"},
        {"quotes inside blanks", "[S]\nA = ' q '\n", u"S", u"A", u" q "},
        {"NUL ends the text", kWithNul, u"S", u"A", u"1"},
        {"line after a NUL", kWithNul, u"S", u"B", u"2"},
        {"trail byte 0x5D in a section", "[\x83\x5D]\r\nA=1\r\n", u"\u30be", u"A", u"1"},
        {"trail byte is no bracket", "[\x83\x5D]\r\nA=1\r\n", u"\u30bd", u"A", std::nullopt},
        {"Shift-JIS key and value", "[S]\r\n\x83\x5D=\x93\xFA\r\n", u"S", u"\u30be", u"\u65e5"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        dir.WriteFile("t.ini", c.file);
        IniForgetFiles();
        EXPECT_EQ(IniReadString(dir.Sys("t.ini"), c.section, c.key), c.value) << c.name;
    }
}

// A UTF-8 mark hides nothing: the first section is found, and the file stays UTF-8 with its mark.
TEST(Profile, Utf8MarkIsSkippedAndKept) {
    TempDir dir;
    const std::string file = "\xEF\xBB\xBF[Q8Setting]\r\nTitle=\xE6\x97\xA5\xE6\x9C\xAC\r\n";
    dir.WriteFile("game.ini", file);
    TProfile p;
    ASSERT_TRUE(p.Open(dir.Sys("game.ini"), u"q8setting"));
    std::u16string s;
    EXPECT_EQ(p.ReadStringTo(s, u"Title", u"Q8"), u"日本");
    EXPECT_TRUE(p.WriteString(u"Name", u"語"));
    EXPECT_EQ(dir.ReadFile("game.ini"), file + "Name=\xE8\xAA\x9E\r\n");
    // A mark alone, and then a first section.
    dir.WriteFile("mark.ini", "\xEF\xBB\xBF");
    const std::u16string v = u"1";
    EXPECT_TRUE(IniWriteString(dir.Sys("mark.ini"), u"Main", u"k", &v));
    EXPECT_EQ(dir.ReadFile("mark.ini"), "\xEF\xBB\xBF[Main]\r\nk=1\r\n");
}

// A pipe or a device in the file's place reads as a missing file and takes no write, at once.
TEST(Profile, FileThatIsNoRegularFileIsRefused) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir.host() + "/pipe.ini").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("/dev/zero", (dir.host() + "/zero.ini").c_str()), 0);
    for (const char* name : {"pipe.ini", "zero.ini"}) {
        EXPECT_TRUE(test_limits::FinishesWithin(20, [&] {
            TProfile p;
            const std::u16string v = u"1";
            return p.Open(dir.Sys(name), u"Main") && p.ReadInt(u"A", 7) == 7 &&
                   !IniWriteString(dir.Sys(name), u"Main", u"A", &v) &&
                   !IniHasSection(dir.Sys(name), u"Main");
        })) << name;
    }
    struct stat st;
    ASSERT_EQ(::lstat((dir.host() + "/pipe.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // Beyond the size limit the file is refused too.
    dir.WriteFile("big.ini", "[Main]\r\nA=1\r\n");
    ASSERT_EQ(::truncate((dir.host() + "/big.ini").c_str(), static_cast<off_t>(kIniFileLimit + 1)), 0);
    EXPECT_EQ(IniReadString(dir.Sys("big.ini"), u"Main", u"A"), std::nullopt);
}

// The player's sections in a file of its own, the product's always from the main file.
TEST(Profile, PlayerFileTakesThePlayersSections) {
    TempDir dir;
    const std::string main = "[Q8Setting]\r\nTitle=Game\r\n[Q8Status]\r\nTextInterval=50\r\nFont=F\r\n"
                             "textinterval=60\r\n";
    dir.WriteFile("game.ini", main);
    TProfile p;
    ASSERT_TRUE(p.Open(dir.Sys("game.ini"), u"Q8Status"));
    p.SetPlayerFile(dir.Sys("own\\cfg\\game.ini"), {u"Q8Setting"});
    EXPECT_EQ(p.ReadInt(u"TextInterval", -1), 50);  // not yet in the player's file

    // The first write copies the section over, so a deleted key does not come back from the
    // main file.
    EXPECT_TRUE(p.DeleteKey(u"TextInterval"));
    EXPECT_EQ(dir.ReadFile("own/cfg/game.ini"), "[Q8Status]\r\nFont=F\r\n");
    EXPECT_EQ(p.ReadInt(u"TextInterval", -1), -1);
    std::u16string s;
    EXPECT_EQ(p.ReadStringTo(s, u"Font", u""), u"F");
    p.SetSection(u"Status");
    EXPECT_TRUE(p.WriteInt(u"Windowed", 1));
    EXPECT_EQ(dir.ReadFile("own/cfg/game.ini"), "[Q8Status]\r\nFont=F\r\n[Status]\r\nWindowed=1\r\n");
    EXPECT_EQ(dir.ReadFile("game.ini"), main);

    dir.WriteFile("own/cfg/game.ini", "[Q8Setting]\r\nTitle=Mine\r\n");
    p.SetSection(u"q8setting");
    EXPECT_EQ(p.ReadStringTo(s, u"Title", u""), u"Game");
}

// Held writes reach the file together, as the same bytes the writes one by one would give: in
// their order, over several sections, deletions included; the file is untouched until then
// and replaced once, and a read in between sees them.
TEST(Profile, HeldWritesGoInOneReplaceWithTheSameBytes) {
    TempDir dir;
    const auto apply = [](TProfile& p) {
        EXPECT_TRUE(p.WriteInt(u"SPEED", -5));
        EXPECT_TRUE(p.DeleteKey(u"hex"));
        EXPECT_TRUE(p.WriteString(u"New", u"値"));
        EXPECT_TRUE(p.WriteString(u"New", u"二"));  // a later write of a held key wins
        p.SetSection(u"Fresh");
        EXPECT_TRUE(p.WriteString(u"k", u"v"));
        p.SetSection(u"Main");
    };
    dir.WriteFile("one.ini", kFixture);
    {
        TProfile p;
        ASSERT_TRUE(p.Open(dir.Sys("one.ini"), u"Main"));
        apply(p);
    }
    const std::string expected = dir.ReadFile("one.ini");
    ASSERT_NE(expected, kFixture);

    dir.WriteFile("held.ini", kFixture);
    struct stat before {};
    ASSERT_EQ(::stat((dir.host() + "/held.ini").c_str(), &before), 0);
    TProfile p;
    ASSERT_TRUE(p.Open(dir.Sys("held.ini"), u"Main"));
    p.HoldWrites();
    apply(p);
    EXPECT_EQ(dir.ReadFile("held.ini"), kFixture);
    EXPECT_TRUE(p.WriteHeld());
    EXPECT_EQ(dir.ReadFile("held.ini"), expected);
    struct stat after {};
    ASSERT_EQ(::stat((dir.host() + "/held.ini").c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);  // replaced, not rewritten in place

    // Nothing new writes nothing; a read writes what is held first.
    EXPECT_TRUE(p.WriteHeld());
    p.HoldWrites();
    EXPECT_TRUE(p.WriteInt(u"SPEED", -5));
    EXPECT_TRUE(p.WriteHeld());
    struct stat same {};
    ASSERT_EQ(::stat((dir.host() + "/held.ini").c_str(), &same), 0);
    EXPECT_EQ(same.st_ino, after.st_ino);
    p.HoldWrites();
    EXPECT_TRUE(p.WriteInt(u"Oct", 3));
    EXPECT_EQ(p.ReadInt(u"oct", 0), 3);
    EXPECT_NE(dir.ReadFile("held.ini").find("Oct=3\r\n"), std::string::npos);

    // A held write that cannot be made is told by WriteHeld; the file stays as it was.
    const std::string long_name = std::string(251, 'g') + ".ini";
    dir.WriteFile(long_name, kFixture);
    TProfile failing;
    ASSERT_TRUE(failing.Open(dir.Sys(long_name), u"Main"));
    failing.HoldWrites();
    EXPECT_TRUE(failing.WriteInt(u"SPEED", 1));
    EXPECT_FALSE(failing.WriteHeld());
    EXPECT_EQ(dir.ReadFile(long_name), kFixture);
}
