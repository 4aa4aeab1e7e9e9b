// GCA and GCE readers: every container form the writer makes, read back member by member;
// hand-made indexes where a writer could share the reader's misreading; the reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "archive_test_util.h"
#include "resource/gca_reader.h"
#include "resource/gce_reader.h"

using namespace archive_test;

namespace {

struct FormCase {
    const char* label;
    aw::ArchiveOptions options;
};
// Test logs name the case by its label rather than dumping its bytes.
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.label; }

aw::ArchiveOptions Form(char letter, aw::Layout layout, bool locator, bool format3, bool pack,
                        aw::BlockKind kind = aw::BlockKind::Gcf1, bool encipher = false,
                        bool packIndex = false) {
    aw::ArchiveOptions o;
    o.letter = letter;
    o.layout = layout;
    o.locator = locator;
    o.format3 = format3;
    o.packEntries = pack;
    o.entryBlocks.kind = kind;
    o.entryBlocks.params = aw::GcfParams(4, 5, 6, 4, 3, 2, true, true, true);
    o.entryBlocks.blockSize = letter == 'A' ? 16384 : 4096;
    o.encipherEntries = encipher;
    o.encipherIndex = encipher;
    o.packIndex = packIndex;
    o.indexBlocks.kind = letter == 'A' ? aw::BlockKind::Gcf2 : aw::BlockKind::Gce1;
    o.indexBlocks.params = aw::GcfParams(2, 3, 5, 5, 1, 3, true, true, false);
    o.indexBlocks.blockSize = 200;  // the index spans several blocks
    return o;
}

template <typename Archive>
void CheckAll(Archive& a, const std::vector<aw::Member>& members, bool timeIs32, const char* label) {
    ASSERT_EQ(a.GetEntryCount(), static_cast<int>(members.size())) << label;
    for (size_t i = 0; i < members.size(); ++i) {
        const aw::Member& m = members[i];
        const int idx = static_cast<int>(i);
        EXPECT_EQ(a.GetEntryName(idx), m.name) << label;
        EXPECT_EQ(a.GetEntrySize(idx), m.data.size()) << label << " " << m.name;
        EXPECT_EQ(a.GetEntryCrc(idx), aw::Crc32(m.data.data(), m.data.size())) << label << " " << m.name;
        EXPECT_EQ(a.GetEntryTime(idx), timeIs32 ? (m.time & 0xFFFFFFFFu) : m.time) << label;
        std::vector<uint8_t> got(m.data.size() + 1, 0xEE);
        EXPECT_TRUE(a.ExtractEntry(idx, got.data())) << label << " " << m.name;
        EXPECT_EQ(got.back(), 0xEE) << label << " wrote past the entry";
        got.pop_back();
        EXPECT_EQ(got, m.data) << label << " " << m.name;
    }
}

}  // namespace

class ArchiveForms : public testing::TestWithParam<FormCase> {};

