// The document manager gDoc: the eight document frames, the message log, the current frame
// number, whether text is shown, and the symbol characters that are drawn as images.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "present/doc_frame.h"
#include "present/doc_log.h"

class TDibGreyMask;
class TDocHost;
class TLayerList;
class TSerializer;

class gDoc {
public:
    static constexpr int32_t kFrameCount = 8;
    static constexpr int32_t kLogPauseFlag = 2;

    // The host must outlive the manager. The frames start in their constructed state; call
    // Reset before use, as the system does.
    explicit gDoc(TDocHost& host);
    virtual ~gDoc();
    gDoc(const gDoc&) = delete;
    gDoc& operator=(const gDoc&) = delete;

    virtual void OpenLogView();
    // True when the view was open.
    virtual bool CloseLogView();
    // While the view is open the lines go to the log's scroll; else false.
    virtual bool LogViewInput(int32_t lines);
    virtual bool ResetAndReport();
    // Rebuilds every picture (which empties the log) and hands the symbol images back.
    virtual void Release();
    virtual void Reset();
    virtual void Serialize(TSerializer& ar);
    virtual void Draw(TLayerList& list);

    void SetVisible(bool visible);
    void Refresh();
    bool NeedsRedraw() const;
    // False when the character is already a symbol with an image. A character that came from a
    // load without its image gets it here.
    bool DefineSymbol(char16_t ch, const std::u16string& imageName);
    // Refused (false, the number stays) outside 0..7.
    bool SetFrameNo(int32_t n);

    int32_t FrameNo() const { return frameNo_; }
    gDocFrame& CurrentFrame() { return *frames_[static_cast<size_t>(frameNo_)]; }
    // Null outside 0..7.
    gDocFrame* GetFrame(int32_t n);
    gDocLog& Log() { return *log_; }
    TDocHost& Host() const { return host_; }
    bool IsVisible() const { return visible_; }
    bool HalfWidthSpace() const { return halfWidthSpace_; }
    void SetHalfWidthSpace(bool on) { halfWidthSpace_ = on; }
    bool IsSymbol(char16_t ch) const { return symbolTable_.find(ch) != std::u16string::npos; }
    // Null for a character without a loaded image.
    TDibGreyMask* SymbolImage(char16_t ch) const;
    const std::u16string& SymbolTable() const { return symbolTable_; }
    // Every frame and the log open their glyphs through this.
    void SetFontSourceFactory(const TFont::SourceFactory& factory);

private:
    struct Symbol {
        char16_t ch = 0;
        TDibGreyMask* image = nullptr;  // held by the alpha-channel bank
    };
    void ReleaseSymbols();

    TDocHost& host_;
    std::array<std::unique_ptr<gDocFrame>, kFrameCount> frames_;
    int32_t frameNo_ = 0;
    bool visible_ = true;
    bool halfWidthSpace_ = false;
    std::unique_ptr<gDocLog> log_;
    std::u16string symbolTable_;
    std::vector<Symbol> symbols_;
};
