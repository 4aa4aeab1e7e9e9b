#include "core/file_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "core/atomic_file.h"
#include "core/buffer_stream.h"
#include "core/path.h"
#include "core/wide_string.h"
#include "support/time_limit.h"
#include "temp_dir.h"

TEST(FileStream, OpenModes) {
    TempDir dir;
    struct Case {
        uint32_t mode;
        bool file_exists;
        bool opens;
        std::string after;  // file content after a write of "W" (or as left)
    };
    const Case cases[] = {
        {0x00, true, true, "old"}, {0x00, false, false, ""},   {0x01, true, true, "Wld"},
        {0x02, true, true, "Wld"}, {0x10, true, false, "old"}, {0x11, false, true, "W"},
        {0x21, true, true, "Wld"}, {0x21, false, true, "W"},   {0x31, true, true, "W"},
        {0x31, false, true, "W"},  {0x03, true, false, "old"}, {0x41, true, false, "old"},
        {0x0F, false, false, ""},
    };
    int i = 0;
    for (const Case& c : cases) {
        std::string name = "f" + std::to_string(i++);
        if (c.file_exists)
            dir.WriteFile(name, "old");
        TFileStream f;
        EXPECT_EQ(f.Open(dir.Sys(name), c.mode), c.opens) << std::hex << c.mode;
        EXPECT_EQ(f.GetMode(), c.mode);
        if (c.opens && (c.mode & 0x0F) != 0) {
            EXPECT_EQ(f.Write("W", 1), 1u);
        }
        f.Close();
        EXPECT_EQ(dir.ReadFile(name), c.after) << std::hex << c.mode;
        struct stat st;
        EXPECT_EQ(::stat((dir.host() + "/" + name).c_str(), &st) == 0, c.file_exists || !c.after.empty())
            << std::hex << c.mode;
    }
    TFileStream missing;
    EXPECT_FALSE(missing.Open(dir.Sys("nope"), kFileOpenRead));
    EXPECT_NE(missing.GetLastError(), 0);
    TFileStream folder;
    EXPECT_FALSE(folder.Open(dir.Sys(), kFileOpenRead));
}

TEST(FileStream, SizeAtEndAndSeek) {
    TempDir dir;
    TFileStream w;
    ASSERT_TRUE(w.Open(dir.Sys("x.bin"), kFileOpenWrite | kFileCreateAlways));
    EXPECT_EQ(w.WriteU32(0x04030201), 4u);
    w.WriteWString(u"ab");
    w.WriteString("!!");
    EXPECT_EQ(w.Size(), 0u);  // kept from open time
    EXPECT_EQ(w.Tell(), 10u);
    w.Close();
    EXPECT_EQ(dir.ReadFile("x.bin"), std::string("\x01\x02\x03\x04"
                                                 "a\0b\0!!",
                                                 10));

    TFileStream r;
    ASSERT_TRUE(r.Open(dir.Sys("x.bin"), kFileOpenRead));
    EXPECT_EQ(r.Size(), 10u);
    EXPECT_FALSE(r.IsOpen());  // file streams report through Open's result
    EXPECT_EQ(r.ReadU32(), 0x04030201u);
    EXPECT_EQ(r.ReadU16(), u'a');
    EXPECT_EQ(r.Tell(), 6u);
    EXPECT_TRUE(r.Seek(-2, kSeekCurrent));
    EXPECT_EQ(r.ReadU16(), u'a');
    EXPECT_TRUE(r.Seek(-1, kSeekEnd));
    char buf[4];
    EXPECT_EQ(r.Read(buf, 4), 1u);
    EXPECT_TRUE(r.AtEnd());
    EXPECT_TRUE(r.Seek(0, kSeekBegin));
    EXPECT_TRUE(r.AtEnd());  // a file Seek leaves the at-end flag
    EXPECT_EQ(r.ReadU8(), 1);
    EXPECT_FALSE(r.AtEnd());
    EXPECT_FALSE(r.Seek(0, 7));

    // An empty file: the flag stays as it was, the first read sets it.
    dir.WriteFile("empty", "");
    TFileStream e;
    ASSERT_TRUE(e.Open(dir.Sys("empty"), kFileOpenRead));
    EXPECT_FALSE(e.AtEnd());
    EXPECT_EQ(e.ReadU8(), 0);
    EXPECT_TRUE(e.AtEnd());
}

