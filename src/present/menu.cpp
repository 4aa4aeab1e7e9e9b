/*
 * Runs the choice menus of the script: a set of units holds the choices, and a task shows one set
 * at a time and carries out the choice. Starting a menu builds the text visuals, the first run
 * lays them out, and the passes after that move the cursor and hand pictures to the stage until a
 * unit is chosen. The choice then sets a core value or moves the script thread. The task borrows
 * both set and thread and lets go of them at the end. The stage holds plain pointers to the
 * pictures handed to it, so these must be withdrawn before a picture is deleted.
 */
#include "present/menu.h"

#include <algorithm>

#include "core/error.h"
#include "core/serializer.h"
#include "engine/core.h"
#include "engine/settings.h"
#include "engine/system.h"
#include "media/input_manager.h"
#include "media/media_factory.h"
#include "media/music.h"
#include "media/sound_mixer.h"
#include "media/static_sound.h"
#include "media/widget_input.h"
#include "present/doc_frame.h"
#include "present/graphic_manager.h"
#include "present/text_tasks.h"
#include "script/thread.h"

namespace {

// The menus' buttons all sit in one widget layer.
constexpr int32_t kButtonLayer = 1;
// Set by Start and cleared by OnEnd; a path that ends the menu without OnEnd would leave it set.
constexpr uint32_t kMenuWaitBit = 0x1;
// The text engine's glyph sizes.
constexpr int32_t kMinGlyph = 1, kMaxGlyph = 1024;

TInputRecord* FirstRecord(gCore& core) {
    TMouseInput* input = core.System().Input();
    return input && !input->records.empty() ? &input->records[0] : nullptr;
}

void ConsumePress(gCore& core) {
    if (TInputRecord* record = FirstRecord(core))
        record->ClearEdges();
}

// Without a stage nothing can be loaded: a saved picture is damage, not a crash.
class NoStageHost : public TStageHost {
public:
    void ShowError(ErrorBoxCode, const std::u16string&) override {}
    TSize ScreenSize() const override { return {640, 480}; }
    uint32_t GameTime() override { return 0; }
    // A picture that needs the banks fails here with an exception, which TMenuSet::Serialize
    // answers by clearing the set and passing the error on.
    TBankSet& Banks() override { ThrowErrorMessage(kErrorSectionMismatch, u"Sprite (no stage)"); }
};

NoStageHost& NoStage() {
    static NoStageHost host;
    return host;
}

// A given host comes first, then the stage's own, then the stand-alone one, so callers get a
// usable reference even before a stage exists.
TStageHost& HostOf(gCore& core, TStageHost* given) {
    if (given)
        return *given;
    if (auto* stage = core.System().Stage())
        return stage->Host();
    return NoStage();
}

}  // namespace

// ---- MenuUnit ----

TStageObject* MenuUnit::SpriteObject(int32_t s) const {
    // Gives null for an empty slot and for an object of another type. The index isn't checked: s
    // must be from 0 to kMenuSprites - 1.
    return dynamic_cast<TStageObject*>(sprites[size_t(s)].get());
}

void MenuUnit::DeleteVisual() { visual.reset(); }

// Gathers the pictures of the unit, makes the stage forget them, and only then deletes them;
// deleting first would leave the stage with dangling pointers. With a null system the stage and
// resource steps are skipped and the objects are just deleted.
void MenuUnit::Release(TSystem* system) {
    // A menu drawn in this pass may have handed these in: the stage must not reach them.
    if (auto* stage = system ? system->Stage() : nullptr) {
        MenuDrawList items;
        if (visual) {
            for (const auto& list : visual->pieces)
                for (const MenuUnitVisual::Clone& clone : list)
                    if (clone.object)
                        items.push_back(&clone.object->Item());
            for (const auto& panel : visual->panels)
                items.push_back(panel.get());
            for (const auto& label : visual->labels)
                items.push_back(label.get());
        }
        for (int32_t s = 0; s < kMenuSprites; ++s)
            if (TStageObject* object = SpriteObject(s))
                items.push_back(&object->Item());
        for (TLayoutItem* item : items)
            if (item)
                stage->ForgetPassObject(item);
    }
    if (button) {
        button->SetVisible(false);
        button.reset();
    }
    DeleteVisual();
    for (std::unique_ptr<TGraphicObjectRole>& sprite : sprites) {
        // This covers every filled slot, including objects that SpriteObject can't cast and the
        // list above therefore left out.
        if (sprite && system)
            system->ReleaseObjectResources(sprite.get());
        sprite.reset();
    }
}

