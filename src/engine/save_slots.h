// Save slots: the small header in front of each slot's snapshot, which the save screen reads
// without loading the game, and the slot record it fills. The slot operations themselves
// (scan, save, load, the common file) are members of gCore; their bodies live beside these.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr char kSaveMagic[] = "Q8SV";
inline constexpr char kSaveVersion[] = "046";
inline constexpr uint8_t kSaveMarker = '1';
inline constexpr uint8_t kSaveEsc = 0x1B;
// The fixed fields after the size: time, play seconds, save count (16 bits), two codes.
inline constexpr uint32_t kSaveFixedFields = 18;
// Header size with three empty texts: the fixed fields and three 16-bit terminators.
inline constexpr uint32_t kSaveEmptyHeaderSize = 24;
// Any save file, slot or common, is read whole and refused beyond this size.
inline constexpr uint64_t kSaveFileLimit = 64ull << 20;

class TSaveSlotInfo {
public:
    virtual ~TSaveSlotInfo() = default;

    std::u16string file_name;  // full path in the system's form
    uint32_t time = 0;         // seconds since 1970 UTC; 0 for an empty slot
    uint32_t play_seconds = 0;
    uint32_t save_count = 0;  // 16 bits on file
    int32_t record_code1 = 0;
    int32_t record_code2 = 0;
    std::u16string subject;
    std::u16string comment;
    std::u16string third;
};

// Where a parsed header's parts lie in the file.
struct TSaveHeaderLayout {
    uint32_t esc_offset = 0;
    uint32_t header_size = 0;
    uint32_t snapshot_offset = 0;
};

// 24 + 2 x the three texts' lengths, each counted up to its first NUL.
uint32_t SaveHeaderSize(const TSaveSlotInfo& info);
// The header bytes for the record (its file name is not stored); the snapshot follows them.
std::vector<uint8_t> WriteSaveHeader(const TSaveSlotInfo& info);
// Reads the header of a whole file into info's stored fields. Every read is bounded by the
// bytes held: the ESC is the first one from offset 8 on, the size must leave the fixed
// fields, and the three texts must each end inside the header and together end exactly at
// its end. False with a reason (info's stored fields then undefined) for anything else.
bool ParseSaveHeader(std::span<const uint8_t> file, TSaveSlotInfo& info, TSaveHeaderLayout* layout,
                     std::string* reason);

// What reading a whole file gave.
enum class TReadWhole { kRead, kMissing, kFailed };
// Reads the file (a system path) whole into out when it is a regular file of at most limit
// bytes; kMissing when nothing is there, kFailed for a folder, a larger file or a read error.
TReadWhole ReadWholeFile(const std::u16string& path, uint64_t limit, std::vector<uint8_t>& out,
                         std::string* reason = nullptr);
