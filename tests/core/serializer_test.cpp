#include <gtest/gtest.h>

#include "core/buffer_stream.h"
#include "core/error.h"
#include "core/serializer.h"

namespace {

std::vector<uint8_t> Bytes(TBufferStream& s) {
    return std::vector<uint8_t>(s.GetData(), s.GetData() + s.Size());
}

TEST(Serializer, CompactIntegers) {
    struct {
        int32_t value;
        std::vector<uint8_t> bytes;
    } cases[] = {{127, {0x7F}},  {128, {0x80, 0x80, 0, 0, 0}},
                 {-126, {0x82}}, {-127, {0x80, 0x81, 0xFF, 0xFF, 0xFF}},
                 {0, {0}},       {-128, {0x80, 0x80, 0xFF, 0xFF, 0xFF}}};
    for (const auto& c : cases) {
        TBufferStream s;
        TSerializer out(&s, true, false);
        int32_t v = c.value;
        out.SerializeCompactInt(u"v", v);
        EXPECT_EQ(Bytes(s), c.bytes) << c.value;
        s.Seek(0, kSeekBegin);
        TSerializer in(&s, false, false);
        int32_t back = 0;
        in.SerializeCompactInt(u"v", back);
        EXPECT_EQ(back, c.value);
    }
    uint8_t one = 0x81;
    TBufferStream s(&one, 1);
    TSerializer in(&s, false, false);
    EXPECT_EQ(in.ReadCompactInt(u"v"), -127);
}

TEST(Serializer, StringsFlagsAndIntegers) {
    TBufferStream s;
    {
        TSerializer out(&s, true, false);
        std::u16string empty, abc = u"abc";
        out.SerializeWString(u"a", empty);
        out.SerializeWString(u"b", abc);
        uint8_t t = 1, f = 0;
        out.SerializeFlags8(u"f", &t, &f, &t, &f, &f, &f, &f, &f);
        int32_t minus = -2;
        out.SerializeInt16(u"i", minus);
    }
    EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{0, 0, 0, 0, 3, 0, 0, 0, 0x67, 0x07, 0x6A, 0x09, 0x6D, 0x0B,
                                              0x05, 0xFE, 0xFF}));
    s.Seek(0, kSeekBegin);
    TSerializer in(&s, false, false);
    std::u16string a = u"x", b;
    in.SerializeWString(u"a", a);
    in.SerializeWString(u"b", b);
    uint8_t f0 = 9, f1 = 9, f2 = 9;
    in.SerializeFlags8(u"f", &f0, &f1, &f2);
    int32_t i = 0;
    in.SerializeInt16(u"i", i);
    EXPECT_EQ(a, u"");
    EXPECT_EQ(b, u"abc");
    EXPECT_EQ(f0, 1);
    EXPECT_EQ(f1, 0);
    EXPECT_EQ(f2, 1);
    EXPECT_EQ(i, -2);  // sign-extended
}

TEST(Serializer, DamageThrowsTheMismatchError) {
    // A string count beyond the stream's bytes.
    uint8_t big[] = {0xFF, 0xFF, 0xFF, 0x0F, 1, 2};
    TBufferStream s(big, sizeof big);
    TSerializer in(&s, false, false);
    try {
        in.ReadWString(u"n");
        FAIL();
    } catch (const TError& e) {
        EXPECT_EQ(e.code, kErrorSectionMismatch);
    }
    // Sections check only the first character.
    TBufferStream rec;
    {
        TSerializer out(&rec, true, false);
        TSerialSection sec(out, u"gDoc");
        sec.Close();
    }
    struct {
        const char16_t* name;
        bool ok;
    } cases[] = {{u"gMemory", true}, {u"Thread", false}};
    for (const auto& c : cases) {
        rec.Seek(0, kSeekBegin);
        TSerializer in2(&rec, false, false);
        bool ok = true;
        try {
            TSerialSection sec(in2, c.name);
            sec.Close();
        } catch (const TError& e) {
            ok = false;
            EXPECT_EQ(e.code, kErrorSectionMismatch);
        }
        EXPECT_EQ(ok, c.ok) << static_cast<char>(c.name[0]);
    }
}

}  // namespace
