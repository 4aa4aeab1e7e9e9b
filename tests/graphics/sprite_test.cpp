#include "graphics/sprite.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/buffer_stream.h"
#include "graphics/argb_image.h"
#include "graphics/chip_character.h"
#include "graphics/layer_list.h"
#include "graphics/resource_set.h"
#include "graphics/value_holder.h"
#include "graphics_test_util.h"
#include "resource/file_system.h"

namespace {

// Pictures named "WxH[.anything]" come out W by H, opaque white; others are missing.
class SizedImages : public TFileSystem, public TImageFactory {
public:
    // No test passes this object to the resource set or the holder, yet the pictures are served
    // from it, so an instance has to exist before anything is loaded.
    std::unique_ptr<TArgbImageBase> CreateImageWith(const std::u16string& name, const TImageLoadOptions*,
                                                    bool) override {
        // Recorded before the name is parsed, so refused requests count too. An empty list
        // therefore proves that no picture was asked for at all.
        made.push_back(name);
        const std::string n(name.begin(), name.end());
        int w = 0, h = 0;
        // Scanning stops after the second number, so "16x8.png" gives 16 by 8 with the suffix
        // ignored, while "nothing" matches no number and counts as a missing picture.
        if (std::sscanf(n.c_str(), "%dx%d", &w, &h) != 2)
            return nullptr;
        auto image = std::make_unique<TArgbImageBase>();
        image->CreateFilled(TSize{w, h}, 0xFFFFFFFF);
        return image;
    }
    std::vector<std::u16string> made;
};

using gtest_util::TextStream;

// Two textures (16x8, 4x4); character 0 one chip at (2,3) of 4x2, character 1 two chips,
// character 2 no chips; animation 0 holds the given steps.
std::u16string DefinitionText(const std::u16string& steps) {
    // A chip line holds texture index, x, y, source left, source top, width and height. Chip1 of
    // character 1 thus shows columns 8 to 15 of texture 0 at (5,1).
    return u"[FileInfo]\r\nkind=WSD\r\nnumTexture=2\r\nnumCharactor=3\r\nnumAnimation=1\r\n"
           u"[Texture]\r\nFile0=16x8.png\r\nFile1=4x4.png\r\n"
           u"[Charactor_0]\r\nnumChip=1\r\nChip0=0,2,3,0,0,4,2\r\n"
           u"[Charactor_1]\r\nnumChip=2\r\nChip0=1,-2,0,0,0,4,4\r\nChip1=0,5,1,8,0,8,8\r\n"
           u"[Animation_0]\r\ncomment=test\r\n" +
           steps;
}

struct Fixture {
    explicit Fixture(const std::u16string& steps = u"Step0=end\r\n") {
        TextStream t(DefinitionText(steps));
        // Must be set before the parse, which fetches the textures through it while reading the
        // File list.
        holder.textureLoader = &set;
        ok = holder.ParseWsd(t.stream.get(), u"");
    }
    // The holder keeps a pointer to the set, so the order of these members matters: they are
    // destroyed in reverse, the holder first and the images last.
    SizedImages images;
    TResourceSet set;
    TValueHolder holder;
    bool ok = false;
};

TEST(ValueHolder, CompilesTexturesCharactersAndSteps) {
    Fixture f(u"Step0=time,4,1\r\nStep1=bogus,1\r\nStep2=time\r\nStep4=end\r\n");
    ASSERT_TRUE(f.ok);
    ASSERT_EQ(f.holder.textures.size(), 2u);
    EXPECT_EQ(f.holder.textures[0]->Width(), 16);
    // Four bytes a pixel: (128 + 16) * 4 = 576.
    EXPECT_EQ(f.holder.TextureBytes(), (16u * 8 + 4 * 4) * 4);
    ASSERT_EQ(f.holder.characters.size(), 3u);
    const TImageSprite& chip = *f.holder.characters[1]->chips[1];
    EXPECT_EQ(chip.GetPosition(), (TPoint{5, 1}));
    EXPECT_EQ(chip.GetSourceRect(), (TRect{8, 0, 16, 8}));
    // The union of both chips: the first covers (-2,0) to (2,4), the second (5,1) to (13,9).
    EXPECT_EQ(f.holder.characters[1]->GetLocalRect(), (TRect{-2, 0, 13, 9}));
    EXPECT_EQ(f.holder.characters[2]->chips.size(), 0u);
    // Unknown command skipped, a "time" without operands bounded to zeros, Step3 missing ends it.
    const auto& steps = *f.holder.animations[0];
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].code, TAnimStepParam::kTime);
    EXPECT_EQ(steps[0].frames, 4);
    EXPECT_EQ(steps[1].code, TAnimStepParam::kTime);
    EXPECT_EQ(steps[1].frames, 0);
    EXPECT_EQ(steps[1].value, 0);
}

