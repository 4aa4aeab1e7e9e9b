// The title menu on the sample game's sheet, frame by frame, against a stand-in for the game.
#include "game/title_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu_fixture.h"

namespace {

using namespace menu_test;

class TitleMenu : public MenuScreens {
protected:
    TTitleMenuScreen* Make(bool album) {
        memory->SetBool(u"@AlbumEnable", album);
        title = Add<TTitleMenuScreen>(kTitleScreenId, MakeTitleMenuScreen(host));
        return title;
    }
    static int32_t EntryY(int32_t i) { return 266 + 27 * i + 10; }
    // Opened, faded in and started, the cursor on `entry` (-1: the pointer off every entry).
    void Ready(int32_t entry, int32_t timeoutMs = 100000) {
        ASSERT_TRUE(title->Operation(111, timeoutMs));
        Settle(*title);
        ASSERT_TRUE(title->Operation(112, 0));
        MouseTo(entry < 0 ? 20 : 320, entry < 0 ? 20 : EntryY(entry));
        Frame();  // the cursor cell and the mouse reset
        Frame();  // the pointer counts once
        ASSERT_EQ(title->Cursor(), entry);
        host.sounds.clear();
    }

    TTitleMenuScreen* title = nullptr;
};

TEST_F(TitleMenu, FadesInInTenFramesAndIsIdleInTheEleventh) {
    Make(false);
    ASSERT_NE(title->Entry(0).Sheet(), nullptr);
    EXPECT_FALSE(title->AlbumEnabled());
    EXPECT_EQ(title->Timeout(), 240);
    ASSERT_TRUE(title->Operation(111, 1000));
    EXPECT_EQ(title->Timeout(), 62);
    EXPECT_EQ(title->Countdown(), 62);
    EXPECT_FALSE(title->Operation(112, 0)) << "Start waits for the idle phase";
    for (int f = 1; f <= 11; ++f) {
        Frame();
        // Ten steps of 0.1f come to 1.0000001, so the tenth frame passes 1.
        EXPECT_EQ(title->GetPhase(), f == 11 ? 0 : 1) << "frame " << f;
        EXPECT_FLOAT_EQ(title->Alpha(), f >= 10 ? 1.0f : 0.1f * float(f)) << "frame " << f;
        if (f == 5) {
            EXPECT_EQ(title->Entry(2).Inner().GetBlend(), 127);
        }
    }
    EXPECT_EQ(title->Entry(0).Inner().GetBlend(), 255);
    const int32_t cells[] = {4, 5, 6, 11};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(title->Entry(i).Cell(), cells[i]) << i;
    EXPECT_EQ(host.canvas.GetLayer(20).size(), 4u);
    EXPECT_TRUE(host.sounds.empty());
}

TEST_F(TitleMenu, KeysAndPointerFollowTheTableForTheAlbumFlag) {
    struct Case {
        bool album;
        int32_t from;
        uint32_t key;  // 0: the pointer moves to entry `to` (or off every entry at -1)
        int32_t over;  // the entry the pointer goes over
        int32_t to;
        std::vector<int32_t> sounds;
    };
    const Case cases[] = {
        // Album off: no cursor counts as entry 0; entry 3 is never reached.
        {false, -1, kUp, 0, 2, {1}},
        {false, -1, kDown, 0, 1, {1}},
        {false, 0, kUp, 0, 2, {1}},
        {false, 0, kDown, 0, 1, {1}},
        {false, 1, kUp, 0, 0, {1}},
        {false, 1, kDown, 0, 2, {1}},
        {false, 2, kUp, 0, 1, {1}},
        {false, 2, kDown, 0, 0, {1}},
        {false, 1, kUp | kDown, 0, 0, {1}},  // up first
        {false, 0, 0, 3, -1, {}},            // the disabled album under the pointer
        {false, 0, 0, 2, 2, {1}},
        {false, 2, 0, -1, -1, {}},
        // Album on.
        {true, -1, kUp, 0, 3, {1}},
        {true, -1, kDown, 0, 1, {1}},
        {true, 0, kUp, 0, 3, {1}},
        {true, 2, kDown, 0, 3, {1}},
        {true, 3, kUp, 0, 2, {1}},
        {true, 3, kDown, 0, 0, {1}},
        {true, 1, 0, 3, 3, {1}},
        {true, 3, 0, -1, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "album " << c.album << " from " << c.from << " key " << c.key << " over " << c.over);
        tasks.DeleteAll();
        Make(c.album);
        Ready(c.from);
        if (c.key != 0) {
            Frame(c.key);
        } else {
            MouseTo(c.over < 0 ? 600 : 320, c.over < 0 ? 20 : EntryY(c.over));
            Frame();
        }
        EXPECT_EQ(title->Cursor(), c.to);
        EXPECT_EQ(host.sounds, c.sounds);
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t normal = i == 3 ? (c.album ? 7 : 11) : i + 4;
            EXPECT_EQ(title->Entry(i).Cell(), i == c.to ? i : normal) << "entry " << i;
        }
    }
}

