// The album over the sample game's sheets, its album file and pictures; the file rules on small
// texts made here. KSB_UPDATE_REFERENCES=1 writes the pictures anew.
#include "game/album_screen.h"

#include <set>

#include "display_fixture.h"
#include "resource/file_system.h"

namespace {

using namespace display_test;

constexpr uint32_t kUp = 0x1, kDown = 0x2, kLeft = 0x4, kRight = 0x8;
constexpr uint32_t kOk = 0x10, kCancel = 0x20;

// Answers ImageShown from a set the test fills, which lets a test choose which pictures count as
// already seen and so which album entries are unlocked.
class AlbumHost : public FakeHost {
public:
    bool ImageShown(const std::u16string& name) override { return shown.count(name) != 0; }
    std::set<std::u16string> shown;
};

// Each line has two commas and so is a valid entry. Entries(9, 10) gives e9 to e18.
std::u16string Entries(int first, int count) {
    std::u16string text;
    for (int e = first; e < first + count; ++e)
        text += Utf8ToUtf16("e" + std::to_string(e) + ",t,p\n");
    return text;
}

TEST(AlbumFile, Rules) {
    struct Case {
        const char* what;
        std::u16string text;
        std::array<size_t, 3> counts;
    };
    // The first 1023 units hold no comma and make no entry. The remaining "a,b,c" is read as a
    // line of its own and makes one.
    const std::u16string longLine = std::u16string(1023, u'x') + u"a,b,c";
    // The counts stand in the order EVENT, VACANCES, ENDING. Entries ahead of any category line
    // fall into the first. When a line holds two words, that same order decides and not their
    // place in the line: "ENDING EVENT" selects EVENT.
    const Case cases[] = {
        {"a comment with a category word", u"VACANCES\n;EVENT here\na,b,c\n", {0, 1, 0}},
        {"an entry before any category", u"a,b,c\nENDING\nd,e,f\n", {1, 0, 1}},
        {"one comma is skipped", u"EVENT\na,b\nc,d,e\n", {1, 0, 0}},
        {"the first word found wins", u"ENDING EVENT\na,b,c\nVACANCES ENDING\nd,e,f\n", {1, 1, 0}},
        {"nine and ten", u"EVENT\n" + Entries(0, 9) + u"VACANCES\n" + Entries(9, 10), {9, 10, 0}},
        {"an empty category", u"EVENT\na,b,c\nENDING\n", {1, 0, 0}},
        {"a byte-order mark and CR LF", u"\uFEFFVACANCES\r\na,b,c\r\n", {0, 1, 0}},
        {"a line over 1023 units goes on as its own line", longLine + u"\n", {1, 0, 0}},
        {"nothing", u"", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const TAlbumCategories got = ParseAlbum(c.text, [](const std::u16string& n) { return n == u"d"; });
        for (size_t k = 0; k < 3; ++k)
            EXPECT_EQ(got[k].size(), c.counts[k]) << c.what << ", category " << k;
    }
    // Only the first two commas separate fields, so the picture keeps the rest, commas included.
    // The name is handed to the predicate, whose answer becomes the unlocked flag: true for "d",
    // false for "x".
    const TAlbumCategories fields =
        ParseAlbum(u"d,thumb,pic,with,commas\nx,y,z\n", [](const std::u16string& n) { return n == u"d"; });
    ASSERT_EQ(fields[0].size(), 2u);
    EXPECT_TRUE(fields[0][0].unlocked);
    EXPECT_FALSE(fields[0][1].unlocked);
    EXPECT_EQ(fields[0][0].thumbnail, u"thumb");
    EXPECT_EQ(fields[0][0].picture, u"pic,with,commas");
    EXPECT_EQ(ParseAlbum(longLine, [](const std::u16string&) { return false; })[0][0].thumbnail, u"b");
    // UTF-16 with its mark, and UTF-8.
    EXPECT_EQ(AlbumText({0xFF, 0xFE, 'a', 0, ',', 0}), u"a,");
    // Without a mark the bytes are read as UTF-8. The three bytes E3 81 82 become the single unit
    // U+3042.
    EXPECT_EQ(AlbumText({'a', 0xE3, 0x81, 0x82}), u"a\u3042");
}

// Sets up the album on its own host and canvas. Make only adds the screen, while Open also brings
// it to the state in which it takes input.
class Album : public DisplayScreens {
protected:
    Album() {
        albumHost.canvas.SetLayout(kWidth, kHeight, 256);
        albumHost.canvas.AddToLayer(0, &stage);
        albumHost.canvas.Invalidate();
        albumHost.memory = memory.get();
    }
    TAlbumScreen* Make() {
        screen = Add<TAlbumScreen>(kAlbumScreenId, MakeAlbumScreen(albumHost));
        return screen;
    }
    // Updating comes before drawing, so the canvas shows the state that the test reads next.
    void Step() {
        tasks.UpdateAll();
        albumHost.canvas.RedrawDirty();
    }
    // The buttons are down for one step only and are cleared afterwards, so later Step calls run
    // without input. Directions and page keys are passed as repeat, OK and cancel as pressed.
    void Press(uint32_t repeat, uint32_t pressed = 0) {
        albumHost.input.repeat.buttons = repeat;
        albumHost.input.pressed.buttons = pressed;
        Step();
        albumHost.input.repeat.buttons = albumHost.input.pressed.buttons = 0;
    }
    // Shown, faded in and taking input.
    void Open() {
        // Operation 251 starts the fade in, and phase 0 means it is over. Operation 252 then lets
        // input through, after which GetArg gives 10. The limit of 30 steps stops a stuck fade
        // from hanging the test. A failed ASSERT leaves only this helper, not the test that called
        // it.
        Make();
        ASSERT_TRUE(screen->Operation(251, 0));
        for (int n = 0; n < 30 && screen->GetPhase() != 0; ++n)
            Step();
        ASSERT_TRUE(screen->Operation(252, 0));
        Step();
        ASSERT_EQ(screen->GetArg(), 10);
    }
    // Twelve names, as many as the 10 and 2 entries of the sample album. The tests call it before
    // Open, so the names are known when the screen is made.
    void UnlockAll() {
        for (int e = 1; e <= 12; ++e)
            albumHost.shown.insert(FormatWString(u"ev%02d", e));
    }
    AlbumHost albumHost;
    TAlbumScreen* screen = nullptr;
};

// A page holds nine entries, so the ten of the first category need two pages.
TEST_F(Album, TheSampleFileGivesItsCategories) {
    Make();
    EXPECT_EQ(screen->Categories()[0].size(), 10u);
    EXPECT_EQ(screen->Categories()[1].size(), 2u) << "the line of one comma is skipped";
    EXPECT_EQ(screen->Categories()[2].size(), 0u);
    EXPECT_EQ(screen->PageCount(), 2);
}

TEST_F(Album, WithoutTheFileTheTabsStandEmpty) {
    TFileSystem empty;
    empty.SetBasePath(FromHostPath(testing::TempDir()));
    Make();
    EXPECT_TRUE(screen->Categories()[0].empty());
    EXPECT_EQ(screen->PageCount(), 0);
    ASSERT_TRUE(screen->Operation(251, 0));
    // Points the global back at the fixture's files, so that nothing later reads through the local
    // file system, which ends with this scope.
    gFileSystem = &files;
}

TEST_F(Album, LockedEntriesRefuseOk) {
    Open();
    // With nothing unlocked, the nine thumbnails must share one and the same sheet, compared here
    // by pointer.
    TValueHolder* locked = screen->Thumbs().ElementAt(0).Sheet();
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(screen->Thumbs().ElementAt(k).Sheet(), locked) << k;
    Press(kDown);
    EXPECT_EQ(screen->Item(), 0);
    // Cleared so that the comparison below sees only the sound of the refused OK. The state must
    // stay at 10 as well.
    albumHost.sounds.clear();
    Press(0, kOk);
    EXPECT_EQ(albumHost.sounds, std::vector<int32_t>{6});
    EXPECT_EQ(screen->GetArg(), 10);
    CheckShot(albumHost.canvas, "album_locked.png");
}

TEST_F(Album, PagesAndTheCursor) {
    UnlockAll();
    Open();
    struct Move {
        uint32_t repeat;
        int32_t page, item, tab, category;
    };
    // Each move starts where the one before it ended, so a row cannot be moved or dropped alone.
    // The grid has three columns: down goes 2, 5, 8 and then 100, the place below the grid. Item
    // is -1 on the tabs, and Tab is -1 off them. Right from item 2 turns to page 1, whose only
    // entry is item 0, so a further right stays there. The third category is empty, so down goes
    // straight to 100.
    const Move moves[] = {
        {kDown, 0, 0, -1, 0},  {kRight, 0, 1, -1, 0},  {kRight, 0, 2, -1, 0},  {kRight, 1, 0, -1, 0},
        {kRight, 1, 0, -1, 0}, {kDown, 1, 100, -1, 0}, {kUp, 1, 0, -1, 0},     {kLeft, 0, 2, -1, 0},
        {kDown, 0, 5, -1, 0},  {kDown, 0, 8, -1, 0},   {kDown, 0, 100, -1, 0}, {kUp, 0, 8, -1, 0},
        {0x800, 1, 0, -1, 0},  {0x400, 0, 0, -1, 0},   {kUp, 0, -1, 0, 0},     {kRight, 0, -1, 1, 1},
        {kDown, 0, 0, -1, 1},  {kUp, 0, -1, 1, 1},     {kRight, 0, -1, 2, 2},  {kDown, 0, 100, -1, 2},
        {kUp, 0, -1, 2, 2},    {kLeft, 0, -1, 1, 1},
    };
    for (size_t i = 0; i < std::size(moves); ++i) {
        const Move& m = moves[i];
        Press(m.repeat);
        EXPECT_EQ(screen->PageOf(screen->Category()), m.page) << "move " << i;
        EXPECT_EQ(screen->Item(), m.item) << "move " << i;
        EXPECT_EQ(screen->Tab(), m.tab) << "move " << i;
        EXPECT_EQ(screen->Category(), m.category) << "move " << i;
    }
}

TEST_F(Album, EmptyCategoryNeverNamesAnEntry) {
    UnlockAll();
    Open();
    // Emptied while the screen is open. Down must then pass over the grid to 100, and up from
    // there must reach the tabs without stopping at item 0.
    screen->SetCategories({});
    Press(kDown);
    EXPECT_EQ(screen->Item(), 100);
    Press(kUp);
    EXPECT_EQ(screen->Item(), -1);
    EXPECT_EQ(screen->Tab(), 0);
    Press(0, kOk);
    EXPECT_EQ(screen->GetArg(), 10) << "OK on the tabs does nothing";
}

TEST_F(Album, ThePictureFadesInAndOut) {
    UnlockAll();
    Open();
    CheckShot(albumHost.canvas, "album_unlocked.png");
    Press(0x800);
    CheckShot(albumHost.canvas, "album_page2.png");
    Press(0x400);
    Press(kDown);
    Press(kRight);
    Press(0, kOk);
    EXPECT_EQ(screen->GetArg(), 30);
    int frames = 0;
    // State 33 is the picture fully shown. The limit of 100 frames ends the loop if that state
    // never comes.
    while (screen->GetArg() != 33 && frames < 100) {
        Step();
        ++frames;
    }
    // Two frames pass before the fade, which itself takes 20.
    EXPECT_EQ(frames, 2 + 20);
    EXPECT_FLOAT_EQ(screen->PictureOpacity(), 1.0f);
    CheckShot(albumHost.canvas, "album_picture.png");
    Step();
    EXPECT_EQ(screen->GetArg(), 33) << "waits for a key";
    Press(0, kCancel);
    frames = 0;
    while (screen->GetArg() != 10 && frames < 100) {
        Step();
        ++frames;
    }
    EXPECT_FALSE(screen->PictureShown());
    // The Press above has already run one step that is not counted here, so this is a lower bound.
    EXPECT_GE(frames, 20);
}

TEST_F(Album, AnUnloadablePictureShowsNothing) {
    Open();
    TAlbumCategories one;
    // The entry is unlocked and has a thumbnail, so OK is accepted and only the loading of the
    // picture fails. The screen must return to 10 and not wait for a key on nothing.
    one[0].push_back({true, u"gd/al/s_ev01.spd", u"gd/al/missing.png"});
    screen->SetCategories(one);
    Press(kDown);
    Press(0, kOk);
    Step();
    EXPECT_EQ(screen->GetArg(), 10);
    EXPECT_FALSE(screen->PictureShown());
}

TEST_F(Album, CloseFadesOutAndEnds) {
    Open();
    Press(0, kCancel);
    EXPECT_EQ(albumHost.sounds.back(), 3);
    // Cancel plays its sound but does not close the screen by itself: after two more steps the
    // phase is still 0. The fade out begins with operation 253.
    Step();
    Step();
    EXPECT_EQ(screen->GetPhase(), 0);
    EXPECT_TRUE(screen->Operation(253, 1));
    int frames = 0;
    while (screen->GetPhase() == 3 && frames < 100) {
        Step();
        ++frames;
    }
    EXPECT_EQ(frames, 10);
}

}  // namespace
