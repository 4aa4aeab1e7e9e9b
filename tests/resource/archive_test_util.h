// Shared helpers of the archive tests: temporary archive files and a sample member set.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/archive_writer.h"

namespace archive_test {

namespace aw = archive_writer;

// A file under a fresh temporary folder, removed with the object.
class TempDir {
public:
    TempDir() {
        static int serial = 0;
        // Memory-backed when the host has it: the sweep writes thousands of small files.
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        path_ = base / ("ksb_archive_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string Write(const std::string& name, const aw::Bytes& bytes) const {
        const std::filesystem::path file = path_ / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file.string();
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::vector<aw::Member> SampleMembers() {
    std::vector<aw::Member> m;
    m.push_back({"readme.txt", aw::SampleText(5000), 0x01D5A1B2C3D4E5F6ull, 7});
    m.push_back({"empty.dat", {}, 1, 0});
    m.push_back({"one", {0x5A}, 2, 0});
    m.push_back({"image\\A.PNG", aw::SampleBinary(40000), 3, 0});
    m.push_back({std::string(300, 'n') + ".txt", aw::SampleText(100, 5), 4, 0});  // two-byte length
    m.push_back({"zeros.bin", aw::Bytes(70000, 0), 5, 0});
    m.push_back({"noise.bin", aw::SampleRandom(3000), 6, 0});
    return m;
}

// Members whose Shift-JIS names hold trail bytes 5C ("表" is 95 5C) and letters ("デ" is
// 83 66), beside a plain one; utf8 is the name as the tools print it.
struct JapaneseMember {
    aw::Member member;
    std::string utf8;
};
inline std::vector<JapaneseMember> JapaneseMembers() {
    return {
        {{"\x95\x5C\\\x95\x5C\x8E\xA6.txt", aw::SampleText(700, 11)}, "表\\表示.txt"},
        {{"\x83\x66\x81\x5B\x83\x5E\\\x89\xE6\x91\x9C.bin", aw::SampleBinary(3000, 12)}, "データ\\画像.bin"},
        {{"ascii\\plain.txt", aw::SampleText(50, 13)}, "ascii\\plain.txt"},
    };
}

}  // namespace archive_test