// The visual and the button aren't stored, since MenuDwarf makes them again when it starts and
// lays out a menu. The sprite slots are gone through in fixed order, empty ones included, so a
// sprite's slot keeps its meaning after loading.
void MenuUnit::Serialize(TSerializer& archive, TStageHost& host) {
    TSerialSection section(archive, u"MenuUnit");
    archive.SerializeCompactInt(u"Type", Type);
    archive.SerializeCompactInt(u"Value", Value);
    archive.SerializeWString(u"Text", Text);
    for (int32_t s = 0; s < kMenuSprites; ++s) {
        if (archive.IsStoring()) {
            SaveGraphicObject(archive, u"Sprite", SpriteObject(s));
            continue;
        }
        std::unique_ptr<TStageObject> object;
        SerializeGraphicObject(archive, u"Sprite", object, host);
        sprites[size_t(s)] = std::move(object);
    }
    section.Close();
}

// ---- TMenuSet ----

TMenuSet::~TMenuSet() { Clear(); }

// Units are released one by one before the vector is emptied, because plain destruction would not
// tell the stage. Cancel and Default are indexes into the units, so they go back to -1, meaning
// none.
void TMenuSet::Clear() {
    for (MenuUnit& unit : units_)
        unit.Release(&core_.System());
    units_.clear();
    Cancel = -1;
    Default = -1;
}

int32_t TMenuSet::Append(MenuUnit unit) {
    units_.push_back(std::move(unit));
    return Size() - 1;
}

void TMenuSet::AddTextUnit(int32_t type, int32_t value, const std::u16string& text) {
    MenuUnit unit;
    unit.Type = type;
    unit.Value = value;
    unit.Text = text;
    Append(std::move(unit));
}

// The slots follow MenuDwarf::UnitState: object1 is drawn under the cursor, object2 at rest,
// object3 while pressed, and object4 together with whichever of these applies. A slot may be null
// and is then skipped in drawing.
void TMenuSet::AddSpriteUnit(int32_t type, int32_t value, std::unique_ptr<TGraphicObjectRole> object1,
                             std::unique_ptr<TGraphicObjectRole> object2,
                             std::unique_ptr<TGraphicObjectRole> object3,
                             std::unique_ptr<TGraphicObjectRole> object4) {
    MenuUnit unit;
    unit.Type = type;
    unit.Value = value;
    unit.sprites = {std::move(object1), std::move(object2), std::move(object3), std::move(object4)};
    Append(std::move(unit));
}

// Cancel holds the index of the unit added last by this method. Adding a second one leaves the
// first in the set, but the cancel key then picks the second.
void TMenuSet::AddUnitType6(int32_t value) {
    MenuUnit unit;
    unit.Type = kMenuUnitCancel;
    unit.Value = value;
    Cancel = Append(std::move(unit));
}

int32_t TMenuSet::SelectLast() {
    Default = units_.empty() ? -1 : Size() - 1;
    return Default;
}

// Storing writes the indexes and the size before the units. Loading replaces the contents and
// either succeeds as a whole or leaves the set empty and throws.
void TMenuSet::Serialize(TSerializer& archive) {
    TSerialSection section(archive, u"Menu");
    if (archive.IsStoring()) {
        archive.WriteCompactInt(u"Cancel", Cancel);
        archive.WriteInt16(u"Default", Default);
        archive.WriteInt16(u"Size", Size());
        for (MenuUnit& unit : units_)
            unit.Serialize(archive, HostOf(core_, host_));
        section.Close();
        return;
    }
    Clear();
    try {
        const int32_t cancel = archive.ReadCompactInt(u"Cancel");
        const int32_t defaultIndex = archive.ReadInt16(u"Default");
        const int32_t size = archive.ReadInt16(u"Size");
        TStream& stream = *archive.Stream();
        const int64_t left = int64_t(stream.Size()) - int64_t(stream.Tell());
        // Checked before the resize, so a damaged size can't cause a large allocation: 30000 units
        // with 100 bytes left are refused. The product is taken in 64 bits, so it can't overflow.
        if (size < 0 || int64_t(size) * kMinUnitBytes > left)
            ThrowErrorMessage(kErrorSectionMismatch, u"Size");
        // -1 means no such unit; other values must be indexes within the size, because Process
        // uses Cancel as an index.
        if (cancel < -1 || cancel >= size)
            ThrowErrorMessage(kErrorSectionMismatch, u"Cancel");
        if (defaultIndex < -1 || defaultIndex >= size)
            ThrowErrorMessage(kErrorSectionMismatch, u"Default");
        units_.resize(size_t(size));
        for (MenuUnit& unit : units_)
            unit.Serialize(archive, HostOf(core_, host_));
        // Assigned after the units have loaded, so the indexes don't point into a half-read set.
        Cancel = cancel;
        Default = defaultIndex;
        section.Close();
    } catch (...) {
        // Releases the units read so far, since the resize has already put them into the set,
        // before the error goes to the caller.
        Clear();
        throw;
    }
}

