// Decodes the input with each image filter the file system would pick for it (BMP, ARGB,
// PNG, JPEG), as a member in memory, and reads every pixel of what comes out.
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
        uint32_t sum = 0;
        for (int y = 0; y < dib.Height(); ++y)
            for (int x = 0; x < dib.Width(); ++x)
                sum += dib.GetPixel(x, y);
        std::unique_ptr<uint32_t[]> argb32(new uint32_t[static_cast<size_t>(dib.Width()) * dib.Height()]);
        dib.ToArgb32(argb32.get(), dib.Width(), dib.Height(), static_cast<ptrdiff_t>(dib.Width()) * 4);
        (void)sum;
    }
    return 0;
}
