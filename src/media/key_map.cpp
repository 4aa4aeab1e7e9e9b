/*
 * Builds the eight starting key maps once, on the first request, and hands them out as constants.
 * MakeMap flattens groups of keys per button into the pair list that a map holds.
 */
#include "media/key_map.h"

#include <initializer_list>

namespace {

struct ButtonKeys {
    uint32_t bits;
    std::initializer_list<uint8_t> codes;
};

// Zeroing the map first supplies the end mark, so the codes must number fewer than 128 in total.
// Map 0 fills pairs 0 to 18, and pair 19 with bits 0 ends its list.
TKeyMap MakeMap(int32_t joystick, std::initializer_list<ButtonKeys> buttons) {
    TKeyMap map{};
    map.joystick = joystick;
    int k = 0;
    for (const ButtonKeys& b : buttons) {
        for (uint8_t code : b.codes)
            map.pairs[k++] = {b.bits, code};
    }
    return map;
}

struct BuiltInMaps {
    TKeyMap maps[kKeyMapCount];
    BuiltInMaps() {
        maps[0] = MakeMap(1, {{0x01, {DIK_K, DIK_UP, DIK_NUMPAD8}},
                              {0x02, {DIK_J, DIK_DOWN, DIK_NUMPAD2}},
                              {0x04, {DIK_H, DIK_LEFT, DIK_NUMPAD4}},
                              {0x08, {DIK_L, DIK_RIGHT, DIK_NUMPAD6}},
                              {0x10, {DIK_Z, DIK_SPACE}},
                              {0x20, {DIK_X, DIK_RETURN}},
                              {0x40, {DIK_LSHIFT, DIK_RSHIFT}},
                              {0x80, {DIK_Q}}});
        maps[1] = MakeMap(1, {{0x01, {DIK_K, DIK_UP, DIK_NUMPAD8}},
                              {0x02, {DIK_J, DIK_DOWN, DIK_NUMPAD2}},
                              {0x04, {DIK_H, DIK_LEFT, DIK_NUMPAD4}},
                              {0x08, {DIK_L, DIK_RIGHT, DIK_NUMPAD6}},
                              {0x10, {DIK_NUMPAD0, DIK_SPACE}},
                              {0x20, {DIK_NUMPAD5, DIK_RETURN}},
                              {0x40, {DIK_RSHIFT}},
                              {0x80, {DIK_Q}}});
        // Shares only Q with map 1, but Z, X, left shift and Q with map 0.
        maps[2] = MakeMap(2, {{0x01, {DIK_E}},
                              {0x02, {DIK_C}},
                              {0x04, {DIK_S}},
                              {0x08, {DIK_F}},
                              {0x10, {DIK_Z}},
                              {0x20, {DIK_X}},
                              {0x40, {DIK_LSHIFT}},
                              {0x80, {DIK_Q}}});
        // Maps 3 to 7 select no controller and hold no keys.
        for (int n = 3; n < kKeyMapCount; ++n)
            maps[n] = MakeMap(0, {});
    }
};

}  // namespace

// n is used as an index unchecked and must be 0 to 7. The reference is to the shared map, so a
// caller that wants to change keys needs its own copy.
const TKeyMap& BuiltInKeyMap(int n) {
    static const BuiltInMaps builtIn;
    return builtIn.maps[n];
}
