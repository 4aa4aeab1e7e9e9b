/*
 * Loads a complete WAVE image into memory and plays its data from a pool of mixer voices. A load
 * checks the RIFF header, fills image_ and goes through FinishLoad, Decode and CreateBuffers,
 * which writes the data into voice 0 and duplicates it; the sound registers with the device only
 * once a voice exists. voices_made_ serves as the loaded flag as well as the voice count. Settings
 * live twice, sound-wide and per voice, and Play copies the first over the second. Play holds
 * SoundDeviceLock while it calls Restore, which takes it again, so the lock must allow nesting.
 */
#include "media/static_sound.h"

#include <cstring>

#include "core/buffer_stream.h"
#include "core/file_stream.h"
#include "media/sound_device.h"
#include "platform/clock.h"

namespace {

constexpr uint32_t kStopFadeMs = 25;
// A voice whose Play keeps failing after a restore is given up instead of retried for ever.
constexpr int kPlayRetries = 3;
constexpr uint32_t kMaxImageBytes = 512u << 20;

plat::AudioDevice* Audio() {
    TSoundDevice* d = TSoundDevice::Get();
    return d ? d->Audio() : nullptr;
}

}  // namespace

// The product is 64-bit, so it may pass 32 bits before the division: 176400 bytes at 88200 bytes a
// second give 2000 ms. Fractions are cut off.
uint32_t SoundLengthMs(uint64_t bytes, uint32_t avg_bytes_per_sec, uint32_t per_second) {
    if (avg_bytes_per_sec == 0)
        return 0;
    return static_cast<uint32_t>(bytes * per_second / avg_bytes_per_sec);
}

TStaticSound::TStaticSound() = default;

// The qualified call names the Unload that runs. After a streamed sound's own destructor it finds
// no voices and no registration, and does nothing.
TStaticSound::~TStaticSound() { TStaticSound::Unload(); }

bool TStaticSound::DeviceReady() { return Audio() != nullptr; }

plat::MixerVoice* TStaticSound::VoiceBuffer(int32_t voice) const {
    if (voice < 0 || voice >= static_cast<int32_t>(voices_.size()))
        return nullptr;
    return voices_[voice].buffer.get();
}

bool TStaticSound::IsLoaded() { return voices_made_ > 0; }
uint32_t TStaticSound::GetDataSize() { return data_size_; }
uint32_t TStaticSound::GetLength() { return length_ms_; }
std::u16string TStaticSound::GetName() { return name_; }

bool TStaticSound::IsPlaying(int32_t voice) {
    if (!DeviceReady() || voices_made_ == 0)
        return false;
    SoundDeviceLock lock;
    if (voice == kAllVoices) {
        for (int32_t i = 0; i < voices_made_; ++i)
            if (voices_[i].buffer && voices_[i].buffer->IsPlaying())
                return true;
        return false;
    }
    if (voice < 0 || voice >= voices_made_ || !voices_[voice].buffer)
        return false;
    return voices_[voice].buffer->IsPlaying();
}

// An index outside the made voices, kAllVoices included, reads the sound-wide flag from the last
// Play; the getters for pan, volume and frequency fall back the same way.
bool TStaticSound::GetLoop(int32_t voice) {
    if (voice >= 0 && voice < voices_made_)
        return voices_[voice].loop != 0;
    return loop_ != 0;
}

int32_t TStaticSound::GetPan(int32_t voice) {
    return voice >= 0 && voice < voices_made_ ? voices_[voice].pan : pan_;
}
int32_t TStaticSound::GetVolume(int32_t voice) {
    return voice >= 0 && voice < voices_made_ ? voices_[voice].attenuation : attenuation_;
}
int32_t TStaticSound::GetFrequency(int32_t voice) {
    return voice >= 0 && voice < voices_made_ ? voices_[voice].frequency : frequency_;
}
int32_t TStaticSound::GetTag() { return tag_; }
void TStaticSound::SetTag(int32_t value) { tag_ = value; }

// The sound-wide value is stored before any check, so a pan set without a device or voices still
// reaches the next Play. It changes even when a single voice is named. SetVolume and SetFrequency
// follow the same rule.
void TStaticSound::SetPan(int32_t pan, int32_t voice) {
    pan_ = pan;
    if (!DeviceReady() || voices_made_ == 0)
        return;
    if (voice == kAllVoices) {
        for (int32_t i = 0; i < voices_made_; ++i)
            SetPan(pan, i);
        return;
    }
    if (voice < 0 || voice >= voices_made_ || !voices_[voice].buffer)
        return;
    SoundDeviceLock lock;
    voices_[voice].pan = pan;
    voices_[voice].buffer->SetPan(pan);
}

