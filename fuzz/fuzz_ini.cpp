// Reads the input as the profile's INI file: a few keys of two sections, then one key
// replaced and one deleted, which rewrites the file around them.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One file per process on a memory file system, rewritten for every input.
    static const std::string host = "/dev/shm/ksb_fuzz_ini_" + std::to_string(::getpid()) + ".ini";
    static const std::u16string path(host.begin(), host.end());
    // A new file each time: the profile answers from memory while a file looks unchanged.
    ::unlink(host.c_str());
    FILE* f = std::fopen(host.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    TProfile profile;
    profile.Open(path, u"Main");
    (void)profile.ReadInt(u"Width", 640);
    std::u16string text;
    profile.ReadStringTo(text, u"Path", u"-");
    profile.SetSection(u"Window");
    (void)profile.ReadInt(u"x", -1);
    profile.WriteString(u"x", u"\"12\"");
    profile.DeleteKey(u"y");
    profile.ReadStringTo(text, u"x", u"-");
    return 0;
}
