/*
 * Finds the format and sample data in RIFF WAVE streams and reads the data in pieces. The
 * WaveReader functions work on a reader the caller holds and must be called in order: open, start
 * the data, then read, with the data chunk's size counting down what is left. TWaveFile instead
 * walks the chunks once on opening, remembers where the data lies and tracks its own read
 * position. Both own their stream and read from its current position, so nothing else may move it
 * between reads.
 */
#include "media/wave_file.h"

#include <algorithm>
#include <vector>

#include "core/buffer_stream.h"
#include "core/file_stream.h"

namespace {

constexpr uint32_t kRiffHeader = 12;
constexpr uint32_t kChunkHeader = 8;
// The most of a "fmt " chunk that the format can use: the 18-byte base and 65,535 extra bytes.
constexpr uint32_t kMaxFmtUsed = kFmtChunkExSize + 0xFFFF;
constexpr uint32_t kSkipPiece = 4096;

// Adds in 64 bits, so a large offset can't wrap past the size test. On success the stream stands
// just after the n bytes, which callers use to read on without another seek.
bool ReadExact(TStream& s, uint64_t offset, void* out, uint32_t n) {
    return offset + n <= s.Size() && s.Seek(static_cast<int32_t>(offset), kSeekBegin) && s.Read(out, n) == n;
}

// Checks the RIFF header; end = the RIFF chunk's end as its header gives it. Chunks are held
// to that end, not to the file's: a data chunk that the file cuts short is still found, and
// its reads end where the file does.
bool ReadRiffHeader(TStream& s, uint64_t* end) {
    // The size field doesn't count the first 8 bytes, so a size of 36 puts the end at 44.
    uint8_t h[kRiffHeader];
    if (!ReadExact(s, 0, h, kRiffHeader) || !IsFourCc(h, "RIFF") || !IsFourCc(h + 8, "WAVE"))
        return false;
    *end = uint64_t(Le32(h + 4)) + kChunkHeader;
    return true;
}

// Finds the first chunk with the id between from and end. -1 none (the walk ends at end or
// where the file has no further chunk header), -2 a chunk reaches beyond the end, 0 found.
int FindChunk(TStream& s, uint64_t from, uint64_t end, const char* id, TWaveChunk* out) {
    uint64_t pos = from;
    while (pos + kChunkHeader <= end) {
        uint8_t h[kChunkHeader];
        if (!ReadExact(s, pos, h, kChunkHeader))
            return -1;
        uint32_t size = Le32(h + 4);
        uint64_t body = pos + kChunkHeader;
        // Tested before the id, so an oversized chunk of any kind ends the search.
        if (body + size > end)
            return -2;
        if (IsFourCc(h, id)) {
            out->offset = static_cast<uint32_t>(body);
            out->size = size;
            return 0;
        }
        // Chunks are padded to even length: a body at 20 with size 5 puts the next header at 26.
        // In 64 bits the position can't wrap, so the walk always moves forward.
        pos = body + size + (size & 1);
    }
    return -1;
}

}  // namespace

uint32_t WaveReaderOpen(const std::u16string& name, TWaveReader* reader, TWaveFormat* format,
                        TWaveChunk* riff) {
    auto file = std::make_unique<TFileStream>();
    if (!file->Open(name, kFileOpenRead))
        return kWaveErrorCannotOpen;
    return WaveReaderOpenStream(std::move(file), reader, format, riff);
}

