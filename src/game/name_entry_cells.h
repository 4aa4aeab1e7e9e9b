// The cells of the profile entry's sheets that the screen shows, with their sizes: one list for
// the screen and for the sample game's sheets. Sheets 0-6 are entry1, entry2a, entry2b, entry3,
// entry4, entry5 and entry6 ("gd/sys/entryN.spd"); highlighted cells are drawn lit.
#pragma once

struct TNameEntryCellSize {
    int sheet;
    int cell;
    int w, h;
    bool highlighted;
};

inline constexpr const char* kNameEntrySheetNames[] = {"entry1", "entry2a", "entry2b", "entry3",
                                                       "entry4", "entry5",  "entry6"};

// clang-format off
inline constexpr TNameEntryCellSize kNameEntryCellSizes[] = {
    // entry1: names page, character mark, the two highlights
    {0, 0, 520, 90, false}, {0, 8, 24, 24, false}, {0, 9, 72, 24, true}, {0, 10, 72, 24, true},
    // entry2a: daughter's page for the dates and for the blood type, field and blood highlights
    {1, 2, 400, 240, false}, {1, 3, 400, 240, false}, {1, 11, 100, 28, true}, {1, 12, 64, 28, true},
    // entry2b: the field's arrow (upper half adds, lower half subtracts)
    {2, 13, 24, 28, false},
    // entry3: father's page, field highlight, arrow
    {3, 0, 400, 240, false}, {3, 11, 28, 28, true}, {3, 13, 24, 28, false},
    // entry4: confirmation box and its two choices, plain and chosen
    {4, 1, 360, 110, false}, {4, 3, 72, 24, false}, {4, 4, 72, 24, true}, {4, 5, 72, 24, false},
    {4, 6, 72, 24, true},
    // entry5: final page and its two choices
    {5, 0, 400, 300, false}, {5, 3, 72, 24, false}, {5, 4, 72, 24, true}, {5, 5, 72, 24, false},
    {5, 6, 72, 24, true},
};
// clang-format on
