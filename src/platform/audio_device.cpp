#include "platform/audio_device.h"

#include "platform/platform.h"

namespace plat {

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
    Mixer* mixer = device->mixer_.get();
    auto pull = [mixer](int16_t* out, size_t frames) { mixer->Mix(out, frames); };
    if (plat::IsHeadless()) {
        device->output_ = SoundOutput::OpenHeadless(primary.samples_per_sec, pull);
    } else {
        device->output_ = SoundOutput::OpenDevice(primary.samples_per_sec, pull, error);
        if (!device->output_) {
            set(AudioResult::Unsupported);
            return nullptr;
        }
    }
    set(AudioResult::Ok);
    return device;
}

}  // namespace plat
