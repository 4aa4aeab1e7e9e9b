/*
 * Checks the in-memory streams: how a block grows, how reads and writes move the cursor, and what
 * becomes of the block on attach, detach and clear. The helper subclasses set up sources and
 * failures: one fills itself and rewinds, the other steps in between LoadFile and its read. Writes
 * leave the cursor behind the written bytes, so a test has to seek back before it can read them.
 * The default encoding is shared by the whole process, and the test that changes it also puts it
 * back.
 */
#include "core/buffer_stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "core/file_stream.h"
#include "temp_dir.h"

namespace {

// Copies Size() bytes from the start of the block, wherever the cursor stands, and leaves out the
// spare capacity.
std::vector<uint8_t> Bytes(TBufferStream& s) {
    return std::vector<uint8_t>(s.GetData(), s.GetData() + s.Size());
}

// A source holding n bytes A0, A1, ...
class ShortSource : public TBufferStream {
public:
    explicit ShortSource(uint32_t n) : TBufferStream(kEncodingUtf16) {
        // The cast wraps the pattern: i = 95 gives FF and i = 96 gives 00.
        for (uint32_t i = 0; i < n; ++i)
            WriteU8(static_cast<uint8_t>(0xA0 + i));
        // The writes left the cursor at the data end, where a reader would get nothing.
        Seek(0, kSeekBegin);
    }
};

// Cuts the file at `path` to `keep` bytes after LoadFile has opened it and taken its size.
class ShrinkingLoad : public TBufferStream {
public:
    ShrinkingLoad(std::string path, off_t keep) : path_(std::move(path)), keep_(keep) {}
    // LoadFile reads through this virtual call once it knows the size, so truncating here makes
    // that size too large. path_ goes straight to truncate and must therefore be a host path, not
    // the form LoadFile takes.
    uint32_t ReadFrom(TStream& source, uint32_t count) override {
        EXPECT_EQ(::truncate(path_.c_str(), keep_), 0);
        return TBufferStream::ReadFrom(source, count);
    }

private:
    std::string path_;
    off_t keep_;
};

}  // namespace

TEST(BufferStream, GrowthCapacities) {
    struct Case {
        uint32_t bytes;
        uint32_t capacity;
    };
    // The capacities follow (bytes / 1024 + 2) * 1024 in whole numbers: 1023 gives 2048, while
    // 1024 already gives 3072.
    const Case cases[] = {{1, 2048}, {1023, 2048}, {1024, 3072}, {2047, 3072}, {2048, 4096}};
    for (const Case& c : cases) {
        TBufferStream s;
        std::vector<uint8_t> data(c.bytes, 0x5A);
        EXPECT_EQ(s.Write(data.data(), c.bytes), c.bytes);
        EXPECT_EQ(s.Capacity(), c.capacity) << c.bytes;
        EXPECT_EQ(s.Size(), c.bytes);
        EXPECT_EQ(s.Tell(), c.bytes);
    }
    TBufferStream s;
    EXPECT_EQ(s.WriteU8(1), 1u);
    EXPECT_EQ(s.Capacity(), 2048u);
    EXPECT_EQ(s.Write(nullptr, 0), 0u);
}

TEST(BufferStream, LittleEndianIntegersAndWideStrings) {
    TBufferStream s(kEncodingShiftJis);
    s.WriteU8(0x01);
    s.WriteI16(-2);
    s.WriteU32(0x11223344);
    // Two bytes for each code unit, low byte first, and no terminator; the stream's Shift-JIS
    // encoding changes nothing here.
    s.WriteWString(u"ab");
    s.WriteString("xy");
    EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{0x01, 0xFE, 0xFF, 0x44, 0x33, 0x22, 0x11, 0x61, 0x00, 0x62,
                                              0x00, 'x', 'y'}));
    s.Seek(0, kSeekBegin);
    EXPECT_EQ(s.ReadU8(), 1);
    EXPECT_EQ(s.ReadI16(), -2);
    EXPECT_EQ(s.ReadU32(), 0x11223344u);
    EXPECT_EQ(s.ReadU16(), 0x61);
    EXPECT_FALSE(s.AtEnd());
}

