// Windows and the message queue: message order on creation, show, placement and destruction,
// queue priorities, default handling, and SDL events turned into window messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/display_internal.h"
#include "platform/input_events.h"
#include "platform/message_box.h"
#include "platform/platform.h"
#include "platform/sdl_window_internal.h"
#include "platform/surface.h"
#include "platform/window.h"
#include "platform/window_events_internal.h"

namespace {

// One message as RecordingProc received it. The tests compare these entries by position, so the
// order of arrival is part of what they check.
struct Logged {
    plat::WindowId window;
    uint32_t message;
    plat::WParam wParam;
    plat::LParam lParam;
};

// Shared by every window whose class uses RecordingProc, and never cleared by the procedure
// itself. A test has to clear it, directly or through Pump, before the action it wants to judge.
std::vector<Logged> g_log;
// What RecordingProc answers to Create. With -1 the window is refused; WindowTest::SetUp puts 0
// back, so a refusal does not carry over into the next test of that fixture.
plat::LResult g_createResult = 0;
// While true, Close is logged but kept from DefaultWindowProc, which would otherwise destroy the
// window.
bool g_refuseClose = false;

// Logs before it decides anything, so messages it answers itself are recorded too. When the
// default handling of Close destroys the window, the nested Destroy and NcDestroy come back
// through here and land in the log after the Close that caused them.
plat::LResult RecordingProc(plat::WindowId w, uint32_t m, plat::WParam wp, plat::LParam lp) {
    g_log.push_back({w, m, wp, lp});
    if (m == plat::msg::Create)
        return g_createResult;
    if (m == plat::msg::Close && g_refuseClose)
        return 0;
    return plat::DefaultWindowProc(w, m, wp, lp);
}

// Reduces the log to the message numbers, so that a whole sequence can be compared with a literal
// list. A missing, extra or swapped message then fails the same single check.
std::vector<uint32_t> Messages() {
    std::vector<uint32_t> out;
    for (auto& l : g_log)
        out.push_back(l.message);
    return out;
}

// Runs until the queue has nothing more to give, so messages that a handler posts while it runs
// are dispatched as well. Peeking also takes in pending SDL events, which is why the tests can
// push an event and then call only this.
void DrainQueue() {
    plat::Message m;
    while (plat::PeekMessage(m))
        plat::DispatchMessage(m);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::SetHeadless(true);
        // The result is ignored on purpose: the class name stays taken after the first test, and
        // later calls return false while the first registration goes on serving.
        plat::RegisterWindowClass(u"RecordingClass", RecordingProc, plat::kClassDoubleClicks);
        // Leftovers of an earlier test go first and the log is emptied after them. The other way
        // round, whatever the drain dispatches would count as this test's messages.
        DrainQueue();
        g_log.clear();
        g_createResult = 0;
    }
    void TearDown() override {
        // The list still holds windows that the test has destroyed itself, so some of these calls
        // meet a window that is gone; their result is not looked at.
        for (auto w : made_)
            plat::DestroyWindow(w);
        DrainQueue();
        plat::SetHeadless(false);
    }
    // Only windows that were really created are remembered for TearDown. A refused one comes back
    // as None and is already destroyed by then.
    plat::WindowId Make(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t style = 0xCA0000) {
        plat::CreateWindowParams p;
        p.className = u"RecordingClass";
        p.title = u"test";
        p.style = style;
        p.x = x, p.y = y, p.width = w, p.height = h;
        auto id = plat::CreateWindow(p);
        if (id != plat::WindowId::None)
            made_.push_back(id);
        return id;
    }
    std::vector<plat::WindowId> made_;
};

TEST_F(WindowTest, CreationAndDestructionSendTheirMessagesInOrder) {
    auto w = Make(10, 20, 300, 200);
    ASSERT_NE(w, plat::WindowId::None);
    EXPECT_EQ(Messages(), (std::vector<uint32_t>{plat::msg::Create}));
    EXPECT_FALSE(plat::IsWindowVisible(w));

    g_log.clear();
    // Posted but not yet fetched when the window goes, so the queue has to drop it. Otherwise the
    // PeekMessage below would hand out a message for a window that no longer exists.
    plat::PostMessage(w, plat::msg::User + 1, 0, 0);
    ASSERT_TRUE(plat::DestroyWindow(w));
    EXPECT_EQ(Messages(), (std::vector<uint32_t>{plat::msg::Destroy, plat::msg::NcDestroy}));
    EXPECT_FALSE(plat::IsWindow(w));
    plat::Message m;
    EXPECT_FALSE(plat::PeekMessage(m)) << "messages of a destroyed window are dropped";
    EXPECT_EQ(plat::SendMessage(w, plat::msg::User, 0, 0), 0);
}

TEST_F(WindowTest, RefusedCreationDestroysTheWindowAndGivesNone) {
    // The refusal happens inside CreateWindow: the window exists while it handles Create, so it
    // still gets the full pair of destruction messages before the caller receives None.
    g_createResult = -1;
    EXPECT_EQ(Make(0, 0, 100, 100), plat::WindowId::None);
    EXPECT_EQ(Messages(),
              (std::vector<uint32_t>{plat::msg::Create, plat::msg::Destroy, plat::msg::NcDestroy}));
}

TEST_F(WindowTest, UnknownClassGivesNone) {
    plat::CreateWindowParams p;
    p.className = u"NoSuchClass";
    EXPECT_EQ(plat::CreateWindow(p), plat::WindowId::None);
    EXPECT_FALSE(plat::RegisterWindowClass(u"RecordingClass", RecordingProc, 0)) << "taken name";
}