TEST(FileStream, MixedReadsWritesAndLargeReadsThroughTheBuffer) {
    TempDir dir;
    std::string data(200000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    dir.WriteFile("big", data);
    TFileStream f;
    ASSERT_TRUE(f.Open(dir.Sys("big"), kFileOpenReadWrite));
    EXPECT_EQ(f.ReadU8(), 0);
    EXPECT_EQ(f.ReadU8(), 7);
    EXPECT_EQ(f.Write("\xEE", 1), 1u);  // lands at offset 2, after the buffered reads
    EXPECT_EQ(f.Tell(), 3u);
    EXPECT_EQ(static_cast<uint8_t>(f.ReadU8()), static_cast<uint8_t>(21));
    std::vector<char> big(150000);
    EXPECT_EQ(f.Read(big.data(), 150000), 150000u);
    EXPECT_EQ(big[0], data[4]);
    EXPECT_EQ(big[149999], data[150003]);
    EXPECT_EQ(f.Tell(), 150004u);
    f.Close();
    EXPECT_EQ(dir.ReadFile("big")[2], '\xEE');
}

TEST(FileStream, HandlesOwnedAndAttached) {
    TempDir dir;
    dir.WriteFile("a", "A");
    dir.WriteFile("b", "B");
    int fd = ::open((dir.host() + "/a").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    {
        TFileStream f;
        EXPECT_FALSE(f.AttachHandle(-1));
        ASSERT_TRUE(f.AttachHandle(fd));
        EXPECT_EQ(f.ReadU8(), 'A');
        // Opening over an attached handle must not close the caller's descriptor.
        ASSERT_TRUE(f.Open(dir.Sys("b"), kFileOpenRead));
        EXPECT_EQ(f.ReadU8(), 'B');
        int owned = f.GetHandle();
        // Opening again lets the owned one go.
        ASSERT_TRUE(f.Open(dir.Sys("a"), kFileOpenRead));
        EXPECT_EQ(::fcntl(owned, F_GETFD) == -1 || owned == f.GetHandle(), true);
    }
    EXPECT_NE(::fcntl(fd, F_GETFD), -1) << "the attached descriptor stays open";
    ::close(fd);
}

TEST(FileStream, GenericReadFromStopsAtTheSourceEnd) {
    TempDir dir;
    TBufferStream src;
    src.WriteString("abc");
    src.Seek(0, kSeekBegin);
    TFileStream f;
    ASSERT_TRUE(f.Open(dir.Sys("out"), kFileOpenWrite | kFileCreateAlways));
    EXPECT_EQ(f.ReadFrom(src, 8), 3u);
    f.Close();
    EXPECT_EQ(dir.ReadFile("out"), "abc");
}

// A pipe or a device in a file's place is refused at once, never waited on or read for ever.
TEST(FileStream, OnlyRegularFilesOpen) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir.host() + "/pipe").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("/dev/zero", (dir.host() + "/zero").c_str()), 0);
    for (const char* name : {"pipe", "zero"}) {
        EXPECT_TRUE(test_limits::FinishesWithin(20, [&] {
            TFileStream file;
            TBufferStream buffer;
            return !file.Open(dir.Sys(name), kFileOpenRead) && file.GetLastError() == EINVAL &&
                   !buffer.LoadFile(dir.Sys(name));
        })) << name;
    }
    dir.WriteFile("plain", "abc");
    TFileStream file;
    ASSERT_TRUE(file.Open(dir.Sys("plain"), kFileOpenRead));
    char got[4] = {};
    EXPECT_EQ(file.Read(got, 3), 3u);  // a blocking descriptor again once opened
    EXPECT_EQ(::fcntl(file.GetHandle(), F_GETFL) & O_NONBLOCK, 0);
}