TEST(BufferStream, IntegerReadsPastTheEnd) {
    struct Case {
        uint32_t available;
        int width;
    };
    // Every case has fewer bytes than the read needs. They are FF, so a value pieced together from
    // a partial read would not be 0.
    const Case cases[] = {{0, 1}, {1, 2}, {0, 2}, {3, 4}, {1, 4}};
    for (const Case& c : cases) {
        TBufferStream s;
        for (uint32_t i = 0; i < c.available; ++i)
            s.WriteU8(0xFF);
        s.Seek(0, kSeekBegin);
        uint32_t v = c.width == 1 ? s.ReadU8() : c.width == 2 ? s.ReadU16() : s.ReadU32();
        EXPECT_EQ(v, 0u);
        EXPECT_TRUE(s.AtEnd());
        EXPECT_EQ(s.Tell(), 0u) << "the cursor stays";
    }
    // A block Read returns the partial count and advances.
    TBufferStream s;
    s.WriteU16(0x0201);
    s.WriteU8(3);
    s.Seek(1, kSeekBegin);
    uint8_t out[4] = {};
    EXPECT_EQ(s.Read(out, 4), 2u);
    EXPECT_TRUE(s.AtEnd());
    EXPECT_EQ(s.Tell(), 3u);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 3);
    // Seek clears at-end even at the end; Seek(0, 2) is the data end, not the capacity.
    EXPECT_TRUE(s.Seek(0, kSeekEnd));
    EXPECT_FALSE(s.AtEnd());
    EXPECT_EQ(s.Tell(), 3u);
    EXPECT_EQ(s.ReadU8(), 0);
    EXPECT_TRUE(s.AtEnd());
}

TEST(BufferStream, OverwriteInsideDataAndPositionsOutside) {
    TBufferStream s;
    s.WriteString("abcdef");
    s.Seek(2, kSeekBegin);
    s.WriteString("XY");
    EXPECT_EQ(s.Size(), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s.GetData()), 6), "abXYef");
    // Outside the data nothing is read, and memory outside the block is never touched.
    s.Seek(-10, kSeekBegin);
    uint8_t b[2];
    EXPECT_EQ(s.Read(b, 2), 0u);
    EXPECT_EQ(s.ReadU32(), 0u);
    EXPECT_EQ(s.WriteU8(1), 0u);
    EXPECT_EQ(s.Write("zz", 2), 0u);
    s.Seek(100, kSeekBegin);
    EXPECT_EQ(s.ReadU8(), 0);
    EXPECT_TRUE(s.AtEnd());
    // A write past the data end leaves zeros in the gap.
    EXPECT_EQ(s.WriteU8(7), 1u);
    // The failed read left the cursor at 100, so the byte landed there and the size is 100 + 1.
    EXPECT_EQ(s.Size(), 101u);
    EXPECT_EQ(s.GetData()[50], 0);
}

TEST(BufferStream, CallersBlockIsCopiedBeforeGrowing) {
    uint8_t block[4] = {1, 2, 3, 4};
    TBufferStream s(block, sizeof block, kEncodingUtf16);
    EXPECT_FALSE(s.OwnsBlock());
    EXPECT_EQ(s.ReadU32(), 0x04030201u);
    // ReadU32 moved the cursor to 4, the end of the caller's block, so this byte needs a larger
    // one.
    EXPECT_EQ(s.WriteU8(5), 1u);
    EXPECT_TRUE(s.OwnsBlock());
    EXPECT_NE(s.GetData(), block);
    EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(block[3], 4);
}

TEST(BufferStream, DetachAndAttach) {
    TBufferStream s;
    s.WriteString("0123456789");
    MemoryBlock block = s.Detach(true);
    ASSERT_TRUE(block);
    // The size is that of the data, not the capacity the stream had grown to.
    EXPECT_EQ(block.size(), 10u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block.data()), 10), "0123456789");
    EXPECT_EQ(s.GetData(), nullptr);
    EXPECT_EQ(s.Size(), 0u);
    EXPECT_EQ(s.Capacity(), 0u);

    // Detach(true) of an empty-but-allocated stream hands out a live block, never freed memory.
    TBufferStream t;
    t.WriteU8(1);
    t.Clear();
    MemoryBlock empty = t.Detach(true);
    EXPECT_TRUE(empty);
    EXPECT_EQ(empty.size(), 0u);
    TBufferStream none;
    EXPECT_FALSE(none.Detach(true));

    TBufferStream u;
    uint8_t* raw = static_cast<uint8_t*>(std::malloc(3));
    raw[0] = 9, raw[1] = 8, raw[2] = 7;
    EXPECT_TRUE(u.Attach(raw, 3, true));
    EXPECT_EQ(u.ReadU8(), 9);
    // The read moved the cursor to 1, yet all three bytes are handed out.
    EXPECT_EQ(u.Detach(false).size(), 3u);
}

TEST(BufferStream, ReadFromStopsAtTheSourceEnd) {
    ShortSource src(5);
    TBufferStream dst;
    dst.WriteU8(0x11);
    EXPECT_EQ(dst.ReadFrom(src, 8), 5u);  // a short read is reported, not hidden
    EXPECT_EQ(dst.Size(), 6u);
    EXPECT_EQ(dst.Tell(), 6u);
    EXPECT_EQ(Bytes(dst), (std::vector<uint8_t>{0x11, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4}));
    EXPECT_EQ(dst.ReadFrom(src, 0), 0u);

    // When the block cannot grow to the count, only what fits is read.
    ShortSource many(3000);
    TBufferStream small;
    small.WriteU8(1);
    ASSERT_EQ(small.Capacity(), 2048u);
    // The source has 3000 bytes, so the block sets the limit: 2048 less the one byte already
    // written is 2047.
    EXPECT_EQ(small.ReadFrom(many, 0xFFFFFFF0u), 2047u);
    EXPECT_EQ(small.Size(), 2048u);
    EXPECT_EQ(small.Capacity(), 2048u);
}

