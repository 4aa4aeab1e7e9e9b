/*
 * Joins the document manager to the running system in both directions: the engine reaches frames
 * through the role methods, and the document gets settings, clocks and tasks through the host
 * methods. The core is looked up on each call, as it may be absent.
 */
#include "game/game_doc.h"

#include "engine/core.h"
#include "engine/system.h"
#include "present/banks.h"
#include "present/doc_frame.h"

// system_ is declared before doc_, so it is already set when doc_ receives this object as its
// host.
TGameDoc::TGameDoc(TSystem& system) : system_(system), doc_(*this) {}

TGameDoc::~TGameDoc() = default;

bool TGameDoc::Init() {
    doc_.Reset();
    return true;
}

int32_t TGameDoc::FrameVisibility(int32_t n) const {
    gDocFrame* frame = const_cast<gDoc&>(doc_).GetFrame(n);
    return frame ? frame->Blend : 0;
}

void TGameDoc::SetFrameVisibility(int32_t n, int32_t visibility) {
    if (gDocFrame* frame = doc_.GetFrame(n))
        frame->SetBlend(visibility);
}

TSize TGameDoc::ScreenSize() const { return system_.Settings().screen_size; }

const TSettings& TGameDoc::Settings() const { return system_.Settings(); }

void TGameDoc::SetPauseFlag(int32_t index, bool on) {
    gCore* core = system_.Core();
    if (!core)
        return;
    if (on)
        core->PauseClock(index);
    else
        core->ResumeClock(index);
}

TAlphaBank* TGameDoc::AlphaBank() { return system_.GetAlphaChBank(); }

TTextTaskHook* TGameDoc::TextTask() {
    gCore* core = system_.Core();
    // A standing task of another type gives null, just like a missing core.
    return core ? dynamic_cast<TTextTaskHook*>(core->StandingTask(kJobTextOut)) : nullptr;
}
