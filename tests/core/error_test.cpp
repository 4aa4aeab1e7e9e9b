/*
 * Checks how a code, a detail and the installed text table become the message of an error, and
 * what the throw helpers put into the exception. The table is a global pointer, so the tests
 * replace it through a scope object.
 */
#include "core/error.h"

#include <gtest/gtest.h>

namespace {

// Installs a table for one test and puts the previous one back.
class TableScope {
public:
    // The old pointer is saved in the initialiser, before the body overwrites it.
    explicit TableScope(const TErrorTextEntry* table) : saved_(gErrorTextTable) { gErrorTextTable = table; }
    ~TableScope() { gErrorTextTable = saved_; }

private:
    const TErrorTextEntry* saved_;
};

}  // namespace

TEST(Error, CodeTextWithSystemTable) {
    TableScope scope(kSystemErrorTexts);
    struct Case {
        uint32_t code;
        std::u16string detail;
        std::u16string expected;
    };
    // Codes print as lower-case hex with at least four digits: 5 becomes 0005, while abcdef keeps
    // all six.
    const Case cases[] = {
        {0x1001, u"", u"error 1001: 未実装のコマンドが実行されました"},
        {0x1008, u"main", u"error 1008: スレッド\"main\"の読み込みに失敗しました"},
        {0x100b, u"x.map", u"error 100b: メモリマップファイル\"x.map\"に問題があります"},
        {0x1012, u"", u"error 1012: 不正な変数へのアクセスです"},
        {0x4101, u"x", u"error 4101: x"},
        {0x4101, u"", u"error 4101: "},
        {0x2003, u"", u"error 2003: サウンドの初期化に失敗しました。"},
        {0x2004, u"", u"error 2004: システムのリソースが不足しています。"},
        {0xABCDEF, u"", u"error abcdef: "},
        {0x5, u"", u"error 0005: "},
    };
    for (const Case& c : cases) {
        TError e(c.code, c.detail);
        EXPECT_EQ(ErrorCodeText(e), c.expected) << std::hex << c.code;
        // ErrorCodeText also stores its result in the error.
        EXPECT_EQ(e.text, c.expected);
    }
}

TEST(Error, CodeTextWithoutTableAndWithFormatsFromTable) {
    TableScope none(nullptr);
    TError plain(0x1001, u"d");
    EXPECT_EQ(ErrorCodeText(plain), u"error 1001: d");

    // A table text that asks for arguments that are not there must not read them.
    static const TErrorTextEntry odd[] = {{0x7, u"%s %d %s %x"}, {0, nullptr}};
    // Nested scopes unwind in reverse, so null comes back first and then the original table.
    TableScope scope(odd);
    TError e(0x7, u"a");
    // The detail fills the first %s; %d and %x become 0 and the second %s stays empty, hence the
    // two spaces.
    EXPECT_EQ(ErrorCodeText(e), u"error 0007: a 0  0");
}

TEST(Error, ThrowHelpersAndCopies) {
    try {
        ThrowErrorMessage(0x100d, u"gMusic");
        FAIL();
    } catch (const TError& e) {
        TError copy = e;
        EXPECT_EQ(copy.code, 0x100du);
        EXPECT_EQ(copy.detail, u"gMusic");
        // Throwing leaves the text empty.
        EXPECT_TRUE(copy.text.empty());
    }
    EXPECT_THROW(ThrowError(0x1002), TError);
    TException ex(0x1000001);
    EXPECT_EQ(ex.code, 0x1000001u);
    EXPECT_TRUE(ex.text.empty());
}
