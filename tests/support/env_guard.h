// Environment variables and the game folder set for one test's length, put back after.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/program_folder.h"

namespace test_env {

class EnvGuard {
public:
    EnvGuard(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        Set(value);
    }
    ~EnvGuard() { Set(old_); }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    void Set(const std::optional<std::string>& value) {
        if (value)
            ::setenv(name_, value->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    const char* name_;
    std::optional<std::string> old_;
};

// The game folder (which stands in for the program's) for the test's length; the current
// folder again after.
struct GameFolderGuard {
    explicit GameFolderGuard(const std::string& host) { plat::SetProgramFolder(host, ""); }
    ~GameFolderGuard() { plat::SetProgramFolder(std::filesystem::current_path().string(), ""); }
};

}  // namespace test_env
