/*
 * Plays sounds by streaming them through one looping mixer buffer, which a thread refills block by
 * block behind the play cursor. Play seeks the source, prefills the buffer, starts the thread and
 * then the voice; block notifications wake ThreadProc to call Refill, and the stop notification
 * makes it finish. The data comes through the virtual SourceOpen, SourceSeek, SourceRead and
 * SourceClose, given here for PCM WAVE, converted WAVE and Ogg Vorbis. play_position_ counts bytes
 * played, write_cursor_ is where new data goes, and ended_ says the source has run out; thread and
 * callers share them under SoundDeviceLock.
 */
#include "media/stream_sound.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/file_stream.h"
#include "media/sound_device.h"
#include "platform/clock.h"

namespace {

constexpr uint32_t kStopFadeMs = 50;
constexpr uint32_t kFramesPerBlockUnit = 1024;
// One entry for each block start but the first, one at the buffer's last byte and one for the
// stop: (kStreamBlocks - 1) + 1 + 1.
constexpr uint32_t kNotifyEntries = kStreamBlocks + 1;
// Consecutive decode errors after which a damaged Ogg stream is taken as ended.
constexpr int kMaxOggReadErrors = 8;

plat::AudioDevice* Audio() {
    TSoundDevice* d = TSoundDevice::Get();
    return d ? d->Audio() : nullptr;
}

uint32_t ParseDigits(const std::u16string& s, size_t* pos) {
    uint32_t value = 0;
    while (*pos < s.size() && s[*pos] >= u'0' && s[*pos] <= u'9') {
        value = value * 10 + static_cast<uint32_t>(s[*pos] - u'0');
        ++*pos;
    }
    return value;
}

}  // namespace

// Splits a name from its loop options: "a.ogg;is44100;it500" gives the name a.ogg, 44100 samples
// and 500 ms. The first unknown option ends the parse, and what follows it is ignored.
void ParseStreamOptions(const std::u16string& spec, std::u16string* name, uint32_t* loop_samples,
                        uint32_t* loop_ms) {
    *loop_samples = 0;
    *loop_ms = 0;
    size_t cut = spec.find(u';');
    *name = spec.substr(0, cut);
    size_t pos = cut;
    while (pos != std::u16string::npos && pos < spec.size() && spec[pos] == u';') {
        if (spec.compare(pos, 3, u";is") == 0) {
            pos += 3;
            *loop_samples = ParseDigits(spec, &pos);
        } else if (spec.compare(pos, 3, u";it") == 0) {
            pos += 3;
            *loop_ms = ParseDigits(spec, &pos);
        } else {
            break;
        }
    }
}

TStreamSound::TStreamSound() = default;

TStreamSound::~TStreamSound() { TStreamSound::Unload(); }

// Reads the flag without the lock. It stays true until the refill thread finishes, whatever the
// voice itself is doing.
bool TStreamSound::IsPlaying(int32_t) { return playing_.load(); }
bool TStreamSound::GetLoop(int32_t) { return loop_flag_ != 0; }
void TStreamSound::SetPan(int32_t pan, int32_t) { TStaticSound::SetPan(pan, 0); }
void TStreamSound::SetVolume(int32_t attenuation, int32_t) { TStaticSound::SetVolume(attenuation, 0); }
void TStreamSound::SetFrequency(int32_t frequency, int32_t) { TStaticSound::SetFrequency(frequency, 0); }
bool TStreamSound::LoadFile(const std::u16string& name, int32_t voices) { return Open(name, voices); }
bool TStreamSound::LoadResource(const std::u16string&, int32_t) { return false; }
bool TStreamSound::SetPlayRange(uint32_t, uint32_t, uint32_t) { return false; }

void TStreamSound::SetLoopStartBytes(uint32_t bytes) {
    loop_start_bytes_ = bytes;
    loop_start_samples_ = 0;
    loop_start_ms_ = 0;
}

// FillFromSource seeks by the sample count and GetPosition wraps by the byte count, so the two are
// set together. In 16-bit stereo, 1000 samples are 16 * 2 * 1000 / 8 = 4000 bytes.
void TStreamSound::SetLoopStartSamples(uint32_t samples) {
    loop_start_samples_ = samples;
    loop_start_ms_ = 0;
    loop_start_bytes_ = source_format_.block_align
                            ? static_cast<uint32_t>(uint64_t(source_format_.bits_per_sample) *
                                                    source_format_.channels * samples / 8)
                            : 0;
}

