/*
 * Opens a software mixer at the requested rate and puts under it an output that pulls mixed frames
 * through a callback. The format is checked first; then the mixer is built before the output,
 * since the callback needs it from the start. A device that fails to open still ends in
 * AudioResult::Ok, and the error text or IsSilent() tells the difference.
 */
#include "platform/audio_device.h"

#include "platform/platform.h"

#include <cerrno>
#include <cstdio>

namespace plat {

// Member order alone would already destroy the output first; the explicit reset keeps that so even
// if the declarations are moved.
AudioDevice::~AudioDevice() { output_.reset(); }

std::unique_ptr<AudioDevice> AudioDevice::Open(const PcmFormat& primary, AudioResult* result,
                                               std::string* error) {
    auto set = [result](AudioResult r) {
        if (result)
            *result = r;
    };
    if (primary.format_tag != kFormatPcm || (primary.bits_per_sample != 8 && primary.bits_per_sample != 16) ||
        (primary.channels != 1 && primary.channels != 2) || primary.samples_per_sec < kFrequencyMin ||
        primary.samples_per_sec > kFrequencyMax) {
        set(AudioResult::BadFormat);
        return nullptr;
    }
    std::unique_ptr<AudioDevice> device(new AudioDevice());
    device->primary_ = primary;
    device->mixer_ = std::make_unique<Mixer>(primary.samples_per_sec);
    // The callback captures the mixer's own address, which stays the same when the device pointer
    // is moved out to the caller.
    Mixer* mixer = device->mixer_.get();
    auto pull = [mixer](int16_t* out, size_t frames) { mixer->Mix(out, frames); };
    if (plat::IsHeadless()) {
        device->output_ = SoundOutput::OpenHeadless(primary.samples_per_sec, pull);
    } else {
        std::string reason;
        device->output_ = SoundOutput::OpenDevice(primary.samples_per_sec, pull, &reason);
        if (!device->output_) {
            // No sound card or server is no reason to stop: the silent output keeps the time
            // of every sound, so waits, voices and movies run as they would with one.
            device->output_ = SoundOutput::OpenSilent(primary.samples_per_sec, pull);
            std::fprintf(stderr, "%s: no sound device (%s); the game runs without sound\n",
                         program_invocation_short_name, reason.c_str());
            if (error)
                *error = reason;
        }
    }
    set(AudioResult::Ok);
    return device;
}

}  // namespace plat
