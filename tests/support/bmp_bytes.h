// Test-only builders of picture blocks and BMP files byte by byte, every header field set
// by the test, so that malformed files can be made as easily as good ones.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

namespace testbmp {

inline void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The fields of a BITMAPINFOHEADER, written out in file order.
struct Header {
    uint32_t size = 40;
    int32_t width = 1;
    int32_t height = 1;
    uint16_t planes = 1;
    uint16_t bitCount = 24;
    uint32_t compression = 0;
    uint32_t sizeImage = 0;
    int32_t xPels = 0;
    int32_t yPels = 0;
    uint32_t clrUsed = 0;
    uint32_t clrImportant = 0;
};

// Header, then extra (masks or palette bytes) as given.
inline std::vector<uint8_t> InfoBlock(const Header& h, const std::vector<uint8_t>& extra = {}) {
    std::vector<uint8_t> out;
    PutU32(out, h.size);
    PutU32(out, static_cast<uint32_t>(h.width));
    PutU32(out, static_cast<uint32_t>(h.height));
    PutU16(out, h.planes);
    PutU16(out, h.bitCount);
    PutU32(out, h.compression);
    PutU32(out, h.sizeImage);
    PutU32(out, static_cast<uint32_t>(h.xPels));
    PutU32(out, static_cast<uint32_t>(h.yPels));
    PutU32(out, h.clrUsed);
    PutU32(out, h.clrImportant);
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

// The three 32-bit bit-field masks of a 32-bit picture.
inline std::vector<uint8_t> Masks32() {
    std::vector<uint8_t> out;
    PutU32(out, 0x00FF0000);
    PutU32(out, 0x0000FF00);
    PutU32(out, 0x000000FF);
    return out;
}

// "BM", the given file size and pixel offset, then info and pixels as they are.
inline std::vector<uint8_t> BmpFile(const std::vector<uint8_t>& info, const std::vector<uint8_t>& pixels,
                                    uint32_t fileSize, uint32_t pixelOffset) {
    std::vector<uint8_t> out = {'B', 'M'};
    PutU32(out, fileSize);
    PutU32(out, 0);
    PutU32(out, pixelOffset);
    out.insert(out.end(), info.begin(), info.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}
// The same with the sizes a correct writer puts there.
inline std::vector<uint8_t> BmpFile(const std::vector<uint8_t>& info, const std::vector<uint8_t>& pixels) {
    const uint32_t offset = static_cast<uint32_t>(14 + info.size());
    return BmpFile(info, pixels, static_cast<uint32_t>(offset + pixels.size()), offset);
}

// "BGRA", the depth word, width, height, then the pixel bytes as given.
inline std::vector<uint8_t> ArgbFile(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels,
                                     uint32_t depths = 0x08080808) {
    std::vector<uint8_t> out = {'B', 'G', 'R', 'A'};
    PutU32(out, depths);
    PutU32(out, width);
    PutU32(out, height);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

}  // namespace testbmp
