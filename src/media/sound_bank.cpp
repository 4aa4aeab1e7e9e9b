/*
 * Keeps sounds under numeric ids and works out what is heard from each sound's own mute and level
 * together with those of its bank. A bank in turn answers from its parent group if it has one,
 * else with the mixer taken into account. Sounds are made lazily from their names through the
 * media factory, at loading or at the first play. The playing state is kept apart from the buffer,
 * so a sound muted while playing can start again when the mute goes.
 */
#include "media/sound_bank.h"

#include <algorithm>

#include "media/media_factory.h"

// Registered from construction to destruction. The bank is held by a plain pointer and must
// outlive the entry.
TSoundObject::TSoundObject(TSoundBank* bank) : bank_(bank) {
    if (gSoundMixer)
        gSoundMixer->Register(this);
}

TSoundObject::~TSoundObject() {
    if (gSoundMixer)
        gSoundMixer->Unregister(this);
}

bool TSoundObject::IsMuted(bool effective) {
    if (!effective)
        return mute_ != 0;
    // Either mute is enough to silence the sound; an entry without a bank has just its own.
    return mute_ != 0 || (bank_ && bank_->IsMuted(true));
}

int32_t TSoundObject::GetVolume(bool effective) {
    if (!effective || !bank_)
        return level_;
    // Half level in a bank at half level gives a quarter of the maximum. Multiplying first keeps
    // the integer division from losing the fraction.
    return level_ * bank_->GetVolume(true) / kSoundLevelMax;
}

bool TSoundObject::IsPlaying() { return buffer_ && buffer_->IsPlaying(kAllVoices); }

int32_t TSoundObject::GetSoundAttenuation(bool effective) {
    return SoundAttenuationForLevel(GetVolume(effective));
}

void TSoundObject::SetMute(bool flag) {
    uint8_t v = flag ? 1 : 0;
    if (v == mute_)
        return;
    mute_ = v;
    // Stops the buffer but leaves state_ as playing, which is how clearing the mute knows to play
    // again. Clearing it under a muted bank stays silent.
    if (IsMuted(true)) {
        if (buffer_)
            buffer_->Stop(kAllVoices);
    } else if (state_ == kSoundStatePlaying) {
        Play(loop_ != 0);
    }
}

void TSoundObject::SetVolume(int32_t level) {
    if (level == level_)
        return;
    // The own level is stored, while the buffer gets the attenuation with the bank's level
    // included.
    level_ = level;
    if (buffer_)
        buffer_->SetVolume(GetSoundAttenuation(true), kAllVoices);
    else if (state_ == kSoundStatePlaying)
        Play(loop_ != 0);
}

int32_t TSoundObject::GetPan() { return buffer_ ? buffer_->GetPan(kAllVoices) : 0; }
int32_t TSoundObject::GetFrequency() { return buffer_ ? buffer_->GetFrequency(kAllVoices) : 0; }

void TSoundObject::SetPan(int32_t pan) {
    if (buffer_)
        buffer_->SetPan(pan, kAllVoices);
}

void TSoundObject::SetFrequency(int32_t frequency) {
    if (buffer_)
        buffer_->SetFrequency(frequency, kAllVoices);
}

bool TSoundObject::Load(const std::u16string& name, bool create_now) {
    // Comes before the new name is stored, because Unload clears name_.
    Unload();
    name_ = name;
    // Without create_now this succeeds unchecked; a name that cannot be made into a sound shows up
    // at the first Play.
    return create_now ? CreateBuffer() : true;
}

bool TSoundObject::CreateBuffer() {
    TMediaFactory* factory = GetMediaFactory();
    // With an empty name or no media factory, the current buffer is left as it is.
    if (!factory || name_.empty())
        return false;
    buffer_ = factory->CreateSound(name_);
    return buffer_ != nullptr;
}

// Leaves the mute and level alone, so a sound loaded next into this entry keeps them; Reset clears
// those too.
void TSoundObject::Unload() {
    Stop();
    buffer_.reset();
    name_.clear();
    loop_ = 0;
}

