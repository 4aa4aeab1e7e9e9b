// ksb-sound: plays one sound of a game through the sound factory (static) or the music
// channel (streamed), to the speakers or, with --out, through the headless mixer into a WAVE.
//   ksb-sound [--game DIR] NAME [--stream [--loop]] [--seconds S] [--out FILE.wav]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/path.h"
#include "core/wide_string.h"
#include "media/media_factory.h"
#include "media/sound_channel.h"
#include "media/sound_device.h"
#include "media/sound_factory.h"
#include "media/sound_mixer.h"
#include "platform/audio_event.h"
#include "platform/clock.h"
#include "platform/platform.h"

namespace {

// The device, the WAVE header and the conversions between seconds and frames share this rate; they
// must agree, or the file plays at the wrong speed or length.
constexpr uint32_t kRate = 44100;
constexpr size_t kRenderPiece = 1024;
constexpr uint32_t kQuietWaitMs = 5000;

struct Options {
    std::string game = ".";
    std::string name;
    bool stream = false;
    bool loop = false;
    // Negative means not given: the sound's own length is used. 0 is a valid request.
    double seconds = -1;
    std::string out;
};

int Usage() {
    std::fprintf(stderr,
                 "usage: ksb-sound [--game DIR] NAME [--stream [--loop]] [--seconds S] [--out FILE.wav]\n");
    return 2;
}

// Lowest byte first, as WAVE needs: 44100 is 0xAC44 and becomes 44 AC 00 00 in four bytes.
void PutLe(std::vector<uint8_t>& b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Expects interleaved 16-bit stereo samples, which the fixed header values describe.
bool WriteWave(const std::string& path, const std::vector<int16_t>& samples) {
    uint32_t data = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> b;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36.
    PutLe(b, 36 + data, 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe(b, 16, 4);
    PutLe(b, 1, 2);
    PutLe(b, 2, 2);
    PutLe(b, kRate, 4);
    // Two channels of two bytes make 4 bytes a frame, so 176400 bytes a second.
    PutLe(b, kRate * 4, 4);
    PutLe(b, 4, 2);
    PutLe(b, 16, 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    PutLe(b, data, 4);
    for (int16_t s : samples)
        PutLe(b, static_cast<uint16_t>(s), 2);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    // fclose stands first so that the file is closed even after a short write; its result counts
    // because buffered data may fail to reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

// The sound's whole length in output frames; its milliseconds are truncated and would cut it short.
size_t LengthFrames(TStaticSound& sound) {
    TWaveFormat f;
    // Without a usable format the divisions below would be by zero, so the length in milliseconds
    // has to do.
    if (!sound.GetFormat(&f) || f.block_align == 0 || f.samples_per_sec == 0)
        return static_cast<size_t>(uint64_t(sound.GetLength()) * kRate / 1000);
    uint64_t frames = sound.GetDataSize() / f.block_align;
    // Rounds up so the last partial frame is kept: 1000 frames at 48000 Hz give 918.75, so 919.
    // The 64-bit product matters, since 32 bits would overflow beyond 97391 frames.
    return static_cast<size_t>((frames * kRate + f.samples_per_sec - 1) / f.samples_per_sec);
}

// Chooses headless mode before opening the device, and closes the device only after the inner
// block has destroyed the mixer, factory and channel that work with it. Failures inside that block
// set status instead of returning, so the clean-up still runs.
int Run(const Options& o) {
    bool headless = !o.out.empty();
    plat::SetHeadless(headless);
    uint32_t result = TSoundDevice::Open(nullptr, nullptr, kRate, 16, true);
    if (result != 0 || !TSoundDevice::Get() || !TSoundDevice::Get()->Audio()) {
        std::fprintf(stderr, "ksb-sound: the sound device did not open (code 0x%X)\n", result);
        return 1;
    }
    int status = 0;
    {
        TSoundMixer mixer;
        TMediaFactory files;
        files.Initialize();
        std::error_code ec;
        std::string game = std::filesystem::absolute(o.game, ec).string();
        files.SetBasePath(FromHostPath(game));
        files.SetSoundFactory(new TSoundFactory(true), true);
        std::u16string name = FromHostPath(o.name);

        std::unique_ptr<TStaticSound> sound;
        TSoundChannel channel;
        size_t length_frames = 0;
        if (o.stream) {
            if (!channel.CreateStream(name) || !channel.GetStream()) {
                std::fprintf(stderr, "ksb-sound: %s: cannot open or decode as a stream\n", o.name.c_str());
                status = 1;
            } else {
                length_frames = LengthFrames(*channel.GetStream());
                channel.Play(o.loop);
            }
        } else {
            sound = files.CreateSound(name);
            if (!sound) {
                std::fprintf(stderr,
                             "ksb-sound: %s: cannot open or decode as a static sound (PCM WAVE or Ogg "
                             "Vorbis; compressed WAVE plays with --stream)\n",
                             o.name.c_str());
                status = 1;
            } else {
                length_frames = LengthFrames(*sound);
                sound->Play(false, -1);
            }
        }
        if (status == 0) {
            // A given time wins, even 0: 1.5 seconds are 66150 frames. Otherwise one pass of the
            // sound is played, also with --loop.
            size_t frames =
                o.seconds >= 0 ? static_cast<size_t>(std::llround(o.seconds * kRate)) : length_frames;
            double seconds = static_cast<double>(frames) / kRate;
            if (headless) {
                std::vector<int16_t> out;
                out.reserve(frames * 2);
                // Renders in small pieces so that the stream can be refilled between them; 66150
                // frames take 64 full pieces and a last one of 614.
                for (size_t done = 0; done < frames;) {
                    size_t n = std::min(kRenderPiece, frames - done);
                    auto part = TSoundDevice::Get()->Audio()->Render(n);
                    out.insert(out.end(), part.begin(), part.end());
                    plat::WaitAudioEventsQuiet(kQuietWaitMs);  // refills keep pace with the clock
                    done += n;
                }
                if (!WriteWave(o.out, out)) {
                    std::fprintf(stderr, "ksb-sound: cannot write %s\n", o.out.c_str());
                    status = 1;
                }
            } else {
                uint32_t start = plat::TimeMs();
                // The unsigned difference stays right even if the millisecond counter wraps during
                // playback.
                while (plat::TimeMs() - start < static_cast<uint32_t>(seconds * 1000))
                    plat::Sleep(10);
            }
        }
        // The channel's stream and the static sound are let go while the mixer and the media
        // factory still exist.
        channel.ReleaseStream();
        sound.reset();
    }
    TSoundDevice::Close();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--game" && i + 1 < argc) {
            o.game = argv[++i];
        } else if (a == "--stream") {
            o.stream = true;
        } else if (a == "--loop") {
            o.loop = true;
        } else if (a == "--seconds" && i + 1 < argc) {
            char* end = nullptr;
            o.seconds = std::strtod(argv[++i], &end);
            // The negated comparison also refuses NaN, which a plain "less than 0" test would let
            // through.
            if (!end || *end || !(o.seconds >= 0) || o.seconds > 24 * 3600)
                return Usage();
        } else if (a == "--out" && i + 1 < argc) {
            o.out = argv[++i];
        } else if (!a.empty() && a[0] != '-' && o.name.empty()) {
            o.name = a;
        } else {
            // Also catches an option whose value is missing, since its branch above needs a
            // following argument, and a second name.
            return Usage();
        }
    }
    // Checked after the loop because --loop may come before --stream.
    if (o.name.empty() || (o.loop && !o.stream))
        return Usage();
    return Run(o);
}
