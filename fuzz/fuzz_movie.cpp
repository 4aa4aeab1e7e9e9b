// Opens the input as a movie file and takes its first few frames and their sound on a fast
// clock, seeking back once; each input gets at most 200 ms of wall-clock time.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/movie_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string host = "/dev/shm/ksb_fuzz_movie_" + std::to_string(::getpid());
    FILE* f = std::fopen(host.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::string error;
    std::unique_ptr<plat::MovieDecoder> movie = plat::MovieDecoder::Open(host, &error);
    if (!movie)
        return 0;
    (void)movie->DurationMs();
    int16_t sound[2 * 4096];
    const auto stop = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    for (int64_t ms = 0; ms < 400 && !movie->Finished(ms) && std::chrono::steady_clock::now() < stop;
         ms += 10) {
        (void)movie->FrameAt(ms);
        movie->ReadAudio(sound, 4096);
        if (ms == 200)
            movie->Seek(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return 0;
}
