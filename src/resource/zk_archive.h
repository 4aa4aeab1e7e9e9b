// The reader shared by the GCA and GCE containers: header forms (v0, solid v1, the
// 32-byte "3" head and the "X" locator), the index with its cipher, CRC and packed forms,
// and the placement of entries. The two formats differ in their blocks and cipher only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "resource/archive_stream.h"
#include "resource/block_decoder.h"
#include "resource/crc32.h"
#include "resource/entry_cipher.h"
#include "resource/zk_exception.h"

struct TzkArchiveEntry {
    std::string name;  // narrow bytes as stored
    uint32_t crc = 0;
    uint32_t extra = 0;
    uint64_t time = 0;
    uint64_t fullSize = 0;
    uint64_t packedSize = 0;
};

class TzkArchiveImpl : protected TzkBlockSource {
public:
    explicit TzkArchiveImpl(char formatLetter) : letter_(formatLetter) {}
    ~TzkArchiveImpl() override = default;

    void SetFileName(const std::string& path);
    void SetReportHandler(TzkReportHandler handler) { report_ = std::move(handler); }
    void SetProgressHandler(TzkProgressHandler handler) { progress_ = std::move(handler); }
    bool Open();
    void Close();
    bool IsOpen() const { return opened_; }

    // The accessors open the archive first when needed; 0 or empty when that fails.
    int GetEntryCount();
    const TzkArchiveEntry* GetEntry(int index);
    // Decodes entry index into buffer (its full size). False when nothing was extracted
    // (not open, index out of range, 4 GiB or more, a refused solid map); corrupt data and
    // short reads or writes raise TzkException and leave the archive open.
    bool ExtractEntry(int index, void* buffer);

    int Version() const { return version_; }
    bool PackedSwitch() const { return packed_; }
    bool VerifiedSwitch() const { return verified_; }
    bool EncipheredSwitch() const { return enciphered_; }
    uint64_t TotalSize() const { return totalSize_; }

protected:
    // Format hooks.
    virtual uint32_t DecodeBlock(TzkBlockSource& source, const uint8_t** decoded) = 0;
    virtual uint32_t SkipBlock(TzkBlockSource& source) = 0;
    virtual bool PrepareBlocks() = 0;  // make the decoder's areas ready
    virtual void ReleaseTemporaryBlocks() {}
    virtual uint64_t StoredChunk() const = 0;
    virtual bool ComparesEntryCrc() const = 0;
    virtual bool UsesCipher() const = 0;
    virtual bool CipherEnabled() const { return false; }
    virtual std::string BaseKey() const { return {}; }
    virtual int RecordTimeBytes() const = 0;

    TzkGCACryptograph cipher_;

private:
    struct SolidSpot {
        uint64_t blockPosition = 0;
        size_t snapshot = 0;
        uint64_t offset = 0;
    };

    bool OpenIndex();
    bool ReadHeaderV01(const uint8_t* head, bool located, uint64_t headerPos, uint64_t fileSize);
    bool ReadHeader3(uint64_t headerPos, uint64_t fileSize);
    bool UnpackIndex(const uint8_t* blocks, size_t size, uint32_t unpackedSize, std::vector<uint8_t>& out);
    bool ParseEntries(const uint8_t* data, size_t size, bool twoByteNames, bool format3);
    bool BuildSolidMap();
    void PlaceVersion0(size_t index, TzkMemoryStream& out);
    void PlaceSolid(size_t index, TzkMemoryStream& out);
    void WriteOut(TzkMemoryStream& out, const uint8_t* data, uint64_t count);
    void Progress(uint64_t done, uint64_t total);

    void ReadExact(void* buffer, uint64_t count) override;
    void SkipExact(uint64_t count) override;

    const char letter_;
    std::string path_;
    TzkReportHandler report_;
    TzkProgressHandler progress_;
    TzkFileStream file_;
    TzkCRC32 crc_;

    bool opened_ = false;
    int version_ = 0;
    uint32_t count_ = 0;
    uint64_t dataStart_ = 0;
    uint64_t fileSize_ = 0;
    std::vector<TzkArchiveEntry> entries_;
    std::vector<uint64_t> entryOffsets_;  // version 0: sum of the earlier packed sizes
    uint64_t totalSize_ = 0;
    bool packed_ = false, verified_ = false, enciphered_ = false;
    bool cipherActive_ = false;  // exact reads decipher
    uint32_t runningCrc_ = 0;
    std::vector<bool> crcWarned_;

    bool solidMapped_ = false;
    std::vector<SolidSpot> solidMap_;
    std::vector<TzkGCACryptograph> snapshots_;
};

// The handle a filter caches for one archive: it owns its reader and forwards to it; once
// destroyed every accessor answers 0, empty or false.
template <class Reader>
class TzkArchiveHandle {
public:
    TzkArchiveHandle() : impl_(std::make_unique<Reader>()) {}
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
    std::string GetEntryName(int index) { return Field(index, &TzkArchiveEntry::name); }
    uint32_t GetEntryCrc(int index) { return Field(index, &TzkArchiveEntry::crc); }
    uint64_t GetEntrySize(int index) { return Field(index, &TzkArchiveEntry::fullSize); }
    uint64_t GetEntryPackedSize(int index) { return Field(index, &TzkArchiveEntry::packedSize); }
    uint64_t GetEntryTime(int index) { return Field(index, &TzkArchiveEntry::time); }
    bool ExtractEntry(int index, void* buffer) { return impl_ && impl_->ExtractEntry(index, buffer); }
    void Destroy() { impl_.reset(); }
    Reader* Impl() { return impl_.get(); }

protected:
    std::unique_ptr<Reader> impl_;

private:
    template <class T>
    T Field(int index, T TzkArchiveEntry::*field) {
        const TzkArchiveEntry* e = impl_ ? impl_->GetEntry(index) : nullptr;
        return e ? e->*field : T{};
    }
};
