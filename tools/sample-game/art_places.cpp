/*
 * Draws the details of the place, battle, profile and album screens over their panels. Except for
 * NamePlaces, which writes straight onto a map canvas, the functions here return a painter: a
 * closure that is called later with an atlas, a cell number and the cell's rectangle. The painter
 * picks its drawing by the cell number, and cells it has nothing for stay as they were. Shapes are
 * layered from back to front, since a later pixel replaces an earlier one. Label positions come
 * from the header's tables, in panel pixels, and are shifted by the cell's corner.
 */
#include "art_places.h"

#include <algorithm>
#include <string>

#include "canvas.h"

namespace sample {
namespace {

constexpr Rgba kInk{236, 230, 210, 255};

// A triangle pointing up (or down) filling the rectangle's middle.
void Arrow(Canvas& atlas, int x, int y, int w, int h, bool up, Rgba c) {
    // With no height left, one row remains and the arrow shrinks to a single dot.
    const int rows = std::max(1, h);
    for (int j = 0; j < rows; ++j) {
        // The half width grows by whole pixels from the tip. At w 23 and h 15 pointing up, row 0
        // has half 0 (one pixel) and row 14 has 14 * 11 / 15 = 10 (21 pixels), so the base stays a
        // little inside the rectangle.
        const int half = (up ? j : rows - 1 - j) * (w / 2) / rows;
        atlas.Fill(x + w / 2 - half, y + j, 2 * half + 1, 1, c);
    }
}

// Greys a colour for the defeated forms.
Rgba Grey(Rgba c, bool grey) {
    if (!grey)
        return c;
    // The weights add up to ten, so white stays 255; the slime's 90, 200, 110 becomes (270 + 1200
    // + 110) / 10 = 158.
    const uint8_t v = uint8_t((c.r * 3 + c.g * 6 + c.b) / 10);
    return {v, v, v, c.a};
}

}  // namespace

// Pins 0-10 belong to the town and 11-16 to the second map, so the order of kMapPins decides which
// map gets a name.
void NamePlaces(Canvas& map, bool second) {
    for (int e = second ? 11 : 0; e < (second ? 17 : 11); ++e) {
        // The name goes through labelCell because pins and names are in different orders: pin 2
        // has label cell 5, the bakery.
        const PanelText l = PinName(kMapPins[e], kPlaceNames[kMapPins[e].labelCell]);
        // The dark plate reaches two pixels past the text's box on each side and must be filled
        // before the words.
        map.Fill(PanelTextLeft(l) - 2, l.y - 2, PanelTextWidth(l) + 4, PanelTextHeight(l) + 4,
                 {20, 30, 40, 255});
        // PinName already gives map coordinates, hence the zero offset.
        WriteTexts(map, 0, 0, &l, 1, {255, 250, 230, 255});
    }
}

Painter MapMarkers() {
    return [](Canvas& atlas, int n, int x, int y, int w, int h) {
        if (n < 3)
            return;
        // A pin: a round head on a point, lit under the cursor, green once chosen.
        const Rgba head = n == 4   ? Rgba{255, 230, 120, 255}
                          : n == 5 ? Rgba{150, 240, 160, 255}
                                   : Rgba{230, 70, 60, 255};
        const int cx = x + w / 2;
        // The point goes first so that the head covers its blunt top. In a 24-pixel cell it runs
        // from row 12 to row 21, while the dark disc reaches down to row 16.
        Arrow(atlas, cx - 5, y + h / 2, 11, h / 2 - 2, false, {60, 30, 20, 255});
        atlas.FillEllipse(cx, y + h / 2 - 2, 6, 6, {40, 20, 20, 255});
        // One pixel smaller than the disc beneath, which leaves a dark rim.
        atlas.FillEllipse(cx, y + h / 2 - 2, 5, 5, head);
        atlas.FillEllipse(cx - 2, y + h / 2 - 4, 1, 1, {255, 255, 255, 255});
    };
}

Painter ShopArt() {
    return [](Canvas& atlas, int n, int x, int y, int w, int h) {
        if (n == 1 || n == 2) {
            Arrow(atlas, x + 6, y + 3, w - 12, h - 6, n == 1, {255, 240, 200, 255});
            return;
        }
        if (n < 7 || n > 12)
            return;
        const int cx = x + w / 2;
        switch (n - 7) {
            case 0:  // dress
                atlas.Fill(cx - 4, y + 5, 9, 9, {220, 90, 150, 255});
                Arrow(atlas, cx - 11, y + 13, 23, 15, true, {220, 90, 150, 255});
                // The belt is drawn last, over the seam where the bodice meets the skirt at row
                // 13.
                atlas.Fill(cx - 4, y + 12, 9, 2, {255, 220, 240, 255});
                break;
            case 1:  // book
                atlas.Fill(x + 6, y + 7, w - 12, h - 12, {150, 60, 40, 255});
                // The pages sit inside the cover, leaving three pixels of it at the left and
                // bottom, two at the top and one at the right.
                atlas.Fill(x + 9, y + 9, w - 16, h - 17, {245, 235, 210, 255});
                atlas.Fill(cx - 1, y + 7, 2, h - 12, {90, 30, 20, 255});
                break;
            case 2:  // sweets: a cake with a cherry
                atlas.Fill(x + 6, y + 15, w - 12, 11, {230, 200, 150, 255});
                atlas.Fill(x + 6, y + 13, w - 12, 4, {255, 250, 245, 255});
                atlas.FillEllipse(cx, y + 9, 3, 3, {220, 30, 50, 255});
                break;
            case 3:  // doll
                atlas.FillEllipse(cx, y + 10, 6, 6, {250, 215, 185, 255});
                atlas.Fill(cx - 6, y + 4, 13, 4, {240, 200, 60, 255});
                Arrow(atlas, cx - 8, y + 16, 17, 12, true, {120, 140, 230, 255});
                atlas.Fill(cx - 3, y + 9, 2, 2, {40, 30, 30, 255});
                atlas.Fill(cx + 2, y + 9, 2, 2, {40, 30, 30, 255});
                break;
            case 4:  // sword, point up
                atlas.Fill(cx - 1, y + 5, 3, 17, {220, 225, 235, 255});
                atlas.Fill(cx - 6, y + 21, 13, 3, {200, 160, 60, 255});
                atlas.Fill(cx - 1, y + 24, 3, 5, {110, 70, 40, 255});
                break;
            case 5:  // shield
                atlas.Fill(x + 7, y + 5, w - 14, 12, {90, 110, 200, 255});
                // Starts on the row just after the straight part, which ends at row 16.
                Arrow(atlas, x + 7, y + 17, w - 14, 11, false, {90, 110, 200, 255});
                atlas.Fill(cx - 1, y + 7, 3, 17, {240, 210, 90, 255});
                atlas.Fill(x + 10, y + 11, w - 20, 3, {240, 210, 90, 255});
                break;
        }
    };
}

Painter BattlePanel() {
    return [](Canvas& atlas, int n, int x, int y, int w, int h) {
        if (n == 1) {
            atlas.Gradient(x, y, w, h, {150, 240, 120, 255}, {60, 170, 60, 255});
            return;
        }
        // The HP bar's track: the bar (8 pixels scaled up to 116) grows over it from x 103, y 60.
        atlas.Fill(x + 101, y + 58, 120, 12, {12, 16, 30, 255});
        // The track is 120 wide for a bar of 116, so two pixels stay free at either end: 101-102
        // and 219-220.
        atlas.Border(x + 101, y + 58, 120, 12, {150, 160, 190, 255});
        WriteTexts(atlas, x, y, kBattleLabels, kInk);
    };
}

Painter TurnFrame() {
    return [](Canvas& atlas, int, int x, int y, int, int) {
        // The track's constants count from the frame's corner: with the frame at y 129 on the
        // screen, row 152 lands at 281, two pixels above the gauges.
        atlas.Fill(x + kTrackX, y + kTrackY, kTrackW, kTrackH, {12, 16, 30, 255});
        atlas.Border(x + kTrackX, y + kTrackY, kTrackW, kTrackH, {150, 160, 190, 255});
        WriteTexts(atlas, x, y, &kTurnLabel, 1, kInk);
    };
}

Painter TurnGauge() {
    return [](Canvas& atlas, int, int x, int y, int w, int h) {
        atlas.Gradient(x, y, w, h, {255, 220, 120, 255}, {220, 120, 40, 255});
        atlas.Border(x, y, w, h, {60, 30, 10, 255});
    };
}

Painter BattleFaces() {
    return [](Canvas& atlas, int n, int x, int y, int w, int h) {
        const bool grey = n >= 16;
        // Cells 16 and up repeat the first sixteen in grey: cell 18 is who 2, the heroine with her
        // longest hair, defeated.
        const int who = n % 16;
        const bool heroine = who <= 2;
        atlas.Gradient(x, y, w, h, Grey({120, 150, 210, 255}, grey), Grey({50, 60, 110, 255}, grey));
        const int cx = x + w / 2;
        if (heroine) {
            // Her hair grows longer with her age column.
            const Rgba hair = Grey({130, 70, 40, 255}, grey);
            atlas.FillEllipse(cx, y + 30, 21, 20, hair);
            // The hair falls 14, 20 or 26 rows for who 0, 1 and 2. It is painted before the face
            // so that it shows only around it; the fringe comes after.
            atlas.Fill(cx - 21, y + 30, 43, 14 + 6 * who, hair);
            atlas.FillEllipse(cx, y + 34, 15, 17, Grey({250, 215, 185, 255}, grey));
            atlas.Fill(cx - 15, y + 17, 31, 7, hair);
            atlas.Fill(cx - 8, y + 32, 4, 4, Grey({50, 40, 60, 255}, grey));
            atlas.Fill(cx + 5, y + 32, 4, 4, Grey({50, 40, 60, 255}, grey));
            atlas.Fill(cx - 4, y + 43, 9, 2, Grey({200, 80, 90, 255}, grey));
            atlas.Fill(cx + 10, y + 12, 8, 5, Grey({240, 80, 120, 255}, grey));
        } else {
            // The opponent: a slime.
            const Rgba body = Grey({90, 200, 110, 255}, grey);
            atlas.FillEllipse(cx, y + 44, 24, 16, body);
            atlas.FillEllipse(cx, y + 32, 14, 16, body);
            atlas.FillEllipse(cx - 6, y + 26, 3, 2, Grey({200, 255, 210, 255}, grey));
            atlas.Fill(cx - 9, y + 38, 5, 6, Grey({20, 40, 20, 255}, grey));
            atlas.Fill(cx + 5, y + 38, 5, 6, Grey({20, 40, 20, 255}, grey));
            atlas.Fill(cx - 5, y + 49, 11, 2, Grey({20, 40, 20, 255}, grey));
        }
        // The word's seven rows start ten above the cell's bottom, leaving three free under them.
        if (grey)
            atlas.Text(x + (w - Canvas::TextWidth("DOWN")) / 2, y + h - 10, "DOWN", {255, 255, 255, 255});
        atlas.Border(x, y, w, h, Grey({200, 210, 240, 255}, grey));
    };
}

// The sheet index is a position, not the number in the sheet's name: 0 takes the labels of entry1,
// 1 those of entry2a, 3 those of entry3 and 5 those of entry5. It is captured by value, so the
// painter can outlive this call.
Painter EntryArt(int sheet) {
    return [sheet](Canvas& atlas, int n, int x, int y, int w, int h) {
        switch (sheet) {
            case 0:
                if (n == 0)
                    WriteTexts(atlas, x, y, kNamesLabels, kInk);
                if (n == 8)  // a character's slot: a line to write on
                    atlas.Fill(x + 3, y + h - 5, w - 6, 2, {220, 220, 240, 255});
                break;
            case 1:
                if (n == 2 || n == 3)
                    WriteTexts(atlas, x, y, kDaughterLabels, kInk);
                break;
            case 2:
            case 3:
                if (n == 13) {
                    // The up arrow ends at row h / 2 - 2 and the down arrow starts at h / 2 + 1,
                    // so two rows separate them.
                    Arrow(atlas, x + 5, y + 2, w - 10, h / 2 - 3, true, {255, 240, 200, 255});
                    Arrow(atlas, x + 5, y + h / 2 + 1, w - 10, h / 2 - 3, false, {255, 240, 200, 255});
                }
                // Sheets 2 and 3 share the arrow cell, but only sheet 3 has the father's labels.
                if (sheet == 3 && n == 0)
                    WriteTexts(atlas, x, y, kFatherLabels, kInk);
                break;
            case 5:
                if (n == 0)
                    WriteTexts(atlas, x, y, kSummaryLabels, kInk);
                break;
            default: break;
        }
    };
}

Painter AlbumGround() {
    return [](Canvas& atlas, int, int x, int y, int, int) { WriteTexts(atlas, x, y, &kAlbumSlash, 1, kInk); };
}

// Colours and positions are all computed from the event number, so the same event gives the same
// scene at each size. Numbers 0 to 13 keep the colour sums within a byte; at 14 the sky's 200 + 14
// * 4 would reach 256 and wrap to 0.
Painter EventPicture(int event) {
    return [event](Canvas& atlas, int, int x, int y, int w, int h) {
        // A scene a picture, drawn on a 116 by 84 grid so that the thumbnail and the big picture
        // agree (the hills run past the bottom: the picture is the whole canvas): the sky by the time of day, hills, the sun or moon, and the daughter in it.
        const auto X = [&](int v) { return x + v * w / 116; };
        const auto Y = [&](int v) { return y + v * h / 84; };
        // Sizes, unlike positions, are held at one pixel or more: five grid units in a picture 20
        // wide would otherwise come to 100 / 116 = 0.
        const auto W = [&](int v) { return std::max(1, v * w / 116); };
        const auto H = [&](int v) { return std::max(1, v * h / 84); };
        const bool night = event % 4 == 0;
        const Rgba skyTop = night ? Rgba{20, 24, 70, 255} : Rgba{uint8_t(90 + event * 8), 160, 235, 255};
        const Rgba skyLow = night ? Rgba{60, 50, 110, 255} : Rgba{250, uint8_t(200 + event * 4), 170, 255};
        atlas.Gradient(x, y, w, h, skyTop, skyLow);
        atlas.FillEllipse(X(20 + event * 6), Y(18), W(8), H(8),
                          night ? Rgba{240, 240, 210, 255} : Rgba{255, 220, 90, 255});
        const Rgba hill{uint8_t(60 + event * 5), uint8_t(150 - event * 4), 70, 255};
        atlas.FillEllipse(X(30), Y(90), W(50), H(30), Darker(hill, 20));
        atlas.FillEllipse(X(90), Y(94), W(50), H(32), hill);
        // Keeps the daughter between 50 and 89 on the grid: event 5 gives 65 % 40 = 25, so she
        // stands at 75.
        const int fx = 50 + (event * 13) % 40;
        atlas.FillEllipse(X(fx), Y(40), W(5), H(5), {250, 215, 185, 255});
        atlas.Fill(X(fx - 5), Y(34), W(11), H(4), {130, 70, 40, 255});
        // At full grid size the dress starts seven left of fx and is 15 wide, which puts its tip
        // right under the head's centre.
        Arrow(atlas, X(fx - 7), Y(45), W(15), H(18), true,
              {uint8_t(200 - event * 10), 90, uint8_t(120 + event * 10), 255});
        // Drawn last, over the hills that run past the edges; the line thickens with the picture,
        // to 4 pixels at a width of 464.
        atlas.Border(x, y, w, h, {230, 230, 240, 255}, std::max(1, w / 116));
    };
}

}  // namespace sample
