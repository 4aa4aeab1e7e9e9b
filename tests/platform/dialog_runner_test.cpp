// The built-in modal runner with a real (dummy-driver) SDL window: the input method's
// composition and committed text arrive as SDL events, keys as the owner's key messages.
#include "platform/dialog.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/messages.h"
#include "platform/platform.h"
#include "platform/sdl_window_internal.h"

namespace {

constexpr int kField = 10;
plat::WindowId g_owner = plat::WindowId::None;
std::u16string g_text;
int g_ticks = 0;

void PushText(uint32_t type, const char* utf8) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_TEXTINPUT)
        std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    else
        std::strncpy(e.edit.text, utf8, sizeof e.edit.text - 1);
    SDL_PushEvent(&e);
}

// A real (dummy-driver) owner window of the given client size; None without SDL video.
plat::WindowId OpenOwner(int32_t width, int32_t height) {
    plat::SetHeadless(false);
    if (!plat::RegisterWindowClass(u"DIALOG RUNNER TEST", plat::DefaultWindowProc, 0) &&
        !plat::IsWindowClassRegistered(u"DIALOG RUNNER TEST"))
        return plat::WindowId::None;
    plat::CreateWindowParams p;
    p.className = u"DIALOG RUNNER TEST";
    p.width = width;
    p.height = height;
    return plat::CreateWindow(p);
}

intptr_t Proc(plat::WindowId d, uint32_t message, plat::WParam wParam, plat::LParam) {
    if (message == plat::dialog_msg::InitDialog)
        plat::SetDialogTimer(d, 1, 10);
    if (message == plat::msg::Timer) {
        // One step per tick, as a person would type.
        switch (g_ticks++) {
            case 0: PushText(SDL_TEXTEDITING, "にほ"); break;
            case 1: PushText(SDL_TEXTINPUT, "日本"); break;
            case 2: PushText(SDL_TEXTINPUT, "語"); break;
            case 3: plat::PostMessage(g_owner, plat::msg::KeyDown, plat::vk::Return, 0); break;
            case 200: plat::EndDialog(d, -5); break;  // never reached unless something hangs
            default: break;
        }
    }
    if (message == plat::msg::Command && (wParam & 0xFFFF) == plat::kIdOk) {
        char16_t buf[32];
        plat::GetDlgItemText(d, kField, buf, 32);
        g_text = buf;
        plat::EndDialog(d, plat::kIdOk);
    }
    return 0;
}

TEST(DialogRunner, TakesComposedTextAndKeysFromTheWindow) {
    g_owner = OpenOwner(640, 480);
    if (g_owner == plat::WindowId::None)
        GTEST_SKIP() << "no SDL video driver";
    plat::ShowWindow(g_owner, plat::show::Normal);
    plat::DialogTemplate t;
    t.caption = u"test";
    t.width = 200;
    t.height = 60;
    t.controls = {{kField, plat::ControlKind::Edit, u"", {10, 10, 190, 30}}};
    SDL_StopTextInput();  // the owner's input method is detached
    EXPECT_EQ(plat::DialogBox(t, g_owner, Proc, 0), plat::kIdOk);
    EXPECT_EQ(g_text, u"日本語");
    EXPECT_FALSE(SDL_IsTextInputActive()) << "the dialog gives text input back as it found it";
    plat::DestroyWindow(g_owner);
    plat::SetHeadless(true);
}

intptr_t AltEnterProc(plat::WindowId d, uint32_t message, plat::WParam wParam, plat::LParam) {
    if (message == plat::dialog_msg::InitDialog) {
        g_ticks = 0;
        plat::SetDialogTimer(d, 1, 10);
    }
    if (message == plat::msg::Timer) {
        if (g_ticks == 0)
            plat::PostMessage(g_owner, plat::msg::SysKeyDown, plat::vk::Return, plat::key_flags::AltDown);
        if (g_ticks++ == 3)
            plat::EndDialog(d, -7);
    }
    if (message == plat::msg::Command && (wParam & 0xFFFF) == plat::kIdOk)
        plat::EndDialog(d, plat::kIdOk);
    return 0;
}

