/*
 * Turns a box type and text into a modal question with one button id as its answer. MessageBox
 * picks the route: an installed answerer, a printed box that answers itself, or a real window run
 * by RunBoxWindow. ButtonsOf decides the buttons and the default and close answers for the printed
 * and window routes, and LayOutMessageBox fixes the geometry that drawing and hit testing share.
 * The window has its own event loop, which holds back events meant for the rest of the program and
 * requeues them once the box is gone.
 */
#include "platform/message_box.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/box_painting_internal.h"
#include "platform/glyph_source.h"
#include "platform/platform.h"
#include "platform/quit_signal.h"
#include "platform/sdl_window_internal.h"
#include "platform/utf8.h"

namespace plat {

namespace {
using paint::Advance;
using paint::kTextSize;
using paint::TextWidth;
// Sizes are in pixels. kMaxTextWidth bounds the text alone, so a full line of 600 gives a box 640
// wide with the padding on both sides.
constexpr int32_t kLineHeight = 20;
constexpr int32_t kPadding = 20;
constexpr int32_t kMaxTextWidth = 600;
constexpr int32_t kMinWidth = 280;
constexpr int32_t kButtonWidth = 88;
constexpr int32_t kButtonHeight = 28;
constexpr int32_t kButtonGap = 10;
constexpr int32_t kButtonsAbove = 16;
constexpr int32_t kButtonsBelow = 14;
constexpr uint32_t kBackground = 0xFFF0F0F0;
constexpr uint32_t kBoxEdge = 0xFF808080;
constexpr uint32_t kInk = 0xFF000000;
constexpr uint32_t kButtonFace = 0xFFE1E1E1;
constexpr uint32_t kButtonEdge = 0xFF404040;
constexpr uint32_t kFocusMark = 0xFF203880;
// While a box is open it looks for signals and its window's events this often.
constexpr int kEventWaitMs = 50;
// The one answerer for the whole process, built on first use and empty until SetMessageBoxAnswerer
// fills it.
MessageBoxAnswerer& Answerer() {
    static MessageBoxAnswerer answerer;
    return answerer;
}

// Serves both the drawn buttons and the stderr log, so the two name an answer alike.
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

// Every box goes to stderr, on a display too, in one form: the text as UTF-8 of its UTF-16.
void PrintBox(const std::u16string& text, const std::u16string& caption) {
    std::fprintf(stderr, "[%s] %s\n", ToUtf8(caption).c_str(), ToUtf8(text).c_str());
    // Flushed now, because the box that follows may wait for an answer indefinitely.
    std::fflush(stderr);
}

// Hands the answer back so that a caller can log and return it in one expression.
int PrintAnswer(int answer) {
    std::fprintf(stderr, "  (answered %s)\n", ButtonLabel(answer));
    return answer;
}

// Breaks a paragraph into lines no wider than the limit, at the last blank when there is one.
void BreakLines(const std::u16string& paragraph, std::vector<std::u16string>& out) {
    std::u16string line;
    int32_t width = 0;
    for (char16_t c : paragraph) {
        // The check comes before the character is added, so a line never grows past the limit
        // first. An empty line skips it: a single character wider than the limit still gets placed
        // instead of producing empty lines.
        if (width + Advance(c) > kMaxTextWidth && !line.empty()) {
            // A blank at index 0 doesn't count, as breaking there would put out an empty line.
            // Otherwise the blank itself is dropped and the word after it starts the next line;
            // with no usable blank the line is cut where it stands.
            const size_t blank = line.rfind(u' ');
            if (blank != std::u16string::npos && blank > 0) {
                out.push_back(line.substr(0, blank));
                line.erase(0, blank + 1);
            } else {
                out.push_back(line);
                line.clear();
            }
            // The carried-over word is measured afresh, since width still counted the part just
            // put out.
            width = TextWidth(line);
        }
        line.push_back(c);
        width += Advance(c);
    }
    // Runs for an empty paragraph too, so a blank line in the text keeps its height in the box.
    out.push_back(line);
}

// Text in the box's ink over the whole picture.
void Text(GlyphSource& font, uint32_t* px, int32_t w, int32_t h, int32_t pitch, int32_t x, int32_t y,
          const std::u16string& s) {
    paint::DrawText(font, px, w, h, pitch, x, y, s, kInk, Rect{0, 0, w, h});
}
}  // namespace

MessageBoxButtons ButtonsOf(uint32_t type) {
    MessageBoxButtons b;
    auto set = [&b](std::initializer_list<int> ids) {
        for (int v : ids)
            b.ids[b.count++] = v;
    };
    // Ids go in left to right, the order in which the buttons are placed and the focus moves. A
    // button set not listed here becomes a lone OK.
    switch (type & mb::ButtonsMask) {
        case mb::OkCancel: set({id::Ok, id::Cancel}); break;
        case mb::AbortRetryIgnore: set({id::Abort, id::Retry, id::Ignore}); break;
        case mb::YesNoCancel: set({id::Yes, id::No, id::Cancel}); break;
        case mb::YesNo: set({id::Yes, id::No}); break;
        case mb::RetryCancel: set({id::Retry, id::Cancel}); break;
        default: set({id::Ok}); break;
    }
    // The default bits hold a zero-based index: DefaultButton2 is 0x100, giving 1. An index beyond
    // the set falls back to the first button, so YesNo with DefaultButton3 wants 2 of 2 buttons
    // and gets Yes.
    int wanted = static_cast<int>((type & mb::DefaultMask) >> 8);
    b.defaultIndex = wanted < b.count ? wanted : 0;
    // Starts as the default button's id and is replaced when the set has a Cancel. YesNo with
    // DefaultButton2 therefore closes as No, while OkCancel closes as Cancel whatever its default.
    b.escapeId = b.ids[b.defaultIndex];
    for (int i = 0; i < b.count; ++i) {
        if (b.ids[i] == id::Cancel)
            b.escapeId = id::Cancel;
    }
    if (b.count == 1)
        b.escapeId = id::Ok;
    return b;
}

MessageBoxPicture LayOutMessageBox(const std::u16string& text, uint32_t type) {
    MessageBoxPicture box;
    box.buttons = ButtonsOf(type);
    std::u16string paragraph;
    for (char16_t c : text) {
        // Dropping the carriage return makes CR LF a single break.
        if (c == u'\r')
            continue;
        if (c == u'\n') {
            BreakLines(paragraph, box.lines);
            paragraph.clear();
        } else {
            paragraph.push_back(c == u'\t' ? u' ' : c);
        }
    }
    // The text after the last newline has no newline to end it. Empty text also comes through
    // here, so a box has at least one line.
    BreakLines(paragraph, box.lines);
    int32_t textWidth = 0;
    for (const auto& line : box.lines)
        textWidth = std::max(textWidth, TextWidth(line));
    const int32_t count = box.buttons.count;
    const int32_t rowWidth = count * kButtonWidth + (count - 1) * kButtonGap;
    // Three buttons take 3 * 88 + 2 * 10 = 284, or 324 with padding, which beats the minimum of
    // 280. Two take 186 and leave a short text at the minimum.
    box.width = std::max({textWidth + 2 * kPadding, rowWidth + 2 * kPadding, kMinWidth});
    box.textLeft = kPadding;
    box.textTop = kPadding;
    // With one line the buttons start at 20 + 20 + 16 = 56, and the box is 56 + 28 + 14 = 98 high.
    const int32_t buttonsTop =
        box.textTop + static_cast<int32_t>(box.lines.size()) * kLineHeight + kButtonsAbove;
    box.height = buttonsTop + kButtonHeight + kButtonsBelow;
    // Centres the row: a lone OK in a box 280 wide starts at (280 - 88) / 2 = 96.
    int32_t left = (box.width - rowWidth) / 2;
    for (int i = 0; i < count; ++i) {
        box.buttonRects[i] = Rect{left, buttonsTop, left + kButtonWidth, buttonsTop + kButtonHeight};
        left += kButtonWidth + kButtonGap;
    }
    return box;
}

// The buffer must hold height rows of pitchWords 32-bit words, with pitchWords at least the width.
// Later steps paint over earlier ones, so the background goes first and labels come after their
// button's face.
void DrawMessageBox(const MessageBoxPicture& box, int focused, uint32_t* pixels, int32_t pitchWords) {
    const int32_t w = box.width, h = box.height;
    paint::FillRect(pixels, w, h, pitchWords, Rect{0, 0, w, h}, kBackground);
    // An edge of its own, for a desktop that draws no frame round it.
    paint::FrameRect(pixels, w, h, pitchWords, Rect{0, 0, w, h}, kBoxEdge, 1);
    std::unique_ptr<GlyphSource> font = OpenFont(FontRequest{u"MS UI Gothic", kTextSize, false, false});
    for (int i = 0; i < box.buttons.count; ++i) {
        const Rect& r = box.buttonRects[i];
        paint::FillRect(pixels, w, h, pitchWords, r, kButtonFace);
        // The thicker edge stays with the default button, while the focus mark below follows the
        // keyboard.
        paint::FrameRect(pixels, w, h, pitchWords, r, kButtonEdge, i == box.buttons.defaultIndex ? 2 : 1);
        if (i == focused)
            paint::FrameRect(pixels, w, h, pitchWords, Rect{r.left + 4, r.top + 4, r.right - 4, r.bottom - 4},
                             kFocusMark, 1);
        if (font) {
            const std::u16string label = FromUtf8(ButtonLabel(box.buttons.ids[i]));
            Text(*font, pixels, w, h, pitchWords, r.left + (r.Width() - TextWidth(label)) / 2,
                 r.top + (r.Height() - kTextSize) / 2, label);
        }
    }
    // Without a font the box still shows its buttons, unlabelled; the text has already gone to
    // stderr when MessageBox opened it.
    if (!font)
        return;
    int32_t y = box.textTop;
    for (const auto& line : box.lines) {
        Text(*font, pixels, w, h, pitchWords, box.textLeft, y + (kLineHeight - kTextSize) / 2, line);
        y += kLineHeight;
    }
}

int MessageBoxButtonAt(const MessageBoxPicture& box, int32_t x, int32_t y) {
    for (int i = 0; i < box.buttons.count; ++i) {
        const Rect& r = box.buttonRects[i];
        // Right and bottom edges are outside, matching the rectangle's width and height. The gaps
        // between buttons hit nothing.
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return i;
    }
    return -1;
}

// Setting an empty function brings back the normal boxes.
void SetMessageBoxAnswerer(MessageBoxAnswerer answerer) { Answerer() = std::move(answerer); }

namespace {

// Where the box goes: centred on its owner's whole window when that is shown, else on the
// usable part of the owner's (or the first) display.
SDL_Point BoxPlace(SDL_Window* owner, int32_t width, int32_t height) {
    SDL_Rect area{0, 0, 0, 0};
    const uint32_t flags = owner ? SDL_GetWindowFlags(owner) : 0;
    if (owner && (flags & SDL_WINDOW_SHOWN) && !(flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED))) {
        int top = 0, left = 0, bottom = 0, right = 0;
        SDL_GetWindowBordersSize(owner, &top, &left, &bottom, &right);
        SDL_GetWindowPosition(owner, &area.x, &area.y);
        SDL_GetWindowSize(owner, &area.w, &area.h);
        // SDL reports the position and size without the frame, so the borders are added on each
        // side. Otherwise a title bar would push the box below the middle of the window as seen.
        area = SDL_Rect{area.x - left, area.y - top, area.w + left + right, area.h + top + bottom};
    } else {
        // SDL gives a negative index on failure, which becomes the first display.
        const int display = owner ? std::max(SDL_GetWindowDisplayIndex(owner), 0) : 0;
        if (SDL_GetDisplayUsableBounds(display, &area) != 0)
            SDL_GetDisplayBounds(display, &area);
    }
    return SDL_Point{area.x + (area.w - width) / 2, area.y + (area.h - height) / 2};
}

// The dummy and offscreen drivers make windows nobody sees, so nobody could answer one.
bool DriverShowsWindows() {
    // Null until video is started, so MessageBox calls this after EnsureSdlVideo.
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
}

// The range runs over SDL's keyboard and mouse events and stops short of the joystick ones, which
// are kept for the program.
bool IsInput(uint32_t type) {
    return (type >= SDL_KEYDOWN && type < SDL_JOYAXISMOTION) || type == SDL_FINGERDOWN ||
           type == SDL_FINGERUP || type == SDL_FINGERMOTION;
}

uint32_t WindowIdOfEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_WINDOWEVENT: return e.window.windowID;
        case SDL_KEYDOWN:
        case SDL_KEYUP: return e.key.windowID;
        case SDL_MOUSEMOTION: return e.motion.windowID;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: return e.button.windowID;
        // No SDL window has id 0, so events not listed here never count as the box's own. Text
        // input and the wheel land here and are then dropped as input.
        default: return 0;
    }
}

