// The pictures of the standing tasks: their buttons and the click icons. They are loaded once
// per new game, but a restart or a load empties the system's banks, so they sit on a bank set
// of their own that nothing but their task touches. TAsButton is the push control over four
// of them.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "graphics/widget.h"
#include "present/banks.h"
#include "present/stage_objects.h"
#include "present/text_buttons.h"

class gCore;
class gGraphic;

// The system's clock, screen and error box, with a bank set of its own.
class TTaskPictureHost : public TStageHost {
public:
    static constexpr int32_t kDepth = 255;

    explicit TTaskPictureHost(gCore& core) : core_(core) {}
    void ShowError(ErrorBoxCode code, const std::u16string& text) override;
    TSize ScreenSize() const override;
    uint32_t GameTime() override;
    TBankSet& Banks() override { return banks_; }

    gCore& Core() const { return core_; }
    // Null when the system's graphic manager is not the stage.
    gGraphic* Stage() const;
    // "folder\file" in the settings' system folder.
    std::u16string SystemPath(const std::u16string& file) const;
    // The script shown from its start with its first picture set; null when it does not load.
    std::unique_ptr<AnisObjEx> LoadPicture(const std::u16string& file);
    // Onto the stage's layer 255 for the next drawing pass.
    void Draw(TLayoutItem* item);
    void Forget(TLayoutItem* item);

private:
    gCore& core_;
    TBankSet banks_;
};

// A button of four as-script pictures (normal, "_on", "_disable", "_over") behind a push
// control in widget layer 1, sized to the largest picture.
class TAsButton : public TTaskButton, private TWidgetListener {
public:
    static constexpr int32_t kPictures = 4;

    TAsButton(TTaskPictureHost& host, int32_t id = 0);
    ~TAsButton() override;
    TAsButton(const TAsButton&) = delete;
    TAsButton& operator=(const TAsButton&) = delete;

    // False when the normal picture does not load (the button stays blank); a missing variant
    // shows the normal one.
    bool Load(const std::u16string& base) override;
    void Unload() override;
    int32_t Width() const override { return control_.GetWidth(); }
    int32_t Height() const override { return control_.GetHeight(); }
    void Place(int32_t x, int32_t y) override;
    void SetShown(bool on) override;
    void SetEnabled(bool on) override;
    // A press that lands on the button is the button's: the input consumes it, so the click
    // does not also reach the text tasks later in the list.
    int32_t HitTest(TMouseInput* input) override;
    void Draw() override;
    bool Pressed() const override { return control_.IsLeftArmed(); }

    TPushControl& Control() { return control_; }
    const AnisObjEx* Picture(int32_t n) const { return pictures_[n].get(); }
    bool Loaded() const { return pictures_[0] != nullptr; }

private:
    void OnWidgetEvent(int32_t id, int32_t event, int32_t arg) override;

    TTaskPictureHost& host_;
    std::unique_ptr<AnisObjEx> pictures_[kPictures];
    TPushControl control_;
    int32_t id_;
    int32_t event_ = -1;
    bool pressed_ = false;
};

// Makes as-buttons over a host.
TaskButtonMaker AsButtonMaker(TTaskPictureHost& host);
