/*
 * Turns 16-bit samples into an Ogg Vorbis stream in memory and back, so fixtures need no files.
 * Encode passes samples through libvorbis as blocks, then packets, then Ogg pages, whose bytes are
 * appended to the result. ReferenceDecode lets vorbisfile read such an image through callbacks
 * that share one Mem cursor. The coding is lossy, so samples do not come back exactly.
 */
#include "support/ogg_writer.h"

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace testogg {

std::vector<uint8_t> Encode(uint16_t channels, uint32_t rate, const std::vector<int16_t>& samples,
                            float quality) {
    std::vector<uint8_t> out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, static_cast<long>(rate), quality) != 0) {
        vorbis_info_clear(&vi);
        return out;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    // A fixed serial number keeps this part of the pages the same from run to run.
    ogg_stream_init(&os, 12345);
    auto put = [&](const ogg_page& og) {
        out.insert(out.end(), og.header, og.header + og.header_len);
        out.insert(out.end(), og.body, og.body + og.body_len);
    };
    ogg_packet header, comment, code;
    vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comment);
    ogg_stream_packetin(&os, &code);
    ogg_page og;
    // Flushing here closes the header pages, since Vorbis audio has to begin on a fresh page.
    while (ogg_stream_flush(&os, &og))
        put(og);
    // Counts whole frames only: 5 samples in 2 channels give 2 frames, and the last sample is
    // dropped.
    size_t frames = samples.size() / channels;
    size_t pos = 0;
    bool eos = false;
    while (!eos) {
        // 2500 frames go in as 1024, 1024 and 452; the next turn gets 0, which ends the input.
        size_t n = std::min<size_t>(1024, frames - pos);
        if (n == 0) {
            // Writing zero frames tells the encoder that the input is over, so it can mark the
            // last packet as the end of the stream.
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (size_t i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = samples[(pos + i) * channels + c] / 32768.0f;
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            pos += n;
        }
        // One write may yield no block or several, and a block may yield several packets, so each
        // stage is drained before more input.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og)) {
                    put(og);
                    if (ogg_page_eos(&og))
                        eos = true;
                }
            }
        }
        // After the end of input nothing more can arrive: leftover pages are forced out and the
        // loop stops even if no end page was seen.
        if (n == 0 && !eos) {
            while (ogg_stream_flush(&os, &og)) {
                put(og);
                if (ogg_page_eos(&og))
                    eos = true;
            }
            break;
        }
    }
    // Torn down in reverse order of setup; the info goes last because the encoder state refers to
    // it.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

namespace {
struct Mem {
    const std::vector<uint8_t>* bytes;
    size_t pos;
};
size_t MemRead(void* ptr, size_t size, size_t n, void* src) {
    auto* m = static_cast<Mem*>(src);
    size_t want = size * n;
    // Cannot wrap, because MemSeek keeps the position within the image. At the end it is 0, which
    // the reader sees as end of file.
    size_t left = m->bytes->size() - m->pos;
    size_t take = std::min(want, left);
    std::memcpy(ptr, m->bytes->data() + m->pos, take);
    m->pos += take;
    return size ? take / size : 0;
}
int MemSeek(void* src, ogg_int64_t off, int whence) {
    auto* m = static_cast<Mem*>(src);
    ogg_int64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? ogg_int64_t(m->pos)
                                            : ogg_int64_t(m->bytes->size());
    ogg_int64_t p = base + off;
    // The position just past the last byte is allowed, as vorbisfile seeks there to learn the
    // length. A refused seek leaves the position unchanged.
    if (p < 0 || p > ogg_int64_t(m->bytes->size()))
        return -1;
    m->pos = size_t(p);
    return 0;
}
long MemTell(void* src) { return long(static_cast<Mem*>(src)->pos); }
}  // namespace

std::vector<int16_t> ReferenceDecode(const std::vector<uint8_t>& image) {
    Mem mem{&image, 0};
    OggVorbis_File vf;
    // The null entry is the close callback: the image belongs to the caller.
    ov_callbacks cb{MemRead, MemSeek, nullptr, MemTell};
    std::vector<int16_t> out;
    if (ov_open_callbacks(&mem, &vf, nullptr, 0, cb) < 0)
        return out;
    int channels = ov_info(&vf, -1)->channels;
    for (;;) {
        float** pcm;
        int section;
        long n = ov_read_float(&vf, &pcm, 4096, &section);
        if (n == 0)
            break;
        // A negative result reports a gap or damaged data, so no samples are added for it.
        if (n < 0)
            continue;
        for (long i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c) {
                // Encode divides by 32768 but this multiplies by 32767: 16384 becomes 0.5, then
                // 16383.5, cut to 16383. Overshoot past full scale is clipped before the narrowing
                // cast.
                float s = pcm[c][i] * 32767.0f;
                int32_t v = s >= 32767.0f ? 32767 : s <= -32768.0f ? -32768 : int32_t(s);
                out.push_back(int16_t(v));
            }
    }
    ov_clear(&vf);
    return out;
}

}  // namespace testogg
