/*
 * Builds screen sprites from constant layout tables and keeps them in the canvas layers from frame
 * to frame. A name list loads each sheet on first request and owns it; a group turns each table
 * record into one element, which asks the list for its sheet and takes its cell and position. The
 * setters only store state, so a change reaches the canvas at the next Draw, which files the
 * sprite in its layer and marks the old and new rectangles for repainting. Withdraw undoes that
 * filing, also when a sprite changes layer.
 */
#include "game/screen_blocks.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/error.h"
#include "graphics/layer_list.h"
#include "graphics/screen_canvas.h"
#include "graphics/value_holder.h"
#include "script/script_errors.h"

namespace {

// Levels come from float tables; NaN and values past 32 bits must not reach the conversion.
int32_t TruncatedLevel(float level) {
    // NaN fails both range comparisons below, so it needs its own test before the cast.
    if (std::isnan(level))
        return 0;
    // As a float this bound is exactly 2^31, the first value that does not fit; the next float
    // below it, 2147483520, still converts.
    if (level >= 2147483647.0f)
        return std::numeric_limits<int32_t>::max();
    if (level <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(level);
}

// Truncation is toward zero, so -0.5 and 0.5 both land on pixel 0.
int32_t PositionToPixel(float v) { return TruncatedLevel(v); }

template <class Record, class AtEnd>
int32_t CountRecords(const Record* table, AtEnd atEnd) {
    // A null table counts as 0 records and gives an empty group. A table without its end mark
    // would be read past its end.
    int32_t n = 0;
    for (const Record* r = table; r && !atEnd(*r); ++r)
        ++n;
    return n;
}

// One element per record up to the end mark, each placed from its record.
template <class Record, class AtEnd, class Place>
void BuildGroup(TSpriteGroup& group, const Record* table, AtEnd atEnd, Place place) {
    // Resize destroys the group's former elements, so references taken from ElementAt before a
    // build are dead after it.
    group.Resize(CountRecords(table, atEnd));
    for (int32_t i = 0; i < group.Count(); ++i)
        place(group.ElementAt(i), table[i]);
}

bool FormatAtEnd(const TLayoutRecordFormat& r) { return r.format == nullptr; }

bool InLayer(TLayerList& layers, size_t layer, const TLayoutItem* item) {
    if (layer >= layers.LayerCount())
        return false;
    const TLayerList::Layer& l = layers.GetLayer(layer);
    return std::find(l.begin(), l.end(), item) != l.end();
}

}  // namespace

// ---- TNameList ----

TNameList::TNameList() = default;

// The virtual call resolves to this class's own Clear here, since a derived part is already
// destroyed.
TNameList::~TNameList() { Clear(); }

TValueHolder* TNameList::IdAt(int32_t n) const {
    if (n < 0 || static_cast<size_t>(n) >= entries_.size())
        return nullptr;
    return entries_[static_cast<size_t>(n)].sheet.get();
}

TValueHolder* TNameList::FindIdByName(std::u16string_view name) const {
    for (const Entry& e : entries_)
        if (e.name == name)
            return e.sheet.get();
    return nullptr;
}

void TNameList::AddEntry(const std::u16string& name, std::unique_ptr<TValueHolder> sheet) {
    // Duplicates are not checked: a second entry of the same name stays hidden behind the first in
    // FindIdByName, though IdAt still reaches it.
    entries_.push_back(Entry{name, std::move(sheet)});
}

bool TNameList::RegisterNames(const char16_t* const* names) {
    bool all = true;
    // AddByName stands left of the &&, so the remaining names are still loaded after one has
    // failed.
    for (const char16_t* const* n = names; n && *n; ++n)
        all = AddByName(*n) != nullptr && all;
    return all;
}

TValueHolder* TNameList::AddByName(const std::u16string& name) {
    // The key is the name without the list's prefix, so a later SetName does not reload a sheet
    // that is already listed.
    if (TValueHolder* listed = FindIdByName(name))
        return listed;
    auto sheet = std::make_unique<TValueHolder>();
    sheet->LoadFileWith(name_.empty() ? name : name_ + u"/" + name, &loader_);
    // Taken before ownership moves into the list. The pointer stays good when the vector grows,
    // because only the unique_ptr moves and not the sheet.
    TValueHolder* result = sheet.get();
    AddEntry(name, std::move(sheet));
    return result;
}

void TNameList::RemoveByObject(const TValueHolder* sheet) {
    // Erasing the entry frees the sheet, so every pointer handed out for it is dead afterwards,
    // and later entries move down one index for IdAt.
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [sheet](const Entry& e) { return e.sheet.get() == sheet; });
    if (it != entries_.end())
        entries_.erase(it);
}

