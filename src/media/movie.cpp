/*
 * Plays one movie against a single clock, with Update as the step that drives it. Open sets up the
 * decoder, a surface for the picture and, where possible, a sound voice; Seek and SetRunning then
 * move and start the clock. Each Update counts the sound played, reads the time, refills the sound
 * ring and copies the frame due to the surface, which it stretches onto the target. The ring
 * counters, running_ and the start and stop times are shared by these steps, so their order
 * matters. A failed step or the end of the stream closes the movie, and Open is needed again.
 */
#include "media/movie.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/path.h"
#include "core/wide_string.h"
#include "graphics/pixel_format.h"
#include "media/sound_device.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/mixer.h"
#include "platform/movie_decoder.h"
#include "platform/program_folder.h"

namespace {

constexpr uint32_t kRingBytes = 44100 * 4;  // one second of 16-bit stereo
constexpr uint32_t kFrameBytes = 4;
// 8820 bytes, or 2205 whole frames; a value that is not a multiple of kFrameBytes would split a
// sample pair.
constexpr uint32_t kLowWaterBytes = 44100 * 4 / 20;  // below 50 ms buffered, pad with silence
constexpr uint32_t kWaitLeadBytes = 44100 * 4 / 10;  // sound kept ahead when the decoder is waited for

// Movie names are in the system's form; relative ones are taken from the game folder.
std::string MovieHostPath(const std::u16string& name) {
    std::u16string path = MakeAbsolutePath(ExtractFolder(plat::ModuleFileName()), name);
    return ToHostPath(path);
}

int32_t Saturate(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

uint32_t SystemClock() { return plat::TimeMs(); }
// One clock for all movies. startClock_ holds a reading of it, so changing it under a running
// silent movie makes the stream time jump.
uint32_t (*g_clock)() = SystemClock;

}  // namespace

void TMovie::SetClock(uint32_t (*clock)()) { g_clock = clock ? clock : SystemClock; }

TMovie::TMovie() = default;

TMovie::~TMovie() { Close(); }

// Lets a caller close and report failure in one statement. Close leaves lastError_ alone, so a
// message set beforehand can still be read.
bool TMovie::Fail() {
    Close();
    return false;
}

// The name is stored even if opening fails, because SetDirectDraw opens the same file again from
// fileName_. A movie that opens is stopped at time 0 and has no picture yet.
bool TMovie::Open(const std::u16string& fileName) {
    fileName_ = fileName;
    lastError_.clear();
    if (IsOpen())
        Close();
    std::string error;
    stream_ = plat::MovieDecoder::Open(MovieHostPath(fileName), &error);
    if (!stream_) {
        lastError_ = error;
        return Fail();
    }
    const int w = stream_->Width();
    const int h = stream_->Height();
    if (directDraw_) {
        // A failed call drops the surface, so the one check below serves both ways of making it.
        if (directDraw_->CreateOffscreenSurface(w, h, false, surface_) != plat::display_result::Ok)
            surface_.reset();
    } else {
        surface_ = plat::TSurface::Create(w, h, plat::pixel_formats::Xrgb32);
    }
    if (!surface_) {
        lastError_ = "cannot make the movie surface";
        return Fail();
    }
    sourceRect_ = TMovieRect{0, 0, w, h};

    hasAudio_ = false;
    TSoundDevice* device = TSoundDevice::Get();
    // Sound is optional: without a device or a voice the movie still opens, and StreamTime runs on
    // g_clock instead.
    if (stream_->HasAudio() && device && device->Audio()) {
        plat::PcmFormat format;  // 44100 Hz, 16-bit, stereo
        plat::AudioResult result;
        audio_ = device->Audio()->GetMixer().CreateVoice(format, kRingBytes, &result);
        hasAudio_ = audio_ != nullptr;
    }
    running_ = false;
    startTime_ = 0;
    stoppedTime_ = 0;
    hasPicture_ = false;
    return true;
}

// Can be called at any time, even twice. The voice is stopped before it is released, and
// shownFrame_ goes with the decoder whose frame it points to. Placement, file name, savedTime_ and
// lastError_ survive.
void TMovie::Close() {
    if (IsRunning())
        Stop();
    if (audio_)
        audio_->Stop();
    audio_.reset();
    hasAudio_ = false;
    stream_.reset();
    surface_.reset();
    running_ = false;
    shownFrame_ = nullptr;
    hasPicture_ = false;
}

bool TMovie::IsOpen() const { return stream_ != nullptr; }

bool TMovie::IsRunning() const { return IsOpen() && running_; }

// With sound the result is as fresh as the last CountPlayedSound: a start at 2000 ms and 22050
// frames played give 2500 ms.
int64_t TMovie::StreamTime() const {
    if (!running_)
        return stoppedTime_;
    if (audio_)
        return startTime_ + static_cast<int64_t>(playedFrames_ * 1000 / 44100);
    // The unsigned 32-bit difference stays right when the clock wraps: from 4294967290 to 10 is 16
    // ms.
    return startTime_ + static_cast<uint32_t>(g_clock() - startClock_);
}

// Needs an open stream, which the callers check first. It leaves the movie stopped at ms.
void TMovie::Seek(int64_t ms) {
    // A seek while running restarts the clock at the new position: the caller runs it again.
    if (running_)
        SetRunning(false);
    stream_->Seek(ms);
    startTime_ = ms;
    stoppedTime_ = ms;
    // Forces the next frame to be copied even if the decoder returns the same address and time as
    // before.
    shownFrame_ = nullptr;
    if (audio_) {
        audio_->Stop();
        uint32_t got = 0;
        // The whole ring is silenced so that sound from the old position is not heard. The
        // counters below describe this ring and must be cleared together with it.
        if (uint8_t* p = audio_->Lock(0, kRingBytes, &got)) {
            std::memset(p, 0, got);
            audio_->Unlock();
        }
        audio_->SetCurrentPosition(0);
        lastCursor_ = 0;
        writeCursor_ = 0;
        buffered_ = 0;
        playedFrames_ = 0;
    }
}

void TMovie::SetRunning(bool run) {
    if (run == running_)
        return;
    if (run) {
        startTime_ = stoppedTime_;
        startClock_ = g_clock();
        playedFrames_ = 0;
        // Set before FeedSound, whose two halves do nothing while running_ is false; the ring is
        // then filled before the voice starts.
        running_ = true;
        if (audio_) {
            FeedSound();
            audio_->Play(true);
        }
    } else {
        // Read while running_ is still true; afterwards StreamTime would just return the old
        // stoppedTime_.
        stoppedTime_ = StreamTime();
        running_ = false;
        if (audio_)
            audio_->Stop();
    }
}

// The clock counts only the movie's own sound: the silence kept ahead of it, for when the decoder
// falls behind, is overwritten once the sound comes, and while the voice plays it the clock waits.
// After the sound has ended the silence is the movie's time and counts.
void TMovie::FeedSound() {
    // Counting comes first because it frees room in the ring and may move writeCursor_.
    CountPlayedSound();
    WriteSound();
}

void TMovie::CountPlayedSound() {
    if (!audio_ || !running_)
        return;
    const uint32_t cursor = audio_->GetCurrentPosition();
    // Distance round the ring: from 176000 to 1000 is 1400 bytes. A full turn looks like no
    // movement, so calls must come less than a second of playing apart.
    const uint32_t advanced = (cursor + kRingBytes - lastCursor_) % kRingBytes;
    lastCursor_ = cursor;
    // Bytes beyond buffered_ were filler and add no time: with 400 buffered and 1400 advanced, 100
    // frames count.
    playedFrames_ += std::min(advanced, buffered_) / kFrameBytes;
    if (advanced >= buffered_) {
        // The voice ran past what was written: start writing at the cursor again.
        buffered_ = 0;
        writeCursor_ = cursor;
    } else {
        buffered_ -= advanced;
    }
}

void TMovie::WriteSound() {
    if (!audio_ || !running_)
        return;
    // Asked before reading, so padding starts only in a call that began with the sound already
    // ended. Padding any earlier would move the clock on while sound was still to come.
    const bool ended = stream_->AudioFinished();
    // One frame stays free, so buffered_ never reaches kRingBytes, a distance the modulo in
    // CountPlayedSound cannot express.
    uint32_t room = kRingBytes - buffered_ - kFrameBytes;
    while (room >= kFrameBytes) {
        uint32_t got = 0;
        uint8_t* p = audio_->Lock(writeCursor_, room, &got);
        if (!p || got < kFrameBytes)
            break;
        // Keeps writes to whole stereo frames. Lock may grant less than room, and the loop then
        // goes on at the wrapped writeCursor_.
        got -= got % kFrameBytes;
        size_t frames = stream_->ReadAudio(reinterpret_cast<int16_t*>(p), got / kFrameBytes);
        uint32_t bytes = static_cast<uint32_t>(frames) * kFrameBytes;
        // This padding is added to buffered_, so it counts as movie time. With 3000 bytes buffered
        // and 1000 read, 8820 zero bytes are added, if they fit.
        if (ended && bytes < got && buffered_ + bytes < kLowWaterBytes) {
            uint32_t pad = std::min(got - bytes, kLowWaterBytes);
            std::memset(p + bytes, 0, pad);
            bytes += pad;
        }
        audio_->Unlock();
        if (bytes == 0)
            break;
        writeCursor_ = (writeCursor_ + bytes) % kRingBytes;
        buffered_ += bytes;
        room -= bytes;
        // A short read means the decoder has no more for now, so asking again in this step is
        // pointless.
        if (bytes < got)
            break;
    }
    // Silence rather than stale sound when the voice gets past what was written.
    uint32_t at = writeCursor_;
    // Only the local position moves here, not writeCursor_ or buffered_, so the next sound lands
    // on top of this silence. The limit of room keeps it off sound not yet played.
    uint32_t silence = std::min(kLowWaterBytes, room);
    while (silence > 0) {
        uint32_t got = 0;
        uint8_t* p = audio_->Lock(at, silence, &got);
        if (!p || got == 0)
            break;
        std::memset(p, 0, got);
        audio_->Unlock();
        at = (at + got) % kRingBytes;
        silence -= std::min(silence, got);
    }
}

// With the sound kept a lead ahead of the voice, the voice never plays a gap between two steps
// of a few frames, and the clock counts every sample it mixes.
bool TMovie::WaitForDecoder(int64_t now) {
    // The shortfall in frames: with 10000 bytes buffered, (17640 - 10000) / 4 = 1910 frames are
    // asked for.
    const size_t soundWanted =
        audio_ && buffered_ < kWaitLeadBytes ? (kWaitLeadBytes - buffered_) / kFrameBytes : 0;
    if (stream_->WaitForTime(now, soundWanted, decoderWaitMs_))
        return true;
    lastError_ = "the movie decoder did not deliver the frame at " + std::to_string(now) + " ms in time";
    return false;
}

bool TMovie::Play() {
    if (!IsOpen())
        return false;
    Seek(0);
    SetRunning(true);
    return true;
}

bool TMovie::TogglePause() {
    if (!IsOpen())
        return false;
    if (running_) {
        savedTime_ = StreamTime();
        SetRunning(false);
    } else {
        // Seeking also empties the ring and zeroes its counters, so sound and clock restart
        // together at savedTime_.
        Seek(savedTime_);
        SetRunning(true);
    }
    return true;
}

// Unlike Pause this leaves savedTime_ alone, so a later Resume returns to the last pause, not to
// this point.
bool TMovie::Stop() {
    if (!IsOpen())
        return false;
    SetRunning(false);
    return true;
}

void TMovie::Pause() {
    if (!IsOpen())
        return;
    // While stopped this reads stoppedTime_, so pausing twice keeps the same place.
    savedTime_ = StreamTime();
    SetRunning(false);
}

void TMovie::Resume() {
    if (!IsOpen())
        return;
    Seek(savedTime_);
    SetRunning(true);
}

bool TMovie::SetDirectDraw(plat::TDisplay* directDraw) {
    directDraw_ = directDraw;
    if (IsOpen()) {
        // The surface belongs to the display it was made for, so the movie is opened anew; it ends
        // up stopped at the start.
        Close();
        return Open(fileName_);
    }
    return true;
}

int TMovie::GetVolume() {
    if (!audio_)
        return -1;
    return audio_->GetVolume();
}

// Returns 0 when set, 1 when the voice refuses and -1 when there is no voice.
int TMovie::SetVolume(int volume) {
    if (!audio_)
        return -1;
    return audio_->SetVolume(volume) == plat::AudioResult::Ok ? 0 : 1;
}

void TMovie::GetPosition(int32_t* x, int32_t* y) const {
    *x = x_;
    *y = y_;
}

void TMovie::GetSize(int32_t* width, int32_t* height) const {
    *width = width_;
    *height = height_;
}

TMovieRect TMovie::GetRect() const { return TMovieRect{x_, y_, x_ + width_, y_ + height_}; }

void TMovie::SetPlacement(int32_t x, int32_t y, int32_t width, int32_t height) {
    x_ = x;
    y_ = y;
    width_ = width;
    height_ = height;
}

void TMovie::SetPlacement2(int32_t x, int32_t y, int32_t width, int32_t height) {
    SetPlacement(x, y, width, height);
}

TMovieRect TMovie::DrawnRect() const {
    TMovieRect r;
    r.left = Saturate(int64_t{x_} + sourceRect_.left);
    r.top = Saturate(int64_t{y_} + sourceRect_.top);
    // A single -1 switches both sides to the picture's size: width -1 and height 50 with a 320 by
    // 240 picture draw 320 by 240.
    const bool own = width_ == -1 || height_ == -1;
    r.right = Saturate(int64_t{r.left} + (own ? sourceRect_.right - sourceRect_.left : width_));
    r.bottom = Saturate(int64_t{r.top} + (own ? sourceRect_.bottom - sourceRect_.top : height_));
    return r;
}

plat::PixelFormat TMovie::SurfaceFormat() const {
    return surface_ ? surface_->Format() : plat::pixel_formats::Xrgb32;
}

bool TMovie::CopyFrame(const plat::MovieFrame& frame) {
    plat::SurfaceLock lock;
    if (surface_->Lock(lock) != plat::display_result::Ok)
        return false;
    // Copies only the area both share, so neither buffer is overrun if the sizes differ.
    const int w = std::min(frame.width, lock.width);
    const int h = std::min(frame.height, lock.height);
    const auto& f = lock.format;
    TPixelConverter convert =
        UploadConverter(PixelFormatCode(f.bitCount, f.redMask, f.greenMask, f.blueMask));
    // With no converter for the surface's format nothing is copied, but the surface is still
    // unlocked before false is returned.
    if (convert)
        convert(lock.bits, frame.pixels.data(), w, h, lock.pitch, frame.width * 4);
    surface_->Unlock();
    return convert != nullptr;
}

bool TMovie::Update(plat::TSurface* target, int32_t offsetX, int32_t offsetY) {
    if (!IsOpen() || !target)
        return false;
    if (stream_->Failed())
        return Fail();
    if (running_) {
        // Must precede StreamTime, which relies on playedFrames_. WriteSound follows the wait so
        // that sound just delivered goes in during this step.
        CountPlayedSound();
        const int64_t now = StreamTime();
        if (decoderWaitMs_ != 0 && !WaitForDecoder(now))
            return Fail();
        WriteSound();
        const int64_t duration = stream_->DurationMs();
        // A negative duration leaves the decision to the decoder alone. Otherwise the last picture
        // stays up until the full duration: with 5000 ms, a stream finished at 4960 waits 40 ms
        // more.
        if (stream_->Finished(now) && (duration < 0 || now >= duration))
            return Fail();  // the end of the stream closes the player
        if (const plat::MovieFrame* frame = stream_->FrameAt(now)) {
            // The time is compared too, since one address may come back holding a later frame.
            if (frame != shownFrame_ || frame->timeMs != shownTime_) {
                if (!CopyFrame(*frame))
                    return Fail();
                shownFrame_ = frame;
                shownTime_ = frame->timeMs;
                hasPicture_ = true;
            }
        }
    }
    // After a seek the last frame shown stays up until the decoder delivers the next one.
    if (!hasPicture_)
        return false;  // nothing decoded yet: nothing to draw this frame
    const TMovieRect drawn = DrawnRect();
    plat::Rect dest;
    dest.left = Saturate(int64_t{drawn.left} + offsetX);
    dest.top = Saturate(int64_t{drawn.top} + offsetY);
    dest.right = Saturate(int64_t{drawn.right} + offsetX);
    dest.bottom = Saturate(int64_t{drawn.bottom} + offsetY);
    plat::Rect src{sourceRect_.left, sourceRect_.top, sourceRect_.right, sourceRect_.bottom};
    // A failed draw returns false but leaves the movie open. A paused movie also gets here and
    // redraws its last picture.
    return target->StretchFrom(&dest, *surface_, &src) == plat::display_result::Ok;
}
