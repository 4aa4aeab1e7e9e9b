// gGraphic: the stage. 256 numbered script sprites, the background centre with its 256
// pairs, the transition styles, the screen fade and the movie; each frame it fills its 256
// layers (one per depth) and draws them in order.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "engine/dwarf.h"
#include "engine/engine_roles.h"
#include "graphics/layer_list.h"
#include "graphics/screen_fader.h"
#include "present/sprite_state.h"

class TDibGreyMask;
class TMovie;
class gCore;
class gDoc;

// The document manager as the drawing pass asks it.
class TStageText {
public:
    virtual ~TStageText() = default;
    virtual bool LogViewOpen() const = 0;
    // Frame f's Blend, 0 while the text is hidden.
    virtual int32_t FrameBlend(int32_t f) const = 0;
    virtual bool FrameRedraw(int32_t f) const = 0;
    virtual bool TextVisible() const = 0;
    virtual bool NeedsRedraw() const = 0;
    virtual bool LogRedraw() const = 0;
    virtual void Draw(TLayerList& layers) = 0;
};

// The real document manager.
class TDocStageText : public TStageText {
public:
    explicit TDocStageText(gDoc& doc) : doc_(doc) {}
    bool LogViewOpen() const override;
    int32_t FrameBlend(int32_t f) const override;
    bool FrameRedraw(int32_t f) const override;
    bool TextVisible() const override;
    bool NeedsRedraw() const override;
    bool LogRedraw() const override;
    void Draw(TLayerList& layers) override;

private:
    gDoc& doc_;
};

// An effect job that takes a transition style's time and mask; the effects implement it.
class TStyledJob {
public:
    virtual ~TStyledJob() = default;
    virtual void SetStyle(int32_t time, TDibGreyMask* mask) = 0;
};

// Where an object of size (w, h) goes by an align code against a rectangle (0xFFFF: the
// origin); codes 4 to 8 and 0x40 to 0x80 place it on the screen.
TPoint CalcAlignedPosition(int32_t code, int32_t w, int32_t h, const TRect& rect, TSize screen);

class gGraphic : public TLayerList, public TGraphicRole {
public:
    static constexpr int32_t kSpriteCount = 256;
    static constexpr int32_t kLayers = 256;
    static constexpr int32_t kCentreNo = 256;
    // A style's type is an effect kind; each kind has a default style.
    static constexpr int32_t kLastStyleType = kLastEffectKind;
    static constexpr int32_t kDefaultStyles = kLastEffectKind + 1;

    struct Style {
        int32_t Type = 0;
        int32_t Time = 0;
        TDibGreyMask* mask = nullptr;  // held through the alpha-channel bank
    };

    // The fade reads the host's game clock at every start and step.
    explicit gGraphic(TStageHost& host);
    ~gGraphic() override;
    gGraphic(const gGraphic&) = delete;
    gGraphic& operator=(const gGraphic&) = delete;

    // ---- what the engine calls ----
    bool Init(int32_t width, int32_t height) override;
    // Releases every sprite's and pair's object first: the bank set is cleared after this.
    void Reset() override;
    void Close() override { ClearAll(); }
    // Record "gGraphic". Loading expects a stage that was just reset.
    void Serialize(TSerializer& archive) override;
    // The animation step.
    void DrawStep() override { AnimationStep(); }
    // The drawing pass with the text; the screen fade's cover goes on the screen canvas's
    // layer, over the stage.
    void Update() override {
        DrawingPass(true);
        fader_.AddToLayer();
    }
    // A playing movie that does not cover the screen shows its frame due at its placement, in
    // the overlay's top layer; over the whole screen the render step draws it.
    void EndFrame(int32_t flag) override;
    TMediaRole* Media() override;
    TLayerRole* CurrentLayer() override { return nullptr; }
    TGraphicObjectRole* LayerObject(int32_t layer) override;
    TGraphicObjectRole* ScreenObject() override { return centre_->Object(); }
    gGraphic* Stage() override { return this; }

