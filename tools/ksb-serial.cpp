// ksb-serial: writes values through the serialiser's primitives and prints their bytes, or
// reads bytes back with a list of types, to look at saved records by hand.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/buffer_stream.h"
#include "core/error.h"
#include "core/serializer.h"
#include "core/wide_string.h"
#include "serial_text.h"

namespace {

constexpr const char* kUsage =
    "usage: ksb-serial encode ITEM...\n"
    "       ksb-serial decode HEX TYPE...\n"
    "items: u8:N i8:N u16:N i16:N i32:N compact:N double:X flags:B,B,... colour:0xAARRGGBB\n"
    "       wstr:TEXT bytes:HEX sized:HEX mark:NAME\n"
    "types: u8 i8 u16 i16 i32 compact double flags colour wstr bytes:N sized mark:NAME\n";

// Returns the exit code as well as printing, so a caller can report and leave in one statement. 2
// means bad arguments; Decode uses 1 for bytes that fail to read.
int Usage(const std::string& reason) {
    std::fprintf(stderr, "ksb-serial: %s\n%s", reason.c_str(), kUsage);
    return 2;
}

// Accepts text only when the whole of it is a decimal number within lo..hi, and writes out only
// then. "12x" is refused because strtoll stops at the x, which is not the terminating null.
bool ParseInt(const std::string& text, int64_t lo, int64_t hi, int64_t& out) {
    if (text.empty())
        return false;
    // strtoll signals overflow through errno and never clears it, so an ERANGE left by an earlier
    // call would make a good number look out of range.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Pairs of hex digits; blanks anywhere between them.
bool ParseHex(const std::string& text, std::vector<uint8_t>& out) {
    // Holds the first digit of a pair, or -1 between pairs. With "4 1f" the 4 waits across the
    // blank, the 1 completes 0x41, and the f is left over, so the text is refused.
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n')
            continue;
        const int d = HexDigit(c);
        if (d < 0)
            return false;
        if (high < 0) {
            high = d;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | d));
            high = -1;
        }
    }
    // A digit still waiting means an odd number of digits. Empty text passes and gives no bytes;
    // on failure out may already hold the bytes before the bad spot.
    return high < 0;
}

// UTF-8 in double quotes; quotes, backslashes, control units and lone surrogates escaped.
// Splits "kind:argument"; a bare kind has no argument.
void Split(const std::string& item, std::string& kind, std::string& arg, bool& has_arg) {
    // Only the first colon splits, so "wstr:a:b" keeps "a:b" as its argument. Without a colon,
    // find gives npos and the substr below takes the whole item as the kind.
    const size_t colon = item.find(':');
    has_arg = colon != std::string::npos;
    kind = item.substr(0, colon);
    arg = has_arg ? item.substr(colon + 1) : std::string();
}

