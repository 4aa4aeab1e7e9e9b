/*
 * Turns a growing string of text and backslash codes into a picture of laid-out text, and puts
 * that picture on a screen layer. Most setters change no attribute themselves: they pass the call
 * to the recording log, append a code to doc_ and run the parser, which calls back into the
 * handlers near the end. base_ holds the attributes in force before the first unit of doc_, so
 * Replay can rebuild picture, pen, fonts and voice marks by going back to base_ and parsing doc_
 * again. A change of area and the loading of a saved frame both work that way. Font changes are
 * marked dirty and carried out just before the next character is drawn.
 */
#include "present/doc_frame.h"

#include <algorithm>

#include "core/buffer_stream.h"
#include "core/error.h"
#include "core/serializer.h"
#include "engine/settings.h"
#include "graphics/argb_image.h"
#include "graphics/grey_mask.h"
#include "graphics/layer_list.h"
#include "present/doc_host.h"
#include "present/doc_log.h"
#include "present/doc_manager.h"

namespace {

// Added to the font styles when the text_bold setting is on. FontAttr itself stays without it, so
// the setting does not get into the saved attributes.
constexpr uint32_t kHeavyBold = 0x100;
constexpr uint32_t kOutlineBit = 0x10;
constexpr uint32_t kShadowBit = 0x20;
constexpr int32_t kMaxLayer = 255;
constexpr int32_t kChangedMargin = 2;  // the changed rectangle starts 2 pixels up and left
// Added to the font size for the side of the changed square: a 24-pixel character at x 10 covers 8
// up to 38, that is 2 pixels before its box and 4 after it.
constexpr int32_t kChangedGrow = 6;
constexpr int32_t kSymbolShadow = 2;

// The argument is 64 bits wide so that a large size is clamped before it is narrowed. Only the
// pixel size of the font is limited here; FontSize keeps the value the text asked for.
int32_t FontPixels(int64_t size) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(size, gDocFrame::kMinFontPixels, gDocFrame::kMaxFontPixels));
}

// One static object for frames without an owner, so the reference stays valid after the call.
const TSettings& DefaultSettings() {
    static const TSettings settings;
    return settings;
}

}  // namespace

// ---- gDocAttr ----

void gDocAttr::ResetAttr() {
    LS = kDefaultLS;
    LH = kDefaultLH;
    IndentLeft = IndentRight = Indent1st = 0;
    Font.clear();
    FontAttr = kDefaultFontAttr;
    FontSize = kDefaultFontSize;
    Color = kDefaultColor;
    BkCol = kDefaultBkCol;
    IndentHead.clear();
    IndentTail.clear();
    // The pen goes last, because it starts from the values set above.
    X = Indent = Indent1st;
    Y = SaturateToInt32(TopGapSize());
}

// Must test the same fields that ResetAttr sets: IsModified relies on it, and a field left out
// here would be lost on saving when nothing else had changed. A pen away from its start position
// counts as a change too.
bool gDocAttr::IsDefault() const {
    return LS == kDefaultLS && LH == kDefaultLH && IndentLeft == 0 && IndentRight == 0 && Indent1st == 0 &&
           Font.empty() && FontAttr == kDefaultFontAttr && FontSize == kDefaultFontSize &&
           Color == kDefaultColor && BkCol == kDefaultBkCol && IndentHead.empty() && IndentTail.empty() &&
           X == Indent1st && Y == SaturateToInt32(TopGapSize()) && Indent == X;
}

// One body serves saving and loading, so both go through the fields in the same order.
void gDocAttr::SerializeAttr(TSerializer& ar) {
    TSerialSection section(ar, u"gDocAttr");
    ar.SerializeInt16(u"X", X);
    ar.SerializeInt16(u"Y", Y);
    ar.SerializeInt16(u"LS", LS);
    ar.SerializeInt16(u"LH", LH);
    ar.SerializeInt16(u"IndentLeft", IndentLeft);
    ar.SerializeInt16(u"IndentRight", IndentRight);
    ar.SerializeInt16(u"Indent1st", Indent1st);
    ar.SerializeWString(u"Font", Font);
    // The bits travel in a signed copy, which is put back after the call; that is how loading
    // fills FontAttr.
    int32_t attr = static_cast<int32_t>(FontAttr);
    ar.SerializeInt32(u"FontAttr", attr);
    FontAttr = static_cast<uint32_t>(attr);
    ar.SerializeInt16(u"FontSize", FontSize);
    ar.SerializeColor(u"Color", Color);
    ar.SerializeColor(u"BkCol", BkCol);
    ar.SerializeWString(u"IndentHead", IndentHead);
    ar.SerializeWString(u"IndentTail", IndentTail);
    ar.SerializeInt16(u"Indent", Indent);
    section.Close();
}

