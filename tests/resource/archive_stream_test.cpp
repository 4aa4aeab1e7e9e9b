// The readers' streams: memory windows and owned buffers, and the file stream that fetches a
// file from an archive named after one of its folders.
#include <gtest/gtest.h>

#include "archive_test_util.h"
#include "resource/archive_stream.h"

using namespace archive_test;

TEST(ArchiveStream, MemoryWindowAndOwnedBuffer) {
    uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    TzkMemoryStream window(buffer, sizeof buffer);
    EXPECT_EQ(window.ReadU32(), 0x04030201u);
    EXPECT_FALSE(window.IsEnd());
    // Seeking exactly to the capacity answers false and sets the end flag.
    EXPECT_FALSE(window.Seek(8));
    EXPECT_TRUE(window.IsEnd());
    EXPECT_TRUE(window.Seek(6));
    EXPECT_FALSE(window.IsEnd());
    uint8_t three[3] = {9, 9, 9};
    EXPECT_EQ(window.Write(three, 3), 2u);  // a fixed window takes what fits
    EXPECT_TRUE(window.IsEnd());
    EXPECT_FALSE(window.Seek(uint64_t{1} << 31));

    TzkMemoryStream owned;
    std::string text(1000, 'q');
    owned.WriteString32(text);
    owned.WriteU16(0xBEEF);
    ASSERT_TRUE(owned.Seek(0));
    EXPECT_EQ(owned.ReadString32(), text);
    EXPECT_EQ(owned.ReadU16(), 0xBEEF);
    EXPECT_TRUE(owned.Seek(100000));  // an owned buffer grows to reach the position
    EXPECT_GT(owned.Capacity(), 100000u);
}

TEST(ArchiveStream, OpenFromArchiveWalksUpTheFolders) {
    TempDir dir;
    const std::string root = dir.Path().string();
    auto archive = [](const std::string& member, uint8_t tag) {
        aw::ArchiveOptions o;
        return aw::WriteArchive({{member, {tag, tag, tag}}}, o);
    };
    // data\bg.gca holds a.png; data.gca holds bg\b.png.
    dir.Write("data/bg.gca", archive("a.png", 1));
    dir.Write("data.gca", archive("bg\\b.png", 3));
    TzkFileStream s;
    ASSERT_TRUE(s.OpenFromArchive(root + "\\data\\bg\\a.png"));
    EXPECT_EQ(s.GetMemory(), (std::vector<uint8_t>{1, 1, 1}));
    EXPECT_EQ(s.GetSize(), 3u);
    // When data\bg.dat exists too, it wins.
    dir.Write("data/bg.dat", archive("a.png", 2));
    ASSERT_TRUE(s.OpenFromArchive(root + "\\data\\bg\\a.png"));
    EXPECT_EQ(s.GetMemory(), (std::vector<uint8_t>{2, 2, 2}));
    // Without data\bg.dat and data\bg.gca, data.dat and then data.gca are tried with bg\b.png.
    std::filesystem::remove(dir.Path() / "data/bg.dat");
    std::filesystem::remove(dir.Path() / "data/bg.gca");
    ASSERT_TRUE(s.OpenFromArchive(root + "\\data\\bg\\b.png"));
    EXPECT_EQ(s.GetMemory(), (std::vector<uint8_t>{3, 3, 3}));
    EXPECT_FALSE(s.OpenFromArchive(root + "\\data\\bg\\missing.png"));
    EXPECT_FALSE(s.OpenFromArchive("nobackslash.png"));

    // OpenAny prefers the plain file.
    dir.Write("plain.txt", {7});
    TzkFileStream plain;
    ASSERT_TRUE(plain.OpenAny(root + "/plain.txt"));
    EXPECT_EQ(plain.GetSize(), 1u);
    EXPECT_EQ(plain.ReadU8(), 7);
}

TEST(ArchiveStream, LastSeparatorStepsOverDoubleByteCharacters) {
    // 0x95 0x5C is one Shift-JIS character whose trail byte is a backslash.
    EXPECT_EQ(ZkLastSeparator("a\\\x95\x5C"
                              "b"),
              1u);
    EXPECT_EQ(ZkLastSeparator("\x95\x5C"), std::string::npos);
    EXPECT_EQ(ZkLastSeparator("x\\y\\z"), 3u);
}