TEST(ValueHolder, ShortChipListsAndBadIndices) {
    SizedImages images;
    TResourceSet set;
    TValueHolder holder;
    holder.textureLoader = &set;
    // A chip needs seven numbers and Chip0 of character 0 has six. Character 1 has complete lines,
    // but its indices 5 and -1 do not fit a list of one texture.
    TextStream t(u"[FileInfo]\r\nkind=WSD\r\nnumTexture=1\r\nnumCharactor=2\r\n[Texture]\r\nFile0=8x8\r\n"
                 u"[Charactor_0]\r\nnumChip=2\r\nChip0=0,0,0,0,0,32\r\nChip1=0,1,1,0,0,2,2\r\n"
                 u"[Charactor_1]\r\nnumChip=2\r\nChip0=5,1,1,0,0,2,2\r\nChip1=-1,1,1,0,0,2,2\r\n");
    ASSERT_TRUE(holder.ParseWsd(t.stream.get(), u""));
    // A six-piece first chip leaves the whole list at its defaults.
    for (const auto& chip : holder.characters[0]->chips) {
        EXPECT_EQ(chip->GetImage(), nullptr);
        // Chip1 is complete and names (1,1), so finding (0,0) on it as well shows that reading
        // stopped at the short line before it.
        EXPECT_EQ(chip->GetPosition(), (TPoint{0, 0}));
    }
    // Texture indices outside the File list give chips without a picture.
    for (const auto& chip : holder.characters[1]->chips) {
        EXPECT_EQ(chip->GetImage(), nullptr);
        // Only the picture is lost: the chip stays in the list and keeps its position, so later
        // chips do not change index.
        EXPECT_EQ(chip->GetPosition(), (TPoint{1, 1}));
    }
    // The text has no numAnimation key, and an absent count loads as none.
    EXPECT_EQ(holder.animations.size(), 0u);
}

TEST(ValueHolder, RejectsAndKeepsContent) {
    Fixture f;
    ASSERT_TRUE(f.ok);
    // The kind has to match exactly, in case and without a trailing space. The last text asks for
    // 80000 chips in all, 40000 in each character, so the limit has to be checked on the running
    // sum.
    for (const char16_t* text :
         {u"[FileInfo]\r\nkind=wsd\r\nnumTexture=1\r\n", u"[FileInfo]\r\nkind=WSD \r\n",
          u"[FileInfo]\r\nkind=WSD\r\nnumAnimation=0x7fffffff\r\n",
          // Chips beyond the limit in all, though no one character has too many.
          u"[FileInfo]\r\nkind=WSD\r\nnumCharactor=2\r\n[Charactor_0]\r\nnumChip=40000\r\n"
          u"[Charactor_1]\r\nnumChip=40000\r\n"}) {
        TextStream t(text);
        EXPECT_FALSE(f.holder.ParseWsd(t.stream.get(), u"")) << std::string(text, text + 30);
        // A refused text must leave the earlier definition whole, since sprites may still point at
        // the holder; the three characters come from the fixture.
        EXPECT_EQ(f.holder.characters.size(), 3u);
    }
    f.holder.Clear();
    EXPECT_TRUE(f.holder.textures.empty());
    EXPECT_TRUE(f.holder.animations.empty());
}