TEST_F(WindowTest, FirstShowActivatesThenReportsSizeAndMoveOnce) {
    auto w = Make(100, 50, 648, 514);  // 640x480 client inside the headless frame
    g_log.clear();
    // The first show activates the window, and size and place are reported only after that. Create
    // alone sent neither, as the creation test shows.
    plat::ShowWindow(w, plat::show::Default);
    EXPECT_EQ(Messages(), (std::vector<uint32_t>{plat::msg::ShowWindow, plat::msg::ActivateApp,
                                                 plat::msg::Activate, plat::msg::Size, plat::msg::Move}));
    // Entry 3 is the Size message of the list just checked. It carries the client area, 640x480,
    // and not the outer 648x514.
    EXPECT_EQ(g_log[3].lParam, plat::MakeLParam(640, 480));
    EXPECT_EQ(plat::GetForegroundWindow(), w);

    plat::Rect outer, client;
    ASSERT_TRUE(plat::GetWindowRect(w, outer));
    ASSERT_TRUE(plat::GetClientRect(w, client));
    EXPECT_EQ(outer.left, 100);
    EXPECT_EQ(outer.Width(), 648);
    EXPECT_EQ(outer.Height(), 514);
    EXPECT_EQ(client.Width(), 640);
    EXPECT_EQ(client.Height(), 480);
    // Both conversions change the point in place, hence the copy: p keeps the screen position
    // while back makes the return trip to 0,0.
    plat::Point p{0, 0};
    plat::ClientToScreen(w, p);
    plat::Point back = p;
    plat::ScreenToClient(w, back);
    EXPECT_EQ(back.x, 0);
    EXPECT_EQ(back.y, 0);
    // The frame takes 648 - 640 = 8 pixels of width, 4 on each side, so the client area starts at
    // 100 + 4 = 104 on the screen.
    EXPECT_EQ(p.x, outer.left + 4);

    g_log.clear();
    plat::ShowWindow(w, plat::show::Show);
    EXPECT_TRUE(g_log.empty()) << "showing a shown window again says nothing";
}

TEST_F(WindowTest, MoveWindowReportsOnlyWhatChanged) {
    auto w = Make(0, 0, 200, 200);
    plat::ShowWindow(w, plat::show::Show);
    g_log.clear();
    // Three calls, each compared with the placement before it: a new position with the old size
    // gives Move alone, a new width at the old position gives Size alone, and the same rectangle
    // again gives nothing.
    plat::MoveWindow(w, 30, 40, 200, 200, true);
    EXPECT_EQ(Messages(), (std::vector<uint32_t>{plat::msg::Move}));
    g_log.clear();
    plat::MoveWindow(w, 30, 40, 300, 200, true);
    EXPECT_EQ(Messages(), (std::vector<uint32_t>{plat::msg::Size}));
    g_log.clear();
    plat::MoveWindow(w, 30, 40, 300, 200, true);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(WindowTest, QueueGivesPostedThenQuitThenPaintThenTimers) {
    auto w = Make(0, 0, 100, 100);
    plat::ShowWindow(w, plat::show::Show);  // leaves a paint request
    // The requests are made in nearly the reverse of the order expected: paint, timer, quit, then
    // the posted message. Only the priorities of the queue can bring them out as the test wants
    // them. The period of 0 makes the timer due by the time its turn comes.
    ASSERT_TRUE(plat::SetTimer(w, 7, 0));
    plat::PostQuitMessage(3);
    plat::PostMessage(w, plat::msg::User + 5, 1, 2);
    std::vector<uint32_t> order;
    plat::Message m;
    // The limit of four is needed because the timer stays set and can come due again; without it
    // the list could grow past the four entries compared below.
    for (int i = 0; i < 4 && plat::PeekMessage(m); ++i) {
        order.push_back(m.message);
        if (m.message == plat::msg::Quit) {
            EXPECT_EQ(m.wParam, 3u);
        }
        if (m.message == plat::msg::Timer) {
            EXPECT_EQ(m.wParam, 7u);
        }
        plat::DispatchMessage(m);  // the paint is validated by default handling
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{plat::msg::User + 5, plat::msg::Quit, plat::msg::Paint,
                                            plat::msg::Timer}));
    EXPECT_TRUE(plat::KillTimer(w, 7));
    // With the timer gone nothing may be left, which also shows that the quit was given once and
    // that the paint request was settled by its dispatch.
    EXPECT_FALSE(plat::PeekMessage(m));
}

TEST_F(WindowTest, DefaultHandlingClosesOnCloseAndAltF4) {
    auto a = Make(0, 0, 100, 100);
    plat::SendMessage(a, plat::msg::Close, 0, 0);
    EXPECT_FALSE(plat::IsWindow(a));

    auto b = Make(0, 0, 100, 100);
    // The counter-check: F4 without Alt goes through the same default handling and has to leave
    // the window open, so it is Alt that makes the key close it.
    auto keyNoAlt = plat::detail::TranslateKey(SDL_SCANCODE_F4, KMOD_NONE, true, false);
    plat::SendMessage(b, keyNoAlt.message, keyNoAlt.wParam, keyNoAlt.lParam);
    EXPECT_TRUE(plat::IsWindow(b));
    auto key = plat::detail::TranslateKey(SDL_SCANCODE_F4, KMOD_LALT, true, false);
    ASSERT_EQ(key.message, plat::msg::SysKeyDown);
    plat::SendMessage(b, key.message, key.wParam, key.lParam);
    EXPECT_FALSE(plat::IsWindow(b));
}

