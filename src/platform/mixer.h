// The software mixer that stands in for the sound card's secondary buffers: voices of PCM
// data (8/16-bit, mono/stereo, any rate) with their own cursor, volume, pan and frequency,
// mixed into 16-bit stereo at the output rate. Notification positions signal audio events.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio_event.h"

namespace plat {

// Results of mixer calls; the sound device maps them onto its own codes.
enum class AudioResult {
    Ok,
    BadFormat,     // not PCM, or a PCM shape the mixer cannot play
    InvalidParam,  // a value out of range (volume, pan, frequency, offset)
    InvalidCall,   // the call does not fit the voice's state (e.g. notifications while playing)
    OutOfMemory,
    Unsupported,
};

constexpr uint16_t kFormatPcm = 1;

struct PcmFormat {
    uint16_t format_tag = kFormatPcm;
    uint16_t channels = 2;
    uint32_t samples_per_sec = 44100;
    uint32_t avg_bytes_per_sec = 44100 * 4;
    uint16_t block_align = 4;
    uint16_t bits_per_sample = 16;
};

// Volume and pan in hundredths of a decibel; frequency in Hz (0 = the data's own rate).
constexpr int32_t kVolumeMin = -10000;
constexpr int32_t kVolumeMax = 0;
constexpr int32_t kPanLeft = -10000;
constexpr int32_t kPanRight = 10000;
constexpr uint32_t kFrequencyOriginal = 0;
constexpr uint32_t kFrequencyMin = 100;
constexpr uint32_t kFrequencyMax = 200000;

// Offset of a notification that fires when the voice stops (by Stop or at the end of a one-shot).
constexpr uint32_t kNotifyOnStop = 0xFFFFFFFFu;

struct NotifyPosition {
    uint32_t offset = 0;
    std::shared_ptr<AudioEvent> event;
};

// Gain of an attenuation in hundredths of a decibel, 10^(v/2000), as a 16.16 fixed-point
// factor; exactly 0 at -10000 and below, exactly 1.0 at 0.
int32_t GainFromHundredthsDb(int32_t hundredths_db);

class Mixer;

// One voice: a secondary buffer. Duplicates share the data and keep their own state.
class MixerVoice {
public:
    ~MixerVoice();
    MixerVoice(const MixerVoice&) = delete;
    MixerVoice& operator=(const MixerVoice&) = delete;

    const PcmFormat& Format() const { return format_; }
    uint32_t Size() const { return static_cast<uint32_t>(data_->size()); }

    // One writable region from offset, clipped at the end of the buffer (no wrap-around part).
    // Returns null when the offset lies outside the buffer.
    uint8_t* Lock(uint32_t offset, uint32_t bytes, uint32_t* locked_bytes);
    void Unlock();

    AudioResult Play(bool looping);
    // Stops without moving the cursor; signals the stop notifications when it was playing.
    AudioResult Stop();
    bool IsPlaying() const;
    bool IsLooping() const;

    // Play cursor in bytes from the start of the buffer.
    uint32_t GetCurrentPosition() const;
    AudioResult SetCurrentPosition(uint32_t bytes);

    // A stopped voice takes a new volume at once; a playing one ramps to it over a few ms.
    AudioResult SetVolume(int32_t hundredths_db);
    int32_t GetVolume() const;
    AudioResult SetPan(int32_t pan);
    int32_t GetPan() const;
    AudioResult SetFrequency(uint32_t hz);
    uint32_t GetFrequency() const;

    // Replaces the notification positions; refused while playing, as the card refuses it.
    AudioResult SetNotificationPositions(const std::vector<NotifyPosition>& positions);

private:
    friend class Mixer;
    struct Shared;
    MixerVoice(std::shared_ptr<Shared> shared, const PcmFormat& format,
               std::shared_ptr<std::vector<uint8_t>> data);
    template <int kBits, int kChannels>
    void MixInto(int32_t* acc, size_t frames, uint32_t out_rate,
                 std::vector<std::shared_ptr<AudioEvent>>& fire);
    void TargetGains(int32_t* left, int32_t* right) const;
    void StartRamp();
    void CollectStopEvents(std::vector<std::shared_ptr<AudioEvent>>& fire) const;

    std::shared_ptr<Shared> shared_;
    PcmFormat format_;
    std::shared_ptr<std::vector<uint8_t>> data_;
    uint32_t frames_;
    // All below guarded by the mixer's lock.
    bool playing_ = false;
    bool looping_ = false;
    uint64_t position_ = 0;  // frames in 32.32 fixed point
    int32_t volume_ = 0;
    int32_t pan_ = 0;
    uint32_t frequency_ = kFrequencyOriginal;
    int32_t gain_left_ = 65536, gain_right_ = 65536;  // gains now, moving toward the target
    int32_t ramp_left_ = 0, ramp_right_ = 0;          // per-frame step while ramping
    uint32_t ramp_frames_ = 0;
    std::vector<NotifyPosition> notify_;
};

// Mixes every playing voice into 16-bit stereo at the output rate. Mix is the output's pull
// callback; it takes only the mixer's own short-lived lock.
class Mixer {
public:
    explicit Mixer(uint32_t output_rate = 44100);
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    uint32_t OutputRate() const { return output_rate_; }

    // A new silent voice of the given format and size; BadFormat for anything but PCM
    // 8/16-bit mono/stereo with a consistent block align.
    std::shared_ptr<MixerVoice> CreateVoice(const PcmFormat& format, uint32_t bytes, AudioResult* result);
    // A voice sharing the data of the source, stopped at 0, with the source's settings.
    std::shared_ptr<MixerVoice> Duplicate(const MixerVoice& source);

    // Fills frames of interleaved stereo, silence when nothing plays.
    void Mix(int16_t* out, size_t frames);

    // Ramp length of a volume change on a playing voice, in output frames.
    uint32_t RampFrames() const { return output_rate_ / 200; }

private:
    uint32_t output_rate_;
    // The lock and the voice list are shared with the voices, so a voice that outlives the
    // mixer still finds a valid lock.
    std::shared_ptr<MixerVoice::Shared> shared_;
    std::vector<int32_t> acc_;
    std::vector<std::shared_ptr<AudioEvent>> fire_;
};

}  // namespace plat