TEST_P(ArchiveForms, EveryMemberReadsBack) {
    TempDir dir;
    const aw::ArchiveOptions& o = GetParam().options;
    const std::vector<aw::Member> members = SampleMembers();
    const std::string path = dir.Write("a.arc", aw::WriteArchive(members, o));
    if (o.letter == 'A') {
        TzkGCAArchive a;
        ASSERT_TRUE(a.AllocateBuffers());
        a.SetReportHandler(ZkFilterReportHandler);
        a.SetCipherEnabled(o.encipherIndex);
        a.SetKeyString(o.key);
        a.SetFileName(path);
        ASSERT_TRUE(a.Open()) << GetParam().label;
        CheckAll(a, members, false, GetParam().label);
        // Extracting out of order re-reads from the map and the snapshots.
        std::vector<uint8_t> again(members[3].data.size());
        EXPECT_TRUE(a.ExtractEntry(3, again.data()));
        EXPECT_EQ(again, members[3].data);
    } else {
        TzkGCEArchive a;
        a.SetReportHandler(ZkFilterReportHandler);
        a.SetFileName(path);
        ASSERT_TRUE(a.Open()) << GetParam().label;
        CheckAll(a, members, !o.format3, GetParam().label);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ArchiveForms,
    testing::Values(
        FormCase{"gca0_stored", Form('A', aw::Layout::Version0, false, false, false)},
        FormCase{"gca0_gcf1", Form('A', aw::Layout::Version0, false, false, true)},
        FormCase{"gca0_gcf2_enciphered_packed_index",
                 Form('A', aw::Layout::Version0, false, false, true, aw::BlockKind::Gcf2, true, true)},
        FormCase{"gca0_locator_enciphered",
                 Form('A', aw::Layout::Version0, true, false, false, aw::BlockKind::Gcf1, true)},
        FormCase{"gca1_solid_gcf1", Form('A', aw::Layout::Solid, false, false, true)},
        FormCase{"gca1_solid_stored_enciphered",
                 Form('A', aw::Layout::Solid, true, false, false, aw::BlockKind::Gcf1, true)},
        FormCase{"gca1_solid_gcf2_enciphered_packed_index",
                 Form('A', aw::Layout::Solid, true, false, true, aw::BlockKind::Gcf2, true, true)},
        FormCase{"gca3_gcf2", Form('A', aw::Layout::Version0, true, true, true, aw::BlockKind::Gcf2)},
        FormCase{"gca3_enciphered_packed_index",
                 Form('A', aw::Layout::Version0, true, true, true, aw::BlockKind::Gcf1, true, true)},
        FormCase{"gca3_solid_enciphered",
                 Form('A', aw::Layout::Solid, true, true, true, aw::BlockKind::Gcf2, true)},
        FormCase{"gce0_stored", Form('E', aw::Layout::Version0, false, false, false)},
        FormCase{"gce0_gce1_packed_index",
                 Form('E', aw::Layout::Version0, false, false, true, aw::BlockKind::Gce1, false, true)},
        FormCase{"gce0_locator_gce1",
                 Form('E', aw::Layout::Version0, true, false, true, aw::BlockKind::Gce1)},
        FormCase{"gce1_solid", Form('E', aw::Layout::Solid, true, false, true, aw::BlockKind::Gce1)},
        FormCase{"gce3_gce1_packed_index",
                 Form('E', aw::Layout::Version0, true, true, true, aw::BlockKind::Gce1, false, true)},
        FormCase{"gce3_solid_stored", Form('E', aw::Layout::Solid, true, true, false, aw::BlockKind::Gce0)}),
    [](const testing::TestParamInfo<FormCase>& info) { return std::string(info.param.label); });

namespace {

aw::Bytes HandMadeIndex(const char* magic, uint32_t flags, uint32_t count, uint32_t indexSize,
                        const aw::Bytes& body) {
    aw::Bytes out(magic, magic + 4);
    aw::PutU32(out, flags);
    aw::PutU32(out, count);
    aw::PutU32(out, indexSize);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

void PutRecord(aw::Bytes& out, uint32_t flags, uint32_t crc, uint32_t packed, uint32_t full,
               uint64_t time = 0) {
    aw::PutU32(out, flags);
    aw::PutU32(out, crc);
    aw::PutU32(out, 0);
    aw::PutU32(out, packed);
    aw::PutU32(out, full);
    aw::PutU32(out, 0);
    aw::PutU64(out, time);
}

aw::Bytes FromHex(const std::string& hex) {
    aw::Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

struct Recorder {
    std::vector<uint32_t> codes;
    int answer = 0;
    TzkReportHandler Handler() {
        return [this](uint32_t code, const std::string&) {
            codes.push_back(code);
            return code == kZkReportExtractBegin || code == kZkReportExtractEnd ? 0 : answer;
        };
    }
    bool Saw(uint32_t code) const { return std::find(codes.begin(), codes.end(), code) != codes.end(); }
};

}  // namespace

TEST(GcaReader, PlacesVersion0EntriesAfterTheIndex) {
    // Packed sizes 10, 0 and 7 with indexSize 200: the third entry's data begins at 210.
    aw::Bytes body;
    PutRecord(body, 0, 0, 10, 10);
    PutRecord(body, 0, 0, 0, 0);
    PutRecord(body, 0, 0, 7, 7);
    for (const char* name : {"\x01"
                             "a",
                             "\x01"
                             "b",
                             "\x01"
                             "c"})
        body.insert(body.end(), name, name + 2);
    body.resize(200 - 16, 0);
    aw::Bytes file = HandMadeIndex("GCA0", 0, 3, 200, body);
    for (int i = 0; i < 17; ++i)
        file.push_back(static_cast<uint8_t>(0xA0 + i));
    TempDir dir;
    TzkGCAArchive a;
    a.SetFileName(dir.Write("p.gca", file));
    std::vector<uint8_t> third(7);
    ASSERT_TRUE(a.ExtractEntry(2, third.data()));
    EXPECT_EQ(third, (std::vector<uint8_t>{0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB0}));
}

TEST(GcaReader, ParsesOneAndTwoByteNameLengths) {
    aw::Bytes body;
    PutRecord(body, 0, 0, 0, 0);
    PutRecord(body, 0, 0, 0, 0);
    PutRecord(body, 0, 0, 0, 0);
    const aw::Bytes names = [] {
        aw::Bytes n = {0x05, 'a', 'b', 'c', 'd', 'e', 0x05, 0x01};  // 5, then 261
        n.insert(n.end(), 261, 'x');
        n.push_back(0x01);  // last name at the very end of the body: one byte long
        n.push_back('z');
        return n;
    }();
    body.insert(body.end(), names.begin(), names.end());
    TempDir dir;
    TzkGCAArchive a;
    a.SetFileName(
        dir.Write("n.gca", HandMadeIndex("GCA0", 0, 3, static_cast<uint32_t>(16 + body.size()), body)));
    ASSERT_EQ(a.GetEntryCount(), 3);
    EXPECT_EQ(a.GetEntryName(0), "abcde");
    EXPECT_EQ(a.GetEntryName(1), std::string(261, 'x'));
    EXPECT_EQ(a.GetEntryName(2), "z");

    // A name that runs past the body, or a count the body cannot hold, does not open.
    aw::Bytes cut = body;
    cut.pop_back();
    a.SetFileName(
        dir.Write("c.gca", HandMadeIndex("GCA0", 0, 3, static_cast<uint32_t>(16 + cut.size()), cut)));
    EXPECT_FALSE(a.Open());
    a.SetFileName(dir.Write(
        "k.gca", HandMadeIndex("GCA0", 0, 0x08000000, static_cast<uint32_t>(16 + body.size()), body)));
    EXPECT_FALSE(a.Open());
}

TEST(GcaReader, ReportsAndTheirAnswers) {
    TempDir dir;
    const std::vector<aw::Member> members = {{"a.txt", aw::SampleText(300)},
                                             {"b.bin", aw::SampleBinary(900)}};
    aw::ArchiveOptions enc =
        Form('A', aw::Layout::Version0, true, false, true, aw::BlockKind::Gcf1, true, true);
    const aw::Bytes good = aw::WriteArchive(members, Form('A', aw::Layout::Version0, false, false, false));
    auto patched = [](aw::Bytes b, size_t at, uint8_t value) {
        b[at] = value;
        return b;
    };
    const aw::Bytes locatorWithWord = [&] {
        aw::Bytes b = aw::WriteArchive(members, Form('A', aw::Layout::Version0, true, false, false));
        b[4] = 1;
        return b;
    }();
    struct Case {
        const char* label;
        aw::Bytes file;
        bool cipherEnabled;
        std::string key;
        int answer;
        bool opens;
        uint32_t reported;  // 0: no report but the extraction ones
    } cases[] = {
        {"not GCA", patched(good, 2, 'E'), false, "", 1, false, 0},
        {"locator word not 0", locatorWithWord, false, "", 0, false, kZkReportBadHeader},
        {"unknown version, stop", patched(good, 3, '9'), false, "", 1, false, kZkReportBadHeader},
        {"unknown version, go on", patched(good, 3, '9'), false, "", 0, true, kZkReportBadHeader},
        {"index CRC wrong, stop", patched(good, 20, good[20] ^ 1), false, "", 1, false, kZkReportIndexCrc},
        {"index CRC wrong, go on", patched(good, 20, good[20] ^ 1), false, "", 0, true, kZkReportIndexCrc},
        {"cipher disabled, stop", aw::WriteArchive(members, enc), false, "", 1, false,
         kZkReportCipherDisabled},
        {"cipher disabled, go on", aw::WriteArchive(members, enc), false, "", 0, true,
         kZkReportCipherDisabled},
        {"wrong key", aw::WriteArchive(members, enc), true, "other", 1, false, kZkReportCheckWord},
        {"index size below 16", patched(good, 12, 15), false, "", 1, false, 0},
        {"index size past the file", patched(good, 15, 0x7F), false, "", 1, false, 0},
        {"CRC flag with index size 20", patched(patched(good, 12, 20), 13, 0), false, "", 1, false, 0},
    };
    for (const Case& c : cases) {
        Recorder rec;
        rec.answer = c.answer;
        TzkGCAArchive a;
        a.SetReportHandler(rec.Handler());
        a.SetCipherEnabled(c.cipherEnabled);
        a.SetKeyString(c.key);
        a.SetFileName(dir.Write("r.gca", c.file));
        EXPECT_EQ(a.Open(), c.opens) << c.label;
        if (c.reported)
            EXPECT_TRUE(rec.Saw(c.reported)) << c.label;
        else
            EXPECT_TRUE(rec.codes.empty()) << c.label;
        if (c.opens) {
            std::vector<uint8_t> out(members[1].data.size());
            EXPECT_TRUE(a.ExtractEntry(1, out.data())) << c.label;
            EXPECT_EQ(out, members[1].data) << c.label;
        }
    }

    // Without a handler every report whose answer counts stops.
    TzkGCAArchive none;
    none.SetFileName(dir.Write("n.gca", patched(good, 20, good[20] ^ 1)));
    EXPECT_FALSE(none.Open());
    EXPECT_EQ(none.GetEntryCount(), 0);
}

TEST(GcaReader, ExtractionFailuresAndDeliveries) {
    TempDir dir;
    const std::vector<aw::Member> members = {{"a.txt", aw::SampleText(300)},
                                             {"b.bin", aw::SampleBinary(900)}};
    Recorder rec;
    TzkGCAArchive a;
    a.SetReportHandler(rec.Handler());

    // Index out of range: nothing extracted, and said so.
    a.SetFileName(
        dir.Write("a.gca", aw::WriteArchive(members, Form('A', aw::Layout::Version0, false, false, false))));
    uint8_t byte = 0;
    EXPECT_FALSE(a.ExtractEntry(2, &byte));
    EXPECT_FALSE(a.ExtractEntry(-1, &byte));

    // A stored byte changed: the CRC report is raised at every extraction and the bytes are
    // still delivered; stderr hears of it once per entry until the archive is opened again.
    aw::Bytes bad = aw::WriteArchive(members, Form('A', aw::Layout::Version0, false, false, false));
    bad[bad.size() - 1] ^= 0xFF;
    a.SetFileName(dir.Write("b.gca", bad));
    std::vector<uint8_t> out(900);
    auto logLines = [](const std::string& log) {
        size_t lines = 0;
        for (size_t at = log.find("b.bin"); at != std::string::npos; at = log.find("b.bin", at + 1))
            ++lines;
        return lines;
    };
    testing::internal::CaptureStderr();
    EXPECT_TRUE(a.ExtractEntry(1, out.data()));
    EXPECT_TRUE(a.ExtractEntry(1, out.data()));
    EXPECT_TRUE(a.ExtractEntry(0, out.data()));
    EXPECT_EQ(logLines(testing::internal::GetCapturedStderr()), 1u);
    EXPECT_EQ(std::count(rec.codes.begin(), rec.codes.end(), kZkReportEntryCrc), 2);
    EXPECT_EQ(out[299], members[0].data.back());
    EXPECT_TRUE(a.ExtractEntry(1, out.data()));
    EXPECT_EQ(out.back(), members[1].data.back() ^ 0xFF);
    a.Close();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(a.ExtractEntry(1, out.data()));
    EXPECT_EQ(logLines(testing::internal::GetCapturedStderr()), 1u);

    // A solid map refused by the handler: the extraction fails.
    rec.answer = 1;
    a.SetFileName(
        dir.Write("s.gca", aw::WriteArchive(members, Form('A', aw::Layout::Solid, false, false, true))));
    EXPECT_FALSE(a.ExtractEntry(0, out.data()));
    EXPECT_TRUE(rec.Saw(kZkReportMapSolid));

    // Corrupt block data raises code 5 and leaves the archive open.
    aw::Bytes corrupt = aw::WriteArchive(members, Form('A', aw::Layout::Version0, false, false, true));
    aw::Bytes blockMagic = {'G', 'C', 'F', '1'};
    const auto at = std::search(corrupt.begin(), corrupt.end(), blockMagic.begin(), blockMagic.end());
    ASSERT_NE(at, corrupt.end());
    at[8] = at[9] = at[10] = at[11] = 0xFF;  // n far beyond the transform area
    a.SetFileName(dir.Write("c.gca", corrupt));
    try {
        a.ExtractEntry(0, out.data());
        ADD_FAILURE() << "corrupt block decoded";
    } catch (const TzkException& e) {
        EXPECT_EQ(e.Code(), kZkErrorRead);
    }
    EXPECT_TRUE(a.IsOpen());
}

TEST(GcaReader, TooLargeEntryIsSkipped) {
    // A "GCA3" record of 4 GiB: reported, nothing extracted.
    aw::Bytes file =
        aw::WriteArchive({{"big", {1, 2, 3}}}, Form('A', aw::Layout::Version0, true, true, false));
    const size_t head = 16 + 3;
    file[head + 32 + 16 + 4] = 1;  // full size's fifth byte
    file[head + 20] = file[head + 21] = file[head + 22] = file[head + 23] = 0;
    const uint32_t crc = aw::Crc32(file.data() + head, file.size() - head);
    for (int i = 0; i < 4; ++i)
        file[head + 20 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
    TempDir dir;
    std::vector<std::pair<uint32_t, std::string>> reports;
    TzkGCAArchive a;
    a.SetReportHandler([&](uint32_t code, const std::string& text) {
        reports.emplace_back(code, text);
        return 0;
    });
    a.SetFileName(dir.Write("big.gca", file));
    ASSERT_EQ(a.GetEntrySize(0), (uint64_t{1} << 32) + 3);
    uint8_t sink[4] = {};
    EXPECT_FALSE(a.ExtractEntry(0, sink));
    // Only the extraction reports carry the entry's name.
    using Report = std::pair<uint32_t, std::string>;
    EXPECT_EQ(reports, (std::vector<Report>{{kZkReportExtractBegin, "big"}, {kZkReportTooLarge, ""}}));
}

TEST(GcaReader, SolidArchiveCutInItsLastBlockKeepsTheEarlierEntries) {
    // Hand-made "GCA1": entries "a" (3 bytes) and "b" (4 bytes), each in a "GCF0" block of
    // its own from 84; the file ends 2 bytes into the second block's data. Stepping over that
    // block while mapping seeks past the end, which succeeds: only reading it fails.
    aw::Bytes body;
    PutRecord(body, 1, 0, 11, 3);
    PutRecord(body, 1, 0, 12, 4);
    for (const char* name : {"\x01"
                             "a",
                             "\x01"
                             "b"})
        body.insert(body.end(), name, name + 2);
    aw::Bytes file = HandMadeIndex("GCA1", 0, 2, 84, body);
    const aw::Bytes data = FromHex("474346300300000061626347434630040000007778");
    file.insert(file.end(), data.begin(), data.end());
    TempDir dir;
    TzkGCAArchive a;
    a.SetReportHandler(ZkFilterReportHandler);
    a.SetFileName(dir.Write("cut.gca", file));
    std::vector<uint8_t> first(3);
    ASSERT_TRUE(a.ExtractEntry(0, first.data()));
    EXPECT_EQ(first, (std::vector<uint8_t>{'a', 'b', 'c'}));
    std::vector<uint8_t> second(4);
    try {
        a.ExtractEntry(1, second.data());
        ADD_FAILURE() << "a block cut short was read";
    } catch (const TzkException& e) {
        EXPECT_EQ(e.Code(), kZkErrorRead);
    }
}

TEST(GcaReader, SwitchesAreArchiveWideAndResetOnReopen) {
    TempDir dir;
    const std::vector<aw::Member> members = SampleMembers();
    // Only the first record carries the flags; every entry is packed and enciphered.
    aw::ArchiveOptions o = Form('A', aw::Layout::Version0, false, false, true, aw::BlockKind::Gcf1, true);
    o.flagsOnFirstEntryOnly = true;
    TzkGCAArchive a;
    a.SetReportHandler(ZkFilterReportHandler);
    a.SetCipherEnabled(true);
    a.SetFileName(dir.Write("first.gca", aw::WriteArchive(members, o)));
    CheckAll(a, members, false, "flags on the first record");
    EXPECT_TRUE(a.Impl()->PackedSwitch());
    EXPECT_TRUE(a.Impl()->EncipheredSwitch());

    // The same reader opening a plain archive inherits none of it.
    a.SetFileName(dir.Write("plain.gca",
                            aw::WriteArchive(members, Form('A', aw::Layout::Version0, false, false, false))));
    CheckAll(a, members, false, "plain after enciphered");
    EXPECT_FALSE(a.Impl()->PackedSwitch());
    EXPECT_FALSE(a.Impl()->EncipheredSwitch());
}

TEST(GceReader, IgnoresStoredCrcAndHighTimeBytes) {
    TempDir dir;
    const std::vector<aw::Member> members = {{"a.txt", aw::SampleText(300), 0x11223344}};
    aw::Bytes file = aw::WriteArchive(members, Form('E', aw::Layout::Version0, false, false, false));
    file.back() ^= 0x01;   // entry data no longer matches its CRC
    file[16 + 28] = 0x77;  // record bytes 28-31 are not read
    aw::Bytes body(file.begin() + 16, file.begin() + 16 + 32 + 6 + 4);
    const uint32_t crc = aw::Crc32(body.data(), body.size(), aw::Crc32(file.data(), 16));
    for (int i = 0; i < 4; ++i)
        file[16 + body.size() + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
    Recorder rec;
    TzkGCEArchive a;
    a.SetReportHandler(rec.Handler());
    a.SetFileName(dir.Write("a.gce", file));
    ASSERT_TRUE(a.Open());
    EXPECT_EQ(a.GetEntryTime(0), 0x11223344u);
    std::vector<uint8_t> out(300);
    EXPECT_TRUE(a.ExtractEntry(0, out.data()));
    EXPECT_EQ(out.back(), members[0].data.back() ^ 0x01);
    EXPECT_FALSE(rec.Saw(kZkReportEntryCrc));
}

TEST(ArchiveReaders, FrozenArchivesRead) {
    // Two archives frozen as the writer made them once checked: a "GCA0" with a packed,
    // enciphered, CRC-checked index and enciphered stored entries, and a "GCE3" behind its
    // locator with a packed index and "GCE1" entries. Members: "hi.txt" = "hi!" and
    // "dir\zz" = 80 bytes of 'z'.
    const aw::Bytes gca = FromHex("4743413007000000020000006d000000d9e72ffc0418c2606144805fd663955e48e8514bc0"
                                  "6ec2f1ac220437c9427066b739130639"
                                  "402bab71718e89fff4bb87d90e2e58bb4c08529eba54857cca369397eff255370ec5d9e0e5"
                                  "6b537ace6f4b3e33910dc357c859bfb6"
                                  "8744a85d367bf05f5e40e0029f0c03e70b53b3d6db00977452301f270e82f82da84d74924e"
                                  "0d65817e00b61dfddb18a5ae78d92462"
                                  "19003bd246967b5ff17dea3610cbba30bbaa938a47f298e96b9826620cf156e8cb");
    const aw::Bytes gce =
        FromHex("47434558000000004a00000000000000474345310300000000000000030000000300000001000000686921304743"
                "453150000000"
                "000000000300000003000000030000007a7a7a30130047434533110000007e00000000000000000000003ae53bb9"
                "020000000000"
                "0000500000000000000047434531500000000000000034000000340000000a0000003a83d341000000d001030000"
                "001c00000051"
                "549fa600000005000000500000001e000000060068692e74787406006469725c7a7a1c618c431e2188621820");
    TempDir dir;
    TzkGCAArchive a;
    a.SetReportHandler(ZkFilterReportHandler);
    a.SetCipherEnabled(true);
    a.SetFileName(dir.Write("f.gca", gca));
    TzkGCEArchive e;
    e.SetReportHandler(ZkFilterReportHandler);
    e.SetFileName(dir.Write("f.gce", gce));
    const std::vector<aw::Member> members = {{"hi.txt", {'h', 'i', '!'}, 0x01D0000000000000ull},
                                             {"dir\\zz", aw::Bytes(80, 'z'), 5}};
    CheckAll(a, members, false, "frozen gca");
    CheckAll(e, members, false, "frozen gce");
}

TEST(ArchiveReaders, HandMadeGca3AndSolidArchivesRead) {
    // Both files were laid out by hand from the format tables, enciphered with a separate
    // MT19937 and checked with zlib's CRC-32; our writer did not make them.
    TempDir dir;
    Recorder rec;  // answers 0: every report would be seen, none should come

    // "GCA3" behind its locator, default key. Flags 0x33: packed and enciphered index,
    // packed and enciphered entries. Entries at 16: "hi.txt" (one "GCF0" block, 11 bytes
    // stored), "e" (empty), "dir\zz" (blocks of 50 and 30 bytes, 96 stored), each keyed
    // with the key and its name. Head at 123; from its byte 16 on everything is
    // ciphertext: check word, CRC, count 3, a word not read, then unpackedSize, a word not
    // read and two "GCF0" blocks of records (full size before packed size) and names.
    const aw::Bytes gca3 =
        FromHex("47434158000000007b00000000000000"
                "721c1cc61c84012c8d0dee"
                "cd66620aa878e57603e70b53b3d6db00977452301f270e82f82da84d74924e0d65817e00b61dfddb18a5ae78d924"
                "6219003bd2"
                "46967b5ff17dea0b29f7f054c1d0e98a47f298e96b9826620cf156e8cb117d86b9df610e7a3d59626e3a5b0b33"
                "4743413333000000ab00000000000000"
                "97e72ffcc45e5ca42c44805f3dc630fb08e8514ba93498abed614207e140f06f78c17b71dbfd49888820205abfed"
                "48ceb64ea8a5"
                "2b0e50a2fdce4e53cac420667a1b4d15f11dd13c278576a7c915cf4b3e0b910dc357c859bf3fde1ffecd233f40e6"
                "6fdfafc7f4e5"
                "accc4f1132ef8c1dd8341a9bccb88e0c3910b9f806d13340d663ac9d67d932017634d9217356b1dd76ccb8f384be"
                "11a4e8afb9");
    TzkGCAArchive a;
    a.SetReportHandler(rec.Handler());
    a.SetCipherEnabled(true);
    a.SetFileName(dir.Write("hand.gca", gca3));
    CheckAll(a,
             {{"hi.txt", {'h', 'i', '!'}, 0x01D0000000000000ull},
              {"e", {}, 1},
              {"dir\\zz", aw::Bytes(80, 'z'), 5}},
             false, "hand-made gca3");
    EXPECT_EQ(a.GetEntryPackedSize(0), 11u);
    EXPECT_EQ(a.GetEntryPackedSize(1), 0u);
    EXPECT_EQ(a.GetEntryPackedSize(2), 96u);
    EXPECT_EQ(a.Impl()->Version(), 0);

    // "GCA1" (solid), key "\xE3pw": CRC-checked, enciphered index (flags 6) and data from
    // 172, keyed once, as "GCF0" blocks of 8, 10, 10 and 4 bytes holding "a.txt" (5 bytes),
    // "empty", "c.bin" (20 bytes over three blocks) and "d" (7 bytes over two). Only the
    // first record carries entry flags (7).
    const aw::Bytes gca1 = FromHex("474341310600000004000000ac000000"
                                   "2ae435094752354053e86c33b6fbcc367ba033686f75298151911a8593afcafa277eedd46"
                                   "57556f25ce8abef71af0cdc992fc4bc"
                                   "2385050a7c4e9bd55b35cf9efcd80b46c90d3c22d13faef36c70d217e967a7b69993c75de"
                                   "93228fee2a27c0a56fed268833581d2"
                                   "b0b95d0720f6c09006bc3e2be50e06c7ea18230271baafda5ce9afce703d478d3157c84d1"
                                   "5537098eceed945548e9fc2c1683cdc"
                                   "a080bc7aec0a67fe69ece6b636d65f1fa0e737ba6d82510103ddb989966664a7e20d7afdd"
                                   "c72602568aa3f65431dea627b2dbaf7"
                                   "1492d12ec20081ad4c77bcbd");
    aw::Bytes c(20);
    for (size_t i = 0; i < c.size(); ++i)
        c[i] = static_cast<uint8_t>(0x60 + i);
    const std::vector<aw::Member> members = {{"a.txt", {'A', 'B', 'C', 'D', 'E'}, 10},
                                             {"empty", {}, 11},
                                             {"c.bin", c, 12},
                                             {"d", {'0', '1', '2', '3', '4', '5', '6'}, 13}};
    TzkGCAArchive s;
    s.SetReportHandler(rec.Handler());
    s.SetCipherEnabled(true);
    s.SetKeyString("\xE3pw");
    s.SetFileName(dir.Write("solid.gca", gca1));
    // Last entry first: its block's cipher state comes from the map, not from reading on.
    ASSERT_EQ(s.GetEntryCount(), 4);
    for (int i = 3; i >= 0; --i) {
        const aw::Member& m = members[static_cast<size_t>(i)];
        EXPECT_EQ(s.GetEntryName(i), m.name);
        EXPECT_EQ(s.GetEntryCrc(i), aw::Crc32(m.data.data(), m.data.size())) << m.name;
        EXPECT_EQ(s.GetEntryTime(i), m.time) << m.name;
        std::vector<uint8_t> got(m.data.size() + 1, 0xEE);
        EXPECT_TRUE(s.ExtractEntry(i, got.data())) << m.name;
        EXPECT_EQ(got.back(), 0xEE) << m.name << " wrote past the entry";
        got.pop_back();
        EXPECT_EQ(got, m.data) << m.name;
    }
    EXPECT_EQ(s.Impl()->Version(), 1);
    EXPECT_TRUE(s.Impl()->PackedSwitch() && s.Impl()->VerifiedSwitch() && s.Impl()->EncipheredSwitch());
    for (uint32_t code : {kZkReportIndexCrc, kZkReportCheckWord, kZkReportCipherDisabled, kZkReportEntryCrc,
                          kZkReportBadHeader})
        EXPECT_FALSE(rec.Saw(code)) << std::hex << code;
}
