/*
 * Checks the parts that game screens are built from, using small sheets written to a temporary
 * folder and loaded through the media factory. A name list loads a sheet by name and hands out its
 * holder; sprites and groups then find their sheets in that list by index, by name, or by a name
 * with a cell option. Drawing puts a sprite into the layer of its level and marks the canvas areas
 * that changed. The cases follow that path from the names through the layout tables to the layers,
 * with end marks, bad indices and out of range numbers on the way.
 */
#include "game/screen_blocks.h"

#include <gtest/gtest.h>

#include <climits>

#include "core/error.h"
#include "core/temp_dir.h"
#include "game/game_filters.h"
#include "graphics/screen_canvas.h"
#include "graphics/value_holder.h"
#include "media/media_factory.h"
#include "support/stage_files.h"

namespace {

// A sheet of three cells over one 30x10 picture: cell n is the 10x10 square n.
std::string ThreeCellSheet(const std::u16string& texture) {
    std::u16string text = u"[FileInfo]\r\nkind=WSD\r\nnumTexture=1\r\nnumCharactor=3\r\nnumAnimation=0\r\n"
                          u"[Texture]\r\nFile0=" +
                          texture + u"\r\n";
    // The cell number is also the tens digit of the chip's x, so cell 2 reads "20,0,10,10". The
    // single character limits this to ten cells.
    for (int c = 0; c < 3; ++c)
        text += u"[Charactor_" + std::u16string(1, char16_t(u'0' + c)) + u"]\r\nnumChip=1\r\nChip0=0,0,0," +
                std::u16string(1, char16_t(u'0' + c)) + u"0,0,10,10\r\n";
    return stagefile::Utf16(text);
}

class ScreenBlocks : public testing::Test {
protected:
    // The files are written before a case can ask for them, and the base path makes plain names
    // such as a.spd resolve inside the temporary folder.
    ScreenBlocks() {
        dir.WriteFile("cells.bmp", stagefile::Bmp24(30, 10, 0x3060C0));
        dir.WriteFile("a.spd", ThreeCellSheet(u"cells.bmp"));
        std::filesystem::create_directory(dir.host() + "/sub");
        // This sheet lies one folder down while its picture is written just to the root, so the
        // cases that use it look at its cells and not at its textures.
        dir.WriteFile("sub/b.spd", ThreeCellSheet(u"cells.bmp"));
        files.SetBasePath(dir.Sys());
        AddGameFilters(files);
    }

    // Members are destroyed in reverse order: the list with its sheets goes first, then the
    // factory, and the folder last.
    TempDir dir;
    TMediaFactory files;
    TNameList list;
};

TEST_F(ScreenBlocks, NameListLoadsEachNameOnce) {
    // Lookups in an empty list, by name or by an index outside it, give null and do not throw.
    EXPECT_EQ(list.FindIdByName(u"a.spd"), nullptr);
    EXPECT_EQ(list.IdAt(-1), nullptr);
    EXPECT_EQ(list.IdAt(0), nullptr);
    TValueHolder* a = list.AddByName(u"a.spd");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->characters.size(), 3u);
    ASSERT_EQ(a->textures.size(), 1u);
    EXPECT_NE(a->textures[0], nullptr);
    // A second request returns the same holder and leaves the count at 1.
    EXPECT_EQ(list.AddByName(u"a.spd"), a);
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.FindIdByName(u"A.spd"), nullptr);  // names compare exactly

    // A sheet that cannot be loaded is listed all the same.
    TValueHolder* missing = list.AddByName(u"nothing.spd");
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(missing->characters.empty());
    EXPECT_EQ(list.IdAt(1), missing);

    // The null pointer ends the table. Since a.spd is listed already, just c.spd is added and the
    // count goes from 2 to 3.
    const char16_t* const names[] = {u"a.spd", u"c.spd", nullptr};
    EXPECT_TRUE(list.RegisterNames(names));
    EXPECT_EQ(list.Count(), 3u);
    list.RemoveByObject(a);
    EXPECT_EQ(list.FindIdByName(u"a.spd"), nullptr);
    list.RemoveByName(u"c.spd");
    // What remains is nothing.spd, as a.spd went by its holder and c.spd by its name.
    EXPECT_EQ(list.Count(), 1u);
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);

    // The list's own name is the folder of its sheets.
    list.SetName(u"sub");
    EXPECT_EQ(list.AddByName(u"b.spd")->characters.size(), 3u);
}

