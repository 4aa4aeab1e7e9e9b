// Chip characters: TImageSprite is the plain picture object (a drawable image placed by
// alignment codes), TChipGroup a group of them drawn in order, and TChipCharacter a group with
// its own operation, opacity and zoom, as a sprite definition's poses use them.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "graphics/drawable.h"
#include "graphics/image_load_options.h"

class TGraphicFactoryBase;
class TLayerList;
class TMaskRamp;
class TResourceSet;

// Chip records of the table builders, ended by a record whose spec is null: with the user word
// and a source part (8 words), with the word (4), with a part (7), placed only (3). The Narrow
// forms name the picture by an 8-bit string.
template <class Text>
struct TChipRecordWordPartOf {
    const Text* spec;
    int32_t word, x, y, left, top, width, height;
};
template <class Text>
struct TChipRecordWordOf {
    const Text* spec;
    int32_t word, x, y;
};
template <class Text>
struct TChipRecordPartOf {
    const Text* spec;
    int32_t x, y, left, top, width, height;
};
template <class Text>
struct TChipRecordPlaceOf {
    const Text* spec;
    int32_t x, y;
};
using TChipRecordWordPart = TChipRecordWordPartOf<char16_t>;
using TChipRecordWord = TChipRecordWordOf<char16_t>;
using TChipRecordPart = TChipRecordPartOf<char16_t>;
using TChipRecordPlace = TChipRecordPlaceOf<char16_t>;
using TChipRecordWordPartNarrow = TChipRecordWordPartOf<char>;
using TChipRecordWordNarrow = TChipRecordWordOf<char>;
using TChipRecordPartNarrow = TChipRecordPartOf<char>;
using TChipRecordPlaceNarrow = TChipRecordPlaceOf<char>;

class TImageSprite : public TDrawableImage {
public:
    TImageSprite() = default;
    TImageSprite(const TImageSprite&) = default;
    TImageSprite& operator=(const TImageSprite&) = default;

    // The draw parameters and the item fields.
    void CopyFrom(const TImageSprite& other) { *this = other; }
    std::unique_ptr<TImageSprite> CloneSprite() const { return std::make_unique<TImageSprite>(*this); }
    // When visible: straight into a locked surface at the position, clipped to the screen.
    uint32_t DrawItemToSurface(plat::TSurface& surface) const { return DrawToSurfaceAt(surface); }

    // The picture from the set's cache; false (nothing changed) when it cannot be had.
    bool SetImageFromSet(const std::u16string& imageName, const TImageLoadOptions& loadOptions, int32_t word,
                         int32_t x, int32_t y, int32_t left, int32_t top, int32_t width, int32_t height,
                         TResourceSet& set);
    bool SetImageFromSet(const std::u16string& imageName, const TImageLoadOptions& loadOptions, int32_t word,
                         int32_t x, int32_t y, TResourceSet& set);
    // The picture and source part of an image specification.
    bool SetImageFromSpec(const std::u16string& spec, int32_t word, int32_t x, int32_t y, int32_t left,
                          int32_t top, int32_t width, int32_t height, TGraphicFactoryBase& factory);
    bool SetImageFromSpec(const std::u16string& spec, int32_t word, int32_t x, int32_t y,
                          TGraphicFactoryBase& factory);

    // Record forms of the SetImageFromSpec calls.
    bool SetFromRecord(const TChipRecordWordPart& r, TGraphicFactoryBase& factory);
    bool SetFromRecord(const TChipRecordWord& r, TGraphicFactoryBase& factory);
    bool SetFromRecord(const TChipRecordPart& r, TGraphicFactoryBase& factory);
    bool SetFromRecord(const TChipRecordPlace& r, TGraphicFactoryBase& factory);
    bool SetFromRecord(const TChipRecordWordPartNarrow& r, TGraphicFactoryBase& factory);
    bool SetFromRecord(const TChipRecordWordNarrow& r, TGraphicFactoryBase& factory);
    bool SetFromRecord(const TChipRecordPartNarrow& r, TGraphicFactoryBase& factory);
    bool SetFromRecord(const TChipRecordPlaceNarrow& r, TGraphicFactoryBase& factory);

    void PlaceWithWordAndPart(int32_t word, int32_t x, int32_t y, int32_t left, int32_t top, int32_t width,
                              int32_t height);
    void PlaceWithWord(int32_t word, int32_t x, int32_t y);
    void PlaceWithPart(int32_t x, int32_t y, int32_t left, int32_t top, int32_t width, int32_t height);
    void PlaceAligned(int32_t x, int32_t y) { AlignedMoveTo(x, y); }
};

class TChipGroup : public TLayoutItem {
public:
    static constexpr uint16_t kKind = 16;

    TChipGroup() = default;
    TChipGroup(const TChipGroup& other);
    TChipGroup& operator=(const TChipGroup& other);
    ~TChipGroup() override = default;

    void Invalidate() override;
    void InvalidateRect(const TRect& rect) override;
    // The union of the chips' rectangles and the origin.
    TRect GetLocalRect() const override;
    TSize GetSize() const override;
    void Resize(int32_t, int32_t) override {}
    int32_t AlignX(int32_t code, int32_t extent) const override;
    int32_t AlignY(int32_t code, int32_t extent) const override;
    void Draw(TArgbImageBase& target) override;
    uint16_t GetKind() const override { return kKind; }

    // Each chip goes to layer (its user word + base).
    virtual void AddChipsToLayers(TLayerList& layers, int32_t base);
    virtual void RemoveChipsFromLayers(TLayerList& layers, int32_t base);

    std::deque<std::unique_ptr<TImageSprite>> chips;
};

class TChipCharacter : public TChipGroup {
public:
    static constexpr uint16_t kKind = 13;

    TChipCharacter() = default;
    TChipCharacter(const TChipCharacter&) = default;
    TChipCharacter& operator=(const TChipCharacter&) = default;

    // The local rectangle's extent times the zoom, rounded.
    TSize GetSize() const override;
    void Resize(int32_t width, int32_t height) override;
    void Scale(double zx, double zy) override {
        zoomX_ = zx;
        zoomY_ = zy;
    }
    void Draw(TArgbImageBase& target) override;
    uint16_t GetKind() const override { return kKind; }

    int32_t GetOp() const { return op_; }
    int32_t GetOpacity() const { return opacity_; }
    void SetOp(int32_t op);
    void SetOpacity(int32_t opacity) { opacity_ = opacity; }
    void SetMaskRamp(TMaskRamp* ramp);
    double GetZoomX() const { return zoomX_; }
    double GetZoomY() const { return zoomY_; }
    void SetZoomX(double zx) { zoomX_ = zx; }
    void SetZoomY(double zy) { zoomY_ = zy; }
    std::unique_ptr<TChipCharacter> Clone() const { return std::make_unique<TChipCharacter>(*this); }

    // One chip per record of a table ended by a null spec; true when every chip got its picture.
    template <class Record>
    bool Build(const Record* table, TGraphicFactoryBase& factory) {
        chips.clear();
        bool all = true;
        for (const Record* r = table; r && r->spec; ++r) {
            auto chip = std::make_unique<TImageSprite>();
            all = chip->SetFromRecord(*r, factory) && all;
            chips.push_back(std::move(chip));
        }
        return all;
    }

private:
    int32_t op_ = 0;
    int32_t opacity_ = 255;
    double zoomX_ = 1.0;
    double zoomY_ = 1.0;
};
