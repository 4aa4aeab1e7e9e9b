// The click that brings our window to the front reaches it first as a mouse-activate message.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "platform/input_events.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/sdl_window_internal.h"
#include "platform/window.h"

namespace {

// Globals because the window procedure is a plain function that cannot reach the fixture. SetUp
// clears them before each test, and each step clears them again before its click.
std::vector<plat::LParam> g_activations;
std::vector<uint32_t> g_order;

plat::LResult ActivationProc(plat::WindowId w, uint32_t m, plat::WParam wp, plat::LParam lp) {
    if (m == plat::msg::MouseActivate)
        g_activations.push_back(lp);
    if (m == plat::msg::MouseActivate || m == plat::msg::LButtonDown || m == plat::msg::RButtonDown)
        g_order.push_back(m);
    return plat::DefaultWindowProc(w, m, wp, lp);
}

// Runs the queue dry. Injected input has to pass through here before the tests look at what
// ActivationProc recorded.
void Pump() {
    plat::Message m;
    while (plat::PeekMessage(m))
        plat::DispatchMessage(m);
}

class MouseActivation : public ::testing::Test {
protected:
    // A skip here still runs TearDown, which is why window_ starts as None and is checked before
    // it is destroyed.
    void SetUp() override {
        plat::SetHeadless(false);
        if (!plat::detail::EnsureSdlVideo())
            GTEST_SKIP() << "no SDL video driver";
        plat::RegisterWindowClass(u"ActivationClass", ActivationProc, 0);
        plat::CreateWindowParams p;
        p.className = u"ActivationClass";
        p.width = 320;
        p.height = 240;
        window_ = plat::CreateWindow(p);
        ASSERT_NE(window_, plat::WindowId::None);
        plat::ShowWindow(window_, plat::show::Show);
        plat::WatchMouseActivation();
        // The dummy driver hands out no focus: give it, with the click that comes with it.
        plat::InjectFocus(true, window_);
        // This click uses up the activation that comes with the first focus, so the test starts in
        // a window that is already active, with empty records.
        plat::InjectMouseButton(SDL_BUTTON_LEFT, true, 1, 1, window_);
        plat::InjectMouseButton(SDL_BUTTON_LEFT, false, 1, 1, window_);
        Pump();
        ASSERT_EQ(plat::GetForegroundWindow(), window_);
        g_activations.clear();
        g_order.clear();
    }
    void TearDown() override {
        if (window_ != plat::WindowId::None)
            plat::DestroyWindow(window_);
        Pump();
    }
    plat::WindowId window_ = plat::WindowId::None;
};

TEST_F(MouseActivation, OnlyTheClickThatActivatesIsAnnounced) {
    struct Step {
        const char* what;
        bool loseFirst;  // another window takes the focus first
        bool gain;       // the focus comes back just before the click
        bool keyBetween;
        int button;
        bool announced;
    };
    // The steps run in order on one window and lean on each other: "the next click is plain" means
    // something only because the step before it has just activated the window.
    const Step steps[] = {
        {"click in the active window", false, false, false, SDL_BUTTON_LEFT, false},
        {"focus, then the click", true, true, false, SDL_BUTTON_LEFT, true},
        {"the next click is plain", false, false, false, SDL_BUTTON_LEFT, false},
        {"focus by keyboard, then a click", true, true, true, SDL_BUTTON_LEFT, false},
        {"a click while behind", true, false, false, SDL_BUTTON_RIGHT, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.loseFirst) {
            plat::InjectFocus(false, window_);
            Pump();
        }
        if (s.gain)
            plat::InjectFocus(true, window_);
        if (s.keyBetween)
            plat::InjectKey(SDL_SCANCODE_TAB, true, window_);
        // Cleared after the focus changes and just before the click, so the counts below cover the
        // click alone.
        g_activations.clear();
        g_order.clear();
        plat::InjectMouseButton(s.button, true, 10, 10, window_);
        plat::InjectMouseButton(s.button, false, 10, 10, window_);
        Pump();
        ASSERT_EQ(g_activations.size(), s.announced ? 1u : 0u);
        if (s.announced) {
            uint32_t message = s.button == SDL_BUTTON_LEFT ? plat::msg::LButtonDown : plat::msg::RButtonDown;
            // The low word of the lParam says where the click hit, the high word which button
            // message follows. The whole g_order is compared, so the announcement must come once
            // and before the button message.
            EXPECT_EQ(plat::LowWord(static_cast<uintptr_t>(g_activations[0])), plat::kHitClient);
            EXPECT_EQ(plat::HighWord(static_cast<uintptr_t>(g_activations[0])), message);
            EXPECT_EQ(g_order, (std::vector<uint32_t>{plat::msg::MouseActivate, message}));
        }
        // Lets Tab go so that it is not still held in the next step.
        if (s.keyBetween)
            plat::InjectKey(SDL_SCANCODE_TAB, false, window_);
        // Brings the window back after the step that clicks while behind. After the other steps it
        // already has the focus, and this repeated gain must not make the next click count as an
        // activation.
        plat::InjectFocus(true, window_);
        Pump();
    }
}

// No release is ever injected for the key or the button, so only the loss of focus can have
// cleared them.
TEST(InputFocus, LosingTheFocusReleasesKeysAndButtons) {
    ASSERT_TRUE(plat::InjectFocus(true));
    plat::MouseButtonsDown();  // forgets the clicks of the tests before
    plat::InjectKey(SDL_SCANCODE_A, true);
    plat::InjectMouseButton(SDL_BUTTON_LEFT, true, 1, 1);
    uint8_t keys[plat::kKeyCodeCount];
    plat::CopyKeyTable(keys);
    EXPECT_EQ(keys[0x1E], plat::kKeyDown);
    EXPECT_EQ(plat::MouseButtonsDown(), plat::kMouseLeft);
    // The epoch lets a reader notice a loss even when the focus is back before it looks. Only a
    // change is checked, not its size.
    uint32_t epoch = plat::InputFocusEpoch();
    plat::InjectFocus(false);
    EXPECT_FALSE(plat::HasInputFocus());
    EXPECT_NE(plat::InputFocusEpoch(), epoch);
    plat::CopyKeyTable(keys);
    EXPECT_EQ(keys[0x1E], 0);
    EXPECT_EQ(plat::MouseButtonsDown(), 0u);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

}  // namespace
