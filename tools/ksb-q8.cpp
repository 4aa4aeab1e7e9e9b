// ksb-q8: assembles compiled code files and writes variable maps from their text forms, and shows
// a code file as text that assembles back to the same bytes (tools/ksb-q8.md).
//   ksb-q8 asm SRC.q8s OUT.q8 [--map SRC.q8v]
//   ksb-q8 map SRC.q8v OUT.q8m
//   ksb-q8 dis CODE.q8
// Exit codes: 0 done; 1 a source error (with its line), an unreadable input or a failed write; 2 usage.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/q8_assembler.h"
#include "support/q8_map_writer.h"

namespace {

constexpr const char* kUsage = "usage: ksb-q8 asm SRC.q8s OUT.q8 [--map SRC.q8v]\n"
                               "       ksb-q8 map SRC.q8v OUT.q8m\n"
                               "       ksb-q8 dis CODE.q8\n";
// Inputs are read whole; nothing this tool handles comes near this.
constexpr std::streamoff kMaxInput = 64 << 20;

int Usage(const std::string& reason) {
    std::fprintf(stderr, "ksb-q8: %s\n%s", reason.c_str(), kUsage);
    return 2;
}

int Fail(const std::string& reason) {
    std::fprintf(stderr, "ksb-q8: %s\n", reason.c_str());
    return 1;
}

bool ReadFile(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || size > kMaxInput)
        return false;
    in.seekg(0, std::ios::beg);
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteFile(const std::string& path, const q8_writer::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

int SourceFault(const std::string& path, const q8_writer::SourceError& e) {
    return Fail(path + ":" + std::to_string(e.line()) + ": " + e.reason());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage("a command is needed");
    const std::string command = argv[1];
    std::vector<std::string> args;
    std::string mapPath;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--map" && command == "asm") {
            if (i + 1 >= argc || !mapPath.empty())
                return Usage("--map needs one source file");
            mapPath = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Usage("unknown option " + arg);
        } else {
            args.push_back(arg);
        }
    }
    const size_t want = command == "asm" || command == "map" ? 2 : command == "dis" ? 1 : 0;
    if (want == 0)
        return Usage("unknown command " + command);
    if (args.size() != want)
        return Usage(command + " takes " + std::to_string(want) + " file" + (want == 1 ? "" : "s"));

    std::string input;
    if (!ReadFile(args[0], &input))
        return Fail("cannot read " + args[0]);

    if (command == "dis") {
        std::string text;
        std::string error;
        const bool ok = q8_writer::Disassemble(q8_writer::Bytes(input.begin(), input.end()), &text, &error);
        std::fputs(text.c_str(), stdout);
        return ok ? 0 : Fail(args[0] + ": " + error);
    }

    q8_writer::Bytes bytes;
    if (command == "map") {
        try {
            bytes = q8_writer::WriteMap(input);
        } catch (const q8_writer::SourceError& e) {
            return SourceFault(args[0], e);
        }
    } else {
        q8_writer::VariableMap map;
        if (!mapPath.empty()) {
            std::string mapSource;
            if (!ReadFile(mapPath, &mapSource))
                return Fail("cannot read " + mapPath);
            try {
                map = q8_writer::ParseMap(mapSource);
            } catch (const q8_writer::SourceError& e) {
                return SourceFault(mapPath, e);
            }
        }
        try {
            bytes = q8_writer::Assemble(input, mapPath.empty() ? nullptr : &map);
        } catch (const q8_writer::SourceError& e) {
            return SourceFault(args[0], e);
        }
    }
    if (!WriteFile(args[1], bytes))
        return Fail("cannot write " + args[1]);
    return 0;
}
