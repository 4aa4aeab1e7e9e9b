// ksb-settings: shows the settings a game folder's "game.ini" gives, and changes the player's
// settings in it the way the player saves them.
//   ksb-settings dump [--game DIR]
//   ksb-settings save [--game DIR] Key=value...
// Exit codes: 0 done; 1 an unknown, read-only or malformed key, or a failed write; 2 usage.
#include <cstdio>
#include <string>
#include <vector>

#include "core/path.h"
#include "core/profile.h"
#include "core/wide_string.h"
#include "engine/settings.h"
#include "game/player_game.h"
#include "platform/program_folder.h"

namespace {

constexpr const char* kUsage = "usage: ksb-settings dump [--game DIR]\n"
                               "       ksb-settings save [--game DIR] Key=value...\n";

int Usage(const std::string& reason) {
    std::fprintf(stderr, "ksb-settings: %s\n%s", reason.c_str(), kUsage);
    return 2;
}

int Fail(const std::string& reason) {
    std::fprintf(stderr, "ksb-settings: %s\n", reason.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage("a command is needed");
    const std::string command = argv[1];
    if (command != "dump" && command != "save")
        return Usage("unknown command " + command);
    std::string game = ".";
    std::vector<std::string> assignments;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--game") {
            if (i + 1 >= argc)
                return Usage("--game needs a folder");
            game = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Usage("unknown option " + arg);
        } else if (command == "save" && arg.find('=') != std::string::npos && arg[0] != '=') {
            assignments.push_back(arg);
        } else {
            return Usage("unexpected argument " + arg);
        }
    }

    // "game.ini" lies in the program's folder, which the game folder stands in for.
    if (!plat::SetProgramFolder(game, "ksb-settings"))
        return Usage("no game folder " + game);
    const std::u16string path = ExtractFolder(plat::ModuleFileName()) + u"\\game.ini";
    TProfile profile;
    if (!OpenSettingsProfile(profile, u"Status"))
        return Fail("cannot open " + Utf16ToUtf8(path));
    // The player's own defaults under the file's values, as the player reads them.
    TSettings settings;
    SetPlayerSettingsDefaults(settings);
    settings.Load(profile);

    if (command == "dump") {
        for (const TSettings::KeyText& k : settings.ToText())
            std::printf("%s.%s=%s\n", Utf16ToUtf8(k.section).c_str(), Utf16ToUtf8(k.key).c_str(),
                        Utf16ToUtf8(k.value).c_str());
        return 0;
    }

    // Every key is checked before anything is written.
    for (const std::string& a : assignments) {
        const size_t eq = a.find('=');
        const std::string key = a.substr(0, eq);
        switch (settings.SetStatusText(Utf8ToUtf16(key), Utf8ToUtf16(a.substr(eq + 1)))) {
            case TSettings::SetResult::kSet: break;
            case TSettings::SetResult::kUnknownKey: return Fail("unknown key " + key);
            case TSettings::SetResult::kReadOnlyKey:
                return Fail(key + " is a product setting and is never written");
            case TSettings::SetResult::kBadValue:
                return Fail(key + " needs a number, not " + a.substr(eq + 1));
        }
    }
    if (!settings.Save(profile))
        return Fail("cannot write " + Utf16ToUtf8(path));
    return 0;
}
