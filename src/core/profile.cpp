/*
 * Reads and writes INI sections, settling for each access whether the main file or the player's
 * file serves it. Reads run from ReadInt through ReadString to ReadText, which first writes out
 * any held changes and then asks ReadFile for the file. Writes and deletions meet in Write, which
 * asks WriteFile for the file and either applies the change at once or adds it to pending_. The
 * file and section are fixed when a change is made, so a held change keeps its target if the
 * section is switched before it is written.
 */
#include "core/profile.h"

#include <algorithm>

#include "core/ini_file.h"
#include "core/path.h"
#include "core/wide_string.h"

namespace {
constexpr char16_t kDefaultFile[] = u"win.ini";
constexpr char16_t kDefaultSection[] = u"Main";
constexpr uint32_t kReadIntUnits = 512;
// A value read this way is cut to 1,022 units.
constexpr uint32_t kReadStringToUnits = 1023;
}  // namespace

std::u16string& ProfileInterface::ReadStringTo(std::u16string& out, const std::u16string& key,
                                               const std::u16string& default_value) {
    char16_t buffer[kReadStringToUnits];
    ReadString(key, buffer, kReadStringToUnits, default_value);
    out = buffer;
    return out;
}

// Calls ReadStruct twice: a null buffer asks for the size, then the block of that size is filled.
// A null size, a failed query, a failed allocation or a failed read all give an empty block.
MemoryBlock ProfileInterface::ReadStructAlloc(const std::u16string& key, uint32_t* size) {
    if (!size || !ReadStruct(key, nullptr, size))
        return MemoryBlock();
    MemoryBlock block = MemoryBlock::Allocate(*size);
    if (!block || !ReadStruct(key, block.data(), size))
        return MemoryBlock();
    return block;
}

// Inside a destructor the virtual SetAccessMode resolves to TProfile's own version, so an override
// in a derived class is not told of this last change.
TProfile::~TProfile() {
    SetAccessMode(kProfileIdle);
    FlushWrites();
}

bool TProfile::SetAccessMode(int mode) {
    if (mode != access_mode_)
        access_mode_ = mode;
    return true;
}

void TProfile::HoldWrites() { holding_ = true; }

// Holding ends before the flush, so writes made afterwards go straight to the file again, whatever
// the flush answered.
bool TProfile::WriteHeld() {
    holding_ = false;
    return FlushWrites();
}

// Leaves holding_ as it is: a read in the middle of a hold empties the queue, and the writes after
// it are kept again. Changes to files A, A, B, A make three runs, since only neighbours are
// joined.
bool TProfile::FlushWrites() {
    bool ok = true;
    // Runs of changes to one file go in one write each, in the order they were made.
    for (size_t begin = 0; begin < pending_.size();) {
        size_t end = begin + 1;
        while (end < pending_.size() && pending_[end].first == pending_[begin].first)
            ++end;
        std::vector<IniChange> changes;
        for (size_t i = begin; i < end; ++i)
            changes.push_back(std::move(pending_[i].second));
        // The call stands before "&& ok" so that later runs are still written after one has
        // failed. The queue is then cleared either way, so failed changes are not tried again.
        ok = IniWriteChanges(pending_[begin].first, changes) && ok;
        begin = end;
    }
    pending_.clear();
    return ok;
}

// The names are set before the folders are made, so after a false answer the profile already
// points at the new file and section.
bool TProfile::Open(const std::u16string& file, const std::u16string& section) {
    file_name_ = file.empty() ? std::u16string(kDefaultFile) : file;
    section_name_ = section.empty() ? std::u16string(kDefaultSection) : section;
    // An opened profile reads the file as it is now; its reads then come from memory.
    IniForgetFile(file_name_);
    if (file_name_.find(u'\\') != std::u16string::npos)
        return MakePathFolders(ExtractFolder(file_name_));
    return true;
}

bool TProfile::SetSection(const std::u16string& name) {
    section_name_ = name.empty() ? std::u16string(kDefaultSection) : name;
    return true;
}

