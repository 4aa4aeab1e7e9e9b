// The sample game's sheets at the places the screens put them: inside the 640x480 frame, clear of
// the neighbours whose buttons, digits or texts they would cover, and around the digits they carry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../../tools/sample-game/art_month.h"
#include "core/path.h"
#include "game/game_filters.h"
#include "game/screen_blocks.h"
#include "graphics/argb_image.h"
#include "graphics/chip_character.h"
#include "graphics/rect.h"
#include "graphics/value_holder.h"
#include "media/media_factory.h"

// The labels the sample's sheets write on their panels, with their places.
#include "../../tools/sample-game/art_places.h"

namespace {

// A cell at a place, or a plain rectangle where a screen writes a text (sheet null).
struct PlacedCell {
    const char16_t* sheet;
    int32_t cell;
    float x, y;
    int32_t w = 0, h = 0;
};

std::string Name(const PlacedCell& p) {
    if (!p.sheet)
        return "text at " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y));
    std::string name;
    for (const char16_t* c = p.sheet; *c; ++c)
        name += char(*c);
    return name + " cell " + std::to_string(p.cell) + " at " + std::to_string(int(p.x)) + "," +
           std::to_string(int(p.y));
}

std::string Show(const TRect& r) {
    return " [" + std::to_string(r.left) + "," + std::to_string(r.top) + " - " + std::to_string(r.right) +
           "," + std::to_string(r.bottom) + ")";
}

