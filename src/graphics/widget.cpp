/*
 * Routes mouse input through a tree of widgets, turns it into listener events, and draws buttons
 * whose picture follows the resulting state. Input comes either as a frame record through
 * ProcessInput or as window messages through Hook and OnWindowMessage; both serve the children
 * before the widget itself and end in the same button and move handlers. Those handlers share
 * pressState_ (0 none, 1 left, 2 right), the hover flag and two armed flags. TPushControl wraps
 * them to request a redraw when its look may have changed. A process-wide set of live widgets lets
 * HitTest find overlapping ones.
 */
#include "graphics/widget.h"

#include <algorithm>
#include <vector>

#include "core/window.h"
#include "graphics/layer_list.h"
#include "graphics/rect.h"
#include "graphics/screen_canvas.h"
#include "platform/messages.h"
#include "platform/window.h"

namespace {

// Built on first use, so a widget constructed during static initialisation already finds the set
// ready.
std::set<TWidget*>& Live() {
    static std::set<TWidget*> widgets;
    return widgets;
}

// Right and bottom are exclusive: left 10 and right 20 cover 10 to 19, so adjoining rectangles
// never claim the same point.
bool Inside(const TRect& r, int32_t x, int32_t y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

}  // namespace

TWidget::TWidget() { Live().insert(this); }

// Unlinks in both directions so that neither the parent nor a child keeps a pointer to this
// widget. Children are not deleted; they become top-level.
TWidget::~TWidget() {
    SetParent(nullptr);
    // SetParent(null) on a child removes it from our set: work on a copy.
    const std::vector<TWidget*> children(children_.begin(), children_.end());
    for (TWidget* child : children)
        child->SetParent(nullptr);
    if (window_)
        window_->RemoveHook(Hook, this);
    Live().erase(this);
}

const std::set<TWidget*>& TWidget::LiveWidgets() { return Live(); }

int32_t& TWidget::WheelRemainder() {
    static int32_t remainder = 0;
    return remainder;
}

bool TWidget::IsVisible() const { return visible_ != 0 && (!parent_ || parent_->IsVisible()); }

// Effective visibility is compared, since showing a widget under a hidden parent changes nothing
// yet. The reset is needed because hidden widgets ignore input: a button released meanwhile would
// otherwise still count as held.
void TWidget::SetVisible(bool visible) {
    const bool was = IsVisible();
    TLayoutItem::SetVisible(visible);
    if (!was && IsVisible())
        ResetInput();
}

// The old parent is left before the new one is joined, which keeps parent_ and the parents' child
// sets in agreement. Callers must not pass a descendant, as IsVisible climbs until it meets a
// widget without a parent.
void TWidget::SetParent(TWidget* parent) {
    if (parent == this)
        return;
    if (parent_)
        parent_->RemoveChild(this);
    parent_ = parent;
    if (parent_)
        parent_->AddChild(this);
}

bool TWidget::Contains(int32_t x, int32_t y) const { return IsVisible() && Inside(GetRect(), x, y); }

// A child covers its parent whatever its layer number, but other widgets must be strictly higher:
// two overlapping ones on layer 3 can both be hit, while one on layer 4 takes the point from them.
// Disabled widgets cover too, because Contains looks only at visibility and the rectangle.
bool TWidget::HitTest(int32_t x, int32_t y) const {
    if (!Contains(x, y))
        return false;
    for (const TWidget* child : children_)
        if (child->Contains(x, y))
            return false;
    for (const TWidget* other : Live())
        if (other != this && other->GetUserWord() > GetUserWord() && other->Contains(x, y))
            return false;
    return true;
}

void TWidget::Setup(TWidget* parent, TWidgetListener* listener, int32_t id, int32_t layer, int32_t x,
                    int32_t y, int32_t width, int32_t height) {
    SetParent(parent);
    SetListener(listener);
    SetId(id);
    SetUserWord(layer);
    // The size is set first, so that the aligned move already sees the final one.
    Resize(width, height);
    AlignedMoveTo(x, y);
}

void TWidget::ProcessInput(const TWidgetInput& input) {
    if (!IsVisible())
        return;
    // Handlers may call listeners that relink widgets, which would invalidate iterators of
    // children_. The copy holds plain pointers, so a listener may detach a sibling during the pass
    // but must not delete it.
    const std::vector<TWidget*> children(children_.begin(), children_.end());
    for (TWidget* child : children)
        child->ProcessInput(input);
    const int32_t x = input.cursorX, y = input.cursorY;
    // A press is taken from the frame's edge bits, a release from the button no longer being held.
    // A click that starts and ends within one frame thus gives the press now and the release on
    // the next call.
    if (pressState_ == 0 && (input.pressed & TWidgetInput::kLeftButton))
        OnLButtonDown(x, y);
    else if ((pressState_ == 1 || leftArmed_) && !(input.buttons & TWidgetInput::kLeftButton))
        OnLButtonUp(x, y);
    // Left is served first: if both buttons go down in one frame and the left press is accepted,
    // pressState_ is 1 and the right press is ignored.
    if (pressState_ == 0 && (input.pressed & TWidgetInput::kRightButton))
        OnRButtonDown(x, y);
    else if ((pressState_ == 2 || rightArmed_) && !(input.buttons & TWidgetInput::kRightButton))
        OnRButtonUp(x, y);
    // Left button edges also count as a move, so hover and armed state are worked out again after
    // a press or release with the cursor at rest.
    if (input.cursorMoved || ((input.pressed | input.released) & TWidgetInput::kLeftButton) || firstMove_) {
        firstMove_ = 0;
        OnMouseMove(x, y);
    }
    if (input.wheelNotches != 0)
        OnWheel(input.wheelNotches, x, y);
    OnInputEnd();
}

plat::LResult TWidget::Hook(TWindow* window, uint32_t message, plat::WParam wParam, plat::LParam lParam,
                            void* data) {
    // The data pointer is the widget registered by SetWindow; RemoveHook needs the same function
    // and pointer pair.
    static_cast<TWidget*>(data)->OnWindowMessage(window, message, wParam, lParam);
    return 0;
}

// A child is refused because the top-level widget already forwards each message to its children.
// Null is ignored and so does not unhook; the destructor does that.
void TWidget::SetWindow(TWindow* window) {
    if (parent_ || !window)
        return;
    if (window_)
        window_->RemoveHook(Hook, this);
    window_ = window;
    window_->AddHook(Hook, this);
}

void TWidget::AddToLayers(TLayerList& layers, int32_t offset) {
    // Added in 64 bits so that the sum cannot overflow. Layer 2 with offset -3 gives -1: the
    // widget itself is left out, yet its children still join by their own layer numbers.
    const int64_t layer = int64_t{GetUserWord()} + offset;
    if (layer >= 0)
        layers.AddToLayer(static_cast<size_t>(layer), this);
    for (TWidget* child : children_)
        child->AddToLayers(layers, offset);
}

// Finds the widget only if the offset and its layer number are the same as when it was added.
void TWidget::RemoveFromLayers(TLayerList& layers, int32_t offset) {
    for (TWidget* child : children_)
        child->RemoveFromLayers(layers, offset);
    const int64_t layer = int64_t{GetUserWord()} + offset;
    if (layer < 0 || static_cast<size_t>(layer) >= layers.LayerCount())
        return;
    TLayerList::Layer& items = layers.GetLayer(static_cast<size_t>(layer));
    items.erase(std::remove(items.begin(), items.end(), this), items.end());
}

void TWidget::Notify(int32_t id, int32_t event, int32_t arg) {
    if (listener_)
        listener_->OnWidgetEvent(id, event, arg);
}

void TWidget::OnLButtonDown(int32_t x, int32_t y) {
    if (!IsVisible() || !enabled_ || !active_ || pressState_ != 0 || !HitTest(x, y))
        return;
    // Held, the button's release reaches us even when it happens outside the window.
    if (window_)
        plat::SetCapture(window_->GetHandle());
    // pressState_ is shared by both buttons, so a second button is ignored until the first is
    // released. The state is set before notifying, so the listener sees the widget as pressed.
    pressState_ = 1;
    leftArmed_ = 1;
    Notify(id_, kLeftPress, 0);
}

// Released over the widget, the events are click, then end; released elsewhere, only end. The
// enabled flag is not tested, so a widget disabled during a press still gets its end event.
void TWidget::OnLButtonUp(int32_t x, int32_t y) {
    if (!IsVisible())
        return;
    if (listener_ && pressState_ == 1 && HitTest(x, y))
        Notify(id_, kLeftClick, 0);
    // Tested afresh because the click listener may have hidden and shown the widget again, which
    // resets the press; no end event follows then.
    if (pressState_ == 1 || leftArmed_) {
        leftArmed_ = 0;
        pressState_ = 0;
        if (window_)
            plat::ReleaseCapture();
        Notify(id_, kLeftEnd, 0);
    }
}

void TWidget::OnRButtonDown(int32_t x, int32_t y) {
    if (!IsVisible() || !enabled_ || !active_ || pressState_ != 0 || !HitTest(x, y))
        return;
    if (window_)
        plat::SetCapture(window_->GetHandle());
    pressState_ = 2;
    rightArmed_ = 1;
    Notify(id_, kRightPress, 0);
}

void TWidget::OnRButtonUp(int32_t x, int32_t y) {
    if (!IsVisible())
        return;
    if (listener_ && pressState_ == 2 && HitTest(x, y))
        Notify(id_, kRightClick, 0);
    // As with the left button, the state is cleared before the end event, so a listener can
    // already see the widget as released.
    if (pressState_ == 2 || rightArmed_) {
        rightArmed_ = 0;
        pressState_ = 0;
        if (window_)
            plat::ReleaseCapture();
        Notify(id_, kRightEnd, 0);
    }
}

void TWidget::OnMouseMove(int32_t x, int32_t y) {
    if (!IsVisible() || !enabled_ || !active_)
        return;
    const uint8_t hover = HitTest(x, y) ? 1 : 0;
    const uint8_t armed = leftArmed_;
    const bool hoverChanged = hover != hover_;
    hover_ = hover;
    // While the button is held, armed follows hover: dragging off disarms and dragging back arms
    // again. pressState_ stays 1 throughout, which is what lets the release be noticed outside the
    // widget.
    if (pressState_ == 1)
        leftArmed_ = hover;
    else if (pressState_ == 2)
        rightArmed_ = hover;
    if (hoverChanged)
        Notify(id_, kHoverChanged, 0);
    if (armed != leftArmed_)
        Notify(id_, kLeftArmedChanged, 0);
}

// Clears silently, without end or hover events. Setting firstMove_ makes the next input work out
// hover even if the cursor has not moved.
void TWidget::ResetInput() {
    pressState_ = 0;
    hover_ = leftArmed_ = rightArmed_ = 0;
    firstMove_ = 1;
    for (TWidget* child : children_)
        child->ResetInput();
}

void TWidget::RemoveAllChildren() {
    const std::vector<TWidget*> children(children_.begin(), children_.end());
    for (TWidget* child : children)
        child->SetParent(nullptr);
}

void TWidget::OnWindowMessage(TWindow* window, uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    if (!IsVisible())
        return;
    const std::vector<TWidget*> children(children_.begin(), children_.end());
    for (TWidget* child : children)
        child->OnWindowMessage(window, message, wParam, lParam);
    // The low word is x and the next one y: 0x00640032 gives x = 50, y = 100.
    const int32_t x = static_cast<int32_t>(lParam & 0xFFFF),
                  y = static_cast<int32_t>((lParam >> 16) & 0xFFFF);
    switch (message) {
        case plat::msg::MouseMove: OnMouseMove(x, y); break;
        case plat::msg::LButtonDown:
        case plat::msg::LButtonDblClk: OnLButtonDown(x, y); break;
        case plat::msg::LButtonUp: OnLButtonUp(x, y); break;
        case plat::msg::RButtonDown:
        case plat::msg::RButtonDblClk: OnRButtonDown(x, y); break;
        case plat::msg::RButtonUp: OnRButtonUp(x, y); break;
        case plat::msg::MouseWheel: {
            int32_t& remainder = WheelRemainder();
            // The high word is a signed delta, and parts of a notch are saved up: 50 and then 80
            // make 130, which reports one notch and keeps 10. Division truncates towards zero, so
            // -130 reports -1 and keeps -10.
            remainder += static_cast<int16_t>((wParam >> 16) & 0xFFFF);
            const int32_t notches = remainder / kWheelDelta;
            if (notches != 0) {
                remainder %= kWheelDelta;
                OnWheel(notches, static_cast<int16_t>(x), static_cast<int16_t>(y));
            }
            break;
        }
        case plat::msg::IdleTick:
            // An idle tick carries no position, so the cursor is asked for once after a reset to
            // establish hover.
            if (firstMove_) {
                firstMove_ = 0;
                plat::Point p;
                if (window && window->GetCursorPos(p))
                    OnMouseMove(p.x, p.y);
            }
            OnInputEnd();
            break;
        default: break;
    }
}

void TPushControl::Invalidate() {
    TScreenCanvas* screen = TScreenCanvas::Instance();
    if (!screen)
        return;
    TRect pictures = pictureUnion_;
    // In mode 1 pictures are drawn at the control's position, so their union is shifted there: 0,
    // 0, 32, 16 with the control at (100, 50) becomes 100, 50, 132, 66.
    if (placementMode_ == 1)
        pictures = TRect{pictures.left + x_, pictures.top + y_, pictures.right + x_, pictures.bottom + y_};
    screen->InvalidateRect(UnionRect(GetRect(), pictures));
}

void TPushControl::SetVisible(bool visible) {
    const bool was = IsVisible();
    TWidget::SetVisible(visible);
    if (was != IsVisible())
        Invalidate();
    // Pictures get the control's own flag; a hidden parent is handled by the test in Draw.
    for (TLayoutItem* picture : pictures_)
        if (picture)
            picture->SetVisible(visible);
}

// The disabled picture differs from the others: a change must reach the screen.
void TPushControl::SetEnabled(bool flag) {
    const bool was = IsEnabled();
    TWidget::SetEnabled(flag);
    if (was != IsEnabled())
        Invalidate();
}

// Disabled wins over pressed, and pressed over hover. A selected, hovered button looks in slot 4 +
// 3 = 7 and, if that is empty, falls back to slot 4, the normal picture of the same set; the
// result can still be null.
TLayoutItem* TPushControl::ChosenPicture() const {
    const int set = selected_ ? kSelectedSet : 0;
    int slot = kNormal;
    if (!enabled_)
        slot = kDisabled;
    else if (leftArmed_)
        slot = kPressed;
    else if (hover_)
        slot = kHover;
    TLayoutItem* picture = pictures_[set + slot];
    return picture ? picture : pictures_[set + kNormal];
}

void TPushControl::Draw(TArgbImageBase& target) {
    if (!IsVisible())
        return;
    TLayoutItem* picture = ChosenPicture();
    if (!picture)
        return;
    // Moved at draw time, so moving the control needs no update of its pictures.
    if (placementMode_ == 1)
        picture->MoveTo(x_, y_);
    picture->Draw(target);
}

void TPushControl::Notify(int32_t id, int32_t event, int32_t arg) {
    // The listener runs first, so the redraw request uses any position or pictures it has just
    // changed.
    TWidget::Notify(id, event, arg);
    Invalidate();
}

// Takes the flags saved before the base handler ran, since that handler overwrites them.
void TPushControl::InvalidateIfChanged(uint8_t hover, uint8_t armed) {
    if (hover != hover_ || armed != leftArmed_)
        Invalidate();
}

void TPushControl::OnLButtonDown(int32_t x, int32_t y) {
    const uint8_t hover = hover_, armed = leftArmed_;
    TWidget::OnLButtonDown(x, y);
    InvalidateIfChanged(hover, armed);
}

void TPushControl::OnLButtonUp(int32_t x, int32_t y) {
    const uint8_t hover = hover_, armed = leftArmed_;
    TWidget::OnLButtonUp(x, y);
    InvalidateIfChanged(hover, armed);
}

void TPushControl::OnMouseMove(int32_t x, int32_t y) {
    const uint8_t hover = hover_, armed = leftArmed_;
    TWidget::OnMouseMove(x, y);
    InvalidateIfChanged(hover, armed);
}

void TPushControl::SetPictures(TLayoutItem* normal, TLayoutItem* pressed, TLayoutItem* disabled,
                               TLayoutItem* hover) {
    pictures_[kNormal] = normal;
    pictures_[kPressed] = pressed;
    pictures_[kDisabled] = disabled;
    pictures_[kHover] = hover;
    PicturesChanged();
}

void TPushControl::SetSelectedPictures(TLayoutItem* normal, TLayoutItem* pressed, TLayoutItem* disabled,
                                       TLayoutItem* hover) {
    pictures_[kSelectedSet + kNormal] = normal;
    pictures_[kSelectedSet + kPressed] = pressed;
    pictures_[kSelectedSet + kDisabled] = disabled;
    pictures_[kSelectedSet + kHover] = hover;
    PicturesChanged();
}

void TPushControl::Setup(TWidget* parent, TWidgetListener* listener, int32_t id, int32_t layer, int32_t x,
                         int32_t y, int32_t width, int32_t height, TLayoutItem* normal, TLayoutItem* pressed,
                         TLayoutItem* disabled, TLayoutItem* hover) {
    TWidget::Setup(parent, listener, id, layer, x, y, width, height);
    SetPictures(normal, pressed, disabled, hover);
}

// The union spans both sets, so a switch between pictures of different sizes redraws the area of
// the old one too. It is taken from their rectangles now; a picture resized later counts only once
// pictures are set again.
void TPushControl::PicturesChanged() {
    pictureUnion_ = TRect{};
    for (TLayoutItem* picture : pictures_)
        if (picture)
            pictureUnion_ = UnionRect(pictureUnion_, picture->GetRect());
    const bool visible = visible_ != 0;
    for (TLayoutItem* picture : pictures_)
        if (picture)
            picture->SetVisible(visible);
}