void TNameList::RemoveByName(std::u16string_view name) {
    auto it =
        std::find_if(entries_.begin(), entries_.end(), [name](const Entry& e) { return e.name == name; });
    if (it != entries_.end())
        entries_.erase(it);
}

void TNameList::Clear() {
    // The sheets go before the loader that holds their textures.
    entries_.clear();
    loader_.Clear();
}

TValueHolder* ResolveSheetName(std::u16string_view name, TNameList& list, int32_t* cell) {
    const size_t semicolon = name.find(u';');
    // Without a semicolon substr takes the whole name. For "face;A3;C5" the sheet is "face" and
    // the loop below stores 3, then 5, so the cell ends as 5.
    TValueHolder* sheet = list.AddByName(std::u16string(name.substr(0, semicolon)));
    if (!sheet || semicolon == std::u16string_view::npos)
        return sheet;
    size_t at = semicolon + 1;
    while (at < name.size()) {
        const size_t next = name.find(u';', at);
        const std::u16string_view field =
            name.substr(at, next == std::u16string_view::npos ? std::u16string_view::npos : next - at);
        if (!field.empty()) {
            // Numbers from earlier fields stay in *cell when an unknown field stops the reading.
            if (field.front() != u'A' && field.front() != u'C')
                break;
            // Base 0 reads the prefix too: "A010" gives 8 and "A0x10" gives 16.
            const int32_t number = WStrToLong(field.substr(1), nullptr, 0);
            if (cell)
                *cell = number;
        }
        if (next == std::u16string_view::npos)
            break;
        at = next + 1;
    }
    return sheet;
}

// ---- TFloatSprite ----

TFloatSprite::~TFloatSprite() {
    // Only the live screen canvas is touched: at the end of the program it may be gone already.
    if (placedList_ && placedList_ == static_cast<TLayerList*>(TScreenCanvas::Instance()))
        Withdraw();
}

void TFloatSprite::Show(bool shown) {
    if (shown == sprite_.IsVisible())
        return;
    sprite_.SetVisible(shown);
    Changed();
}

void TFloatSprite::SetSheet(TValueHolder* sheet) {
    sprite_.SetDefinition(sheet);
    Changed();
}

void TFloatSprite::SetCell(int32_t cell) {
    cell_ = cell;
    // Setting the same cell again also restarts its animation; ShowAtCell avoids that for callers
    // that run each frame.
    sprite_.SetAnimation(cell);
    sprite_.Start();
    Changed();
}

void TFloatSprite::SetPosition(float x, float y) {
    x_ = x;
    y_ = y;
    // Changed is not called here: Draw compares rectangles, so a move within the same pixel costs
    // no repaint.
    sprite_.MoveTo(PositionToPixel(x), PositionToPixel(y));
}

void TFloatSprite::SetAlpha(int32_t alpha) {
    alpha = std::clamp(alpha, 0, 255);
    if (alpha == sprite_.GetBlend())
        return;
    sprite_.SetBlend(alpha);
    Changed();
}

void TFloatSprite::SetLevel(int32_t level) { level_ = level; }

TRect TFloatSprite::ScreenRect() {
    sprite_.UpdateGeometry();
    // A hidden sprite reports an empty rectangle, which differs from the one last drawn, so Draw
    // repaints the place it left.
    if (!sprite_.IsVisible() || !sprite_.GetDefinition())
        return TRect{};
    return sprite_.GetRect();
}

void TFloatSprite::InvalidateOn(TLayerList& layers, const TRect& rect) {
    if (!rect.IsEmpty())
        layers.InvalidateRect(rect);
}

