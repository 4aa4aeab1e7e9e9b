/*
 * Checks the binary format of TSerializer by storing values to a buffer, comparing the exact
 * bytes, and loading those bytes back. One table drives every primitive through Move, which uses
 * the same code for both directions; SerializeRecord does the same for a whole record with nested
 * sections. The record is then cut at each length, and crafted damage is fed to single readers, to
 * show that errors name the field and offset and that no large allocation happens first. The
 * allocation check relies on the replaced global operator new and a per-thread probe pointer. The
 * last tests cover section marks, unwinding and the observer's trace.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core/buffer_stream.h"
#include "core/error.h"
#include "core/serializer.h"
#include "core/wide_string.h"

// Records the largest allocation made while a probe is set, so a test can show that a
// count taken from damaged data never sized an allocation.
namespace {
// Null means no measuring. Being thread_local, it sees just the allocations of the thread that set
// it, so other threads cannot disturb a measurement.
thread_local size_t* gLargestAllocation = nullptr;
}  // namespace

// GCC inlines these into callers of the standard forms and then takes free() of a new for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// Replaces the global allocator for the whole test program. The default array form forwards here,
// so new[] and the standard containers are measured too; a direct malloc is not.
void* operator new(size_t n) {
    // The size is recorded before malloc is tried, so a huge request counts even if it then fails.
    if (gLargestAllocation && n > *gLargestAllocation)
        *gLargestAllocation = n;
    // malloc(0) may return null, which would look like a failure here, while operator new must
    // give a non-null pointer for size 0. Hence at least one byte is asked for.
    if (void* p = std::malloc(n ? n : 1))
        return p;
    // operator new may not return null; callers rely on the exception.
    throw std::bad_alloc();
}
// Both delete forms must use free, because the memory came from malloc above. free accepts null,
// as delete requires.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

// Copies the stream's whole content from its start, wherever its position stands.
std::vector<uint8_t> Bytes(TBufferStream& s) {
    return std::vector<uint8_t>(s.GetData(), s.GetData() + s.Size());
}

// ---- every primitive both ways ----

enum class Op {
    // Each value selects one branch in Move, and Spoilt must know which member of Value that
    // branch fills. A new primitive needs an entry in both, unless it uses i, which is Spoilt's
    // default.
    kByte,
    kInt8,
    kInt16,
    kInt16Ref,
    kWord,
    kInt32,
    kCompact,
    kDouble,
    kColor,
    kFlags,
    kWString,
    kBytes,
    kSized
};

// The field of one case: i for integers and colours, d for doubles, s for strings and for
// flags ("101": three fields, the first and third set), raw for bytes and sized objects.
struct Value {
    int64_t i = 0;
    double d = 0;
    std::u16string s;
    std::vector<uint8_t> raw;
    bool operator==(const Value& o) const {
        // The doubles are compared by their bits, since == would take -0.0 for 0.0 and the "double
        // -0" case would then prove nothing.
        return i == o.i && std::memcmp(&d, &o.d, sizeof d) == 0 && s == o.s && raw == o.raw;
    }
};
Value I(int64_t i) {
    Value v;
    v.i = i;
    return v;
}
Value D(double d) {
    Value v;
    v.d = d;
    return v;
}
Value S(std::u16string s) {
    Value v;
    v.s = std::move(s);
    return v;
}
Value R(std::vector<uint8_t> raw) {
    Value v;
    v.raw = std::move(raw);
    return v;
}

// What a loading field holds before it is read: the expected value with the member the
// primitive fills spoilt.
Value Spoilt(Op op, Value v) {
    // Keeps the lengths of flags and raw, because Move takes the number of flag fields and bytes
    // from them. With "101" the result is "000", still three fields. A string gets new text
    // instead, so a load that should give an empty string must really clear it.
    switch (op) {
        case Op::kDouble: v.d = 9.0; break;
        case Op::kWString: v.s = u"junk"; break;
        case Op::kFlags: std::fill(v.s.begin(), v.s.end(), v.s == u"0" ? u'1' : u'0'); break;
        case Op::kBytes:
        case Op::kSized: std::fill(v.raw.begin(), v.raw.end(), 0xEE); break;
        // No integer or colour case expects 0x5A5A. Narrower fields take its low part, so a byte
        // field starts as 0x5A.
        default: v.i = 0x5A5A; break;
    }
    return v;
}

// Lets a failed EXPECT_EQ print both values in readable form. Bytes go through int, or they would
// be written as characters.
std::ostream& operator<<(std::ostream& os, const Value& v) {
    os << "{i " << v.i << ", d " << v.d << ", s \"" << Utf16ToUtf8(v.s) << "\", raw";
    for (uint8_t b : v.raw)
        os << ' ' << int(b);
    return os << '}';
}

// Runs one primitive over a field holding v, the way a record's Serialize does, and gives the field back.
Value Move(TSerializer& ar, Op op, Value v) {
    switch (op) {
        case Op::kByte: {
            auto f = static_cast<uint8_t>(v.i);
            ar.SerializeByte(u"F", f);
            v.i = f;
            break;
        }
        case Op::kInt8:
        case Op::kInt16:
        case Op::kInt32:
        case Op::kCompact: {
            // These four primitives all work on an int32_t field whatever their stored width,
            // which is why the narrow ones must extend the sign: the byte 0x80 has to load as
            // -128, not 128.
            auto f = static_cast<int32_t>(v.i);
            if (op == Op::kInt8)
                ar.SerializeInt8(u"F", f);
            else if (op == Op::kInt16)
                ar.SerializeInt16(u"F", f);
            else if (op == Op::kInt32)
                ar.SerializeInt32(u"F", f);
            else
                ar.SerializeCompactInt(u"F", f);
            v.i = f;
            break;
        }
        case Op::kInt16Ref: {
            auto f = static_cast<int16_t>(v.i);
            ar.SerializeInt16Ref(u"F", f);
            v.i = f;
            break;
        }
        case Op::kWord:
            // The word is tested through its separate write and read calls, so the direction is
            // chosen here.
            if (ar.IsStoring())
                ar.WriteWord(u"F", static_cast<uint16_t>(v.i));
            else
                v.i = ar.ReadWord(u"F");
            break;
        case Op::kDouble: ar.SerializeDouble(u"F", v.d); break;
        case Op::kColor: {
            // The colour is unsigned, so 0x80112233 widens to a positive int64_t and matches the
            // literal in the table.
            auto f = static_cast<uint32_t>(v.i);
            ar.SerializeColor(u"F", f);
            v.i = f;
            break;
        }
        case Op::kFlags: {
            // Flags without a field get a null pointer. For "101", f starts as 1, 0, 1 and p[3] to
            // p[7] stay null; the byte 0xFD has bits 0 and 2 set and bit 1 clear, so it loads as
            // "101" and its five high bits go nowhere.
            uint8_t f[8] = {};
            uint8_t* p[8] = {};
            for (size_t k = 0; k < v.s.size(); ++k) {
                f[k] = v.s[k] == u'1' ? 1 : 0;
                p[k] = &f[k];
            }
            ar.SerializeFlags8(u"F", p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
            for (size_t k = 0; k < v.s.size(); ++k)
                v.s[k] = f[k] ? u'1' : u'0';
            break;
        }
        case Op::kWString: ar.SerializeWString(u"F", v.s); break;
        case Op::kBytes: ar.SerializeBytes(u"F", v.raw.data(), static_cast<uint32_t>(v.raw.size())); break;
        case Op::kSized: {
            TMemoryStream m;
            // Before a load, m holds the spoilt bytes, so the loaded object must replace them
            // rather than append. Before a store, the position is at the end, yet the whole
            // content must be written.
            m.Write(v.raw.data(), static_cast<uint32_t>(v.raw.size()));
            ar.SerializeSizedObject(u"F", m);
            if (ar.IsLoading()) {
                EXPECT_EQ(m.Tell(), 0u) << "a loaded object is rewound";
            }
            v.raw.assign(m.GetData(), m.GetData() + m.Size());
            break;
        }
    }
    return v;
}

// Three hundred 'a': the count 300, then byte i as (b + i + 600) mod 256, so both the index
// and 2n wrap.
std::vector<uint8_t> LongStringBytes() {
    // The count 300 is 0x012C, stored low byte first. Each unit is two bytes, low byte first, so
    // even i carries 0x61 and odd i carries 0; the added 600 is twice the count.
    std::vector<uint8_t> b = {0x2C, 0x01, 0, 0};
    for (int i = 0; i < 600; ++i)
        b.push_back(static_cast<uint8_t>((i % 2 ? 0 : 0x61) + i + 600));
    return b;
}

TEST(Serializer, EveryPrimitiveBothWays) {
    const std::u16string long_text(300, u'a');
    const std::vector<uint8_t> long_bytes = LongStringBytes();
    // Worked out by hand, so the formula above is not the only witness.
    ASSERT_EQ(long_bytes[4], 0xB9);
    // Index 4 is i = 0: 0x61 + 600 = 697, which is 0xB9 mod 256. Index 5 is i = 1: 601 gives 0x59.
    // Index 204 is i = 200: 897 gives 0x81. Index 603 is i = 599: 1199 gives 0xAF.
    ASSERT_EQ(long_bytes[5], 0x59);
    ASSERT_EQ(long_bytes[204], 0x81);
    ASSERT_EQ(long_bytes[603], 0xAF);

    // The compact rows fix the limits of the short form: -126 to 127 take one byte, and anything
    // else is 0x80 followed by four bytes. So -127 is stored in five bytes, though a lone 0x81
    // still loads as -127. In the string rows each byte has its index and twice the count added:
    // the first byte of "abc" is 0x61 + 0 + 6 = 0x67.
    struct Case {
        Case(const char* label, Op op, Value value, std::vector<uint8_t> bytes,
             std::optional<Value> loaded = {}, bool store = true)
            : label(label), op(op), value(std::move(value)), bytes(std::move(bytes)),
              loaded(std::move(loaded)), store(store) {}
        const char* label;
        Op op;
        Value value;
        std::vector<uint8_t> bytes;
        std::optional<Value> loaded;  // when loading gives something else
        // Such bytes load properly but storing the value gives others: the escaped 127 would be
        // stored as the single byte 0x7F.
        bool store;                   // false: bytes another writer may have made
    } cases[] = {
        {"byte 200", Op::kByte, I(200), {0xC8}},
        {"int8 -1", Op::kInt8, I(-1), {0xFF}},
        {"int8 0x80 sign-extends", Op::kInt8, I(-128), {0x80}},
        {"int16 -2", Op::kInt16, I(-2), {0xFE, 0xFF}},
        {"int16 0x8000 sign-extends", Op::kInt16, I(-32768), {0x00, 0x80}},
        {"int16 ref 0x1234", Op::kInt16Ref, I(0x1234), {0x34, 0x12}},
        {"word 65534", Op::kWord, I(65534), {0xFE, 0xFF}},
        {"int32 -2", Op::kInt32, I(-2), {0xFE, 0xFF, 0xFF, 0xFF}},
        {"int32 min", Op::kInt32, I(INT_MIN), {0x00, 0x00, 0x00, 0x80}},
        {"compact 0", Op::kCompact, I(0), {0x00}},
        {"compact 127", Op::kCompact, I(127), {0x7F}},
        {"compact 128", Op::kCompact, I(128), {0x80, 0x80, 0x00, 0x00, 0x00}},
        {"compact -126", Op::kCompact, I(-126), {0x82}},
        {"compact -127", Op::kCompact, I(-127), {0x80, 0x81, 0xFF, 0xFF, 0xFF}},
        {"compact -128", Op::kCompact, I(-128), {0x80, 0x80, 0xFF, 0xFF, 0xFF}},
        {"compact int min", Op::kCompact, I(INT_MIN), {0x80, 0x00, 0x00, 0x00, 0x80}},
        {"compact int max", Op::kCompact, I(INT_MAX), {0x80, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"compact byte 0x81", Op::kCompact, I(-127), {0x81}, {}, false},
        {"compact escaped 127", Op::kCompact, I(127), {0x80, 0x7F, 0x00, 0x00, 0x00}, {}, false},
        {"double 1.5", Op::kDouble, D(1.5), {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
        {"double 0.1", Op::kDouble, D(0.1), {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F}},
        {"double -0", Op::kDouble, D(-0.0), {0, 0, 0, 0, 0, 0, 0, 0x80}},
        {"colour drops alpha", Op::kColor, I(0x80112233), {0x11, 0x22, 0x33, 0x00}, I(0xFF112233)},
        {"flags TFTFFFFF", Op::kFlags, S(u"10100000"), {0x05}},
        {"eight flags set", Op::kFlags, S(u"11111111"), {0xFF}},
        {"three flags ignore high bits", Op::kFlags, S(u"101"), {0xFD}, {}, false},
        {"empty string", Op::kWString, Value(), {0, 0, 0, 0}},
        {"abc", Op::kWString, S(u"abc"), {3, 0, 0, 0, 0x67, 0x07, 0x6A, 0x09, 0x6D, 0x0B}},
        {"count -1 is empty", Op::kWString, Value(), {0xFF, 0xFF, 0xFF, 0xFF}, {}, false},
        {"embedded NUL cuts",
         Op::kWString,
         S(std::u16string(u"ab\0cd", 5)),
         {2, 0, 0, 0, 0x65, 0x05, 0x68, 0x07},
         S(u"ab")},
        {"lone surrogate", Op::kWString, S(u"\xD800"), {1, 0, 0, 0, 0x02, 0xDB}},
        {"300 units", Op::kWString, S(long_text), long_bytes},
        {"bytes", Op::kBytes, R({1, 2, 3}), {1, 2, 3}},
        {"no bytes", Op::kBytes, Value(), {}},
        {"sized", Op::kSized, R({0xAA, 0xBB}), {2, 0, 0, 0, 0xAA, 0xBB}},
        {"empty sized", Op::kSized, Value(), {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.store) {
            TBufferStream out;
            TSerializer ar(&out, true, false);
            // Storing must not alter the caller's field even where the bytes lose something: the
            // string with a NUL keeps its five units although only "ab" is written, and the colour
            // keeps its alpha.
            EXPECT_EQ(Move(ar, c.op, c.value), c.value);
            EXPECT_EQ(Bytes(out), c.bytes);
        }
        // Over a block of exactly the case's bytes: every byte must be read, none beyond.
        std::vector<uint8_t> data = c.bytes;
        TBufferStream in(data.data(), static_cast<uint32_t>(data.size()));
        TSerializer ar(&in, false, false);
        const Value& want = c.loaded ? *c.loaded : c.value;
        // Starting from a spoilt field means a primitive that reads nothing cannot pass by leaving
        // the expected value in place.
        EXPECT_EQ(Move(ar, c.op, Spoilt(c.op, want)), want);
        EXPECT_EQ(in.Tell(), data.size());
    }
}

// ---- damaged data ----

struct Record {
    // The defaults are chosen to reach different paths: 100000 needs the long compact form, -3
    // needs sign extension, and the colour's alpha is already 0xFF, so it survives a round trip.
    int32_t id = 100000;
    std::u16string name = u"Hanako";
    uint8_t shown = 1, locked = 0;
    int32_t x = -3;
    double zoom = 1.25;
    uint32_t colour = 0xFF102030;
    uint8_t raw[3] = {7, 8, 9};
    TMemoryStream sized;
    int32_t pc = 0x1234;
    uint8_t tail = 0xEE;
};

// One function serves both directions, so the order of calls is the format. Adding or moving a
// field changes the size sum and the offsets expected in the tests below.
void SerializeRecord(TSerializer& ar, Record& r) {
    TSerialSection sec(ar, u"gRecord");
    ar.SerializeCompactInt(u"Id", r.id);
    ar.SerializeWString(u"Name", r.name);
    ar.SerializeFlags8(u"Flags", &r.shown, &r.locked);
    ar.SerializeInt16(u"X", r.x);
    ar.SerializeDouble(u"Zoom", r.zoom);
    ar.SerializeColor(u"Colour", r.colour);
    ar.SerializeBytes(u"Raw", r.raw, sizeof r.raw);
    ar.SerializeSizedObject(u"Snapshot", r.sized);
    {
        TSerialSection inner(ar, u"Thread");
        ar.SerializeInt32(u"Pc", r.pc);
        // The inner section must close before Tail, because its closing mark lies between Pc and
        // Tail. Closing explicitly also lets a wrong mark throw from an ordinary call instead of a
        // destructor.
        inner.Close();
    }
    ar.SerializeByte(u"Tail", r.tail);
    sec.Close();
}

// The observer's name pointer lives only during the call: the log keeps copies.
struct FieldLog : TSerialObserver {
    // Filled in call order, so the offsets rise; the cut test relies on this when it searches for
    // the last field that starts at or before the cut.
    std::vector<std::pair<uint32_t, std::u16string>> fields;  // offset, name
    std::vector<std::string> lines;
    void OnField(const TSerialField& f) override {
        fields.emplace_back(f.offset, f.name);
        std::string value;
        switch (f.kind) {
            // std::to_string prints a double with six decimals, so 1.25 appears as 1.250000 in the
            // expected lines.
            case TSerialKind::kDouble: value = std::to_string(f.real); break;
            case TSerialKind::kWString: value = '"' + Utf16ToUtf8(f.text) + '"'; break;
            case TSerialKind::kBytes:
            case TSerialKind::kSized:
                for (uint8_t b : f.bytes)
                    value += std::to_string(b) + ",";
                break;
            // Marks, flags and colours come through here as plain numbers; the mark of gRecord
            // shows as 103, the code of 'g'.
            default: value = std::to_string(f.integer); break;
        }
        lines.push_back(std::to_string(f.offset) + " " + SerialKindName(f.kind) + " " + Utf16ToUtf8(f.name) +
                        " " + value);
    }
};

TEST(Serializer, RecordCutAtEveryByteFailsNamingTheField) {
    Record saved;
    saved.sized.Write("\x01\x02", 2);
    TBufferStream out;
    FieldLog log;
    {
        TSerializer ar(&out, true, false);
        ar.SetObserver(&log);
        SerializeRecord(ar, saved);
    }
    const std::vector<uint8_t> whole = Bytes(out);
    // The terms follow SerializeRecord's order: opening mark 2, Id 5, Name 4 + 12, Flags 1, X 2,
    // Zoom 8, Colour 4, Raw 3, Snapshot 4 + 2, then the Thread mark, Pc, the Thread mark, Tail and
    // the closing mark, 58 bytes in all.
    ASSERT_EQ(whole.size(), 2 + 5 + 16 + 1 + 2 + 8 + 4 + 3 + 6 + 2 + 4 + 2 + 1 + 2u);

    // Begins with an empty block, where the opening mark itself fails, and ends one byte short of
    // the full record.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        // Exactly cut bytes on the heap, so a read past them is caught by the sanitizer.
        std::unique_ptr<uint8_t[]> block(new uint8_t[cut]);
        std::memcpy(block.get(), whole.data(), cut);
        TBufferStream in(block.get(), static_cast<uint32_t>(cut));
        TSerializer ar(&in, false, false);
        Record loaded;
        // The field that holds byte cut is the last one that starts at or before it.
        const std::pair<uint32_t, std::u16string>* field = nullptr;
        for (const auto& f : log.fields)
            if (f.first <= cut)
                field = &f;
        // The first field starts at offset 0, so one is found for each cut.
        ASSERT_NE(field, nullptr);
        try {
            SerializeRecord(ar, loaded);
            ADD_FAILURE() << "a cut record loaded";
        } catch (const TError& e) {
            EXPECT_EQ(e.code, kErrorSectionMismatch);
            const std::string detail = Utf16ToUtf8(e.detail);
            const std::string prefix = Utf16ToUtf8(field->second) + " at 0x";
            // rfind with position 0 matches only at the start, so the message must begin with the
            // field's name.
            ASSERT_EQ(detail.rfind(prefix, 0), 0u) << detail;
            // The offset is that of the failing read, which may lie inside the field. With cut 12,
            // Name starts at 7 and its count at 7 to 10 is complete, so the body fails at 11 with
            // one byte left. Hence the check is for a range from the field's start to the cut.
            // strtoul stops at the colon after the number.
            const unsigned long at = std::strtoul(detail.c_str() + prefix.size(), nullptr, 16);
            EXPECT_GE(at, field->first) << detail;
            EXPECT_LE(at, cut) << detail;
            EXPECT_NE(detail.find(" left"), std::string::npos) << detail;
        }
        EXPECT_LE(in.Tell(), cut);
    }

    TBufferStream in(const_cast<uint8_t*>(whole.data()), static_cast<uint32_t>(whole.size()));
    TSerializer ar(&in, false, false);
    Record loaded;
    // A new Record already holds the values that were saved, so they are cleared first; otherwise
    // the checks below would pass without any load.
    loaded.id = loaded.x = loaded.pc = 0;
    loaded.name.clear();
    SerializeRecord(ar, loaded);
    EXPECT_EQ(loaded.id, 100000);
    EXPECT_EQ(loaded.name, u"Hanako");
    EXPECT_EQ(loaded.x, -3);
    EXPECT_EQ(loaded.pc, 0x1234);
    EXPECT_EQ(loaded.sized.Size(), 2u);
}

TEST(Serializer, DamageFailsBeforeAllocating) {
    using Reader = std::function<void(TSerializer&)>;
    // Each detail gives the offset of the read that failed, not of the whole value. In the first
    // row the byte is at 0 and the count 6 at 1 to 4, so the body fails at 5: 12 bytes wanted, 3
    // left of 8. Lengths are reported unsigned: 0x7FFFFFFF units make 4294967294 bytes. A double
    // that is not finite is reported at its own start, although all eight bytes were there.
    struct {
        const char* label;
        std::vector<uint8_t> bytes;
        Reader read;
        std::u16string detail;
    } cases[] = {
        {"string body cut",
         {0x07, 0x06, 0, 0, 0, 1, 2, 3},
         [](TSerializer& ar) {
             ar.ReadByte(u"Kind");
             ar.ReadWString(u"Name");
         },
         u"Name at 0x5: 12 bytes wanted, 3 left"},
        {"string of 0x7fffffff units in 10 bytes",
         {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4, 5, 6},
         [](TSerializer& ar) { ar.ReadWString(u"Name"); },
         u"Name at 0x4: 4294967294 bytes wanted, 6 left"},
        {"the same through the bare stream reader",
         {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4, 5, 6},
         [](TSerializer& ar) { ReadWStringFrom(*ar.Stream()); },
         u"String at 0x4: 4294967294 bytes wanted, 6 left"},
        {"string count cut",
         {3, 0},
         [](TSerializer& ar) { ReadWStringFrom(*ar.Stream(), u"Code"); },
         u"Code at 0x0: 4 bytes wanted, 2 left"},
        {"sized length beyond the data",
         {0xFF, 0xFF, 0xFF, 0xFF, 1, 2},
         [](TSerializer& ar) {
             TMemoryStream m;
             ar.SerializeSizedObject(u"Snapshot", m);
         },
         u"Snapshot at 0x4: 4294967295 bytes wanted, 2 left"},
        {"bytes cut",
         {1, 2},
         [](TSerializer& ar) {
             uint8_t b[5];
             ar.ReadBytes(u"Raw", b, 5);
         },
         u"Raw at 0x0: 5 bytes wanted, 2 left"},
        {"compact escape cut",
         {0x80, 1, 2},
         [](TSerializer& ar) { ar.ReadCompactInt(u"Id"); },
         u"Id at 0x1: 4 bytes wanted, 2 left"},
        {"word cut", {1}, [](TSerializer& ar) { ar.ReadWord(u"W"); }, u"W at 0x0: 2 bytes wanted, 1 left"},
        {"NaN",
         {0, 0, 0, 0, 0, 0, 0xF8, 0x7F},
         [](TSerializer& ar) {
             double d = 0;
             ar.SerializeDouble(u"Zoom", d);
         },
         u"Zoom at 0x0: not a finite number"},
        {"infinity",
         {0, 0, 0, 0, 0, 0, 0xF0, 0x7F},
         [](TSerializer& ar) {
             double d = 0;
             ar.SerializeDouble(u"Zoom", d);
         },
         u"Zoom at 0x0: not a finite number"},
        {"minus infinity after a byte",
         {9, 0, 0, 0, 0, 0, 0, 0xF0, 0xFF},
         [](TSerializer& ar) {
             double d = 0;
             ar.ReadByte(u"B");
             ar.SerializeDouble(u"Zoom", d);
         },
         u"Zoom at 0x1: not a finite number"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        TBufferStream in(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        TSerializer ar(&in, false, false);
        // Lives outside the try block, so the size can be checked after either outcome.
        size_t largest = 0;
        try {
            // Set just around the read and cleared on return or in the handler, so the allocations
            // of the test's own messages and comparisons are not counted. Building the error is
            // counted, and the limit of 1024 leaves room for it.
            gLargestAllocation = &largest;
            c.read(ar);
            gLargestAllocation = nullptr;
            ADD_FAILURE() << "damage accepted";
        } catch (const TError& e) {
            gLargestAllocation = nullptr;
            EXPECT_EQ(e.code, kErrorSectionMismatch);
            EXPECT_EQ(Utf16ToUtf8(e.detail), Utf16ToUtf8(c.detail));
        }
        EXPECT_LT(largest, 1024u) << "an allocation was sized from the data";
    }
}

// ---- sections ----

TEST(Serializer, SectionMarks) {
    TBufferStream rec;
    {
        TSerializer out(&rec, true, false);
        TSerialSection sec(out, u"gDoc");
        sec.Close();
    }
    // A mark is the first UTF-16 unit of the section's name, low byte first, and the same mark
    // opens and closes the section: 'g' is 0x0067.
    ASSERT_EQ(Bytes(rec), (std::vector<uint8_t>{0x67, 0, 0x67, 0}));
    struct {
        // Since only the first unit is stored, gMemory passes over marks written for gDoc, while
        // Thread expects 0x0054 and fails at the opening mark.
        const char16_t* name;
        const char16_t* detail;  // null: both marks pass
    } cases[] = {{u"gMemory", nullptr}, {u"Thread", u"Thread at 0x0: mark 0x0067 found, 0x0054 wanted"}};
    for (const auto& c : cases) {
        // The cases share one stream, so each must start again from the first mark.
        rec.Seek(0, kSeekBegin);
        TSerializer in(&rec, false, false);
        // Stays empty when nothing throws, which is what a case with a null detail expects.
        std::u16string detail;
        try {
            TSerialSection sec(in, c.name);
            sec.Close();
        } catch (const TError& e) {
            EXPECT_EQ(e.code, kErrorSectionMismatch);
            detail = e.detail;
        }
        EXPECT_EQ(Utf16ToUtf8(detail), Utf16ToUtf8(c.detail ? c.detail : u"")) << Utf16ToUtf8(c.name);
    }

    // A closing mark of another record throws from Close().
    uint8_t drifted[] = {0x67, 0, 5, 0x54, 0};
    TBufferStream in(drifted, sizeof drifted);
    TSerializer ar(&in, false, false);
    // Declared outside the try block, so its destructor runs after the handler, with no exception
    // in flight. A Close() that threw must therefore count as closed, or the debug assertion for
    // open loading sections would fire.
    TSerialSection sec(ar, u"gDoc");
    EXPECT_EQ(ar.ReadByte(u"B"), 5);
    try {
        sec.Close();
        ADD_FAILURE() << "the wrong closing mark passed";
    } catch (const TError& e) {
        EXPECT_EQ(Utf16ToUtf8(e.detail), "gDoc at 0x3: mark 0x0054 found, 0x0067 wanted");
    }
}

TEST(Serializer, ExceptionsLeaveSectionsWithoutASecondThrow) {
    // Loading: the cut field throws inside two open sections; their destructors stay quiet.
    uint8_t cut[] = {0x67, 0, 0x54, 0, 1};
    TBufferStream in(cut, sizeof cut);
    TSerializer loader(&in, false, false);
    try {
        TSerialSection outer(loader, u"gCore");
        TSerialSection inner(loader, u"Thread");
        loader.ReadDword(u"Pc");
        ADD_FAILURE() << "read past the end";
    } catch (const TError& e) {
        EXPECT_EQ(Utf16ToUtf8(e.detail), "Pc at 0x4: 4 bytes wanted, 1 left");
    }

    // Storing: a failure of the caller's own inside a section still closes the record.
    TBufferStream out;
    TSerializer storer(&out, true, false);
    try {
        // No Close() is reached, so the closing mark expected below must come from the destructor
        // during unwinding.
        TSerialSection sec(storer, u"gDoc");
        storer.WriteByte(u"B", 1);
        throw std::runtime_error("caller failed");
    } catch (const std::runtime_error&) {}
    EXPECT_EQ(Bytes(out), (std::vector<uint8_t>{0x67, 0, 1, 0x67, 0}));
}

#ifndef NDEBUG
// Built only where assert is active, since NDEBUG removes it. Here the section leaves its scope
// with neither Close() nor an exception.
TEST(SerializerDeathTest, LoadingSectionLeftOpenAsserts) {
    uint8_t marks[] = {0x67, 0, 0x67, 0};
    // EXPECT_DEATH runs the block in a child process and looks for "Close" in its error output.
    // Both marks are present in the data, so the missing call is the only thing wrong.
    EXPECT_DEATH(
        {
            TBufferStream in(marks, sizeof marks);
            TSerializer ar(&in, false, false);
            TSerialSection sec(ar, u"gDoc");
        },
        "Close");
}
#endif

// ---- the trace observer ----

TEST(Serializer, ObserverSeesEveryFieldBothWays) {
    Record r;
    r.sized.Write("\x05", 1);
    // Each line is offset, kind, name and value. Snapshot holds one byte here, so it takes 4 + 1
    // bytes from 41 and the Thread mark is at 46, one lower than in the cut test. Flags is 1
    // because shown is bit 0 and locked, bit 1, is clear. The colour is 0xFF102030 in decimal.
    const std::vector<std::string> expected = {
        "0 mark gRecord 103",
        "2 compact Id 100000",
        "7 wstr Name \"Hanako\"",
        "23 flags Flags 1",
        "24 i16 X -3",
        "26 double Zoom 1.250000",
        "34 colour Colour 4279246896",
        "38 bytes Raw 7,8,9,",
        "41 sized Snapshot 5,",
        "46 mark Thread 84",
        "48 i32 Pc 4660",
        "52 mark Thread 84",
        "54 u8 Tail 238",
        "55 mark gRecord 103",
    };
    TBufferStream s;
    FieldLog stored, loaded;
    TSerializer out(&s, true, false);
    out.SetObserver(&stored);
    SerializeRecord(out, r);
    EXPECT_EQ(stored.lines, expected);

    // Loading reads the same stream, whose position is at the end after storing.
    s.Seek(0, kSeekBegin);
    TSerializer in(&s, false, false);
    in.SetObserver(&loaded);
    Record back;
    SerializeRecord(in, back);
    // The same list must hold for both directions, so traces of a store and a load can be compared
    // line by line.
    EXPECT_EQ(loaded.lines, expected);
}

}  // namespace
