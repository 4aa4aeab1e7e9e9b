#include "core/tokenizer.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/buffer_stream.h"
#include "core/file_stream.h"
#include "temp_dir.h"

namespace {

using Record = std::vector<std::u16string>;

std::string Utf16Bytes(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

// Reads every record the way a caller that reads to the end does (bounded, so a
// tokenizer that never reaches the end fails instead of hanging).
std::vector<Record> ReadAll(TStream& stream) {
    TCsvTokenizer csv;
    csv.SetStream(&stream);
    std::vector<Record> records;
    Record r;
    while (!csv.AtEnd() && records.size() < 100) {
        csv.NextLine(r);
        records.push_back(r);
    }
    return records;
}

// The same text from memory and from a file; streams in Shift-JIS encoding, which the
// tokenizers ignore.
struct Sources {
    explicit Sources(const std::u16string& text) {
        std::string bytes = Utf16Bytes(text);
        memory = std::make_unique<TBufferStream>(kEncodingShiftJis);
        memory->WriteString(bytes);
        memory->Seek(0, kSeekBegin);
        dir.WriteFile("t.csv", bytes);
        file = std::make_unique<TFileStream>(kEncodingShiftJis);
        file->Open(dir.Sys("t.csv"), kFileOpenRead);
    }
    TempDir dir;
    std::unique_ptr<TBufferStream> memory;
    std::unique_ptr<TFileStream> file;
};

}  // namespace

TEST(CsvTokenizer, LineEndingsFromMemoryAndFile) {
    struct Case {
        const char* name;
        std::u16string text;
        std::vector<Record> records;
    };
    const Case cases[] = {
        {"CRLF", u"a,b\r\nc,d\r\n", {{u"a", u"b"}, {u"c", u"d"}}},
        {"LF", u"a,b\nc,d\n", {{u"a", u"b"}, {u"c", u"d"}}},
        {"CR", u"a,b\rc,d\r", {{u"a", u"b"}, {u"c", u"d"}}},
        {"LFCR", u"a,b\n\rc,d\n\r", {{u"a", u"b"}, {u"c", u"d"}}},
        {"none at end", u"a,b\r\nc,d", {{u"a", u"b"}, {u"c", u"d"}}},
        {"lone LF at end", u"a\nb\n", {{u"a"}, {u"b"}}},
        {"lone CR at end", u"x,y\r", {{u"x", u"y"}}},
        {"empty line CRLF", u"a\r\n\r\nb\r\n", {{u"a"}, {u""}, {u"b"}}},
        {"empty line LF", u"a\n\nb\n", {{u"a"}, {u"b"}}},
        {"empty line CR", u"a\r\rb\r", {{u"a"}, {u"b"}}},
        {"empty fields", u",,\r\n", {{u"", u"", u""}}},
        {"quoted", u"a,\"b,\"\"c\"\"\",d\r\nz\r\n", {{u"a", u"b,\"c\"", u"d"}, {u"z"}}},
        {"quoted last field", u"a,\"q\"", {{u"a", u"q"}}},
        {"quoted line end inside", u"\"x\ny\",2\n", {{u"x\ny", u"2"}}},
        {"text after quote", u"\"ab\"cd,e\n", {{u"abcd", u"e"}}},
        {"japanese", u"名前,値\r\n", {{u"名前", u"値"}}},
        {"empty", u"", {{u""}}},  // a fresh stream reports its end only after a read
    };
    for (const Case& c : cases) {
        Sources src(c.text);
        EXPECT_EQ(ReadAll(*src.memory), c.records) << "memory: " << c.name;
        EXPECT_EQ(ReadAll(*src.file), c.records) << "file: " << c.name;
    }
}

TEST(CsvTokenizer, NextLineStartsAfterTheRecord) {
    Sources src(u"a,\"b,\"\"c\"\"\",d\r\nnext\r\n");
    TCsvTokenizer csv;
    csv.SetStream(src.memory.get());
    Record r;
    csv.NextLine(r);
    EXPECT_EQ(r, (Record{u"a", u"b,\"c\"", u"d"}));
    EXPECT_TRUE(csv.EndOfRecord());
    EXPECT_EQ(src.memory->Tell(), 2u * 15);
    csv.NextLine(r);
    EXPECT_EQ(r, Record{u"next"});
    EXPECT_TRUE(csv.AtEnd());

    TCsvTokenizer none;
    EXPECT_TRUE(none.AtEnd());
    std::u16string f = u"junk";
    EXPECT_EQ(none.ReadField(f), u"");
    none.NextLine(r);
    EXPECT_TRUE(r.empty());
}

TEST(Tokenizer, TokensAndWords) {
    Sources src(u"ab cd(x)");
    TTokenizer tok;
    tok.SetStream(src.memory.get());
    std::u16string t;
    const std::u16string expected[] = {u"ab", u" ", u"cd", u"(", u"x", u")"};
    const bool delimiter[] = {false, true, false, true, false, true};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(tok.NextTokenMember(t), expected[i]);
        EXPECT_EQ(tok.IsDelimiterToken(), delimiter[i]) << i;
    }
    EXPECT_FALSE(tok.AtEnd());
    EXPECT_EQ(tok.NextTokenMember(t), u"");  // the end adds nothing
    EXPECT_TRUE(tok.IsDelimiterToken());
    EXPECT_TRUE(tok.AtEnd());

    Sources words(u"ab cd");
    TTokenizer w;
    w.SetStream(words.memory.get());
    EXPECT_EQ(w.NextTokenMember(t), u"ab");
    // A delimiter ends the run: the stream goes back and the previous token comes back.
    EXPECT_EQ(w.NextWordMember(t), u"ab");
    EXPECT_EQ(words.memory->Tell(), 4u);
    EXPECT_EQ(w.NextTokenMember(t), u" ");
    EXPECT_EQ(w.NextWordMember(t), u"cd");  // the end closes the run: the run itself
    EXPECT_TRUE(w.AtEnd());
    // At the end the run is empty: the last token (the space) does not come back.
    EXPECT_EQ(w.NextWordMember(t), u"");
    TTokenizer none;
    EXPECT_TRUE(none.AtEnd());
    EXPECT_EQ(none.NextTokenMember(t), u"");
    EXPECT_EQ(none.NextWordMember(t), u"");
}

TEST(Tokenizer, DefaultDelimiters) {
    TTokenizer tok;
    const std::u16string& d = tok.GetDelimiters();
    for (char16_t c = 0x21; c < 0x7F; ++c) {
        bool punct = !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
        EXPECT_EQ(d.find(c) != std::u16string::npos, punct && c != '@' && c != '_') << char(c);
    }
    for (char16_t c : {u' ', u'\t', u'\r', u'\n'})
        EXPECT_NE(d.find(c), std::u16string::npos);
}