// A file the folder listing shows is opened without a look at the disk's record of it: its size
// is the one it has now, and a pipe another program put in its place meanwhile is still
// refused at once.
TEST(FileStream, FilesTheListingShowsOpenAtTheirSizeNow) {
    TempDir dir;
    dir.WriteFile("grown", "ab");
    dir.WriteFile("piped", "ab");
    ASSERT_EQ(ToHostPath(dir.Sys("GROWN")), dir.host() + "/grown");  // the folder is listed
    dir.WriteFile("grown", "abcdef");
    ASSERT_EQ(::unlink((dir.host() + "/piped").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir.host() + "/piped").c_str(), 0644), 0);

    TFileStream grown;
    ASSERT_TRUE(grown.Open(dir.Sys("grown"), kFileOpenRead));
    EXPECT_EQ(grown.Size(), 6u);
    char got[8] = {};
    EXPECT_EQ(grown.Read(got, 8), 6u);  // read from the start
    EXPECT_STREQ(got, "abcdef");
    EXPECT_TRUE(test_limits::FinishesWithin(20, [&] {
        TFileStream file;
        return !file.Open(dir.Sys("piped"), kFileOpenRead) && file.GetLastError() == EINVAL;
    }));
}

TEST(FileStream, FileInfoAndExistence) {
    TempDir dir;
    dir.WriteFile("Save01.sav", "12345");
    ASSERT_EQ(::mkdir((dir.host() + "/Folder").c_str(), 0755), 0);
    TFileInfo info;
    ASSERT_TRUE(FindFileInfo(dir.Sys("save01.SAV"), info));  // found whatever the case
    EXPECT_EQ(std::u16string(info.long_name), u"Save01.sav");
    EXPECT_EQ(std::u16string(info.short_name), u"Save01.sav");
    EXPECT_EQ(info.size, 5u);
    EXPECT_EQ(info.attributes & kFileAttributeDirectory, 0u);
    EXPECT_NE(info.written, 0u);
    EXPECT_EQ(info.created, info.written);
    EXPECT_TRUE(FileExists(dir.Sys("Save01.sav")));
    EXPECT_TRUE(FileExists(dir.Sys("save*.sav")));
    EXPECT_FALSE(FileExists(dir.Sys("*.png")));
    EXPECT_TRUE(FileExists(dir.Sys("folder")));
    EXPECT_FALSE(FileExists(dir.Sys("none")));
    EXPECT_EQ(GetPathAttributes(dir.Sys("none")), kInvalidFileAttributes);
    EXPECT_NE(GetPathAttributes(dir.Sys("Folder")) & kFileAttributeDirectory, 0u);
    TFileStream f;
    ASSERT_TRUE(f.Open(dir.Sys("SAVE01.SAV"), kFileOpenRead));
    TFileInfo again;
    ASSERT_TRUE(f.GetFileInfo(again));
    EXPECT_EQ(again.size, 5u);
}

