// TStaticSound: a sound held whole in memory and played from one or more mixer voices
// (voice 0 from the data, the rest duplicates), taken in turn by Play. The base of every
// sound the program plays; streamed sounds derive from it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/memory_block.h"
#include "media/wave_format.h"
#include "platform/mixer.h"

class TStream;

// Source kinds of the image.
constexpr int32_t kSoundSourceFile = 0;
constexpr int32_t kSoundSourceResource = 1;
constexpr int32_t kSoundSourceMemory = 2;

// Creation flags: frequency, pan and volume control; static flags: keeps playing without focus.
constexpr uint32_t kSoundCapsControls = 0xE0;
constexpr uint32_t kSoundCapsGlobalFocus = 0x8000;
constexpr uint32_t kSoundCapsStatic = 0x2;

constexpr int32_t kSoundVolumeSilent = -10000;
constexpr int32_t kAllVoices = -1;
// The voices a factory sound gets.
constexpr int32_t kFactoryVoices = 8;

struct TSoundVoice {
    std::shared_ptr<plat::MixerVoice> buffer;
    int32_t pan = 0;
    int32_t attenuation = 0;
    int32_t frequency = 0;
    uint8_t loop = 0;
    uint8_t paused = 0;
};

class TStaticSound {
public:
    TStaticSound();
    virtual ~TStaticSound();
    TStaticSound(const TStaticSound&) = delete;
    TStaticSound& operator=(const TStaticSound&) = delete;

    virtual bool IsLoaded();
    virtual uint32_t GetDataSize();
    virtual uint32_t GetLength();
    virtual std::u16string GetName();
    virtual bool IsPlaying(int32_t voice);
    virtual bool GetLoop(int32_t voice);
    virtual int32_t GetPan(int32_t voice);
    virtual int32_t GetVolume(int32_t voice);
    virtual int32_t GetFrequency(int32_t voice);
    virtual int32_t GetTag();
    virtual void SetPan(int32_t pan, int32_t voice);
    virtual void SetVolume(int32_t attenuation, int32_t voice);
    virtual void SetFrequency(int32_t frequency, int32_t voice);
    virtual void SetTag(int32_t value);
    virtual bool GetFormat(TWaveFormat* out);
    virtual bool LoadFile(const std::u16string& name, int32_t voices);
    virtual bool LoadResource(const std::u16string& name, int32_t voices);
    virtual bool LoadMemory(const void* data, uint32_t size, int32_t voices);
    virtual void Unload();
    virtual void Register();
    virtual void Unregister();
    virtual int32_t Play(bool loop, int32_t voice);
    virtual bool Stop(int32_t voice);
    virtual bool Pause(int32_t voice);
    virtual bool IsRiffWave(TStream& stream);
    virtual int32_t CreateBuffers(const TWaveFormat& format);
    virtual int32_t Decode();
    virtual int32_t Restore();
    virtual void ReleaseBuffers();
    virtual void Suspend();
    virtual void Resume();

    int32_t VoicesMade() const { return voices_made_; }
    // The mixer voice of a voice (tests look at cursors through it).
    plat::MixerVoice* VoiceBuffer(int32_t voice) const;

protected:
    // True when the device is open with a mixer.
    static bool DeviceReady();
    // Makes voices from the image that a load put in place; frees it when none come.
    bool FinishLoad();
    // Writes the PCM data into voice 0's buffer.
    bool FillVoiceZero();

    int32_t source_kind_ = kSoundSourceFile;
    MemoryBlock image_;
    const uint8_t* data_ = nullptr;  // PCM inside the image, or inside decoded_
    uint32_t data_size_ = 0;
    MemoryBlock decoded_;  // PCM decoded from a compressed image
    int32_t voices_made_ = 0;
    std::u16string name_;
    uint32_t length_ms_ = 0;
    int32_t voices_wanted_ = 1;
    int32_t next_voice_ = 0;
    int32_t tag_ = 0;
    uint32_t creation_flags_ = kSoundCapsControls;
    uint32_t static_flags_ = kSoundCapsGlobalFocus;
    int32_t pan_ = 0;
    int32_t frequency_ = 0;
    int32_t attenuation_ = 0;
    uint8_t loop_ = 0;
    std::vector<TSoundVoice> voices_;
    TWaveFormat format_;
    bool registered_ = false;
};

// Length in milliseconds of bytes of data at a byte rate; 0 for a rate of 0.
uint32_t SoundLengthMs(uint64_t bytes, uint32_t avg_bytes_per_sec, uint32_t per_second = 1000);