TEST_F(TitleMenu, OkAnswersTheEntryWithItsSound) {
    struct Case {
        int32_t entry;
        uint32_t pressed;
        int32_t sound;
    };
    const Case cases[] = {{0, kOkKey, 0}, {1, kLeftButton, 0}, {2, kOkKey, 2}, {3, kLeftButton, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        tasks.DeleteAll();
        Make(true);
        Ready(c.entry);
        EXPECT_EQ(title->Result(), -1);
        Frame(0, c.pressed);
        EXPECT_EQ(title->Result(), c.entry);
        EXPECT_EQ(host.sounds, std::vector<int32_t>{c.sound});
        Frame(kDown, kOkKey);
        EXPECT_EQ(title->GetPhase(), 0) << "the frame after the choice is idle";
        EXPECT_EQ(title->Result(), c.entry);
        EXPECT_EQ(title->Cursor(), c.entry);
    }
    // Without a cursor OK does nothing, and cancel never does.
    tasks.DeleteAll();
    Make(true);
    Ready(-1);
    Frame(0, kOkKey | kCancelKey);
    Frame(0, kRightButton);
    EXPECT_EQ(title->GetPhase(), 2);
    EXPECT_EQ(title->Result(), -1);
    EXPECT_TRUE(host.sounds.empty());
}

TEST_F(TitleMenu, TimeOutAnswersMinusOneAndInputRestartsIt) {
    Make(false);
    ASSERT_TRUE(title->Operation(111, 0));
    Settle(*title);
    ASSERT_TRUE(title->Operation(112, 0));
    Frame();       // argument 0
    Frame(kDown);  // the first choice frame ends with the time-out, before the keys are read
    EXPECT_EQ(title->Result(), -1);
    EXPECT_EQ(title->Cursor(), 0);
    Frame();
    EXPECT_EQ(title->GetPhase(), 0);
    EXPECT_TRUE(host.sounds.empty());

    // 160 ms are ten frames: the eleventh choice frame times out, unless something moved.
    tasks.DeleteAll();
    Make(false);
    Ready(0, 160);
    EXPECT_EQ(title->Countdown(), 10) << "the pointer's frame restarted it";
    for (int f = 0; f < 5; ++f)
        Frame();
    EXPECT_EQ(title->Countdown(), 5);
    Frame(kDown);
    EXPECT_EQ(title->Countdown(), 10);
    MouseTo(300, EntryY(1));
    Frame();
    EXPECT_EQ(title->Countdown(), 10) << "a pointer move restarts it without moving the cursor";
    int frames = 0;
    while (title->GetPhase() == 2 && frames < 100) {
        Frame();
        ++frames;
    }
    EXPECT_EQ(frames, 12);
    EXPECT_EQ(title->Result(), -1);
}

TEST_F(TitleMenu, ClosesFromAnyPhaseAndEnds) {
    Make(false);
    ASSERT_TRUE(title->Operation(111, 1000));
    Frame();
    Frame();
    ASSERT_TRUE(title->Operation(113, 0)) << "no idle check";
    EXPECT_EQ(title->GetPhase(), 3);
    // From 0.2 down by 0.05: hidden a frame after it passed 0.
    int frames = 0;
    while (title->Shown() && frames < 10) {
        Frame();
        ++frames;
    }
    EXPECT_GE(frames, 5);
    EXPECT_LE(frames, 6);
    EXPECT_EQ(title->Alpha(), 0.0f);
    EXPECT_EQ(title->GetPhase(), 4);
    EXPECT_TRUE(host.canvas.GetLayer(20).empty());
    Frame();
    Frame();
    EXPECT_EQ(tasks.Find(kTitleScreenId), nullptr);

    // From full: twenty frames of 0.05 to pass 0.
    Make(false);
    Ready(1);
    ASSERT_TRUE(title->Operation(113, 0));
    for (int f = 0; f < 20; ++f) {
        EXPECT_GT(title->Alpha(), 0.0f) << f;
        Frame();
    }
    EXPECT_EQ(title->Alpha(), 0.0f);
}

TEST_F(TitleMenu, Pictures) {
    Make(false);
    Repaint();
    ASSERT_TRUE(title->Operation(111, 100000));
    Settle(*title);
    display_test::CheckShot(host.canvas, "title_album_off.png");

    tasks.DeleteAll();
    Frame();
    Make(true);
    Ready(3);
    display_test::CheckShot(host.canvas, "title_album_on.png");
}

}  // namespace
