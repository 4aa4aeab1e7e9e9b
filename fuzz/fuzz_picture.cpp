// Decodes the input with each image filter the file system would pick for it (BMP, ARGB,
// PNG, JPEG), as a member in memory, and reads the pixels of what comes out.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "resource/argb_filter.h"
#include "resource/bmp_filter.h"
#include "resource/dib.h"
#include "resource/jpeg_filter.h"
#include "resource/png_filter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TBmpFilter bmp;
    static TArgbFilter argb;
    static TPngFilter png;
    static TJpegFilter jpeg;
    TImageFilter* filters[] = {&bmp, &argb, &png, &jpeg};
    uint8_t none = 0;
    for (TImageFilter* filter : filters) {
        MemoryBlock info, bits;
        if (filter->GetPicture(size ? data : &none, size, kFilterInputMemory, &info, &bits, nullptr, 0) !=
            kFilterOk)
            continue;
        TDib dib;
        if (!dib.Attach(std::move(info), std::move(bits)))
            continue;
        // Every pixel of a small picture; of a large one (a few hundred bytes of JPEG can say
        // 16384 a side) a grid that still takes the last row and column, and the conversion
        // of its top-left corner, so that one input stays well under a second.
        const int w = dib.Width(), h = dib.Height();
        const int step = int64_t{w} * h > (1 << 18) ? 61 : 1;
        uint32_t sum = 0;
        for (int y = 0;; y = std::min(y + step, h - 1)) {
            for (int x = 0;; x = std::min(x + step, w - 1)) {
                sum += dib.GetPixel(x, y);
                if (x == w - 1)
                    break;
            }
            if (y == h - 1)
                break;
        }
        const int cw = std::min(w, 512), ch = std::min(h, 512);
        std::unique_ptr<uint32_t[]> argb32(new uint32_t[static_cast<size_t>(cw) * ch]);
        dib.ToArgb32(argb32.get(), cw, ch, static_cast<ptrdiff_t>(cw) * 4);
        (void)sum;
    }
    return 0;
}