TEST_F(WindowTest, WindowlessFocusEventsReachTheActiveHeadlessWindow) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
    auto w = Make(0, 0, 100, 100);
    plat::ShowWindow(w, plat::show::Show);
    // Takes out what the show left behind, the paint request included, so the log below holds only
    // the effects of the two focus events.
    DrainQueue();
    g_log.clear();
    // The zeroed event names no window (windowID 0), as a headless window has no SDL window to
    // name. It must reach the active window all the same.
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&e);
    e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    SDL_PushEvent(&e);
    DrainQueue();
    // The two directions mirror each other: on losing focus the window is told first and the
    // application second, on gaining it the application comes first.
    EXPECT_EQ(Messages(), (std::vector<uint32_t>{plat::msg::Activate, plat::msg::ActivateApp,
                                                 plat::msg::ActivateApp, plat::msg::Activate}));
    EXPECT_EQ(plat::GetForegroundWindow(), w);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// Scripted input plays Alt+Enter as a player does: Alt goes down, then Enter.
TEST_F(WindowTest, InjectedKeysCarryTheInjectedModifiersHeld) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
    auto w = Make(0, 0, 100, 100);
    plat::ShowWindow(w, plat::show::Show);
    DrainQueue();
    g_log.clear();
    // The script's spelling has an underscore where SDL's own key name, "Left Alt", has a space;
    // the check below makes sure that it is still understood.
    const int alt = plat::ScancodeFromName("Left_Alt");
    const int enter = plat::ScancodeFromName("Return");
    ASSERT_EQ(alt, SDL_SCANCODE_LALT);
    plat::InjectKey(alt, true);
    plat::InjectKey(enter, true);
    plat::InjectKey(enter, false);
    plat::InjectKey(alt, false);
    // The second press of Enter comes after Alt was released, so it shows that the injected
    // modifier does not stick.
    plat::InjectKey(enter, true);
    DrainQueue();
    std::vector<Logged> enters;
    // Alt's own strokes are logged too, but with Menu as their key, so filtering by Return leaves
    // just the three Enter messages: down and up with Alt, then down without.
    for (const Logged& l : g_log)
        if (l.wParam == plat::vk::Return)
            enters.push_back(l);
    ASSERT_EQ(enters.size(), 3u);
    EXPECT_EQ(enters[0].message, plat::msg::SysKeyDown);
    EXPECT_NE(enters[0].lParam & plat::key_flags::AltDown, 0);
    EXPECT_EQ(enters[1].message, plat::msg::SysKeyUp);
    EXPECT_EQ(enters[2].message, plat::msg::KeyDown) << "Alt was let go";
    EXPECT_EQ(enters[2].lParam & plat::key_flags::AltDown, 0);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// A stroke that began with Alt held ends as a system key, whichever of the two comes up first;
// one that began without Alt gets no Alt from it later, though Alt be held at its release.
TEST_F(WindowTest, AKeyPressedWithAltIsReleasedWithAlt) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
    auto w = Make(0, 0, 100, 100);
    plat::ShowWindow(w, plat::show::Show);
    DrainQueue();
    const int alt = SDL_SCANCODE_LALT, enter = SDL_SCANCODE_RETURN;
    struct Case {
        const char* what;
        std::vector<std::pair<int, bool>> keys;
        // Runs parallel to enterAlt: entry i of both describes the i-th message that Enter
        // produced, its number here and its Alt flag there.
        std::vector<uint32_t> enterMessages;
        std::vector<bool> enterAlt;
    } cases[] = {
        {"Alt let go before Enter",
         {{alt, true}, {enter, true}, {alt, false}, {enter, false}},
         {plat::msg::SysKeyDown, plat::msg::SysKeyUp},
         {true, true}},
        {"Enter let go before Alt",
         {{alt, true}, {enter, true}, {enter, false}, {alt, false}},
         {plat::msg::SysKeyDown, plat::msg::SysKeyUp},
         {true, true}},
        {"a plain Enter after an Alt stroke",
         {{alt, true}, {enter, true}, {alt, false}, {enter, false}, {enter, true}, {enter, false}},
         {plat::msg::SysKeyDown, plat::msg::SysKeyUp, plat::msg::KeyDown, plat::msg::KeyUp},
         {true, true, false, false}},
        {"Alt pressed while Enter is held",
         {{enter, true}, {alt, true}, {enter, false}, {alt, false}},
         {plat::msg::KeyDown, plat::msg::KeyUp},
         {false, false}},
        {"Alt tapped before Enter",
         {{alt, true}, {alt, false}, {enter, true}, {enter, false}},
         {plat::msg::KeyDown, plat::msg::KeyUp},
         {false, false}},
    };
    for (const Case& c : cases) {
        g_log.clear();
        // The whole sequence is injected before anything is dispatched. In the first case Alt is
        // up again by the time the queue is drained, yet Enter's press must still come out as
        // SysKeyDown: the flag has to follow the key's place in the sequence, not the state at the
        // end.
        for (const auto& [key, down] : c.keys)
            plat::InjectKey(key, down);
        DrainQueue();
        std::vector<uint32_t> messages;
        std::vector<bool> alts;
        for (const Logged& l : g_log)
            if (l.wParam == plat::vk::Return) {
                messages.push_back(l.message);
                alts.push_back((l.lParam & plat::key_flags::AltDown) != 0);
            }
        EXPECT_EQ(messages, c.enterMessages) << c.what;
        EXPECT_EQ(alts, c.enterAlt) << c.what;
    }
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST_F(WindowTest, MouseCaptureIsRecordedAndGoesWithItsWindow) {
    auto a = Make(0, 0, 100, 100);
    auto b = Make(200, 0, 100, 100);
    // SetCapture returns the previous holder: None for the first call, then a when b takes over.
    // For an unknown window it also returns None, so the return value cannot tell a refusal from a
    // first capture; GetCapture can.
    EXPECT_EQ(plat::SetCapture(a), plat::WindowId::None);
    EXPECT_EQ(plat::GetCapture(), a);
    EXPECT_EQ(plat::SetCapture(b), a);
    EXPECT_EQ(plat::SetCapture(static_cast<plat::WindowId>(99999)), plat::WindowId::None);
    EXPECT_EQ(plat::GetCapture(), b) << "an unknown window changes nothing";
    plat::ReleaseCapture();
    EXPECT_EQ(plat::GetCapture(), plat::WindowId::None);
    plat::SetCapture(a);
    // Destroying a window that does not hold the capture must leave the holder alone. Only the
    // destruction of a itself, below, ends it.
    plat::DestroyWindow(b);
    EXPECT_EQ(plat::GetCapture(), a);
    plat::DestroyWindow(a);
    EXPECT_EQ(plat::GetCapture(), plat::WindowId::None);
}

