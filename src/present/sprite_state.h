// Script sprites: the display state of a numbered stage slot and the graphic object it shows
// (gSpriteState), with the transition style and running effect (gDwarfSprite), the tie to the
// text (gSprite), the background pairs (gBgSprite) and the background centre that flattens
// them into one picture (gBgsCenter).
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "present/stage_objects.h"

class TLayerList;
class TSerializer;

// A running transition that draws in a sprite's place; the effects implement it. The sprite
// holds it without owning it.
class TSpriteEffect {
public:
    virtual ~TSpriteEffect() = default;
    virtual void Draw(TLayerList& layers, int32_t layer, int32_t level) = 0;
    virtual void Finish() = 0;
    // Only screen effects draw instead of the sprite.
    virtual bool DrawsInPlace() const = 0;
};

// The forms of the saved sprite records, in the order written. The text gives only some of
// them; the rest follow the picture record: positions, sizes, depths, blends and numbers in
// 16 bits, flag words in 32.
enum class TFieldForm { kInt16, kInt32, kFlag, kColor, kDouble };
struct TFieldSpec {
    const char16_t* key;
    TFieldForm form;
};
inline constexpr TFieldSpec kSpriteStateRecord[] = {
    {u"No", TFieldForm::kInt16},     {u"Visible", TFieldForm::kFlag}, {u"Depth", TFieldForm::kInt16},
    {u"Color", TFieldForm::kColor},  {u"W", TFieldForm::kInt16},      {u"H", TFieldForm::kInt16},
    {u"ZoomX", TFieldForm::kDouble}, {u"ZoomY", TFieldForm::kDouble}, {u"Flag", TFieldForm::kInt32},
    {u"X", TFieldForm::kInt16},      {u"Y", TFieldForm::kInt16},      {u"BlendType", TFieldForm::kInt16},
    {u"Blend", TFieldForm::kInt16},
};
inline constexpr TFieldSpec kDwarfSpriteRecord[] = {{u"EStyle", TFieldForm::kInt16}};
inline constexpr TFieldSpec kSpriteRecord[] = {{u"Connect", TFieldForm::kInt16}};
inline constexpr TFieldSpec kBgsCenterRecord[] = {
    {u"Offset X", TFieldForm::kInt16}, {u"Offset Y", TFieldForm::kInt16}, {u"ID", TFieldForm::kInt16}};
inline constexpr TFieldSpec kBgSpriteRecord[] = {{u"SameSprObj", TFieldForm::kFlag}};

class gSpriteState {
public:
    explicit gSpriteState(TStageHost& host);
    // Releases an object it owns.
    virtual ~gSpriteState();
    // The state is one owner of its object: it is neither copied nor shared by copying.
    gSpriteState(const gSpriteState&) = delete;
    gSpriteState& operator=(const gSpriteState&) = delete;

    // Takes the object; what was held before is released first unless it is the same.
    virtual void SetObject(std::unique_ptr<TStageObject> object);
    virtual bool IsInUse() const { return IsModified(); }
    virtual void SetNo(int32_t n) { No = n; }
    virtual void Clear() { Release(); }
    virtual void ResetState();
    // The object into the layer at the level; skipped for a layer the list does not have.
    virtual void AddToLayer(TLayerList& layers, int32_t layer, int32_t level);
    // Makes the object for the name, placed where the script position (x, y) puts it with no
    // offset (an alignment code is placed on the screen); 0x1002 with the name when none
    // comes, and the sprite is left empty.
    virtual bool Show(TGraphicFactory& factory, const std::u16string& name, int32_t x, int32_t y,
                      int32_t flag);
    // The object redraws a last time, gives its bank references back and is deleted; an
    // object seen through a view is only let go.
    virtual void Release();
    virtual void Redraw();
    // Record "gSpriteState", then with `withObject` the object as "SprObj".
    virtual void Serialize(TSerializer& archive, bool withObject = true);

    // The object another part owns, seen here without owning it.
    void SetView(TStageObject* object);
    TStageObject* Object() const { return owned_ ? owned_.get() : view_; }
    bool OwnsObject() const { return owned_ != nullptr; }
    // Takes the object out without releasing it.
    std::unique_ptr<TStageObject> TakeObject();

    bool IsModified() const;
    bool MatchesState(int32_t x, int32_t y, double zoomX, double zoomY, int32_t flag) const;
    bool MatchesStateEx(uint32_t color, int32_t x, int32_t y, int32_t w, int32_t h, int32_t flag) const;
    bool MatchesName(const std::u16string& name, int32_t x, int32_t y, int32_t flag) const;
    bool MatchesBlend(int32_t blend, int32_t flag) const { return Blend == blend && Flag == flag; }
    void SetBlendType(int32_t v);
    void SetBlend(int32_t v);
    // Flag, Depth and the block from Flag to BlendType.
    void CopyDisplayFields(const gSpriteState& other);
    TStageHost& Host() const { return *host_; }
    // The stage's record of the slots that have anything to draw: the bit in `word` is kept set
    // while HasDrawing holds, from now on.
    void TrackDrawing(uint64_t* word, uint64_t bit);

