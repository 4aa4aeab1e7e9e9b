// The document manager behind the system's document role: the text tasks write into it, the
// stage draws it, and its host answers from the running system.
#pragma once
#include <cstdint>
#include <memory>

#include "engine/engine_roles.h"
#include "present/doc_host.h"
#include "present/doc_manager.h"
#include "present/text_tasks.h"

class TSystem;

class TGameDoc : public TDocRole, public TDocSource, private TDocHost {
public:
    explicit TGameDoc(TSystem& system);
    ~TGameDoc() override;

    bool Init() override;
    void Reset() override { doc_.Reset(); }
    void Close() override { doc_.Release(); }
    void Serialize(TSerializer& archive) override { doc_.Serialize(archive); }
    int32_t CurrentFrameNo() const override { return doc_.FrameNo(); }
    // No frame field is routed to the system variables yet.
    int32_t CurrentFrameValue(int32_t) const override { return 0; }
    int32_t FrameMask(int32_t n) const override { return n >= 0 && n < kDocFrameCount ? 1 << n : 0; }
    int32_t FrameVisibility(int32_t n) const override;
    void SetFrameVisibility(int32_t n, int32_t visibility) override;
    gDoc* Document() override { return &doc_; }

private:
    TSize ScreenSize() const override;
    const TSettings& Settings() const override;
    void SetPauseFlag(int32_t index, bool on) override;
    TAlphaBank* AlphaBank() override;
    TTextTaskHook* TextTask() override;

    TSystem& system_;
    gDoc doc_;
};
