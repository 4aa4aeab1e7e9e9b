/*
 * Loads a button's four script pictures, feeds mouse input to the push control that shows them,
 * and queues that control on the stage. TAsButton owns the pictures while its control holds plain
 * pointers to them, so both are changed together in Load and Unload. In a pass HitTest hands the
 * input to the control, whose callback OnWidgetEvent leaves its result in event_ and pressed_ for
 * HitTest to read; Draw then queues the control through the host. The host must outlive its
 * buttons, because unloading still calls it.
 */
#include "present/task_pictures.h"

#include <algorithm>

#include "engine/core.h"
#include "engine/settings.h"
#include "engine/system.h"
#include "media/input_manager.h"
#include "media/widget_input.h"
#include "present/graphic_manager.h"

namespace {

// Load passes the pictures to the control in this order, with the required normal one at index 0;
// base "txoff" gives "txoff.as", "txoff_on.as" and so on.
constexpr const char16_t* kSuffixes[TAsButton::kPictures] = {u"", u"_on", u"_disable", u"_over"};
constexpr int32_t kWidgetLayer = 1;

}  // namespace

// ---- TTaskPictureHost ----

void TTaskPictureHost::ShowError(ErrorBoxCode code, const std::u16string& text) {
    core_.System().ShowError(code, text);
}

TSize TTaskPictureHost::ScreenSize() const { return core_.System().Settings().screen_size; }

uint32_t TTaskPictureHost::GameTime() { return core_.GetGameTime(); }

gGraphic* TTaskPictureHost::Stage() const { return core_.System().Stage(); }

std::u16string TTaskPictureHost::SystemPath(const std::u16string& file) const {
    const std::u16string& folder = core_.System().Settings().system_folder;
    // An empty folder must not add a backslash, or the path would point at the root of the drive.
    return folder.empty() ? file : folder + u"\\" + file;
}

std::unique_ptr<AnisObjEx> TTaskPictureHost::LoadPicture(const std::u16string& file) {
    auto picture = std::make_unique<AnisObjEx>(*this);
    if (!picture->LoadFile(SystemPath(file)))
        return nullptr;
    // Shown once from its start, so that its first picture (and with it its size) is known.
    picture->SetVisible(true);
    picture->Start();
    picture->Update(GameTime());
    return picture;
}

void TTaskPictureHost::Draw(TLayoutItem* item) {
    if (gGraphic* stage = Stage())
        stage->AddPassObject(kDepth, item, gGraphic::PassPlace::kLead);
}

void TTaskPictureHost::Forget(TLayoutItem* item) {
    if (gGraphic* stage = Stage())
        stage->ForgetPassObject(item);
}

// ---- TAsButton ----

TAsButton::TAsButton(TTaskPictureHost& host, int32_t id) : host_(host), id_(id) {
    control_.SetPlacementMode(1);
    control_.Setup(nullptr, this, id_, kWidgetLayer, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    // Without pictures there is nothing to redraw: the screen must not be marked dirty.
    control_.TWidget::SetVisible(false);
}

TAsButton::~TAsButton() { Unload(); }

bool TAsButton::Load(const std::u16string& base) {
    Unload();
    for (int32_t n = 0; n < kPictures; ++n)
        pictures_[n] = host_.LoadPicture(base + kSuffixes[n] + u".as");
    // The normal picture decides: without it, Unload also drops the variants that did load.
    if (!pictures_[0]) {
        Unload();
        return false;
    }
    // Width and height are taken apart: pictures of 40 by 20 and 44 by 18 give 44 by 20.
    int32_t width = 0, height = 0;
    for (const auto& picture : pictures_) {
        if (!picture)
            continue;
        width = std::max(width, picture->GetWidth());
        height = std::max(height, picture->GetHeight());
    }
    const bool shown = Shown();
    control_.Setup(nullptr, this, id_, kWidgetLayer, X(), Y(), width, height, pictures_[0].get(),
                   pictures_[1].get(), pictures_[2].get(), pictures_[3].get());
    control_.MoveTo(X(), Y());
    control_.SetVisible(shown);
    return true;
}

void TAsButton::Unload() {
    host_.Forget(&control_);
    if (Loaded())
        control_.SetVisible(false);
    // The control lets go of the pictures before the loop below destroys them; the other order
    // would leave it with dangling pointers.
    control_.SetPictures(nullptr, nullptr, nullptr, nullptr);
    control_.Resize(0, 0);
    control_.TWidget::SetVisible(Shown());
    for (auto& picture : pictures_)
        picture.reset();
}

void TAsButton::Place(int32_t x, int32_t y) {
    TTaskButton::Place(x, y);
    control_.MoveTo(x, y);
}

void TAsButton::SetShown(bool on) {
    TTaskButton::SetShown(on);
    // RunButton sets this on each pass, so an unchanged state ends here.
    if (control_.IsVisible() == on)
        return;
    if (Loaded())
        control_.SetVisible(on);
    else
        control_.TWidget::SetVisible(on);
}

void TAsButton::SetEnabled(bool on) {
    TTaskButton::SetEnabled(on);
    control_.SetEnabled(on);
}

int32_t TAsButton::HitTest(TMouseInput* input) {
    event_ = -1;
    pressed_ = false;
    if (!input || !Loaded())
        return -1;
    control_.ProcessInput(WidgetInputFrom(*input));
    if (pressed_ && !input->records.empty())
        input->records[0].ClearEdges();
    return event_;
}

void TAsButton::Draw() {
    if (Loaded() && control_.IsVisible())
        host_.Draw(&control_);
}

// The first click of a pass wins; a later one matches neither branch and is dropped. Presses are
// noted apart, since they consume input without being an event.
void TAsButton::OnWidgetEvent(int32_t /*id*/, int32_t event, int32_t /*arg*/) {
    if ((event == TWidget::kLeftClick || event == TWidget::kRightClick) && event_ < 0)
        event_ = event;
    else if (event == TWidget::kLeftPress || event == TWidget::kRightPress)
        pressed_ = true;
}

TaskButtonMaker AsButtonMaker(TTaskPictureHost& host) {
    return [&host] { return std::make_unique<TAsButton>(host); };
}