    int32_t No = -1;
    int32_t Depth = 0;
    uint8_t Visible = 1;
    std::u16string name;
    uint32_t Color = 0;
    int32_t W = 0, H = 0;
    double ZoomX = 1.0, ZoomY = 1.0;
    int32_t Flag = 0;
    int32_t X = 0, Y = 0;
    int32_t BlendType = 0;
    int32_t Blend = 255;

protected:
    // Whether the state has anything to put into a layer: an object.
    virtual bool HasDrawing() const { return Object() != nullptr; }
    // The tracked bit brought up to date after a change HasDrawing depends on.
    void NoteDrawing();

    TStageHost* host_;

private:
    std::unique_ptr<TStageObject> owned_;
    TStageObject* view_ = nullptr;
    uint64_t* drawingWord_ = nullptr;
    uint64_t drawingBit_ = 0;
};

class gDwarfSprite : public gSpriteState {
public:
    using gSpriteState::gSpriteState;
    ~gDwarfSprite() override;

    bool IsInUse() const override { return IsModified() || EStyle != 0; }
    void ResetState() override;
    // While an effect that draws in its place is linked, the effect draws.
    void AddToLayer(TLayerList& layers, int32_t layer, int32_t level) override;
    // A linked effect is finished first and the link dropped.
    void Release() override;
    void Serialize(TSerializer& archive, bool withObject = true) override;

    void SetEffect(TSpriteEffect* effect) {
        effect_ = effect;
        NoteDrawing();
    }
    TSpriteEffect* Effect() const { return effect_; }

    int32_t EStyle = 0;

protected:
    // A linked effect may draw without an object.
    bool HasDrawing() const override { return gSpriteState::HasDrawing() || effect_ != nullptr; }

private:
    TSpriteEffect* effect_ = nullptr;  // not owned
};

class gSprite : public gDwarfSprite {
public:
    static constexpr int32_t kConnectText = 0x0001;
    static constexpr int32_t kConnectLog = 0x0002;
    static constexpr int32_t kConnectFrame0 = 0x0100;

    using gDwarfSprite::gDwarfSprite;
    bool IsInUse() const override { return gDwarfSprite::IsInUse() || Connect != 0; }
    void ResetState() override;
    void Serialize(TSerializer& archive, bool withObject = true) override;

    int32_t Connect = 0;
};

// A background: a shown part and a prepared part, which may hold one object between them.
class gBgSprite {
public:
    explicit gBgSprite(TStageHost& host) : first(host), second(host) {}
    gBgSprite(const gBgSprite&) = delete;
    gBgSprite& operator=(const gBgSprite&) = delete;
    // The second part only sees an object the first owns, so the object goes once.
    ~gBgSprite() { Clear(); }

    // Both parts show the object; the first owns it.
    void SetObject(std::unique_ptr<TStageObject> object);
    // The second part's own object; what it held before goes, unless it is the first's.
    void SetSecond(std::unique_ptr<TStageObject> object);
    bool IsInUse() const { return first.IsModified() || second.IsModified(); }
    void SetNo(int32_t n);
    void Clear();
    void ResetState();
    void AddToLayer(TLayerList& layers, int32_t layer, int32_t level) {
        first.AddToLayer(layers, layer, level);
    }
    bool Show(TGraphicFactory& factory, const std::u16string& name, int32_t x, int32_t y, int32_t flag);
    // Record "gBgSprite": "SameSprObj", the first part with its object, the second part with
    // its own object unless it shares the first's.
    void Serialize(TSerializer& archive);
    bool SameSprObj() const { return first.Object() && second.Object() == first.Object(); }

    gSpriteState first;
    gSpriteState second;
};

class gBgsCenter : public gDwarfSprite {
public:
    static constexpr int32_t kPairCount = 256;

    explicit gBgsCenter(TStageHost& host);
    void SetNo(int32_t n) override;
    // The pairs and the centre reset, and the centre's picture rebuilt.
    void ResetState() override;
    // The state record without its object, the offsets, then each pair in use as "ID" and
    // its record, ended by "ID" -1; loading rebuilds the picture.
    void Serialize(TSerializer& archive, bool withObject = false) override;
    // Flattens the pairs, each in the layer of its Depth, onto the object's picture (a new
    // plain picture of the screen size when it has none) filled black first. A Depth outside
    // the pairs' layers skips that pair.
    std::unique_ptr<TStageObject> CreateOrInitGraphicObject(std::unique_ptr<TStageObject> object);
    void Rebuild();

    gBgSprite& Pair(int32_t n) { return *pairs_[static_cast<size_t>(n)]; }
    int32_t OffsetX = 0, OffsetY = 0;

private:
    std::vector<std::unique_ptr<gBgSprite>> pairs_;
};

// The form of one saved field of the tables above.
void SerializeField(TSerializer& archive, const TFieldSpec& spec, int32_t& value);
void SerializeField(TSerializer& archive, const TFieldSpec& spec, uint8_t& value);
void SerializeField(TSerializer& archive, const TFieldSpec& spec, uint32_t& value);
void SerializeField(TSerializer& archive, const TFieldSpec& spec, double& value);
