/*
 * Resamples PCM voices, scales them by volume and pan, and sums them into one 16-bit stereo
 * stream. CreateVoice and Duplicate make voices that register in a list shared with the mixer; Mix
 * walks that list, lets each playing voice add itself to a 32-bit accumulator, then clamps the
 * sums for output. Control calls and Mix change voice state under one shared lock, so a change
 * lands between two passes over a voice and not inside one. Events are gathered while the lock is
 * held and signalled after it is released.
 */
#include "platform/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat {

// The list holds plain pointers that do not keep a voice alive: the constructor adds the voice and
// the destructor removes it, both under the lock, so Mix finds only voices that still exist.
struct MixerVoice::Shared {
    std::mutex lock;
    std::vector<MixerVoice*> voices;
    uint32_t output_rate = 44100;
};

namespace {

constexpr int32_t kUnityGain = 65536;
constexpr uint32_t kMaxBufferBytes = 256u << 20;

// 8-bit PCM is unsigned with its middle at 128; the result is on the 16-bit scale: 0 gives -32768,
// 128 gives 0 and 255 gives 32512.
inline int32_t ReadSample8(const uint8_t* p) { return (static_cast<int32_t>(p[0]) - 128) * 256; }
// Little-endian bytes; the cast to int16_t brings the sign back, so FF FF reads as -1 and not
// 65535.
inline int32_t ReadSample16(const uint8_t* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

template <int kBits>
inline int32_t ReadSample(const uint8_t* p) {
    if constexpr (kBits == 8)
        return ReadSample8(p);
    else
        return ReadSample16(p);
}

}  // namespace

int32_t GainFromHundredthsDb(int32_t hundredths_db) {
    if (hundredths_db >= 0)
        return kUnityGain;
    // The formula alone would give about 0.66 at -10000, which rounds to 1, so full silence needs
    // its own case.
    if (hundredths_db <= kVolumeMin)
        return 0;
    // For example, -2000 gives 10^-1 of 65536, or 6553.6, stored as 6554.
    return static_cast<int32_t>(std::lround(std::pow(10.0, hundredths_db / 2000.0) * kUnityGain));
}

MixerVoice::MixerVoice(std::shared_ptr<Shared> shared, const PcmFormat& format,
                       std::shared_ptr<std::vector<uint8_t>> data)
    : shared_(std::move(shared)), format_(format), data_(std::move(data)) {
    frames_ = static_cast<uint32_t>(data_->size() / format_.block_align);
    std::lock_guard<std::mutex> lock(shared_->lock);
    shared_->voices.push_back(this);
}

MixerVoice::~MixerVoice() {
    // Waits for a Mix pass in progress, so the voice's memory is not released while MixInto still
    // reads it.
    std::lock_guard<std::mutex> lock(shared_->lock);
    auto& v = shared_->voices;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

uint8_t* MixerVoice::Lock(uint32_t offset, uint32_t bytes, uint32_t* locked_bytes) {
    *locked_bytes = 0;
    uint32_t size = Size();
    // Testing the offset first keeps size - offset from wrapping below zero. With a size of 100,
    // offset 90 and 20 bytes asked, 10 bytes are granted.
    if (offset >= size || bytes == 0)
        return nullptr;
    *locked_bytes = std::min(bytes, size - offset);
    return data_->data() + offset;
}

void MixerVoice::Unlock() {}

// Starts from wherever the cursor stands. On a voice that is already playing only the looping flag
// changes; cursor, gains and a running ramp go on.
AudioResult MixerVoice::Play(bool looping) {
    std::lock_guard<std::mutex> lock(shared_->lock);
    if (!playing_) {
        // A voice starts at its target gains: a ramp here would fade every start in.
        TargetGains(&gain_left_, &gain_right_);
        ramp_frames_ = 0;
        playing_ = true;
    }
    looping_ = looping;
    return AudioResult::Ok;
}

void MixerVoice::CollectStopEvents(std::vector<std::shared_ptr<AudioEvent>>& fire) const {
    for (const auto& n : notify_)
        if (n.offset == kNotifyOnStop && n.event)
            fire.push_back(n.event);
}

AudioResult MixerVoice::Stop() {
    // Events are copied out under the lock and set after it, so a thread they wake can call the
    // voice without waiting for this one. Stopping a stopped voice signals nothing.
    std::vector<std::shared_ptr<AudioEvent>> fire;
    {
        std::lock_guard<std::mutex> lock(shared_->lock);
        if (playing_) {
            playing_ = false;
            looping_ = false;
            CollectStopEvents(fire);
        }
    }
    for (auto& e : fire)
        e->Set();
    return AudioResult::Ok;
}

bool MixerVoice::IsPlaying() const {
    std::lock_guard<std::mutex> lock(shared_->lock);
    return playing_;
}

bool MixerVoice::IsLooping() const {
    std::lock_guard<std::mutex> lock(shared_->lock);
    return playing_ && looping_;
}

uint32_t MixerVoice::GetCurrentPosition() const {
    std::lock_guard<std::mutex> lock(shared_->lock);
    return static_cast<uint32_t>(position_ >> 32) * format_.block_align;
}

AudioResult MixerVoice::SetCurrentPosition(uint32_t bytes) {
    std::lock_guard<std::mutex> lock(shared_->lock);
    if (bytes >= Size())
        return AudioResult::InvalidParam;
    // Rounds down to the start of a frame and clears the fraction: with 4-byte frames, byte 10
    // becomes frame 2, which GetCurrentPosition reports as 8.
    position_ = static_cast<uint64_t>(bytes / format_.block_align) << 32;
    return AudioResult::Ok;
}

void MixerVoice::TargetGains(int32_t* left, int32_t* right) const {
    // Pan only attenuates the far side. Volume -500 with pan 1000 gives left -1500 and right -500.
    // Sums below kVolumeMin come out as gain 0.
    int32_t left_db = volume_ - std::max(0, pan_);
    int32_t right_db = volume_ + std::min(0, pan_);
    *left = GainFromHundredthsDb(left_db);
    *right = GainFromHundredthsDb(right_db);
}

// Needs the lock held and volume_ or pan_ already updated. The ramp starts from the gains of this
// moment, so a change during a ramp bends it without a jump.
void MixerVoice::StartRamp() {
    int32_t left, right;
    TargetGains(&left, &right);
    if (!playing_) {
        gain_left_ = left;
        gain_right_ = right;
        ramp_frames_ = 0;
        return;
    }
    uint32_t frames = std::max<uint32_t>(1, shared_->output_rate / 200);
    // The division truncates, so the steps may not reach the target: 65536 down to 0 over 220
    // frames steps by -297 and still stands at 493 after 219 steps. MixInto sets the exact target
    // on the last frame.
    ramp_left_ = (left - gain_left_) / static_cast<int32_t>(frames);
    ramp_right_ = (right - gain_right_) / static_cast<int32_t>(frames);
    ramp_frames_ = frames;
}

AudioResult MixerVoice::SetVolume(int32_t hundredths_db) {
    if (hundredths_db < kVolumeMin || hundredths_db > kVolumeMax)
        return AudioResult::InvalidParam;
    std::lock_guard<std::mutex> lock(shared_->lock);
    volume_ = hundredths_db;
    StartRamp();
    return AudioResult::Ok;
}

int32_t MixerVoice::GetVolume() const {
    std::lock_guard<std::mutex> lock(shared_->lock);
    return volume_;
}

AudioResult MixerVoice::SetPan(int32_t pan) {
    if (pan < kPanLeft || pan > kPanRight)
        return AudioResult::InvalidParam;
    std::lock_guard<std::mutex> lock(shared_->lock);
    pan_ = pan;
    StartRamp();
    return AudioResult::Ok;
}

int32_t MixerVoice::GetPan() const {
    std::lock_guard<std::mutex> lock(shared_->lock);
    return pan_;
}

AudioResult MixerVoice::SetFrequency(uint32_t hz) {
    if (hz != kFrequencyOriginal && (hz < kFrequencyMin || hz > kFrequencyMax))
        return AudioResult::InvalidParam;
    std::lock_guard<std::mutex> lock(shared_->lock);
    frequency_ = hz;
    return AudioResult::Ok;
}

uint32_t MixerVoice::GetFrequency() const {
    std::lock_guard<std::mutex> lock(shared_->lock);
    return frequency_ == kFrequencyOriginal ? format_.samples_per_sec : frequency_;
}

AudioResult MixerVoice::SetNotificationPositions(const std::vector<NotifyPosition>& positions) {
    // The whole list is checked before any of it is stored, so one bad offset leaves the old
    // positions in place.
    for (const auto& n : positions)
        if (n.offset != kNotifyOnStop && n.offset >= Size())
            return AudioResult::InvalidParam;
    std::lock_guard<std::mutex> lock(shared_->lock);
    if (playing_)
        return AudioResult::InvalidCall;
    notify_ = positions;
    return AudioResult::Ok;
}

// Adds up to frames output frames of this voice to acc and advances its cursor. The caller holds
// the lock, and frames_ must not be 0 because it is used as a divisor below.
template <int kBits, int kChannels>
void MixerVoice::MixInto(int32_t* acc, size_t frames, uint32_t out_rate,
                         std::vector<std::shared_ptr<AudioEvent>>& fire) {
    constexpr int kBytes = kBits / 8;
    const uint8_t* data = data_->data();
    const uint32_t align = format_.block_align;
    const uint32_t rate = frequency_ == kFrequencyOriginal ? format_.samples_per_sec : frequency_;
    // Source frames per output frame in 32.32 fixed point: 22050 Hz into 44100 Hz gives
    // 0x80000000, half a frame.
    const uint64_t step = (static_cast<uint64_t>(rate) << 32) / out_rate;
    const uint64_t end = static_cast<uint64_t>(frames_) << 32;
    const uint32_t start_frame = static_cast<uint32_t>(position_ >> 32);
    uint64_t travelled = 0;  // frames passed, for the notifications
    bool ended = false;

    for (size_t i = 0; i < frames; ++i) {
        if (ramp_frames_ > 0) {
            if (--ramp_frames_ == 0) {
                TargetGains(&gain_left_, &gain_right_);
            } else {
                gain_left_ += ramp_left_;
                gain_right_ += ramp_right_;
            }
        }
        uint32_t idx = static_cast<uint32_t>(position_ >> 32);
        uint32_t frac = static_cast<uint32_t>(position_ >> 16) & 0xFFFF;
        // Past the last frame, interpolation runs toward the first frame when looping, which keeps
        // the seam smooth; a one-shot repeats its last frame and does not read beyond the data.
        uint32_t next = idx + 1 < frames_ ? idx + 1 : (looping_ ? 0 : idx);
        const uint8_t* p0 = data + static_cast<size_t>(idx) * align;
        const uint8_t* p1 = data + static_cast<size_t>(next) * align;
        int32_t l = ReadSample<kBits>(p0);
        int32_t r = kChannels == 2 ? ReadSample<kBits>(p0 + kBytes) : l;
        if (frac != 0) {
            int32_t l1 = ReadSample<kBits>(p1);
            int32_t r1 = kChannels == 2 ? ReadSample<kBits>(p1 + kBytes) : l1;
            l += static_cast<int32_t>((static_cast<int64_t>(l1 - l) * frac) >> 16);
            r += static_cast<int32_t>((static_cast<int64_t>(r1 - r) * frac) >> 16);
        }
        // The product needs 64 bits: 32768 times 65536 is already 2^31.
        acc[2 * i] += static_cast<int32_t>((static_cast<int64_t>(l) * gain_left_) >> 16);
        acc[2 * i + 1] += static_cast<int32_t>((static_cast<int64_t>(r) * gain_right_) >> 16);

        uint64_t before = position_ >> 32;
        position_ += step;
        // Counted before the cursor wraps, so the distance stays right across the loop point.
        travelled += (position_ >> 32) - before;
        if (position_ >= end) {
            if (looping_) {
                // A remainder and not one subtraction, since a high rate can step over a very
                // short buffer several times in one output frame. The fraction survives the wrap.
                position_ %= end;
            } else {
                ended = true;
                break;
            }
        }
    }

    if (!notify_.empty()) {
        const uint64_t size = static_cast<uint64_t>(frames_) * align;
        const uint64_t moved = travelled * align;
        const uint64_t from = static_cast<uint64_t>(start_frame) * align;
        for (const auto& n : notify_) {
            if (n.offset == kNotifyOnStop || !n.event)
                continue;
            // Distance ahead of the starting cursor, going round the end. In a looping buffer of
            // 100 bytes, from 80 to offset 10 is 30, so it fires once more than 30 bytes have
            // passed. An offset fires at most once per call, however many loops fit into it.
            uint64_t distance = (n.offset + size - from) % size;
            if (distance < moved)
                fire.push_back(n.event);
        }
    }
    if (ended) {
        // A one-shot stops at its end with the cursor back at the start.
        playing_ = false;
        looping_ = false;
        position_ = 0;
        CollectStopEvents(fire);
    }
}

Mixer::Mixer(uint32_t output_rate)
    : output_rate_(output_rate ? output_rate : 44100), shared_(std::make_shared<MixerVoice::Shared>()) {
    shared_->output_rate = output_rate_;
}

Mixer::~Mixer() = default;

std::shared_ptr<MixerVoice> Mixer::CreateVoice(const PcmFormat& format, uint32_t bytes, AudioResult* result) {
    auto fail = [result](AudioResult r) {
        if (result)
            *result = r;
        return nullptr;
    };
    // MixInto advances by block_align but reads by bits and channels, so the two must agree or it
    // would read outside a frame. 16-bit stereo must have 4.
    if (format.format_tag != kFormatPcm || (format.bits_per_sample != 8 && format.bits_per_sample != 16) ||
        (format.channels != 1 && format.channels != 2) ||
        format.block_align != format.channels * format.bits_per_sample / 8 ||
        format.samples_per_sec < kFrequencyMin || format.samples_per_sec > kFrequencyMax)
        return fail(AudioResult::BadFormat);
    // At least one whole frame is required, so the rounding below cannot leave an empty buffer.
    if (bytes < format.block_align || bytes > kMaxBufferBytes)
        return fail(AudioResult::InvalidParam);
    bytes -= bytes % format.block_align;
    std::shared_ptr<std::vector<uint8_t>> data;
    try {
        // Silence is the middle value 0x80 for unsigned 8-bit samples and 0 for signed 16-bit
        // ones.
        data = std::make_shared<std::vector<uint8_t>>(bytes, format.bits_per_sample == 8 ? 0x80 : 0);
    } catch (const std::bad_alloc&) {
        return fail(AudioResult::OutOfMemory);
    }
    if (result)
        *result = AudioResult::Ok;
    return std::shared_ptr<MixerVoice>(new MixerVoice(shared_, format, std::move(data)));
}

std::shared_ptr<MixerVoice> Mixer::Duplicate(const MixerVoice& source) {
    // The constructor takes the shared lock itself, so the voice must be made before the lock
    // below; std::mutex cannot be locked twice by one thread.
    auto voice = std::shared_ptr<MixerVoice>(new MixerVoice(shared_, source.format_, source.data_));
    std::lock_guard<std::mutex> lock(shared_->lock);
    voice->volume_ = source.volume_;
    voice->pan_ = source.pan_;
    voice->frequency_ = source.frequency_;
    voice->TargetGains(&voice->gain_left_, &voice->gain_right_);
    return voice;
}

void Mixer::Mix(int16_t* out, size_t frames) {
    if (acc_.size() < frames * 2)
        acc_.resize(frames * 2);
    std::fill(acc_.begin(), acc_.begin() + frames * 2, 0);
    fire_.clear();
    {
        std::lock_guard<std::mutex> lock(shared_->lock);
        for (MixerVoice* v : shared_->voices) {
            if (!v->playing_ || v->frames_ == 0)
                continue;
            bool stereo = v->format_.channels == 2;
            if (v->format_.bits_per_sample == 16)
                stereo ? v->MixInto<16, 2>(acc_.data(), frames, output_rate_, fire_)
                       : v->MixInto<16, 1>(acc_.data(), frames, output_rate_, fire_);
            else
                stereo ? v->MixInto<8, 2>(acc_.data(), frames, output_rate_, fire_)
                       : v->MixInto<8, 1>(acc_.data(), frames, output_rate_, fire_);
        }
    }
    // Clamping waits until the voices are summed: two at 30000 make 60000 and come out as 32767,
    // while opposite peaks can still cancel.
    for (size_t i = 0; i < frames * 2; ++i)
        out[i] = static_cast<int16_t>(std::clamp<int32_t>(acc_[i], -32768, 32767));
    for (auto& e : fire_)
        e->Set();
    // Drops the references so the mixer does not keep events alive until the next call.
    fire_.clear();
}

}  // namespace plat
