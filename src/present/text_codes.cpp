/*
 * Splits text with backslash codes into calls on a handler, and does the arithmetic that places
 * the resulting characters in lines. ParseTextCodes stops before a code whose end has not arrived
 * and reports how far it got, so parsing can resume from there. On the layout side, BeginCharacter
 * gives the position of a character and EndCharacter moves the pen and may break the line; they
 * must be called in pairs, because the flags and saved position left by one EndCharacter are used
 * by the next BeginCharacter. Sums are done in 64 bits and cursor values are clamped to 32.
 */
#include "present/text_codes.h"

#include <algorithm>
#include <limits>

namespace text_codes {
const std::u16string_view kNoStart =
    u"\u2026\u2025\u30FB\u30FC\u2015\uFF5E\u3001\u3002\uFF0C\uFF0E\uFF01\uFF1F\u300D\u300F\uFF09\uFF3D"
    u"\uFF5D\u3009\u300B\u3015\u3011\u2019\u201D\u301F\u309B\u309C\u3041\u3043\u3045\u3047\u3049\u3063"
    u"\u3083\u3085\u3087\u308E\u30A1\u30A3\u30A5\u30A7\u30A9\u30C3\u30E3\u30E5\u30E7\u30EE\u3005";
const std::u16string_view kNoEnd =
    u"\u300C\u300E\uFF08\uFF3B\uFF5B\u3008\u300A\u3014\u3010\u2018\u201C\u301D";
// A subset of kNoStart that is still pulled back when just one cell is left.
const std::u16string_view kHanging =
    u"\u3002\uFF0E\u300D\u300F\uFF09\uFF3D\uFF5D\u3009\u300B\u3015\u3011\u2019\u201D\u301F\u309B\u309C";
}  // namespace text_codes

namespace {

constexpr char16_t kOpen = u'(';
constexpr char16_t kClose = u')';
constexpr char16_t kColon = u':';
constexpr char16_t kRubySeparator = u'-';
constexpr char16_t kFirstLetter = u'A';
constexpr char16_t kLastLetter = u'y';
constexpr char16_t kHalfKanaFirst = 0xFF61;
constexpr char16_t kHalfKanaLast = 0xFF9F;
constexpr char16_t kFirstWide = 0x7F;
constexpr int64_t kTopGapCap = 50;

bool Contains(std::u16string_view set, char16_t ch) { return set.find(ch) != std::u16string_view::npos; }

int DigitValue(char16_t c, int base) {
    int v = -1;
    if (c >= u'0' && c <= u'9')
        v = c - u'0';
    else if (c >= u'a' && c <= u'f')
        v = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
        v = c - u'A' + 10;
    return v < base ? v : -1;
}

// A number of the text form: an optional sign and digits, read into 64 bits (wrapping), the
// rest ignored.
uint64_t ParseTextNumber(std::u16string_view s, int base) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+'))
        negative = s[i++] == u'-';
    uint64_t value = 0;
    for (; i < s.size(); ++i) {
        const int d = DigitValue(s[i], base);
        if (d < 0)
            break;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    // "-5" becomes a wrapped 64-bit value whose low 16 bits Signed16 turns back into -5; text
    // without digits gives 0.
    return negative ? 0 - value : value;
}

int32_t Signed16(uint64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF)); }

// kDone: the code is complete and the position moved past it. kWait: the text ends inside it, and
// Run stops before its backslash. kDrop: not a valid code, and only the backslash and letter are
// skipped.
enum class Arg { kDone, kWait, kDrop };

class Parser {
public:
    Parser(std::u16string_view text, TTextCodeHandler& handler) : t_(text), h_(handler) {}

