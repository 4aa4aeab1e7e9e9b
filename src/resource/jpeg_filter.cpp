#include "resource/jpeg_filter.h"

#include <cstdio>  // jpeglib.h needs FILE

#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

#include "core/stream.h"
#include "resource/dib.h"
#include "resource/picture_limits.h"

namespace {

// libjpeg-turbo decodes entropy data on its fast path only while a few kilobytes are
// buffered; a 4 KiB buffer leaves it on the slow path most of the time.
constexpr size_t kSourceBufferBytes = 64 * 1024;
constexpr uint8_t kJpegMagic[2] = {0xFF, 0xD8};
constexpr JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};
constexpr int kDensityDotsPerCm = 2;
constexpr int kDotsPerCmToPerMeter = 100;
constexpr uint32_t kGreyPaletteEntries = 256;
// A progressive file may hold any number of scans, each a pass over the whole picture;
// real ones have about ten.
constexpr int kMaxScans = 256;
// The decoder's own working memory (coefficients of progressive files among it).
constexpr long kMaxDecoderMemory = 512L << 20;

struct JpegError {
    jpeg_error_mgr manager;
    jmp_buf exit;
};

// libjpeg's error exit must not return: it jumps back into the decoder.
void OnError(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegError*>(cinfo->err)->exit, 1); }
void OnMessage(j_common_ptr) {}

// The source manager over a stream: a cut file ends in a supplied end-of-image marker, so a
// truncated picture still comes out whole; an empty one is an error.
struct StreamSource {
    jpeg_source_mgr manager;
    TStream* stream;
    JOCTET* buffer;
    bool atStart;
};

void LimitScans(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans)
        ERREXIT(cinfo, JERR_NOT_COMPILED);
}

void InitSource(j_decompress_ptr cinfo) { reinterpret_cast<StreamSource*>(cinfo->src)->atStart = true; }

boolean FillInputBuffer(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<StreamSource*>(cinfo->src);
    size_t got = src->stream->Read(src->buffer, kSourceBufferBytes);
    if (got == 0) {
        if (src->atStart)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        std::memcpy(src->buffer, kEndOfImage, sizeof kEndOfImage);
        got = sizeof kEndOfImage;
    }
    src->manager.next_input_byte = src->buffer;
    src->manager.bytes_in_buffer = got;
    src->atStart = false;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
    auto* src = reinterpret_cast<StreamSource*>(cinfo->src);
    if (count <= 0)
        return;
    while (static_cast<size_t>(count) > src->manager.bytes_in_buffer) {
        count -= static_cast<long>(src->manager.bytes_in_buffer);
        FillInputBuffer(cinfo);
    }
    src->manager.next_input_byte += count;
    src->manager.bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

void UseStreamSource(j_decompress_ptr cinfo, TStream& stream) {
    auto* src = static_cast<StreamSource*>((*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo),
                                                                      JPOOL_PERMANENT, sizeof(StreamSource)));
    src->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo),
                                                                  JPOOL_PERMANENT, kSourceBufferBytes));
    src->stream = &stream;
    src->atStart = true;
    src->manager.init_source = InitSource;
    src->manager.fill_input_buffer = FillInputBuffer;
    src->manager.skip_input_data = SkipInputData;
    src->manager.resync_to_restart = jpeg_resync_to_restart;
    src->manager.term_source = TermSource;
    src->manager.bytes_in_buffer = 0;
    src->manager.next_input_byte = nullptr;
    cinfo->src = &src->manager;
}

