/*
 * Keeps the display state of sprite slots together with the picture each one shows, feeds the
 * pictures to layer lists, and saves and loads both. A slot either owns its picture or views one
 * owned elsewhere, and each change of picture ends in NoteDrawing, so a tracked bit can follow it.
 * The derived slots add a field or an effect and pass the rest to their base. A background pair
 * holds two slots that may share one picture, and the centre flattens its pairs into a single
 * image, rebuilt after a reset or a load.
 */
#include "present/sprite_state.h"

#include "core/error.h"
#include "core/serializer.h"
#include "graphics/argb_image.h"
#include "graphics/layer_list.h"

// ---- saved fields ----

void SerializeField(TSerializer& archive, const TFieldSpec& spec, int32_t& value) {
    // Signed numbers are stored in two widths, so the form picks one. Any other form means the
    // table and the field disagree, and it throws before the record is misread.
    switch (spec.form) {
        case TFieldForm::kInt16: archive.SerializeInt16(spec.key, value); break;
        case TFieldForm::kInt32: archive.SerializeInt32(spec.key, value); break;
        default: ThrowErrorMessage(kErrorSectionMismatch, spec.key);
    }
}

void SerializeField(TSerializer& archive, const TFieldSpec& spec, uint8_t& value) {
    // The overload follows the field's C++ type, so a table entry moved out of step with its call
    // is caught here when the types differ.
    if (spec.form != TFieldForm::kFlag)
        ThrowErrorMessage(kErrorSectionMismatch, spec.key);
    archive.SerializeFlags8(spec.key, &value);
}

void SerializeField(TSerializer& archive, const TFieldSpec& spec, uint32_t& value) {
    if (spec.form != TFieldForm::kColor)
        ThrowErrorMessage(kErrorSectionMismatch, spec.key);
    archive.SerializeColor(spec.key, value);
}

void SerializeField(TSerializer& archive, const TFieldSpec& spec, double& value) {
    if (spec.form != TFieldForm::kDouble)
        ThrowErrorMessage(kErrorSectionMismatch, spec.key);
    archive.SerializeDouble(spec.key, value);
}

// ---- gSpriteState ----

gSpriteState::gSpriteState(TStageHost& host) : host_(&host) {}

// The qualified name runs this class's own Release. A derived class with more to let go of needs
// its own destructor call, as gDwarfSprite has.
gSpriteState::~gSpriteState() { gSpriteState::Release(); }

void gSpriteState::SetObject(std::unique_ptr<TStageObject> object) {
    if (object && object.get() == Object())
        return;
    // The old picture goes before the new one is stored. A null object gets this far too and
    // simply empties the slot.
    Release();
    owned_ = std::move(object);
    NoteDrawing();
}

void gSpriteState::SetView(TStageObject* object) {
    // Viewing what the slot already holds changes nothing, so an owned picture stays owned.
    // Passing null to a slot that holds something empties it, and destroys the picture if it was
    // owned.
    if (object == Object())
        return;
    Release();
    view_ = object;
    NoteDrawing();
}

// Hands the picture over without the redraw and resource release that Release does; those fall to
// the caller. A slot with only a view forgets it and returns null.
std::unique_ptr<TStageObject> gSpriteState::TakeObject() {
    view_ = nullptr;
    std::unique_ptr<TStageObject> taken = std::move(owned_);
    NoteDrawing();
    return taken;
}

void gSpriteState::Release() {
    if (owned_) {
        // The redraw is requested while the object still exists. A view gets neither step, since
        // its owner sees to that.
        owned_->RedrawObject();
        owned_->ReleaseResources();
        owned_.reset();
    }
    view_ = nullptr;
    NoteDrawing();
}

// The word is borrowed and must outlive the slot, because the destructor still writes to it
// through Release. A null word stops the tracking.
void gSpriteState::TrackDrawing(uint64_t* word, uint64_t bit) {
    drawingWord_ = word;
    drawingBit_ = bit;
    NoteDrawing();
}

void gSpriteState::NoteDrawing() {
    if (!drawingWord_)
        return;
    // Only this slot's bit is touched, so many slots can share one word.
    if (HasDrawing())
        *drawingWord_ |= drawingBit_;
    else
        *drawingWord_ &= ~drawingBit_;
}

void gSpriteState::Redraw() {
    if (TStageObject* o = Object())
        o->RedrawObject();
}

void gSpriteState::ResetState() {
    // By default a slot's depth equals its number. The number and the picture survive a reset, and
    // so does the name while there is a picture for it to describe.
    Depth = No;
    Visible = 1;
    Color = 0;
    W = H = 0;
    ZoomX = ZoomY = 1.0;
    Flag = 0;
    X = Y = 0;
    BlendType = 0;
    Blend = 255;
    if (!Object())
        name.clear();
}

