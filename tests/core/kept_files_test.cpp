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
    std::filesystem::create_directories(dir.host() + "/My Game");
    dir.WriteFile("My Game/save", "a file where the save folder would be");
    GameFolderGuard game(dir.host() + "/My Game");
    EnvGuard data("XDG_DATA_HOME", dir.host() + "/data");
    EnvGuard config("XDG_CONFIG_HOME", dir.host() + "/config");
    const std::u16string game_folder = dir.Sys("My Game");
    EXPECT_EQ(PlayerFolder(KeptKind::kData), dir.Sys("data/ksb-player/My_Game"));
    EXPECT_EQ(PlayerFolder(KeptKind::kConfig), dir.Sys("config/ksb-player/My_Game"));

    // The save folder cannot be made: its files go to the data folder, at the same place.
    const std::u16string slot = game_folder + u"\\save\\save01.sav";
    const std::u16string twin = dir.Sys("data/ksb-player/My_Game/save/save01.sav");
    EXPECT_FALSE(CanWriteBeside(slot));
    EXPECT_EQ(KeptTwin(slot, KeptKind::kData), twin);
    EXPECT_EQ(KeptWritePath(slot, KeptKind::kData), twin);
    EXPECT_EQ(KeptReadPath(slot, KeptKind::kData), slot);  // nothing there yet
    std::filesystem::create_directories(dir.host() + "/data/ksb-player/My_Game/save");
    dir.WriteFile("data/ksb-player/My_Game/save/save01.sav", "s");
    EXPECT_EQ(KeptReadPath(slot, KeptKind::kData), twin);

    // A writable place keeps its files, and so does anything outside the game folder.
    for (const std::u16string& path : {game_folder + u"\\game.ini", game_folder + u"\\new\\deep\\x.sav",
                                       dir.Sys("elsewhere/save/save01.sav")}) {
        EXPECT_TRUE(KeptTwin(path, KeptKind::kData).empty());
        EXPECT_EQ(KeptWritePath(path, KeptKind::kData), path);
    }
    if (::geteuid() != 0) {
        ::chmod((dir.host() + "/My Game").c_str(), 0555);
        EXPECT_EQ(KeptTwin(game_folder + u"\\game.ini", KeptKind::kConfig),
                  dir.Sys("config/ksb-player/My_Game/game.ini"));
        ::chmod((dir.host() + "/My Game").c_str(), 0755);
    }

    // A relative variable is ignored for the home's default.
    EnvGuard relative("XDG_DATA_HOME", std::string("relative/data"));
    EnvGuard home("HOME", dir.host() + "/home");
    EXPECT_EQ(PlayerFolder(KeptKind::kData), dir.Sys("home/.local/share/ksb-player/My_Game"));
}