void TStaticSound::SetVolume(int32_t attenuation, int32_t voice) {
    attenuation_ = attenuation;
    if (!DeviceReady() || voices_made_ == 0)
        return;
    if (voice == kAllVoices) {
        for (int32_t i = 0; i < voices_made_; ++i)
            SetVolume(attenuation, i);
        return;
    }
    if (voice < 0 || voice >= voices_made_ || !voices_[voice].buffer)
        return;
    SoundDeviceLock lock;
    voices_[voice].attenuation = attenuation;
    voices_[voice].buffer->SetVolume(attenuation);
}

void TStaticSound::SetFrequency(int32_t frequency, int32_t voice) {
    frequency_ = frequency;
    if (!DeviceReady() || voices_made_ == 0)
        return;
    if (voice == kAllVoices) {
        for (int32_t i = 0; i < voices_made_; ++i)
            SetFrequency(frequency, i);
        return;
    }
    if (voice < 0 || voice >= voices_made_ || !voices_[voice].buffer)
        return;
    SoundDeviceLock lock;
    voices_[voice].frequency = frequency;
    voices_[voice].buffer->SetFrequency(static_cast<uint32_t>(frequency));
}

bool TStaticSound::GetFormat(TWaveFormat* out) {
    if (!DeviceReady() || voices_made_ == 0 || !voices_[0].buffer)
        return false;
    SoundDeviceLock lock;
    const plat::PcmFormat& f = voices_[0].buffer->Format();
    *out = TWaveFormat::Pcm(f.channels, f.samples_per_sec, f.bits_per_sample);
    return true;
}

// Reads twelve bytes and leaves the stream behind them, so a caller that wants the whole image
// must seek back. The constants are the tags as little-endian words.
bool TStaticSound::IsRiffWave(TStream& stream) {
    uint32_t riff = stream.ReadU32();
    stream.ReadU32();
    uint32_t wave = stream.ReadU32();
    return riff == 0x46464952u && wave == 0x45564157u;  // "RIFF", "WAVE"
}

// On failure the blocks and data_ are dropped together, because data_ points into one of them.
// voices_made_ is still zero then, so another load may follow.
bool TStaticSound::FinishLoad() {
    if (Decode() > 0) {
        Register();
        return true;
    }
    image_.Reset();
    decoded_.Reset();
    data_ = nullptr;
    data_size_ = 0;
    return false;
}

bool TStaticSound::LoadFile(const std::u16string& name, int32_t voices) {
    if (IsLoaded())
        return false;
    TFileStream file;
    if (!file.Open(name, kFileOpenRead) || !IsRiffWave(file))
        return false;
    source_kind_ = kSoundSourceFile;
    voices_wanted_ = voices > 0 ? voices : 1;
    name_ = name;
    voices_.assign(voices_wanted_, TSoundVoice{});
    uint32_t size = file.Size();
    if (size > kMaxImageBytes)
        return false;
    image_ = MemoryBlock::Allocate(size);
    // IsRiffWave has moved past the header, so the read starts again from 0. A short read counts
    // as failure.
    if (!image_ || !file.Seek(0, kSeekBegin) || file.Read(image_.data(), size) != size) {
        image_.Reset();
        return false;
    }
    return FinishLoad();
}

bool TStaticSound::LoadResource(const std::u16string& /*name*/, int32_t /*voices*/) {
    // The program carries no "WAVE" resources here.
    return false;
}

bool TStaticSound::LoadMemory(const void* data, uint32_t size, int32_t voices) {
    if (IsLoaded() || !data || size == 0 || size > kMaxImageBytes)
        return false;
    TBufferStream check(const_cast<void*>(data), size);
    if (!IsRiffWave(check))
        return false;
    source_kind_ = kSoundSourceMemory;
    voices_wanted_ = voices > 0 ? voices : 1;
    voices_.assign(voices_wanted_, TSoundVoice{});
    image_ = MemoryBlock::CopyOf(data, size);
    if (!image_)
        return false;
    return FinishLoad();
}

