#include "engine/save_slots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "core/atomic_file.h"
#include "core/kept_files.h"
#include "core/path.h"
#include "core/time_helpers.h"
#include "core/wide_string.h"
#include "engine/core.h"
#include "engine/engine_fixture.h"
#include "script/script_value.h"
#include "script/variable_store.h"
#include "support/env_guard.h"
#include "support/save_sweep.h"
#include "support/time_limit.h"

namespace {

using Bytes = std::vector<uint8_t>;
using engine_test::Game;

constexpr std::string_view kLoop = "START:\n.top:\ncmd 1\njmp .top\n";

Bytes FromHex(std::string_view hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

std::string Hex(const Bytes& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The header of a known record, written out by hand.
constexpr std::string_view kKnownHeader = "5138535630343631"  // "Q8SV046" "1"
                                          "1b"                // ESC
                                          "1e000000"          // 24 + 2 x 3 units
                                          "01000080"          // time past 2^31
                                          "100e0000"          // play seconds 3600
                                          "4523"              // save count, low 16 bits
                                          "ffffffff"          // code 1: -1
                                          "07000000"          // code 2
                                          "410042000000"      // "AB"
                                          "0000"              // ""
                                          "42300000";         // U+3042

TSaveSlotInfo KnownRecord() {
    TSaveSlotInfo info;
    info.time = 0x80000001u;
    info.play_seconds = 3600;
    info.save_count = 0x12345;
    info.record_code1 = -1;
    info.record_code2 = 7;
    info.subject = u"AB";
    info.third = u"\u3042";
    return info;
}

TEST(SaveHeader, KnownRecordBytesAndBack) {
    const Bytes header = WriteSaveHeader(KnownRecord());
    EXPECT_EQ(Hex(header), kKnownHeader);
    Bytes file = FromHex(kKnownHeader);
    file.push_back(0x55);
    TSaveSlotInfo info;
    TSaveHeaderLayout layout;
    ASSERT_TRUE(ParseSaveHeader(file, info, &layout, nullptr));
    EXPECT_EQ(info.time, 0x80000001u);
    EXPECT_EQ(info.save_count, 0x2345u);
    EXPECT_EQ(info.record_code1, -1);
    EXPECT_EQ(info.subject, u"AB");
    EXPECT_EQ(info.comment, u"");
    EXPECT_EQ(info.third, u"\u3042");
    EXPECT_EQ(layout.esc_offset, 8u);
    EXPECT_EQ(layout.header_size, 30u);
    EXPECT_EQ(layout.snapshot_offset, 43u);
}

TEST(SaveHeader, SizeCountsTextsUpToTheirFirstNul) {
    TSaveSlotInfo info;
    EXPECT_EQ(SaveHeaderSize(info), 24u);
    info.subject = std::u16string(u"ab\0cd", 5);
    info.comment = u"xyz";
    EXPECT_EQ(SaveHeaderSize(info), 24u + 2 * 5);
    EXPECT_EQ(WriteSaveHeader(info).size(), 13u + SaveHeaderSize(info));
}

TEST(SaveHeader, HandMadeFiles) {
    const std::string fixed = "00000000"
                              "00000000"
                              "0000"
                              "00000000"
                              "00000000";
    const std::string empty_texts = "000000000000";
    struct Case {
        const char* what;
        std::string hex;
        bool ok;
        uint32_t snapshot_offset;
    };
    const Case cases[] = {
        {"three empty texts", "51385356303436311b18000000" + fixed + empty_texts + "aabb", true, 37},
        {"bytes before the ESC", "51385356303436310000411b18000000" + fixed + empty_texts, true, 40},
        {"ESC in the size is not searched past the first", "51385356303436311b1b000000" + fixed + empty_texts,
         false, 0},
        {"wrong magic", "51385357303436311b18000000" + fixed + empty_texts, false, 0},
        {"wrong version", "51385356303437311b18000000" + fixed + empty_texts, false, 0},
        {"wrong marker", "51385356303436321b18000000" + fixed + empty_texts, false, 0},
        {"no ESC", "51385356303436310000000000", false, 0},
        {"size cut", "51385356303436311b180000", false, 0},
        {"size below 24", "51385356303436311b16000000" + fixed + "00000000", false, 0},
        {"negative size", "51385356303436311bffffffff" + fixed + empty_texts, false, 0},
        {"size past the end", "51385356303436311b1a000000" + fixed + empty_texts, false, 0},
        {"text without its end", "51385356303436311b18000000" + fixed + "410042004300", false, 0},
        {"texts end before the header's end", "51385356303436311b1a000000" + fixed + empty_texts + "0000",
         false, 0},
        {"odd header size", "51385356303436311b19000000" + fixed + empty_texts + "00", false, 0},
        {"only the magic", "5138535630343631", false, 0},
        {"empty", "", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSaveSlotInfo info;
        TSaveHeaderLayout layout;
        std::string reason;
        EXPECT_EQ(ParseSaveHeader(FromHex(c.hex), info, &layout, &reason), c.ok);
        if (c.ok)
            EXPECT_EQ(layout.snapshot_offset, c.snapshot_offset);
        else
            EXPECT_FALSE(reason.empty());
    }
}

// Every cut shorter than the header is refused; from the header's end on it reads.
TEST(SaveHeader, EveryCutOfAHeader) {
    Bytes file = FromHex(kKnownHeader);
    for (size_t cut = 0; cut <= file.size(); ++cut) {
        TSaveSlotInfo info;
        EXPECT_EQ(ParseSaveHeader(std::span(file.data(), cut), info, nullptr, nullptr), cut == file.size())
            << cut;
    }
}

// ---- slots in a running game ----

struct SaveGame : Game {
    SaveGame() {
        Start(kLoop);
        core().SetWallClock([this] { return wall += 60; });
    }
    std::string Host(const std::string& name) const { return dir.host() + "/" + name; }
    Bytes Read(const std::string& name) const { return save_sweep::ReadHost(Host(name)); }
    int64_t wall = 1700000000;
};

TEST(SaveSlots, NamesAndScanOfAFolder) {
    SaveGame game;
    gCore& core = game.core();
    EXPECT_EQ(core.SlotFileName(0), game.dir.Sys() + u"\\save\\save01.sav");
    EXPECT_FALSE(core.SaveToSlot(0));  // no scan yet
    EXPECT_FALSE(std::filesystem::exists(game.Host("save")));

    std::filesystem::create_directories(game.Host("Save/save05.sav"));  // a folder named like a slot
    const Bytes good = FromHex(kKnownHeader);
    auto put = [&](const std::string& name, Bytes bytes) {
        save_sweep::WriteHost(game.Host("Save/" + name), bytes);
    };
    put("save01.sav", good);
    Bytes wrong = good;
    wrong[3] = 'X';
    put("save02.sav", wrong);
    put("save03.sav", Bytes(good.begin(), good.end() - 3));
    put("save04.sav", FromHex("51385356303436310000"));
    Bytes extra = FromHex("5138535630343631ffff");
    extra.insert(extra.end(), good.begin() + 8, good.end());
    put("save06.sav", extra);
    put("save07.sav.a1b2c3", good);  // a leftover temporary file

    ForgetHostNames();  // written from outside the player, in another case than it asked for
    core.ScanSaveSlots();
    ASSERT_EQ(core.SaveSlotCount(), 8);
    const bool filled[] = {true, false, false, false, false, true, false, false};
    for (int32_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(core.SaveSlot(i), nullptr);
        EXPECT_EQ(core.SaveSlot(i)->file_name, core.SlotFileName(i));
        EXPECT_EQ(HasTime(core.SaveSlot(i)->time), filled[i]);
        EXPECT_EQ(core.SaveSlot(i)->subject, filled[i] ? u"AB" : u"");
    }
    EXPECT_EQ(core.SaveSlot(8), nullptr);
    EXPECT_EQ(core.SaveSlot(-1), nullptr);
}

TEST(SaveSlots, SaveWritesHeaderAndSnapshotAndRefusesBadSlots) {
    SaveGame game;
    gCore& core = game.core();
    core.ScanSaveSlots();
    core.play_time = 120;
    core.record_code1 = 5;
    core.default_subject = u"def";
    core.SetSaveTexts(u"Subject", u"Comment");
    core.third_text = u"3rd";
    // An integer provider holds no text: the default stands in.
    core.SetSaveTextProviders(std::make_unique<TIntValue>(4), std::make_unique<TStringValue>(u"given"));
    core.TakeSnapshot();
    const Bytes snapshot = save_sweep::SnapshotOf(core);

    for (int32_t n : {-1, 8, 1000}) {
        EXPECT_FALSE(core.SaveToSlot(n));
        EXPECT_EQ(core.save_result, 0);
    }
    EXPECT_EQ(core.save_count, 0);
    ASSERT_TRUE(core.SaveToSlot(2));
    EXPECT_EQ(core.save_result, 1);
    EXPECT_EQ(core.save_count, 1);
    const TSaveSlotInfo* slot = core.SaveSlot(2);
    EXPECT_EQ(slot->time, 1700000060u);
    EXPECT_EQ(slot->play_seconds, 120u);
    EXPECT_EQ(slot->save_count, 1u);
    EXPECT_EQ(slot->subject, u"Subject");
    EXPECT_EQ(slot->comment, u"given");
    EXPECT_EQ(slot->third, u"3rd");

    const Bytes file = game.Read("save/save03.sav");
    TSaveSlotInfo read;
    TSaveHeaderLayout layout;
    ASSERT_TRUE(ParseSaveHeader(file, read, &layout, nullptr));
    EXPECT_EQ(read.subject, u"Subject");
    EXPECT_EQ(read.record_code1, 5);
    EXPECT_EQ(Bytes(file.begin() + layout.snapshot_offset, file.end()), snapshot);
    core.ScanSaveSlots();
    EXPECT_EQ(core.SaveSlot(2)->comment, u"given");
}

// The old file stays and nothing is counted when the write fails at any step.
TEST(SaveSlots, FailedWriteKeepsTheOldSave) {
    SaveGame game;
    gCore& core = game.core();
    core.ScanSaveSlots();
    core.TakeSnapshot();
    ASSERT_TRUE(core.SaveToSlot(0));
    const Bytes old = game.Read("save/save01.sav");
    const TSaveSlotInfo before = *core.SaveSlot(0);
    core.default_subject = u"newer";
    for (AtomicWriteStep step : {AtomicWriteStep::kCreate, AtomicWriteStep::kWrite, AtomicWriteStep::kSync,
                                 AtomicWriteStep::kRename}) {
        game.boxes.shown.clear();
        SetAtomicWriteFault([step](AtomicWriteStep s) { return s == step; });
        EXPECT_FALSE(core.SaveToSlot(0));
        SetAtomicWriteFault({});
        EXPECT_EQ(core.save_result, 0);
        // Told once, with the file and the reason.
        ASSERT_EQ(game.boxes.shown.size(), 1u);
        const std::string text = Utf16ToUtf8(game.boxes.shown[0].text);
        EXPECT_NE(text.find(game.Host("save/save01.sav")), std::string::npos) << text;
        EXPECT_NE(text.find(std::strerror(EIO)), std::string::npos) << text;
        EXPECT_EQ(game.Read("save/save01.sav"), old);
        EXPECT_EQ(core.save_count, 1);
        EXPECT_EQ(core.SaveSlot(0)->time, before.time);
        EXPECT_EQ(core.SaveSlot(0)->subject, before.subject);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(game.Host("save")), {}), 1);
    }
}

// More than 99 slots: the pattern's "%02d" widens, and each slot has a file of its own.
TEST(SaveSlots, MoreThanNinetyNineSlots) {
    SaveGame game;
    gCore& core = game.core();
    game.system->Settings().record_max = 120;
    core.ScanSaveSlots();
    ASSERT_EQ(core.SaveSlotCount(), 120);
    core.TakeSnapshot();
    ASSERT_TRUE(core.SaveToSlot(119));
    EXPECT_TRUE(std::filesystem::is_regular_file(game.Host("save/save120.sav")));
    core.ScanSaveSlots();
    EXPECT_TRUE(HasTime(core.SaveSlot(119)->time));
    EXPECT_FALSE(HasTime(core.SaveSlot(11)->time));
}

// A folder in the place of the slot file or the common file: the save fails, says so with the
// system's reason, and the script reads a result of 0.
TEST(SaveSlots, FailedSaveIsToldWithTheFileAndTheReason) {
    SaveGame game;
    gCore& core = game.core();
    std::filesystem::create_directories(game.Host("save/save01.sav"));
    core.ScanSaveSlots();
    core.TakeSnapshot();
    core.save_result = 7;
    EXPECT_FALSE(core.SaveToSlot(0));
    EXPECT_EQ(core.save_result, 0);
    EXPECT_EQ(core.save_count, 0);
    ASSERT_EQ(game.boxes.shown.size(), 1u);
    const std::string text = Utf16ToUtf8(game.boxes.shown[0].text);
    EXPECT_NE(text.find("\"" + game.Host("save/save01.sav") + "\""), std::string::npos) << text;
    EXPECT_NE(text.find(std::strerror(EISDIR)), std::string::npos) << text;
    EXPECT_EQ(game.boxes.shown[0].type, plat::mb::Ok | plat::mb::IconError);
    EXPECT_TRUE(std::filesystem::is_directory(game.Host("save/save01.sav")));
    EXPECT_TRUE(core.SaveToSlot(1));  // the others still save

    std::filesystem::create_directories(game.Host("save/save00.sav"));
    EXPECT_FALSE(core.SaveCommonData());
    ASSERT_EQ(game.boxes.shown.size(), 2u);
    EXPECT_NE(Utf16ToUtf8(game.boxes.shown[1].text).find(game.Host("save/save00.sav")), std::string::npos);
}

// Where the game's folder cannot take the saves, they go to the player's data folder and are
// read from there.
TEST(SaveSlots, SavesGoToThePlayersFolderWhereTheGamesCannotTakeThem) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write anywhere; the program test player_readonly_game plays as nobody";
    TempDir home;
    Game game;
    test_env::GameFolderGuard folder(game.dir.host());
    test_env::EnvGuard data("XDG_DATA_HOME", home.host());
    game.Write("main.q8", kLoop);
    ::chmod(game.dir.host().c_str(), 0555);
    ASSERT_TRUE(game.Init());
    game.system->StartScript(u"", u"");
    gCore& core = game.core();
    core.ScanSaveSlots();
    core.TakeSnapshot();
    ASSERT_TRUE(core.SaveToSlot(0));
    const std::string own = ToHostPath(PlayerFolder(KeptKind::kData));
    EXPECT_EQ(own.rfind(home.host() + "/ksb-player/", 0), 0u) << own;
    EXPECT_TRUE(std::filesystem::is_regular_file(own + "/save/save01.sav"));
    EXPECT_EQ(core.SaveSlot(0)->file_name, core.SlotFileName(0));  // the slot keeps its own name
    core.ScanSaveSlots();
    EXPECT_TRUE(HasTime(core.SaveSlot(0)->time));
    EXPECT_TRUE(core.LoadFromSlot(0));
    core.total_game_time = 77;
    ASSERT_TRUE(core.SaveCommonData());
    EXPECT_TRUE(std::filesystem::is_regular_file(own + "/save/save00.sav"));
    game.system->Shutdown();
    EXPECT_TRUE(game.boxes.shown.empty());

    Game again;
    test_env::GameFolderGuard same(again.dir.host());
    std::filesystem::rename(own, ToHostPath(PlayerFolder(KeptKind::kData)));
    ::chmod(again.dir.host().c_str(), 0555);
    ASSERT_TRUE(again.Init());
    EXPECT_EQ(again.core().total_game_time, 77);
    again.system->Shutdown();
    EXPECT_TRUE(again.boxes.shown.empty());
    ::chmod(game.dir.host().c_str(), 0755);
    ::chmod(again.dir.host().c_str(), 0755);
}

// Temporaries that killed writes left beside the save files go at start; nothing else does.
TEST(SaveSlots, StaleTemporariesGoAtStart) {
    Game game;
    std::filesystem::create_directories(game.dir.host() + "/save");
    const char* gone[] = {"save/.save01.sav.ksb-tmp-Ab12Cd", "save/.save08.sav.ksb-tmp-q1W2e3",
                          "save/.save00.sav.ksb-tmp-XyZ789"};
    const char* kept[] = {"save/.save09.sav.ksb-tmp-Ab12Cd", "save/save01.sav.bad",
                          "save/.notes.txt.ksb-tmp-Ab12Cd",  "save/save02.sav.backup",
                          "save/save02.sav.before",          "save/save00.sav.Ab12Cd"};
    for (const char* name : gone)
        game.dir.WriteFile(name, "t");
    for (const char* name : kept)
        game.dir.WriteFile(name, "k");
    ASSERT_TRUE(game.Init());
    for (const char* name : gone)
        EXPECT_FALSE(std::filesystem::exists(game.dir.host() + "/" + name)) << name;
    for (const char* name : kept)
        EXPECT_TRUE(std::filesystem::exists(game.dir.host() + "/" + name)) << name;
}

// A game folder comes from elsewhere: a slot or the common file that is a link is not written
// through. The save fails with the box naming the file, and link and target stay as they were.
TEST(SaveSlots, LinksInPlaceOfSaveFilesAreNotWrittenThrough) {
    TempDir outside;
    outside.WriteFile("notes.txt", "my notes\n");
    SaveGame game;
    gCore& core = game.core();
    std::filesystem::create_directories(game.Host("save"));
    const std::string notes = outside.host() + "/notes.txt";
    const std::string missing = outside.host() + "/new-file";
    std::filesystem::create_symlink(notes, game.Host("save/save02.sav"));
    std::filesystem::create_symlink(missing, game.Host("save/save00.sav"));
    core.ScanSaveSlots();
    core.TakeSnapshot();
    EXPECT_FALSE(core.SaveToSlot(1));
    EXPECT_EQ(core.save_result, 0);
    EXPECT_FALSE(core.SaveCommonData());
    ASSERT_EQ(game.boxes.shown.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const std::string text = Utf16ToUtf8(game.boxes.shown[i].text);
        EXPECT_NE(text.find(game.Host(i == 0 ? "save/save02.sav" : "save/save00.sav")), std::string::npos)
            << text;
        EXPECT_NE(text.find(std::strerror(ELOOP)), std::string::npos) << text;
    }
    EXPECT_EQ(outside.ReadFile("notes.txt"), "my notes\n");
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(std::filesystem::read_symlink(game.Host("save/save02.sav")), notes);
    EXPECT_EQ(std::filesystem::read_symlink(game.Host("save/save00.sav")), missing);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(game.Host("save")), {}), 2);
    EXPECT_TRUE(core.SaveToSlot(2));  // a plain slot still saves
}