// Tests against the defaults set in ResetState, so a default changed there must change here too.
// Color, W and H are not counted.
bool gSpriteState::IsModified() const {
    return !Visible || Depth != No || X != 0 || Y != 0 || ZoomX != 1.0 || ZoomY != 1.0 || Flag != 0 ||
           Blend != 255 || BlendType != 0 || Object() != nullptr;
}

bool gSpriteState::MatchesState(int32_t x, int32_t y, double zoomX, double zoomY, int32_t flag) const {
    // The zooms are compared exactly, so even a rounding difference counts as a change.
    return X == x && Y == y && ZoomX == zoomX && ZoomY == zoomY && Flag == flag;
}

bool gSpriteState::MatchesStateEx(uint32_t color, int32_t x, int32_t y, int32_t w, int32_t h,
                                  int32_t flag) const {
    return Color == color && X == x && Y == y && W == w && H == h && Flag == flag;
}

bool gSpriteState::MatchesName(const std::u16string& n, int32_t x, int32_t y, int32_t flag) const {
    return name == n && X == x && Y == y && Flag == flag;
}

void gSpriteState::SetBlendType(int32_t v) {
    // Stored even when the slot is empty, so that the next Show can give it to the new picture.
    BlendType = v;
    if (TStageObject* o = Object()) {
        o->SetBlendType(v);
        o->RedrawObject();
    }
}

void gSpriteState::SetBlend(int32_t v) {
    Blend = v;
    if (TStageObject* o = Object()) {
        o->SetBlendValue(v);
        o->RedrawObject();
    }
}

// Copies part of the state only: visibility, blend value, zoom, colour and size stay as they are.
void gSpriteState::CopyDisplayFields(const gSpriteState& other) {
    Depth = other.Depth;
    Flag = other.Flag;
    X = other.X;
    Y = other.Y;
    BlendType = other.BlendType;
}

void gSpriteState::AddToLayer(TLayerList& layers, int32_t layer, int32_t level) {
    TStageObject* o = Object();
    if (!o || !Visible)
        return;
    // Depths come from saves and scripts: a layer the list lacks skips the sprite.
    if (layer < 0 || static_cast<size_t>(layer) >= layers.LayerCount())
        return;
    // Blend 128 at level 100 gives 128 * 100 / 255 = 50. The result goes to the object alone;
    // Blend keeps its value, so repeated frames do not wear it down.
    o->SetBlendValue(level == 255 ? Blend : Blend * level / 255);
    // The list gets the item's address, so the object must stay alive as long as the list may use
    // it.
    layers.AddToLayer(static_cast<size_t>(layer), &o->Item());
}

bool gSpriteState::Show(TGraphicFactory& factory, const std::u16string& n, int32_t x, int32_t y,
                        int32_t flag) {
    // Set before the picture is made, so a failed Show still changes Flag, while X and Y keep
    // their old values.
    Flag = flag;
    std::unique_ptr<TStageObject> object = factory.CreateByKind(n);
    if (!object) {
        host_->ShowError(ErrorBoxCode::kSpriteImage, n);
        // A failure does not keep the old picture: the slot ends up empty and without a name.
        Release();
        name.clear();
        return false;
    }
    object->PlaceScriptPosition(x, y, 0, 0);
    X = x;
    Y = y;
    object->SetBlendType(BlendType);
    object->SetBlendValue(Blend);
    object->SetLayerNo(No);
    // The old picture is let go only once the new one is fully set up.
    Release();
    object->RedrawObject();
    owned_ = std::move(object);
    NoteDrawing();
    name = n;
    return true;
}

void gSpriteState::Serialize(TSerializer& archive, bool withObject) {
    TSerialSection section(archive, u"gSpriteState");
    // The slot keeps its own number whatever the save says.
    const int32_t slot = No;
    // Fields are matched to the table by index, so a new field must be added at the same place in
    // both. No is read as well, to use up its entry, and then restored.
    const TFieldSpec* f = kSpriteStateRecord;
    SerializeField(archive, f[0], No);
    SerializeField(archive, f[1], Visible);
    SerializeField(archive, f[2], Depth);
    SerializeField(archive, f[3], Color);
    SerializeField(archive, f[4], W);
    SerializeField(archive, f[5], H);
    SerializeField(archive, f[6], ZoomX);
    SerializeField(archive, f[7], ZoomY);
    SerializeField(archive, f[8], Flag);
    SerializeField(archive, f[9], X);
    SerializeField(archive, f[10], Y);
    SerializeField(archive, f[11], BlendType);
    SerializeField(archive, f[12], Blend);
    No = slot;
    // Callers pass false when the picture is shared or can be made again, as gBgSprite and
    // gBgsCenter do.
    if (withObject) {
        if (archive.IsStoring()) {
            // A view is saved as the object it sees; loading makes it this part's own.
            SaveGraphicObject(archive, u"SprObj", Object());
        } else {
            // The present picture goes first, so a save without one leaves the slot empty.
            Release();
            std::unique_ptr<TStageObject> loaded;
            SerializeGraphicObject(archive, u"SprObj", loaded, *host_);
            owned_ = std::move(loaded);
            NoteDrawing();
            if (owned_) {
                owned_->SetLayerNo(No);
                if (Visible)
                    owned_->RedrawObject();
            }
        }
    }
    section.Close();
}