bool Overlap(const TRect& a, const TRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Inside(const TRect& inner, const TRect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

class SampleArt : public testing::Test {
protected:
    SampleArt() {
        files.SetBasePath(FromHostPath(std::string(KSB_BINARY_DIR) + "/sample-game"));
        AddGameFilters(files);
    }

    // What the cell draws at its place: its chips (the sprite's own rectangle also spans its origin).
    TRect RectOf(const PlacedCell& p) {
        if (!p.sheet)
            return {int32_t(p.x), int32_t(p.y), int32_t(p.x) + p.w, int32_t(p.y) + p.h};
        TValueHolder* sheet = sheets.AddByName(p.sheet);
        const bool listed = p.cell >= 0 && size_t(p.cell) < sheet->characters.size();
        EXPECT_TRUE(listed) << Name(p) << " is not in its sheet";
        if (!listed)
            return {};
        TRect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (const auto& chip : sheet->characters[size_t(p.cell)]->chips) {
            const TSize size = chip->GetDrawSize();
            r.left = std::min(r.left, int32_t(p.x) + chip->GetX());
            r.top = std::min(r.top, int32_t(p.y) + chip->GetY());
            r.right = std::max(r.right, int32_t(p.x) + chip->GetX() + size.width);
            r.bottom = std::max(r.bottom, int32_t(p.y) + chip->GetY() + size.height);
        }
        EXPECT_FALSE(r.IsEmpty()) << Name(p) << " draws nothing";
        return r;
    }

    TMediaFactory files;
    TNameList sheets;
};

constexpr const char16_t* kCmd = u"gd/sys/w_cmd.spd";
constexpr const char16_t* kOpt = u"gd/sys/w_opt.spd";
constexpr const char16_t* kShop = u"gd/sys/w_shop.spd";
constexpr const char16_t* kNum1 = u"gd/sys/num1.spd";
constexpr const char16_t* kDate = u"gd/sys/w_date.spd";
constexpr const char16_t* kName = u"gd/sys/w_name.spd";
constexpr const char16_t* kMoney = u"gd/sys/w_money.spd";
constexpr const char16_t* kStat1 = u"gd/sys/w_stat1.spd";
constexpr const char16_t* kSchd1 = u"gd/sys/w_schd1.spd";
constexpr const char16_t* kSchd2 = u"gd/sys/w_schd2.spd";
constexpr const char16_t* kSchd3 = u"gd/sys/w_schd3.spd";
constexpr const char16_t* kNum2 = u"gd/sys/num2.spd";
constexpr const char16_t* kStat2 = u"gd/sys/w_stat2.spd";
constexpr const char16_t* kHb1 = u"gd/har/hb1.spd";
constexpr const char16_t* kHb3 = u"gd/har/hb3.spd";
constexpr const char16_t* kFace = u"gd/har/h_face.spd";
constexpr const char16_t* kNum3 = u"gd/sys/num3.spd";
constexpr const char16_t* kEntry2a = u"gd/sys/entry2a.spd";
constexpr const char16_t* kEntry2b = u"gd/sys/entry2b.spd";
constexpr const char16_t* kEntry3 = u"gd/sys/entry3.spd";
constexpr const char16_t* kEntry5 = u"gd/sys/entry5.spd";

// In place: the command menu at (470, 206); the shop's window moved by (28, 43); the money window at
// (425, 14); the plate at (419, 19); the body panel at (419, 104); the date plate at (5, 6); the
// schedule's panel at (336, 74); the battle panels at (15, 14) and (381, 14); the turn list's frame
// centred on (320, 173).
const std::vector<PlacedCell> kPlaced = {
    {kCmd, 0, 470, 206},  {kCmd, 4, 571, 206},    {kCmd, 8, 470, 239},  {kCmd, 12, 571, 239},
    {kCmd, 16, 470, 272}, {kCmd, 20, 571, 272},   {kCmd, 24, 520, 305}, {kOpt, 0, 101, 87},
    {kOpt, 33, 102, 327}, {kOpt, 8, 471, 389},    {kOpt, 11, 21, 15},   {kOpt, 12, 338, 98},
    {kOpt, 15, 401, 98},  {kOpt, 18, 299, 278},   {kOpt, 21, 369, 278}, {kOpt, 24, 439, 278},
    {kOpt, 27, 302, 338}, {kOpt, 30, 394, 338},   {kShop, 0, 28, 43},   {kShop, 13, 99, 229},
    {kMoney, 0, 425, 14}, {kName, 0, 419, 19},    {kName, 1, 419, 104}, {kDate, 0, 5, 6},
    {kSchd2, 0, 336, 74}, {kSchd3, 0, 362, 121},  {kHb3, 0, 381, 14},   {kHb1, 0, 320, 173},
    {kFace, 0, 415, 242}, {kSchd1, 0, 12, 4},     {kDate, 1, 41, 51},   {kDate, 8, 92, 51},
    {kNum2, 0, 163, 36},  {kStat1, 13, 120, 316}, {kStat2, 0, 19, 225},
};

// The schedule's grid: the day at column c, row r has its number and icon at (39 + 41c, 68 + 41r);
// the number's cell is the day's box.
PlacedCell OnDay(const char16_t* sheet, int32_t cell, int c, int r) {
    return {sheet, cell, 39.0f + 41 * c, 68.0f + 41 * r};
}
PlacedCell DayBox(int c, int r) { return OnDay(kSchd1, 13, c, r); }

TEST_F(SampleArt, EverySheetStaysInsideTheFrame) {
    const TRect frame{0, 0, 640, 480};
    for (const PlacedCell& p : kPlaced)
        EXPECT_TRUE(Inside(RectOf(p), frame)) << Name(p);
}

TEST_F(SampleArt, NeighboursDoNotCoverEachOther) {
    const std::vector<std::pair<PlacedCell, PlacedCell>> apart = {
        // Buttons side by side.
        {{kCmd, 0, 470, 206}, {kCmd, 4, 571, 206}},
        {{kCmd, 16, 470, 272}, {kCmd, 24, 520, 305}},
        {{kOpt, 12, 338, 98}, {kOpt, 15, 401, 98}},
        {{kOpt, 18, 299, 278}, {kOpt, 21, 369, 278}},
        {{kOpt, 21, 369, 278}, {kOpt, 24, 439, 278}},
        {{kOpt, 27, 302, 338}, {kOpt, 30, 394, 338}},
        {{kOpt, 0, 101, 87}, {kOpt, 12, 338, 98}},
        {{kOpt, 0, 101, 87}, {kOpt, 2, 101, 147}},
        // The shop's highlight (drawn over the window's pieces) and its row's price digits.
        {{kShop, 13, 99, 229}, {kNum1, 50, 313, 239}},
        // The money window and the plate's first name line below it.
        {{kMoney, 0, 425, 14}, {nullptr, 0, 455, 51, 160, 20}},
        // A parameter label and its row's digits and bar.
        {{kStat1, 0, 520, 116}, {kNum1, 80, 505, 107}},
        {{kStat1, 13, 120, 316}, {kNum1, 80, 105, 307}},
        // The schedule's activity picture and the first row of items.
        {{kSchd3, 0, 362, 121}, {kSchd1, 44, 353, 155}},
        {{kSchd3, 0, 362, 121}, {kNum1, 60, 532, 124}},
        // Album thumbnails and the page arrows beside them; the selection leaves its thumbnail seen.
        {{u"gd/al/S_00.SPD", 0, 404, 205}, {u"gd/al/ALBUM3.SPD", 14, 523, 227}},
        {{u"gd/al/S_00.SPD", 0, 124, 205}, {u"gd/al/ALBUM3.SPD", 13, 81, 227}},
        // The battle: the turn list's frame and faces leave both status panels in sight.
        {{kHb1, 0, 320, 173}, {kHb3, 0, 15, 14}},
        {{kHb1, 0, 320, 173}, {kHb3, 0, 381, 14}},
        {{kFace, 0, 143, 23}, {kHb3, 0, 15, 14}},
        {{kFace, 0, 415, 23}, {kHb3, 0, 381, 14}},
        // The money window and the name plate below it; the plate and the body panel below it.
        {{kMoney, 0, 425, 14}, {kName, 0, 419, 19}},
        {{kName, 0, 419, 19}, {kName, 1, 419, 104}},
        // The plate's age and money digits and its name lines (six characters of 20 pixels).
        {{kNum1, 0, 468, 72}, {nullptr, 0, 455, 74, 120, 20}},
        {{kNum1, 10, 508, 75}, {nullptr, 0, 455, 74, 120, 20}},
        {{kNum1, 10, 508, 75}, {nullptr, 0, 455, 51, 120, 20}},
        // A battle panel's name (six characters centred on x 133 at y 43) and its HP digits, HP
        // bar and values.
        {{kNum1, 30, 73, 55}, {nullptr, 0, 73, 43, 120, 20}},
        {{kHb3, 1, 118, 58}, {nullptr, 0, 73, 43, 120, 20}},
        {{kNum1, 20, 58, 81}, {nullptr, 0, 73, 43, 120, 20}},
        {{kNum1, 30, 73, 55}, {kNum1, 20, 71, 81}},
        // The date plate: the weekday over the month, the month left of the day (ones alone at
        // 144, with tens at 138 and 168) and over the year.
        {{kDate, 1, 41, 51}, {kDate, 8, 92, 51}},
        {{kDate, 8, 92, 51}, {kNum2, 0, 144, 36}},
        {{kDate, 8, 92, 51}, {kNum2, 0, 138, 36}},
        {{kDate, 8, 92, 51}, {kNum1, 0, 57, 29}},
        {{kDate, 8, 92, 51}, {kNum1, 0, 102, 29}},
        {{kDate, 1, 41, 51}, {kNum2, 0, 168, 36}},
        {{kNum1, 0, 102, 29}, {kNum2, 0, 138, 36}},
        // The schedule's calendar: the month's name beside the year and over the weekday names;
        // a day's box (its number's cell) clear of its neighbours' across and down, and its icon
        // clear of theirs.
        {{kSchd1, 1, 92, 24}, {kNum1, 40, 65, 27}},
        {{kSchd1, 1, 92, 24}, {nullptr, 0, 28, 52, 287, 8}},
        {DayBox(0, 0), DayBox(1, 0)},
        {DayBox(0, 0), DayBox(0, 1)},
        {OnDay(kSchd1, 45, 0, 0), DayBox(1, 0)},
        {OnDay(kSchd1, 45, 0, 0), DayBox(0, 1)},
        // The panel: tabs side by side; the item cursor leaves its icon in sight and stays off the
        // next row; frames apart; the cost's sign clear of the picture (four digits) and of the
        // leading digit (two), the label of the ones.
        {{kSchd2, 3, 380, 98}, {kSchd2, 10, 448, 98}},
        {{kSchd2, 10, 448, 98}, {kSchd2, 11, 516, 98}},
        {{kSchd1, 70, 353, 155}, {kSchd1, 45, 353, 155}},
        {{kSchd1, 70, 353, 155}, {kSchd1, 44, 353, 197}},
        {{kSchd1, 44, 353, 155}, {kSchd1, 44, 396, 155}},
        {{kSchd1, 44, 353, 155}, {kSchd1, 44, 353, 197}},
        {{kSchd2, 22, 519, 124}, {kSchd3, 0, 362, 121}},
        {{kSchd2, 21, 545, 124}, {kNum1, 60, 558, 124}},
        {{kSchd2, 23, 584, 124}, {kNum1, 70, 571, 124}},
        // The status card and the body rows under it; the type 1 list's first slot and the
        // parameter labels' longest.
        {{kStat2, 0, 19, 225}, {kStat1, 13, 120, 316}},
        {{kStat2, 0, 19, 225}, {kNum1, 80, 105, 307}},
        {{kStat1, 2, 520, 166}, {kNum1, 80, 505, 157}},
        // The body panel reaches down to the command menu.
        {{kName, 1, 419, 104}, {kCmd, 0, 470, 206}},
        {{kName, 1, 419, 104}, {kCmd, 4, 571, 206}},
        // The profile's confirmation box: its prompt line and its two choices.
        {{u"gd/sys/entry4.spd", 3, 232, 244}, {nullptr, 0, 164, 238, 312, 24}},
        {{u"gd/sys/entry4.spd", 5, 336, 244}, {nullptr, 0, 164, 238, 312, 24}},
        {{u"gd/sys/entry1.spd", 9, 232, 244}, {nullptr, 0, 164, 238, 312, 24}},
        // The father's arrows: on the age's tens field clear of its ones digit, on the month
        // clear of the day's column (its name over its highlight).
        {{kEntry3, 13, 393, 131}, {kNum3, 0, 325, 135}},
        {{kEntry3, 13, 416, 278}, {nullptr, 0, 423, 262, 36, 44}},
    };
    for (const auto& [a, b] : apart) {
        const TRect ra = RectOf(a), rb = RectOf(b);
        EXPECT_FALSE(Overlap(ra, rb)) << Name(a) << Show(ra) << " covers " << Name(b) << Show(rb);
    }
}

// A label painted on a cell placed at (x, y), as a text rectangle.
PlacedCell LabelAt(const sample::PanelText& l, float x, float y) {
    return {nullptr,
            0,
            x + float(sample::PanelTextLeft(l)),
            y + float(l.y),
            sample::PanelTextWidth(l),
            sample::PanelTextHeight(l)};
}

// What stands on a panel beside its painted labels: digits, highlights and arrows at every place
// the screen gives them, and the texts it writes.
struct LabelledPanel {
    const char* what;
    std::vector<PlacedCell> labels;
    std::vector<PlacedCell> beside;
};

std::vector<PlacedCell> Labels(const sample::PanelText* first, size_t count, float x, float y) {
    std::vector<PlacedCell> out;
    for (size_t i = 0; i < count; ++i)
        out.push_back(LabelAt(first[i], x, y));
    return out;
}
template <size_t N>
std::vector<PlacedCell> Labels(const sample::PanelText (&labels)[N], float x, float y) {
    return Labels(labels, N, x, y);
}

TEST_F(SampleArt, PaintedLabelsStandClearOfWhatTheScreensDrawBesideThem) {
    const std::vector<LabelledPanel> panels = {
        // The battle panel at (15, 14): name line, HP digits and bar (116 pixels at full HP),
        // the four values' two digits.
        {"battle panel",
         Labels(sample::kBattleLabels, 15, 14),
         {{nullptr, 0, 73, 43, 120, 20},
          {kNum1, 30, 73, 55},
          {kNum1, 30, 99, 55},
          {nullptr, 0, 118, 74, 116, 8},
          {kNum1, 20, 58, 81},
          {kNum1, 20, 71, 81},
          {kNum1, 20, 110, 81},
          {kNum1, 20, 123, 81},
          {kNum1, 20, 162, 81},
          {kNum1, 20, 175, 81},
          {kNum1, 20, 214, 81},
          {kNum1, 20, 227, 81}}},
        // The turn list's frame (top left at 138, 129): its label and the gauges' track between
        // the faces.
        {"turn list",
         {LabelAt(sample::kTurnLabel, 138, 129),
          {nullptr, 0, 138 + sample::kTrackX, 129 + sample::kTrackY, sample::kTrackW, sample::kTrackH}},
         {{kFace, 0, 143, 169}, {kFace, 0, 415, 169}, {kFace, 0, 143, 96}, {kFace, 0, 415, 242}}},
        // The daughter's page at (140, 110): year, month and day digits, the field highlight and
        // its arrow on both fields, the blood type's highlight on its four places and its arrow.
        {"daughter's page",
         Labels(sample::kDaughterLabels + 0, 6, 140, 110),
         {{kNum3, 0, 250, 135},
          {kNum3, 0, 292, 135},
          {kNum3, 0, 346, 135},
          {kNum3, 0, 471, 135},
          {kEntry2a, 11, 316, 131},
          {kEntry2a, 11, 427, 131},
          {kEntry2b, 13, 416, 131},
          {kEntry2b, 13, 527, 131},
          {kEntry2a, 12, 206, 321},
          {kEntry2a, 12, 434, 321},
          {kEntry2b, 13, 510, 321}}},
        // The father's page at (140, 110): the age's two digits, the year, month and day, the
        // highlight and arrow on each of the four fields.
        {"father's page",
         Labels(sample::kFatherLabels, 140, 110),
         {{kNum3, 0, 297, 135},
          {kNum3, 0, 325, 135},
          {kNum3, 0, 250, 205},
          {kNum3, 0, 292, 205},
          {kNum3, 0, 318, 282},
          {kNum3, 0, 443, 282},
          {kEntry3, 11, 293, 131},
          {kEntry3, 11, 321, 131},
          {kEntry3, 11, 316, 278},
          {kEntry3, 11, 427, 278},
          {kEntry3, 13, 393, 131},
          {kEntry3, 13, 421, 131},
          {kEntry3, 13, 416, 278},
          {kEntry3, 13, 527, 278}}},
        // The final page: the summary's texts from x 260 (names at y 95, the family name from
        // x 428, the rest from y 131 in steps of 36, size 24; a date is 11 full-width
        // characters) and its two answers.
        {"summary",
         Labels(sample::kSummaryLabels, sample::kSummaryLeft, sample::kSummaryTop),
         {{nullptr, 0, 260, 95, 144, 24},
          {nullptr, 0, 428, 95, 144, 24},
          {nullptr, 0, 260, 131, 264, 24},
          {nullptr, 0, 260, 167, 48, 24},
          {nullptr, 0, 260, 203, 264, 24},
          {nullptr, 0, 260, 239, 48, 24},
          {kEntry5, 3, 232, 400},
          {kEntry5, 5, 336, 400}}},
        // The names page at (100, 50): the character marks at y 72 from x 130 or 230.
        {"names page",
         Labels(sample::kNamesLabels, 100, 50),
         {{u"gd/sys/entry1.spd", 8, 130, 72}, {u"gd/sys/entry1.spd", 8, 230, 72}}},
        // The album's page and page count.
        {"album",
         {LabelAt(sample::kAlbumSlash, 0, 0)},
         {{u"gd/sys/NUM4.spd", 0, 286, 394}, {u"gd/sys/NUM4.spd", 0, 336, 394}}},
    };
    for (const LabelledPanel& panel : panels) {
        for (size_t i = 0; i < panel.labels.size(); ++i) {
            const TRect label = RectOf(panel.labels[i]);
            EXPECT_TRUE(Inside(label, TRect{0, 0, 640, 480})) << panel.what << ": " << Name(panel.labels[i]);
            for (const PlacedCell& b : panel.beside) {
                const TRect r = RectOf(b);
                EXPECT_FALSE(Overlap(label, r)) << panel.what << ": label " << Name(panel.labels[i])
                                                << Show(label) << " meets " << Name(b) << Show(r);
            }
            for (size_t j = i + 1; j < panel.labels.size(); ++j)
                EXPECT_FALSE(Overlap(label, RectOf(panel.labels[j])))
                    << panel.what << ": " << Name(panel.labels[i]) << " meets " << Name(panel.labels[j]);
        }
    }
}

// The map names each place under its pin, clear of every other pin, name and the way out.
TEST_F(SampleArt, MapNamesStandClearOfThePins) {
    for (const bool second : {false, true}) {
        std::vector<PlacedCell> names, pins;
        for (int e = second ? 11 : 0; e < (second ? 17 : 11); ++e) {
            const sample::MapPin& pin = sample::kMapPins[e];
            names.push_back(LabelAt(sample::PinName(pin, sample::kPlaceNames[pin.labelCell]), 0, 0));
            pins.push_back({u"gd/sys/w_map2.spd", 3, float(pin.x), float(pin.y)});
        }
        pins.push_back({u"gd/sys/w_map2.spd", 0, 558, 404});
        for (const PlacedCell& name : names) {
            const TRect r = RectOf(name);
            EXPECT_TRUE(Inside(r, TRect{0, 0, 640, 480})) << Name(name);
            for (const PlacedCell& pin : pins)
                EXPECT_FALSE(Overlap(r, RectOf(pin))) << Name(name) << Show(r) << " meets " << Name(pin);
            for (const PlacedCell& other : names) {
                if (&other == &name)
                    continue;
                EXPECT_FALSE(Overlap(r, RectOf(other))) << Name(name) << " meets " << Name(other);
            }
        }
    }
}

// The caption of the place under the pointer (shown at the pin's x, 46 pixels above it) leaves
// every name on the map's ground (and its dark plate, two pixels around), every pin, the way out
// and the date and money windows over the map in sight, on both maps.
TEST_F(SampleArt, MapCaptionsCoverNoNameNorPin) {
    for (const bool second : {false, true}) {
        std::vector<std::pair<std::string, TRect>> seen;
        for (int e = second ? 11 : 0; e < (second ? 17 : 11); ++e) {
            const sample::MapPin& pin = sample::kMapPins[e];
            const sample::PanelText name = sample::PinName(pin, sample::kPlaceNames[pin.labelCell]);
            const int32_t left = sample::PanelTextLeft(name);
            seen.emplace_back(std::string("name ") + name.text,
                              TRect{left - 2, name.y - 2, left + sample::PanelTextWidth(name) + 2,
                                    name.y + sample::PanelTextHeight(name) + 2});
            const PlacedCell marker{u"gd/sys/w_map2.spd", 3, float(pin.x), float(pin.y)};
            seen.emplace_back(Name(marker), RectOf(marker));
        }
        for (const PlacedCell& p : {PlacedCell{u"gd/sys/w_map2.spd", 0, 558, 404}, PlacedCell{kDate, 0, 5, 6},
                                    PlacedCell{kMoney, 0, 425, 14}})
            seen.emplace_back(Name(p), RectOf(p));
        for (int e = second ? 11 : 0; e < (second ? 17 : 11); ++e) {
            const sample::MapPin& pin = sample::kMapPins[e];
            const PlacedCell caption{u"gd/sys/w_map1.spd", pin.labelCell, float(pin.x), float(pin.y - 46)};
            const TRect r = RectOf(caption);
            EXPECT_TRUE(Inside(r, TRect{4, 4, 636, 436})) << Name(caption) << Show(r);
            for (const auto& [what, other] : seen)
                EXPECT_FALSE(Overlap(r, other))
                    << Name(caption) << Show(r) << " covers " << what << Show(other);
        }
    }
}

// The player reads no alpha from a PNG: a frame that marks a picture or a choice must leave its
// inside clear through the sheet's alpha picture, or it hides what it marks behind black.
TEST_F(SampleArt, SelectionFramesLeaveWhatTheyMarkInSight) {
    const std::vector<PlacedCell> frames = {{u"gd/al/ALBUM3.SPD", 12, 0, 0}, {kEntry2a, 12, 0, 0}};
    for (const PlacedCell& f : frames) {
        TValueHolder* sheet = sheets.AddByName(f.sheet);
        ASSERT_LT(size_t(f.cell), sheet->characters.size()) << Name(f);
        const auto& chip = *sheet->characters[size_t(f.cell)]->chips.front();
        const TArgbImageBase* atlas = chip.GetImage();
        ASSERT_NE(atlas, nullptr) << Name(f);
        EXPECT_TRUE(atlas->HasAlphaChannel()) << Name(f);
        const TRect src = chip.GetSourceRect();
        const uint32_t inside = atlas->GetPixel((src.left + src.right) / 2, (src.top + src.bottom) / 2);
        const uint32_t edge = atlas->GetPixel(src.left, (src.top + src.bottom) / 2);
        EXPECT_EQ(inside >> 24, 0u) << Name(f) << ": the inside is not clear";
        EXPECT_EQ(edge >> 24, 0xFFu) << Name(f) << ": the frame itself is not opaque";
    }
}

TEST_F(SampleArt, PanelsHoldWhatStandsOnThem) {
    const std::vector<std::pair<PlacedCell, PlacedCell>> held = {
        // Date plate: thousands of the year, the weekday and month names, the day's ones.
        {{kDate, 0, 5, 6}, {kNum1, 0, 57, 29}},
        {{kDate, 0, 5, 6}, {kDate, 1, 41, 51}},
        {{kDate, 0, 5, 6}, {kDate, 19, 92, 51}},
        {{kDate, 0, 5, 6}, {u"gd/sys/num2.spd", 0, 168, 36}},
        // Money window: its highest digit; plate: money ones and the second name line.
        {{kMoney, 0, 425, 14}, {kNum1, 50, 516, 29}},
        {{kName, 0, 419, 19}, {kNum1, 10, 573, 75}},
        {{kName, 0, 419, 19}, {nullptr, 0, 455, 74, 120, 20}},
        {{kName, 0, 419, 19}, {kNum1, 0, 468, 72}},
        // Body panel: the policy mark and the hip's ones.
        {{kName, 1, 419, 104}, {kName, 2, 434, 115}},
        {{kName, 1, 419, 104}, {kNum1, 30, 590, 160}},
        // Battle panel: HP ones and MDF ones; turn list: the last face.
        {{kHb3, 0, 381, 14}, {kNum1, 30, 465, 55}},
        {{kHb3, 0, 381, 14}, {kNum1, 20, 593, 81}},
        {{kHb3, 0, 381, 14}, LabelAt(sample::kBattleLabels[0], 381, 14)},
        {{kHb3, 0, 381, 14}, {nullptr, 0, 439, 43, 120, 20}},
        {{kHb1, 0, 320, 173}, {kFace, 0, 415, 242}},
        {{kHb1, 0, 320, 173}, {kFace, 0, 143, 23}},
        // The daughter's page holds the day's arrow.
        {{u"gd/sys/entry2a.spd", 2, 140, 110}, {u"gd/sys/entry2b.spd", 13, 527, 131}},
        // The profile's confirmation box holds its choices.
        {{u"gd/sys/entry4.spd", 1, 140, 168}, {u"gd/sys/entry4.spd", 6, 336, 244}},
        // The save and load box: its longest prompt (14 characters of 24 pixels, centred on x 320
        // at y 182) and its two buttons.
        {{u"gd/sys/w_dialg.spd", 0, 320, 168}, {nullptr, 0, 152, 182, 336, 24}},
        {{u"gd/sys/w_dialg.spd", 1, 320, 240}, {u"gd/sys/w_dialg.spd", 3, 232, 244}},
        {{u"gd/sys/w_dialg.spd", 1, 320, 240}, {u"gd/sys/w_dialg.spd", 5, 336, 244}},
        // The calendar's day boxes hold their numbers and icons; the status card its blood mark.
        {DayBox(0, 0), OnDay(kSchd1, 13, 0, 0)},
        {DayBox(0, 0), OnDay(kSchd1, 45, 0, 0)},
        {DayBox(6, 5), OnDay(kSchd1, 43, 6, 5)},
        {DayBox(6, 5), OnDay(kSchd1, 68, 6, 5)},
        {{kSchd1, 0, 12, 4}, DayBox(6, 5)},
        // The final page covers the names page whole.
        {{kEntry5, 0, 140, 80}, {u"gd/sys/entry1.spd", 0, 100, 50}},
        {{kEntry5, 0, 140, 80}, {nullptr, 0, 428, 95, 144, 24}},
        {{kStat2, 0, 19, 225}, {kStat2, 4, 90, 266}},
        {{kStat2, 0, 19, 225}, {kNum1, 40, 195, 242}},
        // Date plate: the day's ones beside its tens.
        {{kDate, 0, 5, 6}, {kNum2, 0, 168, 36}},
        {{kDate, 0, 5, 6}, {kDate, 8, 92, 51}},
        // Schedule panel: its close button, the cost label, an item's frame holds its icon and
        // the cursor under it.
        {{kSchd1, 44, 353, 155}, {kSchd1, 45, 353, 155}},
        {{kSchd2, 0, 336, 74}, {kSchd2, 18, 451, 414}},
        {{kSchd2, 0, 336, 74}, {kSchd2, 23, 584, 124}},
    };
    for (const auto& [outer, inner] : held)
        EXPECT_TRUE(Inside(RectOf(inner), RectOf(outer))) << Name(outer) << " does not hold " << Name(inner);
}

// Every weekday's and month's name on the date plate, whose cells write them at their right end.
TEST_F(SampleArt, TheDatePlateHoldsEveryName) {
    const PlacedCell plate{kDate, 0, 5, 6};
    const TRect r = RectOf(plate);
    for (int32_t cell = 1; cell <= 19; ++cell) {
        const PlacedCell name{kDate, cell, cell <= 7 ? 41.0f : 92.0f, 51};
        EXPECT_TRUE(Inside(RectOf(name), r)) << Name(name);
        const char* word = cell <= 7 ? sample::kWeekdayNames[cell - 1] : sample::kMonthNames[cell - 8];
        // Scale 2 with its shadow and three pixels either side.
        const int32_t width = int32_t(6 * std::strlen(word) - 1) * 2 + 1;
        EXPECT_LE(width + 6, RectOf(name).Width()) << word << " is wider than " << Name(name);
    }
}

// The labels and units written on a panel stand inside it and clear of the digits, names and
// marks the screens place on the same panel (the age's two digits beside AGE among them).
TEST_F(SampleArt, PanelLabelsStandClearOfTheirValues) {
    struct Case {
        PlacedCell panel;
        const sample::PanelText* texts;
        size_t count;
        std::vector<PlacedCell> values;
    };
    auto digits = [](const char16_t* sheet, int32_t cell, std::vector<float> xs, float y) {
        std::vector<PlacedCell> out;
        for (float x : xs)
            out.push_back({sheet, cell, x, y});
        return out;
    };
    auto join = [](std::vector<std::vector<PlacedCell>> parts) {
        std::vector<PlacedCell> out;
        for (auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const std::vector<Case> cases = {
        {{kMoney, 0, 425, 14},
         sample::kMoneyTexts,
         std::size(sample::kMoneyTexts),
         digits(kNum1, 50, {516, 529, 542, 555, 568, 581}, 29)},
        {{kName, 0, 419, 19},
         sample::kPlateTexts,
         std::size(sample::kPlateTexts),
         join({digits(kNum1, 0, {468, 483}, 72),
               digits(kNum1, 10, {508, 521, 534, 547, 560, 573}, 75),
               {{nullptr, 0, 455, 51, 120, 20}, {nullptr, 0, 455, 74, 120, 20}}})},
        {{kName, 1, 419, 104},
         sample::kBodyTexts,
         std::size(sample::kBodyTexts),
         join({digits(kNum1, 20, {456, 469, 482, 519, 532, 545}, 139),
               digits(kNum1, 30, {449, 459, 472, 508, 518, 531, 567, 577, 590}, 160),
               {{kName, 2, 434, 115}}})},
        {{kStat2, 0, 19, 225},
         sample::kCardTexts,
         std::size(sample::kCardTexts),
         join({digits(kNum1, 40, {129, 116, 103, 90, 160, 147, 195, 182}, 242), {{kStat2, 4, 90, 266}}})},
    };
    for (const Case& c : cases) {
        const TRect panel = RectOf(c.panel);
        for (size_t i = 0; i < c.count; ++i) {
            const sample::PanelText& t = c.texts[i];
            const int32_t left = panel.left + sample::PanelTextLeft(t), top = panel.top + t.y;
            // One pixel more each way for the shadow.
            const TRect text{left, top, left + sample::PanelTextWidth(t) + 1, top + 7 * t.scale + 1};
            const std::string name = std::string("\"") + t.text + "\" on " + Name(c.panel) + Show(text);
            // Clear of the panel's one-pixel border too, with a pixel to spare.
            const TRect within{panel.left + 2, panel.top + 2, panel.right - 2, panel.bottom - 2};
            EXPECT_TRUE(Inside(text, within)) << name << " meets its panel's edge" << Show(panel);
            // A label ends five pixels before any value after it (a unit may follow its value closely),
            // so that AGE does not run into her age's tens.
            const TRect apart{text.left, text.top, text.right + 5, text.bottom};
            for (const PlacedCell& v : c.values) {
                const TRect rv = RectOf(v);
                EXPECT_FALSE(Overlap(apart, rv)) << name << " covers or meets " << Name(v) << Show(rv);
            }
        }
    }
}


// Each options row's choices stand centred on their label's line, and every row's first choice
// begins at one x, so that the choices read as one column.
TEST_F(SampleArt, OptionChoicesLineUpWithTheirRows) {
    const std::vector<std::pair<PlacedCell, PlacedCell>> rows = {
        {{kOpt, 0, 101, 87}, {kOpt, 12, 338, 98}},    {{kOpt, 2, 101, 147}, {kOpt, 12, 338, 158}},
        {{kOpt, 4, 101, 207}, {kOpt, 12, 338, 218}},  {{kOpt, 6, 101, 267}, {kOpt, 18, 299, 278}},
        {{kOpt, 33, 102, 327}, {kOpt, 27, 302, 338}},
    };
    const int32_t column = RectOf(rows.front().second).left;
    for (const auto& [label, choice] : rows) {
        const TRect l = RectOf(label), c = RectOf(choice);
        EXPECT_EQ(c.top + c.bottom, l.top + l.bottom)
            << Name(choice) << " is off the line of " << Name(label);
        EXPECT_EQ(c.left, column) << Name(choice);
        EXPECT_GT(c.left, l.right) << Name(choice) << " meets " << Name(label);
    }
}

// The status bar grows by a sixteenth of the value from 29 pixels right of its label's place:
// at 999, the highest value the game keeps, it still ends inside the screen in either column.
TEST_F(SampleArt, StatusBarsStayOnTheScreenUpTo999) {
    for (const float labelX : {520.0f, 120.0f}) {
        const PlacedCell bar{kStat1, 18, labelX + 29, 100};
        const TRect r = RectOf(bar);
        const int32_t right = int32_t(bar.x) + int32_t((r.right - int32_t(bar.x)) * 999 / 16.0 + 0.999);
        EXPECT_LE(right, 640) << Name(bar) << " at 999 ends at " << right;
        // Still a bar to see at 160.
        EXPECT_GE((r.right - r.left) * 160 / 16, 8) << Name(bar);
    }
}

// The album shows its current category's title on one plate, at one place, whichever tab is on.
TEST_F(SampleArt, AlbumTitleKeepsItsPlaceAcrossTheTabs) {
    constexpr const char16_t* kAlbum3 = u"gd/al/ALBUM3.SPD";
    const TRect first = RectOf({kAlbum3, 22, 53, 64});
    for (const PlacedCell& mark : {PlacedCell{kAlbum3, 23, 222, 64}, PlacedCell{kAlbum3, 24, 392, 64}}) {
        const TRect r = RectOf(mark);
        EXPECT_TRUE(r == first) << Name(mark) << Show(r) << " differs from" << Show(first);
    }
    // Above the tabs, inside the screen.
    EXPECT_LE(first.bottom, 89);
    EXPECT_TRUE(Inside(first, TRect{0, 0, 640, 480}));
}

// Buttons and labels near the screen's edges stand inside the backgrounds' four-pixel frame: the
// map's way out, the options' and album's close buttons, the status screen's left column of labels.
TEST_F(SampleArt, EdgeButtonsStandInsideTheBackgroundsFrame) {
    const TRect inside{4, 4, 636, 476};
    std::vector<PlacedCell> edge = {
        {u"gd/sys/w_map2.spd", 0, 558, 404}, {kOpt, 8, 471, 389}, {u"gd/al/ALBUM3.SPD", 19, 470, 391}};
    for (int32_t row = 13; row <= 17; ++row)
        edge.push_back({kStat1, row, 120, 316.0f + 25 * float(row - 13)});
    for (const PlacedCell& p : edge)
        EXPECT_TRUE(Inside(RectOf(p), inside)) << Name(p) << Show(RectOf(p));
}

// The album's title plate and its three tabs stand over the thumbnail grid (x 124 to 520), in the
// tabs' order and apart, above the grid's first row (y 116) and the title above the tabs.
TEST_F(SampleArt, AlbumTabsAndTitleStandOverTheGrid) {
    constexpr const char16_t* kAlbum3 = u"gd/al/ALBUM3.SPD";
    const TRect grid{RectOf({u"gd/al/S_00.SPD", 0, 124, 116}).left, 0,
                     RectOf({u"gd/al/S_00.SPD", 0, 404, 116}).right, 116};
    for (const PlacedCell& title : {PlacedCell{kAlbum3, 22, 53, 64}, PlacedCell{kAlbum3, 23, 222, 64},
                                    PlacedCell{kAlbum3, 24, 392, 64}})
        EXPECT_TRUE(Inside(RectOf(title), grid)) << Name(title) << Show(RectOf(title));
    const TRect title = RectOf({kAlbum3, 22, 53, 64});
    // Every form of each tab: current (c), current under the cursor (c + 3), others (c + 6, c + 9).
    for (int32_t form = 0; form < 4; ++form) {
        TRect before{};
        for (int32_t tab = 0; tab < 3; ++tab) {
            const PlacedCell cell{kAlbum3, 3 * form + tab, 141.0f + 170 * float(tab), 89};
            const TRect r = RectOf(cell);
            EXPECT_TRUE(Inside(r, grid)) << Name(cell) << Show(r);
            EXPECT_LE(title.bottom, r.top) << Name(cell) << " meets the title";
            if (tab > 0) {
                EXPECT_LT(before.right, r.left)
                    << Name(cell) << Show(r) << " meets the tab before" << Show(before);
            }
            before = r;
        }
    }
}

// The save and load box is stacked from a top, the middle piece twice and a bottom, each at its
// place: the pieces meet with no gap, and across every join the box's fill runs on without a
// line or a step, its side edges unbroken from top to bottom.
TEST_F(SampleArt, TheConfirmationBoxReadsAsOnePanel) {
    constexpr const char16_t* kDialg = u"gd/sys/w_dialg.spd";
    const std::vector<PlacedCell> pieces = {
        {kDialg, 0, 320, 168}, {kDialg, 1, 320, 214}, {kDialg, 1, 320, 240}, {kDialg, 2, 320, 266}};
    TValueHolder* sheet = sheets.AddByName(kDialg);
    // The box's pixels as the screen stacks them, one column each.
    std::vector<std::vector<uint32_t>> columns;
    int32_t width = -1;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const TRect r = RectOf(pieces[i]);
        if (i > 0) {
            const TRect above = RectOf(pieces[i - 1]);
            EXPECT_EQ(r.top, above.bottom) << Name(pieces[i]) << " does not meet the piece above";
            EXPECT_EQ(r.left, above.left) << Name(pieces[i]);
            EXPECT_EQ(r.right, above.right) << Name(pieces[i]);
        }
        const auto& chip = *sheet->characters[size_t(pieces[i].cell)]->chips.front();
        const TRect src = chip.GetSourceRect();
        width = src.Width();
        columns.resize(size_t(width));
        for (int32_t y = src.top; y < src.bottom; ++y)
            for (int32_t x = 0; x < width; ++x)
                columns[size_t(x)].push_back(chip.GetImage()->GetPixel(src.left + x, y));
    }
    ASSERT_GT(width, 2);
    const auto channel = [](uint32_t c, int shift) { return int((c >> shift) & 0xFF); };
    for (const size_t x : {size_t(0), size_t(width - 1)})
        for (size_t y = 0; y < columns[x].size(); ++y)
            ASSERT_EQ(columns[x][y], columns[x][0]) << "the side edge at " << x << " breaks at row " << y;
    for (size_t x = 1; x + 1 < size_t(width); ++x) {
        const std::vector<uint32_t>& column = columns[x];
        // Between the top and bottom edges, neighbouring rows differ by a gradient's step at most.
        for (size_t y = 2; y + 1 < column.size(); ++y)
            for (const int shift : {0, 8, 16}) {
                const int step = std::abs(channel(column[y], shift) - channel(column[y - 1], shift));
                ASSERT_LE(step, 2) << "a line across the box at row " << y << ", column " << x;
            }
    }
}

// The rows of a picture's region that are not one colour.
std::vector<int32_t> UnevenRows(const TArgbImageBase& image, const TRect& r) {
    std::vector<int32_t> rows;
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left + 1; x < r.right; ++x)
            if (image.GetPixel(x, y) != image.GetPixel(r.left, y)) {
                rows.push_back(y);
                break;
            }
    return rows;
}

// Every sheet paints each cell inside its own rectangle: nothing it draws spills into the gaps
// between the cells of its atlas (a name wider than its cell would).
TEST_F(SampleArt, NoCellPaintsOutsideItself) {
    std::vector<std::u16string> names = {u"gd/har/hb1.spd", u"gd/har/hb2.spd", u"gd/har/hb3.spd",
                                         u"gd/har/h_face.spd"};
    const std::filesystem::path root = std::string(KSB_BINARY_DIR) + "/sample-game";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "gd")) {
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) { return char(std::tolower(c)); });
        if (ext == ".spd") {
            const std::string relative = std::filesystem::relative(entry.path(), root).generic_string();
            names.emplace_back(relative.begin(), relative.end());
        }
    }
    ASSERT_GT(names.size(), 30u);
    for (const std::u16string& name : names) {
        const std::string shown(name.begin(), name.end());
        TValueHolder* sheet = sheets.AddByName(name);
        ASSERT_NE(sheet, nullptr) << shown;
        const TArgbImageBase* atlas = nullptr;
        std::vector<TRect> cells;
        for (const auto& character : sheet->characters)
            for (const auto& chip : character->chips) {
                atlas = chip->GetImage();
                cells.push_back(chip->GetSourceRect());
            }
        ASSERT_NE(atlas, nullptr) << shown;
        int32_t spilt = 0, firstX = -1, firstY = -1;
        for (int32_t y = 0; y < atlas->Height(); ++y)
            for (int32_t x = 0; x < atlas->Width(); ++x) {
                const bool inCell = std::any_of(cells.begin(), cells.end(), [&](const TRect& c) {
                    return x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                });
                if (!inCell && (atlas->GetPixel(x, y) & 0xFFFFFFu) != 0 && spilt++ == 0) {
                    firstX = x;
                    firstY = y;
                }
            }
        EXPECT_EQ(spilt, 0) << shown << ": " << spilt << " pixels outside the cells, the first at " << firstX
                            << "," << firstY;
    }
}

