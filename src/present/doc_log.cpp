/*
 * Keeps a backlog as one running text and shows it a page at a time. Added text goes through a
 * measuring parse that moves a layout cursor without drawing and notes the byte offset at which
 * each line ends. Showing a page cuts the text at two of those offsets and sends the slice through
 * the base frame's parse, which draws it. The offsets fit one text and one layout, so trimming the
 * text shifts them and a rebuild measures again from the start.
 */
#include "present/doc_log.h"

#include <algorithm>

#include "core/serializer.h"
#include "present/doc_host.h"
#include "present/doc_manager.h"

namespace {
constexpr TSize kDefaultScreen{640, 480};
}

// Drives the measure_ cursor instead of the frame's own handlers, so measuring leaves the
// attributes and the picture alone. Colour, font and spacing codes are ignored, while a pen move
// counts as a line break.
class gDocLog::Measurer final : public TTextCodeHandler {
public:
    explicit Measurer(gDocLog& log) : log_(log) {}
    void OnCharacter(char16_t ch) override { log_.MeasureCharacter(ch); }
    void OnLineBreak() override { log_.MeasureLineBreak(); }
    void OnFontBit(uint32_t, bool) override {}
    void OnColor(uint32_t) override {}
    void OnBkCol(uint32_t) override {}
    void OnFontSize(int32_t) override {}
    void OnInterval(int32_t) override {}
    void OnIntervalEnable(bool) override {}
    void OnFont(std::u16string_view) override {}
    void OnIndentHead(std::u16string_view) override {}
    void OnIndentTail(std::u16string_view) override {}
    void OnLS(int32_t) override {}
    void OnLH(int32_t) override {}
    void OnPenX(int32_t) override { log_.MeasureLineBreak(); }
    void OnPenY(int32_t) override { log_.MeasureLineBreak(); }
    void OnRuby(std::u16string_view) override {}
    void OnVoiceMark(std::u16string_view) override {}
    void OnItemEnd(size_t consumed) override {
        if (!log_.measure_.flags.lineEnded)
            return;
        // Cleared so that the next item adds no second entry. The parse counts UTF-16 units from
        // its own start, but the index holds bytes from the start of the text: base 20 and 5 units
        // give 30.
        log_.measure_.flags.lineEnded = 0;
        log_.lineIndex_.push_back(log_.measureBase_ + static_cast<uint32_t>(consumed * 2));
    }

private:
    gDocLog& log_;
};

gDocLog::gDocLog(gDoc* owner) : gDocFrame(owner) {
    RecLog = false;
    ResetMeasureCursor();
}

void gDocLog::ResetMeasureCursor() {
    measure_ = TLayoutCursor{};
    measure_.x = measure_.indent = Indent1st;
    measure_.y = SaturateToInt32(TopGapSize());
}

TLayoutParams gDocLog::MeasureParams() const {
    TLayoutParams p = Params();
    p.halfWidthSpace = false;  // U+3000 is always a full cell here
    return p;
}

void gDocLog::Reset() {
    gDocFrame::Reset();
    VisibleMode = 0;
    Blend = 255;
    // Set after the base reset so that the log's own values win.
    RecLog = false;
    Mode = kDefaultMode;
    Capacity = kDefaultCapacity;
    lineIndex_.clear();
    backOffset_ = 0;
    viewOpen_ = false;
    ResetMeasureCursor();
    const TSize screen = owner_ ? owner_->Host().ScreenSize() : kDefaultScreen;
    SetArea({kAreaInset, kAreaInset, screen.width - 2 * kAreaInset, screen.height - 2 * kAreaInset});
    KeepLastLines(0);
}

// Stores the mode and capacity but no text, so a load leaves the log empty.
void gDocLog::Serialize(TSerializer& ar) {
    TSerialSection section(ar, u"gDocLog");
    int32_t mode = Mode, capacity = Capacity;
    ar.SerializeCompactInt(u"Mode", mode);
    ar.SerializeCompactInt(u"Capacity", capacity);
    section.Close();
    if (ar.IsStoring())
        return;
    Mode = mode;
    Capacity = capacity;
    // Must precede the two calls below, which measure with these attributes.
    static_cast<gDocAttr&>(*this) = base_;
    KeepLastLines(0);
    Rebuild();
}

void gDocLog::Redraw() {
    RebuildImage();
    KeepLastLines(0);
}

