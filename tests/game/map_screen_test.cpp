// The map screen on the sample game's sheets, frame by frame, against a stand-in for the game.
#include "game/map_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu_fixture.h"

namespace {

using namespace menu_test;

constexpr int32_t kClose = TMapScreen::kCloseCursor;

class MapScreen : public MenuScreens {
protected:
    MapScreen() { map = Add<TMapScreen>(kMapScreenId, MakeMapScreen(host)); }

    // Opened with the mode, faded in and started with the pointer off everything: no cursor.
    void Ready(int32_t mode) {
        ASSERT_TRUE(map->Operation(171, mode));
        Settle(*map);
        ASSERT_TRUE(map->Operation(172, 0));
        MouseTo(5, 5);
        Frame();
        Frame();
        ASSERT_EQ(map->Cursor(), -1);
        host.sounds.clear();
    }
    // The cursor on place i by the down key, or on the close button by cancel.
    void Go(int32_t cursor) {
        if (cursor == kClose)
            Frame(0, kCancelKey);
        for (int i = 0; i < 12 && map->Cursor() != cursor; ++i)
            Frame(kDown);
        ASSERT_EQ(map->Cursor(), cursor);
        host.sounds.clear();
    }
    // The middle of a marker element.
    void PointAt(int32_t element) {
        MouseTo(int32_t(map->Marker(element).X()) + 12, int32_t(map->Marker(element).Y()) + 12);
    }