// The player presses Alt+Enter for full screen while the box is open: the box stays.
TEST(DialogRunner, AltEnterIsNoEnterForTheBox) {
    g_owner = OpenOwner(640, 480);
    if (g_owner == plat::WindowId::None)
        GTEST_SKIP() << "no SDL video driver";
    plat::ShowWindow(g_owner, plat::show::Normal);
    plat::DialogTemplate t;
    t.caption = u"alt";
    t.width = 200;
    t.height = 100;
    t.controls = {{plat::kIdOk, plat::ControlKind::DefPushButton, u"OK", {60, 60, 140, 90}}};
    EXPECT_EQ(plat::DialogBox(t, g_owner, AltEnterProc, 0), -7);
    plat::DestroyWindow(g_owner);
    plat::SetHeadless(true);
}

// Full screen: a 640x480 picture scaled twice into a 1440x960 window, 80 pixels of bars at
// each side. The dialog sits in the picture and clicks in picture coordinates reach it.
constexpr int kCheck = 30;
constexpr uint32_t kBackground = 0xFF336699;
struct ScaledSeen {
    plat::Rect screen;
    uint32_t checked = 0;
    std::vector<uint32_t> picture;
} g_seen;

intptr_t ScaledProc(plat::WindowId d, uint32_t message, plat::WParam wParam, plat::LParam) {
    if (message == plat::dialog_msg::InitDialog) {
        g_ticks = 0;
        plat::SetDialogTimer(d, 1, 10);
    }
    if (message == plat::msg::Timer) {
        switch (g_ticks++) {
            case 0:
                // Space on the focused check box, as the keyboard gives it: a key and a text event.
                plat::PostMessage(g_owner, plat::msg::KeyDown, plat::vk::Space, 0);
                PushText(SDL_TEXTINPUT, " ");
                break;
            case 2: {
                g_seen.checked = plat::IsDlgButtonChecked(d, kCheck);
                plat::GetDialogRect(d, g_seen.screen);
                g_seen.picture.assign(640 * 480, kBackground);
                plat::DialogSession(d).Draw(g_seen.picture.data(), 640, 480, 640);
                // the OK button's centre in the picture: dialog at (220, 190), button at (60..140, 60..90)
                plat::PostMessage(g_owner, plat::msg::LButtonDown, 1, plat::MakeLParam(220 + 100, 190 + 75));
                break;
            }
            case 200: plat::EndDialog(d, -5); break;
            default: break;
        }
    }
    if (message == plat::msg::Command && (wParam & 0xFFFF) == plat::kIdOk)
        plat::EndDialog(d, plat::kIdOk);
    return 0;
}

TEST(DialogRunner, ScaledPictureHoldsTheDialogAndTakesItsClicks) {
    g_owner = OpenOwner(1440, 960);
    if (g_owner == plat::WindowId::None)
        GTEST_SKIP() << "no SDL video driver";
    SDL_Renderer* renderer =
        SDL_CreateRenderer(plat::detail::SdlWindowOf(g_owner), -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        plat::DestroyWindow(g_owner);
        GTEST_SKIP() << "no renderer";
    }
    SDL_RenderSetLogicalSize(renderer, 640, 480);
    plat::DialogTemplate t;
    t.caption = u"scaled";
    t.width = 200;
    t.height = 100;
    t.controls = {{kCheck, plat::ControlKind::CheckBox, u"check", {10, 10, 190, 30}},
                  {plat::kIdOk, plat::ControlKind::DefPushButton, u"OK", {60, 60, 140, 90}}};
    SDL_StartTextInput();
    EXPECT_EQ(plat::DialogBox(t, g_owner, ScaledProc, 0), plat::kIdOk) << "the click missed the button";
    EXPECT_TRUE(SDL_IsTextInputActive());
    EXPECT_EQ(g_seen.checked, 1u) << "Space checks the box once";
    // The dialog is centred in the picture...
    ASSERT_EQ(g_seen.picture.size(), 640u * 480u);
    auto at = [](int x, int y) { return g_seen.picture[static_cast<size_t>(y) * 640 + x]; };
    EXPECT_EQ(at(225, 285), 0xFFD4D0C8u);  // its body, near the bottom left corner
    EXPECT_EQ(at(215, 285), kBackground);
    EXPECT_EQ(at(225, 295), kBackground);
    // ...and its screen rectangle is centred where the picture's centre is shown.
    plat::Point centre{320, 240};
    plat::ClientToScreen(g_owner, centre);
    EXPECT_EQ(g_seen.screen.Width(), 200);
    EXPECT_EQ(g_seen.screen.left + 100, centre.x);
    EXPECT_EQ(g_seen.screen.top + 50, centre.y);
    SDL_DestroyRenderer(renderer);
    plat::DestroyWindow(g_owner);
    plat::SetHeadless(true);
}

}  // namespace