// Counts that are not positive load as none, whatever sections the file holds; a sprite on such a
// definition falls through to texture 0 with empty bounds and steps without effect.
TEST(ValueHolder, CountsThatLoadAsNone) {
    const std::u16string sections = u"[Texture]\r\nFile0=8x8\r\n"
                                    u"[Charactor_0]\r\nnumChip=1\r\nChip0=0,1,1,0,0,2,2\r\n"
                                    u"[Animation_0]\r\nStep0=hide\r\n";
    struct Case {
        const char* name;
        std::u16string text;
        size_t textures, characters, animations;
    } cases[] = {
        {"all negative", u"numTexture=-1\r\nnumCharactor=-3\r\nnumAnimation=-1\r\n" + sections, 0, 0, 0},
        {"no textures, one character",
         u"numTexture=0\r\nnumCharactor=1\r\nnumAnimation=-2\r\n[Charactor_0]\r\nnumChip=1\r\n"
         u"Chip0=0,1,1,0,0,2,2\r\n",
         0, 1, 0},
        {"negative textures only", u"numTexture=-1\r\nnumCharactor=1\r\nnumAnimation=1\r\n" + sections, 0, 1,
         1},
        {"zero counts and no sections", u"numTexture=0\r\nnumCharactor=0\r\nnumAnimation=0\r\n", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SizedImages images;
        TResourceSet set;
        TValueHolder holder;
        holder.textureLoader = &set;
        TextStream t(u"[FileInfo]\r\nkind=WSD\r\n" + c.text);
        ASSERT_TRUE(holder.ParseWsd(t.stream.get(), u"")) << c.name;
        EXPECT_EQ(holder.textures.size(), c.textures) << c.name;
        // The File0 line is present in two of the cases, yet a count of zero or less keeps it from
        // being requested.
        EXPECT_TRUE(images.made.empty()) << c.name;
        ASSERT_EQ(holder.characters.size(), c.characters) << c.name;
        EXPECT_EQ(holder.animations.size(), c.animations) << c.name;
        for (const auto& character : holder.characters)
            EXPECT_EQ(character->chips.at(0)->GetImage(), nullptr) << c.name;  // no texture 0 to show

        TSprite s(&holder);
        // Where the definition has an animation, a new sprite would start on it. Choosing a
        // texture drops that selection, and index 3, which does not exist, ends on 0.
        s.SetTexture(3);
        EXPECT_EQ(s.GetTexture(), 0) << c.name;
        EXPECT_EQ(s.GetAnimation(), -1) << c.name;
        EXPECT_EQ(s.GetLocalRect(), (TRect{})) << c.name;
        // With no animation selected, neither starting nor stepping may change anything, even
        // though the sprite is in the set that StepAll walks.
        s.Start();
        TSprite::StepAll();
        EXPECT_EQ(s.GetLocalRect(), (TRect{})) << c.name;
    }
}

TEST(ValueHolder, LoadFileNeedsByteOrderMarkAndUsesNoFolder) {
    const std::string dir = ::testing::TempDir() + "/ksb_value_holder";
    std::filesystem::create_directories(dir);
    // Writes the text as raw 16-bit units in the machine's byte order, in binary mode so that the
    // line ends are not translated.
    auto write = [&](const char* name, bool bom) {
        std::u16string text = (bom ? std::u16string(1, u'\xFEFF') : u"") + DefinitionText(u"Step0=end\r\n");
        std::ofstream(dir + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(text.data()), static_cast<std::streamsize>(text.size() * 2));
    };
    write("a.wsd", true);
    write("b.wsd", false);
    SizedImages images;
    images.SetBasePath(std::u16string(dir.begin(), dir.end()));
    TResourceSet set;
    set.SetFolder(u"stale");
    TValueHolder holder;
    // The set is handed over only in this call; the LoadFile calls below name none and still load
    // through it. The name is stored even though the load fails for want of the mark.
    EXPECT_FALSE(holder.LoadFileWith(u"b.wsd", &set));
    EXPECT_EQ(holder.name, u"b.wsd");
    EXPECT_FALSE(holder.LoadFile(u"none.wsd"));
    ASSERT_TRUE(holder.LoadFile(u"a.wsd"));
    // With the folder "stale" still in force, the request would have carried it in front of the
    // name.
    EXPECT_EQ(images.made.front(), u"16x8.png");  // the set's folder was emptied
    EXPECT_EQ(holder.characters.size(), 3u);
}

TEST(ChipCharacter, BuildsFromRecordTables) {
    SizedImages images;
    TResourceSet set;
    TChipCharacter c;
    // Fields are name, user word, x, y, source left, source top, width and height. The entry with
    // a null name ends the table, so it must come last.
    const TChipRecordWordPart parts[] = {{u"16x8.png", 2, 5, 6, 8, 0, 4, 4},
                                         {u"4x4.png", 1, 0, 0, 0, 0, 0, 0},
                                         {nullptr, 0, 0, 0, 0, 0, 0, 0}};
    ASSERT_TRUE(c.Build(parts, set));
    ASSERT_EQ(c.chips.size(), 2u);
    EXPECT_EQ(c.chips[0]->GetUserWord(), 2);
    EXPECT_EQ(c.chips[0]->GetPosition(), (TPoint{5, 6}));
    EXPECT_EQ(c.chips[0]->GetSourceRect(), (TRect{8, 0, 12, 4}));
    EXPECT_EQ(c.chips[1]->GetSourceRect(), (TRect{0, 0, 4, 4}));  // an empty part keeps the whole picture
    // The first chip sets the far corner: (5,6) plus 4x4 gives (9,10).
    EXPECT_EQ(c.GetLocalRect(), (TRect{0, 0, 9, 10}));
    // Narrow names; a picture that cannot be had leaves its chip empty and the result false.
    const TChipRecordPlaceNarrow places[] = {{"8x8", 3, 4}, {"nothing", 1, 1}, {nullptr, 0, 0}};
    // Build replaces the earlier chips, as the count is 2 again and not 4. A failed picture does
    // not stop it, so a false result still leaves one chip for each record.
    EXPECT_FALSE(c.Build(places, set));
    ASSERT_EQ(c.chips.size(), 2u);
    EXPECT_EQ(c.chips[0]->GetDrawSize().width, 8);
    EXPECT_EQ(c.chips[0]->GetPosition(), (TPoint{3, 4}));
    EXPECT_EQ(c.chips[1]->GetImage(), nullptr);
    // Copies own their chips.
    auto copy = c.Clone();
    EXPECT_NE(copy->chips[0].get(), c.chips[0].get());
    // The chips are separate objects, but both point to the same picture; cloning does not
    // duplicate pixels.
    EXPECT_EQ(copy->chips[0]->GetImage(), c.chips[0]->GetImage());
}

// Each chip goes to layer (its user word + base), in chip order; layers the list does not have
// are passed over, and leaving takes only the chips.
TEST(ChipCharacter, ChipsSpreadOverLayers) {
    TChipCharacter c;
    for (int32_t word : {1, 3, 1, 9}) {
        c.chips.push_back(std::make_unique<TImageSprite>());
        c.chips.back()->SetUserWord(word);
    }
    // Plain pointers into the character's chips, valid as long as the list is not rebuilt.
    TImageSprite* const k[4] = {c.chips[0].get(), c.chips[1].get(), c.chips[2].get(), c.chips[3].get()};
    TImageSprite other;
    using Layers = std::vector<std::vector<TLayoutItem*>>;
    // With base -6 the words 1, 3, 1, 9 become -5, -3, -5 and 3, so only the last chip finds one
    // of the four layers. Targets below zero are skipped just like those past the end.
    struct Case {
        int32_t base;
        Layers added;
    } cases[] = {
        {0, {{}, {&other, k[0], k[2]}, {}, {k[1]}}},
        {-1, {{k[0], k[2]}, {&other}, {k[1]}, {}}},
        {-3, {{k[1]}, {&other}, {}, {}}},
        {-6, {{}, {&other}, {}, {k[3]}}},
    };
    for (const Case& t : cases) {
        TLayerList layers;
        layers.SetLayout(10, 10, 4);
        // Put in before the chips, so it stays first in layer 1 and shows that adding appends and
        // that removing leaves foreign items alone.
        layers.AddToLayer(1, &other);
        c.AddChipsToLayers(layers, t.base);
        Layers got;
        for (size_t i = 0; i < layers.LayerCount(); ++i)
            got.emplace_back(layers.GetLayer(i).begin(), layers.GetLayer(i).end());
        EXPECT_EQ(got, t.added) << "base " << t.base;
        // Takes the same base as the adding call, because the layer of each chip is worked out
        // again from its user word.
        c.RemoveChipsFromLayers(layers, t.base);
        for (size_t i = 0; i < layers.LayerCount(); ++i)
            EXPECT_EQ(layers.GetLayer(i).size(), i == 1 ? 1u : 0u) << "base " << t.base << " layer " << i;
    }
}

TEST(Sprite, SelectionFallsThrough) {
    Fixture f;  // 1 animation, 3 characters, 2 textures
    TSprite s(&f.holder);
    EXPECT_EQ(s.GetAnimation(), 0);
    EXPECT_EQ(s.GetCharacter(), 0);
    EXPECT_EQ(s.GetTexture(), 0);
    // An index is tried as animation, then character, then texture, and texture 0 is the last
    // resort; -1 means not selected. Index 2 has no animation but has a character, while 3 exceeds
    // all three lists and ends on texture 0.
    struct Case {
        int32_t index, animation, character, texture;
    } cases[] = {{0, 0, 0, 0}, {2, -1, 2, 0}, {1, -1, 1, 0}, {3, -1, -1, 0}, {-1, -1, -1, 0}};
    for (const Case& c : cases) {
        s.SetAnimation(c.index);
        EXPECT_EQ(s.GetAnimation(), c.animation) << c.index;
        EXPECT_EQ(s.GetCharacter(), c.character) << c.index;
        EXPECT_EQ(s.GetTexture(), c.texture) << c.index;
    }
    s.SetTexture(1);
    EXPECT_EQ(s.GetTexture(), 1);
    s.SetCharacter(7);  // no character 7: texture 7 does not exist either
    EXPECT_EQ(s.GetTexture(), 0);
}

TEST(Sprite, Geometry) {
    Fixture f;
    TSprite s(&f.holder);
    s.SetCharacter(0);  // chip at (2,3) 4x2: local rect from the origin
    // The chip itself covers (2,3) to (6,5). The rect is stretched to take in the origin, hence
    // 0,0 at the top left.
    EXPECT_EQ(s.GetLocalRect(), (TRect{0, 0, 6, 5}));
    s.Scale(2.0, 3.0);
    EXPECT_EQ(s.GetLocalRect(), (TRect{0, 0, 12, 15}));
    s.SetCharacter(1);
    // The scale outlives a change of character: (-2,0,13,9) times 2 and 3 gives (-4,0,26,27).
    EXPECT_EQ(s.GetLocalRect(), (TRect{-4, 0, 26, 27}));
    s.animZoomX = 0.5;  // 2.0 x 0.5 is exactly 1.0: no rescale on that axis
    // The zoom was written straight into the field, so the flag has to be raised by hand for
    // UpdateGeometry to recompute the rect.
    s.geometryDirty = true;
    s.UpdateGeometry();
    EXPECT_EQ(s.GetLocalRect(), (TRect{-2, 0, 13, 27}));
    s.animZoomX = 1.0;
    // Resize works from the unscaled size, not from the current one: 30 / 15 = 2 and 9 / 9 = 1,
    // replacing the earlier scale of 2 and 3.
    s.Resize(30, 9);  // character 1 is 15x9
    EXPECT_DOUBLE_EQ(s.scaleX, 2.0);
    EXPECT_DOUBLE_EQ(s.scaleY, 1.0);
    s.SetTexture(0);
    s.Resize(8, 16);
    EXPECT_EQ(s.GetSize().width, 8);
    EXPECT_EQ(s.GetSize().height, 16);
    // (100 - 16) / 2 = 42; the resized width of 8 would have given 46.
    EXPECT_EQ(s.AlignX(0x80000, 100), 42);  // the texture's own width, unscaled
}

// Test pictures are opaque white and the targets black, so the red channel of a drawn pixel reads
// directly as the opacity that was applied.
uint32_t Red(const TArgbImageBase& image, int32_t x, int32_t y) {
    return (image.GetPixel(x, y) >> 16) & 0xFF;
}

// Opacities multiply: sprite a has only the animation's 128, while b has 128 from the animation
// and 128 of its own, and 128 * 128 / 255 is about 64. Both draw the same character object, so
// each draw must put its position, opacity and zoom back, or the next sprite would inherit them.
TEST(Sprite, DrawOpacityProductsAndSharedCharacterState) {
    Fixture f;
    TSprite a(&f.holder), b(&f.holder);
    a.SetCharacter(0);
    b.SetCharacter(0);
    a.MoveTo(10, 10);
    a.animBlend = 128;
    b.animBlend = 128;
    b.SetBlend(128);
    TChipCharacter& c = *f.holder.characters[0];
    struct Case {
        TSprite* sprite;
        uint32_t expected;
    } cases[] = {{&a, 128}, {&b, 64}};
    for (const Case& k : cases) {
        TArgbImageBase target;
        target.CreateFilled(TSize{40, 40}, 0xFF000000);
        k.sprite->Draw(target);
        const TPoint at = k.sprite->GetPosition();
        EXPECT_NEAR(Red(target, at.x + 2, at.y + 3), k.expected, 1);
        // One column left of the chip, which starts at x + 2, so nothing may be drawn here.
        EXPECT_EQ(Red(target, at.x + 1, at.y + 3), 0u);
        // The shared character is back as it was.
        EXPECT_EQ(c.GetPosition(), (TPoint{0, 0}));
        EXPECT_EQ(c.GetOpacity(), 255);
        EXPECT_EQ(c.chips[0]->GetOpacity(), 255);
        EXPECT_EQ(c.chips[0]->GetPosition(), (TPoint{2, 3}));
    }
    // Zoomed: the chip lands at (2,3) x 2 and covers 8x4.
    TArgbImageBase target;
    target.CreateFilled(TSize{40, 40}, 0xFF000000);
    a.animBlend = 255;
    a.Scale(2.0, 2.0);
    a.Draw(target);
    // The sprite is at (10,10), so the zoomed chip starts at (14,16) and ends at (21,19); column
    // 22 is the first one outside.
    EXPECT_EQ(Red(target, 14, 16), 255u);
    EXPECT_EQ(Red(target, 21, 19), 255u);
    EXPECT_EQ(Red(target, 22, 19), 0u);
    EXPECT_EQ(c.chips[0]->GetDrawSize().width, 4);
    EXPECT_DOUBLE_EQ(c.GetZoomX(), 1.0);
}

// Chip sides, positions and zooms at the 32-bit limits (a file made while fuzzing the WSD
// reader): they load, lay out and draw nothing, each side held at its limit, never wrapped.
TEST(Sprite, FarChipsSaturate) {
    std::ifstream in(std::string(KSB_TEST_DATA) + "/fuzz/wsd_far_chips.wsd", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TBufferStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()), kEncodingUtf16);
    // The byte order mark has to be consumed here, because ParseWsd starts at the text itself.
    ASSERT_EQ(stream.ReadU16(), 0xFEFF);
    SizedImages images;
    TResourceSet set;
    TValueHolder holder;
    holder.textureLoader = &set;
    ASSERT_TRUE(holder.ParseWsd(&stream, u""));
    const TChipCharacter& c = *holder.characters.at(0);
    // Left plus width would pass the limit, so the right edge is held at INT32_MAX and the source
    // has no width left.
    EXPECT_EQ(c.chips.at(0)->GetSourceRect(), (TRect{INT32_MAX, 0, INT32_MAX, 1}));
    EXPECT_EQ(c.GetLocalRect(), (TRect{0, INT32_MIN, INT32_MAX, 1}));
    TSprite s(&holder);
    TArgbImageBase target;
    target.CreateFilled(TSize{16, 16}, 0xFF000000);
    // Bounded at 12 frames in case the animation does not end; the checks below look at the state
    // after the last frame run.
    for (int frame = 0; frame < 12; ++frame) {
        const bool done = frame == 0 ? s.Start() : s.StepAnimation();
        s.UpdateGeometry();
        s.Draw(target);
        if (done)
            break;
    }
    // Zoom steps are in percent, so this is INT32_MAX / 100.
    EXPECT_DOUBLE_EQ(s.animZoomX, 21474836.47);
    // The vertical zoom is hugely negative and turns the rect over: bottom 1 becomes -21474836,
    // and top INT32_MIN becomes a positive value too large to hold, kept at INT32_MAX.
    EXPECT_EQ(s.GetLocalRect(), (TRect{0, INT32_MAX, INT32_MAX, -21474836}));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(target.GetPixel(x, y), 0xFF000000u) << x << "," << y;
}

