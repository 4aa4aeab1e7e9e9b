#include "platform/message_box.h"

#include <SDL.h>

#include <cstdio>

#include "platform/platform.h"
#include "platform/sdl_window_internal.h"
#include "platform/utf8.h"

namespace plat {

namespace {
MessageBoxAnswerer& Answerer() {
    static MessageBoxAnswerer answerer;
    return answerer;
}

const char* ButtonLabel(int result) {
    switch (result) {
        case id::Ok: return "OK";
        case id::Cancel: return "Cancel";
        case id::Abort: return "Abort";
        case id::Retry: return "Retry";
        case id::Ignore: return "Ignore";
        case id::Yes: return "Yes";
        case id::No: return "No";
        default: return "?";
    }
}

int PrintedBox(const std::u16string& text, const std::u16string& caption, const MessageBoxButtons& b) {
    int answer = b.ids[b.defaultIndex];
    std::fprintf(stderr, "[%s] %s\n  (answered %s)\n", ToUtf8(caption).c_str(), ToUtf8(text).c_str(),
                 ButtonLabel(answer));
    return answer;
}
}  // namespace

MessageBoxButtons ButtonsOf(uint32_t type) {
    MessageBoxButtons b;
    auto set = [&b](std::initializer_list<int> ids) {
        for (int v : ids)
            b.ids[b.count++] = v;
    };
    switch (type & mb::ButtonsMask) {
        case mb::OkCancel: set({id::Ok, id::Cancel}); break;
        case mb::AbortRetryIgnore: set({id::Abort, id::Retry, id::Ignore}); break;
        case mb::YesNoCancel: set({id::Yes, id::No, id::Cancel}); break;
        case mb::YesNo: set({id::Yes, id::No}); break;
        case mb::RetryCancel: set({id::Retry, id::Cancel}); break;
        default: set({id::Ok}); break;
    }
    int wanted = static_cast<int>((type & mb::DefaultMask) >> 8);
    b.defaultIndex = wanted < b.count ? wanted : 0;
    b.escapeId = b.ids[b.defaultIndex];
    for (int i = 0; i < b.count; ++i) {
        if (b.ids[i] == id::Cancel)
            b.escapeId = id::Cancel;
    }
    if (b.count == 1)
        b.escapeId = id::Ok;
    return b;
}

void SetMessageBoxAnswerer(MessageBoxAnswerer answerer) { Answerer() = std::move(answerer); }

int MessageBox(WindowId owner, const std::u16string& text, const std::u16string& caption, uint32_t type) {
    if (Answerer())
        return Answerer()(owner, text, caption, type);
    MessageBoxButtons b = ButtonsOf(type);
    if (IsHeadless() || !detail::EnsureSdlVideo())
        return PrintedBox(text, caption, b);

    std::string utf8Text = ToUtf8(text);
    std::string utf8Caption = ToUtf8(caption);
    SDL_MessageBoxButtonData buttons[3] = {};
    for (int i = 0; i < b.count; ++i) {
        buttons[i].buttonid = b.ids[i];
        buttons[i].text = ButtonLabel(b.ids[i]);
        if (i == b.defaultIndex)
            buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (b.ids[i] == b.escapeId)
            buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    }
    uint32_t flags = SDL_MESSAGEBOX_INFORMATION;
    switch (type & mb::IconMask) {
        case mb::IconError: flags = SDL_MESSAGEBOX_ERROR; break;
        case mb::IconWarning: flags = SDL_MESSAGEBOX_WARNING; break;
        default: break;
    }
    SDL_MessageBoxData data{};
    data.flags = flags;
    data.window = detail::SdlWindowOf(owner);
    data.title = utf8Caption.c_str();
    data.message = utf8Text.c_str();
    data.numbuttons = b.count;
    data.buttons = buttons;
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0)
        return PrintedBox(text, caption, b);
    return pressed < 0 ? b.escapeId : pressed;
}

}  // namespace plat