void TStreamSound::SetLoopStartMs(uint32_t ms) {
    loop_start_ms_ = ms;
    if (source_format_.block_align == 0) {
        loop_start_samples_ = loop_start_bytes_ = 0;
        return;
    }
    // 32-bit product, as the loop point has always been computed.
    uint32_t samples = source_format_.samples_per_sec * ms / 1000;
    SetLoopStartSamples(samples);
    // Set again because SetLoopStartSamples clears it.
    loop_start_ms_ = ms;
}

bool TStreamSound::Open(const std::u16string& name, int32_t) {
    given_stream_.reset();
    return OpenParsed(name);
}

// The name still supplies the loop options; only the data comes from the stream. A failed open
// drops the stream if the source has not already taken it.
bool TStreamSound::OpenStream(const std::u16string& name, std::unique_ptr<TStream> stream) {
    if (!stream)
        return false;
    given_stream_ = std::move(stream);
    bool ok = OpenParsed(name);
    if (!ok)
        given_stream_.reset();
    return ok;
}

// Refuses a sound that is already loaded, so Unload has to come first. Loop starts set before this
// call are replaced by those in spec. voices_made_ turns IsLoaded true, and is set only after
// CreateBuffer has succeeded.
bool TStreamSound::OpenParsed(const std::u16string& spec) {
    if (!Audio() || IsLoaded())
        return false;
    voices_wanted_ = 1;
    play_position_ = 0;
    loop_start_bytes_ = 0;
    std::u16string name;
    ParseStreamOptions(spec, &name, &loop_start_samples_, &loop_start_ms_);
    name_ = name;
    voices_.assign(1, TSoundVoice{});
    int32_t result = CreateBuffer();
    if (result != 0) {
        SourceClose();
        voices_.clear();
        return false;
    }
    voices_made_ = 1;
    Register();
    return true;
}

int32_t TStreamSound::CreateBuffer() {
    int32_t result = SourceOpen(name_);
    if (result != 0)
        return result;
    const TWaveFormat& f = source_format_;
    if (f.block_align == 0 || f.samples_per_sec == 0)
        return kStreamErrorOpen;
    play_position_ = 0;
    if (loop_start_ms_ > 0)
        loop_start_samples_ = f.samples_per_sec * loop_start_ms_ / 1000;  // 32-bit on purpose
    if (loop_start_samples_ > 0)
        loop_start_bytes_ =
            static_cast<uint32_t>(uint64_t(f.bits_per_sample) * f.channels * loop_start_samples_ / 8);
    // About 3/16 of a second in units of 1024 frames. At 44100 Hz that is 8268 frames, or 8 units,
    // and in 16-bit stereo a block of 8 * 1024 * 4 = 32768 bytes. Low rates can give 0 units, so
    // the block size takes at least 1.
    uint32_t units =
        (3 * uint64_t(f.block_align) * f.samples_per_sec) / 16 / f.block_align / kFramesPerBlockUnit;
    block_size_ = f.block_align * kFramesPerBlockUnit * std::max<uint32_t>(1, units);
    buffer_size_ = kStreamBlocks * block_size_;
    carry_ = 0;
    data_size_ = data_total_;
    length_ms_ = SoundLengthMs(data_total_,
                               f.avg_bytes_per_sec ? f.avg_bytes_per_sec : f.block_align * f.samples_per_sec);
    SoundDeviceLock lock;
    plat::AudioResult r;
    auto buffer = Audio()->GetMixer().CreateVoice(f.ToPcm(), buffer_size_, &r);
    if (!buffer)
        return kStreamErrorBuffer;
    voices_[0].buffer = std::move(buffer);
    ended_ = 0;
    write_cursor_ = 0;
    carry_ = 0;
    quit_ = 0;
    return 0;
}

// play_position_ keeps counting through loops, and this folds it back into the source. With 1000
// bytes of data and a loop start at 400, 1700 played bytes give (1700 - 400) % 600 + 400 = 500;
// with no loop start they give 700.
uint32_t TStreamSound::GetPosition() {
    if (data_size_ == 0)
        return 0;
    if (loop_start_bytes_ > 0 && loop_start_bytes_ < data_size_) {
        if (play_position_ > loop_start_bytes_)
            return static_cast<uint32_t>(
                (play_position_ - loop_start_bytes_) % (data_size_ - loop_start_bytes_) + loop_start_bytes_);
        return static_cast<uint32_t>(play_position_);
    }
    return static_cast<uint32_t>(play_position_ % data_size_);
}

