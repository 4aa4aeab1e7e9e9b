/*
 * Plays one named stream at a time and works out from level, mute and state whether it should
 * sound. CreateStream keeps the name and opens a stream unless muted; Play opens one later from
 * that name if none exists. Effective values join the item side with the group side, which comes
 * from the parent or, without one, from the channel's own group fields and the mixer. Setters
 * store a value, then ReapplyMute or ReapplyVolume updates the stream and goes on to the children.
 */
#include "media/sound_channel.h"

#include <algorithm>

#include "core/file_stream.h"
#include "resource/file_system.h"

TSoundChannel::TSoundChannel() {
    if (gSoundMixer)
        gSoundMixer->Register(this);
}

// Takes the channel out of the parent's and the mixer's lists, so neither keeps a pointer to a
// destroyed object.
TSoundChannel::~TSoundChannel() {
    stream_.reset();
    if (parent_)
        parent_->RemoveChild(this);
    if (gSoundMixer)
        gSoundMixer->Unregister(this);
}

bool TSoundChannel::IsMuted(bool effective) {
    if (!effective)
        return item_mute_ != 0;
    return item_mute_ != 0 || IsGroupMuted(true);
}

int32_t TSoundChannel::GetVolume(bool effective) {
    if (!effective)
        return item_level_;
    // Multiplies before dividing, since dividing first would give 0 for levels below the maximum.
    // An item at half the maximum in a group at half comes out at about a quarter.
    return item_level_ * GetGroupVolume(true) / kSoundLevelMax;
}

bool TSoundChannel::IsPlaying() { return stream_ && stream_->IsPlaying(kAllVoices); }

int32_t TSoundChannel::GetSoundAttenuation(bool effective) {
    return SoundAttenuationForLevel(GetVolume(effective));
}

void TSoundChannel::SetMute(bool flag) {
    uint8_t v = flag ? 1 : 0;
    if (v == item_mute_)
        return;
    item_mute_ = v;
    ReapplyMute(this);
}

void TSoundChannel::SetVolume(int32_t level) {
    if (level == item_level_)
        return;
    item_level_ = level;
    ReapplyVolume(this);
}

int32_t TSoundChannel::GetPan() { return stream_ ? stream_->GetPan(0) : 0; }
int32_t TSoundChannel::GetFrequency() { return stream_ ? stream_->GetFrequency(0) : 0; }

void TSoundChannel::SetPan(int32_t pan) {
    if (stream_)
        stream_->SetPan(pan, 0);
}

void TSoundChannel::SetFrequency(int32_t frequency) {
    if (stream_)
        stream_->SetFrequency(frequency, 0);
}

bool TSoundChannel::IsGroupMuted(bool effective) {
    if (parent_)
        return parent_->GroupIsMuted(effective);
    return GroupMutedWithMixer(group_mute_, effective);
}

int32_t TSoundChannel::GetGroupVolume(bool effective) {
    if (parent_)
        return parent_->GroupVolume(effective);
    return GroupLevelWithMixer(group_level_, effective);
}

void TSoundChannel::SetGroupMute(bool flag) {
    uint8_t v = flag ? 1 : 0;
    if (v == group_mute_)
        return;
    group_mute_ = v;
    ReapplyMute(this);
}

void TSoundChannel::SetGroupVolume(int32_t level) {
    if (level == group_level_)
        return;
    group_level_ = level;
    ReapplyVolume(this);
}

void TSoundChannel::SetParent(TSoundGroup* group) {
    parent_ = group;
    if (group)
        group->AddChild(this);
}

