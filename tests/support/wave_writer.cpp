/*
 * Builds WAVE images in memory and decodes them again, without touching the disk. Plain PCM is put
 * together by hand: PcmFmt makes the format chunk and RiffImage adds ids, sizes and padding.
 * Encode and ReferenceDecode leave the format to libsndfile, which works through the five V
 * callbacks on a VirtualFile, a byte vector with one position shared by reads and writes. Both
 * return an empty vector when libsndfile cannot open the image.
 */
#include "support/wave_writer.h"

#include <sndfile.h>

#include <cmath>
#include <cstring>

namespace testwave {

// Low byte first, as RIFF needs: 0x1234 becomes 34 12.
std::vector<uint8_t> Le16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
std::vector<uint8_t> Le32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

static void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) {
    out.insert(out.end(), more.begin(), more.end());
}

std::vector<uint8_t> RiffImage(const std::vector<Chunk>& chunks) {
    std::vector<uint8_t> body = {'W', 'A', 'V', 'E'};
    for (const auto& c : chunks) {
        body.insert(body.end(), c.id.begin(), c.id.end());
        Append(body, Le32(static_cast<uint32_t>(c.body.size())));
        Append(body, c.body);
        // The pad byte is left out of the chunk's own size but counted in the RIFF size. One chunk
        // with a 3-byte body has size 3, and the RIFF size is 4 + 8 + 3 + 1 = 16.
        if (c.body.size() & 1)
            body.push_back(0);
    }
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    Append(out, Le32(static_cast<uint32_t>(body.size())));
    Append(out, body);
    return out;
}

std::vector<uint8_t> PcmFmt(uint16_t channels, uint32_t rate, uint16_t bits) {
    // Bytes per frame over all channels: 2 channels of 16 bits give 4, and at 44100 Hz that makes
    // 176400 bytes a second.
    uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    std::vector<uint8_t> f;
    // Format tag 1 is uncompressed PCM.
    Append(f, Le16(1));
    Append(f, Le16(channels));
    Append(f, Le32(rate));
    Append(f, Le32(rate * align));
    Append(f, Le16(align));
    Append(f, Le16(bits));
    return f;
}

std::vector<uint8_t> Pcm16Wave(uint16_t channels, uint32_t rate, const std::vector<int16_t>& samples) {
    std::vector<uint8_t> data(samples.size() * 2);
    std::memcpy(data.data(), samples.data(), data.size());
    return RiffImage({{"fmt ", PcmFmt(channels, rate, 16)}, {"data", data}});
}

std::vector<uint8_t> Pcm8Wave(uint16_t channels, uint32_t rate, const std::vector<uint8_t>& samples) {
    // 8-bit WAVE samples are unsigned with silence at 128, so the bytes go in unchanged.
    return RiffImage({{"fmt ", PcmFmt(channels, rate, 8)}, {"data", samples}});
}

std::vector<int16_t> TestSignal(uint16_t channels, uint32_t frames, uint32_t rate, uint32_t seed) {
    std::vector<int16_t> s(size_t(frames) * channels);
    // Unsigned arithmetic wraps by definition, so a seed gives the same noise on every run.
    uint32_t x = seed * 2654435761u + 7;
    for (uint32_t i = 0; i < frames; ++i) {
        for (uint16_t c = 0; c < channels; ++c) {
            x = x * 1103515245u + 12345u;
            double t = double(i) / rate;
            // The first tone differs by channel (440 Hz, 550 Hz and so on), which makes swapped
            // channels show. The peak is at most 12000 + 6000 + 512 = 18512, so the cast to 16
            // bits cannot overflow.
            double v = 12000 * std::sin(2 * M_PI * (440 + 110 * c) * t) +
                       6000 * std::sin(2 * M_PI * 1234 * t) + double(int((x >> 16) & 0x3FF) - 512);
            s[size_t(i) * channels + c] = static_cast<int16_t>(v);
        }
    }
    return s;
}