// The refill thread must not be running here, as the source is moved before the lock is taken. A
// failed seek leaves the cursors as they were.
int32_t TStreamSound::SeekAndPrefill(uint32_t sample) {
    int32_t result = SourceSeek(sample);
    if (result != 0)
        return result;
    SoundDeviceLock lock;
    play_position_ = uint64_t(source_format_.bits_per_sample) * source_format_.channels * sample / 8;
    ended_ = 0;
    write_cursor_ = 0;
    carry_ = 0;
    // Has to match the voice's cursor set below, or UpdatePlayPosition would count the jump as
    // played bytes.
    last_play_cursor_ = 0;
    if (voices_[0].buffer)
        voices_[0].buffer->SetCurrentPosition(0);
    Prefill();
    // The last thread may have left this set, and a new one would then quit at once.
    quit_ = 0;
    return 0;
}

// Writes all of len but returns only the bytes that came from the source; the rest is silence.
uint32_t TStreamSound::FillFromSource(uint8_t* at, uint32_t len) {
    uint32_t got = 0;
    SourceRead(at, len, &got);
    got = std::min(got, len);
    if (got < len) {
        if (!loop_flag_) {
            ended_ = 1;
        } else {
            // A loop shorter than the gap is read more than once: len 1000 with 300 bytes left and
            // a loop of 400 takes 300, 400 and 300. A read of 0 ends it, since an empty loop part
            // would otherwise spin for ever.
            for (;;) {
                if (SourceSeek(loop_start_samples_) != 0)
                    break;
                uint32_t more = 0;
                SourceRead(at + got, len - got, &more);
                more = std::min(more, len - got);
                if (more == 0)
                    break;
                got += more;
                if (got == len)
                    break;
            }
        }
        std::memset(at + got, SilenceByte(), len - got);
    }
    return got;
}

int32_t TStreamSound::Prefill() {
    SoundDeviceLock lock;
    plat::MixerVoice* b = voices_.empty() ? nullptr : voices_[0].buffer.get();
    if (!b)
        return 1;
    uint32_t locked = 0;
    uint8_t* p = b->Lock(0, buffer_size_, &locked);
    if (!p)
        return 1;
    uint32_t got = FillFromSource(p, locked);
    b->Unlock();
    write_cursor_ += got;
    // A full buffer brings the writer round to 0; a shorter source leaves it where the data ends.
    if (write_cursor_ >= buffer_size_)
        write_cursor_ = 0;
    carry_ = 0;
    return 0;
}

// Writes a region that may run past the buffer end. In a buffer of 4000, 2000 bytes from 3000 go
// out as 1000 at 3000 and 1000 at 0.
uint32_t TStreamSound::FillRegion(uint32_t from, uint32_t len, bool silence) {
    plat::MixerVoice* b = voices_[0].buffer.get();
    uint32_t got = 0;
    while (len > 0) {
        uint32_t locked = 0;
        uint8_t* p = b->Lock(from, len, &locked);  // clipped at the buffer end
        if (!p)
            break;
        uint32_t n;
        if (silence) {
            std::memset(p, SilenceByte(), locked);
            n = locked;
        } else {
            n = FillFromSource(p, locked);
        }
        b->Unlock();
        got += n;
        if (n < locked)
            break;  // the source ended inside this piece; the rest is silence already
        len -= locked;
        from = (from + locked) % buffer_size_;
    }
    return got;
}

// Adds the distance moved since the last call. In a buffer of 4000, going from 3500 to 500 counts
// 4000 - 3500 + 500 = 1000. A whole turn between calls looks like no movement, so calls must come
// more often than that.
void TStreamSound::UpdatePlayPosition() {
    plat::MixerVoice* b = voices_[0].buffer.get();
    uint32_t cursor = b->GetCurrentPosition();
    uint32_t moved =
        cursor >= last_play_cursor_ ? cursor - last_play_cursor_ : buffer_size_ - last_play_cursor_ + cursor;
    play_position_ += moved;
    last_play_cursor_ = cursor;
}

