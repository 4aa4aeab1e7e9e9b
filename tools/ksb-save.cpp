// ksb-save: looks at save slot files and writes them through the engine's own writer: dump
// one file's header, scan a game's slots, write a slot of a fixed-pattern snapshot, or trace
// a body's load primitive by primitive.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/atomic_file.h"
#include "core/buffer_stream.h"
#include "core/error.h"
#include "core/path.h"
#include "core/profile.h"
#include "core/serializer.h"
#include "core/time_helpers.h"
#include "core/wide_string.h"
#include "engine/core.h"
#include "engine/save_slots.h"
#include "engine/system.h"
#include "game/player_game.h"
#include "graphics/screen_canvas.h"
#include "media/input_manager.h"
#include "media/sound_device.h"
#include "platform/message_box.h"
#include "platform/platform.h"
#include "platform/program_folder.h"
#include "resource/file_system.h"
#include "serial_text.h"
#include "support/headless_engine.h"

namespace {

// Reads and writes save slot files, which hold a header followed by a snapshot body. dump and
// write need only the header functions and the file bytes; scan, trace and new bring up an engine
// over a game folder through the Engine struct, which main allows only after the program folder is
// set. dump and trace share ReadSlot, so they refuse the same files with the same exit codes.
// trace resets the system and loads the body into its core, with a TracePrinter watching the
// fields go by, while new saves the snapshot of a script just started.
constexpr const char* kUsage =
    "usage: ksb-save dump FILE\n"
    "       ksb-save scan [--game DIR]\n"
    "       ksb-save write FILE --snapshot BYTES [--time T] [--play S] [--count N] [--code1 A]\n"
    "                      [--code2 B] [--subject S] [--comment C] [--third T]\n"
    "       ksb-save trace FILE [--game DIR]\n"
    "       ksb-save new FILE [--game DIR]   (the game's script started, its snapshot saved)\n";

// Returns 2, the code also used for a file that is missing, unreadable or cannot be written and
// for an engine that does not start. Code 1 is kept for a file whose contents are bad.
int Usage(const std::string& reason) {
    std::fprintf(stderr, "ksb-save: %s\n%s", reason.c_str(), kUsage);
    return 2;
}

// Base 10 is fixed, so "010" is ten and "0x10" is refused. value is overwritten even on failure,
// so a caller must look at the result before using it.
bool ParseInt(const std::string& text, int64_t low, int64_t high, int64_t& value) {
    // Without this test an empty text would pass as 0: strtoll would stop at once, right on the
    // terminator.
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return *end == '\0' && errno != ERANGE && value >= low && value <= high;
}

// Reads a slot file whole and checks its header; 0, or the exit code with the reason printed.
int ReadSlot(const std::string& host, std::vector<uint8_t>& file, TSaveSlotInfo& info,
             TSaveHeaderLayout& layout) {
    std::string reason;
    const TReadWhole read = ReadWholeFile(FromHostPath(host), kSaveFileLimit, file, &reason);
    if (read == TReadWhole::kMissing) {
        std::fprintf(stderr, "ksb-save: %s: no such file\n", host.c_str());
        return 2;
    }
    if (read == TReadWhole::kFailed) {
        std::fprintf(stderr, "ksb-save: %s: %s\n", host.c_str(), reason.c_str());
        return 2;
    }
    // The file was there and readable, so a bad header gives 1 instead of the 2 above. layout then
    // tells the callers where the body starts.
    if (!ParseSaveHeader(file, info, &layout, &reason)) {
        std::fprintf(stderr, "ksb-save: %s: %s\n", host.c_str(), reason.c_str());
        return 1;
    }
    return 0;
}

int Dump(const std::string& host) {
    std::vector<uint8_t> file;
    TSaveSlotInfo info;
    TSaveHeaderLayout layout;
    if (int code = ReadSlot(host, file, info, layout))
        return code;
    // Everything after the header is the body. The subtraction is unsigned, so it relies on the
    // offset from ParseSaveHeader lying within the file.
    const uint32_t body = static_cast<uint32_t>(file.size()) - layout.snapshot_offset;
    // Constant text, not read from the file again: a file gets this far only after ParseSaveHeader
    // has accepted it.
    std::printf("magic Q8SV\nversion 046\nmarker 1\n");
    std::printf("esc_offset %u\nheader_size %u\n", layout.esc_offset, layout.header_size);
    std::printf("time %u\nplay_seconds %u\nsave_count %u\n", info.time, info.play_seconds, info.save_count);
    std::printf("record_code1 %d\nrecord_code2 %d\n", info.record_code1, info.record_code2);
    std::printf("subject %s\ncomment %s\nthird %s\n", QuotedText(info.subject).c_str(),
                QuotedText(info.comment).c_str(), QuotedText(info.third).c_str());
    std::printf("snapshot_offset %u\nsnapshot_size %u\n", layout.snapshot_offset, body);
    // The mark is two bytes, low byte first: 34 12 prints as 0x1234. A body shorter than that has
    // no mark, and reading one would run past the end.
    if (body >= 2)
        std::printf("snapshot_first_mark 0x%04x\n",
                    file[layout.snapshot_offset] | file[layout.snapshot_offset + 1] << 8);
    else
        std::printf("snapshot_first_mark none\n");
    return 0;
}

// Takes the arguments after FILE as pairs of name and value, in any order. Nothing is written
// until all of them have been read and found good.
int Write(const std::string& host, int argc, char** argv) {
    TSaveSlotInfo info;
    // -1 stands for not given, as 0 is a valid size and makes an empty body.
    int64_t snapshot = -1;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return Usage("missing value of " + arg);
        const std::string value = argv[++i];
        int64_t n = 0;
        // Throws the reason as a string so that it can be used inside an expression; the catch
        // below turns it into a usage error.
        auto number = [&](int64_t low, int64_t high) {
            if (!ParseInt(value, low, high, n))
                throw std::string("bad value of " + arg + ": " + value);
            return n;
        };
        try {
            // The largest body stays 4096 bytes under the limit ReadSlot reads with, as the header
            // comes on top of it.
            if (arg == "--snapshot")
                snapshot = number(0, int64_t(kSaveFileLimit) - 4096);
            else if (arg == "--time")
                info.time = static_cast<uint32_t>(number(0, UINT32_MAX));
            else if (arg == "--play")
                info.play_seconds = static_cast<uint32_t>(number(0, UINT32_MAX));
            else if (arg == "--count")
                info.save_count = static_cast<uint32_t>(number(0, UINT16_MAX));
            else if (arg == "--code1")
                info.record_code1 = static_cast<int32_t>(number(INT32_MIN, INT32_MAX));
            else if (arg == "--code2")
                info.record_code2 = static_cast<int32_t>(number(INT32_MIN, INT32_MAX));
            else if (arg == "--subject")
                info.subject = Utf8ToUtf16(value);
            else if (arg == "--comment")
                info.comment = Utf8ToUtf16(value);
            else if (arg == "--third")
                info.third = Utf8ToUtf16(value);
            else
                return Usage("unexpected argument " + arg);
        } catch (const std::string& reason) {
            return Usage(reason);
        }
    }
    if (snapshot < 0)
        return Usage("--snapshot is needed");
    // A fixed pattern, not a game: what a kill test compares byte for byte.
    std::vector<uint8_t> body(static_cast<size_t>(snapshot));
    // 131 is odd, so the first term runs through all 256 byte values before it repeats; the second
    // adds one for every 4096 bytes, so the blocks differ. Byte 1 is 131, byte 2 is 262 & 255 = 6,
    // and byte 4096 is 1 where byte 0 is 0.
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<uint8_t>((i * 131 + (i >> 12)) & 0xFF);
    const std::vector<uint8_t> header = WriteSaveHeader(info);
    if (!WriteFileAtomic(host, {header, body})) {
        std::fprintf(stderr, "ksb-save: %s: cannot be written\n", host.c_str());
        return 2;
    }
    return 0;
}

