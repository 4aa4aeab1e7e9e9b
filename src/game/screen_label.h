// A line of text a screen keeps in the screen canvas from frame to frame, as its sprites are kept:
// the label's style (font, colour, layer) is a text sprite's, its picture one text image that
// stays in its layer and marks the canvas only where it changed.
#pragma once
#include <cstdint>
#include <string>

#include "graphics/rect.h"
#include "graphics/text_image.h"
#include "present/text_sprite.h"

class TLayerList;

class TScreenLabel {
public:
    // The screens' font parameters (size, unused).
    TScreenLabel(int32_t size, int32_t unused);
    TScreenLabel(const TScreenLabel&) = delete;
    TScreenLabel& operator=(const TScreenLabel&) = delete;
    ~TScreenLabel();

    // Font, colour and layer.
    TTextSprite& Style() { return style_; }
    void SetText(const std::u16string& text);
    // Truncated to whole pixels, as a text sprite's position.
    void SetPosition(float x, float y);
    const std::u16string& Text() const { return image_.GetText(); }
    int32_t X() const { return image_.GetX(); }
    int32_t Y() const { return image_.GetY(); }

    // Puts the picture into the style's layer (once) and marks what changed; a layer outside the
    // list draws nothing.
    void Draw(TLayerList& layers);
    // Takes the picture out of its layer.
    void Withdraw();
    TRect ScreenRect() const;

private:
    TTextSprite style_;
    TTextImageSprite image_;
    TLayerList* placedList_ = nullptr;
    size_t placedLayer_ = 0;
    TRect drawnRect_;
    bool changed_ = true;
};