// Takes over the stream, which is freed on failure. The reader, format and riff are written only
// after all checks have passed, so a failed open leaves them as they were.
uint32_t WaveReaderOpenStream(std::unique_ptr<TStream> stream, TWaveReader* reader, TWaveFormat* format,
                              TWaveChunk* riff) {
    if (!stream)
        return kWaveErrorCannotOpen;
    uint64_t end = 0;
    if (!ReadRiffHeader(*stream, &end))
        return kWaveErrorNotWave;
    TWaveChunk fmt;
    if (FindChunk(*stream, kRiffHeader, end, "fmt ", &fmt) != 0 || fmt.size < kFmtChunkPcmSize)
        return kWaveErrorNotWave;
    uint8_t base[kFmtChunkExSize] = {};
    if (!ReadExact(*stream, fmt.offset, base, kFmtChunkPcmSize))
        return kWaveErrorFormat;
    TWaveFormat f;
    TWaveFormat::FromChunk(base, kFmtChunkPcmSize, &f);
    if (f.format_tag != kWaveFormatPcm) {
        // ReadExact left the stream after the 16 base bytes, so this read gets the count of extra
        // bytes, and the one below gets the bytes themselves.
        if (fmt.size < kFmtChunkExSize || stream->Read(base + kFmtChunkPcmSize, 2) != 2)
            return kWaveErrorFormat;
        uint32_t extra = Le16(base + kFmtChunkPcmSize);
        // The extra bytes must fit in the chunk: a 50-byte chunk has room for 50 - 18 = 32.
        if (extra > fmt.size - kFmtChunkExSize)
            return kWaveErrorNotWave;
        f.extra.resize(extra);
        if (extra && stream->Read(f.extra.data(), extra) != extra)
            return kWaveErrorNotWave;
    }
    // The chunk's body starts at the "WAVE" tag; WaveReaderStartData adds 4 to that to reach the
    // first inner chunk at 12.
    riff->offset = 8;
    riff->size = static_cast<uint32_t>(end - 8);
    reader->stream = std::move(stream);
    reader->end = end;
    *format = std::move(f);
    return 0;
}

// Searches again from the first chunk, so it can be called repeatedly to return to the start of
// the data. skip is in bytes; data->size is then what remains after it, while data->offset stays
// at the chunk's start.
uint32_t WaveReaderStartData(TWaveReader* reader, TWaveChunk* data, const TWaveChunk& riff, uint32_t skip) {
    if (!reader->stream)
        return kWaveErrorCannotOpen;
    TWaveChunk found;
    if (FindChunk(*reader->stream, riff.offset + 4, reader->end, "data", &found) != 0)
        return kWaveErrorNotWave;
    *data = found;
    if (!reader->stream->Seek(static_cast<int32_t>(found.offset), kSeekBegin))
        return kWaveErrorEarlyEnd;
    // A null destination makes the read discard the bytes, and a skip beyond the chunk stops at
    // its end.
    if (skip > 0) {
        uint32_t read = 0;
        return WaveReaderRead(reader, skip, nullptr, data, &read);
    }
    return 0;
}

// Reads at most what data->size has left; at the end of the chunk it succeeds with zero bytes.
// When the stream runs short it returns an error with *bytes_read still 0, though data->size has
// already gone down.
uint32_t WaveReaderRead(TWaveReader* reader, uint32_t bytes, void* destination, TWaveChunk* data,
                        uint32_t* bytes_read) {
    *bytes_read = 0;
    uint32_t n = std::min(bytes, data->size);
    data->size -= n;
    if (destination) {
        if (reader->stream->Read(destination, n) != n)
            return kWaveErrorEarlyEnd;
    } else {
        // Skipping by reading shows whether the bytes really exist: 10000 bytes go as 4096, 4096
        // and 1808.
        uint8_t scratch[kSkipPiece];
        for (uint32_t left = n; left > 0;) {
            uint32_t piece = std::min(left, kSkipPiece);
            if (reader->stream->Read(scratch, piece) != piece)
                return kWaveErrorEarlyEnd;
            left -= piece;
        }
    }
    *bytes_read = n;
    return 0;
}

void WaveReaderClose(TWaveReader* reader) {
    reader->stream.reset();
    reader->end = 0;
}

TWaveFile::TWaveFile() = default;
TWaveFile::~TWaveFile() { TWaveFile::Close(); }

bool TWaveFile::OpenMemory(const void* data, uint32_t size) {
    Close();
    if (!data || size == 0)
        return false;
    // The stream takes a non-const pointer, but this class only reads and seeks through it.
    return OpenStream(std::make_unique<TBufferStream>(const_cast<void*>(data), size));
}

bool TWaveFile::Open(const std::u16string& path) {
    Close();
    auto file = std::make_unique<TFileStream>();
    if (!file->Open(path, kFileOpenRead))
        return false;
    // Close doesn't clear the name, so it keeps this path even if the content is then rejected.
    name_ = path;
    return OpenStream(std::move(file));
}

// Takes over the stream; if the chunks don't make a usable file, it is released and the object is
// left closed.
bool TWaveFile::OpenStream(std::unique_ptr<TStream> stream) {
    stream_ = std::move(stream);
    if (!stream_ || !FindChunks()) {
        Close();
        return false;
    }
    return true;
}

