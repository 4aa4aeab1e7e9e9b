// Decodes the input as Ogg Vorbis twice: whole, as a static sound does, and through the
// stream callbacks of a streamed sound (open, read, seek back, read).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/memory_block.h"
#include "media/ogg_sound.h"
#include "media/stream_sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryBlock pcm;
    uint16_t channels = 0;
    uint32_t rate = 0;
    DecodeOggVorbisImage(data, size, &pcm, &channels, &rate);

    static const std::string host = "/dev/shm/ksb_fuzz_ogg_" + std::to_string(::getpid()) + ".ogg";
    FILE* f = std::fopen(host.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    TOggStreamSound sound;
    if (sound.SourceOpen(std::u16string(host.begin(), host.end())) != 0)
        return 0;
    std::vector<uint8_t> block(1 << 16);
    uint32_t got = 0;
    for (int i = 0; i < 16; ++i)
        sound.SourceRead(block.data(), static_cast<uint32_t>(block.size()), &got);
    if (sound.SourceSeek(1000) == 0)
        sound.SourceRead(block.data(), static_cast<uint32_t>(block.size()), &got);
    sound.SourceClose();
    return 0;
}