// The engine with the presentation over the game folder, as the player brings it up: the
// player's settings defaults under "game.ini", its filters and sound factory, and the headless
// sound device. The common files are switched off: looking at saves must never write the
// player's common data.
struct Engine {
    // The scan reads headers only: it needs no sound device.
    explicit Engine(const std::string& game, bool sound = true)
        : device(sound ? std::make_unique<SoundDevice>() : nullptr), engine(FromHostPath(game)) {
        AddPlayerFiles(engine.files);
        TSettings& settings = engine.Settings();
        // The defaults go in first, and the profile, if it opens, is loaded over them. Without one
        // the defaults stand.
        SetPlayerSettingsDefaults(settings);
        TProfile profile;
        if (OpenSettingsProfile(profile, u"Status"))
            settings.Load(profile);
        // Cleared after the load, since a profile loaded later could bring the names back.
        settings.save_common.clear();
        settings.save_memory.clear();
        settings.save_img_disp.clear();
        // Answers every box with Ok and prints its text to stderr, so a run never waits for
        // someone to press a button.
        plat::SetMessageBoxAnswerer(
            [](plat::WindowId, const std::u16string& text, const std::u16string&, uint32_t) {
                std::fprintf(stderr, "box: %s\n", Utf16ToUtf8(text).c_str());
                return plat::id::Ok;
            });
    }
    // The answerer is global to the platform layer, so it is taken out again when this engine
    // goes.
    ~Engine() { plat::SetMessageBoxAnswerer(nullptr); }

