/*
 * Encodes and decodes the header in front of a slot's snapshot and carries out gCore's slot and
 * common-file operations. ScanSaveSlots fills slots_, which saving and loading then index, so it
 * has to run first. Saving writes the header and the current snapshot; loading fills the spare
 * snapshot stream and switches to it only once the game has been restored. Common data passes
 * through SerializeCommon in both directions, into one file or up to three, and the ready flags
 * set by loading decide what SaveCommonData may write. A load that throws midway puts back the
 * earlier state.
 */
#include "engine/save_slots.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "core/atomic_file.h"
#include "core/error.h"
#include "core/kept_files.h"
#include "core/path.h"
#include "core/serializer.h"
#include "core/time_helpers.h"
#include "core/wide_string.h"
#include "engine/core.h"
#include "engine/system.h"
#include "platform/message_box.h"
#include "resource/file_system.h"
#include "script/script_value.h"
#include "script/variable_store.h"

namespace {

// Both the size field and the written texts go through this count. If they used different lengths,
// the size would no longer match the bytes and ParseSaveHeader would refuse the file.
size_t TextLength(const std::u16string& text) {
    const size_t nul = text.find(u'\0');
    return nul == std::u16string::npos ? text.size() : nul;
}

// Low byte first, whatever the machine's own order: 0x1234 is stored as 34 12, and GetU16 turns it
// back.
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    PutU16(out, static_cast<uint16_t>(v));
    PutU16(out, static_cast<uint16_t>(v >> 16));
}

uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t GetU32(const uint8_t* p) { return GetU16(p) | static_cast<uint32_t>(GetU16(p + 2)) << 16; }

bool Fail(std::string* reason, std::string text) {
    if (reason)
        *reason = std::move(text);
    return false;
}

}  // namespace

uint32_t SaveHeaderSize(const TSaveSlotInfo& info) {
    return kSaveEmptyHeaderSize +
           2 * static_cast<uint32_t>(TextLength(info.subject) + TextLength(info.comment) +
                                     TextLength(info.third));
}

std::vector<uint8_t> WriteSaveHeader(const TSaveSlotInfo& info) {
    std::vector<uint8_t> out;
    // 13 bytes come before the counted part: magic 4, version 3, marker, ESC and the 4-byte size.
    // Three empty texts give 13 + 24 = 37 bytes; the subject "AB" adds 4, giving 41.
    out.reserve(13 + SaveHeaderSize(info));
    for (const char* c = kSaveMagic; *c; ++c)
        out.push_back(static_cast<uint8_t>(*c));
    for (const char* c = kSaveVersion; *c; ++c)
        out.push_back(static_cast<uint8_t>(*c));
    out.push_back(kSaveMarker);
    out.push_back(kSaveEsc);
    // The size counts from the byte after this field, not from the start of the file. The fields
    // that follow must keep the order and widths ParseSaveHeader reads: offsets 0, 4, 8, 10 and
    // 14, then the texts from 18.
    PutU32(out, SaveHeaderSize(info));
    PutU32(out, info.time);
    PutU32(out, info.play_seconds);
    PutU16(out, static_cast<uint16_t>(info.save_count));
    PutU32(out, static_cast<uint32_t>(info.record_code1));
    PutU32(out, static_cast<uint32_t>(info.record_code2));
    for (const std::u16string* text : {&info.subject, &info.comment, &info.third}) {
        const size_t length = TextLength(*text);
        for (size_t i = 0; i < length; ++i)
            PutU16(out, (*text)[i]);
        PutU16(out, 0);
    }
    return out;
}

