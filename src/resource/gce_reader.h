// Reader of GCE archives, the engine's simpler containers: no cipher, 32-bit time stamps,
// "GCE0/1" blocks and no check of entry data. TzkGCEArchive is the handle the GCE filter caches.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "resource/zk_archive.h"

class TzkGCEArchiveImpl : public TzkArchiveImpl {
public:
    TzkGCEArchiveImpl() : TzkArchiveImpl('E') {}

protected:
    uint32_t DecodeBlock(TzkBlockSource& source, const uint8_t** decoded) override;
    uint32_t SkipBlock(TzkBlockSource& source) override;
    bool PrepareBlocks() override;
    uint64_t StoredChunk() const override { return kStoredChunk; }
    bool ComparesEntryCrc() const override { return false; }
    bool UsesCipher() const override { return false; }
    int RecordTimeBytes() const override { return 4; }

private:
    static constexpr uint64_t kStoredChunk = 262144;
    std::unique_ptr<TzkGceWorkArea> area_;  // made at first use, kept with the reader (768 KiB)
};

class TzkGCEArchive : public TzkArchiveHandle<TzkGCEArchiveImpl> {
public:
    bool Initialize() { return impl_ != nullptr; }
    void Release() { Close(); }
};
