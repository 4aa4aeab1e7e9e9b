/*
 * Checks TFileSystem against real files and small test archives, from turning a name into a full
 * path to handing back a stream or a picture. The fixture builds a fresh folder for each test and
 * points files_ at it; a test then adds the filters it needs, and their order matters because the
 * newest is asked first. Lookups go through Locate, which reports a plain file with an empty block
 * and an archive member with its bytes and stored name. Open, Resolve and LoadDib are checked on
 * the same files. Folder listings are remembered between lookups, so test files have to be on disk
 * before their folder is first searched.
 */
#include "resource/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/application.h"
#include "core/buffer_stream.h"
#include "core/file_stream.h"
#include "core/path.h"
#include "core/wide_string.h"
#include "platform/program_folder.h"
#include "resource/argb_filter.h"
#include "resource/bmp_filter.h"
#include "resource/dib.h"
#include "support/bmp_bytes.h"
#include "support/time_limit.h"
#include "test_archive_filter.h"

namespace {

namespace fs = std::filesystem;
using testarchive::TTestArchiveFilter;

// The bytes carry no closing zero, so Text("plain text") is 10 bytes long; the Stat test relies on
// that size.
std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Expects a stream still at its start, since the buffer is sized from the whole stream. It is then
// cut to what Read delivered, so a short read shows up as a differing vector and not as trailing
// zeros.
std::vector<uint8_t> ReadAll(TStream& stream) {
    std::vector<uint8_t> out(stream.Size());
    out.resize(stream.Read(out.data(), static_cast<uint32_t>(out.size())));
    return out;
}

// An image filter that only counts how often it is asked.
class CountingFilter : public TImageFilter {
public:
    CountingFilter() : TImageFilter(u"count.spi", u"", u"", u"") {}
    // The comma counts the call and then answers 0, so the filter never accepts a picture and each
    // probe adds exactly one to the counter.
    int IsSupported(const char16_t*, const uint8_t*) override { return ++probes, 0; }
    int DecodeStream(TStream&, MemoryBlock*, MemoryBlock*) override { return kFilterBadFormat; }
    int probes = 0;
};

// A game folder in a fresh temporary directory; names on disk are in mixed case.
class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep parallel runs out of each other's folders. An
        // aborted run may have left the same name behind, hence the removal before the folder is
        // created.
        root_ = fs::temp_directory_path() / ("ksb_fs_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "Data");
        Write("Data/Plain.TXT", Text("plain text"));
        // Built first because its finished bytes become the member inner.tst of Pack.tst, which
        // gives the nested tests an archive inside an archive.
        const std::vector<uint8_t> inner = testarchive::Bytes({{u"deep\\note.txt", Text("deep note")}});
        Write("Data/Pack.tst", testarchive::Bytes({
                                   {u"img\\one.bin", Text("one")},
                                   {u"img\\Two.bin", Text("two")},
                                   {u"inner.tst", inner},
                                   {u"broken.bin", Text("never")},
                               }));
        files_.SetBasePath(FromHostPath(root_.string()));
    }
    void TearDown() override { fs::remove_all(root_); }

