/*
 * Presents one block of memory as a stream, whether the block is the stream's own or a caller's. A
 * write that does not fit asks Reserve for room, Reserve chooses the new size and Regrow supplies
 * the block, so the memory stream changes the growth of the inherited writes by overriding Reserve
 * alone. The block, its capacity, the data size and the position must change together, and block_
 * is set again whenever the owned block changes. A pointer got from GetData or GetCursor is
 * therefore good only until the next growth, attach or detach.
 */
#include "core/buffer_stream.h"

#include <algorithm>
#include <cstring>

#include "core/byte_order.h"
#include "core/file_stream.h"

namespace {
constexpr uint32_t kGrowthStep = 1024;         // buffer streams grow in whole kilobytes
constexpr uint32_t kMemoryStreamSlack = 1024;  // memory streams keep this much room past a write
constexpr uint64_t kMaxCapacity = 0xFFFFFFFFull;
}  // namespace

TBufferStream::TBufferStream(int encoding) : TStream(encoding) { open_ = true; }

TBufferStream::TBufferStream(void* block, uint32_t size, int encoding)
    : TStream(encoding), owns_block_(false), block_(static_cast<uint8_t*>(block)),
      capacity_(block ? size : 0), data_size_(block ? size : 0) {
    open_ = true;
}

TBufferStream::~TBufferStream() = default;

// Guards the reads: a position before the start or at or past the data end gives 0, which also
// makes the narrowing cast below fit.
uint32_t TBufferStream::Readable() const {
    if (position_ < 0 || position_ >= data_size_)
        return 0;
    return data_size_ - static_cast<uint32_t>(position_);
}

uint8_t* TBufferStream::GetCursor() {
    if (!block_ || position_ < 0 || position_ > capacity_)
        return nullptr;
    return block_ + position_;
}

// The 64-bit position is cut to 32 bits, so a position of -1 reads as 0xFFFFFFFF.
uint32_t TBufferStream::Tell() { return static_cast<uint32_t>(position_); }
uint32_t TBufferStream::Size() { return data_size_; }

uint32_t TBufferStream::Read(void* buffer, uint32_t count) {
    // A short read takes what is left and sets at_end_: with 3 bytes left and count 8, 3 are
    // copied and the position moves by 3.
    uint32_t k = std::min(count, Readable());
    if (k)
        std::memcpy(buffer, block_ + position_, k);
    position_ += k;
    at_end_ = k < count;
    return k;
}

void TBufferStream::FillGap() {
    // With 10 data bytes and the position at 16, bytes 10 to 15 become zero; without this, old
    // block contents would turn into data once data_size_ moves past them.
    if (position_ > data_size_ && position_ <= capacity_)
        std::memset(block_ + data_size_, 0, position_ - data_size_);
}

uint32_t TBufferStream::Write(const void* buffer, uint32_t count) {
    if (count == 0 || position_ < 0)
        return 0;
    // When growth fails, count drops to the room left: at position 4 of a 10-byte block, a write
    // of 20 stores 6.
    if (static_cast<uint64_t>(position_) + count > capacity_)
        count = Reserve(count);
    // Reserve is virtual, so its answer is checked against the real capacity before anything is
    // copied.
    if (count == 0 || static_cast<uint64_t>(position_) + count > capacity_)
        return 0;
    FillGap();
    std::memcpy(block_ + position_, buffer, count);
    position_ += count;
    if (position_ > data_size_)
        data_size_ = static_cast<uint32_t>(position_);
    return count;
}

// Any position is accepted, even a negative one or one past the data; an unknown origin leaves it
// where it was. at_end_ is cleared in each case, until the next read sets it anew.
bool TBufferStream::Seek(int32_t offset, int origin) {
    switch (origin) {
        case kSeekBegin: position_ = offset; break;
        case kSeekCurrent: position_ += offset; break;
        case kSeekEnd: position_ = static_cast<int64_t>(data_size_) + offset; break;
        default: break;
    }
    at_end_ = false;
    return true;
}

