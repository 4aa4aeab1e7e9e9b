// The shop over the sample game's sheets, variables and text tables: 12 items (0-11) with prices
// 300 900 80 250 40 120 200 450 150 1200 350 800 and kinds 0 0 1 1 2 2 3 3 4 4 5 5.
#include "game/shop_screen.h"

#include <filesystem>

#include "choice_screen_fixture.h"
#include "core/path.h"
#include "present/doc_test_host.h"

namespace {

using namespace choice_test;

// Row r answers the pointer from x 67 to 431 (the icon's x plus the price mark's), y 83 + 38r
// to 83 + 38r + 35.
constexpr int32_t RowX = 70;
// Four pixels below the row's top edge: row 1 gives 83 + 38 + 4 = 125.
constexpr int32_t RowY(int32_t r) { return 83 + 38 * r + 4; }
constexpr int32_t kDownArrowX = 206 + 4, kDownArrowY = 264 + 4, kUpArrowX = 206 + 4, kUpArrowY = 48 + 4;
constexpr int32_t kCloseX = 324 + 4, kCloseY = 270 + 4;

// A screen takes the item count and list from the script variables, so the cases set these before
// they call Counter. Operation 182 starts a choice, which ends with a row index or -1 in
// $SelectItemNo; 183 and 184 close the shop.
class Shop : public ChoiceScreens {
protected:
    // Made, slid in with the mode and started; the pointer rests on row 0.
    TShopScreen* Counter(int32_t mode = 0) {
        // Mode 0 has a close button. Mode 1 has none and accepts cancel just when the list is
        // empty, so a choice with rows must end on a row.
        TShopScreen* s = Add<TShopScreen>(kShopScreenId, MakeShopScreen(host));
        for (int32_t r = 0; r < TShopScreen::kVisibleRows; ++r)
            s->NameLabel(r).Style().Font().SetSourceFactory(display_test::PinnedFont);
        s->Open(mode);
        Settle(*s);
        // Starting is refused during the slide, which is why the screen is settled first.
        EXPECT_TRUE(s->Operation(182, 0));
        // This gives cursor 0 when there are rows. With an empty list the pointer finds nothing
        // and the cursor stays at -1.
        MouseTo(RowX, RowY(0));
        Frame();
        Frame();
        host.sounds.clear();
        return s;
    }
    // Gives a choice up to five frames to end. A refused key leaves the phase as it is, so the
    // callers check the phase themselves.
    void Finish(TShopScreen& s) {
        for (int n = 0; n < 5 && s.GetPhase() != 0; ++n)
            Frame();
    }
};

TEST_F(Shop, KeysPointerAndArrows) {
    // Pointer moves are mixed in with the keys as values above the low byte; masking with 0xFF
    // turns them into a frame without keys.
    constexpr uint32_t kMouseOff = 0x100, kMouseDownArrow = 0x200, kMouseClose = 0x400;
    struct Case {
        const char* name;
        int32_t rows, mode;
        std::vector<uint32_t> keys;
        // The cursor is a visible row 0-4, 100 for the close button, 101 and 102 for the up and
        // down arrows, or -1. Top is the list index of row 0, and saved is the row that left
        // returns to from the close button.
        int32_t cursor, top, saved;
        std::vector<int32_t> sounds;
    };
    const std::vector<int32_t> none;
    // Twelve items in five rows let top reach 12 - 5 = 7. Of twelve downs four move the cursor to
    // row 4 and seven scroll; the last does nothing, hence 11 sounds. After six downs, at row 4
    // and top 2, five ups first climb to row 0 and then scroll once, to top 1.
    const Case cases[] = {
        {"down to the last visible row", 12, 0, {kDown, kDown, kDown, kDown}, 4, 0, 0, {1, 1, 1, 1}},
        {"down past it scrolls",
         12,
         0,
         {kDown, kDown, kDown, kDown, kDown, kDown},
         4,
         2,
         0,
         {1, 1, 1, 1, 1, 1}},
        {"the bottom stops the scroll", 12, 0, std::vector<uint32_t>(12, kDown), 4, 7, 0,
         std::vector<int32_t>(11, 1)},
        {"up at the top does nothing", 12, 0, {kUp}, 0, 0, 0, none},
        {"up on row 0 scrolls back",
         12,
         0,
         {kDown, kDown, kDown, kDown, kDown, kDown, kUp, kUp, kUp, kUp, kUp},
         0,
         1,
         0,
         std::vector<int32_t>(11, 1)},
        {"right to the close button saves the row", 12, 0, {kDown, kDown, kRight}, 100, 0, 2, {1, 1, 1}},
        {"left brings the saved row back", 12, 0, {kDown, kDown, kRight, kLeft}, 2, 0, 2, {1, 1, 1, 1}},
        {"up from the close button: the last visible row", 12, 0, {kRight, kUp}, 4, 0, 0, {1, 1}},
        {"down does nothing on the close button", 12, 0, {kRight, kDown}, 100, 0, 0, {1}},
        {"three rows: down stops on row 2", 3, 0, {kDown, kDown, kDown, kDown}, 2, 0, 0, {1, 1}},
        {"three rows: up from the close button", 3, 0, {kRight, kUp}, 2, 0, 0, {1, 1}},
        {"no rows: the pointer finds none, down gives row 0", 0, 0, {kDown}, 0, 0, 0, {1}},
        {"no rows: the close button is reached", 0, 0, {kRight, kUp}, 0, 0, 0, {1, 1}},
        {"mode 1: right does nothing", 12, 1, {kDown, kRight}, 1, 0, 0, {1}},
        {"no cursor: down is row 0", 12, 0, {kMouseOff, kDown}, 0, 0, 0, {1}},
        {"no cursor: up is row 0", 12, 0, {kDown, kMouseOff, kUp}, 0, 0, 1, {1, 1}},
        {"the pointer keeps the row for the close button",
         12,
         0,
         {kDown, kMouseClose, kLeft},
         1,
         0,
         1,
         {1, 1, 1}},
        {"mode 1: the pointer finds no close button", 12, 1, {kMouseClose}, -1, 0, 0, none},
        {"down on the down arrow: the last row, scrolled", 12, 0, {kMouseDownArrow, kDown}, 4, 1, 0, {1, 1}},
        {"down on the down arrow scrolls to the bottom",
         12,
         0,
         {kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kMouseDownArrow, kDown},
         4,
         7,
         4,
         std::vector<int32_t>(12, 1)},
        {"OK held on the down arrow scrolls",
         12,
         0,
         {kMouseDownArrow, kOk, kOk, kOk},
         102,
         3,
         0,
         {1, 2, 2, 2}},
        {"the down arrow stops at the bottom",
         12,
         0,
         std::vector<uint32_t>{kMouseDownArrow, kOk, kOk, kOk, kOk, kOk, kOk, kOk, kOk, kOk},
         102,
         7,
         0,
         {1, 2, 2, 2, 2, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        tasks.DeleteAll();
        Set(u"$ItemNum", c.rows);
        TShopScreen* s = Counter(c.mode);
        for (uint32_t k : c.keys) {
            if (k == kMouseOff)
                MouseTo(5, 5);
            else if (k == kMouseDownArrow)
                MouseTo(kDownArrowX, kDownArrowY);
            else if (k == kMouseClose)
                MouseTo(kCloseX, kCloseY);
            // OK held: in the repeat word only, so only the scroll hears it.
            Frame(k & 0xFF, k == kOk ? 0 : k & 0xFF);
        }
        EXPECT_EQ(s->Cursor(), c.cursor) << c.name;
        EXPECT_EQ(s->Top(), c.top) << c.name;
        EXPECT_EQ(s->SavedCursor(), c.saved) << c.name;
        EXPECT_EQ(host.sounds, c.sounds) << c.name;
    }

    // The up arrow scrolls back while OK is held.
    tasks.DeleteAll();
    Set(u"$ItemNum", 12);
    TShopScreen* s = Counter();
    // Four of these reach row 4 and two scroll, so the two OK frames below bring top back from 2
    // to 0, where the up arrow disappears.
    for (int n = 0; n < 6; ++n)
        Frame(kDown);
    MouseTo(kUpArrowX, kUpArrowY);
    Frame();
    EXPECT_EQ(s->Cursor(), 101);
    Frame(kOk);
    Frame(kOk);
    EXPECT_EQ(s->Top(), 0);
    EXPECT_FALSE(s->Element(TShopScreen::kUpArrow).IsShown());
}

TEST_F(Shop, RowsAnswerThePointerFromTheIconOverThePriceMark) {
    struct Point {
        int32_t x, y, cursor;
    };
    // The price mark of row 0 stands at x 365-376, y 90-105.
    const Point points[] = {{67, 83, 0},   {66, 83, -1}, {364, 118, 0},  {375, 100, 0}, {431, 83, 0},
                            {432, 83, -1}, {67, 121, 1}, {200, 120, -1}, {67, 235, 4},  {67, 235 + 36, -1}};
    TShopScreen* s = Counter();
    for (const Point& p : points) {
        MouseTo(p.x, p.y);
        Frame();
        EXPECT_EQ(s->Cursor(), p.cursor) << p.x << "," << p.y;
    }
    // Right and bottom are the first pixels outside: 431 is still in the row, 432 is not.
    EXPECT_EQ(s->RowRect(0), (TRect{67, 83, 432, 119}));
    EXPECT_EQ(s->RowRect(4), (TRect{67, 235, 432, 271}));
}

TEST_F(Shop, TheChosenRowIndexOrMinusOne) {
    struct Case {
        const char* name;
        int32_t rows, mode;
        std::vector<uint32_t> keys;  // the last one pressed as well
        // The result is top plus cursor, not the visible row. In the first case six downs give row
        // 4 and top 2, one up gives row 3, and OK returns 2 + 3 = 5.
        int32_t result;
        std::vector<int32_t> sounds;
    };
    const Case cases[] = {
        {"a row after a scroll: the row index",
         12,
         0,
         {kDown, kDown, kDown, kDown, kDown, kDown, kUp, kOk},
         5,
         {1, 1, 1, 1, 1, 1, 1, 2}},
        {"the close button", 12, 0, {kRight, kOk}, -1, {1, 2}},
        {"cancel", 12, 0, {kDown, kCancel}, -1, {1, 3}},
        {"mode 1 without rows: cancel is the way out", 0, 1, {kCancel}, -1, {3}},
    };
    for (const Case& c : cases) {
        tasks.DeleteAll();
        Set(u"$ItemNum", c.rows);
        // The number 77 is neither -1 nor a row of this list, so it shows whether the shop wrote a
        // result at all.
        Set(u"$SelectItemNo", 77);
        TShopScreen* s = Counter(c.mode);
        for (uint32_t k : c.keys)
            Frame(k, k);
        Finish(*s);
        EXPECT_EQ(s->GetPhase(), 0) << c.name;
        EXPECT_EQ(Get(u"$SelectItemNo"), c.result) << c.name;
        EXPECT_EQ(host.sounds, c.sounds) << c.name;
    }

    // From the down arrow, down takes the last row and scrolls: OK chooses row index 5.
    tasks.DeleteAll();
    Set(u"$ItemNum", 12);
    Set(u"$SelectItemNo", 77);
    {
        TShopScreen* s = Counter();
        MouseTo(kDownArrowX, kDownArrowY);
        Frame();
        // Checked first, since down from an ordinary row would lead to another index.
        ASSERT_EQ(s->Cursor(), TShopScreen::kScrollDown);
        Frame(kDown, kDown);
        Frame(kOk, kOk);
        Finish(*s);
        EXPECT_EQ(Get(u"$SelectItemNo"), 5);
    }

    // An empty list refuses OK with sound 6; mode 1 with rows refuses cancel silently.
    for (int32_t mode : {0, 1}) {
        tasks.DeleteAll();
        Set(u"$ItemNum", mode == 0 ? 0 : 12);
        Set(u"$SelectItemNo", 77);
        TShopScreen* s = Counter(mode);
        // With no rows this still puts the cursor on row 0, so the OK in mode 0 is refused for
        // want of an item and not for want of a cursor.
        Frame(kDown);
        Frame(0, mode == 0 ? kOk : kCancel);
        Finish(*s);
        // Phase 1 means the choice is still running, and the variable keeps its 77.
        EXPECT_EQ(s->GetPhase(), 1) << mode;
        EXPECT_EQ(Get(u"$SelectItemNo"), 77) << mode;
        EXPECT_EQ(host.sounds, mode == 0 ? (std::vector<int32_t>{1, 6}) : (std::vector<int32_t>{1})) << mode;
    }
}

TEST_F(Shop, ItemNumbersAndCountsFromTheScript) {
    // Item 3000 lies past the end of the map's whole first area, not only past the table.
    Set(u"$ItemBuf", 3000, 0);
    Set(u"$ItemBuf", -1, 1);
    Set(u"$ItemBuf", 11, 2);
    TShopScreen* s = Counter();
    EXPECT_EQ(s->ItemNumber(0), 3000);
    EXPECT_EQ(s->Kind(0), 0) << "read quietly outside $ItemKindTbl";
    EXPECT_EQ(s->Kind(1), 0);
    EXPECT_EQ(s->Kind(2), 5);
    // The icon cell is 7 plus the kind, so kind 5 gives 12.
    EXPECT_EQ(s->Element(TShopScreen::kIcon + 2).Cell(), 12);
    EXPECT_EQ(s->NameLabel(0).Text(), u"");
    EXPECT_EQ(s->NameLabel(1).Text(), u"");
    EXPECT_EQ(s->NameLabel(2).Text(), u"Iron shield");

    struct Count {
        int32_t given, rows, lastTop;
    };
    // The count is held to 0-256. With 256 rows top stops at 256 - 5 = 251.
    for (const Count& c : {Count{400, 256, 251}, Count{-5, 0, 0}, Count{256, 256, 251}}) {
        tasks.DeleteAll();
        Set(u"$ItemNum", c.given);
        s = Counter();
        EXPECT_EQ(s->RowCount(), c.rows) << c.given;
        // Reaching the end takes 4 moves and 251 scrolls, so 300 presses go past it and prove that
        // it holds.
        for (int n = 0; n < 300; ++n)
            Frame(kDown);
        EXPECT_EQ(s->Top(), c.lastTop) << c.given;
        Frame(kOk, kOk);
        Finish(*s);
        // The last row is 251 + 4 = 255. An empty list refuses the OK, so its variable still holds
        // the 77 set after the round before.
        EXPECT_EQ(Get(u"$SelectItemNo"), c.rows == 0 ? 77 : 255) << c.given;
        Set(u"$SelectItemNo", 77);
    }
}

TEST_F(Shop, PricesIconsAndArrows) {
    Set(u"$ItemPrice", -1, 1);
    TShopScreen* s = Counter();
    EXPECT_TRUE(s->Element(TShopScreen::kPriceMark).IsShown());
    // Digits are stored from the lowest up, starting at cell 50: 300 gives 50, 50 and 53, and the
    // fourth place is hidden.
    EXPECT_EQ(s->Element(TShopScreen::kPriceDigit + 0).Cell(), 50);
    EXPECT_EQ(s->Element(TShopScreen::kPriceDigit + 1).Cell(), 50);
    EXPECT_EQ(s->Element(TShopScreen::kPriceDigit + 2).Cell(), 53);
    EXPECT_FALSE(s->Element(TShopScreen::kPriceDigit + 3).IsShown());
    EXPECT_FALSE(s->Element(TShopScreen::kPriceMark + 1).IsShown()) << "a negative price";
    // A row owns four digit elements, so kPriceDigit + 4 is the lowest digit of row 1, whose price
    // was set to -1.
    EXPECT_FALSE(s->Element(TShopScreen::kPriceDigit + 4).IsShown());
    EXPECT_EQ(s->Element(TShopScreen::kIcon + 2).Cell(), 8);
    EXPECT_FALSE(s->Element(TShopScreen::kUpArrow).IsShown());
    EXPECT_TRUE(s->Element(TShopScreen::kDownArrow).IsShown());
    EXPECT_TRUE(s->Element(TShopScreen::kCloseButton).IsShown());

    tasks.DeleteAll();
    Set(u"$ItemNum", 0);
    // With an empty list there is nothing to scroll to, so the down arrow goes as well as the
    // icons.
    s = Counter(1);
    for (int32_t r = 0; r < TShopScreen::kVisibleRows; ++r)
        EXPECT_FALSE(s->Element(TShopScreen::kIcon + r).IsShown());
    EXPECT_FALSE(s->Element(TShopScreen::kDownArrow).IsShown());
    EXPECT_FALSE(s->Element(TShopScreen::kCloseButton).IsShown()) << "mode 1";
}

TEST_F(Shop, TextTablesAreUtf16LinesWithoutTheMark) {
    TShopScreen* s = Counter();
    EXPECT_EQ(s->ItemName(0), u"Cotton dress") << "the file's mark is not part of the name";
    EXPECT_EQ(s->ItemName(11), u"Iron shield");
    EXPECT_EQ(s->ItemMessage(4), u"A bag of sweet cookies. 40 G");
    // Item 12 is past the last line, -1 before the first and 256 past the table; each gives an
    // empty text.
    EXPECT_EQ(s->ItemName(12), u"");
    EXPECT_EQ(s->ItemName(-1), u"");
    EXPECT_EQ(s->ItemName(256), u"");

    // 300 lines without a mark and no message file: 256 names, no messages.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("ksb_shop_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "script");
    {
        std::ofstream out(dir / "script" / "item_nam.txt", std::ios::binary);
        for (int n = 0; n < 300; ++n) {
            const std::string line = "n" + std::to_string(n) + "\r\n";
            // An ASCII character followed by a zero byte is its UTF-16 little-endian form.
            for (char ch : line)
                out.put(ch).put('\0');
        }
        out.write("x\0", 2);  // a last line without its end
    }
    // The tables are read when a screen is made, so the path changes first and a new screen
    // follows.
    files.SetBasePath(FromHostPath(dir.string()));
    tasks.DeleteAll();
    s = Add<TShopScreen>(kShopScreenId, MakeShopScreen(host));
    EXPECT_EQ(s->ItemName(0), u"n0");
    EXPECT_EQ(s->ItemName(255), u"n255");
    EXPECT_EQ(s->ItemMessage(0), u"");
    {
        std::ofstream out(dir / "script" / "item_msg.txt", std::ios::binary);
        // The literal is split because a hex escape takes as many hex digits as follow, and the
        // "a" would become part of \xFE. The eight bytes are the mark, "a", a bare line feed and
        // "b", so a line may also end without a carriage return.
        out.write("\xFF\xFE"
                  "a\0\n\0b\0",
                  8);
    }
    ForgetHostNames();  // written from outside the player, after its first look at the folder
    tasks.DeleteAll();
    s = Add<TShopScreen>(kShopScreenId, MakeShopScreen(host));
    EXPECT_EQ(s->ItemMessage(0), u"a");
    EXPECT_EQ(s->ItemMessage(1), u"b") << "a last line without its end is kept";
    EXPECT_EQ(s->ItemMessage(2), u"");
    std::filesystem::remove_all(dir);
}

TEST_F(Shop, TheDescriptionGoesIntoTheCurrentFrameOutsideTheLog) {
    doc_test::TestHost docHost;
    gDoc doc(docHost);
    doc.SetFontSourceFactory(doc_test::NoFont);
    doc.Reset();
    // Hidden at first, so that the check further down shows the shop itself turned the text on.
    doc.SetVisible(false);
    // Logging is switched on here and for the frame below. Otherwise the empty log at the end
    // would prove nothing.
    doc.Log().Mode |= 1;
    host.document = &doc;
    gDocFrame& frame = doc.CurrentFrame();
    frame.RecLog = true;

    TShopScreen* s = Add<TShopScreen>(kShopScreenId, MakeShopScreen(host));
    // Counter would start the choice at once, but the frame has to be seen empty before that.
    s->Open(0);
    Settle(*s);
    EXPECT_EQ(frame.Doc(), u"") << "only while choosing";
    s->Operation(182, 0);
    MouseTo(RowX, RowY(0));
    Frame();
    EXPECT_TRUE(doc.IsVisible());
    EXPECT_EQ(frame.Blend, 255);
    EXPECT_EQ(frame.Doc(), u"A cotton dress for every day. 300 G");
    EXPECT_EQ(host.textRedraws, 1) << "the stage drawn again with the text";
    Frame();
    Frame(kDown);
    EXPECT_EQ(frame.Doc(), u"A silk dress for the ball. 900 G");
    MouseTo(5, 5);
    Frame();
    EXPECT_EQ(frame.Doc(), u"") << "no row";
    // The frame's own log setting must be back after the shop has printed, while the log has
    // received none of the descriptions.
    EXPECT_TRUE(frame.RecLog);
    EXPECT_EQ(doc.Log().Doc(), u"");

    // A chosen row leaves its description up while the shop is open; closing takes it away.
    MouseTo(RowX, RowY(1));
    Frame();
    Frame(kOk, kOk);
    Finish(*s);
    EXPECT_EQ(frame.Doc(), u"A silk dress for the ball. 900 G");
    // Operation 183 clears the text at once, before the slide out begins to run.
    ASSERT_TRUE(s->Operation(183, 0));
    EXPECT_EQ(frame.Doc(), u"");
    Settle(*s);
    // The document is local to this case and is destroyed before the fixture's host, so the host
    // must let go of it.
    host.document = nullptr;
}

// The frame the shop opened for its descriptions closes with the shop, so the screens after it
// show no empty frame (nor the buttons that go with the text); a frame that was open, or that
// the script wrote meanwhile, is left as it is.
TEST_F(Shop, ClosingPutsTheFrameBackAsTheShopFoundIt) {
    struct Case {
        const char* name;
        int32_t frameNo, blendBefore;
        const char16_t* scriptText;  // written between the choice and the close
        bool askAgain;               // a second choice before the close (a refused purchase)
        int32_t blendAfter;
        const char16_t* textAfter;
    };
    // Blend 0 is a closed frame and 255 an open one. On closing, the shop restores what it found,
    // except where the text is no longer its own: the fourth case begins at 0 and still ends at
    // 255.
    const Case cases[] = {
        {"a hidden frame is hidden again", 0, 0, nullptr, false, 0, u""},
        {"the current frame, not frame 0", 2, 0, nullptr, false, 0, u""},
        {"an open frame stays open", 0, 255, nullptr, false, 255, u""},
        {"the script's own text keeps its frame open", 0, 0, u"まいどあり。", false, 255, u"まいどあり。"},
        {"two choices, one close", 0, 0, nullptr, true, 0, u""},
    };
    for (const Case& c : cases) {
        doc_test::TestHost docHost;
        gDoc doc(docHost);
        doc.SetFontSourceFactory(doc_test::NoFont);
        doc.Reset();
        host.document = &doc;
        // The shop writes to the current frame, so the number is chosen before the screen is made.
        ASSERT_TRUE(doc.SetFrameNo(c.frameNo));
        gDocFrame& frame = doc.CurrentFrame();
        frame.SetBlend(c.blendBefore);
        tasks.DeleteAll();
        TShopScreen* s = Counter();
        // Counter leaves the pointer on row 0, so OK chooses that row and the frame stays open
        // with its description.
        Frame(kOk, kOk);
        Finish(*s);
        ASSERT_EQ(frame.Blend, 255) << c.name;
        if (c.scriptText) {
            frame.ClearText();
            frame.Print(c.scriptText);
        }
        if (c.askAgain) {
            // The second choice finds the frame at 255 because the first one opened it. The value
            // to restore must be the one from before the first choice, or the close would leave
            // the frame open.
            ASSERT_TRUE(s->Operation(182, 0)) << c.name;
            Frame(kDown);
            Frame(kOk, kOk);
            Finish(*s);
        }
        ASSERT_TRUE(s->Operation(183, 0)) << c.name;
        EXPECT_EQ(frame.Blend, c.blendAfter) << c.name;
        EXPECT_EQ(frame.Doc(), c.textAfter) << c.name;
        // When frame 2 is the current one, frame 0 must stay at blend 0 throughout.
        EXPECT_EQ(doc.GetFrame(0)->Blend, c.frameNo == 0 ? c.blendAfter : 0) << c.name;
        Settle(*s);
        host.document = nullptr;
    }
}

TEST_F(Shop, SlidesFromTheLeftAndComesBackInPlace) {
    TShopScreen* s = Add<TShopScreen>(kShopScreenId, MakeShopScreen(host));
    s->Open(0);
    Frame();
    EXPECT_EQ(s->Offset(), -340.0f);
    EXPECT_EQ(s->Element(TShopScreen::kWindow).X(), 28.0f - 340.0f);
    // Neither closing nor starting a choice is accepted while the window still slides.
    EXPECT_FALSE(s->Close(true));
    EXPECT_FALSE(s->Operation(182, 0));
    EXPECT_EQ(Settle(*s), 22);
    EXPECT_EQ(s->Element(TShopScreen::kIcon).X(), 67.0f);
    ASSERT_TRUE(s->Close(false));
    // Closing with false keeps the screen as a hidden task, which is opened again below.
    EXPECT_EQ(Settle(*s), 23);
    EXPECT_FALSE(s->Shown());
    // The window stops 692 pixels left of its place. Opening has to undo exactly that, which the
    // two positions after the second Open confirm.
    EXPECT_EQ(s->Element(TShopScreen::kWindow).X(), 28.0f - 352.0f - 340.0f);
    s->Open(0);
    Settle(*s);
    EXPECT_EQ(s->Element(TShopScreen::kWindow).X(), 28.0f);
    EXPECT_EQ(s->Element(TShopScreen::kCloseButton).X(), 28.0f + 296.0f);
    // Operation 184 closes and also removes the task. The slide out took 23 frames above, so after
    // 25 the screen is gone and s must not be used.
    ASSERT_TRUE(s->Operation(184, 0));
    for (int n = 0; n < 25; ++n)
        Frame();
    EXPECT_EQ(tasks.Find(kShopScreenId), nullptr);
}

TEST_F(Shop, NamesStandLevelWithTheirPrices) {
    TShopScreen* s = Counter();
    for (int32_t r = 0; r < TShopScreen::kVisibleRows; ++r) {
        // With four digit elements to a row, 4 * r is the lowest digit of row r. Its place is a
        // float, cut to a whole number to compare with the label's.
        const TFloatSprite& digit = s->Element(TShopScreen::kPriceDigit + 4 * r);
        EXPECT_EQ(s->NameLabel(r).Y(), static_cast<int32_t>(digit.Y())) << r;
        EXPECT_EQ(s->NameLabel(r).X(), 116) << r;
    }
}

TEST_F(Shop, Pictures) {
    TShopScreen* s = Counter();
    // Eleven downs end at top 7 with the cursor on row 4. The up then moves to row 3 without
    // scrolling, so the picture shows the end of the list with the cursor off its last row.
    for (int n = 0; n < 11; ++n)
        Frame(kDown);
    Frame(kUp);
    ASSERT_EQ(s->Top(), 7);
    CheckShot(host.canvas, "shop.png");
}

}  // namespace
