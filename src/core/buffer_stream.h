// Streams over memory: TBufferStream keeps its data in one growable block (its own or
// a caller's), TMemoryStream in an owned MemoryBlock it can take over and hand out,
// as archive members and decoded files travel between the filters and their users.
#pragma once
#include <cstdint>
#include <string>

#include "core/memory_block.h"
#include "core/stream.h"

class TBufferStream : public TStream {
public:
    explicit TBufferStream(int encoding = kEncodingDefault);
    // A stream over a caller's block that the stream does not own.
    TBufferStream(void* block, uint32_t size, int encoding = kEncodingDefault);
    ~TBufferStream() override;

    uint32_t Read(void* buffer, uint32_t count) override;
    uint32_t Write(const void* buffer, uint32_t count) override;
    bool Seek(int32_t offset, int origin) override;
    uint32_t Tell() override;
    uint32_t Size() override;
    uint8_t ReadU8() override;
    uint16_t ReadU16() override;
    uint32_t ReadU32() override;
    uint32_t WriteU8(uint8_t value) override;
    uint32_t WriteU16(uint16_t value) override;
    uint32_t WriteU32(uint32_t value) override;
    // Reads up to count bytes of source straight into the block; returns the bytes taken
    // (fewer than count when the source ended or the block could not grow).
    uint32_t ReadFrom(TStream& source, uint32_t count) override;

    // owned: the block was allocated with malloc and the stream frees it.
    virtual bool Attach(void* block, uint32_t size, bool owned);
    // Hands the block to the caller; with shrink it is first cut to the data size.
    // A stream over a caller's block hands out a copy of its data.
    virtual MemoryBlock Detach(bool shrink);
    virtual uint8_t* GetData() { return block_; }
    // The current position inside the block (null when outside it).
    virtual uint8_t* GetCursor();
    // Makes room for count bytes at the position; returns how many fit.
    virtual uint32_t Reserve(uint32_t count);
    virtual void FreeBuffer();
    // Reads the whole file at the current position, then seeks to 0. False when the file
    // does not open or was not read whole (what was read is kept).
    virtual bool LoadFile(const std::u16string& path);
    virtual void Clear();

    uint32_t Capacity() const { return capacity_; }
    bool OwnsBlock() const { return owns_block_; }

protected:
    // Bytes that may be read at the position (0 outside the data).
    uint32_t Readable() const;
    // Takes a new owned block of new_capacity bytes holding the data; false changes nothing.
    bool Regrow(uint32_t new_capacity);
    // Zero-fills a gap between the data end and the position before writing there.
    void FillGap();
    // The integer writes: straight into the block, growing it first when needed.
    uint32_t WriteLittleEndian(uint32_t value, uint32_t bytes);

    bool owns_block_ = true;
    MemoryBlock owned_;         // the block when the stream owns it
    uint8_t* block_ = nullptr;  // block start (owned_.data() or the caller's block)
    uint32_t capacity_ = 0;
    uint32_t data_size_ = 0;
    int64_t position_ = 0;  // Seek does not check it; every access does
};

class TMemoryStream : public TBufferStream {
public:
    TMemoryStream();
    ~TMemoryStream() override;

    // Grows to exactly position + count + 1024 zero-filled bytes.
    uint32_t Reserve(uint32_t count) override;
    void Clear() override;

    // Takes the block over; size is the data size inside it (capacity = block size).
    virtual bool AttachHandle(MemoryBlock block, uint32_t size);
    // Hands the block and the data size to the caller and forgets them.
    virtual void DetachHandle(MemoryBlock& block, uint32_t& size);
    virtual const MemoryBlock* GetHandle() const { return owned_ ? &owned_ : nullptr; }
};
