// TWindow: placement arithmetic, creation and its placement, message routing, hooks, and the
// current message surviving nested messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/window.h"
#include "platform/message_box.h"
#include "platform/platform.h"

namespace {

constexpr int32_t kUseDefault = plat::kUseDefault;

TEST(FitWindowToScreenTest, PlacementTable) {
    // A window with a 4/30/4/4 frame around its client: outer = client + (8, 34).
    const plat::Rect window{100, 100, 748, 614};
    const plat::Rect client{0, 0, 640, 480};
    // x and y are the requested outer corner, cw and ch the client size, sw and sh the screen. The
    // wanted result is the outer rectangle and whether it fits on both axes.
    struct Case {
        const char* what;
        int32_t x, y;
        uint32_t cw, ch;
        int32_t sw, sh;
        bool centre;
        TWindowFit want;
    } cases[] = {
        {"fits where asked", 10, 20, 640, 480, 1920, 1010, false, {10, 20, 648, 514, true}},
        {"pulled back from the right and bottom",
         1800,
         900,
         640,
         480,
         1920,
         1010,
         false,
         {1272, 496, 648, 514, true}},
        {"too large: at 0,0 and not fitting",
         50,
         50,
         2000,
         1200,
         1920,
         1010,
         false,
         {0, 0, 2008, 1234, false}},
        {"negative x is a huge unsigned: ends at the right edge",
         -200,
         10,
         92,
         100,
         1920,
         1010,
         false,
         {1820, 10, 100, 134, true}},
        {"stored default position 0x80000000",
         kUseDefault,
         kUseDefault,
         640,
         480,
         1920,
         1010,
         false,
         {1272, 496, 648, 514, true}},
        {"zero client size keeps the current outer size",
         0,
         0,
         0,
         0,
         1920,
         1010,
         false,
         {0, 0, 648, 514, true}},
        {"centred", 0, 0, 640, 480, 1920, 1010, true, {636, 248, 648, 514, true}},
        {"centred but larger: unsigned halving, then clamped to 0",
         0,
         0,
         2000,
         480,
         1920,
         1010,
         true,
         {0, 248, 2008, 514, false}},
    };
    // Each axis is worked out by itself. Asking for x 1800 with an outer width of 640 + 8 = 648
    // passes the right edge, so x becomes 1920 - 648 = 1272. Centring gives (1920 - 648) / 2 =
    // 636. In the last row only the width is too large: x ends at 0 while y is still centred at
    // (1010 - 514) / 2 = 248, and fits is false.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TWindowFit got = FitWindowToScreen(c.x, c.y, c.cw, c.ch, window, client, c.sw, c.sh, c.centre);
        EXPECT_EQ(got.x, c.want.x);
        EXPECT_EQ(got.y, c.want.y);
        EXPECT_EQ(got.width, c.want.width);
        EXPECT_EQ(got.height, c.want.height);
        EXPECT_EQ(got.fits, c.want.fits);
    }
}

struct Seen {
    uint32_t message;
    plat::WParam wParam;
};

// A window that records its handlers and can be told to refuse or to nest messages.
class ProbeWindow : public TWindow {
public:
    ProbeWindow() : TWindow(u"ProbeWindowClass") {}
    // The window has to go here, while this class's overrides and recording vectors still exist;
    // once the base destructor runs they are gone. The handle is None after a close or a failed
    // Create, and then there is nothing left to destroy.
    ~ProbeWindow() override {
        if (GetHandle() != plat::WindowId::None)
            Destroy();
    }
    using TWindow::height;
    using TWindow::width;
    using TWindow::x;
    using TWindow::y;