// A pipe or a device as a slot file or the common file is refused as a damaged file is, at
// once: it neither holds the start or the scan nor is read for ever.
TEST(SaveSlots, PipesAndDevicesAreRefused) {
    for (const char* file : {"save01.sav", "save00.sav"}) {
        for (bool pipe : {true, false}) {
            SCOPED_TRACE(std::string(file) + (pipe ? " pipe" : " /dev/zero"));
            EXPECT_TRUE(test_limits::FinishesWithin(30, [&] {
                Game game;
                std::filesystem::create_directories(game.dir.host() + "/save");
                const std::string host = game.dir.host() + "/save/" + file;
                if (pipe ? ::mkfifo(host.c_str(), 0644) != 0 : ::symlink("/dev/zero", host.c_str()) != 0)
                    return false;
                game.Start(kLoop);
                gCore& core = game.core();
                core.ScanSaveSlots();
                const bool refused =
                    !HasTime(core.SaveSlot(0)->time) && !core.LoadFromSlot(0) && core.total_game_time == 0;
                game.system->Shutdown();
                struct stat st;
                return refused && ::lstat(host.c_str(), &st) == 0 &&
                       (pipe ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode));
            }));
        }
    }
}

TEST(SaveSlots, EmptySnapshotIsNotSaved) {
    Game game;
    ASSERT_TRUE(game.Init());  // no script started, so no snapshot yet
    game.core().ScanSaveSlots();
    EXPECT_FALSE(game.core().SaveToSlot(0));
    EXPECT_FALSE(std::filesystem::exists(game.dir.host() + "/save/save01.sav"));
}

