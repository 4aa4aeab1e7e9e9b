// How a menu looks: the image definitions a script sets up (pictures with their placement),
// and the picture objects each unit gets when a menu starts (labels, panel rectangles and
// clones of the definitions' pictures).
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/drawable.h"
#include "graphics/text_image.h"
#include "present/stage_objects.h"

class TSerializer;

// What a menu appends to its layer for one pass, in drawing order.
using MenuDrawList = std::vector<TLayoutItem*>;

// An align code (of CalcAlignedPosition) and an offset.
struct TMenuPlace {
    int32_t align = 0;
    int32_t x = 0;
    int32_t y = 0;
    void Set(int32_t a, int32_t ox, int32_t oy) {
        align = a;
        x = ox;
        y = oy;
    }
};

// One picture of an image definition; it owns its object.
struct ImagePiece {
    TMenuPlace place;
    std::unique_ptr<TStageObject> Sprite;
};

class ImageDef {
public:
    // The saved size is one byte.
    static constexpr size_t kMaxPieces = 255;

    // Releases every piece's object.
    void Clear() { pieces_.clear(); }
    // False, and nothing added, when the definition is full: a 256th piece could not be saved.
    bool Append(ImagePiece piece);
    // Every piece's object that is not null, in list order.
    void AddToDrawList(MenuDrawList& list) const;
    // Record "ImageDef": "Size" (byte), then per piece "Align", "Offset X", "Offset Y" (16-bit)
    // and "Sprite". Loading empties the list first.
    void Serialize(TSerializer& archive, TStageHost& host);

    size_t Size() const { return pieces_.size(); }
    const ImagePiece& Piece(size_t n) const { return pieces_[n]; }
    std::vector<ImagePiece>& Pieces() { return pieces_; }

private:
    std::vector<ImagePiece> pieces_;
};

inline constexpr int32_t kMenuPanelParts = 4;
inline constexpr int32_t kMenuUnitStates = 3;

// The pictures a started menu gives one unit. A sprite unit's is empty: it only marks that the
// visuals were built.
class MenuUnitVisual {
public:
    struct Clone {
        TMenuPlace place;  // of the piece it was cloned from
        std::unique_ptr<TStageObject> object;
    };

    static std::unique_ptr<MenuUnitVisual> MakeEmpty() { return std::make_unique<MenuUnitVisual>(); }
    // Three labels, four panel rectangles (kind 6) and the piece lists.
    static std::unique_ptr<MenuUnitVisual> MakeText();

    bool IsEmpty() const { return !labels[0]; }
    // Clones of the definition's objects, the old ones deleted first.
    void FillPieces(int32_t p, const ImageDef& def);
    // The unit rectangle: panels take it, labels and clones are placed in it.
    void Place(const TRect& unit, const TPoint& labelAt);

    std::array<std::unique_ptr<TTextImageSprite>, kMenuUnitStates> labels;
    std::array<std::unique_ptr<TColourRect>, kMenuPanelParts> panels;
    std::array<std::vector<Clone>, kMenuPanelParts> pieces;
};

// Where an object of size (w, h) goes by a placement against a rectangle; the aligner is the
// stage's CalcAlignedPosition.
template <typename Aligner>
TPoint PlaceObject(const Aligner& align, const TMenuPlace& place, int32_t w, int32_t h, const TRect& rect) {
    const TPoint at = align(place.align, w, h, rect);
    return {at.x + place.x, at.y + place.y};
}
