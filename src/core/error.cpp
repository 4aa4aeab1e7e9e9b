/*
 * Throws the system's errors and builds the text shown for them. ErrorCodeText looks the code up
 * in the table gErrorTextTable points to, which must be set for any text but the default.
 */
#include "core/error.h"

#include "core/wide_string.h"

const TErrorTextEntry* gErrorTextTable = nullptr;

const TErrorTextEntry kSystemErrorTexts[] = {
    {0x1001, u"未実装のコマンドが実行されました"},
    {0x1002, u"不正なコードが実行されました"},
    {0x1003, u"文字列メモリへの不正なアクセスです"},
    {0x1004, u"定数への不正なアクセスです"},
    {0x1012, u"不正な変数へのアクセスです"},
    {0x1005, u"不正なシステム変数へのアクセスです"},
    {0x1006, u"数値メモリへの不正なアクセスです"},
    {0x1007, u"未対応の機能"},
    {0x1008, u"スレッド\"%s\"の読み込みに失敗しました"},
    {0x1009, u"#sel.closeが多いです。"},
    {0x100a, u"メモリアクセスエラー"},
    {0x100b, u"メモリマップファイル\"%s\"に問題があります"},
    {0x100c, u"エクスチェンジにエラー"},
    {0x100d, u"エクスチェンジコードにエラー"},
    {0x100e, u"不正なイメージの解放"},
    {0x100f, u"Bankの不正操作"},
    {0x1010, u"Bank検索に失敗"},
    {0x1011, u"不正な場所でアイコンが指定されている"},
    {0x2001, u"システムのリソースが不足しています。"},
    {0x2002, u"システムのリソースが不足しています。"},
    // The sound manager's start; without an entry its box would show the bare prefix.
    {0x2003, u"サウンドの初期化に失敗しました。"},
    {0x2004, u"システムのリソースが不足しています。"},
    {0, nullptr},
};

void ThrowError(uint32_t code) { throw TError(code); }

void ThrowErrorMessage(uint32_t code, const std::u16string& message) { throw TError(code, message); }

const std::u16string& ErrorCodeText(TError& error) {
    const char16_t* text = u"%s";
    if (gErrorTextTable) {
        // A linear search up to the entry with code 0, so the entries need no order, but code 0
        // itself can have no text.
        for (const TErrorTextEntry* e = gErrorTextTable; e->code != 0; ++e) {
            if (e->code == error.code) {
                if (e->text)
                    text = e->text;
                break;
            }
        }
    }
    std::u16string format = u"error %04x: ";
    format += text;
    // The table's text is part of the format, so a percent sign in it starts a conversion. Code
    // 0x1009 gives "error 1009: " and its text; the returned reference lives only as long as
    // error.
    error.text = FormatWString(format, error.code, error.detail);
    return error.text;
}
