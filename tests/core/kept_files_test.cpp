#include "core/kept_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/path.h"
#include "support/env_guard.h"
#include "temp_dir.h"

using test_env::EnvGuard;
using test_env::GameFolderGuard;

TEST(KeptFiles, SafeGameName) {
    const struct {
        std::u16string folder;
        std::string name;
    } cases[] = {
        {u"\\home\\me\\My Game 2", "My_Game_2"},
        {u"\\games\\ゲーム", "ゲーム"},
        {u"\\games\\..", "_."},
        {u"\\games\\.hidden", "_hidden"},
        {u"\\games\\a;b|c*d", "a_b_c_d"},
        {u"", "game"},
        {u"\\", "game"},
        {u"\\g\\" + std::u16string(200, u'x'), std::string(128, 'x')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeGameName(c.folder), c.name) << c.name;
}

TEST(KeptFiles, FilesMoveToThePlayersFolderWhereTheGamesCannotTakeThem) {
    TempDir dir;
    std::filesystem::create_directories(dir.host() + "/My Game/save");
    GameFolderGuard game(dir.host() + "/My Game");
    EnvGuard data("XDG_DATA_HOME", dir.host() + "/data");
    EnvGuard config("XDG_CONFIG_HOME", dir.host() + "/config");
    const std::u16string game_folder = dir.Sys("My Game");
    EXPECT_EQ(PlayerFolder(KeptKind::kData), dir.Sys("data/ksb-player/My_Game"));
    EXPECT_EQ(PlayerFolder(KeptKind::kConfig), dir.Sys("config/ksb-player/My_Game"));

    // A writable place keeps its files, so does anything outside the game folder, and so does
    // a file in the way of a folder (damage, where the write fails and is told).
    dir.WriteFile("My Game/blocked", "a file where a folder would be");
    for (const std::u16string& path :
         {game_folder + u"\\game.ini", game_folder + u"\\new\\deep\\x.sav",
          game_folder + u"\\blocked\\save01.sav", dir.Sys("elsewhere/save/save01.sav")}) {
        EXPECT_TRUE(CanWriteBeside(path));
        EXPECT_TRUE(KeptTwin(path, KeptKind::kData).empty());
        EXPECT_EQ(KeptWritePath(path, KeptKind::kData), path);
        EXPECT_EQ(KeptReadPath(path, KeptKind::kData), path);
    }

    // A relative variable is ignored for the home's default.
    {
        EnvGuard relative("XDG_DATA_HOME", std::string("relative/data"));
        EnvGuard home("HOME", dir.host() + "/home");
        EXPECT_EQ(PlayerFolder(KeptKind::kData), dir.Sys("home/.local/share/ksb-player/My_Game"));
    }

    // Root writes anywhere; the program test player_readonly_game runs the player as a user
    // without rights.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write anywhere";
    ::chmod((dir.host() + "/My Game/save").c_str(), 0555);
    const std::u16string slot = game_folder + u"\\save\\save01.sav";
    const std::u16string twin = dir.Sys("data/ksb-player/My_Game/save/save01.sav");
    EXPECT_FALSE(CanWriteBeside(slot));
    EXPECT_EQ(KeptWritePath(slot, KeptKind::kData), twin);
    EXPECT_EQ(KeptReadPath(slot, KeptKind::kData), slot);  // nothing there yet
    std::filesystem::create_directories(dir.host() + "/data/ksb-player/My_Game/save");
    dir.WriteFile("data/ksb-player/My_Game/save/save01.sav", "s");
    EXPECT_EQ(KeptReadPath(slot, KeptKind::kData), twin);
    ::chmod((dir.host() + "/My Game/save").c_str(), 0755);
}
