/*
 * Checks how a name becomes a stage object, which bank entries that object holds, and how it is
 * saved and loaded again. CreateByKind splits a name into picture and options, picks the kind and
 * takes what it needs from the host's banks. Objects and their copies count as references there,
 * while an entry nobody holds stays behind as cache. The tests therefore watch reference counts as
 * closely as the objects themselves. The grey masks of the alpha bank are tested at the end.
 */
#include "present/stage_objects.h"

#include <gtest/gtest.h>

#include "core/buffer_stream.h"
#include "core/error.h"
#include "core/serializer.h"
#include "core/stream.h"
#include "graphics/argb_image.h"
#include "graphics/grey_mask.h"
#include "present/stage_fixture.h"

namespace {

using stage_test::Files;

// A null object counts as kind 0, so names that fail to load can stand in the same table as the
// others.
int32_t KindOf(const std::unique_ptr<TStageObject>& o) { return o ? o->Kind() : 0; }

TEST(GraphicFactory, KindByExtensionAndFallback) {
    Files f;
    std::unique_ptr<TStageObject> first = f.factory.CreateByKind(u"d.spd");
    // Kind 20 is an animation definition, 10 an as script and 1 a plain picture. The cast on the
    // next line is only valid for 20, hence the ASSERT.
    ASSERT_EQ(KindOf(first), 20);
    const int32_t id = f.host.banks.Spds().FindByObject(static_cast<SpdObjEx&>(*first).GetDefinition())->id;
    const std::u16string byId = u"<SPD:" + std::u16string(u"1000") + u">";
    // The name above is written with a fixed 1000, so the id is confirmed before the table relies
    // on it.
    ASSERT_EQ(id, 1000);
    struct Case {
        const char16_t* name;
        int32_t kind;
    } cases[] = {
        {u"p.bmp", 1},  {u"P.BMP", 1},      {u"p.bmpx", 1},      {u"noext", 1},
        {u"q.png", 1},  {u"s.as", 10},      {u"S.AS", 10},       {u"d.spd", 20},
        {u"e.WSD", 20}, {byId.c_str(), 20}, {u"missing.bmp", 0}, {u"<SPD:5", 0},
    };
    // Extensions are matched without regard to case, and an unknown or absent one falls back to a
    // plain picture. An id without its closing bracket gives no object.
    for (const Case& c : cases) {
        std::unique_ptr<TStageObject> o = f.factory.CreateByKind(c.name);
        EXPECT_EQ(KindOf(o), c.kind) << std::string(c.name,
                                                    c.name + std::char_traits<char16_t>::length(c.name));
    }
    // A file that is not there returns null without an error box; that is kept for the malformed
    // name below.
    EXPECT_TRUE(f.host.errors.empty());
    // The factory keeps nothing: every picture is the bank's alone.
    EXPECT_TRUE(f.factory.entries.empty());
    // A name without a picture part is refused with 0x1004.
    EXPECT_EQ(f.factory.CreateByKind(u";t0"), nullptr);
    ASSERT_EQ(f.host.errors.size(), 1u);
    EXPECT_EQ(f.host.errors[0].first, 0x1004u);
}

TEST(GraphicFactory, OptionsPickTheSelection) {
    Files f;
    // Numbers follow the C prefixes: 0x10 is 16 and 010 is octal 8. The definition has only two
    // animations, so both select nothing and the sprite shows -1. An animation wins over a texture
    // given with it, and T1 alone shows neither animation nor character.
    struct Case {
        const char16_t* name;
        int32_t sequence, combination, texture;
        int32_t animation, character;  // what the sprite shows
    } cases[] = {
        {u"d.spd", -1, -1, -1, 0, 0},         {u"d.spd;A1", 1, -1, -1, 1, 1},
        {u"d.spd;A0x10", 16, -1, -1, -1, -1}, {u"d.spd;A010", 8, -1, -1, -1, -1},
        {u"d.spd;C1;T1", -1, 1, 1, -1, 1},    {u"d.spd;T1;A1", 1, -1, 1, 1, 1},
        {u"d.spd;T1", -1, -1, 1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        std::unique_ptr<TStageObject> o = f.factory.CreateByKind(c.name);
        ASSERT_EQ(KindOf(o), 20);
        // The factory's fields hold the options of the latest name, so they are read before
        // another object is made.
        EXPECT_EQ(f.factory.sequence, c.sequence);
        EXPECT_EQ(f.factory.combination, c.combination);
        EXPECT_EQ(f.factory.texture, c.texture);
        auto& s = static_cast<SpdObjEx&>(*o);
        EXPECT_EQ(s.GetAnimation(), c.animation);
        EXPECT_EQ(s.GetCharacter(), c.character);
    }
    // Lower-case "c" stays the base's source rectangle, "t" its colour key.
    std::unique_ptr<TStageObject> part = f.factory.CreateByKind(u"p.bmp;c(1,1,2,2);t0");
    ASSERT_EQ(KindOf(part), 1);
    // The option gives x, y, width and height, while the rectangle holds edges: (1, 1, 2, 2)
    // becomes {1, 1, 3, 3}.
    EXPECT_EQ(static_cast<SprObjEx&>(*part).GetSourceRect(), (TRect{1, 1, 3, 3}));
    EXPECT_NE(f.host.banks.Surfaces().FindByObject(static_cast<SprObjEx&>(*part).GetImage())->trans.flags, 0);
}

TEST(GraphicFactory, ObjectsHoldAndGiveBackBankReferences) {
    Files f;
    {
        std::unique_ptr<TStageObject> a = f.factory.CreateByKind(u"p.bmp");
        std::unique_ptr<TStageObject> b = a->Copy();
        std::unique_ptr<TStageObject> part = f.factory.CreateByKind(u"p.bmp;s(0,0,2,2)");
        const auto* entry = f.host.banks.Surfaces().FindByName(u"p.bmp", {});
        // The original, its copy and the cut-out share one bank entry, since a source rectangle
        // does not make another picture.
        EXPECT_EQ(entry->references, 3);
        EXPECT_TRUE(a->CanReplace(*b));
        // Sharing the entry is not enough to replace one object with another; the source
        // rectangles differ here.
        EXPECT_FALSE(a->CanReplace(*part));
        std::unique_ptr<TStageObject> d1 = f.factory.CreateByKind(u"d.spd");
        std::unique_ptr<TStageObject> d2 = f.factory.CreateByKind(u"d.spd;A1");
        EXPECT_TRUE(d1->CanReplace(*d2)) << "same definition";
        EXPECT_FALSE(d1->CanReplace(*a));
        EXPECT_FALSE(a->CanReplace(*d1));
        std::unique_ptr<TStageObject> d3 = d2->Copy();
        EXPECT_EQ(f.host.banks.Spds().FindByName(u"d.spd")->references, 3);
        // The as script's three pictures wait in the bank as cache.
        std::unique_ptr<TStageObject> s = f.factory.CreateByKind(u"s.as");
        for (const char16_t* n : {u"a0.bmp", u"a1.bmp", u"a2.bmp"})
            EXPECT_NE(f.host.banks.Surfaces().FindByName(n, {}), nullptr);
    }
    // The cached definition keeps its two textures.
    for (const auto& e : f.host.banks.Surfaces().Entries())
        EXPECT_EQ(e.references, e.name[0] == u't' ? 1 : 0) << std::string(e.name.begin(), e.name.end());
    for (const auto& e : f.host.banks.Spds().Entries())
        EXPECT_EQ(e.references, 0);
}

// The script's preload takes every name a load takes; only a plain picture keeps a reference
// (the script's), and the unload gives back that one and no more.
TEST(GraphicFactory, PreloadMakesEveryKindAndHoldsPlainPictures) {
    Files f;
    for (const char16_t* name : {u"p.bmp;t0", u"s.as", u"d.spd", u"noext"})
        EXPECT_TRUE(f.factory.Preload(name))
            << std::string(name, name + std::char_traits<char16_t>::length(name));
    EXPECT_FALSE(f.factory.Preload(u"missing.bmp"));
    EXPECT_TRUE(f.host.errors.empty());
    ASSERT_TRUE(f.factory.SetSpec(u"p.bmp;t0"));
    // A copy is kept because the factory's options change with the next name it parses. The
    // transparency is part of the bank's key, so the entry can only be found with these options.
    const TImageLoadOptions keyed = f.factory.options;
    const auto* p = f.host.banks.Surfaces().FindByName(u"p.bmp", keyed);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->references, 1);
    EXPECT_EQ(p->holders, 0);
    EXPECT_EQ(f.host.banks.Spds().FindByName(u"d.spd")->references, 0) << "cached only";
    EXPECT_FALSE(f.factory.Unload(u"p.bmp")) << "another transparency is another picture";
    EXPECT_TRUE(f.factory.Unload(u"p.bmp;t0"));
    // The entry outlives its last reference as cache, so p can still be read here.
    EXPECT_EQ(p->references, 0);
    // The script's one reference is already gone, so a second unload has nothing to give back and
    // returns false.
    EXPECT_FALSE(f.factory.Unload(u"p.bmp;t0"));
    EXPECT_FALSE(f.factory.Unload(u"s.as"));
}

std::vector<uint8_t> Save(std::unique_ptr<TStageObject>& o, TStageHost& host) {
    TMemoryStream out;
    TSerializer ar(&out, true, false);
    SerializeGraphicObject(ar, u"SprObj", o, host);
    return std::vector<uint8_t>(out.GetData(), out.GetData() + out.Size());
}

void Load(const std::vector<uint8_t>& bytes, std::unique_ptr<TStageObject>& o, TStageHost& host) {
    TMemoryStream in;
    in.Write(bytes.data(), uint32_t(bytes.size()));
    // Writing leaves the position at the end, so the stream is rewound before it is read.
    in.Seek(0, kSeekBegin);
    TSerializer ar(&in, false, false);
    SerializeGraphicObject(ar, u"SprObj", o, host);
}

TEST(GraphicFactory, SavedObjectsComeBackOfTheirKind) {
    Files f;
    for (const char16_t* name : {u"p.bmp;s(1,0,2,2)", u"s.as", u"d.spd;A1"}) {
        SCOPED_TRACE(std::string(name, name + std::char_traits<char16_t>::length(name)));
        std::unique_ptr<TStageObject> o = f.factory.CreateByKind(name);
        ASSERT_NE(o, nullptr);
        o->PlaceAt(5, 6);
        o->SetBlendValue(100);
        const std::vector<uint8_t> bytes = Save(o, f.host);
        // Four bytes of name come first, as the empty record below shows, so the object's code is
        // at index 4.
        EXPECT_EQ(bytes[4], uint8_t(o->Code()));
        // The target starts out holding a different picture, which shows that loading replaces the
        // object and releases the old one.
        std::unique_ptr<TStageObject> back = f.factory.CreateByKind(u"q.png");
        Load(bytes, back, f.host);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->Kind(), o->Kind());
        EXPECT_EQ(back->Item().GetPosition(), (TPoint{5, 6}));
        EXPECT_EQ(back->Item().GetBlend(), 100);
        EXPECT_TRUE(back->CanReplace(*o));
        // Saving the loaded object must give the same bytes, which also covers fields not compared
        // above.
        EXPECT_EQ(Save(back, f.host), bytes);
    }
    EXPECT_EQ(f.host.banks.Surfaces().FindByName(u"q.png", {})->references, 0) << "replaced object released";
    // Code 0 loads none and lets go of what was held; an unknown code is damage.
    std::unique_ptr<TStageObject> none;
    const std::vector<uint8_t> empty = Save(none, f.host);
    EXPECT_EQ(empty, (std::vector<uint8_t>{'S', 0, 'S', 0, 0}));
    std::unique_ptr<TStageObject> held = f.factory.CreateByKind(u"p.bmp");
    Load(empty, held, f.host);
    EXPECT_EQ(held, nullptr);
    try {
        // The record is well formed up to its code, so the error can only come from the unknown 7.
        Load({'S', 0, 'S', 0, 7}, held, f.host);
        FAIL() << "code 7 loaded";
    } catch (const TError& e) {
        EXPECT_EQ(e.code, 0x100Du);
    }
}

TEST(AlphaChBank, AlphaWhenThePictureHasItElseGrey) {
    Files f;
    f.Write("grey.bmp", stagefile::Bmp24(2, 2, 0x204060));
    f.Write("m.argb", stagefile::Argb(2, 2, 0x80FF0000));
    TDibGreyMask* alpha = f.host.banks.Alphas().AcquireByName(u"m.argb");
    TDibGreyMask* grey = f.host.banks.Alphas().AcquireByName(u"grey.bmp");
    ASSERT_NE(alpha, nullptr);
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(alpha->Row(0)[0], 0x80);
    // Without alpha the mask is computed from the colours. The picture has a single colour, so one
    // pixel stands for the rest.
    EXPECT_EQ(grey->Row(1)[1], GreyOf(0x20, 0x40, 0x60));
    EXPECT_EQ(f.host.banks.Alphas().Total(), alpha->Size() + grey->Size());
}

}  // namespace
