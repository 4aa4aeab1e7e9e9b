// TMovie plays one movie file: its pictures are copied each frame onto a target surface at
// the placed rectangle, and its sound plays through a streamed voice of the sound device.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/surface.h"

namespace plat {
class TDisplay;
class MixerVoice;
class MovieDecoder;
struct MovieFrame;
}  // namespace plat

struct TMovieRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

class TMovie {
public:
    TMovie();
    virtual ~TMovie();
    TMovie(const TMovie&) = delete;
    TMovie& operator=(const TMovie&) = delete;

    virtual bool Play();
    virtual bool TogglePause();
    virtual bool Stop();
    virtual void Pause();
    virtual void Resume();
    virtual bool SetDirectDraw(plat::TDisplay* directDraw);
    virtual int GetVolume();
    virtual int SetVolume(int volume);
    virtual void GetPosition(int32_t* x, int32_t* y) const;
    virtual void GetSize(int32_t* width, int32_t* height) const;
    virtual TMovieRect GetRect() const;
    virtual void SetPlacement(int32_t x, int32_t y, int32_t width, int32_t height);
    virtual void SetPlacement2(int32_t x, int32_t y, int32_t width, int32_t height);
    virtual bool Open(const std::u16string& fileName);
    virtual void Close();
    virtual bool IsRunning() const;
    virtual bool IsOpen() const;
    virtual bool Update(plat::TSurface* target, int32_t offsetX, int32_t offsetY);

    // Where Update draws at offset (0, 0): the placement, at the picture's own size when the
    // placed width or height is -1; sums past the 32-bit range stop at its ends.
    TMovieRect DrawnRect() const;

    // The movie surface's format, which a target of Update must share: made for the display
    // handed in, else 32-bit.
    plat::PixelFormat SurfaceFormat() const;

    // The movie's clock in milliseconds: the sound played, or the system clock without sound.
    int64_t StreamTime() const;
    // Where the clock comes from; tests step it by hand.
    static void SetClock(uint32_t (*clock)());
    // Runs that step the clock by hand (headless, one frame at a time) can have each Update wait
    // up to limitMs for the decoder to deliver the frame due and the sound just after it, so that
    // frame K is the same however busy the machine is; past the limit Update fails and closes.
    // 0, the default, never waits: the player's frame step never blocks.
    void SetDecoderWait(uint32_t limitMs) { decoderWaitMs_ = limitMs; }
    // Why the last Open failed, or why the decoder wait gave up.
    const std::string& LastError() const { return lastError_; }

private:
    bool Fail();
    void SetRunning(bool run);
    void Seek(int64_t ms);
    void FeedSound();
    void CountPlayedSound();
    void WriteSound();
    bool WaitForDecoder(int64_t now);
    bool CopyFrame(const plat::MovieFrame& frame);

    plat::TDisplay* directDraw_ = nullptr;
    std::u16string fileName_;
    int64_t savedTime_ = 0;
    int32_t x_ = 0;
    int32_t y_ = 0;
    int32_t width_ = -1;
    int32_t height_ = -1;
    std::shared_ptr<plat::TSurface> surface_;
    std::unique_ptr<plat::MovieDecoder> stream_;
    TMovieRect sourceRect_{0, 0, 320, 240};
    std::shared_ptr<plat::MixerVoice> audio_;
    bool hasAudio_ = false;

    // Playback clock state.
    bool running_ = false;
    int64_t startTime_ = 0;      // stream time at the last start
    int64_t stoppedTime_ = 0;    // stream time while not running
    uint32_t startClock_ = 0;    // system clock at the last start (no sound)
    uint64_t playedFrames_ = 0;  // sound frames played since the last start
    uint32_t lastCursor_ = 0;
    uint32_t writeCursor_ = 0;
    uint32_t buffered_ = 0;  // sound bytes written ahead of the play cursor
    const void* shownFrame_ = nullptr;
    int64_t shownTime_ = -1;
    bool hasPicture_ = false;  // the movie surface holds a frame (kept across seeks)
    uint32_t decoderWaitMs_ = 0;
    std::string lastError_;
};
