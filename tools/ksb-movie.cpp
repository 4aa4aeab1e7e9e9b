// ksb-movie: plays a movie through TMovie onto a 640x480 display at the engine's 16 ms frame
// pace, optionally saving one displayed frame as PNG and the mixed sound as a WAVE file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/path.h"
#include "core/wide_string.h"
#include "graphics/display_device.h"
#include "media/movie.h"
#include "media/sound_device.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/platform.h"
#include "platform/png_writer.h"
#include "platform/program_folder.h"
#include "platform/window.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
// The same step drives three things: the headless clock, the share of sound mixed for each frame
// and the pace of the loop.
constexpr uint32_t kFrameMs = 16;
constexpr uint32_t kDecoderWaitMs = 2000;  // a headless frame waits this long for the decoder

int Usage() {
    std::fprintf(
        stderr,
        "usage: ksb-movie [--game DIR] [--headless] NAME [--frames N] [--png K OUT.png] [--out FILE.wav]\n");
    return 2;
}

// Closing the window ends the program by way of the queue: the quit message posted here is what
// main's message loop looks for.
plat::LResult MovieWindowProc(plat::WindowId w, uint32_t msg, plat::WParam wp, plat::LParam lp) {
    if (msg == plat::msg::Destroy)
        plat::PostQuitMessage(0);
    return plat::DefaultWindowProc(w, msg, wp, lp);
}

