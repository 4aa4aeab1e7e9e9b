// The document manager as the engine, the text tasks and the stage see it: the system's
// document role over a real gDoc, the source the text tasks write into, and the text the
// drawing pass draws. The game and the headless compositions make it in CreateDoc.
#pragma once
#include <cstdint>

#include "engine/engine_roles.h"
#include "present/doc_host.h"
#include "present/doc_manager.h"
#include "present/graphic_manager.h"
#include "present/text_tasks.h"

class TSystem;

class TPresentDoc : public TDocRole, public TDocSource, private TDocHost {
public:
    // The system outlives the document; its core, graphic manager and banks are looked up
    // when they are needed, since the system makes them after the document.
    explicit TPresentDoc(TSystem& system);
    ~TPresentDoc() override;
    TPresentDoc(const TPresentDoc&) = delete;
    TPresentDoc& operator=(const TPresentDoc&) = delete;

    // Resets the frames and hands the stage the text to draw.
    bool Init() override;
    void Reset() override { doc_.Reset(); }
    void Close() override { doc_.Release(); }
    void Serialize(TSerializer& archive) override { doc_.Serialize(archive); }
    int32_t CurrentFrameNo() const override { return doc_.FrameNo(); }
    // -12001 the pen's x, -12002 its y, -12003 the characters output; 0 otherwise.
    int32_t CurrentFrameValue(int32_t index) const override;
    int32_t FrameMask(int32_t n) const override;
    int32_t FrameVisibility(int32_t n) const override;
    void SetFrameVisibility(int32_t n, int32_t visibility) override;

    gDoc* Document() override { return &doc_; }
    gDoc& Doc() { return doc_; }
    TStageText& StageText() { return stage_text_; }

private:
    TSize ScreenSize() const override;
    const TSettings& Settings() const override;
    void SetPauseFlag(int32_t index, bool on) override;
    TAlphaBank* AlphaBank() override;
    TTextTaskHook* TextTask() override;
    bool Closing() const override;

    TSystem& system_;
    gDoc doc_;
    TDocStageText stage_text_;
};
