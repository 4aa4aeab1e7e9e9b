#include "core/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/ini_file.h"
#include "core/time_helpers.h"
#include "temp_dir.h"

namespace {

std::span<const uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

size_t EntryCount(const TempDir& dir) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.host()))
        ++n;
    return n;
}

struct FaultGuard {
    explicit FaultGuard(AtomicWriteFault fault) { SetAtomicWriteFault(std::move(fault)); }
    ~FaultGuard() { SetAtomicWriteFault({}); }
};

}  // namespace

TEST(AtomicFile, WritesPartsInOrderAndKeepsPermissionsAndLinks) {
    TempDir dir;
    dir.WriteFile("target", "old");
    ::chmod((dir.host() + "/target").c_str(), 0600);
    ASSERT_EQ(::symlink("target", (dir.host() + "/link").c_str()), 0);
    ASSERT_TRUE(WriteFileAtomic(dir.host() + "/link", {Bytes("ab"), Bytes(""), Bytes("cd")}));
    EXPECT_EQ(dir.ReadFile("target"), "abcd");
    struct stat st;
    ASSERT_EQ(::lstat((dir.host() + "/link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat((dir.host() + "/target").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(EntryCount(dir), 2u);
}

TEST(AtomicFile, SystemPathMakesFoldersAndReusesAnExistingFolderByCase) {
    TempDir dir;
    std::filesystem::create_directory(dir.host() + "/Save");
    ASSERT_TRUE(WriteSystemFileAtomic(dir.Sys() + u"\\save\\a.sav", {Bytes("x")}));
    EXPECT_EQ(dir.ReadFile("Save/a.sav"), "x");
    ASSERT_TRUE(WriteSystemFileAtomic(dir.Sys() + u"\\new\\deep\\b.sav", {Bytes("y")}));
    EXPECT_EQ(dir.ReadFile("new/deep/b.sav"), "y");
}

// Each step failing in turn: the old file stays byte for byte and no temporary is left.
TEST(AtomicFile, AnyFailedStepKeepsTheOldFile) {
    struct Case {
        AtomicWriteStep step;
        int nth;  // fail at this call of the step (0 = the first)
    };
    const Case cases[] = {{AtomicWriteStep::kCreate, 0},
                          {AtomicWriteStep::kWrite, 0},
                          {AtomicWriteStep::kWrite, 2},
                          {AtomicWriteStep::kSync, 0},
                          {AtomicWriteStep::kRename, 0}};
    const std::string big(3u << 20, 'n');  // several write calls
    for (const Case& c : cases) {
        TempDir dir;
        dir.WriteFile("f", "old bytes");
        int seen = 0;
        FaultGuard guard([&](AtomicWriteStep step) { return step == c.step && seen++ == c.nth; });
        EXPECT_FALSE(WriteFileAtomic(dir.host() + "/f", {Bytes("new"), Bytes(big)}));
        EXPECT_EQ(dir.ReadFile("f"), "old bytes");
        EXPECT_EQ(EntryCount(dir), 1u);
    }
}

TEST(AtomicFile, UnwritableFolderFailsCleanly) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes anywhere";
    TempDir dir;
    dir.WriteFile("f", "old");
    ::chmod(dir.host().c_str(), 0500);
    EXPECT_FALSE(WriteFileAtomic(dir.host() + "/f", {Bytes("new")}));
    ::chmod(dir.host().c_str(), 0700);
    EXPECT_EQ(dir.ReadFile("f"), "old");
    EXPECT_EQ(EntryCount(dir), 1u);
}

TEST(AtomicFile, IniWriterGoesThroughTheSameWriter) {
    TempDir dir;
    const std::u16string v = u"1";
    ASSERT_TRUE(IniWriteString(dir.Sys("a.ini"), u"Main", u"k", &v));
    const std::string before = dir.ReadFile("a.ini");
    FaultGuard guard([](AtomicWriteStep step) { return step == AtomicWriteStep::kRename; });
    const std::u16string w = u"2";
    EXPECT_FALSE(IniWriteString(dir.Sys("a.ini"), u"Main", u"k", &w));
    EXPECT_EQ(dir.ReadFile("a.ini"), before);
    EXPECT_EQ(EntryCount(dir), 1u);
}

TEST(TimeHelpers, ZeroHoldsNoTime) {
    EXPECT_FALSE(HasTime(0));
    EXPECT_TRUE(HasTime(1));
    EXPECT_TRUE(HasTime(int64_t{1} << 31));  // past 2038 as an unsigned stored time
}

// A failed write says why, in the system's own error numbers.
TEST(AtomicFile, FailureGivesTheReason) {
    TempDir dir;
    std::filesystem::create_directory(dir.host() + "/folder");
    dir.WriteFile("f", "old");
    struct Case {
        std::string target;
        bool injected;
        int error;
    };
    const Case cases[] = {
        {"/folder", false, EISDIR},     // a folder in the file's place
        {"/missing/f", false, ENOENT},  // no folder for the temporary
        {"/f", true, EIO},              // a failed step
    };
    for (const Case& c : cases) {
        int error = 0;
        FaultGuard guard(
            [&](AtomicWriteStep step) { return c.injected && step == AtomicWriteStep::kRename; });
        EXPECT_FALSE(WriteFileAtomic(dir.host() + c.target, {Bytes("new")}, &error)) << c.target;
        EXPECT_EQ(error, c.error) << c.target;
    }
    EXPECT_EQ(dir.ReadFile("f"), "old");
    EXPECT_EQ(EntryCount(dir), 2u);
    int error = 0;
    EXPECT_FALSE(WriteSystemFileAtomic(dir.Sys() + u"\\f\\sub\\g", {Bytes("x")}, &error));
    EXPECT_EQ(error, ENOTDIR);  // a file where a folder must be made
}

// Only the temporaries a write of one of the given files would make are removed.
TEST(AtomicFile, StaleTemporariesOfKeptFilesGo) {
    TempDir dir;
    std::filesystem::create_directory(dir.host() + "/real");
    const char* gone[] = {"save01.sav.Ab12Cd", "save01.sav.ZZZZZZ", "real/game.ini.x9Y8z7"};
    const char* kept[] = {"save01.sav",        "save01.sav.Ab12C",  "save01.sav.Ab12Cd7",
                          "save01.sav.Ab-2Cd", "save02.sav.Ab12Cd", "save01.sav.bad",
                          "save01.savXAb12Cd", "game.ini.x9Y8z7",   "real/game.ini"};
    for (const char* name : gone)
        dir.WriteFile(name, "t");
    for (const char* name : kept)
        dir.WriteFile(name, "k");
    std::filesystem::create_directory(dir.host() + "/save01.sav.Qw12Er");  // not a file
    ASSERT_EQ(::symlink("real/game.ini", (dir.host() + "/game.ini").c_str()), 0);
    EXPECT_EQ(RemoveStaleTemporaries({dir.host() + "/save01.sav", dir.host() + "/game.ini"}), 3);
    for (const char* name : gone)
        EXPECT_FALSE(std::filesystem::exists(dir.host() + "/" + name)) << name;
    for (const char* name : kept)
        EXPECT_TRUE(std::filesystem::exists(dir.host() + "/" + name)) << name;
    EXPECT_TRUE(std::filesystem::is_directory(dir.host() + "/save01.sav.Qw12Er"));
}