// Maps a volume of 0 to 256 onto 0 to 127 with the fraction dropped: 256 gives 127, 128 gives 63
// and 100 gives 49.
int32_t MenuSoundLevel(int32_t volume) { return volume * 127 / 256; }

// ---- MenuDwarf ----

MenuDwarf::MenuDwarf(gCore& core) : core_(core) {
    SetDefaults();
    Reset();
}

MenuDwarf::~MenuDwarf() { Shutdown(); }

// Width, Height and Gap are percentages of the glyph size, not pixels. At size 24 they come to
// 384, 36 and 12. The text arrays are indexed by unit state; the panel arrays have a fourth entry
// that is drawn with whichever state applies.
void MenuDwarf::SetDefaults() {
    Depth = 250;
    MenuPlace = {0, 0, -40};
    Width = 1600;
    Height = 150;
    Gap = 50;
    TextPlace = {};
    Font.clear();
    TextAttr = 0x220;
    TextSize = 24;
    TextCol = {0xFFFFFFFF, 0xFFC0C0C0, 0xFFFFFFFF};
    TextBkCol = {0xFF000000, 0xFF000000, 0xFF000000};
    TextBlend = {255, 255, 255};
    PanelColor = {0xFF6060D4, 0xFF808080, 0xFF6060D4, 0xFF808080};
    PanelBlend = {192, 128, 192, 0};
}

// Must run while the handed pictures still exist, so callers put it ahead of whatever deletes or
// replaces them. Without a stage the list is simply emptied.
void MenuDwarf::ForgetHanded() {
    if (handed_.empty())
        return;
    if (gGraphic* stage = Stage())
        for (TLayoutItem* item : handed_)
            stage->ForgetPassObject(item);
    handed_.clear();
}

// Returns the task to idle with default looks. The stage forgets the pictures first because the
// image definitions that own some of them are cleared further down. The sounds stay loaded;
// Shutdown is what drops them.
void MenuDwarf::Reset() {
    ForgetHanded();
    thread_ = nullptr;
    SetBlocking(false);
    SetFirstRun(false);
    SetPaused(false);
    // Made once by the core and kept for its lifetime: the list must never delete it.
    SetAutoDelete(false);
    // Idle means ended: the task stays so until Start sets this back to false.
    SetEnded(true);
    menu_ = nullptr;
    cursor_ = -1;
    chosen_ = -1;
    SetDefaults();
    for (ImageDef& def : defs_)
        def.Clear();
    font_.DeleteHandle();
}

void MenuDwarf::Shutdown() {
    Reset();
    cursor_sound_.reset();
    decide_sound_.reset();
}

// Succeeds even when a sound is missing; PlaySound does nothing for a null sound, so the menu is
// then silent.
bool MenuDwarf::InitTask() {
    LoadSounds();
    return true;
}

namespace {

// The names are the game's ("sound\sys_se\SE_01.ogg"): made through its file system, so they
// are found in the game folder (or an archive) wherever the player was started from.
std::unique_ptr<TStaticSound> LoadMenuSound(const std::u16string& name) {
    TMediaFactory* media = GetMediaFactory();
    if (name.empty() || !media)
        return nullptr;
    return media->CreateSound(name);
}

}  // namespace

void MenuDwarf::LoadSounds() {
    const TSettings& settings = core_.System().Settings();
    cursor_sound_ = LoadMenuSound(settings.se_on);
    decide_sound_ = LoadMenuSound(settings.se_decide);
}

// The effects volume is read at the time of playing, so a changed setting applies from the next
// sound on. The probe is told just of sounds that got past the checks, with the level used.
void MenuDwarf::PlaySound(TStaticSound* sound, Sound which) {
    gMusic* music = core_.System().Music();
    if (!sound || !music || music->IsMuted(kSoundKindEffects))
        return;
    const int32_t level = MenuSoundLevel(music->GetVolume(kSoundKindEffects));
    sound->SetVolume(SoundAttenuationForLevel(level), kAllVoices);
    sound->Play(false, kAllVoices);
    if (sound_probe_)
        sound_probe_(which, level);
}

