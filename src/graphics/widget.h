// Clickable screen elements: TWidget (a layout item with parent, children, layer, enabled
// state and a listener told about presses, clicks and hovering) and TPushControl, the button
// that shows one of up to eight pictures by state. Driven by a frame's input state or by the
// mouse messages of a hooked window.
#pragma once
#include <cstdint>
#include <set>
#include <string>

#include "graphics/drawable.h"
#include "platform/window.h"

class TLayerList;
class TWindow;

// Hears a widget's events: (id, event, arg).
class TWidgetListener {
public:
    virtual void OnWidgetEvent(int32_t id, int32_t event, int32_t arg) = 0;
    virtual ~TWidgetListener() = default;
};

// One frame of the input manager as widgets read it (graphics does not see the input
// manager itself): cursor, record 0's button words and the wheel notches of the frame.
struct TWidgetInput {
    static constexpr uint32_t kLeftButton = 0x10000000;
    static constexpr uint32_t kRightButton = 0x20000000;
    int32_t cursorX = 0;
    int32_t cursorY = 0;
    bool cursorMoved = false;
    uint32_t buttons = 0;
    uint32_t pressed = 0;
    uint32_t released = 0;
    int32_t wheelNotches = 0;
};

class TWidget : public TLayoutItem {
public:
    static constexpr uint16_t kKind = 18;
    // Events handed to the listener.
    static constexpr int32_t kLeftClick = 0, kRightClick = 1, kLeftPress = 2, kRightPress = 3, kLeftEnd = 4,
                             kRightEnd = 5, kHoverChanged = 10, kLeftArmedChanged = 11;
    static constexpr int32_t kWheelDelta = 120;

    TWidget();
    TWidget(const TWidget&) = delete;
    TWidget& operator=(const TWidget&) = delete;
    ~TWidget() override;

    // Effective visibility: own flag and every parent's.
    bool IsVisible() const override;
    void SetVisible(bool visible) override;
    TSize GetSize() const override { return {width_, height_}; }
    void Resize(int32_t width, int32_t height) override {
        width_ = width;
        height_ = height;
    }
    uint16_t GetKind() const override { return kKind; }
    void Draw(TArgbImageBase&) override {}

    virtual TWidget* GetParent() const { return parent_; }
    virtual TWidgetListener* GetListener() const { return listener_; }
    virtual int32_t GetId() const { return id_; }
    virtual const std::u16string& GetName() const { return name_; }
    virtual bool IsEnabled() const { return enabled_ != 0; }
    virtual bool IsActive() const { return active_ != 0; }
    virtual bool IsHover() const { return hover_ != 0; }
    virtual bool IsPressed() const { return pressState_ != 0; }
    virtual bool IsLeftArmed() const { return leftArmed_ != 0; }
    virtual bool IsRightArmed() const { return rightArmed_ != 0; }
    virtual void SetParent(TWidget* parent);
    virtual void SetListener(TWidgetListener* listener) { listener_ = listener; }
    virtual void SetId(int32_t id) { id_ = id; }
    virtual void SetName(const std::u16string& text) { name_ = text; }
    virtual void SetEnabled(bool flag) { enabled_ = flag ? 1 : 0; }
    virtual void SetActive(bool flag) { active_ = flag ? 1 : 0; }
    // Over this widget and not covered by a child or by any live widget of a higher layer.
    virtual bool HitTest(int32_t x, int32_t y) const;
    virtual bool Contains(int32_t x, int32_t y) const;
    virtual void Setup(TWidget* parent, TWidgetListener* listener, int32_t id, int32_t layer, int32_t x,
                       int32_t y, int32_t width, int32_t height);
    virtual void ProcessInput(const TWidgetInput& input);
    virtual TWindow* GetWindow() const { return window_; }
    // Hooks the window's messages (top-level widgets only).
    virtual void SetWindow(TWindow* window);
    // The widget joins (leaves) layer (its layer number + offset) of the list, children after it.
    virtual void AddToLayers(TLayerList& layers, int32_t offset);
    virtual void RemoveFromLayers(TLayerList& layers, int32_t offset);
    virtual void Notify(int32_t id, int32_t event, int32_t arg);
    virtual void OnLButtonDown(int32_t x, int32_t y);
    virtual void OnLButtonUp(int32_t x, int32_t y);
    virtual void OnRButtonDown(int32_t x, int32_t y);
    virtual void OnRButtonUp(int32_t x, int32_t y);
    virtual void OnMouseMove(int32_t x, int32_t y);
    virtual void OnWheel(int32_t, int32_t, int32_t) {}
    virtual void OnInputEnd() {}
    virtual void ResetInput();
    // Only links the child; SetParent is the one that calls these.
    virtual void AddChild(TWidget* child) { children_.insert(child); }
    virtual void RemoveAllChildren();
    virtual int32_t RemoveChild(TWidget* child) { return static_cast<int32_t>(children_.erase(child)); }
    virtual void OnWindowMessage(TWindow* window, uint32_t message, plat::WParam wParam, plat::LParam lParam);

