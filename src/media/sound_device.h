// TSoundDevice: the program's one sound device (the software mixer and its output), with
// the lock every sound buffer takes around its calls, the set of live buffers, and the
// suspend count that window focus drives.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <set>

#include "core/critical_section.h"
#include "media/wave_format.h"
#include "platform/audio_device.h"

class TStaticSound;

// Engine codes of the sound device.
constexpr uint32_t kSoundErrorCreate = 0x3004301;
constexpr uint32_t kSoundErrorPrimaryBuffer = 0x3004302;
constexpr uint32_t kSoundErrorFormat = 0x3004303;
constexpr uint32_t kSoundErrorAllocated = 0x3004304;
constexpr uint32_t kSoundErrorControlUnavailable = 0x3004305;
constexpr uint32_t kSoundErrorNoAggregation = 0x3004306;
constexpr uint32_t kSoundErrorUninitialized = 0x3004307;
constexpr uint32_t kSoundErrorBadFormat = 0x3004308;
constexpr uint32_t kSoundErrorInvalidCall = 0x3004309;
constexpr uint32_t kSoundErrorPriorityNeeded = 0x3004310;
constexpr uint32_t kSoundErrorUnsupported = 0x3004311;
constexpr uint32_t kSoundErrorInvalidParam = 0x3004312;
constexpr uint32_t kSoundErrorCooperativeLevel = 0x3004314;
constexpr uint32_t kSoundErrorOutOfMemory = 0x3004315;

// Result values of device calls, as MapResult knows them.
constexpr uint32_t kResultAllocated = 0x8878000A;
constexpr uint32_t kResultControlUnavailable = 0x8878001E;
constexpr uint32_t kResultNoAggregation = 0x80040110;
constexpr uint32_t kResultUninitialized = 0x887800AA;
constexpr uint32_t kResultBadFormat = 0x88780064;
constexpr uint32_t kResultInvalidCall = 0x88780032;
constexpr uint32_t kResultPriorityNeeded = 0x88780046;
constexpr uint32_t kResultUnsupported = 0x80004001;
constexpr uint32_t kResultInvalidParam = 0x80070057;
constexpr uint32_t kResultOutOfMemory = 0x8007000E;

// The result value that a mixer outcome stands for (0 for success).
uint32_t SoundResultOf(plat::AudioResult result);

class TSoundDevice {
public:
    TSoundDevice();
    virtual ~TSoundDevice();
    TSoundDevice(const TSoundDevice&) = delete;
    TSoundDevice& operator=(const TSoundDevice&) = delete;

    // Opens the one device; 0, or an engine code. A second call while a device exists
    // changes nothing and returns 0. A device whose set-up failed stays without a mixer.
    static uint32_t Open(void* window, const void* device_guid, uint32_t samples_per_sec,
                         uint16_t bits_per_sample, bool stereo);
    // Deletes the device now, or, while buffers live, when the last one unregisters.
    static void Close();
    // The device, or null.
    static TSoundDevice* Get();

    void Register(TStaticSound* buffer);
    void Unregister(TStaticSound* buffer);
    void Suspend();
    int32_t Resume();
    static uint32_t MapResult(uint32_t result, uint32_t default_code);

    void Enter() { lock_.Enter(); }
    void Leave() { lock_.Leave(); }
    TCriticalSection& Lock() { return lock_; }

    // The mixer device (the interface the buffers work on), or null when set-up failed.
    plat::AudioDevice* Audio() { return audio_.get(); }
    const TWaveFormat& PrimaryFormat() const { return primary_format_; }
    int32_t SuspendCount() const { return suspend_count_; }
    size_t LiveCount() const { return live_.size(); }
    bool IsClosing() const { return closing_ != 0; }

    // The clock that the stop fades read (the millisecond clock unless a test sets one).
    static uint32_t Now();
    static void SetClock(std::function<uint32_t()> clock);

private:
    uint32_t Initialize(void* window, uint32_t samples_per_sec, uint16_t bits_per_sample, bool stereo);

    uint8_t closing_ = 0;
    void* window_ = nullptr;
    std::unique_ptr<plat::AudioDevice> audio_;
    TCriticalSection lock_;
    int32_t suspend_count_ = 0;
    TWaveFormat primary_format_;
    std::set<TStaticSound*> live_;
};

// Leaves the device lock when a device still exists.
void SoundDeviceLeaveLock();

// Holds the device lock for a scope; does nothing without a device.
class SoundDeviceLock {
public:
    SoundDeviceLock();
    ~SoundDeviceLock();
    SoundDeviceLock(const SoundDeviceLock&) = delete;
    SoundDeviceLock& operator=(const SoundDeviceLock&) = delete;

private:
    TSoundDevice* device_;
};