    TMapScreen* map = nullptr;
};

TEST_F(MapScreen, OpensEitherMapWithItsPlacesAndFadesInTenFrames) {
    ASSERT_NE(map->Marker(0).Sheet(), nullptr);
    ASSERT_NE(map->Label(0).Sheet(), nullptr);
    EXPECT_NE(map->Marker(0).Sheet(), map->Label(0).Sheet());
    // Labels stand at their marker's x, 46 pixels above it.
    for (int32_t e = 0; e < TMapScreen::kPlaces; ++e) {
        EXPECT_EQ(map->Label(e).X(), map->Marker(e).X()) << e;
        EXPECT_EQ(map->Label(e).Y(), map->Marker(e).Y() - 46) << e;
    }
    EXPECT_EQ(map->Label(2).Cell(), 5);
    EXPECT_EQ(map->Label(13).Cell(), 16);
    EXPECT_EQ(map->Marker(17).X(), 558);

    struct Case {
        int32_t mode;
        int32_t first, count;
        uint32_t shown;  // bit per marker element
    };
    const Case cases[] = {
        {0, 0, 11, 0x007FF}, {6, 0, 11, 0x007FF}, {1, 11, 6, 0x07800},
        {3, 11, 6, 0x0F800}, {5, 11, 6, 0x17800}, {7, 11, 6, 0x1F800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_TRUE(map->Operation(171, c.mode));
        EXPECT_EQ(map->FirstPlace(), c.first);
        EXPECT_EQ(map->PlaceCount(), c.count);
        for (int32_t e = 0; e < TMapScreen::kPlaces; ++e)
            EXPECT_EQ(map->Marker(e).IsShown(), ((c.shown >> e) & 1) != 0) << "marker " << e;
        EXPECT_TRUE(map->Marker(17).IsShown());
        EXPECT_FALSE(map->Operation(173, 0)) << "Close waits for the idle phase";
        EXPECT_EQ(Settle(*map), 10) << "ten steps of 0.1f pass 1";
        EXPECT_EQ(map->Alpha(), 1.0f);
        EXPECT_EQ(map->Marker(c.first).Inner().GetBlend(), 255);
    }
    EXPECT_EQ(host.canvas.GetLayer(40).size(), 18u + 17u);
    EXPECT_TRUE(host.sounds.empty());
}

TEST_F(MapScreen, CursorSkipsThePlacesTheModeSwitchesOff) {
    struct Case {
        int32_t mode;
        int32_t from;
        uint32_t repeat, pressed;
        int32_t to;
        std::vector<int32_t> sounds;
    };
    const Case cases[] = {
        // The town: no cursor goes down to place 0 and up to the close button.
        {0, -1, kUp, 0, kClose, {1}},
        {0, -1, kDown, 0, 0, {1}},
        {0, kClose, kUp, 0, 10, {1}},
        {0, kClose, kDown, 0, 0, {1}},
        {0, 10, kDown, 0, kClose, {1}},
        {0, 0, kUp, 0, kClose, {1}},
        {0, 5, kUp | kDown, 0, 4, {1}},
        {0, 3, 0, kCancelKey, kClose, {1}},
        {0, kClose, 0, kRightButton, kClose, {}},
        // The second map with places 4 and 5 switched off, one of them, both on.
        {1, kClose, kUp, 0, 3, {1}},
        {1, 3, kDown, 0, kClose, {1}},
        {3, kClose, kUp, 0, 4, {1}},
        {3, 4, kDown, 0, kClose, {1}},
        {5, 3, kDown, 0, 5, {1}},
        {5, 5, kUp, 0, 3, {1}},
        {7, kClose, kUp, 0, 5, {1}},
        {7, 3, kDown, 0, 4, {1}},
        {7, 5, kDown, 0, kClose, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " from " << c.from << " keys " << c.repeat);
        Ready(c.mode);
        if (c.from >= 0)
            Go(c.from);
        Frame(c.repeat, c.pressed);
        EXPECT_EQ(map->Cursor(), c.to);
        EXPECT_EQ(host.sounds, c.sounds);
        const int32_t first = map->FirstPlace();
        for (int32_t i = 0; i < map->PlaceCount(); ++i) {
            EXPECT_EQ(map->Marker(first + i).Cell(), i == c.to ? 4 : 3) << "place " << i;
            EXPECT_EQ(map->Label(first + i).IsShown(), i == c.to) << "label " << i;
        }
        EXPECT_EQ(map->Marker(17).Cell(), c.to == kClose ? 1 : 0);
        EXPECT_EQ(map->GetPhase(), 4);
        // Back to idle for the next case: OK on the close button.
        Go(kClose);
        Frame(0, kOkKey);
        Settle(*map);
    }
}

TEST_F(MapScreen, PointerTakesTheLastMarkerItHolds) {
    Ready(1);
    PointAt(14);
    Frame();
    EXPECT_EQ(map->Cursor(), 3);
    EXPECT_EQ(host.sounds, std::vector<int32_t>{1});
    PointAt(15);  // switched off: hidden, not hit
    Frame();
    EXPECT_EQ(map->Cursor(), -1);
    MouseTo(558 + 10, 404 + 10);
    Frame();
    EXPECT_EQ(map->Cursor(), kClose);
    MouseTo(600, 10);
    Frame();
    EXPECT_EQ(map->Cursor(), -1);
    EXPECT_EQ(host.sounds, (std::vector<int32_t>{1, 1}));
    for (int32_t e = 0; e < TMapScreen::kPlaces; ++e)
        EXPECT_FALSE(map->Label(e).IsShown()) << e;

    // Two markers over each other: the later one wins; the close button only when none holds.
    Go(kClose);
    Frame(0, kOkKey);
    Settle(*map);
    Ready(0);
    map->Marker(3).SetPosition(229, 190);
    map->Marker(17).SetPosition(225, 185);
    MouseTo(235, 195);  // inside markers 2 and 3 and the close button
    Frame();
    EXPECT_EQ(map->Cursor(), 3);
    MouseTo(290, 200);  // the close button alone
    Frame();
    EXPECT_EQ(map->Cursor(), kClose);
}

TEST_F(MapScreen, ChosenPlaceBlinksToItsEndAndGivesItsResult) {
    struct Case {
        int32_t mode;
        int32_t place;  // cursor
        int32_t result;
    };
    const Case cases[] = {{0, 2, 5}, {0, 9, 2}, {0, 10, 10}, {1, 0, 0}, {7, 3, 2}, {7, 5, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " place " << c.place);
        host.system.clear();
        Ready(c.mode);
        Go(c.place);
        Frame(0, kOkKey);
        EXPECT_EQ(host.sounds, std::vector<int32_t>{2});
        TFloatSprite& marker = map->Marker(map->FirstPlace() + c.place);
        Frame(kDown, kOkKey);  // nothing is read while it blinks
        EXPECT_EQ(marker.Cell(), 5);
        EXPECT_TRUE(marker.Inner().IsPlaying());
        // Held while the animation plays, let go in the frame after it ended.
        int frames = 0;
        while (marker.Cell() == 5 && frames < 100) {
            const bool playing = marker.Inner().IsPlaying();
            Frame();
            ++frames;
            EXPECT_EQ(marker.Cell() == 5, playing) << "frame " << frames;
        }
        EXPECT_GE(frames, 24) << "four blinks of three frames hidden and three shown";
        EXPECT_TRUE(host.system.empty()) << "written only after the blink";
        Frame();
        EXPECT_EQ(host.system, (std::map<int32_t, int32_t>{{-2, c.result}}));
        EXPECT_EQ(map->GetPhase(), 0);
        EXPECT_EQ(map->Cursor(), c.place);
        EXPECT_EQ(host.sounds, std::vector<int32_t>{2});
    }
}

TEST_F(MapScreen, CloseButtonAnswersMinusOneAndTheMapCloses) {
    Ready(0);
    Go(kClose);
    Frame(0, kOkKey);
    EXPECT_EQ(host.sounds, std::vector<int32_t>{2});
    Frame();
    EXPECT_EQ(map->Marker(17).Cell(), 2);
    Settle(*map);
    EXPECT_EQ(host.system, (std::map<int32_t, int32_t>{{-2, -1}}));
    EXPECT_EQ(map->Marker(17).Cell(), 1);

    // A pressed cell without an animation does not hold the screen: four frames from OK to idle.
    Ready(0);
    map->Marker(17).SetSheet(map->Label(0).Sheet());
    host.system.clear();
    Go(kClose);
    Frame(0, kOkKey);
    EXPECT_EQ(Settle(*map), 3);
    EXPECT_EQ(host.system[-2], -1);

    ASSERT_TRUE(map->Operation(174, 0));
    EXPECT_FALSE(map->Operation(172, 0)) << "Start waits for the idle phase";
    int frames = 0;
    while (map->Shown() && frames < 20) {
        Frame();
        ++frames;
    }
    EXPECT_EQ(frames, 11) << "ten steps of 0.1 to 0, then hidden";
    EXPECT_TRUE(host.canvas.GetLayer(40).empty());
    Frame();
    Frame();
    EXPECT_EQ(tasks.Find(kMapScreenId), nullptr);
}

TEST_F(MapScreen, Pictures) {
    Repaint();
    Ready(0);
    PointAt(7);
    Frame();
    ASSERT_EQ(map->Cursor(), 7);
    display_test::CheckShot(host.canvas, "map_town.png");
    Go(kClose);
    Frame(0, kOkKey);
    Settle(*map);
    Ready(5);
    Go(5);
    display_test::CheckShot(host.canvas, "map_second.png");
}

}  // namespace
