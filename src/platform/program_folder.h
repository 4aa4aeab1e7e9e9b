// The program's folder and command line as the system sees them: the game folder (--game DIR,
// default the current folder) stands in for the folder of the executable, in the system's own
// path form with "\" separators.
#pragma once
#include <string>

namespace plat {

// Sets the game folder from a host path (relative paths are taken from the current folder) and
// the executable's name. False when the folder does not exist.
bool SetProgramFolder(const std::string& hostFolder, const std::string& exeName);
// Full "module file name": folder + "\" + executable name, e.g. "\home\me\game\ksb-player".
std::u16string ModuleFileName();
// A host path in the system's form: "/" becomes "\".
std::u16string ToSystemPath(const std::string& hostPath);

// The command line the program keeps (the arguments that are not the player's own options).
void SetCommandLine(const std::u16string& commandLine);
std::u16string CommandLine();

}  // namespace plat