void TWaveFile::Close() {
    stream_.reset();
    format_ = TWaveFormat();
    have_format_ = false;
    data_offset_ = data_size_ = read_pos_ = 0;
    // -1 means no count is known yet; FindChunks relies on it to accept the first "fact" chunk.
    sample_count_ = -1;
}

// One walk gathers "fact", "fmt " and "data" in whatever order they come, keeping the first of
// each. The data chunk is only noted, not read, so it may claim more than the file holds.
bool TWaveFile::FindChunks() {
    uint64_t end = 0;
    if (!stream_ || !ReadRiffHeader(*stream_, &end))
        return false;
    sample_count_ = -1;
    have_format_ = false;
    bool have_data = false;
    uint64_t pos = kRiffHeader;
    while (pos + kChunkHeader <= end) {
        uint8_t h[kChunkHeader];
        if (!ReadExact(*stream_, pos, h, kChunkHeader))
            break;  // the file ends before the RIFF chunk does: no further chunk
        uint32_t size = Le32(h + 4);
        uint64_t body = pos + kChunkHeader;
        if (body + size > end)
            return false;  // reaches beyond the RIFF chunk
        if (sample_count_ < 0 && IsFourCc(h, "fact") && size >= 4) {
            uint8_t count[4];
            if (stream_->Read(count, 4) != 4)
                return false;
            // Capped to stay non-negative as a signed value, since a negative count means none.
            sample_count_ = static_cast<int32_t>(std::min<uint32_t>(Le32(count), INT32_MAX));
        } else if (!have_data && IsFourCc(h, "data")) {
            data_offset_ = static_cast<uint32_t>(body);
            data_size_ = size;
            have_data = true;
        } else if (!have_format_ && IsFourCc(h, "fmt ")) {
            // Only the base and the extra bytes its size field counts are used; the block is
            // never larger than what the file holds.
            uint32_t used = std::min(size, kMaxFmtUsed);
            // At least 18 zeroed bytes, even when the chunk has only the 16 base ones.
            std::vector<uint8_t> chunk(std::max<uint32_t>(kFmtChunkExSize, used), 0);
            if (stream_->Read(chunk.data(), used) != used ||
                !TWaveFormat::FromChunk(chunk.data(), used, &format_))
                return false;
            have_format_ = true;
        }
        pos = body + size + (size & 1);
    }
    if (!have_format_ || !have_data)
        return false;
    // Without a "fact" chunk the count can only be worked out for PCM: 1000 bytes at block_align 4
    // make 250. Other kinds are refused, and so is a zero block_align, which would divide by zero.
    if (sample_count_ < 0) {
        if (!format_.IsPcm() || format_.block_align == 0)
            return false;
        sample_count_ = static_cast<int32_t>(data_size_ / format_.block_align);
    }
    // Leaves the stream at the first data byte, ready for Read.
    return Rewind(0);
}

// skip is a byte offset from the start of the data, not from the current position, and is cut to
// the data size so that the subtraction in Read can't wrap.
bool TWaveFile::Rewind(uint32_t skip) {
    if (!stream_)
        return false;
    read_pos_ = std::min(skip, data_size_);
    return stream_->Seek(static_cast<int32_t>(data_offset_ + read_pos_), kSeekBegin);
}

// Returns the bytes it got, which may be fewer than asked; 0 at the end of the data or when
// closed. A null destination skips instead of copying.
uint32_t TWaveFile::Read(void* destination, uint32_t bytes) {
    if (!stream_)
        return 0;
    uint32_t n = std::min(bytes, data_size_ - read_pos_);
    if (n == 0)
        return 0;
    uint32_t got;
    if (destination) {
        got = stream_->Read(destination, n);
    } else {
        // Skips no further than the file goes (the data chunk may claim more).
        uint32_t here = stream_->Tell(), size = stream_->Size();
        // With the stream at 900 of 1000, a skip of 400 becomes 100; at or past the end it is 0
        // rather than a wrapped difference.
        got = std::min(n, here < size ? size - here : 0u);
        if (got && !stream_->Seek(static_cast<int32_t>(got), kSeekCurrent))
            got = 0;
    }
    // Counts what actually came, not what was asked, so the position still matches the stream
    // after a short read.
    read_pos_ += got;
    return got;
}