// ---- gDwarfSprite ----

gDwarfSprite::~gDwarfSprite() { gDwarfSprite::Release(); }

void gDwarfSprite::ResetState() {
    EStyle = 0;
    gSpriteState::ResetState();
}

void gDwarfSprite::AddToLayer(TLayerList& layers, int32_t layer, int32_t level) {
    // An effect that draws in place replaces the sprite's own item altogether: even when the layer
    // is out of range, the base is not asked to draw.
    if (effect_ && effect_->DrawsInPlace()) {
        if (layer >= 0 && static_cast<size_t>(layer) < layers.LayerCount())
            effect_->Draw(layers, layer, level);
        return;
    }
    gSpriteState::AddToLayer(layers, layer, level);
}

void gDwarfSprite::Release() {
    if (TSpriteEffect* effect = effect_) {
        // Cleared before Finish is called, so if that leads back here the effect is not finished
        // twice.
        effect_ = nullptr;
        effect->Finish();
    }
    gSpriteState::Release();
}

void gDwarfSprite::Serialize(TSerializer& archive, bool withObject) {
    TSerialSection section(archive, u"gDwarfSprite");
    gSpriteState::Serialize(archive, withObject);
    SerializeField(archive, kDwarfSpriteRecord[0], EStyle);
    section.Close();
}

// ---- gSprite ----

void gSprite::ResetState() {
    gDwarfSprite::ResetState();
    Connect = 0;
}

void gSprite::Serialize(TSerializer& archive, bool withObject) {
    TSerialSection section(archive, u"gSprite");
    gDwarfSprite::Serialize(archive, withObject);
    SerializeField(archive, kSpriteRecord[0], Connect);
    // Only the low 16 bits are kept, so 0x10002 becomes 2 and -1 becomes 65535.
    Connect &= 0xFFFF;
    section.Close();
}

// ---- gBgSprite ----

void gBgSprite::SetObject(std::unique_ptr<TStageObject> object) {
    // Taken before the move below empties the pointer.
    TStageObject* raw = object.get();
    // The second part lets go of a view first, so that the first part's release is the only one.
    if (!second.OwnsObject() || second.Object() == raw)
        (void)second.TakeObject().release();
    // This destroys first's old picture, which second may have been viewing; that view was dropped
    // above.
    first.SetObject(std::move(object));
    // Both parts now share the picture. If second still owned a different one, it is released
    // here.
    second.SetView(raw);
}

void gBgSprite::SetSecond(std::unique_ptr<TStageObject> object) {
    // First already owns this object, so the passed pointer must give it up: two owners would
    // delete it twice. Second then views it.
    if (object && object.get() == first.Object()) {
        (void)object.release();
        second.SetView(first.Object());
        return;
    }
    if (!second.OwnsObject())
        second.SetView(nullptr);
    second.SetObject(std::move(object));
}

void gBgSprite::SetNo(int32_t n) {
    first.SetNo(n);
    second.SetNo(n);
}

void gBgSprite::Clear() {
    // Second goes before first, since it may be viewing first's picture.
    second.SetView(nullptr);
    if (second.OwnsObject())
        second.Release();
    first.Release();
}

void gBgSprite::ResetState() {
    first.ResetState();
    second.ResetState();
}

bool gBgSprite::Show(TGraphicFactory& factory, const std::u16string& n, int32_t x, int32_t y, int32_t flag) {
    // Also destroys a picture that second owned, so after a successful Show both parts use the new
    // one, and after a failure both are empty.
    second.SetView(nullptr);
    if (!first.Show(factory, n, x, y, flag))
        return false;
    if (!second.OwnsObject())
        second.SetView(first.Object());
    return true;
}

void gBgSprite::Serialize(TSerializer& archive) {
    TSerialSection section(archive, u"gBgSprite");
    // On loading, the flag read from the record replaces this value and decides how second is
    // read.
    uint8_t same = SameSprObj() ? 1 : 0;
    SerializeField(archive, kBgSpriteRecord[0], same);
    if (archive.IsLoading())
        Clear();
    first.Serialize(archive, true);
    // A shared picture is written once, with first; second then saves only its fields, and its
    // view is set again after loading.
    second.Serialize(archive, !same);
    if (archive.IsLoading() && same)
        second.SetView(first.Object());
    section.Close();
}