// ---- TDocFrameImage ----

void TDocFrameImage::Draw(TArgbImageBase& target) {
    // Opacity 1 to 254 takes the blending path, 255 and above the plain one, and 0 or less draws
    // nothing.
    const int32_t opacity = GetOpacity();
    if (!IsVisible() || opacity <= 0)
        return;
    if (opacity >= 255)
        TDrawParam::Draw(target, x_, y_);
    else
        DrawOpacity(target, x_, y_);
}

// ---- gDocFrame ----

gDocFrame::gDocFrame(gDoc* owner) : owner_(owner) {
    // ApplyFonts asks the owner for its settings, so an owner must be able to answer Host() by the
    // time it makes a frame.
    textFont_.SetStyle(FontAttr);
    rubyFont_.SetStyle(FontAttr & ~kOutlineBit);
    ApplyFonts();
    ResetPen();
    // Copies just the gDocAttr part of the frame. It comes after ResetPen so that a replay starts
    // with the pen in its first position.
    base_ = *this;
}

// Defined here because destroying picture_ needs the complete image type.
gDocFrame::~gDocFrame() = default;

const TSettings& gDocFrame::Settings() const {
    return owner_ ? owner_->Host().Settings() : DefaultSettings();
}

// The frame's own hook goes before the one of the owner's host. The result may be null, which
// callers have to check.
TTextTaskHook* gDocFrame::TaskHook() const {
    if (taskHook_)
        return taskHook_;
    return owner_ ? owner_->Host().TextTask() : nullptr;
}

bool gDocFrame::HalfWidthSpace() const { return owner_ && owner_->HalfWidthSpace(); }

// The log is a frame as well and shares these setters. Without the test against this, a call on
// the log would forward to itself without end.
gDocLog* gDocFrame::RecordingLog() const {
    if (!owner_ || !RecLog)
        return nullptr;
    gDocLog& log = owner_->Log();
    return &log != this && (log.Mode & 1) ? &log : nullptr;
}

// Built anew for each layout step, since codes between two characters may have changed any of
// these values.
TLayoutParams gDocFrame::Params() const {
    TLayoutParams p;
    p.fontSize = FontSize;
    p.ls = LS;
    p.lh = LH;
    p.indentLeft = IndentLeft;
    p.indent1st = Indent1st;
    p.areaLeft = AreaLeft;
    p.areaRight = AreaRight;
    p.indentHead = IndentHead;
    p.indentTail = IndentTail;
    p.halfWidthSpace = HalfWidthSpace();
    return p;
}

void gDocFrame::SetFontAttrBit(uint32_t mask, bool on) {
    SetFontAttr(on ? FontAttr | mask : FontAttr & ~mask);
}

// Acts on the current attributes without leaving a code in doc_, so a replay goes back to base_
// and whatever the codes set.
void gDocFrame::SetFontAttr(uint32_t value) {
    FontAttr = value;
    ApplyFontBits();
}

// Decides whether Serialize writes the body of the record. It tests base_, not the current
// attributes, because those come back by replaying the text. Blend is left out as it is written
// either way.
bool gDocFrame::IsModified() const {
    // Text waiting in Doc counts too, though nothing of it was parsed yet.
    return !base_.IsDefault() || LastPos != 0 || DocNum != 0 || !doc_.empty() || !Area().IsEmpty() ||
           Depth != kDefaultDepth || VisibleMode != kDefaultVisibleMode || !RecLog;
}

void gDocFrame::Reset() {
    ResetAttr();
    AreaLeft = AreaTop = AreaRight = AreaBottom = 0;
    Depth = kDefaultDepth;
    VisibleMode = kDefaultVisibleMode;
    Blend = 0;
    RecLog = true;
    ApplyFonts();
    doc_.clear();
    LastPos = DocNum = 0;
    // The area is empty by now, so this drops the picture. ClearImage still has to run for the
    // voice marks, waiting ruby and line state.
    RebuildImage();
    ClearImage();
    ResetPen();
    base_ = *this;
}

