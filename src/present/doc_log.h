// The message log: a ninth document frame that receives the operations of the frames that
// record into it, keeps their text and an index of where its lines start (measured, not drawn),
// and draws one page of it while its view is open.
#pragma once
#include <cstdint>
#include <deque>

#include "present/doc_frame.h"

class gDocLog : public gDocFrame {
public:
    static constexpr int32_t kDefaultMode = 2;
    static constexpr int32_t kModeRecord = 1;
    static constexpr int32_t kDefaultCapacity = 4096;
    static constexpr int32_t kAreaInset = 16;

    explicit gDocLog(gDoc* owner = nullptr);

    void Reset() override;
    // Only Mode and Capacity are saved; a loaded log starts empty.
    void Serialize(TSerializer& ar) override;
    // Rebuilds the picture and empties the log.
    void Redraw() override;
    // A new page in a frame is one line break here.
    void ClearText() override { NewLine(); }
    // Measures instead of drawing.
    int32_t ParsePending() override;
    void Replay() override {}

    // The log keeps its own attributes; pen moves become line breaks.
    void ApplyLS(int32_t) override {}
    void ApplyLH(int32_t) override {}
    void ApplyPenX(int32_t) override { LineBreak(); }
    void ApplyPenY(int32_t) override { LineBreak(); }
    void ApplyIndentHead(std::u16string_view) override {}
    void ApplyIndentTail(std::u16string_view) override {}
    void ApplyFontBit(uint32_t, bool) override {}
    void ApplyColor(uint32_t) override {}
    void ApplyBkCol(uint32_t) override {}
    void ApplyFontSize(int32_t) override {}
    void ApplyFont(std::u16string_view) override {}
    // Paging through old text must not change the speed of the text being shown.
    void ApplyInterval(int32_t) override {}
    void ApplyIntervalEnable(bool) override {}

    // n = 0 empties the log; 0 < n <= total keeps the text from the start of line total - n on;
    // any other n is ignored.
    virtual void KeepLastLines(int32_t n);
    virtual void OpenView();
    // Moves the page by lines (negative: older) and draws it; false when nothing moved.
    virtual bool Scroll(int32_t lines);
    virtual void CloseView() { viewOpen_ = false; }
    virtual int32_t MeasureText(const char16_t* text, size_t count, size_t* consumed);
    // Measures the whole of Doc again (after the log's own attributes changed).
    virtual void Rebuild();
    virtual void MeasureCharacter(char16_t ch);
    virtual void MeasureLineBreak();

    // Lines a page shows: at least one.
    int32_t VisibleLines() const;
    const std::deque<uint32_t>& LineIndex() const { return lineIndex_; }
    int32_t TotalLines() const { return static_cast<int32_t>(lineIndex_.size()); }
    int32_t BackOffset() const { return backOffset_; }
    bool IsViewOpen() const { return viewOpen_; }
    const TLayoutCursor& MeasureCursor() const { return measure_; }

    int32_t Mode = kDefaultMode;
    int32_t Capacity = kDefaultCapacity;

protected:
    bool HalfWidthSpace() const override { return false; }

private:
    class Measurer;
    void ResetMeasureCursor();
    TLayoutParams MeasureParams() const;

    std::deque<uint32_t> lineIndex_;  // byte offsets in Doc where lines 1, 2, ... start
    int32_t backOffset_ = 0;
    bool viewOpen_ = false;
    TLayoutCursor measure_;
    uint32_t measureBase_ = 0;  // byte offset of the text being measured
};
