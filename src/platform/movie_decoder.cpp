/*
 * Plays a movie file through FFmpeg: a background thread demuxes and decodes it into timed BGRA
 * pictures and 16-bit stereo sound, and the caller takes both from queues. Init opens the file,
 * the streams and the codecs, and starts the thread last; from then on the thread does the
 * decoding and the caller's methods work on the queues and flags under one mutex. A seek is only a
 * request: it empties the queues, and the thread carries it out before it decodes on. One
 * condition variable tells the thread about room, seeks and quitting, the other tells a waiting
 * caller about new output or the end.
 */
#include "platform/movie_decoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace plat {

namespace {

constexpr size_t kMaxFrames = 8;                                        // decoded pictures kept ahead
constexpr size_t kMaxAudioSamples = 4 * MovieDecoder::kSampleRate * 2;  // 4 s of stereo samples
constexpr int kReadBufferBytes = 64 * 1024;

// The movie's bytes come through a descriptor this file opened, never through a name the
// library opens: only a regular file is a movie, and a pipe or a device in its place would hold
// the open (and the player) for good.
class MovieFile {
public:
    // The buffer is freed through the context and not through the pointer first allocated, because
    // the library may have replaced it with another one.
    ~MovieFile() {
        if (io_) {
            av_freep(&io_->buffer);
            avio_context_free(&io_);
        }
        if (fd_ >= 0)
            ::close(fd_);
    }

    // Opens path without blocking and takes it only when it is a regular file; false with the
    // reason in *error.
    bool Open(const std::string& path, std::string* error) {
        // O_NONBLOCK keeps the open of a pipe from waiting for a writer. The type is then checked
        // on the descriptor, not the path, so the file checked is the file read.
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0)
            return Fail(error, std::strerror(errno));
        struct stat st;
        if (::fstat(fd_, &st) != 0)
            return Fail(error, std::strerror(errno));
        // A failure here leaves fd_ set; the destructor closes it. For a regular file the flag is
        // then removed again.
        if (!S_ISREG(st.st_mode))
            return Fail(error, "not a regular file");
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        auto* buffer = static_cast<unsigned char*>(av_malloc(kReadBufferBytes));
        // The context keeps this as its opaque pointer, so the MovieFile must stay at the same
        // address for as long as the library reads through it.
        if (buffer)
            io_ = avio_alloc_context(buffer, kReadBufferBytes, 0, this, Read, nullptr, Seek);
        // Until the context exists the buffer belongs to this method and has to be freed here.
        // av_free accepts null, which covers a failed buffer allocation too.
        if (!io_) {
            av_free(buffer);
            return Fail(error, "out of memory");
        }
        return true;
    }

    AVIOContext* Io() const { return io_; }

private:
    static bool Fail(std::string* error, const char* text) {
        if (error)
            *error = std::string("cannot open movie: ") + text;
        return false;
    }

    // Read callback of the I/O context. It must report the end as AVERROR_EOF and not as 0; a read
    // interrupted by a signal is tried again and not taken for an error.
    static int Read(void* opaque, uint8_t* buf, int size) {
        const int fd = static_cast<MovieFile*>(opaque)->fd_;
        for (;;) {
            const ssize_t n = ::read(fd, buf, static_cast<size_t>(size));
            if (n > 0)
                return static_cast<int>(n);
            if (n == 0)
                return AVERROR_EOF;
            if (errno != EINTR)
                return AVERROR(errno);
        }
    }

    static int64_t Seek(void* opaque, int64_t offset, int whence) {
        const int fd = static_cast<MovieFile*>(opaque)->fd_;
        // With AVSEEK_SIZE the library asks for the file's size and expects the position to stay
        // where it is.
        if (whence & AVSEEK_SIZE) {
            struct stat st;
            return ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
        }
        // AVSEEK_FORCE is only a hint from the library; lseek would refuse a whence value with
        // that bit in it.
        const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
        return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
    }

