/*
 * Setters reduce float inputs to the integers and packed colour the label stores. Draw copies that
 * state into an image borrowed from the pool and hands the image to a layer. Images are reused
 * from frame to frame, so Draw sets font, colours, text, opacity and position anew each time.
 */
#include "present/text_sprite.h"

#include <cmath>
#include <limits>

#include "graphics/layer_list.h"
#include "graphics/text_image.h"

namespace {
constexpr double kComponentScale = 255.0;

// Truncation toward zero; a value an int cannot hold (or NaN) gives 0 instead of undefined
// behaviour.
int32_t Truncate(double v) {
    // The limits lie one beyond the int range because truncation pulls fractions back:
    // 2147483647.5 still gives 2147483647. NaN fails the comparisons, so the negated test catches
    // it too.
    if (!(v > static_cast<double>(std::numeric_limits<int32_t>::min()) - 1.0 &&
          v < static_cast<double>(std::numeric_limits<int32_t>::max()) + 1.0))
        return 0;
    return static_cast<int32_t>(v);
}

// Masking wraps instead of clamping: 0.5 gives 127 and 1.0 gives 255, but 2.0 gives 510, of which
// 254 is left.
uint32_t Component(float c) { return static_cast<uint32_t>(Truncate(c * kComponentScale)) & 0xFF; }
}  // namespace

TTextSpritePool::TTextSpritePool(size_t capacity) : capacity_(capacity) {}
TTextSpritePool::~TTextSpritePool() = default;

TTextImageSprite* TTextSpritePool::Take() {
    if (used_ >= capacity_)
        return nullptr;
    if (used_ == sprites_.size())
        sprites_.push_back(std::make_unique<TTextImageSprite>());
    return sprites_[used_++].get();
}

TTextSprite::TTextSprite() { font_.SetFace(kFace, TFont::kDefaultSize); }

TTextSprite::TTextSprite(int32_t size, int32_t unused) : TTextSprite() {
    (void)unused;
    SetFontFace(size);
}

void TTextSprite::SetColor(float r, float g, float b) {
    colour_ = kOpaque | (Component(r) << 16) | (Component(g) << 8) | Component(b);
}

void TTextSprite::SetColor(uint8_t r, uint8_t g, uint8_t b) {
    colour_ = kOpaque | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}

void TTextSprite::SetAlpha(float a) { alpha_ = Truncate(a * kComponentScale); }

void TTextSprite::SetPosition(float x, float y) {
    x_ = Truncate(x);
    y_ = Truncate(y);
}

void TTextSprite::SetLayer(float layer) { layer_ = Truncate(layer); }

void TTextSprite::SetFontFace(int32_t size) { font_.SetFace(kFace, size); }

void TTextSprite::SetValue(int32_t value) {
    if (value == value_)
        return;
    value_ = value;
    valueDirty_ = true;
}

bool TTextSprite::Draw(const std::u16string& text, TTextSpritePool& pool, TLayerList& list) {
    // The negative test comes first, since the cast would turn -1 into a huge index. Both tests
    // precede Take, so a label that cannot be shown uses up no image.
    if (!visible_ || layer_ < 0 || static_cast<size_t>(layer_) >= list.LayerCount())
        return false;
    // Past the pool's end the label is not drawn this frame.
    TTextImageSprite* sprite = pool.Take();
    if (!sprite)
        return false;
    sprite->SetFont(&font_);
    sprite->SetColours(colour_, font_.GetEdgeColour());
    sprite->SetText(text);
    sprite->SetOpacity(alpha_);
    sprite->Update();
    sprite->MoveTo(x_, y_);
    return list.AddToLayer(static_cast<size_t>(layer_), sprite);
}
