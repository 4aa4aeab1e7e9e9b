// Compiled scripts: TCodeObject holds one loaded "Q8CD" file (labels, return points, its
// read-point table and the bytecode); TScriptBankList loads each file once by name and hands
// every thread a TCodeReader, a cursor of its own over the shared bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/buffer_stream.h"

class ReadCheck;
class ScriptHost;
class TFileSystem;
class TSerializer;

// Most labels and most return points a code file may declare (each also bounded by the
// bytes left, 8 per label and 4 per point).
inline constexpr int32_t kMaxCodeLabels = 1 << 20;
inline constexpr int32_t kMaxCodePoints = 1 << 20;

class TCodeObject {
public:
    TCodeObject();
    ~TCodeObject();
    TCodeObject(const TCodeObject&) = delete;
    TCodeObject& operator=(const TCodeObject&) = delete;

    // Reads the file whole through the file system. False, with the object unchanged, when
    // it is missing, larger than kMaxDataFileBytes, or not a well-formed code file (one
    // without bytecode among them).
    bool Load(TFileSystem& files, ScriptHost& host, const std::u16string& name);
    // The same on bytes already in memory. The read-point table is asked of the host only
    // once the whole file has been checked.
    bool LoadBytes(ScriptHost& host, const std::u16string& name, const uint8_t* data, size_t size);

    // Byte offset from the first bytecode byte; -1 when absent. Exact, case-sensitive names.
    int32_t FindLabel(const std::u16string& name) const;
    // -1 when id is outside the table.
    int32_t GetPointOffset(int32_t id) const;

    const std::u16string& Name() const { return name_; }
    ReadCheck* GetReadCheck() const { return read_check_; }
    int32_t ReadPointCount() const { return read_points_; }
    const std::map<std::u16string, int32_t>& Labels() const { return labels_; }
    const std::vector<int32_t>& Points() const { return points_; }
    // The bytecode, positioned at 0 after loading.
    TBufferStream& Code() { return code_; }

private:
    std::u16string name_;
    std::map<std::u16string, int32_t> labels_;
    std::vector<int32_t> points_;
    TBufferStream code_;
    int32_t read_points_ = 0;
    ReadCheck* read_check_ = nullptr;  // the host's
};

// A new code object loaded from the file, or null.
std::unique_ptr<TCodeObject> LoadCode(TFileSystem& files, ScriptHost& host, const std::u16string& name);

// A read-only stream over a code object's bytecode with its own cursor; it copies nothing.
class TCodeReader : public TBufferStream {
public:
    explicit TCodeReader(TCodeObject& code);

    TCodeObject& Code() const { return *code_; }

    // The interpreter reads operands straight from the shared bytes at its own cursor.
    const uint8_t* Bytes() const { return block_; }
    uint32_t Length() const { return data_size_; }
    int64_t Position() const { return position_; }
    void SetPosition(int64_t position) {
        position_ = position;
        at_end_ = false;
    }

    // The bytes are shared with every other reader: writing is refused.
    uint32_t Write(const void* buffer, uint32_t count) override;
    uint32_t WriteU8(uint8_t value) override;
    uint32_t WriteU16(uint16_t value) override;
    uint32_t WriteU32(uint32_t value) override;
    uint32_t ReadFrom(TStream& source, uint32_t count) override;

private:
    TCodeObject* code_;
};

struct TScriptBankEntry {
    int32_t id = 0;
    int32_t uses = 0;
    std::u16string name;
    std::unique_ptr<TCodeObject> code;
};

class TScriptBankList {
public:
    TScriptBankList(TFileSystem& files, ScriptHost& host);
    ~TScriptBankList();
    TScriptBankList(const TScriptBankList&) = delete;
    TScriptBankList& operator=(const TScriptBankList&) = delete;

    // A new reader on the named file, loading it on first use; null when it does not load
    // (no entry is made then and no id is used). The entry moves to the front.
    std::unique_ptr<TCodeReader> Acquire(const std::u16string& name);
    // Gives a reader back; the file is dropped when its last reader is released.
    void Release(std::unique_ptr<TCodeReader> reader);
    // Whether the named file loads and holds the label ("" is offset 0, always there). A
    // command asks before it starts a thread there.
    bool HasLabel(const std::u16string& name, const std::u16string& label);
    // Null when absent.
    const TScriptBankEntry* FindByName(const std::u16string& name) const;
    void Clear();
    // Record "ScriptBank" for one reader slot: "Enable" (byte), then "Name" and "Pos" (int32)
    // when the slot holds a reader. Storing a reader whose file is not in the list throws
    // 0x1010; loading a name that no longer loads throws 0x100c with the name. A loaded
    // reader replaces (and releases) the one the slot held.
    void Serialize(TSerializer& archive, std::unique_ptr<TCodeReader>& slot);

    // Most recently acquired first.
    const std::list<TScriptBankEntry>& Entries() const { return entries_; }

private:
    std::list<TScriptBankEntry>::iterator FindEntry(const TCodeObject& code);

    TFileSystem& files_;
    ScriptHost& host_;
    std::list<TScriptBankEntry> entries_;
    int32_t next_id_ = 0;
};