TEST(Path, MakeAbsoluteAndExtractFolder) {
    struct Case {
        std::u16string base, path, expected;
    };
    const Case cases[] = {
        {u"C:\\game", u"data\\x.png", u"C:\\game\\data\\x.png"},
        {u"C:\\game", u"D:\\x", u"D:\\x"},
        {u"C:\\game", u"\\\\server\\x", u"\\\\server\\x"},
        {u"C:\\game", u"a\\b", u"a\\b"},  // a backslash second: taken as absolute
        {u"C:\\game", u"ab\\c", u"C:\\game\\ab\\c"},
        {u"C:\\game", u"\\", u"C:\\"},
        {u"C:\\game", u"x", u"C:\\game\\x"},
        {u"C:\\game", u"", u"C:\\game\\"},
        {u"\\home\\me", u"\\x", u"\\x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeAbsolutePath(c.base, c.path), c.expected);
    EXPECT_EQ(ExtractFolder(u"a\\b\\c.txt"), u"a\\b");
    EXPECT_EQ(ExtractFolder(u"c.txt"), u"");
    EXPECT_EQ(ExtractFolder(u"\\c.txt"), u"");
}

TEST(Path, HostPathMatchesCaseInsensitively) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir.host() + "/Data").c_str(), 0755), 0);
    dir.WriteFile("Data/Main.Q8", "q");
    EXPECT_EQ(ToHostPath(dir.Sys("data\\main.q8")), dir.host() + "/Data/Main.Q8");
    EXPECT_EQ(ToHostPath(dir.Sys("DATA\\new.txt")), dir.host() + "/Data/new.txt");
    EXPECT_EQ(ToHostPath(dir.Sys("none\\x")), dir.host() + "/none/x");
    EXPECT_EQ(FromHostPath("/a/b"), u"\\a\\b");
}

// Names kept in the Shift-JIS bytes they were made with (as some archive tools unpack a game)
// are found by their characters; ASCII case is ignored only in single-byte characters.
TEST(Path, ShiftJisNamesOnDiskAreFoundByTheirCharacters) {
    TempDir dir;
    const std::string folder = "\x89\xe6\x91\x9c";       // 画像
    const std::string picture = "\x94\x77\x8c\x69.PNG";  // 背景.PNG
    const std::string so = "\x83\x5c.txt";               // ソ: a backslash as second byte
    const std::string a = "\x83\x41.txt";                // ア: an "A" as second byte
    ASSERT_EQ(::mkdir((dir.host() + "/" + folder).c_str(), 0755), 0);
    for (const std::string& name : {picture, so, a})
        dir.WriteFile(folder + "/" + name, "x");
    const std::string base = dir.host() + "/" + folder + "/";
    struct Case {
        const char* asked;
        std::string found;
    } cases[] = {
        {"画像/背景.png", base + picture},      {"画像/ソ.txt", base + so}, {"画像/ア.txt", base + a},
        {"画像/ヂ.txt", base + "ヂ.txt"},        // 0x8361: not ア with its "A" folded
        {"画像/背景😀.png", base + "背景😀.png"},  // no Shift-JIS form: as written
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(ToHostPath(dir.Sys(c.asked)), c.found);
    }
    std::string host;
    EXPECT_EQ(LookUpHostPath(dir.Sys("画像/背景.png"), host), HostKind::kFile);
}

