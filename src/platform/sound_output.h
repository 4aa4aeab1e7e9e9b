// The sound output under the mixer: it opens with a format and a pull callback and closes,
// nothing more. The real one is SDL audio; the headless twin is pulled by the caller's clock;
// the silent one stands in for a device that does not open.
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
// Microseconds of a steady clock.
using MicrosecondClock = std::function<uint64_t()>;

class SoundOutput {
public:
    virtual ~SoundOutput() = default;

    // Opens SDL audio at the rate (16-bit stereo) and starts pulling; null with a reason when
    // no device opens. The sound library's own complaints while it looks for a device are held
    // back when none opens (the reason says it) and passed on to stderr when one does.
    static std::unique_ptr<SoundOutput> OpenDevice(uint32_t rate, AudioPullCallback pull, std::string* error);
    // An output that pulls only when Render is called.
    static std::unique_ptr<SoundOutput> OpenHeadless(uint32_t rate, AudioPullCallback pull);
    // No device: a thread of its own pulls the mix at the rate by the clock (the steady clock
    // when none is given) and drops it, so sounds end and their waits finish in real time.
    static std::unique_ptr<SoundOutput> OpenSilent(uint32_t rate, AudioPullCallback pull,
                                                   MicrosecondClock clock = nullptr);

    virtual bool IsHeadless() const = 0;
    // True for the output that stands in for a missing device.
    virtual bool IsSilent() const { return false; }
    virtual uint32_t Rate() const = 0;
    // Headless: pulls frames and returns them (interleaved stereo). A real device returns nothing.
    virtual std::vector<int16_t> Render(size_t frames) = 0;
};

// The silent output's pace: how many frames a device at the rate would have taken by a time
// counted from the start. A stall longer than the lag limit is not caught up at once: like a
// device after an underrun, it goes on from where it is.
class SilentPace {
public:
    explicit SilentPace(uint32_t rate) : rate_(rate) {}
    // Frames to pull now, `elapsed_us` after the start (never going back).
    size_t Due(uint64_t elapsed_us);
    uint64_t Pulled() const { return pulled_; }

    static constexpr uint64_t kMaxLagUs = 100000;

private:
    uint32_t rate_;
    uint64_t pulled_ = 0;   // frames taken since the start
    uint64_t dropped_ = 0;  // frames of stalls given up
};

}  // namespace plat
