// Message boxes, the single-instance lock, the program folder and UTF-8 at the host boundary.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/instance_lock.h"
#include "platform/message_box.h"
#include "platform/platform.h"
#include "platform/program_folder.h"
#include "platform/utf8.h"

namespace {

// Each row gives a type word, the id found at the default index, the answer for closing the box,
// and the button count. Closing answers Cancel where the set has that button and the default
// button otherwise: RetryCancel closes as Cancel although Retry is its default, while YesNo with
// DefaultButton2 closes as No.
TEST(MessageBoxTest, ButtonSetsDefaultsAndCloseAnswers) {
    struct Case {
        uint32_t type;
        int defaultId;
        int escapeId;
        int count;
    } cases[] = {
        {plat::mb::Ok, plat::id::Ok, plat::id::Ok, 1},
        {plat::mb::OkCancel, plat::id::Ok, plat::id::Cancel, 2},
        {plat::mb::YesNo, plat::id::Yes, plat::id::Yes, 2},
        {plat::mb::YesNo | plat::mb::DefaultButton2, plat::id::No, plat::id::No, 2},
        {plat::mb::YesNoCancel | plat::mb::DefaultButton3, plat::id::Cancel, plat::id::Cancel, 3},
        {plat::mb::AbortRetryIgnore | plat::mb::DefaultButton2, plat::id::Retry, plat::id::Retry, 3},
        {plat::mb::RetryCancel | plat::mb::IconError, plat::id::Retry, plat::id::Cancel, 2},
        {plat::mb::Ok | plat::mb::DefaultButton3, plat::id::Ok, plat::id::Ok, 1},  // no third button
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto b = plat::ButtonsOf(c.type);
        EXPECT_EQ(b.count, c.count);
        EXPECT_EQ(b.ids[b.defaultIndex], c.defaultId);
        EXPECT_EQ(b.escapeId, c.escapeId);
    }
}

TEST(MessageBoxTest, HeadlessBoxAnswersItsDefaultAndAnswererTakesOver) {
    // The headless switch and the answerer outlive a single call, so both are put back at the end
    // for the tests that follow.
    plat::SetHeadless(true);
    EXPECT_EQ(plat::MessageBox(plat::WindowId::None, u"本当に終了しますか？", u"KSB",
                               plat::mb::YesNo | plat::mb::DefaultButton2),
              plat::id::No);
    EXPECT_EQ(plat::MessageBox(plat::WindowId::None, u"x", u"KSB", plat::mb::Ok), plat::id::Ok);
    std::u16string seen;
    plat::SetMessageBoxAnswerer(
        [&](plat::WindowId, const std::u16string& text, const std::u16string&, uint32_t) {
            seen = text;
            return plat::id::Cancel;
        });
    // The default of OkCancel is Ok, so getting Cancel shows that the answerer was asked, even
    // with the headless switch still on.
    EXPECT_EQ(plat::MessageBox(plat::WindowId::None, u"t", u"c", plat::mb::OkCancel), plat::id::Cancel);
    EXPECT_EQ(seen, u"t");
    // The lambda holds a reference to the local string seen, so it must be taken out before this
    // test returns.
    plat::SetMessageBoxAnswerer(nullptr);
    plat::SetHeadless(false);
}

TEST(InstanceLockTest, SecondHolderIsRefusedUntilTheFirstLetsGo) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    auto dir = std::filesystem::temp_directory_path() / ("ksb-lock-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("KSB_LOCK_DIR", dir.c_str(), 1);
    auto first = plat::AcquireInstanceLock(u"KSB Player");
    ASSERT_NE(first, plat::kNoInstanceLock);
    // The refusal holds within one process too: the second call comes from the same program that
    // holds the lock.
    EXPECT_EQ(plat::AcquireInstanceLock(u"KSB Player"), plat::kNoInstanceLock);
    auto other = plat::AcquireInstanceLock(u"KSB Player 2");
    EXPECT_NE(other, plat::kNoInstanceLock) << "another title is another lock";
    EXPECT_NE(plat::InstanceLockPath(u"a/b"), plat::InstanceLockPath(u"a_b"))
        << "dropped characters still count";
    // The search starts after the folder and its separator, so only the file name is checked: a
    // slash in the title must not turn into a path level.
    EXPECT_EQ(plat::InstanceLockPath(u"a/b").find('/', dir.string().size() + 1), std::string::npos);
    plat::ReleaseInstanceLock(first);
    // The title that was refused above is granted again once its holder has released it.
    auto again = plat::AcquireInstanceLock(u"KSB Player");
    EXPECT_NE(again, plat::kNoInstanceLock);
    plat::ReleaseInstanceLock(again);
    plat::ReleaseInstanceLock(other);

    ::setenv("KSB_LOCK_DIR", (dir / "missing").c_str(), 1);
    // A lock folder that does not exist makes the call fail, the same result as a lock held by
    // someone else.
    EXPECT_EQ(plat::AcquireInstanceLock(u"KSB Player"), plat::kNoInstanceLock);
    ::unsetenv("KSB_LOCK_DIR");
    std::filesystem::remove_all(dir);
}

// In a shared folder the lock must be this user's own file: a link put in its place is not
// followed (taking the lock empties its file), and neither a pipe nor another user's file is used.
TEST(InstanceLockTest, OnlyThisUsersOwnFileIsTakenAsTheLock) {
    auto dir = std::filesystem::temp_directory_path() / ("ksb-lock-own-" + std::to_string(::getpid()));
    // A folder left by an earlier run with the same process id could still hold a file at the lock
    // path.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ::setenv("KSB_LOCK_DIR", dir.c_str(), 1);
    // Asked for while KSB_LOCK_DIR is set, so the test can plant things at the very place where
    // the lock would be made.
    const std::string path = plat::InstanceLockPath(u"KSB Player");
    EXPECT_NE(path.find("/ksb-" + std::to_string(::geteuid()) + "-"), std::string::npos)
        << "each user has a lock of their own: " << path;

    // The braces around the stream below close it at once, so the text is on disk before the link
    // to it is made.
    const auto victim = dir / "notes.txt";
    { std::ofstream(victim) << "kept"; }
    std::filesystem::create_symlink(victim, path);
    EXPECT_EQ(plat::AcquireInstanceLock(u"KSB Player"), plat::kNoInstanceLock);
    // Asking the holder goes by the same rule as taking the lock: a link at the path gets no
    // request.
    EXPECT_FALSE(plat::AskInstanceHolderForward(u"KSB Player"));
    // Reads the link's target back, since a lock taken through the link would have emptied it.
    std::ifstream in(victim);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "kept");
    // Removes the link itself; its target stays.
    std::filesystem::remove(path);