// A display putting the desktop's mode back pumps events while the window handles its destroy
// message; the window's own focus event may come then. Gone, it must not stay the foreground.
plat::LResult PumpFocusOnDestroyProc(plat::WindowId w, uint32_t m, plat::WParam wp, plat::LParam lp) {
    if (m == plat::msg::Destroy) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        SDL_Window* sdl = plat::detail::SdlWindowOf(w);
        e.window.windowID = sdl ? SDL_GetWindowID(sdl) : 0;  // headless: no window named
        SDL_PushEvent(&e);
        // Pumped here and not left for the queue, so that the focus event is handled inside
        // DestroyWindow, while the window is half gone. Handled later, it would find no window and
        // the case would not be tested.
        plat::detail::PumpSdlEvents();
    }
    return plat::DefaultWindowProc(w, m, wp, lp);
}

TEST(WindowFocus, AWindowMeetingItsFocusWhileDestroyedLeavesNoForeground) {
    const bool wasHeadless = plat::IsHeadless();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
    plat::RegisterWindowClass(u"PumpFocusOnDestroyClass", PumpFocusOnDestroyProc, 0);
    for (bool headless : {true, false}) {
        SCOPED_TRACE(headless ? "headless" : "SDL");
        plat::SetHeadless(headless);
        // Passes over the SDL round only, and does not skip the test, because the headless round
        // has already been checked.
        if (!headless && !plat::detail::EnsureSdlVideo())
            continue;
        plat::CreateWindowParams p;
        p.className = u"PumpFocusOnDestroyClass";
        p.x = 0, p.y = 0, p.width = 200, p.height = 200;
        const plat::WindowId w = plat::CreateWindow(p);
        ASSERT_NE(w, plat::WindowId::None);
        plat::ShowWindow(w, plat::show::Show);
        DrainQueue();
        ASSERT_TRUE(plat::DestroyWindow(w));
        EXPECT_FALSE(plat::IsWindow(w));
        // The focus event came after the window had begun to go. Had it made the window active
        // again, the id of a dead window would be left here.
        EXPECT_EQ(plat::GetForegroundWindow(), plat::WindowId::None);
        DrainQueue();
    }
    plat::SetHeadless(wasHeadless);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST(KeyTranslationTest, KeysBecomeKeyMessagesWithTheirFlags) {
    using plat::detail::TranslateKey;
    struct Case {
        SDL_Scancode sc;
        // The modifier state as SDL gives it with the event, which already includes the key
        // itself: pressing Alt comes with KMOD_LALT, while its release comes with KMOD_NONE. That
        // is why the release row has no Alt bit though it is still a system key.
        uint16_t mod;
        bool down, repeat;
        uint32_t message;
        plat::WParam key;
        // Each row is a sum of flags over a repeat count of 1: 0x40000000 for a key that was
        // already down, 0x80000000 for a release, 0x20000000 for Alt and 0x01000000 for extended
        // keys such as Up or keypad Enter. A release is thus 0x80000000 + 0x40000000 + 1 =
        // 0xC0000001. Ctrl with Alt keeps the Alt bit but gives a plain KeyDown, and F10 is a
        // system key without the bit.
        uint32_t lParam;
    } cases[] = {
        {SDL_SCANCODE_A, KMOD_NONE, true, false, plat::msg::KeyDown, 'A', 0x00000001},
        {SDL_SCANCODE_A, KMOD_NONE, true, true, plat::msg::KeyDown, 'A', 0x40000001},
        {SDL_SCANCODE_A, KMOD_NONE, false, false, plat::msg::KeyUp, 'A', 0xC0000001},
        {SDL_SCANCODE_RETURN, KMOD_LALT, true, false, plat::msg::SysKeyDown, plat::vk::Return, 0x20000001},
        {SDL_SCANCODE_LALT, KMOD_LALT, true, false, plat::msg::SysKeyDown, plat::vk::Menu, 0x20000001},
        {SDL_SCANCODE_LALT, KMOD_NONE, false, false, plat::msg::SysKeyUp, plat::vk::Menu, 0xC0000001},
        {SDL_SCANCODE_X, KMOD_LALT | KMOD_LCTRL, true, false, plat::msg::KeyDown, 'X', 0x20000001},
        {SDL_SCANCODE_F10, KMOD_NONE, true, false, plat::msg::SysKeyDown, plat::vk::F10, 0x00000001},
        {SDL_SCANCODE_UP, KMOD_NONE, true, false, plat::msg::KeyDown, plat::vk::Up, 0x01000001},
        {SDL_SCANCODE_KP_ENTER, KMOD_NONE, true, false, plat::msg::KeyDown, plat::vk::Return, 0x01000001},
        {SDL_SCANCODE_RCTRL, KMOD_RCTRL, true, false, plat::msg::KeyDown, plat::vk::Control, 0x01000001},
        {SDL_SCANCODE_ESCAPE, KMOD_NONE, true, false, plat::msg::KeyDown, plat::vk::Escape, 0x00000001},
        {SDL_SCANCODE_0, KMOD_NONE, true, false, plat::msg::KeyDown, '0', 0x00000001},
        {SDL_SCANCODE_KP_5, KMOD_NONE, true, false, plat::msg::KeyDown, plat::vk::Numpad0 + 5, 0x00000001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(c.sc));
        auto km = TranslateKey(c.sc, c.mod, c.down, c.repeat);
        EXPECT_EQ(km.message, c.message);
        EXPECT_EQ(km.wParam, c.key);
        EXPECT_EQ(static_cast<uint32_t>(km.lParam), c.lParam);
    }
    // Message 0 means that there is nothing to send for this key.
    EXPECT_EQ(TranslateKey(SDL_SCANCODE_UNKNOWN, 0, true, false).message, 0u);
}

// The real backend under SDL's dummy video driver, fed with synthetic SDL events.
class SdlWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::SetHeadless(false);
        if (!plat::detail::EnsureSdlVideo())
            GTEST_SKIP() << "no SDL video driver";
        plat::RegisterWindowClass(u"RecordingClass", RecordingProc, plat::kClassDoubleClicks);
        plat::CreateWindowParams p;
        p.className = u"RecordingClass";
        p.title = u"KSB テスト";
        p.style = 0xCA0000;
        p.x = 10, p.y = 10, p.width = 640, p.height = 480;
        window_ = plat::CreateWindow(p);
        ASSERT_NE(window_, plat::WindowId::None);
        sdl_ = plat::detail::SdlWindowOf(window_);
        ASSERT_NE(sdl_, nullptr);
        // The lookup has to work in both directions, since SDL events name a window only by its
        // SDL id.
        EXPECT_EQ(plat::detail::WindowOfSdl(SDL_GetWindowID(sdl_)), window_);
        plat::ShowWindow(window_, plat::show::Show);
        DrainQueue();
        g_log.clear();
    }
    void TearDown() override {
        // window_ is None when SetUp skipped for want of a driver, and when a test saw its window
        // closed and reset the field itself.
        if (window_ != plat::WindowId::None)
            plat::DestroyWindow(window_);
        DrainQueue();
    }
    // Only queues the event. Nothing reaches the window procedure before Pump or DrainQueue, so a
    // test can line up several events and see them handled in one go.
    void PushWindowEvent(uint8_t event, int data1 = 0, int data2 = 0) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(sdl_);
        e.window.event = event;
        e.window.data1 = data1;
        e.window.data2 = data2;
        SDL_PushEvent(&e);
    }
    void PushButton(uint32_t type, uint8_t button, uint8_t clicks, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = SDL_GetWindowID(sdl_);
        e.button.button = button;
        // Derived from the type so that the two cannot contradict each other. A double click is
        // made by clicks = 2 on the press and not by timing.
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = clicks;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    // Empties the log first, so the result holds only what the events pushed since the last drain
    // have caused. It is a copy; g_log keeps the same entries for checks made afterwards.
    std::vector<Logged> Pump() {
        g_log.clear();
        DrainQueue();
        return g_log;
    }
    plat::WindowId window_ = plat::WindowId::None;
    SDL_Window* sdl_ = nullptr;
};

