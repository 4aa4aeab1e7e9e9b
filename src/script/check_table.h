// The bit tables of the script machine: CheckTbl, the growable table underneath them all;
// ReadCheck, the text-display points of one compiled script the player has seen (text
// skipping asks it); ReadCheckList, every script's table, kept with the common data; and
// TNamedFlagTable, the image-display flags that the album addresses by name.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TFileSystem;
class TSerializer;

// The most bits a table holds, 2^20 (128 KiB of bytes): a script's read-point count, a bit
// number of the flag text and a loaded "Size" (in bytes, kMaxCheckBytes) are held to it.
inline constexpr int32_t kMaxCheckBits = 1 << 20;
inline constexpr int32_t kMaxCheckBytes = kMaxCheckBits / 8;
// The most tables a loaded "ReadCheckList" may hold; a game has a few hundred scripts.
inline constexpr int32_t kMaxReadChecks = 1 << 16;

class CheckTbl {
public:
    CheckTbl() = default;
    virtual ~CheckTbl() = default;
    CheckTbl(const CheckTbl&) = delete;
    CheckTbl& operator=(const CheckTbl&) = delete;

    // n bits, all clear (ceil(n/8) bytes). False, with nothing changed, for n outside
    // 0..kMaxCheckBits.
    virtual bool Create(int32_t n);
    // Grows to hold n bits, keeping the bytes; never shrinks. True without change when the
    // table is already large enough; false for n past kMaxCheckBits.
    virtual bool Resize(int32_t n);
    virtual void Free();
    // Nothing in the base; the tables with more state than bits forget it.
    virtual void ClearAll() {}
    // Record "CheckTbl": "Size" (bytes), "CheckData". A loaded Size that is negative, above
    // kMaxCheckBytes or past the data throws 0x100D and leaves the table as it was.
    virtual void Serialize(TSerializer& archive);
    // Bits outside the table read as clear; setting or clearing them does nothing.
    virtual bool IsSet(int32_t n) const;
    virtual void Set(int32_t n);
    virtual void Clear(int32_t n);

    int32_t ByteCount() const { return static_cast<int32_t>(bytes_.size()); }
    int32_t BitCount() const { return ByteCount() * 8; }
    bool Holds(int32_t n) const { return n >= 0 && n < BitCount(); }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    // Exchanges the bits (not the names or groups) of two tables.
    void SwapBits(CheckTbl& other) { bytes_.swap(other.bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

class ReadCheck : public CheckTbl {
public:
    // Bits freed and the name forgotten.
    void ClearAll() override;
    // Record "ReadCheck": "Name", then the "CheckTbl" record.
    void Serialize(TSerializer& archive) override;
    // Create(n), then the name; n is held to 0..kMaxCheckBits.
    void Init(const std::u16string& name, int32_t n);

    const std::u16string& Name() const { return name_; }

    // As the core's wait object: the read point n is left, so it counts as read.
    void MarkRead(int32_t n) { Set(n); }
    // Text skipping stops at a point that is not yet read. A point outside the table is
    // refused, and never marked.
    bool Refuses(int32_t n) const { return !IsSet(n); }

private:
    std::u16string name_;
};

class ReadCheckList {
public:
    // The table of a script: one of that name grown to count bits, else a new one. count is
    // held to 0..kMaxCheckBits. The pointer stays valid for the list's life.
    ReadCheck* FindOrAdd(const std::u16string& name, int32_t count);
    ReadCheck* Find(const std::u16string& name) const;
    // Record "ReadCheckList": "Size" (count), then the "ReadCheck" records. Loading keeps the
    // tables code objects point at: a record whose name is listed loads its bits into that
    // table (which keeps at least the bits it had), the others are added. A bad count or
    // record throws 0x100D before anything changes.
    void Serialize(TSerializer& archive);
    void Clear() { entries_.clear(); }

    const std::vector<std::unique_ptr<ReadCheck>>& Entries() const { return entries_; }

private:
    std::vector<std::unique_ptr<ReadCheck>> entries_;
};

// One bit number and the names that address it.
struct TNamedFlagGroup {
    int32_t bit = 0;
    std::vector<std::u16string> names;
};

class TNamedFlagTable : public CheckTbl {
public:
    // Bits freed and groups removed.
    void ClearAll() override;
    // Only the bits are saved. After a load the table still holds every group's bit, so a
    // smaller saved table (an older or damaged file) never leaves a group outside it.
    void Serialize(TSerializer& archive) override;
    // True when a group with that number exists and its bit is set.
    bool IsSet(int32_t number) const override;
    // Sets the bit of an existing group, growing the table to it; other numbers do nothing.
    void Set(int32_t number) override;

    // By name: the first group, by bit number, whose names hold it. An unknown name reads
    // false and sets nothing.
    bool IsSet(const std::u16string& name) const;
    void Set(const std::u16string& name);
    // Every group's bit is set, the groups holding the name excepted ("" excepts none).
    bool AllSetExcept(const std::u16string& name) const;
    void SetAllExcept(const std::u16string& name);
    const TNamedFlagGroup* Find(int32_t number) const;

    // UTF-16 text beginning with the byte-order mark; lines "bit,name". Lines with ';' in
    // either field are comments; a bit that is not a decimal number in 0..kMaxCheckBits-1
    // makes the line ignored. Afterwards the table holds the highest bit. False, with
    // nothing changed, when the file does not read or has no mark.
    bool Load(TFileSystem& files, const std::u16string& file);
    bool LoadText(const uint8_t* data, size_t size);

    const std::map<int32_t, TNamedFlagGroup>& Groups() const { return groups_; }

private:
    // Grows the table to the highest group bit + 1.
    void HoldAllGroups();

    std::map<int32_t, TNamedFlagGroup> groups_;
};
