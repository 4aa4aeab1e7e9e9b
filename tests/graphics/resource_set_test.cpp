#include "graphics/resource_set.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "core/path.h"
#include "graphics/argb_image.h"
#include "resource/file_system.h"

namespace {

// Counts what it is asked to decode; every name but "missing" gives an 8x8 image.
class CountingImages : public TFileSystem, public TImageFactory {
public:
    std::unique_ptr<TArgbImageBase> CreateImageWith(const std::u16string& name,
                                                    const TImageLoadOptions* options, bool) override {
        made.push_back(name);
        withOptions.push_back(options != nullptr);
        if (name.ends_with(u"missing"))
            return nullptr;
        auto image = std::make_unique<TArgbImageBase>();
        image->CreateFilled(8, 8, 0xFF000000);
        return image;
    }
    std::vector<std::u16string> made;
    std::vector<bool> withOptions;
};

uint32_t g_now = 1000;
uint32_t SteppedClock() { return g_now += 7; }  // each look at the clock costs 7 ms

TEST(ResourceSet, CacheKeysOnNameAndOptions) {
    CountingImages images;
    TResourceSet set;
    TArgbImageBase* t0 = set.LoadSpec(u"a.png;t0");
    TArgbImageBase* t1 = set.LoadSpec(u"a.png;t1");
    TArgbImageBase* plain = set.LoadSpec(u"a.png");
    EXPECT_NE(t0, t1);
    EXPECT_EQ(set.LoadSpec(u"a.png"), plain);
    EXPECT_EQ(set.LoadSpec(u"a.png;t0"), t0);
    EXPECT_EQ(images.made.size(), 3u);
    EXPECT_EQ(images.withOptions, (std::vector<bool>{true, true, false}));  // flags 0: plain create
    EXPECT_EQ(set.entries.size(), 3u);
    EXPECT_EQ(set.FindSpec(u"a.png;t1"), t1);

    EXPECT_EQ(set.LoadSpec(u"missing"), nullptr);
    EXPECT_EQ(set.LoadSpec(u"missing"), nullptr);  // nothing cached: tried again
    EXPECT_EQ(images.made.size(), 5u);

    set.SetFolder(u"gd\\al");
    set.LoadSpec(u"b.png");
    EXPECT_EQ(images.made.back(), u"gd\\al\\b.png");
    EXPECT_NE(set.FindSpec(u"b.png"), nullptr);  // kept under the name without the folder

    TResourceSet other;
    set.MoveTo(u"a.png", other);
    EXPECT_EQ(other.entries.size(), 3u);
    EXPECT_EQ(set.entries.size(), 1u);
    other.RemoveSpec(u"a.png;t0");
    EXPECT_EQ(other.FindSpec(u"a.png;t0"), nullptr);
    other.RemoveImage(plain);
    EXPECT_EQ(other.entries.size(), 1u);
}

TEST(ResourceSet, RequestsWithinABudget) {
    CountingImages images;
    TResourceSet::SetClock(SteppedClock);
    TResourceSet set;
    set.SetFolder(u"tex");
    const TQueueRecord12 table[] = {{u"a.png", {}}, {u"b.png;t0", {}}, {u"c.png", {}}, {nullptr, {}}};
    set.QueueTable12(table);
    EXPECT_FALSE(set.QueueFolder(table));  // only a null table is meaningful
    EXPECT_FALSE(set.IsQueueEmpty());
    set.SetFolder(u"elsewhere");
    // A budget shorter than one request still handles one per call.
    EXPECT_FALSE(set.ProcessRequests(1));  // the folder request
    EXPECT_FALSE(set.ProcessRequests(1));  // a.png
    EXPECT_EQ(images.made, (std::vector<std::u16string>{u"tex\\a.png"}));
    EXPECT_EQ(set.folder, u"elsewhere");  // put back after the request
    EXPECT_FALSE(set.ProcessRequests(100000));
    EXPECT_EQ(images.made.size(), 3u);
    EXPECT_TRUE(set.ProcessRequests(100000));
    // Each check reads the clock once: with 7 ms a reading, checks at 7 and 14 ms pass a 15 ms
    // budget and the one at 21 ms ends the call, after three of the four requests.
    set.QueueTable12(table);
    ASSERT_EQ(set.requests.size(), 4u);
    EXPECT_FALSE(set.ProcessRequests(15));
    EXPECT_EQ(set.requests.size(), 1u);
    TResourceSet::SetClock(nullptr);
}

TEST(ResourceSet, QueueWsdTexturesReadsTheTextureList) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("rs_wsd_" + std::to_string(::getpid()));
    fs::create_directories(dir / "anim");
    auto write = [&](const char* name, const std::u16string& text, bool bom) {
        std::ofstream out(dir / "anim" / name, std::ios::binary);
        if (bom)
            out.write("\xFF\xFE", 2);
        for (char16_t c : text) {
            char b[2] = {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
            out.write(b, 2);
        }
    };
    const std::u16string wsd =
        u"[FileInfo]\r\nkind=WSD\r\nnumTexture=2\r\n[Texture]\r\nFile0=x.png\r\nFile1=y.png;t0\r\n";
    write("ok.wsd", wsd, true);
    write("nobom.wsd", wsd, false);
    write("neg.wsd", u"[FileInfo]\r\nkind=WSD\r\nnumTexture=-1\r\n", true);
    write("huge.wsd", u"[FileInfo]\r\nkind=WSD\r\nnumTexture=0x7FFFFFFF\r\n", true);
    {
        CountingImages images;
        images.SetBasePath(FromHostPath(dir.string()));
        TResourceSet set;
        set.QueueWsdTextures(u"anim\\nobom.wsd");
        set.QueueWsdTextures(u"anim\\neg.wsd");
        set.QueueWsdTextures(u"anim\\huge.wsd");
        set.QueueWsdTextures(u"anim\\missing.wsd");
        EXPECT_TRUE(set.IsQueueEmpty());
        set.QueueWsdTextures(u"anim\\ok.wsd");
        ASSERT_EQ(set.requests.size(), 3u);
        EXPECT_EQ(set.requests[0].kind, 0);
        EXPECT_EQ(set.requests[0].text, u"anim");
        EXPECT_EQ(set.requests[2].text, u"y.png;t0");
        set.ProcessRequests(100000);
        EXPECT_EQ(images.made, (std::vector<std::u16string>{u"anim\\x.png", u"anim\\y.png"}));
    }
    fs::remove_all(dir);
}

}  // namespace