    // Runs inside Create, before the final placement, so the rectangle kept here is the one the
    // window was created with. Returning -1 makes Create fail.
    plat::LResult OnCreate() override {
        GetWindowRect(rectAtCreate);
        return refuseCreate ? -1 : 0;
    }
    // A second chance to refuse, after OnCreate has accepted the window; false also makes Create
    // fail.
    bool OnCreated() override { return !refuseCreated; }
    // The box opens while the close message is still being handled, so its own messages are nested
    // inside that one before the default close runs.
    plat::LResult OnClose() override {
        if (askOnClose)
            MessageBox(u"close?", plat::mb::YesNo);
        return TWindow::OnClose();
    }
    void OnMouseWheel(uint16_t keys, uint16_t delta, uint16_t, uint16_t) override {
        wheelKeys = keys;
        wheelDelta = delta;
    }
    void OnKeyDown(plat::WParam key, plat::LParam) override { keysDown.push_back(key); }
    void OnMessageBoxOpen() override { handled.push_back(plat::msg::MessageBoxOpen); }
    void OnMessageBoxClose() override { handled.push_back(plat::msg::MessageBoxClose); }
    // Records the call and then passes it on, so that recording does not replace the base class's
    // handling.
    void OnMinimized() override {
        handled.push_back(plat::msg::Size);
        TWindow::OnMinimized();
    }

    bool refuseCreate = false;
    bool refuseCreated = false;
    bool askOnClose = false;
    plat::Rect rectAtCreate;
    uint16_t wheelKeys = 0, wheelDelta = 0;
    std::vector<plat::WParam> keysDown;
    // Holds only the message box and minimise notifications, in call order; other messages leave
    // no entry.
    std::vector<uint32_t> handled;
};

class TWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::SetHeadless(true);
        // Clears messages that an earlier test may have left in the queue, so they do not reach
        // this test's windows.
        Drain();
    }
    void TearDown() override {
        // The answerer may capture a test's locals by reference, so it must not stay installed
        // after the test ends.
        plat::SetMessageBoxAnswerer(nullptr);
        Drain();
    }
    static void Drain() {
        plat::Message m;
        // Dispatching may queue further messages; the loop takes those as well and stops only when
        // the queue is empty.
        while (plat::PeekMessage(m))
            plat::DispatchMessage(m);
    }
};

TEST_F(TWindowTest, CreateAsksForHeightPlus100ThenCentresTheClientSize) {
    ProbeWindow w;
    w.SetSize(640, 480);
    ASSERT_EQ(w.Create(plat::WindowId::None, 0, nullptr), 0u);
    // The creation rectangle is 480 + 100 = 580 high, while the client checks below see the size
    // after the final placement.
    EXPECT_EQ(w.rectAtCreate.Height(), 580) << "height + 100 goes to the window's creation";
    plat::Rect client, outer;
    w.GetClientRect(client);
    w.GetWindowRect(outer);
    EXPECT_EQ(client.Width(), 640);
    EXPECT_EQ(client.Height(), 480);
    int32_t sw, sh;
    // The screen size is asked of the platform, so the centring checks hold whatever size it
    // reports.
    plat::GetFullScreenClientSize(sw, sh);
    EXPECT_EQ(outer.left, (sw - outer.Width()) / 2);
    EXPECT_EQ(outer.top, (sh - outer.Height()) / 2);

    ProbeWindow placed;
    // Only x is pulled back: the unusual value affects one axis, and y stays at the 30 that was
    // asked for.
    placed.SetPosition(-200, 30);
    placed.SetSize(100, 100);
    ASSERT_EQ(placed.Create(plat::WindowId::None, 0, nullptr), 0u);
    placed.GetWindowRect(outer);
    EXPECT_EQ(outer.right, sw) << "a negative x ends at the right edge";
    EXPECT_EQ(outer.top, 30);
}

// Without SetSize, Create leaves the window with the corner and width it already had in OnCreate.
// The height is not compared.
TEST_F(TWindowTest, DefaultWidthIsNeitherCentredNorFitted) {
    ProbeWindow w;
    ASSERT_EQ(w.Create(plat::WindowId::None, 0, nullptr), 0u);
    plat::Rect at, outer;
    at = w.rectAtCreate;
    w.GetWindowRect(outer);
    EXPECT_EQ(outer.left, at.left);
    EXPECT_EQ(outer.top, at.top);
    EXPECT_EQ(outer.Width(), at.Width());
}