TEST(SaveSlots, LoadRestoresTheGameAndSavesTheSameBytes) {
    SaveGame game;
    gCore& core = game.core();
    core.ScanSaveSlots();
    core.result = 77;
    core.play_time = 300;
    core.save_count = 0xFFFF;  // the header keeps the low 16 bits of the next count
    core.TakeSnapshot();
    const Bytes saved = save_sweep::SnapshotOf(core);
    ASSERT_TRUE(core.SaveToSlot(1));
    const Bytes file = game.Read("save/save02.sav");

    core.result = 1;
    core.play_time = 999;
    core.TakeSnapshot();
    ASSERT_TRUE(core.LoadFromSlot(1));
    EXPECT_EQ(core.save_result, 1);
    EXPECT_EQ(core.result, 77);
    // Decision: the header's play time and save count come back with the game.
    EXPECT_EQ(core.play_time, 300);
    EXPECT_EQ(core.save_count, 0);
    EXPECT_EQ(save_sweep::SnapshotOf(core), saved);
    // Saved again at once: the same snapshot bytes behind the header.
    ASSERT_TRUE(core.SaveToSlot(1));
    const Bytes again = game.Read("save/save02.sav");
    TSaveSlotInfo a, b;
    TSaveHeaderLayout la, lb;
    ASSERT_TRUE(ParseSaveHeader(file, a, &la, nullptr));
    ASSERT_TRUE(ParseSaveHeader(again, b, &lb, nullptr));
    EXPECT_EQ(Bytes(again.begin() + lb.snapshot_offset, again.end()),
              Bytes(file.begin() + la.snapshot_offset, file.end()));

    EXPECT_FALSE(core.LoadFromSlot(-1));
    EXPECT_FALSE(core.LoadFromSlot(8));
    EXPECT_FALSE(core.LoadFromSlot(5));  // an empty slot
}

