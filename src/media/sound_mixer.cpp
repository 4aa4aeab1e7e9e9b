/*
 * Turns linear levels into attenuations through a table built at start-up, and holds a master
 * level and mute for the mixer in gSoundMixer. When a master value changes, each registered client
 * is called with its own value. The helpers at the end combine a group's own values with the
 * mixer's.
 */
#include "media/sound_mixer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

std::array<int32_t, kSoundLevels> BuildVolumeTable() {
    std::array<int32_t, kSoundLevels> t{};
    // Set by hand because log2(0) is minus infinity.
    t[0] = -10000;
    // Each halving costs 1000: half the maximum gives log2(0.5) = -1, so -1000, a quarter gives
    // -2000, and the maximum gives 0.
    for (int32_t i = 1; i < kSoundLevels; ++i)
        t[i] = static_cast<int32_t>(std::trunc(1000.0 * std::log2(double(i) / kSoundLevelMax)));
    return t;
}

const std::array<int32_t, kSoundLevels> kVolumeTable = BuildVolumeTable();

}  // namespace

const int32_t* const SoundVolumeTable = kVolumeTable.data();

// Levels outside the table take the nearest end, so -5 reads entry 0.
int32_t SoundAttenuationForLevel(int32_t level) { return kVolumeTable[std::clamp(level, 0, kSoundLevelMax)]; }

TSoundMixer* gSoundMixer = nullptr;

TSoundMixer::TSoundMixer() { gSoundMixer = this; }

TSoundMixer::~TSoundMixer() {
    // A newer mixer may have taken over the pointer and must then keep it.
    if (gSoundMixer == this)
        gSoundMixer = nullptr;
}

void TSoundMixer::SetMute(bool flag) {
    uint8_t v = flag ? 1 : 0;
    if (v == mute_)
        return;
    mute_ = v;
    std::vector<TSoundMixerClient*> clients(clients_.begin(), clients_.end());
    for (TSoundMixerClient* c : clients)
        c->SetMute(c->IsMuted(false));
}

void TSoundMixer::SetMasterVolume(int32_t level) {
    if (level == master_)
        return;
    master_ = level;
    std::vector<TSoundMixerClient*> clients(clients_.begin(), clients_.end());
    for (TSoundMixerClient* c : clients)
        c->SetVolume(c->GetVolume(false));
}

void TSoundMixer::Register(TSoundMixerClient* client) { clients_.insert(client); }
void TSoundMixer::Unregister(TSoundMixerClient* client) { clients_.erase(client); }

bool GroupMutedWithMixer(uint8_t own_mute, bool effective) {
    if (!effective)
        return own_mute != 0;
    return own_mute != 0 || (gSoundMixer && gSoundMixer->IsMuted());
}

int32_t GroupLevelWithMixer(int32_t own_level, bool effective) {
    if (!effective || !gSoundMixer)
        return own_level;
    return own_level * gSoundMixer->GetMaster() / kSoundLevelMax;
}