    // With "ab\s(2" this reports two characters and consumed 2, the index of the backslash. When
    // the closing bracket arrives, the code can be read again from there as a whole.
    TParseResult Run() {
        TParseResult r;
        size_t i = 0;
        while (i < t_.size()) {
            const char16_t ch = t_[i];
            if (ch != text_codes::kBackslash) {
                h_.OnCharacter(ch);
                ++r.characters;
                h_.OnItemEnd(++i);
                continue;
            }
            if (i + 1 >= t_.size())
                break;  // the letter has not arrived yet
            const char16_t letter = t_[i + 1];
            if (letter == text_codes::kBackslash) {
                h_.OnCharacter(text_codes::kBackslash);
                ++r.characters;
                i += 2;
                h_.OnItemEnd(i);
                continue;
            }
            size_t next = i + 2;
            const Arg a = Code(letter, next);
            if (a == Arg::kWait)
                break;
            // A dropped code gives its argument back to the text: "\m5" has no bracket or colon,
            // so "5" comes out as an ordinary character.
            i = a == Arg::kDrop ? i + 2 : next;
            h_.OnItemEnd(i);
        }
        r.consumed = i;
        return r;
    }

private:
    // The text form at p: the units up to ")", p moved behind it.
    Arg TextArg(size_t& p, std::u16string_view& out) const {
        if (p >= t_.size())
            return Arg::kWait;
        if (t_[p] != kOpen)
            return Arg::kDrop;
        const size_t close = t_.find(kClose, p + 1);
        if (close == std::u16string_view::npos)
            return Arg::kWait;
        out = t_.substr(p + 1, close - p - 1);
        p = close + 1;
        return Arg::kDone;
    }

    // Raw units at p (low unit first), or after a colon when colon is set.
    Arg RawArg(size_t& p, int units, uint32_t& out) const {
        if (p + static_cast<size_t>(units) > t_.size())
            return Arg::kWait;
        out = t_[p];
        if (units == 2)
            out |= static_cast<uint32_t>(t_[p + 1]) << 16;
        p += static_cast<size_t>(units);
        return Arg::kDone;
    }

    // Text form in the base, colon form or raw form.
    Arg NumberArg(size_t& p, int units, int base, bool rawAllowed, uint64_t& out) const {
        if (p >= t_.size())
            return Arg::kWait;
        uint32_t raw = 0;
        // Tested before the raw form, so a raw unit of 40 or 58 would be read as "(" or ":"; such
        // a value needs the colon form.
        if (t_[p] == kOpen) {
            std::u16string_view s;
            const Arg a = TextArg(p, s);
            if (a == Arg::kDone)
                out = ParseTextNumber(s, base);
            return a;
        }
        if (t_[p] == kColon) {
            size_t q = p + 1;
            const Arg a = RawArg(q, units, raw);
            if (a == Arg::kDone) {
                p = q;
                out = raw;
            }
            return a;
        }
        if (!rawAllowed)
            return Arg::kDrop;
        const Arg a = RawArg(p, units, raw);
        out = raw;
        return a;
    }