TEST(SaveSlots, FailedLoadLeavesTheEngineAsItWas) {
    SaveGame game;
    gCore& core = game.core();
    core.ScanSaveSlots();
    core.TakeSnapshot();
    ASSERT_TRUE(core.SaveToSlot(0));
    Bytes file = game.Read("save/save01.sav");
    file.push_back(0);  // a byte after the record
    save_sweep::WriteHost(game.Host("save/save01.sav"), file);

    core.Actors().FindOrAdd(40000).Voice = 0;  // no record holds it: kept aside whole
    core.result = 12;
    core.play_time = 70;
    core.save_count = 3;
    const Bytes state = save_sweep::StoredState(core);
    const Bytes snapshot = save_sweep::SnapshotOf(core);
    game.boxes.shown.clear();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(core.LoadFromSlot(0));
    std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(core.save_result, 0);
    EXPECT_EQ(save_sweep::StoredState(core), state);
    EXPECT_EQ(save_sweep::SnapshotOf(core), snapshot);
    EXPECT_EQ(core.Actors().Actors().at(40000).Voice, 0);
    EXPECT_EQ(core.Threads().Count(), 1);
    // The player sees the error box of a record that does not read back, and stderr names the file.
    ASSERT_EQ(game.boxes.shown.size(), 1u);
    EXPECT_EQ(Utf16ToUtf8(game.boxes.shown[0].text).rfind("error 100d", 0), 0u)
        << Utf16ToUtf8(game.boxes.shown[0].text);
    EXPECT_EQ(game.boxes.shown[0].type, plat::mb::Ok | plat::mb::IconError);
    EXPECT_NE(told.find(game.Host("save/save01.sav")), std::string::npos) << told;

    // A header spoilt since the scan is refused with a line naming the file, and no box.
    file[0] = 'X';
    save_sweep::WriteHost(game.Host("save/save01.sav"), file);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(core.LoadFromSlot(0));
    told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find(game.Host("save/save01.sav")), std::string::npos) << told;
    EXPECT_EQ(game.boxes.shown.size(), 1u);
    EXPECT_EQ(save_sweep::StoredState(core), state);
}