void TFloatSprite::Draw(TLayerList& layers) {
    // A negative level becomes the first index past the layers, so the single range test below
    // rejects both kinds of bad level.
    const size_t layer = level_ < 0 ? layers.LayerCount() : static_cast<size_t>(level_);
    // This comes before the range test so that a sprite moved to a level outside the list still
    // leaves its old layer.
    if (placedList_ && (placedList_ != &layers || placedLayer_ != layer))
        Withdraw();
    if (layer >= layers.LayerCount())
        return;
    bool fresh = false;
    if (!InLayer(layers, layer, &sprite_)) {
        // Also when the owner of the layers emptied them since the last frame.
        layers.AddToLayer(layer, &sprite_);
        fresh = true;
    }
    placedList_ = &layers;
    placedLayer_ = layer;
    const TRect rect = ScreenRect();
    // An animation changes the picture without telling us.
    if (fresh || changed_ || rect != drawnRect_ || sprite_.IsPlaying()) {
        // Both places need repainting: the old one to uncover what lay behind, the new one to show
        // the sprite.
        InvalidateOn(layers, drawnRect_);
        InvalidateOn(layers, rect);
    }
    drawnRect_ = rect;
    changed_ = false;
}

void TFloatSprite::Withdraw() {
    if (!placedList_)
        return;
    // The list may have fewer layers now than when the sprite was placed.
    if (placedLayer_ < placedList_->LayerCount()) {
        TLayerList::Layer& l = placedList_->GetLayer(placedLayer_);
        l.erase(std::remove(l.begin(), l.end(), &sprite_), l.end());
    }
    InvalidateOn(*placedList_, drawnRect_);
    // Clearing the list pointer makes a repeated Withdraw return at once, so hidden groups can
    // call it every frame.
    placedList_ = nullptr;
    drawnRect_ = TRect{};
    changed_ = true;
}

bool TFloatSprite::PlaceFromSheet(std::u16string_view sheet, int32_t cell, TNameList& list) {
    // The cell passed in is only the default: cell 2 with the name "face;A7" places cell 7.
    TValueHolder* found = ResolveSheetName(sheet, list, &cell);
    if (!found)
        return false;
    SetSheet(found);
    SetCell(cell);
    return true;
}

bool TFloatSprite::PlaceFromRecord(const TLayoutRecordSheet& r, TNameList& list) {
    const bool placed = PlaceFromSheet(r.sheet ? r.sheet : u"", r.cell, list);
    if (placed)
        SetPosition(r.x, r.y);
    return placed;
}

bool TFloatSprite::PlaceFromRecord(const TLayoutRecordC& r, TNameList& list) {
    SetLevel(TruncatedLevel(r.level));
    return PlaceFromRecord(TLayoutRecordSheet{r.sheet, r.cell, r.x, r.y}, list);
}

void TFloatSprite::PlaceFromRecord(const TLayoutRecordA& r, TNameList& list) {
    SetLevel(TruncatedLevel(r.level));
    PlaceFromRecord(TLayoutRecordB{r.sheet, r.cell, r.x, r.y}, list);
}

void TFloatSprite::PlaceFromRecord(const TLayoutRecordB& r, TNameList& list) {
    // An index outside the list yields null, which clears the sheet; cell and position are still
    // set.
    SetSheet(list.IdAt(r.sheet));
    SetCell(r.cell);
    SetPosition(r.x, r.y);
}

bool TFloatSprite::PlaceFromFormat(const TLayoutRecordFormat& r, std::span<const FormatArg> args,
                                   TNameList& list) {
    const std::u16string name = FormatWStringV(r.format ? r.format : u"", args);
    // The record borrows the text of the local name, which lives until this call returns.
    return PlaceFromRecord(TLayoutRecordC{r.level, name.c_str(), r.cell, r.x, r.y}, list);
}

// ---- TSpriteGroup ----

void TSpriteGroup::Resize(int32_t n) {
    elements_.clear();
    // Each element is allocated on its own because the canvas layers hold the address of its inner
    // sprite, which must not move.
    for (int32_t i = 0; i < n; ++i)
        elements_.push_back(std::make_unique<TFloatSprite>());
}

TFloatSprite& TSpriteGroup::ElementAt(int32_t n) {
    if (n < 0 || static_cast<size_t>(n) >= elements_.size())
        // An index past a group's size, as for a variable: a TError, so the application's
        // handler still shuts the game down in order.
        ThrowScriptFault(ScriptFault::kVariableNotFound, FormatWString(u"sprite element %d", n));
    return *elements_[static_cast<size_t>(n)];
}

void TSpriteGroup::BuildA(const TLayoutRecordA* table, TNameList& list) {
    // Only -1 ends the table; another negative index, such as -2, still makes an element, one
    // without a sheet.
    BuildGroup(
        *this, table, [](const TLayoutRecordA& r) { return r.sheet == -1; },
        [&list](TFloatSprite& e, const TLayoutRecordA& r) { e.PlaceFromRecord(r, list); });
}

