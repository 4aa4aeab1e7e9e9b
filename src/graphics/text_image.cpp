/*
 * Keeps a rendered picture of a text and redraws it as late as possible. The setters only store
 * values and raise a dirty flag; Update later measures the text and draws it into a picture this
 * object owns. The inherited draw state holds a bare pointer to that picture, so code that
 * replaces the picture must also pass the new one to SetImage. Run Update after changes and before
 * drawing, or the previous picture is shown.
 */
#include "graphics/text_image.h"

#include "graphics/argb_image.h"

TTextImage::TTextImage() = default;

TTextImage::TTextImage(const TTextImage& other) : TGlyphBuffer(), TDrawParam() { CopyFrom(other); }

TTextImage::~TTextImage() = default;

void TTextImage::SetText(const std::u16string& text) {
    if (text == text_)
        return;
    text_ = text;
    dirty_ = 1;
}

// Colours chosen by the caller must be set after the font, because a new font overwrites both. A
// null font leaves them alone.
void TTextImage::SetFont(TFont* font) {
    if (font == font_)
        return;
    font_ = font;
    if (font) {
        colour_ = font->GetColour();
        edgeColour_ = font->GetEdgeColour();
    }
    dirty_ = 1;
}

void TTextImage::SetColours(uint32_t colour, uint32_t edgeColour) {
    SetColour(colour);
    SetEdgeColour(edgeColour);
}

void TTextImage::SetColour(uint32_t colour) {
    if (colour == colour_)
        return;
    colour_ = colour;
    dirty_ = 1;
}

void TTextImage::SetEdgeColour(uint32_t colour) {
    if (colour == edgeColour_)
        return;
    edgeColour_ = colour;
    dirty_ = 1;
}

void TTextImage::Update() {
    if (!font_ || (!dirty_ && !font_->IsChanged()))
        return;
    // The handle is rebuilt before measuring, so that size and glyphs come from the same font.
    if (font_->IsChanged()) {
        font_->DeleteHandle();
        font_->Create();
        font_->ClearChanged();
    }
    const TSize size = Measure(*font_, text_);
    if (size.width <= 0 || size.height <= 0) {
        // Nothing to show: keep the image empty rather than a stale picture.
        if (rendered_)
            rendered_->Free();
    } else if (rendered_ && rendered_->Bits() && rendered_->Width() == size.width &&
               rendered_->Height() == size.height) {
        // The buffer is reused, so the old glyphs must be wiped first; the draw state already
        // points here.
        rendered_->Fill(0);
        DrawToImage(*rendered_, 0, 0, *font_, text_, colour_, edgeColour_);
        ++renders_;
    } else {
        auto image = std::make_unique<TArgbImageBase>();
        if (image->CreateFilled(size.width, size.height, 0)) {
            // The draw state moves to the new picture before the assignment below destroys the old
            // one.
            SetImage(image.get());
            rendered_ = std::move(image);
            DrawToImage(*rendered_, 0, 0, *font_, text_, colour_, edgeColour_);
            ++renders_;
        } else if (rendered_) {
            rendered_->Free();
        }
    }
    ResetSourceRect();
    dirty_ = 0;
}

void TTextImage::CopyFrom(const TTextImage& other) {
    if (&other == this)
        return;
    TDrawParam::CopyFrom(other);
    font_ = other.font_;
    colour_ = other.colour_;
    edgeColour_ = other.edgeColour_;
    text_ = other.text_;
    rendered_.reset();
    if (other.rendered_ && other.rendered_->Bits()) {
        rendered_ = other.rendered_->Clone();
        if (rendered_) {
            // Point the copied draw state at our own picture, keeping its rectangle and mode.
            const TRect source = GetSourceRect();
            const TSize size = GetDrawSize();
            const uint32_t mode = GetMode();
            SetImage(rendered_.get());
            SetSourceRect(source);
            Resize(size);
            SetMode(mode);
        }
    }
    if (!rendered_ && GetImage()) {
        // Never keep a pointer into the other object's picture.
        const TDrawParam kept = *this;
        SetImage(nullptr);
        SetMode(kept.GetMode());
        SetKey(kept.GetKey());
        SetColour(kept.GetColour());
        SetOpacity(kept.GetOpacity());
        SetMask(kept.GetMaskRamp());
    }
    // A cloned picture is as stale as its source; without one, the next Update has to render.
    dirty_ = rendered_ ? other.dirty_ : 1;
}

// An extra of 255 keeps the blend; blend 128 with extra 128 gives 16384 / 255 = 64.
void TTextImageSprite::DrawWithOpacity(TArgbImageBase& target, int32_t extra) {
    if (IsVisible())
        DrawParamWithOpacity(*this, target, x_, y_, GetBlend() * extra / 255);
}
