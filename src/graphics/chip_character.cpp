/*
 * Gives sprites their picture and place from a resource set, a spec string or a chip record, and
 * treats groups of sprites as one layout item. A loader resets the sprite, attaches the picture,
 * then places it, because alignment needs the final size. A group keeps its chips in coordinates
 * relative to itself, derives its bounds from them and shifts each one by its own position while
 * drawing. The character variant also applies zoom and opacity for the length of a draw. Chips can
 * instead be handed to a layer list, which then holds pointers to sprites the group keeps.
 */
#include "graphics/chip_character.h"

#include <algorithm>
#include <cmath>

#include "graphics/graphic_factory.h"
#include "graphics/layer_list.h"
#include "graphics/resource_set.h"

bool TImageSprite::SetImageFromSet(const std::u16string& imageName, const TImageLoadOptions& loadOptions,
                                   int32_t word, int32_t x, int32_t y, int32_t left, int32_t top,
                                   int32_t width, int32_t height, TResourceSet& set) {
    // The lookup comes before Reset, so a name that cannot be loaded leaves the sprite with its
    // present picture and place.
    TArgbImageBase* image = set.GetOrLoad(imageName, loadOptions);
    if (!image)
        return false;
    Reset();
    SetImage(image);
    PlaceWithWordAndPart(word, x, y, left, top, width, height);
    return true;
}

bool TImageSprite::SetImageFromSet(const std::u16string& imageName, const TImageLoadOptions& loadOptions,
                                   int32_t word, int32_t x, int32_t y, TResourceSet& set) {
    TArgbImageBase* image = set.GetOrLoad(imageName, loadOptions);
    if (!image)
        return false;
    Reset();
    SetImage(image);
    PlaceWithWord(word, x, y);
    return true;
}

bool TImageSprite::SetImageFromSpec(const std::u16string& spec, int32_t word, int32_t x, int32_t y,
                                    int32_t left, int32_t top, int32_t width, int32_t height,
                                    TGraphicFactoryBase& factory) {
    // Unlike the resource-set loaders, this resets first, since the factory works on the sprite
    // itself; after a failure the former state is gone and no placement has been done.
    Reset();
    if (!factory.SetSpecAndApply(spec, this))
        return false;
    PlaceWithWordAndPart(word, x, y, left, top, width, height);
    return true;
}

bool TImageSprite::SetImageFromSpec(const std::u16string& spec, int32_t word, int32_t x, int32_t y,
                                    TGraphicFactoryBase& factory) {
    Reset();
    if (!factory.SetSpecAndApply(spec, this))
        return false;
    PlaceWithWord(word, x, y);
    return true;
}

namespace {
// The two overloads let the record macro use one expression for both text types. Each needs a
// non-null, zero-terminated string.
std::u16string SpecText(const char16_t* spec) { return spec; }
// Narrow names are taken byte for byte (the game's names are ASCII).
std::u16string SpecText(const char* spec) {
    std::u16string out;
    // The step through unsigned char stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9,
    // where char is signed.
    for (const char* p = spec; *p; ++p)
        out += static_cast<char16_t>(static_cast<unsigned char>(*p));
    return out;
}
}  // namespace

// Expands to four SetFromRecord overloads per text type. The two word forms go through
// SetImageFromSpec; the other two repeat its reset, apply and place steps because their records
// carry no user word to set.
#define KSB_CHIP_RECORD_FORMS(Text)                                                                          \
    bool TImageSprite::SetFromRecord(const TChipRecordWordPartOf<Text>& r, TGraphicFactoryBase& f) {         \
        return SetImageFromSpec(SpecText(r.spec), r.word, r.x, r.y, r.left, r.top, r.width, r.height, f);    \
    }                                                                                                        \
    bool TImageSprite::SetFromRecord(const TChipRecordWordOf<Text>& r, TGraphicFactoryBase& f) {             \
        return SetImageFromSpec(SpecText(r.spec), r.word, r.x, r.y, f);                                      \
    }                                                                                                        \
    bool TImageSprite::SetFromRecord(const TChipRecordPartOf<Text>& r, TGraphicFactoryBase& f) {             \
        Reset();                                                                                             \
        if (!f.SetSpecAndApply(SpecText(r.spec), this))                                                      \
            return false;                                                                                    \
        PlaceWithPart(r.x, r.y, r.left, r.top, r.width, r.height);                                           \
        return true;                                                                                         \
    }                                                                                                        \
    bool TImageSprite::SetFromRecord(const TChipRecordPlaceOf<Text>& r, TGraphicFactoryBase& f) {            \
        Reset();                                                                                             \
        if (!f.SetSpecAndApply(SpecText(r.spec), this))                                                      \
            return false;                                                                                    \
        PlaceAligned(r.x, r.y);                                                                              \
        return true;                                                                                         \
    }