void TProfile::SetPlayerFile(const std::u16string& file, std::vector<std::u16string> shared_sections) {
    player_file_ = file;
    IniForgetFile(player_file_);
    shared_sections_ = std::move(shared_sections);
}

// An empty player file name switches the split off, and every section then lives in the main file.
bool TProfile::InPlayerFile() const {
    return !player_file_.empty() &&
           std::none_of(shared_sections_.begin(), shared_sections_.end(),
                        [&](const std::u16string& s) { return WStrEqualsNoCase(s, section_name_); });
}

// The choice is made for a whole section: once the player's file has it, a key missing there gives
// the default, not the main file's value.
const std::u16string& TProfile::ReadFile() const {
    return InPlayerFile() && IniHasSection(player_file_, section_name_) ? player_file_ : file_name_;
}

const std::u16string& TProfile::WriteFile() {
    if (!InPlayerFile())
        return file_name_;
    // Without this copy the first write would create a section with a single key, and ReadFile
    // would then hide the main file's other keys. The copy is made at once, even while writes are
    // held.
    if (!IniHasSection(player_file_, section_name_)) {
        MakePathFolders(ExtractFolder(player_file_));
        IniAddSection(player_file_, section_name_, IniSectionEntries(file_name_, section_name_));
    }
    return player_file_;
}

// A null value means deletion. A held change copies its strings, as value may point to a caller's
// local, and true then only means that it was queued.
bool TProfile::Write(const std::u16string& key, const std::u16string* value) {
    const std::u16string& file = WriteFile();
    if (!holding_)
        return IniWriteString(file, section_name_, key, value);
    pending_.emplace_back(file, IniChange{section_name_, key, value ? std::optional(*value) : std::nullopt});
    return true;
}

std::u16string TProfile::ReadText(const std::u16string& key, const std::u16string& default_value) {
    FlushWrites();  // a read sees the held writes
    return IniReadString(ReadFile(), section_name_, key).value_or(default_value);
}

char16_t* TProfile::ReadString(const std::u16string& key, char16_t* buffer, uint32_t size,
                               const std::u16string& default_value) {
    SetAccessMode(kProfileReading);
    if (!buffer || size == 0)
        return buffer;
    std::u16string text = ReadText(key, default_value);
    // One unit is kept for the terminator: with size 8, a text of 10 units is cut to 7.
    size_t n = std::min<size_t>(text.size(), size - 1);
    std::copy_n(text.data(), n, buffer);
    buffer[n] = 0;
    return buffer;
}

// The default travels as text through ReadString, so it is used only when the key is missing; a
// value that is no number is still parsed.
int32_t TProfile::ReadInt(const std::u16string& key, int32_t default_value) {
    std::u16string default_text = FormatWString(u"%d", default_value);
    char16_t buffer[kReadIntUnits];
    ReadString(key, buffer, kReadIntUnits, default_text);
    return WStrToLong(buffer, nullptr, 0);
}

bool TProfile::ReadStruct(const std::u16string&, void*, uint32_t*) { return false; }

bool TProfile::WriteInt(const std::u16string& key, int32_t value) {
    std::u16string text = FormatWString(u"%d", value);
    SetAccessMode(kProfileWriting);
    return Write(key, &text);
}

bool TProfile::WriteString(const std::u16string& key, const std::u16string& value) {
    SetAccessMode(kProfileWriting);
    return Write(key, &value);
}

bool TProfile::WriteStruct(const std::u16string& key, const void* data, uint32_t size) {
    SetAccessMode(kProfileWriting);
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    std::u16string text;
    // The sum wraps at 256: bytes 12 AF give "12AFC1", and FF 02 give "FF0201". With size 0 the
    // text is just "00".
    uint8_t sum = 0;
    for (uint32_t i = 0; i < size; ++i) {
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0xF];
        sum = static_cast<uint8_t>(sum + bytes[i]);
    }
    text += kHex[sum >> 4];
    text += kHex[sum & 0xF];
    return Write(key, &text);
}

bool TProfile::DeleteKey(const std::u16string& key) { return Write(key, nullptr); }