// ---- gBgsCenter ----

gBgsCenter::gBgsCenter(TStageHost& host) : gDwarfSprite(host) {
    // All pairs are made up front, so the loops below index them without null checks.
    pairs_.reserve(kPairCount);
    for (int32_t i = 0; i < kPairCount; ++i)
        pairs_.push_back(std::make_unique<gBgSprite>(host));
}

void gBgsCenter::SetNo(int32_t n) {
    gDwarfSprite::SetNo(n);
    // Pairs are numbered by their place in the list, whatever number the centre gets.
    for (int32_t i = 0; i < kPairCount; ++i)
        pairs_[size_t(i)]->SetNo(i);
}

void gBgsCenter::ResetState() {
    gDwarfSprite::ResetState();
    OffsetX = OffsetY = 0;
    for (auto& pair : pairs_)
        pair->ResetState();
    // Comes last, so the image is drawn from the pairs' reset state. Their pictures survive the
    // reset and are drawn again.
    Rebuild();
}

void gBgsCenter::Rebuild() {
    // The old image is destroyed before a new one is made, so two screen-sized images are not held
    // at once.
    std::unique_ptr<TStageObject> object = TakeObject();
    if (object) {
        object->ReleaseResources();
        object.reset();
    }
    // At shutdown no frame would show the picture: the centre stays without one.
    if (host_->Closing())
        return;
    // If no image can be made this stores null and the centre stays empty, hence the check that
    // follows.
    SetObject(CreateOrInitGraphicObject(nullptr));
    if (TStageObject* made = Object())
        made->SetLayerNo(No);
}

std::unique_ptr<TStageObject> gBgsCenter::CreateOrInitGraphicObject(std::unique_ptr<TStageObject> object) {
    if (!object)
        object = std::make_unique<SprObjEx>(*host_);
    // An object of another type is refused: it is destroyed on return and the caller gets null.
    auto* sprite = dynamic_cast<SprObjEx*>(object.get());
    if (!sprite)
        return nullptr;
    TArgbImageBase* image = sprite->Surface();
    if (image) {
        // An existing surface is reused at its own size and wiped to opaque black, so nothing of
        // the last drawing shows through.
        image->Fill(0xFF000000);
    } else {
        const TSize size = host_->ScreenSize();
        auto made = std::make_unique<TArgbImageBase>();
        // The size is checked before any memory is asked for; a refused size and a failed
        // allocation both give null.
        if (!TSurfaceBank::SizeAllowed(size.width, size.height) ||
            !made->CreateFilled(size.width, size.height, 0xFF000000))
            return nullptr;
        // The raw pointer is taken before ownership moves to the sprite, as the drawing below
        // still needs it.
        image = made.get();
        sprite->TakeImage(std::move(made));
    }
    TLayerList layers;
    // One layer for each pair: a pair at its default depth, its own index, has a layer to itself.
    layers.SetLayout(image->Width(), image->Height(), kPairCount);
    for (auto& pair : pairs_)
        pair->AddToLayer(layers, pair->first.Depth, 255);
    // Flattened at once, since the list is local. Later changes to a pair show only after another
    // Rebuild.
    layers.Draw(*image);
    sprite->TDrawParam::SetImage(image);
    sprite->TLayoutItem::MoveTo(0, 0);
    return object;
}

// The unnamed argument is ignored: the centre's picture is not saved, because loading draws it
// again from the pairs.
void gBgsCenter::Serialize(TSerializer& archive, bool) {
    TSerialSection section(archive, u"gBgsCenter");
    gDwarfSprite::Serialize(archive, false);
    SerializeField(archive, kBgsCenterRecord[0], OffsetX);
    SerializeField(archive, kBgsCenterRecord[1], OffsetY);
    const TFieldSpec& id = kBgsCenterRecord[2];
    if (archive.IsStoring()) {
        // Only pairs in use are written, each after its index, with -1 to close. Pairs 2 and 5
        // give 2, record, 5, record, -1.
        for (int32_t i = 0; i < kPairCount; ++i) {
            if (!pairs_[size_t(i)]->IsInUse())
                continue;
            int32_t n = i;
            SerializeField(archive, id, n);
            pairs_[size_t(i)]->Serialize(archive);
        }
        int32_t end = -1;
        SerializeField(archive, id, end);
    } else {
        for (;;) {
            int32_t n = -1;
            SerializeField(archive, id, n);
            if (n < 0)
                break;
            // Checked before the index is used, so a damaged save throws instead of reaching past
            // the list.
            if (n >= kPairCount)
                ThrowErrorMessage(kErrorSectionMismatch, u"gBgsCenter ID");
            pairs_[size_t(n)]->Serialize(archive);
        }
        // Waits until the last pair is loaded, as the image is drawn from all of them.
        Rebuild();
    }
    section.Close();
}