KSB_CHIP_RECORD_FORMS(char16_t)
KSB_CHIP_RECORD_FORMS(char)
#undef KSB_CHIP_RECORD_FORMS

void TImageSprite::PlaceWithWordAndPart(int32_t word, int32_t x, int32_t y, int32_t left, int32_t top,
                                        int32_t width, int32_t height) {
    // TChipGroup later reads this word as the chip's layer number, relative to a base.
    SetUserWord(word);
    PlaceWithPart(x, y, left, top, width, height);
}

void TImageSprite::PlaceWithWord(int32_t word, int32_t x, int32_t y) {
    SetUserWord(word);
    AlignedMoveTo(x, y);
}

void TImageSprite::PlaceWithPart(int32_t x, int32_t y, int32_t left, int32_t top, int32_t width,
                                 int32_t height) {
    // The source part first, so that alignment codes see the object's final size.
    const TRect part{left, top, left + width, top + height};
    // An empty part is not applied, so the source rectangle stays as the earlier steps left it.
    if (!part.IsEmpty())
        SetSourceRect(part);
    AlignedMoveTo(x, y);
}

TChipGroup::TChipGroup(const TChipGroup& other) : TLayoutItem(other) {
    for (const auto& chip : other.chips)
        chips.push_back(chip->CloneSprite());
}

TChipGroup& TChipGroup::operator=(const TChipGroup& other) {
    // Without this check, clear() would drop the very chips that are about to be cloned.
    if (this == &other)
        return *this;
    TLayoutItem::operator=(other);
    chips.clear();
    for (const auto& chip : other.chips)
        chips.push_back(chip->CloneSprite());
    return *this;
}

void TChipGroup::Invalidate() {
    for (auto& chip : chips)
        chip->Invalidate();
}

void TChipGroup::InvalidateRect(const TRect& rect) {
    for (auto& chip : chips)
        chip->InvalidateRect(rect);
}

// Bounds of the chips in group coordinates, without the group's own position. The origin is part
// of them: a lone 20x10 chip at (10, 5) gives (0, 0, 30, 15), so its gap from the origin counts
// towards the size.
TRect TChipGroup::GetLocalRect() const {
    TRect r;  // starts as the origin point
    for (const auto& chip : chips) {
        const TSize size = chip->GetDrawSize();
        r.left = std::min(r.left, chip->GetX());
        r.top = std::min(r.top, chip->GetY());
        r.right = std::max(r.right, SaturatedSum(chip->GetX(), size.width));
        r.bottom = std::max(r.bottom, SaturatedSum(chip->GetY(), size.height));
    }
    return r;
}

TSize TChipGroup::GetSize() const {
    const TRect r = GetLocalRect();
    return {r.Width(), r.Height()};
}

// Left is zero or negative, so subtracting it puts the leftmost chip edge, not the group's origin,
// on the aligned spot. With left = -4 and a base result of 100 the group goes to 104, and the chip
// at -4 is drawn at 100.
int32_t TChipGroup::AlignX(int32_t code, int32_t extent) const {
    return TLayoutItem::AlignX(code, extent) - GetLocalRect().left;
}

int32_t TChipGroup::AlignY(int32_t code, int32_t extent) const {
    return TLayoutItem::AlignY(code, extent) - GetLocalRect().top;
}

void TChipGroup::Draw(TArgbImageBase& target) {
    if (!IsVisible())
        return;
    for (auto& chip : chips) {
        if (x_ == 0 && y_ == 0) {
            chip->Draw(target);
        } else {
            // The chip itself is moved into target coordinates and back, so its stored position
            // stays relative to the group between draws.
            chip->MoveBy(x_, y_);
            chip->Draw(target);
            chip->MoveBy(-x_, -y_);
        }
    }
}

