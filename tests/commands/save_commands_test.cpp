// Save commands through the interpreter: the texts a save writes come from the variables as
// they stand at the save, slots outside the scan are refused, and the 16-bit switches wrap.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands/command_game.h"

namespace {

using command_test::Game;

// The header of slot n's file as the save screen reads it; false when there is none.
bool ReadHeader(Game& game, int32_t n, TSaveSlotInfo& info) {
    std::vector<uint8_t> file;
    if (ReadWholeFile(game.core().SlotFileName(n), kSaveFileLimit, file) != TReadWhole::kRead)
        return false;
    return ParseSaveHeader(file, info, nullptr, nullptr);
}

std::vector<std::string> SaveFiles(const Game& game) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(game.dir.host() + "/save", ec))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST(SaveCommands, SaveTextsFollowTheVariables) {
    // $str0 "Day 1" and $str1 "Home" before the call; "Day 2" and "Away" after it.
    const std::string before = "cmd 0x1801 var 0 str 0 \"Day 1\"\ncmd 0x1801 var 0 str 1 \"Home\"\n";
    const std::string after = "cmd 0x1801 var 0 str 0 \"Day 2\"\ncmd 0x1801 var 0 str 1 \"Away\"\n";
    const struct {
        const char* name;
        std::string source;
        std::u16string subject;
        std::u16string comment;
    } cases[] = {
        {"the variables as they are at the save", "cmd 0x1301 var 0 str 0 var 0 str 1\n" + after, u"Day 2",
         u"Away"},
        {"an INT variable gives the default text", "cmd 0x1301 var 0 int 0 var 0 str 1\n" + after, u"Default",
         u"Away"},
        {"the last two of three", "cmd 0x1301 var 0 int 0 var 0 str 1 var 0 str 0\n" + after, u"Away",
         u"Day 2"},
        {"one argument changes nothing",
         "cmd 0x1301 var 0 str 0 var 0 str 1\ncmd 0x1301 var 0 str 2\n" + after, u"Day 2", u"Away"},
        {"no providers: the defaults", after, u"Default", u"Note"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Game game;
        game.Start("START:\n" + before + c.source + "cmd 0x1304 0\n");
        game.core().ScanSaveSlots();
        game.core().SetSaveTexts(u"Default", u"Note");
        game.Run();
        EXPECT_EQ(game.ThrownCode(), 0u);
        TSaveSlotInfo info;
        ASSERT_TRUE(ReadHeader(game, 0, info));
        EXPECT_EQ(info.subject, c.subject);
        EXPECT_EQ(info.comment, c.comment);
    }
}

TEST(SaveCommands, SaveToSlotOnlyInsideTheScan) {
    // Before any scan there is no slot to write.
    Game unscanned;
    unscanned.RunScript("START:\ncmd 0x1304 0\n");
    EXPECT_EQ(unscanned.core().save_count, 0);
    EXPECT_TRUE(SaveFiles(unscanned).empty());

    // -1 and the slot one past the last ("RecordMax" 8) are refused; slot 1 is save02.sav.
    Game game;
    game.Start("START:\ncmd 0x1304 -1\ncmd 0x1304 8\ncmd 0x1304 1\n");
    game.core().ScanSaveSlots();
    game.Run();
    EXPECT_EQ(game.ThrownCode(), 0u);
    EXPECT_EQ(game.core().save_count, 1);
    EXPECT_EQ(game.core().save_result, 1);
    EXPECT_EQ(SaveFiles(game), std::vector<std::string>{"save02.sav"});
    TSaveSlotInfo info;
    ASSERT_TRUE(ReadHeader(game, 1, info));
    EXPECT_EQ(info.save_count, 1u);
    ASSERT_NE(game.core().SaveSlot(1), nullptr);
    EXPECT_EQ(game.core().SaveSlot(1)->save_count, 1u);
}

TEST(SaveCommands, RecordAndStockFieldsAreSixteenBits) {
    const struct {
        const char* n;
        int16_t stored;
    } cases[] = {{"1", 1}, {"-1", -1}, {"65536", 0}, {"65537", 1}, {"32768", -32768}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        Game game;
        // A value other than n first, so that a store of 0 shows.
        game.RunScript(std::string("START:\ncmd 0x1302 2\ncmd 0x1305 2\ncmd 0x1302 ") + c.n +
                       "\ncmd 0x1305 " + c.n + "\n");
        EXPECT_EQ(game.core().record_enabled, c.stored);
        EXPECT_EQ(game.core().stock_request, c.stored);
    }

    // 65536 is 0: a snapshot at every read point, whatever its kind.
    Game game;
    game.RunScript("START:\ncmd 0x1305 2\ncmd 0x1305 65536\n");
    EXPECT_TRUE(game.core().RequestSnapshot(2));
    EXPECT_TRUE(game.core().RequestSnapshot(0));
}

TEST(SaveCommands, ScriptWaitLeavesTheFrame) {
    // Without a picture to present the loop returns only for the leave request.
    Game game;
    game.Start("START:\ncmd 0x1303\n.w:\ncmd 0x1692\njmp .w\n");
    EXPECT_TRUE(game.engine.system->RunCoreFrames(0));
    EXPECT_EQ(game.core().LastRunPasses(), 2u);
}

}  // namespace