// Parses and writes item by item into one stream, but prints the hex only after the last one, so a
// bad item anywhere leaves stdout empty.
int Encode(int argc, char** argv) {
    TBufferStream out;
    // The second argument sets the direction: true writes here, false reads in Decode. The
    // Serialize calls are shared by both directions, which is why they take variables rather than
    // plain values.
    TSerializer ar(&out, true, false);
    for (int a = 2; a < argc; ++a) {
        const std::string item = argv[a];
        std::string kind, arg;
        bool has_arg = false;
        Split(item, kind, arg, has_arg);
        if (!has_arg)
            return Usage("an item is TYPE:VALUE: " + item);
        int64_t n = 0;
        // Parsing and range check are part of each branch's condition, and n is filled as a side
        // effect. "u8:300" therefore matches no branch at all and ends in the final else.
        auto integer = [&](int64_t lo, int64_t hi) { return ParseInt(arg, lo, hi, n); };
        if (kind == "u8" && integer(0, 255)) {
            ar.WriteByte(u"u8", static_cast<uint8_t>(n));
        } else if (kind == "i8" && integer(-128, 127)) {
            auto v = static_cast<int32_t>(n);
            ar.SerializeInt8(u"i8", v);
        } else if (kind == "u16" && integer(0, 65535)) {
            ar.WriteWord(u"u16", static_cast<uint16_t>(n));
        } else if (kind == "i16" && integer(-32768, 32767)) {
            ar.WriteInt16(u"i16", static_cast<int32_t>(n));
        } else if ((kind == "i32" || kind == "compact") && integer(INT32_MIN, INT32_MAX)) {
            auto v = static_cast<int32_t>(n);
            if (kind == "i32")
                ar.SerializeInt32(u"i32", v);
            else
                ar.SerializeCompactInt(u"compact", v);
        } else if (kind == "double") {
            char* end = nullptr;
            // The number must use up the whole argument; the empty case needs its own test, since
            // end then already points at the terminating null.
            double d = std::strtod(arg.c_str(), &end);
            if (arg.empty() || *end != '\0')
                return Usage("not a number: " + item);
            ar.SerializeDouble(u"double", d);
        } else if (kind == "flags") {
            uint8_t f[8] = {};
            // Only flags that were given get a pointer: "flags:1,0" sets p[0] and p[1] and leaves
            // p[2] to p[7] null. A given 0 thus stays distinct from a missing flag.
            uint8_t* p[8] = {};
            size_t count = 0;
            // Steps by two because digits stand at even positions and commas at odd ones; "1,0" is
            // read at 0 and 2. The count test comes first, so a ninth flag is refused before f or
            // p is indexed.
            for (size_t i = 0; i < arg.size(); i += 2) {
                if (count == 8 || (arg[i] != '0' && arg[i] != '1') ||
                    (i + 1 < arg.size() && arg[i + 1] != ','))
                    return Usage("flags are up to eight 0 or 1 separated by commas: " + item);
                f[count] = arg[i] == '1';
                p[count] = &f[count];
                ++count;
            }
            // The loop accepts "1," since a comma properly follows the digit and i then runs past
            // the end. A trailing comma and an empty list are caught here instead.
            if (count == 0 || arg.back() == ',')
                return Usage("flags are up to eight 0 or 1 separated by commas: " + item);
            ar.SerializeFlags8(u"flags", p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
        } else if (kind == "colour") {
            std::vector<uint8_t> b;
            if (arg.size() != 10 || arg[0] != '0' || (arg[1] != 'x' && arg[1] != 'X') ||
                !ParseHex(arg.substr(2), b))
                return Usage("a colour is written 0xAARRGGBB: " + item);
            ar.WriteColor(u"colour",
                          uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]);
        } else if (kind == "wstr") {
            ar.WriteWString(u"wstr", Utf8ToUtf16(arg));
        } else if (kind == "bytes" || kind == "sized") {
            std::vector<uint8_t> b;
            if (!ParseHex(arg, b))
                return Usage("not hex bytes: " + item);
            if (kind == "bytes") {
                // Decode has to be told how many of these bytes to read, as bytes:N, whereas the
                // sized type takes no count.
                ar.WriteBytes(u"bytes", b.data(), static_cast<uint32_t>(b.size()));
            } else {
                // The serialiser takes a sized object as a stream, so the bytes are first put into
                // a temporary one.
                TMemoryStream m;
                m.Write(b.data(), static_cast<uint32_t>(b.size()));
                ar.SerializeSizedObject(u"sized", m);
            }
        } else if (kind == "mark") {
            ar.SectionMark(Utf8ToUtf16(arg));
        } else {
            // Also reached by a known integer kind whose value is malformed or out of range, hence
            // the wording.
            return Usage("unknown or out-of-range item: " + item);
        }
    }
    std::printf("%s\n", HexBytes({out.GetData(), out.Size()}).c_str());
    return 0;
}

// One requested type from the command line. count matters only to the bytes kind and mark only to
// the mark kind.
struct Reading {
    std::string kind;
    uint32_t count = 0;  // bytes:N
    std::u16string mark;
};