    Arg Code(char16_t letter, size_t& p) {
        if (letter < kFirstLetter || letter > kLastLetter)
            return Arg::kDrop;
        uint64_t n = 0;
        uint32_t raw = 0;
        std::u16string_view s;
        Arg a = Arg::kDone;
        switch (letter) {
            case u'b':
            case u'B': h_.OnFontBit(0x1, letter == u'b'); break;
            case u'i':
            case u'I': h_.OnFontBit(0x2, letter == u'i'); break;
            case u'u':
            case u'U': h_.OnFontBit(0x4, letter == u'u'); break;
            case u'g':
            case u'G': h_.OnFontBit(0x10, letter == u'g'); break;
            case u'a':
            case u'A': h_.OnFontBit(0x20, letter == u'a'); break;
            case u'l':
            case u'L': h_.OnFontBit(0x200, letter == u'l'); break;
            // The other way round from the letters above: here the capital switches on.
            case u'q':
            case u'Q': h_.OnIntervalEnable(letter == u'Q'); break;
            case u'n': h_.OnLineBreak(); break;
            case u'c':
                if ((a = NumberArg(p, 2, 16, true, n)) == Arg::kDone)
                    h_.OnColor(static_cast<uint32_t>(n));
                break;
            case u'k':
                if ((a = NumberArg(p, 2, 16, true, n)) == Arg::kDone)
                    h_.OnBkCol(static_cast<uint32_t>(n));
                break;
            case u's':
                if ((a = NumberArg(p, 1, 10, true, n)) == Arg::kDone)
                    h_.OnFontSize(Signed16(n));
                break;
            case u'm':
                if ((a = NumberArg(p, 1, 10, false, n)) == Arg::kDone)
                    h_.OnInterval(Signed16(n));
                break;
            case u'f':
                if ((a = TextArg(p, s)) == Arg::kDone && !s.empty())
                    h_.OnFont(s);
                break;
            case u't':
                if ((a = TextArg(p, s)) == Arg::kDone)
                    h_.OnIndentHead(s);
                break;
            case u'T':
                if ((a = TextArg(p, s)) == Arg::kDone)
                    h_.OnIndentTail(s);
                break;
            case u'v':
                if ((a = TextArg(p, s)) == Arg::kDone && !s.empty())
                    h_.OnVoiceMark(s);
                break;
            case u'r':
                if ((a = TextArg(p, s)) == Arg::kDone)
                    Ruby(s);
                break;
            // These four take one raw unit and have no bracket form: a "(" here is simply the
            // value 40.
            case u'w':
            case u'h':
            case u'x':
            case u'y':
                if ((a = RawArg(p, 1, raw)) == Arg::kDone) {
                    const int32_t v = Signed16(raw);
                    if (letter == u'w')
                        h_.OnLS(v);
                    else if (letter == u'h')
                        h_.OnLH(v);
                    else if (letter == u'x')
                        h_.OnPenX(v);
                    else
                        h_.OnPenY(v);
                }
                break;
            default: return Arg::kDrop;
        }
        return a;
    }

    // "a-b" gives two calls and "a--b" three, the middle one empty; a trailing separator adds
    // none.
    void Ruby(std::u16string_view s) {
        size_t start = 0;
        for (;;) {
            const size_t dash = s.find(kRubySeparator, start);
            if (dash == std::u16string_view::npos)
                break;
            h_.OnRuby(s.substr(start, dash - start));
            start = dash + 1;
        }
        if (start < s.size())
            h_.OnRuby(s.substr(start));
    }

    std::u16string_view t_;
    TTextCodeHandler& h_;
};

}  // namespace

bool IsNoStartChar(char16_t ch) { return Contains(text_codes::kNoStart, ch); }
bool IsNoEndChar(char16_t ch) { return Contains(text_codes::kNoEnd, ch); }
bool IsHangingChar(char16_t ch) { return Contains(text_codes::kHanging, ch); }

// The strings passed to the handler are views into text and are valid only as long as it is.
TParseResult ParseTextCodes(std::u16string_view text, TTextCodeHandler& handler) {
    return Parser(text, handler).Run();
}

int64_t FullAdvance(int32_t ls, int32_t fontSize) { return int64_t{ls} * fontSize / 100; }

// The part of the line height above 100 percent, capped at half the font size: size 24 gives 7 at
// lh 130 and 12 at lh 200. Below 100 it is negative.
int64_t TopGap(int32_t fontSize, int32_t lh) {
    return int64_t{fontSize} * std::min<int64_t>(int64_t{lh} - 100, kTopGapCap) / 100;
}

int64_t LineStep(int32_t fontSize, int32_t lh) { return int64_t{fontSize} * lh / 100; }

int32_t SaturateToInt32(int64_t value) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int64_t CharAdvance(char16_t ch, int64_t full, bool halfWidthSpace) {
    if (ch == text_codes::kIdeographicSpace)
        return halfWidthSpace ? full / 2 : full;
    // Units below 0x7F and half-width katakana take half a cell, the rest a full one; a cell of 27
    // halves to 13.
    if (ch >= kFirstWide && !(ch >= kHalfKanaFirst && ch <= kHalfKanaLast))
        return full;
    return full / 2;
}

