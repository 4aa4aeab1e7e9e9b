// Document frames: gDocAttr holds the text attributes and pen, gDocFrame one text window on the
// screen. Every text operation is written into the frame's source text `Doc` as inline codes,
// and parsing that text is what changes the attributes and draws; a save keeps `Doc` and a load
// parses it again over the attributes in force when the text was last cleared.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/drawable.h"
#include "graphics/font.h"
#include "present/text_codes.h"

class TArgbImageBase;
class TLayerList;
class TSerializer;
class TSettings;
class TTextTaskHook;
class gDoc;
class gDocLog;

class gDocAttr {
public:
    static constexpr int32_t kDefaultLS = 100;
    static constexpr int32_t kDefaultLH = 140;
    static constexpr uint32_t kDefaultFontAttr = 0x220;
    static constexpr int32_t kDefaultFontSize = 24;
    static constexpr uint32_t kDefaultColor = 0xFFFFFFFF;
    // Opaque, like every colour the setters and a load make; the shadow and outline are drawn
    // from the start.
    static constexpr uint32_t kDefaultBkCol = 0xFF070707;

    gDocAttr() { ResetAttr(); }
    gDocAttr(const gDocAttr&) = default;
    gDocAttr& operator=(const gDocAttr&) = default;
    virtual ~gDocAttr() = default;

    void ResetAttr();
    bool IsDefault() const;
    // FontSize x min(LH - 100, 50) / 100: the room above a line that ruby uses.
    int64_t TopGapSize() const { return TopGap(FontSize, LH); }
    void SerializeAttr(TSerializer& ar);
    bool operator==(const gDocAttr&) const = default;

    int32_t X = 0;
    int32_t Y = 0;
    int32_t LS = kDefaultLS;
    int32_t LH = kDefaultLH;
    int32_t IndentLeft = 0;
    int32_t IndentRight = 0;
    int32_t Indent1st = 0;
    std::u16string Font;
    uint32_t FontAttr = kDefaultFontAttr;
    int32_t FontSize = kDefaultFontSize;
    uint32_t Color = kDefaultColor;
    uint32_t BkCol = kDefaultBkCol;
    std::u16string IndentHead;
    std::u16string IndentTail;
    int32_t Indent = 0;
};

// The frame's picture: drawn at its opacity, and not at all at opacity 0.
class TDocFrameImage : public TDrawableImage {
public:
    void Draw(TArgbImageBase& target) override;
};

struct TVoiceMark {
    std::u16string text;
    int32_t x = 0;
    int32_t y = 0;
};

class gDocFrame : public gDocAttr, protected TTextCodeHandler {
public:
    static constexpr int32_t kDefaultDepth = 200;
    static constexpr uint32_t kDefaultVisibleMode = 63;
    static constexpr uint32_t kVisibleModeSettable = 0x1E;
    // Fonts are opened at 1..1024 pixels; a character below 1 is not drawn.
    static constexpr int32_t kMinFontPixels = 1;
    static constexpr int32_t kMaxFontPixels = 1024;
    // The picture follows the area up to this side; a larger area has no picture.
    static constexpr int32_t kMaxImageSide = 4096;

    // The owner gives the settings, the log, the symbols and the text task; a frame without
    // one uses the default settings and has none of the others.
    explicit gDocFrame(gDoc* owner = nullptr);
    ~gDocFrame() override;
    gDocFrame(const gDocFrame&) = delete;
    gDocFrame& operator=(const gDocFrame&) = delete;

    uint32_t TestFontAttr(uint32_t mask) const { return FontAttr & mask; }
    void SetFontAttrBit(uint32_t mask, bool on);
    void SetFontAttr(uint32_t value);
    virtual bool IsModified() const;
    virtual void Reset();
    virtual void Serialize(TSerializer& ar);

    virtual void ApplyFonts();
    virtual void ApplyFontBits();
    virtual void ApplyFontFace();
    virtual void ClearImage();
    virtual void Redraw();
    // Adds the picture to layer Depth of the list (none outside 0..255).
    virtual void Draw(TLayerList& list);
    virtual void MarkDirty() { redraw_ = true; }

