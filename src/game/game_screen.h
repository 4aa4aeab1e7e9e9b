// Game screens: tasks of the game object that the screen commands drive. A screen reaches the
// game object only through TScreenHost, so that a test can stand in for the game.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/task.h"

class TDialog;
class TInputRecord;
class TLayerList;
class TMouseInput;
class gDoc;
class gCore;
class gMemory;

// How far a panel moves a frame.
inline constexpr float kSlideStep = 16.0f;

class TScreenHost {
public:
    virtual ~TScreenHost() = default;
    // System sound effect 0..14; the flag is the pan; system sounds never loop.
    virtual void PlaySystemSE(int32_t number, int32_t flag) = 0;
    // Forgets the pressed position and marks the pointer moved, so it counts as active once.
    virtual void ResetMouseCapture() = 0;
    // The mouse moved, a mouse button is in the trigger word, or the moved mark (cleared here).
    virtual bool PointerActive() = 0;
    // The record the first input-state holder points at: held, pressed and repeat words.
    virtual const TInputRecord& FirstInput() const = 0;
    // Cursor position and its moved flag.
    virtual const TMouseInput& Mouse() const = 0;
    // The layers the screens draw into (canvas layers 20-41; the stage is layer 0, its overlay
    // the top layer): the screen canvas unless a host says otherwise; null when there is none.
    virtual TLayerList* ScreenLayers();
    // The script variables the screens read: the system's store unless a host says otherwise;
    // null when there is none.
    virtual gMemory* Variables();
    // The display mode and its switch (as Alt+Enter does it); a host without a display stays in
    // a window.
    virtual bool IsWindowed() { return true; }
    virtual void SetFullScreen(bool fullScreen) { (void)fullScreen; }
    // The option variables to the sound mutes and the text speed.
    virtual bool ApplyOptionVariables() { return true; }
    // A system variable by number (-2 is the selection result), through Variables().
    virtual void SetSystemVariable(int32_t number, int32_t value);
    // The document manager whose current frame a screen may write into: the system's unless a
    // host says otherwise; null when there is none.
    virtual gDoc* Document();
    // The stage's drawing pass with the text, as the core's frame runs it: while a screen has
    // control no core frame runs, so a change a screen makes to the document shows only so.
    virtual void RedrawText();
    // The core that saves and loads the game: the system's unless a host says otherwise.
    virtual gCore* SaveCore();
    // Runs a dialog modally over the game; its end code (Cancel, 2, when there is no game).
    virtual intptr_t RunDialog(TDialog& dialog);
    // The picture of that name was shown (the image-display table); false without a table.
    virtual bool ImageShown(const std::u16string& name);
};

class TGameScreen : public TTask {
public:
    // A screen without a closing movement of its own (a stand-in in a test).
    explicit TGameScreen(TScreenHost& host) : TGameScreen(host, kPhaseIdle, kPhaseIdle) {}
    // The phase the screen's closing movement runs in and the phase in which the task ends itself.
    TGameScreen(TScreenHost& host, int32_t closingPhase, int32_t endPhase)
        : TTask(0), host_(host), closingPhase_(closingPhase), endPhase_(endPhase) {}

    // The screen's own step for a command of its block with the command's parameter: true
    // when it completed, false to be asked again next frame.
    virtual bool Operation(int32_t command, int32_t param) = 0;
    // The variables the dispatcher read for a refresh, in the order of its table.
    virtual void SetValues(const std::vector<int32_t>& values) { (void)values; }
    // The confirmed choice; -1 while there is none.
    virtual int32_t Result() const { return result_; }

protected:
    // Every screen rests in phase 0, where the dispatcher's operations may start it.
    static constexpr int32_t kPhaseIdle = 0;

    TScreenHost& Host() const { return host_; }
    void SetResult(int32_t result) { result_ = result; }
    // Only while idle: turns the task to phase with argument arg; in any other phase false, to be
    // asked again.
    bool StartWhenIdle(int32_t phase, int32_t arg = 0) {
        if (GetPhase() != kPhaseIdle)
            return false;
        SetPhase(phase, arg);
        return true;
    }
    // As StartWhenIdle, for a screen whose result is the choice it starts: none until then.
    bool StartChoosing(int32_t phase) {
        if (!StartWhenIdle(phase))
            return false;
        SetResult(-1);
        return true;
    }
    // From any phase: the closing movement, after which the task ends when endTask.
    bool BeginClose(bool endTask) {
        endAfterClose_ = endTask;
        SetPhase(closingPhase_, 0);
        return true;
    }
    // As BeginClose, only while idle; in any other phase false, to be asked again.
    bool CloseWhenIdle(bool endTask) { return GetPhase() == kPhaseIdle && BeginClose(endTask); }
    // The closing movement is over: the end phase when the close asked for it, else idle.
    void FinishClose() { SetPhase(endAfterClose_ ? endPhase_ : kPhaseIdle, 0); }
    // The slide of a panel into and out of the screen, a step a frame, as the status panels,
    // plates and menus make it. The task's argument marks the stage: 0 on the first frame of a
    // slide in, and while a slide out still moves.
    //
    // The first frame runs start() and sets shown. Every frame pos moves by step (its sign is the
    // direction) and, once past inPlace, stops there with the task turned idle; place() then lays
    // the panel out.
    template <class Start, class Place>
    void MovePanelIn(float& pos, float step, float inPlace, bool& shown, Start start, Place place) {
        if (GetArg() == 0) {
            start();
            shown = true;
            SetArg(1, 0);
        }
        pos += step;
        if (step < 0.0f ? pos < inPlace : pos > inPlace) {
            pos = inPlace;
            SetPhase(kPhaseIdle, 0);
        }
        place();
    }
    // While the argument is 0, pos moves by step and place() lays the panel out; once past
    // outside pos lands at landing (a place, or a function of where the step left it) and the
    // argument turns 1. The frame after, the panel is hidden and the close is over.
    template <class Landing, class Place>
    void MovePanelOut(float& pos, float step, float outside, Landing landing, bool& shown, Place place) {
        if (GetArg() == 0) {
            pos += step;
            if (step < 0.0f ? pos < outside : pos > outside) {
                if constexpr (std::is_invocable_r_v<float, Landing, float>)
                    pos = landing(pos);
                else
                    pos = landing;
                SetArg(1, 0);
            }
            place();
            return;
        }
        shown = false;
        FinishClose();
    }
    // Quiet reads through the host's store, so a bad name or index in the data never ends the
    // game from a screen: 0 or "" for an unknown name or an element outside the variable's area.
    int32_t ReadVar(std::u16string_view name, int32_t element = 0) const;
    std::u16string ReadStringVar(std::u16string_view name, int32_t element = 0) const;
    // An integer variable of that name is declared.
    bool HasVar(std::u16string_view name) const;
    // A boolean variable; false for an unknown name or one outside its area.
    bool ReadFlag(std::u16string_view name) const;

private:
    TScreenHost& host_;
    int32_t closingPhase_;
    int32_t endPhase_;
    bool endAfterClose_ = false;
    int32_t result_ = -1;
};

using TScreenMaker = std::unique_ptr<TGameScreen> (*)(TScreenHost& host);
