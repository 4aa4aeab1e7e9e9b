// The built-in modal runner with a real (dummy-driver) SDL window: the input method's
// composition and committed text arrive as SDL events, keys as the owner's key messages.
#include "platform/dialog.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "platform/messages.h"
#include "platform/platform.h"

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
    plat::SetHeadless(false);
    ASSERT_TRUE(plat::RegisterWindowClass(u"DIALOG RUNNER TEST", plat::DefaultWindowProc, 0) ||
                plat::IsWindowClassRegistered(u"DIALOG RUNNER TEST"));
    plat::CreateWindowParams p;
    p.className = u"DIALOG RUNNER TEST";
    p.width = 640;
    p.height = 480;
    g_owner = plat::CreateWindow(p);
    if (g_owner == plat::WindowId::None)
        GTEST_SKIP() << "no SDL video driver";
    plat::ShowWindow(g_owner, plat::show::Normal);
    plat::DialogTemplate t;
    t.caption = u"test";
    t.width = 200;
    t.height = 60;
    t.controls = {{kField, plat::ControlKind::Edit, u"", {10, 10, 190, 30}}};
    EXPECT_EQ(plat::DialogBox(t, g_owner, Proc, 0), plat::kIdOk);
    EXPECT_EQ(g_text, u"日本語");
    plat::DestroyWindow(g_owner);
    plat::SetHeadless(true);
}

}  // namespace
