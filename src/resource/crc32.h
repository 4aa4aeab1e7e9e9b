// CRC-32 (the reflected polynomial 0xEDB88320 of zlib) that the archive readers use to
// verify indexes and entries, with the combination of two pieces' checksums.
#pragma once
#include <cstddef>
#include <cstdint>

class TzkCRC32 {
public:
    TzkCRC32();
    virtual ~TzkCRC32() = default;
    // Continues crc over the bytes; a length of 0 gives crc back unchanged.
    virtual uint32_t Update(const void* data, size_t length, uint32_t crc) const;
    virtual uint32_t Compute(const void* data, size_t length) const { return Update(data, length, 0); }
    // CRC of piece1 + piece2 from their CRCs and piece2's length.
    virtual uint32_t Combine(uint32_t crc1, uint32_t crc2, uint64_t length2) const;
};
