#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>

#include "platform/input_events.h"
#include "platform/keyboard.h"

namespace {

TEST(KeyCodes, ScancodesMapToTheKeyMapCodes) {
    struct Case {
        int scancode;
        uint8_t code;
    };
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, 0x01},
        {SDL_SCANCODE_Q, 0x10},
        {SDL_SCANCODE_RETURN, 0x1C},
        {SDL_SCANCODE_LCTRL, 0x1D},
        {SDL_SCANCODE_H, 0x23},
        {SDL_SCANCODE_K, 0x25},
        {SDL_SCANCODE_LSHIFT, 0x2A},
        {SDL_SCANCODE_Z, 0x2C},
        {SDL_SCANCODE_RSHIFT, 0x36},
        {SDL_SCANCODE_SPACE, 0x39},
        {SDL_SCANCODE_KP_8, 0x48},
        {SDL_SCANCODE_KP_5, 0x4C},
        {SDL_SCANCODE_KP_0, 0x52},
        {SDL_SCANCODE_F12, 0x58},
        // extended keys carry 0x80
        {SDL_SCANCODE_KP_ENTER, 0x9C},
        {SDL_SCANCODE_RCTRL, 0x9D},
        {SDL_SCANCODE_KP_DIVIDE, 0xB5},
        {SDL_SCANCODE_RALT, 0xB8},
        {SDL_SCANCODE_HOME, 0xC7},
        {SDL_SCANCODE_UP, 0xC8},
        {SDL_SCANCODE_PAGEUP, 0xC9},
        {SDL_SCANCODE_LEFT, 0xCB},
        {SDL_SCANCODE_RIGHT, 0xCD},
        {SDL_SCANCODE_END, 0xCF},
        {SDL_SCANCODE_DOWN, 0xD0},
        {SDL_SCANCODE_PAGEDOWN, 0xD1},
        {SDL_SCANCODE_INSERT, 0xD2},
        {SDL_SCANCODE_DELETE, 0xD3},
        // no code, or not a scancode at all
        {SDL_SCANCODE_UNKNOWN, 0},
        {SDL_SCANCODE_F24, 0},
        {-1, 0},
        {SDL_NUM_SCANCODES, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plat::KeyCodeForScancode(c.scancode), c.code) << "scancode " << c.scancode;
        if (c.code != 0) {
            EXPECT_EQ(plat::KeyCodeForScancode(plat::ScancodeForKeyCode(c.code)), c.code);
        }
    }
}

// Scripted input names keys as SDL spells them, blanks included; dialogs take the key table's
// virtual-key codes.
TEST(KeyCodes, KeyNamesGiveScancodesAndVirtualKeys) {
    struct Case {
        const char* name;
        int scancode;
        uint32_t virtualKey;
    };
    const Case cases[] = {
        {"Return", SDL_SCANCODE_RETURN, 0x0D}, {"Tab", SDL_SCANCODE_TAB, 0x09},
        {"Left Alt", SDL_SCANCODE_LALT, 0x12}, {"Left Shift", SDL_SCANCODE_LSHIFT, 0x10},
        {"F1", SDL_SCANCODE_F1, 0x70},         {"A", SDL_SCANCODE_A, 0x41},
        {"Down", SDL_SCANCODE_DOWN, 0x28},     {"Nokey", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plat::ScancodeFromName(c.name), c.scancode) << c.name;
        EXPECT_EQ(plat::VirtualKeyFromName(c.name), c.virtualKey) << c.name;
    }
}

TEST(KeyCodes, NoTwoDistinctKeysShareACodeExceptAliases) {
    // Only keys that sit in the same place on different boards may share a code.
    int shared = 0;
    for (int code = 1; code < plat::kKeyCodeCount; ++code) {
        int n = 0;
        for (int s = 0; s < SDL_NUM_SCANCODES; ++s)
            n += plat::KeyCodeForScancode(s) == code ? 1 : 0;
        if (n > 1)
            ++shared;
    }
    EXPECT_EQ(shared, 2);  // backslash / non-US hash, katakana on two usages
}