uint8_t TBufferStream::ReadU8() {
    at_end_ = Readable() < 1;
    if (at_end_)
        return 0;
    return block_[position_++];
}

uint16_t TBufferStream::ReadU16() {
    // The integer reads take all their bytes or none: with 1 byte left this returns 0, sets
    // at_end_ and leaves that byte unread.
    at_end_ = Readable() < 2;
    if (at_end_)
        return 0;
    const uint8_t* p = block_ + position_;
    position_ += 2;
    return Le16(p);
}

uint32_t TBufferStream::ReadU32() {
    at_end_ = Readable() < 4;
    if (at_end_)
        return 0;
    const uint8_t* p = block_ + position_;
    position_ += 4;
    return Le32(p);
}

uint32_t TBufferStream::WriteLittleEndian(uint32_t value, uint32_t bytes) {
    if (position_ < 0)
        return 0;
    // Unlike Write, an integer is never stored in part: less room than asked for means nothing is
    // written and 0 is returned.
    if (static_cast<uint64_t>(position_) + bytes > capacity_ && Reserve(bytes) < bytes)
        return 0;
    if (static_cast<uint64_t>(position_) + bytes > capacity_)
        return 0;
    FillGap();
    uint8_t* at = block_ + position_;
    // Shifting out the low byte first makes the layout independent of the host: 0x1234 in 2 bytes
    // is stored as 0x34, 0x12.
    for (uint32_t i = 0; i < bytes; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    position_ += bytes;
    if (position_ > data_size_)
        data_size_ = static_cast<uint32_t>(position_);
    return bytes;
}

uint32_t TBufferStream::WriteU8(uint8_t value) { return WriteLittleEndian(value, 1); }
uint32_t TBufferStream::WriteU16(uint16_t value) { return WriteLittleEndian(value, 2); }
uint32_t TBufferStream::WriteU32(uint32_t value) { return WriteLittleEndian(value, 4); }

uint32_t TBufferStream::ReadFrom(TStream& source, uint32_t count) {
    if (count == 0 || position_ < 0)
        return 0;
    uint32_t room = count;
    if (static_cast<uint64_t>(position_) + count > capacity_)
        room = Reserve(count);
    // Read only what fits, whatever growth gave.
    if (static_cast<uint64_t>(position_) + room > capacity_)
        room = position_ < capacity_ ? capacity_ - static_cast<uint32_t>(position_) : 0;
    room = std::min(room, count);
    if (room == 0)
        return 0;
    FillGap();
    uint32_t got = source.Read(block_ + position_, room);
    position_ += got;
    if (position_ > data_size_)
        data_size_ = static_cast<uint32_t>(position_);
    return got;
}

bool TBufferStream::Regrow(uint32_t new_capacity) {
    // A new stream has owns_block_ set but no block yet, so both are tested; the first growth then
    // takes the allocating branch.
    if (owns_block_ && owned_) {
        if (!owned_.Resize(new_capacity))
            return false;
    } else {
        MemoryBlock fresh = MemoryBlock::Allocate(new_capacity);
        if (!fresh)
            return false;
        // A caller's block is never reallocated: its data move into our own block.
        if (block_)
            std::memcpy(fresh.data(), block_, std::min(capacity_, new_capacity));
        owned_ = std::move(fresh);
        owns_block_ = true;
    }
    block_ = owned_.data();
    capacity_ = new_capacity;
    return true;
}

uint32_t TBufferStream::Reserve(uint32_t count) {
    uint64_t end = static_cast<uint64_t>(std::max<int64_t>(position_, 0)) + count;
    uint32_t room_now =
        position_ < capacity_ && position_ >= 0 ? capacity_ - static_cast<uint32_t>(position_) : 0;
    // Rounds down to whole kilobytes and adds two, leaving 1025 to 2048 spare bytes: an end of 100
    // gives 2048, an end of 1024 gives 3072.
    uint64_t wanted = ((end >> 10) + 2) * kGrowthStep;
    if (capacity_ >= wanted)
        return room_now;
    if (wanted > kMaxCapacity || !Regrow(static_cast<uint32_t>(wanted)))
        return room_now;
    return count;
}

bool TBufferStream::Attach(void* block, uint32_t size, bool owned) {
    // The old block is let go before the new one is taken, so block must not be the one this
    // stream already owns.
    FreeBuffer();
    if (owned) {
        owned_ = MemoryBlock::Adopt(block, size);
    }
    owns_block_ = owned;
    block_ = static_cast<uint8_t*>(block);
    capacity_ = data_size_ = block ? size : 0;
    position_ = 0;
    return true;
}

MemoryBlock TBufferStream::Detach(bool shrink) {
    MemoryBlock out;
    if (owns_block_ && owned_) {
        out = std::move(owned_);
        // A failed shrink hands over the unshrunk block; a size of 0 still gives a live block.
        if (shrink)
            out.Resize(data_size_);
    } else if (block_) {
        out = MemoryBlock::CopyOf(block_, shrink ? data_size_ : capacity_);
    }
    owned_.Reset();
    // The emptied stream counts as owning again, with capacity 0, so the next write allocates a
    // block of its own.
    owns_block_ = true;
    block_ = nullptr;
    capacity_ = data_size_ = 0;
    position_ = 0;
    return out;
}

void TBufferStream::FreeBuffer() {
    owned_.Reset();
    owns_block_ = true;
    block_ = nullptr;
    capacity_ = data_size_ = 0;
    position_ = 0;
}

// Forgets the data but keeps the block and its capacity for the next writes.
void TBufferStream::Clear() {
    position_ = 0;
    data_size_ = 0;
}

bool TBufferStream::LoadFile(const std::u16string& path) {
    TFileStream file;
    if (!file.Open(path, kFileOpenRead))
        return false;
    uint32_t size = file.Size();
    uint32_t got = ReadFrom(file, size);
    Seek(0, kSeekBegin);
    // An empty file counts as loaded, since 0 bytes were wanted and 0 came.
    return got == size;
}

// ---- TMemoryStream ----

TMemoryStream::TMemoryStream() : TBufferStream(kEncodingDefault) {}

TMemoryStream::~TMemoryStream() = default;

uint32_t TMemoryStream::Reserve(uint32_t count) {
    uint64_t wanted = static_cast<uint64_t>(std::max<int64_t>(position_, 0)) + count + kMemoryStreamSlack;
    // Leaves a fixed 1024 bytes past the write and does no rounding: position 100 and count 50
    // give 1174.
    if (wanted > kMaxCapacity || !Regrow(static_cast<uint32_t>(wanted)))
        return Readable();
    return count;
}

void TMemoryStream::Clear() {
    // An owned block is released here, while a caller's block stays attached with its data size
    // set to 0.
    if (owns_block_ && owned_)
        FreeBuffer();
    TBufferStream::Clear();
}

bool TMemoryStream::AttachHandle(MemoryBlock block, uint32_t size) {
    // An empty block is refused before the current one is given up, so the stream keeps its data.
    if (!block)
        return false;
    FreeBuffer();
    owned_ = std::move(block);
    owns_block_ = true;
    block_ = owned_.data();
    capacity_ = static_cast<uint32_t>(std::min<size_t>(owned_.size(), kMaxCapacity));
    data_size_ = std::min(size, capacity_);  // never claim data beyond the block
    position_ = 0;
    return true;
}

void TMemoryStream::DetachHandle(MemoryBlock& block, uint32_t& size) {
    // The size is taken first because FreeBuffer sets it to 0. An owned block goes out at full
    // capacity, so the caller needs this number to know where the data end.
    size = data_size_;
    if (owns_block_ && owned_) {
        block = std::move(owned_);
    } else {
        block = block_ ? MemoryBlock::CopyOf(block_, data_size_) : MemoryBlock();
    }
    FreeBuffer();
}