int32_t TStaticSound::Decode() {
    if (!DeviceReady())
        return 0;
    TWaveFormat format;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    if (!ParseWaveImage(image_.data(), image_.size(), &format, &data, &size))
        return 0;
    data_ = data;
    data_size_ = size;
    return CreateBuffers(format);
}

// The caller must hold the device lock and have a buffer in voice 0. The copy is bounded by what
// Lock granted, not by data_size_.
bool TStaticSound::FillVoiceZero() {
    uint32_t locked = 0;
    uint8_t* p = voices_[0].buffer->Lock(0, data_size_, &locked);
    if (!p)
        return false;
    std::memcpy(p, data_, locked);
    voices_[0].buffer->Unlock();
    return true;
}

int32_t TStaticSound::CreateBuffers(const TWaveFormat& format) {
    plat::AudioDevice* audio = Audio();
    if (!audio || !data_ || data_size_ == 0)
        return 0;
    voices_.assign(voices_wanted_, TSoundVoice{});
    format_ = format;
    SoundDeviceLock lock;
    plat::AudioResult result;
    auto buffer = audio->GetMixer().CreateVoice(format.ToPcm(), data_size_, &result);
    if (!buffer)
        return 0;
    voices_[0].buffer = std::move(buffer);
    // Filled before the loop below, so that duplicates are taken from a voice that already has the
    // data.
    if (!FillVoiceZero()) {
        voices_[0].buffer.reset();
        return 0;
    }
    int32_t made = 1;
    // A failed duplicate leaves its slot empty and is not counted. With three wanted and slot 1
    // failing, made is 2 and index 1 has no buffer, so an index below voices_made_ still needs its
    // buffer tested.
    for (int32_t i = 1; i < voices_wanted_; ++i) {
        voices_[i].buffer = audio->GetMixer().Duplicate(*voices_[0].buffer);
        if (voices_[i].buffer)
            ++made;
    }
    voices_made_ = made;
    length_ms_ = SoundLengthMs(data_size_, format.avg_bytes_per_sec);
    return made;
}

// kAllVoices takes the voice after the last one used, and a given index moves the turn there. With
// 8 voices the first eight calls use 0 to 7; the ninth finds 8 and goes back to 0. Returns the
// index played, or -1.
int32_t TStaticSound::Play(bool loop, int32_t voice) {
    if (!DeviceReady() || voices_made_ == 0)
        return -1;
    loop_ = loop ? 1 : 0;
    if (voice != kAllVoices)
        next_voice_ = voice;
    if (next_voice_ < 0 || next_voice_ >= voices_made_)
        next_voice_ = 0;
    int32_t index = next_voice_++;
    TSoundVoice& v = voices_[index];
    v.pan = pan_;
    v.attenuation = attenuation_;
    v.frequency = frequency_;
    v.loop = loop_;
    SoundDeviceLock lock;
    if (!v.buffer) {
        next_voice_ = 0;
        return -1;
    }
    // Only a voice still sounding is rewound. A paused one keeps its cursor, which is how Resume
    // goes on from the same place.
    if (v.buffer->IsPlaying()) {
        v.buffer->Stop();
        v.buffer->SetCurrentPosition(0);
    }
    v.buffer->SetPan(v.pan);
    v.buffer->SetVolume(kSoundVolumeSilent);
    v.buffer->SetVolume(v.attenuation);
    v.buffer->SetFrequency(static_cast<uint32_t>(v.frequency));
    // With kPlayRetries at 3, the buffer's Play is tried at most four times, with up to three
    // calls of Restore between them.
    for (int attempt = 0; v.buffer->Play(loop) != plat::AudioResult::Ok; ++attempt) {
        if (attempt >= kPlayRetries || Restore() == 0) {
            next_voice_ = 0;
            return -1;
        }
    }
    return index;
}

