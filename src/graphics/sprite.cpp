/*
 * Selects what a sprite shows from its definition, keeps its rectangle up to date and draws it.
 * The setters store an index and mark the geometry dirty; UpdateGeometry then works out the bounds
 * that Invalidate reports to the screen canvas. Drawing tries the character first and the texture
 * second. Characters belong to the definition and are shared, so a sprite keeps its own position,
 * scale and opacity and lends them for one draw. StepAll advances the sprites registered in a
 * process-wide set.
 */
#include "graphics/sprite.h"

#include <vector>

#include "graphics/argb_image.h"
#include "graphics/chip_character.h"
#include "graphics/screen_canvas.h"
#include "graphics/value_holder.h"

namespace {

std::set<TSprite*>& Sprites() {
    static std::set<TSprite*> sprites;
    return sprites;
}

// Counts the set's inserts and erases, so that a step that changed nothing needs no look-ups.
uint64_t g_setChanges = 0;

// Joining twice is harmless: the set keeps one entry, and the raised count costs a running StepAll
// only some extra look-ups.
void Join(TSprite* sprite) {
    Sprites().insert(sprite);
    ++g_setChanges;
}

constexpr int32_t kOpacityMax = 255;

}  // namespace

// The flags and the owner's scale, op, extra opacity and mask ramp survive the reset.
void TSpritePlayState::ResetPlayState() {
    stepIndex = markIndex = loopCount = wait = tweenLeft = 0;
    animBlend = kOpacityMax;
    animZoomX = animZoomY = 1.0;
}

TSprite::TSprite(TValueHolder* definition) : definition_(definition) { Join(this); }

TSprite::TSprite(const TSprite& other) = default;

// Erasing a sprite that never joined does nothing. The count must rise so that a running StepAll
// stops relying on its snapshot, which may still hold this pointer.
TSprite::~TSprite() {
    Sprites().erase(this);
    ++g_setChanges;
}

const std::set<TSprite*>& TSprite::GlobalSet() { return Sprites(); }

void TSprite::StepAll() {
    // A step may not add or remove sprites, but iterate over a snapshot to stay safe if it does;
    // once the set has changed, each sprite is looked for before its step.
    const std::vector<TSprite*> snapshot(Sprites().begin(), Sprites().end());
    const uint64_t changes = g_setChanges;
    // If one step deletes a later sprite, the counts differ and the look-up skips the dead
    // pointer. A sprite added during the round waits for the next one.
    for (TSprite* sprite : snapshot)
        if (g_setChanges == changes || Sprites().count(sprite))
            sprite->StepAnimation();
}

// SetDefinition keeps the old indices, so an index is checked against the present definition at
// each use.
bool TSprite::ValidCharacter() const {
    return definition_ && character_ >= 0 && static_cast<size_t>(character_) < definition_->characters.size();
}

int32_t TSprite::TextureCount() const {
    return definition_ ? static_cast<int32_t>(definition_->textures.size()) : 0;
}

bool TSprite::ValidTexture() const {
    return texture_ >= 0 && texture_ < TextureCount() && definition_->textures[static_cast<size_t>(texture_)];
}

void TSprite::Invalidate() {
    UpdateGeometry();
    if (TScreenCanvas* screen = TScreenCanvas::Instance())
        screen->InvalidateRect(
            TRect{bounds.left + x_, bounds.top + y_, bounds.right + x_, bounds.bottom + y_});
}

// Solves for the scale that gives the wanted size on top of the animation's zoom: width 200 for a
// character 50 wide at animZoomX 2 gives scaleX 2. A zero source dimension leaves that scale as it
// was. Textures ignore the animation zoom, here as in UpdateGeometry and Draw.
void TSprite::Resize(int32_t width, int32_t height) {
    if (ValidCharacter()) {
        const TSize size = definition_->characters[static_cast<size_t>(character_)]->GetSize();
        if (size.width != 0)
            scaleX = static_cast<double>(width) / size.width / animZoomX;
        if (size.height != 0)
            scaleY = static_cast<double>(height) / size.height / animZoomY;
    } else if (ValidTexture()) {
        const TArgbImageBase* texture = definition_->textures[static_cast<size_t>(texture_)];
        if (texture->Width() != 0)
            scaleX = static_cast<double>(width) / texture->Width();
        if (texture->Height() != 0)
            scaleY = static_cast<double>(height) / texture->Height();
    }
    geometryDirty = true;
    UpdateGeometry();
}

void TSprite::Scale(double sx, double sy) {
    scaleX = sx;
    scaleY = sy;
    geometryDirty = true;
    UpdateGeometry();
}

int32_t TSprite::AlignX(int32_t code, int32_t extent) const {
    if (ValidCharacter())
        return definition_->characters[static_cast<size_t>(character_)]->AlignX(code, extent);
    return ResolveAlign(code, extent,
                        ValidTexture() ? definition_->textures[static_cast<size_t>(texture_)]->Width() : 0);
}

int32_t TSprite::AlignY(int32_t code, int32_t extent) const {
    if (ValidCharacter())
        return definition_->characters[static_cast<size_t>(character_)]->AlignY(code, extent);
    return ResolveAlign(code, extent,
                        ValidTexture() ? definition_->textures[static_cast<size_t>(texture_)]->Height() : 0);
}

