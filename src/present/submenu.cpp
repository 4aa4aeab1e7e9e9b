/*
 * Runs a row of three buttons that send the game a message when clicked. Places come from
 * SetButton or an archive, and Layout turns them into screen positions from the button's size and
 * the area of the document's frame 0. Process then decides on each run whether the buttons show,
 * which are enabled, and whether one was clicked, before drawing them. InitTask loads the pictures
 * and ReleaseTask unloads them, while the button objects stay for the dwarf's lifetime.
 */
#include "present/submenu.h"

#include "core/serializer.h"
#include "engine/core.h"
#include "engine/system.h"
#include "media/input_manager.h"
#include "present/doc_manager.h"
#include "present/graphic_manager.h"
#include "present/task_pictures.h"
#include "present/text_tasks.h"

namespace {

constexpr const char16_t* kPictureNames[SubmenuDwarf::kButtons] = {u"smsave", u"smload", u"smcfg"};

}  // namespace

SubmenuDwarf::SubmenuDwarf(gCore& core) : core_(core), pictures_(std::make_unique<TTaskPictureHost>(core)) {
    for (auto& button : buttons_)
        button = std::make_unique<TAsButton>(*pictures_);
    // Made once by the core and kept for its lifetime: the list must never delete it.
    SetAutoDelete(false);
}

SubmenuDwarf::~SubmenuDwarf() = default;

void SubmenuDwarf::Serialize(TSerializer& archive) {
    TSerialSection section(archive, u"SubmenuDwarf");
    for (Place& place : places_) {
        archive.SerializeInt32(u"Align", place.align);
        archive.SerializeInt32(u"X", place.x);
        archive.SerializeInt32(u"Y", place.y);
    }
    section.Close();
    // The pictures are not in the record, just the places, so positions are worked out again from
    // the buttons as they are now.
    if (archive.IsLoading())
        LayoutAll();
}

void SubmenuDwarf::Reset() {
    // A default place has kNoAlign, which keeps the button hidden in Process until SetButton gives
    // it another alignment.
    for (Place& place : places_)
        place = Place{};
    HideButtons();
    LayoutAll();
    SetEnded(false);
    SetFirstRun(true);
    SetAutoDelete(false);
}

bool SubmenuDwarf::InitTask() {
    // A missing picture leaves that button blank; the game still starts.
    for (int32_t n = 0; n < kButtons; ++n)
        buttons_[n]->Load(kPictureNames[n]);
    // Alignment depends on width and height, so the layout has to follow the loading.
    LayoutAll();
    return true;
}

void SubmenuDwarf::ReleaseTask() {
    HideButtons();
    for (auto& button : buttons_)
        button->Unload();
}

void SubmenuDwarf::SetButton(int32_t index, int32_t align, int32_t x, int32_t y) {
    if (index < 0 || index >= kButtons)
        return;
    places_[index] = {align, x, y};
    Layout(index);
}

void SubmenuDwarf::LayoutAll() {
    for (int32_t n = 0; n < kButtons; ++n)
        Layout(n);
}

void SubmenuDwarf::Layout(int32_t index) {
    gDoc* doc = DocumentOf(core_);
    const gDocFrame* frame = doc ? doc->GetFrame(0) : nullptr;
    const gGraphic* stage = pictures_->Stage();
    TTaskButton& button = *buttons_[index];
    const Place& place = places_[index];
    // The aligned corner plus the place's own offset: a corner of (600, 400) with (10, -5) gives
    // (610, 395). Without a frame or stage the offset counts from (0, 0).
    TPoint at{0, 0};
    if (frame && stage)
        at = stage->CalcAlignedPosition(place.align, button.Width(), button.Height(), frame->Area());
    button.Place(at.x + place.x, at.y + place.y);
}

void SubmenuDwarf::HideButtons() {
    for (auto& button : buttons_)
        button->SetShown(false);
}

void SubmenuDwarf::SetTaskButton(int32_t index, std::unique_ptr<TTaskButton> button) {
    // Null is refused because the other methods use the slots without checking them.
    if (index < 0 || index >= kButtons || !button)
        return;
    buttons_[index] = std::move(button);
    Layout(index);
}

bool SubmenuDwarf::Enabled(int32_t index) const {
    if (!core_.IsSubmenuEnabled())
        return false;
    // With record_enabled at 2, for instance, load is open and save is not; configuration depends
    // on the switch alone.
    switch (index) {
        case kSave: return core_.record_enabled == 1;
        case kLoad: return core_.record_enabled != 0;
        default: return true;
    }
}

void SubmenuDwarf::Click(int32_t index) {
    if (index < 0 || index >= kButtons)
        return;
    // The input is cleared after sending, so the same press does not also reach what reads the
    // input next, such as the buttons still to come in Process.
    core_.System().SendGameMessage(index + 1, 0, 0);
    if (TMouseInput* input = core_.System().Input()) {
        input->Reset();
        // Without devices the reset leaves the records alone: the press still goes.
        if (!input->records.empty())
            input->records[0].ClearEdges();
    }
}

bool SubmenuDwarf::Process() {
    gDoc* doc = DocumentOf(core_);
    const gDocFrame* frame = doc ? doc->GetFrame(0) : nullptr;
    // A set pause flag covers the open log view (flag 2) as well.
    if (core_.AnyPaused() || !frame || frame->GetValueIfDocVisible() == 0 || doc->Log().IsViewOpen()) {
        HideButtons();
        return true;
    }
    TMouseInput* input = core_.System().Input();
    for (int32_t n = 0; n < kButtons; ++n) {
        TTaskButton& button = *buttons_[n];
        const bool shown = places_[n].align != kNoAlign;
        button.SetShown(shown);
        if (!shown)
            continue;
        // Set before the hit test, so a button disabled since the last run cannot be clicked in
        // this one.
        button.SetEnabled(Enabled(n));
        if (button.Enabled() && button.HitTest(input) == TWidget::kLeftClick)
            Click(n);
        button.Draw();
    }
    return true;
}

void RegisterSubmenu(TJobRegistry& registry) {
    registry.SetStandingMaker(kJobSubmenu,
                              [](gCore& core, int32_t) { return std::make_unique<SubmenuDwarf>(core); });
}
