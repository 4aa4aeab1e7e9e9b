// gMusic: the engine's sound manager. 255 numbered sound-effect entries, one voice entry
// (sound-effect id 255) and the music channel, with mutes and levels by sound kind, and
// the "gMusic" record of every snapshot.
#pragma once
#include <cstdint>

#include "media/sound_bank.h"
#include "media/sound_channel.h"

class TSerializer;

// Sound kinds of the menus and settings.
constexpr int32_t kSoundKindMaster = 0;
constexpr int32_t kSoundKindEffects = 1;
constexpr int32_t kSoundKindMusic = 2;
constexpr int32_t kSoundKindCd = 3;
constexpr int32_t kSoundKindVoice = 4;

constexpr int32_t kSeEntries = 255;
constexpr int32_t kVoiceSeId = 255;

class gMusic {
public:
    gMusic();
    virtual bool Init(TSoundMixer* mixer);
    virtual void Clear();
    virtual void StopAll();
    // Writes or reads the "gMusic" record. Storing changes no live state; loading throws
    // TError 0x100D on a damaged record (a bad mark, string or sound-effect id).
    virtual void Serialize(TSerializer& archive);
    virtual ~gMusic();
    gMusic(const gMusic&) = delete;
    gMusic& operator=(const gMusic&) = delete;

    TSoundObject* FindSeEntry(int32_t id);
    bool IsMuted(int32_t kind);
    void SetMute(int32_t kind, bool flag);
    int32_t GetVolume(int32_t kind);

    TMusicBank& SeBank() { return se_bank_; }
    TMusicBank& VoiceBank() { return voice_bank_; }
    TBgmChannel& Bgm() { return bgm_; }

private:
    void SerializeSe(TSerializer& archive, TSoundObject& entry);
    void SerializeBgm(TSerializer& archive);

    TSoundMixer* mixer_ = nullptr;
    TMusicBank se_bank_;
    TMusicBank voice_bank_;
    TBgmChannel bgm_;
};