    // ---- the stage's own ----
    void SetText(TStageText* text) { text_ = text; }
    // The layers emptied and filled for this frame.
    void DrawingPass(bool withText);
    // Where a pass object goes in its layer: before the sprites (the standing tasks' buttons
    // and click icons) or after the sprites and the text (the menus).
    enum class PassPlace { kLead, kTrail };
    // An object a task hands in while it runs. The pass empties the layers before it fills
    // them, so these wait here for the next drawing pass, which puts them in and forgets them;
    // they stay in their layer until the pass after. A negative layer is layer -layer of the
    // overlay list, drawn over all the layers. An item handed in twice before a pass goes in
    // once, at its first place; an item outside -255..255 or null is refused.
    void AddPassObject(int32_t layer, TLayoutItem* item, PassPlace place = PassPlace::kTrail);
    // An item about to be deleted: out of the waiting list, every layer and the overlay, so
    // that no pass or draw can reach it. Every owner of a handed-in item calls this first.
    void ForgetPassObject(TLayoutItem* item);
    TLayerList& Overlay() { return overlay_; }
    // The overlay stands in a list of its own elsewhere (the game puts it into the screen
    // canvas's top layer, over its screens); the stage then draws its layers alone.
    void SetOverlayPlaced(bool placed) { overlayPlaced_ = placed; }
    void Draw(TArgbImageBase& target) override;
    // As-script pictures of group 0 and the fade to the game clock.
    void AnimationStep();
    // Sprite n's object moves to the base sprite, and the sprites from the base to n - 1 are
    // released. Either number outside the sprites changes nothing; below the base, the
    // base's own object is released before it takes n's.
    void MergeDown(int32_t n);
    void ClearAll();
    // A mask held before for the code goes back to the bank.
    void SetStyle(int32_t code, int32_t type, int32_t time, TDibGreyMask* mask);
    // The effect job of the code's style (an empty style without one); none for a type above 17.
    Dwarf* ApplyStyle(gCore& core, Thread* thread, int32_t code);
    const std::map<int32_t, Style>& Styles() const { return styles_; }
    TPoint CalcAlignedPosition(int32_t code, int32_t w, int32_t h, const TRect& rect) const;

    gSprite& Sprite(int32_t n) { return *sprites_[static_cast<size_t>(n)]; }
    gBgSprite& BgSprite(int32_t n) { return centre_->Pair(n); }
    gBgsCenter& Centre() { return *centre_; }
    TGraphicFactory& Factory() { return factory_; }
    TScreenFader& Fader() { return fader_; }
    TMovie& Movie();
    TStageHost& Host() const { return host_; }

    TSize ScreenSize() const { return {screenWidth_, screenHeight_}; }
    void SetScreenSize(int32_t w, int32_t h) {
        screenWidth_ = w;
        screenHeight_ = h;
    }
    int32_t OffsetX = 0, OffsetY = 0;
    int32_t BaseSprite = 0;
    uint8_t ToneMode = 0;

private:
    class MovieMedia;

    TStageHost& host_;
    TGraphicFactory factory_;
    // A bit for each sprite that holds a picture or an effect, kept by the sprites themselves
    // (declared before them: they clear their bits as they go).
    std::array<uint64_t, kSpriteCount / 64> drawing_{};
    std::array<std::unique_ptr<gSprite>, kSpriteCount> sprites_;
    std::unique_ptr<gBgsCenter> centre_;
    std::map<int32_t, Style> styles_;
    TScreenFader fader_;
    std::unique_ptr<MovieMedia> movie_;
    TStageText* text_ = nullptr;
    struct PassObject {
        int32_t layer;
        TLayoutItem* item;
        PassPlace place;
    };
    // Puts the waiting objects of one place into the layers and the overlay.
    void PlacePassObjects(PassPlace place);
    // Sprite i's part of the drawing pass.
    void PassSprite(int32_t i, bool withText, bool logOpen);

    std::vector<PassObject> pass_objects_;
    // What the last pass placed of them: one left out of the next pass (a paused click icon)
    // leaves its place to be drawn again.
    std::vector<TLayoutItem*> placed_pass_items_;
    TLayerList overlay_;
    int32_t screenWidth_ = 0;
    int32_t screenHeight_ = 0;
    bool redrawAll_ = false;  // set by Reset until the next drawing pass
    bool overlayPlaced_ = false;
};