// The order of the fields is the record's format. The running menu's set, thread and cursor are
// not among the fields written here.
void MenuDwarf::Serialize(TSerializer& archive) {
    TSerialSection section(archive, u"MenuDwarf");
    Dwarf::Serialize(archive);
    archive.SerializeInt16(u"Depth", Depth);
    archive.SerializeInt16(u"MenuAlign", MenuPlace.align);
    archive.SerializeInt16(u"MenuX", MenuPlace.x);
    archive.SerializeInt16(u"MenuY", MenuPlace.y);
    archive.SerializeInt16(u"Width", Width);
    archive.SerializeInt16(u"Height", Height);
    archive.SerializeInt16(u"Gap", Gap);
    archive.SerializeInt16(u"TextAlign", TextPlace.align);
    archive.SerializeInt16(u"TextX", TextPlace.x);
    archive.SerializeInt16(u"TextY", TextPlace.y);
    archive.SerializeWString(u"Font", Font);
    archive.SerializeInt32(u"TextAttr", TextAttr);
    archive.SerializeInt16(u"TextSize", TextSize);
    // Colour, background and blend are interleaved by state, not stored as three separate arrays;
    // splitting this loop would change the format.
    for (int32_t k = 0; k < kMenuUnitStates; ++k) {
        archive.SerializeColor(u"TextCol", TextCol[size_t(k)]);
        archive.SerializeColor(u"TextBkCol", TextBkCol[size_t(k)]);
        archive.SerializeInt16(u"TextBlend", TextBlend[size_t(k)]);
    }
    for (int32_t p = 0; p < kMenuPanelParts; ++p) {
        archive.SerializeColor(u"PanelColor", PanelColor[size_t(p)]);
        archive.SerializeInt16(u"PanelBlend", PanelBlend[size_t(p)]);
    }
    TStageHost& host = Host();
    // Loading replaces the definitions' pictures, so the stage has to let go of the old ones
    // first.
    if (archive.IsLoading())
        ForgetHanded();
    for (ImageDef& def : defs_)
        def.Serialize(archive, host);
    section.Close();
    if (archive.IsLoading())
        ApplyFont();
}

// ---- appearance ----

void MenuDwarf::SetTextColors(int32_t state, uint32_t colour, uint32_t background) {
    if (state < 0 || state >= kMenuUnitStates)
        return;
    // The labels copy these values when Start builds them, so a change shows from the next menu
    // started, not in one already running.
    TextCol[size_t(state)] = colour;
    TextBkCol[size_t(state)] = background;
}

// Changes the stored attribute alone; the font follows at the next ApplyFont. Turning bit 0x20 off
// in the default 0x220 leaves 0x200.
void MenuDwarf::SetTextAttrBit(uint32_t bit, bool on) {
    if (on)
        TextAttr = int32_t(uint32_t(TextAttr) | bit);
    else
        TextAttr = int32_t(uint32_t(TextAttr) & ~bit);
}

void MenuDwarf::SetPanelImage(int32_t n, uint32_t colour, int32_t blend) {
    if (n < 0 || n >= kMenuPanelParts)
        return;
    PanelColor[size_t(n)] = colour;
    PanelBlend[size_t(n)] = blend;
}

// Adds a picture to those the definition already has; it replaces none. An empty name does
// nothing, and a picture that can't be made shows an error box and leaves the definition as it
// was.
void MenuDwarf::AddImage(ImageDef& def, const std::u16string& name, int32_t align, int32_t x, int32_t y,
                         int32_t opacity) {
    if (name.empty())
        return;
    // A factory set on the task takes precedence over the stage's. With neither, the name ends in
    // the error box below.
    TGraphicFactory* factory = factory_;
    if (!factory) {
        if (gGraphic* stage = Stage())
            factory = &stage->Factory();
    }
    std::unique_ptr<TStageObject> object = factory ? factory->CreateByKind(name) : nullptr;
    if (!object) {
        core_.System().ShowError(ErrorBoxCode::kSpriteImage, name);
        return;
    }
    object->SetBlendValue(opacity);
    ImagePiece piece;
    piece.place.Set(align, x, y);
    piece.Sprite = std::move(object);
    // A 256th piece could not be saved (its count is one byte): it is refused.
    def.Append(std::move(piece));
}

void MenuDwarf::SetItemImage(int32_t n, const std::u16string& name, int32_t align, int32_t x, int32_t y,
                             int32_t opacity) {
    if (n < 0 || n >= kImageDefs)
        return;
    AddImage(defs_[size_t(n)], name, align, x, y, opacity);
}

void MenuDwarf::SetBackImage(const std::u16string& name, int32_t align, int32_t x, int32_t y,
                             int32_t opacity) {
    AddImage(defs_[kBackDef], name, align, x, y, opacity);
}

void MenuDwarf::ClearBackImages() {
    // The pieces own their pictures, so the stage must forget them before the definition is
    // cleared.
    ForgetHanded();
    defs_[kBackDef].Clear();
}

// This isn't a return to SetDefaults: the parts become black with blend 0 and lose their pictures,
// while the background pictures stay.
void MenuDwarf::ResetPanels() {
    ForgetHanded();
    for (int32_t p = 0; p < kMenuPanelParts; ++p) {
        PanelColor[size_t(p)] = 0xFF000000;
        PanelBlend[size_t(p)] = 0;
        defs_[size_t(p)].Clear();
    }
}