TEST(SaveSlots, CutAndBitFlipSweep) {
    SaveGame game;
    gCore& core = game.core();
    ASSERT_TRUE(core.RegisterObject(1, u"main.q8", u"START", 0));
    core.Actors().FindOrAdd(5).Name = u"actor";
    core.SetTitle(u"Swept");
    core.SetSaveTextProviders(std::make_unique<TStringValue>(u"subject"), nullptr);
    core.ScanSaveSlots();
    core.TakeSnapshot();
    ASSERT_TRUE(core.SaveToSlot(0));
    const save_sweep::Result result = save_sweep::Run(core, 0);
    EXPECT_GT(result.refused, 0);
    EXPECT_GT(result.loaded, 0);
}

// ---- the common file ----

TEST(CommonFile, MissingRoundTripAndSeparateMemoryFile) {
    for (bool separate : {false, true}) {
        SCOPED_TRACE(separate);
        Game game;
        if (separate)
            game.system->Settings().save_memory = u"save\\memory.sav";
        ASSERT_TRUE(game.Init());
        gCore& core = game.core();
        EXPECT_EQ(core.total_game_time, 0);
        core.total_game_time = 4321;
        core.ReadChecks().FindOrAdd(u"main", 16);
        core.Actors().FindOrAdd(3).Voice = 0;
        game.system->Memory()->SetInt(1, 0, 99);
        ASSERT_TRUE(core.SaveCommonData());
        const Bytes common = save_sweep::ReadHost(game.dir.host() + "/save/save00.sav");
        EXPECT_EQ(std::filesystem::exists(game.dir.host() + "/save/memory.sav"), separate);
        game.system->Shutdown();

        Game again;
        std::filesystem::create_directories(again.dir.host() + "/save");
        save_sweep::WriteHost(again.dir.host() + "/save/save00.sav", common);
        if (separate) {
            again.system->Settings().save_memory = u"save\\memory.sav";
            save_sweep::WriteHost(again.dir.host() + "/save/memory.sav",
                                  save_sweep::ReadHost(game.dir.host() + "/save/memory.sav"));
        }
        ASSERT_TRUE(again.Init());
        EXPECT_EQ(again.core().total_game_time, 4321);
        EXPECT_NE(again.core().ReadChecks().Find(u"main"), nullptr);
        EXPECT_EQ(again.core().Actors().Actors().at(3).Voice, 0);
        EXPECT_EQ(again.system->Memory()->GetInt(1, 0), 99);
    }
}