TEST_F(TWindowTest, CreateFailuresGiveTheirCodes) {
    ProbeWindow refused;
    refused.refuseCreate = true;
    EXPECT_EQ(refused.Create(plat::WindowId::None, 0, nullptr), kErrorWindowCreate);
    // A refused window leaves no handle behind, so the probe's destructor does not try to destroy
    // it.
    EXPECT_EQ(refused.GetHandle(), plat::WindowId::None);

    ProbeWindow refusedLate;
    refusedLate.refuseCreated = true;
    EXPECT_EQ(refusedLate.Create(plat::WindowId::None, 0, nullptr), kErrorWindowCreate);

    class Unregistrable : public TWindow {
    public:
        Unregistrable() : TWindow(u"") {}
    } unregistrable;
    EXPECT_EQ(unregistrable.Create(plat::WindowId::None, 0, nullptr), kErrorWindowRegister);
}

struct HookLog {
    std::vector<std::pair<int, uint32_t>> calls;  // (hook number, message)
};

// The data pointer chooses the log, so one function can be registered for several logs. Returning
// 0 lets the message go on to the window's own handler, as the recorded key press shows.
plat::LResult FirstHook(TWindow*, uint32_t m, plat::WParam, plat::LParam, void* data) {
    static_cast<HookLog*>(data)->calls.push_back({1, m});
    return 0;
}
plat::LResult SecondHook(TWindow*, uint32_t m, plat::WParam, plat::LParam, void* data) {
    static_cast<HookLog*>(data)->calls.push_back({2, m});
    return 0;
}

TEST_F(TWindowTest, HooksSeeEveryMessageInListOrderAndRemoveTakesEveryCopy) {
    HookLog log, other;  // outlive the window, whose end the hooks still see
    ProbeWindow w;
    ASSERT_EQ(w.Create(plat::WindowId::None, 0, nullptr), 0u);
    w.AddHook(FirstHook, &log);
    w.AddHook(SecondHook, &log);
    w.AddHook(FirstHook, &other);
    w.AddHook(FirstHook, &log);
    // The list holds first/log, second/log, first/other, first/log. A duplicate is called again,
    // so log receives 1, 2, 1 and the third call lands in other.
    w.HandleMessage(plat::msg::KeyDown, 'A', 0);
    EXPECT_EQ(log.calls, (std::vector<std::pair<int, uint32_t>>{
                             {1, plat::msg::KeyDown}, {2, plat::msg::KeyDown}, {1, plat::msg::KeyDown}}));
    EXPECT_EQ(w.keysDown, (std::vector<plat::WParam>{'A'}));

    // Removal matches the function and the data together and takes both copies, leaving second/log
    // and first/other.
    w.RemoveHook(FirstHook, &log);
    log.calls.clear();
    other.calls.clear();
    // Called outside any message, the hooks are given IdleTick.
    w.CallHooks();
    EXPECT_EQ(log.calls, (std::vector<std::pair<int, uint32_t>>{{2, plat::msg::IdleTick}}));
    EXPECT_EQ(other.calls.size(), 1u) << "same function, other data stays";
}

