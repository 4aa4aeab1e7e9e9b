// Shared set-up of the media tests: a headless sound device and its rendered output.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "media/sound_device.h"
#include "platform/audio_event.h"
#include "platform/platform.h"

// A folder of this process's own under the build folder, removed at exit: ctest runs the
// tests of one binary as parallel processes, which must not rewrite each other's fixtures.
inline const std::string& ScratchFolder() {
    static const struct Folder {
        std::string path = std::string(KSB_BINARY_DIR) + "/scratch-" + std::to_string(::getpid());
        Folder() { std::filesystem::create_directories(path); }
        ~Folder() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } folder;
    return folder.path;
}

class HeadlessSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::SetHeadless(true);
        ASSERT_EQ(TSoundDevice::Open(nullptr, nullptr, 44100, 16, true), 0u);
        ASSERT_NE(TSoundDevice::Get(), nullptr);
        ASSERT_NE(TSoundDevice::Get()->Audio(), nullptr);
    }
    void TearDown() override {
        TSoundDevice::SetClock(nullptr);
        TSoundDevice::Close();
        EXPECT_EQ(TSoundDevice::Get(), nullptr) << "a sound outlived its test";
        plat::SetHeadless(false);
    }
    // Mixes frames of the device's output (interleaved stereo).
    static std::vector<int16_t> Render(size_t frames) { return TSoundDevice::Get()->Audio()->Render(frames); }
    // Mixes frames in pieces, letting refill threads finish after each piece.
    static std::vector<int16_t> RenderPaced(size_t frames, size_t piece = 1024) {
        std::vector<int16_t> out;
        while (frames > 0) {
            size_t n = std::min(frames, piece);
            auto part = Render(n);
            out.insert(out.end(), part.begin(), part.end());
            plat::WaitAudioEventsQuiet(5000);
            frames -= n;
        }
        return out;
    }
};
