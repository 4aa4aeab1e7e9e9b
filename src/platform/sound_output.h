// The sound output under the mixer: it opens with a format and a pull callback and closes,
// nothing more. The real one is SDL audio; the headless twin is pulled by the caller's clock.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plat {

// Fills frames of interleaved 16-bit stereo; runs on the output's own thread.
using AudioPullCallback = std::function<void(int16_t* out, size_t frames)>;

class SoundOutput {
public:
    virtual ~SoundOutput() = default;

    // Opens SDL audio at the rate (16-bit stereo) and starts pulling; null with a reason when
    // no device opens.
    static std::unique_ptr<SoundOutput> OpenDevice(uint32_t rate, AudioPullCallback pull, std::string* error);
    // An output that pulls only when Render is called.
    static std::unique_ptr<SoundOutput> OpenHeadless(uint32_t rate, AudioPullCallback pull);

    virtual bool IsHeadless() const = 0;
    virtual uint32_t Rate() const = 0;
    // Headless: pulls frames and returns them (interleaved stereo). A real device returns nothing.
    virtual std::vector<int16_t> Render(size_t frames) = 0;
};

}  // namespace plat