    // ---- The public text operations: each writes codes into Doc and parses them ----
    virtual void ClearText();
    virtual void NewLine();
    virtual int32_t Print(const char16_t* chars, size_t count);
    int32_t Print(std::u16string_view text) { return Print(text.data(), text.size()); }
    virtual void Ruby(std::u16string_view text);
    virtual void SetLS(int32_t value);
    virtual void SetLH(int32_t value);
    virtual void SetPenX(int32_t value);
    virtual void SetPenY(int32_t value);
    virtual void SetIndentHead(std::u16string_view text);
    virtual void SetIndentTail(std::u16string_view text);
    virtual void SetBold(bool on);
    virtual void SetItalic(bool on);
    virtual void SetShadow(bool on);   // 0x20
    virtual void SetOutline(bool on);  // 0x10
    virtual void SetUnderline(bool on);
    // 0x??RRGGBB, written in COLORREF order.
    virtual void SetColor(uint32_t rgb);
    virtual void SetBkCol(uint32_t rgb);
    virtual void SetFontSize(int32_t value);
    virtual void SetFont(std::u16string_view name);
    virtual void SetBit200(bool on);
    virtual void VoiceMark(std::u16string_view text);
    virtual void WriteCode(char16_t letter);

    // Parses Doc from LastPos; returns the characters output.
    virtual int32_t ParsePending();
    virtual int32_t ParseTextCodes(const char16_t* text, size_t count, size_t* consumed);
    virtual void Replay();
    virtual void LayoutText(char16_t ch);
    virtual void LineBreak();
    virtual void QueueRuby(std::u16string_view text);

    // ---- Handlers of the parse: only these change the attributes and the picture ----
    virtual void ApplyLS(int32_t value);
    virtual void ApplyLH(int32_t value);
    virtual void ApplyPenX(int32_t value);
    virtual void ApplyPenY(int32_t value);
    virtual void ApplyIndentHead(std::u16string_view text);
    virtual void ApplyIndentTail(std::u16string_view text);
    virtual void ApplyFontBit(uint32_t mask, bool on);
    virtual void ApplyColor(uint32_t colorref);
    virtual void ApplyBkCol(uint32_t colorref);
    virtual void ApplyFontSize(int32_t value);
    virtual void ApplyFont(std::u16string_view name);
    virtual void RecordVoiceMark(std::u16string_view text);
    virtual void ApplyInterval(int32_t ms);
    virtual void ApplyIntervalEnable(bool on);

    // ---- Not virtual ----
    // Stores the area; the picture follows its size (none for an empty area) and is drawn again.
    void SetArea(const TRect& area);
    void SetVisibleModeBits(uint32_t bits) { VisibleMode = (VisibleMode & ~kVisibleModeSettable) | bits; }
    void SetBlend(int32_t value) {
        Blend = value;
        MarkDirty();
    }
    int32_t GetValueIfDocVisible() const;
    TRect Area() const { return {AreaLeft, AreaTop, AreaRight, AreaBottom}; }

    // Every font of the frame opens its glyphs through this (tests pin the font file).
    void SetFontSourceFactory(TFont::SourceFactory factory);
    // The text-output task of a frame without an owner.
    void SetTextTaskHook(TTextTaskHook* hook) { taskHook_ = hook; }
    // Called with the position and ruby of each character as it is placed (the layout driver
    // prints them).
    struct TPlacement {
        char16_t ch = 0;
        TPoint pos;
        bool hasRuby = false;
        std::u16string ruby;
        TPoint rubyPos;
    };
    using PlacementObserver = std::function<void(const TPlacement&)>;
    void SetPlacementObserver(PlacementObserver observer) { observer_ = std::move(observer); }