// Low byte first, as WAVE files need on any host: 44100 is AC44 in hex and is stored as 44 AC 00
// 00.
void PutU32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutU16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// Builds the whole file in memory and writes it in one go. The samples are taken as interleaved
// stereo, two bytes each. The RIFF size leaves out its own first eight bytes: 1000 samples give
// 2000 data bytes and a size of 2036.
bool WriteWave(const std::string& path, const std::vector<int16_t>& samples) {
    std::vector<uint8_t> b;
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    PutU32(b, 36 + dataBytes);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutU32(b, 16);
    PutU16(b, 1);
    PutU16(b, 2);
    // The rate and the 16 bits below must agree with what main passes to TSoundDevice::Open, or
    // the file plays at the wrong speed or as noise.
    PutU32(b, 44100);
    PutU32(b, 44100 * 4);
    PutU16(b, 4);
    PutU16(b, 16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    PutU32(b, dataBytes);
    for (int16_t s : samples)
        PutU16(b, static_cast<uint16_t>(s));
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return static_cast<bool>(out);
}

// Headless runs take the movie's clock from the frame number and wait for the decoder to reach
// it, so that frame K shows the same picture and sound however busy the machine is.
uint32_t g_frameClock = 0;
// The clock function has no parameters, so the time has to reach it through the global, which main
// sets before each Update.
uint32_t FrameClock() { return g_frameClock; }

// Zero, negative numbers, empty text and trailing characters are refused and leave *out alone.
// That keeps -1 free to mean "not given" in main.
bool ParseCount(const char* text, long* out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!end || *end || v < 1)
        return false;
    *out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string gameDir = ".";
    std::string name;
    std::string pngPath;
    std::string wavPath;
    long frames = -1;
    long pngFrame = -1;
    bool headless = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--game" && i + 1 < argc) {
            gameDir = argv[++i];
        } else if (a == "--headless") {
            headless = true;
        } else if (a == "--frames" && i + 1 < argc) {
            if (!ParseCount(argv[++i], &frames))
                return Usage();
        } else if (a == "--png" && i + 2 < argc) {
            // This option takes two values, hence the test for i + 2 above.
            if (!ParseCount(argv[++i], &pngFrame))
                return Usage();
            pngPath = argv[++i];
        } else if (a == "--out" && i + 1 < argc) {
            wavPath = argv[++i];
        } else if (!a.empty() && a[0] != '-' && name.empty()) {
            name = a;
        } else {
            return Usage();
        }
    }
    if (name.empty())
        return Usage();
    plat::SetHeadless(headless);
    if (!plat::SetProgramFolder(gameDir, "ksb-movie")) {
        std::fprintf(stderr, "ksb-movie: the game folder \"%s\" does not exist\n", gameDir.c_str());
        return 1;
    }

    plat::RegisterWindowClass(u"KSB MOVIE", MovieWindowProc, 0);
    plat::CreateWindowParams params;
    params.className = u"KSB MOVIE";
    params.title = u"ksb-movie";
    params.width = kWidth;
    params.height = kHeight;
    plat::WindowId window = plat::CreateWindow(params);
    if (window == plat::WindowId::None) {
        std::fprintf(stderr, "ksb-movie: cannot open a window\n");
        return 1;
    }
    plat::ShowWindow(window, plat::show::Default);
    TDisplayDevice display;
    if (uint32_t code = display.OpenMode(window, false, kWidth, kHeight, 32)) {
        std::fprintf(stderr, "ksb-movie: cannot open the display (code 0x%x)\n", code);
        return 1;
    }
    // The sound goes to the speakers, or through the headless mixer when it is to be saved.
    const bool capture = !wavPath.empty() || headless;
    // The switch holds only while the sound device opens; the next call puts back the mode the
    // user asked for.
    plat::SetHeadless(capture);
    TSoundDevice::Open(nullptr, nullptr, 44100, 16, true);
    plat::SetHeadless(headless);

    int status = 0;
    {
        // The block ends the movie's life before the sound device and the display it uses are
        // closed below.
        TMovie movie;
        movie.SetDirectDraw(display.DirectDraw());
        std::u16string movieName = Utf8ToUtf16(name);
        if (!name.empty() && name[0] == '/')
            movieName = FromHostPath(name);
        if (!movie.Open(movieName)) {
            std::fprintf(stderr, "ksb-movie: cannot open %s: %s\n", name.c_str(), movie.LastError().c_str());
            TSoundDevice::Close();
            return 1;
        }
        if (headless) {
            // Installed before Play, while the frame clock is still 0, so that the movie starts at
            // time 0.
            TMovie::SetClock(FrameClock);
            movie.SetDecoderWait(kDecoderWaitMs);
        }
        movie.Play();
        std::vector<int16_t> sound;
        double soundDue = 0;
        uint32_t next = plat::TimeMs();
        bool quit = false;
        long shown = 0;
        // Without --frames the loop runs until the movie closes, an error or a quit. The upper
        // bound of 450000 frames of 16 ms is two hours, so a movie that never closes still ends.
        for (long k = 1; !quit && (frames < 0 || k <= frames) && k < 450000; ++k) {
            g_frameClock = static_cast<uint32_t>(k - 1) * kFrameMs;
            plat::Message m;
            while (plat::PeekMessage(m)) {
                if (m.message == plat::msg::Quit)
                    quit = true;
                plat::TranslateMessage(m);
                plat::DispatchMessage(m);
            }
            display.Fill(0);
            movie.Update(display.BackSurface(), 0, 0);
            // Leaves before Present, so the failed frame is not counted in shown. The sound
            // gathered so far is still written after the loop.
            if (!movie.LastError().empty()) {
                std::fprintf(stderr, "ksb-movie: frame %ld: %s\n", k, movie.LastError().c_str());
                status = 1;
                break;
            }
            // The frame's own 16 ms are mixed after it is shown, as the device plays them while it
            // is on screen: frame K shows the movie at (K - 1) x 16 ms, with sound or without.
            if (capture && TSoundDevice::Get() && TSoundDevice::Get()->Audio()) {
                // A frame is 705.6 samples long, so the fraction is carried over: the first four
                // frames take 705, 706, 705 and 706. Dropping it would make the sound drift ahead
                // of the picture.
                soundDue += 44100.0 * kFrameMs / 1000.0;
                size_t n = static_cast<size_t>(soundDue);
                soundDue -= static_cast<double>(n);
                auto mixed = TSoundDevice::Get()->Audio()->Render(n);
                sound.insert(sound.end(), mixed.begin(), mixed.end());
            }
            // Read from the back surface before Present, when it holds exactly this frame. A
            // failed write sets the exit code but playback goes on.
            if (k == pngFrame && display.BackSurface()) {
                std::vector<uint32_t> pixels = display.BackSurface()->ToArgb();
                std::string error;
                if (!plat::WritePng(pngPath, pixels.data(), kWidth, kHeight, kWidth * 4, false, &error)) {
                    std::fprintf(stderr, "ksb-movie: cannot write %s: %s\n", pngPath.c_str(), error.c_str());
                    status = 1;
                }
            }
            display.Present(false);
            shown = k;
            // With --frames the loop carries on to frame N even after the movie has closed.
            if (!movie.IsOpen() && frames < 0)
                break;
            // The deadline moves by a fixed step rather than from the current time, so small
            // oversleeps do not add up.
            next += kFrameMs;
            // The signed difference stays right when the millisecond counter wraps: a deadline of
            // 5 seen at FFFFFFFB gives 10. A frame 10 ms late skips its sleep and the next ones
            // catch up; one 40 ms late restarts the schedule from now.
            int32_t wait = static_cast<int32_t>(next - plat::TimeMs());
            if (wait > 0)
                plat::Sleep(static_cast<uint32_t>(wait));
            else if (wait < -static_cast<int32_t>(kFrameMs))
                next = plat::TimeMs();  // fell behind: do not make frames up
        }
        // Also reached after a quit or an error, whenever the loop stopped short of the wanted
        // frame.
        if (pngFrame > 0 && pngFrame > shown) {
            std::fprintf(stderr, "ksb-movie: no frame %ld to write to %s: the movie ended after frame %ld\n",
                         pngFrame, pngPath.c_str(), shown);
            status = 1;
        }
        // If no audio device was available, the sound is empty and the file holds just the 44-byte
        // header.
        if (!wavPath.empty() && !WriteWave(wavPath, sound)) {
            std::fprintf(stderr, "ksb-movie: cannot write %s\n", wavPath.c_str());
            status = 1;
        }
    }
    TMovie::SetClock(nullptr);
    TSoundDevice::Close();
    display.Close(true);
    plat::DestroyWindow(window);
    return status;
}
