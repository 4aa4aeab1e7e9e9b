#include <chrono>
#include <thread>

#include "core/window.h"
#include "input_test_util.h"
#include "media/input_manager.h"
#include "platform/window.h"

namespace {

// Hands every waiting window message to its window, as the application's loop does.
void PumpMessages() {
    plat::Message m;
    while (plat::PeekMessage(m, true))
        plat::DispatchMessage(m);
}

plat::WParam WheelWParam(int delta) { return static_cast<plat::WParam>(static_cast<uint16_t>(delta)) << 16; }

// Headless: a shown window is the active one at once.
class InputManager : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        window_ = std::make_unique<TWindow>(u"InputManagerTest");
        window_->SetSize(640, 480);
        ASSERT_EQ(window_->Create(plat::WindowId::None, 0, nullptr), 0u);
        window_->Show(plat::show::Show);
        PumpMessages();
        ASSERT_EQ(plat::GetForegroundWindow(), window_->GetHandle());
    }
    void TearDown() override {
        manager_.reset();
        if (window_)
            window_->Destroy();
        PumpMessages();
        InputTest::TearDown();
    }
    TMouseInput& Attach(int32_t mode = kInputModePoll, int count = 2) {
        manager_ = std::make_unique<TMouseInput>();
        EXPECT_TRUE(manager_->AttachWindow(nullptr, window_.get(), mode, count));
        return *manager_;
    }
    std::unique_ptr<TWindow> window_;
    std::unique_ptr<TMouseInput> manager_;
};

TEST_F(InputManager, WheelGathersNotchesOf120) {
    TMouseInput& m = Attach();
    struct Case {
        std::vector<int> deltas;  // wheel messages before one Update
        int32_t notches;
    };
    const Case cases[] = {
        {{60}, 0},
        {{60}, 1},  // two halves make one notch, at the second message
        {{-120}, -1},
        {{}, 0},  // a frame without messages has none
        {{120, 120, 120}, 3},
        {{-60}, 0},
        {{-60}, -1},  // the remainder keeps its half
        {{200}, 1},
        {{40}, 1},
    };
    for (const Case& c : cases) {
        for (int d : c.deltas)
            window_->HandleMessage(plat::msg::MouseWheel, WheelWParam(d), 0);
        m.Update();
        EXPECT_EQ(m.wheelNotches, c.notches) << "case " << (&c - cases);
    }
}

TEST_F(InputManager, TheActivatingClickIsSwallowedUntilAllButtonsAreUp) {
    TMouseInput& m = Attach();
    // A mouse-activate for a click outside the client area changes nothing.
    window_->HandleMessage(plat::msg::MouseActivate, 0, plat::MakeLParam(2, plat::msg::LButtonDown));
    EXPECT_FALSE(m.waitForRelease);
    window_->HandleMessage(plat::msg::MouseActivate, 0,
                           plat::MakeLParam(plat::kHitClient, plat::msg::LButtonDown));
    struct Frame {
        int button;  // SDL button to press (+) or release (-), 0 none
        uint32_t mouse;
    };
    const Frame frames[] = {
        {+1, 0},
        {+3, 0},
        {-1, 0},
        {0, 0},
        {-3, 0},  // held from the activation: swallowed
        {+3, kMouseButtonRight},
        {+2, kMouseButtonRight | kMouseButtonMiddle},
        {-3, kMouseButtonMiddle},
        {-2, 0},
    };
    for (const Frame& f : frames) {
        if (f.button != 0)
            plat::InjectMouseButton(f.button > 0 ? f.button : -f.button, f.button > 0, 5, 5);
        PumpMessages();
        m.Update();
        EXPECT_EQ(m.records[0].state.buttons, f.mouse);
        EXPECT_EQ(m.records[1].state.buttons, 0u);  // mouse bits only for player 0
    }
}

TEST_F(InputManager, NoMouseBitsWhileAnotherWindowIsInFront) {
    TMouseInput& m = Attach();
    plat::InjectMouseButton(1, true, 5, 5);
    PumpMessages();
    m.Update();
    EXPECT_EQ(m.records[0].state.buttons, kMouseButtonLeft);
    EXPECT_EQ(m.records[0].pressed.buttons, kMouseButtonLeft);

    TWindow front(u"InputManagerFront");
    front.SetSize(100, 100);
    ASSERT_EQ(front.Create(plat::WindowId::None, 0, nullptr), 0u);
    front.Show(plat::show::Show);
    PumpMessages();
    m.Update();
    EXPECT_EQ(m.records[0].state.buttons, 0u);
    EXPECT_EQ(m.records[0].released.buttons, kMouseButtonLeft);
    EXPECT_EQ(m.ReadButtons(), 0u);
    front.Destroy();
    plat::InjectMouseButton(1, false, 5, 5);
    PumpMessages();
}