int32_t gDocLog::ParsePending() {
    const size_t start = std::min<size_t>(LastPos / 2, doc_.size());
    size_t consumed = 0;
    measureBase_ = static_cast<uint32_t>(start * 2);
    const int32_t characters = MeasureText(doc_.data() + start, doc_.size() - start, &consumed);
    // Advances by what the parse took, so an unconsumed tail is parsed again on the next call.
    LastPos = static_cast<uint32_t>((start + consumed) * 2);
    DocNum += static_cast<uint32_t>(characters);
    return characters;
}

int32_t gDocLog::MeasureText(const char16_t* text, size_t count, size_t* consumed) {
    Measurer measurer(*this);
    // The leading :: picks the free function; the member of the same name would hide it.
    const TParseResult r = ::ParseTextCodes({text, count}, measurer);
    if (consumed)
        *consumed = r.consumed;
    return r.characters;
}

void gDocLog::MeasureCharacter(char16_t ch) {
    BeginCharacter(measure_, ch);
    EndCharacter(measure_, MeasureParams(), ch);
}

void gDocLog::MeasureLineBreak() { BreakLine(measure_, MeasureParams()); }

void gDocLog::Rebuild() {
    lineIndex_.clear();
    ResetMeasureCursor();
    LastPos = DocNum = 0;
    ApplyFonts();
    ParsePending();
    backOffset_ = std::min(backOffset_, std::max(0, TotalLines()));
    if (viewOpen_)
        Scroll(0);
}

// Drops the oldest finished lines; 0 empties the log, and a negative or too large n does nothing.
// With offsets {10, 24, 40} and n = 2, 10 bytes (5 units) go and {14, 30} remain.
void gDocLog::KeepLastLines(int32_t n) {
    const int64_t total = static_cast<int64_t>(lineIndex_.size());
    if (n == 0) {
        doc_.clear();
        LastPos = DocNum = 0;
        lineIndex_.clear();
        backOffset_ = 0;
        ResetMeasureCursor();
        return;
    }
    if (n < 0 || n > total)
        return;
    const size_t first = static_cast<size_t>(total - n);
    const uint32_t start = first == 0 ? 0 : lineIndex_[first - 1];
    doc_.erase(0, start / 2);
    LastPos = LastPos >= start ? LastPos - start : 0;
    DocNum = 0;
    measure_.lineCount = n - 1;
    lineIndex_.erase(lineIndex_.begin(), lineIndex_.begin() + static_cast<std::ptrdiff_t>(first));
    // The kept entries move with the text, or every later page would read the wrong range.
    for (uint32_t& offset : lineIndex_)
        offset -= start;
    backOffset_ = std::min<int32_t>(backOffset_, n);
}

int32_t gDocLog::VisibleLines() const {
    const int64_t step = LineStep(FontSize, LH);
    if (step <= 0)
        return 1;
    // At least one line, even when the area is lower than a line.
    const int64_t v = (int64_t{AreaBottom} - AreaTop) / step;
    return static_cast<int32_t>(std::clamp<int64_t>(v, 1, INT32_MAX));
}

void gDocLog::OpenView() {
    viewOpen_ = true;
    backOffset_ = 0;
    Scroll(0);
    MarkDirty();
}

// Positive moves toward the newest text, negative toward the oldest, and 0 redraws in place.
// Returns false, drawing nothing, when already at the limit.
bool gDocLog::Scroll(int32_t lines) {
    const int64_t v = VisibleLines(), total = TotalLines(), old = backOffset_;
    int64_t back = old - int64_t{lines};
    if (lines >= 0)
        back = std::max<int64_t>(back, 0);
    else
        back = std::max<int64_t>(std::min(back, total - v + 1), 0);
    backOffset_ = static_cast<int32_t>(back);
    if (lines != 0 && back == old)
        return false;
    ClearImage();
    ResetPen();
    cursor_.lineCount = 0;
    // With 10 lines in total, 4 visible and back 0, s is 7: three finished lines plus the open
    // tail. At back 7, s is 0 and the first four show.
    const int64_t s = std::max<int64_t>(total - v - back + 1, 0);
    const size_t from = s == 0 ? 0 : lineIndex_[static_cast<size_t>(s - 1)] / 2;
    const size_t to = s + v <= total ? lineIndex_[static_cast<size_t>(s + v - 1)] / 2 : doc_.size();
    // Passing null for the consumed count leaves LastPos untouched by paging.
    if (from < to && to <= doc_.size())
        gDocFrame::ParseTextCodes(doc_.data() + from, to - from, nullptr);
    MarkDirty();
    return true;
}