bool TStaticSound::Stop(int32_t voice) {
    if (!DeviceReady() || voices_made_ == 0)
        return false;
    if (voice == kAllVoices) {
        bool any = false;
        // Stop comes first in the expression, so the short circuit cannot skip the voices after
        // one that was playing.
        for (int32_t i = 0; i < voices_made_; ++i)
            any = Stop(i) || any;
        return any;
    }
    if (voice < 0 || voice >= voices_made_ || !voices_[voice].buffer)
        return false;
    // A voice stopped while the device is suspended stays stopped on Resume.
    voices_[voice].paused = 0;
    plat::MixerVoice* b = voices_[voice].buffer.get();
    bool was_playing = false;
    {
        // Held through the whole fade, so other users of the lock wait about 25 ms.
        SoundDeviceLock lock;
        if (b->IsPlaying()) {
            was_playing = true;
            // Fade out so the cut does not click.
            int32_t attenuation = voices_[voice].attenuation;
            // Integer step for each millisecond: attenuation -2000 gives 8000 / 25 = 320, so after
            // 24 ms the volume is -2000 - 7680 = -9680. Silence is set outright after the loop.
            int32_t per_ms = (attenuation + 10000) / static_cast<int32_t>(kStopFadeMs);
            uint32_t start = TSoundDevice::Now();
            for (;;) {
                uint32_t elapsed = TSoundDevice::Now() - start;
                if (elapsed >= kStopFadeMs)
                    break;
                b->SetVolume(attenuation - static_cast<int32_t>(elapsed) * per_ms);
                plat::Sleep(0);
            }
            b->SetVolume(kSoundVolumeSilent);
            b->Stop();
        }
    }
    // The fade changed the buffer's volume but not attenuation_, so the level is put back once the
    // voice has stopped.
    if (was_playing)
        SetVolume(attenuation_, voice);
    SoundDeviceLock lock;
    // Reached by a voice that was not playing too, so a paused voice starts from the beginning
    // next time.
    b->SetCurrentPosition(0);
    return was_playing;
}

bool TStaticSound::Pause(int32_t voice) {
    if (!DeviceReady() || voices_made_ == 0)
        return false;
    if (voice == kAllVoices) {
        bool any = false;
        for (int32_t i = 0; i < voices_made_; ++i)
            any = Pause(i) || any;
        return any;
    }
    if (voice < 0 || voice >= voices_made_ || !voices_[voice].buffer)
        return false;
    // Suspend sets the mark again after this call; a plain Pause during a suspend therefore keeps
    // Resume from restarting the voice.
    voices_[voice].paused = 0;
    SoundDeviceLock lock;
    if (!voices_[voice].buffer->IsPlaying())
        return false;
    voices_[voice].buffer->Stop();
    return true;
}

int32_t TStaticSound::Restore() {
    if (!DeviceReady() || voices_made_ == 0)
        return 0;
    // Mixer voices are never lost; restoring rewrites the data as the card would need.
    SoundDeviceLock lock;
    if (!voices_[0].buffer || !FillVoiceZero())
        return 0;
    return voices_made_;
}

void TStaticSound::ReleaseBuffers() {
    SoundDeviceLock lock;
    for (auto& v : voices_) {
        // The buffer is shared, so letting go of it would not silence a voice that another owner
        // still holds.
        if (v.buffer)
            v.buffer->Stop();
        v.buffer.reset();
    }
    voices_.clear();
    voices_made_ = 0;
}

void TStaticSound::Suspend() {
    if (!DeviceReady())
        return;
    // A voice paused by an earlier suspend keeps its mark, so nested suspends lose nothing.
    for (int32_t i = 0; i < voices_made_; ++i) {
        // Read first, because Pause clears the mark.
        uint8_t was_paused = voices_[i].paused;
        voices_[i].paused = (Pause(i) || was_paused) ? 1 : 0;
    }
}

void TStaticSound::Resume() {
    if (!DeviceReady())
        return;
    for (int32_t i = 0; i < voices_made_; ++i) {
        if (voices_[i].paused) {
            voices_[i].paused = 0;
            // Each voice goes on with its own loop flag; Pause kept its cursor.
            Play(voices_[i].loop != 0, i);
        }
    }
}

// A second call, or one on a sound that never loaded, does nothing. Voices are released before the
// memory they were filled from.
void TStaticSound::Unload() {
    if (voices_made_ > 0 || registered_) {
        ReleaseBuffers();
        image_.Reset();
        decoded_.Reset();
        data_ = nullptr;
        data_size_ = 0;
        Unregister();
    }
}

void TStaticSound::Register() {
    if (TSoundDevice* d = TSoundDevice::Get()) {
        d->Register(this);
        // The device has been handed a bare pointer to this object, so Unregister must run before
        // it is destroyed.
        registered_ = true;
    }
}

void TStaticSound::Unregister() {
    if (!registered_)
        return;
    registered_ = false;
    if (TSoundDevice* d = TSoundDevice::Get())
        d->Unregister(this);
}