    // Opened before the engine's sounds and closed after them.
    struct SoundDevice {
        SoundDevice() {
            // Headless mode is switched on before the device is opened, so that Open already finds
            // it set.
            plat::SetHeadless(true);
            TSoundDevice::Open(nullptr, nullptr, 44100, 16, true);
        }
        ~SoundDevice() { TSoundDevice::Close(); }
    };
    // Must stay declared ahead of engine: members are built in this order and destroyed in
    // reverse, which is what keeps the device open for the engine's whole life. It is null when
    // sound is not wanted.
    std::unique_ptr<SoundDevice> device;
    headless::Engine engine;
};

int Scan(const std::string& game) {
    Engine engine(game, false);
    // The scan needs only the settings and the file system: no game is started.
    std::unique_ptr<gCore> core = engine.engine.system->CreateCore();
    // Fills the slot list that the loop below reads; before this call there is nothing to list.
    core->ScanSaveSlots();
    for (int32_t n = 0; n < core->SaveSlotCount(); ++n) {
        const TSaveSlotInfo& slot = *core->SaveSlot(n);
        // Slots count from 0 but the numbers in file names from 1, so slot 0 is shown with the
        // name made from 1.
        const std::string name = Utf16ToUtf8(FormatWString(engine.engine.Settings().save_pattern, n + 1));
        // Time 0 holds no time: an empty slot, as the save screen shows it.
        if (!HasTime(slot.time)) {
            std::printf("slot %d %s empty\n", n, name.c_str());
            continue;
        }
        std::printf("slot %d %s time=%u play=%u count=%u code1=%d code2=%d subject=%s comment=%s third=%s\n",
                    n, name.c_str(), slot.time, slot.play_seconds, slot.save_count, slot.record_code1,
                    slot.record_code2, QuotedText(slot.subject).c_str(), QuotedText(slot.comment).c_str(),
                    QuotedText(slot.third).c_str());
    }
    return 0;
}

// Prints each primitive the load moves; marks open and close sections (a mark naming the
// innermost open section closes it).
class TracePrinter : public TSerialObserver {
public:
    void OnField(const TSerialField& f) override {
        char head[32];
        if (f.kind == TSerialKind::kMark) {
            const std::u16string name = f.name;
            // The marks A, B, B, A print as open A at depth 0, open B at 1, close B at 1 and close
            // A at 0. To get the same depth on both lines, a close takes its name off the stack
            // before printing and an open puts it on afterwards.
            const bool closing = !open_.empty() && open_.back() == name;
            if (closing)
                open_.pop_back();
            std::snprintf(head, sizeof head, "%06x %zu ", f.offset, open_.size());
            std::printf("%s%s %s\n", head, closing ? "close" : "open", Utf16ToUtf8(name).c_str());
            if (!closing)
                open_.push_back(name);
            return;
        }
        std::snprintf(head, sizeof head, "%06x %zu ", f.offset, open_.size());
        std::printf("%s%s %s %s\n", head, SerialKindName(f.kind), Utf16ToUtf8(f.name).c_str(),
                    Value(f).c_str());
    }

private:
    // As ksb-serial decode prints a value of the kind.
    static std::string Value(const TSerialField& f) {
        char text[40];
        switch (f.kind) {
            // Seventeen significant digits are enough for any double to be read back as the same
            // value.
            case TSerialKind::kDouble: std::snprintf(text, sizeof text, "%.17g", f.real); return text;
            case TSerialKind::kFlags:
                std::snprintf(text, sizeof text, "0x%02x", static_cast<unsigned>(f.integer));
                return text;
            case TSerialKind::kColor:
                std::snprintf(text, sizeof text, "0x%08x", static_cast<uint32_t>(f.integer));
                return text;
            case TSerialKind::kWString: return QuotedText(f.text);
            case TSerialKind::kBytes:
            case TSerialKind::kSized: return HexBytes(f.bytes);
            default: return std::to_string(f.integer);
        }
    }

    // The names of the sections now open, innermost last; its size is the depth printed on each
    // line.
    std::vector<std::u16string> open_;
};

