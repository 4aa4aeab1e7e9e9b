// Movie decoding for the movie player: a file is demuxed and decoded on a thread into a
// small queue of 32-bit frames and a ring of 44100 Hz 16-bit stereo sound, which the
// caller takes by time without waiting for the decoder (unless it asks to, on a stepped clock).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

// One decoded picture: pixels as 0xAARRGGBB words (alpha 255), rows of width words.
struct MovieFrame {
    int64_t timeMs = 0;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

class MovieDecoder {
public:
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;

    // Opens a host file; on failure returns null and puts the reason into *error.
    static std::unique_ptr<MovieDecoder> Open(const std::string& hostPath, std::string* error);
    virtual ~MovieDecoder() = default;

    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual bool HasAudio() const = 0;
    // Length in milliseconds, or -1 when the container does not say.
    virtual int64_t DurationMs() const = 0;

    // Restarts decoding at a position: drops queued frames and sound.
    virtual void Seek(int64_t ms) = 0;
    // The latest decoded frame whose time is <= ms, dropping older ones; null when none is due
    // yet (the previous frame stays on screen). Never blocks.
    virtual const MovieFrame* FrameAt(int64_t ms) = 0;
    // True once the decoder has delivered everything and no frame is left after ms.
    virtual bool Finished(int64_t ms) const = 0;
    // Takes up to frames stereo frames of decoded sound; gives what is ready, never blocks.
    virtual size_t ReadAudio(int16_t* dst, size_t frames) = 0;
    // True once no more sound will come until the next seek (the file is read and the sound taken).
    virtual bool AudioFinished() const = 0;
    // True when the decoder hit an error it cannot get past.
    virtual bool Failed() const = 0;
    // For runs whose clock is stepped by hand: waits up to timeoutMs until FrameAt(ms) gives the
    // frame due at ms (a later one is queued, or the file has ended) and audioFrames of sound are
    // ready (or no more will come); false when the time ran out. The player never calls it.
    virtual bool WaitForTime(int64_t ms, size_t audioFrames, uint32_t timeoutMs) = 0;
};

}  // namespace plat
