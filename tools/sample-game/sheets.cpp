#include "sheets.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "art_month.h"
#include "art_places.h"
#include "canvas.h"
#include "core/wide_string.h"
#include "game/name_entry_cells.h"

namespace sample {
namespace {

using S = State;
using A = Anchor;

// num1's cells 0-19 show this far below their places: the name plate's age and money digits
// stand where its second name line is, and lowered they stand on a line of their own under the
// names. The date plate's year (cells 0-9) has its plate lowered with it.
constexpr int kDigitDrop = 22;
// Cells 20-39 show less far down: the battle panels' numbers stand clear of their centred names,
// and the body panel, lowered with its measures, still ends with room for the names under its
// lower line above the command menu (y 206).
constexpr int kValueDrop = 16;

SheetSpec Sys(const std::string& name, int count, int w, int h, std::vector<CellRange> ranges = {},
              Style style = Style::Labelled) {
    SheetSpec s;
    s.sheet = "gd\\sys\\" + name + ".spd";
    s.texture = "gd\\sys\\" + name + ".png";
    s.count = count;
    s.w = w;
    s.h = h;
    s.style = style;
    s.ranges = std::move(ranges);
    return s;
}

SheetSpec In(const std::string& folder, const std::string& sheetFile, const std::string& textureFile,
             const std::string& label, int count, int w, int h, std::vector<CellRange> ranges = {}) {
    SheetSpec s = Sys(label, count, w, h, std::move(ranges));
    s.sheet = folder + "\\" + sheetFile;
    s.texture = folder + "\\" + textureFile;
    return s;
}

// Cells first..last say the word.
void Say(SheetSpec& s, int first, int last, const std::string& word) {
    if (s.words.size() < size_t(last + 1))
        s.words.resize(size_t(last + 1));
    for (int n = first; n <= last; ++n)
        s.words[size_t(n)] = word;
}

SheetSpec Said(SheetSpec s, std::vector<std::pair<std::vector<int>, std::string>> words) {
    for (const auto& [cells, word] : words)
        for (int n : cells)
            Say(s, n, n, word);
    return s;
}

// Cells first..last with one state and the sizes before.
CellRange St(int first, int last, State state) { return {first, last, 0, 0, state, A::TopLeft}; }

// The name-entry pages draw the cells the screen's own list names, at its sizes. The confirmation
// box writes its prompt at y 238, on the line of its choices (y 244): the choices and their
// highlights on the names page show below the prompt, in a box grown to hold them. The day's arrow
// stands at x 527: the daughter's, father's and final pages reach past it.
SheetSpec Entry(int sheet) {
    std::vector<CellRange> ranges;
    for (const TNameEntryCellSize& c : kNameEntryCellSizes) {
        if (c.sheet != sheet)
            continue;
        const bool choice =
            (sheet == 4 && c.cell >= 3 && c.cell <= 6) || (sheet == 0 && (c.cell == 9 || c.cell == 10));
        const bool page =
            (sheet == 1 && (c.cell == 2 || c.cell == 3)) || ((sheet == 3 || sheet == 5) && c.cell == 0);
        const int w = page ? 430 : c.w;
        const int h = sheet == 4 && c.cell == 1 ? c.h + 26 : c.h;
        // The blood type's highlight is a frame: the type it marks stays in sight.
        const State state = sheet == 1 && c.cell == 12 ? S::Frame : c.highlighted ? S::High : S::Normal;
        CellRange range{c.cell, c.cell, w, h, state, choice ? A::Lowered : A::TopLeft};
        // The father's arrow stands 100 pixels right of a field: it shows 40 nearer, after the
        // field's two digits (an age's tens field has its ones beside it), not under the next
        // field's name.
        if (sheet == 3 && c.cell == 13)
            range.dx = -40;
        // The final page covers the names page and the pages under it whole.
        if (sheet == 5 && c.cell == 0)
            range = {
                0, 0, 520, 380 - kSummaryTop, S::Normal, A::TopLeft, kSummaryLeft - 140, kSummaryTop - 80};
        ranges.push_back(range);
    }
    SheetSpec spec = Sys(kNameEntrySheetNames[sheet], 64, 96, 28, ranges);
    spec.paint = EntryArt(sheet);
    // Both confirmations answer yes on the left, no on the right; the final page asks its question
    // under the summary.
    if (sheet == 4 || sheet == 5)
        spec = Said(spec, {{{3, 4}, "YES"}, {{5, 6}, "NO"}});
    // The names page's highlights stand where the box's choices do.
    if (sheet == 0)
        spec = Said(spec, {{{9}, "YES"}, {{10}, "NO"}});
    return spec;
}

struct Colours {
    Rgba fill;
    Rgba edge;
};

Colours StateColours(State state) {
    // Dark enough that the screens' light texts read on them.
    switch (state) {
        case State::High:
        case State::Frame: return {{168, 92, 28, 255}, {255, 214, 150, 255}};
        case State::Down: return {{30, 108, 60, 255}, {150, 236, 170, 255}};
        case State::Off: return {{84, 84, 88, 255}, {160, 160, 166, 255}};
        case State::Light: return {{238, 228, 204, 255}, {140, 110, 70, 255}};
        default: return {{34, 48, 96, 255}, {120, 150, 214, 255}};
    }
}

// One colour per digit base (cells 0-9, 10-19, ...).
Rgba BaseColour(int base) {
    static const Rgba kBases[] = {
        {255, 255, 255, 255}, {255, 210, 80, 255},  {120, 230, 120, 255}, {120, 200, 255, 255},
        {255, 140, 200, 255}, {255, 255, 160, 255}, {130, 255, 220, 255}, {255, 120, 100, 255},
        {200, 160, 255, 255}, {255, 180, 120, 255}, {160, 160, 255, 255},
    };
    return kBases[base % 11];
}

struct CellInfo {
    int w = 0, h = 0;
    State state = State::Normal;
    Anchor anchor = Anchor::TopLeft;
    int dx = 0, dy = 0;
    int ax = 0, ay = 0;  // place in the atlas
};

// The word at the largest scale up to 2 (as the text buttons draw theirs) that fits, centred on the
// cell, or at its bottom when the cell is a tall panel.
void DrawWord(Canvas& atlas, const CellInfo& c, const std::string& word, Rgba ink) {
    const bool bottom = c.h >= 120;
    for (int scale = 2; scale >= 1; --scale) {
        const int tw = Canvas::TextWidth(word, scale) + 1;
        const int th = Canvas::TextHeight(scale) + 1;
        if (th > c.h - 4 || tw > c.w - 4)
            continue;
        const int tx = c.ax + (c.w - tw) / 2;
        const int ty = bottom ? c.ay + c.h - 2 * th - 4 : c.ay + (c.h - th) / 2;
        atlas.TextShadowed(tx, ty, word, ink, scale);
        return;
    }
}

void DrawCell(Canvas& atlas, const SheetSpec& spec, int n, const CellInfo& c) {
    if (spec.style == Style::Digits) {
        const Rgba colour = BaseColour(n / 10);
        atlas.Fill(c.ax, c.ay, c.w, c.h, {24, 24, 40, 255});
        atlas.TextCentred(c.ax, c.ay, c.w, c.h, std::to_string(n % 10), colour, 4);
        return;
    }
    const Colours colours = StateColours(c.state);
    if (c.state == State::Frame) {
        atlas.Border(c.ax, c.ay, c.w, c.h, colours.fill, 3);
        atlas.Border(c.ax + 1, c.ay + 1, c.w - 2, c.h - 2, colours.edge);
    } else {
        atlas.Gradient(c.ax, c.ay, c.w, c.h, Lighter(colours.fill, 12), Darker(colours.fill, 24));
        if (c.w >= 4 && c.h >= 4)
            atlas.Border(c.ax, c.ay, c.w, c.h, colours.edge);
    }
    // A cell says only what a player reads on it: its word, in ink by its state.
    const std::string word = CellWord(spec, n);
    if (!word.empty()) {
        const Rgba wordInk = c.state == State::Off ? Rgba{196, 196, 200, 255} : Rgba{255, 255, 255, 255};
        DrawWord(atlas, c, word, c.state == State::Light ? Rgba{60, 40, 20, 255} : wordInk);
    }
    if (spec.paint)
        spec.paint(atlas, n, c.ax, c.ay, c.w, c.h);
}

// The first `pieces` cells are a box cut in bands: top, middle (repeated) and bottom. They meet
// in one fill colour with no edge across, so the stacked box reads as one panel.
Painter BoxPieces(int pieces) {
    return [pieces](Canvas& atlas, int n, int x, int y, int w, int h) {
        if (n >= pieces)
            return;
        const Colours c = StateColours(State::Normal);
        const bool top = n == 0, bottom = n == pieces - 1;
        if (top)
            atlas.Gradient(x, y, w, h, Lighter(c.fill, 12), c.fill);
        else if (bottom)
            atlas.Gradient(x, y, w, h, c.fill, Darker(c.fill, 24));
        else
            atlas.Fill(x, y, w, h, c.fill);
        atlas.Fill(x, y, 1, h, c.edge);
        atlas.Fill(x + w - 1, y, 1, h, c.edge);
        if (top)
            atlas.Fill(x, y, w, 1, c.edge);
        if (bottom)
            atlas.Fill(x, y + h - 1, w, 1, c.edge);
    };
}

std::string ChipLine(int n, const CellInfo& c, const SheetSpec& spec) {
    int x = 0;
    int y = 0;
    if (spec.style == Style::Gauge) {
        // Every gauge stands at one place: the cell number is its position on the track.
        x = n - 112;
        y = 110;
    } else if (c.anchor == Anchor::Lowered) {
        y = 28;
    } else if (c.anchor == Anchor::LeftOf) {
        x = -c.w - 18;
        y = -c.h / 2;
    } else if (c.anchor != Anchor::TopLeft) {
        x = -c.w / 2;
        if (c.anchor == Anchor::Centre)
            y = -c.h / 2;
    }
    char line[96];
    std::snprintf(line, sizeof line, "Chip0=0,%d,%d,%d,%d,%d,%d", x + c.dx, y + c.dy, c.ax, c.ay, c.w, c.h);
    return line;
}

}  // namespace

std::vector<SheetSpec> AllSheets() {
    std::vector<SheetSpec> s;
    // Save and load: window, titles, ten rows in three forms, cancel.
    // The screen writes a saved row's subject on its left; an empty row says so.
    {
        SheetSpec save = Sys("w_save", 35, 280, 52,
                             {{0, 0, 600, 360, S::Normal, A::TopLeft},
                              {1, 2, 200, 28, S::Normal, A::TopLeft},
                              {3, 34, 280, 52, S::Normal, A::TopLeft},
                              St(13, 22, S::High),
                              St(23, 32, S::Off),
                              {33, 34, 96, 28, S::Normal, A::TopLeft},
                              St(34, 34, S::High)});
        Say(save, 1, 1, "SAVE");
        Say(save, 2, 2, "LOAD");
        Say(save, 23, 32, "EMPTY");
        Say(save, 33, 34, "CANCEL");
        s.push_back(save);
    }
    // Confirmation box: frame pieces stacked at 0, 46, 72 and 98 around x 0, wide enough for the
    // longest prompt (14 characters of 24 pixels); yes on the left, no 104 further right.
    {
        SheetSpec dialog = Said(Sys("w_dialg", 7, 72, 22,
                                    {{0, 0, 372, 46, S::Normal, A::CentreX},
                                     {1, 1, 372, 26, S::Normal, A::CentreX},
                                     {2, 2, 372, 40, S::Normal, A::CentreX},
                                     St(4, 4, S::High),
                                     St(6, 6, S::High)}),
                                {{{3, 4}, "YES"}, {{5, 6}, "NO"}});
        dialog.paint = BoxPieces(3);
        s.push_back(dialog);
    }
    // Date plate, read as "SATURDAY / APRIL 4 / 1440": the weekday on its top line, the month
    // from the plate's left edge to just left of the day's digits (x 133-187, y 30-60 on the
    // plate), room for the longest name, the year's lowered digits (x 52-108, y 45-60) under it.
    {
        SheetSpec date = Sys("w_date", 20, 44, 16,
                             {{0, 0, 192, 66, S::Normal, A::TopLeft},
                              {1, 7, 150, 18, S::Normal, A::TopLeft, -8, -41},
                              {8, 19, 124, 19, S::Normal, A::TopLeft, -82, -19}});
        date.paint = PaintDate;
        s.push_back(date);
    }
    s.push_back(Sys("num1", 110, 11, 15,
                    {{0, 19, 11, 15, S::Normal, A::TopLeft, 0, kDigitDrop},
                     {20, 39, 11, 15, S::Normal, A::TopLeft, 0, kValueDrop}},
                    Style::Digits));
    // The day on the date plate: its tens and ones stand 30 pixels apart, so its digits are tall
    // enough that they still read as one number.
    s.push_back(Sys("num2", 10, 24, 30, {}, Style::Digits));
    s.push_back(Sys("num3", 30, 14, 18, {}, Style::Digits));
    s.push_back(Sys("NUM4", 10, 20, 28, {}, Style::Digits));
    // Name plate (pale: its names are written in black from y 32 in it, the age and the money on
    // a line under them; its top 30 pixels stay bare, below the money window), the body panel and
    // the policy marks, lowered with their digits and so clear of the plate.
    // The body panel reaches down to the command menu's top (y 206) for the names under its lower
    // line of digits.
    {
        SheetSpec name = Sys("w_name", 6, 24, 20,
                             {{0, 0, 220, 44 + kDigitDrop, S::Light, A::TopLeft, 0, 30},
                              {1, 1, 200, 86, S::Normal, A::TopLeft, 0, kValueDrop},
                              {2, 5, 170, 12, S::Normal, A::TopLeft, 0, kValueDrop}});
        // The upbringing ($Policy) on a strip along the body panel's top, above the height's name.
        name = Said(name, {{{2}, "POLICY: GENTLE"},
                           {{3}, "POLICY: STRICT"},
                           {{4}, "POLICY: FREE"},
                           {{5}, "POLICY: BALANCED"}});
        name.paint = PaintPlates;
        s.push_back(name);
    }
    // At (425, 14) it ends at y 48, above the plate's first name line (y 51 on the screen); the
    // unit stands right of the ones digit.
    {
        SheetSpec money = Sys("w_money", 1, 186, 34, {{0, 0, 186, 34, S::Normal, A::TopLeft}});
        money.paint = PaintMoney;
        s.push_back(money);
    }
    // Options: labels (odd ones highlighted), close, title, choices as chosen, normal, cursor.
    {
        // Labels reach to the first choices; the choices fit the gaps between their places
        // (63 pixels in rows 0-2, 70 in the speed row, 92 in the display row). Each row's choices
        // show centred on their label's line (5 pixels above their places) and begin at x 299,
        // where the speed row's first one stands, so that they read as one column.
        std::vector<CellRange> r = {{0, 7, 180, 36, S::Normal, A::TopLeft},
                                    {8, 10, 120, 36, S::Normal, A::TopLeft},
                                    St(9, 9, S::High),
                                    St(10, 10, S::Down),
                                    {11, 11, 260, 40, S::Normal, A::TopLeft},
                                    {12, 17, 60, 24, S::Normal, A::TopLeft, 299 - 338, -5},
                                    {18, 26, 66, 24, S::Normal, A::TopLeft, 0, -5},
                                    {27, 32, 86, 24, S::Normal, A::TopLeft, 299 - 302, -5},
                                    {33, 34, 180, 36, S::Normal, A::TopLeft},
                                    St(34, 34, S::High)};
        for (int label = 1; label <= 7; label += 2)
            r.push_back(St(label, label, S::High));
        for (int c = 12; c <= 30; c += 3) {
            r.push_back(St(c, c, S::Down));
            r.push_back(St(c + 2, c + 2, S::High));
        }
        s.push_back(Said(Sys("w_opt", 35, 72, 24, r), {{{0, 1}, "MUSIC"},
                                                       {{2, 3}, "SOUNDS"},
                                                       {{4, 5}, "VOICE"},
                                                       {{6, 7}, "TEXT SPEED"},
                                                       {{33, 34}, "DISPLAY"},
                                                       {{8, 9, 10}, "CLOSE"},
                                                       {{11}, "OPTIONS"},
                                                       {{12, 13, 14}, "ON"},
                                                       {{15, 16, 17}, "OFF"},
                                                       {{18, 19, 20}, "FAST"},
                                                       {{21, 22, 23}, "MID"},
                                                       {{24, 25, 26}, "SLOW"},
                                                       {{27, 28, 29}, "FULL"},
                                                       {{30, 31, 32}, "WINDOW"}}));
    }
    {
        std::vector<CellRange> r;
        for (int b = 0; b < 7; ++b) {
            r.push_back(St(4 * b + 1, 4 * b + 1, S::High));
            r.push_back(St(4 * b + 2, 4 * b + 2, S::Down));
            r.push_back(St(4 * b + 3, 4 * b + 3, S::Off));
        }
        // The panel stands at x 470 with its right column 101 further: 67 pixels to the edge. The
        // wide button, 50 in, reaches to 638.
        r.insert(r.begin(), {24, 27, 118, 30, S::Normal, A::TopLeft});
        SheetSpec cmd = Sys("w_cmd", 28, 67, 30, r);
        const char* const kCommands[] = {"PLAN", "SHOP", "TOWN", "STATS", "FIGHT", "SAVE", "SYSTEM"};
        for (int b = 0; b < 7; ++b)
            Say(cmd, 4 * b, 4 * b + 3, kCommands[b]);
        s.push_back(cmd);
    }
    // Calendar, months, day numbers, item frame, activity icons, item cursor. A day's number and
    // its icon share a place (12, 4) into the day's 41-pixel place on the grid: the number is the
    // day's box with its number in the top left, open inside so that the icon, drawn before it,
    // shows in its lower right. Only the month's days have boxes: the ground has none. The panel
    // draws the same icons on their frames, and its cursor as a bar under the icon (drawn after
    // it, a cursor over it would hide it).
    {
        SheetSpec cal = Sys("w_schd1", 72, 26, 26,
                            {{0, 0, 310, 320, S::Normal, A::TopLeft},
                             {1, 12, 150, 22, S::Normal, A::TopLeft},
                             {13, 43, 39, 39, S::Normal, A::TopLeft, -10, -3},
                             {44, 44, 32, 38, S::Normal, A::TopLeft},
                             {45, 68, 24, 24, S::Normal, A::TopLeft, 4, 7},
                             {70, 71, 36, 6, S::High, A::TopLeft, -2, 32},
                             St(71, 71, S::Down)});
        cal.paint = PaintCalendar;
        s.push_back(cal);
    }
    // The sign stands 13 pixels left of the cost's leading digit and reads as what the day does
    // to the money: earned (21) or paid (22), in front of the digits and "G/DAY".
    s.push_back(Said(Sys("w_schd2", 24, 64, 22,
                         {{0, 2, 290, 380, S::Normal, A::TopLeft},
                          {3, 17, 64, 22, S::Normal, A::TopLeft},
                          St(3, 8, S::High),
                          St(6, 8, S::Down),
                          St(15, 17, S::Off),
                          {18, 20, 68, 24, S::Normal, A::TopLeft},
                          St(19, 19, S::High),
                          St(20, 20, S::Down),
                          {21, 22, 28, 16, S::Down, A::TopLeft, -16, 0},
                          St(22, 22, S::High),
                          {23, 23, 40, 16, S::Normal, A::TopLeft}}),
                     {{{3, 6, 9, 12, 15}, "STUDY"},
                      {{4, 7, 10, 13, 16}, "WORK"},
                      {{5, 8, 11, 14, 17}, "REST"},
                      {{18, 19, 20}, "CLOSE"},
                      {{21}, "EARN"},
                      {{22}, "PAY"},
                      {{23}, "G/DAY"}}));
    // The activity picture: a strip above the item grid, left of the cost's sign (x 503 for four
    // digits).
    {
        SheetSpec picture =
            Sys("w_schd3", 84, 140, 30, {{0, 83, 140, 30, S::Normal, A::TopLeft}, St(42, 83, S::Down)});
        picture.paint = PaintPicture;
        s.push_back(picture);
    }
    // Parameter labels end left of the digits that stand at their place. The bar is one pixel
    // wide and grows by a sixteenth of the value: 62 pixels for 999, so that from the right
    // column's place (x 549) it still ends inside the screen. The right column's labels reach
    // further left (the longest name); the left column's (placed at x 120) begin at x 6, clear of
    // the background's four-pixel frame.
    {
        SheetSpec stat = Sys("w_stat1", 19, 100, 20,
                             {{0, 12, 112, 20, S::Normal, A::LeftOf},
                              {13, 17, 96, 20, S::Normal, A::LeftOf},
                              {18, 18, 1, 6, S::Normal, A::TopLeft}});
        const char* const kParams[18] = {"HEALTH", "STRENGTH", "INTELLECT", "MANNERS", "CHARM",    "KINDNESS",
                                         "ART",    "MUSIC",    "COOKING",   "STRESS",  "FIGHTING", "FAME",
                                         "MOOD",   "HEIGHT",   "WEIGHT",    "BUST",    "WAIST",    "HIPS"};
        for (int n = 0; n < 18; ++n)
            Say(stat, n, n, kParams[n]);
        // The bar: lit along its top, shaded along its bottom.
        stat.paint = [](Canvas& atlas, int n, int x, int y, int w, int h) {
            if (n == 18)
                atlas.Gradient(x, y, w, h, {200, 220, 255, 255}, {60, 90, 170, 255});
        };
        s.push_back(stat);
    }
    // The status card: its labels beside and over the birthday's digits; the blood marks.
    {
        SheetSpec card =
            Said(Sys("w_stat2", 5, 30, 20,
                     {{0, 0, 200, 70, S::Normal, A::TopLeft}, {1, 4, 30, 20, S::High, A::TopLeft}}),
                 {{{1}, "A"}, {{2}, "B"}, {{3}, "O"}, {{4}, "AB"}});
        card.paint = PaintCard;
        s.push_back(card);
    }
    {
        SheetSpec title =
            Sys("tmenu2", 12, 180, 24,
                {{0, 11, 180, 24, S::Normal, A::CentreX}, St(0, 3, S::High), St(8, 11, S::Off)});
        const char* const kEntries[] = {"NEW GAME", "LOAD", "OPTIONS", "ALBUM"};
        for (int n = 0; n < 12; ++n)
            Say(title, n, n, kEntries[n % 4]);
        s.push_back(title);
    }
    {
        // The name of the place under the cursor, just above its pin and clear of the names on
        // the ground.
        std::vector<CellRange> r;
        for (const MapPin& pin : kMapPins)
            r.push_back({pin.labelCell, pin.labelCell, 88, 20, S::Normal, A::CentreX, 12 + pin.captionDx,
                         kCaptionDrop});
        SheetSpec map1 = Sys("w_map1", 17, 88, 20, r);
        for (int n = 0; n < 17; ++n)
            Say(map1, n, n, kPlaceNames[n]);
        s.push_back(map1);
    }
    {
        // The way out, and one pin a place: lit under the cursor, green once chosen. The way out
        // shows 14 pixels left of its place (558, 404), clear of the map's frame.
        SheetSpec map2 = Sys("w_map2", 6, 24, 24,
                             {{0, 2, 80, 28, S::Normal, A::TopLeft, -14, 0},
                              St(1, 1, S::High),
                              St(2, 2, S::Down),
                              {3, 5, 24, 24, S::Normal, A::TopLeft},
                              St(4, 4, S::High),
                              St(5, 5, S::Down)});
        Say(map2, 0, 2, "LEAVE");
        map2.blinkAnimations = true;
        map2.paint = MapMarkers();
        s.push_back(map2);
    }
    {
        // Arrows, the way out, the gold mark after each price and one picture an item kind.
        SheetSpec shop = Sys("w_shop", 14, 32, 32,
                             {{0, 0, 360, 270, S::Normal, A::TopLeft},
                              {1, 2, 28, 16, S::Normal, A::TopLeft},
                              {3, 5, 60, 28, S::Normal, A::TopLeft},
                              St(4, 4, S::High),
                              St(5, 5, S::Down),
                              {6, 6, 12, 16, S::Normal, A::TopLeft},
                              {7, 12, 32, 32, S::Normal, A::TopLeft},
                              // The row highlight, left of the row's price digits.
                              {13, 13, 210, 34, S::High, A::TopLeft}});
        shop = Said(shop, {{{3, 4, 5}, "LEAVE"}, {{6}, "G"}});
        shop.paint = ShopArt();
        s.push_back(shop);
    }
    for (int e = 0; e < int(std::size(kNameEntrySheetNames)); ++e)
        s.push_back(Entry(e));

    // Album: one unused sheet, the background, the buttons, and one thumbnail sheet a picture.
    s.push_back(In("gd\\al", "ALBUM1.SPD", "ALBUM1.PNG", "ALBUM1", 1, 64, 32));
    {
        SheetSpec ground = In("gd\\al", "album2.spd", "album2.png", "ALBUM2", 1, 640, 480);
        ground.paint = AlbumGround();
        s.push_back(ground);
    }
    // Thumbnails 116 wide leave the page arrows (x 81 and 523) free; the selection is an outline.
    // The tabs (placed at x 141, 311 and 481) show over the grid's three columns (x 124, 264 and
    // 404), as wide as a thumbnail, and the title plate over the grid's whole width.
    {
        constexpr int kColumns[3] = {124, 264, 404}, kTabs[3] = {141, 311, 481}, kMarks[3] = {53, 222, 392};
        std::vector<CellRange> r = {{12, 12, 118, 86, S::Frame, A::TopLeft},
                                    {13, 14, 36, 36, S::Normal, A::TopLeft},
                                    {15, 18, 40, 20, S::Normal, A::TopLeft},
                                    {19, 21, 100, 30, S::Normal, A::TopLeft},
                                    St(20, 20, S::High),
                                    St(21, 21, S::Down)};
        for (int cell = 0; cell < 12; ++cell) {
            const int tab = cell % 3;
            const State state = cell / 3 == 1 || cell / 3 == 3 ? S::High : S::Normal;
            r.push_back({cell, cell, 116, 24, state, A::TopLeft, kColumns[tab] - kTabs[tab], 0});
        }
        // The current category's title: one plate, whichever of the marks' places shows it.
        for (int tab = 0; tab < 3; ++tab)
            r.push_back({22 + tab, 22 + tab, 396, 20, S::Normal, A::TopLeft, kColumns[0] - kMarks[tab], 0});
        s.push_back(Said(In("gd\\al", "ALBUM3.SPD", "ALBUM3.PNG", "ALBUM3", 25, 150, 24, r),
                         {{{0, 3, 6, 9}, "EVENTS"},
                          {{1, 4, 7, 10}, "HOLIDAYS"},
                          {{2, 5, 8, 11}, "ENDINGS"},
                          {{13}, "<"},
                          {{14}, ">"},
                          {{19, 20, 21}, "CLOSE"},
                          {{22}, "ALBUM: EVENTS"},
                          {{23}, "ALBUM: HOLIDAYS"},
                          {{24}, "ALBUM: ENDINGS"}}));
    }
    s.push_back(Said(In("gd\\al", "S_00.SPD", "S_00.PNG", "S_00", 1, 116, 84, {St(0, 0, S::Off)}),
                     {{{0}, "LOCKED"}}));
    for (int e = 1; e <= 12; ++e) {
        char name[16];
        std::snprintf(name, sizeof name, "s_ev%02d", e);
        SheetSpec picture = In("gd\\al", std::string(name) + ".spd", std::string(name) + ".png", name, 1, 116,
                               84, {{0, 0, 116, 84, S::Normal, A::TopLeft}});
        picture.paint = EventPicture(e);
        s.push_back(picture);
    }

    // Battle sheets, members of the "gd\har" archive.
    s.push_back(
        // The turn list's frame around its eight faces; frame and faces stand 108 pixels below
        // their places, clear of the two status panels (down to y 116).
        In("gd\\har", "hb1.spd", "hb1.png", "hb1", 1, 364, 304,
           {{0, 0, 364, 304, S::Normal, A::Centre, 0, 108}}));
    s.back().paint = TurnFrame();
    {
        SheetSpec hb2 = In("gd\\har", "hb2.spd", "hb2.png", "hb2", 204, 24, 9);
        hb2.style = Style::Gauge;
        hb2.paint = TurnGauge();
        s.push_back(hb2);
    }
    // A status panel: the name on its top line, the HP bar and digits under it, the four values
    // at the bottom (the bar lowered with the digits).
    {
        SheetSpec panel = In("gd\\har", "hb3.spd", "hb3.png", "hb3", 2, 244, 86 + kValueDrop,
                             {{1, 1, 8, 8, S::High, A::TopLeft, 0, kValueDrop}});
        panel.paint = BattlePanel();
        s.push_back(panel);
    }
    {
        // The heroine's faces by age (who 0) and the opponent's; the defeated forms greyed.
        SheetSpec faces = In("gd\\har", "h_face.spd", "h_face.png", "h_face", 32, 64, 64,
                             {{0, 31, 64, 64, S::Normal, A::TopLeft, 0, 108}, St(16, 31, S::Off)});
        faces.paint = BattleFaces();
        s.push_back(faces);
    }
    return s;
}

std::string CellWord(const SheetSpec& spec, int n) {
    return n >= 0 && size_t(n) < spec.words.size() ? spec.words[size_t(n)] : std::string();
}

BuiltSheet BuildSheet(const SheetSpec& spec) {
    std::vector<CellInfo> cells(static_cast<size_t>(spec.count));
    for (int n = 0; n < spec.count; ++n) {
        CellInfo& c = cells[n];
        c.w = spec.w;
        c.h = spec.h;
        for (const CellRange& r : spec.ranges) {
            if (n < r.first || n > r.last)
                continue;
            if (r.w > 0) {
                c.w = r.w;
                c.h = r.h;
                c.anchor = r.anchor;
                c.dx = r.dx;
                c.dy = r.dy;
            }
            c.state = r.state;
        }
    }
    // Shelves in cell order, two pixels apart, so the atlas reads like the cell list.
    constexpr int kGap = 2;
    constexpr int kShelf = 1024;
    int x = 0, y = 0, shelfHeight = 0, width = 0;
    for (CellInfo& c : cells) {
        if (x > 0 && x + c.w > kShelf) {
            x = 0;
            y += shelfHeight + kGap;
            shelfHeight = 0;
        }
        c.ax = x;
        c.ay = y;
        x += c.w + kGap;
        shelfHeight = std::max(shelfHeight, c.h);
        width = std::max(width, c.ax + c.w);
    }
    const int height = y + shelfHeight;

    BuiltSheet out;
    Canvas atlas(width, height);
    for (int n = 0; n < spec.count; ++n)
        DrawCell(atlas, spec, n, cells[n]);
    out.atlas = atlas.Png(true);
    // A cell that lets the screen show through (a frame's or a box's inside).
    const auto seeThrough = [&atlas](const CellInfo& c) {
        for (int j = c.ay; j < c.ay + c.h; ++j)
            for (int i = c.ax; i < c.ax + c.w; ++i)
                if (atlas.At(i, j).a < 255)
                    return true;
        return false;
    };
    if (std::any_of(cells.begin(), cells.end(), seeThrough))
        out.alpha = atlas.AlphaPng();
    out.atlasWidth = width;
    out.atlasHeight = height;

    const int animations = spec.blinkAnimations ? spec.count : 0;
    std::vector<std::string> lines = {"[FileInfo]",
                                      "kind=WSD",
                                      "numTexture=1",
                                      "numCharactor=" + std::to_string(spec.count),
                                      "numAnimation=" + std::to_string(animations),
                                      "[Texture]",
                                      "File0=" + spec.texture};
    for (int n = 0; n < spec.count; ++n) {
        lines.push_back("[Charactor_" + std::to_string(n) + "]");
        lines.push_back("numChip=1");
        lines.push_back(ChipLine(n, cells[n], spec));
    }
    for (int n = 0; n < animations; ++n) {
        const std::string cell = std::to_string(n);
        lines.push_back("[Animation_" + cell + "]");
        if (n == 2 || n == 5) {
            // Pressed close button and chosen marker: blink four times, then stay shown.
            lines.push_back("comment=blink four times and end");
            lines.push_back("Step0=for,4");
            lines.push_back("Step1=mark");
            lines.push_back("Step2=time,3," + cell);
            lines.push_back("Step3=hide");
            lines.push_back("Step4=time,3," + cell);
            lines.push_back("Step5=show");
            lines.push_back("Step6=next");
            lines.push_back("Step7=end");
        } else {
            lines.push_back("comment=show the cell and end");
            lines.push_back("Step0=time,0," + cell);
            lines.push_back("Step1=end");
        }
    }
    out.wsd = Utf16File(lines);
    return out;
}

std::vector<uint8_t> Utf16File(const std::vector<std::string>& lines) {
    std::vector<uint8_t> out = {0xFF, 0xFE};
    for (const std::string& line : lines) {
        for (char16_t u : Utf8ToUtf16(line + "\r\n")) {
            out.push_back(static_cast<uint8_t>(u));
            out.push_back(static_cast<uint8_t>(u >> 8));
        }
    }
    return out;
}

}  // namespace sample