TEST(Sprite, TexturePathIgnoresAnimationOpacityAndZoomAndFallsBackToTextureZero) {
    Fixture f;
    TSprite s(&f.holder);
    s.SetTexture(1);
    s.SetTexture(1);
    s.animBlend = 0;  // both ignored on the texture path
    s.animZoomX = 3.0;
    s.animZoomY = 0.5;
    // Unlike the animation's blend of 0, this opacity does count for a texture, so the expected
    // red is 128.
    s.SetExtraOpacity(128);
    TArgbImageBase target;
    target.CreateFilled(TSize{20, 20}, 0xFF000000);
    s.Draw(target);
    EXPECT_EQ(s.GetLocalRect(), (TRect{0, 0, 4, 4}));
    EXPECT_NEAR(Red(target, 3, 3), 128u, 1);
    EXPECT_EQ(Red(target, 4, 3), 0u);
    // Only the sprite's own scale applies.
    s.Scale(2.0, 1.0);
    target.CreateFilled(TSize{20, 20}, 0xFF000000);
    s.Draw(target);
    EXPECT_EQ(s.GetLocalRect(), (TRect{0, 0, 8, 4}));
    EXPECT_NEAR(Red(target, 7, 3), 128u, 1);
    EXPECT_EQ(Red(target, 8, 3), 0u);
    s.Scale(1.0, 1.0);
    // A texture index gone out of range shows texture 0 from then on.
    f.holder.textures.pop_back();
    s.Draw(target);
    EXPECT_EQ(s.GetTexture(), 0);
    // The draw changes the selection; the size is read after the geometry has been brought up to
    // date with the 16x8 texture.
    s.UpdateGeometry();
    EXPECT_EQ(s.GetSize().width, 16);
}