// A character that may not start a line returns to the place saved before the break, and the line
// count goes back with it. EndCharacter then measures the old line again and may break it once
// more.
TPoint BeginCharacter(TLayoutCursor& c, char16_t ch) {
    if ((c.flags.pullBackNoStart && IsNoStartChar(ch)) || (c.flags.pullBackHanging && IsHangingChar(ch))) {
        c.x = c.savedX;
        c.y = c.savedY;
        c.lineCount = SaturateToInt32(int64_t{c.lineCount} - 1);
    }
    // Cleared after a pull-back too: a flag left set would swallow the next explicit break.
    c.flags.atLineStart = 0;
    c.flags.justBroken = 0;
    c.flags.pullBackNoStart = 0;
    c.flags.pullBackHanging = 0;
    return {c.x, c.y};
}

namespace {
void MovePenToNextLine(TLayoutCursor& c, const TLayoutParams& p) {
    // The new line starts at the indent, but a pen already standing there goes to indentLeft, so a
    // second break in a row leaves the indent.
    c.x = c.x == c.indent ? p.indentLeft : c.indent;
    c.y = SaturateToInt32(c.y + LineStep(p.fontSize, p.lh));
    c.lineCount = SaturateToInt32(int64_t{c.lineCount} + 1);
}
}  // namespace

void EndCharacter(TLayoutCursor& c, const TLayoutParams& p, char16_t ch) {
    const int64_t full = FullAdvance(p.ls, p.fontSize);
    c.x = SaturateToInt32(c.x + CharAdvance(ch, full, p.halfWidthSpace));
    // A tail character restores the first indent; a head character sets it to the pen, which has
    // already moved past it, so later lines align behind that character.
    if (Contains(p.indentTail, ch))
        c.indent = p.indent1st;
    else if (Contains(p.indentHead, ch))
        c.indent = c.x;
    // Without a positive cell there is no room to count: the line never breaks by itself.
    if (full <= 0)
        return;
    // Counts the full cells left; fewer than three end the line, which keeps up to two in reserve
    // for characters pulled back. With a cell of 20, areaLeft 0 and areaRight 100, x at 60 leaves
    // 2 and breaks. A no-start character then goes back to 60, leaving 1 and breaking again, after
    // which one from kHanging can still take 80.
    const int64_t room = (int64_t{p.areaRight} - c.x - p.areaLeft) / full;
    if (room >= 3)
        return;
    c.savedX = c.x;
    c.savedY = c.y;
    if (IsNoEndChar(ch) && room > 0)
        return;  // the bracket stays and the line runs on with the next character
    MovePenToNextLine(c, p);
    c.flags.pullBackNoStart = room >= 2;
    c.flags.pullBackHanging = room >= 1;
    c.flags.atLineStart = 1;
    c.flags.justBroken = 1;
    c.flags.lineEnded = 1;
}

void BreakLine(TLayoutCursor& c, const TLayoutParams& p) {
    // An explicit break right after an automatic one adds no second line; justBroken is cleared,
    // so another explicit break does.
    if (!c.flags.justBroken) {
        MovePenToNextLine(c, p);
        c.flags.lineEnded = 1;
    }
    c.flags.atLineStart = 1;
    c.flags.justBroken = 0;
}

TRubyPlace PlaceRuby(int32_t x, int32_t y, int32_t fontSize, int32_t lh, size_t units) {
    TRubyPlace r;
    r.height = TopGap(fontSize, lh);
    // Each unit is half as wide as the gap is high. At size 24 and lh 150 the height is 12, and 6
    // units are 36 wide, which puts the start 6 to the left of x.
    r.width = static_cast<int64_t>(std::min<size_t>(units, 1u << 30)) * r.height / 2;
    r.x = SaturateToInt32(x + (int64_t{fontSize} - r.width) / 2);
    r.y = SaturateToInt32(y - r.height);
    return r;
}