// Works in two passes: all types are checked before the first read, so a mistyped one prints no
// values. The second pass prints each value as it is read, so a failure part way leaves the
// earlier values on stdout.
int Decode(int argc, char** argv) {
    if (argc < 3)
        return Usage("decode needs HEX");
    std::vector<uint8_t> data;
    if (!ParseHex(argv[2], data))
        return Usage("not hex bytes: " + std::string(argv[2]));
    std::vector<Reading> readings;
    for (int a = 3; a < argc; ++a) {
        Reading r;
        std::string arg;
        bool has_arg = false;
        Split(argv[a], r.kind, arg, has_arg);
        int64_t n = 0;
        if (r.kind == "bytes" && has_arg && ParseInt(arg, 0, UINT32_MAX, n)) {
            r.count = static_cast<uint32_t>(n);
        } else if (r.kind == "mark" && has_arg) {
            // Bare "bytes" and "mark" fall through both branches above and are missing from the
            // list below, so they are refused like an unknown type. So is an argument on a type
            // that takes none, such as "u8:5".
            r.mark = Utf8ToUtf16(arg);
        } else if (has_arg ||
                   (r.kind != "u8" && r.kind != "i8" && r.kind != "u16" && r.kind != "i16" &&
                    r.kind != "i32" && r.kind != "compact" && r.kind != "double" && r.kind != "flags" &&
                    r.kind != "colour" && r.kind != "wstr" && r.kind != "sized")) {
            return Usage("unknown type: " + std::string(argv[a]));
        }
        readings.push_back(std::move(r));
    }

    TBufferStream in(data.data(), static_cast<uint32_t>(data.size()));
    TSerializer ar(&in, false, false);
    try {
        for (size_t i = 0; i < readings.size(); ++i) {
            const Reading& r = readings[i];
            const std::u16string name = FormatWString(u"item %u (%s)", unsigned(i + 1), r.kind);
            // Points into name, so it is valid only within this pass of the loop. The items are
            // numbered from 1.
            const char16_t* field = name.c_str();
            std::string value;
            char text[40];
            if (r.kind == "u8") {
                value = std::to_string(ar.ReadByte(field));
            } else if (r.kind == "i8") {
                int32_t v = 0;
                ar.SerializeInt8(field, v);
                value = std::to_string(v);
            } else if (r.kind == "u16") {
                value = std::to_string(ar.ReadWord(field));
            } else if (r.kind == "i16") {
                value = std::to_string(ar.ReadInt16(field));
            } else if (r.kind == "i32") {
                int32_t v = 0;
                ar.SerializeInt32(field, v);
                value = std::to_string(v);
            } else if (r.kind == "compact") {
                value = std::to_string(ar.ReadCompactInt(field));
            } else if (r.kind == "double") {
                double d = 0;
                ar.SerializeDouble(field, d);
                // 17 significant digits are enough to turn the text back into exactly the same
                // double.
                std::snprintf(text, sizeof text, "%.17g", d);
                value = text;
            } else if (r.kind == "flags") {
                uint8_t f[8] = {};
                ar.SerializeFlags8(field, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7]);
                // Flag k becomes bit k: with f[0] and f[2] equal to 1 the result is 1 | 4, printed
                // as 0x05.
                unsigned packed = 0;
                for (int k = 0; k < 8; ++k)
                    packed |= unsigned(f[k]) << k;
                std::snprintf(text, sizeof text, "0x%02x", packed);
                value = text;
            } else if (r.kind == "colour") {
                std::snprintf(text, sizeof text, "0x%08" PRIx32, ar.ReadColor(field));
                value = text;
            } else if (r.kind == "wstr") {
                value = QuotedText(ar.ReadWString(field));
            } else if (r.kind == "bytes") {
                // Room only for what is there: a count beyond it fails inside ReadBytes first.
                std::vector<uint8_t> b(
                    std::min<uint32_t>(r.count, in.Size() - std::min(in.Size(), in.Tell())));
                ar.ReadBytes(field, b.data(), r.count);
                value = HexBytes(b);
            } else if (r.kind == "sized") {
                TMemoryStream m;
                ar.SerializeSizedObject(field, m);
                value = HexBytes({m.GetData(), m.Size()});
            } else {
                ar.SectionMark(r.mark);
                // Shows just the first character of the requested mark; substr on an empty mark
                // gives an empty string and does not throw.
                value = QuotedText(r.mark.substr(0, 1));
            }
            // An empty value prints the kind alone, without a trailing blank.
            std::printf("%s%s%s\n", r.kind.c_str(), value.empty() ? "" : " ", value.c_str());
        }
    } catch (TError& e) {
        // stdout may be buffered while stderr is not; flushing keeps the values already read ahead
        // of the message when both go to the same place.
        std::fflush(stdout);
        std::string full = Utf16ToUtf8(ErrorCodeText(e));
        // Adds the detail only where the text does not contain it yet. An empty detail is found in
        // any string, so no empty brackets appear.
        if (full.find(Utf16ToUtf8(e.detail)) == std::string::npos)
            full += " (" + Utf16ToUtf8(e.detail) + ")";
        std::fprintf(stderr, "ksb-serial: %s\n", full.c_str());
        return 1;
    }
    // Unread bytes are reported, not treated as an error. With no types given this is the only
    // line printed.
    std::printf("rest %u\n", in.Size() - in.Tell());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "encode")
        return Encode(argc, argv);
    if (command == "decode")
        return Decode(argc, argv);
    return Usage(command.empty() ? "a command is needed" : "unknown command " + command);
}