// One box in a window of its own, until a button, Enter, Esc, its close button or a termination
// signal answers it. Returns -1 when no window could be made. Events of other windows wait
// for the program's own loop; their input is dropped, as a modal box's owner takes none.
int RunBoxWindow(WindowId owner, const std::u16string& caption, uint32_t type, const std::u16string& text) {
    const MessageBoxPicture box = LayOutMessageBox(text, type);
    const MessageBoxButtons& b = box.buttons;
    SDL_Window* parent = detail::SdlWindowOf(owner);
    const SDL_Point at = BoxPlace(parent, box.width, box.height);
    // Created hidden so that the tie to its owner is in place before it first appears.
    SDL_Window* window = SDL_CreateWindow(ToUtf8(caption).c_str(), at.x, at.y, box.width, box.height,
                                          SDL_WINDOW_HIDDEN | SDL_WINDOW_ALWAYS_ON_TOP);
    if (!window)
        return -1;
    if (parent && (SDL_GetWindowFlags(parent) & SDL_WINDOW_SHOWN))
        SDL_SetWindowModalFor(window, parent);
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
    const uint32_t boxId = SDL_GetWindowID(window);
    std::vector<uint32_t> pixels(static_cast<size_t>(box.width) * static_cast<size_t>(box.height));
    std::vector<SDL_Event> kept;
    int focus = b.defaultIndex;
    int pressed = -1;
    bool dirty = true;
    // Zero can stand for "not answered yet" because the button ids start at 1.
    int answer = 0;
    while (answer == 0) {
        if (QuitSignalled()) {
            QuitSignalAnswered();
            answer = b.escapeId;
            break;
        }
        if (TakeRaiseRequest())
            SDL_RaiseWindow(window);
        if (dirty) {
            DrawMessageBox(box, focus, pixels.data(), box.width);
            SDL_Surface* target = SDL_GetWindowSurface(window);
            // This surface only wraps the pixel vector, so freeing it leaves the pixels alone. The
            // target belongs to the window and must not be freed here.
            SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), box.width, box.height, 32,
                                                                     box.width * 4, SDL_PIXELFORMAT_ARGB8888);
            if (target && source) {
                SDL_BlitSurface(source, nullptr, target, nullptr);
                SDL_UpdateWindowSurface(window);
            }
            SDL_FreeSurface(source);
            dirty = false;
        }
        SDL_Event e;
        // Running out of time is no error: it goes back round to look at the signals again.
        if (!SDL_WaitEventTimeout(&e, kEventWaitMs))
            continue;
        if (e.type == SDL_QUIT) {
            // The desktop asks the program to end: the box gives way, the program's loop hears it.
            kept.push_back(e);
            answer = b.escapeId;
            break;
        }
        if (WindowIdOfEvent(e) != boxId) {
            // Put aside rather than pushed back at once, since this loop would only fetch the same
            // event again.
            if (!IsInput(e.type))
                kept.push_back(e);
            continue;
        }
        switch (e.type) {
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE)
                    answer = b.escapeId;
                else
                    dirty = true;
                break;
            case SDL_KEYDOWN:
                switch (e.key.keysym.sym) {
                    case SDLK_RETURN:
                    case SDLK_KP_ENTER:
                    case SDLK_SPACE: answer = b.ids[focus]; break;
                    case SDLK_ESCAPE: answer = b.escapeId; break;
                    case SDLK_TAB:
                    case SDLK_RIGHT:
                    case SDLK_LEFT: {
                        const bool back = e.key.keysym.sym == SDLK_LEFT ||
                                          (e.key.keysym.sym == SDLK_TAB && (e.key.keysym.mod & KMOD_SHIFT));
                        // Stepping back adds count - 1 so the sum stays positive: from button 0 of
                        // 3, (0 + 2) % 3 = 2, the last one.
                        focus = (focus + (back ? b.count - 1 : 1)) % b.count;
                        dirty = true;
                        break;
                    }
                    default: break;
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT)
                    pressed = MessageBoxButtonAt(box, e.button.x, e.button.y);
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT && pressed >= 0 &&
                    MessageBoxButtonAt(box, e.button.x, e.button.y) == pressed)
                    answer = b.ids[pressed];
                pressed = -1;
                break;
            default: break;
        }
    }
    SDL_DestroyWindow(window);
    // Requeued in the order they came, after the loop has ended, so the program's own loop
    // receives them.
    for (SDL_Event& e : kept)
        SDL_PushEvent(&e);
    return answer;
}

}  // namespace

int MessageBox(WindowId owner, const std::u16string& text, const std::u16string& caption, uint32_t type) {
    // An answerer takes over completely: nothing is printed, quit signals aren't looked at, and
    // its result is returned as it is.
    if (Answerer())
        return Answerer()(owner, text, caption, type);
    const MessageBoxButtons b = ButtonsOf(type);
    PrintBox(text, caption);
    // Nobody answers a box when the program is asked to end: it takes its close answer.
    if (QuitSignalled()) {
        QuitSignalAnswered();
        return PrintAnswer(b.escapeId);
    }
    // The order matters: a headless run stops at the first test without starting SDL video, and
    // the driver can only be asked about once video is up.
    if (IsHeadless() || !detail::EnsureSdlVideo() || !DriverShowsWindows())
        return PrintAnswer(b.ids[b.defaultIndex]);
    const int answer = RunBoxWindow(owner, caption, type, text);
    // A window that couldn't be made gives -1, which becomes the default button as in a headless
    // run.
    return PrintAnswer(answer > 0 ? answer : b.ids[b.defaultIndex]);
}

}  // namespace plat
