/*
 * Checks reference-counted caches of pictures, sprite definitions and alpha masks with small
 * loaders that build objects from a name alone, so that byte totals and load counts can be worked
 * out by hand. The tests acquire and release objects, then look at entry order, reference counts,
 * ids and totals. A fixture joins one bank set to one load counter, and a table of small cases
 * runs each on a fresh fixture. Later tests clear the banks, write and read surface records
 * through a memory stream, and parse a definition whose textures go through the surface bank.
 */
#include "present/banks.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/buffer_stream.h"
#include "core/serializer.h"
#include "core/stream.h"
#include "graphics/argb_image.h"
#include "graphics/grey_mask.h"

namespace {

// Pictures named "WxH" are W x H; "missing" does not load. Every load is counted.
struct CountingLoader {
    std::unique_ptr<TArgbImageBase> operator()(const std::u16string& name, const TImageLoadOptions&) {
        // Counted before the name is checked, so a failed load leaves a trace in the map too.
        ++(*loads)[name];
        const size_t x = name.find(u'x');
        if (name == u"missing" || x == std::u16string::npos)
            return nullptr;
        auto image = std::make_unique<TArgbImageBase>();
        // The height is parsed from everything after the "x", and stoi stops at the first
        // non-digit. "4x4#1" therefore gives 4 x 4, which lets a case use several distinct names
        // of the same weight.
        image->CreateFilled(std::stoi(std::string(name.begin(), name.begin() + long(x))),
                            std::stoi(std::string(name.begin() + long(x) + 1, name.end())), 0xFF102030);
        return image;
    }
    // A pointer, because the loader is handed over to the bank set as a temporary; the counts have
    // to live outside it for the tests to read them.
    std::map<std::u16string, int>* loads;
};

// Every definition loads except "missing"; they weigh nothing.
std::unique_ptr<TValueHolder> FakeDefinition(const std::u16string& name) {
    if (name == u"missing")
        return nullptr;
    auto holder = std::make_unique<TValueHolder>();
    holder->name = name;
    return holder;
}

struct Fixture {
    Fixture() : set(CountingLoader{&loads}, {}, FakeDefinition) {}
    TSurfaceBank& s() { return set.Surfaces(); }
    TSpdBank& d() { return set.Spds(); }
    // Front to back as the bank keeps them: new entries appear at the front, and eviction takes
    // from the back.
    std::vector<std::u16string> Order() {
        std::vector<std::u16string> names;
        for (const auto& e : s().Entries())
            names.push_back(e.name);
        return names;
    }
    // Finds only entries loaded with default options, and dereferences the result unchecked, so
    // the name must be present.
    int32_t Refs(const std::u16string& name) { return s().FindByName(name, {})->references; }
    // Must stay declared before the bank set: members are built in this order and destroyed in
    // reverse, so the map outlives the loader that points to it.
    std::map<std::u16string, int> loads;
    TBankSet set;
};

using Names = std::vector<std::u16string>;

TEST(Banks, EdgeCases) {
    const TImageLoadOptions none;
    // A 4x4 picture weighs 64 bytes.
    struct Case {
        const char* name;
        std::function<void(Fixture&)> run;
    } cases[] = {
        {"same name twice shares one entry; releases cache it at the front",
         [&](Fixture& f) {
             TArgbImageBase* a = f.s().AcquireByName(u"4x4", none);
             f.s().AcquireByName(u"2x2", none);
             EXPECT_EQ(f.s().AcquireByName(u"4x4", none), a);
             EXPECT_EQ(f.Refs(u"4x4"), 2);
             EXPECT_EQ(f.loads[u"4x4"], 1);
             EXPECT_EQ(f.Order(), (Names{u"2x2", u"4x4"})) << "a found entry is not moved";
             // Three releases against two references: the count goes 2, 1, 0 and then stays at 0.
             // The entry remains cached with its picture.
             f.s().Release(a);
             f.s().Release(a);
             f.s().Release(a);
             EXPECT_EQ(f.Refs(u"4x4"), 0) << "never below 0";
             EXPECT_EQ(f.Order(), (Names{u"4x4", u"2x2"}));
         }},
        {"over the budget: unreferenced entries go from the back, the new one stays",
         [&](Fixture& f) {
             f.s().SetBudget(200);
             for (const char16_t* n : {u"4x4#1", u"4x4#2"})
                 f.s().Preload(n, none);
             // Three pictures of 4 * 4 * 4 = 64 bytes make 192, still within 200, so nothing is
             // evicted yet.
             f.s().Release(f.s().AcquireByName(u"4x4", none));
             EXPECT_EQ(f.Order(), (Names{u"4x4", u"4x4#2", u"4x4#1"}));
             EXPECT_EQ(f.s().Total(), 192u);
             // 64 more: the oldest release (4x4#1, at the back) goes.
             f.s().AcquireByName(u"4x4#3", none);
             // 192 + 64 = 256 exceeds 200; dropping one entry brings it back to 192, so eviction
             // stops there.
             EXPECT_EQ(f.Order(), (Names{u"4x4#3", u"4x4", u"4x4#2"}));
             // 400 bytes alone: everything unreferenced goes, the new entry stays.
             f.s().AcquireByName(u"10x10", none);
             EXPECT_EQ(f.Order(), (Names{u"10x10", u"4x4#3"}));
             // 400 + 64 = 464 stays above the budget of 200, because both remaining entries are
             // referenced. The budget limits what is cached, not what is in use.
             EXPECT_EQ(f.s().Total(), 464u);
         }},
        {"every entry referenced: a trim deletes nothing",
         [&](Fixture& f) {
             f.s().SetBudget(100);
             f.s().AcquireByName(u"4x4", none);
             f.s().AcquireByName(u"4x4#2", none);
             f.set.Trim(0);
             EXPECT_EQ(f.s().Entries().size(), 2u);
             EXPECT_EQ(f.s().Total(), 128u);
         }},
        {"preload of a present entry moves it to the front without a reference",
         [&](Fixture& f) {
             f.s().Preload(u"1x1", none);
             f.s().Preload(u"2x2", none);
             EXPECT_TRUE(f.s().Preload(u"1x1", none));
             EXPECT_EQ(f.Order(), (Names{u"1x1", u"2x2"}));
             EXPECT_EQ(f.Refs(u"1x1"), 0);
             EXPECT_EQ(f.loads[u"1x1"], 1);
             EXPECT_FALSE(f.s().Preload(u"missing", none));
         }},
        {"the transparency descriptor is part of the key",
         [&](Fixture& f) {
             TImageLoadOptions keyed;
             keyed.flags = TImageLoadOptions::kKeyByColour;
             // Both pictures are still referenced here, so different pointers mean two separate
             // entries, and the loader runs once for each.
             EXPECT_NE(f.s().AcquireByName(u"2x2", none), f.s().AcquireByName(u"2x2", keyed));
             EXPECT_EQ(f.loads[u"2x2"], 2);
         }},
        {"a failed load leaves no entry",
         [&](Fixture& f) {
             EXPECT_EQ(f.s().AcquireByName(u"missing", none), nullptr);
             EXPECT_TRUE(f.s().Entries().empty());
             EXPECT_EQ(f.s().Total(), 0u);
         }},
        {"a picture no entry holds is not the bank's",
         [&](Fixture& f) {
             TArgbImageBase own;
             EXPECT_FALSE(f.s().Release(&own));
         }},
        {"AddRefById takes a bank id",
         [&](Fixture& f) {
             TArgbImageBase* a = f.s().AcquireByName(u"1x1", none);
             const int32_t id = f.s().FindByObject(a)->id;
             EXPECT_EQ(f.s().AddRefById(id), a);
             EXPECT_EQ(f.Refs(u"1x1"), 2);
             // The fixture holds a single entry, so the next id is sure to be unused.
             EXPECT_EQ(f.s().AddRefById(id + 1), nullptr);
         }},
        {"plain surfaces match on all four parameters and are bounded",
         [&](Fixture& f) {
             TArgbImageBase* a = f.s().AcquireBySize(0xFF00FF00, 3, 2, 255);
             ASSERT_NE(a, nullptr);
             EXPECT_EQ(a->GetPixel(2, 1), 0xFF00FF00u);
             EXPECT_EQ(f.s().AcquireBySize(0xFF00FF00, 3, 2, 255), a);
             EXPECT_NE(f.s().AcquireBySize(0xFF00FF00, 3, 2, 128), a);
             // 8193 x 1 has few pixels, so a side is limited apart from the area. 8192 x 2049 is
             // one row more than the largest size accepted below, and 1000000 x 1000000 has a
             // pixel count that does not fit in 32 bits.
             for (auto [w, h] : {std::pair{0, 1}, {1, -1}, {8193, 1}, {8192, 2049}, {1000000, 1000000}})
                 EXPECT_EQ(f.s().AcquireBySize(0, w, h, 255), nullptr) << w << "x" << h;
             EXPECT_TRUE(TSurfaceBank::SizeAllowed(8192, 2048));
         }},
        {"the first definition gets id 1000; <SPD:12> takes id 12",
         [&](Fixture& f) {
             TValueHolder* a = f.d().ParseDefinition(u"a.spd");
             EXPECT_EQ(f.d().FindByObject(a)->id, 1000);
             TValueHolder* b = f.d().AcquireByName(12, u"b.spd");
             EXPECT_EQ(f.d().ParseDefinition(u"<SPD:12>"), b);
             EXPECT_EQ(f.d().FindByObject(b)->references, 2);
             // The fake loader would accept this text as a name, so null shows that an unclosed
             // tag is refused rather than loaded as a file.
             EXPECT_EQ(f.d().ParseDefinition(u"<SPD:12"), nullptr);
             EXPECT_EQ(f.d().ParseDefinition(u"a.spd"), a);
         }},
        {"the script's releases never take a holder's reference, nor a holder's the script's",
         [&](Fixture& f) {
             TArgbImageBase* held = f.s().AcquireByName(u"4x4", none);
             testing::internal::CaptureStderr();
             EXPECT_FALSE(f.s().ReleaseByName(u"4x4", none));
             EXPECT_NE(testing::internal::GetCapturedStderr().find(
                           "SurfaceBank: release of \"4x4\" refused: the script holds no reference of it, "
                           "1 object still shows it"),
                       std::string::npos);
             // Now there are two references, one of a holder and one of the script. The first
             // release by name takes the script's; the second finds none left and is refused,
             // although the count is still 1.
             EXPECT_TRUE(f.s().AddScriptRef(held));
             EXPECT_TRUE(f.s().ReleaseByName(u"4x4", none));
             EXPECT_FALSE(f.s().ReleaseByName(u"4x4", none));
             f.set.Trim(0);
             ASSERT_EQ(f.s().FindByObject(held), &f.s().Entries().front()) << "still held, not evicted";
             EXPECT_EQ(f.Refs(u"4x4"), 1);
             // A picture the script alone holds: a holder's release is refused.
             TArgbImageBase* script = f.s().AcquireBySize(0xFF000000, 2, 2, 255);
             // The count is 2 here. The first holder's release leaves the script's reference, and
             // the second is refused. The message names id 1 because the 4x4 picture took id 0.
             f.s().AddScriptRef(script);
             f.s().Release(script);
             testing::internal::CaptureStderr();
             f.s().Release(script);
             EXPECT_NE(
                 testing::internal::GetCapturedStderr().find("release of id 1 refused: no object holds it"),
                 std::string::npos);
             EXPECT_EQ(f.s().FindByObject(script)->references, 1);
             // Sprite definitions by script id.
             TValueHolder* d = f.d().AcquireByName(12, u"b.spd");
             // Acquiring by id gave the script's reference and parsing the tag adds a holder's, so
             // releasing by id works exactly once.
             f.d().ParseDefinition(u"<SPD:12>");
             EXPECT_TRUE(f.d().ReleaseById(12));
             EXPECT_FALSE(f.d().ReleaseById(12));
             EXPECT_EQ(f.d().FindByObject(d)->references, 1);
             f.d().AcquireByName(12, u"c.spd");
             EXPECT_EQ(f.d().FindByObject(d)->references, 1) << "the holder's stays when the id moves on";
         }},
        {"acquiring a script id under another name drops one reference of the old entry",
         [&](Fixture& f) {
             TValueHolder* a = f.d().AcquireByName(5, u"a.spd");
             TValueHolder* b = f.d().AcquireByName(5, u"b.spd");
             EXPECT_NE(a, b);
             // The script's only reference moves away with the id: the count of the old entry
             // drops from 1 to 0, while the entry itself can still be found by its object.
             EXPECT_EQ(f.d().FindByObject(a)->references, 0);
             EXPECT_EQ(f.d().FindById(5)->object.get(), b);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, so ids, budget and load counts start afresh. A failed
        // ASSERT leaves only the lambda of its case, and the later cases still run.
        Fixture f;
        c.run(f);
    }
}

// Automatic definition ids start at 1000 again after a reset, so that a script's own id 0
// cannot meet a definition a sprite holds.
TEST(Banks, ClearRestoresTheFirstIds) {
    Fixture f;
    f.d().ParseDefinition(u"x.spd");
    f.s().AcquireByName(u"1x1", {});
    // Both entries are still referenced at this point. Clearing removes them all the same, so
    // pointers obtained earlier must not be used afterwards.
    f.set.Clear();
    EXPECT_EQ(f.s().Total(), 0u);
    EXPECT_EQ(f.s().NextId(), 0);
    EXPECT_EQ(f.d().NextId(), 1000);
    TValueHolder* held = f.d().ParseDefinition(u"held.spd");
    EXPECT_EQ(f.d().FindByObject(held)->id, 1000);
    f.d().AcquireByName(0, u"other.spd");
    EXPECT_EQ(f.d().FindByObject(held)->references, 1);
}

struct Host : TStageHost {
    // Records the error instead of showing it, so a test can compare code and text.
    void ShowError(ErrorBoxCode code, const std::u16string& text) override {
        errors.push_back({uint32_t(code), text});
    }
    TSize ScreenSize() const override { return {640, 480}; }
    uint32_t GameTime() override { return 0; }
    TBankSet& Banks() override { return *set; }
    // Has to be set before the host is passed on, since Banks() dereferences it.
    TBankSet* set = nullptr;
    std::vector<std::pair<uint32_t, std::u16string>> errors;
};

std::vector<uint8_t> Bytes(TMemoryStream& s) {
    return std::vector<uint8_t>(s.GetData(), s.GetData() + s.Size());
}

TEST(Banks, SurfaceReferenceRecords) {
    Fixture f;
    Host host;
    host.set = &f.set;
    // Empty: one byte 0 between the two marks 'S'.
    {
        TMemoryStream out;
        // The second argument chooses the direction: true writes to the stream, false reads from
        // it.
        TSerializer ar(&out, true, false);
        TArgbImageBase* none = nullptr;
        f.s().Serialize(ar, none, host);
        EXPECT_EQ(Bytes(out), (std::vector<uint8_t>{'S', 0, 0, 'S', 0}));
    }
    // A plain surface: name "", flag 0, colour key 0, index -1, colour, 2, 3, alpha 255.
    TArgbImageBase* plain = f.s().AcquireBySize(0xFF112233, 2, 3, 255);
    TMemoryStream out;
    {
        TSerializer ar(&out, true, false);
        f.s().Serialize(ar, plain, host);
    }
    // Numbers are stored low byte first, so index -1 is FF FF and alpha 255 is FF 00, while the
    // sizes 2 and 3 take one byte each. The top byte of the colour is written as 0, yet the
    // picture read back is opaque.
    const std::vector<uint8_t> expected = {'S',  0,    1,    0,    0,    0, 0, 0, 0,    0, 0,   0, 0,
                                           0xFF, 0xFF, 0x11, 0x22, 0x33, 0, 2, 3, 0xFF, 0, 'S', 0};
    EXPECT_EQ(Bytes(out), expected);
    // Empties the bank so that reading has to make the surface again instead of finding the one
    // just saved.
    f.set.Clear();
    out.Seek(0, kSeekBegin);
    TSerializer in(&out, false, false);
    TArgbImageBase* loaded = nullptr;
    f.s().Serialize(in, loaded, host);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetPixel(1, 2), 0xFF112233u);
    EXPECT_TRUE(host.errors.empty());

    // A saved size beyond the limit is a failed make, shown as "FillSurface".
    TMemoryStream huge;
    {
        TSerializer ar(&huge, true, false);
        // Written field by field because the bank refuses to make a surface this large, so none
        // could be saved through it. Names, types and order must match what Serialize reads.
        TSerialSection section(ar, u"SurfaceBank");
        ar.WriteByte(u"Enable", 1);
        ar.WriteWString(u"cName", u"");
        ar.WriteInt16(u"cTransFlag", 0);
        ar.WriteDword(u"cTransColor", 0);
        ar.WriteInt16(u"cTransIndex", -1);
        ar.WriteColor(u"cColor", 0);
        ar.WriteCompactInt(u"cWidth", 1000000);
        ar.WriteCompactInt(u"cHeight", 1000000);
        ar.WriteInt16(u"cAlpha", 255);
        section.Close();
    }
    huge.Seek(0, kSeekBegin);
    TSerializer in2(&huge, false, false);
    f.s().Serialize(in2, loaded, host);
    // The pointer held the surface from the first read; a failed read resets it to null instead of
    // leaving the old value.
    EXPECT_EQ(loaded, nullptr);
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0], (std::pair<uint32_t, std::u16string>{0x1006, u"FillSurface"}));
}