void TSoundObject::Reset() {
    Unload();
    mute_ = 0;
    level_ = kSoundLevelMax;
}

bool TSoundObject::Play(bool loop) {
    if (!buffer_)
        CreateBuffer();
    // Loop and state are recorded before the mute and the buffer are checked, so a muted play is
    // remembered and starts once the mute is cleared. Such a play returns true even without a
    // buffer.
    loop_ = loop ? 1 : 0;
    state_ = kSoundStatePlaying;
    if (!IsMuted(true)) {
        if (!buffer_)
            return false;
        // Set at each play because the buffer may be new, or the bank's level may have changed
        // since.
        buffer_->SetVolume(GetSoundAttenuation(true), kAllVoices);
        buffer_->Play(loop, kAllVoices);
    }
    return true;
}

void TSoundObject::Stop() {
    // Other state values are kept; only a playing sound becomes stopped.
    if (state_ == kSoundStatePlaying)
        state_ = kSoundStateStopped;
    if (buffer_)
        buffer_->Stop(kAllVoices);
}

// Stores the fields and nothing else: no sound is made, stopped or started. When a snapshot is
// loaded, Play follows if the state says so.
void TSoundObject::SetSavedFields(const std::u16string& name, int32_t level, uint8_t loop, int32_t state) {
    name_ = name;
    level_ = level;
    loop_ = loop;
    state_ = state;
}

TSoundBank::TSoundBank() = default;

TSoundBank::~TSoundBank() {
    // The parent lists its children by plain pointer, so the bank must take itself off before it
    // goes.
    if (parent_)
        parent_->RemoveChild(this);
}

bool TSoundBank::IsEntryMuted(int32_t id, bool effective) {
    TSoundObject* e = Find(id);
    // An id with no entry is answered with the bank's own setting.
    return e ? e->IsMuted(effective) : IsMuted(effective);
}

bool TSoundBank::IsMuted(bool effective) {
    // With a parent the answer is the parent's alone; mute_ counts only for a bank without one.
    // GetVolume treats level_ the same way.
    if (parent_)
        return parent_->GroupIsMuted(effective);
    return GroupMutedWithMixer(mute_, effective);
}

int32_t TSoundBank::GetEntryVolume(int32_t id, bool effective) {
    TSoundObject* e = Find(id);
    return e ? e->GetVolume(effective) : GetVolume(effective);
}

int32_t TSoundBank::GetVolume(bool effective) {
    if (parent_)
        return parent_->GroupVolume(effective);
    return GroupLevelWithMixer(level_, effective);
}

void TSoundBank::SetEntryMute(int32_t id, bool flag) {
    if (TSoundObject* e = Find(id))
        e->SetMute(flag);
}

void TSoundBank::SetMute(bool flag) {
    uint8_t v = flag ? 1 : 0;
    if (v == mute_)
        return;
    mute_ = v;
    ReapplyMute(this);
}

void TSoundBank::SetEntryVolume(int32_t id, int32_t level) {
    if (TSoundObject* e = Find(id))
        e->SetVolume(level);
}

void TSoundBank::SetVolume(int32_t level) {
    if (level == level_)
        return;
    level_ = level;
    ReapplyVolume(this);
}

TSoundObject* TSoundBank::FindByName(const std::u16string& name) {
    for (auto& [id, e] : entries_)
        if (e->GetName() == name)
            return e.get();
    return nullptr;
}

TSoundObject* TSoundBank::Find(int32_t id) {
    auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : it->second.get();
}

void TSoundBank::SetParent(TSoundGroup* group) {
    // A bank moved to another parent, or unbound, must not stay listed with the old one.
    if (parent_ && parent_ != group)
        parent_->RemoveChild(this);
    parent_ = group;
    // Binding again to the same parent is harmless, since AddChild ignores a child already listed.
    if (group)
        group->AddChild(this);
}

