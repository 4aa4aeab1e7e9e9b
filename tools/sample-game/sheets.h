// The sample game's sprite sheets: one table of every sheet with its cells (count, sizes,
// states), and the builder that turns an entry into a WSD sheet and its PNG atlas.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sample {

class Canvas;

// Draws over cell n of a sheet in the atlas rectangle (x, y, w, h).
using Painter = std::function<void(Canvas& atlas, int n, int x, int y, int w, int h)>;

// Light: a pale panel for the screens that write dark text on it; Frame: a lit outline that leaves
// what it marks in sight.
enum class State { Normal, High, Down, Off, Light, Frame };
enum class Style { Labelled, Digits, Gauge };
// LeftOf: the cell ends 18 pixels left of its place, centred on its line (labels whose digits
// stand at the place); Lowered: the cell shows 28 pixels below its place (buttons placed on the
// line of a prompt).
enum class Anchor { TopLeft, CentreX, Centre, LeftOf, Lowered };

struct CellRange {
    int first = 0;
    int last = 0;
    int w = 0;  // 0: keep the size before
    int h = 0;
    State state = State::Normal;
    Anchor anchor = Anchor::TopLeft;
    // Moves what the cell draws from its place, where the screen's fixed places would make it
    // cover or cross a neighbour.
    int dx = 0;
    int dy = 0;
};

struct SheetSpec {
    std::string sheet;    // engine path of the sheet, "gd\sys\w_cmd.spd"
    std::string texture;  // engine path of its atlas, "gd\sys\w_cmd.png"
    int count = 1;
    int w = 32;  // default cell size
    int h = 16;
    Style style = Style::Labelled;
    std::vector<CellRange> ranges;  // later ranges win
    bool blinkAnimations = false;   // w_map2: one animation a cell
    // What a button says, by cell (empty: no word); a tall cell carries its word at the bottom.
    std::vector<std::string> words;
    // Draws over cell n after its ground and word, in the atlas rectangle (x, y, w, h): what
    // a cell shows beyond a word (a face, an item, a picture). Empty: nothing more.
    Painter paint;
};

struct BuiltSheet {
    std::vector<uint8_t> wsd;    // UTF-16LE with its byte-order mark
    std::vector<uint8_t> atlas;  // PNG
    // The player reads no alpha from a PNG: a sheet whose cells let the screen show through (a
    // frame's inside) has its alpha as a grey picture beside the atlas. Empty when none does.
    std::vector<uint8_t> alpha;
    int atlasWidth = 0;
    int atlasHeight = 0;
};

// Every sheet of the game, those inside the "gd\har" archive included.
std::vector<SheetSpec> AllSheets();
// The word cell n of the sheet shows, empty when none.
std::string CellWord(const SheetSpec& spec, int n);
BuiltSheet BuildSheet(const SheetSpec& spec);

// UTF-8 text as UTF-16LE with a byte-order mark, lines ended by CR LF.
std::vector<uint8_t> Utf16File(const std::vector<std::string>& lines);

}  // namespace sample
