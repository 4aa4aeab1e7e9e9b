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

class TzkGCEArchive {
public:
    TzkGCEArchive() : impl_(std::make_unique<TzkGCEArchiveImpl>()) {}
    bool Initialize() { return impl_ != nullptr; }
    void Release() { Close(); }
    void SetFileName(const std::string& path) {
        if (impl_)
            impl_->SetFileName(path);
    }
    void SetReportHandler(TzkReportHandler handler) {
        if (impl_)
            impl_->SetReportHandler(std::move(handler));
    }
    void SetProgressHandler(TzkProgressHandler handler) {
        if (impl_)
            impl_->SetProgressHandler(std::move(handler));
    }
    bool Open() { return impl_ && impl_->Open(); }
    void Close() {
        if (impl_)
            impl_->Close();
    }
    bool IsOpen() const { return impl_ && impl_->IsOpen(); }
    int GetEntryCount() { return impl_ ? impl_->GetEntryCount() : 0; }
    std::string GetEntryName(int index);
    uint32_t GetEntryCrc(int index);
    uint64_t GetEntrySize(int index);
    uint64_t GetEntryPackedSize(int index);
    uint64_t GetEntryTime(int index);
    bool ExtractEntry(int index, void* buffer) { return impl_ && impl_->ExtractEntry(index, buffer); }
    void Destroy() { impl_.reset(); }
    TzkGCEArchiveImpl* Impl() { return impl_.get(); }

private:
    std::unique_ptr<TzkGCEArchiveImpl> impl_;
};
