// The GCA and GCE archive filters, alone and through the file system: member lookup rules,
// the cache of open archives, extraction results, and a picture read out of an archive.
#include <gtest/gtest.h>

#include <cstring>

#include "archive_test_util.h"
#include "core/path.h"
#include "core/stream.h"
#include "core/wide_string.h"
#include "resource/archive_filter.h"
#include "resource/dib.h"
#include "resource/file_system.h"
#include "resource/png_filter.h"
#include "support/picture_writer.h"

using namespace archive_test;

namespace {

// One letter settles both the archive's head and its block family: 'A' gives a "GCAX" archive of
// Gcf1 blocks, 'E' a "GCEX" archive of Gce1 blocks. The locator has to stay on, because
// TGcaFilter::IsSupported takes a head of "GCAX" and turns down "GCA0".
aw::ArchiveOptions LocatorForm(char letter = 'A') {
    aw::ArchiveOptions o;
    o.letter = letter;
    o.locator = true;
    o.packEntries = true;
    o.entryBlocks.kind = letter == 'A' ? aw::BlockKind::Gcf1 : aw::BlockKind::Gce1;
    return o;
}

std::u16string Wide(const std::string& host) { return FromHostPath(host); }

// The length comes from size(), so zero bytes inside a member stay part of the comparison instead
// of ending the string.
std::string Bytes(const MemoryBlock& b) {
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}
std::string Text(const aw::Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace

// Runs one small archive through a table of lookups, then checks the details of two records. The
// stored names are prefixes of one another on purpose, so a comparison that stops at the shorter
// length would find the wrong member.
TEST(ArchiveFilter, LooksUpMembersByWholeName) {
    TempDir dir;
    const std::u16string path = Wide(dir.Write(
        "a.gca",
        aw::WriteArchive({{"img\\Face.png", {1}},
                          {"img\\Face.png.bak", {2}},
                          {"img\\Fac", {3}},
                          {"top.txt", {4}, 132223104000000000ull}},  // 2020-01-01 00:00 UTC as a FILETIME
                         LocatorForm())));
    TGcaFilter filter(2);
    // A position is the member's index in the order it was written: "img\\Fac" is the third
    // member, so 2 is expected. It is compared only when the lookup succeeds, and the 0 in the
    // failing rows means nothing.
    struct Case {
        const char16_t* name;
        uint32_t flag;
        int result;
        uint32_t position;
    } cases[] = {
        {u"img\\Face.png", 0, kFilterOk, 0},
        {u"img/Face.png", 0, kFilterOk, 0},  // slashes match stored backslashes
        {u"IMG\\FACE.PNG", kFilterIgnoreCase, kFilterOk, 0},
        {u"IMG\\FACE.PNG", 0, kFilterCannotOpen, 0},          // case counts without the flag
        {u"img\\Face", 0, kFilterCannotOpen, 0},              // a prefix of a stored name
        {u"img\\Face.png.bak.old", 0, kFilterCannotOpen, 0},  // a stored name is a prefix
        {u"img\\Fac", 0, kFilterOk, 2},
        {u"top.txt", 0, kFilterOk, 3},
    };
    for (const Case& c : cases) {
        TFilterFileInfo info;
        // The fill keeps zeroed memory from passing as an answer: a position that was left unset
        // would read 0x55555555, not the 0 that several rows expect.
        std::memset(&info, 0x55, sizeof info);
        EXPECT_EQ(filter.GetFileInfo(path.c_str(), 0, c.name, c.flag, &info), c.result)
            << Utf16ToUtf8(c.name);
        if (c.result != kFilterOk)
            continue;
        EXPECT_EQ(info.position, c.position);
        EXPECT_STREQ(info.method, "GCAX");
    }
    TFilterFileInfo info;
    ASSERT_EQ(filter.GetFileInfo(path.c_str(), 0, u"img\\Face.png", 0, &info), kFilterOk);
    // The folder part keeps its trailing backslash, so path and filename put end to end give the
    // stored name again.
    EXPECT_EQ(std::u16string(info.path), u"img\\");
    EXPECT_EQ(std::u16string(info.filename), u"Face.png");
    EXPECT_EQ(info.filesize, 1u);
    EXPECT_EQ(info.crc, aw::Crc32((const uint8_t*)"\x01", 1));
    EXPECT_EQ(info.timestamp, 0u);  // before 1900
    ASSERT_EQ(filter.GetFileInfo(path.c_str(), 0, u"top.txt", 0, &info), kFilterOk);
    // FILETIME counts 100 ns steps from 1601: 132223104000000000 / 10^7 = 13222310400 s, less the
    // 11644473600 s between 1601 and 1970 leaves 1577836800.
    EXPECT_EQ(info.timestamp, 1577836800u);
}

// Takes the listing as the source of positions, extracts each member by the position its record
// gives, then tries the answers at the edges: a position too high, output to a file, memory input,
// foreign heads and a missing archive.
TEST(ArchiveFilter, ListsAndExtracts) {
    TempDir dir;
    const std::vector<aw::Member> members = SampleMembers();
    const std::u16string path = Wide(dir.Write("a.gca", aw::WriteArchive(members, LocatorForm())));
    TGcaFilter filter(2);
    MemoryBlock list;
    ASSERT_EQ(filter.GetArchiveInfo(path.c_str(), 0, kFilterInputFile, &list), kFilterOk);
    // The list holds one record more than there are members. The last one is the end mark, known
    // by an empty method, so a reader can walk the records without being told their number.
    ASSERT_EQ(list.size(), (members.size() + 1) * sizeof(TFilterFileInfo));
    for (size_t i = 0; i < members.size(); ++i) {
        TFilterFileInfo r;
        std::memcpy(&r, list.data() + i * sizeof r, sizeof r);
        // A record holds at most 199 characters of a name, so a stored name of 250 would be listed
        // as its first 199. Extraction below goes by position, which is why such a member still
        // gives its full data.
        const std::string name =
            members[i].name.size() > 199 ? members[i].name.substr(0, 199) : members[i].name;
        EXPECT_EQ(Utf16ToUtf8(FileInfoFullName(r)), name);
        EXPECT_EQ(r.filesize, members[i].data.size());
        MemoryBlock block;
        ASSERT_EQ(filter.GetFile(path.c_str(), r.position, &block, kFilterOutputMemory, nullptr, 0),
                  kFilterOk);
        EXPECT_EQ(Bytes(block), Text(members[i].data)) << members[i].name;
    }
    TFilterFileInfo end;
    std::memcpy(&end, list.data() + members.size() * sizeof end, sizeof end);
    EXPECT_EQ(end.method[0], 0);

    // A position past the last member fails instead of handing out nothing as success.
    MemoryBlock none;
    EXPECT_NE(filter.ExtractToMemory(nullptr, members.size(), &none, nullptr, 0), kFilterOk);
    EXPECT_FALSE(none);
    // Extraction to a file goes through a stream.
    const std::string outFile = (dir.Path() / "out.bin").string();
    const std::u16string outName = Wide(outFile);
    // The output flag decides what the third argument points to: a MemoryBlock for
    // kFilterOutputMemory, a UTF-16 file name here. The parameter is not const, hence the cast.
    // Position 3 needs SampleMembers to give at least four members.
    ASSERT_EQ(filter.GetFile(path.c_str(), 3, const_cast<char16_t*>(outName.c_str()), kFilterOutputFile,
                             nullptr, 0),
              kFilterOk);
    std::ifstream in(outFile, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), Text(members[3].data));

    // Memory input is refused; only the locator head is recognised.
    EXPECT_EQ(filter.GetArchiveInfo(list.data(), list.size(), kFilterInputMemory, &list),
              kFilterNotImplemented);
    uint8_t head[kFilterHeaderBytes] = {'G', 'C', 'A', '0'};
    EXPECT_EQ(filter.IsSupported(u"x.gca", head), 0);
    // Only the fourth byte changes between the two checks, so the answer turns on that byte alone.
    head[3] = 'X';
    EXPECT_NE(filter.IsSupported(u"x.gca", head), 0);
    EXPECT_EQ(
        filter.GetArchiveInfo((dir.Path() / "missing.gca").u16string().c_str(), 0, kFilterInputFile, &list),
        kFilterCannotOpen);
}

// Opens three archives through a filter that holds two, then deletes the files to tell a cached
// archive from a reopened one. With the files still there, an evicted archive would simply open
// again and the lookups would show nothing.
TEST(ArchiveFilter, CacheKeepsTheMostRecentArchives) {
    TempDir dir;
    std::u16string paths[3];
    for (int i = 0; i < 3; ++i)
        paths[i] = Wide(dir.Write(
            "a" + std::to_string(i) + ".gca",
            aw::WriteArchive({{"m.txt", aw::Bytes(3, static_cast<uint8_t>('0' + i))}}, LocatorForm())));
    TGcaFilter filter(2);
    TFilterFileInfo info;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(filter.GetFileInfo(paths[i].c_str(), 0, u"m.txt", 0, &info), kFilterOk);
    // Archives were used in the order 0, 1, 2, so 0 is the one dropped and 1 and 2 remain.
    EXPECT_EQ(filter.CachedArchives(), 2u);
    // An open archive keeps reading after its file is gone; an evicted one must reopen.
    for (int i = 0; i < 3; ++i)
        std::filesystem::remove(dir.Path() / ("a" + std::to_string(i) + ".gca"));
    EXPECT_EQ(filter.GetFileInfo(paths[1].c_str(), 0, u"m.txt", 0, &info), kFilterOk);
    MemoryBlock block;
    ASSERT_EQ(filter.GetFile(paths[1].c_str(), 0, &block, kFilterOutputMemory, nullptr, 0), kFilterOk);
    // Each archive holds its own digit three times under the same member name, so "111" also
    // proves that the cache answered with archive 1 and not with its neighbour.
    EXPECT_EQ(Bytes(block), "111");
    EXPECT_EQ(filter.GetFileInfo(paths[2].c_str(), 0, u"m.txt", 0, &info), kFilterOk);
    EXPECT_EQ(filter.GetFileInfo(paths[0].c_str(), 0, u"m.txt", 0, &info), kFilterCannotOpen);
}

TEST(ArchiveFilter, KeyAndGceFilter) {
    TempDir dir;
    aw::ArchiveOptions o = LocatorForm();
    // Both parts are enciphered: the index, which a lookup needs, and the entry data, which
    // extraction needs. The keyed filter below must get both right.
    o.encipherEntries = o.encipherIndex = true;
    o.key = "vexmorqlindat";
    const std::u16string path =
        Wide(dir.Write("k.gca", aw::WriteArchive({{"s.txt", aw::SampleText(99)}}, o)));
    TFilterFileInfo info;
    TGcaFilter keyless(2);
    // An enciphered index without a key is refused under the filters' report answers.
    EXPECT_EQ(keyless.GetFileInfo(path.c_str(), 0, u"s.txt", 0, &info), kFilterCannotOpen);
    TGcaFilter keyed(2);
    keyed.archiveKey = u"vexmorqlindat";
    ASSERT_EQ(keyed.GetFileInfo(path.c_str(), 0, u"s.txt", 0, &info), kFilterOk);
    MemoryBlock block;
    ASSERT_EQ(keyed.GetFile(path.c_str(), 0, &block, kFilterOutputMemory, nullptr, 0), kFilterOk);
    EXPECT_EQ(Bytes(block), Text(aw::SampleText(99)));

    const std::u16string gce =
        Wide(dir.Write("e.gce", aw::WriteArchive({{"a\\b.txt", aw::SampleText(500)}}, LocatorForm('E'))));
    TGceFilter filter(4);
    uint8_t head[kFilterHeaderBytes] = {'G', 'C', 'E', 'X'};
    EXPECT_NE(filter.IsSupported(u"e.gce", head), 0);
    // Slash direction and letter case differ from the stored "a\\b.txt" at once, so both rules
    // have to hold in the same comparison.
    ASSERT_EQ(filter.GetFileInfo(gce.c_str(), 0, u"A/B.TXT", kFilterIgnoreCase, &info), kFilterOk);
    EXPECT_STREQ(info.method, "GCEX");
    ASSERT_EQ(filter.GetFile(gce.c_str(), info.position, &block, kFilterOutputMemory, nullptr, 0), kFilterOk);
    EXPECT_EQ(Bytes(block), Text(aw::SampleText(500)));
}

TEST(ArchiveFilter, ShiftJisMembersThroughTheFileSystemInAnyCase) {
    TempDir dir;
    std::vector<aw::Member> members;
    for (const JapaneseMember& j : JapaneseMembers())
        members.push_back(j.member);
    // "ア" (83 41) and "ヂ" (83 61) differ only in a trail byte that reads as a letter.
    members.push_back({"\x83\x41.txt", {'A'}});
    // Folding case byte by byte would turn 0x41 into 0x61 and make this name equal to the one
    // before it. The contents 'A' and 'D' show which of the two was really found.
    members.push_back({"\x83\x61.txt", {'D'}});
    dir.Write("data/names.gca", aw::WriteArchive(members, LocatorForm()));
    TFileSystem files;
    files.SetBasePath(FromHostPath(dir.Path().string()));
    files.AddFilter(std::make_unique<TGcaFilter>(2));
    // Here member is an index into members. Rows 3 and 4 are the two names added above, so
    // JapaneseMembers must give exactly three.
    const struct {
        const char16_t* name;
        size_t member;
    } cases[] = {
        {u"data\\names.gca\\表\\表示.TXT", 0},     {u"data\\names.gca\\データ/画像.BIN", 1},
        {u"DATA\\NAMES.GCA\\ASCII\\Plain.Txt", 2}, {u"data\\names.gca\\ア.TXT", 3},
        {u"data\\names.gca\\ヂ.TXT", 4},
    };
    for (const auto& c : cases) {
        std::unique_ptr<TStream> stream = files.Open(c.name);
        ASSERT_TRUE(stream) << Utf16ToUtf8(c.name);
        std::string got(stream->Size(), '\0');
        ASSERT_EQ(stream->Read(got.data(), static_cast<uint32_t>(got.size())), got.size());
        EXPECT_EQ(got, Text(members[c.member].data)) << Utf16ToUtf8(c.name);
    }
    EXPECT_EQ(files.Open(u"data\\names.gca\\表"), nullptr);  // a folder, not a member

    // The filter hands out the member's name divided at its real separator.
    TGcaFilter filter(1);
    TFilterFileInfo info;
    const std::u16string archive = FromHostPath((dir.Path() / "data/names.gca").string());
    ASSERT_EQ(filter.GetFileInfo(archive.c_str(), 0, u"表\\表示.txt", 0, &info), kFilterOk);
    // In Shift-JIS 表 is 95 5C, and 5C alone is the backslash. A split made on raw bytes would cut
    // inside the character; the only separator is the one that follows it.
    EXPECT_EQ(std::u16string(info.path), u"表\\");
    EXPECT_EQ(std::u16string(info.filename), u"表示.txt");
}

// Chains two filters: the archive filter supplies the member's bytes and the PNG filter turns them
// into a picture. A second member with a damaged block shows that one bad entry fails alone while
// the rest of the archive still opens.
TEST(ArchiveFilter, PictureFromAnArchiveThroughTheFileSystem) {
    TempDir dir;
    testpic::PngSpec spec;
    // Width and height differ, so a mix-up of the two would show in the checks below.
    spec.width = 7;
    spec.height = 5;
    testpic::FillPattern(spec);
    const std::vector<uint8_t> png = testpic::WritePng(spec);
    aw::ArchiveOptions o = LocatorForm();
    o.entryBlocks.kind = aw::BlockKind::Gcf2;
    o.entryBlocks.params = aw::GcfParams(4, 5, 6, 4, 3, 2, true, true, true);
    dir.Write("data/pack.gca", aw::WriteArchive({{"image\\A.PNG", png}, {"image\\bad.png", png}}, o));
    // Damage the second member's stored block so that it no longer decodes.
    {
        // Opening for both in and out without trunc keeps the existing bytes, and binary mode
        // keeps them unaltered.
        std::fstream f(dir.Path() / "data/pack.gca", std::ios::in | std::ios::out | std::ios::binary);
        aw::Bytes all((std::istreambuf_iterator<char>(f)), {});
        const aw::Bytes magic = {'G', 'C', 'F', '2'};
        auto first = std::search(all.begin(), all.end(), magic.begin(), magic.end());
        // The search starts one byte past the first hit, or it would find the same block again.
        // Both members hold the same small picture, and the second hit is taken as the block of
        // bad.png.
        auto second = std::search(first + 1, all.end(), magic.begin(), magic.end());
        ASSERT_NE(second, all.end());
        // The magic becomes "GCFQ", a kind the decoder does not know and from which it produces no
        // bytes. Overwriting a single byte leaves the file's length and all offsets as they were.
        second[3] = 'Q';
        // The iterators above read the stream's buffer directly and leave its state good, so no
        // clear() is needed. The seek is: it returns to the start and allows the switch from
        // reading to writing.
        f.seekp(0);
        f.write(reinterpret_cast<const char*>(all.data()), static_cast<std::streamsize>(all.size()));
    }
    TFileSystem files;
    files.SetBasePath(FromHostPath(dir.Path().string()));
    files.AddFilter(std::make_unique<TGcaFilter>(2));
    files.AddFilter(std::make_unique<TPngFilter>());
    std::unique_ptr<TDib> dib = files.LoadDib(u"data\\pack.gca\\image\\A.PNG");
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->Width(), 7);
    EXPECT_EQ(dib->Height(), 5);
    std::unique_ptr<TStream> stream = files.Open(u"data\\pack.gca\\image\\a.png");
    ASSERT_TRUE(stream);
    // A damaged member gives the same null as the absent name on the next line, so callers of Open
    // cannot tell the two apart by the result.
    EXPECT_EQ(files.Open(u"data\\pack.gca\\image\\bad.png"), nullptr);
    EXPECT_EQ(files.Open(u"data\\pack.gca\\image\\none.png"), nullptr);
}
