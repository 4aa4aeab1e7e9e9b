// The inline text codes of document frames and the Japanese line-breaking rules: a parser that
// reads a frame's source text and calls a handler per character and code, and the placement
// steps that both the drawing frames and the measuring message log run on a pen.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "graphics/drawable.h"

namespace text_codes {
// Characters that may not begin a line, opening brackets that may not end one, and the closing
// marks that may hang into the margin (each of them also a no-start character).
extern const std::u16string_view kNoStart;
extern const std::u16string_view kNoEnd;
extern const std::u16string_view kHanging;
constexpr char16_t kIdeographicSpace = 0x3000;
constexpr char16_t kBackslash = u'\\';
}  // namespace text_codes

bool IsNoStartChar(char16_t ch);
bool IsNoEndChar(char16_t ch);
bool IsHangingChar(char16_t ch);

// A COLORREF (0x00BBGGRR) as an opaque 0xFFRRGGBB colour.
constexpr uint32_t ColorrefToArgb(uint32_t ref) {
    return 0xFF000000u | ((ref & 0xFFu) << 16) | (ref & 0xFF00u) | ((ref >> 16) & 0xFFu);
}
// 0x??RRGGBB to the COLORREF order the codes carry.
constexpr uint32_t RgbToColorref(uint32_t rgb) {
    return ((rgb & 0xFFu) << 16) | (rgb & 0xFF00u) | ((rgb >> 16) & 0xFFu);
}

// What the parser found; every operation is one code, in the order of the text.
class TTextCodeHandler {
public:
    virtual ~TTextCodeHandler() = default;
    virtual void OnCharacter(char16_t ch) = 0;
    virtual void OnLineBreak() = 0;
    virtual void OnFontBit(uint32_t mask, bool on) = 0;
    virtual void OnColor(uint32_t colorref) = 0;
    virtual void OnBkCol(uint32_t colorref) = 0;
    virtual void OnFontSize(int32_t size) = 0;
    virtual void OnInterval(int32_t ms) = 0;
    virtual void OnIntervalEnable(bool on) = 0;
    virtual void OnFont(std::u16string_view name) = 0;  // never empty
    virtual void OnIndentHead(std::u16string_view chars) = 0;
    virtual void OnIndentTail(std::u16string_view chars) = 0;
    virtual void OnLS(int32_t value) = 0;
    virtual void OnLH(int32_t value) = 0;
    virtual void OnPenX(int32_t value) = 0;
    virtual void OnPenY(int32_t value) = 0;
    virtual void OnRuby(std::u16string_view text) = 0;       // one piece
    virtual void OnVoiceMark(std::u16string_view text) = 0;  // never empty
    // After each character and each code, with the code units used so far.
    virtual void OnItemEnd(size_t consumed) { (void)consumed; }
};

struct TParseResult {
    int32_t characters = 0;  // handed to OnCharacter
    size_t consumed = 0;     // code units used; short of the text when it ends inside a code
};

// Reads the text and obeys its codes. A code whose argument is cut off by the end of the text
// (or a trailing backslash) is left unconsumed, so it is parsed again once more text arrived.
TParseResult ParseTextCodes(std::u16string_view text, TTextCodeHandler& handler);

// ---- Layout ----

// Sizes are computed in 64 bits from the stored 32-bit values; the pen saturates to 32 bits.
int64_t FullAdvance(int32_t ls, int32_t fontSize);
int64_t TopGap(int32_t fontSize, int32_t lh);
int64_t LineStep(int32_t fontSize, int32_t lh);
int32_t SaturateToInt32(int64_t value);
// The pen advance of one code unit: U+3000 full (half with the half-width-space flag), U+007F
// and above full except half-width katakana, everything else half.
int64_t CharAdvance(char16_t ch, int64_t full, bool halfWidthSpace);

struct TBreakFlags {
    uint8_t atLineStart = 1;
    uint8_t justBroken = 0;
    uint8_t pullBackNoStart = 0;
    uint8_t pullBackHanging = 0;
    uint8_t lineEnded = 0;  // set by every break that moved the pen; the log's line index reads it
};

// The pen and break state one layout runs on.
struct TLayoutCursor {
    int32_t x = 0;
    int32_t y = 0;
    int32_t indent = 0;
    int32_t lineCount = 0;
    int32_t savedX = 0;
    int32_t savedY = 0;
    TBreakFlags flags;
};

// The attributes the layout reads.
struct TLayoutParams {
    int32_t fontSize = 24;
    int32_t ls = 100;
    int32_t lh = 140;
    int32_t indentLeft = 0;
    int32_t indent1st = 0;
    int32_t areaLeft = 0;
    int32_t areaRight = 0;
    std::u16string_view indentHead;
    std::u16string_view indentTail;
    bool halfWidthSpace = false;
};

// Step one of placing a character: the pen, or the saved end of the previous line for a
// character that is pulled back. Clears the break flags either way.
TPoint BeginCharacter(TLayoutCursor& cursor, char16_t ch);
// The steps after drawing: advance, indents, the room test and the automatic break.
void EndCharacter(TLayoutCursor& cursor, const TLayoutParams& params, char16_t ch);
// An explicit line break; one right after an automatic break is swallowed.
void BreakLine(TLayoutCursor& cursor, const TLayoutParams& params);

// Where ruby over a character at (x, y) goes, and its width: w = units x top gap / 2.
struct TRubyPlace {
    int32_t x = 0;
    int32_t y = 0;
    int64_t width = 0;
    int64_t height = 0;  // the top gap
};
TRubyPlace PlaceRuby(int32_t x, int32_t y, int32_t fontSize, int32_t lh, size_t units);