// A definition without textures still has every selection end on texture 0, which draws
// nothing.
TEST(Sprite, SelectionWithoutTexturesEndsOnTextureZero) {
    TValueHolder holder;
    holder.characters.push_back(std::make_unique<TChipCharacter>());
    TSprite s(&holder);
    s.SetCharacter(0);
    for (int32_t i : {4, -1, 1}) {
        // Selected anew each round, so that every index has to leave a valid character rather than
        // an already fallen selection.
        s.SetCharacter(0);
        s.SetAnimation(i);
        EXPECT_EQ(s.GetAnimation(), -1) << i;
        EXPECT_EQ(s.GetCharacter(), -1) << i;
        EXPECT_EQ(s.GetTexture(), 0) << i;
        EXPECT_EQ(s.GetLocalRect(), (TRect{})) << i;
    }
    s.SetTexture(2);
    EXPECT_EQ(s.GetTexture(), 0);
    TArgbImageBase target;
    target.CreateFilled(TSize{4, 4}, 0xFF000000);
    s.Draw(target);
    EXPECT_EQ(target.GetPixel(0, 0), 0xFF000000u);
    s.Start();
    EXPECT_FALSE(s.IsPlaying());
}

// A sprite built on a definition joins the global set, but a copy does not, though it takes over
// the playback state. A copy is therefore frozen under StepAll until SetDefinition enters it.
TEST(Sprite, GlobalSetAndCopies) {
    Fixture f(u"Step0=time,0,1\r\nStep1=time,0,2\r\nStep2=end\r\n");
    TSprite s(&f.holder);
    EXPECT_TRUE(TSprite::GlobalSet().count(&s));
    s.Start();
    EXPECT_EQ(s.GetCharacter(), 1);
    TSprite copy(s);
    EXPECT_FALSE(TSprite::GlobalSet().count(&copy));
    EXPECT_EQ(copy.GetCharacter(), 1);
    EXPECT_TRUE(copy.IsPlaying());
    TSprite::StepAll();
    EXPECT_EQ(s.GetCharacter(), 2);
    EXPECT_EQ(copy.GetCharacter(), 1);  // not advanced
    copy.SetDefinition(&f.holder);
    // The second call must not enter the copy twice: it moves from character 1 to 2 in one
    // StepAll. That also shows that setting the same definition keeps the playback position.
    copy.SetDefinition(&f.holder);
    TSprite::StepAll();
    EXPECT_EQ(copy.GetCharacter(), 2);
    { TSprite gone(&f.holder); }
    // Only s and copy are left, as the scoped sprite took itself out when destroyed. The count
    // covers the whole process, so it also relies on sprites of earlier tests being gone.
    EXPECT_EQ(TSprite::GlobalSet().size(), 2u);
}

