// Test driver for the archive readers: lists, extracts or prints members of GCA and GCE
// archives of every form the readers accept, straight through the readers.
//   ksb-archive list ARCHIVE [--key K]
//   ksb-archive extract ARCHIVE OUTDIR [--key K]
//   ksb-archive cat ARCHIVE MEMBER [--key K]
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/path.h"
#include "core/shift_jis_name.h"
#include "core/text_encoding.h"
#include "core/wide_string.h"
#include "game/game_filters.h"
#include "resource/gca_reader.h"
#include "resource/gce_reader.h"

namespace {

// One face over the two readers.
struct Reader {
    // OpenReader fills one of the two according to the file's magic. The methods below test gca
    // and otherwise dereference gce, so they may be called only after OpenReader has returned
    // true.
    std::unique_ptr<TzkGCAArchive> gca;
    std::unique_ptr<TzkGCEArchive> gce;

    int Count() { return gca ? gca->GetEntryCount() : gce->GetEntryCount(); }
    std::string Name(int i) { return gca ? gca->GetEntryName(i) : gce->GetEntryName(i); }
    uint64_t Size(int i) { return gca ? gca->GetEntrySize(i) : gce->GetEntrySize(i); }
    uint32_t Crc(int i) { return gca ? gca->GetEntryCrc(i) : gce->GetEntryCrc(i); }
    // The buffer must hold Size(i) bytes; ExtractMember allocates it that way.
    bool Extract(int i, void* buffer) {
        return gca ? gca->ExtractEntry(i, buffer) : gce->ExtractEntry(i, buffer);
    }
};

// Member names are held in the narrow code page, so they pass through UTF-16 before they are
// printed or used as host paths.
std::string Utf8(const std::string& narrow) { return Utf16ToUtf8(NarrowToWide(narrow)); }

// Returns the exit code, so a caller can either return it at once or, as the extract loop does,
// keep it in a status and go on.
int Fail(const std::string& reason) {
    std::fprintf(stderr, "ksb-archive: %s\n", reason.c_str());
    return 1;
}

// Null means the code has no text of its own here, and the report handler then leaves the reason
// as it was.
const char* ReportText(uint32_t code) {
    switch (code) {
        case kZkReportIndexCrc: return "the index does not match its CRC-32";
        case kZkReportCheckWord: return "the index does not decipher (wrong key?)";
        case kZkReportBadHeader: return "the archive head is not recognised";
        case kZkReportTooLarge: return "a member of 4 GiB or more cannot be extracted";
        default: return nullptr;
    }
}

// Chooses the reader from the first three bytes; the fourth is read but not compared, so a file
// under four bytes counts as unreadable. On false, the reason is filled.
bool OpenReader(const std::string& path, const std::string& key, Reader& reader, std::string& reason) {
    std::ifstream probe(path, std::ios::binary);
    char magic[4] = {};
    if (!probe || !probe.read(magic, 4)) {
        reason = "cannot read " + path;
        return false;
    }
    // The handler stays in the reader after this function returns and writes to the caller's
    // string, so that string must outlive every later extraction. Main passes the same string to
    // ExtractMember, which is how a report raised there reaches the user.
    auto handler = [&reason](uint32_t code, const std::string& text) {
        // Without a key the built-in one deciphers, so an enciphered index goes on.
        if (code == kZkReportCipherDisabled)
            return 0;
        const int answer = ZkFilterReportHandler(code, text);
        // A code with a text becomes the reason when the answer is non-zero. The too-large report
        // is recorded whatever the answer, as it explains a failed extraction.
        if (const char* what = ReportText(code); what && (answer != 0 || code == kZkReportTooLarge))
            reason = what;
        return answer;
    };
    // The reader takes narrow names in the system code page.
    const std::string narrow = WideToNarrow(FromHostPath(std::filesystem::absolute(path).string()));
    if (magic[0] == 'G' && magic[1] == 'C' && magic[2] == 'A') {
        reader.gca = std::make_unique<TzkGCAArchive>();
        if (!reader.gca->AllocateBuffers()) {
            reason = "out of memory";
            return false;
        }
        // Set before Open so that reports raised while the index is read already reach the
        // handler.
        reader.gca->SetReportHandler(handler);
        reader.gca->SetCipherEnabled(!key.empty());
        reader.gca->SetKeyString(key);
        reader.gca->SetFileName(narrow);
        if (reader.gca->Open())
            return true;
    } else if (magic[0] == 'G' && magic[1] == 'C' && magic[2] == 'E') {
        // This branch passes no key on, so --key changes nothing for a GCE archive.
        reader.gce = std::make_unique<TzkGCEArchive>();
        reader.gce->SetReportHandler(handler);
        reader.gce->SetFileName(narrow);
        if (reader.gce->Open())
            return true;
    } else {
        reason = path + " is not a GCA or GCE archive";
        return false;
    }
    // A reason left by the report handler is more exact than this general one, so it is kept.
    if (reason.empty())
        reason = path + ": the archive is damaged or not of a known form";
    return false;
}

// Extracts member i; false with a reason on any failure. A member that does not match its
// CRC-32 is delivered as the player gets it; the reader says so on stderr.
bool ExtractMember(Reader& reader, int i, std::vector<uint8_t>& out, std::string& reason) {
    const std::string name = Utf8(reader.Name(i));
    try {
        // The size comes from the archive and may be more than memory can hold; the exception
        // becomes an ordinary failure of this one member.
        out.assign(static_cast<size_t>(reader.Size(i)), 0);
    } catch (const std::exception&) {
        reason = name + ": out of memory";
        return false;
    }
    try {
        if (!reader.Extract(i, out.data())) {
            // A reason already set is taken to be the report for this member, so a caller that
            // goes on after a failure must clear the string before the next call.
            if (reason.empty())
                reason = name + ": not extracted";
            return false;
        }
    } catch (const TzkException& e) {
        reason = name + ": " + e.what();
        return false;
    }
    return true;
}

// "a\b\c.png" -> a/b/c.png under root; empty when the name would leave root. The name is
// split by characters: in "表\表示.txt" the first 5C is the trail byte of "表".
std::filesystem::path SafeTarget(const std::filesystem::path& root, const std::string& name) {
    if (name.empty())
        return {};
    std::filesystem::path target = root;
    for (const std::string_view part : SplitShiftJisName(name, kNameSeparators)) {
        const std::string host = Utf8(std::string(part));
        // The converted text is checked, since that is what joins the path. A part with a slash
        // matters most: appending an absolute path with /= would replace root instead of extending
        // it.
        if (host.empty() || host == "." || host == ".." || host.find_first_of(":/\\") != std::string::npos)
            return {};
        target /= host;
    }
    return target;
}

// Takes the wanted name by value because it rewrites it: "a/b.png" is compared as "a\b.png".
// Replacing byte by byte is sound, as 2F is never a trail byte in Shift-JIS.
bool SameMember(const std::string& stored, std::string wanted) {
    for (char& c : wanted)
        if (c == '/')
            c = '\\';
    return ShiftJisNamesEqualNoCase(stored, wanted);
}

int Usage() {
    std::fprintf(stderr, "usage: ksb-archive list ARCHIVE [--key K]\n"
                         "       ksb-archive extract ARCHIVE OUTDIR [--key K]\n"
                         "       ksb-archive cat ARCHIVE MEMBER [--key K]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    // Used when --key is not given; if the option is repeated, the last one counts.
    std::string key = kGameArchivePassword;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--key") {
            if (i + 1 >= argc)
                return Usage();
            key = argv[++i];
        } else {
            args.push_back(a);
        }
    }
    if (args.size() < 2)
        return Usage();
    const std::string& command = args[0];
    if (!(command == "list" && args.size() == 2) && !(command == "extract" && args.size() == 3) &&
        !(command == "cat" && args.size() == 3))
        return Usage();

