// The sound device the system opens once: a software mixer with an output under it, the
// real SDL output (or the silent one when none opens) or the headless twin (chosen by
// plat::IsHeadless()), always 16-bit stereo.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/mixer.h"
#include "platform/sound_output.h"

namespace plat {

class AudioDevice {
public:
    ~AudioDevice();

    // Opens the mixer at the format's rate and its output. Formats other than PCM 8/16-bit
    // mono/stereo give BadFormat. When no output device opens, the silent output takes its
    // place (the reason in error, and one line on stderr saying the game runs without sound).
    static std::unique_ptr<AudioDevice> Open(const PcmFormat& primary, AudioResult* result,
                                             std::string* error = nullptr);

    Mixer& GetMixer() { return *mixer_; }
    const PcmFormat& PrimaryFormat() const { return primary_; }
    bool IsHeadless() const { return output_->IsHeadless(); }
    // True when no device opened and the silent output stands in.
    bool IsSilent() const { return output_->IsSilent(); }
    // Headless: mixes the next frames (interleaved stereo at the output rate).
    std::vector<int16_t> Render(size_t frames) { return output_->Render(frames); }

private:
    AudioDevice() = default;
    PcmFormat primary_;
    std::unique_ptr<Mixer> mixer_;
    std::unique_ptr<SoundOutput> output_;  // closed before the mixer it pulls from
};

}  // namespace plat