// Returns false only when the voice has no buffer, which ends the thread.
bool TStreamSound::Refill() {
    SoundDeviceLock lock;
    plat::MixerVoice* b = voices_[0].buffer.get();
    if (!b)
        return false;
    UpdatePlayPosition();
    // Everything behind the block the play cursor is in may be written: a wake-up that came
    // late, or two that merged, still bring the writer up to the cursor.
    uint32_t play_block = last_play_cursor_ / block_size_ * block_size_;
    // Distance from the writer forward to the play block, round the buffer end: in a buffer of
    // 4000 with blocks of 1000, writer 1000 and play block 3000 give 2000. Equal positions give 0
    // and nothing is written.
    uint32_t region = (play_block + buffer_size_ - write_cursor_) % buffer_size_;
    if (!ended_) {
        if (region > 0) {
            uint32_t got = FillRegion(write_cursor_, region, false);
            write_cursor_ = (write_cursor_ + got) % buffer_size_;
            if (ended_) {
                // Silence behind the last data, up to the play block.
                uint32_t rest = (play_block + buffer_size_ - write_cursor_) % buffer_size_;
                FillRegion(write_cursor_, rest, true);
            }
        }
    } else if (region > 0) {
        // write_cursor_ stays at the end of the data, so each later wake-up writes silence from
        // there to the play block again.
        FillRegion(write_cursor_, region, true);
    }
    // The source runs out while the buffer may still hold unplayed data, so the voice goes on
    // until the played bytes reach the full size. Clearing the position lets the next Play start
    // from the beginning.
    if (ended_ && play_position_ >= data_size_) {
        play_position_ = 0;
        b->Stop();  // signals the quit event through the stop entry
    }
    return true;
}

int32_t TStreamSound::StartThread() {
    // New events for each playback, so a signal left from the last one cannot wake this thread.
    refill_event_ = std::make_shared<plat::AudioEvent>();
    quit_event_ = std::make_shared<plat::AudioEvent>();
    std::vector<plat::NotifyPosition> entries;
    entries.reserve(kNotifyEntries);
    for (uint32_t i = 1; i < kStreamBlocks; ++i)
        entries.push_back({block_size_ * i, refill_event_});
    // An offset of buffer_size_ lies outside the buffer, so the end of the last block is marked by
    // its last byte.
    entries.push_back({buffer_size_ - 1, refill_event_});
    entries.push_back({plat::kNotifyOnStop, quit_event_});
    plat::AudioResult r;
    {
        SoundDeviceLock lock;
        r = voices_[0].buffer->SetNotificationPositions(entries);
    }
    if (r != plat::AudioResult::Ok) {
        refill_event_.reset();
        quit_event_.reset();
        return static_cast<int32_t>(SoundResultOf(r));
    }
    try {
        thread_ = std::thread(&TStreamSound::ThreadProc, this);
    } catch (const std::system_error&) {
        return -1;
    }
    return 0;
}

void TStreamSound::ThreadProc() {
    // Bare pointers will do because the events are replaced or dropped only after JoinThread.
    plat::AudioEvent* events[2] = {refill_event_.get(), quit_event_.get()};
    for (;;) {
        {
            SoundDeviceLock lock;
            if (quit_)
                break;
        }
        int which = plat::WaitForAudioEvents(events, 2, plat::kWaitForever);
        if (which == 0) {
            if (!Refill())
                break;
        } else {
            SoundDeviceLock lock;
            quit_ = 1;
        }
    }
    SoundDeviceLock lock;
    // Cleared here so that a playback that ends by itself also turns IsPlaying false.
    playing_ = false;
    if (voices_[0].buffer) {
        voices_[0].buffer->Stop();
        voices_[0].buffer->SetCurrentPosition(0);
    }
}

// Must not be called while holding the device lock: the thread takes it to finish, and both would
// wait for ever. A thread that ended by itself still has to be joined before thread_ is assigned
// or destroyed, or the program terminates.
void TStreamSound::JoinThread() {
    if (thread_.joinable())
        thread_.join();
}

