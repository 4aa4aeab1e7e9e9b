// TSoundChannel: a music player that streams one named sound at a time, with an item side
// (its own level and mute, as a mixer client) and a group side (level and mute of the
// channel as a group, passed to a parent group when it has one).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/sound_mixer.h"
#include "media/stream_sound.h"

class TSoundChannel : public TSoundMixerClient, public TSoundGroup {
public:
    TSoundChannel();
    virtual ~TSoundChannel();
    TSoundChannel(const TSoundChannel&) = delete;
    TSoundChannel& operator=(const TSoundChannel&) = delete;

    bool IsMuted(bool effective) override;
    int32_t GetVolume(bool effective) override;
    bool IsPlaying() override;
    void SetMute(bool flag) override;
    void SetVolume(int32_t level) override;
    virtual int32_t GetSoundAttenuation(bool effective);
    virtual TStreamSound* GetStream() { return stream_.get(); }
    virtual TStreamSound* GetSound() { return stream_.get(); }
    virtual int32_t GetPan();
    virtual int32_t GetFrequency();
    virtual std::u16string GetName() { return name_; }
    virtual int32_t GetState() { return state_; }
    virtual void SetPan(int32_t pan);
    virtual void SetFrequency(int32_t frequency);
    virtual bool IsGroupMuted(bool effective);
    virtual int32_t GetGroupVolume(bool effective);
    virtual void SetGroupMute(bool flag);
    virtual void SetGroupVolume(int32_t level);
    virtual void SetParent(TSoundGroup* group);
    // Resolves the name (loop options after ";" kept) through the file system and opens a
    // stream of the preferred kind, then the other; a muted channel only keeps the name.
    virtual bool CreateStream(const std::u16string& name);
    virtual void ReleaseStream();
    virtual void Reset();
    virtual bool Play(bool loop);
    virtual void Stop();

    bool GroupIsMuted(bool effective) override { return IsGroupMuted(effective); }
    int32_t GroupVolume(bool effective) override { return GetGroupVolume(effective); }
    void AddChild(TSoundGroup* child) override;
    void RemoveChild(TSoundGroup* child) override;
    void ReapplyMute(TSoundGroup* from) override;
    void ReapplyVolume(TSoundGroup* from) override;

    bool GetLoop() const { return loop_ != 0; }
    bool OggFirst() const { return ogg_first_ != 0; }
    bool OwnMute() const { return item_mute_ != 0; }
    int32_t OwnLevel() const { return item_level_; }
    bool GroupMuteFlag() const { return group_mute_ != 0; }
    int32_t GroupLevel() const { return group_level_; }
    void SetSavedFields(const std::u16string& name, int32_t level, uint8_t loop, int32_t state);

private:
    std::unique_ptr<TStreamSound> OpenKind(bool ogg, const std::u16string& name);

    std::unique_ptr<TStreamSound> stream_;
    uint8_t item_mute_ = 0;
    int32_t item_level_ = kSoundLevelMax;
    std::u16string name_;
    uint8_t loop_ = 0;
    uint8_t ogg_first_ = 1;
    int32_t state_ = kSoundStateStopped;
    uint8_t group_mute_ = 0;
    int32_t group_level_ = kSoundLevelMax;
    TSoundGroup* parent_ = nullptr;
    std::vector<TSoundGroup*> children_;
};

class TBgmChannel : public TSoundChannel {
public:
    TBgmChannel();
    ~TBgmChannel() override;
};