bool ParseSaveHeader(std::span<const uint8_t> file, TSaveSlotInfo& info, TSaveHeaderLayout* layout,
                     std::string* reason) {
    if (file.size() < 8)
        return Fail(reason, "file shorter than the magic");
    if (std::memcmp(file.data(), kSaveMagic, 4) != 0)
        return Fail(reason, "wrong magic");
    if (std::memcmp(file.data() + 4, kSaveVersion, 3) != 0)
        return Fail(reason, "wrong version");
    if (file[7] != kSaveMarker)
        return Fail(reason, "wrong marker");
    // WriteSaveHeader puts the ESC at offset 8, but bytes between the marker and the ESC are
    // skipped over. In a file it wrote, esc is 8, the size field is at 9 and the counted header
    // starts at 13.
    size_t esc = 8;
    while (esc < file.size() && file[esc] != kSaveEsc)
        ++esc;
    if (esc == file.size())
        return Fail(reason, "no ESC after the marker");
    const size_t size_at = esc + 1;
    if (file.size() - size_at < 4)
        return Fail(reason, "header size cut");
    const uint32_t header_size = GetU32(file.data() + size_at);
    const size_t start = size_at + 4;
    const size_t left = file.size() - start;
    // Together with the next check, the minimum of 24 keeps the fixed reads, p to p + 17, in
    // bounds and leaves room for the first text at 18.
    if (header_size < kSaveEmptyHeaderSize)
        return Fail(reason, "header size " + std::to_string(header_size) + " below " +
                                std::to_string(kSaveEmptyHeaderSize));
    if (header_size > left)
        return Fail(reason, "header size " + std::to_string(header_size) + " beyond the " +
                                std::to_string(left) + " bytes left");
    const uint8_t* p = file.data() + start;
    info.time = GetU32(p);
    info.play_seconds = GetU32(p + 4);
    info.save_count = GetU16(p + 8);
    info.record_code1 = static_cast<int32_t>(GetU32(p + 10));
    info.record_code2 = static_cast<int32_t>(GetU32(p + 14));
    size_t at = kSaveFixedFields;
    for (std::u16string* text : {&info.subject, &info.comment, &info.third}) {
        text->clear();
        for (;;) {
            // at starts at 18 and grows by 2 only after this check, so it never passes header_size
            // and the unsigned subtraction cannot wrap.
            if (header_size - at < 2)
                return Fail(reason, "text runs past the header");
            const uint16_t unit = GetU16(p + at);
            at += 2;
            if (unit == 0)
                break;
            text->push_back(static_cast<char16_t>(unit));
        }
    }
    // Our writer always ends the third text at the header's end; anything else is damage.
    if (at != header_size)
        return Fail(reason,
                    "texts end " + std::to_string(header_size - at) + " bytes before the header's end");
    if (layout) {
        layout->esc_offset = static_cast<uint32_t>(esc);
        layout->header_size = header_size;
        layout->snapshot_offset = static_cast<uint32_t>(start + header_size);
    }
    return true;
}

TReadWhole ReadWholeFile(const std::u16string& path, uint64_t limit, std::vector<uint8_t>& out,
                         std::string* reason) {
    out.clear();
    const std::string host = ToHostPath(path);
    // Never blocks: a pipe in the file's place is refused below instead of waited on.
    int fd = ::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // ENOTDIR means that a parent in the path is not a folder, so there can be no such file
        // either. Both count as missing, and reason is left as it was.
        if (errno == ENOENT || errno == ENOTDIR)
            return TReadWhole::kMissing;
        Fail(reason, "cannot open: " + std::string(std::strerror(errno)));
        return TReadWhole::kFailed;
    }
    struct stat st;
    TReadWhole result = TReadWhole::kFailed;
    // Checked on the open descriptor rather than the path, so type and size belong to the very
    // file that is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        Fail(reason, "not a regular file");
    } else if (static_cast<uint64_t>(st.st_size) > limit) {
        Fail(reason, "larger than " + std::to_string(limit) + " bytes");
    } else {
        out.resize(static_cast<size_t>(st.st_size));
        // A short count, as when the file shrank after fstat, is a failure, and the partial bytes
        // are cleared below. An empty file counts as read.
        if (ReadFully(fd, out.data(), out.size()) == out.size())
            result = TReadWhole::kRead;
        else
            Fail(reason, "read error");
    }
    ::close(fd);
    if (result != TReadWhole::kRead)
        out.clear();
    return result;
}

// ---- gCore's slot and common-file operations ----