TEST_F(InputManager, DevicesStartWithFreshMapsAndNoController) {
    plat::VirtualJoystick& pad = Plug();
    TMouseInput& m = Attach(kInputModePoll, 2);
    ASSERT_EQ(m.devices.size(), 2u);
    ASSERT_EQ(m.records.size(), 2u);
    for (auto& d : m.devices) {
        EXPECT_EQ(d->CurrentKeyMap()->joystick, 0);
        EXPECT_EQ(d->CurrentKeyMap()->pairs[0].bits, 0u);
    }
    pad.SetButton(0, true);
    Key(DIK_Z, true);
    m.Update();
    m.Update();
    EXPECT_EQ(m.records[0].state.buttons, 0u);
    EXPECT_EQ(m.keyboard.current[DIK_Z], 0x80);  // the raw bytes are there all the same

    ASSERT_TRUE(m.devices[0]->SelectJoystick(1));
    ASSERT_TRUE(m.devices[0]->SetKeyMapEntry(4 * 5, DIK_Z));
    m.Update();  // acquires the pad
    m.Update();
    EXPECT_EQ(m.records[0].state.buttons, 0x10u | 0x20u);
    EXPECT_EQ(m.records[1].state.buttons, 0u);
    Key(DIK_Z, false);

    // Reset clears every record and the keyboard bytes.
    m.Reset();
    EXPECT_EQ(m.records[0].state.buttons, 0u);
    EXPECT_EQ(m.records[0].pressed.buttons, 0u);
    EXPECT_EQ(m.keyboard.current[DIK_Z], 0);

    EXPECT_TRUE(m.SetDevices(0));
    EXPECT_TRUE(m.devices.empty());
    EXPECT_FALSE(m.Update());  // only the cursor and wheel
}

TEST_F(InputManager, ModeOneTakesOneQueuedSamplePerUpdate) {
    TMouseInput& m = Attach(kInputModeSample, 2);
    ASSERT_TRUE(m.devices[0]->SetKeyMapEntry(0, DIK_K));
    EXPECT_EQ(m.PendingSamples(), 0);
    EXPECT_FALSE(m.Update());

    // Let the device acquire the keyboard first; then three samples: K down, down, up.
    m.Sample(0);
    m.Update();
    Key(DIK_K, true);
    m.Sample(1);
    m.Sample(2);
    Key(DIK_K, false);
    m.Sample(3);
    EXPECT_EQ(m.PendingSamples(), 3);
    EXPECT_TRUE(m.Update());
    EXPECT_EQ(m.PendingSamples(), 2);
    EXPECT_EQ(m.records[0].state.buttons, kButtonUp);
    EXPECT_EQ(m.keyboard.pressed[DIK_K], 0x80);
    EXPECT_TRUE(m.Update());
    EXPECT_EQ(m.records[0].repeat.buttons, 0u);
    EXPECT_TRUE(m.Update());
    EXPECT_EQ(m.records[0].released.buttons, kButtonUp);
    EXPECT_FALSE(m.Update());

    // Frames that fall behind keep only the newest samples.
    for (size_t i = 0; i < kMaxQueuedSamples + 10; ++i)
        m.Sample(0);
    EXPECT_EQ(m.PendingSamples(), static_cast<int>(kMaxQueuedSamples));
}

TEST_F(InputManager, ModeOneSamplesOnItsThreadOnlyWhileResumed) {
    TMouseInput& m = Attach(kInputModeSample, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(m.PendingSamples(), 0);  // paused until Resume
    EXPECT_TRUE(m.Resume());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (m.PendingSamples() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(m.PendingSamples(), 2);
    EXPECT_TRUE(m.Pause());

    m.SetMode(kInputModePoll);
    EXPECT_EQ(m.PendingSamples(), 1);
    EXPECT_FALSE(m.Resume());  // no thread in mode 0
    m.SetMode(7);
    EXPECT_EQ(m.PendingSamples(), 0);
    EXPECT_FALSE(m.Update());
}

struct FakeOwner : TInputOwner {
    TWindow* main = nullptr;
    bool windowed = true;
    TWindow* GetMainWindow() override { return main; }
    bool IsWindowed() override { return windowed; }
};

// The sampling thread asks which window is in front while the main thread hands the focus
// around; run under the thread sanitizer this shows the two meet safely.
TEST_F(InputManager, ModeOneSamplesWhileTheFocusMoves) {
    TMouseInput& m = Attach(kInputModeSample, 1);
    EXPECT_TRUE(m.Resume());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (int i = 0; (i < 40 || m.PendingSamples() < 4) && std::chrono::steady_clock::now() < deadline; ++i) {
        plat::InjectFocus(i % 2 != 0, window_->GetHandle());
        PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(m.Pause());
    EXPECT_GE(m.PendingSamples(), 4);
}

TEST_F(InputManager, AttachingNeedsAWindow) {
    TMouseInput m;
    FakeOwner owner;
    EXPECT_FALSE(m.Attach(nullptr, nullptr, 0, 2));
    EXPECT_FALSE(m.Attach(nullptr, &owner, 0, 2));
    EXPECT_FALSE(m.AttachWindow(nullptr, nullptr, 0, 2));
    EXPECT_TRUE(m.devices.empty());
    EXPECT_EQ(m.GetWindow(), nullptr);
    EXPECT_EQ(m.ReadButtons(), 0u);

    owner.main = window_.get();
    ASSERT_TRUE(m.Attach(nullptr, &owner, 0, 2));
    EXPECT_EQ(m.GetWindow(), window_.get());
    EXPECT_EQ(m.devices.size(), 2u);
    // The hook sits on the owner's window.
    window_->HandleMessage(plat::msg::MouseWheel, WheelWParam(-240), 0);
    m.Update();
    EXPECT_EQ(m.wheelNotches, -2);
    m.Detach();
    EXPECT_TRUE(m.devices.empty());
    window_->HandleMessage(plat::msg::MouseWheel, WheelWParam(-240), 0);
    m.Update();
    EXPECT_EQ(m.wheelNotches, 0);
}

}  // namespace
