// Sound effects by number: TSoundObject (one entry, a static sound made on demand by the
// media factory, with its own level and mute) and TSoundBank (a group of entries by id,
// with a level and mute of its own). The music bank kinds differ only in their entries.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media/sound_mixer.h"
#include "media/static_sound.h"

class TSoundBank;

class TSoundObject : public TSoundMixerClient {
public:
    explicit TSoundObject(TSoundBank* bank);
    virtual ~TSoundObject();
    TSoundObject(const TSoundObject&) = delete;
    TSoundObject& operator=(const TSoundObject&) = delete;

    bool IsMuted(bool effective) override;
    int32_t GetVolume(bool effective) override;
    bool IsPlaying() override;
    void SetMute(bool flag) override;
    void SetVolume(int32_t level) override;
    virtual int32_t GetSoundAttenuation(bool effective);
    virtual TStaticSound* GetBuffer() { return buffer_.get(); }
    virtual TStaticSound* GetSound() { return buffer_.get(); }
    virtual int32_t GetPan();
    virtual int32_t GetFrequency();
    virtual std::u16string GetName() { return name_; }
    virtual int32_t GetState() { return state_; }
    virtual void SetPan(int32_t pan);
    virtual void SetFrequency(int32_t frequency);
    // Stores the name and, when asked, makes the sound at once; false when that fails.
    virtual bool Load(const std::u16string& name, bool create_now);
    virtual void Unload();
    virtual void Reset();
    virtual bool Play(bool loop);
    virtual void Stop();
    virtual bool CreateBuffer();

    bool GetLoop() const { return loop_ != 0; }
    bool OwnMute() const { return mute_ != 0; }
    int32_t OwnLevel() const { return level_; }
    // The saved fields, written without being applied to a sound (see gMusic).
    void SetSavedFields(const std::u16string& name, int32_t level, uint8_t loop, int32_t state);

private:
    TSoundBank* bank_;
    std::unique_ptr<TStaticSound> buffer_;
    uint8_t mute_ = 0;
    int32_t level_ = kSoundLevelMax;
    std::u16string name_;
    uint8_t loop_ = 0;
    int32_t state_ = kSoundStateStopped;
};

class TMusicObject : public TSoundObject {
public:
    using TSoundObject::TSoundObject;
};

class TSoundBank : public TSoundGroup {
public:
    TSoundBank();
    virtual ~TSoundBank();
    TSoundBank(const TSoundBank&) = delete;
    TSoundBank& operator=(const TSoundBank&) = delete;

    virtual bool IsEntryMuted(int32_t id, bool effective);
    virtual bool IsMuted(bool effective);
    virtual int32_t GetEntryVolume(int32_t id, bool effective);
    virtual int32_t GetVolume(bool effective);
    virtual void SetEntryMute(int32_t id, bool flag);
    virtual void SetMute(bool flag);
    virtual void SetEntryVolume(int32_t id, int32_t level);
    virtual void SetVolume(int32_t level);
    virtual TSoundObject* FindByName(const std::u16string& name);
    virtual TSoundObject* Find(int32_t id);
    virtual void SetParent(TSoundGroup* group);
    virtual bool AnyPlaying();
    virtual int32_t Add(const std::u16string& name, bool create_now);
    virtual int32_t CreateEntryAt(int32_t id);
    // Stores a new entry under the id (replacing one) loaded with the name; create_now makes
    // its sound at once. False when the entry cannot be made, or its sound when asked for.
    virtual bool Load(int32_t id, const std::u16string& name, bool create_now);
    virtual void UnloadEntry(int32_t id);
    virtual void PlayEntryPan(int32_t id, int32_t pan, bool loop);
    virtual void PlayEntry(int32_t id, bool loop);
    virtual void StopAll();
    virtual void StopEntry(int32_t id);
    virtual void Clear();
    virtual void Remove(int32_t id);
    virtual std::unique_ptr<TSoundObject> CreateEntry();

    // Group side.
    bool GroupIsMuted(bool effective) override { return IsMuted(effective); }
    int32_t GroupVolume(bool effective) override { return GetVolume(effective); }
    void AddChild(TSoundGroup* child) override;
    void RemoveChild(TSoundGroup* child) override;
    void ReapplyMute(TSoundGroup* from) override;
    void ReapplyVolume(TSoundGroup* from) override;

    int32_t NextAutomaticId() const { return next_id_; }
    size_t EntryCount() const { return entries_.size(); }

private:
    std::map<int32_t, std::unique_ptr<TSoundObject>> entries_;
    uint8_t mute_ = 0;
    int32_t level_ = kSoundLevelMax;
    int32_t next_id_ = 1000;
    TSoundGroup* parent_ = nullptr;
    std::vector<TSoundGroup*> children_;
};

class TMusicBank : public TSoundBank {
public:
    TMusicBank();
    ~TMusicBank() override;
    std::unique_ptr<TSoundObject> CreateEntry() override;
};
