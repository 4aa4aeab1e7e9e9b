/*
 * Checks that a layer list leaves out objects hidden by a later one without changing the picture,
 * and that it draws its layers in ascending order. The covering tests draw the same list twice
 * into equal targets, once through the list and once object by object, then compare the pixels; a
 * counting object underneath shows whether it was skipped. The order test has objects append their
 * number to a shared log instead of painting. A last test pins the rectangle subtraction by
 * itself.
 */
#include "graphics/layer_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/argb_image.h"
#include "graphics/blend_modes.h"
#include "graphics/cross_fade.h"
#include "graphics_test_util.h"

using gtest_util::MakeImage;

namespace {

// Paints its rectangle and counts its draws.
class Spy : public TLayoutItem {
public:
    explicit Spy(uint32_t colour) : colour_(colour) {}
    TSize GetSize() const override { return {8, 8}; }
    void Resize(int32_t, int32_t) override {}
    uint16_t GetKind() const override { return 99; }
    void Draw(TArgbImageBase& target) override {
        // Counted before the fill, so a draw that is clipped away entirely still counts.
        ++draws;
        target.FillRect(x_, y_, x_ + 8, y_ + 8, colour_);
    }
    int draws = 0;

private:
    uint32_t colour_;
};

std::vector<uint32_t> Pixels(const TArgbImageBase& image) {
    return std::vector<uint32_t>(image.Bits(), image.Bits() + image.Width() * image.Height());
}

// Every object drawn in order, as the list drew before it looked for a covering object.
void DrawEveryObject(TLayerList& list, TArgbImageBase& target) {
    for (size_t l = 0; l < list.LayerCount(); ++l)
        for (TLayoutItem* item : list.GetLayer(l))
            item->Draw(target);
}

}  // namespace