// A slot file holding the snapshot of the game's script just started: a real body to trace.
int New(const std::string& host, const std::string& game) {
    Engine engine(game);
    TSystem& system = *engine.engine.system;
    if (!engine.engine.Init()) {
        std::fprintf(stderr, "ksb-save: the engine did not start on %s\n", game.c_str());
        return 2;
    }
    // As the room starts a game.
    system.Reset();
    // A script that fails to start throws a TError; it is caught here so that no file is written
    // and the exit code is 2.
    try {
        system.StartScript(u"", u"");
    } catch (TError& error) {
        std::fprintf(stderr, "ksb-save: the script did not start: %s\n",
                     Utf16ToUtf8(ErrorCodeText(error)).c_str());
        return 2;
    }
    TMemoryStream& snapshot = system.Core()->Snapshot();
    // The slot's details are left at their defaults, since only the body matters for a trace.
    const std::vector<uint8_t> header = WriteSaveHeader(TSaveSlotInfo{});
    // The span looks straight into the core's snapshot without copying it, so the engine must live
    // until the write is done.
    if (!WriteFileAtomic(host, {header, std::span<const uint8_t>(snapshot.GetData(), snapshot.Size())})) {
        std::fprintf(stderr, "ksb-save: %s: cannot be written\n", host.c_str());
        return 2;
    }
    return 0;
}

int Trace(const std::string& host, const std::string& game) {
    std::vector<uint8_t> file;
    TSaveSlotInfo info;
    TSaveHeaderLayout layout;
    // The file is checked before the engine is brought up, so a bad one is reported without
    // starting anything.
    if (int code = ReadSlot(host, file, info, layout))
        return code;
    Engine engine(game);
    TSystem& system = *engine.engine.system;
    if (!engine.engine.Init()) {
        std::fprintf(stderr, "ksb-save: the engine did not start on %s\n", game.c_str());
        return 2;
    }
    // As a slot's load: the reset, then the body.
    system.Reset();
    // The stream begins at the snapshot, so the positions Tell gives in the messages below count
    // from the start of the body; add snapshot_offset to find the place in the file.
    TBufferStream body(file.data() + layout.snapshot_offset,
                       static_cast<uint32_t>(file.size() - layout.snapshot_offset));
    TracePrinter printer;
    TSerializer archive(&body, false, false);
    // Attached before the load begins, or the first fields would go by unseen.
    archive.SetObserver(&printer);
    try {
        system.Core()->Serialize(archive);
    } catch (const TError& error) {
        // The fields printed before the error stay on stdout, so the last of them and this
        // position show where the load stopped.
        std::printf("error %04x at %06x: %s\n", error.code, body.Tell(), Utf16ToUtf8(error.detail).c_str());
        return 1;
    } catch (const TException& error) {
        std::printf("error %04x at %06x: %s\n", error.code, body.Tell(), Utf16ToUtf8(error.text).c_str());
        return 1;
    }
    // Bytes left over after a complete load are reported but are not an error; the exit code stays
    // 0.
    if (body.Tell() < body.Size())
        std::printf("trailing %u\n", body.Size() - body.Tell());
    return 0;
}

}  // namespace

// dump and write are handled first, as they need no game folder. The other three share the parsing
// of --game, which defaults to the current folder.
int main(int argc, char** argv) {
    if (argc < 2)
        return Usage("no command");
    const std::string command = argv[1];
    if (command == "dump") {
        if (argc != 3)
            return Usage("dump takes one file");
        return Dump(argv[2]);
    }
    if (command == "write") {
        if (argc < 3)
            return Usage("write needs a file");
        return Write(argv[2], argc - 3, argv + 3);
    }
    if (command == "scan" || command == "trace" || command == "new") {
        std::string game = ".";
        std::string file;
        int i = 2;
        if (command != "scan") {
            if (argc < 3)
                return Usage(command + " needs a file");
            // Steps past the file, so that the loop below starts at the options; for scan it
            // starts right after the command.
            file = argv[i++];
        }
        for (; i < argc; ++i) {
            const std::string arg = argv[i];
            // --game as the last argument has no value and so ends as an unexpected argument.
            if (arg == "--game" && i + 1 < argc)
                game = argv[++i];
            else
                return Usage("unexpected argument " + arg);
        }
        // Has to succeed before Scan, Trace or New build their Engine, which reads the settings
        // and files of that game.
        if (!plat::SetProgramFolder(game, "ksb-save"))
            return Usage("no game folder " + game);
        if (command == "new")
            return New(file, game);
        return command == "scan" ? Scan(game) : Trace(file, game);
    }
    return Usage("unknown command " + command);
}
