/*
 * Presents a gDoc to the system as its document role and serves gDoc's own requests for settings,
 * clocks and banks from the system. Init resets the document and hands stage_text_ to the stage,
 * and the destructor takes it back. Stage and core are looked up on each call, and a missing one
 * is skipped or gives a fallback value.
 */
#include "present/present_doc.h"

#include "engine/core.h"
#include "engine/system.h"
#include "present/banks.h"

namespace {
constexpr int32_t kPenX = -12001;
constexpr int32_t kPenY = -12002;
constexpr int32_t kDocNum = -12003;
}  // namespace

// stage_text_ is built over doc_, so doc_ has to stay declared before it.
TPresentDoc::TPresentDoc(TSystem& system) : system_(system), doc_(*this), stage_text_(doc_) {}

TPresentDoc::~TPresentDoc() {
    // The stage must not draw a text that is gone.
    if (auto* graphic = system_.Stage())
        graphic->SetText(nullptr);
}

bool TPresentDoc::Init() {
    doc_.Reset();
    if (auto* graphic = system_.Stage())
        graphic->SetText(&stage_text_);
    return true;
}

int32_t TPresentDoc::CurrentFrameValue(int32_t index) const {
    // The cast lets a const method call CurrentFrame; the frame is only read here.
    const gDocFrame& frame = const_cast<gDoc&>(doc_).CurrentFrame();
    switch (index) {
        case kPenX: return frame.X;
        case kPenY: return frame.Y;
        case kDocNum: return static_cast<int32_t>(frame.DocNum);
        default: return 0;
    }
}

int32_t TPresentDoc::FrameMask(int32_t n) const {
    const gDocFrame* frame = const_cast<gDoc&>(doc_).GetFrame(n);
    // A missing frame reads as 0, the same as a frame whose value is 0.
    return frame ? static_cast<int32_t>(frame->VisibleMode) : 0;
}

int32_t TPresentDoc::FrameVisibility(int32_t n) const {
    const gDocFrame* frame = const_cast<gDoc&>(doc_).GetFrame(n);
    return frame ? frame->Blend : 0;
}

void TPresentDoc::SetFrameVisibility(int32_t n, int32_t visibility) {
    if (gDocFrame* frame = doc_.GetFrame(n))
        frame->SetBlend(visibility);
}

TSize TPresentDoc::ScreenSize() const {
    if (auto* graphic = system_.Stage())
        return graphic->ScreenSize();
    return system_.Settings().screen_size;
}

const TSettings& TPresentDoc::Settings() const { return system_.Settings(); }

bool TPresentDoc::Closing() const { return system_.Closing(); }

void TPresentDoc::SetPauseFlag(int32_t index, bool on) {
    gCore* core = system_.Core();
    if (!core)
        return;
    if (on)
        core->PauseClock(index);
    else
        core->ResumeClock(index);
}

TAlphaBank* TPresentDoc::AlphaBank() { return system_.GetAlphaChBank(); }

TTextTaskHook* TPresentDoc::TextTask() {
    gCore* core = system_.Core();
    // Null when there is no core, no task standing there, or one that is not a TTextTaskHook.
    return core ? dynamic_cast<TTextTaskHook*>(core->StandingTask(kJobTextOut)) : nullptr;
}
