// The three tasks that turn a script message into timed text and wait for the player: text
// output into the current document frame, the click wait with its automatic end, and the
// click-jump that seeks the thread on a click.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/dwarf.h"
#include "engine/engine_roles.h"
#include "present/doc_host.h"

class AnisObjEx;
class TTaskPictureHost;
class gDoc;
class gDocFrame;

// The document manager behind the system's document role; the text tasks write into it.
class TDocSource {
public:
    virtual ~TDocSource() = default;
    virtual gDoc* Document() = 0;
};

// Null when the core's document role is not a document source.
gDoc* DocumentOf(gCore& core);
// The current frame of that document, or null.
gDocFrame* CurrentDocFrame(gCore& core);

// Job 1.
class TextOutDwarf : public StandingDwarf, public TTextTaskHook {
public:
    explicit TextOutDwarf(gCore& core);
    int32_t JobCode() const override { return kJobTextOut; }
    bool IsResident() const override { return false; }
    bool HasNoData() const override { return false; }
    // Record "TextOutDwarf": the "Dwarf" record, "IntervalEnable" (flag byte) and "Interval"
    // (compact). The pending text is not saved.
    void Serialize(TSerializer& archive) override;
    void OnStart() override {}
    bool Process() override;
    // Prints what is left at once.
    void Finish() override;
    void Reset() override;
    void SetText(Thread& thread, const std::u16string& text) override { Start(&thread, text); }
    void Start(Thread* thread, const std::u16string& text);

    void SetInterval(int32_t ms) override { interval_ = ms; }
    void SetIntervalEnable(bool on) override { interval_enable_ = on ? 1 : 0; }
    int32_t Interval() const { return interval_; }
    bool IntervalEnabled() const { return interval_enable_ != 0; }
    const std::u16string& PendingText() const { return text_; }

    // Code units of the next piece: one unit, or a whole code ("\x" or "\x(...)"); a code
    // whose ")" is missing, or one cut short, takes the rest.
    static size_t PieceLength(std::u16string_view text);

private:
    // Prints the next piece into the current frame; the characters it drew.
    int32_t OutputPiece();
    int64_t Delay() const;

    gCore& core_;
    uint8_t interval_enable_ = 1;
    int32_t interval_ = 1;
    std::u16string text_;
    uint32_t last_time_ = 0;
};

// Job 2.
class ClickDwarf : public StandingDwarf {
public:
    explicit ClickDwarf(gCore& core);
    ~ClickDwarf() override;
    int32_t JobCode() const override { return kJobClick; }
    bool IsResident() const override { return false; }
    bool HasNoData() const override { return false; }
    // Record "ClickDwarf": the "Dwarf" record, "Type", "Timeout", "VoiceTimeout" (compact),
    // then for each frame 0..7 and icon 1 and 2 "Align" (compact), "Offset X", "Offset Y"
    // (16-bit).
    void Serialize(TSerializer& archive) override;
    void OnStart() override;
    bool Process() override;
    // Carries out the after action (1 new line, 2 new page).
    void Finish() override;
    void Reset() override;
    // Loads the icons: for frame f "line<f+1>.as" (else "line.as") and "page<f+1>.as" (else
    // "page.as") from the system folder. A missing icon shows nothing.
    bool InitTask() override;
    void ReleaseTask() override;

    void SetParams(int32_t type, int32_t timeout, int32_t voiceTimeout);
    // Icon 0 (line) or 1 (page) of the current frame; other icons are ignored.
    void SetIconAlign(int32_t icon, int32_t align, int32_t offsetX, int32_t offsetY);
    void Start(Thread* thread, int32_t afterAction, int32_t icon);

    struct IconPlace {
        int32_t align = 34;
        int32_t offset_x = 0;
        int32_t offset_y = 0;
    };
    static constexpr int32_t kIcons = 2 * kDocFrameCount;
    const IconPlace& Place(int32_t index) const { return places_[size_t(index)]; }
    int32_t Type() const { return type_; }
    int32_t Timeout() const { return timeout_; }
    int32_t VoiceTimeout() const { return voice_timeout_; }
    uint32_t AutoWait() const { return auto_wait_; }
    uint32_t OwnWait() const { return own_wait_; }
    int32_t Icon() const { return icon_; }
    // Index icon - 1 + 2 x frame; null when not loaded.
    AnisObjEx* IconObject(int32_t index) const;
    // The icon placed by the start and drawn while the task runs, or -1.
    int32_t ShownIcon() const { return shown_icon_; }

    // A negative wait n is -n x (characters x 80 + 300) ms.
    static uint32_t WaitFor(int32_t n, uint32_t characters);

private:
    void PlaceIcon();
    void HideIcon();

    gCore& core_;
    int32_t type_ = 1;
    int32_t timeout_ = -1;
    int32_t voice_timeout_ = 0;
    int32_t after_ = 0;
    int32_t icon_ = 0;
    uint32_t passes_ = 0;
    uint32_t start_time_ = 0;
    uint32_t voice_end_ = 0;
    bool voice_ended_ = false;
    uint32_t auto_wait_ = 0;
    uint32_t own_wait_ = 0;
    IconPlace places_[kIcons];
    int32_t shown_icon_ = -1;
    // Outlives the icons: their pictures sit in its banks.
    std::unique_ptr<TTaskPictureHost> pictures_;
    std::unique_ptr<AnisObjEx> icons_[kIcons];
};

// Job 7.
class ClickGotoDwarf : public StandingDwarf {
public:
    explicit ClickGotoDwarf(gCore& core);
    int32_t JobCode() const override { return kJobClickGoto; }
    bool IsResident() const override { return false; }
    bool HasNoData() const override { return false; }
    // Record "ClickGotoDwarf": the "Dwarf" record, "Pos" (compact) and "Complete" (flag byte).
    void Serialize(TSerializer& archive) override;
    void OnStart() override {}
    bool Process() override;
    void Finish() override;
    void Reset() override;
    // A negative position leaves the task without a thread and not started.
    void Start(Thread* thread, int32_t pos);

    int32_t Pos() const { return pos_; }
    bool Complete() const { return complete_ != 0; }

private:
    gCore& core_;
    int32_t pos_ = -1;
    uint8_t complete_ = 0;
};

// Puts the makers of jobs 1, 2 and 7 into the registry.
void RegisterTextTasks(TJobRegistry& registry);