    // A plain open of a pipe waits for the other end, and nobody opens it here, so both calls have
    // to return without that wait.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(plat::AcquireInstanceLock(u"KSB Player"), plat::kNoInstanceLock);
    EXPECT_FALSE(plat::AskInstanceHolderForward(u"KSB Player")) << "and did not hang on the pipe";
    std::filesystem::remove(path);

    // Another user's file: only root can make one here.
    if (::geteuid() == 0) {
        { std::ofstream(path) << "1\n"; }
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        EXPECT_EQ(plat::AcquireInstanceLock(u"KSB Player"), plat::kNoInstanceLock);
        EXPECT_FALSE(plat::AskInstanceHolderForward(u"KSB Player"));
        std::filesystem::remove(path);
    }

    // Shows that the refusals above came from what stood at the path and not from the folder.
    auto own = plat::AcquireInstanceLock(u"KSB Player");
    EXPECT_NE(own, plat::kNoInstanceLock) << "with the way clear the lock is taken";
    plat::ReleaseInstanceLock(own);
    ::unsetenv("KSB_LOCK_DIR");
    std::filesystem::remove_all(dir);
}

// The runtime folder is used only where it is this user's own; otherwise the lock goes to /tmp
// (its name carries the user's id), so a folder kept from another session does not stop the start.
TEST(InstanceLockTest, ARuntimeFolderThatIsNotThisUsersFallsBackToTmp) {
    ::unsetenv("KSB_LOCK_DIR");
    const char* kept = std::getenv("XDG_RUNTIME_DIR");
    // A copy is needed because setenv may invalidate the pointer from getenv. After this, kept
    // only tells whether the variable was set at all.
    const std::string saved = kept ? kept : "";
    auto own = std::filesystem::temp_directory_path() / ("ksb-runtime-" + std::to_string(::getpid()));
    std::filesystem::create_directories(own);
    struct Case {
        std::string dir;
        bool used;
    } cases[] = {{own.string(), true}, {"/nonexistent-runtime", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir);
        ::setenv("XDG_RUNTIME_DIR", c.dir.c_str(), 1);
        const std::string path = plat::InstanceLockPath(u"KSB Player");
        // With start position 0, rfind can match only at the very beginning, so a result of 0
        // means that the path starts with this prefix.
        EXPECT_EQ(path.rfind(c.used ? c.dir + "/" : "/tmp/", 0), 0u) << path;
    }
    if (::geteuid() == 0) {
        // The folder still exists and only its owner changes, so the fallback here is caused by
        // ownership alone.
        ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
        ::setenv("XDG_RUNTIME_DIR", own.c_str(), 1);
        EXPECT_EQ(plat::InstanceLockPath(u"KSB Player").rfind("/tmp/", 0), 0u) << "another user's folder";
    }
    ::setenv("XDG_RUNTIME_DIR", "/nonexistent-runtime", 1);
    // This lock lands in the shared /tmp, so it has a title of its own that does not collide with
    // a player running under the usual one.
    auto lock = plat::AcquireInstanceLock(u"KSB Player lock fallback test");
    EXPECT_NE(lock, plat::kNoInstanceLock) << "the start goes on with the lock in /tmp";
    // The lock file is deleted by hand after the release. This happens while XDG_RUNTIME_DIR still
    // names the missing folder, so that InstanceLockPath gives the same /tmp path again.
    plat::ReleaseInstanceLock(lock);
    ::unlink(plat::InstanceLockPath(u"KSB Player lock fallback test").c_str());
    if (kept)
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(own);
}

