/*
 * Keeps the program's folder, executable name and command line in one process-wide record, and
 * builds the module file name from it on request. Until SetProgramFolder succeeds, the folder is
 * the current directory, looked up at each call.
 */
#include "platform/program_folder.h"

#include <filesystem>
#include <system_error>

#include "platform/utf8.h"

namespace plat {

namespace {
struct ProgramInfo {
    std::u16string folder;
    std::u16string exeName = u"ksb-player";
    std::u16string commandLine;
};

ProgramInfo& Info() {
    static ProgramInfo info;
    return info;
}

std::u16string DefaultFolder() {
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    return ec ? std::u16string(u"\\") : ToSystemPath(cwd.string());
}
}  // namespace

std::u16string ToSystemPath(const std::string& hostPath) {
    std::u16string path = FromUtf8(hostPath);
    for (auto& c : path) {
        if (c == u'/')
            c = u'\\';
    }
    return path;
}

bool SetProgramFolder(const std::string& hostFolder, const std::string& exeName) {
    std::error_code ec;
    auto abs = std::filesystem::absolute(hostFolder, ec);
    if (ec || !std::filesystem::is_directory(abs, ec))
        return false;
    // Normalising keeps a trailing slash, so "/games/demo/" is trimmed to "/games/demo", while the
    // root "/" stays as it is.
    std::string s = abs.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    Info().folder = ToSystemPath(s);
    // An empty name leaves the present one in place.
    if (!exeName.empty())
        Info().exeName = FromUtf8(exeName);
    return true;
}

std::u16string ModuleFileName() {
    auto& info = Info();
    std::u16string folder = info.folder.empty() ? DefaultFolder() : info.folder;
    // A root folder already ends in a separator, so "\" gives "\ksb-player" and not a doubled one.
    if (folder.empty() || folder.back() != u'\\')
        folder += u'\\';
    return folder + info.exeName;
}

void SetCommandLine(const std::u16string& commandLine) { Info().commandLine = commandLine; }

std::u16string CommandLine() { return Info().commandLine; }

}  // namespace plat
