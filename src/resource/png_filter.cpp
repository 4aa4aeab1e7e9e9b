#include "resource/png_filter.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/stream.h"
#include "resource/dib.h"
#include "resource/picture_limits.h"

namespace {

constexpr size_t kSignatureBytes = 8;
constexpr png_alloc_size_t kMaxChunkBytes = 8u << 20;  // ancillary chunks beyond this are dropped
// No block libpng needs for a picture within the limits (rows, zlib state) comes near this.
constexpr png_alloc_size_t kMaxLibraryBlock = 8u << 20;

// Everything the decoder must reach after libpng has jumped out of it: the library's
// structures and the blocks, which live in DecodeStream's frame.
struct PngDecode {
    TStream* stream = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    MemoryBlock* infoBlock = nullptr;
    MemoryBlock* bitsBlock = nullptr;
    std::vector<png_bytep>* rows = nullptr;
};

void ReadFromStream(png_structp png, png_bytep data, size_t length) {
    auto* decode = static_cast<PngDecode*>(png_get_io_ptr(png));
    // A cut file is an error: libpng would otherwise go on reading a dry stream.
    if (length > UINT32_MAX || decode->stream->Read(data, static_cast<uint32_t>(length)) != length)
        png_error(png, "short read");
}

// The text and other ancillary chunk readers allocate whatever length a chunk claims, before
// they find that the file is shorter; every block libpng asks for is bounded here.
png_voidp AllocateBounded(png_structp, png_alloc_size_t size) {
    return size <= kMaxLibraryBlock ? std::malloc(size) : nullptr;
}
void FreeBlock(png_structp, png_voidp block) { std::free(block); }

void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

// The depth table: palette and grey keep their bit depth, colour is 24 bits, and 16-bit
// samples are reduced to 8 bits of BGR. Alpha colour types are looked up without alpha.
unsigned BitCountFor(int bitDepth, int colorType) {
    const int type = colorType & ~PNG_COLOR_MASK_ALPHA;
    if (type == PNG_COLOR_TYPE_PALETTE)
        return bitDepth <= 8 ? static_cast<unsigned>(bitDepth) : 0;
    if (type == PNG_COLOR_TYPE_RGB)
        return bitDepth == 8 || bitDepth == 16 ? 24 : 0;
    if (type == PNG_COLOR_TYPE_GRAY)
        return bitDepth == 16 ? 24 : static_cast<unsigned>(bitDepth);
    return 0;
}

// Everything between setjmp and the end keeps to trivially destructible locals, since a
// libpng error jumps back here past them.
bool DecodeRows(PngDecode& d) {
    if (setjmp(png_jmpbuf(d.png)))
        return false;

    png_set_sig_bytes(d.png, kSignatureBytes);
    png_set_user_limits(d.png, kMaxPictureSide, kMaxPictureSide);
    png_set_chunk_malloc_max(d.png, kMaxChunkBytes);
    // Nothing ancillary is used (text, colour profiles, gamma; tRNS stays but is ignored):
    // skipped chunks are read past a little at a time instead of being held whole.
    png_set_keep_unknown_chunks(d.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(d.png, d.info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(d.png, d.info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);

    const unsigned bitCount = BitCountFor(bitDepth, colorType);
    if (bitCount == 0)
        png_error(d.png, "unsupported depth");
    const bool grey = (colorType & PNG_COLOR_MASK_COLOR) == 0;
    png_colorp plte = nullptr;
    int plteCount = 0;
    uint32_t paletteSize = 0;
    if (grey && bitDepth <= 8) {
        paletteSize = 1u << bitDepth;
    } else if (colorType == PNG_COLOR_TYPE_PALETTE) {
        if (png_get_PLTE(d.png, d.info, &plte, &plteCount) == 0)
            plteCount = 0;
        paletteSize = static_cast<uint32_t>(plteCount);
    }

    // Checked sizes: the stride times the height must stay within what we allocate.
    const uint64_t stride = DibStride(width, bitCount);
    if (stride == 0 || stride * height > kMaxPictureBytes)
        png_error(d.png, "picture too large");

    if (bitDepth == 16)
        png_set_scale_16(d.png);
    if (grey && bitDepth == 16)
        png_set_gray_to_rgb(d.png);
    if (!grey)
        png_set_bgr(d.png);
    if (colorType & PNG_COLOR_MASK_ALPHA)
        png_set_strip_alpha(d.png);
    if (interlace != PNG_INTERLACE_NONE)
        png_set_interlace_handling(d.png);
    png_read_update_info(d.png, d.info);
    if (png_get_rowbytes(d.png, d.info) > stride)
        png_error(d.png, "rows wider than the picture");

    *d.infoBlock = MemoryBlock::Allocate(kBitmapHeaderSize + size_t{paletteSize} * 4);
    *d.bitsBlock = MemoryBlock::Allocate(static_cast<size_t>(stride * height));
    if (!*d.infoBlock || !*d.bitsBlock)
        png_error(d.png, "out of memory");

    TBitmapInfoHeader h{};
    h.biSize = kBitmapHeaderSize;
    h.biWidth = static_cast<int32_t>(width);
    h.biHeight = -static_cast<int32_t>(height);
    h.biPlanes = 1;
    h.biBitCount = static_cast<uint16_t>(bitCount);
    h.biCompression = kBiRgb;
    h.biClrUsed = paletteSize;
    std::memcpy(d.infoBlock->data(), &h, sizeof h);
    uint8_t* palette = d.infoBlock->data() + kBitmapHeaderSize;
    if (grey && paletteSize != 0) {
        const unsigned step = 255 / ((1u << bitDepth) - 1);
        for (unsigned v = 0, i = 0; v < 256 && i < paletteSize; v += step, ++i) {
            uint8_t* e = palette + i * 4;
            e[0] = e[1] = e[2] = static_cast<uint8_t>(v);
        }
    } else {
        for (int i = 0; i < plteCount; ++i) {
            uint8_t* e = palette + i * 4;
            e[0] = plte[i].blue;
            e[1] = plte[i].green;
            e[2] = plte[i].red;
        }
    }

    d.rows->resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        (*d.rows)[y] = d.bitsBlock->data() + y * stride;
    png_read_image(d.png, d.rows->data());
    png_read_end(d.png, nullptr);
    return true;
}

}  // namespace

TPngFilter::TPngFilter()
    : TImageFilter(u"kptpng.spi", u"PNG picture filter Ver 1.0", u"*.PNG", u"PNG files") {}

int TPngFilter::IsSupported(const char16_t*, const uint8_t* header) {
    return header && png_sig_cmp(header, 0, kSignatureBytes) == 0;
}

int TPngFilter::DecodeStream(TStream& stream, MemoryBlock* info, MemoryBlock* bits) {
    uint8_t signature[kSignatureBytes];
    if (stream.Read(signature, kSignatureBytes) != kSignatureBytes ||
        png_sig_cmp(signature, 0, kSignatureBytes) != 0)
        return kFilterBadFormat;

    MemoryBlock infoBlock, bitsBlock;
    std::vector<png_bytep> rows;
    PngDecode d;
    d.stream = &stream;
    d.infoBlock = &infoBlock;
    d.bitsBlock = &bitsBlock;
    d.rows = &rows;
    d.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &d, OnError, OnWarning, nullptr, AllocateBounded,
                                     FreeBlock);
    if (!d.png)
        return kFilterBadFormat;
    d.info = png_create_info_struct(d.png);
    if (!d.info) {
        png_destroy_read_struct(&d.png, nullptr, nullptr);
        return kFilterBadFormat;
    }
    png_set_read_fn(d.png, &d, ReadFromStream);
    const bool ok = DecodeRows(d);
    png_destroy_read_struct(&d.png, &d.info, nullptr);
    if (!ok)
        return kFilterBadFormat;
    *info = std::move(infoBlock);
    *bits = std::move(bitsBlock);
    return kFilterOk;
}
