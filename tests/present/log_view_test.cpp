// The log view on a real stage and document (ui_game.h): the input table, what keeps the log
// shut, the voice buttons of the shown page, the record, and a picture of the open view.
#include "present/log_view.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>

#include "core/buffer_stream.h"
#include "core/serializer.h"
#include "engine/core.h"
#include "platform/png_writer.h"
#include "ui_game.h"

namespace {

using ui_test::UiGame;

// Fixture for the log view tests: a running game whose document records text and whose input is
// set one pass at a time. Begin() must run before Lines() or Input(), and the button pictures a
// test needs are registered before Begin().
struct LogGame : UiGame {
    explicit LogGame(TFont::SourceFactory font = doc_test::NoFont) : UiGame(std::move(font)) {}
    LogViewDwarf& View() { return Standing<LogViewDwarf>(kJobLogView); }
    gDocLog& Log() { return Doc().Log(); }
    // Lines of text into frame 0, each recorded by the log; a voice mark on the listed lines.
    void Lines(int32_t count, std::initializer_list<int32_t> voiced = {}) {
        // The record bit has to be set before any printing; with Mode 2 the log takes in nothing
        // and the view cannot open.
        Log().Mode = gDocLog::kModeRecord | gDocLog::kDefaultMode;
        gDocFrame& frame = *Doc().GetFrame(0);
        for (int32_t n = 1; n <= count; ++n) {
            const std::u16string number = u"v" + std::u16string(1, char16_t(u'0' + n / 10)) +
                                          std::u16string(1, char16_t(u'0' + n % 10));
            // The mark goes in before its line is printed, so the log ties it to that line.
            if (std::find(voiced.begin(), voiced.end(), n) != voiced.end())
                frame.VoiceMark(number);
            frame.Print(u"line " + number);
            frame.NewLine();
        }
    }
    // One pass with this input.
    void Input(int32_t wheel, uint32_t pressed, uint32_t repeat) {
        game.input.wheelNotches = wheel;
        game.input.records[0].pressed.buttons = pressed;
        game.input.records[0].repeat.buttons = repeat;
        Step();
        // The wheel and the repeat last one pass only, so a bare Step() afterwards does not scroll
        // the view again.
        game.input.wheelNotches = 0;
        game.input.records[0].repeat.buttons = 0;
    }
    bool Open() { return Log().IsViewOpen(); }
};

TEST(LogView, InputTable) {
    LogGame t;
    t.Begin();
    t.Lines(40);
    // The table steps back as far as 3, so the log must be long enough for that offset not to be
    // cut short at the oldest page.
    ASSERT_GT(t.Log().TotalLines() - t.Log().VisibleLines() + 1, 3);
    struct Case {
        const char* name;
        int32_t wheel;
        uint32_t pressed, repeat;
        bool open;
        int32_t back;
    };
    // The rows run in order on one game, each starting from the state the row before left. The
    // offset goes 0, 1, 2, 3 with the older steps and 2, 1, 0 with the newer ones; one more newer
    // step at 0 closes the view. Inserting or moving a row changes what the later rows must
    // expect.
    const Case cases[] = {
        {"wheel towards the player while closed", -1, 0, 0, false, 0},
        {"newer key while closed", 0, 0x80, 0, false, 0},
        {"wheel away opens on the newest page", 1, 0, 0, true, 0},
        {"older key", 0, 0x40, 0, true, 1},
        {"wheel away", 1, 0, 0, true, 2},
        {"held older key repeats", 0, 0, 0x40, true, 3},
        {"an action press beats the repeat: one line newer", 0, 0x10, 0x40, true, 2},
        {"left click: one line newer", 0, 0x10000000, 0, true, 1},
        {"wheel towards the player", -1, 0, 0, true, 0},
        {"newer from the newest page closes", 0, 0x80, 0, false, 0},
        {"held older key opens", 0, 0, 0x40, true, 0},
        {"held newer key on the newest page closes", 0, 0, 0x80, false, 0},
        {"older key opens", 0, 0x40, 0, true, 0},
        {"cancel closes", 0, 0x20, 0, false, 0},
        {"older key opens again", 0, 0x40, 0, true, 0},
        {"right click closes", 0, 0x20000000, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.Input(c.wheel, c.pressed, c.repeat);
        EXPECT_EQ(t.Open(), c.open);
        // The view's own pause flag must be set exactly while the view is open.
        EXPECT_EQ(t.core->IsPaused(kPauseLogView), c.open);
        if (c.open) {
            EXPECT_EQ(t.Log().BackOffset(), c.back);
        }
        // An action or cancel press on the open view is the view's.
        if (c.pressed & (kButtonOk | 0x20000020)) {
            EXPECT_EQ(t.lastPressed, 0u);
        }
    }
    // Back as far as the log goes: older steps stop at the oldest page.
    t.Input(0, 0x40, 0);
    for (int n = 0; n < 60; ++n)
        t.Input(0, 0x40, 0);
    EXPECT_EQ(t.Log().BackOffset(), t.Log().TotalLines() - t.Log().VisibleLines() + 1);
}

TEST(LogView, StaysShutWhenTheLogCannotShowOrTheGameIsPaused) {
    struct Case {
        const char* name;
        int32_t mode;
        int32_t blend;
        int32_t pauseFlag;
        bool opens;
    };
    // The first row is the control: it opens with the same text and wheel notch, so each later row
    // stays shut because of its single change. A pauseFlag of -1 means no clock is paused, since 0
    // is a real flag.
    const Case cases[] = {
        {"recording", 3, 255, -1, true},
        {"Mode 2 records nothing", 2, 255, -1, false},
        {"the log's Blend 0", 3, 0, -1, false},
        {"pause flag 0", 3, 255, kPauseScript, false},
        {"text hidden (flag 3)", 3, 255, kPauseHideText, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new game for each row, so no mode, blend or pause carries over.
        LogGame t;
        t.Begin();
        t.Log().Mode = c.mode;
        gDocFrame& frame = *t.Doc().GetFrame(0);
        frame.Print(u"one line");
        frame.NewLine();
        t.Log().SetBlend(c.blend);
        if (c.pauseFlag >= 0)
            t.core->PauseClock(c.pauseFlag);
        t.Input(1, 0, 0);
        EXPECT_EQ(t.Open(), c.opens);
    }
}

TEST(LogView, VoiceButtonsFollowTheShownPage) {
    LogGame t;
    t.pictures.Button("lgvoice", 12, 12, {0x0000C0, 0x0000D0, 0x0000E0, 0x0000F0});
    t.Begin();
    t.Lines(30, {1, 29, 30});
    EXPECT_EQ(t.View().VoiceButtonCount(), 0u);
    t.Input(1, 0, 0);
    ASSERT_TRUE(t.Open());
    ASSERT_EQ(t.View().VoiceButtonCount(), 2u);
    EXPECT_EQ(t.View().VoiceText(0), u"v29");
    EXPECT_EQ(t.View().VoiceText(1), u"v30");
    for (int n = 0; n < 40; ++n)
        t.Input(0, 0x40, 0);
    ASSERT_EQ(t.View().VoiceButtonCount(), 1u);
    EXPECT_EQ(t.View().VoiceText(0), u"v01");
    // Align 49: left of the area, at the mark's line, 24 further left.
    const gDocLog& log = t.Log();
    EXPECT_EQ(t.View().VoiceButton(0).X(), log.AreaLeft - 24);
    EXPECT_EQ(t.View().VoiceButton(0).Y(), log.AreaTop + log.VoiceMarks()[0].y);
    EXPECT_TRUE(t.View().VoiceButton(0).Shown());
    // Closing must also hide the button object, not merely stop the view from using it.
    t.Input(0, 0x20, 0);
    EXPECT_FALSE(t.View().VoiceButton(0).Shown());
}

TEST(LogView, RecordKeepsThePlacesAndResetGivesTheDefaults) {
    LogGame t;
    t.Begin();
    t.View().SetPosition(2, 0x22, -5, 7);
    t.View().SetPosition(6, 0x22, 1, 1);
    TMemoryStream stream;
    {
        TSerializer out(&stream, true, false);
        t.View().Serialize(out);
    }
    // Resetting between saving and loading makes sure that the place checked below comes from the
    // stream and not from what the view still held.
    t.View().Reset();
    for (int32_t n = 0; n < LogViewDwarf::kButtons; ++n)
        EXPECT_EQ(t.View().PlaceOf(n), LogViewDwarf::kDefaultPlaces[n]) << n;
    stream.Seek(0, kSeekBegin);
    {
        TSerializer in(&stream, false, false);
        t.View().Serialize(in);
    }
    EXPECT_EQ(t.View().PlaceOf(2), (LogViewDwarf::Place{0x22, -5, 7}));
    EXPECT_EQ(t.View().PlaceOf(1), LogViewDwarf::kDefaultPlaces[1]);
    // Loading must leave the view a standing object: still listed in the core and not set to
    // delete itself.
    EXPECT_FALSE(t.View().IsAutoDelete());
    EXPECT_TRUE(t.core->IsListed(&t.View()));
}

// The view opened by the wheel after three pages of text, with its buttons, drawn in the
// pinned font and compared with the committed picture (KSB_UPDATE_REFERENCES=1 writes it).
TEST(LogView, OpenViewPicture) {
    LogGame t(doc_test::PinnedFont);
    const char* names[] = {"lgup", "lgdown", "lgoff", "lgskip", "lgvoice"};
    const uint32_t colours[] = {0x3060C0, 0x30A060, 0xC03030, 0xC0A030, 0x8040C0};
    // Four shades are derived from each base colour. For "lgup", 0x3060C0 gives 0x3060E0, 0x306040
    // and 0x7060C0.
    for (int n = 0; n < 5; ++n)
        t.pictures.Button(names[n], 16, 16,
                          {colours[n], colours[n] | 0x202020, colours[n] & 0x7F7F7F, colours[n] | 0x404040});
    t.Begin();
    t.Lines(36, {34});
    t.Step();
    t.Input(1, 0, 0);
    ASSERT_TRUE(t.Open());
    t.Step();
    t.screen.Fill(0xFF000000);
    t.Stage().Draw(t.screen);
    const int32_t w = t.screen.Width(), h = t.screen.Height();
    std::vector<uint32_t> shot(size_t(w) * h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            shot[size_t(y) * w + x] = t.screen.GetPixel(x, y) | 0xFF000000u;
    // Alpha was forced to opaque above, so only the colour channels can make the pictures differ.
    const std::string path = std::string(KSB_TEST_DATA) + "/logview/open.png";
    // In update mode the shot becomes the new reference and the test ends without comparing
    // anything.
    if (std::getenv("KSB_UPDATE_REFERENCES")) {
        ASSERT_TRUE(plat::WritePng(path, shot.data(), w, h, w * 4, false));
        return;
    }
    png_image image{};
    // libpng's simplified reader needs the version filled in and the rest zeroed before the first
    // call. The format is chosen between the two read calls; BGRA bytes match 0xAARRGGBB pixels on
    // a little-endian machine.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << path;
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> ref(size_t(image.width) * image.height);
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, ref.data(), 0, nullptr));
    // The sizes must match before the pixel loop, which runs over the reference and indexes the
    // shot with the same i.
    ASSERT_EQ(int32_t(image.width), w);
    ASSERT_EQ(int32_t(image.height), h);
    int differing = 0;
    for (size_t i = 0; i < ref.size(); ++i)
        differing += ref[i] != shot[i];
    EXPECT_EQ(differing, 0) << "the open log view differs from " << path;
}

}  // namespace
