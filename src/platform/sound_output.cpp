#include "platform/sound_output.h"

#include <SDL.h>

#include <mutex>

namespace plat {

namespace {

constexpr int kOutputChannels = 2;
constexpr uint16_t kDeviceFrames = 1024;

class HeadlessOutput final : public SoundOutput {
public:
    HeadlessOutput(uint32_t rate, AudioPullCallback pull) : rate_(rate), pull_(std::move(pull)) {}
    bool IsHeadless() const override { return true; }
    uint32_t Rate() const override { return rate_; }
    std::vector<int16_t> Render(size_t frames) override {
        std::vector<int16_t> out(frames * kOutputChannels);
        if (frames)
            pull_(out.data(), frames);
        return out;
    }

private:
    uint32_t rate_;
    AudioPullCallback pull_;
};

// SDL's audio subsystem is counted so several outputs (tests) can come and go.
std::mutex g_sdl_mutex;

class SdlOutput final : public SoundOutput {
public:
    SdlOutput(uint32_t rate, AudioPullCallback pull) : rate_(rate), pull_(std::move(pull)) {}
    ~SdlOutput() override {
        if (device_) {
            SDL_CloseAudioDevice(device_);
            std::lock_guard<std::mutex> lock(g_sdl_mutex);
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }

    bool Start(std::string* error) {
        std::lock_guard<std::mutex> lock(g_sdl_mutex);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            if (error)
                *error = SDL_GetError();
            return false;
        }
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(rate_);
        want.format = AUDIO_S16SYS;
        want.channels = kOutputChannels;
        want.samples = kDeviceFrames;
        want.callback = &SdlOutput::Callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // SDL converts when the hardware wants another shape, so the mixer always sees ours.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) {
            if (error)
                *error = SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    bool IsHeadless() const override { return false; }
    uint32_t Rate() const override { return rate_; }
    std::vector<int16_t> Render(size_t) override { return {}; }

private:
    static void Callback(void* userdata, Uint8* stream, int len) {
        auto* self = static_cast<SdlOutput*>(userdata);
        size_t frames = static_cast<size_t>(len) / (kOutputChannels * sizeof(int16_t));
        self->pull_(reinterpret_cast<int16_t*>(stream), frames);
    }

    uint32_t rate_;
    AudioPullCallback pull_;
    SDL_AudioDeviceID device_ = 0;
};

}  // namespace

std::unique_ptr<SoundOutput> SoundOutput::OpenDevice(uint32_t rate, AudioPullCallback pull,
                                                     std::string* error) {
    auto out = std::make_unique<SdlOutput>(rate, std::move(pull));
    if (!out->Start(error))
        return nullptr;
    return out;
}

std::unique_ptr<SoundOutput> SoundOutput::OpenHeadless(uint32_t rate, AudioPullCallback pull) {
    return std::make_unique<HeadlessOutput>(rate, std::move(pull));
}

}  // namespace plat
