// Key maps: which keys set which bits of the button word, plus the controller a map reads.
// The eight maps every input device starts with are built in.
#pragma once
#include <cstdint>

// Key codes of the keys the built-in maps use (PC set-1 scan codes; extended keys + 0x80).
constexpr uint8_t DIK_Q = 0x10;
constexpr uint8_t DIK_E = 0x12;
constexpr uint8_t DIK_RETURN = 0x1C;
constexpr uint8_t DIK_S = 0x1F;
constexpr uint8_t DIK_F = 0x21;
constexpr uint8_t DIK_H = 0x23;
constexpr uint8_t DIK_J = 0x24;
constexpr uint8_t DIK_K = 0x25;
constexpr uint8_t DIK_L = 0x26;
constexpr uint8_t DIK_LSHIFT = 0x2A;
constexpr uint8_t DIK_Z = 0x2C;
constexpr uint8_t DIK_X = 0x2D;
constexpr uint8_t DIK_C = 0x2E;
constexpr uint8_t DIK_RSHIFT = 0x36;
constexpr uint8_t DIK_SPACE = 0x39;
constexpr uint8_t DIK_NUMPAD8 = 0x48;
constexpr uint8_t DIK_NUMPAD4 = 0x4B;
constexpr uint8_t DIK_NUMPAD5 = 0x4C;
constexpr uint8_t DIK_NUMPAD6 = 0x4D;
constexpr uint8_t DIK_NUMPAD2 = 0x50;
constexpr uint8_t DIK_NUMPAD0 = 0x52;
constexpr uint8_t DIK_UP = 0xC8;
constexpr uint8_t DIK_LEFT = 0xCB;
constexpr uint8_t DIK_RIGHT = 0xCD;
constexpr uint8_t DIK_DOWN = 0xD0;

// Direction bits of the button word.
constexpr uint32_t kButtonUp = 0x01;
constexpr uint32_t kButtonDown = 0x02;
constexpr uint32_t kButtonLeft = 0x04;
constexpr uint32_t kButtonRight = 0x08;
constexpr uint32_t kDirectionBits = kButtonUp | kButtonDown | kButtonLeft | kButtonRight;
// Mouse bits, above every key's.
constexpr uint32_t kMouseButtonLeft = 0x10000000;
constexpr uint32_t kMouseButtonRight = 0x20000000;
constexpr uint32_t kMouseButtonMiddle = 0x40000000;
// What the screens take for OK and cancel: action button 0x10 or 0x20, or a mouse button.
constexpr uint32_t kButtonOk = kMouseButtonLeft | 0x10;
constexpr uint32_t kButtonCancel = kMouseButtonRight | 0x20;

struct TKeyMapPair {
    uint32_t bits;  // 0 ends the list
    uint32_t code;  // key code in the low 8 bits
};

struct TKeyMap {
    static constexpr int kPairCount = 128;
    int32_t joystick;  // selected controller: 0 none, else 1 to the controller count
    TKeyMapPair pairs[kPairCount];
};

constexpr int kKeyMapCount = 8;
constexpr int kFirstFreeKeyMap = 4;  // maps 4 to 7 are handed out fresh

// The built-in map number n (0 to 7).
const TKeyMap& BuiltInKeyMap(int n);