// Starts from play_position_: 0 after Stop or a natural end, the kept place after Pause. Buffer
// and thread are made ready before the voice moves its cursor. Returns 0 or -1.
int32_t TStreamSound::Play(bool loop, int32_t) {
    if (!IsLoaded() || !Audio())
        return -1;
    if (playing_)
        Stop(kAllVoices);
    JoinThread();  // a playback that ended by itself
    loop_flag_ = loop ? 1 : 0;
    uint32_t position = GetPosition();
    uint32_t frame_bits = uint32_t(source_format_.bits_per_sample) * source_format_.channels;
    uint32_t sample = frame_bits ? static_cast<uint32_t>(uint64_t(position) * 8 / frame_bits) : 0;
    // A failed seek would play whatever the buffer still holds.
    if (SeekAndPrefill(sample) != 0)
        return -1;
    // Set before the thread exists, because the thread clears it on ending and a later store would
    // hide that.
    playing_ = true;
    if (StartThread() != 0) {
        playing_ = false;
        return -1;
    }
    // On failure no voice plays and no stop signal can be counted on, so quit_ and the event are
    // set by hand to let the join return.
    if (TStaticSound::Play(true, 0) < 0) {
        {
            SoundDeviceLock lock;
            quit_ = 1;
        }
        quit_event_->Set();
        JoinThread();
        playing_ = false;
        return -1;
    }
    // The buffer itself always loops; Resume must replay the stream as it was asked for.
    voices_[0].loop = loop_flag_;
    return 0;
}

