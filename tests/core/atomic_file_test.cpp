/*
 * Checks that a file is replaced as a whole or not at all, with the old bytes kept and no
 * temporary left behind when a write fails. Most tests work in a fresh temporary folder, write
 * through the plain or the system-path writer, then read the file back and count the folder's
 * entries to find leftovers. Failures come from real obstacles such as links, pipes and
 * permissions, or from a fault hook asked at each step of a write. That hook is global, so it is
 * set through a guard that clears it. The last tests cover the clean-up of temporaries from writes
 * that were cut off, and the reason given when a folder cannot be made.
 */
#include "core/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <string>

#include "core/ini_file.h"
#include "core/time_helpers.h"
#include "temp_dir.h"

namespace {

// A view, not a copy: the string must outlive it. For a literal the string is a temporary that
// lasts to the end of the full expression, so the result has to be used in that same call.
std::span<const uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Counts the folder's direct entries, names with a leading dot included, so that a temporary left
// by a writer shows up.
size_t EntryCount(const TempDir& dir) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.host()))
        ++n;
    return n;
}

// Installs a hook that makes a write step fail by returning true. The destructor clears it even
// when an ASSERT leaves the test early; otherwise later writes would fail too. Declare it after
// everything its lambda refers to.
struct FaultGuard {
    explicit FaultGuard(AtomicWriteFault fault) { SetAtomicWriteFault(std::move(fault)); }
    ~FaultGuard() { SetAtomicWriteFault({}); }
};

}  // namespace