// The layers receive raw pointers, so take the chips out with RemoveChipsFromLayers before
// destroying or replacing them.
void TChipGroup::AddChipsToLayers(TLayerList& layers, int32_t base) {
    for (auto& chip : chips) {
        // Summed in 64 bits so that extreme words cannot overflow. Word 3 with base 100 goes to
        // layer 103; a negative sum leaves the chip out.
        const int64_t layer = int64_t{chip->GetUserWord()} + base;
        if (layer >= 0)
            layers.AddToLayer(static_cast<size_t>(layer), chip.get());
    }
}

// Needs the base used for adding and unchanged user words; otherwise the search looks in another
// layer and the pointer stays behind.
void TChipGroup::RemoveChipsFromLayers(TLayerList& layers, int32_t base) {
    for (auto& chip : chips) {
        const int64_t layer = int64_t{chip->GetUserWord()} + base;
        if (layer < 0 || static_cast<size_t>(layer) >= layers.LayerCount())
            continue;
        TLayerList::Layer& items = layers.GetLayer(static_cast<size_t>(layer));
        // Takes out the first match, so a chip added twice needs two calls.
        auto it = std::find(items.begin(), items.end(), chip.get());
        if (it != items.end())
            items.erase(it);
    }
}

TSize TChipCharacter::GetSize() const {
    const TRect r = GetLocalRect();
    return {static_cast<int32_t>(std::lround(r.Width() * zoomX_)),
            static_cast<int32_t>(std::lround(r.Height() * zoomY_))};
}

void TChipCharacter::Resize(int32_t width, int32_t height) {
    const TRect r = GetLocalRect();
    // Size is kept as a ratio to the present bounds: 60 over a natural 40 stores 1.5. Chips added
    // later therefore change the resulting size. Zero bounds give zoom 0 instead of a division by
    // zero.
    zoomX_ = r.Width() != 0 ? static_cast<double>(width) / r.Width() : 0.0;
    zoomY_ = r.Height() != 0 ? static_cast<double>(height) / r.Height() : 0.0;
}

// Written into the chips lastingly, unlike zoom and opacity, which Draw applies and takes back.
void TChipCharacter::SetOp(int32_t op) {
    op_ = op;
    for (auto& chip : chips)
        chip->SetOp(static_cast<uint32_t>(op));
}

void TChipCharacter::SetMaskRamp(TMaskRamp* ramp) {
    for (auto& chip : chips)
        chip->SetMask(ramp);
}

void TChipCharacter::Draw(TArgbImageBase& target) {
    if (!IsVisible() || opacity_ == 0)
        return;
    // Exact comparison works here because resizing to the natural size divides equal numbers,
    // giving exactly 1.0.
    const bool natural = zoomX_ == 1.0 && zoomY_ == 1.0;
    for (auto& chip : chips) {
        if (natural && opacity_ == 255 && x_ == 0 && y_ == 0) {
            chip->Draw(target);
            continue;
        }
        // Every change below is undone after the draw: chips belong to the shared definition.
        const TDrawParam kept = *chip;
        // Position is saved apart from the draw parameters and put back by its own MoveTo below.
        const TPoint keptPos = chip->GetPosition();
        // The two opacities multiply: 128 over 128 gives 128 * 128 / 255 = 64.
        if (opacity_ != 255)
            chip->SetOpacity(opacity_ * kept.GetOpacity() / 255);
        if (natural) {
            chip->MoveBy(x_, y_);
        } else {
            const TSize size = kept.GetDrawSize();
            // Offsets scale along with sizes, so chips keep their relative arrangement: group x
            // 100, chip x 10 and zoom 1.5 give 115.
            chip->MoveTo(SaturatedSum(x_, SaturatedInt(keptPos.x * zoomX_)),
                         SaturatedSum(y_, SaturatedInt(keptPos.y * zoomY_)));
            // The qualified call picks TDrawParam's own Resize whatever the sprite class defines.
            chip->TDrawParam::Resize(SaturatedInt(size.width * zoomX_), SaturatedInt(size.height * zoomY_));
        }
        chip->Draw(target);
        // Assigns just the TDrawParam part of the sprite, matching what was copied into kept.
        static_cast<TDrawParam&>(*chip) = kept;
        chip->MoveTo(keptPos);
    }
}