TEST_F(TWindowTest, MessageBoxIsAnnouncedToHooksAndTheCurrentMessageSurvivesIt) {
    HookLog log;
    ProbeWindow w;
    ASSERT_EQ(w.Create(plat::WindowId::None, 0, nullptr), 0u);
    w.AddHook(FirstHook, &log);
    std::vector<uint32_t> atBox;
    // Stands in for the user. It copies what the hooks have seen at the moment the box is up, so
    // the closing notification is not there yet, and then answers Yes.
    plat::SetMessageBoxAnswerer(
        [&](plat::WindowId owner, const std::u16string&, const std::u16string&, uint32_t) {
            EXPECT_EQ(owner, w.GetHandle());
            for (auto& c : log.calls)
                atBox.push_back(c.second);
            return plat::id::Yes;
        });
    w.askOnClose = true;
    // Kept apart because the window forgets its handle when it is destroyed, and the IsWindow
    // check still needs it.
    plat::WindowId handle = w.GetHandle();
    plat::SendMessage(handle, plat::msg::Close, 0, 0);
    EXPECT_EQ(atBox, (std::vector<uint32_t>{plat::msg::Close, plat::msg::MessageBoxOpen}));
    // Index 2 is read next, so at least three calls must exist. The count is not exact because
    // destroying the window can add more.
    ASSERT_GE(log.calls.size(), 3u);
    EXPECT_EQ(log.calls[2].second, plat::msg::MessageBoxClose);
    EXPECT_EQ(w.handled, (std::vector<uint32_t>{plat::msg::MessageBoxOpen, plat::msg::MessageBoxClose}));
    // The default handling after the box still saw the close message, so the window is gone.
    EXPECT_FALSE(plat::IsWindow(handle));
    EXPECT_EQ(w.GetHandle(), plat::WindowId::None);
}

// The flag limits the nesting to the first system key message and afterwards proves that the hook
// ran.
struct NestingHookData {
    TWindow* window;
    bool nested = false;
};

plat::LResult NestingHook(TWindow* window, uint32_t m, plat::WParam, plat::LParam, void* data) {
    auto* d = static_cast<NestingHookData*>(data);
    if (m == plat::msg::SysKeyDown && !d->nested) {
        d->nested = true;
        // As a mode switch does: the hook moves the window, which sends messages of its own.
        window->HandleMessage(plat::msg::Move, 0, plat::MakeLParam(5, 5));
        window->HandleMessage(plat::msg::Size, plat::size_type::Minimized, 0);
    }
    return 0;
}

TEST_F(TWindowTest, HookNestingMessagesDoesNotRerouteTheMessageBeingDispatched) {
    // Declared before the window so that it is destroyed after it; the hook still reads this data
    // while the window is being torn down.
    NestingHookData data{nullptr};
    ProbeWindow w;
    ASSERT_EQ(w.Create(plat::WindowId::None, 0, nullptr), 0u);
    data.window = &w;
    w.AddHook(NestingHook, &data);
    w.HandleMessage(plat::msg::SysKeyDown, plat::vk::Return, 0x20000001);
    EXPECT_TRUE(data.nested);
    // The nested messages went to their own handlers, and when they returned the outer key message
    // was current again. Had the nested minimise stayed current, it would have been handled a
    // second time here.
    EXPECT_EQ(w.handled, (std::vector<uint32_t>{plat::msg::Size}));  // only the nested minimise
    EXPECT_TRUE(w.keysDown.empty()) << "the system key was not rerouted as something else";
    EXPECT_EQ(w.GetCurrentMessage(), 0u) << "nothing is left current after dispatch";
    EXPECT_TRUE(w.IsInactive());
}

