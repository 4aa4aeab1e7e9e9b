/*
 * Reads an archive in two stages: opening parses the index into an entry list, and extracting
 * places one entry's bytes into the caller's buffer. The index is deciphered, checked and
 * unpacked, in that order, before ParseEntries splits it into records and names. Version 0 entries
 * are found by summed packed sizes, version 1 entries through a block map built on first use. The
 * format's block hooks pull their input through ReadExact and SkipExact, which share one file
 * position and cipher state, so both must be set up before a block is decoded.
 */
#include "resource/zk_archive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/byte_order.h"

namespace {

constexpr uint32_t kHeadSize = 16;
constexpr uint32_t kHead3Size = 32;
constexpr uint32_t kRecordSize = 32;
constexpr uint32_t kTrailerSize = 8;  // check word and CRC at the end of a v0/v1 body
// With a locator the index lies elsewhere, so entry data follows the 16-byte locator head
// directly.
constexpr uint64_t kLocatedDataStart = 16;
constexpr uint64_t kTooLarge = uint64_t{1} << 32;
constexpr uint32_t kUnpackedIndexLimit = 256u << 20;
// In the v0/v1 head these bits describe the index itself; in a record the same bits describe the
// entry.
constexpr uint32_t kFlagPacked = 1, kFlagCrc = 2, kFlagEnciphered = 4;
constexpr uint32_t kFlag3Packed = 1, kFlag3Enciphered = 2, kFlag3PackedEntries = 0x10,
                   kFlag3EncipheredEntries = 0x20, kFlag3Solid = 0x100;
constexpr uint8_t kTwoByteLengthMark = 0x20;
constexpr const char* kIndexKeySuffix = "Zorvek";
constexpr uint64_t kReadStep = 1u << 30;

[[noreturn]] void ShortRead() { throw TzkException(kZkErrorRead); }

// A packed index is decoded from the (already deciphered) body in memory.
class MemorySource : public TzkBlockSource {
public:
    // The bytes are borrowed, so they must outlive the source. pos_ never passes size_, which
    // keeps size_ - pos_ from wrapping.
    MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    void ReadExact(void* buffer, uint64_t count) override {
        if (count > size_ - pos_)
            ShortRead();
        std::memcpy(buffer, data_ + pos_, static_cast<size_t>(count));
        pos_ += static_cast<size_t>(count);
    }
    void SkipExact(uint64_t count) override {
        if (count > size_ - pos_)
            ShortRead();
        pos_ += static_cast<size_t>(count);
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace

// Only marks the reader as not open; the old file and entries stay until Close, or until the next
// accessor calls Open, which closes first.
void TzkArchiveImpl::SetFileName(const std::string& path) {
    path_ = path;
    opened_ = false;
}

// Leaves the version, count, switches and total size as they were; Open resets those itself.
void TzkArchiveImpl::Close() {
    file_.Close();
    opened_ = false;
    entries_.clear();
    entryOffsets_.clear();
    crcWarned_.clear();
    solidMapped_ = false;
    solidMap_.clear();
    snapshots_.clear();
}

bool TzkArchiveImpl::Open() {
    // A reused reader must inherit nothing from the archive it read before.
    Close();
    version_ = 0;
    count_ = 0;
    dataStart_ = 0;
    totalSize_ = 0;
    packed_ = verified_ = enciphered_ = false;
    cipherActive_ = false;
    if (!file_.Open(path_, 0))
        return false;
    bool ok = false;
    try {
        ok = OpenIndex();
    } catch (const TzkException&) {
        // A short read or corrupt block in the index becomes a plain false here, whereas the same
        // exception during extraction reaches the caller.
        ok = false;
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    ReleaseTemporaryBlocks();
    if (!ok) {
        Close();
        return false;
    }
    entryOffsets_.resize(entries_.size());
    // Version 0 stores no positions: packed sizes 100, 50 and 70 give offsets 0, 100 and 150. Once
    // the sum overflows it stays at UINT64_MAX, which PlaceVersion0 refuses because dataStart_ is
    // at least 16.
    uint64_t offset = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
        entryOffsets_[i] = offset;
        const uint64_t next = offset + entries_[i].packedSize;
        offset = next < offset ? UINT64_MAX : next;  // an overflowing sum can never be sought
    }
    crcWarned_.assign(entries_.size(), false);
    opened_ = true;
    return true;
}

bool TzkArchiveImpl::OpenIndex() {
    fileSize_ = file_.GetSize();
    uint8_t head[kHeadSize];
    if (!file_.Seek(0) || file_.Read(head, kHeadSize) != kHeadSize)
        return false;
    if (head[0] != 'G' || head[1] != 'C' || head[2] != static_cast<uint8_t>(letter_))
        return false;
    bool located = false;
    uint64_t headerPos = 0;
    // The locator form holds four zero bytes and then the 64-bit position of the real head.
    // Without it headerPos stays 0 and the same 16 bytes are read again as the head.
    if (head[3] == 'X') {
        if (Le32(head + 4) != 0) {
            ZkReport(report_, kZkReportBadHeader);
            return false;
        }
        headerPos = Le64(head + 8);
        located = true;
    }
    if (headerPos > fileSize_)
        return false;
    uint8_t h[kHeadSize];
    if (!file_.Seek(headerPos) || file_.Read(h, kHeadSize) != kHeadSize)
        return false;
    if (h[0] != 'G' || h[1] != 'C' || h[2] != static_cast<uint8_t>(letter_))
        return false;
    switch (h[3]) {
        case '0': version_ = 0; break;
        case '1': version_ = 1; break;
        case '3': return ReadHeader3(headerPos, fileSize_);
        default:
            // If the handler answers 0, an unknown version byte is read as version 0, the value
            // Open has set.
            if (ZkReport(report_, kZkReportBadHeader) != 0)
                return false;
            break;
    }
    return ReadHeaderV01(h, located, headerPos, fileSize_);
}

bool TzkArchiveImpl::ReadHeaderV01(const uint8_t* h, bool located, uint64_t headerPos, uint64_t fileSize) {
    const uint32_t flags = Le32(h + 4);
    count_ = Le32(h + 8);
    const uint32_t indexSize = Le32(h + 12);
    // indexSize counts the head too. An index of 100 bytes at the file start has an 84-byte body,
    // and entry data begins at offset 100.
    dataStart_ = located ? kLocatedDataStart : indexSize;
    if (indexSize < kHeadSize || indexSize > fileSize || headerPos + indexSize > fileSize)
        return false;
    const bool enciphered = UsesCipher() && (flags & kFlagEnciphered);
    const size_t bodySize = indexSize - kHeadSize;
    // The check word and the CRC live in the body's last 8 bytes.
    if ((enciphered || (flags & kFlagCrc)) && bodySize < kTrailerSize)
        return false;
    std::vector<uint8_t> body(bodySize);
    if (file_.Read(body.data(), static_cast<uint32_t>(bodySize)) != bodySize)
        return false;

    if (enciphered) {
        if (!CipherEnabled() && ZkReport(report_, kZkReportCipherDisabled) != 0)
            return false;
        // The suffix gives the index a key string of its own, apart from those used for entries.
        // Deciphering must come first, since the check word, CRC and packed size are all read from
        // the deciphered body.
        cipher_.SetKeyString(BaseKey() + kIndexKeySuffix);
        cipher_.Crypt(body.data(), bodySize);
        // A check word that does not decipher to zero points to a wrong key or damaged data; the
        // handler may still choose to go on.
        if (Le32(body.data() + bodySize - kTrailerSize) != 0 && ZkReport(report_, kZkReportCheckWord) != 0)
            return false;
    }
    if (flags & kFlagCrc) {
        // The CRC runs over the 16 head bytes and continues through the deciphered body, leaving
        // out only its own last 4 bytes.
        const uint32_t crc = crc_.Update(body.data(), bodySize - 4, crc_.Compute(h, kHeadSize));
        if (crc != Le32(body.data() + bodySize - 4) && ZkReport(report_, kZkReportIndexCrc) != 0)
            return false;
    }
    if (flags & kFlagPacked) {
        if (bodySize < 4)
            return false;
        std::vector<uint8_t> data;
        // The first 4 body bytes give the unpacked size and the blocks follow. The trailer may
        // stay in the range passed on, because decoding stops at that size.
        if (!UnpackIndex(body.data() + 4, bodySize - 4, Le32(body.data()), data))
            return false;
        return ParseEntries(data.data(), data.size(), false, false);
    }
    return ParseEntries(body.data(), bodySize, false, false);
}

bool TzkArchiveImpl::ReadHeader3(uint64_t headerPos, uint64_t fileSize) {
    uint8_t h[kHead3Size];
    if (!file_.Seek(headerPos) || file_.Read(h, kHead3Size) != kHead3Size)
        return false;
    const uint32_t flags = Le32(h + 4);
    const uint64_t indexSize = Le64(h + 8);
    // Format 3 is mapped onto the two placement schemes, so version_ never becomes 3: the solid
    // flag selects 1, its absence 0. The entry switches come from this head because format 3
    // records carry no flags.
    version_ = (flags & kFlag3Solid) ? 1 : 0;
    packed_ = (flags & kFlag3PackedEntries) != 0;
    enciphered_ = (flags & kFlag3EncipheredEntries) != 0;
    verified_ = true;
    dataStart_ = kLocatedDataStart;
    // Subtracting indexSize, already known to be no larger than the file, avoids the wrap that
    // adding two 64-bit values could cause.
    if (indexSize < kHead3Size || indexSize > fileSize || headerPos > fileSize - indexSize)
        return false;
    std::vector<uint8_t> index(static_cast<size_t>(indexSize));
    std::memcpy(index.data(), h, kHead3Size);
    const size_t rest = index.size() - kHead3Size;
    if (file_.Read(index.data() + kHead3Size, static_cast<uint32_t>(rest)) != rest)
        return false;

    // The first 16 bytes, with the flags and index size, stay plain because they are needed before
    // deciphering can start.
    if (UsesCipher() && (flags & kFlag3Enciphered)) {
        if (!CipherEnabled() && ZkReport(report_, kZkReportCipherDisabled) != 0)
            return false;
        cipher_.SetKeyString(BaseKey() + kIndexKeySuffix);
        // Check word, CRC and count are enciphered too.
        cipher_.Crypt(index.data() + 16, index.size() - 16);
        if (Le32(index.data() + 16) != 0 && ZkReport(report_, kZkReportCheckWord) != 0)
            return false;
    }
    const uint32_t stored = Le32(index.data() + 20);
    // The CRC covers the whole index including its own field, which counts as zero, so the stored
    // value is saved and cleared before computing.
    std::memset(index.data() + 20, 0, 4);
    if (crc_.Compute(index.data(), index.size()) != stored && ZkReport(report_, kZkReportIndexCrc) != 0)
        return false;
    count_ = Le32(index.data() + 24);
    const uint8_t* body = index.data() + kHead3Size;
    const size_t bodySize = rest;
    if (flags & kFlag3Packed) {
        if (bodySize < 8)
            return false;
        std::vector<uint8_t> data;
        // Here the blocks start 8 bytes into the body, not 4 as in v0/v1; only the first 4 of
        // those bytes are used, as the unpacked size.
        if (!UnpackIndex(body + 8, bodySize - 8, Le32(body), data))
            return false;
        return ParseEntries(data.data(), data.size(), true, true);
    }
    return ParseEntries(body, bodySize, true, true);
}

bool TzkArchiveImpl::UnpackIndex(const uint8_t* blocks, size_t size, uint32_t unpackedSize,
                                 std::vector<uint8_t>& out) {
    if (unpackedSize > kUnpackedIndexLimit || !PrepareBlocks())
        return false;
    MemorySource source(blocks, size);
    out.clear();
    // Grown as blocks decode, so a bogus size cannot demand memory the body does not back.
    while (out.size() < unpackedSize) {
        const uint8_t* decoded = nullptr;
        const uint32_t n = DecodeBlock(source, &decoded);
        // The last block may decode to more than is still wanted; the surplus is dropped so that
        // out ends at exactly unpackedSize.
        const size_t take = std::min<size_t>(n, unpackedSize - out.size());
        out.insert(out.end(), decoded, decoded + take);
    }
    return true;
}

// The data is count_ fixed 32-byte records followed by the names in the same order, so pos walks
// the names while rec walks the records.
bool TzkArchiveImpl::ParseEntries(const uint8_t* data, size_t size, bool twoByteNames, bool format3) {
    // Dividing avoids overflow in the product. It also proves that the record table fits, so pos
    // starts no further than size and size - pos cannot wrap below.
    if (count_ > size / kRecordSize)
        return false;
    entries_.clear();
    entries_.reserve(count_);
    size_t pos = size_t{count_} * kRecordSize;
    for (uint32_t i = 0; i < count_; ++i) {
        const uint8_t* rec = data + size_t{i} * kRecordSize;
        TzkArchiveEntry e;
        if (format3) {
            e.crc = Le32(rec);
            e.extra = Le32(rec + 4);
            e.time = Le64(rec + 8);
            e.fullSize = Le64(rec + 16);
            e.packedSize = Le64(rec + 24);
        } else {
            const uint32_t flags = Le32(rec);
            e.crc = Le32(rec + 4);
            e.packedSize = Le32(rec + 12);
            e.fullSize = Le32(rec + 16);
            e.extra = Le32(rec + 20);
            e.time = RecordTimeBytes() == 8 ? Le64(rec + 24) : Le32(rec + 24);
            // The archive-wide switches are the union of every record's flags.
            packed_ = packed_ || (flags & kFlagPacked);
            verified_ = verified_ || (flags & kFlagCrc);
            enciphered_ = enciphered_ || (flags & kFlagEnciphered);
        }
        size_t length;
        if (twoByteNames) {
            if (size - pos < 2)
                return false;
            length = Le16(data + pos);
            pos += 2;
        } else {
            if (pos >= size)
                return false;
            // A name byte is 0x20 or above, so a low second byte belongs to a two-byte length.
            if (size - pos >= 2 && data[pos + 1] < kTwoByteLengthMark) {
                // Bytes 05 01 give the length 0x0105, or 261, while 05 61 is length 5 followed by
                // a name starting with 'a'.
                length = Le16(data + pos);
                pos += 2;
            } else {
                length = data[pos];
                pos += 1;
            }
        }
        if (length > size - pos)
            return false;
        e.name.assign(reinterpret_cast<const char*>(data + pos), length);
        pos += length;
        totalSize_ += e.fullSize;
        entries_.push_back(std::move(e));
    }
    return true;
}

int TzkArchiveImpl::GetEntryCount() {
    if (!opened_ && !Open())
        return 0;
    return static_cast<int>(entries_.size());
}

// The pointer refers into entries_, so it holds only until the next Open or Close.
const TzkArchiveEntry* TzkArchiveImpl::GetEntry(int index) {
    if (!opened_ && !Open())
        return nullptr;
    if (index < 0 || static_cast<size_t>(index) >= entries_.size())
        return nullptr;
    return &entries_[static_cast<size_t>(index)];
}

bool TzkArchiveImpl::ExtractEntry(int index, void* buffer) {
    const TzkArchiveEntry* e = GetEntry(index);
    if (!e)
        return false;
    ZkReport(report_, kZkReportExtractBegin, e->name);
    // From 4 GiB up a size no longer fits the 32-bit count that WriteOut passes to the stream. The
    // begin report has gone out by now, but no end report follows.
    if (e->fullSize >= kTooLarge) {
        ZkReport(report_, kZkReportTooLarge);  // only the extraction reports carry the name
        return false;
    }
    if (e->fullSize > 0 && !buffer)
        return false;
    TzkMemoryStream out(buffer, e->fullSize);
    runningCrc_ = 0;
    // Clears cipherActive_ on every way out, exceptions included, so a failed extraction cannot
    // leave later reads deciphering.
    struct CipherOff {
        bool& flag;
        ~CipherOff() { flag = false; }
    } cipherOff{cipherActive_};
    if (version_ == 1) {
        // The map is built once per opened archive. After a refusal or an exception solidMapped_
        // is still false, so the next extraction tries again.
        if (!solidMapped_ && !BuildSolidMap())
            return false;
        PlaceSolid(static_cast<size_t>(index), out);
    } else {
        PlaceVersion0(static_cast<size_t>(index), out);
    }
    ReleaseTemporaryBlocks();
    if (ComparesEntryCrc() && verified_ && runningCrc_ != e->crc) {
        ZkReport(report_, kZkReportEntryCrc);
        // Delivered all the same, as the format's own reader does; said once per entry.
        if (!crcWarned_[static_cast<size_t>(index)]) {
            crcWarned_[static_cast<size_t>(index)] = true;
            std::fprintf(stderr, "archive %s: member %s does not match its CRC-32\n", path_.c_str(),
                         e->name.c_str());
        }
    }
    ZkReport(report_, kZkReportExtractEnd, e->name);
    return true;
}

// Each entry is independent here: it has its own start and its own key string, made from the base
// key and its name, so entries can be extracted in any order.
void TzkArchiveImpl::PlaceVersion0(size_t index, TzkMemoryStream& out) {
    const TzkArchiveEntry& e = entries_[index];
    const uint64_t offset = entryOffsets_[index];
    if (offset > UINT64_MAX - dataStart_ || !file_.Seek(dataStart_ + offset))
        ShortRead();
    cipherActive_ = UsesCipher() && enciphered_;
    if (cipherActive_)
        cipher_.SetKeyString(BaseKey() + e.name);
    if (e.fullSize == 0)
        return;
    uint64_t done = 0;
    if (packed_) {
        if (!PrepareBlocks())
            throw std::bad_alloc();
        // Blocks belong to one entry in this version, so each is written whole; if the stream
        // takes fewer bytes than were decoded, WriteOut throws.
        while (done < e.fullSize) {
            const uint8_t* decoded = nullptr;
            const uint32_t n = DecodeBlock(*this, &decoded);
            WriteOut(out, decoded, n);
            done += n;
            Progress(done, e.fullSize);
        }
        return;
    }
    // Stored bytes go straight into the destination, a chunk at a time.
    uint8_t* dst = out.Data();
    while (done < e.fullSize) {
        const uint64_t take = std::min(StoredChunk(), e.fullSize - done);
        ReadExact(dst + done, take);
        if (ComparesEntryCrc() && verified_)
            runningCrc_ = crc_.Update(dst + done, take, runningCrc_);
        done += take;
        Progress(done, e.fullSize);
    }
}

// Walks every entry in order, skipping over blocks without decoding them, and notes where each
// entry begins. With blocks of 120 bytes and entries of 100 and 50, the second entry starts at
// offset 100 of the first block, takes 20 bytes there and 30 from the next, so a third would start
// at offset 30 of the second block.
bool TzkArchiveImpl::BuildSolidMap() {
    if (ZkReport(report_, kZkReportMapSolid) != 0)
        return false;
    if (!file_.Seek(dataStart_))
        ShortRead();
    cipherActive_ = UsesCipher() && enciphered_;
    // A solid archive has one keystream for all its entries, keyed without any name, so
    // deciphering from the middle needs a saved cipher state.
    if (cipherActive_)
        cipher_.SetKeyString(BaseKey());
    solidMap_.assign(entries_.size(), SolidSpot{});
    snapshots_.clear();
    uint64_t left = 0, blockSize = 0, blockPosition = dataStart_;
    TzkGCACryptograph atBlock = cipher_;
    bool atBlockKept = false;
    auto nextBlock = [&] {
        // The state must be copied before SkipBlock advances the cipher, as PlaceSolid resumes at
        // the block's first byte.
        if (cipherActive_)
            atBlock = cipher_;
        atBlockKept = false;
        blockPosition = file_.Tell();
        blockSize = SkipBlock(*this);
        left = blockSize;
    };
    for (size_t i = 0; i < entries_.size(); ++i) {
        uint64_t remaining = entries_[i].fullSize;
        // An empty entry does not pull in a new block. Its spot may then lie at the end of the old
        // one, which is harmless since PlaceSolid returns early for it.
        if (remaining > 0 && left == 0)
            nextBlock();
        // Only blocks where an entry begins keep a cipher snapshot.
        if (cipherActive_ && !atBlockKept) {
            snapshots_.push_back(atBlock);
            atBlockKept = true;
        }
        solidMap_[i] = {blockPosition, snapshots_.empty() ? 0 : snapshots_.size() - 1, blockSize - left};
        uint64_t take = std::min(left, remaining);
        left -= take;
        remaining -= take;
        while (remaining > 0) {
            nextBlock();
            take = std::min(left, remaining);
            left -= take;
            remaining -= take;
        }
    }
    // Set last, so that a map cut off by an exception is never taken as complete.
    solidMapped_ = true;
    return true;
}

void TzkArchiveImpl::PlaceSolid(size_t index, TzkMemoryStream& out) {
    const TzkArchiveEntry& e = entries_[index];
    if (e.fullSize == 0)
        return;
    const SolidSpot& spot = solidMap_[index];
    if (!file_.Seek(spot.blockPosition))
        ShortRead();
    cipherActive_ = UsesCipher() && enciphered_;
    if (cipherActive_) {
        if (spot.snapshot >= snapshots_.size())
            ShortRead();
        // The snapshot puts the keystream back to where it stood at this block, matching the seek
        // above.
        cipher_ = snapshots_[spot.snapshot];
    }
    if (!PrepareBlocks())
        throw std::bad_alloc();
    uint64_t skip = spot.offset, done = 0;
    // Progress counts the skipped bytes as work. For offset 100 and size 50 in 120-byte blocks it
    // reports 120 of 150, then 150 of 150.
    const uint64_t total = e.fullSize + spot.offset;
    while (done < e.fullSize) {
        const uint8_t* decoded = nullptr;
        uint64_t n = DecodeBlock(*this, &decoded);
        if (skip >= n) {
            skip -= n;
            continue;
        }
        decoded += skip;
        n -= skip;
        skip = 0;
        // The block may run on into following entries, so only this entry's share is written.
        const uint64_t take = std::min(n, e.fullSize - done);
        WriteOut(out, decoded, take);
        done += take;
        Progress(done + spot.offset, total);
    }
}

void TzkArchiveImpl::WriteOut(TzkMemoryStream& out, const uint8_t* data, uint64_t count) {
    const uint32_t written = out.Write(data, static_cast<uint32_t>(count));
    // The CRC takes in decoded bytes, and only those the stream accepted. Stored entries bypass
    // this method and update the CRC in PlaceVersion0.
    if (ComparesEntryCrc() && verified_)
        runningCrc_ = crc_.Update(data, written, runningCrc_);
    if (written != count)
        throw TzkException(kZkErrorWrite);
}

void TzkArchiveImpl::Progress(uint64_t done, uint64_t total) {
    if (progress_)
        progress_(done, total);
}

// Reads in steps of at most 1 GiB because the file takes a 32-bit count, and deciphers in place,
// so callers get plain bytes. The cipher must see bytes in file order, which is why each step is
// deciphered before the next is read.
void TzkArchiveImpl::ReadExact(void* buffer, uint64_t count) {
    auto p = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        const uint64_t n = std::min(count, kReadStep);
        if (file_.Read(p, static_cast<uint32_t>(n)) != n)
            ShortRead();
        if (cipherActive_)
            cipher_.Crypt(p, static_cast<size_t>(n));
        p += n;
        count -= n;
    }
}

void TzkArchiveImpl::SkipExact(uint64_t count) {
    // A seek past the end succeeds, as the file system allows it: a block cut short fails
    // only when it is read, so the entries before it in a solid archive still extract.
    const uint64_t at = file_.Tell();
    // The first test stops at + count from wrapping round to an earlier position that the seek
    // would accept.
    if (count > UINT64_MAX - at || !file_.Seek(at + count))
        ShortRead();
    // The keystream runs on over bytes not read, so that the next block deciphers.
    if (cipherActive_)
        cipher_.Skip(count);
}