// Between setjmp and the end only trivially destructible locals: a libjpeg error jumps
// back here past them. The blocks live in the caller's frame.
bool DecodeRows(jpeg_decompress_struct& cinfo, JpegError& error, jpeg_progress_mgr* progress, TStream& stream,
                MemoryBlock* info, MemoryBlock* bits) {
    if (setjmp(error.exit))
        return false;
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
    cinfo.progress = progress;
    UseStreamSource(&cinfo, stream);
    jpeg_read_header(&cinfo, TRUE);
    // Refused before the decoder sets up for the picture, which for progressive files means
    // buffering all of it.
    if (cinfo.image_width > kMaxPictureSide || cinfo.image_height > kMaxPictureSide)
        ERREXIT(&cinfo, JERR_IMAGE_TOO_BIG);
    // Colour comes out as BGR straight away, the order the pixel rows want.
    if (cinfo.out_color_space == JCS_RGB)
        cinfo.out_color_space = JCS_EXT_BGR;
    else if (cinfo.out_color_space != JCS_GRAYSCALE)
        ERREXIT(&cinfo, JERR_CONVERSION_NOTIMPL);  // CMYK, YCCK
    jpeg_start_decompress(&cinfo);

    const bool colour = cinfo.out_color_space == JCS_EXT_BGR;
    const unsigned bitCount = colour ? 24 : 8;
    const uint32_t paletteEntries = colour ? 0 : kGreyPaletteEntries;
    const uint64_t rowBytes = uint64_t{cinfo.output_width} * static_cast<unsigned>(cinfo.output_components);
    const uint64_t padded = (rowBytes + 3) & ~uint64_t{3};
    if (rowBytes != uint64_t{cinfo.output_width} * (bitCount / 8) || cinfo.output_width > kMaxPictureSide ||
        cinfo.output_height > kMaxPictureSide || padded * cinfo.output_height > kMaxPictureBytes)
        ERREXIT(&cinfo, JERR_IMAGE_TOO_BIG);

    *info = MemoryBlock::Allocate(kBitmapHeaderSize + size_t{paletteEntries} * 4);
    *bits = MemoryBlock::Allocate(static_cast<size_t>(padded * cinfo.output_height));
    if (!*info || !*bits)
        ERREXIT1(&cinfo, JERR_OUT_OF_MEMORY, 0);

    TBitmapInfoHeader h{};
    h.biSize = kBitmapHeaderSize;
    h.biWidth = static_cast<int32_t>(cinfo.output_width);
    h.biHeight = -static_cast<int32_t>(cinfo.output_height);
    h.biPlanes = 1;
    h.biBitCount = static_cast<uint16_t>(bitCount);
    h.biCompression = kBiRgb;
    if (cinfo.density_unit == kDensityDotsPerCm) {
        h.biXPelsPerMeter = cinfo.X_density * kDotsPerCmToPerMeter;
        h.biYPelsPerMeter = cinfo.Y_density * kDotsPerCmToPerMeter;
    }
    h.biClrUsed = paletteEntries;
    std::memcpy(info->data(), &h, sizeof h);
    uint8_t* palette = info->data() + kBitmapHeaderSize;
    for (uint32_t i = 0; i < paletteEntries; ++i)
        palette[i * 4] = palette[i * 4 + 1] = palette[i * 4 + 2] = static_cast<uint8_t>(i);

    // Rows go straight into the zeroed block; its padding stays zero.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = bits->data() + cinfo.output_scanline * padded;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

}  // namespace

TJpegFilter::TJpegFilter()
    : TImageFilter(u"kptjpg.spi", u"JPEG picture filter Ver 1.0", u"*.JPG;*.JPE;*.JPEG", u"JPEG files") {}

int TJpegFilter::IsSupported(const char16_t*, const uint8_t* header) {
    return header && std::memcmp(header, kJpegMagic, sizeof kJpegMagic) == 0;
}

int TJpegFilter::DecodeStream(TStream& stream, MemoryBlock* info, MemoryBlock* bits) {
    jpeg_decompress_struct cinfo;
    JpegError error;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnError;
    error.manager.output_message = OnMessage;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = LimitScans;
    MemoryBlock infoBlock, bitsBlock;
    const bool ok = DecodeRows(cinfo, error, &progress, stream, &infoBlock, &bitsBlock);
    jpeg_destroy_decompress(&cinfo);
    if (!ok)
        return kFilterBadFormat;
    *info = std::move(infoBlock);
    *bits = std::move(bitsBlock);
    return kFilterOk;
}
