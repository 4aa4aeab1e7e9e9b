// Streamed sounds: one looping mixer voice of about three seconds in 16 blocks, refilled
// by a thread of its own from a source (PCM WAVE, any WAVE through the converter, or Ogg
// Vorbis) as the play cursor passes each block; names may carry loop options (";is", ";it").
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "media/acm_converter.h"
#include "media/static_sound.h"
#include "media/wave_file.h"
#include "platform/audio_event.h"

#include "core/stream.h"

// Open errors of the sources.
constexpr int32_t kStreamErrorOpen = -100;
constexpr int32_t kStreamErrorNotPcm = -101;
constexpr int32_t kStreamErrorBuffer = -102;
constexpr int32_t kStreamErrorConvert = -103;

constexpr uint32_t kStreamBlocks = 16;

class TStreamSound : public TStaticSound {
public:
    TStreamSound();
    ~TStreamSound() override;

    bool IsPlaying(int32_t voice) override;
    bool GetLoop(int32_t voice) override;
    void SetPan(int32_t pan, int32_t voice) override;
    void SetVolume(int32_t attenuation, int32_t voice) override;
    void SetFrequency(int32_t frequency, int32_t voice) override;
    bool LoadFile(const std::u16string& name, int32_t voices) override;
    bool LoadResource(const std::u16string& name, int32_t voices) override;
    void Unload() override;
    int32_t Play(bool loop, int32_t voice) override;
    bool Stop(int32_t voice) override;
    bool Pause(int32_t voice) override;

    virtual void SetLoopStartBytes(uint32_t bytes);
    virtual void SetLoopStartSamples(uint32_t samples);
    virtual void SetLoopStartMs(uint32_t ms);
    virtual uint32_t GetPosition();
    // Streams refuse this three-argument operation of the buffer family.
    virtual bool SetPlayRange(uint32_t a, uint32_t b, uint32_t c);
    virtual int32_t CreateBuffer();
    // Seeks the source and fills the buffer from there; non-zero when the seek failed.
    virtual int32_t SeekAndPrefill(uint32_t sample);
    virtual int32_t Prefill();
    virtual int32_t SourceOpen(const std::u16string& name);
    virtual int32_t SourceSeek(uint32_t sample);
    virtual int32_t SourceRead(void* destination, uint32_t bytes, uint32_t* bytes_read);
    virtual void SourceClose();

    // Opens the name (options cut off) as a stream; the voice count is ignored.
    bool Open(const std::u16string& name, int32_t voices);
    // The same over a stream that is already open (a file or an archive member), which the
    // sound keeps; name carries the options and names the sound.
    bool OpenStream(const std::u16string& name, std::unique_ptr<TStream> stream);

    uint32_t BlockSize() const { return block_size_; }
    uint32_t BufferSize() const { return buffer_size_; }
    uint32_t LoopStartBytes() const { return loop_start_bytes_; }
    uint32_t LoopStartSamples() const { return loop_start_samples_; }
    const TWaveFormat& SourceFormat() const { return source_format_; }

protected:
    // Takes the stream handed to OpenStream, for the source to read from.
    std::unique_ptr<TStream> TakeGivenStream() { return std::move(given_stream_); }
    bool HasGivenStream() const { return given_stream_ != nullptr; }

    TWaveFormat source_format_;
    uint32_t data_total_ = 0;  // set by the source's open: bytes of PCM it delivers

private:
    bool OpenParsed(const std::u16string& name);
    int32_t StartThread();
    void JoinThread();
    void ThreadProc();
    bool Refill();
    void UpdatePlayPosition();
    // Fills len bytes at the write cursor from the source (looping when asked); returns the
    // source bytes that came.
    uint32_t FillFromSource(uint8_t* at, uint32_t len);
    uint32_t FillRegion(uint32_t from, uint32_t len, bool silence);
    uint8_t SilenceByte() const { return source_format_.bits_per_sample == 8 ? 0x80 : 0; }

    std::thread thread_;
    std::shared_ptr<plat::AudioEvent> refill_event_;
    std::shared_ptr<plat::AudioEvent> quit_event_;
    uint32_t streaming_flags_ = kSoundCapsGlobalFocus;
    uint8_t loop_flag_ = 0;
    std::atomic<bool> playing_{false};
    uint32_t loop_start_bytes_ = 0;
    uint32_t loop_start_samples_ = 0;
    uint32_t loop_start_ms_ = 0;
    uint64_t play_position_ = 0;  // bytes of source the play cursor has passed, unwrapped
    uint8_t ended_ = 0;
    uint32_t last_play_cursor_ = 0;
    uint8_t quit_ = 0;
    uint32_t write_cursor_ = 0;
    uint32_t buffer_size_ = 0;
    uint32_t block_size_ = 0;
    uint32_t carry_ = 0;
    TWaveReader reader_;
    TWaveChunk riff_chunk_;
    TWaveChunk data_chunk_;
    std::unique_ptr<TStream> given_stream_;
};

// A WAVE of any supported kind, converted to the device's format as it streams.
class TWaveStreamSound : public TStreamSound {
public:
    TWaveStreamSound();
    ~TWaveStreamSound() override;
    int32_t SourceOpen(const std::u16string& name) override;
    int32_t SourceSeek(uint32_t sample) override;
    int32_t SourceRead(void* destination, uint32_t bytes, uint32_t* bytes_read) override;
    void SourceClose() override;

private:
    class FileConverter : public TAcmConverter {
    public:
        explicit FileConverter(TWaveFile& file) : file_(file) {}
        uint32_t ReadSource(void* destination, uint32_t bytes) override {
            return file_.Read(destination, bytes);
        }

    private:
        TWaveFile& file_;
    };
    bool OpenConverter();

    TWaveFile file_;
    FileConverter converter_{file_};
};

// An Ogg Vorbis stream decoded by vorbisfile over a stream (file or archive member).
class TOggStreamSound : public TStreamSound {
public:
    TOggStreamSound();
    ~TOggStreamSound() override;
    int32_t SourceOpen(const std::u16string& name) override;
    int32_t SourceSeek(uint32_t sample) override;
    int32_t SourceRead(void* destination, uint32_t bytes, uint32_t* bytes_read) override;
    void SourceClose() override;

private:
    struct Vorbis;
    std::unique_ptr<Vorbis> vorbis_;
};

// Splits "name;is44100;it1500" into the name and the loop starts it asks for (0 = none).
void ParseStreamOptions(const std::u16string& spec, std::u16string* name, uint32_t* loop_samples,
                        uint32_t* loop_ms);