// Runs frames of animation 0 and prints each as "c<char> v<vis> b<blend> z<zx>,<zy>" with a
// trailing "." when the call returned true.
std::vector<std::string> RunFrames(const std::u16string& steps, int frames) {
    Fixture f(steps);
    // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and cannot be used
    // in a function that returns one.
    EXPECT_TRUE(f.ok);
    TSprite s(&f.holder);
    std::vector<std::string> out;
    for (int i = 0; i < frames; ++i) {
        const bool done = i == 0 ? s.Start() : s.StepAnimation();
        char line[96];
        std::snprintf(line, sizeof line, "c%d v%d b%d z%g,%g%s", s.GetCharacter(), s.IsVisible() ? 1 : 0,
                      s.animBlend, s.animZoomX, s.animZoomY, done ? "." : "");
        out.push_back(line);
    }
    return out;
}

using Frames = std::vector<std::string>;

TEST(WsdRuntime, TimeLoopsAndEnd) {
    // The operands of time are frames and character. Two times of 3 fill frames 0 to 5, and the
    // end step makes frame 6 return true. The last picture stays, and later calls go on returning
    // true.
    EXPECT_EQ(RunFrames(u"Step0=time,3,0\r\nStep1=time,3,1\r\nStep2=end\r\n", 8),
              (Frames{"c0 v1 b255 z1,1", "c0 v1 b255 z1,1", "c0 v1 b255 z1,1", "c1 v1 b255 z1,1",
                      "c1 v1 b255 z1,1", "c1 v1 b255 z1,1", "c1 v1 b255 z1,1.", "c1 v1 b255 z1,1."}));
    // for 3, then mark, the body and next: the body runs three times.
    EXPECT_EQ(RunFrames(u"Step0=for,3\r\nStep1=mark\r\nStep2=time,1,1\r\nStep3=time,1,2\r\nStep4=next\r\n"
                        u"Step5=end\r\n",
                        8),
              (Frames{"c1 v1 b255 z1,1", "c2 v1 b255 z1,1", "c1 v1 b255 z1,1", "c2 v1 b255 z1,1",
                      "c1 v1 b255 z1,1", "c2 v1 b255 z1,1", "c2 v1 b255 z1,1.", "c2 v1 b255 z1,1."}));
    // No end step: stops when it runs past the last step; time 0 lasts one frame.
    EXPECT_EQ(RunFrames(u"Step0=time,0,2\r\nStep1=hide\r\nStep2=show\r\n", 4),
              (Frames{"c2 v1 b255 z1,1", "c2 v0 b255 z1,1", "c2 v1 b255 z1,1", "c2 v1 b255 z1,1."}));
    // Negative counts are bounded: time,-1 lasts one frame and for,-2 runs the body once.
    EXPECT_EQ(
        RunFrames(u"Step0=time,-1,1\r\nStep1=for,-2\r\nStep2=mark\r\nStep3=time,1,2\r\nStep4=next\r\n", 3),
        (Frames{"c1 v1 b255 z1,1", "c2 v1 b255 z1,1", "c2 v1 b255 z1,1."}));
}