TEST_F(TWindowTest, RoutingOfWheelSizeAndActivationFlags) {
    ProbeWindow w;
    ASSERT_EQ(w.Create(plat::WindowId::None, 0, nullptr), 0u);
    // The wheel amount sits in the high word and the key flags in the low word. Casting to 16 bits
    // first matters: widening -120 directly would fill the bits above with ones.
    const plat::WParam oneNotchDown =
        (static_cast<plat::WParam>(static_cast<uint16_t>(-120)) << 16) | plat::mouse_keys::Shift;
    plat::SendMessage(w.GetHandle(), plat::msg::MouseWheel, oneNotchDown, plat::MakeLParam(10, 20));
    // The amount arrives unsigned, 65536 - 120 = 65416, so a handler that needs the direction has
    // to cast it to a signed 16-bit value.
    EXPECT_EQ(w.wheelDelta, 65416);
    EXPECT_EQ(w.wheelKeys, plat::mouse_keys::Shift);

    plat::SendMessage(w.GetHandle(), plat::msg::Size, plat::size_type::Minimized, 0);
    EXPECT_TRUE(w.IsInactive());
    // The minimise above set the flag, so this checks that a wParam of 0 does not clear it; only
    // the following message with 1 does.
    plat::SendMessage(w.GetHandle(), plat::msg::ActivateApp, 0, 0);
    EXPECT_TRUE(w.IsInactive()) << "deactivation leaves the flag";
    plat::SendMessage(w.GetHandle(), plat::msg::ActivateApp, 1, 0);
    EXPECT_FALSE(w.IsInactive());
    plat::SendMessage(w.GetHandle(), plat::msg::EnterSizeMove, 0, 0);
    EXPECT_TRUE(w.IsSizing());
    plat::SendMessage(w.GetHandle(), plat::msg::ExitSizeMove, 0, 0);
    EXPECT_FALSE(w.IsSizing());

    // These results go back to the sender, so they are part of the behaviour: erasing, mouse
    // activation and power messages answer 1, the rest 0.
    struct Case {
        uint32_t message;
        plat::WParam wParam;
        plat::LResult want;
    } results[] = {
        {plat::msg::EraseBackground, 0, 1}, {plat::msg::MouseActivate, 0, 1},
        {plat::msg::PowerBroadcast, 0, 1},  {plat::msg::KeyDown, 'B', 0},
        {plat::msg::MciNotify, 1, 0},       {plat::msg::QueryNewPalette, 0, 0},
    };
    for (const auto& c : results)
        EXPECT_EQ(plat::SendMessage(w.GetHandle(), c.message, c.wParam, 0), c.want) << c.message;
}

// With no position of its own a window that is sized takes the system's place, centred on its
// display's work area (headless 1920x1040), not the corner that the unset value would clamp to.
TEST_F(TWindowTest, SizedWithNoPositionItIsCentredOnItsDisplay) {
    ProbeWindow w;
    ASSERT_EQ(w.Create(plat::WindowId::None, 0, nullptr), 0u);
    // Sizing a live window places it at once. The outer size is 320 + 8 by 240 + 34, which puts
    // the corner at 796, 383.
    w.SetSize(320, 240);
    plat::Rect outer;
    w.GetWindowRect(outer);
    EXPECT_EQ(outer.Width(), 328);
    EXPECT_EQ(outer.Height(), 274);
    EXPECT_EQ(outer.left, (1920 - 328) / 2);
    EXPECT_EQ(outer.top, (1040 - 274) / 2);
}

TEST_F(TWindowTest, TitleAndPlacementApplyOnceTheWindowExists) {
    ProbeWindow w;
    // Before Create there is no window to change, so the title is kept and applied at creation;
    // the second call changes the live window directly.
    w.SetTitle(u"KSB Player");
    ASSERT_EQ(w.Create(plat::WindowId::None, 0, nullptr), 0u);
    EXPECT_EQ(plat::GetWindowTitle(w.GetHandle()), u"KSB Player");
    w.SetTitle(u"別のタイトル");
    EXPECT_EQ(plat::GetWindowTitle(w.GetHandle()), u"別のタイトル");
    // With a position set first, the later SetSize keeps the corner at 40, 50 and does not centre
    // the window.
    w.SetPosition(40, 50);
    w.SetSize(320, 240);
    plat::Rect outer, client;
    // Position is compared on the outer rectangle and size on the client area, because SetPosition
    // places the frame while SetSize gives the size inside it.
    w.GetWindowRect(outer);
    w.GetClientRect(client);
    EXPECT_EQ(outer.left, 40);
    EXPECT_EQ(outer.top, 50);
    EXPECT_EQ(client.Width(), 320);
    EXPECT_EQ(client.Height(), 240);
}

}  // namespace
