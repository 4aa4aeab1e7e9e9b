// The game's movie on the display in the display's own depth: a window on a 16-bit desktop,
// and full screen at 32 bits. Over the whole screen the render step draws it straight onto
// the display; in a rectangle the stage draws it and the canvas brings it to the display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "game_fixture.h"
#include "media/movie.h"
#include "platform/surface.h"
#include "present/graphic_manager.h"

namespace {

using game_test::Game;

uint32_t g_now = 0;
uint32_t SteppedClock() { return g_now; }

bool Near(uint32_t pixel, uint32_t rgb) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((pixel >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) > 12)
            return false;
    return true;
}

class MovieDisplay : public testing::Test {
protected:
    void SetUp() override {
        TMovie::SetClock(SteppedClock);
        g_now = 1000;
    }
    void TearDown() override { TMovie::SetClock(nullptr); }

    // The game on a 16-bit desktop with the colour movie in its folder, opened and playing at
    // the placement; null when any of it fails.
    std::unique_ptr<Game> StartMovie(int32_t x, int32_t y, int32_t w, int32_t h) {
        auto g = std::make_unique<Game>();
        plat::display_test::SetDesktopDepth(16);
        std::ifstream in(std::string(KSB_TEST_DATA) + "/movie/colours_silent.mpg", std::ios::binary);
        const std::string movie((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        g->dir.WriteFile("m.mpg", movie);
        if (movie.empty() || !g->Init())
            return nullptr;
        stage = g->game->System().Stage();
        if (!stage)
            return nullptr;
        TMovie& m = stage->Movie();
        // The decoder is waited for, so each step shows the frame due at the stepped clock.
        m.SetDecoderWait(5000);
        m.SetPlacement(x, y, w, h);
        if (!m.Open(u"m.mpg") || !m.Play())
            return nullptr;
        return g;
    }
    static const plat::TSurface* Shown(Game& g) { return g.game->Display().DirectDraw()->LastFrame().get(); }
    static uint32_t ShownPixel(Game& g, int32_t x, int32_t y) {
        const plat::TSurface* shown = Shown(g);
        return shown ? shown->ToArgb()[size_t(y) * size_t(shown->Width()) + size_t(x)] : 0;
    }

    gGraphic* stage = nullptr;
};

// The frames are 40 ms each: red, green, blue, yellow. Switching the screen mode in the middle
// goes to full screen at 32 bits and back, and the movie plays on through both.
TEST_F(MovieDisplay, FullScreenMovieShowsInTheDisplaysDepth) {
    const std::unique_ptr<Game> g = StartMovie(0, 0, 640, 480);
    ASSERT_TRUE(g);
    ASSERT_TRUE(g->game->IsWindowed());
    struct Step {
        const char* what;
        uint32_t at;  // ms into the movie
        bool toggle;  // switch the screen mode first
        bool windowed;
        uint32_t colour;
    } steps[] = {
        {"window, first frame", 10, false, true, 0xFF0000},
        {"window, second frame", 50, false, true, 0x00FF00},
        {"full screen", 90, true, false, 0x0000FF},
        {"window again", 130, true, true, 0xFFFF00},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.toggle) {
            ASSERT_TRUE(g->game->ToggleScreenMode());
        }
        ASSERT_EQ(g->game->IsWindowed(), s.windowed);
        g_now = 1000 + s.at;
        ASSERT_TRUE(g->game->RenderStep());
        ASSERT_TRUE(stage->Movie().IsRunning()) << stage->Movie().LastError();
        ASSERT_NE(Shown(*g), nullptr);
        EXPECT_EQ(Shown(*g)->Format().bitCount, s.windowed ? 16u : 32u);
        const uint32_t centre = ShownPixel(*g, 320, 240);
        EXPECT_TRUE(Near(centre, s.colour)) << std::hex << centre << " for " << s.colour;
    }
}

TEST_F(MovieDisplay, PlacedMovieShowsOnA16BitDisplay) {
    const std::unique_ptr<Game> g = StartMovie(100, 50, -1, -1);
    ASSERT_TRUE(g);
    g_now += 50;
    stage->EndFrame(1);
    ASSERT_TRUE(g->game->RenderStep());
    ASSERT_NE(Shown(*g), nullptr);
    EXPECT_EQ(Shown(*g)->Format().bitCount, 16u);
    const uint32_t inside = ShownPixel(*g, 132, 74);
    EXPECT_TRUE(Near(inside, 0x00FF00)) << std::hex << inside;
    EXPECT_EQ(ShownPixel(*g, 99, 49) & 0xFFFFFF, 0u);
}

}  // namespace