TEST(WsdRuntime, EndlessLoopsAndPause) {
    // One round lasts 2 + 2 frames. The jump back from until takes no frame of its own, so frame 4
    // already shows character 0 again.
    Frames frames = RunFrames(u"Step0=mark\r\nStep1=time,2,0\r\nStep2=time,2,1\r\nStep3=until\r\n", 40);
    for (const auto& line : frames)
        EXPECT_EQ(line.back(), '1');  // never returns true
    EXPECT_EQ(frames[0], "c0 v1 b255 z1,1");
    EXPECT_EQ(frames[2], "c1 v1 b255 z1,1");
    EXPECT_EQ(frames[4], "c0 v1 b255 z1,1");
    // A loop with no frame-ending step is cut off per call rather than hanging.
    EXPECT_EQ(RunFrames(u"Step0=mark\r\nStep1=until\r\n", 2), (Frames{"c0 v1 b255 z1,1", "c0 v1 b255 z1,1"}));
    // The pause step holds the picture without reporting the end, so there is no trailing dot and
    // character 2 is not reached.
    EXPECT_EQ(RunFrames(u"Step0=time,0,1\r\nStep1=pause\r\nStep2=time,0,2\r\n", 4),
              (Frames(4, "c1 v1 b255 z1,1")));
}