namespace {

std::u16string FullName(const std::u16string& name) {
    return gFileSystem ? gFileSystem->FullPath(name) : name;
}

// Saves live in the player's data folder when the game's cannot take them.
std::u16string ReadPlace(const std::u16string& path) { return KeptReadPath(path, KeptKind::kData); }
std::u16string WritePlace(const std::u16string& path) { return KeptWritePath(path, KeptKind::kData); }

// A save that could not be written is told, with the file and the system's reason.
void ReportWriteFailure(gCore& core, const std::u16string& path, int error) {
    const std::u16string text = u"Error : \nファイル\"" + Utf8ToUtf16(ToHostPath(path)) +
                                u"\"に書き込むことができません。\n" + Utf8ToUtf16(std::strerror(error));
    std::fprintf(stderr, "ksb: %s not written: %s\n", ToHostPath(path).c_str(), std::strerror(error));
    core.System().ShowBox(text, plat::mb::Ok | plat::mb::IconError);
}

// A provider that holds no text (an integer value throws when asked) gives the default.
std::u16string ProviderText(TScriptValue* provider, const std::u16string& fallback) {
    if (!provider)
        return fallback;
    try {
        return provider->GetString();
    } catch (const TError&) {
        return fallback;
    }
}

std::span<const uint8_t> StreamBytes(TBufferStream& stream) { return {stream.GetData(), stream.Size()}; }

void ThrowIfBytesLeft(TStream& stream) {
    // A position beyond the end counts as nothing left instead of wrapping to a huge number. A
    // stream of 100 bytes read up to 96 leaves 4, and that throws.
    const uint32_t left = stream.Size() - std::min(stream.Tell(), stream.Size());
    if (left != 0)
        throw TError(kErrorSectionMismatch, FormatWString(u"%u bytes after the record", left));
}

std::string Hex4(uint32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "error %04x", code);
    return text;
}

// Runs load; false (with the error it threw, and a reason for a line) when it threw.
template <typename Load>
bool TryLoad(Load load, std::string& reason, TError* failure = nullptr) {
    TError caught(0);
    try {
        load();
        return true;
    } catch (const TError& error) {
        caught = error;
        reason = Hex4(error.code) + ": " + Utf16ToUtf8(error.detail);
    } catch (const TException& error) {
        caught = TError(error.code, error.text);
        reason = Hex4(error.code) + ": " + Utf16ToUtf8(error.text);
    } catch (const std::exception& error) {
        // What a record that does not read back throws, as far as the player is told.
        caught = TError(kErrorSectionMismatch, Utf8ToUtf16(error.what()));
        reason = error.what();
    }
    if (failure)
        *failure = std::move(caught);
    return false;
}

}  // namespace

// Null for a number outside the list. The list owns the record: the pointer dies when SaveToSlot
// replaces that slot or ScanSaveSlots rebuilds the list.
const TSaveSlotInfo* gCore::SaveSlot(int32_t n) const {
    return n >= 0 && n < SaveSlotCount() ? slots_[size_t(n)].get() : nullptr;
}

// Slots count from 0 but the pattern is given n + 1: with "save%d.dat", slot 0 is save1.dat. n is
// not checked against the list, since ScanSaveSlots calls this while still building it.
std::u16string gCore::SlotFileName(int32_t n) const {
    return FullName(FormatWString(Settings().save_pattern, n + 1));
}

// Leaves a record for each slot number, even when the file is missing or does not parse; such a
// slot has just its file name and time 0. LoadFromSlot relies on this when it reads file_name
// without a null check.
void gCore::ScanSaveSlots() {
    slots_.clear();
    const int32_t count = std::clamp(Settings().record_max, 0, kMaxRecordMax);
    std::vector<uint8_t> file;
    for (int32_t i = 0; i < count; ++i) {
        auto info = std::make_unique<TSaveSlotInfo>();
        info->file_name = SlotFileName(i);
        // Parsed apart, since a refused header can leave some fields already overwritten. The
        // parser does not fill file_name, so the name is moved over before the whole record
        // replaces *info.
        TSaveSlotInfo parsed;
        if (ReadWholeFile(ReadPlace(info->file_name), kSaveFileLimit, file) == TReadWhole::kRead &&
            ParseSaveHeader(file, parsed, nullptr, nullptr)) {
            parsed.file_name = std::move(info->file_name);
            *info = std::move(parsed);
        }
        slots_.push_back(std::move(info));
    }
}

