// Test driver for the file system and the image filters: loads a picture by its resource
// name, as the game does, and writes it as an 8-bit RGB (or RGBA) PNG.
//   ksb-image [--game DIR] NAME OUT.png
#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/path.h"
#include "core/wide_string.h"
#include "game/game_filters.h"
#include "platform/program_folder.h"
#include "resource/argb_filter.h"
#include "resource/dib.h"
#include "resource/file_system.h"

namespace {

int Fail(const std::string& reason) {
    std::fprintf(stderr, "ksb-image: %s\n", reason.c_str());
    return 1;
}

// Only the ARGB format and bitmaps whose header declares an alpha mask (the longer headers)
// carry alpha; the fourth byte of a plain 32-bit bitmap is padding, often 0, and does not
// make the picture transparent.
bool HasAlphaChannel(const TDib& dib, const TFilterPlugin* decoder) {
    if (dib.BitCount() != 32)
        return false;
    if (dynamic_cast<const TArgbFilter*>(decoder))
        return true;
    constexpr size_t kAlphaMaskAt = 52;
    uint32_t alphaMask = 0;
    if (dib.Header()->biSize >= kAlphaMaskAt + 4)
        std::memcpy(&alphaMask, dib.InfoBlock() + kAlphaMaskAt, 4);
    return alphaMask != 0;
}

// Rows of 8-bit RGB or RGBA from the picture at any depth.
std::vector<uint8_t> ToRgb(TDib& dib, bool alpha) {
    const int channels = alpha ? 4 : 3;
    std::vector<uint8_t> out(static_cast<size_t>(dib.Width()) * dib.Height() * channels);
    uint8_t* p = out.data();
    for (int y = 0; y < dib.Height(); ++y)
        for (int x = 0; x < dib.Width(); ++x) {
            const TColorRef c = dib.GetPixel(x, y);
            *p++ = ColorRed(c);
            *p++ = ColorGreen(c);
            *p++ = ColorBlue(c);
            if (alpha)
                *p++ = static_cast<uint8_t>(c >> 24);
        }
    return out;
}

bool WritePng(const std::string& path, int width, int height, bool alpha,
              const std::vector<uint8_t>& pixels) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    bool ok = false;
    if (png && info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        const size_t stride = static_cast<size_t>(width) * (alpha ? 4 : 3);
        for (int y = 0; y < height; ++y)
            rows[y] = const_cast<uint8_t*>(pixels.data()) + y * stride;
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::string game, name, out;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--game" && i + 1 < argc) {
            game = argv[++i];
        } else if (name.empty()) {
            name = arg;
        } else if (out.empty()) {
            out = arg;
        } else {
            return Fail("too many arguments");
        }
    }
    if (name.empty() || out.empty()) {
        std::fprintf(stderr, "usage: ksb-image [--game DIR] NAME OUT.png\n");
        return 2;
    }

    // The game folder is the program's folder, as for the player; the file system starts there.
    if (!game.empty() && !plat::SetProgramFolder(game, "ksb-image"))
        return Fail("no game folder " + game);
    TFileSystem files;
    files.Initialize();
    AddGameFilters(files);

    // A host path such as /data/x.png names the file where it stands; "/" is a separator either way.
    const std::u16string resource = FromHostPath(name);
    std::u16string resolved = resource;
    MemoryBlock member;
    TFilterFileInfo record;
    if (!files.Resolve(resolved, &member, &record))
        return Fail(name + ": not found");
    member.Reset();

    MemoryBlock info, bits;
    if (!files.LoadPicture(resource, &info, &bits)) {
        if (!files.CurrentFilter())
            return Fail(name + ": no image filter recognises it");
        return Fail(name + ": the " + Utf16ToUtf8(files.CurrentFilter()->ModuleName()) +
                    " filter cannot decode it");
    }
    const TFilterPlugin* decoder = files.CurrentFilter();
    TDib dib;
    if (!dib.Attach(std::move(info), std::move(bits)))
        return Fail(name + ": the decoded picture cannot be shown");

    const bool alpha = HasAlphaChannel(dib, decoder);
    const std::vector<uint8_t> pixels = ToRgb(dib, alpha);
    // Written beside the target and renamed, so a failure leaves no file behind.
    const std::string temporary = out + ".part";
    if (!WritePng(temporary, dib.Width(), dib.Height(), alpha, pixels)) {
        std::remove(temporary.c_str());
        return Fail("cannot write " + out);
    }
    if (std::rename(temporary.c_str(), out.c_str()) != 0) {
        std::remove(temporary.c_str());
        return Fail("cannot write " + out);
    }
    std::printf("%s: %dx%d, %u bits -> %s\n", name.c_str(), dib.Width(), dib.Height(), dib.BitCount(),
                out.c_str());
    return 0;
}
