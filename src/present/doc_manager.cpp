/*
 * Owns the text frames and the log, and sends drawing, refresh and redraw queries to one side or
 * the other: the log alone while its view is open, the frames otherwise. Symbol characters live in
 * two parallel containers, a string for membership tests and a list pairing each character with an
 * image borrowed from the host's bank. Reset, Release, a load and destruction hand those images
 * back through one helper. A load brings back the characters without images, so each must be
 * defined again before it has one.
 */
#include "present/doc_manager.h"

#include "core/error.h"
#include "core/serializer.h"
#include "graphics/layer_list.h"
#include "present/doc_host.h"

namespace {
// Frame 0's area: 24 from the left, 40 from the right, 160 up from the bottom to 24 above it.
constexpr int32_t kFrameLeft = 24;
constexpr int32_t kFrameRightInset = 40;
constexpr int32_t kFrameTopInset = 160;
constexpr int32_t kFrameBottomInset = 24;
}  // namespace

gDoc::gDoc(TDocHost& host) : host_(host) {
    for (auto& frame : frames_)
        frame = std::make_unique<gDocFrame>(this);
    log_ = std::make_unique<gDocLog>(this);
}

gDoc::~gDoc() { ReleaseSymbols(); }

gDocFrame* gDoc::GetFrame(int32_t n) {
    return n >= 0 && n < kFrameCount ? frames_[static_cast<size_t>(n)].get() : nullptr;
}

bool gDoc::SetFrameNo(int32_t n) {
    if (n < 0 || n >= kFrameCount)
        return false;
    frameNo_ = n;
    return true;
}

void gDoc::OpenLogView() {
    if (log_->IsViewOpen())
        return;
    // The early return above keeps the pause flag from being set again while the view is already
    // open.
    host_.SetPauseFlag(kLogPauseFlag, true);
    log_->OpenView();
}

bool gDoc::CloseLogView() {
    if (!log_->IsViewOpen())
        return false;
    host_.SetPauseFlag(kLogPauseFlag, false);
    log_->CloseView();
    // While the view was open, Refresh marked only the log, so the frames are marked here to be
    // drawn again.
    for (auto& frame : frames_)
        frame->MarkDirty();
    return true;
}

bool gDoc::LogViewInput(int32_t lines) { return log_->IsViewOpen() && log_->Scroll(lines); }

bool gDoc::ResetAndReport() {
    Reset();
    return true;
}

void gDoc::Release() {
    for (auto& frame : frames_)
        frame->Redraw();
    log_->Redraw();
    ReleaseSymbols();
}

// Entries without an image, as after a load, have nothing to hand back. Both containers are
// emptied together, since IsSymbol reads one and SymbolImage the other.
void gDoc::ReleaseSymbols() {
    if (TAlphaBank* bank = host_.AlphaBank())
        for (const Symbol& s : symbols_)
            if (s.image)
                bank->ReleaseAlphaImage(s.image);
    symbols_.clear();
    symbolTable_.clear();
}

void gDoc::Reset() {
    for (auto& frame : frames_)
        frame->Reset();
    visible_ = true;
    halfWidthSpace_ = false;
    log_->Reset();
    frameNo_ = 0;
    const TSize screen = host_.ScreenSize();
    // On a 640 by 480 screen this gives left 24, top 320, right 600 and bottom 456.
    frames_[0]->SetArea({kFrameLeft, screen.height - kFrameTopInset, screen.width - kFrameRightInset,
                         screen.height - kFrameBottomInset});
    ReleaseSymbols();
}

void gDoc::Serialize(TSerializer& ar) {
    TSerialSection section(ar, u"gDoc");
    int32_t frameNo = frameNo_;
    ar.SerializeCompactInt(u"FrameNo", frameNo);
    // CurrentFrame indexes the array unchecked, so a bad number must be refused before it is
    // stored.
    if (ar.IsLoading() && (frameNo < 0 || frameNo >= kFrameCount))
        throw TError(kErrorSectionMismatch, u"FrameNo out of range");
    uint8_t visible = visible_ ? 1 : 0, half = halfWidthSpace_ ? 1 : 0;
    ar.SerializeFlags8(u"Flag", &visible, &half);
    for (auto& frame : frames_)
        frame->Serialize(ar);
    log_->Serialize(ar);
    std::u16string table = symbolTable_;
    ar.SerializeWString(u"SymbolTable", table);
    if (ar.IsStoring()) {
        for (const Symbol& s : symbols_) {
            int32_t ch = s.ch;
            ar.SerializeCompactInt(u"ch", ch);
        }
        section.Close();
        return;
    }
    std::vector<Symbol> loaded;
    loaded.reserve(table.size());  // the string was bounded by the bytes left
    for (char16_t expected : table) {
        int32_t ch = 0;
        ar.SerializeCompactInt(u"ch", ch);
        // Compared at full width: for 'A' (65) a stored 65601 fails instead of being cut down to
        // 65.
        if (ch != expected)
            throw TError(kErrorSectionMismatch, u"ch does not match SymbolTable");
        loaded.push_back({expected, nullptr});
    }
    section.Close();
    frameNo_ = frameNo;
    visible_ = visible != 0;
    halfWidthSpace_ = half != 0;
    // Must come before the two moves, because it clears both containers. The manager's own members
    // change only after the section has closed, though the frames and log have loaded by then.
    ReleaseSymbols();
    symbolTable_ = std::move(table);
    symbols_ = std::move(loaded);
    // The frames were replayed before the symbols were known.
    for (auto& frame : frames_)
        frame->Replay();
}

void gDoc::Draw(TLayerList& list) {
    if (log_->IsViewOpen()) {
        log_->Draw(list);
        return;
    }
    for (auto& frame : frames_)
        frame->Draw(list);
}

void gDoc::SetVisible(bool visible) {
    visible_ = visible;
    Refresh();
}

void gDoc::Refresh() {
    if (log_->IsViewOpen()) {
        log_->MarkDirty();
        return;
    }
    for (auto& frame : frames_)
        frame->MarkDirty();
}

bool gDoc::NeedsRedraw() const {
    if (log_->IsViewOpen())
        return log_->NeedsRedraw();
    for (const auto& frame : frames_)
        if (frame->NeedsRedraw())
            return true;
    return false;
}

TDibGreyMask* gDoc::SymbolImage(char16_t ch) const {
    for (const Symbol& s : symbols_)
        if (s.ch == ch)
            return s.image;
    return nullptr;
}

bool gDoc::DefineSymbol(char16_t ch, const std::u16string& imageName) {
    Symbol* existing = nullptr;
    for (Symbol& s : symbols_)
        if (s.ch == ch)
            existing = &s;
    if (existing && existing->image)
        return false;
    TAlphaBank* bank = host_.AlphaBank();
    // Without a bank, or when the load yields null, the character is still registered and the
    // result is true. A later call finds the entry without an image and tries again, adding no
    // duplicate.
    TDibGreyMask* image = bank ? bank->LoadAlphaImage(imageName) : nullptr;
    if (existing) {
        existing->image = image;
        return true;
    }
    symbols_.push_back({ch, image});
    symbolTable_.push_back(ch);
    return true;
}

void gDoc::SetFontSourceFactory(const TFont::SourceFactory& factory) {
    for (auto& frame : frames_)
        frame->SetFontSourceFactory(factory);
    log_->SetFontSourceFactory(factory);
}