    int fd_ = -1;
    AVIOContext* io_ = nullptr;
};

std::string AvError(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

// Owns the FFmpeg contexts, the decoder thread and the queues between that thread and the caller.
class FfmpegMovie final : public MovieDecoder {
public:
    // The thread uses the contexts without the lock, so it must be joined before they are freed.
    // This also cleans up after an Init that failed half way: the pointers start as null, which
    // the free functions accept, and a thread that was not started is not joinable.
    ~FfmpegMovie() override {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
        sws_freeContext(sws_);
        swr_free(&swr_);
        av_channel_layout_uninit(&swrLayout_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&video_);
        avcodec_free_context(&audio_);
        avformat_close_input(&format_);
    }

    // On false the object may be partly set up and is only fit to be destroyed.
    bool Init(const std::string& path, std::string* error) {
        if (!file_.Open(path, error))
            return false;
        format_ = avformat_alloc_context();
        if (!format_)
            return Fail(error, "out of memory");
        // Set before the open so that the library reads through this context; it then also leaves
        // the context for MovieFile to free.
        format_->pb = file_.Io();
        // The name only helps the format guess; a failed open frees the context.
        int r = avformat_open_input(&format_, path.c_str(), nullptr, nullptr);
        if (r < 0)
            return Fail(error, "cannot open movie: " + AvError(r));
        r = avformat_find_stream_info(format_, nullptr);
        if (r < 0)
            return Fail(error, "cannot read movie streams: " + AvError(r));
        videoIndex_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (videoIndex_ < 0)
            return Fail(error, "movie has no video stream");
        if (!OpenCodec(videoIndex_, &video_, error))
            return false;
        // At the limit of 8192 by 8192, one picture at 4 bytes per pixel takes 256 MiB.
        if (video_->width <= 0 || video_->height <= 0 || video_->width > 8192 || video_->height > 8192)
            return Fail(error, "movie has an unusable picture size");
        // Naming the video stream as the related one makes the search prefer sound from the same
        // program, in files that carry several.
        audioIndex_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, videoIndex_, nullptr, 0);
        if (audioIndex_ >= 0 && !OpenAudio())
            audioIndex_ = -1;  // a movie whose sound cannot be decoded still plays silently
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (!frame_ || !packet_)
            return Fail(error, "out of memory");
        // Started last, because Run uses what was set up above without taking the lock for it.
        thread_ = std::thread([this] { Run(); });
        return true;
    }

    int Width() const override { return video_->width; }
    int Height() const override { return video_->height; }
    bool HasAudio() const override { return audioIndex_ >= 0; }
    // The container counts in microseconds, so 90500000 becomes 90500 ms; -1 means the length is
    // unknown.
    int64_t DurationMs() const override {
        return format_->duration == AV_NOPTS_VALUE ? -1 : format_->duration / (AV_TIME_BASE / 1000);
    }

    // Queues and flags change in one locked step, so output of a decode still under way meets
    // seekPending_ and is thrown away. Clearing eof_ lets a finished movie play again; failed_
    // stays set.
    void Seek(int64_t ms) override {
        {
            std::lock_guard lock(mutex_);
            seekMs_ = std::max<int64_t>(ms, 0);
            seekPending_ = true;
            frames_.clear();
            audioRing_.clear();
            current_ = MovieFrame{};
            eof_ = false;
        }
        wake_.notify_all();
    }

    // The pointer leads into current_, which the decoder thread does not touch, so it may be used
    // without the lock. It holds until a later FrameAt, WaitForTime or Seek replaces the picture.
    // Null means no picture has come due since the start or the last seek.
    const MovieFrame* FrameAt(int64_t ms) override {
        bool took = false;
        {
            std::lock_guard lock(mutex_);
            if (seekPending_)
                return current_.pixels.empty() ? nullptr : &current_;
            took = TakeDueFrames(ms);
        }
        if (took)
            wake_.notify_all();
        return current_.pixels.empty() ? nullptr : &current_;
    }

    // True once the last picture has left the queue, though that picture may still be on show; the
    // time argument plays no part.
    bool Finished(int64_t) const override {
        std::lock_guard lock(mutex_);
        return (eof_ || failed_) && !seekPending_ && frames_.empty();
    }

    // Hands out what is there, up to frames stereo pairs, and returns that count. It does not
    // wait, and the rest of dst stays untouched. Removing sound may make room, so the decoder is
    // woken.
    size_t ReadAudio(int16_t* dst, size_t frames) override {
        size_t n;
        {
            std::lock_guard lock(mutex_);
            if (seekPending_)
                return 0;
            n = std::min(frames, audioRing_.size() / 2);
            std::copy_n(audioRing_.begin(), n * 2, dst);
            audioRing_.erase(audioRing_.begin(), audioRing_.begin() + static_cast<ptrdiff_t>(n * 2));
        }
        if (n)
            wake_.notify_all();
        return n;
    }

    bool AudioFinished() const override {
        std::lock_guard lock(mutex_);
        return (eof_ || failed_) && !seekPending_ && audioRing_.empty();
    }

    bool Failed() const override {
        std::lock_guard lock(mutex_);
        return failed_;
    }

    bool WaitForTime(int64_t ms, size_t audioFrames, uint32_t timeoutMs) override {
        // A fixed point in time, so repeated wake-ups do not stretch the timeout.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::unique_lock lock(mutex_);
        for (;;) {
            if (!seekPending_) {
                // Frames already due are taken as FrameAt would, so a full queue makes room for
                // the decoder to reach the later ones.
                if (TakeDueFrames(ms))
                    wake_.notify_all();
                const bool ended = eof_ || failed_;
                // Due frames were just taken, so a frame still queued is later than ms. That
                // proves no further picture for ms is to come and current_ is the right one. An
                // ended stream has nothing more to wait for.
                const bool picture = ended || !frames_.empty();
                const bool sound = ended || audioIndex_ < 0 || audioRing_.size() / 2 >= audioFrames;
                if (picture && sound)
                    return true;
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            delivered_.wait_until(lock, deadline);
        }
    }

private:
    // With the lock held: the frames due by ms become current; whether any did (the decoder
    // may then go on into the room they left).
    bool TakeDueFrames(int64_t ms) {
        bool took = false;
        // Relies on the queue being in time order. With frames at 0, 40 and 80 and ms at 50, the
        // first is passed over, 40 becomes current and 80 stays.
        while (!frames_.empty() && frames_.front().timeMs <= ms) {
            current_ = std::move(frames_.front());
            frames_.pop_front();
            took = true;
        }
        return took;
    }

    static bool Fail(std::string* error, const std::string& text) {
        if (error)
            *error = text;
        return false;
    }

    // A failure after the allocation leaves *ctx set, and its owner frees it: the destructor for
    // video, OpenAudio for sound.
    bool OpenCodec(int index, AVCodecContext** ctx, std::string* error) {
        const AVStream* st = format_->streams[index];
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!codec)
            return Fail(error, "no decoder for the movie's codec");
        *ctx = avcodec_alloc_context3(codec);
        if (!*ctx)
            return Fail(error, "out of memory");
        // The stream's parameters, such as picture size and codec setup data, must be in the
        // context before the codec is opened.
        if (avcodec_parameters_to_context(*ctx, st->codecpar) < 0)
            return Fail(error, "bad codec parameters");
        (*ctx)->thread_count = 2;
        int r = avcodec_open2(*ctx, codec, nullptr);
        if (r < 0)
            return Fail(error, "cannot open decoder: " + AvError(r));
        return true;
    }

    // A null audio_ is how Run and Step know there is no sound to decode, so a failed setup must
    // free the context. The error text is dropped because the movie plays on without sound.
    bool OpenAudio() {
        std::string ignored;
        if (!OpenCodec(audioIndex_, &audio_, &ignored)) {
            avcodec_free_context(&audio_);
            return false;
        }
        if (!SetUpResampler(audio_->ch_layout, audio_->sample_fmt, audio_->sample_rate)) {
            avcodec_free_context(&audio_);
            return false;
        }
        return true;
    }

    // (Re)makes the resampler for sound of this layout, format and rate; false (and none) when it
    // cannot be made.
    bool SetUpResampler(const AVChannelLayout& layout, int format, int rate) {
        // The old resampler goes first, so after a failure swr_ is null and ResamplerFits tries
        // again with the next frame.
        swr_free(&swr_);
        swrFormat_ = -1;
        if (format < 0 || rate <= 0)
            return false;
        AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
        AVChannelLayout in;
        // Some streams give only a channel count and no speaker order; the library's usual layout
        // for that count is taken, and a count of 0 is treated as mono.
        if (layout.order == AV_CHANNEL_ORDER_UNSPEC || layout.nb_channels <= 0)
            av_channel_layout_default(&in, std::max(layout.nb_channels, 1));
        else if (av_channel_layout_copy(&in, &layout) < 0)
            return false;
        int r = swr_alloc_set_opts2(&swr_, &out, AV_SAMPLE_FMT_S16, kSampleRate, &in,
                                    static_cast<AVSampleFormat>(format), rate, 0, nullptr);
        // Mono goes to both speakers at full level; the resampler's own mix gives it 3 dB less.
        if (r >= 0 && in.nb_channels == 1) {
            const double both[2] = {1.0, 1.0};
            // One row per output channel with one input each, hence a stride of 1. The matrix has
            // to be set before swr_init.
            r = swr_set_matrix(swr_, both, 1);
        }
        av_channel_layout_uninit(&in);
        if (r < 0 || swr_init(swr_) < 0) {
            swr_free(&swr_);
            return false;
        }
        av_channel_layout_uninit(&swrLayout_);
        // Keeps the layout as the stream gave it, not the substitute in in, because ResamplerFits
        // compares it with the layouts of later frames.
        if (av_channel_layout_copy(&swrLayout_, &layout) < 0) {
            swr_free(&swr_);
            return false;
        }
        swrFormat_ = format;
        swrRate_ = rate;
        return true;
    }

    // A stream may change its sound mid-way (channels, format or rate): the resampler was made
    // for the first and would read planes this frame does not have.
    bool ResamplerFits(const AVFrame& frame) {
        if (swr_ && frame.format == swrFormat_ && frame.sample_rate == swrRate_ &&
            av_channel_layout_compare(&frame.ch_layout, &swrLayout_) == 0)
            return true;
        return SetUpResampler(frame.ch_layout, frame.format, frame.sample_rate);
    }

    // Falls back from the average rate to the base rate and then to 40 ms. 30000/1001 gives 33 ms.
    // At least 1 ms is returned, so frames without a time still move forward at extreme rates.
    int64_t FrameDurationMs() const {
        AVRational rate = format_->streams[videoIndex_]->avg_frame_rate;
        if (rate.num <= 0 || rate.den <= 0)
            rate = format_->streams[videoIndex_]->r_frame_rate;
        if (rate.num <= 0 || rate.den <= 0)
            return 40;
        return std::max<int64_t>(1, av_rescale(1000, rate.den, rate.num));
    }

    // start_time is counted in the video stream's units, so it is subtracted only when base is the
    // same. In units of 1/90000 s with a start of 9000, a timestamp of 99000 becomes 1000 ms. A
    // missing timestamp counts as 0.
    int64_t ToMs(int64_t ts, AVRational base) const {
        if (ts == AV_NOPTS_VALUE)
            return 0;
        int64_t start = format_->streams[videoIndex_]->start_time;
        if (start != AV_NOPTS_VALUE && base.num == format_->streams[videoIndex_]->time_base.num &&
            base.den == format_->streams[videoIndex_]->time_base.den)
            ts -= start;
        return av_rescale_q(ts, base, AVRational{1, 1000});
    }

    // Waits while both queues are full enough; returns false when told to quit.
    bool WaitForRoom(std::unique_lock<std::mutex>& lock) {
        wake_.wait(lock, [&] {
            if (quit_ || seekPending_)
                return true;
            // Decoding pauses only when pictures and sound are both well stocked, sound at a
            // quarter of its limit, or 1 s. Packets of both come mixed from one file, so stopping
            // on a full picture queue alone could starve the sound. The picture queue may
            // therefore grow past kMaxFrames.
            bool videoFull = frames_.size() >= kMaxFrames;
            bool audioFull = audioIndex_ < 0 || audioRing_.size() >= kMaxAudioSamples / 4;
            return !(videoFull && audioFull);
        });
        return !quit_;
    }

    // Body of the decoder thread. It holds the lock while it looks at flags and queues, and lets
    // go for file access and decoding so that callers are not held up.
    void Run() {
        std::unique_lock lock(mutex_);
        while (!quit_) {
            if (seekPending_) {
                int64_t target = seekMs_;
                // Cleared before the lock is released: a newer Seek during the work below sets it
                // again, and the next round serves that one.
                seekPending_ = false;
                skipBeforeMs_ = target;
                lock.unlock();
                int64_t ts = target * (AV_TIME_BASE / 1000);
                if (format_->start_time != AV_NOPTS_VALUE)
                    ts += format_->start_time;
                // With ts as the upper bound, the file lands on a point at or before the target,
                // commonly a key frame. What lies between there and the target is decoded and then
                // held back through skipBeforeMs_.
                avformat_seek_file(format_, -1, INT64_MIN, ts, ts, 0);
                // Drops pictures and references from the old position, and also takes the decoder
                // out of the drained state it enters at the end of the stream.
                avcodec_flush_buffers(video_);
                if (audio_) {
                    avcodec_flush_buffers(audio_);
                    // The resampler still holds samples from before the seek: start it afresh.
                    if (swr_)
                        swr_close(swr_);
                    if (swr_ && swr_init(swr_) < 0) {
                        lock.lock();
                        failed_ = true;
                        delivered_.notify_all();
                        continue;
                    }
                }
                draining_ = false;
                // One frame before the target, so that a first frame without a time of its own
                // lands exactly on the target.
                lastVideoMs_ = target - FrameDurationMs();
                preroll_ = MovieFrame{};
                lock.lock();
                continue;
            }
            if (eof_ || failed_) {
                // The thread parks here and does not end, because a later Seek can send it back to
                // work.
                wake_.wait(lock, [&] { return quit_ || seekPending_; });
                continue;
            }
            if (!WaitForRoom(lock))
                break;
            // WaitForRoom also returns for a seek; a packet from the old position would be wasted
            // work.
            if (seekPending_)
                continue;
            // Step must run unlocked: the methods it calls take the same mutex themselves.
            lock.unlock();
            bool ok = Step();
            lock.lock();
            // If a seek arrived during Step, the end just reached belongs to the old position, and
            // setting eof_ would undo what Seek cleared.
            if (!ok && !seekPending_) {
                eof_ = true;
                delivered_.notify_all();
            }
        }
    }

    // Reads and decodes one packet; false at the end of the stream or on an error past recovery.
    bool Step() {
        if (draining_)
            return false;
        int r = av_read_frame(format_, packet_);
        if (r < 0) {
            // Some formats report the end of the file as another error; when the input itself is
            // at its end, that is not counted as a failure.
            if (r != AVERROR_EOF && !(format_->pb && avio_feof(format_->pb))) {
                std::lock_guard lock(mutex_);
                failed_ = true;
            }
            // Flush the decoders so the last frames come out.
            avcodec_send_packet(video_, nullptr);
            DrainVideo();
            FlushPreroll();
            if (audio_) {
                avcodec_send_packet(audio_, nullptr);
                DrainAudio();
            }
            draining_ = true;
            return false;
        }
        if (packet_->stream_index == videoIndex_) {
            avcodec_send_packet(video_, packet_);  // a damaged packet is skipped; decoding goes on
            DrainVideo();
        } else if (audio_ && packet_->stream_index == audioIndex_) {
            if (avcodec_send_packet(audio_, packet_) >= 0)
                DrainAudio();
        }
        // Each successful read fills the packet with data of its own, which must be released
        // before the packet is used again.
        av_packet_unref(packet_);
        return true;
    }

    // One packet may yield no frame or several, so this takes frames until the decoder has none
    // left.
    void DrainVideo() {
        const AVStream* st = format_->streams[videoIndex_];
        while (avcodec_receive_frame(video_, frame_) >= 0) {
            // Frames flushed at the end often carry no time: they follow the previous one.
            int64_t ms = frame_->best_effort_timestamp == AV_NOPTS_VALUE
                             ? lastVideoMs_ + FrameDurationMs()
                             : ToMs(frame_->best_effort_timestamp, st->time_base);
            lastVideoMs_ = ms;
            MovieFrame out;
            out.timeMs = ms;
            out.width = video_->width;
            out.height = video_->height;
            if (frame_->width == out.width && frame_->height == out.height) {
                // Reuses the converter while size and pixel format stay the same and makes a new
                // one when the format changes mid-stream.
                sws_ = sws_getCachedContext(sws_, frame_->width, frame_->height,
                                            static_cast<AVPixelFormat>(frame_->format), out.width, out.height,
                                            AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
            }
            if (sws_ && frame_->width == out.width && frame_->height == out.height) {
                out.pixels.resize(static_cast<size_t>(out.width) * out.height);
                uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(out.pixels.data()), nullptr, nullptr, nullptr};
                // Bytes per row without padding: 640 pixels make 2560.
                int dstStride[4] = {out.width * 4, 0, 0, 0};
                sws_scale(sws_, frame_->data, frame_->linesize, 0, frame_->height, dst, dstStride);
            }
            av_frame_unref(frame_);
            if (out.pixels.empty())
                continue;  // a frame of another size than the stream's: skip it
            // After a seek, hold back the last frame before the target: it is shown at the
            // target only when no frame lands exactly there.
            if (ms < skipBeforeMs_) {
                // With a target of 1000 and frames at 990 and 1030, the picture from 990 is held
                // with the time 1000 and queued just ahead of 1030, so a request for 1000 shows
                // it. A frame at exactly 1000 replaces it.
                out.timeMs = skipBeforeMs_;
                preroll_ = std::move(out);
                continue;
            }
            std::lock_guard lock(mutex_);
            // A seek has emptied the queue meanwhile, and an old frame must not get into it.
            // Frames left in the decoder go with the flush in Run.
            if (seekPending_)
                return;
            if (!preroll_.pixels.empty() && ms > skipBeforeMs_)
                frames_.push_back(std::move(preroll_));
            preroll_ = MovieFrame{};
            frames_.push_back(std::move(out));
            delivered_.notify_all();
        }
    }

    // Covers a seek beyond the last frame: no later frame comes to release the held picture, so it
    // is queued here and the movie's last picture is shown.
    void FlushPreroll() {
        std::lock_guard lock(mutex_);
        if (!preroll_.pixels.empty() && !seekPending_) {
            frames_.push_back(std::move(preroll_));
            delivered_.notify_all();
        }
        preroll_ = MovieFrame{};
    }

    void DrainAudio() {
        const AVStream* st = format_->streams[audioIndex_];
        while (avcodec_receive_frame(audio_, frame_) >= 0) {
            // Read now, since the unref below wipes the frame's fields.
            int64_t ms = ToMs(frame_->best_effort_timestamp, st->time_base);
            if (frame_->nb_samples <= 0 || !ResamplerFits(*frame_)) {
                av_frame_unref(frame_);
                continue;
            }
            // An upper bound that includes samples the resampler holds from earlier frames;
            // swr_convert returns the true count.
            int maxOut = swr_get_out_samples(swr_, frame_->nb_samples);
            if (maxOut <= 0) {
                av_frame_unref(frame_);
                continue;
            }
            std::vector<int16_t> buf(static_cast<size_t>(maxOut) * 2);
            uint8_t* out[1] = {reinterpret_cast<uint8_t*>(buf.data())};
            // extended_data lists the planes of all channels, while data has room for only eight
            // pointers.
            int got = swr_convert(swr_, out, maxOut, const_cast<const uint8_t**>(frame_->extended_data),
                                  frame_->nb_samples);
            av_frame_unref(frame_);
            if (got <= 0)
                continue;
            size_t count = static_cast<size_t>(got) * 2;
            size_t skip = 0;
            if (ms < skipBeforeMs_) {
                // Cuts off the part before the seek target: a block starting 10 ms early loses
                // kSampleRate / 100 stereo frames. A block that lies wholly before the target is
                // capped at its own length and adds nothing.
                int64_t skipFrames = (skipBeforeMs_ - ms) * kSampleRate / 1000;
                skip = std::min<size_t>(count, static_cast<size_t>(skipFrames) * 2);
            }
            std::lock_guard lock(mutex_);
            if (seekPending_)
                return;
            audioRing_.insert(audioRing_.end(), buf.begin() + static_cast<ptrdiff_t>(skip),
                              buf.begin() + static_cast<ptrdiff_t>(count));
            // Nobody is taking sound while pictures are wanted: drop the oldest rather than stall.
            if (audioRing_.size() > kMaxAudioSamples)
                audioRing_.erase(audioRing_.begin(),
                                 audioRing_.begin() +
                                     static_cast<ptrdiff_t>(audioRing_.size() - kMaxAudioSamples));
            delivered_.notify_all();
        }
    }

    MovieFile file_;  // outlives the format context, which reads through it
    AVFormatContext* format_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    SwsContext* sws_ = nullptr;
    SwrContext* swr_ = nullptr;
    AVChannelLayout swrLayout_{};  // what the resampler was made for
    int swrFormat_ = -1;
    int swrRate_ = 0;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    // Both indexes are settled in Init before the thread starts and do not change afterwards, so
    // either side reads them without the lock.
    int videoIndex_ = -1;
    int audioIndex_ = -1;
    bool draining_ = false;      // decoder thread only
    int64_t lastVideoMs_ = -40;  // decoder thread only
    MovieFrame preroll_;         // decoder thread only

    // Guards the two queues and the seek, end, failure and quit flags, which both threads use.
    mutable std::mutex mutex_;
    std::condition_variable wake_;       // the decoder thread waits on it
    std::condition_variable delivered_;  // WaitForTime waits on it
    std::thread thread_;
    std::deque<MovieFrame> frames_;
    // Interleaved left and right samples. Sound is added and removed in even counts, so the front
    // stays a left sample.
    std::deque<int16_t> audioRing_;
    MovieFrame current_;
    int64_t seekMs_ = 0;
    // Start of wanted output in ms; earlier pictures are held back and earlier sound is cut off.
    int64_t skipBeforeMs_ = 0;
    bool seekPending_ = false;
    bool eof_ = false;
    bool failed_ = false;
    bool quit_ = false;
};

}  // namespace

std::unique_ptr<MovieDecoder> MovieDecoder::Open(const std::string& hostPath, std::string* error) {
    // This level applies to the whole process, not only to this movie.
    av_log_set_level(AV_LOG_ERROR);
    auto movie = std::make_unique<FfmpegMovie>();
    // On failure the half-built movie is destroyed on return, and its destructor releases what
    // Init had acquired.
    if (!movie->Init(hostPath, error))
        return nullptr;
    return movie;
}

}  // namespace plat
