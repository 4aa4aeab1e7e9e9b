// Game screens: tasks of the game object that the screen commands drive. A screen reaches the
// game object only through TScreenHost, so that a test can stand in for the game.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/task.h"

class TDialog;
class TInputRecord;
class TLayerList;
class TMouseInput;
class gDoc;
class gCore;
class gMemory;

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
    explicit TGameScreen(TScreenHost& host) : TTask(0), host_(host) {}

    // The screen's own step for a command of its block with the command's parameter: true
    // when it completed, false to be asked again next frame.
    virtual bool Operation(int32_t command, int32_t param) = 0;
    // The variables the dispatcher read for a refresh, in the order of its table.
    virtual void SetValues(const std::vector<int32_t>& values) { (void)values; }
    // The confirmed choice; -1 while there is none.
    virtual int32_t Result() const { return -1; }

protected:
    TScreenHost& Host() const { return host_; }
    // A close asked for while idle turns the task to closingPhase, to end after it when endTask;
    // in any other phase it is false, to be asked again.
    bool CloseWhenIdle(int32_t idlePhase, int32_t closingPhase, bool endTask, bool& endAfterClose) {
        if (GetPhase() != idlePhase)
            return false;
        endAfterClose = endTask;
        SetPhase(closingPhase, 0);
        return true;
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
};

using TScreenMaker = std::unique_ptr<TGameScreen> (*)(TScreenHost& host);