// On a refusal or a write error save_result stays 0, and both the slot's record and save_count are
// unchanged.
bool gCore::SaveToSlot(int32_t n) {
    save_result = 0;
    last_slot_load = false;
    TMemoryStream& snapshot = Snapshot();
    // An empty snapshot could never load again.
    if (n < 0 || n >= SaveSlotCount() || snapshot.Size() == 0)
        return false;
    auto info = std::make_unique<TSaveSlotInfo>();
    info->file_name = SlotFileName(n);
    int64_t now = 0;
    info->time = static_cast<uint32_t>(wall_clock_ ? wall_clock_() : *CurrentTime(&now));
    info->play_seconds = static_cast<uint32_t>(play_time);
    // The file gets the count this save will have, and the member follows only after the write has
    // worked. At 4 saves the file stores 5, and a failed write leaves the member at 4.
    info->save_count = static_cast<uint32_t>(save_count) + 1;
    info->record_code1 = record_code1;
    info->record_code2 = record_code2;
    info->subject = ProviderText(record_info1_.get(), default_subject);
    info->comment = ProviderText(record_info2_.get(), default_comment);
    info->third = third_text;
    const std::vector<uint8_t> header = WriteSaveHeader(*info);
    const std::u16string place = WritePlace(info->file_name);
    int error = 0;
    if (!WriteSystemFileAtomic(place, {header, StreamBytes(snapshot)}, &error)) {
        ReportWriteFailure(*this, place, error);
        return false;
    }
    save_count += 1;
    slots_[size_t(n)] = std::move(info);
    save_result = 1;
    return true;
}

// Until system_->Reset() a refusal leaves the running game as it is; after it, a failure means
// restoring from rescue. last_slot_load is set even for a load that is refused, while save_result
// becomes 1 only at the end.
bool gCore::LoadFromSlot(int32_t n) {
    save_result = 0;
    last_slot_load = true;
    // Every thread is replaced: a thread's own step must not pull the floor from under it.
    assert(running_ == nullptr);
    // running_ is tested again because assert is compiled out when NDEBUG is defined.
    if (running_ || n < 0 || n >= SaveSlotCount())
        return false;
    std::vector<uint8_t> file;
    TSaveSlotInfo header;
    TSaveHeaderLayout layout;
    const std::u16string place = ReadPlace(slots_[size_t(n)]->file_name);
    std::string reason;
    const TReadWhole read = ReadWholeFile(place, kSaveFileLimit, file, &reason);
    if (read == TReadWhole::kMissing)
        return false;  // an empty slot
    if (read == TReadWhole::kFailed || !ParseSaveHeader(file, header, &layout, &reason)) {
        std::fprintf(stderr, "ksb: save file %s not loaded: %s\n", ToHostPath(place).c_str(), reason.c_str());
        return false;
    }
    // The body goes to the spare stream; the snapshot itself is untouched until the end.
    TMemoryStream& body = snapshots_[size_t(1 - current_snapshot_)];
    body.TBufferStream::Clear();
    // ParseSaveHeader has kept snapshot_offset within the file, so this cannot wrap, and
    // kSaveFileLimit keeps the result well inside 32 bits.
    const uint32_t body_size = static_cast<uint32_t>(file.size() - layout.snapshot_offset);
    if (body.Write(file.data() + layout.snapshot_offset, body_size) != body_size) {
        body.TBufferStream::Clear();
        return false;
    }
    file = {};
    body.Seek(0, kSeekBegin);

    // The present state has to be stored before system_->Reset(); it is the only way back when the
    // body turns out damaged.
    TMemoryStream rescue;
    {
        TSerializer store(&rescue, true, false);
        Serialize(store);
    }
    // The actor map is common data that a load only adds to; kept whole, voices included.
    const ActorMap kept_actors = actors_;
    const int32_t kept_play_time = play_time;
    const int32_t kept_save_count = save_count;
    system_->Reset();
    TError failure(0);
    // Leftover bytes count as damage too: a body that reads without an error but goes on after its
    // last record is refused.
    const bool loaded = TryLoad(
        [&] {
            TSerializer load(&body, false, false);
            Serialize(load);
            ThrowIfBytesLeft(body);
        },
        reason, &failure);
    if (!loaded) {
        // A load that threw halfway leaves a mixture, so the system is reset again before the
        // stored state is read in. actors_ is assigned after Serialize, so that entries added by
        // the damaged file are dropped as well.
        system_->Reset();
        rescue.Seek(0, kSeekBegin);
        TSerializer load(&rescue, false, false);
        Serialize(load);
        actors_ = kept_actors;
        play_time = kept_play_time;
        save_count = kept_save_count;
        body.TBufferStream::Clear();
        // The game is back as it was; the player learns why nothing was loaded, and from which file.
        std::fprintf(stderr, "ksb: save file %s is damaged (%s); nothing loaded\n", ToHostPath(place).c_str(),
                     reason.c_str());
        ShowBox(ErrorCodeText(failure), plat::mb::Ok | plat::mb::IconError);
        return false;
    }
    current_snapshot_ = 1 - current_snapshot_;
    // The header's values are set last and so win over whatever Serialize left in these two.
    play_time = static_cast<int32_t>(header.play_seconds);
    save_count = static_cast<int32_t>(header.save_count);
    save_result = 1;
    return true;
}

