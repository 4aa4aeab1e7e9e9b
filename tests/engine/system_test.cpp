/*
 * Drives a TSystem through the Game fixture and checks what it builds, refuses and tears down. The
 * fixture supplies the input, the canvas, the message boxes and a log in game.world, and much of
 * the checking is done by reading that log back. Tests either call Init themselves to watch it
 * fail, or call Start with a small script to get a running core. The log gathers lines as the
 * system works, so a test that wants the lines of one call has to clear it first.
 */
#include "engine/system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "core/wide_string.h"
#include "engine_fixture.h"
#include "script/variable_store.h"

namespace {

using engine_test::Game;

// The jump back to .top keeps the script from reaching its end.
constexpr std::string_view kLoop = "START:\n.top:\ncmd 1\njmp .top\n";

// Position of a line in the log; the log's size when it is missing.
size_t At(const std::vector<std::string>& log, const std::string& line) {
    // A missing line yields log.size(), so "index < log.size()" tests for presence. In an order
    // check a missing first line can never pass, while a missing second line would, which is why
    // presence is checked separately.
    return size_t(std::find(log.begin(), log.end(), line) - log.begin());
}

// Makes one step of Init fail per case and checks three things: the message box, which managers
// exist afterwards, and that Shutdown copes with that half-built state.
TEST(SystemTest, InitStepsFailingInTurn) {
    struct Case {
        const char* name;
        int failAt;
        std::u16string box;  // "" for none
        bool memory, graphic, doc, music, core;
    };
    // The flags tell how far Init came. A failure at 5 leaves memory, graphic and document but no
    // music or core, whereas one at 6 already has a core although Init returns false.
    const Case cases[] = {
        {"variable map", 2, u"error 100b: メモリマップファイル\"main.q8m\"に問題があります", true, false,
         false, false, false},
        {"graphic manager", 3, u"error 2001: システムのリソースが不足しています。", true, true, false, false,
         false},
        {"document manager", 4, u"error 2002: システムのリソースが不足しています。", true, true, true, false,
         false},
        {"sound manager", 5, u"error 2003: サウンドの初期化に失敗しました。", true, true, true, false, false},
        {"new game", 6, u"error 2004: システムのリソースが不足しています。", true, true, true, true, true},
        {"none", 0, u"", true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game game;
        game.world.failAt = c.failAt;
        // The map failure needs its file gone. This must come after the Game is built, since the
        // path is taken from its directory, and before Init reads it.
        if (c.failAt == 2)
            std::remove((game.dir.host() + "/main.q8m").c_str());
        EXPECT_EQ(game.Init(), c.box.empty());
        if (c.box.empty()) {
            EXPECT_TRUE(game.boxes.shown.empty());
        } else {
            // An ASSERT, because the next lines index shown[0].
            ASSERT_EQ(game.boxes.shown.size(), 1u);
            EXPECT_EQ(game.boxes.shown[0].text, c.box);
            EXPECT_EQ(game.boxes.shown[0].caption, u"Prod");
        }
        TSystem& system = *game.system;
        EXPECT_EQ(system.Memory() != nullptr, c.memory);
        EXPECT_EQ(system.Graphic() != nullptr, c.graphic);
        EXPECT_EQ(system.Doc() != nullptr, c.doc);
        EXPECT_EQ(system.Music() != nullptr, c.music);
        EXPECT_EQ(system.Core() != nullptr, c.core);

        // Drops what Init logged, so the positions below refer to Shutdown alone.
        game.world.log.clear();
        system.Shutdown();
        EXPECT_EQ(system.Memory(), nullptr);
        EXPECT_EQ(system.Core(), nullptr);
        const auto& log = game.world.log;
        // Core first (its tasks released, then deleted), document, graphic last.
        const size_t release = At(log, "task.release 2"), deleted = At(log, "task.delete 1"),
                     docClose = At(log, "doc.close"), graphicClose = At(log, "graphic.close");
        // The release line must appear exactly when a core was made, the new game failure
        // included.
        EXPECT_EQ(release < log.size(), c.core);
        EXPECT_EQ(docClose < log.size(), c.doc);
        EXPECT_EQ(graphicClose < log.size(), c.graphic);
        if (c.core) {
            EXPECT_LT(release, deleted);
            EXPECT_LT(deleted, docClose);
        }
        if (c.doc) {
            EXPECT_LT(At(log, "doc.delete"), graphicClose);
        }
        // A second shutdown finds nothing.
        game.world.log.clear();
        // Managers already let go must not be closed again, so the log has to stay empty.
        system.Shutdown();
        EXPECT_TRUE(game.world.log.empty());
    }
}

TEST(SystemTest, BeforeInit) {
    // Neither Init nor Start is called, so the calls below meet a system without its managers.
    // They must answer false, 0 or idle, and Reset and ResumeAll must simply return.
    Game game;
    EXPECT_FALSE(game.system->RunCoreFrames(0));
    EXPECT_FALSE(game.system->StartScript(u"", u""));
    EXPECT_FALSE(game.system->PauseClock());
    EXPECT_TRUE(game.system->IsMediaIdle());
    EXPECT_EQ(game.system->SendGameMessage(99, 3, 0), 0);
    game.system->Reset();
    game.system->ResumeAll();
}

TEST(SystemTest, GameMessagesAndScriptStart) {
    Game game;
    game.Start(kLoop);
    // The handler has to be a plain function pointer, hence the unary plus and no captures. A
    // static array can be written from such a lambda without capturing it.
    static int32_t seen[4];
    auto handler = +[](int32_t message, int32_t a, intptr_t b, void* user) -> int32_t {
        seen[0] = message;
        seen[1] = a;
        seen[2] = static_cast<int32_t>(b);
        seen[3] = *static_cast<int32_t*>(user);
        return 42;
    };
    int32_t user = 7;
    EXPECT_EQ(game.system->SetGameMessageHandler(handler, &user), handler);
    EXPECT_EQ(game.system->SendGameMessage(99, 3, 5), 42);
    EXPECT_EQ(seen[0], 99);
    EXPECT_EQ(seen[2], 5);
    EXPECT_EQ(seen[3], 7);

    // The submenu button sends message 0 and the press is consumed.
    game.core().SetSubmenuEnabled(true);
    // The press is set directly in the input record. Since seen[0] still holds 99 from the call
    // above, finding 0 there afterwards proves that the handler ran again.
    game.input.records[0].pressed.buttons = 0x20000000;
    game.canvas.Invalidate();
    EXPECT_TRUE(game.system->RunCoreFrames(0));
    EXPECT_EQ(seen[0], 0);
    EXPECT_EQ(game.input.records[0].pressed.buttons, 0u);

    // A start that cannot load its file throws 0x1008 with the name; the snapshot stays.
    const size_t before = game.core().Snapshot().Size();
    EXPECT_GT(before, 0u);
    game.system->Reset();
    try {
        // The failure line after this call is reached only when nothing is thrown.
        game.system->StartScript(u"missing.q8", u"");
        ADD_FAILURE() << "no error";
    } catch (const TError& error) {
        EXPECT_EQ(error.code, 0x1008u);
        EXPECT_EQ(error.detail, u"missing.q8");
    }
    EXPECT_EQ(game.core().Snapshot().Size(), before);
}

TEST(SystemTest, ResetClearsTheRun) {
    Game game;
    game.Start(kLoop);
    // Each piece of state is given a value other than its cleared one, so that the checks after
    // Reset cannot pass by chance.
    game.system->Settings().skip_mode = true;
    game.core().RegisterObject(3, u"main.q8", u"START", 0);
    game.core().result = 4;
    game.system->Memory()->SetInt(0, 1, 77);
    game.system->Reset();
    EXPECT_FALSE(game.system->Settings().skip_mode);
    EXPECT_EQ(game.core().Threads().Count(), 0);
    EXPECT_EQ(game.core().result, 0);
    EXPECT_EQ(game.system->Memory()->GetInt(0, 1), 0);
    const auto resets = game.world.With("graphic.reset");
    EXPECT_EQ(resets.size(), 1u);
    EXPECT_EQ(game.world.With("doc.reset").size(), 1u);
}

}  // namespace