gGraphic* MenuDwarf::Stage() const { return core_.System().Stage(); }

TStageHost& MenuDwarf::Host() const { return HostOf(core_, host_); }

// Without a stage the screen size from the settings stands in, so layout still has a rectangle to
// align to.
TRect MenuDwarf::ScreenRect() const {
    if (gGraphic* stage = Stage()) {
        const TSize size = stage->ScreenSize();
        return {0, 0, size.width, size.height};
    }
    const TSize size = core_.System().Settings().screen_size;
    return {0, 0, size.width, size.height};
}

TPoint MenuDwarf::Aligned(int32_t code, int32_t w, int32_t h, const TRect& rect) const {
    const TRect screen = ScreenRect();
    return CalcAlignedPosition(code, w, h, rect, {screen.right, screen.bottom});
}

// Builds the font from the menu's fields and the settings. An empty Font means the face from the
// settings, and the size is clamped, so 0 becomes 1 and 5000 becomes 1024. It must run before
// Scaled, which reads the size back from the font.
void MenuDwarf::ApplyFont() {
    const TSettings& settings = core_.System().Settings();
    // The bold setting can add weight but not remove it from a menu that asks for it.
    const uint32_t attr = uint32_t(TextAttr) | (settings.text_bold ? TFont::kHeavy : 0);
    const std::u16string& face = Font.empty() ? settings.font : Font;
    const int32_t size = std::clamp(TextSize, kMinGlyph, kMaxGlyph);
    if (font_.GetStyle() != attr)
        font_.SetStyle(attr);
    if (font_.GetFace() != face || font_.GetSize() != size)
        font_.SetFace(face, size);
    // An unchanged font is kept. The handle test covers a new start, since OnEnd and Reset delete
    // the handle.
    if (font_.IsChanged() || !font_.Handle()) {
        font_.DeleteHandle();
        font_.Create();
        font_.ClearChanged();
    }
    if (gGraphic* stage = Stage())
        stage->Invalidate();
}

// Multiplies in 64 bits so that a large percentage can't overflow, then drops the fraction: 150
// percent of size 25 is 37.
int32_t MenuDwarf::Scaled(int32_t percent) const {
    return static_cast<int32_t>(int64_t(percent) * font_.GetSize() / 100);
}
int32_t MenuDwarf::ScaledWidth() const { return Scaled(Width); }
int32_t MenuDwarf::ScaledHeight() const { return Scaled(Height); }
int32_t MenuDwarf::ScaledGap() const { return Scaled(Gap); }

// Gives a text unit a label for each state plus its panels and picture pieces, all prepared ahead
// so that a state change in Draw is just a choice among them. It deletes the former visuals, so
// Start calls ForgetHanded first.
void MenuDwarf::BuildUnitVisuals() {
    if (!menu_)
        return;
    for (MenuUnit& unit : menu_->Units()) {
        unit.DeleteVisual();
        if (unit.IsSprite()) {
            // Sprite units draw their own slots, so their visual stays empty, and Draw and Layout
            // test for that.
            unit.visual = MenuUnitVisual::MakeEmpty();
            continue;
        }
        if (!unit.IsText())
            continue;
        std::unique_ptr<MenuUnitVisual> visual = MenuUnitVisual::MakeText();
        for (int32_t k = 0; k < kMenuUnitStates; ++k) {
            TTextImageSprite& label = *visual->labels[size_t(k)];
            label.SetFont(&font_);
            label.SetText(unit.Text);
            label.SetColours(TextCol[size_t(k)], TextBkCol[size_t(k)]);
            label.SetOpacity(TextBlend[size_t(k)]);
            label.Update();
        }
        for (int32_t p = 0; p < kMenuPanelParts; ++p) {
            TColourRect& panel = *visual->panels[size_t(p)];
            // The size comes from unit_w_ and unit_h_, which Start sets just before calling this.
            panel.Resize(unit_w_, unit_h_);
            panel.SetColour(PanelColor[size_t(p)]);
            panel.SetAlpha(255);
            panel.SetBlend(PanelBlend[size_t(p)]);
            // The visual gets pieces of its own because Layout places them at this unit's
            // rectangle, while the definition is shared by the text units.
            visual->FillPieces(p, defs_[size_t(p)]);
        }
        unit.visual = std::move(visual);
    }
}