namespace {

struct VirtualFile {
    std::vector<uint8_t> bytes;
    sf_count_t pos = 0;
};

sf_count_t VLength(void* user) {
    return static_cast<sf_count_t>(static_cast<VirtualFile*>(user)->bytes.size());
}
sf_count_t VSeek(sf_count_t offset, int whence, void* user) {
    auto* f = static_cast<VirtualFile*>(user);
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->pos : sf_count_t(f->bytes.size());
    f->pos = base + offset;
    return f->pos;
}
sf_count_t VRead(void* ptr, sf_count_t count, void* user) {
    auto* f = static_cast<VirtualFile*>(user);
    sf_count_t left = sf_count_t(f->bytes.size()) - f->pos;
    // VSeek does not limit the position, so the count left can be negative; it is clamped to 0,
    // which reads as end of file.
    sf_count_t n = std::max<sf_count_t>(0, std::min(count, left));
    std::memcpy(ptr, f->bytes.data() + f->pos, size_t(n));
    f->pos += n;
    return n;
}
sf_count_t VWrite(const void* ptr, sf_count_t count, void* user) {
    auto* f = static_cast<VirtualFile*>(user);
    // Grows the file only when the write passes its end. Writes inside it overwrite in place,
    // which libsndfile needs when it goes back to update the header.
    if (f->bytes.size() < size_t(f->pos + count))
        f->bytes.resize(size_t(f->pos + count));
    std::memcpy(f->bytes.data() + f->pos, ptr, size_t(count));
    f->pos += count;
    return count;
}
sf_count_t VTell(void* user) { return static_cast<VirtualFile*>(user)->pos; }

}  // namespace

std::vector<uint8_t> Encode(Codec codec, uint16_t channels, uint32_t rate,
                            const std::vector<int16_t>& samples) {
    int sub = 0;
    switch (codec) {
        case Codec::ImaAdpcm: sub = SF_FORMAT_IMA_ADPCM; break;
        case Codec::MsAdpcm: sub = SF_FORMAT_MS_ADPCM; break;
        case Codec::MuLaw: sub = SF_FORMAT_ULAW; break;
        case Codec::ALaw: sub = SF_FORMAT_ALAW; break;
        case Codec::Pcm16: sub = SF_FORMAT_PCM_16; break;
        case Codec::Pcm8: sub = SF_FORMAT_PCM_U8; break;
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = channels;
    info.format = SF_FORMAT_WAV | sub;
    VirtualFile file;
    // The order is fixed by SF_VIRTUAL_IO: length, seek, read, write, tell.
    SF_VIRTUAL_IO io{VLength, VSeek, VRead, VWrite, VTell};
    SNDFILE* sf = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    if (!sf)
        return {};
    // The count is in frames: 6 stereo samples are 3 frames, and an incomplete last frame is
    // dropped.
    sf_writef_short(sf, samples.data(), sf_count_t(samples.size() / channels));
    // Closing writes out buffered blocks and the final header, so the bytes are complete only
    // after it.
    sf_close(sf);
    return file.bytes;
}

std::vector<int16_t> ReferenceDecode(const std::vector<uint8_t>& image, int* channels, int* rate) {
    VirtualFile file{image, 0};
    // libsndfile expects a zeroed format field when it opens a file for reading.
    SF_INFO info{};
    SF_VIRTUAL_IO io{VLength, VSeek, VRead, VWrite, VTell};
    SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (!sf)
        return {};
    std::vector<int16_t> out(size_t(info.frames) * info.channels);
    sf_count_t got = sf_readf_short(sf, out.data(), info.frames);
    // Fewer frames may be decoded than the header promises; the surplus is cut off so that no zero
    // samples pass for decoded ones.
    out.resize(size_t(got) * info.channels);
    sf_close(sf);
    if (channels)
        *channels = info.channels;
    if (rate)
        *rate = info.samplerate;
    return out;
}

}  // namespace testwave
