// Reader of GCA archives, the game's main data containers: TzkGCAArchive is the small handle
// the GCA filter caches, TzkGCAArchiveImpl the reader with its cipher and work areas.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "resource/zk_archive.h"

class TzkGCAArchiveImpl : public TzkArchiveImpl {
public:
    TzkGCAArchiveImpl() : TzkArchiveImpl('A') {}

    bool AllocateBuffers();
    void FreeBuffers();
    // Uses a work area shared with other readers (all readers run on one thread).
    void ShareBuffers(std::shared_ptr<TzkGcfWorkArea> area) {
        area_ = std::move(area);
        temporaryArea_ = false;
    }
    void SetCipherEnabled(bool enabled) { cipherEnabled_ = enabled; }
    void SetKeyString(const std::string& key) { key_ = key; }

    static constexpr const char* kDefaultKey = "MekRDPSvonathileb";

protected:
    uint32_t DecodeBlock(TzkBlockSource& source, const uint8_t** decoded) override;
    uint32_t SkipBlock(TzkBlockSource& source) override { return SkipGcfBlock(source); }
    bool PrepareBlocks() override;
    void ReleaseTemporaryBlocks() override;
    uint64_t StoredChunk() const override { return kStoredChunk; }
    bool ComparesEntryCrc() const override { return true; }
    bool UsesCipher() const override { return true; }
    bool CipherEnabled() const override { return cipherEnabled_; }
    std::string BaseKey() const override { return key_.empty() ? kDefaultKey : key_; }
    int RecordTimeBytes() const override { return 8; }

private:
    static constexpr uint64_t kStoredChunk = 1048576;
    std::shared_ptr<TzkGcfWorkArea> area_;
    bool temporaryArea_ = false;  // made for one packed index
    bool cipherEnabled_ = false;
    std::string key_;
};

class TzkGCAArchive : public TzkArchiveHandle<TzkGCAArchiveImpl> {
public:
    bool AllocateBuffers() { return impl_ && impl_->AllocateBuffers(); }
    void FreeBuffers() {
        if (impl_)
            impl_->FreeBuffers();
    }
    void ShareBuffers(std::shared_ptr<TzkGcfWorkArea> area) {
        if (impl_)
            impl_->ShareBuffers(std::move(area));
    }
    void SetCipherEnabled(bool enabled) {
        if (impl_)
            impl_->SetCipherEnabled(enabled);
    }
    void SetKeyString(const std::string& key) {
        if (impl_)
            impl_->SetKeyString(key);
    }
};