// ---- the common file ----

bool gCore::MemoryInCommonFile() const {
    // No name of its own means inside the common file. So does the same name, compared as full
    // paths without case; counted as separate, both would be written to one file and the second
    // would replace the first.
    const TSettings& s = Settings();
    return s.save_memory.empty() || WStrEqualsNoCase(FullName(s.save_memory), FullName(s.save_common));
}

bool gCore::TableInCommonFile() const {
    const TSettings& s = Settings();
    return s.save_img_disp.empty() || WStrEqualsNoCase(FullName(s.save_img_disp), FullName(s.save_common));
}

// One routine for both directions keeps the order the same: core, memory, table, with a null part
// skipped. A file has to be read with the same choice of parts it was written with, or the records
// no longer line up.
void gCore::SerializeCommon(TSerializer& archive, bool core, gMemory* memory, TNamedFlagTable* table) {
    if (core) {
        TSerialSection section(archive, u"gCore");
        read_checks_.Serialize(archive);
        actors_.SerializeVoices(archive);
        archive.SerializeInt32(u"TotalGameTime", total_game_time);
        section.Close();
    }
    if (memory)
        memory->SerializeC(archive);
    if (table)
        table->Serialize(archive);
    if (archive.IsLoading())
        ThrowIfBytesLeft(*archive.Stream());
}

// The return value tells whether loading went without trouble, ready whether the file may be
// written later. A missing file gives true and ready; an unreadable one false and not ready; a
// damaged one that was moved aside false but ready; an empty name true and not ready.
bool gCore::LoadCommonParts(const std::u16string& name, bool core, gMemory* memory, TNamedFlagTable* table,
                            bool& ready) {
    ready = false;
    if (name.empty())
        return true;
    const std::u16string path = ReadPlace(FullName(name));
    std::vector<uint8_t> file;
    std::string reason;
    const TReadWhole read = ReadWholeFile(path, kSaveFileLimit, file, &reason);
    if (read == TReadWhole::kMissing) {
        ready = true;
        return true;
    }
    if (read == TReadWhole::kFailed) {
        // Not ours to judge (a folder, a huge file, no permission): left alone and not written.
        std::fprintf(stderr, "ksb: common file %s not read (%s); defaults used\n", ToHostPath(path).c_str(),
                     reason.c_str());
        return false;
    }
    // What the parts hold now, to go back to when the file turns out damaged.
    TMemoryStream rescue;
    {
        TSerializer store(&rescue, true, false);
        SerializeCommon(store, core, memory, table);
    }
    // Asked before loading, because the load itself may add entries.
    const bool checks_were_empty = read_checks_.Entries().empty();
    TBufferStream stream(file.data(), static_cast<uint32_t>(file.size()));
    if (TryLoad(
            [&] {
                TSerializer load(&stream, false, false);
                SerializeCommon(load, core, memory, table);
            },
            reason)) {
        ready = true;
        return true;
    }
    // Tables the damaged file added are dropped when nothing can point at them yet.
    if (core && checks_were_empty)
        read_checks_.Clear();
    rescue.Seek(0, kSeekBegin);
    TSerializer load(&rescue, false, false);
    SerializeCommon(load, core, memory, table);
    // Kept for the player to look at; the next write starts a fresh file in its place, or in
    // the player's folder when the game's cannot be written.
    const std::string host = ToHostPath(path);
    const std::string bad = host + ".bad";
    // A link stays where it is: it is never written through, so nothing replaces it either.
    struct stat st;
    const bool moved =
        ::lstat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::rename(host.c_str(), bad.c_str()) == 0;
    if (moved) {
        NoteHostRemoved(host);
        NoteHostCreated(bad);
    }
    // When the file could not be moved, writing is still allowed if it goes to another path and so
    // leaves the damaged file alone. If both paths are the same, ready stays false and
    // SaveCommonData skips the file.
    ready = moved || WritePlace(FullName(name)) != path;
    std::fprintf(stderr, "ksb: common file %s is damaged (%s); %s, defaults used\n", host.c_str(),
                 reason.c_str(), ready ? ("kept as " + bad).c_str() : "left in place and not written");
    return false;
}

