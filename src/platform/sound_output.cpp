#include "platform/sound_output.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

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

// ALSA prints every failed step of its search for a card on stderr (eight lines and more on a
// machine without one). While SDL looks for a device the lines are held here: dropped when no
// device opens, since the one line about the missing device says it, and printed when one does.
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler);

std::mutex g_alsa_mutex;
std::vector<std::string> g_alsa_lines;

void HoldAlsaError(const char* file, int line, const char* function, int err, const char* fmt, ...) {
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt ? fmt : "", args);
    va_end(args);
    // The form of ALSA's own printer.
    std::string held = std::string("ALSA lib ") + (file ? file : "") + ":" + std::to_string(line) + ":(" +
                       (function ? function : "") + ") " + text;
    if (err != 0)
        held += std::string(": ") + std::strerror(err < 0 ? -err : err);
    std::lock_guard<std::mutex> lock(g_alsa_mutex);
    g_alsa_lines.push_back(std::move(held));
}

class AlsaLinesHeld {
public:
    AlsaLinesHeld() {
        // The same library SDL uses (it is loaded once per process); without it nothing is held.
        library_ = dlopen("libasound.so.2", RTLD_LAZY);
        if (library_)
            set_ = reinterpret_cast<AlsaSetErrorHandler>(dlsym(library_, "snd_lib_error_set_handler"));
        if (set_)
            set_(&HoldAlsaError);
    }
    // Back to ALSA's own printer; the held lines go to stderr when asked.
    void Release(bool print) {
        if (set_)
            set_(nullptr);
        set_ = nullptr;
        std::vector<std::string> lines;
        {
            std::lock_guard<std::mutex> lock(g_alsa_mutex);
            lines.swap(g_alsa_lines);
        }
        if (print)
            for (const std::string& line : lines)
                std::fprintf(stderr, "%s\n", line.c_str());
    }
    ~AlsaLinesHeld() {
        Release(true);
        if (library_)
            dlclose(library_);
    }
    AlsaLinesHeld(const AlsaLinesHeld&) = delete;
    AlsaLinesHeld& operator=(const AlsaLinesHeld&) = delete;

private:
    void* library_ = nullptr;
    AlsaSetErrorHandler set_ = nullptr;
};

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
        AlsaLinesHeld alsa;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            if (error)
                *error = SDL_GetError();
            alsa.Release(false);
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
            alsa.Release(false);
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

// Pulls the mix on its own thread at the device's pace and drops it.
class SilentOutput final : public SoundOutput {
public:
    SilentOutput(uint32_t rate, AudioPullCallback pull, MicrosecondClock clock)
        : rate_(rate), pull_(std::move(pull)), clock_(std::move(clock)) {
        thread_ = std::thread([this] { Run(); });
    }
    ~SilentOutput() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    bool IsHeadless() const override { return false; }
    bool IsSilent() const override { return true; }
    uint32_t Rate() const override { return rate_; }
    std::vector<int16_t> Render(size_t) override { return {}; }

private:
    // How often the thread takes what is due: finer than a device's block, so waits end on time.
    static constexpr std::chrono::milliseconds kPeriod{10};

    void Run() {
        SilentPace pace(rate_);
        std::vector<int16_t> block(size_t(kDeviceFrames) * kOutputChannels);
        const uint64_t start = clock_();
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_) {
            lock.unlock();
            for (size_t due = pace.Due(clock_() - start); due > 0;) {
                const size_t frames = std::min<size_t>(due, kDeviceFrames);
                pull_(block.data(), frames);
                due -= frames;
            }
            lock.lock();
            wake_.wait_for(lock, kPeriod, [this] { return stop_; });
        }
    }

    uint32_t rate_;
    AudioPullCallback pull_;
    MicrosecondClock clock_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;  // started once the rest is in place, joined before it goes
};

uint64_t SteadyMicroseconds() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

size_t SilentPace::Due(uint64_t elapsed_us) {
    constexpr uint64_t kMicrosPerSecond = 1000000;
    const uint64_t target = elapsed_us * rate_ / kMicrosPerSecond;
    if (target <= pulled_ + dropped_)
        return 0;
    uint64_t due = target - pulled_ - dropped_;
    const uint64_t most = kMaxLagUs * rate_ / kMicrosPerSecond;
    if (due > most) {
        dropped_ += due - most;
        due = most;
    }
    pulled_ += due;
    return static_cast<size_t>(due);
}

std::unique_ptr<SoundOutput> SoundOutput::OpenSilent(uint32_t rate, AudioPullCallback pull,
                                                     MicrosecondClock clock) {
    if (!clock)
        clock = &SteadyMicroseconds;
    return std::make_unique<SilentOutput>(rate, std::move(pull), std::move(clock));
}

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