TEST(Path, FolderListingsAreKeptUntilThePlayerChangesThem) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir.host() + "/Data").c_str(), 0755), 0);
    dir.WriteFile("Data/Main.Q8", "q");
    dir.WriteFile("Data/Other.TXT", "o");
    dir.WriteFile("Data/.Game.INI.ksb-tmp-aB3dE9", "left by a killed write");
    const std::string data = dir.host() + "/Data/";
    uint64_t reads = HostFolderReads();
    const auto newReads = [&reads] {
        const uint64_t now = HostFolderReads();
        const uint64_t n = now - reads;
        reads = now;
        return n;
    };
    EXPECT_EQ(ToHostPath(dir.Sys("data\\main.q8")), data + "Main.Q8");
    EXPECT_EQ(newReads(), 2u);  // the temporary folder and Data
    // Hits in any case and misses come from the listings.
    EXPECT_EQ(ToHostPath(dir.Sys("DATA\\OTHER.txt")), data + "Other.TXT");
    EXPECT_EQ(ToHostPath(dir.Sys("Data\\Main.Q8")), data + "Main.Q8");
    EXPECT_EQ(ToHostPath(dir.Sys("data\\slot1.sav")), data + "slot1.sav");
    EXPECT_EQ(ToHostPath(dir.Sys("data\\save\\save01.sav")), data + "save/save01.sav");
    EXPECT_EQ(newReads(), 0u);

    // What the player writes, makes or removes is found (or not) at once, in any case.
    ASSERT_TRUE(WriteSystemFileAtomic(dir.Sys("DATA\\Slot1.SAV"), {}));
    EXPECT_EQ(ToHostPath(dir.Sys("data\\slot1.sav")), data + "Slot1.SAV");
    {
        TFileStream file;
        ASSERT_TRUE(file.Open(dir.Sys("data\\New.txt"), kFileOpenWrite | kFileCreateAlways));
    }
    EXPECT_EQ(ToHostPath(dir.Sys("DATA\\NEW.TXT")), data + "New.txt");
    ASSERT_TRUE(MakePathFolders(dir.Sys("data\\Save")));
    EXPECT_EQ(ToHostPath(dir.Sys("data\\save\\save01.sav")), data + "Save/save01.sav");
    EXPECT_EQ(ToHostPath(dir.Sys("data\\.game.ini.ksb-tmp-ab3de9")), data + ".Game.INI.ksb-tmp-aB3dE9");
    EXPECT_EQ(RemoveStaleTemporaries({data + "Game.INI"}), 1);
    EXPECT_EQ(ToHostPath(dir.Sys("data\\.game.ini.ksb-tmp-ab3de9")), data + ".game.ini.ksb-tmp-ab3de9");
    EXPECT_EQ(newReads(), 1u);  // only the new folder

    // Another program's change is seen once the listings are dropped (names in their own case
    // are always found as written).
    dir.WriteFile("Data/Extra.DAT", "x");
    EXPECT_EQ(ToHostPath(dir.Sys("data\\extra.dat")), data + "extra.dat");
    ForgetHostNames();
    EXPECT_EQ(ToHostPath(dir.Sys("data\\extra.dat")), data + "Extra.DAT");
}

TEST(Path, MakePathFolders) {
    TempDir dir;
    EXPECT_TRUE(MakePathFolders(dir.Sys("save\\slot\\deep")));
    struct stat st;
    EXPECT_EQ(::stat((dir.host() + "/save/slot/deep").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_TRUE(MakePathFolders(dir.Sys("save")));  // exists as a folder
    EXPECT_TRUE(MakePathFolders(u""));              // nothing to make
    dir.WriteFile("file", "x");
    EXPECT_FALSE(MakePathFolders(dir.Sys("file")));        // exists, not a folder
    EXPECT_FALSE(MakePathFolders(dir.Sys("file\\sub")));   // a file on the way
    EXPECT_TRUE(MakePathFolders(dir.Sys("SAVE\\other")));  // existing folders match in any case
    EXPECT_EQ(::stat((dir.host() + "/save/other").c_str(), &st), 0);
}

// Names from a game's own settings that would put a file outside its folder.
TEST(Path, StaysBelowBase) {
    struct Case {
        std::u16string_view name;
        bool inside;
    };
    const Case cases[] = {
        {u"save\\save00.sav", true},
        {u"save/save00.sav", true},
        {u"save00.sav", true},
        {u"", true},
        {u"save\\..x\\a..b\\...\\.\\s.sav", true},  // dots that are not ".."
        {u"..\\..\\x.sav", false},
        {u"save\\..\\..\\x.sav", false},
        {u"save/../../x.sav", false},
        {u"save\\..", false},
        {u"..", false},
        {u"\\x.sav", false},
        {u"/etc/x.sav", false},
        {u"\\\\host\\share\\x.sav", false},
        {u"C:\\x.sav", false},
        {u"C:x.sav", false},
        {u"s\\save.sav", false},  // taken as it is, not below the base
        {u"<Save>\\x.sav", false},
    };
    const std::u16string base = u"\\work\\game";
    for (const Case& c : cases) {
        EXPECT_EQ(StaysBelowBase(c.name), c.inside) << Utf16ToUtf8(std::u16string(c.name));
        if (c.inside) {  // what the file system makes of it starts with the base
            EXPECT_EQ(MakeAbsolutePath(base, c.name).rfind(base + u"\\", 0), 0u);
        }
    }
}