TEST_F(SdlWindowTest, FocusBecomesActivationInOrder) {
    // Whether the driver gave the window focus on show is not known, so this brings it to the
    // inactive state. The messages of this step vanish when the second Pump clears the log.
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);  // whatever the driver did on show
    Pump();
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    Pump();
    EXPECT_EQ(Messages(), (std::vector<uint32_t>{plat::msg::ActivateApp, plat::msg::Activate,
                                                 plat::msg::Activate, plat::msg::ActivateApp}));
    ASSERT_EQ(g_log.size(), 4u);
    EXPECT_EQ(g_log[0].wParam, 1u);
    EXPECT_EQ(g_log[1].wParam, plat::activate_state::Active);
    EXPECT_EQ(g_log[2].wParam, plat::activate_state::Inactive);
    EXPECT_EQ(g_log[3].wParam, 0u);
    EXPECT_EQ(plat::GetForegroundWindow(), plat::WindowId::None);
}

TEST_F(SdlWindowTest, MinimiseMaximiseRestoreBecomeSizeTypes) {
    PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    PushWindowEvent(SDL_WINDOWEVENT_MAXIMIZED);
    PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
    std::vector<plat::WParam> types;
    // Other messages may come between the size changes and are passed over here; only the order of
    // the three size types counts.
    for (auto& l : Pump()) {
        if (l.message == plat::msg::Size)
            types.push_back(l.wParam);
    }
    EXPECT_EQ(types, (std::vector<plat::WParam>{plat::size_type::Minimized, plat::size_type::Restored,
                                                plat::size_type::Maximized}));
    // The paint comes last because the queue gives it only after the posted messages.
    EXPECT_EQ(g_log.back().message, plat::msg::Paint) << "expose asks for a paint";
}

TEST_F(SdlWindowTest, CloseButtonClosesThroughTheQueue) {
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    Pump();
    EXPECT_EQ(Messages(),
              (std::vector<uint32_t>{plat::msg::Close, plat::msg::Destroy, plat::msg::NcDestroy}));
    EXPECT_FALSE(plat::IsWindow(window_));
    // The window is gone, so TearDown must not destroy it again.
    window_ = plat::WindowId::None;
}

