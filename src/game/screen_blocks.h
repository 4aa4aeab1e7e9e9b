// What every game screen is built from: the list of sprite sheets a screen loaded by name, sprites
// with float positions and a level, groups of them built from constant layout tables, and a row
// of digit sprites showing a number.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/wide_string.h"
#include "graphics/rect.h"
#include "graphics/resource_set.h"
#include "graphics/sprite.h"

class TLayerList;
class TValueHolder;

// The sheets a screen loaded, each owned by the list and found by its name as given.
class TNameList {
public:
    struct Entry {
        std::u16string name;
        std::unique_ptr<TValueHolder> sheet;
    };

    TNameList();
    TNameList(const TNameList&) = delete;
    TNameList& operator=(const TNameList&) = delete;

    virtual void SetName(const std::u16string& name) { name_ = name; }
    // Null for n outside the list.
    virtual TValueHolder* IdAt(int32_t n) const;
    // Exact, case-sensitive; null when absent.
    virtual TValueHolder* FindIdByName(std::u16string_view name) const;
    virtual void AddEntry(const std::u16string& name, std::unique_ptr<TValueHolder> sheet);
    // Every name of a null-terminated array through AddByName; true when all succeeded.
    virtual bool RegisterNames(const char16_t* const* names);
    // The listed sheet, else a new one loaded from "<list name>/<name>" (the name alone when the
    // list has no name). A sheet that fails to load is still listed, so the result is never null.
    virtual TValueHolder* AddByName(const std::u16string& name);
    virtual void RemoveByObject(const TValueHolder* sheet);
    virtual void RemoveByName(std::u16string_view name);
    virtual void Clear();
    virtual ~TNameList();

    size_t Count() const { return entries_.size(); }
    const std::u16string& Name() const { return name_; }

private:
    std::u16string name_;
    std::vector<Entry> entries_;
    // The sheets' textures, loaded once per list and freed with it.
    TResourceSet loader_;
};