TEST(CommonFile, SeparateMemoryFileTakesTheVariablesOut) {
    Bytes files[3];
    for (int separate = 0; separate < 2; ++separate) {
        Game game;
        if (separate)
            game.system->Settings().save_memory = u"SAVE\\other.sav";
        ASSERT_TRUE(game.Init());
        ASSERT_TRUE(game.core().SaveCommonData());
        files[separate] = save_sweep::ReadHost(game.dir.host() + "/save/save00.sav");
        if (separate)
            files[2] = save_sweep::ReadHost(game.dir.host() + "/save/other.sav");
    }
    // The common area moved whole into the other file.
    ASSERT_FALSE(files[2].empty());
    EXPECT_EQ(files[1].size() + files[2].size(), files[0].size());
    EXPECT_EQ(std::search(files[0].begin(), files[0].end(), files[2].begin(), files[2].end()) !=
                  files[0].end(),
              true);
}

// Decision: a damaged file is kept as NAME.bad, the start goes on with defaults and the
// next write starts a fresh file.
TEST(CommonFile, DamagedFileIsKeptAsideAndDefaultsUsed) {
    Game first;
    ASSERT_TRUE(first.Init());
    first.core().total_game_time = 55;
    ASSERT_TRUE(first.core().SaveCommonData());
    Bytes good = save_sweep::ReadHost(first.dir.host() + "/save/save00.sav");

    for (size_t cut : {size_t(0), size_t(3), good.size() - 1, good.size() + 1}) {
        SCOPED_TRACE(cut);
        Game game;
        std::filesystem::create_directories(game.dir.host() + "/save");
        Bytes damaged = good;
        damaged.resize(cut, 0x7F);
        const std::string host = game.dir.host() + "/save/save00.sav";
        save_sweep::WriteHost(host, damaged);
        ASSERT_TRUE(game.Init());
        EXPECT_EQ(game.core().total_game_time, 0);
        EXPECT_EQ(game.system->Memory()->GetInt(1, 0), 0);
        EXPECT_EQ(save_sweep::ReadHost(host + ".bad"), damaged);
        EXPECT_FALSE(std::filesystem::exists(host));
        game.system->Shutdown();
        EXPECT_TRUE(std::filesystem::exists(host));
        EXPECT_EQ(save_sweep::ReadHost(host + ".bad"), damaged);
    }
}