void TSpriteGroup::BuildB(const TLayoutRecordB* table, TNameList& list) {
    BuildGroup(
        *this, table, [](const TLayoutRecordB& r) { return r.sheet == -1; },
        [&list](TFloatSprite& e, const TLayoutRecordB& r) { e.PlaceFromRecord(r, list); });
}

// The named forms set the position even where the sheet did not resolve.
void TSpriteGroup::BuildC(const TLayoutRecordC* table, TNameList& list) {
    BuildGroup(
        *this, table, [](const TLayoutRecordC& r) { return r.sheet == nullptr; },
        [&list](TFloatSprite& e, const TLayoutRecordC& r) {
            e.PlaceFromRecord(r, list);
            e.SetPosition(r.x, r.y);
        });
}

void TSpriteGroup::BuildFromSheets(const TLayoutRecordSheet* table, TNameList& list) {
    BuildGroup(
        *this, table, [](const TLayoutRecordSheet& r) { return r.sheet == nullptr; },
        [&list](TFloatSprite& e, const TLayoutRecordSheet& r) {
            e.PlaceFromRecord(r, list);
            e.SetPosition(r.x, r.y);
        });
}

void TSpriteGroup::BuildFromLayout(const TLayoutRecordFormat* table, TNameList& list,
                                   std::span<const FormatArg> args) {
    BuildGroup(*this, table, FormatAtEnd, [&list, args](TFloatSprite& e, const TLayoutRecordFormat& r) {
        e.PlaceFromFormat(r, args, list);
        e.SetPosition(r.x, r.y);
    });
}

void TSpriteGroup::BuildFromLayoutPlaced(const TLayoutRecordFormat* table, TNameList& list,
                                         std::span<const FormatArg> args) {
    BuildGroup(*this, table, FormatAtEnd, [&list, args](TFloatSprite& e, const TLayoutRecordFormat& r) {
        // Cell 0 replaces the record's cell, but a field in the formatted name can still choose
        // another. The level stays at the 0 of a fresh element.
        e.PlaceFromSheet(FormatWStringV(r.format, args), 0, list);
        e.SetPosition(r.x, r.y);
    });
}

void TSpriteGroup::ForEachElement(float dx, float dy) {
    // Shifts add up with their fractions: from x 10, two calls with 0.5 show pixel 10 and then 11.
    for (auto& e : elements_)
        e->SetPosition(e->X() + dx, e->Y() + dy);
}

void TSpriteGroup::SetLevel(int32_t level) {
    for (auto& e : elements_)
        e->SetLevel(level);
}

void TSpriteGroup::SetOpacity(float opacity) {
    // std::clamp would let NaN through. An opacity of 0.5 gives 127.5, stored as alpha 127.
    const float clamped = std::isnan(opacity) ? 0.0f : std::clamp(opacity, 0.0f, 1.0f);
    for (auto& e : elements_)
        e->SetAlpha(static_cast<int32_t>(clamped * 255.0f));
}

void TSpriteGroup::Draw(TLayerList& layers) {
    if (!visible_) {
        Withdraw();
        return;
    }
    for (auto& e : elements_)
        e->Draw(layers);
}

void TSpriteGroup::Withdraw() {
    for (auto& e : elements_)
        e->Withdraw();
}

int32_t DrawNumberSprites(int32_t value, TSpriteGroup& group, int32_t first, int32_t count, int32_t baseFrame,
                          bool fillZeros) {
    int32_t i = 0;
    if (value >= 0) {
        while (i < count) {
            TFloatSprite& digit = group.ElementAt(first + i);
            digit.Show(true);
            // The sum is made unsigned so that a large baseFrame wraps instead of overflowing a
            // signed integer.
            digit.SetFrame(
                static_cast<int32_t>(static_cast<uint32_t>(value % 10) + static_cast<uint32_t>(baseFrame)));
            value /= 10;
            ++i;
            // Tested after a digit is set, so 0 still shows one digit. With count 4 and baseFrame
            // 10, 305 sets cells 15, 10 and 13, hides the fourth and returns 3; zero filling sets
            // the fourth to 10 and returns 4. Digits beyond count are dropped: 12345 shows as
            // 2345.
            if (!fillZeros && value == 0)
                break;
        }
    }
    for (int32_t k = i; k < count; ++k)
        group.ElementAt(first + k).Show(false);
    return i;
}
