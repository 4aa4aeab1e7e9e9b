// The input manager driven from SDL events as a desktop would send them: a real (dummy-driver)
// window, keys, mouse and focus pushed into SDL's queue, a virtual pad, and the application's
// message pump in between; record 0 is checked frame by frame.
#include <functional>
#include <vector>

#include "core/window.h"
#include "graphics/display_device.h"
#include "input_test_util.h"
#include "media/input_manager.h"
#include "platform/window.h"

namespace {

void PumpMessages() {
    plat::Message m;
    while (plat::PeekMessage(m, true))
        plat::DispatchMessage(m);
}

class InputEndToEnd : public InputTest {
protected:
    void SetUp() override {
        // Not headless: SDL's dummy video driver gives a real SDL window with its own events.
        plat::SetHeadless(false);
        window_ = std::make_unique<TWindow>(u"InputEndToEnd");
        window_->SetSize(640, 480);
        if (window_->Create(plat::WindowId::None, 0, nullptr) != 0)
            GTEST_SKIP() << "no SDL video";
        window_->Show(plat::show::Show);
        PumpMessages();
    }
    void TearDown() override {
        window_.reset();
        PumpMessages();
        InputTest::TearDown();
    }
    std::unique_ptr<TWindow> window_;
};

TEST_F(InputEndToEnd, RecordZeroFollowsKeysPadAndMouseOverScriptedFrames) {
    plat::VirtualJoystick& pad = Plug("End-to-end pad", 2, 12, 1);
    const plat::WindowId w = window_->GetHandle();
    auto key = [w](uint8_t code, bool down) { plat::InjectKey(plat::ScancodeForKeyCode(code), down, w); };
    auto click = [w](bool down) { plat::InjectMouseButton(1, down, 100, 100, w); };

    TMouseInput m;
    ASSERT_TRUE(m.AttachWindow(nullptr, window_.get(), kInputModePoll, 2));
    TInputDevice& d = *m.devices[0];
    ASSERT_TRUE(d.SetKeyMapEntry(0 * 4, DIK_UP));
    ASSERT_TRUE(d.SetKeyMapEntry(0 * 4 + 1, DIK_K));
    ASSERT_TRUE(d.SetKeyMapEntry(4 * 4, DIK_Z));
    ASSERT_TRUE(d.SelectJoystick(1));

    constexpr uint32_t U = kButtonUp, R = kButtonRight, A = 0x10, L = kMouseButtonLeft;
    struct Frame {
        std::function<void()> events;
        uint32_t held, pressed, released, repeat;
    };
    const Frame frames[] = {
        /* 1 */ {[&] { plat::InjectFocus(true, w); }, 0, 0, 0, 0},
        /* 2 */ {[&] { key(DIK_UP, true); }, U, U, 0, U},
        /* 3 */ {[&] { key(DIK_K, true); }, U, 0, 0, 0},  // a second key of the same button
        /* 4 */ {[&] { pad.SetAxis(0, 32767); }, U | R, R, 0, R},
        /* 5 */ {[&] { pad.SetButton(0, true); }, U | R | A, A, 0, A},
        /* 6 */ {[&] { click(true); }, U | R | A | L, L, 0, 0},
        /* 7 */ {[&] { key(DIK_UP, false); }, U | R | A | L, 0, 0, 0},
        /* 8 */ {[&] { key(DIK_K, false); }, R | A | L, 0, U, 0},
        /* 9 */ {[] {}, R | A | L, 0, 0, 0},
        /* 10 */ {[] {}, R | A | L, 0, 0, 0},
        /* 11 */ {[] {}, R | A | L, 0, 0, 0},
        /* 12 */ {[] {}, R | A | L, 0, 0, R},      // right held since frame 4: its 9th frame
        /* 13 */ {[] {}, R | A | L, 0, 0, A | L},  // the shared counter's 9th frame
        /* 14 */ {[] {}, R | A | L, 0, 0, R},
        // Another program takes the focus: keyboard, pad and mouse all read as nothing.
        /* 15 */
        {[&] {
             plat::InjectFocus(false, w);
             click(false);
         },
         0, 0, R | A | L, 0},
        // The click that brings the window back is swallowed; the lost devices recover a
        // frame later.
        /* 16 */
        {[&] {
             plat::InjectFocus(true, w);
             click(true);
         },
         0, 0, 0, 0},
        /* 17 */ {[] {}, R | A, R | A, 0, R | A},
        /* 18 */ {[&] { click(false); }, R | A, 0, 0, 0},
        /* 19 */
        {[&] {
             click(true);
             pad.SetAxis(0, 0);
         },
         A | L, L, R, 0},
        /* 20 */
        {[&] {
             click(false);
             pad.SetButton(0, false);
         },
         0, 0, A | L, 0},
    };
    int n = 0;
    for (const Frame& f : frames) {
        ++n;
        f.events();
        PumpMessages();
        m.Update();
        const TInputRecord& r = m.records[0];
        EXPECT_EQ(r.state.buttons, f.held) << "frame " << n;
        EXPECT_EQ(r.pressed.buttons, f.pressed) << "frame " << n;
        EXPECT_EQ(r.released.buttons, f.released) << "frame " << n;
        EXPECT_EQ(r.repeat.buttons, f.repeat) << "frame " << n;
        EXPECT_EQ(m.records[1].state.buttons, 0u) << "frame " << n;
    }
}

TEST_F(InputEndToEnd, CursorAndWheelComeFromTheWindow) {
    TMouseInput m;
    ASSERT_TRUE(m.AttachWindow(nullptr, window_.get(), kInputModePoll, 1));
    const plat::WindowId w = window_->GetHandle();
    plat::InjectFocus(true, w);
    plat::InjectMouseMotion(320, 240, w);
    plat::InjectMouseWheel(1, w);
    plat::InjectMouseWheel(1, w);
    PumpMessages();
    m.Update();
    EXPECT_EQ(m.cursorX, 320);
    EXPECT_EQ(m.cursorY, 240);
    EXPECT_TRUE(m.cursorMoved);
    EXPECT_EQ(m.wheelNotches, 2);
    plat::InjectMouseWheel(-1, w);
    PumpMessages();
    m.Update();
    EXPECT_FALSE(m.cursorMoved);
    EXPECT_EQ(m.previousCursorX, 320);
    EXPECT_EQ(m.wheelNotches, -1);
}

// Smooth wheels and touchpads scroll in fractions of a notch; the fractions add up, down to
// what is below 1/120 of a notch, instead of being dropped.
TEST_F(InputEndToEnd, FractionalWheelStepsAddUpToNotches) {
    TMouseInput m;
    ASSERT_TRUE(m.AttachWindow(nullptr, window_.get(), kInputModePoll, 1));
    const plat::WindowId w = window_->GetHandle();
    struct Case {
        std::vector<float> steps;  // wheel events before one Update
        int32_t notches;
    };
    const Case cases[] = {
        {{0.5f}, 0},
        {{0.5f}, 1},  // 60 + 60
        {{-1.0f}, -1},
        {{0.25f, 0.25f, 0.25f}, 0},
        {{0.25f}, 1},
        {std::vector<float>(7, 1.0f / 7), 1},  // 17.14 each: 17 alone would make 119
        {std::vector<float>(7, -1.0f / 7), -1},
    };
    for (const Case& c : cases) {
        for (float step : c.steps)
            plat::InjectMouseWheel(step, w);
        PumpMessages();
        m.Update();
        EXPECT_EQ(m.wheelNotches, c.notches) << c.steps.size() << " steps of " << c.steps[0];
    }
}

// The picture is scaled into the window, or into the whole screen, with its aspect ratio kept;
// the cursor still comes back in the game's coordinates, also through a full-screen owner.
TEST_F(InputEndToEnd, CursorComesBackInGameCoordinatesWhenThePictureIsScaled) {
    struct Owner : TInputOwner {
        TWindow* main = nullptr;
        bool windowed = true;
        TWindow* GetMainWindow() override { return main; }
        bool IsWindowed() override { return windowed; }
    };
    const plat::WindowId w = window_->GetHandle();
    plat::InjectFocus(true, w);
    auto cursorAt = [&](TMouseInput& m, int x, int y) {
        plat::InjectMouseMotion(x, y, w);
        PumpMessages();
        m.Update();
        return std::vector<int32_t>{m.cursorX, m.cursorY};
    };
    {
        TDisplayDevice display;
        ASSERT_EQ(display.OpenMode(w, false, 640, 480, 32), kDisplayOk);
        // Twice the size, with 20 pixels of bars above and below.
        plat::Rect outer, client;
        ASSERT_TRUE(plat::GetWindowRect(w, outer));
        ASSERT_TRUE(plat::GetClientRect(w, client));
        plat::MoveWindow(w, outer.left, outer.top, 1280 + outer.Width() - client.Width(),
                         1000 + outer.Height() - client.Height(), false);
        PumpMessages();
        ASSERT_TRUE(plat::GetClientRect(w, client));
        ASSERT_EQ(client.Width(), 1280);
        ASSERT_EQ(client.Height(), 1000);
        ASSERT_TRUE(display.Present(false));
        TMouseInput m;
        ASSERT_TRUE(m.AttachWindow(nullptr, window_.get(), kInputModePoll, 1));
        EXPECT_EQ(cursorAt(m, 640, 500), (std::vector<int32_t>{320, 240}));
        EXPECT_EQ(cursorAt(m, 1279, 979), (std::vector<int32_t>{639, 479}));
        EXPECT_EQ(cursorAt(m, 0, 20), (std::vector<int32_t>{0, 0}));
        Owner owner;
        owner.main = window_.get();
        ASSERT_TRUE(m.Attach(nullptr, &owner, kInputModePoll, 1));
        EXPECT_EQ(cursorAt(m, 640, 500), (std::vector<int32_t>{320, 240}));
        display.Close(true);
    }
    {
        TDisplayDevice display;
        ASSERT_EQ(display.OpenMode(w, true, 640, 480, 32), kDisplayOk);
        PumpMessages();
        ASSERT_TRUE(display.Present(false));
        plat::Rect client;
        ASSERT_TRUE(plat::GetClientRect(w, client));
        Owner owner;
        owner.main = window_.get();
        owner.windowed = false;
        TMouseInput m;
        ASSERT_TRUE(m.Attach(nullptr, &owner, kInputModePoll, 1));
        EXPECT_EQ(cursorAt(m, client.Width() / 2, client.Height() / 2), (std::vector<int32_t>{320, 240}))
            << "screen " << client.Width() << "x" << client.Height();
        display.Close(true);
    }
}

}  // namespace
