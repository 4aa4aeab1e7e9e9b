#include "sheets.h"

#include <algorithm>
#include <cstdio>

#include "canvas.h"
#include "core/wide_string.h"
#include "game/name_entry_cells.h"

namespace sample {
namespace {

using S = State;
using A = Anchor;

SheetSpec Sys(const std::string& name, int count, int w, int h, std::vector<CellRange> ranges = {},
              Style style = Style::Labelled) {
    SheetSpec s;
    s.sheet = "gd\\sys\\" + name + ".spd";
    s.texture = "gd\\sys\\" + name + ".png";
    s.label = name;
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

// Cells first..last with one state and the sizes before.
CellRange St(int first, int last, State state) { return {first, last, 0, 0, state, A::TopLeft}; }

// The name-entry pages draw the cells the screen's own list names, at its sizes. The confirmation
// box writes its prompt at y 238, on the line of its choices (y 244): the choices and their
// highlights on the names page show below the prompt, in a box grown to hold them. The day's arrow
// stands at x 527: the daughter's, father's and final pages reach past it. The field highlights keep
// their tags clear of the digits they mark.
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
        const Tag tag = sheet == 1 && c.cell == 11   ? Tag::Number
                        : sheet == 3 && c.cell == 11 ? Tag::None
                                                     : Tag::TopRight;
        ranges.push_back({c.cell, c.cell, w, h, c.highlighted ? S::High : S::Normal,
                          choice ? A::Lowered : A::TopLeft, tag});
    }
    return Sys(kNameEntrySheetNames[sheet], 64, 96, 28, ranges);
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
    Tag tag = Tag::TopRight;
    int ax = 0, ay = 0;  // place in the atlas
};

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
    // A small tag in one corner names the cell, out of the way of what the screens draw on it;
    // a narrow cell keeps its number, a cell too small for that stays a plain box.
    const bool light = c.state == State::Light;
    const Rgba ink = light ? Rgba{96, 64, 32, 255} : Rgba{226, 232, 244, 255};
    const int room = c.w - 4;
    if (c.tag == Tag::None || c.h < Canvas::TextHeight() + 4)
        return;
    std::string tag = c.tag == Tag::Number ? std::to_string(n) : spec.label + " " + std::to_string(n);
    if (Canvas::TextWidth(tag) > room)
        tag = std::to_string(n);
    if (Canvas::TextWidth(tag) > room)
        return;
    const int tx = c.ax + c.w - 2 - Canvas::TextWidth(tag);
    const int ty = c.tag == Tag::BottomRight ? c.ay + c.h - 2 - Canvas::TextHeight() : c.ay + 2;
    atlas.Text(tx, ty, tag, ink);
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
    std::snprintf(line, sizeof line, "Chip0=0,%d,%d,%d,%d,%d,%d", x, y, c.ax, c.ay, c.w, c.h);
    return line;
}

}  // namespace

