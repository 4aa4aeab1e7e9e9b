// Menus: the units a script builds in the core's menu set, and the standing menu task that
// shows them, moves a cursor with the keys and the mouse and acts on the chosen unit (a value
// for the script, a jump or a call).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/dwarf.h"
#include "engine/engine_roles.h"
#include "graphics/font.h"
#include "graphics/widget.h"
#include "present/menu_look.h"

class TStaticSound;
class TSystem;
class TGraphicFactory;
class gGraphic;

// Unit types: 0..2 text, 3..5 sprite (value, jump, call by type % 3), 6 the cancel unit.
inline constexpr int32_t kMenuUnitValue = 0, kMenuUnitJump = 1, kMenuUnitCall = 2, kMenuUnitSprite = 3,
                         kMenuUnitCancel = 6;
inline constexpr int32_t kMenuSprites = 4;

// One entry of a menu. Copied member by member when the list grows: the objects it points to
// are freed by Release alone, never by the destructor, so no copy frees them twice.
// Move-only: it owns its sprites, its look and its button. Release gives them back in the
// order the stage and the banks need; what is left when a unit is destroyed is deleted.
struct MenuUnit {
    int32_t Type = 0;
    int32_t Value = 0;
    std::u16string Text;
    std::array<std::unique_ptr<TGraphicObjectRole>, kMenuSprites> sprites;  // may be null
    std::unique_ptr<MenuUnitVisual> visual;
    std::unique_ptr<TPushControl> button;

    bool IsText() const { return Type >= 0 && Type <= 2; }
    bool IsSprite() const { return Type >= 3 && Type <= 5; }
    TStageObject* SpriteObject(int32_t s) const;
    // Hides and deletes the button, deletes the visual, gives back each sprite's bank
    // resources and deletes it; the system's stage forgets every picture first.
    void Release(TSystem* system);
    void DeleteVisual();
    // Record "MenuUnit": "Type", "Value" (compact), "Text", then four "Sprite"s.
    void Serialize(TSerializer& archive, TStageHost& host);
};

// The core's one menu.
class TMenuSet : public TMenuSetRole {
public:
    // The smallest "MenuUnit" record: marks, two one-byte integers, an empty text and four
    // empty sprites.
    static constexpr int64_t kMinUnitBytes = 30;

    explicit TMenuSet(gCore& core) : core_(core) {}
    ~TMenuSet() override;
    void Clear() override;
    void AddTextUnit(int32_t type, int32_t value, const std::u16string& text) override;
    void AddSpriteUnit(int32_t type, int32_t value, std::unique_ptr<TGraphicObjectRole> object1,
                       std::unique_ptr<TGraphicObjectRole> object2,
                       std::unique_ptr<TGraphicObjectRole> object3,
                       std::unique_ptr<TGraphicObjectRole> object4) override;
    void AddUnitType6(int32_t value) override;
    void SelectLastUnit() override { SelectLast(); }
    int32_t SelectLast();
    // Record "Menu": "Cancel" (compact), "Default" and "Size" (16-bit), the units. A negative
    // size, one the bytes left cannot hold, or Cancel or Default outside -1..Size-1 throws
    // TError 0x100D and leaves the menu empty.
    void Serialize(TSerializer& archive) override;
    TMenuSet* Menu() override { return this; }

    int32_t Size() const { return static_cast<int32_t>(units_.size()); }
    MenuUnit& Unit(int32_t n) { return units_[size_t(n)]; }
    const MenuUnit& Unit(int32_t n) const { return units_[size_t(n)]; }
    std::vector<MenuUnit>& Units() { return units_; }
    int32_t Cancel = -1;
    int32_t Default = -1;

    // The stage that loaded sprites belong to (tests); else the graphic manager's.
    void SetStageHost(TStageHost* host) { host_ = host; }

private:
    int32_t Append(MenuUnit unit);

    gCore& core_;
    std::vector<MenuUnit> units_;
    TStageHost* host_ = nullptr;
};

// Level of the attenuation table for the menu sounds: (volume x 127) / 256, so 63 at full
// volume (0..127), as the system computes it.
int32_t MenuSoundLevel(int32_t volume);

// Job 3.
class MenuDwarf : public StandingDwarf, public TWidgetListener {
public:
    static constexpr int32_t kImageDefs = 4;
    static constexpr int32_t kBackDef = 4;

    explicit MenuDwarf(gCore& core);
    ~MenuDwarf() override;
    int32_t JobCode() const override { return kJobMenu; }
    bool IsResident() const override { return false; }
    bool HasNoData() const override { return false; }
    // Record "MenuDwarf": the "Dwarf" record and the appearance (see the fields below), then
    // the four image definitions and the background one; the font is applied after loading.
    void Serialize(TSerializer& archive) override;
    // Layout; draw-suppress cleared; pending presses consumed.
    void OnStart() override;
    bool Process() override;
    // Ends a running menu without a choice ($SELETE -1).
    void Finish() override {
        if (!IsEnded())
            Cancel();
    }
    void Reset() override;
    bool InitTask() override;
    void PrepareMenu(Thread* thread, TMenuSetRole* menu, int32_t id, int32_t mode) override;

