/*
 * Holds the source pictures of a menu and makes the picture objects a unit shows. ImageDef keeps
 * and saves the pieces; MenuUnitVisual::FillPieces copies them for one unit, and Place fits that
 * unit's labels and panels to its rectangle. The copies are separate objects, so the definition's
 * own pictures are not touched by what a unit does with its clones.
 */
#include "present/menu_look.h"

#include "core/serializer.h"

bool ImageDef::Append(ImagePiece piece) {
    if (pieces_.size() >= kMaxPieces)
        return false;
    pieces_.push_back(std::move(piece));
    return true;
}

void ImageDef::AddToDrawList(MenuDrawList& list) const {
    for (const ImagePiece& piece : pieces_)
        if (piece.Sprite)
            list.push_back(&piece.Sprite->Item());
}

void ImageDef::Serialize(TSerializer& archive, TStageHost& host) {
    TSerialSection section(archive, u"ImageDef");
    // The count fits the byte as long as the list has grown through Append, which stops at 255
    // pieces.
    uint8_t size = static_cast<uint8_t>(pieces_.size());
    archive.SerializeByte(u"Size", size);
    if (archive.IsLoading()) {
        pieces_.clear();
        pieces_.resize(size);
    }
    for (ImagePiece& piece : pieces_) {
        archive.SerializeInt16(u"Align", piece.place.align);
        archive.SerializeInt16(u"Offset X", piece.place.x);
        archive.SerializeInt16(u"Offset Y", piece.place.y);
        SerializeGraphicObject(archive, u"Sprite", piece.Sprite, host);
    }
    section.Close();
}

std::unique_ptr<MenuUnitVisual> MenuUnitVisual::MakeText() {
    auto visual = std::make_unique<MenuUnitVisual>();
    for (auto& label : visual->labels)
        label = std::make_unique<TTextImageSprite>();
    for (auto& panel : visual->panels)
        panel = std::make_unique<TColourRect>(TColourRect::kBlendKind);
    return visual;
}

void MenuUnitVisual::FillPieces(int32_t p, const ImageDef& def) {
    std::vector<Clone>& list = pieces[size_t(p)];
    list.clear();
    for (size_t i = 0; i < def.Size(); ++i) {
        const ImagePiece& piece = def.Piece(i);
        // A piece without an object gets no clone, so clone and piece indexes can differ; use the
        // placement stored in the clone.
        if (piece.Sprite)
            list.push_back({piece.place, piece.Sprite->Copy()});
    }
}

void MenuUnitVisual::Place(const TRect& unit, const TPoint& labelAt) {
    for (auto& label : labels)
        if (label)
            label->MoveTo(labelAt.x, labelAt.y);
    for (auto& panel : panels) {
        if (!panel)
            continue;
        panel->Resize(unit.right - unit.left, unit.bottom - unit.top);
        panel->MoveTo(unit.left, unit.top);
    }
}
