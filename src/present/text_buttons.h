// The three standing buttons beside the text: auto-advance, skip and hide. Each task decides
// which of its buttons shows and what a click on it does; the button itself (its four pictures,
// its place on the stage, its hit test) sits behind TTaskButton.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/dwarf.h"
#include "present/resident_dwarf.h"

class TMouseInput;
class TTaskPictureHost;

// One on-screen button of a standing task. The plain one has no pictures: it keeps its state,
// never hits and draws nothing, so the tasks' logic runs without a stage.
class TTaskButton {
public:
    virtual ~TTaskButton() = default;
    // The pictures from the base name ("", "_on", "_disable", "_over" added).
    virtual bool Load(const std::u16string& /*base*/) { return true; }
    virtual void Unload() {}
    virtual int32_t Width() const { return 0; }
    virtual int32_t Height() const { return 0; }
    virtual void Place(int32_t x, int32_t y) {
        x_ = x;
        y_ = y;
    }
    virtual void SetShown(bool on) { shown_ = on; }
    virtual void SetEnabled(bool on) { enabled_ = on; }
    // Once a pass while shown: the event the input gives (0 click, 1 second action), or -1.
    virtual int32_t HitTest(TMouseInput* /*input*/) { return -1; }
    // Onto the stage at depth 255 for this pass.
    virtual void Draw() {}
    // Pressed with the left button and the mouse still on it.
    virtual bool Pressed() const { return false; }

    bool Shown() const { return shown_; }
    bool Enabled() const { return enabled_; }
    int32_t X() const { return x_; }
    int32_t Y() const { return y_; }

private:
    bool shown_ = false;
    bool enabled_ = true;
    int32_t x_ = 0;
    int32_t y_ = 0;
};

using TaskButtonMaker = std::function<std::unique_ptr<TTaskButton>()>;

// What the three tasks share: a place (Align 0xFFFF: not shown) and their buttons.
class TextButtonDwarf : public ResidentDwarf {
public:
    static constexpr int32_t kNoAlign = 0xFFFF;

    TextButtonDwarf(gCore& core, int32_t buttons);
    ~TextButtonDwarf() override;
    // Record NAME: "Align" (compact), "X" and "Y" (16-bit); the buttons are placed again.
    void Serialize(TSerializer& archive) override;
    bool InitTask() override;
    void ReleaseTask() override;

    void SetPosition(int32_t align, int32_t x, int32_t y);
    // Puts every button at its aligned place in frame 0's area plus (X, Y).
    void PlaceButtons();
    void HideButtons();
    // Replaces button n (tests and the stage give buttons with pictures).
    void SetButton(int32_t n, std::unique_ptr<TTaskButton> button);
    TTaskButton& Button(int32_t n) { return *buttons_[size_t(n)]; }
    int32_t Align() const { return align_; }
    int32_t X() const { return x_; }
    int32_t Y() const { return y_; }

protected:
    // Back to no place; the task runs again from its first pass.
    void ResetPlace();
    virtual const char16_t* RecordName() const = 0;
    virtual const char16_t* ButtonName(int32_t n) const = 0;
    // A pause flag, frame 0 not visible, or the log view open.
    bool ButtonsBlocked() const;
    // Shows button n alone, hit-tests it and hands its event to OnEvent.
    void RunButton(int32_t n);
    virtual void OnEvent(int32_t button, int32_t event) = 0;
    void ConsumePress();
    uint32_t PressedWord() const;
    uint32_t HeldWord() const;

    gCore& core_;
    int32_t align_ = kNoAlign;
    int32_t x_ = 0;
    int32_t y_ = 0;
    // Outlives the buttons: their pictures sit in its banks.
    std::unique_ptr<TTaskPictureHost> pictures_;
    std::unique_ptr<TTaskButton> buttons_[2];
    int32_t button_count_;
};

// Job 12: auto-advance.
class TextAutoDwarf : public TextButtonDwarf {
public:
    explicit TextAutoDwarf(gCore& core);
    int32_t JobCode() const override { return kJobTextAuto; }
    bool Process() override;
    void Reset() override;

protected:
    const char16_t* RecordName() const override { return u"TextAutoDwarf"; }
    const char16_t* ButtonName(int32_t n) const override { return n == 0 ? u"txauto" : u"txauto_stop"; }
    void OnEvent(int32_t button, int32_t event) override;
};

// Job 11: skipping.
class TextSkipDwarf : public TextButtonDwarf {
public:
    explicit TextSkipDwarf(gCore& core);
    int32_t JobCode() const override { return kJobTextSkip; }
    bool Process() override;
    void Reset() override;
    // Held while skipping: the click stops skipping and is kept from the other tasks.
    void OnSkipButton() override;
    bool StopLatched() const { return latch_; }

protected:
    const char16_t* RecordName() const override { return u"TextSkipDwarf"; }
    const char16_t* ButtonName(int32_t n) const override { return n == 0 ? u"txskip" : u"txskip_stop"; }
    void OnEvent(int32_t button, int32_t event) override;

private:
    bool latch_ = false;
};

// Job 10: hides every text window.
class TextOffDwarf : public TextButtonDwarf {
public:
    static constexpr uint32_t kMaskUntilLoaded = 0xFFFFFFFE;

    explicit TextOffDwarf(gCore& core);
    int32_t JobCode() const override { return kJobTextOff; }
    bool Process() override;
    // Keeps a mask already taken from the settings.
    void Reset() override;
    // Takes the hide mask from the settings as well.
    bool InitTask() override;

    // Frame 0's Blend is not 0.
    bool TextShown() const;
    bool IsHidden() const { return hidden_; }
    int32_t Cause() const { return cause_; }
    uint32_t HideMask() const { return mask_; }
    void Hide(int32_t cause);
    void Show();
    // Whether the game runs full screen (none: windowed).
    void SetFullScreenProbe(std::function<bool()> probe) { full_screen_ = std::move(probe); }
    bool FullScreen() const { return full_screen_ && full_screen_(); }

protected:
    const char16_t* RecordName() const override { return u"TextOffDwarf"; }
    const char16_t* ButtonName(int32_t /*n*/) const override { return u"txoff"; }
    void OnEvent(int32_t button, int32_t event) override;

private:
    bool MouseOnBottomRow() const;

    bool hidden_ = false;
    int32_t cause_ = 0;
    uint32_t mask_ = kMaskUntilLoaded;
    bool mask_loaded_ = false;
    std::function<bool()> full_screen_;
};

// Puts the makers of jobs 10, 11 and 12 into the registry.
void RegisterTextButtons(TJobRegistry& registry);
// Gives the core's hide task its full-screen check (the game's window mode); nothing when the
// core has no such task.
void SetTextOffFullScreenProbe(gCore& core, std::function<bool()> probe);