// Returns true for any loaded stream, playing or not, unlike the base version. Stopping the voice
// fires the stop entry, which ends the thread.
bool TStreamSound::Stop(int32_t) {
    if (!IsLoaded())
        return false;
    voices_[0].paused = 0;  // stopped while suspended: Resume must not restart it
    if (playing_) {
        {
            SoundDeviceLock lock;
            plat::MixerVoice* b = voices_[0].buffer.get();
            int32_t attenuation = voices_[0].attenuation;
            // From attenuation 0 the step is 10000 / 50 = 200, so after 49 ms the volume is -9800.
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
        TStaticSound::SetVolume(attenuation_, kAllVoices);
    }
    JoinThread();
    SoundDeviceLock lock;
    // Cleared after the join, since a last Refill could still add to it.
    play_position_ = 0;
    return true;
}

bool TStreamSound::Pause(int32_t) {
    if (!IsLoaded() || !playing_)
        return false;
    {
        SoundDeviceLock lock;
        // Taken before the stop, because the ending thread rewinds the voice and the place would
        // be lost. The next Play seeks to it.
        UpdatePlayPosition();
        voices_[0].buffer->Stop();
    }
    JoinThread();
    return true;
}

// The thread uses the voice, the events and the source, so it is joined before any of them is
// released.
void TStreamSound::Unload() {
    if (voices_made_ == 0 && !registered_)
        return;
    if (playing_)
        Stop(kAllVoices);
    JoinThread();
    ReleaseBuffers();
    refill_event_.reset();
    quit_event_.reset();
    SourceClose();
    given_stream_.reset();
    Unregister();
    play_position_ = 0;
    ended_ = 0;
    write_cursor_ = last_play_cursor_ = carry_ = 0;
    loop_start_bytes_ = loop_start_samples_ = loop_start_ms_ = 0;
    data_size_ = data_total_ = 0;
}

// ---- PCM WAVE source

int32_t TStreamSound::SourceOpen(const std::u16string& name) {
    uint32_t r = HasGivenStream()
                     ? WaveReaderOpenStream(TakeGivenStream(), &reader_, &source_format_, &riff_chunk_)
                     : WaveReaderOpen(name, &reader_, &source_format_, &riff_chunk_);
    if (r != 0)
        return kStreamErrorOpen;
    if (source_format_.format_tag != kWaveFormatPcm) {
        SourceClose();
        return kStreamErrorNotPcm;
    }
    if (WaveReaderStartData(&reader_, &data_chunk_, riff_chunk_, 0) != 0) {
        SourceClose();
        return kStreamErrorOpen;
    }
    data_total_ = data_chunk_.size;
    return 0;
}

int32_t TStreamSound::SourceSeek(uint32_t sample) {
    uint64_t skip = uint64_t(source_format_.bits_per_sample) * source_format_.channels * sample / 8;
    // Kept within the data, so the cast to 32 bits below loses nothing.
    skip = std::min<uint64_t>(skip, data_total_);
    return WaveReaderStartData(&reader_, &data_chunk_, riff_chunk_, static_cast<uint32_t>(skip)) == 0 ? 0 : 1;
}

// FillFromSource ignores the result and goes by bytes_read, so the count must be set on every
// path.
int32_t TStreamSound::SourceRead(void* destination, uint32_t bytes, uint32_t* bytes_read) {
    if (!reader_.stream) {
        *bytes_read = 0;
        return 1;
    }
    return static_cast<int32_t>(WaveReaderRead(&reader_, bytes, destination, &data_chunk_, bytes_read));
}

void TStreamSound::SourceClose() {
    WaveReaderClose(&reader_);
    source_format_ = TWaveFormat();
}

// ---- converted WAVE source

TWaveStreamSound::TWaveStreamSound() = default;
// Unload runs here so that its virtual SourceClose still reaches this class; from the base
// destructor it would reach the base version. TOggStreamSound does the same.
TWaveStreamSound::~TWaveStreamSound() { TStreamSound::Unload(); }

bool TWaveStreamSound::OpenConverter() {
    TSoundDevice* d = TSoundDevice::Get();
    if (!d)
        return false;
    const TWaveFormat& out = d->PrimaryFormat();
    // About a sixteenth of three seconds of output per conversion, in whole output frames.
    uint32_t block = 3 * out.block_align * out.samples_per_sec / 16;
    // Rounded up to whole frames: 3 * 4 * 44100 / 16 = 33075 becomes 33076.
    block = (block + out.block_align - 1) / out.block_align * out.block_align;
    converter_.SetFormats(file_.Format(), out, block);
    converter_.SetSourceTotal(file_.DataSize());
    converter_.SetSourceFrames(static_cast<uint32_t>(file_.SampleCount()));
    return converter_.Open(0);
}

int32_t TWaveStreamSound::SourceOpen(const std::u16string& name) {
    bool opened = HasGivenStream() ? file_.OpenStream(TakeGivenStream()) : file_.Open(name);
    if (!opened)
        return kStreamErrorOpen;
    if (!OpenConverter()) {
        file_.Close();
        return kStreamErrorConvert;
    }
    const TWaveFormat& out = TSoundDevice::Get()->PrimaryFormat();
    // From here on the base class counts converted bytes: its positions, loop points and block
    // size are in the device's format.
    source_format_ = out;
    // The converted length: the file's frames at the device's rate, not at the file's.
    uint64_t frames = TAcmConverter::ConvertedFrames(static_cast<uint32_t>(file_.SampleCount()),
                                                     file_.Format().samples_per_sec, out.samples_per_sec);
    data_total_ = static_cast<uint32_t>(std::min<uint64_t>(frames * out.block_align, 0xFFFFFFFFu / 2));
    return 0;
}

// Gets to a sample by reopening the converter, rewinding the file and throwing output away, so the
// cost grows with the distance, also each time a loop goes back to its start.
int32_t TWaveStreamSound::SourceSeek(uint32_t sample) {
    converter_.Close();
    if (!OpenConverter())
        return kStreamErrorConvert;
    file_.Rewind(0);
    if (sample > 0) {
        // Discard converted output, counted in output bytes (for ADPCM these differ from file bytes).
        uint64_t skip = uint64_t(source_format_.block_align) * sample;
        while (skip > 0) {
            // Sample 600000 at 4 bytes a frame is 2400000 bytes, skipped as two pieces of 1048576
            // and one of 302848. A short piece means the source ran out.
            uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(skip, 1u << 20));
            uint32_t got = converter_.Convert(nullptr, piece);
            skip -= got;
            if (got < piece)
                break;
        }
    }
    return 0;
}

// Reports success in every case; a count below bytes is the only sign of the end.
int32_t TWaveStreamSound::SourceRead(void* destination, uint32_t bytes, uint32_t* bytes_read) {
    *bytes_read = converter_.Convert(destination, bytes);
    return 0;
}

void TWaveStreamSound::SourceClose() {
    converter_.Close();
    file_.Close();
}

// ---- Ogg Vorbis source

struct TOggStreamSound::Vorbis {
    std::unique_ptr<TStream> stream;
    OggVorbis_File file;
    bool open = false;

