// TTextSprite: the small text label of the game screens, a text in a font, colour and opacity
// at a position. Drawing takes a text image from a per-frame pool (TTextSpritePool) and puts it
// in the stage's draw list; the stage empties the pool once a frame after the list was drawn.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/font.h"

class TLayerList;
class TTextImageSprite;

class TTextSpritePool {
public:
    // At most `capacity` images a frame; they are made as they are first needed.
    explicit TTextSpritePool(size_t capacity = kDefaultCapacity);
    ~TTextSpritePool();
    TTextSpritePool(const TTextSpritePool&) = delete;
    TTextSpritePool& operator=(const TTextSpritePool&) = delete;

    static constexpr size_t kDefaultCapacity = 512;

    // The next unused text image of this frame, or null once the frame has used them all; the
    // images live until the pool is destroyed.
    TTextImageSprite* Take();
    size_t Capacity() const { return capacity_; }
    // Called by the drawing owner once a frame, after its draw list was drawn and cleared.
    void Clear() { used_ = 0; }
    size_t InUse() const { return used_; }

private:
    std::vector<std::unique_ptr<TTextImageSprite>> sprites_;
    size_t capacity_;
    size_t used_ = 0;
};

class TTextSprite {
public:
    static constexpr const char16_t* kFace = u"MS UI Gothic";
    static constexpr uint32_t kOpaque = 0xFF000000;

    TTextSprite();
    // The screens' "font parameters (a, b)": a is the size for SetFontFace; b has no reader and is
    // kept only so that the screens' tables read as written.
    TTextSprite(int32_t size, int32_t unused);

    // Components 0..1 times 255, truncated, the low 8 bits kept; alpha byte 0xFF.
    void SetColor(float r, float g, float b);
    void SetColor(uint8_t r, uint8_t g, uint8_t b);
    void SetColorRaw(uint32_t argb) { colour_ = argb; }
    void SetAlpha(float a);
    void SetPosition(float x, float y);
    void SetFontFace(int32_t size);
    void SetFlag(uint8_t flag) { flag_ = flag; }
    // The draw-list layer the label goes into.
    void SetLayer(float layer);
    // Stores the value; a different one marks it dirty.
    void SetValue(int32_t value);
    void ClearValueDirty() { valueDirty_ = false; }
    void SetVisible(bool visible) { visible_ = visible; }

    // When visible: a text image from the pool, with the text, position, colour and alpha, goes
    // into the list's layer. False when nothing was handed on.
    bool Draw(const std::u16string& text, TTextSpritePool& pool, TLayerList& list);

    TFont& Font() { return font_; }
    uint32_t Color() const { return colour_; }
    int32_t Alpha() const { return alpha_; }
    int32_t X() const { return x_; }
    int32_t Y() const { return y_; }
    int32_t Layer() const { return layer_; }
    uint8_t Flag() const { return flag_; }
    int32_t Value() const { return value_; }
    bool IsValueDirty() const { return valueDirty_; }

private:
    TFont font_;
    uint8_t flag_ = 0;
    bool visible_ = true;
    int32_t x_ = 0;
    int32_t y_ = 0;
    int32_t layer_ = 0;
    int32_t value_ = 0;
    bool valueDirty_ = false;
    uint32_t colour_ = 0xFFFFFFFF;
    int32_t alpha_ = 255;
};
