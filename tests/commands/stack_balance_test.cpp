// Every command, with every argument count from 0 to 10 and four kinds of argument, leaves the
// caller's stack as it was before the call: the values below the frame and the thread's own
// marker untouched, and any error one the value objects raise. Run under the sanitizers too.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "commands/command_stage.h"
#include "commands/menu_fixture.h"
#include "script/thread_table.h"

namespace {

using command_test::StageGame;

// Ranges of ids, first to last: every id of the command families, and ids without a handler.
struct IdRange {
    uint32_t first;
    uint32_t last;
};
constexpr IdRange kCommandIds[] = {
    // Document and log.
    {0x1001, 0x100b},
    {0x100d, 0x1018},
    {0x101d, 0x1028},
    {0x1040, 0x1041},
    {0x1080, 0x1094},
    // Clicks, waits and menus.
    {0x1101, 0x1109},
    {0x1180, 0x1182},
    {0x1186, 0x1188},
    {0x118c, 0x118c},
    {0x118e, 0x1191},
    {0x1194, 0x119d},
    {0x11a0, 0x11a9},
    // Core, save, threads and strings.
    {0x1201, 0x1208},
    {0x1281, 0x1282},
    {0x1301, 0x1305},
    {0x1701, 0x1703},
    {0x1801, 0x1809},
    {0xE000, 0xE000},
    {0xF000, 0xF001},
    {0x1692, 0x1692},
    {0x2001, 0x2003},
    // Graphics, sound, movie, effects and actors.
    {0x1501, 0x150e},
    {0x1510, 0x1511},
    {0x1540, 0x154b},
    {0x1550, 0x1553},
    {0x1581, 0x1581},
    {0x15a0, 0x15a2},
    {0x15b0, 0x15b1},
    {0x15c0, 0x15c1},
    {0x1601, 0x1605},
    {0x1620, 0x1621},
    {0x1681, 0x1685},
    {0x1691, 0x1691},
    {0x1693, 0x1693},
    {0x16a0, 0x16a2},
    {0x1900, 0x1901},
    {0x1910, 0x1911},
    {0x2100, 0x2105},
    // Ids without a handler.
    {0x0000, 0x0000},
    {0x100c, 0x100c},
    {0x1fff, 0x1fff},
    {0xffff, 0xffff},
};

std::vector<uint32_t> CommandIds() {
    std::vector<uint32_t> ids;
    for (const IdRange& range : kCommandIds)
        for (uint32_t id = range.first; id <= range.last; ++id)
            ids.push_back(id);
    return ids;
}
constexpr int kMaxArgc = 10;
// Integers, strings, STR and INT references; the integers and the INT variable are 0, a slot
// that is empty while the case runs in slot 5.
constexpr const char* kFillers[] = {"0", "\"f\"", "var 0 str 1", "var 0 int 1"};
constexpr int32_t kCaseSlot = 5;
constexpr int32_t kSentinelInt = 0x5EED;

std::string Label(uint32_t id, int argc) { return "C" + std::to_string(id) + "_" + std::to_string(argc); }
std::string CodeFile(uint32_t id) { return "c" + std::to_string(id) + ".q8"; }

// Once with the presentation's own menu, once with one that records what it is given; each
// kind of argument in a case of its own, so that the sweeps run side by side.
struct Sweep {
    bool recordingMenu;
    size_t filler;
};

// The value errors each kind of argument reaches (0 for none). 0x1008 needs a file name among
// integers, which no single filler gives.
const std::set<uint32_t> kErrorsReached[] = {
    {0, 0x1002, 0x1004},
    {0, 0x1002, 0x1004},
    {0, 0x1002, 0x1003},
    {0, 0x1002, 0x1006},
};

class StackBalance : public testing::TestWithParam<Sweep> {};

TEST_P(StackBalance, EveryCommandLeavesTheStackAsItWas) {
    const size_t f = GetParam().filler;
    const std::vector<uint32_t> ids = CommandIds();
    ASSERT_EQ(ids.size(), 58u + 40u + 34u + 67u + 4u);
    // Pictures load from the stage game's media factory; "f", the string filler, is one.
    StageGame game;
    game.dir.WriteFile("f", stagefile::Bmp24(3, 2, 0x808080));
    // Either menu takes the units, so the menu commands make their pictures and run it.
    menu_test::MenuLog menu;
    if (GetParam().recordingMenu)
        menu_test::RegisterRecordingMenu(game.engine.registry, menu);
    // Each case: two sentinels, the frame (a yield), the arguments and the call (a yield), then
    // the end of the code, so that a command that turns yielding off cannot run on.
    // A code file per command: a case loads only its command's labels, not every command's.
    for (uint32_t id : ids) {
        std::string source;
        for (int argc = 0; argc <= kMaxArgc; ++argc) {
            source += Label(id, argc) + ":\nint " + std::to_string(kSentinelInt) +
                      "\nstr \"sentinel\"\ncmd " + std::to_string(id);
            for (int i = 0; i < argc; ++i)
                source += std::string(" ") + kFillers[f];
            source += "\njmp -1\n";
        }
        game.Write(CodeFile(id), source);
    }
    // What a restart runs.
    game.Start("START:\n.w:\ncmd 0x1692\njmp .w\n");
    // Scanned, so that 0x1304 writes into the game folder.
    game.core().ScanSaveSlots();

    // 0x1002: a menu run without its marker (the case's next instruction is a jump).
    const std::set<uint32_t> expected = {0, 0x1002, 0x1003, 0x1004, 0x1006, 0x1008};
    std::set<uint32_t> seen;
    {
        for (uint32_t id : ids) {
            for (int argc = 0; argc <= kMaxArgc; ++argc) {
                SCOPED_TRACE(Label(id, argc) + " with " + kFillers[f]);
                game.engine.system->Reset();
                game.boxes.shown.clear();
                gCore& core = game.core();
                ASSERT_TRUE(core.RegisterObject(kCaseSlot, Utf8ToUtf16(CodeFile(id)),
                                                Utf8ToUtf16(Label(id, argc)), 0));
                core.NextUsedSlot(kCaseSlot);
                Thread* thread = core.Threads().At(kCaseSlot);
                TScriptValue* marker = &thread->Data();
                const int32_t markerValue = thread->Data().GetInt();
                game.engine.Frame();
                ASSERT_EQ(thread->Depth(), 5u);  // the start's two -1, the sentinels, the frame
                game.engine.Frame();

                const uint32_t code = game.ThrownCode();
                EXPECT_TRUE(expected.count(code)) << std::hex << code;
                seen.insert(code);
                ASSERT_EQ(core.Threads().At(kCaseSlot), thread);
                ASSERT_EQ(thread->Depth(), 4u);
                EXPECT_EQ(thread->Stack().At(2)->GetInt(), kSentinelInt);
                EXPECT_EQ(thread->Stack().At(3)->GetString(), u"sentinel");
                EXPECT_FALSE(thread->DataOnStack());
                EXPECT_EQ(&thread->Data(), marker);
                EXPECT_EQ(thread->Data().GetInt(), markerValue);
                if (id == 0x1203)
                    game.engine.Frame();  // the restart, which Reset leaves pending
            }
        }
    }
    EXPECT_EQ(seen, kErrorsReached[f]);
    // 0x1304 with an integer 0 saved into slot 0 of the game folder.
    if (f == 0) {
        EXPECT_TRUE(std::filesystem::exists(game.dir.host() + "/save/save01.sav"));
    }
}

std::vector<Sweep> Sweeps() {
    std::vector<Sweep> sweeps;
    for (bool recording : {false, true})
        for (size_t f = 0; f < std::size(kFillers); ++f)
            sweeps.push_back(Sweep{recording, f});
    return sweeps;
}

// Every kind of value error is reached by one filler or another.
TEST(StackBalanceSweeps, ReachEveryKindOfValueError) {
    std::set<uint32_t> all;
    for (const std::set<uint32_t>& reached : kErrorsReached)
        all.insert(reached.begin(), reached.end());
    EXPECT_EQ(all, (std::set<uint32_t>{0, 0x1002, 0x1003, 0x1004, 0x1006}));
}

std::string SweepName(const testing::TestParamInfo<Sweep>& info) {
    static const char* const kKinds[] = {"Integer", "String", "StrRef", "IntRef"};
    return std::string(info.param.recordingMenu ? "RecordingMenu" : "PresentMenu") +
           kKinds[info.param.filler];
}

INSTANTIATE_TEST_SUITE_P(Menus, StackBalance, testing::ValuesIn(Sweeps()), SweepName);

}  // namespace