    static size_t Read(void* ptr, size_t size, size_t count, void* self) {
        auto* v = static_cast<Vorbis*>(self);
        size_t bytes = size * count;
        if (bytes == 0)
            return 0;
        uint32_t got = v->stream->Read(ptr, static_cast<uint32_t>(std::min<size_t>(bytes, 1u << 30)));
        // vorbisfile tells an end from a failure by errno. A source that gives nothing before
        // the size it claims (a file cut while open) is a failure: taken as an end, vorbisfile's
        // backward page search starts again at the same place for ever.
        errno = got == 0 && v->stream->Tell() < v->stream->Size() ? EIO : 0;
        return got / size;
    }
    static int Seek(void* self, ogg_int64_t offset, int whence) {
        auto* v = static_cast<Vorbis*>(self);
        int origin = whence == SEEK_SET ? kSeekBegin : whence == SEEK_CUR ? kSeekCurrent : kSeekEnd;
        // The stream's Seek is given a signed 32-bit offset, so a larger one is refused rather
        // than cut.
        if (offset < INT32_MIN || offset > INT32_MAX)
            return -1;
        return v->stream->Seek(static_cast<int32_t>(offset), origin) ? 0 : -1;
    }
    static long Tell(void* self) { return static_cast<long>(static_cast<Vorbis*>(self)->stream->Tell()); }
};

TOggStreamSound::TOggStreamSound() = default;
TOggStreamSound::~TOggStreamSound() { TStreamSound::Unload(); }

int32_t TOggStreamSound::SourceOpen(const std::u16string& name) {
    auto vorbis = std::make_unique<Vorbis>();
    if (HasGivenStream()) {
        vorbis->stream = TakeGivenStream();
    } else {
        auto file = std::make_unique<TFileStream>();
        if (!file->Open(name, kFileOpenRead))
            return kStreamErrorOpen;
        vorbis->stream = std::move(file);
    }
    // No close callback, as the Vorbis struct owns the stream. It is also what each callback
    // receives, so it must keep its address; moving the unique_ptr later does not change that.
    ov_callbacks callbacks{&Vorbis::Read, &Vorbis::Seek, nullptr, &Vorbis::Tell};
    if (ov_open_callbacks(vorbis.get(), &vorbis->file, nullptr, 0, callbacks) < 0)
        return kStreamErrorConvert;  // the stream closes with vorbis
    vorbis->open = true;
    vorbis_info* info = ov_info(&vorbis->file, -1);
    ogg_int64_t total = ov_pcm_total(&vorbis->file, -1);
    if (!info || info->channels < 1 || info->channels > 2 || info->rate <= 0 || total < 0) {
        // Dropping the struct would not release what vorbisfile allocated, so an opened file is
        // cleared by hand.
        ov_clear(&vorbis->file);
        return kStreamErrorConvert;
    }
    source_format_ =
        TWaveFormat::Pcm(static_cast<uint16_t>(info->channels), static_cast<uint32_t>(info->rate), 16);
    data_total_ =
        static_cast<uint32_t>(std::min<ogg_int64_t>(total * source_format_.block_align, 0x7FFFFFFF));
    vorbis_ = std::move(vorbis);
    return 0;
}

int32_t TOggStreamSound::SourceSeek(uint32_t sample) {
    if (!vorbis_)
        return kStreamErrorOpen;
    if (!ov_seekable(&vorbis_->file))
        return 0;  // plays on from where it is
    return ov_pcm_seek(&vorbis_->file, sample) == 0 ? 0 : kStreamErrorConvert;
}

int32_t TOggStreamSound::SourceRead(void* destination, uint32_t bytes, uint32_t* bytes_read) {
    *bytes_read = 0;
    if (!vorbis_)
        return 0;
    auto* dst = static_cast<char*>(destination);
    uint32_t done = 0;
    int errors = 0;
    while (done < bytes) {
        int section = 0;
        // Asks for little-endian, 2-byte, signed samples, matching the 16-bit format set in
        // SourceOpen. One call may give less than was asked, hence the loop.
        long n = ov_read(&vorbis_->file, dst + done, static_cast<int>(bytes - done), 0, 2, 1, &section);
        if (n == 0)
            break;
        if (n < 0) {
            // A hole is skipped; a stream that keeps failing is taken as ended.
            if (++errors >= kMaxOggReadErrors)
                break;
            continue;
        }
        // Only failures in a row count: the eighth ends the read, and one good read starts the
        // count anew.
        errors = 0;
        done += static_cast<uint32_t>(n);
    }
    *bytes_read = done;
    return 0;
}

void TOggStreamSound::SourceClose() {
    // Comes before the reset, which frees the struct that holds the file state and its stream.
    if (vorbis_ && vorbis_->open)
        ov_clear(&vorbis_->file);
    vorbis_.reset();
    source_format_ = TWaveFormat();
}
