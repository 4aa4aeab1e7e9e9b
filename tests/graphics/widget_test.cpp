#include "graphics/widget.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/window.h"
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
    EXPECT_FALSE(low.HitTest(30, 30));     // under a higher layer, though not a sibling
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