TEST(WsdRuntime, BlendAndZoomTweens) {
    // The change is cut to a whole number, not the result: 255 - 63 = 192 after one frame of four.
    // A length of 0 takes one frame. The target 999 is bounded to 255 before the tween, so its
    // halfway value is 128 + 63 = 191.
    EXPECT_EQ(RunFrames(u"Step0=blend,0,4\r\nStep1=blend,128,0\r\nStep2=blend,999,2\r\n", 8),
              (Frames{"c0 v1 b192 z1,1", "c0 v1 b128 z1,1", "c0 v1 b64 z1,1", "c0 v1 b0 z1,1",
                      "c0 v1 b128 z1,1", "c0 v1 b191 z1,1", "c0 v1 b255 z1,1", "c0 v1 b255 z1,1."}));
    // Percentages run from the current zoom: halfway from 1 to 2 is 1.5, and from 1 to 0.5 is
    // 0.75. A negative length lasts one frame.
    EXPECT_EQ(RunFrames(u"Step0=zoom,200,50,2\r\nStep1=zoom,100,100,-3\r\n", 4),
              (Frames{"c0 v1 b255 z1.5,0.75", "c0 v1 b255 z2,0.5", "c0 v1 b255 z1,1", "c0 v1 b255 z1,1."}));
}

TEST(WsdRuntime, FlagsStartPauseRestart) {
    Fixture f(u"Step0=flag,3,1\r\nStep1=flag,9,1\r\nStep2=time,5,1\r\nStep3=flag,3,0\r\nStep4=end\r\n");
    TSprite s(&f.holder);
    // Start already runs the first step, and a flag step uses up a whole frame, so flag 3 is set
    // on return and the next step waits for the next call.
    EXPECT_FALSE(s.Start());
    EXPECT_TRUE(s.GetFlag(3));
    EXPECT_FALSE(s.Start());  // already playing
    s.StepAnimation();        // flag 9 has no byte: ignored
    EXPECT_FALSE(s.GetFlag(9));
    s.StepAnimation();
    EXPECT_EQ(s.GetCharacter(), 1);
    s.Pause();
    // Unlike the pause step of a definition, Pause makes the stepping call return true, and the
    // step index stays where it was.
    EXPECT_TRUE(s.StepAnimation());
    EXPECT_EQ(s.stepIndex, 3);
    EXPECT_FALSE(s.Start());  // restarts from the first step
    // The index names the step to run next, so 1 means the first step has just been run again.
    // Start does not resume a paused sprite, it begins anew.
    EXPECT_EQ(s.stepIndex, 1);
    s.Restart();
    EXPECT_EQ(s.stepIndex, 1);
    EXPECT_EQ(s.GetState(), TSprite::kPlaying);
    TSprite none;
    EXPECT_TRUE(none.StepAnimation());  // no definition
}

}  // namespace