std::vector<SheetSpec> AllSheets() {
    std::vector<SheetSpec> s;
    // Save and load: window, titles, ten rows in three forms, cancel.
    s.push_back(Sys("w_save", 35, 280, 52,
                    {{0, 0, 600, 360, S::Normal, A::TopLeft},
                     {1, 2, 200, 28, S::Normal, A::TopLeft},
                     {3, 34, 280, 52, S::Normal, A::TopLeft},
                     St(13, 22, S::High),
                     St(23, 32, S::Off),
                     {33, 34, 96, 28, S::Normal, A::TopLeft},
                     St(34, 34, S::High)}));
    // Confirmation box: frame pieces stacked at 0, 46, 72 and 98 around x 0; buttons 104 apart.
    s.push_back(Sys("w_dialg", 7, 72, 22,
                    {{0, 0, 280, 46, S::Normal, A::CentreX},
                     {1, 1, 280, 26, S::Normal, A::CentreX},
                     {2, 2, 280, 40, S::Normal, A::CentreX},
                     St(4, 4, S::High),
                     St(6, 6, S::High)}));
    // Date plate: the year's digits, the weekday and month names on its line 45 and the day up to
    // x 175 stand on it.
    s.push_back(Sys("w_date", 20, 44, 16, {{0, 0, 184, 66, S::Normal, A::TopLeft}}));
    s.push_back(Sys("num1", 110, 11, 15, {}, Style::Digits));
    s.push_back(Sys("num2", 10, 12, 16, {}, Style::Digits));
    s.push_back(Sys("num3", 30, 14, 18, {}, Style::Digits));
    s.push_back(Sys("NUM4", 10, 20, 28, {}, Style::Digits));
    // Name plate (pale: its names are written in black; the money window lies over its top, so
    // its tag sits below), the body panel and the policy marks.
    s.push_back(Sys(
        "w_name", 6, 24, 20,
        {{0, 0, 220, 82, S::Light, A::TopLeft, Tag::BottomRight}, {1, 1, 190, 76, S::Normal, A::TopLeft}}));
    // At (425, 14) it ends at y 48, above the plate's first name line (y 51 on the screen).
    s.push_back(Sys("w_money", 1, 176, 34));
    // Options: labels (odd ones highlighted), close, title, choices as chosen, normal, cursor.
    {
        // Labels reach to the first choices; the choices fit the gaps between their places
        // (63 pixels in rows 0-2, 70 in the speed row, 92 in the display row).
        std::vector<CellRange> r = {{0, 7, 180, 36, S::Normal, A::TopLeft},
                                    {8, 10, 120, 36, S::Normal, A::TopLeft},
                                    St(9, 9, S::High),
                                    St(10, 10, S::Down),
                                    {11, 11, 260, 40, S::Normal, A::TopLeft},
                                    {12, 17, 60, 24, S::Normal, A::TopLeft},
                                    {18, 26, 66, 24, S::Normal, A::TopLeft},
                                    {27, 32, 86, 24, S::Normal, A::TopLeft},
                                    {33, 34, 180, 36, S::Normal, A::TopLeft},
                                    St(34, 34, S::High)};
        for (int label = 1; label <= 7; label += 2)
            r.push_back(St(label, label, S::High));
        for (int c = 12; c <= 30; c += 3) {
            r.push_back(St(c, c, S::Down));
            r.push_back(St(c + 2, c + 2, S::High));
        }
        s.push_back(Sys("w_opt", 35, 72, 24, r));
    }
    {
        std::vector<CellRange> r;
        for (int b = 0; b < 7; ++b) {
            r.push_back(St(4 * b + 1, 4 * b + 1, S::High));
            r.push_back(St(4 * b + 2, 4 * b + 2, S::Down));
            r.push_back(St(4 * b + 3, 4 * b + 3, S::Off));
        }
        // The panel stands at x 470 with its right column 101 further: 67 pixels to the edge.
        s.push_back(Sys("w_cmd", 28, 67, 30, r));
    }
    // Calendar, months, day numbers, item frame, activity marks, item cursor.
    s.push_back(Sys("w_schd1", 72, 26, 26,
                    {{0, 0, 310, 320, S::Normal, A::TopLeft},
                     {1, 12, 64, 20, S::Normal, A::TopLeft},
                     {13, 43, 18, 12, S::Normal, A::TopLeft},
                     {44, 44, 40, 40, S::Normal, A::TopLeft},
                     {70, 71, 40, 40, S::High, A::TopLeft},
                     St(71, 71, S::Down)}));
    s.push_back(Sys("w_schd2", 24, 64, 22,
                    {{0, 2, 290, 380, S::Normal, A::TopLeft},
                     St(3, 8, S::High),
                     St(6, 8, S::Down),
                     St(15, 17, S::Off),
                     {18, 20, 60, 24, S::Normal, A::TopLeft},
                     St(19, 19, S::High),
                     St(20, 20, S::Down),
                     {21, 22, 12, 16, S::Normal, A::TopLeft},
                     {23, 23, 40, 16, S::Normal, A::TopLeft}}));
    // The activity picture: a strip above the item grid, left of the cost.
    s.push_back(Sys("w_schd3", 84, 156, 30, {St(42, 83, S::Down)}));
    // Parameter labels end left of the digits that stand at their place; the bar grows by a
    // sixteenth of the value, 80 pixels for 160.
    s.push_back(Sys("w_stat1", 19, 100, 20,
                    {{0, 17, 100, 20, S::Normal, A::LeftOf}, {18, 18, 8, 6, S::Normal, A::TopLeft}}));
    s.push_back(Sys("w_stat2", 5, 24, 18, {{0, 0, 200, 70, S::Normal, A::TopLeft}}));
    s.push_back(Sys("tmenu2", 12, 180, 24,
                    {{0, 11, 180, 24, S::Normal, A::CentreX}, St(0, 3, S::High), St(8, 11, S::Off)}));
    s.push_back(Sys("w_map1", 17, 88, 20, {{0, 16, 88, 20, S::Normal, A::CentreX}}));
    {
        SheetSpec map2 = Sys("w_map2", 6, 24, 24,
                             {{0, 2, 80, 28, S::Normal, A::TopLeft},
                              St(1, 1, S::High),
                              St(2, 2, S::Down),
                              St(4, 4, S::High),
                              St(5, 5, S::Down)});
        map2.blinkAnimations = true;
        s.push_back(map2);
    }
    s.push_back(Sys("w_shop", 14, 32, 32,
                    {{0, 0, 360, 270, S::Normal, A::TopLeft},
                     {1, 2, 28, 16, S::Normal, A::TopLeft},
                     {3, 5, 60, 28, S::Normal, A::TopLeft},
                     St(4, 4, S::High),
                     St(5, 5, S::Down),
                     {6, 6, 12, 16, S::Normal, A::TopLeft},
                     // The row highlight, left of the row's price digits.
                     {13, 13, 210, 34, S::High, A::TopLeft}}));
    for (int e = 0; e < int(std::size(kNameEntrySheetNames)); ++e)
        s.push_back(Entry(e));

    // Album: one unused sheet, the background, the buttons, and one thumbnail sheet a picture.
    s.push_back(In("gd\\al", "ALBUM1.SPD", "ALBUM1.PNG", "ALBUM1", 1, 64, 32));
    s.push_back(In("gd\\al", "album2.spd", "album2.png", "ALBUM2", 1, 640, 480));
    // Thumbnails 116 wide leave the page arrows (x 81 and 523) free; the selection is an outline.
    s.push_back(In("gd\\al", "ALBUM3.SPD", "ALBUM3.PNG", "ALBUM3", 25, 150, 24,
                   {St(3, 5, S::High),
                    St(9, 11, S::High),
                    {12, 12, 118, 86, S::Frame, A::TopLeft},
                    {13, 14, 36, 36, S::Normal, A::TopLeft},
                    {15, 18, 40, 20, S::Normal, A::TopLeft},
                    {19, 21, 100, 30, S::Normal, A::TopLeft},
                    St(20, 20, S::High),
                    St(21, 21, S::Down),
                    {22, 24, 160, 20, S::Normal, A::TopLeft}}));
    s.push_back(In("gd\\al", "S_00.SPD", "S_00.PNG", "S_00", 1, 116, 84, {St(0, 0, S::Off)}));
    for (int e = 1; e <= 12; ++e) {
        char name[16];
        std::snprintf(name, sizeof name, "s_ev%02d", e);
        s.push_back(In("gd\\al", std::string(name) + ".spd", std::string(name) + ".png", name, 1, 116, 84));
    }

    // Battle sheets, members of the "gd\har" archive.
    s.push_back(
        // The turn list's frame around its eight faces (x 143-479, y 23-306), tagged below them.
        In("gd\\har", "hb1.spd", "hb1.png", "hb1", 1, 364, 304,
           {{0, 0, 364, 304, S::Normal, A::Centre, Tag::BottomRight}}));
    {
        SheetSpec hb2 = In("gd\\har", "hb2.spd", "hb2.png", "hb2", 204, 24, 9);
        hb2.style = Style::Gauge;
        s.push_back(hb2);
    }
    s.push_back(In("gd\\har", "hb3.spd", "hb3.png", "hb3", 2, 244, 96, {{1, 1, 8, 8, S::High, A::TopLeft}}));
    s.push_back(In("gd\\har", "h_face.spd", "h_face.png", "h_face", 32, 64, 64, {St(16, 31, S::Off)}));
    return s;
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
                c.tag = r.tag;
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