// Does its work only when geometryDirty is set, so whatever changes a scale, zoom or index has to
// set it. Scaling is about the sprite's position: a character reaching from -10 to 30 covers -20
// to 60 at scale 2.
void TSprite::UpdateGeometry() {
    if (!geometryDirty)
        return;
    geometryDirty = false;
    if (ValidCharacter()) {
        bounds = definition_->characters[static_cast<size_t>(character_)]->GetLocalRect();
        const double sx = scaleX * animZoomX, sy = scaleY * animZoomY;
        if (sx != 1.0) {
            bounds.left = SaturatedInt(bounds.left * sx);
            bounds.right = SaturatedInt(bounds.right * sx);
        }
        if (sy != 1.0) {
            bounds.top = SaturatedInt(bounds.top * sy);
            bounds.bottom = SaturatedInt(bounds.bottom * sy);
        }
    } else if (ValidTexture()) {
        const TArgbImageBase* texture = definition_->textures[static_cast<size_t>(texture_)];
        bounds =
            TRect{0, 0, SaturatedInt(texture->Width() * scaleX), SaturatedInt(texture->Height() * scaleY)};
    } else {
        bounds = TRect{};
    }
}

void TSprite::Draw(TArgbImageBase& target) {
    UpdateGeometry();
    if (!definition_ || !IsVisible())
        return;
    if (ValidCharacter()) {
        // The character is shared by every sprite of the definition: lend it our state and put
        // its own back afterwards.
        TChipCharacter& c = *definition_->characters[static_cast<size_t>(character_)];
        const TPoint keptPos = c.GetPosition();
        const double keptZoomX = c.GetZoomX(), keptZoomY = c.GetZoomY();
        const int32_t keptOp = c.GetOp(), keptOpacity = c.GetOpacity();
        c.MoveTo(x_, y_);
        c.Scale(scaleX * animZoomX, scaleY * animZoomY);
        c.SetOp(op);
        // Three factors of up to 255 multiply to at most 16581375, which fits 32 bits, and
        // dividing once at the end loses less than dividing after each factor. For example 255,
        // 128 and 128 give 64.
        c.SetOpacity(extraOpacity * animBlend * blend_ / (kOpacityMax * kOpacityMax));
        c.SetMaskRamp(maskRamp);
        c.Draw(target);
        c.MoveTo(keptPos);
        c.Scale(keptZoomX, keptZoomY);
        c.SetOp(keptOp);
        c.SetOpacity(keptOpacity);
        // The ramp is cleared, not restored, so the shared character keeps no pointer to this
        // sprite's ramp.
        c.SetMaskRamp(nullptr);
        return;
    }
    if (definition_->textures.empty())
        return;
    if (texture_ < 0 || texture_ >= TextureCount()) {
        texture_ = 0;
        geometryDirty = true;
    }
    TArgbImageBase* texture = definition_->textures[static_cast<size_t>(texture_)];
    if (!texture)
        return;
    TDrawableImage image;
    image.SetImage(texture);
    image.MoveTo(x_, y_);
    image.SetZoom(scaleX, scaleY);
    image.SetOp(static_cast<uint32_t>(op));
    image.SetOpacity(extraOpacity * blend_ / kOpacityMax);
    image.SetMask(maskRamp);
    image.Draw(target);
}

// This is how a copy or a default-made sprite enters the global set. The indices stay, but may now
// mean something else, hence the dirty geometry.
void TSprite::SetDefinition(TValueHolder* definition) {
    definition_ = definition;
    Join(this);
    geometryDirty = true;
}

void TSprite::SetFlag(int32_t n, bool value) {
    if (n >= 0 && n < kFlagCount)
        flags[n] = value ? 1 : 0;
}

void TSprite::SetAnimation(int32_t i) {
    if (definition_ && i >= 0 && static_cast<size_t>(i) < definition_->animations.size()) {
        if (animation_ == i)
            return;
        animation_ = i;
        geometryDirty = true;
        UpdateGeometry();
        return;
    }
    // The same number is tried again in the next list. With 2 animations, 5 characters and 3
    // textures, 4 selects character 4, while 7 ends at texture 0.
    SetCharacter(i);
}

void TSprite::SetCharacter(int32_t i) {
    if (definition_ && i >= 0 && static_cast<size_t>(i) < definition_->characters.size()) {
        if (animation_ == -1 && character_ == i)
            return;
        // An animation index of -1 marks a fixed character; Start then has nothing to play.
        animation_ = -1;
        character_ = i;
        geometryDirty = true;
        UpdateGeometry();
        return;
    }
    SetTexture(i);
}

void TSprite::SetTexture(int32_t i) {
    // Without textures the index still becomes 0, but ValidTexture refuses it and the bounds are
    // empty.
    if (i < 0 || i >= TextureCount())
        i = 0;
    if (animation_ == -1 && character_ == -1 && texture_ == i)
        return;
    texture_ = i;
    animation_ = character_ = -1;
    geometryDirty = true;
    UpdateGeometry();
}

// True means there is nothing more to step. A fixed character or texture therefore returns true at
// once, and an animation returns the result of its first step, which runs here without waiting for
// StepAll. A sprite already playing is refused with false; a paused one begins again from step 0.
bool TSprite::Start() {
    if (animation_ >= 0) {
        if (IsPlaying())
            return false;
        ResetPlayState();
        geometryDirty = true;
        UpdateGeometry();
        // Set before the first step, so that whatever state the step leaves stands.
        state_ = kPlaying;
        return StepAnimation();
    }
    if (character_ >= 0 || texture_ >= 0) {
        ResetPlayState();
        state_ = kStopped;
        return true;
    }
    return false;
}

void TSprite::Restart() {
    // Start refuses a playing animation, so it has to be stopped first.
    Stop();
    Start();
}