TEST(BufferStream, LoadFile) {
    TempDir dir;
    dir.WriteFile("a.bin", "hello");
    TBufferStream s;
    s.WriteString("<<");
    ASSERT_TRUE(s.LoadFile(dir.Sys("a.bin")));
    EXPECT_EQ(s.Tell(), 0u);  // seeks to 0 afterwards
    EXPECT_EQ(s.Size(), 7u);  // read at the current position
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s.GetData()), 7), "<<hello");
    EXPECT_FALSE(s.LoadFile(dir.Sys("missing.bin")));
    EXPECT_FALSE(s.LoadFile(dir.Sys()));  // a folder is no file

    // A file that is shorter than its size at open: failure, and only the bytes read are kept.
    ShrinkingLoad shrink(dir.host() + "/a.bin", 2);
    shrink.WriteString("<<");
    // The file held 5 bytes at open and 2 at the read, so 2 + 2 are kept. The cursor goes back to
    // 0 even on failure.
    EXPECT_FALSE(shrink.LoadFile(dir.Sys("a.bin")));
    EXPECT_EQ(shrink.Tell(), 0u);
    EXPECT_EQ(shrink.Size(), 4u);
    EXPECT_EQ(Bytes(shrink), (std::vector<uint8_t>{'<', '<', 'h', 'e'}));
}

TEST(MemoryStream, GrowsExactlyAndZeroFills) {
    TMemoryStream m;
    EXPECT_EQ(m.GetEncoding(), GetDefaultEncoding());
    EXPECT_EQ(m.WriteU8(0xAB), 1u);
    // A memory stream grows to the end of the write plus 1024, without rounding.
    EXPECT_EQ(m.Capacity(), 0u + 1 + 1024);
    m.Seek(100, kSeekBegin);
    EXPECT_EQ(m.Write("xyz", 3), 3u);
    EXPECT_EQ(m.Capacity(), 1025u);  // fitted without growing
    m.Seek(2000, kSeekBegin);
    EXPECT_EQ(m.WriteU32(1), 4u);
    EXPECT_EQ(m.Capacity(), 2000u + 4 + 1024);
    ASSERT_NE(m.GetHandle(), nullptr);
    for (uint32_t i = 2004; i < m.Capacity(); ++i)
        ASSERT_EQ(m.GetData()[i], 0) << i;
    EXPECT_EQ(m.GetData()[1], 0);
}

TEST(MemoryStream, HandleHandOver) {
    MemoryBlock block = MemoryBlock::CopyOf("abcdef", 6);
    TMemoryStream m;
    EXPECT_FALSE(m.AttachHandle(MemoryBlock(), 0));
    ASSERT_TRUE(m.AttachHandle(std::move(block), 4));
    EXPECT_EQ(m.Size(), 4u);
    EXPECT_EQ(m.Capacity(), 6u);
    EXPECT_EQ(m.ReadU32(), 0x64636261u);
    // The block's fifth byte is 'e', but the size of 4 ends the data before it.
    EXPECT_EQ(m.ReadU8(), 0);
    EXPECT_TRUE(m.AtEnd());

    MemoryBlock out;
    uint32_t size = 0;
    m.DetachHandle(out, size);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(out.size(), 6u);
    EXPECT_EQ(m.GetHandle(), nullptr);
    EXPECT_EQ(m.Size(), 0u);

    // A size beyond the block is never believed.
    TMemoryStream n;
    ASSERT_TRUE(n.AttachHandle(MemoryBlock::Allocate(2), 100));
    EXPECT_EQ(n.Size(), 2u);
    // Clear gives up the block here, whereas a cleared TBufferStream still has one to detach.
    n.Clear();
    EXPECT_EQ(n.GetHandle(), nullptr);
    EXPECT_EQ(n.Size(), 0u);
}

TEST(Stream, DefaultEncoding) {
    EXPECT_EQ(GetDefaultEncoding(), kEncodingUtf16);
    TBufferStream a;
    EXPECT_EQ(a.GetEncoding(), kEncodingUtf16);
    SetDefaultEncoding(kEncodingShiftJis);
    TBufferStream b;
    TBufferStream c(kEncodingUtf8);
    // Put back before the checks, which shows that b took its encoding when it was built, and
    // keeps the change away from other tests.
    SetDefaultEncoding(kEncodingUtf16);
    EXPECT_EQ(b.GetEncoding(), kEncodingShiftJis);
    EXPECT_EQ(c.GetEncoding(), kEncodingUtf8);
    EXPECT_TRUE(a.IsOpen());
    a.SetEncoding(kEncodingAnsi);
    EXPECT_EQ(a.GetEncoding(), kEncodingAnsi);
}