bool TSoundBank::AnyPlaying() {
    for (auto& [id, e] : entries_)
        if (e->IsPlaying())
            return true;
    return false;
}

int32_t TSoundBank::Add(const std::u16string& name, bool create_now) {
    auto entry = CreateEntry();
    // If the sound cannot be loaded the new entry is dropped and no id is used up, unlike in Load
    // below.
    if (!entry || !entry->Load(name, create_now))
        return -1;
    int32_t id = next_id_;
    // Steps over ids in use: from 3, with 3 and 4 taken, the result is 5. next_id_ stays on the id
    // given out, so it can be handed out again once removed.
    while (entries_.count(id))
        ++id;
    next_id_ = id;
    entries_[id] = std::move(entry);
    return id;
}

int32_t TSoundBank::CreateEntryAt(int32_t id) {
    auto entry = CreateEntry();
    if (!entry)
        return -1;
    // An entry already under this id is destroyed and replaced, so pointers from Find become
    // invalid.
    entries_[id] = std::move(entry);
    return id;
}

bool TSoundBank::Load(int32_t id, const std::u16string& name, bool create_now) {
    auto entry = CreateEntry();
    if (!entry)
        return false;
    // Kept even when its sound cannot be made: playing it then plays nothing.
    const bool made = entry->Load(name, create_now);
    entries_[id] = std::move(entry);
    return made;
}

void TSoundBank::UnloadEntry(int32_t id) {
    if (TSoundObject* e = Find(id))
        e->Unload();
}

void TSoundBank::PlayEntryPan(int32_t id, int32_t pan, bool loop) {
    TSoundObject* e = Find(id);
    if (!e)
        return;
    // The pan lives in the sound, so make it before setting the pan, or a first play
    // would lose it.
    if (!e->GetBuffer())
        e->CreateBuffer();
    e->SetPan(pan);
    e->Play(loop);
}

void TSoundBank::PlayEntry(int32_t id, bool loop) {
    if (TSoundObject* e = Find(id))
        e->Play(loop);
}

void TSoundBank::StopAll() {
    for (auto& [id, e] : entries_)
        e->Stop();
}

void TSoundBank::StopEntry(int32_t id) {
    if (TSoundObject* e = Find(id))
        e->Stop();
}

void TSoundBank::Clear() { entries_.clear(); }

void TSoundBank::Remove(int32_t id) { entries_.erase(id); }

// The entry-making methods all go through here, so a derived bank changes the type of its entries
// by overriding this alone.
std::unique_ptr<TSoundObject> TSoundBank::CreateEntry() { return std::make_unique<TSoundObject>(this); }

void TSoundBank::AddChild(TSoundGroup* child) {
    // Children are not owned, and a child is listed once however often it is added.
    if (std::find(children_.begin(), children_.end(), child) == children_.end())
        children_.push_back(child);
}

void TSoundBank::RemoveChild(TSoundGroup* child) {
    children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
}

void TSoundBank::ReapplyMute(TSoundGroup*) {
    for (auto& [id, e] : entries_)
        e->SetMute(e->IsMuted(false));
    // Walks a copy, so a child that joins or leaves this bank during the call does not upset the
    // loop.
    std::vector<TSoundGroup*> children = children_;
    for (TSoundGroup* c : children)
        c->ReapplyMute(this);
}

void TSoundBank::ReapplyVolume(TSoundGroup*) {
    for (auto& [id, e] : entries_)
        e->SetVolume(e->GetVolume(false));
    std::vector<TSoundGroup*> children = children_;
    for (TSoundGroup* c : children)
        c->ReapplyVolume(this);
}

TMusicBank::TMusicBank() = default;
TMusicBank::~TMusicBank() = default;

// Entries made by Add, Load and CreateEntryAt on a music bank are therefore TMusicObject, with
// this bank as their source of group mute and level.
std::unique_ptr<TSoundObject> TMusicBank::CreateEntry() { return std::make_unique<TMusicObject>(this); }