    const std::set<TWidget*>& Children() const { return children_; }
    static const std::set<TWidget*>& LiveWidgets();
    // The wheel remainder shared by every widget of the process.
    static int32_t& WheelRemainder();

protected:
    TWidget* parent_ = nullptr;
    std::set<TWidget*> children_;
    TWindow* window_ = nullptr;
    TWidgetListener* listener_ = nullptr;
    int32_t id_ = 0;
    std::u16string name_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    uint8_t enabled_ = 1;
    uint8_t active_ = 1;
    uint8_t firstMove_ = 1;
    int32_t pressState_ = 0;
    uint8_t hover_ = 0;
    uint8_t leftArmed_ = 0;
    uint8_t rightArmed_ = 0;

private:
    static plat::LResult Hook(TWindow* window, uint32_t message, plat::WParam wParam, plat::LParam lParam,
                              void* data);
};

class TPushControl : public TWidget {
public:
    // Picture slots.
    static constexpr int kNormal = 0, kPressed = 1, kDisabled = 2, kHover = 3, kSelectedSet = 4, kSlots = 8;

    void Invalidate() override;
    void SetVisible(bool visible) override;
    void SetEnabled(bool flag) override;
    void Draw(TArgbImageBase& target) override;
    void Notify(int32_t id, int32_t event, int32_t arg) override;
    void OnLButtonDown(int32_t x, int32_t y) override;
    void OnLButtonUp(int32_t x, int32_t y) override;
    void OnMouseMove(int32_t x, int32_t y) override;

    virtual void SetSelected(bool flag) { selected_ = flag ? 1 : 0; }
    // 1: the pictures are moved to the control's position before drawing.
    virtual void SetPlacementMode(int32_t mode) { placementMode_ = mode; }
    virtual void SetPictures(TLayoutItem* normal, TLayoutItem* pressed, TLayoutItem* disabled,
                             TLayoutItem* hover = nullptr);
    virtual void SetSelectedPictures(TLayoutItem* normal, TLayoutItem* pressed, TLayoutItem* disabled,
                                     TLayoutItem* hover = nullptr);
    virtual void Setup(TWidget* parent, TWidgetListener* listener, int32_t id, int32_t layer, int32_t x,
                       int32_t y, int32_t width, int32_t height, TLayoutItem* normal, TLayoutItem* pressed,
                       TLayoutItem* disabled, TLayoutItem* hover = nullptr);
    using TWidget::Setup;

    bool IsSelected() const { return selected_ != 0; }
    // The picture Draw would show now, or null.
    TLayoutItem* ChosenPicture() const;

private:
    void PicturesChanged();
    void InvalidateIfChanged(uint8_t hover, uint8_t armed);

    uint8_t selected_ = 0;
    int32_t placementMode_ = 0;
    TRect pictureUnion_;
    TLayoutItem* pictures_[kSlots] = {};
};