// Stacks the text units in one block, aligns that block to the screen and gives the units their
// buttons. With three text units at the default sizes the block is 384 wide and 3 * 36 + 2 * 12 =
// 132 tall. Sprite units keep their own positions and add nothing to the height.
void MenuDwarf::Layout() {
    int32_t n = 0;
    if (menu_)
        for (const MenuUnit& unit : menu_->Units())
            n += unit.IsText() ? 1 : 0;
    const int32_t w = ScaledWidth(), h = ScaledHeight(), g = ScaledGap();
    // With no text unit this is -g: nothing is laid out in it.
    const int32_t tall = n * h + (n - 1) * g;
    const TPoint at = PlaceObject(
        [this](int32_t c, int32_t ow, int32_t oh, const TRect& r) { return Aligned(c, ow, oh, r); },
        MenuPlace, w, tall, ScreenRect());
    panel_ = {at.x, at.y, at.x + w, at.y + tall};
    const auto aligner = [this](int32_t c, int32_t ow, int32_t oh, const TRect& r) {
        return Aligned(c, ow, oh, r);
    };
    const auto place = [&](TStageObject& object, const TMenuPlace& where, const TRect& rect) {
        const TLayoutItem& item = object.Item();
        const TPoint p = PlaceObject(aligner, where, item.GetWidth(), item.GetHeight(), rect);
        object.PlaceAt(p.x, p.y);
    };
    // Background pieces are aligned to the whole block, and this happens even without a menu set.
    for (ImagePiece& piece : defs_[kBackDef].Pieces())
        if (piece.Sprite)
            place(*piece.Sprite, piece.place, panel_);
    if (!menu_)
        return;
    // Counts text units alone, so other units between them leave no hole. The third text unit has
    // t = 2 and starts 2 * (36 + 12) = 96 below the block's top at the default sizes.
    int32_t t = 0;
    for (int32_t k = 0; k < menu_->Size(); ++k) {
        MenuUnit& unit = menu_->Unit(k);
        // A cancel unit has no place on the screen and can't be clicked; Process reaches it
        // through the cancel key.
        if (unit.Type == kMenuUnitCancel) {
            if (unit.button)
                unit.button->SetVisible(false);
            continue;
        }
        TRect rect;
        if (unit.IsText()) {
            const int32_t top = panel_.top + t * (h + g);
            rect = {panel_.left, top, panel_.left + w, top + h};
            ++t;
        } else if (unit.IsSprite()) {
            bool any = false;
            for (int32_t s = 0; s < kMenuSprites; ++s) {
                const TStageObject* object = unit.SpriteObject(s);
                if (!object)
                    continue;
                const TRect r = object->Item().GetRect();
                // The clickable area is the smallest rectangle around the unit's sprites: {10, 10,
                // 50, 30} and {40, 20, 90, 60} give {10, 10, 90, 60}. It therefore stays the same
                // when the state changes.
                rect = any ? TRect{std::min(rect.left, r.left), std::min(rect.top, r.top),
                                   std::max(rect.right, r.right), std::max(rect.bottom, r.bottom)}
                           : r;
                any = true;
            }
        } else {
            continue;
        }
        if (!unit.button)
            unit.button = std::make_unique<TPushControl>();
        // The unit's index k goes to the button as its number. OnButtonEvent gets it back and
        // Process uses it as an index, so the order of units must not change while the menu runs.
        unit.button->TWidget::Setup(nullptr, this, k, kButtonLayer, rect.left, rect.top,
                                    rect.right - rect.left, rect.bottom - rect.top);
        unit.button->SetVisible(true);
        if (!unit.IsText() || !unit.visual || unit.visual->IsEmpty())
            continue;
        MenuUnitVisual& visual = *unit.visual;
        // One label is enough to measure: the labels of a unit share text and font, so a single
        // position serves the three states.
        const TTextImageSprite& label = *visual.labels[0];
        visual.Place(rect, PlaceObject(aligner, TextPlace, label.GetWidth(), label.GetHeight(), rect));
        for (auto& list : visual.pieces)
            for (MenuUnitVisual::Clone& clone : list)
                if (clone.object)
                    place(*clone.object, clone.place, rect);
    }
    if (gGraphic* stage = Stage())
        stage->Invalidate();
}

// 0 is the unit under the cursor, 1 a unit at rest, 2 one being pressed. The cursor is tested
// first, so a pressed unit that also has the cursor shows state 0. For other units menu_ must not
// be null.
int32_t MenuDwarf::UnitState(int32_t k) const {
    if (k == cursor_)
        return 0;
    const MenuUnit& unit = menu_->Unit(k);
    if (unit.button && unit.button->IsLeftArmed() && unit.button->IsHover())
        return 2;
    return 1;
}

