/*
 * Checks key maps, which are lists of pairs tying a button bit to a key code, and the editing of
 * them through TInputDevice. A pair with zero bits ends the list unless all 128 places are taken.
 * Devices work on their own copy, so edits must not reach the built-in tables. Edits address a
 * pair by an index made of the button number and a slot among that button's pairs.
 */
#include <utility>
#include <vector>

#include "input_test_util.h"

namespace {

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

// Stops on zero bits, not on a zero code, since a pair with a button and code 0 still belongs to
// the list. In a full map the loop ends at the array's end instead.
Pairs PairsOf(const TKeyMap& map) {
    Pairs out;
    for (const TKeyMapPair& p : map.pairs) {
        if (p.bits == 0)
            break;
        out.emplace_back(p.bits, p.code);
    }
    return out;
}

TEST(KeyMaps, BuiltInMapsHoldTheirPairsInOrder) {
    EXPECT_EQ(PairsOf(BuiltInKeyMap(0)).size(), 19u);
    EXPECT_EQ(PairsOf(BuiltInKeyMap(1)).size(), 18u);
    EXPECT_EQ(PairsOf(BuiltInKeyMap(2)), (Pairs{{0x01, DIK_E},
                                                {0x02, DIK_C},
                                                {0x04, DIK_S},
                                                {0x08, DIK_F},
                                                {0x10, DIK_Z},
                                                {0x20, DIK_X},
                                                {0x40, DIK_LSHIFT},
                                                {0x80, DIK_Q}}));
    Pairs m0 = PairsOf(BuiltInKeyMap(0));
    // One button may have several keys: K and the up arrow both give 0x01, as two separate pairs.
    EXPECT_EQ(m0[0], (std::pair<uint32_t, uint32_t>{0x01, DIK_K}));
    EXPECT_EQ(m0[1], (std::pair<uint32_t, uint32_t>{0x01, DIK_UP}));
    EXPECT_EQ(m0[11], (std::pair<uint32_t, uint32_t>{0x08, DIK_NUMPAD6}));
    EXPECT_EQ(m0[17], (std::pair<uint32_t, uint32_t>{0x40, DIK_RSHIFT}));
    Pairs m1 = PairsOf(BuiltInKeyMap(1));
    EXPECT_EQ(m1[12], (std::pair<uint32_t, uint32_t>{0x10, DIK_NUMPAD0}));
    EXPECT_EQ(m1[16], (std::pair<uint32_t, uint32_t>{0x40, DIK_RSHIFT}));
    const int32_t joysticks[kKeyMapCount] = {1, 1, 2, 0, 0, 0, 0, 0};
    for (int n = 0; n < kKeyMapCount; ++n) {
        EXPECT_EQ(BuiltInKeyMap(n).joystick, joysticks[n]) << n;
        if (n >= 3) {
            EXPECT_TRUE(PairsOf(BuiltInKeyMap(n)).empty());
        }
    }
}

using KeyMapEditing = InputTest;

TEST_F(KeyMapEditing, ConstructionPicksBuiltInOrFreshMap) {
    // The last argument picks the map: 1 copies a built-in one, -1 starts an empty one, and 9 is
    // out of range and leaves the device without a map.
    TInputDevice builtIn(nullptr, plat::WindowId::None, 1);
    EXPECT_EQ(PairsOf(*builtIn.CurrentKeyMap()), PairsOf(BuiltInKeyMap(1)));
    TInputDevice fresh(nullptr, plat::WindowId::None, -1);
    EXPECT_TRUE(PairsOf(*fresh.CurrentKeyMap()).empty());
    EXPECT_EQ(fresh.CurrentKeyMap()->joystick, 0);
    // Editing one object's map leaves the built-in tables and other objects alone.
    EXPECT_TRUE(builtIn.SetKeyMapEntry(0, 0));
    EXPECT_EQ(PairsOf(BuiltInKeyMap(1)).size(), 18u);
    TInputDevice other(nullptr, plat::WindowId::None, 1);
    EXPECT_EQ(PairsOf(*other.CurrentKeyMap()).size(), 18u);

    TInputDevice none(nullptr, plat::WindowId::None, 9);
    EXPECT_EQ(none.CurrentKeyMap(), nullptr);
    EXPECT_FALSE(none.SetKeyMapEntry(0, DIK_K));
    EXPECT_FALSE(none.SelectJoystick(0));
    EXPECT_EQ(none.BuildState(nullptr), 0u);
}

TEST_F(KeyMapEditing, EditsFollowTheSlotRules) {
    struct Step {
        int index, code;
        bool ok;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        Pairs expected;
    };
    // The index is button number times four plus slot: 5 means bit 0x02, slot 1, and 124 means bit
    // 0x80000000, slot 0. If the button has a pair in that slot, a code replaces it and 0 removes
    // it, moving later pairs down. Otherwise the pair goes at the end of the list, so index 7 with
    // one existing pair simply adds the second.
    const Case cases[] = {
        {"append into a slot", {{4, DIK_K, true}, {5, DIK_J, true}}, {{0x02, DIK_K}, {0x02, DIK_J}}},
        {"slot counts existing pairs only",
         {{4, DIK_K, true}, {7, DIK_J, true}},
         {{0x02, DIK_K}, {0x02, DIK_J}}},
        {"remove the first of three",
         {{0, DIK_H, true}, {1, DIK_J, true}, {2, DIK_K, true}, {0, 0, true}},
         {{0x01, DIK_J}, {0x01, DIK_K}}},
        {"remove between other buttons",
         {{0, DIK_H, true}, {4, DIK_J, true}, {8, DIK_K, true}, {4, 0, true}},
         {{0x01, DIK_H}, {0x04, DIK_K}}},
        {"replace", {{0, DIK_H, true}, {1, DIK_J, true}, {1, DIK_X, true}}, {{0x01, DIK_H}, {0x01, DIK_X}}},
        {"code keeps its low byte", {{0, 0x1C8, true}}, {{0x01, DIK_UP}}},
        {"code 0 on the end pair still appends",
         {{0, DIK_H, true}, {4, 0, true}},
         {{0x01, DIK_H}, {0x02, 0}}},
        {"high bit", {{31 * 4, DIK_Q, true}}, {{0x80000000u, DIK_Q}}},
        {"index 128 or more", {{128, DIK_K, false}, {1000, DIK_K, false}}, {}},
        {"negative index", {{-1, DIK_K, false}}, {}},
    };
    for (const Case& c : cases) {
        // A new device for each case starts from an empty map, so expected is the full list left
        // by that case's steps.
        TInputDevice d(nullptr, plat::WindowId::None, -1);
        for (const Step& s : c.steps)
            EXPECT_EQ(d.SetKeyMapEntry(s.index, s.code), s.ok) << c.what << " index " << s.index;
        EXPECT_EQ(PairsOf(*d.CurrentKeyMap()), c.expected) << c.what;
    }
}

TEST_F(KeyMapEditing, AFullMapHasNoEndPair) {
    TInputDevice d(nullptr, plat::WindowId::None, -1);
    // Thirty-two buttons with four slots each fill all 128 places. Codes run from 1 to 128 because
    // a code of 0 could mean removal.
    for (int index = 0; index < TKeyMap::kPairCount; ++index)
        ASSERT_TRUE(d.SetKeyMapEntry(index, 1 + index));
    const TKeyMap& map = *d.CurrentKeyMap();
    ASSERT_EQ(PairsOf(map).size(), 128u);
    EXPECT_EQ(map.pairs[127].bits, 0x80000000u);
    // FindEntry takes the button bits and a slot and gives a place in the list. It compares the
    // bits as a whole, so 0x03 matches neither the 0x01 nor the 0x02 pairs.
    EXPECT_EQ(d.FindEntry(0x01, 3), 3);
    EXPECT_EQ(d.FindEntry(0x01, 4), TKeyMap::kPairCount);  // walked off the end
    EXPECT_EQ(d.FindEntry(0x03, 0), TKeyMap::kPairCount);

    // Replacing still works; removing the last pair clears it in place.
    EXPECT_TRUE(d.SetKeyMapEntry(127, DIK_Z));
    EXPECT_EQ(map.pairs[127].code, DIK_Z);
    EXPECT_TRUE(d.SetKeyMapEntry(127, 0));
    EXPECT_EQ(map.pairs[127].bits, 0u);
    EXPECT_EQ(PairsOf(map).size(), 127u);

    // Refill, then remove the first: everything moves down and the last place is cleared.
    EXPECT_TRUE(d.SetKeyMapEntry(127, DIK_Z));
    EXPECT_TRUE(d.SetKeyMapEntry(0, 0));
    ASSERT_EQ(PairsOf(map).size(), 127u);
    // Code 2 was in place 1 and DIK_Z in place 127, so each has moved down by one. The freed last
    // place must have zero bits, or the list would have no end pair.
    EXPECT_EQ(map.pairs[0].code, 2u);
    EXPECT_EQ(map.pairs[126].code, DIK_Z);
    EXPECT_EQ(map.pairs[127].bits, 0u);
    EXPECT_EQ(map.pairs[127].code, 0u);
}

TEST_F(KeyMapEditing, AMapWithNoPairsGivesOnlyControllerBits) {
    plat::VirtualJoystick& pad = Plug();
    TInputDevice d(nullptr, plat::WindowId::None, -1);
    ASSERT_TRUE(d.SelectJoystick(1));
    Key(DIK_K, true);
    pad.SetButton(2, true);
    // The first read of a device that is not yet acquired fails and acquires it, so the keyboard
    // is read twice. BuildState is called twice below for the same reason with the pad.
    d.ReadKeyboard(nullptr);
    d.ReadKeyboard(nullptr);
    d.BuildState(nullptr);
    // Controller buttons start above the four direction bits, so button 2 gives 0x10 << 2, which
    // is 0x40. The held K adds nothing without a pair.
    EXPECT_EQ(d.BuildState(nullptr), 0x40u);
    // TearDown lets go of pads but not of injected keys, so the test does that itself.
    Key(DIK_K, false);
}

}  // namespace