// The point (x, y) lies in r, right and bottom exclusive: how the screens hit-test the pointer.
inline bool Holds(const TRect& r, int32_t x, int32_t y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The sheet of a layout name "name;field;field...". Fields "A<n>" and "C<n>" (capitals only) put
// the number (wcstol base 0, saturating) into *cell when cell is given, the last one winning; empty
// fields are passed over; any other field, or a ";" at the end, ends the reading.
TValueHolder* ResolveSheetName(std::u16string_view name, TNameList& list, int32_t* cell);

// Layout records: a level (kept truncated), a sheet by its index in the screen's list or by its
// name, a cell and a position. Tables end with a sheet index of -1 or a null name.
struct TLayoutRecordA {
    float level;
    int32_t sheet;
    int32_t cell;
    float x, y;
};
struct TLayoutRecordB {
    int32_t sheet;
    int32_t cell;
    float x, y;
};
struct TLayoutRecordC {
    float level;
    const char16_t* sheet;
    int32_t cell;
    float x, y;
};
struct TLayoutRecordSheet {
    const char16_t* sheet;
    int32_t cell;
    float x, y;
};
// The name is a printf format filled with the builder's arguments.
struct TLayoutRecordFormat {
    float level;
    const char16_t* format;
    int32_t cell;
    float x, y;
};

// The elements a layout table builds: its records before the end mark, which is its last one.
// A screen ties its element numbers to its table with it.
template <class Record, size_t N>
constexpr int32_t LayoutRows(const Record (&)[N]) {
    static_assert(N > 0, "a layout table ends with its end mark");
    return static_cast<int32_t>(N) - 1;
}

// One screen sprite: an engine sprite of its own (the game object's per-frame pools are not used,
// so a sprite keeps its place in the canvas layer from frame to frame) with a float position and
// the canvas layer it draws into.
class TFloatSprite {
public:
    TFloatSprite() = default;
    TFloatSprite(const TFloatSprite&) = delete;
    TFloatSprite& operator=(const TFloatSprite&) = delete;
    virtual ~TFloatSprite();

    virtual void Show(bool shown);
    virtual bool IsShown() const { return sprite_.IsVisible(); }
    virtual void SetSheet(TValueHolder* sheet);
    virtual TValueHolder* Sheet() const { return sprite_.GetDefinition(); }
    // The sheet's animation, character or texture of that number (each falls through to the
    // next), started.
    virtual void SetCell(int32_t cell);
    virtual int32_t Cell() const { return cell_; }
    virtual void SetPosition(float x, float y);
    virtual float X() const { return x_; }
    virtual float Y() const { return y_; }
    virtual void SetFrame(int32_t frame) { SetCell(frame); }
    // 0..255.
    virtual void SetAlpha(int32_t alpha);
    virtual int32_t Alpha() const { return sprite_.GetBlend(); }
    virtual void SetLevel(int32_t level);
    virtual int32_t Level() const { return level_; }
    // Puts the sprite into layer Level() of the list (once) and marks the canvas where its picture
    // changed; a level outside the list draws nothing.
    virtual void Draw(TLayerList& layers);
    // Takes the sprite out of the layer it was put in.
    virtual void Withdraw();
    // Where it shows on the screen (empty when it shows nothing).
    virtual TRect ScreenRect();

    bool PlaceFromSheet(std::u16string_view sheet, int32_t cell, TNameList& list);
    bool PlaceFromRecord(const TLayoutRecordSheet& r, TNameList& list);
    bool PlaceFromRecord(const TLayoutRecordC& r, TNameList& list);
    void PlaceFromRecord(const TLayoutRecordA& r, TNameList& list);
    void PlaceFromRecord(const TLayoutRecordB& r, TNameList& list);
    bool PlaceFromFormat(const TLayoutRecordFormat& r, std::span<const FormatArg> args, TNameList& list);

    TSprite& Inner() { return sprite_; }

private:
    void Changed() { changed_ = true; }
    void InvalidateOn(TLayerList& layers, const TRect& rect);

    TSprite sprite_;
    float x_ = 0.0f;
    float y_ = 0.0f;
    int32_t cell_ = 0;
    int32_t level_ = 0;
    bool changed_ = true;
    TLayerList* placedList_ = nullptr;
    size_t placedLayer_ = 0;
    TRect drawnRect_;
};

// Shows the sprite at that cell, or hides it; the cell is set only when it changes, so that the
// animation of a cell already shown runs on.
inline void ShowAtCell(TFloatSprite& sprite, bool shown, int32_t cell) {
    sprite.Show(shown);
    if (shown && cell != sprite.Cell())
        sprite.SetCell(cell);
}

class TSpriteGroup {
public:
    TSpriteGroup() = default;
    TSpriteGroup(const TSpriteGroup&) = delete;
    TSpriteGroup& operator=(const TSpriteGroup&) = delete;

    // Each builder makes one element per record up to the end mark. A sheet index outside the
    // list leaves the element without a sheet; names resolve through ResolveSheetName.
    virtual void BuildA(const TLayoutRecordA* table, TNameList& list);
    virtual void BuildB(const TLayoutRecordB* table, TNameList& list);
    virtual void BuildC(const TLayoutRecordC* table, TNameList& list);
    virtual void BuildFromSheets(const TLayoutRecordSheet* table, TNameList& list);
    virtual void BuildFromLayout(const TLayoutRecordFormat* table, TNameList& list,
                                 std::span<const FormatArg> args);
    // As BuildFromLayout with the sheet placed by name and position only (no level, no cell from
    // the record).
    virtual void BuildFromLayoutPlaced(const TLayoutRecordFormat* table, TNameList& list,
                                       std::span<const FormatArg> args);
    virtual bool IsVisible() const { return visible_; }
    virtual void SetVisible(bool visible) { visible_ = visible; }
    virtual void ForEachElement(float dx, float dy);
    virtual void SetLevel(int32_t level);
    // 0.0 to 1.0; each element takes value x 255, truncated.
    virtual void SetOpacity(float opacity);
    // Every element when visible; an invisible group takes its elements out of their layers.
    virtual void Draw(TLayerList& layers);
    virtual void Withdraw();
    virtual ~TSpriteGroup() = default;

    // Throws TError 0x1012 for n outside the group.
    TFloatSprite& ElementAt(int32_t n);
    int32_t Count() const { return static_cast<int32_t>(elements_.size()); }
    // Makes n fresh elements.
    void Resize(int32_t n);

private:
    std::vector<std::unique_ptr<TFloatSprite>> elements_;
    bool visible_ = true;
};

// The group drawn into the layers when shown and there are layers, else taken out of them.
inline void DrawOrWithdraw(TSpriteGroup& group, bool shown, TLayerList* layers) {
    if (shown && layers)
        group.Draw(*layers);
    else
        group.Withdraw();
}

// Shows a value in count digit elements from element first (ones first), each at cell digit +
// baseFrame; without zero filling it stops after the highest digit and hides the rest. A
// negative value hides all count elements. Returns the number of digits shown.
int32_t DrawNumberSprites(int32_t value, TSpriteGroup& group, int32_t first, int32_t count, int32_t baseFrame,
                          bool fillZeros);