    Reader reader;
    std::string reason;
    if (!OpenReader(args[1], key, reader, reason))
        return Fail(reason);
    const int count = reader.Count();

    if (command == "list") {
        // One line a member, with tabs between name, size and CRC-32; the CRC is padded to eight
        // digits, so 1a2b prints as 00001a2b.
        for (int i = 0; i < count; ++i)
            std::printf("%s\t%" PRIu64 "\t%08x\n", Utf8(reader.Name(i)).c_str(), reader.Size(i),
                        reader.Crc(i));
        return 0;
    }
    if (command == "cat") {
        const std::string wanted = WideToNarrow(Utf8ToUtf16(args[2]));
        // The first match ends the search, so a later member of the same name cannot be reached
        // with cat.
        for (int i = 0; i < count; ++i) {
            if (!SameMember(reader.Name(i), wanted))
                continue;
            std::vector<uint8_t> bytes;
            if (!ExtractMember(reader, i, bytes, reason))
                return Fail(reason);
            // The flush is checked too, because fwrite may only have filled the buffer and a full
            // disk or closed pipe would show up later.
            if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
                std::fflush(stdout) != 0)
                return Fail("cannot write to standard output");
            return 0;
        }
        return Fail("no member " + args[2] + " in " + args[1]);
    }

    const std::filesystem::path root = args[2];
    // One failed member does not stop the others; the exit code still becomes 1 and no later
    // success resets it.
    int status = 0;
    for (int i = 0; i < count; ++i) {
        const std::string name = reader.Name(i);
        const std::filesystem::path target = SafeTarget(root, name);
        if (target.empty()) {
            status = Fail(Utf8(name) + ": refused, the name would leave " + root.string());
            continue;
        }
        std::vector<uint8_t> bytes;
        reason.clear();
        if (!ExtractMember(reader, i, bytes, reason)) {
            status = Fail(reason);
            continue;
        }
        // With an error code the call does not throw; a folder that could not be made shows up as
        // the failed write below.
        std::error_code ec;
        std::filesystem::create_directories(target.parent_path(), ec);
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            status = Fail("cannot write " + target.string());
    }
    return status;
}
