// Levels and mutes above the sound buffers: the master TSoundMixer, the interface its
// clients (bank entries and channels) implement, the group interface that banks and a
// channel's group side share, and the level-to-attenuation table.
#pragma once
#include <cstdint>
#include <set>

constexpr int32_t kSoundLevelMax = 127;
constexpr int32_t kSoundLevels = 128;
constexpr int32_t kSoundStateStopped = 1;
constexpr int32_t kSoundStatePlaying = 2;

// SoundVolumeTable[level]: hundredths of a decibel, 0 full, -10000 silent.
extern const int32_t* const SoundVolumeTable;
// The table's entry for a level, kept in 0..127 first.
int32_t SoundAttenuationForLevel(int32_t level);

class TSoundMixerClient {
public:
    virtual bool IsMuted(bool effective) = 0;
    virtual int32_t GetVolume(bool effective) = 0;
    virtual bool IsPlaying() = 0;
    virtual void SetMute(bool flag) = 0;
    virtual void SetVolume(int32_t level) = 0;

protected:
    ~TSoundMixerClient() = default;
};

// A group of sounds: a bank, or a channel's group side. A group with a parent passes every
// group operation to it.
class TSoundGroup {
public:
    virtual bool GroupIsMuted(bool effective) = 0;
    virtual int32_t GroupVolume(bool effective) = 0;
    virtual void AddChild(TSoundGroup* child) = 0;
    virtual void RemoveChild(TSoundGroup* child) = 0;
    virtual void ReapplyMute(TSoundGroup* from) = 0;
    virtual void ReapplyVolume(TSoundGroup* from) = 0;

protected:
    ~TSoundGroup() = default;
};

class TSoundMixer {
public:
    TSoundMixer();
    virtual bool IsMuted() const { return mute_ != 0; }
    virtual int32_t GetMaster() const { return master_; }
    virtual void SetMute(bool flag);
    virtual void SetMasterVolume(int32_t level);
    virtual void Register(TSoundMixerClient* client);
    virtual void Unregister(TSoundMixerClient* client);
    virtual ~TSoundMixer();
    TSoundMixer(const TSoundMixer&) = delete;
    TSoundMixer& operator=(const TSoundMixer&) = delete;

private:
    std::set<TSoundMixerClient*> clients_;
    uint8_t mute_ = 0;
    int32_t master_ = kSoundLevelMax;
};

// The one mixer, set by its constructor; null when none exists.
extern TSoundMixer* gSoundMixer;

// A group's own effective values against the mixer (no parent).
bool GroupMutedWithMixer(uint8_t own_mute, bool effective);
int32_t GroupLevelWithMixer(int32_t own_level, bool effective);