TEST_F(SdlWindowTest, TheClientAreaIsTheSizeAskedFor) {
    plat::Rect r;
    ASSERT_TRUE(plat::GetClientRect(window_, r));
    // 640x480 is what SetUp passed as width and height, so with this backend the size asked for is
    // that of the client area. The headless backend counts it as the outer size, where a client of
    // 640x480 takes 648x514.
    EXPECT_EQ(r.right - r.left, 640);
    EXPECT_EQ(r.bottom - r.top, 480);
}

// SIGINT and SIGTERM reach the program as SDL_QUIT.
TEST_F(SdlWindowTest, QuitRequestClosesEveryWindowOnceAndQuitsWithoutWindows) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // SDL follows its last window's close button with a quit: one close, which may be refused.
    g_refuseClose = true;
    // Both events wait in the same pump. Since the close is refused the window survives, and the
    // quit behind it must not ask a second time.
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    SDL_PushEvent(&quit);
    Pump();
    g_refuseClose = false;
    EXPECT_EQ(Messages(), (std::vector<uint32_t>{plat::msg::Close}));

    // Now a quit on its own, with nothing refused: it turns into Close for the window, and the
    // default handling destroys it.
    SDL_PushEvent(&quit);
    Pump();
    EXPECT_EQ(Messages(),
              (std::vector<uint32_t>{plat::msg::Close, plat::msg::Destroy, plat::msg::NcDestroy}));
    EXPECT_FALSE(plat::IsWindow(window_));
    window_ = plat::WindowId::None;

    SDL_PushEvent(&quit);
    // Fetched by hand because no window is left whose procedure could log anything. With nobody to
    // ask, the request becomes a Quit message with exit code 0.
    plat::Message m;
    ASSERT_TRUE(plat::PeekMessage(m));
    EXPECT_EQ(m.message, plat::msg::Quit);
    EXPECT_EQ(m.wParam, 0u);
}

TEST_F(SdlWindowTest, MouseButtonsDoubleClicksMotionAndWheel) {
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 5, 6);
    PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, 5, 6);
    // A second press reported as a double click. It arrives as LButtonDblClk, for which the class
    // was registered with kClassDoubleClicks. No release follows, so the left button still counts
    // as held when the right one goes down, and both bits are set in log[3].
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2, 5, 6);
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, 7, 8);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = SDL_GetWindowID(sdl_);
    motion.motion.x = 300;
    motion.motion.y = 200;
    SDL_PushEvent(&motion);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = SDL_GetWindowID(sdl_);
    wheel.wheel.y = -1;
    wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&wheel);
    wheel.wheel.y = 0;  // half a notch from a smooth wheel
    // The whole-notch field is 0 here, so a wheel read from y alone would lose this movement. The
    // first event is the opposite case: y is -1 and preciseY stays 0.
    wheel.wheel.preciseY = 0.5f;
    SDL_PushEvent(&wheel);
    std::vector<Logged> log;
    size_t cursorQueries = 0;
    for (auto& l : Pump()) {
        if (l.message == plat::msg::SetCursor) {
            EXPECT_EQ(plat::LowWord(static_cast<uintptr_t>(l.lParam)), 1) << "client area";
            ++cursorQueries;
            continue;
        }
        // Clicks on a window in the background are announced once the activation watch is on.
        if (l.message != plat::msg::MouseActivate)
            log.push_back(l);
    }
    // Four button events and one motion make five; the two wheel events bring none.
    EXPECT_EQ(cursorQueries, 5u) << "a cursor query before each button and move";
    ASSERT_EQ(log.size(), 7u);
    EXPECT_EQ(log[0].message, plat::msg::LButtonDown);
    EXPECT_EQ(log[0].wParam, plat::mouse_keys::LButton);
    EXPECT_EQ(log[0].lParam, plat::MakeLParam(5, 6));
    EXPECT_EQ(log[1].message, plat::msg::LButtonUp);
    EXPECT_EQ(log[1].wParam, 0u);
    EXPECT_EQ(log[2].message, plat::msg::LButtonDblClk);
    EXPECT_EQ(log[3].message, plat::msg::RButtonDown);
    EXPECT_EQ(log[3].wParam, plat::mouse_keys::LButton | plat::mouse_keys::RButton);
    EXPECT_EQ(log[4].message, plat::msg::MouseMove);
    EXPECT_EQ(log[4].lParam, plat::MakeLParam(300, 200));
    EXPECT_EQ(log[5].message, plat::msg::MouseWheel);
    // The upper word is read unsigned, so -120 appears as 65536 - 120 = 65416. The half notch
    // below is 0.5 * 120 = 60.
    EXPECT_EQ(plat::HighWord(log[5].wParam), 65416) << "one notch towards the user is -120";
    // The wheel events name no position, so the last motion, 300,200 in the client area, is the
    // place expected, converted to the screen.
    plat::Point screen{300, 200};
    plat::ClientToScreen(window_, screen);
    EXPECT_EQ(log[5].lParam, plat::MakeLParam(screen.x, screen.y)) << "wheel carries screen coordinates";
    EXPECT_EQ(log[6].message, plat::msg::MouseWheel);
    EXPECT_EQ(plat::HighWord(log[6].wParam), 60);
}