// A link in the common file's place whose target reads as damaged is neither moved aside nor
// written: link and target stay as they were, and the defaults are used.
TEST(CommonFile, DamagedLinkIsLeftInPlace) {
    TempDir outside;
    outside.WriteFile("notes.txt", "my notes\n");
    Game game;
    std::filesystem::create_directories(game.dir.host() + "/save");
    const std::string host = game.dir.host() + "/save/save00.sav";
    std::filesystem::create_symlink(outside.host() + "/notes.txt", host);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(game.Init());
    EXPECT_EQ(game.core().total_game_time, 0);
    game.core().total_game_time = 9;
    game.system->Shutdown();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("left in place and not written"), std::string::npos) << err;
    EXPECT_TRUE(game.boxes.shown.empty());
    EXPECT_EQ(std::filesystem::read_symlink(host), outside.host() + "/notes.txt");
    EXPECT_FALSE(std::filesystem::exists(host + ".bad"));
    EXPECT_EQ(outside.ReadFile("notes.txt"), "my notes\n");
}

TEST(CommonFile, FailedStartLeavesTheFileUntouched) {
    Game game;
    std::filesystem::create_directories(game.dir.host() + "/save");
    const std::string host = game.dir.host() + "/save/save00.sav";
    const Bytes marker = {1, 2, 3};
    save_sweep::WriteHost(host, marker);
    game.world.failAt = 6;
    EXPECT_FALSE(game.Init());
    game.system->Shutdown();
    EXPECT_EQ(save_sweep::ReadHost(host), marker);
}

TEST(CommonFile, SeparateFileOnItsOwn) {
    Game game;
    ASSERT_TRUE(game.Init());
    gCore& core = game.core();
    game.system->Memory()->SetInt(1, 1, 7);
    ASSERT_TRUE(core.SaveCommonFile(u"save\\mem.sav", game.system->Memory(), nullptr));
    game.system->Memory()->SetInt(1, 1, 0);
    ASSERT_TRUE(core.LoadCommonFile(u"save\\mem.sav", game.system->Memory(), nullptr));
    EXPECT_EQ(game.system->Memory()->GetInt(1, 1), 7);
    save_sweep::WriteHost(game.dir.host() + "/save/mem.sav", {9, 9});
    EXPECT_FALSE(core.LoadCommonFile(u"save\\mem.sav", game.system->Memory(), nullptr));
    EXPECT_EQ(game.system->Memory()->GetInt(1, 1), 7);
    EXPECT_TRUE(std::filesystem::exists(game.dir.host() + "/save/mem.sav.bad"));
}

}  // namespace
