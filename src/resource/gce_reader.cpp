/*
 * Decodes GCE blocks through a work area made on first use, or steps over them by reading just
 * their headers.
 */
#include "resource/gce_reader.h"

#include <cstring>

#include "core/byte_order.h"

namespace {

// The bytes "GCE0" read as a little-endian number.
constexpr uint32_t kMagicGce0 = 0x30454347;
constexpr uint32_t kMagicGce1 = 0x31454347;

}  // namespace

bool TzkGCEArchiveImpl::PrepareBlocks() {
    if (!area_)
        area_ = TzkGceWorkArea::Create();
    return area_ != nullptr;
}

uint32_t TzkGCEArchiveImpl::DecodeBlock(TzkBlockSource& source, const uint8_t** decoded) {
    const uint32_t n = DecodeGceBlock(source, *area_);
    *decoded = area_->output.get();
    return n;
}

// Solid GCE archives are mapped like GCA ones, so their blocks are stepped over unread.
uint32_t TzkGCEArchiveImpl::SkipBlock(TzkBlockSource& source) {
    uint8_t head[8];
    source.ReadExact(head, sizeof head);
    const uint32_t magic = Le32(head);
    const uint32_t size = Le32(head + 4);
    if (size > kGceBlockSize)
        throw TzkException(kZkErrorRead);
    if (magic == kMagicGce0) {
        source.SkipExact(size);
        return size;
    }
    if (magic != kMagicGce1)
        throw TzkException(kZkErrorRead);
    uint8_t extra[16];
    source.ReadExact(extra, sizeof extra);
    // The last two header words together give the payload length: 100 and 50 skip 150 bytes.
    // Widening to 64 bits keeps the sum from wrapping.
    source.SkipExact(uint64_t{Le32(extra + 8)} + Le32(extra + 12));
    // This is the size field from the block's head, not the number of bytes skipped.
    return size;
}
