/*
 * Turns a pixel buffer into a PNG by way of a temporary file that replaces the target only once it
 * is complete. WritePng checks the arguments and owns the file, the row buffer and the libpng
 * structs, while WriteImage does the encoding. A libpng error goes through OnPngError, which
 * stores the message and jumps back into WriteImage, so cleanup runs in WritePng either way.
 */
#include "platform/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

namespace plat {

namespace {

void OnPngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    if (error)
        *error = message;
    // libpng requires that an error handler does not return; the jump lands at the setjmp in
    // WriteImage, which then returns false.
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Everything libpng may jump out of lives here, with only trivially destructible locals.
bool WriteImage(png_structp png, png_infop info, FILE* file, const uint32_t* pixels, int32_t width,
                int32_t height, int32_t pitch, bool withAlpha, png_byte* row) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < height; ++y) {
        // The pitch counts bytes, so the row offset is added to a byte pointer before casting back
        // to words.
        const auto* in = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) +
                                                           static_cast<size_t>(y) * pitch);
        png_byte* out = row;
        for (int32_t x = 0; x < width; ++x) {
            // For example, 0x80FF4010 is written as FF 40 10, followed by 80 when alpha is kept.
            const uint32_t c = in[x];
            *out++ = static_cast<png_byte>(c >> 16);
            *out++ = static_cast<png_byte>(c >> 8);
            *out++ = static_cast<png_byte>(c);
            if (withAlpha)
                *out++ = static_cast<png_byte>(c >> 24);
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool WritePng(const std::string& path, const uint32_t* pixels, int32_t width, int32_t height, int32_t pitch,
              bool withAlpha, std::string* error) {
    std::string localError;
    std::string& err = error ? *error : localError;
    if (!pixels || width <= 0 || height <= 0 || pitch < width * 4) {
        err = "invalid picture";
        return false;
    }
    // Allocated here and not in WriteImage, because a longjmp would skip the vector's destructor.
    std::vector<png_byte> row(static_cast<size_t>(width) * (withAlpha ? 4 : 3));
    const std::string temp = path + ".tmp";
    FILE* file = std::fopen(temp.c_str(), "wb");
    if (!file) {
        err = "cannot create " + temp;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &err, OnPngError, OnPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    if (ok)
        ok = WriteImage(png, info, file, pixels, width, height, pitch, withAlpha, row.data());
    else
        err = "out of memory";
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // Closing flushes buffered data, so a full disk may only show here. The file is closed even
    // after a failure, and the earlier message is then kept.
    if (std::fclose(file) != 0 && ok) {
        err = "cannot write " + temp;
        ok = false;
    }
    // The temporary file sits beside the target, so the rename stays within one folder.
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        err = "cannot rename into " + path;
        ok = false;
    }
    if (!ok)
        std::remove(temp.c_str());
    return ok;
}

}  // namespace plat