// Collects plain pointers in the order they go to the stage: background, then for a unit the
// pieces, the panels and the label. The list is good only as long as the pictures live.
void MenuDwarf::Draw(MenuDrawList& list) const {
    defs_[kBackDef].AddToDrawList(list);
    if (!menu_)
        return;
    for (int32_t k = 0; k < menu_->Size(); ++k) {
        const MenuUnit& unit = menu_->Unit(k);
        const size_t s = size_t(UnitState(k));
        if (unit.IsText() && unit.visual && !unit.visual->IsEmpty()) {
            const MenuUnitVisual& visual = *unit.visual;
            // Part 3 accompanies whichever state applies. The state is 0, 1 or 2, so the two
            // indexes can't be equal and no picture is listed twice.
            for (size_t p : {size_t(3), s})
                for (const MenuUnitVisual::Clone& clone : visual.pieces[p])
                    if (clone.object)
                        list.push_back(&clone.object->Item());
            list.push_back(visual.panels[3].get());
            list.push_back(visual.panels[s].get());
            list.push_back(visual.labels[s].get());
        } else if (unit.IsSprite()) {
            for (size_t n : {size_t(3), s})
                if (TStageObject* object = unit.SpriteObject(int32_t(n)))
                    list.push_back(&object->Item());
        }
    }
}

void MenuDwarf::Invalidate() {
    for (const ImagePiece& piece : defs_[kBackDef].Pieces())
        if (piece.Sprite)
            piece.Sprite->RedrawObject();
    if (!menu_)
        return;
    for (MenuUnit& unit : menu_->Units()) {
        if (unit.button)
            unit.button->Invalidate();
        if (!unit.IsText() || !unit.visual)
            continue;
        for (auto& list : unit.visual->pieces)
            for (MenuUnitVisual::Clone& clone : list)
                if (clone.object)
                    clone.object->RedrawObject();
    }
}

// ---- the task ----

void MenuDwarf::PrepareMenu(Thread* thread, TMenuSetRole* menu, int32_t id, int32_t mode) {
    Start(thread, menu ? menu->Menu() : nullptr, id, mode);
}

// Takes over a borrowed set and thread, which must outlive the menu's run. The order counts: the
// font gives the unit size, the size is needed by the visuals, and the stage must forget old
// pictures before the visuals are replaced. Layout waits for OnStart.
void MenuDwarf::Start(Thread* thread, TMenuSet* menu, int32_t id, int32_t mode) {
    thread_ = thread;
    menu_ = menu;
    return_id_ = id;
    cursor_ = -1;
    chosen_ = -1;
    SetEnded(false);
    SetFirstRun(true);
    // A non-blocking menu lets the thread go on while it runs.
    SetBlocking((mode & 1) == 0);
    ResumePausedGraphicJobs(core_.Tasks());
    ApplyFont();
    unit_w_ = ScaledWidth();
    unit_h_ = ScaledHeight();
    ForgetHanded();
    BuildUnitVisuals();
    core_.SetWaitMaskBits(kMenuWaitBit, true);
}

void MenuDwarf::OnStart() {
    Layout();
    core_.SetDrawSuppress(false);
    // Uses up the press that may have led to this menu, so that it doesn't also choose a unit.
    ConsumePress(core_);
}

// Moves the cursor with wraparound, passing over cancel units. From -1, a step of +1 reaches unit
// 0 and a step of -1 the last unit. With four units of which unit 3 is cancel, +1 from unit 2
// lands on 0. The set must not be null.
void MenuDwarf::StepCursor(int32_t step) {
    const int32_t n = menu_ ? menu_->Size() : 0;
    const auto& units = menu_->Units();
    // With no unit that can take it, the cursor stays where it is.
    if (std::none_of(units.begin(), units.end(), [](const MenuUnit& u) { return u.Type != kMenuUnitCancel; }))
        return;
    int32_t c = cursor_;
    do {
        c += step;
        if (c < 0)
            c = n - 1;
        else if (c >= n)
            c = 0;
    } while (menu_->Unit(c).Type == kMenuUnitCancel);
    cursor_ = c;
}

