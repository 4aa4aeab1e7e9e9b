#include "graphics/widget.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/window.h"
#include "graphics/layer_list.h"
#include "graphics/screen_canvas.h"
#include "platform/input_events.h"
#include "platform/messages.h"
#include "platform/platform.h"
#include "platform/window.h"

namespace {

struct Events : TWidgetListener {
    void OnWidgetEvent(int32_t id, int32_t event, int32_t) override { seen.push_back(id * 100 + event); }
    std::vector<int32_t> seen;
};

// A picture that only says whether it was drawn.
class Picture : public TLayoutItem {
public:
    TSize GetSize() const override { return {10, 10}; }
    void Resize(int32_t, int32_t) override {}
    void Draw(TArgbImageBase&) override { ++draws; }
    uint16_t GetKind() const override { return 99; }
    int draws = 0;
};

// A scripted mouse: each call is one frame of the input manager.
struct Mouse {
    TWidget& root;
    uint32_t buttons = 0;
    void Frame(int32_t x, int32_t y, uint32_t now, int32_t wheel = 0) {
        TWidgetInput in;
        in.cursorX = x;
        in.cursorY = y;
        in.cursorMoved = true;
        in.pressed = now & ~buttons;
        in.released = buttons & ~now;
        in.buttons = buttons = now;
        in.wheelNotches = wheel;
        root.ProcessInput(in);
    }
};

constexpr uint32_t kLeft = TWidgetInput::kLeftButton;

plat::LParam At(int32_t x, int32_t y) { return static_cast<plat::LParam>((y << 16) | x); }

TEST(Widget, PressReleaseOutsideAndReEntering) {
    Events events;
    TPushControl button;
    button.Setup(nullptr, &events, 7, 0, 10, 10, 20, 20);
    Picture normal, pressed, disabled;
    button.SetPictures(&normal, &pressed, &disabled);
    Mouse mouse{button};
    mouse.Frame(15, 15, kLeft);
    mouse.Frame(50, 50, kLeft);  // leaves while held
    EXPECT_EQ(button.ChosenPicture(), &normal);
    mouse.Frame(16, 16, kLeft);  // back in: pressed again
    EXPECT_EQ(button.ChosenPicture(), &pressed);
    mouse.Frame(60, 60, kLeft);
    mouse.Frame(60, 60, 0);  // released outside: no click
    EXPECT_EQ(events.seen, (std::vector<int32_t>{702, 710, 710, 711, 710, 711, 710, 711, 704}));
    events.seen.clear();
    mouse.Frame(12, 12, kLeft);
    mouse.Frame(12, 12, 0);
    EXPECT_EQ(events.seen, (std::vector<int32_t>{702, 710, 700, 704}));
}

TEST(Widget, OcclusionDisabledAndHiddenParents) {
    Events events;
    TWidget low, high, parent, child;
    low.Setup(nullptr, &events, 1, 0, 0, 0, 40, 40);
    high.Setup(nullptr, &events, 2, 5, 20, 20, 40, 40);
    parent.Setup(nullptr, &events, 3, 0, 100, 100, 40, 40);
    child.Setup(&parent, &events, 4, 0, 110, 110, 10, 10);
    EXPECT_TRUE(low.HitTest(10, 10));
    EXPECT_FALSE(low.HitTest(30, 30));  // under a higher layer, though not a sibling
    EXPECT_TRUE(high.HitTest(30, 30));
    EXPECT_FALSE(parent.HitTest(112, 112));  // the child covers it
    EXPECT_TRUE(child.HitTest(112, 112));
    low.OnLButtonDown(30, 30);
    EXPECT_TRUE(events.seen.empty());
    low.SetEnabled(false);
    low.OnLButtonDown(10, 10);
    EXPECT_TRUE(events.seen.empty());
    parent.SetVisible(false);
    EXPECT_FALSE(child.IsVisible());
    child.OnLButtonDown(112, 112);
    EXPECT_TRUE(events.seen.empty());
    // Shown again: input starts afresh and the child hears presses.
    parent.SetVisible(true);
    child.OnLButtonDown(112, 112);
    EXPECT_EQ(events.seen, (std::vector<int32_t>{402}));
}

// Without a listener there is no click, but the end of a press still goes through Notify, and a
// push control redraws itself on it even when nothing else about it changed.
TEST(Widget, PressEndReachesAPushControlWithoutAListener) {
    struct Recording : TPushControl {
        void Notify(int32_t id, int32_t event, int32_t arg) override {
            events.push_back(event);
            TPushControl::Notify(id, event, arg);
        }
        std::vector<int32_t> events;
    };
    TScreenCanvas screen;
    Recording button;
    button.Setup(nullptr, nullptr, 1, 0, 10, 10, 20, 20);
    button.OnLButtonDown(15, 15);
    button.OnLButtonUp(16, 16);
    EXPECT_EQ(button.events, (std::vector<int32_t>{TWidget::kLeftPress, TWidget::kLeftEnd}));

    button.events.clear();
    button.OnLButtonDown(15, 15);
    button.OnMouseMove(60, 60);  // left-armed drops while held outside
    screen.ClearDirty();
    button.OnLButtonUp(60, 60);  // hover and left-armed stay as they were
    EXPECT_EQ(button.events,
              (std::vector<int32_t>{TWidget::kLeftPress, TWidget::kLeftArmedChanged, TWidget::kLeftEnd}));
    EXPECT_FALSE(button.IsPressed());
    EXPECT_EQ(screen.DirtyRects(), (std::vector<TRect>{TRect{10, 10, 30, 30}}));
}

// A button enabled or disabled while shown redraws: its picture changes with nothing else.
TEST(Widget, PushControlRedrawsWhenEnabledChanges) {
    TScreenCanvas screen;
    TPushControl button;
    button.Setup(nullptr, nullptr, 1, 0, 10, 10, 20, 20);
    button.SetEnabled(false);
    for (const bool enable : {true, false}) {
        screen.ClearDirty();
        button.SetEnabled(enable);
        EXPECT_EQ(screen.DirtyRects(), (std::vector<TRect>{TRect{10, 10, 30, 30}})) << enable;
        screen.ClearDirty();
        button.SetEnabled(enable);  // no change, no redraw
        EXPECT_TRUE(screen.DirtyRects().empty()) << enable;
    }
}

TEST(Widget, PicturesByState) {
    TPushControl button;
    button.Setup(nullptr, nullptr, 1, 0, 0, 0, 10, 10);
    Picture normal, pressed, disabled, hover, selNormal;
    button.SetPictures(&normal, &pressed, &disabled, &hover);
    button.SetSelectedPictures(&selNormal, nullptr, nullptr);
    button.OnMouseMove(5, 5);
    EXPECT_EQ(button.ChosenPicture(), &hover);
    button.OnLButtonDown(5, 5);  // the pressed picture follows left-armed, even with no listener
    EXPECT_EQ(button.ChosenPicture(), &pressed);
    button.SetSelected(true);
    EXPECT_EQ(button.ChosenPicture(), &selNormal);
    button.SetEnabled(false);
    EXPECT_EQ(button.ChosenPicture(), &selNormal);
    button.SetSelected(false);
    EXPECT_EQ(button.ChosenPicture(), &disabled);
    button.SetVisible(false);
    EXPECT_FALSE(normal.IsVisible());
}

struct WheelWidget : TWidget {
    void OnWheel(int32_t notches, int32_t x, int32_t y) override { wheel.push_back({notches, x, y}); }
    std::vector<std::vector<int32_t>> wheel;
};

TEST(Widget, WindowMessagesAndTheWheel) {
    Events events;
    WheelWidget w;
    w.Setup(nullptr, &events, 1, 0, 0, 0, 50, 50);
    w.OnWindowMessage(nullptr, plat::msg::LButtonDown, 0, At(5, 5));
    w.OnWindowMessage(nullptr, plat::msg::LButtonUp, 0, At(6, 6));
    EXPECT_EQ(events.seen, (std::vector<int32_t>{102, 100, 104}));
    TWidget::WheelRemainder() = 0;
    auto wheel = [&](int16_t delta) {
        w.OnWindowMessage(nullptr, plat::msg::MouseWheel, static_cast<plat::WParam>(uint16_t(delta)) << 16,
                          At(3, 4));
    };
    wheel(-120);
    wheel(60);
    wheel(60);
    wheel(-30);
    wheel(-100);
    EXPECT_EQ(w.wheel, (std::vector<std::vector<int32_t>>{{-1, 3, 4}, {1, 3, 4}, {-1, 3, 4}}));
    EXPECT_EQ(TWidget::WheelRemainder(), -10);
    Mouse mouse{w};
    mouse.Frame(1, 1, 0, 2);
    EXPECT_EQ(w.wheel.back(), (std::vector<int32_t>{2, 1, 1}));
}

// A press takes the mouse capture of the widget's window and the end of the press gives it back,
// so a release outside the window still reaches the widget; without a window nothing is captured.
TEST(Widget, PressesHoldTheMouseCaptureOfTheWindow) {
    plat::SetHeadless(true);
    {
        TWindow window(u"WidgetCaptureTest");
        window.SetSize(200, 200);
        ASSERT_EQ(window.Create(plat::WindowId::None, 0, nullptr), 0u);
        const plat::WindowId handle = window.GetHandle();
        Events events;
        TWidget top;
        top.Setup(nullptr, &events, 1, 0, 0, 0, 50, 50);
        top.SetWindow(&window);
        struct Step {
            uint32_t message;
            int32_t x, y;
            plat::WindowId capture;
        };
        const Step steps[] = {
            {plat::msg::LButtonDown, 80, 80, plat::WindowId::None},  // a miss takes nothing
            {plat::msg::LButtonDown, 5, 5, handle},
            {plat::msg::LButtonUp, 300, 300, plat::WindowId::None},  // released outside the window
            {plat::msg::RButtonDown, 5, 5, handle},
            {plat::msg::RButtonUp, 6, 6, plat::WindowId::None},
        };
        for (const Step& s : steps) {
            window.HandleMessage(s.message, 0, At(s.x, s.y));
            EXPECT_EQ(plat::GetCapture(), s.capture) << "message " << s.message << " at " << s.x;
        }
        EXPECT_EQ(events.seen, (std::vector<int32_t>{102, 104, 103, 101, 105}));

        TWidget loose;
        loose.Setup(nullptr, &events, 2, 0, 100, 100, 20, 20);
        Mouse mouse{loose};
        mouse.Frame(105, 105, kLeft);
        EXPECT_TRUE(loose.IsPressed());
        EXPECT_EQ(plat::GetCapture(), plat::WindowId::None);

        window.HandleMessage(plat::msg::LButtonDown, 0, At(5, 5));
        window.Destroy();
        EXPECT_EQ(plat::GetCapture(), plat::WindowId::None) << "the window took its capture with it";
    }
    plat::SetHeadless(false);
}

// Headless windows whose messages come through the platform queue, as a running game gets them.
class HookedWidget : public ::testing::Test {
protected:
    void SetUp() override {
        plat::SetHeadless(true);
        for (auto& w : windows_) {
            w = std::make_unique<TWindow>(u"WidgetHookTest");
            w->SetSize(200, 200);
            ASSERT_EQ(w->Create(plat::WindowId::None, 0, nullptr), 0u);
        }
        Pump();
    }
    void TearDown() override {
        for (auto& w : windows_)
            if (w)
                w->Destroy();
        Pump();
        windows_[0].reset();
        windows_[1].reset();
        plat::SetHeadless(false);
    }
    static void Pump() {
        plat::Message m;
        while (plat::PeekMessage(m, true))
            plat::DispatchMessage(m);
    }
    // The last window shown is the active one, which injected events go to.
    TWindow& Active(int i) {
        windows_[i]->Show(plat::show::Show);
        Pump();
        return *windows_[i];
    }
    std::unique_ptr<TWindow> windows_[2];
};

struct TickWidget : TWidget {
    void OnWheel(int32_t notches, int32_t x, int32_t y) override { wheel.push_back({notches, x, y}); }
    void OnInputEnd() override { ++inputEnds; }
    std::vector<std::vector<int32_t>> wheel;
    int inputEnds = 0;
};

TEST_F(HookedWidget, SetWindowMovesTheHookAndTheDestructorRemovesIt) {
    Events events;
    TWindow& a = *windows_[0];
    TWindow& b = *windows_[1];
    auto top = std::make_unique<TickWidget>();
    top->Setup(nullptr, &events, 1, 0, 0, 0, 50, 50);
    TWidget child;
    child.Setup(top.get(), &events, 2, 1, 20, 20, 10, 10);
    child.SetWindow(&a);  // not a top-level widget: hooks nothing, hears through its parent
    EXPECT_EQ(child.GetWindow(), nullptr);
    auto click = [](TWindow& w, int32_t x, int32_t y) {
        w.HandleMessage(plat::msg::LButtonDown, 0, At(x, y));
        w.HandleMessage(plat::msg::LButtonUp, 0, At(x, y));
    };

    click(a, 5, 5);
    EXPECT_TRUE(events.seen.empty()) << "nothing hooked yet";
    top->SetWindow(&a);
    EXPECT_EQ(top->GetWindow(), &a);
    click(a, 5, 5);
    click(a, 25, 25);  // the child, once: the parent covers it and no second hook exists
    EXPECT_EQ(events.seen, (std::vector<int32_t>{102, 100, 104, 202, 200, 204}));

    events.seen.clear();
    top->SetWindow(&b);
    click(a, 5, 5);
    a.CallHooks();
    EXPECT_TRUE(events.seen.empty()) << "the old window is unhooked";
    EXPECT_EQ(top->inputEnds, 0);
    click(b, 5, 5);
    EXPECT_EQ(events.seen, (std::vector<int32_t>{102, 100, 104}));

    // Gone: b's messages and idle ticks must not reach it (the sanitizer build catches a use).
    top.reset();
    events.seen.clear();
    click(b, 5, 5);
    b.CallHooks();
    EXPECT_TRUE(events.seen.empty());
}

// The idle tick gives the first hover of a widget without waiting for the mouse to move, once
// per showing, and always ends the widget's frame.
TEST_F(HookedWidget, IdleTickMovesOnceAtTheCursorOfTheWindow) {
    TWindow& window = Active(0);
    plat::InjectMouseMotion(15, 15);
    Pump();  // the cursor is over the widget before the widget hears anything
    Events events;
    TickWidget w;
    w.Setup(nullptr, &events, 1, 0, 10, 10, 20, 20);
    w.SetWindow(&window);
    window.CallHooks();
    EXPECT_TRUE(w.IsHover());
    EXPECT_EQ(events.seen, (std::vector<int32_t>{110}));
    w.MoveTo(100, 100);  // away from the cursor: later ticks do not look again
    window.CallHooks();
    EXPECT_TRUE(w.IsHover()) << "the first-move flag is spent";
    EXPECT_EQ(events.seen.size(), 1u);
    EXPECT_EQ(w.inputEnds, 2);

    w.SetVisible(false);
    window.CallHooks();
    EXPECT_EQ(w.inputEnds, 2) << "a hidden widget hears no tick";
    w.MoveTo(10, 10);
    w.SetVisible(true);  // input starts afresh: not hovered until the next tick
    EXPECT_FALSE(w.IsHover());
    window.CallHooks();
    EXPECT_TRUE(w.IsHover());
    EXPECT_EQ(events.seen, (std::vector<int32_t>{110, 110}));
    EXPECT_EQ(w.inputEnds, 3);

    plat::InjectMouseMotion(100, 100);
    Pump();
    EXPECT_FALSE(w.IsHover()) << "moves come through the hook";
}

// Wheel messages carry the delta in 1/120 notch and the cursor in screen coordinates.
TEST_F(HookedWidget, TheWheelReachesTheWidgetThroughTheHook) {
    TWindow& window = Active(0);
    TickWidget w;
    w.Setup(nullptr, nullptr, 1, 0, 0, 0, 50, 50);
    w.SetWindow(&window);
    plat::InjectMouseMotion(12, 34);
    Pump();
    plat::Point screen{12, 34};
    ASSERT_TRUE(window.ClientToScreen(screen));
    TWidget::WheelRemainder() = 0;
    struct Step {
        float notches;  // as the mouse turns, 1 away from the user
        std::vector<std::vector<int32_t>> heard;
    };
    const Step steps[] = {
        {-1.0f, {{-1, screen.x, screen.y}}},
        {2.0f, {{2, screen.x, screen.y}}},
        {0.5f, {}},
        {0.5f, {{1, screen.x, screen.y}}},
    };
    for (const Step& s : steps) {
        w.wheel.clear();
        plat::InjectMouseWheel(s.notches);
        Pump();
        EXPECT_EQ(w.wheel, s.heard) << "wheel " << s.notches;
    }
    EXPECT_EQ(TWidget::WheelRemainder(), 0);
}

// A widget joins layer (its layer number + offset) before its children and leaves after them;
// layers the list does not have are passed over, and other objects stay where they are.
TEST(Widget, LayerOperationsSpreadTheTreeOverLayers) {
    TWidget top, sameLayer, higher, deep;
    top.Setup(nullptr, nullptr, 1, 1, 0, 0, 10, 10);
    sameLayer.Setup(&top, nullptr, 2, 1, 0, 0, 10, 10);
    higher.Setup(&top, nullptr, 3, 2, 0, 0, 10, 10);
    deep.Setup(&higher, nullptr, 4, 4, 0, 0, 10, 10);
    Picture other;
    using Layers = std::vector<std::vector<TLayoutItem*>>;
    struct Case {
        int32_t offset;
        Layers added;
    } cases[] = {
        {0, {{}, {&other, &top, &sameLayer}, {&higher}, {}, {&deep}}},
        {2, {{}, {&other}, {}, {&top, &sameLayer}, {&higher}}},  // deep's layer 6 does not exist
        {-1, {{&top, &sameLayer}, {&other, &higher}, {}, {&deep}, {}}},
        {-2, {{&higher}, {&other}, {&deep}, {}, {}}},  // layer -1 is passed over
    };
    auto contents = [](TLayerList& list) {
        Layers out;
        for (size_t i = 0; i < list.LayerCount(); ++i)
            out.emplace_back(list.GetLayer(i).begin(), list.GetLayer(i).end());
        return out;
    };
    for (const Case& c : cases) {
        TLayerList layers;
        layers.SetLayout(100, 100, 5);
        layers.AddToLayer(1, &other);
        top.AddToLayers(layers, c.offset);
        EXPECT_EQ(contents(layers), c.added) << "offset " << c.offset;
        top.RemoveFromLayers(layers, c.offset);
        EXPECT_EQ(contents(layers), (Layers{{}, {&other}, {}, {}, {}})) << "offset " << c.offset;
    }
}

TEST(Widget, ParentsAndChildrenDetachCleanly) {
    auto parent = std::make_unique<TWidget>();
    TWidget a, b;
    a.SetParent(parent.get());
    b.SetParent(parent.get());
    b.SetParent(&a);
    EXPECT_EQ(parent->Children().size(), 1u);
    EXPECT_EQ(a.Children().size(), 1u);
    parent.reset();
    EXPECT_EQ(a.GetParent(), nullptr);
    EXPECT_EQ(b.GetParent(), &a);
    a.RemoveAllChildren();
    EXPECT_EQ(b.GetParent(), nullptr);
}

}  // namespace
