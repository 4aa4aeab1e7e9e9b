// What the sample's place screens show beyond words: the map's pins, the shop's items and arrows,
// the battle's faces and panel labels, the profile pages' labels and the album's pictures. The
// labels are listed here with their places, so that the art test can keep them clear of what the
// screens draw beside them.
#pragma once
#include "canvas.h"
#include "sheets.h"

namespace sample {

// Labels of a battle status panel (hb3 cell 0): HP left of its digits (y 57-72), the four
// values' names above their two digits (y 83-98; attack, defence, magic attack, magic defence).
inline constexpr PanelText kBattleLabels[] = {
    {26, 58, "HP", 2}, {48, 74, "ATK", 1}, {100, 74, "DEF", 1}, {145, 74, "M.ATK", 1}, {197, 74, "M.DEF", 1},
};
// The turn list's frame (hb1, its top left at 138, 129 on the screen): the name of the track its
// gauges move along (x 208-435, y 283-292), sooner to the left.
inline constexpr PanelText kTurnLabel = {72, 142, "TURN ORDER", 1};
inline constexpr int kTrackX = 71, kTrackY = 152, kTrackW = 205, kTrackH = 13;

// The daughter's page (entry2a cells 2 and 3, at 140, 110): the birthday's fields and the blood
// types under the four places of their highlight.
inline constexpr PanelText kDaughterLabels[] = {
    {8, 4, "DAUGHTER", 1}, {8, 29, "BIRTHDAY", 2},     {114, 6, "YEAR", 2}, {197, 6, "MONTH", 2},
    {319, 6, "DAY", 2},    {66, 192, "BLOOD TYPE", 2}, {93, 218, "A", 2},   {169, 218, "B", 2},
    {245, 218, "O", 2},    {315, 218, "AB", 2},
};
// The father's page (entry3 cell 0, at 140, 110).
inline constexpr PanelText kFatherLabels[] = {
    {8, 4, "FATHER", 1},     {8, 29, "AGE", 2},      {8, 99, "BORN IN", 2},
    {8, 176, "BIRTHDAY", 2}, {161, 152, "MONTH", 2}, {283, 152, "DAY", 2},
};
// The final page (entry5 cell 0, placed at 140, 80) shows over the whole names page (100, 50,
// 520 by 90) and every page after it, so that no page shows half covered under it: one label a
// summary line, and its question over the two answers (centred on x 320).
inline constexpr int kSummaryLeft = 100, kSummaryTop = 50;
inline constexpr PanelText kSummaryLabels[] = {
    {8, 4, "PROFILE", 1},
    {48, 50, "NAME", 2},
    {48, 86, "BIRTHDAY", 2},
    {48, 122, "BLOOD", 2},
    {48, 158, "FATHER", 2},
    {48, 194, "HIS AGE", 2},
    {320 - kSummaryLeft, 296, "START WITH THIS PROFILE?", 2, Align::Centre},
};
// The names page (entry1 cell 0, at 100, 50).
inline constexpr PanelText kNamesLabels[] = {
    {8, 4, "NAME", 2},
    {70, 9, "GIVEN NAME THEN FAMILY NAME", 1},
};
// The album's ground (album2): the slash between the page and the page count.
inline constexpr PanelText kAlbumSlash = {311, 394, "/", 4};

// The place names of the map's seventeen labels (w_map1 cells), town first.
inline constexpr const char* kPlaceNames[17] = {
    "CASTLE", "CHURCH", "MARKET", "SCHOOL", "INN",  "BAKERY", "FARM",  "LIBRARY", "SQUARE",
    "SMITHY", "GATE",   "LAKE",   "FOREST", "HILL", "CAVE",   "TOWER", "RUINS",
};

// Where the map screen puts its pins (24 pixels square) and which label names each: the town's
// eleven, then the second map's six. The caption of the place under the pointer (its label cell)
// shows centred over the pin, moved aside by captionDx where it would cover a neighbour's name.
struct MapPin {
    int x, y, labelCell;
    int captionDx = 0;
};
inline constexpr MapPin kMapPins[17] = {
    {439, 170, 0},  {369, 225, 1},  {219, 180, 5},  {163, 133, 4},     {96, 210, 7},   {160, 220, 6, -5},
    {163, 332, 3},  {279, 279, 8},  {295, 368, 9},  {409, 276, 2, 25}, {463, 340, 10}, {384, 203, 11},
    {501, 223, 12}, {390, 284, 16}, {270, 260, 13}, {174, 344, 14},    {352, 409, 15},
};
// The map screen places a caption centred on its pin's left edge, 46 pixels above the pin; it
// shows this far down, two pixels above the pin.
inline constexpr int kCaptionDrop = 24;
// The name of a pin's place under it, as the map's ground shows it.
constexpr PanelText PinName(const MapPin& pin, const char* name) {
    return {pin.x + 12, pin.y + 27, name, 1, Align::Centre};
}
// Writes the place names under the pins of the town (second false) or the second map.
void NamePlaces(Canvas& map, bool second);

Painter MapMarkers();             // w_map2: the pins (cells 3-5)
Painter ShopArt();                // w_shop: the arrows (1, 2) and the items (7-12)
Painter BattlePanel();            // hb3: labels and the HP bar's track; the bar
Painter TurnFrame();              // hb1: the track its gauges move along
Painter TurnGauge();              // hb2
Painter BattleFaces();            // h_face: the heroine (who 0) and the opponent, defeated greyed
Painter EntryArt(int sheet);      // entry1-entry6
Painter AlbumGround();            // album2
Painter EventPicture(int event);  // s_ev01-s_ev12

}  // namespace sample