// Works through keys, then the mouse, then the choice. While nothing is chosen it hands the
// pictures to the stage and returns true; once a unit is chosen it carries it out, ends the menu
// and returns false.
bool MenuDwarf::Process() {
    if (core_.AnyPaused())
        return true;
    TMouseInput* input = core_.System().Input();
    const TInputRecord* record = FirstRecord(core_);
    const uint32_t pressed = record ? record->pressed.buttons : 0;
    const uint32_t held = record ? record->state.buttons : 0;
    const int32_t before = cursor_;
    if (menu_ && menu_->Size() > 0) {
        if (pressed & kButtonUp)
            StepCursor(-1);
        if (pressed & kButtonDown)
            StepCursor(+1);
    }
    if (menu_ && input) {
        const TWidgetInput widgetInput = WidgetInputFrom(*input);
        for (int32_t k = 0; k < menu_->Size() && menu_; ++k)
            if (TPushControl* button = menu_->Unit(k).button.get())
                button->ProcessInput(widgetInput);
        // The pointer takes the cursor only when it moves or the left button is in use. A mouse at
        // rest thus doesn't undo a move made with the keys. Off the units the cursor becomes -1,
        // and where units overlap the later one wins.
        if (menu_ && (input->cursorMoved || ((held | pressed) & kMouseButtonLeft))) {
            cursor_ = -1;
            for (int32_t k = 0; k < menu_->Size(); ++k) {
                const TPushControl* button = menu_->Unit(k).button.get();
                if (button && button->HitTest(input->cursorX, input->cursorY))
                    cursor_ = k;
            }
        }
    }
    if (cursor_ != before) {
        // Moving off the units redraws but makes no sound.
        if (cursor_ >= 0)
            PlayCursorSound();
        Invalidate();
    }
    // A click has already set chosen_ through OnButtonEvent and so comes before the keys. OK needs
    // a unit under the cursor, and the cancel key does nothing in a set without a cancel unit.
    if (chosen_ < 0) {
        if (cursor_ >= 0 && (pressed & kButtonOk))
            chosen_ = cursor_;
        else if (menu_ && menu_->Cancel >= 0 && (pressed & kButtonCancel))
            chosen_ = menu_->Cancel;
    }
    if (chosen_ < 0 || !menu_ || chosen_ >= menu_->Size()) {
        // Also drops an index outside the set, so it isn't tried again in the next pass.
        chosen_ = -1;
        if (gGraphic* stage = Stage()) {
            // Last pass's pictures leave the layers they were drawn from, so that only what
            // is handed in now can be reached when a picture goes.
            ForgetHanded();
            Draw(handed_);
            for (TLayoutItem* item : handed_)
                stage->AddPassObject(Depth, item);
        }
        core_.RequestLeave();
        return true;
    }
    PlayDecideSound();
    if (gDocFrame* frame = CurrentDocFrame(core_))
        frame->ClearText();
    // Act needs the unit, the thread and the return id, so it comes before OnEnd, which lets go of
    // set and thread.
    Act(menu_->Unit(chosen_));
    OnEnd();
    return false;
}

// Types 0, 3 and cancel store the unit's value in selete, so a value of 7 leaves 7 there. Types 1
// and 4 send the thread to a label, and 2 and 5 to a subroutine with the id given to Start. These
// four set selete to -1 first, even when there is no thread.
void MenuDwarf::Act(const MenuUnit& unit) {
    switch (unit.Type) {
        case 0:
        case 3:
        case kMenuUnitCancel: core_.selete = unit.Value; break;
        case 1:
        case 4:
            core_.selete = -1;
            if (thread_)
                thread_->SeekLabel(unit.Value);
            break;
        case 2:
        case 5:
            core_.selete = -1;
            if (thread_)
                thread_->SeekGosub(unit.Value, return_id_);
            break;
        default: break;
    }
}

void MenuDwarf::OnButtonEvent(int32_t unit, int32_t event) {
    if (event == TWidget::kLeftClick) {
        // The click is just noted here. This runs while Process is still looping over the buttons,
        // and ending the menu now would set menu_ to null under that loop.
        chosen_ = unit;
        ConsumePress(core_);
        Invalidate();
    } else if (event == TWidget::kHoverChanged || event == TWidget::kLeftArmedChanged) {
        Invalidate();
    }
}

// Ends the menu without a choice: selete becomes -1, the thread isn't moved and no sound plays.
void MenuDwarf::Cancel() {
    core_.selete = -1;
    OnEnd();
}

// The common end for a choice and for Cancel. The set isn't deleted, as the task doesn't own it,
// and its units keep their visuals until the set is cleared or started again.
void MenuDwarf::OnEnd() {
    ForgetHanded();
    SetBlocking(false);
    SetEnded(true);
    // Has to come before menu_ is cleared, since it walks the set's units to have them redrawn.
    Invalidate();
    menu_ = nullptr;
    // The thread runs again in the next pass.
    thread_ = nullptr;
    font_.DeleteHandle();
    core_.SetWaitMaskBits(kMenuWaitBit, false);
}

// ---- registration ----

MenuDwarf* MenuTaskOf(gCore& core) { return dynamic_cast<MenuDwarf*>(core.StandingTask(kJobMenu)); }

void RegisterMenu(TJobRegistry& registry) {
    registry.SetStandingMaker(kJobMenu,
                              [](gCore& core, int32_t) { return std::make_unique<MenuDwarf>(core); });
    registry.SetMenuSetMaker([](gCore& core) { return std::make_unique<TMenuSet>(core); });
}
