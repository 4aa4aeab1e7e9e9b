/*
 * Keeps one sound device reachable through g_device, with a lock, a set of live buffers and a
 * suspend count. Open creates it and brings up the mixer; Register and Unregister then track the
 * buffers, and Close either deletes the device at once or marks it so that the last Unregister
 * does. Suspend and Resume count their calls, so nested suspends reach the buffers once. Mixer
 * outcomes pass through SoundResultOf and MapResult to become engine codes.
 */
#include "media/sound_device.h"

#include <vector>

#include "media/static_sound.h"
#include "platform/clock.h"

namespace {

TSoundDevice* g_device = nullptr;
int g_instances = 0;
std::function<uint32_t()> g_clock;

struct ResultRow {
    uint32_t result;
    uint32_t code;
};
constexpr ResultRow kResultTable[] = {
    {kResultAllocated, kSoundErrorAllocated},
    {kResultControlUnavailable, kSoundErrorControlUnavailable},
    {kResultNoAggregation, kSoundErrorNoAggregation},
    {kResultUninitialized, kSoundErrorUninitialized},
    {kResultBadFormat, kSoundErrorBadFormat},
    {kResultInvalidCall, kSoundErrorInvalidCall},
    {kResultPriorityNeeded, kSoundErrorPriorityNeeded},
    {kResultUnsupported, kSoundErrorUnsupported},
    {kResultInvalidParam, kSoundErrorInvalidParam},
    {kResultOutOfMemory, kSoundErrorOutOfMemory},
};

}  // namespace

uint32_t SoundResultOf(plat::AudioResult result) {
    switch (result) {
        case plat::AudioResult::Ok: return 0;
        case plat::AudioResult::BadFormat: return kResultBadFormat;
        case plat::AudioResult::InvalidParam: return kResultInvalidParam;
        case plat::AudioResult::InvalidCall: return kResultInvalidCall;
        case plat::AudioResult::OutOfMemory: return kResultOutOfMemory;
        case plat::AudioResult::Unsupported: return kResultUnsupported;
    }
    return kResultUnsupported;
}

TSoundDevice::TSoundDevice() {
    // The first instance becomes the global device; Open relies on this and stores no pointer
    // itself.
    if (g_instances++ == 0)
        g_device = this;
}

TSoundDevice::~TSoundDevice() {
    audio_.reset();
    if (--g_instances == 0)
        g_device = nullptr;
}

TSoundDevice* TSoundDevice::Get() { return g_device; }

uint32_t TSoundDevice::Open(void* window, const void* /*device_guid*/, uint32_t samples_per_sec,
                            uint16_t bits_per_sample, bool stereo) {
    if (g_device)
        return 0;
    auto* device = new TSoundDevice();
    return device->Initialize(window, samples_per_sec, bits_per_sample, stereo);
}

uint32_t TSoundDevice::Initialize(void* window, uint32_t samples_per_sec, uint16_t bits_per_sample,
                                  bool stereo) {
    if (audio_)
        return 0;
    window_ = window;
    primary_format_ = TWaveFormat::Pcm(stereo ? 2 : 1, samples_per_sec, bits_per_sample);
    // Creating the device and setting the primary format are one step for our mixer; a
    // refused format gives the format step's code, any other failure the creation's. A
    // missing output is none: the silent one stands in.
    plat::AudioResult result = plat::AudioResult::Ok;
    audio_ = plat::AudioDevice::Open(primary_format_.ToPcm(), &result);
    if (!audio_) {
        uint32_t code = result == plat::AudioResult::BadFormat ? kSoundErrorFormat : kSoundErrorCreate;
        return MapResult(SoundResultOf(result), code);
    }
    return 0;
}

void TSoundDevice::Close() {
    TSoundDevice* device = g_device;
    if (!device)
        return;
    device->closing_ = 1;
    if (device->live_.empty())
        delete device;
}

void TSoundDevice::Register(TStaticSound* buffer) { live_.insert(buffer); }

void TSoundDevice::Unregister(TStaticSound* buffer) {
    live_.erase(buffer);
    // The object is gone after this delete, so a caller must not use its device pointer once the
    // last buffer has unregistered during closing.
    if (closing_ && live_.empty())
        delete this;
}

void TSoundDevice::Suspend() {
    int32_t before = suspend_count_++;
    // Only a call that finds the count below 1 suspends the buffers. After two calls from 0, the
    // first Resume returns 1 and leaves them suspended; the second returns 0 and resumes them.
    if (before < 1 && audio_) {
        std::vector<TStaticSound*> buffers(live_.begin(), live_.end());
        for (TStaticSound* b : buffers)
            b->Suspend();
    }
}

int32_t TSoundDevice::Resume() {
    int32_t now = --suspend_count_;
    if (now <= 0 && audio_) {
        std::vector<TStaticSound*> buffers(live_.begin(), live_.end());
        for (TStaticSound* b : buffers)
            b->Resume();
    }
    return now;
}

// A matching row wins over default_code, which serves only for values the table lacks, such as 0.
uint32_t TSoundDevice::MapResult(uint32_t result, uint32_t default_code) {
    for (const auto& row : kResultTable)
        if (row.result == result)
            return row.code;
    return default_code;
}

// With no clock set the platform's milliseconds are used, so passing an empty function to SetClock
// restores them.
uint32_t TSoundDevice::Now() { return g_clock ? g_clock() : plat::TimeMs(); }
void TSoundDevice::SetClock(std::function<uint32_t()> clock) { g_clock = std::move(clock); }

// Reads g_device afresh, so it can follow a call that may have deleted the device, where a stored
// pointer would dangle.
void SoundDeviceLeaveLock() {
    if (g_device)
        g_device->Leave();
}

// Remembers the device found at the start, so one opened during the scope is not left without
// having been entered.
SoundDeviceLock::SoundDeviceLock() : device_(g_device) {
    if (device_)
        device_->Enter();
}

SoundDeviceLock::~SoundDeviceLock() {
    if (device_)
        device_->Leave();
}