TEST(Banks, AlphaChannelMasksAreShared) {
    int loads = 0;
    TAlphaChBank bank([&](const std::u16string& name) -> std::unique_ptr<TDibGreyMask> {
        ++loads;
        if (name == u"missing")
            return nullptr;
        auto mask = std::make_unique<TDibGreyMask>();
        mask->CreateFilled(4, 2, 7);
        return mask;
    });
    TDibGreyMask* a = bank.LoadAlphaImage(u"m");
    EXPECT_EQ(bank.AcquireByName(u"m"), a);
    EXPECT_EQ(loads, 1);
    // Two acquisitions, through different methods, still weigh as one mask.
    EXPECT_EQ(bank.Total(), a->Size());
    EXPECT_EQ(bank.LoadAlphaImage(u"missing"), nullptr);
    bank.ReleaseAlphaImage(a);
    bank.Release(a);
    // Either release method drops one reference, so the two calls undo the two acquisitions. The
    // failed load added no entry, so the front one is the mask.
    EXPECT_EQ(bank.Entries().front().references, 0);
}

// A definition's texture names are picture specs: the name before ";" is loaded with the
// options after it, as the same spec would load anywhere else.
TEST(Banks, DefinitionTexturesTakeTheirLoadingOptions) {
    Fixture f;
    TSpdDefinition definition(&f.s());
    std::u16string text =
        u"[FileInfo]\r\nkind=WSD\r\nnumTexture=3\r\n[Texture]\r\nFile0=2x2;t0\r\nFile1=3x3\r\nFile2=;t0\r\n";
    std::vector<uint8_t> bytes;
    // Spreads each character into two bytes, low byte first, as the UTF-16 stream is read.
    for (char16_t c : text) {
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    TBufferStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()), kEncodingUtf16);
    ASSERT_TRUE(definition.ParseWsd(&stream, u""));
    ASSERT_EQ(definition.textures.size(), 3u);
    TImageLoadOptions firstRow;
    // The flags that ";t0" yields. Options are part of the key, so the lookup below succeeds only
    // if the texture was loaded with the same ones.
    firstRow.flags = 0x30;
    EXPECT_NE(definition.textures[0], nullptr);
    EXPECT_NE(f.s().FindByName(u"2x2", firstRow), nullptr) << "loaded by its name, with its options";
    EXPECT_NE(definition.textures[1], nullptr);
    // The unusable texture keeps its slot as null, so the indexes of the list still match the
    // FileN numbers.
    EXPECT_EQ(definition.textures[2], nullptr) << "options alone name no picture";
    // The loader counts failures as well, so this also proves that ";t0" was not passed to it as a
    // name.
    EXPECT_EQ(f.loads, (std::map<std::u16string, int>{{u"2x2", 1}, {u"3x3", 1}}));
}

}  // namespace