    std::u16string_view Doc() const { return doc_; }
    const gDocAttr& BaseAttr() const { return base_; }
    TArgbImageBase* Image() const { return picture_.get(); }
    TDocFrameImage& DrawImage() { return image_; }
    bool NeedsRedraw() const { return redraw_; }
    const TLayoutCursor& Cursor() const { return cursor_; }
    int32_t LineCount() const { return cursor_.lineCount; }
    const std::vector<TVoiceMark>& VoiceMarks() const { return voiceMarks_; }
    const std::deque<std::u16string>& RubyQueue() const { return rubyQueue_; }
    const TFont& TextFont() const { return textFont_; }
    const TFont& RubyFont() const { return rubyFont_; }

    int32_t AreaLeft = 0;
    int32_t AreaTop = 0;
    int32_t AreaRight = 0;
    int32_t AreaBottom = 0;
    int32_t Depth = kDefaultDepth;
    uint32_t VisibleMode = kDefaultVisibleMode;
    int32_t Blend = 0;
    bool RecLog = true;
    uint32_t LastPos = 0;  // bytes of Doc parsed
    uint32_t DocNum = 0;   // characters output

protected:
    // TTextCodeHandler: the parse calls the frame's virtual handlers.
    void OnCharacter(char16_t ch) override { LayoutText(ch); }
    void OnLineBreak() override { LineBreak(); }
    void OnFontBit(uint32_t mask, bool on) override { ApplyFontBit(mask, on); }
    void OnColor(uint32_t c) override { ApplyColor(c); }
    void OnBkCol(uint32_t c) override { ApplyBkCol(c); }
    void OnFontSize(int32_t v) override { ApplyFontSize(v); }
    void OnInterval(int32_t ms) override { ApplyInterval(ms); }
    void OnIntervalEnable(bool on) override { ApplyIntervalEnable(on); }
    void OnFont(std::u16string_view n) override { ApplyFont(n); }
    void OnIndentHead(std::u16string_view s) override { ApplyIndentHead(s); }
    void OnIndentTail(std::u16string_view s) override { ApplyIndentTail(s); }
    void OnLS(int32_t v) override { ApplyLS(v); }
    void OnLH(int32_t v) override { ApplyLH(v); }
    void OnPenX(int32_t v) override { ApplyPenX(v); }
    void OnPenY(int32_t v) override { ApplyPenY(v); }
    void OnRuby(std::u16string_view s) override { QueueRuby(s); }
    void OnVoiceMark(std::u16string_view s) override { RecordVoiceMark(s); }

    // The log when this frame records into it, else null.
    gDocLog* RecordingLog() const;
    const TSettings& Settings() const;
    TTextTaskHook* TaskHook() const;
    virtual bool HalfWidthSpace() const;
    TLayoutParams Params() const;
    // Appends codes to Doc and parses them.
    void Append(std::u16string_view units);
    void AppendCode(char16_t letter, std::u16string_view text);
    void AppendUnit(char16_t letter, int32_t value);
    void AppendColour(char16_t letter, uint32_t rgb);
    // The picture at the area's size (none when empty or too large), cleared.
    void RebuildImage();
    void ResetPen();
    void ApplyFontSizes();
    void RebuildDirtyFonts();
    void DrawCharacter(char16_t ch, TPoint pos);
    void DrawRuby(const std::u16string& text, TPoint charPos);

    gDoc* owner_;
    std::u16string doc_;
    gDocAttr base_;
    std::unique_ptr<TArgbImageBase> picture_;
    bool pictureClear_ = false;  // nothing drawn into picture_ since it was made or cleared
    TDocFrameImage image_;
    TFont textFont_;
    TFont rubyFont_;
    bool textFontDirty_ = true;
    bool rubyFontDirty_ = true;
    std::u16string face_;  // the face both fonts are opened with
    int32_t textSize_ = kDefaultFontSize;
    int32_t rubySize_ = 1;
    TGlyphBuffer renderer_;
    bool redraw_ = false;
    // The opacity of the last draw: a frame that was and stays unseen needs no screen refresh.
    int32_t drawnOpacity_ = 0;
    std::vector<TVoiceMark> voiceMarks_;
    TLayoutCursor cursor_;  // x, y and indent mirror X, Y and Indent while a character is placed
    std::deque<std::u16string> rubyQueue_;
    TTextTaskHook* taskHook_ = nullptr;
    PlacementObserver observer_;
};