namespace {

// Temporaries that writes cut short by a crash or a kill left beside the save files.
void RemoveStaleSaveTemporaries(const gCore& core, const TSettings& s) {
    std::vector<std::string> hosts;
    // A save can lie in either of two places, so the twin, where there is one, is cleaned as well.
    auto add = [&](const std::u16string& path) {
        hosts.push_back(ToHostPath(path));
        if (const std::u16string twin = KeptTwin(path, KeptKind::kData); !twin.empty())
            hosts.push_back(ToHostPath(twin));
    };
    const int32_t count = std::clamp(s.record_max, 0, kMaxRecordMax);
    for (int32_t i = 0; i < count; ++i)
        add(core.SlotFileName(i));
    for (const std::u16string* name : {&s.save_common, &s.save_memory, &s.save_img_disp})
        if (!name->empty())
            add(FullName(*name));
    RemoveStaleTemporaries(hosts);
}

}  // namespace

// Temporaries are removed before the first read. SaveCommonData decides the split between files by
// the same two tests, so changing these settings in between would move a part to another file.
bool gCore::LoadCommonData() {
    const TSettings& s = Settings();
    RemoveStaleSaveTemporaries(*this, s);
    gMemory* memory = system_->Memory();
    const bool memory_inside = MemoryInCommonFile();
    const bool table_inside = TableInCommonFile();
    bool ok = LoadCommonParts(s.save_common, true, memory_inside ? memory : nullptr,
                              table_inside ? &img_disp_ : nullptr, common_ready_);
    memory_file_ready_ = table_file_ready_ = false;
    // The call stands before && ok so that it runs even when an earlier file failed.
    if (!memory_inside && memory)
        ok = LoadCommonParts(s.save_memory, false, memory, nullptr, memory_file_ready_) && ok;
    if (!table_inside)
        ok = LoadCommonParts(s.save_img_disp, false, nullptr, &img_disp_, table_file_ready_) && ok;
    return ok;
}

bool gCore::SaveCommonParts(const std::u16string& name, bool core, gMemory* memory, TNamedFlagTable* table) {
    TMemoryStream stream;
    {
        TSerializer store(&stream, true, false);
        SerializeCommon(store, core, memory, table);
    }
    const std::u16string place = WritePlace(FullName(name));
    int error = 0;
    if (WriteSystemFileAtomic(place, {StreamBytes(stream)}, &error))
        return true;
    ReportWriteFailure(*this, place, error);
    return false;
}

// Writes just the files that loading marked ready, so one that could not be read is not replaced
// by defaults. A file skipped this way does not make the result false; a failed write does.
bool gCore::SaveCommonData() {
    const TSettings& s = Settings();
    gMemory* memory = system_->Memory();
    const bool memory_inside = MemoryInCommonFile();
    const bool table_inside = TableInCommonFile();
    bool ok = true;
    if (common_ready_ && !s.save_common.empty())
        ok = SaveCommonParts(s.save_common, true, memory_inside ? memory : nullptr,
                             table_inside ? &img_disp_ : nullptr) &&
             ok;
    if (memory_file_ready_ && !memory_inside && memory)
        ok = SaveCommonParts(s.save_memory, false, memory, nullptr) && ok;
    if (table_file_ready_ && !table_inside)
        ok = SaveCommonParts(s.save_img_disp, false, nullptr, &img_disp_) && ok;
    return ok;
}

// ready is dropped here: this file is not under the flags that guard SaveCommonData. An empty name
// counts as nothing to do and gives true, while SaveCommonFile returns false for it.
bool gCore::LoadCommonFile(const std::u16string& name, gMemory* memory, TNamedFlagTable* table) {
    bool ready = false;
    return LoadCommonParts(name, false, memory, table, ready);
}

bool gCore::SaveCommonFile(const std::u16string& name, gMemory* memory, TNamedFlagTable* table) {
    return !name.empty() && SaveCommonParts(name, false, memory, table);
}
