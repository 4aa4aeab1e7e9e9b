/*
 * Routes mute, level and snapshot requests to the right sound owner: the mixer, the effect bank,
 * the voice bank or the music channel. Init must fill the banks before sounds are looked up or a
 * snapshot is loaded. One record layout serves effects, voice and music; effects are stored as a
 * list of id and record pairs closed by an end mark, followed by the voice and then the music.
 */
#include "media/music.h"

#include "core/error.h"
#include "core/serializer.h"

namespace {
// Lies outside the ids 0 to 254 that storing writes, so it cannot be taken for an entry.
constexpr int32_t kSeListEnd = -1;
}

gMusic::gMusic() = default;
gMusic::~gMusic() = default;

// The mixer is only pointed to, and may be null. StopAll comes last because it resets the entries
// just made.
bool gMusic::Init(TSoundMixer* mixer) {
    mixer_ = mixer;
    for (int32_t id = 0; id < kSeEntries; ++id)
        se_bank_.CreateEntryAt(id);
    voice_bank_.CreateEntryAt(0);
    StopAll();
    return true;
}

// Removes the entries themselves, so lookups give null until Init runs again; the loops here allow
// for that.
void gMusic::Clear() {
    se_bank_.Clear();
    voice_bank_.Clear();
    bgm_.ReleaseStream();
}

void gMusic::StopAll() {
    for (int32_t id = 0; id < kSeEntries; ++id)
        if (TSoundObject* e = se_bank_.Find(id))
            e->Reset();
    if (TSoundObject* v = voice_bank_.Find(0))
        v->Reset();
    bgm_.Reset();
}

TSoundObject* gMusic::FindSeEntry(int32_t id) {
    // Id 255 is not in the effect bank; it leads to entry 0 of the voice bank.
    if (id == kVoiceSeId)
        return voice_bank_.Find(0);
    return se_bank_.Find(id);
}

bool gMusic::IsMuted(int32_t kind) {
    switch (kind) {
        case kSoundKindMaster: return mixer_ && mixer_->IsMuted();
        // False asks for the group's own flag, without what the mixer adds. Kinds with no case,
        // such as kSoundKindCd, read as unmuted.
        case kSoundKindEffects: return se_bank_.IsMuted(false);
        case kSoundKindMusic: return bgm_.IsGroupMuted(false);
        case kSoundKindVoice: return voice_bank_.IsMuted(false);
        default: return false;
    }
}

void gMusic::SetMute(int32_t kind, bool flag) {
    switch (kind) {
        case kSoundKindMaster:
            if (mixer_)
                mixer_->SetMute(flag);
            break;
        case kSoundKindEffects: se_bank_.SetMute(flag); break;
        case kSoundKindMusic: bgm_.SetGroupMute(flag); break;
        case kSoundKindVoice: voice_bank_.SetMute(flag); break;
        default: break;
    }
}

int32_t gMusic::GetVolume(int32_t kind) {
    switch (kind) {
        // Without a mixer the master level reads as 0.
        case kSoundKindMaster: return mixer_ ? mixer_->GetMaster() : 0;
        case kSoundKindEffects: return se_bank_.GetVolume(false);
        case kSoundKindMusic: return bgm_.GetGroupVolume(false);
        case kSoundKindVoice: return voice_bank_.GetVolume(false);
        default: return 0;
    }
}

// The state a record saves: a one-shot that has finished counts as stopped, but a muted
// sound in state 2 is meant to sound again and keeps its state. Nothing live is changed.
template <typename Item>
static int32_t SavedState(Item& item) {
    int32_t state = item.GetState();
    if (state == kSoundStatePlaying && !item.IsPlaying() && !item.IsMuted(true))
        state = kSoundStateStopped;
    return state;
}

template <typename Item>
static void SerializeRecord(TSerializer& ar, Item& item, const char16_t* section) {
    TSerialSection sec(ar, section);
    if (ar.IsStoring()) {
        // The serializer works on copies, so storing cannot alter the live item.
        std::u16string name = item.GetName();
        int32_t level = item.OwnLevel();
        uint8_t loop = item.GetLoop() ? 1 : 0;
        int32_t state = SavedState(item);
        ar.SerializeWString(u"Name", name);
        ar.SerializeInt16(u"Volume", level);
        ar.SerializeFlags8(u"Loop", &loop);
        ar.SerializeInt16(u"State", state);
        sec.Close();
        return;
    }
    std::u16string name;
    int32_t level = kSoundLevelMax;
    uint8_t loop = 0;
    int32_t state = kSoundStateStopped;
    // Fields must be read in the order they are written above.
    ar.SerializeWString(u"Name", name);
    ar.SerializeInt16(u"Volume", level);
    ar.SerializeFlags8(u"Loop", &loop);
    ar.SerializeInt16(u"State", state);
    sec.Close();
    // The saved fields go in first, because Play makes the sound from the name and sets its volume
    // from the level.
    item.SetSavedFields(name, level, loop, state);
    if (state == kSoundStatePlaying)
        item.Play(loop != 0);
}

void gMusic::SerializeSe(TSerializer& ar, TSoundObject& entry) { SerializeRecord(ar, entry, u"gSe"); }
void gMusic::SerializeBgm(TSerializer& ar) { SerializeRecord(ar, bgm_, u"gBgm"); }

void gMusic::Serialize(TSerializer& ar) {
    TSerialSection sec(ar, u"gMusic");
    if (ar.IsStoring()) {
        for (int32_t id = 0; id < kSeEntries; ++id) {
            TSoundObject* e = se_bank_.Find(id);
            // Entries with no name, no loop and full level are left out. Loading does not touch
            // entries missing from the list, so they keep what they had.
            if (!e || (e->GetName().empty() && !e->GetLoop() && e->OwnLevel() == kSoundLevelMax))
                continue;
            ar.WriteInt16(u"SEID", id);
            SerializeSe(ar, *e);
        }
        ar.WriteInt16(u"SEID", kSeListEnd);
    } else {
        for (;;) {
            int32_t id = ar.ReadInt16(u"SEID");
            if (id == kSeListEnd)
                break;
            // This lookup also accepts 255, the voice entry; an id with no entry ends the load
            // with an error.
            TSoundObject* e = FindSeEntry(id);
            if (!e)
                throw TError(kErrorSectionMismatch);
            SerializeSe(ar, *e);
        }
    }
    // The voice record has no id and is present even when the voice is unused, so the reader can
    // expect it right after the end mark.
    TSoundObject* voice = voice_bank_.Find(0);
    if (voice) {
        SerializeSe(ar, *voice);
    } else if (ar.IsStoring()) {
        TMusicObject blank(&voice_bank_);  // a cleared manager still writes a whole record
        SerializeSe(ar, blank);
    } else {
        // With no entry to receive the record, the load cannot go on; Init must have run.
        throw TError(kErrorSectionMismatch);
    }
    SerializeBgm(ar);
    sec.Close();
}