// A name such as "a.ogg;x" is looked up as "a.ogg", while the stream gets the whole name. Without
// a ";" the whole name is the file part. Null when the file or the stream cannot be opened.
std::unique_ptr<TStreamSound> TSoundChannel::OpenKind(bool ogg, const std::u16string& name) {
    std::unique_ptr<TStreamSound> stream;
    if (ogg)
        stream = std::make_unique<TOggStreamSound>();
    else
        stream = std::make_unique<TWaveStreamSound>();
    // The loop options stay on the name for the stream; only the file part is looked up.
    std::u16string file = name.substr(0, name.find(u';'));
    bool opened;
    if (gFileSystem) {
        auto source = gFileSystem->Open(file);
        opened = source && stream->OpenStream(name, std::move(source));
    } else {
        opened = stream->Open(name, 8);
    }
    if (!opened)
        return nullptr;
    return stream;
}

bool TSoundChannel::CreateStream(const std::u16string& name) {
    ReleaseStream();
    name_ = name;
    // Being muted counts as success: Play can open the stream from the kept name once the mute
    // ends.
    if (IsMuted(true))
        return true;
    bool ogg = ogg_first_ != 0;
    stream_ = OpenKind(ogg, name);
    if (!stream_) {
        stream_ = OpenKind(!ogg, name);
        if (!stream_)
            return false;
        // The kind that worked is tried first next time; two failures leave the preference as it
        // was.
        ogg_first_ = ogg ? 0 : 1;
    }
    return true;
}

void TSoundChannel::ReleaseStream() {
    Stop();
    stream_.reset();
    name_.clear();
    loop_ = 0;
}

void TSoundChannel::Reset() {
    ReleaseStream();
    item_mute_ = 0;
    item_level_ = kSoundLevelMax;
}

bool TSoundChannel::Play(bool loop) {
    Stop();
    if (!stream_ && !name_.empty()) {
        // The copy is needed because CreateStream takes a reference, and its ReleaseStream clears
        // name_ before the name is read.
        std::u16string name = name_;
        CreateStream(name);
    }
    loop_ = loop ? 1 : 0;
    // Recorded even while muted, so that ReapplyMute knows to start the sound when the mute ends.
    state_ = kSoundStatePlaying;
    if (!IsMuted(true)) {
        if (!stream_)
            return false;
        stream_->SetVolume(GetSoundAttenuation(true), kAllVoices);
        stream_->Play(loop, kAllVoices);
    }
    return true;
}

void TSoundChannel::Stop() {
    if (state_ == kSoundStatePlaying)
        state_ = kSoundStateStopped;
    if (stream_)
        stream_->Stop(kAllVoices);
}

void TSoundChannel::AddChild(TSoundGroup* child) {
    if (std::find(children_.begin(), children_.end(), child) == children_.end())
        children_.push_back(child);
}

void TSoundChannel::RemoveChild(TSoundGroup* child) {
    children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
}

void TSoundChannel::ReapplyMute(TSoundGroup*) {
    if (IsMuted(true)) {
        // Stops the stream directly, because the channel's Stop would also reset state_ and
        // unmuting would no longer resume play.
        if (stream_)
            stream_->Stop(kAllVoices);
    } else if (state_ == kSoundStatePlaying) {
        Play(loop_ != 0);
    }
    // The copy keeps the loop valid if a child adds or removes an entry during the call.
    std::vector<TSoundGroup*> children = children_;
    for (TSoundGroup* c : children)
        c->ReapplyMute(this);
}

void TSoundChannel::ReapplyVolume(TSoundGroup*) {
    if (stream_)
        stream_->SetVolume(GetSoundAttenuation(true), kAllVoices);
    std::vector<TSoundGroup*> children = children_;
    for (TSoundGroup* c : children)
        c->ReapplyVolume(this);
}

// Opens no stream; a later Play, or an unmute with a playing state, does that from the name.
void TSoundChannel::SetSavedFields(const std::u16string& name, int32_t level, uint8_t loop, int32_t state) {
    name_ = name;
    item_level_ = level;
    loop_ = loop;
    state_ = state;
}

TBgmChannel::TBgmChannel() = default;
TBgmChannel::~TBgmChannel() = default;
