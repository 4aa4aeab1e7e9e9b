#include "art_month.h"

#include <iterator>

#include "canvas.h"

namespace sample {
namespace {

constexpr const char* kActivities[24] = {
    "SCHOOL", "MUSIC",  "ART",    "COOKING", "MANNERS", "FENCING", "HOUSEWORK", "FARM",
    "INN",    "BAKERY", "TAILOR", "LIBRARY", "CHURCH",  "HUNTER",  "SMITH",     "NURSE",
    "TUTOR",  "GUARD",  "CLERK",  "SINGER",  "REST",    "HOLIDAY", "TRIP",      "GARDEN",
};
// Three letters fit a 24-pixel icon; the picture beside the grid gives the whole name.
constexpr const char* kShort[24] = {
    "SCH", "MUS", "ART", "COO", "MAN", "FEN", "HSE", "FRM", "INN", "BAK", "TLR", "LIB",
    "CHU", "HUN", "SMI", "NUR", "TUT", "GRD", "CLK", "SNG", "RST", "HOL", "TRP", "GDN",
};

constexpr Rgba kLight{236, 240, 250, 255};

// The player draws a sheet's transparent pixels black: a word that stands on a panel repeats the
// panel's own ground under it, rows top to bottom of a panel of the given height (a plain cell's
// gradient, as the sheets draw it).
void GroundRows(Canvas& atlas, int x, int y, int w, int h, int top, int groundHeight) {
    constexpr Rgba kFill{34, 48, 96, 255};
    const Rgba from = Lighter(kFill, 12), to = Darker(kFill, 24);
    for (int j = 0; j < h; ++j)
        atlas.Fill(x, y + j, w, 1, Mix(from, to, top + j, groundHeight - 1));
}

// Study, work and rest each have their colour, on the icons, the pictures and the tabs alike.
Rgba TabColour(int code) {
    if (code < 6)
        return {40, 96, 170, 255};
    if (code < 20)
        return {150, 92, 36, 255};
    return {48, 132, 78, 255};
}

void Icon(Canvas& atlas, int code, int x, int y, int w, int h) {
    const Rgba c = TabColour(code);
    atlas.Gradient(x, y, w, h, Lighter(c, 40), Darker(c, 30));
    atlas.Border(x, y, w, h, Lighter(c, 110));
    const std::string text = kShort[code];
    atlas.TextShadowed(x + (w - Canvas::TextWidth(text)) / 2, y + (h - 7) / 2, text, kLight, 1);
}

}  // namespace

std::string ActivityName(int code) { return code >= 0 && code < 24 ? kActivities[code] : std::string(); }

// The panels' labels in light ink, shadowed; the pale name plate's in dark ink without one.
constexpr Rgba kLabelInk{214, 222, 240, 255};
constexpr Rgba kPlateInk{60, 40, 20, 255};

// w_schd1: 0 the calendar's ground (weekday names over the columns), 1-12 the month's name,
// 13-43 the days' boxes with their numbers, 45-68 the activities' icons.
void PaintCalendar(Canvas& atlas, int n, int x, int y, int w, int h) {
    if (n == 0) {
        for (int c = 0; c < 7; ++c) {
            const std::string day = std::string(kWeekdayNames[c]).substr(0, 3);
            const Rgba ink = c == 0 ? Rgba{255, 150, 140, 255} : c == 6 ? Rgba{150, 200, 255, 255} : kLight;
            atlas.TextShadowed(x + 16 + 41 * c + (39 - Canvas::TextWidth(day)) / 2, y + 48, day, ink, 1);
        }
    } else if (n >= 1 && n <= 12) {
        GroundRows(atlas, x, y, w, h, 20, 320);
        atlas.TextShadowed(x + 2, y + (h - 14) / 2, kMonthNames[n - 1], kLight, 2);
    } else if (n >= 13 && n <= 43) {
        // Open inside: the day's icon, drawn before the box, shows through.
        atlas.Fill(x, y, w, h, {0, 0, 0, 0});
        atlas.Border(x, y, w, h, {84, 104, 160, 255});
        atlas.TextShadowed(x + 3, y + 2, std::to_string(n - 12), kLight, 1);
    } else if (n >= 45 && n <= 68) {
        Icon(atlas, n - 45, x, y, w, h);
    }
}

// w_schd3: the activity's icon and name; a study shows its level (cells 14 + 4c + level).
void PaintPicture(Canvas& atlas, int n, int x, int y, int w, int h) {
    const int m = n % 42;
    const int code = m < 14 ? m + 6 : m < 38 ? (m - 14) / 4 : m - 18;
    Icon(atlas, code, x + 3, y + 3, h - 6, h - 6);
    atlas.TextShadowed(x + h - 1, y + (h - 14) / 2, kActivities[code], kLight, 2);
    if (m >= 14 && m < 38) {
        const std::string level = "LV" + std::to_string((m - 14) % 4 + 1);
        atlas.TextShadowed(x + w - 3 - Canvas::TextWidth(level), y + h - 10, level, {255, 226, 140, 255}, 1);
    }
}

// w_date: the weekday (1-7) and the month (8-19) written on the plate's ground, ending at the
// right of their cells so that the month stands just left of the day.
void PaintDate(Canvas& atlas, int n, int x, int y, int w, int h) {
    if (n < 1 || n > 19)
        return;
    const std::string word = n <= 7 ? kWeekdayNames[n - 1] : kMonthNames[n - 8];
    GroundRows(atlas, x, y, w, h, n <= 7 ? 4 : 26, 66);
    atlas.TextShadowed(x + w - 3 - Canvas::TextWidth(word, 2), y + (h - 14) / 2, word, kLight, 2);
}

void PaintCard(Canvas& atlas, int n, int x, int y, int, int) {
    if (n == 0)
        WriteTexts(atlas, x, y, kCardTexts, kLabelInk);
}

void PaintMoney(Canvas& atlas, int n, int x, int y, int, int) {
    if (n == 0)
        WriteTexts(atlas, x, y, kMoneyTexts, kLabelInk);
}

void PaintPlates(Canvas& atlas, int n, int x, int y, int, int) {
    if (n == 0) {
        for (const PanelText& t : kPlateTexts)
            atlas.Text(x + PanelTextLeft(t), y + t.y, t.text, kPlateInk, t.scale);
    } else if (n == 1) {
        WriteTexts(atlas, x, y, kBodyTexts, kLabelInk);
    }
}

}  // namespace sample