// Nothing of the workshop: no picture names itself, no button shows its cell's number. Inside a
// plain button's border every row is one colour but those of its word (scale 2 and its shadow:
// within 15 rows); a panel's painted labels keep within one band of rows; a background's top and
// the heroine's dress are plain.
TEST_F(SampleArt, PicturesCarryNoWorkshopWords) {
    struct Ground {
        const char16_t* name;  // a sheet, or a picture when last is -1
        int32_t first, last;
        int32_t band;       // the most rows its words may span; 0: none
        TRect region = {};  // in the cell or picture; empty: inside the cell's border
    };
    constexpr const char16_t* kSave = u"gd/sys/w_save.spd";
    constexpr const char16_t* kDialg = u"gd/sys/w_dialg.spd";
    constexpr const char16_t* kAlbum3 = u"gd/al/ALBUM3.SPD";
    const std::vector<Ground> grounds = {
        {kCmd, 0, 27, 15},
        {kOpt, 0, 34, 15},
        {kSave, 0, 0, 0},
        {kSave, 1, 2, 15},
        {kSave, 3, 22, 0},
        {kSave, 23, 34, 15},
        {kDialg, 0, 2, 0},
        {kDialg, 3, 6, 15},
        {u"gd/sys/tmenu2.spd", 0, 11, 15},
        {kAlbum3, 0, 11, 15},
        {kAlbum3, 13, 24, 15},
        {u"gd/sys/w_map2.spd", 0, 2, 15},
        {kShop, 0, 0, 0},
        {kShop, 3, 5, 15},
        {kSchd2, 0, 2, 0},
        {kSchd2, 3, 20, 15},
        {u"gd/sys/entry4.spd", 3, 6, 15},
        {u"gd/sys/entry5.spd", 3, 6, 15},
        // Panels with painted labels: one band of them (the album's slash, the battle panel's
        // HP and values, the turn list's name over its track).
        {u"gd/al/album2.spd", 0, 0, 29},
        {kHb3, 0, 0, 24},
        {kHb1, 0, 0, 23},
        // The calendar's ground holds no day boxes: only the month's days have them.
        {kSchd1, 0, 0, 0, {1, 61, 309, 319}},
        {u"data/bg/title.png", 0, -1, 0, {4, 4, 636, 100}},
        {u"data/bg/titleback.png", 0, -1, 0, {4, 4, 636, 436}},
        {u"data/bg/room.png", 0, -1, 0, {4, 4, 636, 436}},
        {u"data/bg/town.png", 0, -1, 0, {4, 4, 636, 100}},
        {u"data/bg/map2.png", 0, -1, 0, {4, 4, 636, 100}},
        {u"data/bg/battle.png", 0, -1, 0, {4, 4, 636, 436}},
        {u"data/bg/dusk.png", 0, -1, 0, {4, 4, 636, 436}},
        {u"data/bg/night.png", 0, -1, 0, {4, 4, 636, 436}},
        {u"data/chara/girl.png", 0, -1, 0, {40, 150, 160, 174}},
    };
    for (const Ground& g : grounds) {
        const std::string shown(g.name, g.name + std::char_traits<char16_t>::length(g.name));
        std::vector<std::pair<const TArgbImageBase*, TRect>> regions;
        std::unique_ptr<TArgbImageBase> picture;
        if (g.last < 0) {
            picture = files.CreateImage(g.name, false);
            ASSERT_NE(picture, nullptr) << shown;
            regions.emplace_back(picture.get(), g.region);
        } else {
            TValueHolder* sheet = sheets.AddByName(g.name);
            ASSERT_LE(size_t(g.last), sheet->characters.size()) << shown;
            for (int32_t cell = g.first; cell <= g.last; ++cell) {
                const auto& chip = *sheet->characters[size_t(cell)]->chips.front();
                const TRect src = chip.GetSourceRect();
                const TRect r = g.region.IsEmpty()
                                    ? TRect{src.left + 1, src.top + 1, src.right - 1, src.bottom - 1}
                                    : TRect{src.left + g.region.left, src.top + g.region.top,
                                            src.left + g.region.right, src.top + g.region.bottom};
                regions.emplace_back(chip.GetImage(), r);
            }
        }
        for (size_t i = 0; i < regions.size(); ++i) {
            const std::vector<int32_t> rows = UnevenRows(*regions[i].first, regions[i].second);
            const std::string where =
                shown + (g.last < 0 ? "" : " cell " + std::to_string(g.first + int32_t(i)));
            if (rows.empty())
                continue;
            EXPECT_LE(rows.back() - rows.front() + 1, g.band)
                << where << ": " << rows.size() << " uneven rows from " << rows.front() << " to "
                << rows.back() << " in" << Show(regions[i].second);
        }
    }
}

}  // namespace
