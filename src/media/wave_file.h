// Reading RIFF WAVE data in order for streaming: the four plain reader functions that
// TStreamSound uses for PCM, and TWaveFile, which walks the chunks once and reads the
// "data" chunk from any position (file or memory, so archive members stream too).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "media/wave_format.h"

class TStream;

// Reader result codes.
constexpr uint32_t kWaveErrorNoMemory = 0xE000;
constexpr uint32_t kWaveErrorCannotOpen = 0xE100;
constexpr uint32_t kWaveErrorNotWave = 0xE101;
constexpr uint32_t kWaveErrorFormat = 0xE102;
constexpr uint32_t kWaveErrorEarlyEnd = 0xE103;

// An open WAVE file of the reader functions.
struct TWaveReader {
    std::unique_ptr<TStream> stream;
    uint64_t end = 0;  // end of the RIFF chunk, as its header gives it
};

// A chunk's place; for the data chunk, size counts down the bytes not yet read.
struct TWaveChunk {
    uint32_t offset = 0;  // of the chunk's body
    uint32_t size = 0;
};

// Opens a WAVE file (or takes an open stream with WaveReaderOpenStream) and reads its format.
uint32_t WaveReaderOpen(const std::u16string& name, TWaveReader* reader, TWaveFormat* format,
                        TWaveChunk* riff);
uint32_t WaveReaderOpenStream(std::unique_ptr<TStream> stream, TWaveReader* reader, TWaveFormat* format,
                              TWaveChunk* riff);
// Finds the "data" chunk and skips skip bytes of it; kWaveErrorNotWave when there is none.
uint32_t WaveReaderStartData(TWaveReader* reader, TWaveChunk* data, const TWaveChunk& riff, uint32_t skip);
// Reads up to bytes of the data chunk (null destination skips).
uint32_t WaveReaderRead(TWaveReader* reader, uint32_t bytes, void* destination, TWaveChunk* data,
                        uint32_t* bytes_read);
void WaveReaderClose(TWaveReader* reader);

class TWaveFile {
public:
    TWaveFile();
    virtual ~TWaveFile();
    TWaveFile(const TWaveFile&) = delete;
    TWaveFile& operator=(const TWaveFile&) = delete;

    // Reads from a caller's block that must outlive the file.
    virtual bool OpenMemory(const void* data, uint32_t size);
    virtual bool Open(const std::u16string& path);
    virtual void Close();
    virtual bool Rewind(uint32_t skip);
    virtual uint32_t Read(void* destination, uint32_t bytes);
    virtual bool FindChunks();
    // Reads from a stream it takes over (a file or an archive member).
    virtual bool OpenStream(std::unique_ptr<TStream> stream);

    const TWaveFormat& Format() const { return format_; }
    uint32_t DataSize() const { return data_size_; }
    uint32_t DataOffset() const { return data_offset_; }
    // Frames in the data: the "fact" count, or data size / block align for PCM.
    int32_t SampleCount() const { return sample_count_; }
    uint32_t Position() const { return read_pos_; }

private:
    std::u16string name_;
    std::unique_ptr<TStream> stream_;
    uint32_t data_offset_ = 0;
    uint32_t data_size_ = 0;
    int32_t sample_count_ = -1;
    uint32_t read_pos_ = 0;
    TWaveFormat format_;
    bool have_format_ = false;
};
