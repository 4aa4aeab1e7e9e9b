#include "resource/crc32.h"

#include <zlib.h>

#include <climits>

namespace {

// zlib takes uInt lengths and signed z_off_t offsets; feed it in pieces that fit both.
constexpr size_t kZlibChunk = UINT_MAX / 2 + 1;  // 2^31
constexpr uint64_t kCombineChunk = uint64_t{1} << 30;

}  // namespace

TzkCRC32::TzkCRC32() {
    // zlib's tables are static or built thread-safely by zlib itself.
    (void)get_crc_table();
}

uint32_t TzkCRC32::Update(const void* data, size_t length, uint32_t crc) const {
    // zlib answers 0 for a null buffer; an empty piece must leave the running value alone.
    if (length == 0 || data == nullptr)
        return crc;
    auto bytes = static_cast<const Bytef*>(data);
    uLong c = crc;
    while (length > 0) {
        const size_t n = length < kZlibChunk ? length : kZlibChunk;
        c = crc32(c, bytes, static_cast<uInt>(n));
        bytes += n;
        length -= n;
    }
    return static_cast<uint32_t>(c);
}

uint32_t TzkCRC32::Combine(uint32_t crc1, uint32_t crc2, uint64_t length2) const {
    // The shift operator for length2 zero bytes composes, so a long length is applied in
    // steps that each fit zlib's signed offset; a zero crc2 adds nothing to a step.
    uLong c = crc1;
    while (length2 > kCombineChunk) {
        c = crc32_combine(c, 0, static_cast<z_off_t>(kCombineChunk));
        length2 -= kCombineChunk;
    }
    c = crc32_combine(c, crc2, static_cast<z_off_t>(length2));
    return static_cast<uint32_t>(c);
}