TEST_F(SdlWindowTest, ObserversSeeRawEventsAndWindowDestruction) {
    struct Observer : plat::detail::SdlEventObserver {
        int events = 0;
        plat::WindowId destroyed = plat::WindowId::None;
        SDL_Window* sdl = nullptr;
        // Observers are shown every raw SDL event, so only the type that this test pushes itself
        // is counted.
        void OnSdlEvent(const SDL_Event& e) override {
            if (e.type == SDL_USEREVENT)
                ++events;
        }
        void OnWindowDestroying(plat::WindowId w, SDL_Window* s) override {
            destroyed = w;
            sdl = s;
        }
    } observer;
    plat::detail::AddSdlEventObserver(&observer);
    SDL_Event e{};
    e.type = SDL_USEREVENT;
    SDL_PushEvent(&e);
    Pump();
    EXPECT_EQ(observer.events, 1);
    plat::DestroyWindow(window_);
    EXPECT_EQ(observer.destroyed, window_);
    EXPECT_EQ(observer.sdl, sdl_);
    window_ = plat::WindowId::None;
    // The observer is a local object and is registered by its address, so it has to be taken out
    // before the test returns. The event pushed afterwards must leave the count at 1.
    plat::detail::RemoveSdlEventObserver(&observer);
    SDL_PushEvent(&e);
    Pump();
    EXPECT_EQ(observer.events, 1);
}

// The window's picture under the software renderer: a present of an unchanged frame draws
// nothing (a picture scribbled over stays), a window event that loses or rescales the picture
// draws it again, and a changed part, another frame in between or a loss shows bit for bit.
TEST_F(SdlWindowTest, PresentDrawsOnlyForAChangeOrTheWindowsAsking) {
    plat::detail::DisplayShared display;
    display.window = window_;
    auto frame = plat::TSurface::Create(640, 480, plat::pixel_formats::Xrgb32);
    ASSERT_TRUE(frame);
    frame->ColourFill(nullptr, 0x204060);
    const plat::Rect band{0, 100, 640, 140};
    frame->ColourFill(&band, 0xC0A080);
    ASSERT_EQ(display.Present(*frame), plat::display_result::Ok);
    SDL_Renderer* renderer = SDL_GetRenderer(sdl_);
    ASSERT_NE(renderer, nullptr);
    int w = 0, h = 0;
    ASSERT_EQ(SDL_GetRendererOutputSize(renderer, &w, &h), 0);
    // The comparison is pixel by pixel, which only works when the renderer's output is exactly as
    // large as the frame and nothing gets scaled.
    if (w != 640 || h != 480)
        GTEST_SKIP() << "the window is " << w << "x" << h << ", not the picture's size";
    // Reads back what the renderer now holds. The top byte is forced to 0xFF on each pixel, so
    // that only the colours decide the comparison with ToArgb.
    const auto shown = [&] {
        std::vector<uint32_t> px(640 * 480);
        SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), 640 * 4);
        for (uint32_t& p : px)
            p |= 0xFF000000u;
        return px;
    };
    // Paints magenta straight through the renderer, behind the display's back. If the magenta is
    // still there after a present, nothing was drawn; if the frame is there, it was drawn in full.
    const auto scribble = [&] {
        SDL_SetRenderDrawColor(renderer, 255, 0, 255, 255);
        SDL_RenderClear(renderer);
    };
    const std::vector<uint32_t> scribbled(640 * 480, 0xFFFF00FFu);
    EXPECT_EQ(shown(), frame->ToArgb());
    scribble();
    ASSERT_EQ(display.Present(*frame), plat::display_result::Ok);
    EXPECT_EQ(shown(), scribbled) << "an unchanged frame was drawn again";

    for (uint8_t event : {SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_SHOWN,
                          SDL_WINDOWEVENT_SIZE_CHANGED}) {
        SCOPED_TRACE(static_cast<int>(event));
        // The data give the unchanged size of 640x480. The frame has not changed either, so the
        // event alone must bring about the redraw.
        PushWindowEvent(event, 640, 480);
        DrainQueue();
        ASSERT_EQ(display.Present(*frame), plat::display_result::Ok);
        EXPECT_EQ(shown(), frame->ToArgb());
        // Spoils the picture again, so that the next event has to prove its own redraw and cannot
        // pass on the result of this one.
        scribble();
    }
    struct Change {
        const char* what;
        plat::Rect rect;
    } changes[] = {{"a corner", {0, 0, 3, 2}},
                   {"across the band", {300, 90, 340, 150}},
                   {"the last pixel", {639, 479, 640, 480}}};
    uint32_t colour = 0x10;
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        // The colour grows with each round, 0x102040, 0x204070, 0x3060A0, so each fill really
        // changes pixels. Because the picture was scribbled over, a present that drew only the
        // changed part would leave magenta around it; the whole frame must come back.
        frame->ColourFill(&c.rect, colour += 0x102030);
        ASSERT_EQ(display.Present(*frame), plat::display_result::Ok);
        EXPECT_EQ(shown(), frame->ToArgb());
        scribble();
    }
    // Two changes before one present: both arrive.
    const plat::Rect top{10, 10, 20, 20}, bottom{600, 400, 610, 410};
    frame->ColourFill(&top, 0xFFFFFF);
    frame->ColourFill(&bottom, 0x000001);
    ASSERT_EQ(display.Present(*frame), plat::display_result::Ok);
    EXPECT_EQ(shown(), frame->ToArgb());
    // Another picture in between (a dialog over the game): the frame comes back whole.
    auto other = plat::TSurface::Create(640, 480, plat::pixel_formats::Xrgb32);
    other->ColourFill(nullptr, 0x00FF00);
    // After this the window shows another surface, so "unchanged since its last present" is no
    // longer reason enough to skip the first frame, whose own pixels have not changed.
    ASSERT_EQ(display.Present(*other), plat::display_result::Ok);
    EXPECT_EQ(shown(), other->ToArgb());
    ASSERT_EQ(display.Present(*frame), plat::display_result::Ok);
    EXPECT_EQ(shown(), frame->ToArgb());
    // The renderer's textures lost.
    SDL_Event reset{};
    reset.type = SDL_RENDER_TARGETS_RESET;
    SDL_PushEvent(&reset);
    DrainQueue();
    // The scribble comes after the reset has been handled, so the frame can only reappear if the
    // present draws again, although its pixels are the same as before.
    scribble();
    ASSERT_EQ(display.Present(*frame), plat::display_result::Ok);
    EXPECT_EQ(shown(), frame->ToArgb());
}