void gDocFrame::Serialize(TSerializer& ar) {
    TSerialSection section(ar, u"gDocFrame");
    if (ar.IsStoring()) {
        int32_t blend = Blend;
        ar.SerializeInt16(u"Blend", blend);
        uint8_t modify = IsModified() ? 1 : 0, recLog = RecLog ? 1 : 0;
        ar.SerializeFlags8(u"Modify,RecLog", &modify, &recLog);
        if (modify) {
            // The start attributes are saved, not the current ones: loading parses Doc from its
            // beginning, and its codes would otherwise apply on top of their own results.
            base_.SerializeAttr(ar);
            TMemoryStream doc;
            for (char16_t u : doc_) {
                doc.WriteU16(u);
            }
            ar.SerializeSizedObject(u"Doc", doc);
            int32_t lastPos = static_cast<int32_t>(LastPos), docNum = static_cast<int32_t>(DocNum);
            ar.SerializeCompactInt(u"LastPos", lastPos);
            ar.SerializeCompactInt(u"DocNum", docNum);
            int32_t l = AreaLeft, t = AreaTop, r = AreaRight, b = AreaBottom, depth = Depth;
            ar.SerializeInt16(u"AreaLeft", l);
            ar.SerializeInt16(u"AreaTop", t);
            ar.SerializeInt16(u"AreaRight", r);
            ar.SerializeInt16(u"AreaBottom", b);
            ar.SerializeInt16(u"Depth", depth);
            int32_t visible = static_cast<int32_t>(VisibleMode);
            ar.SerializeCompactInt(u"VisibleMode", visible);
        }
        section.Close();
        return;
    }
    // Loading reads everything first, so a damaged record changes nothing.
    int32_t blend = 0;
    ar.SerializeInt16(u"Blend", blend);
    uint8_t modify = 0, recLog = 0;
    ar.SerializeFlags8(u"Modify,RecLog", &modify, &recLog);
    gDocAttr attr;
    std::u16string doc;
    TRect area;
    int32_t depth = kDefaultDepth, visible = static_cast<int32_t>(kDefaultVisibleMode);
    if (modify) {
        attr.SerializeAttr(ar);
        TMemoryStream bytes;
        ar.SerializeSizedObject(u"Doc", bytes);
        const uint32_t size = bytes.Size();
        // A unit takes two bytes: 6 bytes give 3 units, 5 bytes are refused while the frame is
        // still unchanged.
        if (size % 2 != 0)
            throw TError(kErrorSectionMismatch, u"Doc: odd byte length");
        doc.resize(size / 2);
        const uint8_t* data = bytes.GetData();
        // The low byte comes first: the bytes 0x42, 0x30 give the unit 0x3042.
        for (size_t i = 0; i < doc.size(); ++i)
            doc[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
        int32_t ignored = 0;  // the replay counts these itself
        ar.SerializeCompactInt(u"LastPos", ignored);
        ar.SerializeCompactInt(u"DocNum", ignored);
        ar.SerializeInt16(u"AreaLeft", area.left);
        ar.SerializeInt16(u"AreaTop", area.top);
        ar.SerializeInt16(u"AreaRight", area.right);
        ar.SerializeInt16(u"AreaBottom", area.bottom);
        ar.SerializeInt16(u"Depth", depth);
        ar.SerializeCompactInt(u"VisibleMode", visible);
    }
    // Closed before the first change to the frame, so an error raised here would leave it as it
    // was too.
    section.Close();
    // Has to precede the assignments below, since it sets Blend to 0 and RecLog to true. A record
    // without a body is complete after those two.
    Reset();
    Blend = blend;
    RecLog = recLog != 0;
    if (!modify)
        return;
    // Start state and text must be in place before SetArea, which makes the picture and parses
    // doc_ from its beginning; pen and fonts follow from that.
    base_ = attr;
    doc_ = std::move(doc);
    Depth = depth;
    VisibleMode = static_cast<uint32_t>(visible);
    SetArea(area);  // replays
}

void gDocFrame::ApplyFonts() {
    ApplyFontBits();
    ApplyFontFace();
    ApplyFontSizes();
    // Colours go straight to the fonts and need no dirty flag, as the faces stay the same.
    for (TFont* f : {&textFont_, &rubyFont_}) {
        f->SetColour(Color);
        f->SetEdgeColour(BkCol);
    }
}

// The text font gets the attribute bits plus the bold setting, the ruby font the same without the
// outline. With FontAttr 0x10 and text_bold on, the text style is 0x110 and the ruby style 0x100.
// An unchanged style leaves its font clean.
void gDocFrame::ApplyFontBits() {
    const uint32_t bits = FontAttr | (Settings().text_bold ? kHeavyBold : 0);
    if (textFont_.GetStyle() != bits) {
        textFont_.SetStyle(bits);
        textFontDirty_ = true;
    }
    if (rubyFont_.GetStyle() != (bits & ~kOutlineBit)) {
        rubyFont_.SetStyle(bits & ~kOutlineBit);
        rubyFontDirty_ = true;
    }
}

// An empty Font stands for the font of the settings. face_ keeps the resolved name, so a changed
// setting is noticed the next time this runs, for instance in a replay.
void gDocFrame::ApplyFontFace() {
    const std::u16string& face = Font.empty() ? Settings().font : Font;
    if (face != face_) {
        face_ = face;
        textFontDirty_ = rubyFontDirty_ = true;
    }
}

void gDocFrame::ApplyFontSizes() {
    // The ruby font is sized by the top gap, so it can change while the text size stays the same.
    const int32_t text = FontPixels(FontSize), ruby = FontPixels(TopGapSize());
    if (text != textSize_) {
        textSize_ = text;
        textFontDirty_ = true;
    }
    if (ruby != rubySize_) {
        rubySize_ = ruby;
        rubyFontDirty_ = true;
    }
}

// LayoutText calls this before drawing, so several font codes in a row cost one SetFace per font.
// Each flag falls after its SetFace, so a font whose call throws stays dirty.
void gDocFrame::RebuildDirtyFonts() {
    if (textFontDirty_) {
        textFont_.SetFace(face_, textSize_);
        textFontDirty_ = false;
    }
    if (rubyFontDirty_) {
        rubyFont_.SetFace(face_, rubySize_);
        rubyFontDirty_ = false;
    }
}

void gDocFrame::SetFontSourceFactory(TFont::SourceFactory factory) {
    textFont_.SetSourceFactory(factory);
    rubyFont_.SetSourceFactory(std::move(factory));
    // The faces in use came from the earlier source; both are set again before the next character.
    textFontDirty_ = rubyFontDirty_ = true;
}

void gDocFrame::ClearImage() {
    // A picture nothing was drawn into since it was made or cleared stays untouched: one made
    // clear costs no memory until text is drawn.
    if (picture_ && !pictureClear_)
        picture_->Fill(0);
    pictureClear_ = true;
    voiceMarks_.clear();
    // Ruby still waiting for its character belongs to the text being removed and must not land on
    // what follows.
    rubyQueue_.clear();
    // The line state starts over, but the pen does not move: callers set it, ClearText through
    // ResetPen and Replay through base_.
    cursor_.lineCount = 0;
    cursor_.flags = TBreakFlags{};
    MarkDirty();
}

void gDocFrame::RebuildImage() {
    // Taken in 64 bits, since the distance between two 32-bit edges can exceed 32 bits.
    const int64_t w = int64_t{AreaRight} - AreaLeft, h = int64_t{AreaBottom} - AreaTop;
    // At shutdown no frame would show the picture: it goes instead of being made again.
    const bool closing = owner_ && owner_->Host().Closing();
    if (closing || w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide) {
        // image_ holds a bare pointer to the picture, so it lets go before the picture is freed.
        image_.SetImage(nullptr);
        picture_.reset();
        MarkDirty();
        return;
    }
    if (!picture_ || picture_->Width() != w || picture_->Height() != h) {
        image_.SetImage(nullptr);
        picture_ = std::make_unique<TArgbImageBase>();
        if (!picture_->CreateFilled(static_cast<int32_t>(w), static_cast<int32_t>(h), 0)) {
            // Without a picture the text is still parsed and laid out; the drawing methods just
            // return.
            picture_.reset();
            MarkDirty();
            return;
        }
        // Needed for symbols, which DrawCharacter skips on a picture without an alpha channel.
        picture_->SetAlphaChannel(true);
        image_.SetImage(picture_.get());
    } else if (!pictureClear_) {
        picture_->Fill(0);
    }
    // A replay that follows finds the picture clear and does not fill it a second time.
    pictureClear_ = true;
    MarkDirty();
}

void gDocFrame::Redraw() {
    RebuildImage();
    Replay();
}

void gDocFrame::SetArea(const TRect& area) {
    AreaLeft = area.left;
    AreaTop = area.top;
    AreaRight = area.right;
    AreaBottom = area.bottom;
    // The picture must have its new size before the replay draws into it. The text is laid out
    // again because Params passes the area's edges to the line breaking.
    RebuildImage();
    Replay();
}

// A hidden owner makes the frame fully transparent while Blend keeps its value for when it is
// shown again.
int32_t gDocFrame::GetValueIfDocVisible() const { return owner_ && !owner_->IsVisible() ? 0 : Blend; }

void gDocFrame::Draw(TLayerList& list) {
    if (!picture_)
        return;
    // Blend may lie outside the range: 300 draws as 255, -5 as 0.
    const int32_t opacity = std::clamp(GetValueIfDocVisible(), 0, 255);
    image_.MoveTo(AreaLeft, AreaTop);
    image_.SetOpacity(opacity);
    if (Depth >= 0 && Depth <= kMaxLayer)
        list.AddToLayer(static_cast<size_t>(Depth), &image_);
    // The screen redraws only what was invalidated: a changed frame refreshes its area.
    if (redraw_ && (opacity != 0 || drawnOpacity_ != 0))
        image_.Invalidate();
    // Remembered so that a changed frame whose opacity falls to 0 is still invalidated once, which
    // removes it from the screen.
    drawnOpacity_ = opacity;
    redraw_ = false;
}

void gDocFrame::ResetPen() {
    X = Indent = Indent1st;
    Y = SaturateToInt32(TopGapSize());
}

// ---- Public text operations ----

void gDocFrame::Append(std::u16string_view units) {
    // Does not tell the log: the public operations forward the call itself, and the log then
    // appends its own code.
    doc_.append(units);
    ParsePending();
}

void gDocFrame::AppendCode(char16_t letter, std::u16string_view text) {
    // The letter r with the text "ab" becomes \r(ab).
    std::u16string code{text_codes::kBackslash, letter, u'('};
    code.append(text);
    code.push_back(u')');
    Append(code);
}

void gDocFrame::AppendUnit(char16_t letter, int32_t value) {
    // The value travels as one unit holding its low 16 bits: 40 goes out as 0x0028, -1 as 0xFFFF,
    // and 70000 loses its upper part and becomes 0x1170.
    const char16_t code[] = {text_codes::kBackslash, letter, static_cast<char16_t>(value & 0xFFFF)};
    Append({code, 3});
}

void gDocFrame::AppendColour(char16_t letter, uint32_t rgb) {
    const uint32_t ref = RgbToColorref(rgb);
    // The colour takes two units, low half first: a ref of 0x00332211 goes out as 0x2211, then
    // 0x0033.
    const char16_t code[] = {text_codes::kBackslash, letter, u':', static_cast<char16_t>(ref & 0xFFFF),
                             static_cast<char16_t>(ref >> 16)};
    Append({code, 5});
}

void gDocFrame::ClearText() {
    if (gDocLog* log = RecordingLog())
        log->ClearText();
    doc_.clear();
    LastPos = DocNum = 0;
    ClearImage();
    ResetPen();
    // The attributes in force become the start state of the text to come: a colour set before the
    // clear lasts through later replays, although its code is gone from doc_.
    base_ = *this;
}

void gDocFrame::NewLine() {
    if (gDocLog* log = RecordingLog())
        log->NewLine();
    // Two units, a backslash and the letter n, not a line feed character.
    Append(u"\\n");
}

int32_t gDocFrame::Print(const char16_t* chars, size_t count) {
    if (gDocLog* log = RecordingLog())
        log->Print(chars, count);
    doc_.append(chars, count);
    // Counts the characters parsed in this call, which can include text left waiting by an earlier
    // one.
    return ParsePending();
}

void gDocFrame::Ruby(std::u16string_view text) {
    if (gDocLog* log = RecordingLog())
        log->Ruby(text);
    // The code queues the text; it is drawn above the next character laid out.
    AppendCode(u'r', text);
}

// Makes the same call on the log before the frame appends its own code. The semicolon is part of
// the macro, so its uses stand without one.
#define KSB_FORWARD(call)                                                                                    \
    if (gDocLog* log = RecordingLog())                                                                       \
        log->call;

// LS is not set here: the code goes into doc_ and ApplyLS sets it during parsing, so a replay
// makes the change at the same place in the text. The setters below work alike.
void gDocFrame::SetLS(int32_t value) {
    KSB_FORWARD(SetLS(value))
    AppendUnit(u'w', value);
}
void gDocFrame::SetLH(int32_t value) {
    KSB_FORWARD(SetLH(value))
    AppendUnit(u'h', value);
}
void gDocFrame::SetPenX(int32_t value) {
    KSB_FORWARD(SetPenX(value))
    AppendUnit(u'x', value);
}
void gDocFrame::SetPenY(int32_t value) {
    KSB_FORWARD(SetPenY(value))
    AppendUnit(u'y', value);
}
void gDocFrame::SetIndentHead(std::u16string_view text) {
    KSB_FORWARD(SetIndentHead(text))
    AppendCode(u't', text);
}
void gDocFrame::SetIndentTail(std::u16string_view text) {
    KSB_FORWARD(SetIndentTail(text))
    AppendCode(u'T', text);
}
// For the switches, the small letter turns the attribute on and the capital turns it off.
void gDocFrame::SetBold(bool on) {
    KSB_FORWARD(SetBold(on))
    Append(on ? u"\\b" : u"\\B");
}
void gDocFrame::SetItalic(bool on) {
    KSB_FORWARD(SetItalic(on))
    Append(on ? u"\\i" : u"\\I");
}
void gDocFrame::SetShadow(bool on) {
    KSB_FORWARD(SetShadow(on))
    Append(on ? u"\\a" : u"\\A");
}
void gDocFrame::SetOutline(bool on) {
    KSB_FORWARD(SetOutline(on))
    Append(on ? u"\\g" : u"\\G");
}
void gDocFrame::SetUnderline(bool on) {
    KSB_FORWARD(SetUnderline(on))
    Append(on ? u"\\u" : u"\\U");
}
void gDocFrame::SetColor(uint32_t rgb) {
    KSB_FORWARD(SetColor(rgb))
    AppendColour(u'c', rgb);
}
void gDocFrame::SetBkCol(uint32_t rgb) {
    KSB_FORWARD(SetBkCol(rgb))
    AppendColour(u'k', rgb);
}
void gDocFrame::SetFontSize(int32_t value) {
    KSB_FORWARD(SetFontSize(value))
    const char16_t code[] = {text_codes::kBackslash, u's', u':', static_cast<char16_t>(value & 0xFFFF)};
    // Has a colon before the value, unlike AppendUnit: size 32 gives a backslash, s, a colon and
    // the unit 0x0020.
    Append({code, 4});
}
void gDocFrame::SetFont(std::u16string_view name) {
    KSB_FORWARD(SetFont(name))
    AppendCode(u'f', name);
}
void gDocFrame::SetBit200(bool on) {
    KSB_FORWARD(SetBit200(on))
    Append(on ? u"\\l" : u"\\L");
}
void gDocFrame::VoiceMark(std::u16string_view text) {
    KSB_FORWARD(VoiceMark(text))
    AppendCode(u'v', text);
}
void gDocFrame::WriteCode(char16_t letter) {
    KSB_FORWARD(WriteCode(letter))
    const char16_t code[] = {text_codes::kBackslash, letter};
    Append({code, 2});
}

#undef KSB_FORWARD

// ---- Parsing and layout ----

int32_t gDocFrame::ParsePending() {
    // LastPos counts bytes and the string counts units. With 10 units and LastPos 12, parsing
    // starts at unit 6; once the other 4 are consumed, LastPos is 20.
    const size_t start = std::min<size_t>(LastPos / 2, doc_.size());
    size_t consumed = 0;
    // The parser reads doc_'s own buffer while it calls the handlers, so no handler, observer or
    // task hook may append to doc_ or clear it during this call.
    const int32_t characters = ParseTextCodes(doc_.data() + start, doc_.size() - start, &consumed);
    // Moves past the consumed units alone: what the parser leaves at the end waits in doc_ and is
    // tried again with the next addition.
    LastPos = static_cast<uint32_t>((start + consumed) * 2);
    DocNum += static_cast<uint32_t>(characters);
    return characters;
}

int32_t gDocFrame::ParseTextCodes(const char16_t* text, size_t count, size_t* consumed) {
    // The :: is needed because this method hides the free function of the same name.
    const TParseResult r = ::ParseTextCodes({text, count}, *this);
    if (consumed)
        *consumed = r.consumed;
    return r.characters;
}

void gDocFrame::Replay() {
    ClearImage();
    // Puts back the attributes and the pen; area, depth, Blend and the text stay as they are.
    static_cast<gDocAttr&>(*this) = base_;
    // The fonts must match base_ before the first code, as the handlers update just what their own
    // code changes.
    ApplyFonts();
    LastPos = DocNum = 0;
    ParsePending();
    MarkDirty();
}

void gDocFrame::DrawCharacter(char16_t ch, TPoint pos) {
    if (!picture_)
        return;
    // Nothing is drawn below a pixel, nor when the changed rectangle misses the picture.
    const int64_t left = int64_t{pos.x} - kChangedMargin, top = int64_t{pos.y} - kChangedMargin;
    // With font size 24 the side is 30: a character at x -28 ends exactly at the picture's edge
    // and is skipped, one at -27 is drawn.
    const int64_t side = int64_t{FontSize} + kChangedGrow;
    if (FontSize < kMinFontPixels || left + side <= 0 || top + side <= 0 || left >= picture_->Width() ||
        top >= picture_->Height())
        return;
    // Set before anything is drawn, so the next clear fills the picture.
    pictureClear_ = false;
    if (owner_ && owner_->IsSymbol(ch)) {
        TDibGreyMask* mask = owner_->SymbolImage(ch);
        // A symbol without an image draws nothing, yet LayoutText still gives it its place on the
        // line.
        if (mask && picture_->HasAlphaChannel()) {
            // Painted from back to front: the shadow, four copies one pixel off for the outline,
            // then the symbol itself on top.
            if (FontAttr & kShadowBit)
                mask->DrawColourClipped(*picture_, pos.x + kSymbolShadow, pos.y + kSymbolShadow, BkCol, 255);
            if (FontAttr & kOutlineBit) {
                mask->DrawColourClipped(*picture_, pos.x - 1, pos.y, BkCol, 255);
                mask->DrawColourClipped(*picture_, pos.x + 1, pos.y, BkCol, 255);
                mask->DrawColourClipped(*picture_, pos.x, pos.y + 1, BkCol, 255);
                mask->DrawColourClipped(*picture_, pos.x, pos.y - 1, BkCol, 255);
            }
            mask->DrawColourClipped(*picture_, pos.x, pos.y, Color, 255);
        }
    } else {
        renderer_.DrawToImage(*picture_, pos.x, pos.y, textFont_, std::u16string(1, ch), Color, BkCol);
    }
    MarkDirty();
}

void gDocFrame::DrawRuby(const std::u16string& text, TPoint charPos) {
    const TRubyPlace place = PlaceRuby(charPos.x, charPos.y, FontSize, LH, text.size());
    if (!picture_ || place.height <= 0 || text.empty())
        return;
    // Only what can reach the picture is rendered: a long ruby text costs nothing past its edge.
    const int64_t fits = picture_->Width() / place.height + 2;
    if (place.x >= picture_->Width() || place.y >= picture_->Height() || place.y + place.height * 2 <= 0)
        return;
    const std::u16string shown = text.substr(0, static_cast<size_t>(std::min<int64_t>(fits, text.size())));
    pictureClear_ = false;
    renderer_.DrawToImage(*picture_, place.x, place.y, rubyFont_, shown, Color, BkCol);
    MarkDirty();
}

void gDocFrame::LayoutText(char16_t ch) {
    // Codes may have moved the pen since the last character, so it is copied into the cursor and
    // read back afterwards. The line count and flags stay in cursor_ between calls.
    cursor_.x = X;
    cursor_.y = Y;
    cursor_.indent = Indent;
    // The returned position is the one to draw at, and it may differ from the pen.
    const TPoint pos = BeginCharacter(cursor_, ch);
    RebuildDirtyFonts();
    DrawCharacter(ch, pos);
    X = pos.x;
    Y = pos.y;
    TPlacement placement;
    if (observer_) {
        placement.ch = ch;
        placement.pos = pos;
    }
    if (!rubyQueue_.empty()) {
        // Each character takes one waiting ruby, oldest first. The text is moved out before the
        // pop destroys the queue's element.
        const std::u16string ruby = std::move(rubyQueue_.front());
        rubyQueue_.pop_front();
        DrawRuby(ruby, pos);
        if (observer_) {
            // Worked out again for the observer, which gets the full text and place even when
            // DrawRuby cut it or drew nothing.
            const TRubyPlace place = PlaceRuby(pos.x, pos.y, FontSize, LH, ruby.size());
            placement.hasRuby = true;
            placement.ruby = ruby;
            placement.rubyPos = {place.x, place.y};
        }
    }
    EndCharacter(cursor_, Params(), ch);
    X = cursor_.x;
    Y = cursor_.y;
    Indent = cursor_.indent;
    // Called last, when the pen already stands behind the character; the placement still holds the
    // position it was drawn at.
    if (observer_)
        observer_(placement);
}

void gDocFrame::LineBreak() {
    cursor_.x = X;
    cursor_.y = Y;
    cursor_.indent = Indent;
    BreakLine(cursor_, Params());
    X = cursor_.x;
    Y = cursor_.y;
    Indent = cursor_.indent;
}

void gDocFrame::QueueRuby(std::u16string_view text) { rubyQueue_.emplace_back(text); }

// ---- Handlers ----

void gDocFrame::ApplyLS(int32_t value) { LS = value; }

void gDocFrame::ApplyLH(int32_t value) {
    // The ruby font follows the top gap, so its size is checked again after a change of LH.
    LH = value;
    ApplyFontSizes();
}

void gDocFrame::ApplyPenX(int32_t value) {
    X = value;
    // A pen move counts in the line count like an entry of its own. The count stops at the largest
    // int32 and does not wrap round.
    cursor_.lineCount = SaturateToInt32(int64_t{cursor_.lineCount} + 1);
}

void gDocFrame::ApplyPenY(int32_t value) {
    Y = value;
    cursor_.lineCount = SaturateToInt32(int64_t{cursor_.lineCount} + 1);
}

// Read at the next layout step through Params; text already laid out stays where it is.
void gDocFrame::ApplyIndentHead(std::u16string_view text) { IndentHead = text; }
void gDocFrame::ApplyIndentTail(std::u16string_view text) { IndentTail = text; }

void gDocFrame::ApplyFontBit(uint32_t mask, bool on) {
    SetFontAttrBit(mask, on);
    ApplyFontBits();
}

void gDocFrame::ApplyColor(uint32_t colorref) {
    Color = ColorrefToArgb(colorref);
    // Affects the characters that follow; those already in the picture keep their colour.
    textFont_.SetColour(Color);
    rubyFont_.SetColour(Color);
}

void gDocFrame::ApplyBkCol(uint32_t colorref) {
    // Serves the fonts as edge colour and the symbols as the colour of shadow and outline.
    BkCol = ColorrefToArgb(colorref);
    textFont_.SetEdgeColour(BkCol);
    rubyFont_.SetEdgeColour(BkCol);
}

void gDocFrame::ApplyFontSize(int32_t value) {
    // Stored unclamped: below kMinFontPixels the text is still laid out but DrawCharacter draws
    // none of it.
    FontSize = value;
    ApplyFontSizes();
}

void gDocFrame::ApplyFont(std::u16string_view name) {
    Font = name;
    ApplyFontFace();
}

void gDocFrame::RecordVoiceMark(std::u16string_view text) {
    // Keeps the pen as it stands at the code, before the next character is placed. Replays build
    // the list again, as ClearImage empties it.
    voiceMarks_.push_back({std::u16string(text), X, Y});
}

void gDocFrame::ApplyInterval(int32_t ms) {
    // Without a hook the code has no effect. A replay runs these codes again, so the hook receives
    // the same calls once more.
    if (TTextTaskHook* hook = TaskHook())
        hook->SetInterval(ms);
}

void gDocFrame::ApplyIntervalEnable(bool on) {
    if (TTextTaskHook* hook = TaskHook())
        hook->SetIntervalEnable(on);
}