TEST_F(ScreenBlocks, SheetNameOptions) {
    struct Case {
        const char16_t* name;
        int32_t cell;
    };
    // Numbers read as in C: 0x10 is 16, 010 is octal 8, and values too large stop at the int
    // limits. A sets cell 0 and the reading goes on, so "A3;C5" ends at 5, whereas an unknown
    // letter ends it and "X1;C12" keeps the caller's 7.
    const Case cases[] = {
        {u"a.spd", 7},
        {u"a.spd;C12", 12},
        {u"a.spd;C0x10", 16},
        {u"a.spd;C010", 8},
        {u"a.spd;X1;C12", 7},  // another letter ends the reading
        {u"a.spd;;C12", 12},   // an empty field is passed over
        {u"a.spd;A", 0},
        {u"a.spd;A3;C5", 5},
        {u"a.spd;C12;", 12},
        {u"a.spd;", 7},
        {u"a.spd;c12", 7},  // capitals only
        {u"a.spd;C 12", 12},
        {u"a.spd;C-0x10", -16},
        {u"a.spd;C99999999999", INT_MAX},
        {u"a.spd;C-99999999999", INT_MIN},
        {u"a.spd;C12x", 12},
    };
    TValueHolder* a = list.AddByName(u"a.spd");
    for (const Case& c : cases) {
        // Starting at 7 tells an option that was not read from one that gave 0.
        int32_t cell = 7;
        EXPECT_EQ(ResolveSheetName(c.name, list, &cell), a);
        EXPECT_EQ(cell, c.cell) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
    }
    // The cell pointer may be null; the name is still cut at the semicolon and the sheet found.
    EXPECT_EQ(ResolveSheetName(u"a.spd;C3", list, nullptr), a);
    EXPECT_EQ(list.Count(), 1u);

    // A placed sprite takes the option's cell over the record's.
    TFloatSprite sprite;
    ASSERT_TRUE(sprite.PlaceFromSheet(u"a.spd;C2", 0, list));
    EXPECT_EQ(sprite.Cell(), 2);
    EXPECT_EQ(sprite.Inner().GetCharacter(), 2);
}

TEST_F(ScreenBlocks, BuildersPlaceEveryRecord) {
    list.AddByName(u"a.spd");
    // The fields are level, sheet index, cell, x and y, and a negative sheet index ends the table.
    // Levels are cut toward zero: 20.9 becomes 20 and -1.5 becomes -1, not -2.
    const TLayoutRecordA byIndex[] = {
        {20.9f, 0, 1, 10.5f, 20.0f}, {-1.5f, 5, 2, 0.0f, 0.0f}, {0.0f, -1, 0, 0.0f, 0.0f}};
    TSpriteGroup group;
    group.BuildA(byIndex, list);
    // The end mark makes no element, so index 2 is already out of range below.
    ASSERT_EQ(group.Count(), 2);
    EXPECT_EQ(group.ElementAt(0).Sheet(), list.IdAt(0));
    EXPECT_EQ(group.ElementAt(0).Level(), 20);
    EXPECT_EQ(group.ElementAt(0).Cell(), 1);
    EXPECT_FLOAT_EQ(group.ElementAt(0).X(), 10.5f);
    EXPECT_EQ(group.ElementAt(1).Sheet(), nullptr);  // index 5 is not in the list
    EXPECT_EQ(group.ElementAt(1).Level(), -1);
    EXPECT_THROW(group.ElementAt(2), TError);
    EXPECT_THROW(group.ElementAt(-1), TError);

    const TLayoutRecordC byName[] = {{21.0f, u"a.spd;C2", 0, 3.0f, 4.0f}, {0.0f, nullptr, 0, 0.0f, 0.0f}};
    group.BuildC(byName, list);
    // Building again replaces the elements of the previous table and does not append to them.
    ASSERT_EQ(group.Count(), 1);
    EXPECT_EQ(group.ElementAt(0).Cell(), 2);
    EXPECT_EQ(group.ElementAt(0).Level(), 21);
    EXPECT_FLOAT_EQ(group.ElementAt(0).Y(), 4.0f);

    const TLayoutRecordFormat formatted[] = {{22.0f, u"%s.spd", 1, 1.0f, 2.0f},
                                             {0.0f, nullptr, 0, 0.0f, 0.0f}};
    // The argument fills the %s, giving sub/b.spd, which the build itself adds to the list.
    const FormatArg args[] = {FormatArg(u"sub/b")};
    group.BuildFromLayout(formatted, list, args);
    ASSERT_EQ(group.Count(), 1);
    EXPECT_EQ(group.ElementAt(0).Sheet(), list.FindIdByName(u"sub/b.spd"));
    EXPECT_EQ(group.ElementAt(0).Cell(), 1);

    group.ForEachElement(2.0f, -1.0f);
    // The two arguments are added to the element's place: 1 + 2 = 3 and 2 - 1 = 1.
    EXPECT_FLOAT_EQ(group.ElementAt(0).X(), 3.0f);
    EXPECT_FLOAT_EQ(group.ElementAt(0).Y(), 1.0f);
    group.SetOpacity(0.5f);
    // Half of 255 is 127.5, and the fraction is dropped.
    EXPECT_EQ(group.ElementAt(0).Alpha(), 127);

    // A table that starts with its end mark builds an empty group, which draws nothing.
    const TLayoutRecordSheet none[] = {{nullptr, 0, 0.0f, 0.0f}};
    group.BuildFromSheets(none, list);
    EXPECT_EQ(group.Count(), 0);
    TLayerList layers;
    layers.SetLayout(640, 480, 256);
    group.Draw(layers);
    for (size_t l = 0; l < layers.LayerCount(); ++l)
        EXPECT_TRUE(layers.GetLayer(l).empty());
}