// Windows of the SDL backend (its dummy driver where no display is), shown; closed and the
// headless backend back after each test.
class WindowMouse : public ::testing::Test {
protected:
    void SetUp() override {
        plat::SetHeadless(false);
        if (!plat::detail::EnsureSdlVideo())
            GTEST_SKIP() << "no SDL video driver";
        plat::RegisterWindowClass(u"WindowMouseClass", plat::DefaultWindowProc, 0);
    }
    void TearDown() override {
        if (window_ != plat::WindowId::None)
            plat::DestroyWindow(window_);
        DrainQueue();
        plat::SetHeadless(true);
    }
    // Remembers a single window for TearDown, so a test may call this once. The size may turn out
    // different from the one asked for, as the desktop has a say in it.
    plat::WindowId Open(int32_t width, int32_t height) {
        plat::CreateWindowParams p;
        p.className = u"WindowMouseClass";
        p.width = width;
        p.height = height;
        window_ = plat::CreateWindow(p);
        if (window_ != plat::WindowId::None)
            plat::ShowWindow(window_, plat::show::Show);
        return window_;
    }

private:
    plat::WindowId window_ = plat::WindowId::None;
};

// A mode switch makes the renderer anew; a pointer position taken while there was none is in
// the window's pixels, and the first present puts it back into the picture's coordinates.
TEST_F(WindowMouse, APresentAfterAModeSwitchPutsThePointerBackIntoThePicture) {
    const plat::WindowId w = Open(960, 720);
    ASSERT_NE(w, plat::WindowId::None);
    // The window's centre, wherever the desktop lets the window be: the picture's centre.
    SDL_Window* sdl = plat::detail::SdlWindowOf(w);
    int width = 0, height = 0;
    SDL_GetWindowSize(sdl, &width, &height);
    // A window no wider than the picture would have the same coordinates as the picture, and the
    // conversion would go unnoticed.
    ASSERT_GT(width, 640);
    // Must come before the first Present, while the window has no renderer yet, so that the
    // position is recorded in window pixels. At 960x720 that is 480,360.
    SDL_WarpMouseInWindow(sdl, width / 2, height / 2);
    DrainQueue();
    plat::detail::DisplayShared display;
    display.window = w;
    auto frame = plat::TSurface::Create(640, 480, plat::pixel_formats::Xrgb32);
    ASSERT_TRUE(frame);
    ASSERT_EQ(display.Present(*frame), plat::display_result::Ok);
    plat::Point at;
    ASSERT_TRUE(plat::GetCursorPos(at));
    ASSERT_TRUE(plat::ScreenToClient(w, at));
    // The picture is stretched over the window, so 480 * 640 / 960 = 320 and 360 * 480 / 720 =
    // 240. One pixel is allowed for rounding.
    EXPECT_NEAR(at.x, 320, 1);
    EXPECT_NEAR(at.y, 240, 1);
}

// A mode switch or the window manager moves the window under a pointer held still, and the
// desktop may report the pointer as gone meanwhile: no motion says where it now is. Its place
// on the screen holds, so the place in the window follows the move, and the pointer is over
// the window again.
TEST_F(WindowMouse, AStillPointerKeepsItsScreenPlaceWhenTheWindowMoves) {
    const plat::WindowId w = Open(640, 480);
    ASSERT_NE(w, plat::WindowId::None);
    SDL_Window* sdl = plat::detail::SdlWindowOf(w);
    SDL_SetWindowPosition(sdl, 100, 50);
    DrainQueue();
    // Relative to the window, which stands at 100,50: the pointer is at 100 + 300 = 400 and 50 +
    // 200 = 250 on the screen.
    plat::InjectMouseMotion(300, 200, w);
    DrainQueue();
    plat::Point before;
    ASSERT_TRUE(plat::GetCursorPos(before));
    EXPECT_EQ(before.x, 400);
    EXPECT_EQ(before.y, 250);
    plat::InjectPointerCrossing(false, w);
    DrainQueue();
    ASSERT_FALSE(plat::IsPointerInWindow(w));
    // The desktop moves the window by (-60, +20) and says so.
    SDL_SetWindowPosition(sdl, 40, 70);
    // The event is pushed by hand so that the move is announced whatever the driver itself
    // reports.
    SDL_Event moved{};
    moved.type = SDL_WINDOWEVENT;
    moved.window.windowID = SDL_GetWindowID(sdl);
    moved.window.event = SDL_WINDOWEVENT_MOVED;
    moved.window.data1 = 40;
    moved.window.data2 = 70;
    SDL_PushEvent(&moved);
    DrainQueue();
    plat::Point after;
    ASSERT_TRUE(plat::GetCursorPos(after));
    EXPECT_EQ(after.x, 400);
    EXPECT_EQ(after.y, 250);
    ASSERT_TRUE(plat::ScreenToClient(w, after));
    // The screen position stayed at 400,250 while the window went to 40,70, so the place inside it
    // is 400 - 40 = 360 and 250 - 70 = 180.
    EXPECT_EQ(after.x, 360);
    EXPECT_EQ(after.y, 180);
    // 360,180 lies inside the 640x480 window, so the move alone must undo the crossing injected
    // above, without any motion event.
    EXPECT_TRUE(plat::IsPointerInWindow(w));
}

}  // namespace