TEST(ProgramFolderTest, FolderIsKeptInTheSystemPathForm) {
    // The space and the kana in the name check that the folder passes through the conversion
    // unharmed.
    auto dir = std::filesystem::temp_directory_path() / ("ksb フォルダ-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The trailing slash must not lead to a doubled separator before the program name.
    ASSERT_TRUE(plat::SetProgramFolder(dir.string() + "/", "ksb-player"));
    EXPECT_EQ(plat::ModuleFileName(), plat::ToSystemPath(dir.string()) + u"\\ksb-player");
    EXPECT_EQ(plat::ModuleFileName().find(u'/'), std::u16string::npos);
    EXPECT_FALSE(plat::SetProgramFolder((dir / "missing").string(), "ksb-player"));
    // For the root the slash is the whole path, and the result still has exactly one backslash.
    ASSERT_TRUE(plat::SetProgramFolder("/", "ksb-player"));
    EXPECT_EQ(plat::ModuleFileName(), u"\\ksb-player");
    std::filesystem::remove_all(dir);
}

TEST(Utf8Test, ConvertsBothWaysAndMarksBrokenSequences) {
    EXPECT_EQ(plat::ToUtf8(u"アプリ"), "\xE3\x82\xA2\xE3\x83\x97\xE3\x83\xAA");
    // One character beyond U+FFFF: four bytes in UTF-8, a surrogate pair in UTF-16.
    EXPECT_EQ(plat::FromUtf8("\xF0\x9F\x98\x80"), u"\U0001F600");
    EXPECT_EQ(plat::ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    // The literal is split because a hex escape takes in every hex digit after it, so the b would
    // become part of the number.
    EXPECT_EQ(plat::FromUtf8("a\xFF"
                             "b"),
              u"a\uFFFDb");
    // The two bytes left of a three-byte sequence give one mark, not one each.
    EXPECT_EQ(plat::FromUtf8("a\xE3\x82"), u"a\uFFFD") << "truncated at the end";
    // Two bytes that spell U+0000 the long way are not decoded to a zero character; the pair
    // becomes a single mark.
    EXPECT_EQ(plat::FromUtf8("\xC0\x80"), u"\uFFFD") << "overlong";
    std::u16string lone = u"x";
    // A string literal cannot name a lone surrogate by its escape, so it is appended as a number.
    // The expected bytes EF BF BD are U+FFFD in UTF-8.
    lone += char16_t{0xD800};
    EXPECT_EQ(plat::ToUtf8(lone), "x\xEF\xBF\xBD");
}

}  // namespace