    void Start(Thread* thread, TMenuSet* menu, int32_t id, int32_t mode);
    void Cancel();
    void OnEnd();
    // Loads "SeOn" and "SeDecide"; a missing one stays absent.
    void LoadSounds();
    void Shutdown();
    // Which of the two sounds played, for the probe.
    enum class Sound { Cursor, Decide };
    void PlayCursorSound() { PlaySound(cursor_sound_.get(), Sound::Cursor); }
    void PlayDecideSound() { PlaySound(decide_sound_.get(), Sound::Decide); }
    void OnButtonEvent(int32_t unit, int32_t event);
    void OnWidgetEvent(int32_t id, int32_t event, int32_t /*arg*/) override { OnButtonEvent(id, event); }

    // ---- appearance ----
    void SetSize(int32_t width, int32_t height) {
        Width = width;
        Height = height;
    }
    void SetTextColors(int32_t state, uint32_t colour, uint32_t background);
    void SetTextSize(int32_t size) { TextSize = size; }
    void SetFont(const std::u16string& face) { Font = face; }
    void SetTextAttrBit(uint32_t bit, bool on);
    void SetPanelImage(int32_t n, uint32_t colour, int32_t blend);
    void SetItemImage(int32_t n, const std::u16string& name, int32_t align, int32_t x, int32_t y,
                      int32_t opacity);
    void SetBackImage(const std::u16string& name, int32_t align, int32_t x, int32_t y, int32_t opacity);
    void ClearBackImages();
    void ResetPanels();

    void ApplyFont();
    void BuildUnitVisuals();
    void Layout();
    // Unit state for drawing: 0 cursor, 2 pressed look, else 1.
    int32_t UnitState(int32_t k) const;
    void Draw(MenuDrawList& list) const;
    void Invalidate();

    // Scaled unit width, height and gap of the current label size.
    int32_t ScaledWidth() const;
    int32_t ScaledHeight() const;
    int32_t ScaledGap() const;
    const TRect& PanelRect() const { return panel_; }

    int32_t Cursor() const { return cursor_; }
    int32_t Chosen() const { return chosen_; }
    TMenuSet* Menu() const { return menu_; }
    TFont& LabelFont() { return font_; }
    ImageDef& Def(int32_t n) { return defs_[size_t(n)]; }
    bool HasCursorSound() const { return cursor_sound_ != nullptr; }
    bool HasDecideSound() const { return decide_sound_ != nullptr; }
    // Glyphs for the labels (tests and the stage driver pin a font file).
    void SetFontSourceFactory(TFont::SourceFactory factory) { font_.SetSourceFactory(std::move(factory)); }
    // The stage and factory used without a graphic manager (tests).
    void SetStage(TStageHost* host, TGraphicFactory* factory) {
        host_ = host;
        factory_ = factory;
    }
    // Called with the sound and its level whenever one is played (tests, the player's trace).
    using SoundProbe = std::function<void(Sound sound, int32_t level)>;
    void SetSoundProbe(SoundProbe probe) { sound_probe_ = std::move(probe); }

    // Saved fields.
    int32_t Depth = 250;
    TMenuPlace MenuPlace{0, 0, -40};
    int32_t Width = 1600;
    int32_t Height = 150;
    int32_t Gap = 50;
    TMenuPlace TextPlace;
    std::u16string Font;
    int32_t TextAttr = 0x220;
    int32_t TextSize = 24;
    std::array<uint32_t, kMenuUnitStates> TextCol{};
    std::array<uint32_t, kMenuUnitStates> TextBkCol{};
    std::array<int32_t, kMenuUnitStates> TextBlend{};
    std::array<uint32_t, kMenuPanelParts> PanelColor{};
    std::array<int32_t, kMenuPanelParts> PanelBlend{};

private:
    void SetDefaults();
    // Takes what the last pass handed in back off the stage, before any of it can be deleted.
    void ForgetHanded();
    void PlaySound(TStaticSound* sound, Sound which);
    int32_t Scaled(int32_t percent) const;
    void AddImage(ImageDef& def, const std::u16string& name, int32_t align, int32_t x, int32_t y,
                  int32_t opacity);
    // Moves the cursor by one step (-1 up, +1 down), skipping the cancel units; stays put when
    // no unit can take it.
    void StepCursor(int32_t step);
    void Act(const MenuUnit& unit);
    gGraphic* Stage() const;
    TStageHost& Host() const;
    TPoint Aligned(int32_t code, int32_t w, int32_t h, const TRect& rect) const;
    TRect ScreenRect() const;

    gCore& core_;
    TMenuSet* menu_ = nullptr;
    int32_t cursor_ = -1;
    int32_t chosen_ = -1;
    int32_t return_id_ = 0;
    int32_t unit_w_ = 0;
    int32_t unit_h_ = 0;
    TRect panel_;
    TFont font_;
    std::array<ImageDef, kImageDefs + 1> defs_;
    std::unique_ptr<TStaticSound> cursor_sound_;
    std::unique_ptr<TStaticSound> decide_sound_;
    TStageHost* host_ = nullptr;
    TGraphicFactory* factory_ = nullptr;
    SoundProbe sound_probe_;
    MenuDrawList handed_;
};

// The core's standing task 3 as the menu task; null when another task stands there.
MenuDwarf* MenuTaskOf(gCore& core);

// Puts the maker of job 3 and of the menu set into the registry.
void RegisterMenu(TJobRegistry& registry);
