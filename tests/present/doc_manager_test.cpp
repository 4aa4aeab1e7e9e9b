// Document manager and frame records, drawing into the draw list, symbols and the log view.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/buffer_stream.h"
#include "core/error.h"
#include "core/serializer.h"
#include "doc_test_host.h"
#include "graphics/argb_image.h"
#include "graphics/layer_list.h"
#include "graphics/screen_canvas.h"
#include "present/doc_manager.h"

namespace {

using doc_test::TestHost;
using Bytes = std::vector<uint8_t>;

// Saves and reloads objects through memory streams, so that a manager or frame can be compared
// with its copy by fields and by pixels. Save and Load call the same Serialize method and differ
// in the serializer's direction. A Doc gives a test a reset manager with the pinned font, and
// Pixels and CountPixels read what was drawn. For the drawing tests the manager adds its items to
// a layer list, which then paints a screen or is inspected directly.
template <typename T>
Bytes Save(T& object) {
    TMemoryStream stream;
    {
        TSerializer ar(&stream, true, false);
        object.Serialize(ar);
    }
    return Bytes(stream.GetData(), stream.GetData() + stream.Size());
}

// A damaged record makes Serialize throw TError, which passes through to the caller.
template <typename T>
void Load(T& object, const Bytes& bytes) {
    TBufferStream stream(const_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    TSerializer ar(&stream, false, false);
    object.Serialize(ar);
}

// Copies the picture row by row, four bytes a pixel. A frame without an image gives an empty
// result, so two such frames compare equal.
Bytes Pixels(const gDocFrame& frame) {
    const TArgbImageBase* image = frame.Image();
    if (!image)
        return {};
    Bytes out;
    for (int32_t y = 0; y < image->Height(); ++y) {
        const auto* row = reinterpret_cast<const uint8_t*>(image->Row(y));
        out.insert(out.end(), row, row + image->Width() * 4);
    }
    return out;
}

// host stands before doc because the manager is built on it. The font factory is set before Reset
// so that text comes from the pinned file and pixel results can be repeated.
struct Doc {
    TestHost host;
    gDoc doc{host};
    Doc() {
        doc.SetFontSourceFactory(doc_test::PinnedFont);
        doc.Reset();
    }
};

// Counts exact ARGB matches; blended edge pixels are left out.
uint32_t CountPixels(const TArgbImageBase& image, uint32_t colour) {
    uint32_t n = 0;
    for (int32_t y = 0; y < image.Height(); ++y)
        for (int32_t x = 0; x < image.Width(); ++x)
            n += image.Row(y)[x] == colour;
    return n;
}

TEST(DocManager, ResetPlacesFrameZeroAndTheLog) {
    Doc d;
    // Rectangles are left, top, right, bottom: 600 - 24 gives the image width of 576 checked
    // below.
    EXPECT_EQ(d.doc.GetFrame(0)->Area(), (TRect{24, 320, 600, 456}));
    for (int32_t n = 1; n < gDoc::kFrameCount; ++n)
        EXPECT_TRUE(d.doc.GetFrame(n)->Area().IsEmpty()) << n;
    EXPECT_EQ(d.doc.Log().Area(), (TRect{16, 16, 608, 448}));
    EXPECT_EQ(d.doc.FrameNo(), 0);
    ASSERT_NE(d.doc.GetFrame(0)->Image(), nullptr);
    EXPECT_EQ(d.doc.GetFrame(0)->Image()->Width(), 576);
    EXPECT_EQ(d.doc.GetFrame(8), nullptr);
    EXPECT_EQ(d.doc.GetFrame(-1), nullptr);
}

TEST(DocManager, FrameNumberOutsideTheFramesIsRefused) {
    Doc d;
    EXPECT_TRUE(d.doc.SetFrameNo(7));
    // A refused number leaves the last accepted one, 7, in place.
    EXPECT_FALSE(d.doc.SetFrameNo(8));
    EXPECT_FALSE(d.doc.SetFrameNo(-1));
    EXPECT_EQ(d.doc.FrameNo(), 7);
    EXPECT_EQ(&d.doc.CurrentFrame(), d.doc.GetFrame(7));
}

TEST(DocManager, DepthOutsideTheLayersDrawsNothing) {
    // The list has layers 0 to 255: both ends take the frame, while 256 and -1 lie just outside.
    for (int32_t depth : {0, 200, 255, 256, -1}) {
        Doc d;
        gDocFrame& f = *d.doc.GetFrame(0);
        f.Depth = depth;
        f.SetBlend(255);
        TLayerList list;
        list.SetLayout(640, 480, 256);
        d.doc.Draw(list);
        // Summing over all layers shows that a frame with a bad depth is dropped, not moved to
        // another layer.
        size_t items = 0;
        for (size_t i = 0; i < list.LayerCount(); ++i)
            items += list.GetLayer(i).size();
        EXPECT_EQ(items, depth >= 0 && depth <= 255 ? 1u : 0u) << depth;
    }
}

TEST(DocManager, HiddenManagerDrawsAtOpacityZero) {
    Doc d;
    gDocFrame& f = *d.doc.GetFrame(0);
    f.SetBlend(255);
    f.Print(u"あ");
    TArgbImageBase screen;
    screen.CreateFilled(640, 480, 0xFF000000);
    TLayerList list;
    list.SetLayout(640, 480, 256);
    d.doc.SetVisible(false);
    EXPECT_TRUE(d.doc.NeedsRedraw());
    d.doc.Draw(list);
    list.Draw(screen);
    EXPECT_EQ(CountPixels(screen, 0xFF000000), 640u * 480u);
    // Draw adds to the list, so the items of the hidden pass are removed first.
    list.ClearLayers();
    d.doc.SetVisible(true);
    d.doc.Draw(list);
    list.Draw(screen);
    EXPECT_LT(CountPixels(screen, 0xFF000000), 640u * 480u);
}

// The screen redraws only invalidated rectangles: new text marks a shown frame's area once.
TEST(DocManager, ChangedTextInvalidatesTheFrameAreaOnce) {
    // Nothing hands this canvas to the manager or the list, yet their marks reach it, so it must
    // exist before the drawing under test.
    TScreenCanvas canvas;
    ASSERT_TRUE(canvas.SetLayout(640, 480, 1));
    Doc d;
    gDocFrame& f = *d.doc.GetFrame(0);
    f.SetBlend(255);
    TLayerList list;
    list.SetLayout(640, 480, 256);
    d.doc.Draw(list);
    // Marks from the first drawing are dropped, so the next check sees only what Print causes.
    canvas.ClearDirty();
    f.Print(u"あ");
    list.ClearLayers();
    d.doc.Draw(list);
    EXPECT_EQ(canvas.DirtyRects(), (std::vector<TRect>{{24, 320, 600, 456}}));
    canvas.ClearDirty();
    list.ClearLayers();
    d.doc.Draw(list);
    EXPECT_FALSE(canvas.NeedsRedraw());
    // Hiding the frame erases it; text written while it stays hidden redraws nothing.
    f.SetBlend(0);
    list.ClearLayers();
    d.doc.Draw(list);
    EXPECT_EQ(canvas.DirtyRects(), (std::vector<TRect>{{24, 320, 600, 456}}));
    canvas.ClearDirty();
    f.Print(u"い");
    list.ClearLayers();
    d.doc.Draw(list);
    EXPECT_FALSE(canvas.NeedsRedraw());
}

TEST(DocFrame, DefaultShadowIsOpaqueFromTheStart) {
    Doc d;
    gDocFrame& f = *d.doc.GetFrame(0);
    EXPECT_EQ(f.BkCol, 0xFF070707u);
    EXPECT_TRUE(f.BaseAttr().IsDefault());
    f.Print(u"■");
    // Lower bounds, since smoothed edges match neither colour exactly.
    EXPECT_GT(CountPixels(*f.Image(), 0xFF070707), 20u);
    EXPECT_GT(CountPixels(*f.Image(), 0xFFFFFFFF), 100u);
}

// The unit after \h is taken as a number: d is 100 percent, so the line is no taller than its text
// and ruby has no room above it. The reading must leave the queue all the same.
TEST(DocFrame, RubyWithoutTopGapDrawsNothingButLeavesTheQueue) {
    Doc plain, ruby;
    plain.doc.GetFrame(0)->Print(u"\\hd漢");
    ruby.doc.GetFrame(0)->Print(u"\\hd\\r(かん)漢");
    EXPECT_EQ(Pixels(*plain.doc.GetFrame(0)), Pixels(*ruby.doc.GetFrame(0)));
    EXPECT_TRUE(ruby.doc.GetFrame(0)->RubyQueue().empty());
    Doc drawn;
    drawn.doc.GetFrame(0)->Print(u"\\r(かん)漢");
    EXPECT_NE(Pixels(*plain.doc.GetFrame(0)), Pixels(*drawn.doc.GetFrame(0)));
}

TEST(DocFrame, SettersWriteCodesAndColoursTurnToArgb) {
    Doc d;
    gDocFrame& f = *d.doc.GetFrame(0);
    f.SetColor(0x0000FF);
    f.SetBkCol(0x102030);
    f.SetFontSize(32);
    f.SetLH(150);
    f.SetBold(true);
    f.SetIndentHead(u"「");
    f.NewLine();
    EXPECT_EQ(f.Color, 0xFF0000FFu);
    EXPECT_EQ(f.BkCol, 0xFF102030u);
    EXPECT_EQ(f.FontSize, 32);
    EXPECT_EQ(f.LH, 150);
    EXPECT_EQ(f.FontAttr, 0x221u);
    EXPECT_EQ(f.IndentHead, u"「");
    // A colour fills two units with its bytes in order: 0x102030 becomes 0x2010 and 0x0030. The
    // length 26 is needed because the zero unit of the first colour would otherwise end the string
    // there.
    EXPECT_EQ(f.Doc(),
              std::u16string(u"\\c:\x0000\x00FF\\k:\x2010\x0030\\s:\x0020\\h\x0096\\b\\t(「)\\n", 26));
    // 150 percent of 32 is 48, added to the first line's start at 9.
    EXPECT_EQ(f.Y, 9 + 48);  // the break steps with the new size and height
    EXPECT_EQ(f.LastPos, f.Doc().size() * 2);
}

TEST(DocFrame, OnlyBlendRecordIsTwoFieldsAndLoadsAsReset) {
    Doc d;
    gDocFrame& f = *d.doc.GetFrame(3);
    // Above 255 and still kept as given, both by the setter and through the record.
    f.SetBlend(0x1FF);
    const Bytes bytes = Save(f);
    EXPECT_EQ(bytes, (Bytes{0x67, 0x00, 0xFF, 0x01, 0x02, 0x67, 0x00}));
    Doc e;
    gDocFrame& g = *e.doc.GetFrame(3);
    // The old text shows that a short record resets the frame instead of leaving what it does not
    // mention.
    g.Print(u"old");
    Load(g, bytes);
    EXPECT_EQ(g.Blend, 0x1FF);
    EXPECT_TRUE(g.RecLog);
    EXPECT_FALSE(g.IsModified());
    EXPECT_TRUE(g.Doc().empty());
}

TEST(DocFrame, RoundTripKeepsPenAttributesTextAndPicture) {
    Doc d;
    gDocFrame& f = *d.doc.GetFrame(2);
    // Frame 2 has an empty area after Reset and needs a real one before there is a picture to
    // compare.
    f.SetArea({10, 20, 250, 150});
    f.SetColor(0x40FF40);
    f.SetBkCol(0x200000);
    f.SetFontSize(20);
    f.SetIndentHead(u"「");
    f.SetShadow(false);
    f.SetOutline(true);
    f.Print(u"前の頁");
    f.ClearText();  // the base attributes now differ from the defaults
    f.Ruby(u"かん-じ");
    f.Print(u"「漢字のテキストが折り返して次の行へ続きます」\\c(FF00FF)色");
    f.Depth = 7;
    f.SetVisibleModeBits(0x6);
    f.SetBlend(200);
    // The whole manager is saved, so frame 0 passes through the same record for the last checks.
    const Bytes bytes = Save(d.doc);

    Doc e;
    Load(e.doc, bytes);
    gDocFrame& g = *e.doc.GetFrame(2);
    // The casts limit this comparison to the attribute part; other fields are checked one by one
    // below.
    EXPECT_EQ(static_cast<const gDocAttr&>(g), static_cast<const gDocAttr&>(f));
    EXPECT_EQ(g.BaseAttr(), f.BaseAttr());
    EXPECT_EQ(g.Doc(), f.Doc());
    EXPECT_EQ(g.LastPos, f.LastPos);
    EXPECT_EQ(g.DocNum, f.DocNum);
    EXPECT_EQ(g.LineCount(), f.LineCount());
    EXPECT_EQ(g.Area(), f.Area());
    EXPECT_EQ(g.Depth, 7);
    // Only the bits in 0x1E are replaced: 63 keeps bits 0 and 5 (0x21), and 0x6 makes it 0x27.
    EXPECT_EQ(g.VisibleMode, (63u & ~0x1Eu) | 0x6u);
    EXPECT_EQ(g.Blend, 200);
    // Two missing pictures would compare equal, so one must be there.
    EXPECT_FALSE(Pixels(f).empty());
    EXPECT_EQ(Pixels(g), Pixels(f));
    // A default frame looks the same after a load.
    EXPECT_EQ(Pixels(*e.doc.GetFrame(0)), Pixels(*d.doc.GetFrame(0)));
    EXPECT_EQ(e.doc.GetFrame(0)->Area(), (TRect{24, 320, 600, 456}));
}

TEST(DocManager, RecordWithSymbolsAndFrameNumber) {
    Doc d;
    ASSERT_TRUE(d.doc.DefineSymbol(u'♪', u"note"));
    ASSERT_TRUE(d.doc.DefineSymbol(u'★', u"star"));
    EXPECT_FALSE(d.doc.DefineSymbol(u'♪', u"other"));
    EXPECT_EQ(d.doc.SymbolTable(), u"♪★");
    d.doc.SetFrameNo(3);
    d.doc.SetHalfWidthSpace(true);
    const Bytes bytes = Save(d.doc);
    // Head: mark, FrameNo, flags (visible, half-width space); tail: the table and each "ch".
    ASSERT_GE(bytes.size(), 24u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{0x67, 0x00, 0x03, 0x03}));
    const Bytes tail(bytes.end() - 20, bytes.end());
    EXPECT_EQ(tail, (Bytes{0x02, 0, 0, 0,    0x6E, 0x2B, 0x0B, 0x2D, 0x80, 0x6A,
                           0x26, 0, 0, 0x80, 0x05, 0x26, 0,    0,    0x67, 0x00}));

    Doc e;
    Load(e.doc, bytes);
    EXPECT_EQ(e.doc.FrameNo(), 3);
    EXPECT_TRUE(e.doc.HalfWidthSpace());
    EXPECT_EQ(e.doc.SymbolTable(), u"♪★");
    EXPECT_EQ(e.doc.SymbolImage(u'♪'), nullptr);  // the image name is not saved
    // Defining a symbol that came from a record loads its picture and succeeds, unlike the repeat
    // above, and adds no second table entry.
    const int loads = e.host.bank.loads;
    EXPECT_TRUE(e.doc.DefineSymbol(u'♪', u"note"));
    EXPECT_EQ(e.host.bank.loads, loads + 1);
    EXPECT_NE(e.doc.SymbolImage(u'♪'), nullptr);
    EXPECT_EQ(e.doc.SymbolTable(), u"♪★");
}

TEST(DocManager, SymbolsDrawTheirMaskAndGoBackToTheBank) {
    Doc d;
    d.doc.DefineSymbol(u'♪', u"note");
    gDocFrame& f = *d.doc.GetFrame(0);
    f.Print(u"\\A♪");
    // The bank's mask is 8 x 8 at full coverage, hence 64 white pixels, starting at the left edge
    // of row 9.
    EXPECT_EQ(CountPixels(*f.Image(), 0xFFFFFFFF), 64u);
    EXPECT_EQ(f.Image()->Row(9)[0], 0xFFFFFFFFu);
    // Release hands the mask back to the bank that made it, once, and empties the table.
    d.doc.Release();
    EXPECT_EQ(d.host.bank.releases, 1);
    EXPECT_TRUE(d.doc.SymbolTable().empty());
    EXPECT_TRUE(d.host.bank.held.empty());
}

TEST(DocManager, DamagedRecordsFailCleanly) {
    Doc d;
    d.doc.GetFrame(1)->SetArea({0, 0, 100, 50});
    d.doc.GetFrame(1)->Print(u"abc");
    d.doc.DefineSymbol(u'♪', u"note");
    const Bytes good = Save(d.doc);
    {
        // The undamaged record must load, or the failures below would prove nothing.
        Doc e;
        ASSERT_NO_THROW(Load(e.doc, good));
    }
    // True only for a TError with the section code. A load that succeeds or another code gives
    // false; any other exception escapes and fails the test.
    auto fails = [](const Bytes& bytes) {
        Doc e;
        try {
            Load(e.doc, bytes);
        } catch (const TError& error) {
            return error.code == kErrorSectionMismatch;
        }
        return false;
    };
    Bytes frameNo = good;
    // Byte 2 is FrameNo, and 9 lies beyond the last frame, 7.
    frameNo[2] = 9;
    EXPECT_TRUE(fails(frameNo));
    // Frame 1's Doc length sits behind frame 0's record, its Blend, flags and attributes.
    Bytes odd = good, past = good;
    const uint8_t docLength[] = {6, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0};
    // The length is found by its content, as its offset shifts with the records before it. 6 bytes
    // are the three units of "abc".
    auto at = std::search(good.begin(), good.end(), std::begin(docLength), std::end(docLength));
    ASSERT_NE(at, good.end());
    const size_t pos = static_cast<size_t>(at - good.begin());
    // 5 bytes would split a UTF-16 unit.
    odd[pos] = 5;
    // Setting the third length byte turns 6 into 65542, past the end of the record.
    past[pos + 2] = 1;
    EXPECT_TRUE(fails(odd));
    EXPECT_TRUE(fails(past));
    // Tries each shorter prefix, from no bytes at all to all but the last.
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_TRUE(fails(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)))) << cut;
}

TEST(DocManager, LogViewPausesAndTakesTheDrawing) {
    Doc d;
    d.doc.Log().Mode = 1;
    d.doc.GetFrame(0)->Print(u"記録");
    d.doc.OpenLogView();
    EXPECT_TRUE(d.host.pause[2]);
    EXPECT_TRUE(d.doc.Log().IsViewOpen());
    TLayerList list;
    list.SetLayout(640, 480, 256);
    d.doc.GetFrame(0)->SetBlend(255);
    d.doc.Draw(list);
    ASSERT_EQ(list.GetLayer(200).size(), 1u);
    EXPECT_EQ(list.GetLayer(200)[0], &d.doc.Log().DrawImage());
    d.doc.Draw(list);  // (cleared by the list's owner in a game)
    // While the log view is open, a changed frame asks for no redraw.
    d.doc.GetFrame(1)->MarkDirty();
    EXPECT_FALSE(d.doc.NeedsRedraw());
    EXPECT_TRUE(d.doc.CloseLogView());
    EXPECT_FALSE(d.host.pause[2]);
    // With no view open, closing and input both answer false.
    EXPECT_FALSE(d.doc.CloseLogView());
    EXPECT_FALSE(d.doc.LogViewInput(-1));
}

}  // namespace