class KeyboardDevice : public ::testing::Test {
protected:
    void SetUp() override {
        keyboard_ = plat::Keyboard::Open();
        ASSERT_TRUE(keyboard_);
        ASSERT_TRUE(plat::InjectFocus(true));
    }
    void TearDown() override {
        if (SDL_WasInit(SDL_INIT_EVENTS))
            SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    std::unique_ptr<plat::Keyboard> keyboard_;
};

TEST_F(KeyboardDevice, ReadsInjectedKeysUntilFocusIsLost) {
    uint8_t keys[plat::kKeyCodeCount];
    EXPECT_EQ(keyboard_->Read(keys), plat::DeviceRead::NotAcquired);
    ASSERT_TRUE(keyboard_->Acquire());

    plat::InjectKey(SDL_SCANCODE_K, true);
    plat::InjectKey(SDL_SCANCODE_KP_ENTER, true);
    ASSERT_EQ(keyboard_->Read(keys), plat::DeviceRead::Ok);
    EXPECT_EQ(keys[0x25], plat::kKeyDown);
    EXPECT_EQ(keys[0x9C], plat::kKeyDown);
    EXPECT_EQ(keys[0x1C], 0);  // the main Enter stays apart from the numpad one

    plat::InjectKey(SDL_SCANCODE_K, false);
    ASSERT_EQ(keyboard_->Read(keys), plat::DeviceRead::Ok);
    EXPECT_EQ(keys[0x25], 0);

    // Another window takes the focus: the read reports the loss and leaves the buffer alone.
    plat::InjectFocus(false);
    std::memset(keys, 0x55, sizeof keys);
    EXPECT_EQ(keyboard_->Read(keys), plat::DeviceRead::InputLost);
    EXPECT_EQ(keys[0], 0x55);
    EXPECT_EQ(keyboard_->Read(keys), plat::DeviceRead::NotAcquired);
    EXPECT_FALSE(keyboard_->Acquire());

    // Back in front: keys held across the loss read as released.
    plat::InjectFocus(true);
    ASSERT_TRUE(keyboard_->Acquire());
    ASSERT_EQ(keyboard_->Read(keys), plat::DeviceRead::Ok);
    EXPECT_EQ(keys[0x9C], 0);
}

// A tap shorter than a frame goes down and up between two reads: one read sees it down, the
// next up; a key held on keeps reading down, and a tap lost with the focus is not seen.
TEST_F(KeyboardDevice, ATapBetweenTwoReadsCountsForOneRead) {
    ASSERT_TRUE(keyboard_->Acquire());
    uint8_t keys[plat::kKeyCodeCount];
    ASSERT_EQ(keyboard_->Read(keys), plat::DeviceRead::Ok);
    plat::InjectKey(SDL_SCANCODE_DOWN, true);
    plat::InjectKey(SDL_SCANCODE_DOWN, false);
    plat::InjectKey(SDL_SCANCODE_Z, true);
    ASSERT_EQ(keyboard_->Read(keys), plat::DeviceRead::Ok);
    EXPECT_EQ(keys[0xD0], plat::kKeyDown);
    EXPECT_EQ(keys[0x2C], plat::kKeyDown);
    ASSERT_EQ(keyboard_->Read(keys), plat::DeviceRead::Ok);
    EXPECT_EQ(keys[0xD0], 0);
    EXPECT_EQ(keys[0x2C], plat::kKeyDown);
    plat::InjectKey(SDL_SCANCODE_Z, false);
    ASSERT_EQ(keyboard_->Read(keys), plat::DeviceRead::Ok);
    EXPECT_EQ(keys[0x2C], 0);

    plat::InjectKey(SDL_SCANCODE_DOWN, true);
    plat::InjectKey(SDL_SCANCODE_DOWN, false);
    plat::InjectFocus(false);
    plat::InjectFocus(true);
    EXPECT_EQ(keyboard_->Read(keys), plat::DeviceRead::InputLost);
    ASSERT_TRUE(keyboard_->Acquire());
    ASSERT_EQ(keyboard_->Read(keys), plat::DeviceRead::Ok);
    EXPECT_EQ(keys[0xD0], 0);
}

// Each step is a press (+), a release (-) or a read (D when it must see the key down, U up).
// A press after a release that no read saw (the game was busy between two frames) must not
// read as one long hold: the next read shows the release and the one after it the press.
struct PressCase {
    const char* what;
    const char* steps;
};
const PressCase kPressCases[] = {
    {"a tap between two reads", "+-DU"},
    {"held over reads", "+DD-U"},
    {"a tap read, then another before the next read", "+-D+-UDU"},
    {"held, let go and pressed again between reads", "+D-+UD-U"},
    {"two taps between the same two reads count once", "+-+-DU"},
    {"a tap, a busy spell, then the next tap", "+-DU+-DU"},
};

TEST_F(KeyboardDevice, APressAfterAnUnseenReleaseReadsAsANewPress) {
    ASSERT_TRUE(keyboard_->Acquire());
    uint8_t keys[plat::kKeyCodeCount];
    for (const PressCase& c : kPressCases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(keyboard_->Read(keys), plat::DeviceRead::Ok);
        ASSERT_EQ(keys[0xD0], 0);
        for (const char* s = c.steps; *s; ++s) {
            if (*s == '+' || *s == '-') {
                plat::InjectKey(SDL_SCANCODE_DOWN, *s == '+');
                continue;
            }
            ASSERT_EQ(keyboard_->Read(keys), plat::DeviceRead::Ok);
            EXPECT_EQ(keys[0xD0] == plat::kKeyDown, *s == 'D') << "read " << (s - c.steps);
        }
    }
}

TEST_F(KeyboardDevice, AClickAfterAnUnseenReleaseReadsAsANewClick) {
    for (const PressCase& c : kPressCases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(plat::MouseButtonsDown(), 0u);
        for (const char* s = c.steps; *s; ++s) {
            if (*s == '+' || *s == '-')
                plat::InjectMouseButton(SDL_BUTTON_LEFT, *s == '+', 10, 10);
            else
                EXPECT_EQ(plat::MouseButtonsDown() == plat::kMouseLeft, *s == 'D')
                    << "read " << (s - c.steps);
        }
    }
}

TEST_F(KeyboardDevice, FocusLostAndRegainedBetweenReadsStillCountsAsLost) {
    ASSERT_TRUE(keyboard_->Acquire());
    plat::InjectFocus(false);
    plat::InjectFocus(true);
    uint8_t keys[plat::kKeyCodeCount];
    EXPECT_EQ(keyboard_->Read(keys), plat::DeviceRead::InputLost);
    ASSERT_TRUE(keyboard_->Acquire());
    EXPECT_EQ(keyboard_->Read(keys), plat::DeviceRead::Ok);
}

TEST_F(KeyboardDevice, MouseButtonsFollowTheirEvents) {
    plat::InjectMouseButton(SDL_BUTTON_LEFT, true, 10, 10);
    plat::InjectMouseButton(SDL_BUTTON_MIDDLE, true, 10, 10);
    EXPECT_EQ(plat::MouseButtonsDown(), plat::kMouseLeft | plat::kMouseMiddle);
    plat::InjectMouseButton(SDL_BUTTON_LEFT, false, 10, 10);
    plat::InjectMouseButton(SDL_BUTTON_RIGHT, true, 10, 10);
    EXPECT_EQ(plat::MouseButtonsDown(), plat::kMouseRight | plat::kMouseMiddle);
    plat::InjectMouseButton(SDL_BUTTON_RIGHT, false, 10, 10);
    plat::InjectMouseButton(SDL_BUTTON_MIDDLE, false, 10, 10);
    EXPECT_EQ(plat::MouseButtonsDown(), 0u);
}

// A quick click (a touchpad tap) goes down and up between two frames' reads.
TEST_F(KeyboardDevice, AClickBetweenTwoReadsCountsOnce) {
    ASSERT_EQ(plat::MouseButtonsDown(), 0u);
    plat::InjectMouseButton(SDL_BUTTON_LEFT, true, 10, 10);
    plat::InjectMouseButton(SDL_BUTTON_LEFT, false, 10, 10);
    EXPECT_EQ(plat::MouseButtonsDown(), plat::kMouseLeft);
    EXPECT_EQ(plat::MouseButtonsDown(), 0u);
    // A click lost with the focus is not seen when it comes back.
    plat::InjectMouseButton(SDL_BUTTON_RIGHT, true, 10, 10);
    plat::InjectMouseButton(SDL_BUTTON_RIGHT, false, 10, 10);
    plat::InjectFocus(false);
    plat::InjectFocus(true);
    EXPECT_EQ(plat::MouseButtonsDown(), 0u);
}

TEST(Utf8, DecodesToUtf16) {
    EXPECT_EQ(plat::Utf16FromUtf8("Pad"), u"Pad");
    EXPECT_EQ(plat::Utf16FromUtf8("\xE3\x83\x91\xE3\x83\x83\xE3\x83\x89"), u"パッド");
    EXPECT_EQ(plat::Utf16FromUtf8("\xF0\x9F\x8E\xAE"), u"\U0001F3AE");
    EXPECT_EQ(plat::Utf16FromUtf8("a\xC0\x80z"), u"a\uFFFD\uFFFDz");  // overlong
    EXPECT_EQ(plat::Utf16FromUtf8("a\xE3\x83"), u"a\uFFFD");          // cut short
    EXPECT_EQ(plat::Utf16FromUtf8(nullptr), u"");
}

}  // namespace