TEST_F(ScreenBlocks, NumberSprites) {
    struct Case {
        int32_t value, count;
        bool zeros;
        int32_t shown;
        int32_t frames[4];  // -1: hidden
    };
    // Frames are listed from the lowest digit and start at cell 10. 1234 in three places shows 4,
    // 3 and 2 as 14, 13 and 12 and loses the thousands; 45 in four places hides the upper two
    // unless zeros are asked for. A negative value shows nothing, INT_MIN included, which has no
    // positive counterpart in an int.
    const Case cases[] = {
        {0, 3, false, 1, {10, -1, -1, -1}},    {0, 3, true, 3, {10, 10, 10, -1}},
        {1234, 3, false, 3, {14, 13, 12, -1}}, {45, 4, false, 2, {15, 14, -1, -1}},
        {45, 4, true, 4, {15, 14, 10, 10}},    {-5, 3, false, 0, {-1, -1, -1, -1}},
        {-5, 3, true, 0, {-1, -1, -1, -1}},    {INT_MIN, 4, true, 0, {-1, -1, -1, -1}},
    };
    list.AddByName(u"a.spd");
    for (const Case& c : cases) {
        TSpriteGroup group;
        // One element before the digits and room for the four places of the longest case.
        group.Resize(5);
        EXPECT_EQ(DrawNumberSprites(c.value, group, 1, c.count, 10, c.zeros), c.shown) << c.value;
        EXPECT_TRUE(group.ElementAt(0).IsShown()) << "element before the digits untouched";
        for (int32_t i = 0; i < c.count; ++i) {
            TFloatSprite& d = group.ElementAt(1 + i);
            EXPECT_EQ(d.IsShown(), c.frames[i] >= 0) << c.value << " digit " << i;
            if (c.frames[i] >= 0) {
                EXPECT_EQ(d.Cell(), c.frames[i]) << c.value << " digit " << i;
            }
        }
    }
}

TEST_F(ScreenBlocks, SpriteKeepsOnePlaceInTheCanvasLayers) {
    TScreenCanvas canvas;
    ASSERT_TRUE(canvas.SetLayout(640, 480, 256));
    // Setting the layout may mark areas itself, so the count of changed areas starts from here.
    canvas.ClearDirty();
    auto sprite = std::make_unique<TFloatSprite>();
    ASSERT_TRUE(sprite->PlaceFromSheet(u"a.spd", 1, list));
    sprite->SetLevel(20);
    sprite->SetPosition(100.0f, 50.0f);
    sprite->Draw(canvas);
    sprite->Draw(canvas);
    // The second draw finds the sprite in its layer and adds neither another entry nor another
    // changed area.
    ASSERT_EQ(canvas.GetLayer(20).size(), 1u);
    EXPECT_EQ(canvas.GetLayer(20)[0], &sprite->Inner());
    EXPECT_EQ(sprite->ScreenRect(), (TRect{100, 50, 110, 60}));
    ASSERT_EQ(canvas.DirtyRects().size(), 1u);

    // A move marks where it was and where it is.
    canvas.ClearDirty();
    // Sixteen pixels to the right leaves a gap to the old 10 pixel square, so two separate areas
    // are expected.
    sprite->SetPosition(116.0f, 50.0f);
    sprite->Draw(canvas);
    EXPECT_EQ(canvas.DirtyRects(), (std::vector<TRect>{{100, 50, 110, 60}, {116, 50, 126, 60}}));
    canvas.ClearDirty();
    sprite->Draw(canvas);
    EXPECT_TRUE(canvas.DirtyRects().empty());

    // Emptied layers are filled again; a new level moves it.
    canvas.ClearLayers();
    sprite->SetLevel(21);
    sprite->Draw(canvas);
    EXPECT_TRUE(canvas.GetLayer(20).empty());
    EXPECT_EQ(canvas.GetLayer(21).size(), 1u);

    // Out of range levels draw nothing.
    sprite->SetLevel(256);
    // Layers run from 0 to 255. Drawing at 256 adds nothing but still takes the sprite out of
    // layer 21.
    sprite->Draw(canvas);
    EXPECT_TRUE(canvas.GetLayer(21).empty());
    sprite->SetLevel(20);
    sprite->Draw(canvas);

    // A hidden group gives its places up; a destroyed sprite leaves the layer.
    TSpriteGroup group;
    const TLayoutRecordB records[] = {{0, 0, 0.0f, 0.0f}, {-1, 0, 0.0f, 0.0f}};
    group.BuildB(records, list);
    // These records carry no level, so the group is given one before it is drawn.
    group.SetLevel(20);
    group.Draw(canvas);
    EXPECT_EQ(canvas.GetLayer(20).size(), 2u);
    group.SetVisible(false);
    // Hiding alone leaves the layer as it was; the next Draw takes the group's sprite out.
    group.Draw(canvas);
    EXPECT_EQ(canvas.GetLayer(20).size(), 1u);
    // The layer holds a plain pointer to the inner sprite, so the destructor has to take it out or
    // the canvas would keep a dangling one.
    sprite.reset();
    EXPECT_TRUE(canvas.GetLayer(20).empty());
}

}  // namespace
