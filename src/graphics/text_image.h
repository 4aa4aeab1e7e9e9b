// TTextImage: a drawable text picture whose image is rendered again only when its text, font or
// colours changed; TTextImageSprite is one that lives in the screen canvas's layers.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "graphics/draw_param.h"
#include "graphics/drawable.h"
#include "graphics/font.h"

class TArgbImageBase;

class TTextImage : public TGlyphBuffer, public TDrawParam {
public:
    TTextImage();
    TTextImage(const TTextImage& other);
    TTextImage& operator=(const TTextImage&) = delete;
    ~TTextImage() override;

    void SetText(const std::u16string& text);
    // Takes the font's two colours; dirty when it is another font.
    void SetFont(TFont* font);
    void SetColours(uint32_t colour, uint32_t edgeColour);
    void SetColour(uint32_t colour);
    void SetEdgeColour(uint32_t colour);
    // Renders again when dirty or when the font changed; reuses the image at the same size.
    void Update();
    void CopyFrom(const TTextImage& other);
    using TDrawParam::Draw;

    const std::u16string& GetText() const { return text_; }
    TFont* GetFont() const { return font_; }
    uint32_t GetTextColour() const { return colour_; }
    uint32_t GetTextEdgeColour() const { return edgeColour_; }
    bool IsDirty() const { return dirty_ != 0; }
    // How many times the image was rendered; lets owners see that nothing was redone.
    uint32_t RenderCount() const { return renders_; }

private:
    std::unique_ptr<TArgbImageBase> rendered_;
    TFont* font_ = nullptr;
    uint32_t colour_ = TFont::kDefaultColour;
    uint32_t edgeColour_ = TFont::kDefaultEdgeColour;
    std::u16string text_;
    uint8_t dirty_ = 1;
    uint32_t renders_ = 0;
};

class TTextImageSprite : public TTextImage, public TLayoutItem {
public:
    static constexpr uint16_t kKind = 5;

    TSize GetSize() const override { return GetDrawSize(); }
    void Resize(int32_t width, int32_t height) override { TDrawParam::Resize(width, height); }
    using TLayoutItem::Draw;
    void Draw(TArgbImageBase& target) override {
        if (IsVisible())
            TDrawParam::Draw(target, x_, y_);
    }
    uint16_t GetKind() const override { return kKind; }
    void DrawWithOpacity(TArgbImageBase& target, int32_t extra) override;
};