    // The folder must already exist, as an output stream creates only the file. This writes past
    // TFileStream on purpose: the file system does not learn of the new name, just as with another
    // program's file.
    void Write(const std::string& relative, const std::vector<uint8_t>& bytes) {
        std::ofstream out(root_ / relative, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::u16string Full(const std::u16string& name) { return files_.FullPath(name); }

    // Locate(name): found, member bytes (empty for a plain file) and the member's full name.
    struct Found {
        bool ok;
        std::string bytes;
        std::u16string member;
    };
    Found LocateName(const std::u16string& name) {
        MemoryBlock block;
        TFilterFileInfo info;
        // Filled with junk so that Locate has to reset the record itself. If it left method
        // untouched for a plain file or a failed search, the test below on method[0] would take
        // the junk for a member and the expected empty name would not match.
        std::memset(&info, 0x55, sizeof info);
        const bool ok = files_.Locate(Full(name), &block, &info);
        std::string bytes(reinterpret_cast<const char*>(block.data()), block.size());
        return {ok, bytes, info.method[0] ? FileInfoFullName(info) : u""};
    }

    fs::path root_;
    // The fixture is constructed anew for each test, so filters, aliases, redirects and the base
    // path never carry over from one to the next.
    TFileSystem files_;
};

TEST(FileSystemNames, AliasesExpandAtTheFront) {
    TFileSystem files;
    // The key is stored with its angle brackets. Expansion replaces just the bracketed front, so
    // <se>\a.ogg becomes sound\se\a.ogg and the backslash comes from the name, not from the alias.
    files.SetAlias(u"<se>", u"sound\\se");
    struct Case {
        std::u16string name, expanded;
    } cases[] = {
        {u"<se>\\a.ogg", u"sound\\se\\a.ogg"},
        {u"<none>\\a.ogg", u"\\a.ogg"},  // an absent key just drops the bracketed part
        {u"<se\\a.ogg", u"<se\\a.ogg"},  // no ">": unchanged
        {u"x<se>", u"x<se>"},            // not at the front
        {u"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(files.ExpandAlias(c.name), c.expanded) << Utf16ToUtf8(c.name);
    EXPECT_EQ(files.GetAlias(u"<se>"), u"sound\\se");
    // After removal the lookup gives an empty string rather than an error, which also means an
    // absent key and an alias set to nothing look alike to the caller.
    files.RemoveAlias(u"<se>");
    EXPECT_EQ(files.GetAlias(u"<se>"), u"");
}

TEST(FileSystemNames, BaseFolderAndFullPaths) {
    TFileSystem files;
    // Constructing the object is enough to publish it through gFileSystem; no call to Initialize
    // is needed for that.
    EXPECT_EQ(gFileSystem, &files);
    files.SetBasePath(u"C:\\game\\\\");
    EXPECT_EQ(files.GetBasePath(), u"C:\\game\\");  // only one backslash goes
    files.SetBasePath(u"C:\\game\\");
    EXPECT_EQ(files.GetBasePath(), u"C:\\game");
    EXPECT_EQ(files.FullPath(u"data\\main.q8"), u"C:\\game\\data\\main.q8");
    // A name that already carries a drive is left as it is; the base folder goes only before
    // relative names.
    EXPECT_EQ(files.FullPath(u"D:\\x"), u"D:\\x");
    // The alias is expanded before the base folder is put in front, so an alias may hold a
    // relative folder such as data.
    files.SetAlias(u"<d>", u"data");
    EXPECT_EQ(files.FullPath(u"<d>\\a"), u"C:\\game\\data\\a");
    char16_t buffer[8];
    // The length counts the closing zero: of 8 places 7 hold text, and C:\game is exactly the
    // first 7 characters of the full path. A longer path is cut, still terminated.
    files.FullPathToBuffer(u"data\\main.q8", buffer, 8);
    EXPECT_EQ(std::u16string(buffer), u"C:\\game");
    // With an empty base no backslash is put in front either, so relative names come back
    // unchanged.
    files.SetBasePath(u"");
    EXPECT_EQ(files.FullPath(u"data\\main.q8"), u"data\\main.q8");
}

TEST(FileSystemNames, DefaultFolderIsTheApplicationsFolder) {
    // Two game folders, neither of them the current folder.
    const fs::path game = fs::temp_directory_path() / ("ksb_game_" + std::to_string(::getpid()));
    const fs::path other = game / "Other";
    fs::create_directories(other);
    ASSERT_TRUE(plat::SetProgramFolder(game.string(), "ksb-player"));
    {
        TFileSystem files;  // no application object yet: the program folder
        files.Initialize();
        EXPECT_EQ(files.GetBasePath(), FromHostPath(game.string()));
    }
    {
        // The application takes the program folder in Init. Moving the program folder to Other
        // afterwards must not change what a file system created later uses, so the expected base
        // is still the game folder.
        TAppBase app(u"maker", u"product");
        ASSERT_TRUE(app.Init(nullptr, u"", 0));
        ASSERT_TRUE(plat::SetProgramFolder(other.string(), "ksb-player"));
        TFileSystem files;  // the folder the application took at its start-up
        files.Initialize();
        EXPECT_EQ(files.GetBasePath(), FromHostPath(game.string()));
    }
    // The program folder is state of the whole process and outlives this test, so it is pointed at
    // the current folder before the one it names is deleted.
    plat::SetProgramFolder(fs::current_path().string(), "");
    fs::remove_all(game);
}

TEST(FileSystemNames, GlobalPointerGoesWithTheObject) {
    { TFileSystem files; }
    EXPECT_EQ(gFileSystem, nullptr);
}

TEST(FileSystemNames, FullWidthCopy) {
    char16_t out[16];
    // Most ASCII characters move up by 0xFEE0, so A, 0x41, becomes 0xFF21. The others here are
    // special cases: the space becomes U+3000, half-width katakana becomes its ordinary form,
    // hiragana stays as it is and the tilde becomes U+FFE3.
    MakeFullWidth(out, u"Ab1 \uFF76\u3042~");
    EXPECT_EQ(std::u16string(out), u"\uFF21\uFF42\uFF11\u3000\u30AB\u3042\uFFE3");
    MakeFullWidth(out, u"");
    EXPECT_EQ(out[0], u'\0');
}

TEST(FileSystemFilters, NewestFilterComesFirst) {
    TFileSystem files;
    auto bmp = std::make_unique<TBmpFilter>();
    auto argb = std::make_unique<TArgbFilter>();
    // The plain pointers are taken before the move, since AddFilter takes over ownership; they
    // stay usable for as long as files lives.
    TFilterPlugin* first = bmp.get();
    TFilterPlugin* second = argb.get();
    EXPECT_EQ(files.AddFilter(std::move(bmp)), 1);
    EXPECT_EQ(files.AddFilter(std::move(argb)), 1);
    // FirstFilter and NextFilter move one shared cursor that CurrentFilter reads. Running off the
    // end leaves the cursor at null.
    EXPECT_EQ(files.FirstFilter(), second);
    EXPECT_EQ(files.CurrentFilter(), second);
    EXPECT_EQ(files.NextFilter(), first);
    EXPECT_EQ(files.NextFilter(), nullptr);
    EXPECT_EQ(files.CurrentFilter(), nullptr);
    const std::vector<uint8_t> bmpHead = {'B', 'M'};
    // The ARGB filter is newer and is asked first, refuses the BM start, and the search goes on to
    // the BMP filter. The search also leaves the cursor on the filter it found.
    EXPECT_EQ(files.FindImageFilterForMemory(u"x", bmpHead.data(), bmpHead.size()), first);
    EXPECT_EQ(files.CurrentFilter(), first);
    // With a length of 0 nothing may be recognised, even though the pointer still leads to a valid
    // magic.
    EXPECT_EQ(files.FindImageFilterForMemory(u"x", bmpHead.data(), 0), nullptr);
}

TEST_F(FileSystemTest, LocateFindsFilesAndMembers) {
    files_.AddFilter(std::make_unique<TTestArchiveFilter>());
    // The member column holds the name as the archive stores it, so a request in another case or
    // with other separators still yields img\one.bin. Each failing case must leave both the bytes
    // and the member name empty.
    struct Case {
        std::u16string name;
        bool ok;
        std::string bytes;
        std::u16string member;
    } cases[] = {
        {u"Data\\Plain.TXT", true, "", u""},
        {u"data\\plain.txt", true, "", u""},    // another case than on disk
        {u"Data\\Plain.TXT\\", true, "", u""},  // a file followed by a separator alone
        {u"Data\\Pack.tst\\img\\one.bin", true, "one", u"img\\one.bin"},
        {u"DATA/PACK.TST\\IMG/ONE.BIN", true, "one", u"img\\one.bin"},      // mixed separators and case
        {u"Data\\\\Pack.tst\\img\\Two.bin", true, "two", u"img\\Two.bin"},  // a run of separators
        {u"Data\\Pack.tst\\img\\three.bin", false, "", u""},
        {u"Data\\Pack.tst\\img\\one.binx", false, "", u""},
        {u"Data\\Missing.txt", false, "", u""},
        {u"Data\\Pack.tst\\broken.bin", false, "", u""},  // the reader throws: not found
        {u"Data", false, "", u""},                        // a folder is neither
    };
    for (const Case& c : cases) {
        const Found f = LocateName(c.name);
        EXPECT_EQ(f.ok, c.ok) << Utf16ToUtf8(c.name);
        EXPECT_EQ(f.bytes, c.bytes) << Utf16ToUtf8(c.name);
        EXPECT_EQ(f.member, c.member) << Utf16ToUtf8(c.name);
    }
}

TEST_F(FileSystemTest, AMemberFollowedByMoreNameStopsTheSearch) {
    // Both filters match stored names by prefix; the newer one finds "img\one.bin" in
    // "img\one.binx" and the search ends there, the older one is never asked.
    auto older = std::make_unique<TTestArchiveFilter>(testarchive::Options{.prefixMatch = true});
    auto newer = std::make_unique<TTestArchiveFilter>(testarchive::Options{.prefixMatch = true});
    // Kept to read the lookup counters after ownership has gone to the file system.
    TTestArchiveFilter* olderRef = older.get();
    TTestArchiveFilter* newerRef = newer.get();
    files_.AddFilter(std::move(older));
    files_.AddFilter(std::move(newer));
    MemoryBlock block;
    TFilterFileInfo info;
    EXPECT_LT(files_.FindArchiveMember(Full(u"Data\\Pack.tst"), u"img\\one.binx", &block, &info), 0);
    EXPECT_EQ(newerRef->lookups, 1);
    EXPECT_EQ(olderRef->lookups, 0);
    EXPECT_FALSE(block);
    // info was not initialised before the call, so this holds only if a failed search clears the
    // record itself.
    EXPECT_EQ(info.method[0], '\0');
    // A separator after the member: the member is an archive, and the result is where it ends.
    EXPECT_EQ(files_.FindArchiveMember(Full(u"Data\\Pack.tst"), u"inner.tst\\deep\\note.txt", &block, &info),
              9);
    EXPECT_EQ(FileInfoFullName(info), u"inner.tst");
}

TEST_F(FileSystemTest, NestedArchivesNeedAFilterThatReadsMemory) {
    const std::u16string name = u"Data\\Pack.tst\\inner.tst\\DEEP\\note.txt";
    {
        TFileSystem files;
        files.SetBasePath(files_.GetBasePath());
        // Prefix matching lets the filter find inner.tst at the start of the longer remaining
        // name. Without memory input the search still ends there, because the inner archive exists
        // only as bytes.
        files.AddFilter(std::make_unique<TTestArchiveFilter>(testarchive::Options{.prefixMatch = true}));
        MemoryBlock block;
        TFilterFileInfo info;
        EXPECT_FALSE(files.Locate(files.FullPath(name), &block, &info));  // memory input is refused
        EXPECT_FALSE(block);
    }
    TFileSystem files;
    files.SetBasePath(files_.GetBasePath());
    files.AddFilter(
        std::make_unique<TTestArchiveFilter>(testarchive::Options{.prefixMatch = true, .memoryInput = true}));
    // Resolved in two steps: Pack.tst is read from disk and yields inner.tst as a block, then the
    // same filter reads that block and yields deep\note.txt. DEEP in the request matches the
    // stored deep.
    std::unique_ptr<TStream> stream = files.Open(name);
    ASSERT_TRUE(stream);
    EXPECT_EQ(ReadAll(*stream), Text("deep note"));
    EXPECT_FALSE(files.Open(u"Data\\Pack.tst\\inner.tst\\deep\\none.txt"));
}

TEST_F(FileSystemTest, ReadersThatThrowFindNothingAndAreLoggedOnce) {
    // An archive whose index cannot be decoded, alone and as a member of another.
    const std::vector<uint8_t> badIndex = {'T', 'S', 'T', 'X', 0xFF, 0xFF, 0xFF, 0xFF};
    Write("Data/BadIndex.tst", badIndex);
    Write("Data/Nest.tst", testarchive::Bytes({{u"bad.tst", badIndex}}));
    // Both options are needed for the nested case: prefix matching to stop at bad.tst, and memory
    // input so that its bytes are then read as an archive.
    files_.AddFilter(
        std::make_unique<TTestArchiveFilter>(testarchive::Options{.prefixMatch = true, .memoryInput = true}));
    struct Case {
        const char16_t* name;
        // The first and last entries end after "in " because the archive's own path follows there,
        // and that depends on the temporary folder.
        const char* member;  // as the log line names it
        const char* reason;
    } cases[] = {
        {u"Data\\BadIndex.tst\\a.bin", "a.bin in ", "index cannot be decoded"},  // from GetFileInfo
        {u"Data\\Nest.tst\\bad.tst\\a.bin", "a.bin in bad.tst", "index cannot be decoded"},  // GetArchiveInfo
        {u"Data\\Pack.tst\\broken.bin", "broken.bin in ", "corrupt member"},                 // GetFile
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        // Open and LoadPicture each run three times, six attempts in all, yet one line is expected
        // per name. The note of what was already reported therefore has to be shared by both ways
        // in.
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(files_.Open(c.name));
            MemoryBlock info, bits;
            EXPECT_FALSE(files_.LoadPicture(c.name, &info, &bits));
        }
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find(c.member), std::string::npos) << log;
        EXPECT_NE(log.find(c.reason), std::string::npos) << log;
    }
}

TEST_F(FileSystemTest, MemberNamesHoldTwoHalvesOf199Characters) {
    const std::u16string file199(199, u'f');
    struct Case {
        std::u16string member;
        bool found;
    } cases[] = {
        {std::u16string(150, u'd') + u"\\" + file199, true},  // 350 in all
        {std::u16string(198, u'd') + u"\\" + file199,
         true},                                           // 398: the folder part with its backslash is 199
        {std::u16string(200, u'f'), false},               // a file part of 200
        {std::u16string(199, u'd') + u"\\x.bin", false},  // a folder part of 200
    };
    std::vector<testarchive::Member> members;
    // All four members really are in the archive, so the two that are not found fail because of
    // their length and not because they are absent. An overlong half must give not found, never a
    // match on a shortened name.
    for (const Case& c : cases)
        members.emplace_back(c.member, Text("m"));
    Write("Data/Long.tst", testarchive::Bytes(members));
    files_.AddFilter(std::make_unique<TTestArchiveFilter>());
    for (const Case& c : cases) {
        // The folder half includes its backslash: 198 letters and the backslash make 199 and fit,
        // while 199 letters make 200 and do not.
        const Found f = LocateName(u"Data\\Long.tst\\" + c.member);
        EXPECT_EQ(f.ok, c.found) << c.member.size();
        EXPECT_EQ(f.bytes, c.found ? "m" : "") << c.member.size();
        EXPECT_EQ(f.member, c.found ? c.member : u"") << c.member.size();
    }
}

TEST_F(FileSystemTest, ArchivePathsOf1024CharactersAreNeverRememberedCut) {
    // Two archives whose paths agree in far more than their first 1024 characters.
    std::string hostFolder;
    std::u16string folder;
    // Five folders of 200 characters plus a separator give 1005 characters, and the base folder
    // brings the total above 1024. The depth comes from several folders because a single name is
    // usually limited to 255 bytes.
    for (char c = 'a'; c < 'f'; ++c) {
        hostFolder += std::string(200, c) + "/";
        folder += std::u16string(200, static_cast<char16_t>(c)) + u"\\";
    }
    fs::create_directories(root_ / hostFolder);
    Write(hostFolder + "A.tst", testarchive::Bytes({{u"x.bin", Text("in A")}}));
    Write(hostFolder + "B.tst", testarchive::Bytes({{u"x.bin", Text("in B")}}));
    auto filter = std::make_unique<TTestArchiveFilter>();
    TTestArchiveFilter* ref = filter.get();
    files_.AddFilter(std::move(filter));
    // The test proves something only if the two archives differ beyond character 1024, so it stops
    // here if the temporary folder's path is too short for that.
    ASSERT_GT(Full(folder).size(), 1024u);
    // The order covers a change of archive, a repeat and a change back. If a cut path were
    // remembered, A.tst and B.tst would look the same and the second lookup would return "in A".
    for (const char* which : {"A", "B", "B", "A"}) {
        const Found f = LocateName(folder + Utf8ToUtf16(which) + u".tst\\x.bin");
        EXPECT_TRUE(f.ok) << which;
        EXPECT_EQ(f.bytes, std::string("in ") + which);
        EXPECT_FALSE(ref->lastOpened.empty()) << which;  // opened by its name every time
    }
}

TEST_F(FileSystemTest, ArchiveFilterRemembersTheArchiveAskedLast) {
    auto filter = std::make_unique<TTestArchiveFilter>();
    TTestArchiveFilter* ref = filter.get();
    files_.AddFilter(std::move(filter));
    EXPECT_TRUE(LocateName(u"Data\\Pack.tst\\img\\one.bin").ok);
    // lastOpened is the archive name the filter was last given. The full name arrives when the
    // archive changes and an empty one when it is the same as before, which spares the filter
    // opening it again.
    EXPECT_FALSE(ref->lastOpened.empty());
    EXPECT_TRUE(LocateName(u"Data\\Pack.tst\\img\\Two.bin").ok);
    EXPECT_TRUE(ref->lastOpened.empty());  // the same archive again: "the one already open"
    MemoryBlock list;
    // Called on the filter directly: without the memory option it refuses an archive held in
    // memory, and as an archive filter it has no picture operations.
    EXPECT_EQ(ref->GetArchiveInfo(u"x", 0, kFilterInputMemory, &list), kFilterNotImplemented);
    EXPECT_EQ(ref->GetPicture(u"x", 0, kFilterInputFile, &list, &list, nullptr, 0), kFilterNotImplemented);
}

TEST_F(FileSystemTest, RedirectsAreTriedInOrderBeforeThePathItself) {
    fs::create_directories(root_ / "patch1");
    fs::create_directories(root_ / "patch2");
    Write("patch2/Plain.TXT", Text("patched"));
    Write("patch1/Other.txt", Text("other"));
    files_.AddRedirect(u"Data", u"patch1");
    files_.AddRedirect(u"Data", u"patch2");
    // patch1 is registered twice to show that the repeat neither changes the order nor survives
    // the single removal further down.
    files_.AddRedirect(u"Data", u"patch1");
    std::u16string name = u"Data\\Plain.TXT";
    MemoryBlock block;
    TFilterFileInfo info;
    // Resolve rewrites name to the full path of the hit. patch1 is tried first but has no
    // Plain.TXT, so patch2 supplies it ahead of the original in Data.
    ASSERT_TRUE(files_.Resolve(name, &block, &info));
    EXPECT_EQ(name, Full(u"patch2\\Plain.TXT"));
    std::unique_ptr<TStream> patched = files_.Open(u"Data\\Plain.TXT");
    ASSERT_TRUE(patched);
    EXPECT_EQ(ReadAll(*patched), Text("patched"));

    name = u"Data\\Other.txt";
    ASSERT_TRUE(files_.Resolve(name, &block, &info));
    EXPECT_EQ(name, Full(u"patch1\\Other.txt"));

    files_.RemoveRedirect(u"Data");
    name = u"Data\\Plain.TXT";
    ASSERT_TRUE(files_.Resolve(name, &block, &info));
    EXPECT_EQ(name, Full(u"Data\\Plain.TXT"));
    name = u"Data\\Other.txt";
    // Other.txt exists only in patch1, so its absence shows that one removal dropped every target
    // of Data. A failed Resolve leaves name as the caller passed it.
    EXPECT_FALSE(files_.Resolve(name, &block, &info));
    EXPECT_EQ(name, u"Data\\Other.txt");
}

TEST_F(FileSystemTest, OpenGivesFileAndMemoryStreams) {
    files_.AddFilter(std::make_unique<TTestArchiveFilter>());
    std::unique_ptr<TStream> plain = files_.Open(u"DATA\\PLAIN.txt");
    ASSERT_TRUE(plain);
    // The stream's type is part of what is checked: a plain file is read from disk, while a member
    // has already been unpacked and is served from memory.
    EXPECT_NE(dynamic_cast<TFileStream*>(plain.get()), nullptr);
    EXPECT_EQ(ReadAll(*plain), Text("plain text"));
    std::unique_ptr<TStream> member = files_.Open(u"Data\\Pack.tst\\img\\Two.bin");
    ASSERT_TRUE(member);
    EXPECT_NE(dynamic_cast<TMemoryStream*>(member.get()), nullptr);
    EXPECT_EQ(ReadAll(*member), Text("two"));
    EXPECT_FALSE(files_.Open(u"Data\\nothing"));
    EXPECT_FALSE(files_.Open(u"Data\\Pack.tst\\broken.bin"));
}

// A pipe or a device in a data file's place, or in an archive's, is missing: found at once,
// never waited on or read for ever.
TEST_F(FileSystemTest, PipesAndDevicesAreNotData) {
    files_.AddFilter(std::make_unique<TBmpFilter>());
    files_.AddFilter(std::make_unique<TTestArchiveFilter>());
    // Opening a pipe for reading normally blocks until a writer appears, and /dev/zero never
    // reaches an end. Each must therefore be turned away by its file type before it is opened or
    // read.
    ASSERT_EQ(::mkfifo((root_ / "Data/pipe.bmp").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("/dev/zero", (root_ / "Data/zero.bmp").c_str()), 0);
    ASSERT_EQ(::mkfifo((root_ / "Data/pipe.tst").c_str(), 0644), 0);
    for (const std::u16string name :
         {u"Data\\pipe.bmp", u"Data\\zero.bmp", u"Data\\pipe.tst\\img\\one.bin"}) {
        // The lambda is true only when Open, LoadDib and Locate all report the name as missing.
        EXPECT_TRUE(test_limits::FinishesWithin(20, [&] {
            return !files_.Open(name) && !files_.LoadDib(name) && !LocateName(name).ok;
        })) << Utf16ToUtf8(name);
    }
}

// A name the folder listing lacks is missing without asking the disk again, until the player
// writes there itself; another program's file is seen once the listings are dropped.
TEST_F(FileSystemTest, AMissingNameStaysMissingUntilThePlayerWritesIt) {
    // This failed lookup matters: it makes the file system read the listing of Data before the two
    // files below exist.
    EXPECT_FALSE(LocateName(u"Data\\Late.txt").ok);
    Write("Data/Late.txt", Text("late"));
    Write("Data/Other.txt", Text("other"));
    EXPECT_FALSE(LocateName(u"Data\\Late.txt").ok);
    {
        // Opening through TFileStream for writing records the name. The inner block closes the
        // file before it is looked up again.
        TFileStream file;
        ASSERT_TRUE(file.Open(Full(u"Data\\Late.txt"), kFileOpenWrite | kFileCreateAlways));
    }
    EXPECT_TRUE(LocateName(u"Data\\Late.txt").ok);
    // Only the name written through TFileStream was added; the listing as a whole was not read
    // again, so Other.txt stays unseen until the listings are dropped.
    EXPECT_FALSE(LocateName(u"Data\\Other.txt").ok);
    ForgetHostNames();
    EXPECT_TRUE(LocateName(u"Data\\Other.txt").ok);
}

TEST_F(FileSystemTest, ExistsAndStatSeeFilesAndFoldersOnly) {
    files_.AddFilter(std::make_unique<TTestArchiveFilter>());
    EXPECT_TRUE(files_.Exists(u"Data\\Plain.TXT"));
    EXPECT_TRUE(files_.Exists(u"Data"));
    // Exists looks only at the disk. A member is reported as absent here even though Open can read
    // it, so Exists cannot stand in for a trial Open.
    EXPECT_FALSE(files_.Exists(u"Data\\Pack.tst\\img\\one.bin"));
    TFileInfo info;
    ASSERT_TRUE(files_.Stat(u"Data\\Plain.TXT", info));
    EXPECT_EQ(info.size, 10u);
    EXPECT_FALSE(files_.Stat(u"Data\\none", info));
}

TEST_F(FileSystemTest, PicturesAreProbedAgainAfter128Bytes) {
    files_.AddFilter(std::make_unique<TBmpFilter>());
    files_.AddFilter(std::make_unique<TArgbFilter>());
    const std::vector<uint8_t> argb = testbmp::ArgbFile(1, 1, {1, 2, 3, 4});
    // The first probe sees 128 bytes of x and finds no filter; the second starts behind them, at
    // the BGRA magic. Decoding has to start at that same place, or the pixel below would be wrong.
    std::vector<uint8_t> prefixed(128, 'x');
    prefixed.insert(prefixed.end(), argb.begin(), argb.end());
    Write("Data/Pic.argb", argb);
    Write("Data/Prefixed.argb", prefixed);
    Write("Data/Pics.tst", testarchive::Bytes({{u"a.argb", argb}, {u"b.argb", prefixed}}));
    files_.AddFilter(std::make_unique<TTestArchiveFilter>());
    for (const char16_t* name :
         {u"data\\pic.ARGB", u"Data\\Prefixed.argb", u"Data\\Pics.tst\\a.argb", u"Data\\Pics.tst\\B.ARGB"}) {
        std::unique_ptr<TDib> dib = files_.LoadDib(name);
        ASSERT_TRUE(dib) << Utf16ToUtf8(name);
        // The stored pixel bytes are 1, 2, 3, 4. The fourth, alpha, goes to the top and the other
        // three follow in stored order, which gives 0x04010203.
        EXPECT_EQ(dib->GetPixel(0, 0), 0x04010203u) << Utf16ToUtf8(name);
    }
    EXPECT_FALSE(files_.LoadDib(u"Data\\Plain.TXT"));  // no filter knows it
    EXPECT_FALSE(files_.LoadDib(u"Data\\none.argb"));
}

TEST_F(FileSystemTest, ShortMembersAreProbedOnce) {
    auto counter = std::make_unique<CountingFilter>();
    CountingFilter* ref = counter.get();
    files_.AddFilter(std::move(counter));
    files_.AddFilter(std::make_unique<TTestArchiveFilter>());
    // The sizes sit on both sides of the limit: 128 bytes leave nothing behind the first probe, so
    // there is no second one, while 129 leave a single byte and are probed twice.
    Write("Data/Junk.tst", testarchive::Bytes({{u"128", std::vector<uint8_t>(128, 'j')},
                                               {u"129", std::vector<uint8_t>(129, 'j')}}));
    Write("Data/junk.bin", std::vector<uint8_t>(300, 'j'));
    struct Case {
        const char16_t* name;
        int probes;
    } cases[] = {{u"Data\\Junk.tst\\128", 1}, {u"Data\\Junk.tst\\129", 2}, {u"Data\\junk.bin", 2}};
    for (const Case& c : cases) {
        // One counter serves all the cases, so it starts from zero for each.
        ref->probes = 0;
        MemoryBlock info, bits;
        EXPECT_FALSE(files_.LoadPicture(c.name, &info, &bits));
        EXPECT_EQ(ref->probes, c.probes) << Utf16ToUtf8(c.name);
    }
}

}  // namespace