TEST(AtomicFile, WritesPartsInOrderAndKeepsPermissions) {
    TempDir dir;
    dir.WriteFile("target", "old");
    ::chmod((dir.host() + "/target").c_str(), 0600);
    ASSERT_TRUE(WriteFileAtomic(dir.host() + "/target", {Bytes("ab"), Bytes(""), Bytes("cd")}));
    EXPECT_EQ(dir.ReadFile("target"), "abcd");
    struct stat st;
    ASSERT_EQ(::stat((dir.host() + "/target").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(EntryCount(dir), 1u);
}

// A game folder comes from elsewhere: whatever stands in a kept file's place other than a
// regular file stays as it was, and so does anything a link there points at.
TEST(AtomicFile, OnlyARegularFileIsReplaced) {
    // The game folder holds the links and the pipe, the outside folder what they point at. A link
    // is refused with ELOOP whether its target is a file, missing, a pipe or another link, and a
    // pipe itself with EPERM.
    TempDir game, outside;
    outside.WriteFile("profile.sh", "export A=1\n");
    ASSERT_EQ(::mkfifo((outside.host() + "/pipe").c_str(), 0644), 0);
    struct Case {
        const char* name;
        std::string link_to;  // empty: make the thing itself
        int error;
    };
    const Case cases[] = {
        {"to_file", outside.host() + "/profile.sh", ELOOP},
        {"to_missing", outside.host() + "/new-file", ELOOP},
        {"to_pipe", outside.host() + "/pipe", ELOOP},
        {"relative", "../" + std::filesystem::path(outside.host()).filename().string() + "/profile.sh",
         ELOOP},
        {"chain", "to_file", ELOOP},
        {"pipe", "", EPERM},
    };
    // Everything is made before the first write, so the final count of the game folder has to
    // equal the number of cases.
    for (const Case& c : cases) {
        const std::string host = game.host() + "/" + c.name;
        if (c.link_to.empty())
            ASSERT_EQ(::mkfifo(host.c_str(), 0644), 0);
        else
            ASSERT_EQ(::symlink(c.link_to.c_str(), host.c_str()), 0);
    }
    for (const Case& c : cases) {
        const std::string host = game.host() + "/" + c.name;
        int error = 0;
        EXPECT_FALSE(WriteFileAtomic(host, {Bytes("new")}, &error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        struct stat st;
        // lstat looks at the link itself; stat would follow it and report on the target.
        ASSERT_EQ(::lstat(host.c_str(), &st), 0) << c.name;
        EXPECT_EQ(c.link_to.empty() ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode), true) << c.name;
        if (!c.link_to.empty()) {
            EXPECT_EQ(std::filesystem::read_symlink(host).string(), c.link_to) << c.name;
        }
    }
    EXPECT_EQ(outside.ReadFile("profile.sh"), "export A=1\n");
    // Following the to_missing link would have created this file.
    EXPECT_FALSE(std::filesystem::exists(outside.host() + "/new-file"));
    EXPECT_TRUE(std::filesystem::is_fifo(outside.host() + "/pipe"));
    EXPECT_EQ(EntryCount(game), std::size(cases));
    EXPECT_EQ(EntryCount(outside), 2u);
}

// A folder the player links on purpose takes the files.
TEST(AtomicFile, LinkedFolderStillTakesTheFiles) {
    // Only a link in the file's own place is refused; one in the folder part of the path is
    // followed. Both replacing a file and making a new one must work through it.
    TempDir game, elsewhere;
    ASSERT_EQ(::symlink(elsewhere.host().c_str(), (game.host() + "/save").c_str()), 0);
    elsewhere.WriteFile("save01.sav", "old");
    ASSERT_TRUE(WriteSystemFileAtomic(game.Sys() + u"\\save\\save01.sav", {Bytes("one")}));
    ASSERT_TRUE(WriteSystemFileAtomic(game.Sys() + u"\\save\\save02.sav", {Bytes("two")}));
    EXPECT_EQ(elsewhere.ReadFile("save01.sav"), "one");
    EXPECT_EQ(elsewhere.ReadFile("save02.sav"), "two");
    EXPECT_EQ(EntryCount(elsewhere), 2u);
    EXPECT_TRUE(std::filesystem::is_symlink(game.host() + "/save"));
}

// Asked for "save", the writer uses the "Save" that is there instead of making a second folder
// beside it. Folders that are missing are made, here two levels of them.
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
    // At 3 MiB the data takes more than the three write calls that the case with nth 2 needs to
    // reach its fault.
    const std::string big(3u << 20, 'n');  // several write calls
    for (const Case& c : cases) {
        TempDir dir;
        dir.WriteFile("f", "old bytes");
        int seen = 0;
        // seen counts calls of the chosen step only, since the right side of && is not evaluated
        // for other steps. With nth 2 the first two writes succeed and the third fails, when the
        // temporary already holds data.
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
    // The file itself could still be written; only the folder refuses new entries. The failure
    // shows that the writer does not fall back to writing in place.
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
    // Set after the first write, which had to succeed. A fault at the rename can only stop the
    // second one if the INI code goes through the atomic writer.
    FaultGuard guard([](AtomicWriteStep step) { return step == AtomicWriteStep::kRename; });
    const std::u16string w = u"2";
    EXPECT_FALSE(IniWriteString(dir.Sys("a.ini"), u"Main", u"k", &w));
    EXPECT_EQ(dir.ReadFile("a.ini"), before);
    EXPECT_EQ(EntryCount(dir), 1u);
}

TEST(TimeHelpers, ZeroHoldsNoTime) {
    EXPECT_FALSE(HasTime(0));
    EXPECT_TRUE(HasTime(1));
    // The 1 is widened before the shift, because 2147483648 does not fit a signed 32-bit int.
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
    // The plain writer does not make missing folders, unlike the system-path one, so the second
    // case fails. An injected fault is reported as EIO.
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
    // f is a regular file, so no folder "sub" can be made below it.
    EXPECT_FALSE(WriteSystemFileAtomic(dir.Sys() + u"\\f\\sub\\g", {Bytes("x")}, &error));
    EXPECT_EQ(error, ENOTDIR);  // a file where a folder must be made
}

// Only the temporaries a write of one of the given files would make are removed: never a
// file a person named, however much it looks like one.
TEST(AtomicFile, StaleTemporariesOfKeptFilesGo) {
    TempDir dir;
    std::filesystem::create_directory(dir.host() + "/real");
    // A temporary is named with a dot, the kept file's name, ".ksb-tmp-" and exactly six letters
    // or digits.
    const char* gone[] = {".save01.sav.ksb-tmp-Ab12Cd", ".save01.sav.ksb-tmp-ZZZZZZ",
                          ".game.ini.ksb-tmp-x9Y8z7"};
    // Near misses that must stay: a suffix of five or seven characters, one with a dash in it, no
    // leading dot, no marker, a file not on the list, and a matching name in a subfolder.
    const char* kept[] = {"save01.sav",
                          "save01.sav.backup",
                          "save01.sav.before",
                          "save01.sav.Ab12Cd",
                          "game.ini.backup",
                          "game.ini.bak",
                          "save01.sav.bad",
                          ".save01.sav.Ab12Cd",
                          ".save01.sav.ksb-tmp-Ab12C",
                          ".save01.sav.ksb-tmp-Ab12Cd7",
                          ".save01.sav.ksb-tmp-Ab-2Cd",
                          "save01.sav.ksb-tmp-Ab12Cd",
                          ".save02.sav.ksb-tmp-Ab12Cd",
                          "real/.game.ini.ksb-tmp-x9Y8z7",
                          "real/game.ini"};
    for (const char* name : gone)
        dir.WriteFile(name, "t");
    for (const char* name : kept)
        dir.WriteFile(name, "k");
    // The name fits the pattern in full, so only its being a folder keeps it.
    std::filesystem::create_directory(dir.host() + "/.save01.sav.ksb-tmp-Qw12Er");  // not a file
    EXPECT_EQ(RemoveStaleTemporaries({dir.host() + "/save01.sav", dir.host() + "/game.ini"}), 3);
    for (const char* name : gone)
        EXPECT_FALSE(std::filesystem::exists(dir.host() + "/" + name)) << name;
    for (const char* name : kept)
        EXPECT_EQ(dir.ReadFile(name), "k") << name;
    EXPECT_TRUE(std::filesystem::is_directory(dir.host() + "/.save01.sav.ksb-tmp-Qw12Er"));
}

// The name the writer gives its temporary is one the clean-up knows.
TEST(AtomicFile, WritersOwnTemporaryIsWhatTheCleanUpRemoves) {
    TempDir dir;
    std::string seen;
    // Just before the rename the temporary lies finished beside the target, so the one entry that
    // is not game.ini is the writer's.
    FaultGuard guard([&](AtomicWriteStep step) {
        if (step != AtomicWriteStep::kRename)
            return false;
        for (const auto& entry : std::filesystem::directory_iterator(dir.host()))
            if (entry.path().filename() != "game.ini")
                seen = entry.path().filename().string();
        return true;  // as a process killed before the rename
    });
    dir.WriteFile("game.ini", "old");
    EXPECT_FALSE(WriteFileAtomic(dir.host() + "/game.ini", {Bytes("new")}));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], '.') << seen;
    // The failed write has already removed its temporary, so a file of the same name is put back
    // to stand for one left by a killed process.
    dir.WriteFile(seen, "left over");
    EXPECT_EQ(RemoveStaleTemporaries({dir.host() + "/game.ini"}), 1) << seen;
    EXPECT_EQ(EntryCount(dir), 1u);
    EXPECT_EQ(dir.ReadFile("game.ini"), "old");
}

// A folder that cannot be made gives its own reason, not that of a folder below it.
TEST(AtomicFile, FolderThatCannotBeMadeGivesTheFirstCause) {
    TempDir dir;
    ::chmod(dir.host().c_str(), 0755);
    // Made while the folder above is open to others, so that the child can pass through it without
    // root and be stopped at "locked" itself.
    std::filesystem::create_directory(dir.host() + "/locked");
    ::chmod((dir.host() + "/locked").c_str(), 0555);
    // "own" cannot be made in the locked folder, which is EACCES. Going on to "save" below the
    // missing "own" would give ENOENT and hide the cause.
    const std::u16string path = dir.Sys() + u"\\locked\\own\\save\\save02.sav";
    // Root writes anywhere: the write is tried in a child that gives up root.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first, because after setuid the process no longer has the right to change
        // it. Exit code 100 means root could not be given up, 101 that the write succeeded, and
        // other values are the error number.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(100);
        int error = 0;
        const bool written = WriteSystemFileAtomic(path, {Bytes("x")}, &error);
        ::_exit(written ? 101 : error);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), EACCES) << "got " << std::strerror(WEXITSTATUS(status));
    ::chmod((dir.host() + "/locked").c_str(), 0755);
    // Sees "locked" alone: nothing was made beside it in its place.
    EXPECT_EQ(EntryCount(dir), 1u);
}