TEST(LayerList, ObjectsUnderOneThatCoversTheAreaAreNotDrawn) {
    auto picture = MakeImage(8, 8, 0xFF3050A0, false);
    // The first row is the case that hides the object below. The rows after it change the mode,
    // opacity, visibility, size or position so that something beneath may show through, except the
    // clipped one, where the short picture again fills the whole area that can be painted.
    struct Case {
        const char* what;
        uint32_t mode;
        int32_t opacity, blend;
        bool visible;
        TRect source;  // empty: the whole picture
        TRect clip;    // empty: none
        bool listMoved;
        bool hidesSpy;
    } cases[] = {
        {"plain copy over the whole target", 0, 255, 255, true, {}, {}, false, true},
        {"keyed", draw_mode::kKeyed, 255, 255, true, {}, {}, false, false},
        {"source alpha", draw_mode::kSourceAlpha, 255, 255, true, {}, {}, false, false},
        {"add", draw_mode::kOpAdd, 255, 255, true, {}, {}, false, false},
        {"zoomed", draw_mode::kZoom, 255, 255, true, {}, {}, false, false},
        {"below full opacity", 0, 254, 255, true, {}, {}, false, false},
        {"below full blend", 0, 255, 254, true, {}, {}, false, false},
        {"hidden", 0, 255, 255, false, {}, {}, false, false},
        {"one row short", 0, 255, 255, true, {0, 0, 8, 7}, {}, false, false},
        {"one row short, clipped to it", 0, 255, 255, true, {0, 0, 8, 7}, {0, 0, 8, 7}, false, true},
        {"the list moved", 0, 255, 255, true, {}, {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Spy under(0xFF00FF00), over(0xFFFF00FF);
        // Lies in the same layer as the cover but is added after it, so it is drawn on top and
        // must survive the skipping.
        over.MoveTo(2, 2);
        TDrawableImage cover;
        cover.SetImage(picture.get());
        cover.SetMode(c.mode);
        cover.SetOpacity(c.opacity);
        cover.SetBlend(c.blend);
        cover.SetVisible(c.visible);
        if (!c.source.IsEmpty())
            cover.SetSourceRect(c.source);
        TLayerList list;
        list.SetLayout(8, 8, 3);
        // The list is given pointers to objects on the stack; they are declared before it and so
        // outlive it.
        list.AddToLayer(0, &under);
        list.AddToLayer(1, &cover);
        list.AddToLayer(1, &over);
        if (c.listMoved)
            list.MoveTo(1, 0);
        auto drawn = MakeImage(8, 8, 0xFF000000, false), expected = MakeImage(8, 8, 0xFF000000, false);
        // Both targets get the same clip, otherwise the row outside it would differ in the
        // comparison. The source of 7 rows then covers the clip of 7 rows exactly.
        if (!c.clip.IsEmpty()) {
            drawn->SetClipRect(c.clip);
            expected->SetClipRect(c.clip);
        }
        list.Draw(*drawn);
        // Must come before DrawEveryObject, which draws the same objects again and raises their
        // counts.
        EXPECT_EQ(under.draws == 0, c.hidesSpy);
        EXPECT_EQ(over.draws, 1) << "what lies over the covering object is drawn";
        // DrawEveryObject does not take the list's own position into account, so its picture is no
        // reference for a moved list.
        if (c.listMoved)
            continue;
        DrawEveryObject(list, *expected);
        EXPECT_EQ(Pixels(*drawn), Pixels(*expected));
    }
}

TEST(LayerList, ObjectsPutInAnyWayAreDrawnInLayerOrderUntilCleared) {
    // The list passes over the layers it has not used since its last clear; objects put into a
    // layer through its reference count as well as those added.
    struct Logged : TLayoutItem {
        Logged(std::vector<int>& log, int id) : log(log), id(id) {}
        TSize GetSize() const override { return {1, 1}; }
        void Resize(int32_t, int32_t) override {}
        uint16_t GetKind() const override { return 98; }
        // Leaves the target alone: the log is the result, and it is shared by the objects through
        // a reference.
        void Draw(TArgbImageBase&) override { log.push_back(id); }
        std::vector<int>& log;
        int id;
    };
    std::vector<int> log;
    Logged a(log, 1), b(log, 2), c(log, 3), d(log, 4);
    TLayerList list;
    list.SetLayout(8, 8, 200);
    EXPECT_TRUE(list.IsEmpty());
    list.AddToLayer(150, &a);
    list.GetLayer(70).push_back(&b);
    list.GetLayer(3).push_front(&c);
    list.AddToLayer(199, &d);
    // The same object may sit in two layers and is then drawn once for each, here at 64 and at
    // 199.
    list.AddToLayer(64, &d);
    // Layers are numbered from 0, so with 200 of them 199 is the last valid index and 200 is
    // refused.
    EXPECT_FALSE(list.AddToLayer(200, &a));
    auto target = MakeImage(8, 8, 0xFF000000, false);
    list.Draw(*target);
    // Ascending layers 3, 64, 70, 150 and 199 give c, d, b, a, d, whatever the order they were put
    // in.
    EXPECT_EQ(log, (std::vector<int>{3, 4, 2, 1, 4}));

    log.clear();
    // One call takes the object out of both layers that hold it.
    list.RemoveItem(&d);
    list.Draw(*target);
    EXPECT_EQ(log, (std::vector<int>{3, 2, 1}));
    EXPECT_TRUE(list.GetLayer(64).empty());
    EXPECT_TRUE(list.GetLayer(199).empty());

    // Fewer layers drop the objects of the ones that go; they do not come back with them.
    log.clear();
    list.SetLayout(8, 8, 100);
    list.SetLayout(8, 8, 200);
    list.Draw(*target);
    // Cutting to 100 layers loses a in layer 150; c in layer 3 and b in layer 70 stay.
    EXPECT_EQ(log, (std::vector<int>{3, 2}));

    log.clear();
    list.ClearLayers();
    EXPECT_TRUE(list.IsEmpty());
    list.Draw(*target);
    EXPECT_TRUE(log.empty());
    // Clearing empties the layers but keeps their number, so layer 5 can be filled again at once,
    // and through the reference it must still be noticed.
    list.GetLayer(5).push_back(&a);
    list.Draw(*target);
    EXPECT_EQ(log, (std::vector<int>{1}));
}

TEST(LayerList, CrossFadeCoversWhereBothPicturesAreCopied) {
    auto a = MakeImage(8, 8, 0xFF102030, false), b = MakeImage(8, 8, 0xFFC0A080, false);
    struct Case {
        const char* what;
        uint32_t secondMode;
        int32_t secondX;
        bool covers;
    } cases[] = {
        {"both plain over each other", 0, 0, true},
        {"second with source alpha", draw_mode::kSourceAlpha, 0, false},
        {"second keyed", draw_mode::kKeyed, 0, false},
        {"second moved off a column", 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDrawableImage first, second;
        first.SetImage(a.get());
        second.SetImage(b.get());
        second.SetMode(c.secondMode);
        second.MoveTo(c.secondX, 0);
        TCrossFadePair pair;
        // The pair can hide what lies below only if both pictures are plain copies over the full
        // area. A keyed, source alpha or shifted second picture leaves pixels that depend on the
        // background.
        pair.SetPictures(&first, &second, draw_mode::kOpNormal);
        pair.SetMix(100);
        Spy under(0xFF00FF00);
        TLayerList list;
        list.SetLayout(8, 8, 1);
        list.AddToLayer(0, &under);
        list.AddToLayer(0, &pair);
        EXPECT_EQ(pair.Covers(TRect{0, 0, 8, 8}, 255), c.covers);
        auto drawn = MakeImage(8, 8, 0xFF000000, false), expected = MakeImage(8, 8, 0xFF000000, false);
        list.Draw(*drawn);
        // Read before DrawEveryObject, which would add a draw of its own.
        EXPECT_EQ(under.draws == 0, c.covers);
        DrawEveryObject(list, *expected);
        EXPECT_EQ(Pixels(*drawn), Pixels(*expected));
    }
}

// What is left of a after taking b away must be a single rectangle, possibly empty. A band through
// the middle would leave two pieces, a corner an L shape and a hole a ring, so those three fail.
// Right and bottom edges are exclusive: removing x from 4 on leaves 0..4.
TEST(Rect, SubtractLeavesOneRectangleOrFails) {
    const TRect a{0, 0, 10, 10};
    struct Case {
        TRect b;
        bool ok;
        TRect left;
    } cases[] = {
        {{20, 20, 30, 30}, true, {0, 0, 10, 10}},  // misses
        {{-1, -1, 11, 11}, true, {}},              // holds it
        {{4, -5, 20, 20}, true, {0, 0, 4, 10}},    // the right side
        {{-5, -5, 4, 20}, true, {4, 0, 10, 10}},   // the left side
        {{-5, 6, 20, 20}, true, {0, 0, 10, 6}},    // the bottom
        {{-5, -5, 20, 3}, true, {0, 3, 10, 10}},   // the top
        {{3, -5, 6, 20}, false, {}},               // a band through the middle
        {{5, 5, 20, 20}, false, {}},               // a corner
        {{2, 2, 8, 8}, false, {}},                 // a hole
    };
    for (const Case& c : cases) {
        // Starts with a value that matches no expected result, so a call that returns true without
        // writing it is caught.
        TRect left{-1, -1, -1, -1};
        EXPECT_EQ(SubtractRect(a, c.b, left), c.ok) << c.b.left << "," << c.b.top;
        if (c.ok) {
            // Empty rectangles can have different coordinates, so two empty ones count as equal.
            // After a failure the result is not looked at.
            EXPECT_TRUE(left == c.left || (left.IsEmpty() && c.left.IsEmpty())) << c.b.left << "," << c.b.top;
        }
    }
}
